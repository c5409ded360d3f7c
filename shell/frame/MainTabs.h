// The tab strip above the document windows: one tab per window in the order the
// windows were opened (the saved order at start-up), scroll arrows when the tabs do
// not fit, a button that lists every window, close buttons and a speed menu. It is
// shown while [View] ShowTabs is on and two or more windows are open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

class DocWindowHost;
class NewsMDIChild;
class ParamsChangedEvent;
class wxMenu;

struct TabSlot {
    NewsMDIChild* window = nullptr;
    int left = 0;   // in the unscrolled strip
    int right = 0;  // last pixel
    int width = 0;
};

struct TabStripGeometry {
    int clientWidth = 0;
    int leftMargin = 0;
    int arrowWidth = 0;
    int minTab = 0;
    int maxTab = 0;
};

struct TabLayoutState {
    bool allFit = true;
    int firstX = 0;
    int rightEnd = 0;
    int scroll = 0;
};

// Lays the tabs out: widths, positions, and the scroll that keeps the active tab
// (index, -1 none) in view.
TabLayoutState LayoutTabSlots(std::vector<TabSlot>& tabs, const TabStripGeometry& geometry, int active, int scroll);
// The left arrow: back to the previous tab boundary.
int ScrollTabsBack(int scroll, int tabWidth);
// The right arrow: the first tab that crosses the right end becomes fully visible.
int ScrollTabsForward(const std::vector<TabSlot>& tabs, const TabLayoutState& state);
// Whether the right arrow can scroll (the last tab ends beyond the right end).
bool CanScrollTabsForward(const std::vector<TabSlot>& tabs, const TabLayoutState& state);

class MainTabsWin : public wxWindow {
public:
    enum HitArea { HIT_NONE = 0, HIT_LEFT = 1, HIT_RIGHT = 2, HIT_LIST = 3, HIT_CLOSE = 4, HIT_TAB = 5 };

    MainTabsWin(wxWindow* parent, DocWindowHost* host);
    ~MainTabsWin() override;

    void AddTab(NewsMDIChild* window);
    void RemoveTab(NewsMDIChild* window);
    void Clear() { m_tabs.clear(); }
    void LayoutTabs();
    void RecomputeMetrics();
    // Puts the tabs into the windows' saved order when the numbers are all different
    // and below the tab count; otherwise the order stays.
    void UpdateTabs();
    // Stores 0, 1, 2 ... in the windows in tab order.
    void NumberTabs();
    void ActivateNext();
    void ActivatePrevious();
    void ActivateTab(int index);
    void CloseTabUnderMenu();
    void CloseOtherTabs();
    bool HasTabUnderMenu() const { return m_menuTab >= 0 && size_t(m_menuTab) < m_tabs.size(); }

    size_t GetTabCount() const { return m_tabs.size(); }
    NewsMDIChild* GetTabWindow(size_t index) const { return m_tabs[index].window; }
    const std::vector<TabSlot>& GetSlots() const { return m_tabs; }
    const TabLayoutState& GetLayoutState() const { return m_state; }
    int GetStripHeight() const { return m_height; }
    int GetArrowWidth() const { return m_arrowWidth; }
    int GetMinTabWidth() const { return m_minTab; }
    // The hit area at a point of the strip and the tab there (-1 none).
    HitArea HitTest(const wxPoint& point, int& tab) const;
    // The close button of a tab in strip coordinates (empty when it has none).
    wxRect CloseButtonRect(int tab) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void ShowWindowList();
    int IndexOf(NewsMDIChild* window) const;
    int ActiveIndex() const;
    int ScreenLeft(int tab) const { return m_state.firstX + m_tabs[tab].left - m_state.scroll; }
    int ScreenRight(int tab) const { return m_state.firstX + m_tabs[tab].right - m_state.scroll; }
    bool HasCloseButton(int tab) const;

    DocWindowHost* m_host;
    std::vector<TabSlot> m_tabs;
    TabLayoutState m_state;
    wxFont m_activeFont, m_font;
    int m_charWidth = 8, m_charHeight = 16;
    wxSize m_icon{16, 16};
    int m_minTab = 0, m_maxTab = 0, m_closeFrom = 0;
    int m_arrowWidth = 16, m_leftMargin = 4, m_height = 24;
    int m_iconTop = 0, m_iconLeft = 0, m_textTop = 0, m_textLeft = 0, m_closeMargin = 0, m_tabBottom = 0;
    int m_hitArea = HIT_NONE, m_hoverTab = -1, m_menuTab = -1;
    bool m_pressed = false;
    int m_pressedTab = -1;
    wxBitmap m_stop[4];  // active, other, under the mouse, pressed
    std::unique_ptr<wxMenu> m_speedMenu;
};
