// How a row of the message list is drawn: the status icons, the thread glyph with the
// size or the count of hidden follow-ups, the subject (or the indented author of a
// follow-up), the author and the date.
#include "articles/sort/SortOrder.h"
#include "base/DateTime.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/DateFmt.h"
#include "browser/list/ArticleListPane.h"
#include "content/MimeMapRef.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "shell/frame/BitmapStrip.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include <wx/dc.h>

namespace articlelistpaint {

// Outgoing send states (body states 4-7) and the icons of the message-state group.
int MessageStateIcon(const ArticleRow& row)
{
    // Here -1 stands for no icon. An incoming row has just the group's first icon to show, and
    // that when it is marked for retrieval.
    if (!row.outgoing)
        return row.retrievalMarked ? 0 : -1;
    // The numbers count within the first group of IconNames in the pane, so state 5 picks its
    // fifth icon, BITMAP_SENT. State 6 tells a failed message from one still waiting.
    switch (row.GetBodyState()) {
    case 5: return 4;
    case 6: return row.sendFailed ? 5 : 2;
    case 7: return 3;
    default: return 1;
    }
}

std::string LocalDateText(int32_t seconds)
{
    time_t t = time_t(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    // The C library counts years from 1900 and months from 0: March 2024 arrives as 124 and 2 and
    // is passed on as 2024 and 3.
    DateTime value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return value.FormatPattern(DateFmt::Get().c_str());
}

// The conversion for a row whose text is in the local charset of another locale than
// the folder's (header words that locale's charset displays); none for the folder's.
std::optional<ScopedTextDecoder> RowTextDecoder(uint8_t rowLocale)
{
    // Locale 0 is the folder's own charset, which needs no conversion.
    if (rowLocale == 0)
        return std::nullopt;
    // Built in place inside the optional, so the conversion lasts as long as the caller keeps the
    // result. The lambda holds its own copy of the locale because it outlives this call.
    return std::optional<ScopedTextDecoder>(
        std::in_place, [rowLocale](std::string_view text) { return WideToWx(RowTextToWide(text, rowLocale)); });
}

// A row's text in the ANSI page, for the accessible texts built from the program's
// text (a character the page lacks is a '?' there; under UTF-8 none is).
std::string RowTextInAnsi(const std::string& text, uint8_t rowLocale)
{
    return rowLocale == 0 ? text : platform::Utf16ToAnsi(RowTextToWide(text, rowLocale));
}

// The body column's state in words, for assistive technology.
const char* BodyStateWords(const ArticleRow& row)
{
    // Goes by the same body state as BodyIcon, so a new state needs an entry in both. The outgoing
    // states 4 to 7 have no case and reach the default.
    switch (row.GetBodyState()) {
    case 0: return "header only";
    case 1: return row.incomplete ? "body incomplete" : "body";
    case 2: return "body lost";
    case 3: return "partly retrieved";
    case ARS_Marked: return "marked for retrieval";
    case ARS_Queued: return "queued for retrieval";
    default: return row.outgoing ? "outgoing" : "body";
    }
}

} // namespace articlelistpaint

// The result is an index into the fourth group of IconNames, or -1 for no icon. The second
// attachment flag is tested before the first and wins when both are set: a complete mail message
// with both gives 8, not 7.
int ArticleListPane::BodyIcon(const ArticleRow& row)
{
    const bool mail = row.mail;
    const bool a = row.AttachFlag0(), as = row.AttachFlag1();
    switch (row.GetBodyState()) {
    case 1:
        // An incomplete body shows as such even when attachment flags are set.
        if (row.incomplete)
            return mail ? 9 : 4;
        if (as)
            return mail ? 8 : 6;
        if (a)
            return mail ? 7 : 5;
        return mail ? 3 : 0;
    case 2: return 1;
    case 3: return 4;
    // Outgoing messages share the attachment icons with received ones and differ just when they
    // have no attachment.
    case 4:
    case 5:
    case 6:
    case 7:
        if (as)
            return mail ? 8 : 6;
        if (a)
            return mail ? 7 : 5;
        return mail ? 11 : 10;
    case ARS_Queued: return row.IsPriorityQueued() ? 12 : 2;
    default: return -1;
    }
}

// Fills one index for each icon group, in the order in which the pane built its strip (6, 2, 1 and
// 13 icons). Each index counts from 0 within its own group.
void ArticleListPane::StatusIcons(const ArticleRow& row, int icons[4])
{
    icons[0] = articlelistpaint::MessageStateIcon(row);
    icons[1] = row.mark == 1 ? 0 : row.mark == 2 ? 1 : -1;
    icons[2] = row.kept ? 0 : -1;
    icons[3] = BodyIcon(row);
}

std::string ArticleListPane::SizeText(const ArticleRow& row, int rowKind, int threadCount, int room, wxDC& dc) const
{
    char text[32];
    if (rowKind == ThreadDisplayState::KindCollapsed) {
        // The count includes the visible first message, so a thread of 5 reads [+4]. The lower
        // bound of 0 keeps a count of 0 from wrapping round in the unsigned conversion.
        snprintf(text, sizeof text, "[+%u]", unsigned(std::max(0, threadCount - 1)));
        return text;
    }
    if (row.size == -1)
        return "******";
    // Through the unsigned cast a negative size other than -1 prints as a large number: -2 becomes
    // 4294967294.
    snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(uint32_t(row.size)));
    const int chars = int(strlen(text));
    // A quick estimate without measuring; the division shows that m_digitWidth holds six times a
    // digit's width. With 36, five digits take (180 + 3) / 6 = 30 pixels and are used when the
    // room is at least 30.
    if (room >= (chars * m_digitWidth + 3) / 6)
        return text;
    // In this mode the number is not shortened; stars show that it does not fit, where a cut
    // number would mislead.
    if (GetParamInt(PRM_Browser_LineCountMode) == 1)
        return "******";
    // The short form overwrites the number in the buffer and is then measured exactly, since it
    // need not consist of digits alone.
    FormatSizeText(text, uint32_t(row.size), true);
    if (dc.GetTextExtent(text).x > room)
        return "******";
    return text;
}

// Returns the author and sets x to where the text starts. In a cell from 100 to 140 with a step of
// 12, depth 2 starts at 124; depth 3 would start at 136, leaving less than one step, so it is
// pulled back to 129 and marked with ">>".
std::string ArticleListPane::FollowUpText(const ArticleRow& row, const wxRect& cell, int& x) const
{
    // Replies nested deeper than the setting share the last indent.
    const int maxNest = std::max(0, GetParamInt(PRM_Browser_MaxNestLevel));
    const int step = std::max(0, m_indentStep);
    x = cell.x + std::min(maxNest, row.depth) * step;
    const std::string author = row.GetAuthorCaption();
    if (x < cell.GetRight() + 1 - step + 1)
        return author;
    // In a cell narrower than one step the text starts at the cell's left edge, not before it.
    x = std::max(cell.x, cell.GetRight() + 1 - step + 1);
    char text[520];
    // The name is cut at 500 bytes so that the prefix and the closing zero fit into the buffer as
    // well.
    snprintf(text, sizeof text, ">> %.500s", author.c_str());
    return text;
}

std::string ArticleListPane::DateText(const ArticleRow& row) const
{
    int32_t value = row.date;
    // The deletion date is shown just while the list is sorted by it; a row without one keeps its
    // own date even then.
    if (SortOrder(m_sortCode).GetKey() == SortKey::DateDel && row.GetDeletedDate() != 0)
        value = row.GetDeletedDate();
    // A message without a readable date is stored with none (0): its cell stays empty
    // rather than claiming the first second of 1970.
    if (value <= 0)
        return std::string();
    return articlelistpaint::LocalDateText(value);
}

void ArticleListPane::AdjustRowSize(wxDC&, ListRowSize& size, int lineHeight0, int lineHeight1)
{
    // The row must hold the icons as well as both fonts, so the tallest of the three decides.
    size.height = std::max({lineHeight0, lineHeight1, m_iconStrip->Size().y});
    // Kept for PaintContents, which turns the indent setting into pixels with it; at least 1, so
    // that the indent does not collapse to nothing.
    m_charWidth = std::max(1, size.charWidth);
}

void ArticleListPane::DrawCellText(wxDC& dc, const wxRect& cell, const std::string& text)
{
    if (cell.width <= 0)
        return;
    DrawTextClipped(dc, cell.x, cell.y + GetTextTop(0), cell, text, text.size());
}

std::string ArticleListPane::GetRowText(int row)
{
    ArticleList* list = m_view->GetArticleList();
    // A row is a line on the screen and a position is a place in the folder's list; threads and
    // filters make the two differ, so rows are translated before the list is asked.
    const int32_t position = m_view->PositionOfRow(row);
    if (!list || position < 0)
        return std::string();
    const ArticleRow data = list->GetRow(position, true);
    // Two spaces for each level of the thread, as the subject column indents replies;
    // then in words what the status column's icons and the row's colour show.
    return std::string(size_t(std::max(0, data.depth)) * 2, ' ') +
           articlelistpaint::RowTextInAnsi(data.header->GetSubject(), data.locale) + " | " +
           articlelistpaint::RowTextInAnsi(data.GetAuthorCaption(), data.locale) + " | " + DateText(data) + " | " + (data.unread ? "unread" : "read") + ", " +
           articlelistpaint::BodyStateWords(data);
}

void ArticleListPane::PaintContents(wxDC& dc, int row, bool, bool isSelected, bool active, const wxRect& rect,
                                   const wxRect&)
{
    ArticleList* list = m_view->GetArticleList();
    const int32_t position = m_view->PositionOfRow(row);
    if (!list || position < 0)
        return;
    // The value -1 means not yet worked out, and OnParamsChangedIds sets it again when the setting
    // or font changes. A setting of 2 with characters 7 wide gives 14 pixels a level.
    if (m_indentStep == -1)
        m_indentStep = std::max(0, GetParamInt(PRM_Browser_FollowUpIndent)) * m_charWidth;
    const int kind = m_view->RowKind(row);
    const ArticleRow data = list->GetRow(position, true);
    // This must be a named object: the conversion holds until the function ends and so covers the
    // texts drawn below.
    const auto rowText = articlelistpaint::RowTextDecoder(data.locale);

    // The colours come in pairs, plain and then selected: 0 and 1 for the background, 2 and 3 for
    // read, 4 and 5 for unread. A selected row in an inactive pane keeps the plain text colour.
    const int high = isSelected && active ? 1 : 0;
    dc.SetTextForeground(GetColour((data.unread ? 4 : 2) + high));
    if (GetNormalFont().IsOk())
        dc.SetFont(GetNormalFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    for (int i = 0; i < ColumnCount; ++i) {
        // The frame width separates a cell from the column before it: starts at 40 and 100 with a
        // frame of 2 give a cell from 42 to 100. The last column has no next start and takes the
        // row's right edge.
        const int left = m_columnPixels[i] + m_frameWidth;
        const int right = i + 1 < ColumnCount ? m_columnPixels[i + 1] : rect.GetRight() + 1;
        wxRect cell(rect.x + left, rect.y, std::max(0, right - left), rect.height);
        switch (i) {
        case ColStatus: {
            int icons[4];
            StatusIcons(data, icons);
            m_iconStrip->Draw(dc, cell.GetTopLeft(), rect.height, {icons[0], icons[1], icons[2], icons[3]});
            break;
        }
        case ColSize: {
            const int glyph = kind == ThreadDisplayState::KindCollapsed       ? 0
                              : kind == ThreadDisplayState::KindFirstExpanded ? 1
                                                                              : -1;
            // The glyph's width is set aside even in rows that show none, so the room for sizes is
            // the same in all rows.
            const int glyphWidth = m_glyphStrip->Size().x;
            if (glyph >= 0) {
                const wxColour background = dc.GetTextBackground();
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(background.IsOk() ? background : GetColour(high)));
                dc.DrawRectangle(cell.x, cell.y, glyphWidth, cell.height);
                m_glyphStrip->Draw(dc, cell.GetTopLeft(), rect.height, {glyph});
            }
            const int room = cell.width - glyphWidth + 1;
            const std::string text = SizeText(data, kind, m_view->ThreadCount(row), room, dc);
            const int width = dc.GetTextExtent(AnsiToWx(text)).x;
            // The size is aligned to the right edge, so a wide text grows to the left; the clip
            // starts after the glyph and keeps the text from running over it.
            wxRect clip(cell.x + glyphWidth, cell.y, std::max(0, cell.width - glyphWidth), cell.height);
            if (clip.width > 0)
                DrawTextClipped(dc, cell.GetRight() + 1 - width, cell.y + GetTextTop(0), clip, text, text.size());
            break;
        }
        case ColSubject:
            if (kind == ThreadDisplayState::KindMoreExpanded) {
                int x = cell.x;
                const std::string text = FollowUpText(data, cell, x);
                // The width is taken before x moves, because GetRight is worked out from both; the
                // other order would shift the right edge.
                cell.width = std::max(0, cell.GetRight() + 1 - x);
                cell.x = x;
                DrawCellText(dc, cell, text);
            } else {
                const wxFont bold = GetSecondFont();
                if (bold.IsOk())
                    dc.SetFont(bold);
                BrowseWinClient* client = GetBrowseClient();
                // The client's own choice goes before the general setting, and neither counts
                // unless the list's flag is set.
                const bool shrink =
                    (client ? client->IsShrinkingSubjects() : GetParamBool(PRM_Browser_ShrinkUsenetSubjects)) &&
                    list->GetPropsFlag();
                DrawSubject(dc, cell, data.header->GetSubject(), data.mail, shrink);
                // The subject may have switched to the second font; without this the author and
                // the date would be drawn in it too.
                if (GetNormalFont().IsOk())
                    dc.SetFont(GetNormalFont());
            }
            break;
        case ColAuthor:
            // A reply in an open thread already has its author in the subject column, so the name
            // is not drawn twice.
            if (kind != ThreadDisplayState::KindMoreExpanded)
                DrawCellText(dc, cell, data.GetAuthorCaption());
            break;
        case ColDate: DrawCellText(dc, cell, DateText(data)); break;
        default: break;
        }
    }
}
