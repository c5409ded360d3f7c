/*
 * Paints the column header bar and turns mouse input on it into clicks and edge drags. Column
 * starts live in HeaderLayout in font-relative units; painting and hit testing convert them to
 * pixels, and a finished drag converts the drop point back. Motion without a press decides whether
 * the pointer is on an edge, so HandleMotion must run before the HandleLeftDown that is to start a
 * drag. The mouse handlers share the press flags, the edge range and the drag limits until release
 * or capture loss. Results go to the HeaderMsgHandler, whose browse version draws the moving line
 * over the list.
 */
#include "ui/lists/HeaderWin.h"

#include "settings/Params.h"
#include "ui/lists/ListPainter.h"

#include <algorithm>
#include <utility>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

namespace headerwin {

std::function<wxFont()>& FontProvider()
{
    // A function-local static is built on first use, so a provider can be installed even during
    // another file's static initialisation.
    static std::function<wxFont()> provider;
    return provider;
}

// Colour ids of the header and the desktop colours that stand in without the manager.
wxColour Colour(uint32_t id)
{
    // Ids without a case of their own, such as the face colour 16, keep this fallback.
    wxSystemColour fallback = wxSYS_COLOUR_BTNFACE;
    switch (id) {
    case 17: fallback = wxSYS_COLOUR_BTNSHADOW; break;
    case 19: fallback = wxSYS_COLOUR_BTNHIGHLIGHT; break;
    case 20: fallback = wxSYS_COLOUR_BTNTEXT; break;
    case 21: fallback = wxSYS_COLOUR_HIGHLIGHT; break;
    case 22: fallback = wxSYS_COLOUR_BTNSHADOW; break;
    default: break;
    }
    return LookupListColour(id, wxSystemSettings::GetColour(fallback));
}

} // namespace headerwin

std::function<wxFont()> SetHeaderFontProvider(std::function<wxFont()> provider)
{
    // Hands back the previous provider, so that a caller can put it back later.
    return std::exchange(headerwin::FontProvider(), std::move(provider));
}

// count is declared before columns, so it is already raised to at least 1 when columns takes its
// size from it. The extra entry is the sentinel that ends the last column.
HeaderLayout::HeaderLayout(int n) : count(std::max(1, n)), columns(size_t(count) + 1)
{
    for (int i = 1; i < count; ++i)
        columns[size_t(i)].start = i - 1;
    columns[0].start = 0;
    columns[size_t(count)].start = INT_MAX;
}

// Column 0 and the sentinel stay put. Shifting all later starts by the same units keeps the widths
// of the columns between them, while column c - 1 takes up the change. With unit 8, moving a start
// of 1000 units to x = 100 gives 1250, so every start from c on grows by 250.
void HeaderLayout::MoveEdge(int c, int x)
{
    if (c <= 0 || c >= count)
        return;
    int delta = PixelsToUnits(x) - columns[size_t(c)].start;
    for (int i = c; i < count; ++i)
        columns[size_t(i)].start += delta;
}

wxBEGIN_EVENT_TABLE(HeaderWin, wxWindow)
    EVT_PAINT(HeaderWin::OnPaint)
    EVT_MOUSE_EVENTS(HeaderWin::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(HeaderWin::OnCaptureLost)
    EVT_PARAMS_CHANGED(HeaderWin::OnParamsChanged)
wxEND_EVENT_TABLE()

HeaderWin::HeaderWin(wxWindow* parent, wxWindow* list, HeaderMsgHandler* handler, long style,
                     int columns, bool clickable, bool focusMark)
    : m_layout(columns), m_list(list), m_handler(handler), m_count(m_layout.count),
      m_clickable(clickable), m_focusMark(focusMark)
{
    // The base is default-constructed, so the style is set before Create makes the window. With it
    // the system does not erase the background, and OnPaint has to cover the whole bar.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
           style | wxFULL_REPAINT_ON_RESIZE, wxPanelNameStr);
    if (m_handler)
        m_handler->SetList(list);
    // During construction the virtual AdjustHeight call inside reaches this class's version. A
    // derived class that overrides it must call UpdateMetrics again from its own constructor.
    UpdateMetrics();
}

// A window must not be destroyed while it still holds the mouse capture.
HeaderWin::~HeaderWin()
{
    if (HasCapture())
        ReleaseMouse();
}

wxFont HeaderWin::HeaderFont()
{
    if (auto& provider = headerwin::FontProvider())
        return provider();
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

// The average character width becomes both the layout unit and the label indent, so the columns
// rescale with the font without a change to their starts. It is at least 1 because PixelsToUnits
// divides by it. A text height of 16 gives H = 20, a text top of 2 and a bar 23 pixels high.
void HeaderWin::UpdateMetrics()
{
    wxClientDC dc(this);
    wxFont font = HeaderFont();
    dc.SetFont(font);
    wxFontMetrics m = dc.GetFontMetrics();
    m_layout.unit = m_textIndent = std::max(1, m.averageWidth);
    int h = AdjustHeight(m.height);
    int H = std::max(h * 10 / 8, 18);
    m_textTop = (H - h) / 2;
    SetMinSize(wxSize(-1, H + 3));
    SetSize(wxSize(GetSize().x, H + 3));
    UpdateFonts();
}

// A pane's own font gives the face and style, but size and weight come from the header font, so
// the text still suits the height UpdateMetrics chose.
void HeaderWin::UpdateFonts()
{
    wxFont base = HeaderFont();
    wxFont font = m_fontSpec.IsOk() ? m_fontSpec : base;
    font.SetPointSize(base.GetPointSize());
    font.SetWeight(base.GetWeight());
    m_font = m_fontCopy = font;
    m_plainFont = font;
    m_plainFont.SetWeight(wxFONTWEIGHT_NORMAL);
    wxClientDC dc(this);
    dc.SetFont(m_font);
    int ascent = dc.GetFontMetrics().ascent;
    dc.SetFont(m_plainFont);
    int plainAscent = dc.GetFontMetrics().ascent;
    int top = std::max(ascent, plainAscent);
    m_baseline = top - ascent;
    m_plainBaseline = top - plainAscent;
    if (IsShown())
        Refresh(true);
}

void HeaderWin::SetFontSpec(const wxFont& font)
{
    m_fontSpec = font;
    UpdateFonts();
}

void HeaderWin::SetList(wxWindow* list)
{
    m_list = list;
    if (m_handler)
        m_handler->SetList(list);
}

// starts holds one entry for each column after the first, since column 0 is fixed at 0. Each start
// is pushed at least one unit past the one before: 500, 300 becomes 500, 501.
void HeaderWin::SetColumnPositions(const int* starts)
{
    auto& cols = m_layout.columns;
    cols[0].start = 0;
    for (int i = 1; i < m_count; ++i)
        cols[size_t(i)].start = std::max(cols[size_t(i - 1)].start + 1, starts[i - 1]);
    cols[size_t(m_count)].start = INT_MAX;
}

void HeaderWin::GetColumnPositions(int* starts) const
{
    for (int i = 1; i < m_count; ++i)
        starts[i - 1] = m_layout.Start(i);
}

// Unlike GetColumnPositions, this includes column 0, so the array needs m_count entries.
void HeaderWin::GetColumnPixels(int* starts) const
{
    for (int i = 0; i < m_count; ++i)
        starts[i] = m_layout.UnitsToPixels(m_layout.Start(i));
}

void HeaderWin::SetColumnLabel(int column, const std::string& text)
{
    if (column < 0 || column >= m_count)
        return;
    m_layout.columns[size_t(column)].label = text;
    if (IsShown())
        Refresh(false);
}

void HeaderWin::SetColumnMinWidth(int column, int pixels)
{
    if (column < 0 || column >= m_count)
        return;
    auto& cols = m_layout.columns;
    cols[size_t(column)].minWidth = pixels;
    // The minimum is in pixels and the starts are in units, so it is converted first: 40 pixels at
    // unit 8 are 500 units. Starts are only pushed right, and the pass runs over all columns
    // because one push can force the next.
    for (int i = 1; i < m_count; ++i) {
        int least = cols[size_t(i - 1)].start +
                    std::max(1, m_layout.PixelsToUnits(cols[size_t(i - 1)].minWidth));
        cols[size_t(i)].start = std::max(cols[size_t(i)].start, least);
    }
}

void HeaderWin::GetColumnExtent(int column, int& indent, int& height, std::string& label)
{
    int clientHeight = GetClientSize().y;
    indent = m_textIndent;
    // The same indent as in DrawColumn: the label of column 0 makes room for the focus mark in the
    // corner.
    if (column == 0 && m_focusMark)
        indent += clientHeight / 4;
    height = clientHeight - 1 - 2 * m_textTop;  // the column rectangle starts below the top line
    label = column >= 0 && column < m_count ? m_layout.columns[size_t(column)].label : "";
}

// Besides the colour of the focus mark, this decides what a left press does: on an inactive header
// it only moves the focus to the parent.
void HeaderWin::SetActive(bool on)
{
    if (m_active == on)
        return;
    m_active = on;
    if (IsShown())
        Refresh(false);
}

void HeaderWin::SetFocusMark(bool on)
{
    if (m_focusMark == on)
        return;
    m_focusMark = on;
    if (IsShown()) {
        Refresh(false);
        Update();
    }
}

void HeaderWin::SetSortColumn(int column)
{
    m_sortColumn = column;
    if (IsShown())
        Refresh(false);
}

void HeaderWin::SetColumnCount(int columns)
{
    m_layout = HeaderLayout(columns);
    // The new layout starts with unit 1. m_textIndent holds the unit UpdateMetrics measured, so
    // the font need not be measured again.
    m_layout.unit = m_textIndent;
    m_count = m_layout.count;
    m_columnImages.assign(size_t(m_count), -1);
    // A remembered press may name a column that no longer exists.
    m_pressed = m_resizing = false;
    m_pressedColumn = -1;
    if (IsShown())
        Refresh(false);
}

void HeaderWin::SetImageList(wxImageList* images)
{
    m_images = images;
    if (IsShown())
        Refresh(false);
}

void HeaderWin::SetColumnImage(int column, int image)
{
    if (column < 0 || column >= m_count)
        return;
    // The vector is empty until the first image is set or the column count changes, which is why
    // GetColumnImage checks against its size rather than m_count.
    m_columnImages.resize(size_t(m_count), -1);
    m_columnImages[size_t(column)] = image;
    if (IsShown())
        Refresh(false);
}

int HeaderWin::GetColumnImage(int column) const
{
    if (column < 0 || column >= int(m_columnImages.size()))
        return -1;
    return m_columnImages[size_t(column)];
}

// ---- painting -------------------------------------------------------------------------

void HeaderWin::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    wxSize client = GetClientSize();
    dc.SetPen(wxPen(headerwin::Colour(17)));
    dc.DrawLine(0, 0, client.x, 0);
    dc.DrawLine(0, client.y - 1, client.x, client.y - 1);
    for (int i = 0; i < m_count; ++i) {
        int x = m_layout.UnitsToPixels(m_layout.Start(i));
        // The last column has no edge of its own on the right and runs to the end of the bar.
        int next = i + 1 < m_count ? m_layout.UnitsToPixels(m_layout.Start(i + 1)) : client.x;
        // Starts run from left to right, so once one lies past the right end no later column can
        // show.
        if (x >= client.x)
            break;
        wxRect rect(x, 1, std::max(0, next - x), client.y - 2);
        DrawColumn(dc, i, rect, m_pressed && m_pressedLook && i == m_pressedColumn);
    }
    // Drawn after the columns so that it lies over column 0. The corners at -1 put the right angle
    // just outside the window, leaving a filled triangle in the top left.
    if (m_focusMark) {
        int half = client.y / 2;
        wxPoint corners[3] = {wxPoint(-1, -1), wxPoint(half - 1, -1), wxPoint(-1, half - 1)};
        wxColour c = headerwin::Colour(m_active ? 21 : 22);
        dc.SetPen(wxPen(c));
        dc.SetBrush(wxBrush(c));
        dc.DrawPolygon(3, corners);
    }
}

void HeaderWin::DrawColumn(wxDC& dc, int column, const wxRect& rect, bool pressed)
{
    wxColour face = headerwin::Colour(16);
    wxColour line = headerwin::Colour(17);
    dc.SetTextBackground(face);
    dc.SetPen(wxPen(line));
    // This separator lies on the last pixel of the previous column, which that column's face has
    // already filled, so the columns must be drawn from left to right.
    dc.DrawLine(rect.x - 1, rect.y, rect.x - 1, rect.GetBottom() + 1);
    dc.SetPen(wxPen(pressed ? line : headerwin::Colour(19)));
    dc.DrawLine(rect.x, rect.y, rect.GetRight() + 1, rect.y);
    dc.DrawLine(rect.x, rect.y, rect.x, rect.GetBottom() + 1);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(rect.x + 1, rect.y + 1, std::max(0, rect.width - 1),
                     std::max(0, rect.height - 1));
    // A pressed column swaps its highlight edges for the shadow colour and shifts its label and
    // image by one pixel right and down.
    int p = pressed ? 1 : 0;
    int indent = m_textIndent;
    if (column == 0 && m_focusMark)
        indent += GetClientSize().y / 4;
    // The label ends one indent before the column does, and also stays clear of the margin kept at
    // the right end of the bar.
    int right = std::min(rect.x + rect.width + p - m_textIndent,
                         GetClientSize().x - m_rightMargin);
    wxRect label(rect.x + indent + p, rect.y + m_textTop + p + 1, 0, 0);
    label.SetRight(right - 1);
    label.SetBottom(rect.GetBottom() + p - m_textTop);
    const int image = GetColumnImage(column);
    if (image >= 0 && m_images && image < m_images->GetImageCount()) {
        int w = 0, h = 0;
        m_images->GetSize(image, w, h);
        const int x = right - w;
        // An image that would reach the column's left edge is left out. Otherwise the label ends
        // one indent before it: with right = 100, a width of 16 and an indent of 8, the image
        // starts at 84 and the label's last pixel is at most 75.
        if (x > rect.x + p) {
            m_images->Draw(image, dc, x, rect.y + p + std::max(0, (rect.height - h) / 2),
                           wxIMAGELIST_DRAW_TRANSPARENT);
            label.SetRight(std::min(label.GetRight(), x - m_textIndent - 1));
        }
    }
    // SetRight gives a width of zero or less when the column is too narrow. The image is drawn
    // before this test, so it can show without a label.
    if (label.width <= 0)
        return;
    dc.SetTextForeground(headerwin::Colour(20));
    dc.SetFont(m_plainLabels ? m_plainFont : m_font);
    DrawLabel(dc, column, label, indent, m_layout.columns[size_t(column)].label);
}

void HeaderWin::DrawLabel(wxDC& dc, int, const wxRect& rect, int, const std::string& label)
{
    wxDCClipper clip(dc, rect);
    dc.DrawText(wxString::FromUTF8(label), rect.GetTopLeft());
}

// ---- mouse ----------------------------------------------------------------------------

int HeaderWin::FrameSize()
{
    // GTK answers -1 for the sizing-frame metric; 4 pixels is the usual frame.
    int f = wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y, this);
    return f > 0 ? f : 4;
}

// Finds the column under x and records it with the offset and rectangle that the later motion and
// release use. With starts at 0, 80 and 200 pixels, x = 100 gives column 1 and offset 20.
int HeaderWin::HitColumn(int x)
{
    for (int i = 0; i < m_count; ++i) {
        // StartPixels passes the INT_MAX sentinel through unconverted, so the multiplication
        // cannot overflow and the last column takes everything to its right.
        int end = m_layout.StartPixels(i + 1);
        if (end > x) {
            int start = m_layout.UnitsToPixels(m_layout.Start(i));
            m_pressedColumn = i;
            m_pressOffset = x - start;
            int right = i + 1 < m_count ? end : GetClientSize().x;
            m_pressedRect = wxRect(start, 0, std::max(1, right - start), GetClientSize().y);
            return i;
        }
    }
    return -1;
}

// Keeps the drag between m_minX and m_maxX - 1; when the room is too small for both, the lower
// limit wins. The result is stored so that a lost capture can end the drag at the last position.
int HeaderWin::ClampDragX(int x)
{
    m_dragX = std::max(m_minX, std::min(x, m_maxX - 1));
    return m_dragX;
}

void HeaderWin::HandleMotion(const wxPoint& pt)
{
    if (m_pressed) {
        if (m_resizing) {
            if (m_handler)
                m_handler->MoveColumnDrag(ClampDragX(pt.x));
        } else {
            // The press is kept while the pointer is outside the column, so moving back in
            // restores the pressed look and with it the click.
            bool inside = m_pressedRect.Contains(pt);
            if (inside != m_pressedLook) {
                m_pressedLook = inside;
                Refresh(false);
            }
        }
        return;
    }
    int right = GetClientSize().x;
    int f = FrameSize();
    int half = (f + 1) / 2;
    m_firstEdge = m_lastEdge = 0;
    bool found = false;
    for (int i = 0; i < m_count; ++i) {
        int start = m_layout.UnitsToPixels(m_layout.Start(i));
        // The zone is f pixels wide around the start: with f = 4, a start at 80 is caught from 78
        // to 81. The clamp keeps an edge at or beyond the right end within reach.
        int zone = std::min(std::max(0, start - half), right - f + 1);
        if (pt.x >= zone && pt.x < zone + f) {
            if (!found)
                m_firstEdge = i;
            m_lastEdge = i;
            found = true;
        }
    }
    // Edge 0 alone does not count, because the first column's start never moves.
    m_resizing = m_lastEdge != 0;
    SetCursor(m_resizing ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
}

void HeaderWin::HandleLeftDown(const wxPoint& pt)
{
    if (!m_active) {
        if (GetParent())
            GetParent()->SetFocus();
        return;
    }
    if ((!m_resizing && !m_clickable) || m_pressed)
        return;
    m_pressed = true;
    m_pressedLook = false;
    // With the capture, motion and release still arrive when the pointer leaves the bar.
    CaptureMouse();
    if (m_resizing) {
        // Columns whose starts coincide share one edge zone; the first of them may
        // not pass the previous column's minimum width, and the drag stops one pixel
        // short of the right margin.
        m_firstEdge = std::max(1, m_firstEdge);
        m_dragX = pt.x;
        if (m_handler)
            m_handler->BeginColumnDrag(pt.x);
        m_minX = m_layout.UnitsToPixels(m_layout.Start(m_firstEdge - 1)) +
                 std::max(1, m_layout.columns[size_t(m_firstEdge - 1)].minWidth);
        // Decides which of several coinciding edges the drag moves. If columns 2 and 3 both start
        // at 80, the split is 81: a drop at 60 moves column 2 and those after it, a drop at 120
        // moves column 3 onward and so widens column 2.
        m_edgeSplit = m_layout.UnitsToPixels(m_layout.Start(m_lastEdge - 1)) + 1;
        m_maxX = GetClientSize().x - m_rightMargin;
        return;
    }
    if (HitColumn(pt.x) < 0)
        return;
    m_pressedLook = true;
    Refresh(false);
}

void HeaderWin::HandleLeftUp(const wxPoint& pt)
{
    if (!m_pressed)
        return;
    // Cleared before the handler is called and the mouse released, so a capture loss arriving from
    // here on finds no press to end.
    m_pressed = false;
    if (m_resizing) {
        int x = ClampDragX(pt.x);
        if (m_handler)
            m_handler->EndColumnDrag(x);
        if (HasCapture())
            ReleaseMouse();
        // The layout changes only now, after the handler has ended the drag; until then the drag
        // shows as a line alone. OnColumnsResized comes last so that the handler reads the new
        // starts.
        m_layout.MoveEdge(x < m_edgeSplit ? m_firstEdge : m_lastEdge, x);
        Refresh(false);
        if (m_handler)
            m_handler->OnColumnsResized();
        return;
    }
    Refresh(false);
    if (HasCapture())
        ReleaseMouse();
    // m_pressedLook is still set only if the pointer was last seen inside the pressed column, so
    // dragging out before release cancels the click.
    if (m_pressedLook && m_handler)
        m_handler->OnColumnClick(m_lastEvent, m_pressedColumn, m_pressOffset, false);
}

void HeaderWin::HandleRightDown(const wxPoint& pt)
{
    if (m_pressed)
        return;
    // Only remembers the column: a right press takes no capture and shows no pressed look.
    // HandleRightUp reports this column, wherever the button is released.
    HitColumn(pt.x);
}

void HeaderWin::HandleRightUp(const wxPoint&)
{
    if (m_pressed || !m_handler)
        return;
    m_handler->OnColumnClick(m_lastEvent, m_pressedColumn, m_pressOffset, true);
}

// Gives the press up: a drag is ended at its last position without moving the columns, and a
// column press ends without a click.
void HeaderWin::HandleCaptureLost()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_resizing) {
        if (m_handler)
            m_handler->EndColumnDrag(m_dragX);
    } else {
        Refresh(false);
    }
    if (HasCapture())
        ReleaseMouse();
}

void HeaderWin::OnMouse(wxMouseEvent& event)
{
    // The copy is what OnColumnClick receives, since the Handle methods are given just the
    // position.
    m_lastEvent = event;
    wxPoint pt = event.GetPosition();
    if (event.Moving() || event.Dragging())
        HandleMotion(pt);
    else if (event.LeftDown())
        HandleLeftDown(pt);
    else if (event.LeftUp())
        HandleLeftUp(pt);
    else if (event.RightDown())
        HandleRightDown(pt);
    else if (event.RightUp())
        HandleRightUp(pt);
    else
        event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event.
void HeaderWin::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    HandleCaptureLost();
}

void HeaderWin::OnParamsChanged(ParamsChangedEvent& event)
{
    bool colours = event.IsChanged(PRM_Notify_Colors);
    bool font = event.IsChanged(PRM_View_HeaderFont);
    // A new font changes the unit and the bar height, so it is measured before the repaint.
    if (font)
        UpdateMetrics();
    if (colours || font)
        Refresh(true);
    // Lets other handlers see the change as well.
    event.Skip();
}

// ---- drag line ------------------------------------------------------------------------

void BrowseHeaderMsgHandler::DrawDragLine(int x)
{
    if (!m_list)
        return;
    wxClientDC dc(m_list);
    wxDCOverlay overlay(m_overlay, &dc);
    // Takes the previous line away by restoring the list's saved pixels. A negative x stops after
    // this and so only erases.
    overlay.Clear();
    if (x < 0)
        return;
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
    dc.DrawLine(x, 0, x, m_list->GetClientSize().y);
}

void BrowseHeaderMsgHandler::BeginColumnDrag(int x)
{
    // Drops what an earlier drag saved, so that the overlay starts from the list as it looks now.
    m_overlay.Reset();
    m_lineX = x;
    DrawDragLine(x);
}

void BrowseHeaderMsgHandler::MoveColumnDrag(int x)
{
    if (x == m_lineX)
        return;
    m_lineX = x;
    DrawDragLine(x);
}

void BrowseHeaderMsgHandler::EndColumnDrag(int)
{
    m_lineX = -1;
    // The line must be erased before the reset, which discards the saved pixels that erasing
    // needs.
    DrawDragLine(-1);
    m_overlay.Reset();
}
