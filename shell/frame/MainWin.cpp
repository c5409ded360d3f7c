#include "shell/frame/MainWin.h"

#include "base/AbsDate.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "settings/ParamValues.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/DynamicMenu.h"
#include "shell/frame/NewsMDIChild.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/Toolbars.h"
#include "shell/integration/DefaultPrograms.h"
#include "tasks/TaskMgr.h"
#include "store/FolderMgr.h"
#include "ui/FrameMove.h"
#include "ui/GlobalCmd.h"
#include "ui/Menus.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/views/ViewFilter.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

namespace mainwin {

// Commands from 10000 up are the program's: disabled unless a handler answers them.
constexpr int kFirstProgramCommand = 10000;
constexpr int kLastCommand = 0xFFFF;

constexpr MenuBarRow kMenuBar[] = {
    {"MENU_FILE", 10083},    {"MENU_EDIT", 10084},    {"MENU_VIEW", 12210},
    {"MENU_ACTION", 12211},  {"MENU_OPTIONS", 10087}, {"MENU_HELP", 10089},
    {nullptr, 0},
};
PelboMainWinX* g_mainFrame = nullptr;

// The one event being routed: a window that hands it back to the frame meets a
// refusal instead of a loop.
wxEvent* g_routing = nullptr;

std::string FrameTitle()
{
    return GetVersionString(false, GetParamBool(PRM_Debugging_ShowBuild), true);
}

} // namespace mainwin

WindowPlacement DefaultMainWinPlacement(int screenWidth, int screenHeight)
{
    WindowPlacement placement;
    placement.length = WindowPlacement::kLength;
    placement.flags = 2;  // restore to maximised
    placement.showCommand = 3;
    placement.minPosition = {-1, -1};
    placement.normalPosition = {screenWidth / 14, screenHeight / 8, screenWidth - screenWidth / 14,
                                screenHeight - screenHeight / 8};
    return placement;
}

uint32_t PlacementShowCommand(uint32_t startCommand, uint32_t savedCommand)
{
    return (startCommand == 1 || startCommand == 10) ? savedCommand : startCommand;
}

PelboMainWinX::PelboMainWinX()
    : wxFrame(nullptr, wxID_ANY, AnsiToWx(mainwin::FrameTitle()), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, "frame")
{
    Hide();
    Enable(false);
    wxIconBundle icons = LoadResourceIconBundle("ICON_PELBO");
    if (!icons.IsEmpty())
        SetIcons(icons);
    auto* bar = new FMenuBar(mainwin::kMenuBar);
    if (wxMenu* windows = Resources::LoadMenu("MENU_WINDOW"))
        bar->Append(windows, AnsiToWx(Resources::GetString(kWindowMenuTitle)));
    SetMenuBar(bar);
    wxStatusBar* status =
        CreateStatusBar(1, wxSTB_DEFAULT_STYLE | wxFULL_REPAINT_ON_RESIZE, PelboStatusBar::kId, "status_line");
    status->Show(GetParamBool(PRM_View_ShowStatusBar));
    LoadAcceleratorTable(this, "ACCEL_FRAME");
    g_toolbarMgr->SetFrame(this);
    SetToolBar(g_toolbarMgr->BuildActiveToolbar());

    // The catch-all is bound first: handlers bound later are asked before it.
    Bind(wxEVT_UPDATE_UI, &PelboMainWinX::OnUpdateUiCatchAll, this, mainwin::kFirstProgramCommand,
         mainwin::kLastCommand);
    Bind(wxEVT_CLOSE_WINDOW, &PelboMainWinX::OnClose, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &PelboMainWinX::OnParamsChanged, this);
    Bind(wxEVT_MENU_OPEN, &PelboMainWinX::OnMenuOpen, this);
    Bind(wxEVT_MENU_CLOSE, &PelboMainWinX::OnMenuClose, this);
    Bind(wxEVT_MENU_HIGHLIGHT, &PelboMainWinX::OnMenuHighlight, this);
    Bind(wxEVT_SIZE, &PelboMainWinX::OnSizeOrMove, this);
    Bind(wxEVT_MOVE, &PelboMainWinX::OnSizeOrMove, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &PelboMainWinX::OnSystemChange, this);
    // The document windows' host handles the window commands.
    m_docHost = new DocWindowHost(this);
    // The active document window's kind decides the toolbar (0: the browse toolbar).
    DocWindowHost::SetToolbarSwitch([](PelboMainWinX*, int toolbarId) {
        g_toolbarMgr->SetActiveToolbar(toolbarId ? g_toolbarMgr->GetToolbar(uint32_t(toolbarId)) : nullptr);
    });
    mainwin::g_mainFrame = this;
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_ACTIVATE_APP, &PelboMainWinX::OnActivateApp, this);
}

PelboMainWinX::~PelboMainWinX()
{
    // The task status never reaches a bar that is gone.
    if (PelboStatusBar* bar = GetPelboStatusBar(); bar && TaskMgr::Get()->GetStatusBar() == bar)
        TaskMgr::Get()->SetStatusBar(nullptr);
    // The host gives the frame its own menu bar back before the frame deletes it. Its
    // windows send commands while they are destroyed: the frame must not route them to
    // a host that is half gone.
    DocWindowHost* host = m_docHost;
    m_docHost = nullptr;
    delete host;
    if (mainwin::g_mainFrame == this)
        mainwin::g_mainFrame = nullptr;
    if (g_toolbarMgr.Exists() && g_toolbarMgr->GetFrame() == this)
        g_toolbarMgr->SetFrame(nullptr);
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &PelboMainWinX::OnActivateApp, this);
}

PelboMainWinX* PelboMainWinX::Get() { return mainwin::g_mainFrame; }

bool PelboMainWinX::Validate() { return !m_docHost || m_docHost->ValidateAll(); }

bool PelboMainWinX::TransferDataFromWindow() { return !m_docHost || m_docHost->PrepareAllToClose(); }

wxWindow* PelboMainWinX::FindFocusedWindow() const { return wxWindow::FindFocus(); }

bool PelboMainWinX::ProcessEvent(wxEvent& event)
{
    if (&event == mainwin::g_routing)
        return false;
    const wxEventType type = event.GetEventType();
    if (!event.IsCommandEvent() || type == wxEVT_CHILD_FOCUS || type == wxEVT_CONTEXT_MENU)
        return wxFrame::ProcessEvent(event);
    wxEvent* outer = mainwin::g_routing;
    mainwin::g_routing = &event;
    bool handled = false;
    try {
        const bool speedMenu = m_speedMenu && m_speedMenuFocus;
        wxWindow* focus = speedMenu ? m_speedMenuFocus.get() : FindFocusedWindow();
        // The active document window decides where the menu bar's and the toolbar's
        // commands start while the focus is in the main window, or nowhere (just
        // after start-up, before the desktop gives the program the focus). A speed
        // menu's commands stay with the window it was opened for.
        if (!speedMenu && m_docHost && (!focus || wxGetTopLevelParent(focus) == this))
            if (NewsMDIChild* active = m_docHost->GetActiveChild())
                focus = active->GetCommandTarget(focus);
        if (focus && focus != this)
            handled = focus->GetEventHandler()->ProcessEvent(event);
        if (!handled)
            handled = GlobalCmdEvtHandler::DispatchToAll(event);
        // The frame's own table; what it leaves goes on to the application's.
        if (!handled)
            handled = wxFrame::ProcessEvent(event);
        // Menus and toolbars take an update's answer only from a handled event: the
        // catch-all's "disabled" for a command nobody answers must count as handled,
        // or the item keeps whatever state it had (enabled, for a new one).
        if (!handled && type == wxEVT_UPDATE_UI && static_cast<wxUpdateUIEvent&>(event).GetSetEnabled())
            handled = true;
    } catch (...) {
        mainwin::g_routing = outer;
        throw;
    }
    mainwin::g_routing = outer;
    return handled;
}

void PelboMainWinX::OnUpdateUiCatchAll(wxUpdateUIEvent& event)
{
    if (!event.GetSetEnabled())
        event.Enable(false);
    // The application's table may still answer it.
    event.Skip();
}

bool PelboMainWinX::CanClose() { return Validate() && TransferDataFromWindow(); }

void PelboMainWinX::BringForward()
{
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    RequestUserAttention();
}

void PelboMainWinX::SavePlacement()
{
    WindowPlacement placement;
    placement.length = WindowPlacement::kLength;
    placement.showCommand = IsIconized() ? 2 : IsMaximized() ? 3 : 1;
    placement.flags = IsMaximized() ? 2 : 0;
    placement.minPosition = {-1, -1};
    // A maximised or minimised window keeps the rectangle it had before.
    wxRect normal = (IsMaximized() || IsIconized()) && !m_normalRect.IsEmpty() ? m_normalRect : GetRect();
    placement.normalPosition = {normal.x, normal.y, normal.x + normal.width, normal.y + normal.height};
    SetParamWindowPlacement(PRM_View_MainWindowPosition, placement);
    // The open document windows, numbered in tab order, for the next start.
    if (m_docHost)
        m_docHost->SaveWindows();
}

void PelboMainWinX::RestorePlacement(uint32_t showCommand)
{
    WindowPlacement placement;
    if (!GetParamWindowPlacement(PRM_View_MainWindowPosition, placement)) {
        wxRect screen = wxDisplay(0u).GetGeometry();
        placement = DefaultMainWinPlacement(screen.width, screen.height);
    }
    uint32_t command = PlacementShowCommand(showCommand, placement.showCommand);
    const WindowRect& r = placement.normalPosition;
    // Positions are the window system's to keep: X11 honours them, other displays
    // place the window themselves.
    if (r.right > r.left && r.bottom > r.top)
        SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    m_normalRect = GetRect();
    if (command == 0 || command == 3 || command == 5)
        Maximize(true);
    else if (command == 2)
        Iconize(true);
}

void PelboMainWinX::PopupSpeedMenu(wxMenu* menu, const wxPoint& point, bool rightAlign)
{
    m_speedMenu = menu;
    m_speedMenuFocus = FindFocusedWindow();
    struct Clear {
        wxMenu*& menu;
        wxWeakRef<wxWindow>& focus;
        ~Clear()
        {
            menu = nullptr;
            focus = nullptr;
        }
    } clear{m_speedMenu, m_speedMenuFocus};
    menu->UpdateUI(GetEventHandler());
    wxPoint at = point == wxPoint(-1, -1) ? ScreenToClient(wxGetMousePosition()) : point;
    (void)rightAlign;  // the toolkit aligns pop-ups by itself
    // Synchronous here: the chosen command has run when it returns.
    PopupMenu(menu, at);
}

void PelboMainWinX::OnClose(wxCloseEvent& event)
{
    // The exit runs its questions and shut-down; the frame goes at its end.
    if (event.CanVeto()) {
        event.Veto();
        NewsReaderApp::RequestAppExit();
        return;
    }
    Destroy();
}

void PelboMainWinX::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(PRM_View_Title) || event.IsChanged(PRM_Debugging_ShowBuild))
        SetTitle(AnsiToWx(mainwin::FrameTitle()));
    DefaultProgramsParamsChanged(event);
    if (FolderMgrX* folders = GetFolderMgr())
        folders->OnParamsChanged(event);
    if (event.IsChanged(PRM_View_StatusBarFont)) {
        // A new bar in the new font takes over the old one's fields.
        if (PelboStatusBar* old = GetPelboStatusBar()) {
            auto* bar = new PelboStatusBar(this, old);
            bool registered = TaskMgr::Get()->GetStatusBar() == old;
            SetStatusBar(bar);
            if (registered)
                TaskMgr::Get()->SetStatusBar(bar);
            old->Destroy();
            bar->Show(GetParamBool(PRM_View_ShowStatusBar));
            SendSizeEvent();
        }
    }
    if (event.IsChanged(PRM_View_ShowStatusBar) && GetStatusBar()) {
        GetStatusBar()->Show(GetParamBool(PRM_View_ShowStatusBar));
        SendSizeEvent();
    }
    if (event.IsChanged(PRM_View_MomMode) || event.IsChanged(PRM_View_MomModeCmds2))
        LoadAcceleratorTable(this, "ACCEL_FRAME");
    if (g_toolbarMgr->OnParamsChanged(event)) {
        SetToolBar(g_toolbarMgr->BuildActiveToolbar());
        SendSizeEvent();
    }
    event.Skip();
}

void PelboMainWinX::OnMenuOpen(wxMenuEvent& event)
{
    ++m_menuDepth;
    // The managers refill the opening menu (a speed menu, or one of the bar's).
    wxMenu* opened = event.GetMenu();
    if (m_speedMenu) {
        RefreshMenu(this, m_speedMenu, opened);
    } else if (wxMenuBar* bar = GetMenuBar()) {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            RefreshMenu(this, bar->GetMenu(i), opened);
    }
    event.Skip();
}

void PelboMainWinX::OnMenuClose(wxMenuEvent& event)
{
    if (m_menuDepth > 0)
        --m_menuDepth;
    event.Skip();
}

void PelboMainWinX::OnMenuHighlight(wxMenuEvent& event)
{
    wxStatusBar* status = GetStatusBar();
    if (!status)
        return;
    const int id = event.GetMenuId();
    if (id > 0) {
        m_menuHelp = AnsiToWx(GetCommandText(id, false));
        status->SetStatusText(m_menuHelp);
        return;
    }
    // Off every item (the menu closes): the item's help goes, but not what the
    // command chosen said in the status bar meanwhile (the toolkit may tell of the
    // closing after the command ran).
    if (status->GetStatusText() == m_menuHelp)
        status->SetStatusText(wxString());
    m_menuHelp.clear();
}

void PelboMainWinX::OnSizeOrMove(wxEvent& event)
{
    if (IsShown() && !IsMaximized() && !IsIconized())
        m_normalRect = GetRect();
    // Windows placed beside a pane follow the frame.
    if (event.GetEventType() == wxEVT_MOVE && IsShown())
        BroadcastFrameMove();
    event.Skip();
}

void PelboMainWinX::OnSystemChange(wxSysColourChangedEvent& event) { event.Skip(); }

void PelboMainWinX::OnActivateApp(wxActivateEvent& event)
{
    // The time zone may have changed while the program was in the background.
    if (event.GetActive()) {
        AbsDateStatics::Get().Refresh();
        ViewFilter::DayChanged();  // the views' age terms count from the local day
        MarkParamModified(PRM_Notify_SystemTime);
        try {
            CommitParams();
        } catch (const std::exception&) {
            // A failing save has reported itself.
        }
    }
    event.Skip();
}

wxStatusBar* PelboMainWinX::OnCreateStatusBar(int, long, wxWindowID, const wxString&)
{
    return new PelboStatusBar(this);
}

PelboStatusBar* PelboMainWinX::GetPelboStatusBar() const { return dynamic_cast<PelboStatusBar*>(GetStatusBar()); }

void PelboMainWinX::SetTaskText(const std::string& text, int percent, bool sticky)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetTaskText(text, percent, sticky);
}

void PelboMainWinX::SetProgress(int percent)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetProgress(percent);
}

void PelboMainWinX::SetOnlineText(const std::string& text)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetOnlineText(text);
}

void PelboMainWinX::SetOnlineFlag(bool flag)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetOnlineFlag(flag);
}

void PelboMainWinX::SetConnectionState(bool which, bool on)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetConnectionState(which, on);
}

void PelboMainWinX::SetUpdateAlert(bool on)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetUpdateAlert(on);
}

void PelboMainWinX::SetIndicator(int n, bool on)
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->SetIndicator(n, on);
}

void PelboMainWinX::ClearStatusHint()
{
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->ClearStatusHint();
}

void PelboMainWinX::SetFrameIcon(const char* iconName)
{
    wxIconBundle icons = LoadResourceIconBundle(iconName);
    if (!icons.IsEmpty())
        SetIcons(icons);
    if (IsIconized())
        Refresh();
}

void PelboMainWinX::ShowNewMailIcon() { SetFrameIcon("ICON_HAVEMAIL"); }

void PelboMainWinX::ShowNormalIcon()
{
    SetFrameIcon("ICON_PELBO");
    if (PelboStatusBar* bar = GetPelboStatusBar())
        bar->ClearTaskText();
}

PelboMainWinX* CreateMainWin() { return new PelboMainWinX(); }
