/*
 * Draws and runs a strip of tabs, one per document window, and turns clicks on it into activating,
 * closing, scrolling or listing those windows. The free functions at the top do the width and
 * scroll arithmetic on plain numbers. The window class feeds them its font metrics and keeps the
 * result in m_state, which painting and hit testing both read, so the two agree on where a tab is.
 * Adding or removing a tab changes only the slot list, and a layout must follow before the
 * positions are right again. Mouse handling remembers the hovered, pressed and menu tabs as
 * indices into that list, with -1 for none.
 */
#include "shell/frame/MainTabs.h"

#include "base/TextFit.h"
#include "content/FontMgr.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/menu.h>

namespace maintabs {

// These values go to GetColor as they stand, so renumbering them changes which colours are drawn.
enum TabColour {
    CLR_TabsBG = 88,
    CLR_TabsFG = 89,
    CLR_TabsShadow = 90,
    CLR_TabsOutline = 91,
    CLR_TabsActiveTab = 92,
    CLR_TabsInactiveTab = 93,
    CLR_TabsActiveArrow = 94,
    CLR_TabsInactiveArrow = 95,
};

// The limits are in characters and become pixels in RecomputeMetrics. With a character width of 8,
// a tab is at least 136 and at most 320 pixels wide, and an inactive tab shows a close button from
// 200 pixels on.
constexpr int kMinTabChars = 17;
constexpr int kMaxTabChars = 40;
constexpr int kCloseButtonFromChars = 25;
constexpr int kLastListCommand = 1000;
constexpr int kColoursChanged = 813;

// Both glyphs lie in a box 8 pixels wide and 7 high, which drawArrow centres. Each has nine
// points, the count given to DrawPolygon there, so a changed outline needs that number changed
// too.
const wxPoint kLeftArrow[] = {{0, 3}, {3, 0}, {4, 0}, {4, 2}, {7, 2}, {7, 4}, {4, 4}, {4, 6}, {3, 6}};
const wxPoint kRightArrow[] = {{0, 2}, {3, 2}, {3, 0}, {4, 0}, {7, 3}, {4, 6}, {3, 6}, {3, 4}, {0, 4}};
// OnPaint picks a picture by its index here, so the order must stay as it is.
const char* const kStopIcons[] = {"ICON_STOPI", "ICON_STOPD", "ICON_STOPM", "ICON_STOPP"};

} // namespace maintabs

using namespace maintabs;

// Shares the width among the tabs while each gets at least minTab. Otherwise every tab is minTab
// wide and the strip scrolls between two arrows. Positions in the slots ignore the scroll, and the
// caller subtracts it. An empty list gives the default state, with scroll 0.
TabLayoutState LayoutTabSlots(std::vector<TabSlot>& tabs, const TabStripGeometry& g, int active, int scroll)
{
    TabLayoutState state;
    if (tabs.empty())
        return state;
    int count = int(tabs.size());
    // With a client width of 1000, a margin of 4 and an arrow width of 16, 980 pixels are left.
    // Six tabs get 163 each, and the 2 pixels left over widen the first two to 164. Eight tabs
    // would get only 122, below a minimum of 136, so they do not fit.
    int available = std::max(0, g.clientWidth - g.leftMargin - g.arrowWidth);
    int per = available / count;
    int remainder = 0;
    state.allFit = per >= g.minTab;
    if (state.allFit) {
        state.firstX = g.leftMargin;
        state.rightEnd = std::max(0, g.clientWidth - g.arrowWidth);
        per = std::min(per, g.maxTab);
        state.scroll = 0;
        // Left-over pixels are handed out only below the maximum width. Tabs at the maximum leave
        // the rest of the strip empty.
        if (per < g.maxTab)
            remainder = available - per * count;
    } else {
        // When scrolling, the left arrow takes the start of the strip, and the right arrow sits
        // beside the list button. At width 1000 with arrows of 16, the tabs show from pixel 16 up
        // to, but not including, 968.
        state.firstX = g.arrowWidth;
        state.rightEnd = std::max(0, g.clientWidth - 2 * g.arrowWidth);
        per = g.minTab;
        state.scroll = scroll;
    }
    int x = 0;
    for (int i = 0; i < count; ++i) {
        TabSlot& tab = tabs[i];
        tab.width = per + (remainder > 0 ? 1 : 0);
        if (remainder > 0)
            --remainder;
        tab.left = x;
        tab.right = x + tab.width - 1;
        x += tab.width;
        // Only the scroll changes here, by just enough to bring the active tab in. Eight tabs of
        // 136 at scroll 0 put the last one at 968 to 1103, so the scroll becomes 1103 - 968 + 1 =
        // 136.
        if (!state.allFit && i == active) {
            int screenLeft = state.firstX + tab.left - state.scroll;
            int screenRight = state.firstX + tab.right - state.scroll;
            if (screenLeft < state.firstX)
                state.scroll = tab.left;
            else if (screenRight >= state.rightEnd)
                state.scroll += screenRight - state.rightEnd + 1;
        }
    }
    if (!state.allFit) {
        // The last tab ends on the last pixel before the right end, never short of it.
        int lastRight = state.firstX + tabs.back().right - state.scroll;
        // A gap appears when the strip was scrolled further than the present widths need. In the
        // same example, scroll 200 leaves the last tab ending at 903 instead of 967, so 64 is
        // taken back and the scroll is 136.
        if (lastRight < state.rightEnd - 1)
            state.scroll = std::max(0, state.scroll - (state.rightEnd - 1 - lastRight));
    }
    return state;
}

int ScrollTabsBack(int scroll, int tabWidth)
{
    if (scroll <= 0 || tabWidth <= 0)
        return scroll;
    // One tab width is enough here because tabs that do not fit are equally wide. For a width of
    // 136, scroll 200 goes back to 136, and 136 goes back to 0.
    int partial = scroll % tabWidth;
    return std::max(0, scroll - (partial ? partial : tabWidth));
}

bool CanScrollTabsForward(const std::vector<TabSlot>& tabs, const TabLayoutState& state)
{
    // The right edge is the tab's last pixel while rightEnd is the first pixel past the view, so
    // equality already means that one pixel is hidden.
    return !tabs.empty() && !state.allFit && state.firstX + tabs.back().right - state.scroll >= state.rightEnd;
}

int ScrollTabsForward(const std::vector<TabSlot>& tabs, const TabLayoutState& state)
{
    if (!CanScrollTabsForward(tabs, state))
        return state.scroll;
    for (const TabSlot& tab : tabs) {
        int screenLeft = state.firstX + tab.left - state.scroll;
        int screenRight = state.firstX + tab.right - state.scroll;
        // The first tab over the edge sets the step. With rightEnd 968 and scroll 50, a tab ending
        // at 1053 gives 50 + 1053 - 968 + 1 = 136, which puts its last pixel at 967.
        if (screenRight >= state.rightEnd) {
            if (screenLeft == state.rightEnd)
                return state.scroll + tab.width;
            return state.scroll + screenRight - state.rightEnd + 1;
        }
    }
    return state.scroll;
}

// The host must already be able to answer GetActiveChild, because RecomputeMetrics below runs a
// layout that asks for the active window.
MainTabsWin::MainTabsWin(wxWindow* parent, DocWindowHost* host)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "panel"), m_host(host)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style. Together with the empty erase handler
    // it leaves all the drawing to OnPaint, which avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    for (int i = 0; i < 4; ++i)
        m_stop[i] = LoadResourceBitmap(std::string(kStopIcons[i]) + "16");
    m_speedMenu.reset(Resources::LoadMenu("SPEEDMENU_TABS"));
    Hide();
    RecomputeMetrics();
    Bind(wxEVT_PAINT, &MainTabsWin::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    // A new width can change whether the tabs fit, so the layout runs before the repaint. It also
    // brings the active tab back into view.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayoutTabs();
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_MOTION, &MainTabsWin::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &MainTabsWin::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &MainTabsWin::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &MainTabsWin::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &MainTabsWin::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &MainTabsWin::OnCaptureLost, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &MainTabsWin::OnParamsChanged, this);
}

MainTabsWin::~MainTabsWin()
{
    // wxWidgets does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

// Derives every size of the strip from the header font, the small icon and the system metrics,
// then lays the tabs out again. It must run when that font changes, since the pixel limits are not
// computed anywhere else.
void MainTabsWin::RecomputeMetrics()
{
    FontSpec spec = GetUiFontSpec(UFK_Header);
    spec.CreateFont(m_activeFont);
    if (!m_activeFont.IsOk())
        m_activeFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Inactive tabs use the same font at normal weight. The sizes below are measured with the
    // active tab's font.
    m_font = m_activeFont;
    m_font.SetWeight(wxFONTWEIGHT_NORMAL);
    wxClientDC dc(this);
    dc.SetFont(m_activeFont);
    // At least 1, so that the tab limits made from it stay above zero.
    m_charWidth = std::max(1, dc.GetCharWidth());
    m_charHeight = std::max(1, dc.GetCharHeight());
    m_icon = GetSmallIconSize(this);
    m_minTab = kMinTabChars * m_charWidth;
    m_maxTab = kMaxTabChars * m_charWidth;
    m_closeFrom = kCloseButtonFromChars * m_charWidth;
    m_arrowWidth = GetVScrollWidth(this);
    m_leftMargin = GetFrameBorderX(this);
    int frameY = GetFrameBorderY(this);
    // The taller of icon and text sets the row, and the shorter is centred in it. With a 16 pixel
    // icon, 20 pixel text and a frame of 4, both tops start at 9 and the icon moves down to 11.
    // The tabs then end at 11 + 20 + 2 = 33, and the strip is 37 high.
    int c = std::max(m_icon.y, m_charHeight);
    m_iconTop = frameY - 1 + c / 4 + 1;
    m_iconLeft = c / 4 + 1;
    m_textTop = m_iconTop;
    if (m_icon.y < m_charHeight)
        m_iconTop += (m_charHeight - m_icon.y) / 2;
    else
        m_textTop += (m_icon.y - m_charHeight) / 2;
    m_textLeft = m_iconLeft + m_icon.x + m_charWidth;
    m_closeMargin = c / 4 + 1;
    m_tabBottom = std::max(m_iconTop, m_textTop) + std::max(m_icon.y, m_charHeight) + c / 8;
    m_height = m_tabBottom + frameY;
    LayoutTabs();
}

// The new slot has no width or position until LayoutTabs or UpdateTabs runs.
void MainTabsWin::AddTab(NewsMDIChild* window)
{
    TabSlot slot;
    slot.window = window;
    m_tabs.push_back(slot);
}

// An unknown window is ignored. The tabs are not laid out here, so the caller must do that
// afterwards.
void MainTabsWin::RemoveTab(NewsMDIChild* window)
{
    int index = IndexOf(window);
    if (index < 0)
        return;
    m_tabs.erase(m_tabs.begin() + index);
    // The indices after the removed slot move down by one, so the menu tab has to follow its
    // window.
    if (m_menuTab == index)
        m_menuTab = -1;
    else if (m_menuTab > index)
        --m_menuTab;
    if (m_pressedTab == index) {
        m_pressed = false;
        m_pressedTab = -1;
        if (HasCapture())
            ReleaseMouse();
    }
    // The old index may now name another tab. The next mouse move finds the hovered tab again.
    m_hoverTab = -1;
}

int MainTabsWin::IndexOf(NewsMDIChild* window) const
{
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].window == window)
            return int(i);
    return -1;
}

int MainTabsWin::ActiveIndex() const { return IndexOf(m_host->GetActiveChild()); }

void MainTabsWin::LayoutTabs()
{
    if (m_tabs.size() < 2 || !IsShown()) {
        m_state.scroll = 0;
        // The slots still get their widths for the window list and hit tests.
    }
    TabStripGeometry geometry{GetClientSize().x, m_leftMargin, m_arrowWidth, m_minTab, m_maxTab};
    // The old scroll goes in and the corrected one comes back. With no active tab the index is -1,
    // and no tab is pulled into view.
    m_state = LayoutTabSlots(m_tabs, geometry, ActiveIndex(), m_state.scroll);
}

// The slots are copied into a second list, so returning early leaves the present order, layout and
// picture untouched. As many different numbers as there are tabs, all below the count, fill each
// place exactly once. Numbers 2, 0, 1 are accepted, while 0, 0, 1 stop at the second 0.
void MainTabsWin::UpdateTabs()
{
    size_t count = m_tabs.size();
    std::vector<TabSlot> sorted(count);
    std::vector<bool> taken(count, false);
    for (const TabSlot& tab : m_tabs) {
        // The sign is ignored: -1 claims place 1.
        int number = std::abs(tab.window->GetOrderNumber());
        if (size_t(number) >= count || taken[number])
            return;
        taken[number] = true;
        sorted[number] = tab;
    }
    m_tabs = std::move(sorted);
    LayoutTabs();
    Refresh();
}

// Writes the numbers that UpdateTabs reads back.
void MainTabsWin::NumberTabs()
{
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabs[i].window->SetOrderNumber(int(i));
}

void MainTabsWin::ActivateTab(int index)
{
    if (index < 0 || size_t(index) >= m_tabs.size())
        return;
    if (m_tabs[index].window != m_host->GetActiveChild())
        m_tabs[index].window->Activate();
}

void MainTabsWin::ActivateNext()
{
    if (m_tabs.size() < 2)
        return;
    int active = ActiveIndex();
    // Without an active tab the index is -1, so this goes to the first tab. ActivatePrevious goes
    // to the last one in that case.
    ActivateTab(active + 1 >= int(m_tabs.size()) ? 0 : active + 1);
}

void MainTabsWin::ActivatePrevious()
{
    if (m_tabs.size() < 2)
        return;
    int active = ActiveIndex();
    ActivateTab(active <= 0 ? int(m_tabs.size()) - 1 : active - 1);
}

void MainTabsWin::CloseTabUnderMenu()
{
    if (!HasTabUnderMenu())
        return;
    // The window is fetched and the index cleared before the close call, because the index may no
    // longer fit once tabs disappear.
    NewsMDIChild* window = m_tabs[m_menuTab].window;
    m_menuTab = -1;
    DocWindowHost::TryCloseWindow(window);
}

void MainTabsWin::CloseOtherTabs()
{
    if (!HasTabUnderMenu())
        return;
    // The windows are collected before any is destroyed, since m_tabs and its indices may change
    // while they go.
    std::vector<NewsMDIChild*> closing;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        if (int(i) == m_menuTab)
            continue;
        NewsMDIChild* window = m_tabs[i].window;
        if (!window->Validate() || !window->TransferDataFromWindow())
            break;
        closing.push_back(window);
    }
    m_menuTab = -1;
    for (NewsMDIChild* window : closing)
        window->Destroy();
}

bool MainTabsWin::HasCloseButton(int tab) const
{
    // A window that may not close now (the last browse window) offers no close button.
    if (!m_tabs[tab].window->CanCloseWindow())
        return false;
    // The active tab keeps its button at any width. Others need m_closeFrom pixels, so that the
    // button does not crowd out the title.
    return m_tabs[tab].window == m_host->GetActiveChild() || m_tabs[tab].width >= m_closeFrom;
}

wxRect MainTabsWin::CloseButtonRect(int tab) const
{
    // The empty rectangle contains no point, so HitTest reports such a tab as HIT_TAB throughout,
    // and OnPaint gives the title the room.
    if (tab < 0 || size_t(tab) >= m_tabs.size() || !HasCloseButton(tab))
        return wxRect();
    // With the tab's last pixel at 167, a margin of 6 and a 16 pixel icon, the button starts at
    // 145.
    int x = ScreenRight(tab) - m_closeMargin - m_icon.x;
    return wxRect(x, m_iconTop, m_icon.x, m_icon.y);
}

// The order of the tests matters. Scrolled tabs reach under the arrows and the list button, so
// those areas must be ruled out before the tabs are searched. At width 1000 with arrows of 16, the
// list button starts at 984 and the right arrow at 968. The arrow areas exist only while the tabs
// do not fit.
MainTabsWin::HitArea MainTabsWin::HitTest(const wxPoint& p, int& tab) const
{
    tab = -1;
    int width = GetClientSize().x;
    // Row 0 is the shadow line, and the band from m_tabBottom down belongs to no tab.
    if (p.y < 1 || p.y >= m_tabBottom)
        return HIT_NONE;
    if (p.x >= width - m_arrowWidth)
        return HIT_LIST;
    if (!m_state.allFit && p.x < m_arrowWidth)
        return HIT_LEFT;
    if (!m_state.allFit && p.x >= width - 2 * m_arrowWidth)
        return HIT_RIGHT;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        if (p.x >= ScreenLeft(int(i)) && p.x <= ScreenRight(int(i))) {
            tab = int(i);
            return CloseButtonRect(tab).Contains(p) ? HIT_CLOSE : HIT_TAB;
        }
    }
    return HIT_NONE;
}

void MainTabsWin::OnMouse(wxMouseEvent& event)
{
    wxPoint p = event.GetPosition();
    int tab = -1;
    HitArea area = HitTest(p, tab);
    wxEventType type = event.GetEventType();
    // The position in a leave event can still fall on a tab, so the hit is cleared by hand.
    if (type == wxEVT_LEAVE_WINDOW) {
        area = HIT_NONE;
        tab = -1;
    }
    if (type == wxEVT_MOTION || type == wxEVT_LEAVE_WINDOW) {
        // Repaints only when the pointer reaches another area or tab, not on each movement.
        if (area != m_hitArea || tab != m_hoverTab) {
            m_hitArea = area;
            m_hoverTab = tab;
            Refresh();
        }
        return;
    }
    if (type == wxEVT_LEFT_DOWN) {
        switch (area) {
        case HIT_LEFT:
            if (m_state.scroll > 0 && !m_tabs.empty()) {
                // The scroll is set without calling LayoutTabs, which would pull the active tab
                // back into view and undo the click.
                m_state.scroll = ScrollTabsBack(m_state.scroll, m_tabs.front().width);
                Refresh();
            }
            break;
        case HIT_RIGHT:
            if (CanScrollTabsForward(m_tabs, m_state)) {
                m_state.scroll = ScrollTabsForward(m_tabs, m_state);
                Refresh();
            }
            break;
        case HIT_LIST:
            ShowWindowList();
            break;
        case HIT_CLOSE:
            // The capture makes the release arrive here even outside the strip. Pressing only arms
            // the button, and the close waits for the release.
            if (!HasCapture())
                CaptureMouse();
            m_pressed = true;
            m_pressedTab = tab;
            Refresh();
            break;
        case HIT_TAB:
            ActivateTab(tab);
            break;
        default:
            break;
        }
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        if (!m_pressed)
            return;
        // The press is copied and cleared before anything closes, so the close call finds no press
        // pending. The window closes only if the release is over the same tab's button, so
        // dragging away cancels it.
        int pressedTab = m_pressedTab;
        m_pressed = false;
        m_pressedTab = -1;
        if (HasCapture())
            ReleaseMouse();
        Refresh();
        if (area == HIT_CLOSE && tab == pressedTab)
            DocWindowHost::TryCloseWindow(m_tabs[tab].window);
        return;
    }
    if (type == wxEVT_RIGHT_UP) {
        // The menu also opens beside the tabs, with -1, and then the commands for a tab under the
        // menu do nothing.
        m_menuTab = (area == HIT_TAB || area == HIT_CLOSE) ? tab : -1;
        if (m_speedMenu) {
            // The frame's version keeps the menu's commands with the window that had the focus.
            // The point (-1, -1) means the mouse position.
            if (auto* frame = dynamic_cast<PelboMainWinX*>(GetParent()))
                frame->PopupSpeedMenu(m_speedMenu.get(), wxPoint(-1, -1), false);
            else
                PopupMenu(m_speedMenu.get());
        }
        // The chosen command has run by the time the pop-up returns, so the index is needed only
        // until here.
        m_menuTab = -1;
    }
}

// wxWidgets requires a window that captures the mouse to handle this event. The capture is already
// gone, so only the press is dropped and nothing closes.
void MainTabsWin::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_pressed = false;
    m_pressedTab = -1;
    Refresh();
}

// Item numbers are the tab index plus 1, which leaves 0 unused. The list stops after
// kLastListCommand windows.
void MainTabsWin::ShowWindowList()
{
    wxMenu menu;
    NewsMDIChild* active = m_host->GetActiveChild();
    wxClientDC dc(this);
    for (size_t i = 0; i < m_tabs.size() && int(i) < kLastListCommand; ++i) {
        NewsMDIChild* window = m_tabs[i].window;
        std::string title = WxToAnsi(window->GetTitle());
        std::string doubled;
        // A single & in a menu text marks a shortcut letter, so it is doubled to show as itself.
        for (char c : title) {
            doubled += c;
            if (c == '&')
                doubled += '&';
        }
        std::string fitted = FitTextToWidth(dc, &m_font, m_maxTab, FIT_End, doubled);
        // GTK menus have no per-item fonts: the active window's item is checked instead
        // of bold.
        auto* item = new wxMenuItem(&menu, int(i) + 1, AnsiToWx(fitted), wxString(),
                                    window == active ? wxITEM_CHECK : wxITEM_NORMAL);
        if (window != active && window->GetSmallIcon().IsOk())
            item->SetBitmap(window->GetSmallIcon());
        menu.Append(item);
        if (window == active)
            item->Check(true);
    }
    wxPoint at(GetClientSize().x, m_tabBottom);
    int chosen = GetPopupMenuSelectionFromUser(menu, at);
    // Leaving the menu without a choice gives a negative number, which fails the lower bound. The
    // upper bound uses the tab count as it is after the menu has closed.
    if (chosen >= 1 && chosen <= int(m_tabs.size()))
        ActivateTab(chosen - 1);
}

void MainTabsWin::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_View_HeaderFont))
        RecomputeMetrics();
    // OnPaint looks the colours up each time, so a repaint is enough and no layout is needed.
    if (event.IsChanged(ParamId(kColoursChanged)))
        Refresh();
    // Other handlers of the same event still need to see it.
    event.Skip();
}

void MainTabsWin::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetColor(CLR_TabsBG)));
    dc.DrawRectangle(0, 0, size.x, m_tabBottom);
    // The band under the tabs has the active tab's colour, so that the active tab and the band
    // look like one surface.
    dc.SetBrush(wxBrush(GetColor(CLR_TabsActiveTab)));
    dc.DrawRectangle(0, m_tabBottom, size.x, size.y - m_tabBottom);
    dc.SetPen(wxPen(GetColor(CLR_TabsShadow)));
    dc.DrawLine(0, 0, size.x, 0);
    NewsMDIChild* active = m_host->GetActiveChild();
    bool otherPressed = m_pressed && m_pressedTab >= 0;
    // Tabs that are partly scrolled out are cut off at the arrows. The clipping must end before
    // the arrows and the list button are drawn, because they lie outside it.
    dc.SetClippingRegion(m_state.firstX, 0, std::max(0, m_state.rightEnd - m_state.firstX), size.y);
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        int tab = int(i);
        int left = ScreenLeft(tab), right = ScreenRight(tab);
        if (right < m_state.firstX || left >= m_state.rightEnd)
            continue;
        const TabSlot& slot = m_tabs[i];
        bool isActive = slot.window == active;
        // While a close button is held down, no tab but the pressed one lights up under the mouse.
        bool hovered = tab == m_hoverTab && !(otherPressed && m_pressedTab != tab);
        wxColour fill = GetColor(isActive || hovered ? CLR_TabsActiveTab : CLR_TabsInactiveTab);
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(GetColor(CLR_TabsOutline)));
        // A tab with its top corners cut; the active one reaches into the band below.
        int top = isActive ? 2 : 3;
        int bottom = isActive ? m_tabBottom : m_tabBottom - 1;
        wxPoint outline[] = {{left, bottom}, {left, top + 2}, {left + 2, top}, {right - 2, top}, {right, top + 2},
                             {right, bottom}};
        dc.DrawPolygon(6, outline);
        if (isActive) {
            // Paints over the bottom of the outline in the fill colour, which opens the active tab
            // into the band.
            dc.SetPen(wxPen(fill));
            dc.DrawLine(left + 1, m_tabBottom, right, m_tabBottom);
        }
        const wxBitmap& icon = slot.window->GetSmallIcon();
        if (icon.IsOk()) {
            if (icon.GetWidth() != m_icon.x || icon.GetHeight() != m_icon.y) {
                wxImage scaled = icon.ConvertToImage().Scale(m_icon.x, m_icon.y, wxIMAGE_QUALITY_HIGH);
                dc.DrawBitmap(wxBitmap(scaled), left + m_iconLeft, m_iconTop, true);
            } else {
                dc.DrawBitmap(icon, left + m_iconLeft, m_iconTop, true);
            }
        }
        wxRect close = CloseButtonRect(tab);
        // The title ends before the close button, or at the margin if there is none. A tab from 4
        // to 167 without a button, with a margin of 6 and text starting 30 pixels in, leaves 161 -
        // 34 = 127 pixels.
        int textRight = close.IsEmpty() ? right - m_closeMargin : close.x - 2;
        int textWidth = std::max(0, textRight - (left + m_textLeft));
        const wxFont& font = isActive ? m_activeFont : m_font;
        dc.SetFont(font);
        dc.SetTextForeground(GetColor(CLR_TabsFG));
        dc.SetTextBackground(fill);
        std::string title = FitTextToWidth(dc, &font, textWidth, FIT_End, WxToAnsi(slot.window->GetTitle()));
        dc.DrawText(AnsiToWx(title), left + m_textLeft, m_textTop);
        if (!close.IsEmpty()) {
            // The pressed picture wins and stays while the button is held, even with the pointer
            // elsewhere. The picture for the mouse over the button appears only when nothing is
            // pressed.
            int which = isActive ? 0 : 1;
            if (m_pressed && m_pressedTab == tab)
                which = 3;
            else if (!m_pressed && m_hitArea == HIT_CLOSE && m_hoverTab == tab)
                which = 2;
            if (m_stop[which].IsOk())
                dc.DrawBitmap(m_stop[which], close.x, close.y, true);
        }
    }
    dc.DestroyClippingRegion();
    auto drawArrow = [&](const wxPoint* glyph, int x, bool enabled, bool hot) {
        wxColour colour = GetColor(enabled ? CLR_TabsActiveArrow : CLR_TabsInactiveArrow);
        // An arrow that cannot scroll further gets no highlight, and during a press neither arrow
        // does.
        if (hot && enabled && !m_pressed) {
            dc.SetPen(wxPen(GetColor(CLR_TabsOutline)));
            dc.SetBrush(wxBrush(GetColor(CLR_TabsActiveTab)));
            dc.DrawRectangle(x + 1, 2, m_arrowWidth - 2, m_tabBottom - 3);
        }
        dc.SetPen(wxPen(colour));
        dc.SetBrush(wxBrush(colour));
        // Centres the 8 by 7 glyph: an arrow width of 16 and a tab bottom of 33 give offsets of 4
        // and 13.
        int ox = x + (m_arrowWidth - 8) / 2, oy = (m_tabBottom - 7) / 2;
        dc.DrawPolygon(9, glyph, ox, oy);
    };
    if (!m_state.allFit) {
        // The arrows are drawn at the places HitTest checks, so a move here needs the same move
        // there.
        drawArrow(kLeftArrow, 0, m_state.scroll > 0, m_hitArea == HIT_LEFT);
        drawArrow(kRightArrow, size.x - 2 * m_arrowWidth, CanScrollTabsForward(m_tabs, m_state),
                  m_hitArea == HIT_RIGHT);
    }
    // The window-list button: a small triangle pointing down.
    int lx = size.x - m_arrowWidth;
    if (m_hitArea == HIT_LIST && !m_pressed) {
        dc.SetPen(wxPen(GetColor(CLR_TabsOutline)));
        dc.SetBrush(wxBrush(GetColor(CLR_TabsActiveTab)));
        dc.DrawRectangle(lx + 1, 2, m_arrowWidth - 2, m_tabBottom - 3);
    }
    wxColour listColour = GetColor(m_tabs.empty() ? CLR_TabsInactiveArrow : CLR_TabsActiveArrow);
    dc.SetPen(wxPen(listColour));
    dc.SetBrush(wxBrush(listColour));
    int cx = lx + m_arrowWidth / 2, cy = m_tabBottom / 2;
    wxPoint triangle[] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    dc.DrawPolygon(3, triangle);
}
