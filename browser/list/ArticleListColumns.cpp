// The message list's columns: their stored layouts (plain and zoomed), the widths
// computed for a first showing, the header's resizing and the subject cell's drawing.
#include "browser/list/ArticleListPane.h"

#include "base/DateTime.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/DateFmt.h"
#include "browser/list/ArticleListHeaderWin.h"
#include "settings/Params.h"
#include "shell/frame/BitmapStrip.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include <wx/dc.h>
#include <wx/dcclient.h>

namespace articlelistcolumns {

SubjectDrawer& SubjectDrawFunction()
{
    // A function-local static is built on first use, so a drawer can be installed even from
    // another static initialiser. It is returned by reference for SetSubjectDrawer to replace.
    static SubjectDrawer drawer;
    return drawer;
}

// The integers of a list text: at most max decimal values, separated by any run of
// commas and blanks. Anything else ends the list.
int ParseIntList(const std::string& text, int* out, int max)
{
    int n = 0;
    const char* p = text.c_str();
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        // Text that is no number fails the whole list with -1; "12x" also ends here, one round
        // after 12 was stored.
        if (end == p)
            return -1;
        // One more than max tells the caller that the list is too long, without writing past the
        // array.
        if (n >= max)
            return max + 1;
        out[n++] = int(value);
        p = end;
    }
    return n;
}

std::string FormatIntList(const int* values, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

} // namespace articlelistcolumns

SubjectDrawer SetSubjectDrawer(SubjectDrawer drawer)
{
    // The previous drawer is handed back, so a caller can put it in place again later.
    return std::exchange(articlelistcolumns::SubjectDrawFunction(), std::move(drawer));
}

// ---- columns ---------------------------------------------------------------------------------

int ArticleListPane::ColumnMinUnits(int column) const
{
    // At least one unit, so a small pixel width cannot round down to a column of no width.
    return std::max(1, m_header->PixelsToUnits(m_header->GetLayout().columns[size_t(column)].minWidth));
}

void ArticleListPane::ReadColumnLayouts()
{
    // Two records lie back to back, the plain layout and then the zoomed one. In each, number 0
    // tells whether it is filled, 1 to 4 are the rising positions where columns begin, 5 is the
    // subject's share per thousand of the room it splits with the author, and 6 is the date width.
    std::fill(std::begin(m_cols), std::end(m_cols), 0);
    const int n = articlelistcolumns::ParseIntList(GetParamString(PRM_Browser_ArticleListCols), m_cols, 14);
    if (n != 14) {
        // A failed parse may have stored some numbers already, so they are wiped and both layouts
        // count as missing.
        std::fill(std::begin(m_cols), std::end(m_cols), 0);
        m_colsValid[0] = m_colsValid[1] = false;
        return;
    }
    const int least = m_header->PixelsToUnits(2 * m_frameWidth);
    for (int r = 0; r < 2; ++r) {
        int* rec = m_cols + r * kRecordInts;
        m_colsValid[r] = rec[0] != 0;
        if (!m_colsValid[r])
            continue;
        rec[5] = std::clamp(rec[5], 0, 1000);
        rec[6] = std::max(rec[6], least);
        int previous = 0;
        for (int i = 1; i <= 4; ++i) {
            // Each position is pushed at least one minimum width beyond the one before. With a
            // minimum of 4, stored positions 0, 2, 50, 60 become 4, 8, 50, 60.
            rec[i] = std::max(rec[i], previous + least);
            previous = rec[i];
        }
    }
}

void ArticleListPane::ComputeRecord(int* rec, int width)
{
    wxClientDC dc(m_browser);
    if (GetNormalFont().IsOk())
        dc.SetFont(GetNormalFont());
    const int p = 2 * m_frameWidth;
    const int start1 = std::max(m_header->PixelsToUnits(m_iconStrip->Size().x + m_frameWidth), ColumnMinUnits(0));
    // Uses m_digitWidth, so LayoutColumns has to measure it before calling here.
    const int countWidth = std::max(dc.GetTextExtent("[+000]").x, m_digitWidth * 25 / 24);
    const int size =
        std::max(m_header->PixelsToUnits(m_frameWidth + countWidth + m_glyphStrip->Size().x), ColumnMinUnits(1));
    int dateWidth = 0;
    const std::string& pattern = DateFmt::Get();
    // Month names and day-half marks differ in width, so every month is measured at a morning and
    // an evening hour and the widest text counts.
    for (int month = 1; month <= 12; ++month)
        for (int hour : {10, 22}) {
            const std::string text = DateTime(2000, month, 22, hour, 0, 0).FormatPattern(pattern.c_str());
            dateWidth = std::max(dateWidth, dc.GetTextExtent(AnsiToWx(text)).x);
        }
    const int date = std::max(m_header->PixelsToUnits(dateWidth + p), ColumnMinUnits(4));
    const int total = m_header->PixelsToUnits(width);
    // Subject and author halve what the other columns leave. With a total of 400, a first start of
    // 20, a size of 60 and a date of 80, each gets 120, and the positions are 20, 80, 200 and 320.
    // In a narrow window the minimum widths win and the columns may run past the edge.
    const int rest = std::max(0, (total - start1 - size - date) / 2);
    const int subject = std::max(rest, ColumnMinUnits(2));
    const int author = std::max(rest, ColumnMinUnits(3));
    rec[0] = 1;
    rec[1] = start1;
    rec[2] = start1 + size;
    rec[3] = rec[2] + subject;
    rec[4] = rec[3] + author;
    rec[5] = 500;
    rec[6] = date;
}

void ArticleListPane::LayoutColumns(bool rereadFlags)
{
    {
        wxClientDC dc(m_browser);
        if (GetNormalFont().IsOk())
            dc.SetFont(GetNormalFont());
        m_digitWidth = dc.GetTextExtent("000000").x;
    }
    const int width = m_browser->GetClientSize().x;
    // Without a width there is nothing to divide; computing now would store a record made of
    // minimum widths.
    if (width <= 0)
        return;
    if (rereadFlags)
        for (int r = 0; r < 2; ++r)
            m_colsValid[r] = m_cols[r * kRecordInts] != 0;
    BrowseWinClient* client = GetBrowseClient();
    // Zoomed and plain windows keep separate records, so the one to use is chosen anew at each
    // layout.
    const int r = client && client->IsZoomed() ? 1 : 0;
    int* rec = m_cols + r * kRecordInts;
    if (m_colsValid[r] && !GetParamBool(PRM_Browser_AutoSizeColumns)) {
        m_header->SetColumnPositions(rec + 1);
    } else if (m_colsValid[r]) {
        // The first two columns and the date keep their widths, and subject and author share the
        // rest. With 500 units, a date of 80, rec[2] at 80 and a share of 600, the room is 340:
        // the subject gets 204, the author 136, and the date starts at 420.
        const int avail = m_header->PixelsToUnits(width) - rec[6];
        const int room = std::max(0, avail - rec[2]);
        const int subject = std::max((room * rec[5] + 500) / 1000, ColumnMinUnits(2));
        const int author = std::max(room - subject, ColumnMinUnits(3));
        rec[3] = rec[2] + subject;
        rec[4] = rec[3] + author;
        m_header->SetColumnPositions(rec + 1);
        m_header->Refresh();
    } else {
        ComputeRecord(rec, width);
        // The computed record is kept in memory only; the setting is written when the user resizes
        // a column.
        m_colsValid[r] = true;
        m_header->SetColumnPositions(rec + 1);
        m_header->Refresh();
    }
    m_firstColumnStart = rec[1];
    for (int i = 0; i < ColumnCount; ++i)
        m_header->SetColumnMinWidth(i, 2 * m_frameWidth);
    // Has to follow the new positions, as it copies the pixel edges the header derives from them.
    CopyColumnPixels();
}

void ArticleListPane::CopyColumnPixels()
{
    m_header->GetColumnPixels(m_columnPixels);
    // The extra entry closes the last column with an edge that no x coordinate passes.
    m_columnPixels[ColumnCount] = INT_MAX;
}

void ArticleListPane::OnColumnsResized()
{
    BrowseWinClient* client = GetBrowseClient();
    const int r = client && client->IsZoomed() ? 1 : 0;
    int* rec = m_cols + r * kRecordInts;
    m_header->GetColumnPositions(rec + 1);
    const int subject = std::max(0, rec[3] - rec[2]);
    const int both = std::max(0, rec[4] - rec[2]);
    // Rounded to the nearest thousandth: a subject of 200 in a shared 300 gives 667. LayoutColumns
    // uses this share to keep the user's proportions when the window changes size; the test for 0
    // avoids a division by zero.
    rec[5] = both == 0 ? 0 : (subject * 1000 + both / 2) / both;
    rec[6] = std::max(0, m_header->PixelsToUnits(m_header->GetClientSize().x) - rec[4]);
    rec[0] = 1;
    m_colsValid[r] = true;
    // Both records are written together. One that was never filled keeps its leading 0 and is
    // computed at its first showing.
    SetParamString(PRM_Browser_ArticleListCols, articlelistcolumns::FormatIntList(m_cols, 14));
    CopyColumnPixels();
    Refresh();
    m_browser->Refresh();
}

void ArticleListPane::OnPaneSize(wxSizeEvent& event)
{
    PaneBase::OnSize(event);
    LayoutColumns(false);
}

void ArticleListPane::DrawSubject(wxDC& dc, const wxRect& cell, const std::string& subject, bool mail, bool shrink)
{
    // An installed drawer gets every cell, even one without width, along with the mail and shrink
    // flags; the plain drawing ignores both flags.
    if (auto& drawer = articlelistcolumns::SubjectDrawFunction())
        drawer(dc, cell, GetTextTop(1), subject, mail, shrink);
    else if (cell.width > 0)
        DrawTextClipped(dc, cell.x, cell.y + GetTextTop(1), cell, subject, subject.size());
}

void ArticleListPane::OnColumnClick(wxMouseEvent& event, int column, int x, bool right)
{
    // A header of another type makes the cast give null, and the click is ignored.
    if (auto* header = dynamic_cast<ArticleListHeaderWin*>(m_header))
        header->HandleColumnClick(column, x, right, event.GetPosition());
}
