/*
 * Hosts the document windows of the main frame, one visible at a time, and keeps the frame's menu
 * bar, shortcuts, toolbar and tab strip in step with the active one. m_windows is ordered by
 * activation with the active window in front; AddChild, RemoveChild, ChildActivated and the
 * next-window command change that order, then ApplyActive shows the front window and RefreshTabs
 * lays out the strip. The window and tab commands reach the host through handlers bound on the
 * frame, which the destructor must take off again.
 */
#include "shell/frame/DocWindowHost.h"

#include "settings/Params.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/MainTabs.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"

#include <algorithm>

#include <wx/menu.h>

namespace dochost {

// The handlers are bound by id ranges and OnUpdateCommand compares ids by order, so the code
// relies on the bounds ascending: cascade to close-all, next window to close window, next tab to
// the second close-all, and the nine tabs in a row.
enum {
    ID_CASCADE = CM_CASCADECHILDREN,
    ID_ARRANGE = CM_ARRANGEICONS,
    ID_CLOSE_ALL = CM_CLOSECHILDREN,
    ID_NEXT_WINDOW = CM_WINDOWNEXT,
    ID_PREV_WINDOW = CM_WINDOWPREV,
    ID_CLOSE_WINDOW = CM_CLOSEMDIWINDOW,
    ID_NEXT_TAB = CM_NEXTTAB,
    ID_PREV_TAB = CM_PREVTAB,
    ID_TAB_0 = CM_TAB1,
    ID_TAB_8 = CM_TAB9,
    ID_CLOSE_TAB = CM_CLOSETAB,
    ID_CLOSE_OTHER_TABS = CM_CLOSEOTHERTABS,
    ID_CLOSE_ALL_2 = CM_CLOSEALLTABS,
};

DocWindowHost::ToolbarSwitch g_toolbarSwitch = nullptr;

} // namespace dochost

using namespace dochost;

// Returns the previous function so that a caller can put it back; null turns toolbar switching
// off.
DocWindowHost::ToolbarSwitch DocWindowHost::SetToolbarSwitch(ToolbarSwitch toolbarSwitch)
{
    ToolbarSwitch previous = g_toolbarSwitch;
    g_toolbarSwitch = toolbarSwitch;
    return previous;
}

// The frame's menu bar is remembered here as the fallback for when no document bar applies, so the
// frame must have its own bar before the host is made.
DocWindowHost::DocWindowHost(PelboMainWinX* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxCLIP_CHILDREN, "mdiclient"),
      m_frame(frame), m_frameMenuBar(frame->GetMenuBar())
{
    m_tabs = new MainTabsWin(frame, this);
    Bind(wxEVT_SIZE, &DocWindowHost::OnSize, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &DocWindowHost::OnParamsChanged, this);
    frame->Bind(wxEVT_SIZE, &DocWindowHost::OnFrameSize, this);
    // Cascading, tiling and arranging have no meaning where one window shows at a
    // time: they stay disabled (the frame's catch-all).
    frame->Bind(wxEVT_MENU, &DocWindowHost::OnCommand, this, ID_CLOSE_ALL, ID_CLOSE_ALL);
    frame->Bind(wxEVT_MENU, &DocWindowHost::OnCommand, this, ID_NEXT_WINDOW, ID_CLOSE_WINDOW);
    frame->Bind(wxEVT_MENU, &DocWindowHost::OnCommand, this, ID_NEXT_TAB, ID_CLOSE_ALL_2);
    frame->Bind(wxEVT_UPDATE_UI, &DocWindowHost::OnUpdateCommand, this, ID_CASCADE, ID_CLOSE_ALL);
    frame->Bind(wxEVT_UPDATE_UI, &DocWindowHost::OnUpdateCommand, this, ID_NEXT_WINDOW, ID_CLOSE_WINDOW);
    frame->Bind(wxEVT_UPDATE_UI, &DocWindowHost::OnUpdateCommand, this, ID_NEXT_TAB, ID_CLOSE_ALL_2);
}

DocWindowHost::~DocWindowHost()
{
    // The frame's handlers point at this object and would be called after its end. Each Unbind
    // must repeat the id range of its Bind, or it finds nothing to remove.
    m_frame->Unbind(wxEVT_SIZE, &DocWindowHost::OnFrameSize, this);
    m_frame->Unbind(wxEVT_MENU, &DocWindowHost::OnCommand, this, ID_CLOSE_ALL, ID_CLOSE_ALL);
    m_frame->Unbind(wxEVT_MENU, &DocWindowHost::OnCommand, this, ID_NEXT_WINDOW, ID_CLOSE_WINDOW);
    m_frame->Unbind(wxEVT_MENU, &DocWindowHost::OnCommand, this, ID_NEXT_TAB, ID_CLOSE_ALL_2);
    m_frame->Unbind(wxEVT_UPDATE_UI, &DocWindowHost::OnUpdateCommand, this, ID_CASCADE, ID_CLOSE_ALL);
    m_frame->Unbind(wxEVT_UPDATE_UI, &DocWindowHost::OnUpdateCommand, this, ID_NEXT_WINDOW, ID_CLOSE_WINDOW);
    m_frame->Unbind(wxEVT_UPDATE_UI, &DocWindowHost::OnUpdateCommand, this, ID_NEXT_TAB, ID_CLOSE_ALL_2);
    // The windows go with this panel; none may call back into a host being destroyed.
    for (NewsMDIChild* window : m_windows)
        window->DetachFromMainFrame();
    m_windows.clear();
    // The frame deletes the menu bar it holds: give it back its own.
    if (m_frameMenuBar && m_frame->GetMenuBar() != m_frameMenuBar)
        m_frame->SetMenuBar(m_frameMenuBar);
}

void DocWindowHost::AddChild(NewsMDIChild* window)
{
    // A new window goes to the front and thereby becomes the active one.
    m_windows.insert(m_windows.begin(), window);
    m_tabs->AddTab(window);
    ApplyActive();
    RefreshTabs();
}

void DocWindowHost::RemoveChild(NewsMDIChild* window)
{
    // A window that is not in the list is ignored, so removing it twice does no harm.
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end())
        return;
    // Must be determined before the erase, which invalidates the iterator. The window now in front
    // then takes over in ApplyActive.
    bool wasActive = it == m_windows.begin();
    m_windows.erase(it);
    m_tabs->RemoveTab(window);
    window->Hide();
    // A window that is going gives its menu bar back before the frame could delete it.
    if (m_frame->GetMenuBar() == window->GetDocMenuBar())
        m_frame->SetMenuBar(m_frameMenuBar);
    if (wasActive)
        ApplyActive();
    RefreshTabs();
}

void DocWindowHost::ChildActivated(NewsMDIChild* window)
{
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end())
        return;
    // Moves this one window to the front and keeps the order of the others: with A, B, C,
    // activating C gives C, A, B.
    std::rotate(m_windows.begin(), it, it + 1);
    ApplyActive();
    RefreshTabs();
}

NewsMDIChild* DocWindowHost::FindChildOfType(const std::type_info& type) const
{
    // Compares the exact dynamic type, so a window of a derived class does not match. The search
    // starts at the front, which prefers the active window among several of one type.
    for (NewsMDIChild* window : m_windows)
        if (typeid(*window) == type)
            return window;
    return nullptr;
}

bool DocWindowHost::ActivateChildOfType(const std::type_info& type)
{
    NewsMDIChild* window = FindChildOfType(type);
    if (window)
        window->Activate();
    return window != nullptr;
}

// Brings the frame in line with the active window; with no window left the frame's own menu bar
// and shortcuts return and the toolbar id is 0. Does not touch the tab strip, so callers that
// changed the list follow it with RefreshTabs.
void DocWindowHost::ApplyActive()
{
    NewsMDIChild* active = GetActiveChild();
    wxSize area = GetClientSize();
    for (NewsMDIChild* window : m_windows) {
        if (window == active) {
            window->SetSize(0, 0, area.x, area.y);
            window->Show();
        } else {
            window->Hide();
        }
    }
    // A document window without a menu bar of its own shows the frame's.
    wxMenuBar* bar = active && active->GetDocMenuBar() ? active->GetDocMenuBar() : m_frameMenuBar;
    if (bar && m_frame->GetMenuBar() != bar)
        m_frame->SetMenuBar(bar);
    // The active window's shortcuts first, the frame's behind them.
    std::vector<wxAcceleratorEntry> entries;
    // Setting a table replaces the earlier one, so both sets of shortcuts have to go into a single
    // list.
    if (active)
        entries = active->GetDocAccelerators();
    std::vector<wxAcceleratorEntry> own = LoadAcceleratorEntries("ACCEL_FRAME");
    entries.insert(entries.end(), own.begin(), own.end());
    m_frame->SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
    if (g_toolbarSwitch)
        g_toolbarSwitch(m_frame, active ? active->GetToolbarId() : 0);
}

void DocWindowHost::LayoutClientArea()
{
    wxSize client = m_frame->GetClientSize();
    // One window alone needs no tabs. In a client area of 800 x 600 with a strip height of 24, two
    // windows give a strip of 800 x 24 and this panel 800 x 576 below it; a single window gets the
    // full 800 x 600.
    bool showTabs = GetParamBool(PRM_View_ShowTabs) && m_windows.size() >= 2;
    int top = 0;
    if (showTabs) {
        top = m_tabs->GetStripHeight();
        m_tabs->SetSize(0, 0, client.x, top);
        m_tabs->Show();
    } else {
        m_tabs->Hide();
    }
    // The height is held at 0 when the frame is lower than the strip. A changed size reaches the
    // active window through OnSize.
    SetSize(0, top, client.x, std::max(0, client.y - top));
}

void DocWindowHost::RefreshTabs()
{
    // The strip must have its new size before the tabs are laid out in it.
    LayoutClientArea();
    m_tabs->LayoutTabs();
    m_tabs->Refresh();
}

bool DocWindowHost::ValidateAll()
{
    // Walks a copy, because code run by a window's check may open, close or activate windows and
    // so change m_windows during the loop. The first refusal ends the round; PrepareAllToClose
    // works the same way.
    for (NewsMDIChild* window : std::vector<NewsMDIChild*>(m_windows))
        if (!window->Validate())
            return false;
    return true;
}

bool DocWindowHost::PrepareAllToClose()
{
    for (NewsMDIChild* window : std::vector<NewsMDIChild*>(m_windows))
        if (!window->PrepareToClose())
            return false;
    return true;
}

bool DocWindowHost::TryCloseWindow(NewsMDIChild* window)
{
    // A window that may not close now (the last browse window) stays, whichever
    // button asked.
    if (!window->CanCloseWindow() || !window->Validate() || !window->TransferDataFromWindow())
        return false;
    window->Destroy();
    return true;
}

bool DocWindowHost::CloseAll()
{
    std::vector<NewsMDIChild*> windows = m_windows;
    // Two passes: no window is destroyed until all have validated and handed over their data, so a
    // refusal leaves every window open. Data already transferred by earlier windows stays
    // transferred. CanCloseWindow is not asked here.
    for (NewsMDIChild* window : windows)
        if (!window->Validate() || !window->TransferDataFromWindow())
            return false;
    for (NewsMDIChild* window : windows)
        window->Destroy();
    RefreshTabs();
    return true;
}

void DocWindowHost::SaveWindows()
{
    // The tabs are numbered before the windows are saved, and the list follows the order of the
    // tabs, not that of activation.
    m_tabs->NumberTabs();
    std::vector<MDIDocWindow*> windows;
    for (size_t i = 0; i < m_tabs->GetTabCount(); ++i)
        windows.push_back(m_tabs->GetTabWindow(i));
    MDIWinClass::SaveAll(windows);
}

void DocWindowHost::RestoreWindows()
{
    MDIWinClass::RestoreAll();
    // Comes after the restore, when the windows the tabs stand for exist.
    m_tabs->UpdateTabs();
}

void DocWindowHost::ActivateTabIndex(int index)
{
    if (index >= 0 && size_t(index) < m_tabs->GetTabCount())
        m_tabs->ActivateTab(index);
}

void DocWindowHost::OnCommand(wxCommandEvent& event)
{
    int id = event.GetId();
    NewsMDIChild* active = GetActiveChild();
    switch (id) {
    case ID_CLOSE_ALL:
    case ID_CLOSE_ALL_2:
        CloseAll();
        break;
    case ID_NEXT_WINDOW:
        // The active window goes to the back and the one behind it comes forward, so
        // that repeating the command visits every window.
        if (m_windows.size() >= 2) {
            // A, B, C becomes B, C, A. Moving only the next window to the front, as ChildActivated
            // does, would give B, A, C, and repeating the command would swap the same two for
            // ever.
            std::rotate(m_windows.begin(), m_windows.begin() + 1, m_windows.end());
            m_windows.front()->Activate();
            ApplyActive();
            RefreshTabs();
        }
        break;
    case ID_PREV_WINDOW:
        if (m_windows.size() >= 2)
            m_windows.back()->Activate();
        break;
    case ID_CLOSE_WINDOW:
        if (active)
            active->Close();
        break;
    case ID_NEXT_TAB:
        m_tabs->ActivateNext();
        break;
    case ID_PREV_TAB:
        m_tabs->ActivatePrevious();
        break;
    case ID_CLOSE_TAB:
        m_tabs->CloseTabUnderMenu();
        RefreshTabs();
        break;
    case ID_CLOSE_OTHER_TABS:
        m_tabs->CloseOtherTabs();
        RefreshTabs();
        break;
    default:
        // The first tab command stands for index 0 and the ninth for 8; ActivateTabIndex ignores
        // an index without a tab. Other ids that fall into the bound ranges are passed on.
        if (id >= ID_TAB_0 && id <= ID_TAB_8)
            ActivateTabIndex(id - ID_TAB_0);
        else
            event.Skip();
        break;
    }
}

void DocWindowHost::OnUpdateCommand(wxUpdateUIEvent& event)
{
    int id = event.GetId();
    NewsMDIChild* active = GetActiveChild();
    // Close-all is tested first, as it is the upper bound of the range that the next test
    // disables. With three tabs the first three tab commands are enabled and the other six are
    // not. The two commands on a clicked tab need a tab under the menu.
    if (id == ID_CLOSE_ALL || id == ID_CLOSE_ALL_2)
        event.Enable(!m_windows.empty());
    else if (id >= ID_CASCADE && id < ID_CLOSE_ALL)
        event.Enable(false);
    else if (id == ID_NEXT_WINDOW || id == ID_PREV_WINDOW)
        event.Enable(m_windows.size() >= 2);
    else if (id == ID_CLOSE_WINDOW)
        event.Enable(active && active->CanCloseWindow());
    else if (id == ID_NEXT_TAB || id == ID_PREV_TAB)
        event.Enable(m_windows.size() >= 2);
    else if (id >= ID_TAB_0 && id <= ID_TAB_8)
        event.Enable(size_t(id - ID_TAB_0) < m_tabs->GetTabCount());
    else if (id == ID_CLOSE_TAB || id == ID_CLOSE_OTHER_TABS)
        event.Enable(m_tabs->HasTabUnderMenu());
    else
        event.Skip();
}

void DocWindowHost::OnSize(wxSizeEvent& event)
{
    // Hidden windows keep their old size; ApplyActive fits a window to the panel when it becomes
    // active.
    if (NewsMDIChild* active = GetActiveChild())
        active->SetSize(0, 0, GetClientSize().x, GetClientSize().y);
    event.Skip();
}

void DocWindowHost::OnFrameSize(wxSizeEvent& event)
{
    LayoutClientArea();
    m_tabs->LayoutTabs();
    // The event is passed on so that the frame's other size handlers still run.
    event.Skip();
}

void DocWindowHost::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_View_MomMode) || event.IsChanged(PRM_View_MomModeCmds2)) {
        // All windows reload, hidden ones too, because ApplyActive takes a window's stored
        // shortcuts when it comes forward later.
        for (NewsMDIChild* window : m_windows)
            window->ReloadAccelerators();
        // The frame reloads its own table after this panel has heard the change.
        CallAfter([this] { ApplyActive(); });
    }
    if (event.IsChanged(PRM_View_ShowTabs))
        RefreshTabs();
    event.Skip();
}
