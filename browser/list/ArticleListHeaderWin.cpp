/*
 * Shows the message list's sort order and message view in its column header and turns clicks there
 * into new ones. Values come from the pane through RefreshFromPane; painting runs OnPrePaint first
 * and then DrawLabel for a column, which places the two buttons and records where they end. MenuAt
 * and HandleColumnClick compare a click's x with those recorded positions, so hit testing follows
 * the last drawing. A sorting click goes through ClickedOrder to the browse client and the pane,
 * and is then read back from the pane.
 */
#include "browser/list/ArticleListHeaderWin.h"

#include "articles/sort/SortOrder.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/framework/BrowseWin.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/MessageListServices.h"
#include "shell/frame/SmallWindows.h"
#include "ui/lists/ListPainter.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace articlelistheader {

constexpr uint32_t kHeaderTip = 11764;
constexpr uint32_t kViewsTip = 11614;
constexpr uint32_t kThreadTip = 11615;
// A format text: RefreshFromPane puts the filter's title into it.
constexpr uint32_t kFilterLabel = 10928;

// Colour slots of the arrow: its face and the lit and shaded edges.
constexpr uint32_t kActiveTab = 21;
constexpr uint32_t kHighlight = 19;
constexpr uint32_t kShadow = 17;

// The column table's extra header menus (rows 5-7).
constexpr int kViewsMenu = 5;
constexpr int kTrashDateMenu = 6;
constexpr int kThreadMenu = 7;

// Each byte becomes the character with the same number, whatever the locale, so the conversion
// cannot fail. The length is passed along, so a zero byte inside the text does not cut it short.
wxString Ansi(const std::string& text)
{
    return wxString::From8BitData(text.data(), text.size());
}

// Places a button at (x, y) and shows it only when it fits whole before the limit.
void PlaceButton(wxWindow* button, const wxSize& size, int x, int y, int limit)
{
    // Ending exactly at the limit still fits: with x 10 and width 16, a limit of 26 shows the
    // button and 25 hides it.
    const bool fits = x + size.x <= limit;
    if (fits)
        button->Move(x, y);
    // This runs while the header is being painted, so Show is called just on a real change of
    // state.
    if (button->IsShown() != fits)
        button->Show(fits);
}

} // namespace articlelistheader



ArticleListHeaderWin::ArticleListHeaderWin(ArticleListPane* pane, wxWindow* list)
    : HeaderWin(pane, list, pane, 0, ArticleListPane::ColumnCount, true, true), m_pane(pane)
{
    SetToolTip(articlelistheader::Ansi(Resources::GetString(articlelistheader::kHeaderTip)));
    m_viewsButton =
        new BitmapMiniButton(this, this, kViewsCommand, articlelistheader::kViewsTip, true, "BITMAP_VIEWS", "BITMAP_VIEWM", nullptr);
    m_threadButton = new BitmapMiniButton(this, this, kThreadCommand, articlelistheader::kThreadTip, true, "BITMAP_THRDBUTS",
                                          "BITMAP_THRDBUTM", nullptr);
    // The sizes are taken once, here; layout and the least column width use them even while the
    // buttons are hidden.
    m_viewsSize = m_viewsButton->GetSize();
    m_threadSize = m_threadButton->GetSize();
    // Both start hidden, since they have no place until DrawLabel has measured the labels.
    m_viewsButton->Hide();
    m_threadButton->Hide();
    // wxWidgets asks handlers bound later first, and bound ones before event tables, so this runs
    // ahead of the base class's own paint handling.
    Bind(wxEVT_PAINT, &ArticleListHeaderWin::OnPrePaint, this);
}

void ArticleListHeaderWin::OnPrePaint(wxPaintEvent& event)
{
    // A column too narrow for any label is not drawn at all: its button must not stay
    // where it was last placed.
    int starts[ArticleListPane::ColumnCount + 1];
    // The base fills one start for each column; the extra last slot gets the client width, so that
    // room() can read an end for the last column too.
    GetColumnPixels(starts);
    starts[ArticleListPane::ColumnCount] = GetClientSize().x;
    int indent = 0, height = 0;
    std::string label;
    GetColumnExtent(ArticleListPane::ColSize, indent, height, label);
    const int gap = indent;
    // A column that runs past the window's edge counts just with its visible part.
    auto room = [&](int column) { return std::min(starts[column + 1], GetClientSize().x) - starts[column]; };
    // Uses the same sums as DrawLabel. With a gap of 6 and a button 16 wide, the button needs 6 -
    // 3 + 16 = 19 pixels plus the gap, so it is hidden when the column has less than 25.
    if (indent - gap / 2 + m_threadSize.x > room(ArticleListPane::ColSize) - gap && m_threadButton->IsShown())
        m_threadButton->Hide();
    // The label's width is left out here, so this is the least the button could need; PlaceButton
    // makes the exact test when the label is drawn.
    if (indent + m_viewsSize.x > room(ArticleListPane::ColSubject) - gap && m_viewsButton->IsShown())
        m_viewsButton->Hide();
    // Without Skip the base class would not get the paint event and the header would stay undrawn.
    event.Skip();
}

// The width is the height times 1.155, rounded, which makes the three sides about equal. A label
// 16 high gives half 8, top 4 and side (9240 + 500) / 1000 = 9.
ArticleListHeaderWin::Arrow ArticleListHeaderWin::ArrowMetrics(int height)
{
    Arrow arrow;
    arrow.half = height / 2;
    arrow.top = (height - arrow.half) / 2;
    arrow.side = (arrow.half * 1155 + 500) / 1000;
    return arrow;
}

// Keeps the code for DrawArrow and moves the base's sort column and the thread button's state
// along with it, so that the three agree at the next paint.
void ArticleListHeaderWin::SetSortCode(int32_t code)
{
    m_sortCode = code;
    SortOrder order(code);
    SetSortColumn(order.GetColumn());
    m_threadButton->SetState(order.IsThreaded());
    Refresh(false);
}

void ArticleListHeaderWin::SetViewLabel(const std::string& text, bool filterActive)
{
    m_viewLabel = text;
    m_viewsButton->SetState(filterActive);
    Refresh(false);
}

void ArticleListHeaderWin::RefreshFromPane()
{
    const int32_t code = m_pane->GetSortCode();
    // The date column's caption depends on the sort order, so it is set anew each time the code is
    // read.
    SetColumnLabel(ArticleListPane::ColDate, Resources::GetString(uint32_t(SortOrder(code).GetDateColumnLabelId())));
    SetSortCode(code);
    ArticleListWinView* view = m_pane->GetView();
    // A filter wins over a message view: its title is shown and the button is switched on.
    // Otherwise the view's name is asked for, provided the service is set and the view has a
    // nonzero id; failing that the label is emptied.
    if (view && view->IsFilterActive())
        SetViewLabel(FormatMsg(articlelistheader::kFilterLabel, view->GetFilterTitle().c_str()), true);
    else if (auto& name = GetMessageListServices().viewName; name && view && view->GetViewId())
        SetViewLabel(name(view->GetViewId()), false);
    else
        SetViewLabel(std::string(), false);
}

// Adds up what DrawLabel lays out, so the two must change together. With a gap of 6, a label 30
// wide and 16 high and a button of 16, the size column needs 30 + 19 + 21 = 70 pixels and the
// subject column 30 + 21 + 28 = 79.
int ArticleListHeaderWin::GetColumnMinWidth(int column)
{
    int indent = 0, height = 0;
    std::string label;
    GetColumnExtent(column, indent, height, label);
    const int gap = indent;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int x = dc.GetTextExtent(articlelistheader::Ansi(label)).x;
    if (column == ArticleListPane::ColSize)
        x += m_threadSize.x + gap / 2;
    // Room for the arrow is counted in whichever column is asked about, so a change of sort column
    // does not change the least width.
    x += ArrowMetrics(height).side + 2 * gap;
    if (column == ArticleListPane::ColSubject)
        x += m_viewsSize.x + 2 * gap;
    return PixelsToUnits(x);
}

void ArticleListHeaderWin::DrawArrow(wxDC& dc, int x, const wxRect& rect)
{
    const Arrow arrow = ArrowMetrics(rect.height);
    // A label less than 2 pixels high gives a side of 0, and there is nothing to draw.
    if (arrow.side <= 0)
        return;
    SortOrder order(m_sortCode);
    const int top = rect.y + arrow.top;
    // IsAscending gives a number, not a plain bool: 1 points the arrow up and other values point
    // it down.
    const bool up = order.IsAscending() == 1;
    const wxColour face = LookupListColour(articlelistheader::kActiveTab, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    const wxColour light = LookupListColour(articlelistheader::kHighlight, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    const wxColour shade = LookupListColour(articlelistheader::kShadow, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    // With x 100, top 6, half 8 and side 9, the arrow up has its apex at (104, 6) and its base
    // from (100, 14) to (109, 14); the arrow down swaps the two heights.
    const wxPoint apex(x + arrow.side / 2, up ? top : top + arrow.half);
    const wxPoint left(x, up ? top + arrow.half : top);
    const wxPoint right(x + arrow.side, up ? top + arrow.half : top);
    wxPoint triangle[3] = {apex, left, right};
    dc.SetPen(wxPen(face));
    dc.SetBrush(wxBrush(face));
    // The face goes first, because the lit and shaded edges are drawn over its border.
    dc.DrawPolygon(3, triangle);
    // Light from the upper left: the left slope and a top base are lit.
    dc.SetPen(wxPen(light));
    dc.DrawLine(left, apex);
    if (!up)
        dc.DrawLine(left, right);
    dc.SetPen(wxPen(shade));
    dc.DrawLine(apex, right);
    if (up)
        dc.DrawLine(left, right);
    // The threaded default: a smaller outline beside it.
    if (order.IsThreaded() && order.IsAscending() == 0 && order.GetThreadsByRoot() == 0) {
        // For a side of 9 the marker is 4 wide and 2 high, 2 pixels right of the arrow and 3 below
        // its top. It is at least 2 wide, so that it does not vanish with small fonts.
        const int small = std::max(2, arrow.side / 2);
        const int sx = x + arrow.side + 2;
        const int sy = top + (arrow.half - small / 2) / 2;
        wxPoint marker[3] = {wxPoint(sx, sy), wxPoint(sx + small, sy), wxPoint(sx + small / 2, sy + small / 2)};
        // With no fill, just the outline appears, in the shade pen that is still selected.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawPolygon(3, marker);
    }
    // Takes the arrow's pen and brush out of the DC, so that later drawing does not pick them up.
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

void ArticleListHeaderWin::DrawLabel(wxDC& dc, int column, const wxRect& rect, int indent, const std::string& label)
{
    // The pane's order may have changed without a call to RefreshFromPane. SetSortCode asks for
    // another paint, but it stores the code first, so that paint finds both equal and the
    // repainting ends.
    if (m_pane->GetSortCode() != m_sortCode)
        SetSortCode(m_pane->GetSortCode());
    const int gap = indent;
    // The rectangle leaves out the indent on both sides; the column's full edges are recovered
    // here because clicks are measured from the column's left.
    const int columnLeft = rect.x - indent;
    const int columnRight = rect.GetRight() + 1 + indent;
    int shift = 0;
    if (column == ArticleListPane::ColSize) {
        // The button sits half a gap left of the label's usual start. With a gap of 6 and a width
        // of 16, m_threadEnd becomes 19, and MenuAt takes a smaller x as a click on the thread
        // button.
        const int bx = rect.x - gap / 2;
        articlelistheader::PlaceButton(m_threadButton, m_threadSize, bx, rect.y + (rect.height - m_threadSize.y) / 2, columnRight - gap);
        m_threadEnd = bx + m_threadSize.x - columnLeft;
        shift = m_threadSize.x + gap / 2;
    }
    const wxString text = articlelistheader::Ansi(label);
    {
        wxDCClipper clip(dc, rect);
        dc.DrawText(text, rect.x + shift, rect.y);
    }
    // Measured from rect.x and without clipping, so in a narrow column the arrow and the button
    // may fall outside and are then cut off or hidden.
    const int labelEnd = dc.GetTextExtent(text).x + shift + gap;
    if (column == GetSortColumn()) {
        wxDCClipper clip(dc, rect);
        DrawArrow(dc, rect.x + labelEnd, rect);
    }
    if (column == ArticleListPane::ColSubject) {
        // The arrow's space is left free even when another column is sorted, so the button keeps
        // its place when the sort column changes.
        const int viewsStart = labelEnd + ArrowMetrics(rect.height).side + 2 * gap;
        const int bx = rect.x + viewsStart;
        articlelistheader::PlaceButton(m_viewsButton, m_viewsSize, bx, rect.y + (rect.height - m_viewsSize.y) / 2, columnRight - gap);
        m_viewsStart = bx - columnLeft;
        m_subjectEnd = m_viewsStart + m_viewsSize.x;
        // The view's name follows the button, so it is left out when the button found no room.
        if (m_viewsButton->IsShown() && !m_viewLabel.empty()) {
            wxDCClipper clip(dc, rect);
            dc.DrawText(articlelistheader::Ansi(m_viewLabel), columnLeft + m_subjectEnd + gap / 2, rect.y);
        }
    }
}

// Outside the date column of Trash and Junk the column's own command is applied to the current
// order. In that column the key is sometimes swapped first, so that ForColumnClick sees a click on
// the key already in force.
int32_t ArticleListHeaderWin::ClickedOrder(int column, int32_t currentCode, bool trashOrJunk)
{
    int32_t command = SortOrder::CommandIdOfColumn(column);
    SortOrder current(currentCode);
    if (column == ArticleListPane::ColDate && trashOrJunk) {
        const SortKey key = current.GetKey();
        const int32_t direction = current.IsAscending();
        if (key == SortKey::Date && direction == 0) {
            current = current.WithKey(SortKey::DateDel);
            command = kDateDeletedCommand;
        } else if (key == SortKey::Date) {
            // the date column's own command reverses the date order
        } else if (key == SortKey::DateDel && direction == 0) {
            current = current.WithKey(SortKey::Date);
        } else {
            // Covers deletion date in the other direction and the keys of other columns, so coming
            // from the subject order, say, the first click sorts by deletion date.
            command = kDateDeletedCommand;
        }
    }
    return SortOrder::ForColumnClick(command, current.GetCode(), true);
}

// Picks a row of the pane's column table: the column itself, or one of the extra rows for the
// buttons and the Trash date. The result points into that static table and must not be freed.
const char* ArticleListHeaderWin::MenuAt(int column, int x, bool trashOrJunk) const
{
    if (column < 0 || column >= ArticleListPane::ColumnCount)
        return nullptr;
    int row = column;
    if (column == ArticleListPane::ColSize && x < m_threadEnd)
        row = articlelistheader::kThreadMenu;
    else if (column == ArticleListPane::ColSubject && m_viewsStart > 0 && x >= m_viewsStart)
        row = articlelistheader::kViewsMenu;
    else if (column == ArticleListPane::ColDate && trashOrJunk)
        row = articlelistheader::kTrashDateMenu;
    return ArticleListPane::kColumns[row].speedMenu;
}

void ArticleListHeaderWin::HandleColumnClick(int column, int x, bool right, const wxPoint& at)
{
    if (column < 0 || column >= ArticleListPane::ColumnCount)
        return;
    const bool trashOrJunk = m_pane->IsTrashOrJunk();
    if (right) {
        // With no popup service set, a right click has no effect, and it does not sort either.
        if (auto& popup = GetMessageListServices().popupRowMenu)
            popup(this, MenuAt(column, x, trashOrJunk), at);
        return;
    }
    ArticleListWinView* view = m_pane->GetView();
    // Right of the views button lies the view's name, and a click there reapplies the view instead
    // of sorting. Before the first drawing m_subjectEnd is 0, and the test for it keeps such
    // clicks as sorting ones.
    if (column == ArticleListPane::ColSubject && m_subjectEnd > 0 && x >= m_subjectEnd) {
        if (view)
            view->ApplyMessageView(kReapplyViewCommand, true);
        RefreshFromPane();
        return;
    }
    const int32_t code = ClickedOrder(column, m_pane->GetSortCode(), trashOrJunk);
    if (BrowseWinClient* client = m_pane->GetBrowseClient())
        client->SetSortOrder(code);
    // Must come before RefreshFromPane, which reads the code back from the pane.
    m_pane->SetSortCode(code);
    RefreshFromPane();
}

namespace articlelistheader {

// The list pane makes this header in place of the plain one.
struct Registration {
    Registration()
    {
        // Runs during static initialisation. The slot it fills is a static inside a function,
        // built at first use, so the order in which the program's files are initialised does not
        // matter.
        SetArticleListHeaderMaker(
            [](ArticleListPane* pane, wxWindow* list) -> HeaderWin* { return new ArticleListHeaderWin(pane, list); });
    }
} g_registration;

} // namespace articlelistheader
