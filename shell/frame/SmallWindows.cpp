/*
 * Draws small controls that paint themselves and report clicks to their parent as menu commands.
 * MiniButton owns the press logic: a left press captures the mouse, motion tracks whether the
 * pointer is still inside, and a release inside sends the command, while losing the capture or the
 * focus cancels the press. Its subclasses add the drawing and the size. TabsWin stands apart: it
 * measures its labels when built and after a change of the header font, and painting and
 * hit-testing both work from that one tab width.
 */
#include "shell/frame/SmallWindows.h"

#include "base/UiStrings.h"
#include "content/FontMgr.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "shell/frame/BitmapStrip.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace smallwindows {

constexpr ParamId kColoursChanged = ParamId(813);

wxPen SolidPen(int colour)
{
    return wxPen(GetColor(colour), 1, wxPENSTYLE_SOLID);
}

} // namespace smallwindows

// ---- MiniButton -------------------------------------------------------------------

MiniButton::MiniButton(wxWindow* parent, wxWindow* rightTarget, int command, uint32_t tooltipId, bool sticky)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      m_rightTarget(rightTarget),
      m_command(command),
      m_sticky(sticky)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(GetColor(CLR_MiniFace));
    if (tooltipId != 0)
        SetToolTip(AnsiToWx(Resources::GetString(tooltipId)));
    Bind(wxEVT_PAINT, &MiniButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &MiniButton::OnLeftDown, this);
    // The second press of a fast pair arrives as a double-click event; handled as a plain press,
    // it makes two quick clicks send the command twice.
    Bind(wxEVT_LEFT_DCLICK, &MiniButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &MiniButton::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &MiniButton::OnRight, this);
    Bind(wxEVT_RIGHT_UP, &MiniButton::OnRight, this);
    Bind(wxEVT_MOTION, &MiniButton::OnMotion, this);
    Bind(wxEVT_SET_FOCUS, &MiniButton::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &MiniButton::OnKillFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &MiniButton::OnCaptureLost, this);
    Bind(wxEVT_MOUSE_CAPTURE_CHANGED, &MiniButton::OnCaptureChanged, this);
}

void MiniButton::SetState(bool state)
{
    if (state == m_state)
        return;
    m_state = state;
    Redraw();
}

// A button that is not sticky can carry a state without looking pushed: MinMaxWin uses it to pick
// its glyph. A sticky button whose state is set looks pushed with or without a press.
bool MiniButton::IsDrawnPushed() const
{
    if (m_pressed && m_inside)
        return true;
    return m_sticky && m_state;
}

void MiniButton::Redraw()
{
    Refresh(false);
    Update();
}

// Ends a press without sending the command. The flags are cleared before the capture is released,
// because the release can bring a capture event that calls this method again; it then finds no
// press and returns.
void MiniButton::CancelPress()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    m_inside = false;
    if (HasCapture())
        ReleaseMouse();
    Redraw();
}

void MiniButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void MiniButton::OnLeftDown(wxMouseEvent&)
{
    if (m_pressed)
        return;
    m_pressed = true;
    m_inside = true;
    Redraw();
    // With the capture, motion and release reach the button even outside its area; without it a
    // release elsewhere would leave the press open.
    if (!HasCapture())
        CaptureMouse();
}

// The press is closed before the capture is released, so a capture event raised by the release
// finds nothing to cancel. Otherwise CancelPress would clear m_inside first and the click would be
// lost.
void MiniButton::OnLeftUp(wxMouseEvent&)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (HasCapture())
        ReleaseMouse();
    const bool inside = m_inside;
    m_inside = false;
    Redraw();
    if (inside && GetParent()) {
        wxCommandEvent command(wxEVT_MENU, m_command);
        command.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(command);
    }
}

// Hands a copy of the event to the target as if it had happened there. The position goes through
// screen coordinates: a click at (3, 4) in a button whose corner lies at (100, 10) of the target
// arrives as (103, 14).
void MiniButton::OnRight(wxMouseEvent& event)
{
    if (!m_rightTarget)
        return;
    wxMouseEvent forwarded(event);
    forwarded.SetPosition(m_rightTarget->ScreenToClient(ClientToScreen(event.GetPosition())));
    forwarded.SetEventObject(m_rightTarget);
    forwarded.SetId(m_rightTarget->GetId());
    m_rightTarget->GetEventHandler()->ProcessEvent(forwarded);
}

void MiniButton::OnMotion(wxMouseEvent& event)
{
    if (!m_pressed)
        return;
    const bool inside = GetClientRect().Contains(event.GetPosition());
    if (inside != m_inside) {
        m_inside = inside;
        Redraw();
    }
}

void MiniButton::OnSetFocus(wxFocusEvent&)
{
    if (GetParent())
        GetParent()->SetFocus();
}

void MiniButton::OnKillFocus(wxFocusEvent& event)
{
    CancelPress();
    event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event; the press is dropped,
// since its release may not arrive any more.
void MiniButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    CancelPress();
}

// The button's own CaptureMouse may also raise this event, so a press is cancelled only when
// another window, or none, now holds the capture.
void MiniButton::OnCaptureChanged(wxMouseCaptureChangedEvent& event)
{
    if (event.GetCapturedWindow() != this)
        CancelPress();
}

// ---- BitmapMiniButton -------------------------------------------------------------

BitmapMiniButton::BitmapMiniButton(wxWindow* parent, wxWindow* rightTarget, int command, uint32_t tooltipId,
                                   bool sticky, const char* image, const char* mask, const char* disabledImage)
    : MiniButton(parent, rightTarget, command, tooltipId, sticky)
{
    Init(image ? LoadResourceBitmap(image) : wxBitmap(), mask ? LoadResourceBitmap(mask) : wxBitmap(),
         disabledImage ? LoadResourceBitmap(disabledImage) : wxBitmap());
}

BitmapMiniButton::BitmapMiniButton(wxWindow* parent, wxWindow* rightTarget, int command, uint32_t tooltipId,
                                   bool sticky, const wxBitmap& image, const wxBitmap& mask,
                                   const wxBitmap& disabledImage)
    : MiniButton(parent, rightTarget, command, tooltipId, sticky)
{
    Init(image, mask, disabledImage);
}

// The normal and the disabled picture share one mask. Without a disabled image m_disabled stays
// invalid and Draw falls back to the normal picture; without a usable image the size is zero and
// only the 5 pixel frame remains.
void BitmapMiniButton::Init(const wxBitmap& image, const wxBitmap& mask, const wxBitmap& disabledImage)
{
    m_size = image.IsOk() ? image.GetSize() : wxSize(0, 0);
    m_image = CombineImageAndMask(image, mask);
    if (disabledImage.IsOk())
        m_disabled = CombineImageAndMask(disabledImage, mask);
    InvalidateBestSize();
    SetSize(GetBestSize());
    SetMinSize(GetBestSize());
}

// Two pixels of bevel on each side and one to spare for the pushed shift. An image 16 wide gives
// 21: it covers columns 2 to 17 when raised and 3 to 18 when pushed.
wxSize BitmapMiniButton::DoGetBestSize() const
{
    return wxSize(m_size.x + 5, m_size.y + 5);
}

bool BitmapMiniButton::Enable(bool enable)
{
    if (!MiniButton::Enable(enable))
        return false;
    Refresh(false);
    return true;
}

void BitmapMiniButton::Draw(wxDC& dc)
{
    using smallwindows::SolidPen;
    const wxSize client = GetClientSize();
    FillRectColour(dc, wxRect(client), GetColor(CLR_MiniFace));
    const int l = 0, t = 0, r = client.x - 1, b = client.y - 1;
    int offset;
    if (IsDrawnPushed()) {
        dc.SetPen(SolidPen(CLR_MiniBevelDark));
        dc.DrawLine(l, t, r, t);
        dc.DrawLine(l, t, l, b);
        dc.SetPen(SolidPen(CLR_MiniBevelLight));
        dc.DrawLine(l + 1, t + 1, r - 1, t + 1);
        dc.DrawLine(l + 1, t + 1, l + 1, b - 1);
        dc.SetPen(SolidPen(CLR_MiniBevelHighlight));
        // DrawLine leaves out its end point, so these lines run to r + 1 and b + 1 to colour the
        // corner.
        dc.DrawLine(l, b, r + 1, b);
        dc.DrawLine(r, t, r, b + 1);
        offset = 3;
    } else {
        dc.SetPen(SolidPen(CLR_MiniBevelHighlight));
        dc.DrawLine(l, t, r, t);
        dc.DrawLine(l, t, l, b);
        dc.SetPen(SolidPen(CLR_MiniBevelLight));
        dc.DrawLine(l + 1, b - 1, r, b - 1);
        dc.DrawLine(r - 1, t + 1, r - 1, b);
        dc.SetPen(SolidPen(CLR_MiniBevelDark));
        dc.DrawLine(l, b, r + 1, b);
        dc.DrawLine(r, t, r, b + 1);
        offset = 2;
    }
    dc.SetPen(wxNullPen);
    const wxBitmap& picture = (!IsEnabled() && m_disabled.IsOk()) ? m_disabled : m_image;
    if (picture.IsOk())
        dc.DrawBitmap(picture, offset, offset, true);
}

// ---- MinMaxWin --------------------------------------------------------------------

MinMaxWin::MinMaxWin(wxWindow* parent) : MiniButton(parent, nullptr, kCommand, kTooltip, false)
{
    SetMinSize(wxSize(16, 14));
    SetSize(wxSize(16, 14));
}

void MinMaxWin::Draw(wxDC& dc)
{
    // The toolkit has no caption-glyph service: the glyphs are drawn here in the face
    // colours, moved one pixel down and right while pushed.
    const wxSize client = GetClientSize();
    const bool pushed = IsDrawnPushed();
    FillRectColour(dc, wxRect(client), GetColor(CLR_MiniFace));
    dc.SetPen(smallwindows::SolidPen(pushed ? CLR_MiniBevelDark : CLR_MiniBevelHighlight));
    dc.DrawLine(0, 0, client.x - 1, 0);
    dc.DrawLine(0, 0, 0, client.y - 1);
    dc.SetPen(smallwindows::SolidPen(pushed ? CLR_MiniBevelHighlight : CLR_MiniBevelDark));
    dc.DrawLine(0, client.y - 1, client.x, client.y - 1);
    dc.DrawLine(client.x - 1, 0, client.x - 1, client.y);

    // In a 16 by 14 client area the glyph is max(3, 14 - 6) = 8 pixels wide and starts at (4, 3),
    // or at (5, 4) while pushed.
    const int shift = pushed ? 1 : 0;
    const int unit = std::max(3, std::min(client.x, client.y) - 6);
    const int left = (client.x - unit) / 2 + shift;
    const int top = (client.y - unit) / 2 + shift;
    const wxColour ink = GetColor(CLR_MiniBevelDark);
    dc.SetPen(wxPen(ink, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    auto box = [&](int x, int y, int size) {
        dc.DrawRectangle(x, y, size, size);
        dc.DrawLine(x, y + 1, x + size, y + 1);  // the title bar of the glyph
    };
    if (!GetState()) {
        box(left, top, unit);
    } else {
        // With unit 8 the boxes are 5 wide: the rear one at (7, 3), the front one at (4, 6). The
        // front area is filled with the face colour before its box is drawn, or the rear box's
        // lines would show through the overlap.
        const int small = std::max(3, unit - 3);
        box(left + unit - small, top, small);
        FillRectColour(dc, wxRect(left, top + unit - small, small, small), GetColor(CLR_MiniFace));
        box(left, top + unit - small, small);
    }
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

// ---- TabsWin ----------------------------------------------------------------------

TabsWin::TabsWin(wxWindow* parent, const TabsWinEntry* table, int count)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel")
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    for (int i = 0; i < count; ++i)
        // A command's text labels a tab by its short part (after the newline).
        m_tabs.push_back({SplitAtNewline(Resources::GetString(table[i].messageId), true), table[i].value});
    SetToolTip(AnsiToWx(Resources::GetString(kTooltip)));
    Bind(wxEVT_PAINT, &TabsWin::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &TabsWin::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &TabsWin::OnLeftDown, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &TabsWin::OnParamsChanged, this);
    // Measures the labels, so it has to follow the loop that fills m_tabs.
    ComputeLayout();
}

void TabsWin::SetSelection(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    Refresh(false);
    Update();
}

// The tabs share one width, taken from the widest label in the selected font, so selecting another
// tab moves nothing. The other tabs use the same font with bold off. If a font cannot be created,
// the system's GUI font stands in for the selected one and a normal-weight copy of the selected
// one for the other.
void TabsWin::ComputeLayout()
{
    FontSpec spec = GetUiFontSpec(UFK_Header);
    spec.CreateFont(m_selectedFont);
    if (!m_selectedFont.IsOk())
        m_selectedFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    FontSpec plain = spec;
    plain.bold = false;
    plain.CreateFont(m_font);
    if (!m_font.IsOk()) {
        m_font = m_selectedFont;
        m_font.SetWeight(wxFONTWEIGHT_NORMAL);
    }
    wxClientDC dc(this);
    int average = 0, height = 0;
    GetFontMetrics(dc, &m_selectedFont, &average, &height, nullptr, nullptr, nullptr, nullptr, nullptr);
    dc.SetFont(m_selectedFont);
    int widest = 0;
    for (const Tab& tab : m_tabs)
        widest = std::max(widest, GetTextWidth(dc, tab.label));
    // With a font height of 16, an average width of 7 and a widest label of 50, the tab is 16 * 10
    // / 8 + 4 = 24 high and 50 + 12 + 14 = 76 wide, and the label top is 4.
    m_tabHeight = height * 10 / 8 + 4;
    m_tabWidth = widest + m_tabHeight / 2 + 2 * average;
    m_labelTop = std::max((m_tabHeight - height) / 2, 0);
    SetMinSize(wxSize(0, m_tabHeight));
    SetSize(wxSize(GetSize().x, m_tabHeight));
    if (GetParent())
        GetParent()->Layout();
    Refresh(false);
}

void TabsWin::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    const int w = client.x, h = client.y;
    FillRectCoords(dc, 0, 0, w, 1, wxBrush(GetColor(CLR_MiniBevelLight)));
    FillRectCoords(dc, 0, 1, w, 2, wxBrush(GetColor(CLR_MiniBevelHighlight)));
    FillRectCoords(dc, 0, 2, w, h, wxBrush(GetColor(CLR_MiniFace)));
    dc.SetTextBackground(GetColor(CLR_MiniFace));
    dc.SetTextForeground(GetColor(CLR_TabText));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int half = m_tabHeight / 2;
    int x = 0;
    // Labels are centred in the part to the right of the corner mark: for a tab 24 high and 76
    // wide, half is 12 and the first centre is 12 + 64 / 2 = 44.
    int centre = half + (m_tabWidth - half) / 2;
    for (int i = 0; i < GetTabCount(); ++i) {
        const int edge = x + m_tabWidth;
        FillRectCoords(dc, edge, 4, edge + 1, m_tabHeight - 2, wxBrush(GetColor(CLR_MiniBevelLight)));
        FillRectCoords(dc, edge + 1, 4, edge + 2, m_tabHeight - 2, wxBrush(GetColor(CLR_MiniBevelHighlight)));
        dc.SetFont(i == m_selected ? m_selectedFont : m_font);
        const int width = GetTextWidth(dc, m_tabs[i].label);
        dc.DrawText(AnsiToWx(m_tabs[i].label), centre - width / 2, m_labelTop);
        const wxColour mark = GetColor(i == m_selected ? CLR_TabMarkSelected : CLR_TabMark);
        dc.SetBrush(wxBrush(mark));
        dc.SetPen(wxPen(mark, 1));
        const wxPoint triangle[] = {{x + 2, 4}, {x + 2, half + 4}, {x + half + 3, 4}};
        dc.DrawPolygon(3, triangle);
        x += m_tabWidth;
        centre += m_tabWidth;
    }
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

// Clicks to the right of the last tab are ignored, and the width test also rules out a division by
// zero. With a width of 76, x = 80 is tab 1. A click on the tab already selected still sends its
// command.
void TabsWin::OnLeftDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    if (m_tabWidth <= 0 || x < 0 || x >= GetTabCount() * m_tabWidth)
        return;
    const int index = x / m_tabWidth;
    SetSelection(index);
    if (GetParent()) {
        wxCommandEvent command(wxEVT_MENU, m_tabs[index].value);
        command.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(command);
    }
}

void TabsWin::OnParamsChanged(ParamsChangedEvent& event)
{
    // ComputeLayout ends with its own repaint. For a colour change a repaint is enough, because
    // OnPaint looks the colours up again.
    if (event.IsChanged(PRM_View_HeaderFont))
        ComputeLayout();
    else if (event.IsChanged(smallwindows::kColoursChanged))
        Refresh(false);
    event.Skip();
}
