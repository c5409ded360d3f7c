/*
 * Keeps a copy of one row's display facts and paints them as a single line of state icons,
 * subject, author and date, with the analysis button at the right end. SetRow fills the copy, sets
 * the button's state and asks for a repaint, which arrives through DrawLabel and is done by
 * DrawContent. PlaceButton must have run before a paint, because it sets m_textRight, the limit at
 * which the texts stop; the constructor and the size handler call it. DrawContent also records in
 * m_drawn what it found room for.
 */
#include "display/pane/ArticleHeaderWin.h"

#include "base/AbsDate.h"
#include "browser/list/SubjectDraw.h"
#include "content/FontMgr.h"
#include "content/MimeMapRef.h"
#include "settings/Params.h"
#include "shell/frame/BitmapStrip.h"
#include "shell/frame/SmallWindows.h"
#include "ui/Accessible.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/lists/ListPainter.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace articleheader {

// [Colors] HeaderHighlight and BodyHeaderUnread.
constexpr uint32_t kHeaderText = 20;
constexpr uint32_t kUnreadText = 70;
// The date's display style.
constexpr uint8_t kDateStyle = 5;
// Fitting that keeps the start of a text and ends it with "...".
constexpr int kFitMode = 3;

// Image and mask of each state, column after column: mark; watch, ignore; keep; the
// ten body states; HTML on and off.
const std::vector<std::string>& IconNames()
{
    // The order is fixed from two sides: the constructor cuts the list into columns of 1, 2, 1, 10
    // and 2 states, 16 in all with two names each (32), and the ten body pairs follow the order of
    // the Body... enum. A new image needs its place here, in the enum and in the column counts.
    static const std::vector<std::string> names = {
        "BITMAP_MARKS",    "BITMAP_MARKM",    "BITMAP_WATCHS",   "BITMAP_WATCHM",   "BITMAP_IGNORES",
        "BITMAP_IGNOREM",  "BITMAP_KEEPS",    "BITMAP_KEEPM",    "BITMAP_BODYS",    "BITMAP_BODYM",
        "BITMAP_LOSTS",    "BITMAP_LOSTM",    "BITMAP_DOWNS",    "BITMAP_DOWNM",    "BITMAP_BODMAILS",
        "BITMAP_BODMAILM", "BITMAP_PARTS",    "BITMAP_PARTM",    "BITMAP_BODYAS",   "BITMAP_BODYAM",
        "BITMAP_BODYASS",  "BITMAP_BODYASM",  "BITMAP_BODMAS",   "BITMAP_BODMAM",   "BITMAP_BODMASS",
        "BITMAP_BODMASM",  "BITMAP_PARTMS",   "BITMAP_PARTMM",   "BITMAP_HTMLONS",  "BITMAP_HTMLONM",
        "BITMAP_HTMLOFFS", "BITMAP_HTMLOFFM"};
    return names;
}

// The second argument is the system colour that goes with the id: the highlight colour for the
// unread text, the button text colour for any other id.
wxColour Colour(uint32_t id)
{
    return LookupListColour(id, wxSystemSettings::GetColour(id == kUnreadText ? wxSYS_COLOUR_HIGHLIGHT
                                                                              : wxSYS_COLOUR_BTNTEXT));
}

} // namespace articleheader

ArticleHeaderWin::ArticleHeaderWin(wxWindow* parent, HeaderMsgHandler* handler, std::function<bool()> shrinks)
    : HeaderWin(parent, nullptr, handler, 0, 1, false, true), m_shrinks(std::move(shrinks))
{
    // The array has no initialiser of its own; -1 in a column means that no image is drawn there.
    m_states.fill(-1);
    m_icons = std::make_unique<BitmapStrip>(std::vector<int>{1, 2, 1, 10, 2}, articleheader::IconNames(), true);
    m_analysisButton = new BitmapMiniButton(this, nullptr, kAnalysisCommand, kAnalysisTip, false,
                                            "BITMAP_ARTICLE_ANALYZES", "BITMAP_ARTICLE_ANALYZEM",
                                            "BITMAP_ARTICLE_ANALYZED");
    m_analysisButton->Enable(false);
    Bind(wxEVT_SIZE, &ArticleHeaderWin::OnSize, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &ArticleHeaderWin::OnParamsChanged, this);
    // The strip is as tall as its icons when they are taller than the text.
    UpdateMetrics();
    PlaceButton();
}

ArticleHeaderWin::~ArticleHeaderWin() = default;

// Gives an index into the body column's images. In state 1 the order of the tests decides:
// incomplete goes before AttachFlag1, and that before AttachFlag0, so an incomplete mail with both
// flags gets BodyMailPart (9) and not BodyMailSaved (8). State 3 gives BodyPart for news and mail
// alike.
int ArticleHeaderWin::BodyIcon(const ArticleRow& row)
{
    switch (row.GetBodyState()) {
    case 1:
        if (row.incomplete)
            return row.mail ? BodyMailPart : BodyPart;
        if (row.AttachFlag1())
            return row.mail ? BodyMailSaved : BodyNewsSaved;
        if (row.AttachFlag0())
            return row.mail ? BodyMailAttach : BodyNewsAttach;
        return row.mail ? BodyMail : BodyNews;
    case 2: return BodyLost;
    case 3: return BodyPart;
    case ARS_Queued: return BodyDown;
    default: return -1;
    }
}

void ArticleHeaderWin::SetRow(const FontSpec& fontSpec, const ArticleRow& row, bool htmlAvailable, bool showHtml)
{
    wxFont font;
    fontSpec.CreateFont(font);
    // The font is set again only when it differs from the last one, so moving between messages
    // with the same body font does not repeat that work.
    if (!m_bodyFont.IsOk() || !font.IsSameAs(m_bodyFont)) {
        m_bodyFont = font;
        SetFontSpec(font);
    }
    m_hasMessage = row.GetBodyState() != ARS_NoRow;
    m_unread = row.unread;
    m_analysisAvailable = false;
    // Without a row only the icon states are cleared. Subject, author and date keep their former
    // values, so whatever shows them has to test m_hasMessage first, as ShownText,
    // GetAccessibleName and DrawContent do.
    if (m_hasMessage) {
        m_subject = row.header->GetSubject();
        m_locale = row.locale;
        // The user's own messages name their recipient.
        m_author = row.outgoing ? row.GetAuthorCaption() : row.GetAuthorText();
        m_date = row.date;
        m_mail = row.mail;
        m_states[ColBody] = BodyIcon(row);
        if (row.mail && row.GetBodyState() == 1)
            m_analysisAvailable = !row.outgoing;
        m_states[ColMark] = row.retrievalMarked ? 0 : -1;
        // The values are image numbers within the column: mark 1 gives image 0 (watch), mark 2
        // gives image 1 (ignore), and anything else leaves the column empty.
        m_states[ColWatch] = row.mark == 1 ? 0 : row.mark == 2 ? 1 : -1;
        m_states[ColKeep] = row.kept ? 0 : -1;
        m_states[ColHtml] = htmlAvailable ? (showHtml ? 0 : 1) : -1;
    } else {
        m_states.fill(-1);
    }
    // The button needs both a suitable message and an available command. The two can change
    // separately, so SetAnalysisCommandAvailable repeats this test.
    m_analysisButton->Enable(m_analysisAvailable && m_analysisCommand);
    // Assistive technology reads what the strip draws: subject, author and date.
    if (HasAccessibility())
        SetAccessibleText(this, AccessibleRole::Header, ShownText());
    Refresh(true);
}

std::string ArticleHeaderWin::GetAccessibleName() const
{
    if (!m_hasMessage)
        return std::string();
    return m_subject + " | " + m_author + " | " + GetDateText();
}

void ArticleHeaderWin::SetAnalysisCommandAvailable(bool on)
{
    m_analysisCommand = on;
    m_analysisButton->Enable(m_analysisAvailable && m_analysisCommand);
}

std::string ArticleHeaderWin::GetDateText() const
{
    // A message without a readable date has none (0), not the first second of 1970.
    if (m_date <= 0)
        return std::string();
    return AbsDate(time_t(m_date), AbsDate::LocalBias, articleheader::kDateStyle).FormatPattern("");
}

int ArticleHeaderWin::AdjustHeight(int textHeight)
{
    // The icons may not be loaded yet when the height is asked for; they then count as 0 and the
    // text height decides.
    const int icons = m_icons ? m_icons->Size().y : 0;
    return std::max(HeaderWin::AdjustHeight(textHeight), icons);
}

void ArticleHeaderWin::DrawLabel(wxDC& dc, int, const wxRect& rect, int, const std::string&)
{
    DrawContent(dc, rect, std::max(1, GetLayout().unit));
}

std::optional<ScopedTextDecoder> ArticleHeaderWin::RowText() const
{
    // A row whose texts are in another locale's charset than the folder's is read in
    // that charset, as the message list reads it.
    if (m_locale == 0)
        return std::nullopt;
    // The lambda takes a copy of the locale, so it does not depend on this window while the
    // decoder is in use.
    const uint8_t locale = m_locale;
    return std::optional<ScopedTextDecoder>(
        std::in_place, [locale](std::string_view text) { return WideToWx(RowTextToWide(text, locale)); });
}

wxString ArticleHeaderWin::ShownText() const
{
    if (!m_hasMessage)
        return wxString();
    return WideToWx(RowTextToWide(m_subject, m_locale)) + " | " + WideToWx(RowTextToWide(m_author, m_locale)) +
           " | " + AnsiToWx(GetDateText());
}

void ArticleHeaderWin::DrawContent(wxDC& dc, const wxRect& rect, int a)
{
    // Starting from an empty record makes each early return below leave -1 and empty texts for the
    // parts that were not drawn.
    m_drawn = Drawn();
    if (!m_hasMessage)
        return;
    // Held in a local until the end of the function, so that the texts below are drawn while the
    // decoder is in force.
    const auto rowText = RowText();
    int x = m_icons->Draw(dc, wxPoint(rect.x, 0), GetClientSize().y, std::vector<int>(m_states.begin(), m_states.end()));
    if (x > rect.x)
        x += a / 2;
    if (m_unread)
        dc.SetTextForeground(articleheader::Colour(articleheader::kUnreadText));
    // GetRight is the last pixel inside the rectangle, so one is added to get an exclusive end.
    // With m_textRight 106, a 6 and a rectangle ending at pixel 109, the limit is min(103, 110) =
    // 103.
    const int limit = std::min(m_textRight - a / 2, rect.GetRight() + 1);
    if (limit - x <= 0)
        return;
    // The subject stays whole while the junk analysis is available for the message, whatever the
    // callback would answer; the callback itself may be empty.
    const bool shrink = m_shrinks && m_shrinks() && !m_analysisAvailable;
    m_drawn.subjectColour = dc.GetTextForeground();
    m_drawn.subjectX = x;
    m_drawn.subjectWidth = DrawShrunkSubject(dc, m_subject, m_mail, shrink, wxRect(x, rect.y, limit - x, rect.height));
    x += m_drawn.subjectWidth + 3 * a;
    if (m_unread)
        dc.SetTextForeground(articleheader::Colour(articleheader::kHeaderText));
    int y = rect.y;
    if (!GetParamBool(PRM_View_OldStyleBodyHeader) && m_bodyFont.IsOk()) {
        // The author and the date stand in the message's own face at the header's
        // size, on the subject's middle line.
        const int before = dc.GetCharHeight();
        wxFont second = m_bodyFont;
        second.SetPointSize(dc.GetFont().GetPointSize());
        second.SetWeight(wxFONTWEIGHT_NORMAL);
        dc.SetFont(second);
        y += (before - dc.GetCharHeight()) / 2;
    }
    m_drawn.authorColour = dc.GetTextForeground();
    // The clip reaches one pixel past the rectangle at top and bottom, because a second face
    // taller than the first moves y up: heights 14 and 17 give (14 - 17) / 2 = -1.
    const wxRect clip(rect.x, rect.y - 1, limit - rect.x, rect.height + 2);
    if (limit - x <= 0)
        return;
    m_drawn.author = FitTextToWidth(dc, nullptr, limit - x, articleheader::kFitMode, m_author);
    // When nothing of the author fits, x stays where it is and the date is tried in the same
    // place.
    if (!m_drawn.author.empty()) {
        m_drawn.authorX = x;
        DrawTextClipped(dc, x, y, clip, m_drawn.author, m_drawn.author.size());
        x += GetTextWidth(dc, m_drawn.author) + 3 * a;
    }
    if (limit - x <= 0)
        return;
    m_drawn.date = FitTextToWidth(dc, nullptr, limit - x, articleheader::kFitMode, GetDateText());
    if (!m_drawn.date.empty()) {
        m_drawn.dateX = x;
        DrawTextClipped(dc, x, y, clip, m_drawn.date, m_drawn.date.size());
    }
}

void ArticleHeaderWin::PlaceButton()
{
    const wxSize client = GetClientSize();
    const wxSize button = m_analysisButton->GetSize();
    const int a = std::max(1, GetLayout().unit);
    m_textRight = client.x - GetRightMargin();
    // In a client area 400 wide with a right margin of 4 and a button 20 wide, x is 396 - 20 =
    // 376, and m_textRight ends up there too, so the texts stop before the button. In a very
    // narrow strip the button stays at a instead of moving off the left edge.
    const int x = std::max(a, m_textRight - button.x);
    m_analysisButton->Move(x, (client.y - button.y - 3) / 2 + 2);
    m_textRight = x;
}

void ArticleHeaderWin::OnSize(wxSizeEvent& event)
{
    PlaceButton();
    event.Skip();
}

void ArticleHeaderWin::OnParamsChanged(ParamsChangedEvent& event)
{
    // A hidden strip needs no repaint here, since it is painted afresh when it is shown.
    if (IsShown() && (event.IsChanged(PRM_Notify_Colors) || event.IsChanged(PRM_Notify_FolderProperties) ||
                      event.IsChanged(PRM_Browser_MinSubjectFilenameWidth)))
        Refresh(true);
    event.Skip();
}
