/*
 * Implements the client window that arranges three panes, two draggable margins and a tab strip.
 * The constructor loads the layout record and builds margins and tabs; panes arrive later through
 * SetPanes, and InitFocusState picks the first current one. Placement goes through DoLayout, which
 * turns the client size and the stored margin sizes into one set of metrics and positions the
 * windows from it. A margin drag changes only an overlay until the button is released, then the
 * new size goes into the layout record and Relayout runs. Two pane pointers are kept apart:
 * m_current follows the focus and decides what a zoom shows, while m_acted follows clicks, keys
 * and activation by the program.
 */
#include "browser/framework/BrowseWinClientBase.h"

#include "base/ModalHook.h"
#include "browser/framework/SetLayoutDlg.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "settings/XmlTree.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/SystemMetrics.h"
#include "ui/base/WindowFreezer.h"
#include "ui/lists/HeaderWin.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace browseclient {

constexpr int kHeaderFontParam = PRM_View_HeaderFont;
// The header bar's colours: the face, and the shadow on a vertical margin's right.
constexpr int kMarginFace = 16;
constexpr int kMarginShadow = 17;

// Whether the document window is the one the main window shows, and the main
// window the active top-level window.
bool IsActiveDocWindow(wxWindow* frame)
{
    // With no main window or document host the answer is false, so ActivatePane still updates its
    // state but leaves the keyboard focus alone.
    PelboMainWinX* main = PelboMainWinX::Get();
    if (!main || !main->GetDocHost() || static_cast<wxWindow*>(main->GetDocHost()->GetActiveChild()) != frame)
        return false;
    return main->IsActive();
}

// A key that only modifies the next one (Ctrl, Shift, Alt) is no act of its own.
bool IsModifierKey(int code)
{
    switch (code) {
    case WXK_SHIFT:
    case WXK_CONTROL:
    case WXK_ALT:
    case WXK_WINDOWS_LEFT:
    case WXK_WINDOWS_RIGHT:
    case WXK_WINDOWS_MENU: return true;
    default: return false;
    }
}

} // namespace browseclient

// Sees the clicks and keys before their windows do: the window a click lands on or a
// key goes to tells which pane the user acts in.
class BrowseWinClientBase::InputFilter : public wxEventFilter {
public:
    // wxWidgets calls a registered filter for the events of the whole program, so the registration
    // lasts exactly as long as this object. The client owns the filter, which keeps m_client valid
    // for that time.
    explicit InputFilter(BrowseWinClientBase* client) : m_client(client) { wxEvtHandler::AddFilter(this); }
    ~InputFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
            type == wxEVT_LEFT_DCLICK || type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP)
            m_client->OnUserInput(event);
        // Event_Skip lets normal processing go on: the filter only observes and never swallows a
        // click or key.
        return Event_Skip;
    }

private:
    BrowseWinClientBase* m_client;
};

// ---- PaneBase ---------------------------------------------------------------------

PaneBase::PaneBase(BrowseWinClientBase* client, const std::string& name)
    : wxWindow(client, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"), m_name(name), m_client(client)
{
    Bind(wxEVT_SET_FOCUS, &PaneBase::OnSetFocus, this);
    // A handler that does not call Skip ends the event's processing here, so the default handling
    // of a lost focus does not run.
    Bind(wxEVT_KILL_FOCUS, [](wxFocusEvent&) {});
    Bind(wxEVT_CHILD_FOCUS, &PaneBase::OnChildFocus, this);
    Bind(wxEVT_SIZE, &PaneBase::OnSize, this);
    Bind(wxEVT_MENU, &PaneBase::OnListFocusLost, this, 20218);
    Bind(PELBO_EVT_PARAMS_CHANGED, &PaneBase::OnParamsChanged, this);
    Bind(wxEVT_MENU, &PaneBase::OnToggleZoom, this, CMD_TOGGLE_ZOOM);
}

void PaneBase::SetFocusState(PaneBase* current, bool zoomed)
{
    (void)current;
    if (m_header)
        m_header->SetFocusMark(!zoomed);
    if (m_minMax)
        m_minMax->SetState(zoomed);
}

void PaneBase::RefreshChild()
{
    if (m_child)
        m_child->SetFocus();
}

void PaneBase::SizeChild(int x, int y, int width, int height, int sizeFlags)
{
    if (m_child)
        m_child->SetSize(x, y, width, height, sizeFlags);
}

// May be called again: the child and header are replaced, the button is created once. Nothing is
// positioned here; that is left to Resize.
void PaneBase::SetChildren(wxWindow* child, HeaderWin* header)
{
    m_child = child;
    m_header = header;
    if (!m_minMax)
        m_minMax = new MinMaxWin(this);
    // Resize puts the button inside the strip the header occupies, so it has to stand above its
    // siblings to be seen and clicked.
    m_minMax->Raise();
}

// Handling one event can send another through the same pane, so the outer pointer is saved and put
// back. If event A triggers B, IsPassing answers for B while B is handled and for A again
// afterwards.
bool PaneBase::ProcessEvent(wxEvent& event)
{
    const wxEvent* outer = m_passing;
    m_passing = &event;
    bool handled = false;
    try {
        handled = wxWindow::ProcessEvent(event);
    } catch (...) {
        // Without this an exception would leave m_passing holding the address of an event that may
        // no longer exist.
        m_passing = outer;
        throw;
    }
    m_passing = outer;
    return handled;
}

void PaneBase::OnSize(wxSizeEvent&) { Resize(); }

// Stacks the header over the child and centres the button in the header's height. With a header 24
// high the button is 24 - 6 = 18 high and starts at (24 - 18) / 2 = 3. Without a header the child
// takes the whole pane and the button gets no height.
void PaneBase::Resize()
{
    const wxSize size = GetClientSize();
    const int headerHeight = m_header ? m_header->GetSize().y : 0;
    const int buttonWidth = GetVScrollWidth(this);
    const int buttonHeight = std::max(0, headerHeight - 6);
    if (m_header) {
        // The margin first: the header places its own buttons by it when it is sized.
        m_header->SetRightMargin(buttonWidth + 3);
        m_header->SetSize(0, 0, size.x, headerHeight);
    }
    SizeChild(0, headerHeight, size.x, std::max(0, size.y - headerHeight), wxSIZE_ALLOW_MINUS_ONE);
    if (m_minMax)
        m_minMax->SetSize(size.x - buttonWidth, (headerHeight - buttonHeight) / 2, buttonWidth, buttonHeight);
}

// ToggleZoom acts on the client's current pane, so this pane has to become current first;
// otherwise the button of one pane would zoom another.
void PaneBase::OnToggleZoom(wxCommandEvent&)
{
    m_client->ActivatePane(this);
    m_client->ToggleZoom();
}

void PaneBase::OnSetFocus(wxFocusEvent&) { RefreshChild(); }

// wxWidgets passes this event up from whichever descendant gains the focus, so focus landing
// anywhere in the pane makes it current. m_acted stays as it is, because focus can move without
// the user doing anything. Skip lets the event travel on to the parents.
void PaneBase::OnChildFocus(wxChildFocusEvent& event)
{
    m_client->SetCurrentPane(this);
    if (m_header)
        m_header->SetActive(true);
    event.Skip();
}

void PaneBase::OnListFocusLost(wxCommandEvent&)
{
    if (m_header)
        m_header->SetActive(false);
}

void PaneBase::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(ParamId(browseclient::kHeaderFontParam)))
        Resize();
    event.Skip();
}

// ---- Margin -----------------------------------------------------------------------

Margin::Margin(BrowseWinClientBase* client, int index, const MarginSpec* spec)
    : wxWindow(client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_FULL_REPAINT_ON_RESIZE, "panel"),
      m_client(client), m_index(index), m_spec(spec)
{
    // OnPaint covers the whole client area, so erasing the background first would only add
    // flicker; the empty erase handler below serves the same end.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // m_spec is already set by the initialiser; this call is for the cursor.
    SetSpec(spec);
    Bind(wxEVT_LEFT_DOWN, &Margin::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Margin::OnLeftUp, this);
    Bind(wxEVT_MOTION, &Margin::OnMotion, this);
    Bind(wxEVT_SET_FOCUS, [](wxFocusEvent&) {});
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent&) { CancelDrag(); });
    Bind(wxEVT_MOUSE_CAPTURE_CHANGED, &Margin::OnCaptureChanged, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &Margin::OnCaptureLost, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_PAINT, &Margin::OnPaint, this);
}

// Keeps the pointer, not a copy, so the descriptor must outlive its use here. Orientation 0 is a
// vertical bar that moves left and right; otherwise the bar is horizontal and moves up and down.
void Margin::SetSpec(const MarginSpec* spec)
{
    m_spec = spec;
    SetCursor(wxCursor(spec->orientation == 0 ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
}

namespace browsewinclientbase {

// A window smaller than its margins (the first layout, before the frame has its size)
// gives panes a negative extent: they get none, which the toolkit accepts.
void PlaceWindow(wxWindow* window, wxRect rect)
{
    rect.width = std::max(0, rect.width);
    rect.height = std::max(0, rect.height);
    window->SetSize(rect);
}

} // namespace browsewinclientbase

void Margin::Place(const LayoutMetrics& metrics)
{
    browsewinclientbase::PlaceWindow(this, ApplyEdgeRules(m_spec->edges, metrics, metrics.position[m_index]));
}

int Margin::GetPosition() const { return m_client->GetMetrics().position[m_index]; }

void Margin::GetRange(int& minimum, int& maximum) const
{
    MarginRange(*m_spec, m_client->GetMetrics(), minimum, maximum);
}

// Centres the bar on the pointer along its direction of travel and keeps it in range; the other
// coordinate stays that of the margin. For a bar 4 wide and a range of 100 to 500, a pointer at x
// = 302 gives 300, and one at x = 50 gives 48, raised to 100.
wxRect Margin::DragRect(const wxPoint& clientPoint) const
{
    wxRect rect = GetRect();
    int minimum, maximum;
    GetRange(minimum, maximum);
    if (m_spec->orientation == 1)
        rect.y = std::clamp(clientPoint.y - rect.height / 2, minimum, maximum);
    else
        rect.x = std::clamp(clientPoint.x - rect.width / 2, minimum, maximum);
    return rect;
}

// GTK 3 cannot invert pixels: the bar is drawn on an overlay of the client, which is
// cleared and drawn again as the bar moves.
void Margin::DrawBar(const wxRect* rect)
{
    // Drawn on the client rather than on the margin, since the bar travels over the panes, outside
    // the margin's own window. Clear removes the bar drawn last time, so a null rectangle simply
    // erases it.
    wxClientDC dc(m_client);
    wxDCOverlay overlay(m_overlay, &dc);
    overlay.Clear();
    if (!rect)
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawRectangle(*rect);
}

void Margin::BeginDrag(const wxPoint& clientPoint)
{
    if (m_dragging)
        return;
    m_dragging = true;
    // wxWidgets does not expect a window to capture the mouse twice, hence the test. The capture
    // keeps motion and release events coming here when the pointer leaves the thin margin.
    if (!HasCapture())
        CaptureMouse();
    m_bar = DragRect(clientPoint);
    DrawBar(&m_bar);
}

void Margin::DragTo(const wxPoint& clientPoint)
{
    if (!m_dragging)
        return;
    wxRect rect = DragRect(clientPoint);
    // Once the pointer is past the end of the range the clamped rectangle stops changing, and
    // nothing is redrawn.
    if (rect != m_bar) {
        m_bar = rect;
        DrawBar(&m_bar);
    }
}

// Takes the release point as the last position, removes the bar, and only then commits the new
// size. Does nothing if the drag has already been cancelled.
void Margin::EndDrag(const wxPoint& clientPoint)
{
    if (!m_dragging)
        return;
    DragTo(clientPoint);
    // Cleared before the mouse is released: the release can bring a capture-changed event, and
    // CancelDrag must then find no drag to cancel.
    m_dragging = false;
    DrawBar(nullptr);
    // Drops the saved picture of the client, so the next drag starts from what is on screen then,
    // not from the state before the relayout.
    m_overlay.Reset();
    if (HasCapture())
        ReleaseMouse();
    int minimum, maximum;
    GetRange(minimum, maximum);
    // The record stores the distance from the minimum, not the coordinate: with a minimum of 100
    // and the bar at 260, the size is 160. An unchanged size causes neither a relayout nor a save.
    const int size = (m_spec->orientation == 1 ? m_bar.y : m_bar.x) - minimum;
    if (size != m_client->GetLayout().GetSize(m_index)) {
        m_client->GetLayout().SetSize(m_index, size);
        m_client->Relayout();
    }
    // The client passes the focus on to the current pane in OnSetFocus.
    m_client->SetFocus();
}

// Ends the drag with the same teardown as EndDrag but leaves the layout record untouched. Lost
// focus and lost capture both lead here, possibly one after the other; the first call clears the
// flag and later ones return at once.
void Margin::CancelDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    DrawBar(nullptr);
    m_overlay.Reset();
    if (HasCapture())
        ReleaseMouse();
}

// Mouse positions arrive relative to the margin, while the range and the bar are in the client's
// coordinates, so the point is converted by way of the screen. The two handlers below do the same.
void Margin::OnLeftDown(wxMouseEvent& event) { BeginDrag(m_client->ScreenToClient(ClientToScreen(event.GetPosition()))); }

void Margin::OnLeftUp(wxMouseEvent& event) { EndDrag(m_client->ScreenToClient(ClientToScreen(event.GetPosition()))); }

void Margin::OnMotion(wxMouseEvent& event) { DragTo(m_client->ScreenToClient(ClientToScreen(event.GetPosition()))); }

void Margin::OnCaptureChanged(wxMouseCaptureChangedEvent& event)
{
    if (event.GetCapturedWindow() != this)
        CancelDrag();
}

// wxWidgets requires a window that captures the mouse to handle this event.
void Margin::OnCaptureLost(wxMouseCaptureLostEvent&) { CancelDrag(); }

void Margin::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetColor(browseclient::kMarginFace)));
    // A vertical margin 4 wide gets the face colour in columns 0 to 2 and the shadow in column 3.
    // One pixel of width leaves no room for both, so it is painted with the face alone.
    if (m_spec->orientation == 0 && size.x > 1) {
        dc.DrawRectangle(0, 0, size.x - 1, size.y);
        dc.SetBrush(wxBrush(GetColor(browseclient::kMarginShadow)));
        dc.DrawRectangle(size.x - 1, 0, 1, size.y);
    } else {
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
}

// ---- BrowseWinClientBase ----------------------------------------------------------

BrowseWinClientBase::BrowseWinClientBase(wxWindow* parentFrame, ParamId layoutModeParam, ParamId layoutParam,
                                         int defaultArrangement, int defaultOrder, const char* legacyFile,
                                         const TabsWinEntry* tabs, XmlElement* node, bool isNewWindow)
    : wxWindow(parentFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      m_parentFrame(parentFrame), m_modeParam(layoutModeParam),
      m_layout(std::make_unique<BrowseLayout>(defaultArrangement, defaultOrder, layoutParam))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    PelboMainWinX* main = PelboMainWinX::Get();
    const wxSize mainClient = main ? main->GetClientSize() : parentFrame->GetClientSize();
    // Loaded before the margins are created, because the arrangement in the record selects their
    // geometry. Without a main window the parent frame's size is used instead.
    m_layout->Load(node, isNewWindow, legacyFile, mainClient, ScreenWidth());
    m_zoomed = m_layout->IsZoomed();
    const ArrangementGeometry& geometry = LayoutGeometry[m_layout->GetArrangement()];
    // The index given to each margin also selects its stored size and its entry in the metrics'
    // positions, so the three must stay in the same order.
    for (int i = 0; i < 2; ++i)
        m_margins[i] = new Margin(this, i, &geometry.margins[i]);
    m_tabs = new TabsWin(this, tabs, 3);
    m_tabs->Hide();

    Bind(wxEVT_SET_FOCUS, &BrowseWinClientBase::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, [](wxFocusEvent&) {});
    Bind(wxEVT_SIZE, &BrowseWinClientBase::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    // Nothing is drawn, but the wxPaintDC must exist: without it the area stays invalid and paint
    // events may keep coming.
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });
    Bind(PELBO_EVT_PARAMS_CHANGED, &BrowseWinClientBase::OnParamsChanged, this);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleZoom(); }, CMD_TOGGLE_ZOOM);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        e.Enable(true);
        e.Check(m_zoomed);
    }, CMD_TOGGLE_ZOOM);
    Bind(wxEVT_MENU, &BrowseWinClientBase::OnCyclePane, this, CMD_NEXT_PANE);
    Bind(wxEVT_MENU, &BrowseWinClientBase::OnCyclePane, this, CMD_PREVIOUS_PANE);
    Bind(wxEVT_MENU, &BrowseWinClientBase::OnLayoutDialog, this, CMD_LAYOUT_DIALOG);
    Bind(wxEVT_MENU, &BrowseWinClientBase::OnLayoutModeDialog, this, CMD_LAYOUT_MODE_DIALOG);
    for (int id : {CMD_NEXT_PANE, CMD_PREVIOUS_PANE, CMD_LAYOUT_DIALOG, CMD_LAYOUT_MODE_DIALOG})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
    m_inputFilter = std::make_unique<InputFilter>(this);
    // Size and focus events can arrive while the constructor still runs; OnSize and OnSetFocus
    // ignore them until this is set. The panes are still null at this point, which the layout code
    // allows for.
    m_created = true;
}

// Defined here because unique_ptr needs the complete InputFilter type to destroy it, and the
// header only declares that class.
BrowseWinClientBase::~BrowseWinClientBase() = default;

void BrowseWinClientBase::OnUserInput(wxEvent& event)
{
    if (event.GetEventType() == wxEVT_KEY_DOWN || event.GetEventType() == wxEVT_KEY_UP)
        if (browseclient::IsModifierKey(static_cast<wxKeyEvent&>(event).GetKeyCode()))
            return;
    // Any object may send such an event: its type is checked before it is used as a window.
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    // Climbs from the window that got the input to the pane containing it. Input in a margin, the
    // tabs or another window leaves m_acted unchanged. The climb stops at a top-level window, so
    // input in a dialog does not count as input in the pane that is its parent.
    for (wxWindow* w = window; w && w != this && !w->IsTopLevel(); w = w->GetParent())
        for (PaneBase* pane : m_panes)
            if (pane && pane == w) {
                m_acted = pane;
                return;
            }
}

wxWindow* BrowseWinClientBase::GetCommandStart(wxWindow* focus) const
{
    if (!m_acted)
        return focus ? focus : static_cast<wxWindow*>(m_current);
    if (focus && (IsWindowWithin(focus, m_acted) ||
                  (IsWindowWithin(focus, m_parentFrame) && !IsWindowWithin(focus, this))))
        return focus;
    return m_acted->GetChildWindow() ? m_acted->GetChildWindow() : m_acted;
}

int BrowseWinClientBase::ScreenWidth() { return GetSystemMetricOr(wxSYS_SCREEN_X, 1024); }

// Asks the panes in index order and stops at the first that refuses. Panes hidden by the zoom are
// asked too.
bool BrowseWinClientBase::Validate()
{
    for (PaneBase* pane : m_panes)
        if (pane && !pane->Validate())
            return false;
    return true;
}

bool BrowseWinClientBase::TransferDataFromWindow()
{
    for (PaneBase* pane : m_panes)
        if (pane && !pane->TransferDataFromWindow())
            return false;
    return true;
}

// The index given here is what the order table and the tab selection refer to. Call it before
// InitFocusState, which walks these panes.
void BrowseWinClientBase::SetPanes(PaneBase* pane0, PaneBase* pane1, PaneBase* pane2)
{
    m_panes[0] = pane0;
    m_panes[1] = pane1;
    m_panes[2] = pane2;
}

// Sets the starting state directly, without a layout, a save or a call to OnLayoutChanged. The
// zoom passed in replaces the one read from the record.
void BrowseWinClientBase::InitFocusState(PaneBase* pane, bool zoomed)
{
    m_current = pane;
    m_zoomed = zoomed;
    for (PaneBase* each : m_panes)
        if (each)
            each->SetFocusState(m_current, m_zoomed);
    m_tabs->SetSelection(GetCurrentIndex());
    SetFocus();
}

// The early return also stops repetition when giving a pane the focus reports it as current again
// through OnChildFocus.
bool BrowseWinClientBase::SetCurrentPane(PaneBase* pane)
{
    if (pane == m_current)
        return false;
    m_current = pane;
    const int index = GetCurrentIndex();
    m_tabs->SetSelection(index);
    OnLayoutChanged(index);
    // Unzoomed, a pane's place does not depend on which one is current. Zoomed, the new pane has
    // to be shown and the old one hidden.
    if (m_zoomed) {
        WindowFreezer freeze(this);
        DoLayout();
    }
    return true;
}

// Becoming current comes before taking the focus, since under a zoom the pane is hidden and
// disabled until SetCurrentPane has laid it out. A null pane is ignored, so an id that names no
// pane has no effect.
void BrowseWinClientBase::ActivatePane(PaneBase* pane)
{
    if (!pane)
        return;
    SetCurrentPane(pane);
    // The program moves the user on to the pane (a folder opened, a pane chosen).
    m_acted = pane;
    if (browseclient::IsActiveDocWindow(m_parentFrame))
        pane->SetFocus();
}

void BrowseWinClientBase::ActivatePaneById(int id) { ActivatePane(GetPaneById(id)); }

// The pane becomes current first, so the layout that follows zooms the right one. If the zoom
// itself does not change, SetCurrentPane has already done what is needed and nothing is saved.
void BrowseWinClientBase::SetFocusAndZoom(PaneBase* pane, bool zoomed)
{
    if (pane != m_current)
        SetCurrentPane(pane);
    if (zoomed == m_zoomed)
        return;
    WindowFreezer freeze(this);
    m_zoomed = zoomed;
    DoLayout();
    if (m_zoomed)
        m_tabs->Refresh();
    for (PaneBase* each : m_panes)
        if (each)
            each->SetFocusState(m_current, m_zoomed);
    SaveLayoutIfAuto();
}

void BrowseWinClientBase::ToggleZoom() { SetFocusAndZoom(m_current, !m_zoomed); }

// The same condition by which DoLayout shows a pane.
bool BrowseWinClientBase::IsZoomedOther(PaneBase* pane) const { return !m_zoomed || pane == m_current; }

int BrowseWinClientBase::GetCurrentIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (m_panes[i] && m_panes[i] == m_current)
            return i;
    // With no current pane the first index is reported, so the tab selection still gets a valid
    // value.
    return 0;
}

// Computed anew on each call from the present client size. Width, height and thicknesses are
// filled in first because MarginPosition receives them, and the second call also receives the
// first margin's position.
LayoutMetrics BrowseWinClientBase::GetMetrics() const
{
    LayoutMetrics metrics;
    const wxSize size = GetClientSize();
    metrics.width = size.x;
    metrics.height = size.y;
    metrics.tv = GetFrameBorderX(this);
    metrics.th = GetFrameBorderY(this);
    const ArrangementGeometry& geometry = LayoutGeometry[m_layout->GetArrangement()];
    metrics.position[0] = MarginPosition(geometry.margins[0], metrics, m_layout->GetSize(0));
    metrics.position[1] = MarginPosition(geometry.margins[1], metrics, m_layout->GetSize(1));
    return metrics;
}

// Takes no account of the zoom: the result is where the slot lies when the panes share the client.
wxRect BrowseWinClientBase::GetSlotRect(int slot) const
{
    return ApplyEdgeRules(LayoutGeometry[m_layout->GetArrangement()].slots[slot], GetMetrics());
}

// Uses a single set of metrics throughout, so margins and panes agree on their edges. It neither
// freezes the window nor saves; callers do that where wanted.
void BrowseWinClientBase::DoLayout()
{
    const LayoutMetrics metrics = GetMetrics();
    for (Margin* margin : m_margins)
        margin->Place(metrics);
    // Maps a slot to a pane index: a row of 2, 0, 1 puts pane 2 in slot 0, pane 0 in slot 1 and
    // pane 1 in slot 2.
    const int* row = PaneOrderTable[m_layout->GetOrder()];
    int tabHeight = 0;
    if (m_zoomed) {
        tabHeight = std::max(m_tabs->GetSize().y, m_tabs->GetTabHeight());
        browsewinclientbase::PlaceWindow(m_tabs, wxRect(0, 0, metrics.width, tabHeight));
    }
    // Panes are chained after the second margin in slot order, so keyboard traversal follows their
    // places in the arrangement and not the order of their creation.
    wxWindow* previous = m_margins[1];
    for (int slot = 0; slot < 3; ++slot) {
        PaneBase* pane = m_panes[row[slot]];
        if (!pane)
            continue;
        // In a client of 800 by 600 with tabs 24 high, the current pane gets 800 by 576 starting
        // at y = 24. The others still receive their slot rectangles although they are about to be
        // hidden.
        if (m_zoomed && pane == m_current)
            browsewinclientbase::PlaceWindow(pane, wxRect(0, tabHeight, metrics.width, metrics.height - tabHeight));
        else
            browsewinclientbase::PlaceWindow(
                pane, ApplyEdgeRules(LayoutGeometry[m_layout->GetArrangement()].slots[slot], metrics));
        pane->MoveAfterInTabOrder(previous);
        previous = pane;
    }
    for (Margin* margin : m_margins) {
        // The tabs take the margins' place during a zoom; hidden and disabled margins cannot be
        // dragged then.
        margin->Show(!m_zoomed);
        margin->Enable(!m_zoomed);
    }
    for (PaneBase* pane : m_panes)
        if (pane) {
            const bool shown = !m_zoomed || pane == m_current;
            pane->Show(shown);
            pane->Enable(shown);
        }
    m_tabs->Show(m_zoomed);
    m_tabs->Enable(m_zoomed);
}

void BrowseWinClientBase::Relayout()
{
    {
        WindowFreezer freeze(this);
        DoLayout();
    }
    SaveLayoutIfAuto();
}

void BrowseWinClientBase::ApplyArrangement(int arrangement, int order)
{
    // A false result means the record did not take a new arrangement, so neither layout nor save
    // follows.
    if (!m_layout->SetArrangement(arrangement, order))
        return;
    {
        WindowFreezer freeze(this);
        const ArrangementGeometry& geometry = LayoutGeometry[m_layout->GetArrangement()];
        // Must precede DoLayout: the new metrics are computed from the new geometry, and a margin
        // still holding its old descriptor would apply the wrong edge rules to them.
        for (int i = 0; i < 2; ++i)
            m_margins[i]->SetSpec(&geometry.margins[i]);
        DoLayout();
    }
    SaveLayoutIfAuto();
}

// Mode 0 stores the layout after each change. Mode 1 is stored once, at the moment
// OnLayoutModeDialog selects it.
void BrowseWinClientBase::SaveLayoutIfAuto()
{
    if (GetParamInt(m_modeParam) == 0)
        m_layout->SaveToParam(m_zoomed, ScreenWidth());
}

void BrowseWinClientBase::SaveLayoutToNode(XmlElement& node) { m_layout->SaveToNode(m_zoomed, node, ScreenWidth()); }

void BrowseWinClientBase::OnSelectPane(wxCommandEvent& event) { ActivatePane(GetPaneById(event.GetId())); }

void BrowseWinClientBase::OnUpdateSelectPane(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(GetPaneById(event.GetId()) == m_current);
}

// Steps through the slots, not the pane indexes, and wraps round. Adding 2 modulo 3 is a step
// back: from slot 0 to 2, from slot 2 to 1. Without a current pane nothing happens.
void BrowseWinClientBase::OnCyclePane(wxCommandEvent& event)
{
    const int* row = PaneOrderTable[m_layout->GetOrder()];
    for (int slot = 0; slot < 3; ++slot)
        if (m_panes[row[slot]] && m_panes[row[slot]] == m_current) {
            const int next = event.GetId() == CMD_NEXT_PANE ? (slot + 1) % 3 : (slot + 2) % 3;
            ActivatePane(m_panes[row[next]]);
            return;
        }
}

void BrowseWinClientBase::OnLayoutDialog(wxCommandEvent&)
{
    // Lives only for the length of this call; the dialog's choices pass through it to
    // ApplyArrangement.
    BrowseLayoutCallback callback(this);
    ShowBrowserLayoutDlg(&callback, PelboMainWinX::Get(), m_layout->GetArrangement(), m_layout->GetOrder());
}

void BrowseWinClientBase::OnLayoutModeDialog(wxCommandEvent&)
{
    SetLayoutDlg dialog(GetParamInt(m_modeParam));
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    SetParamInt(m_modeParam, dialog.GetMode());
    // Later changes are not written in this mode, so the present layout has to be stored now.
    // Choosing mode 0 writes nothing here; the next change will.
    if (dialog.GetMode() == 1)
        m_layout->SaveToParam(m_zoomed, ScreenWidth());
}

void BrowseWinClientBase::OnSetFocus(wxFocusEvent&)
{
    if (m_created && m_current)
        m_current->SetFocus();
}

// Calls DoLayout and not Relayout: resizing the window changes no stored margin size, so there is
// nothing to save.
void BrowseWinClientBase::OnSize(wxSizeEvent&)
{
    if (m_created)
        DoLayout();
}

void BrowseWinClientBase::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(ParamId(browseclient::kHeaderFontParam)))
        DoLayout();
    // Lets other handlers see the parameter change as well.
    event.Skip();
}
