#include "shell/app/AppServices.h"

#include "articles/FolderEntryPoints.h"
#include "base/WinChange.h"
#include "content/ContentInstall.h"
#include "content/MsgProps.h"
#include "sessions/BodyLineProcessor.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/PropsServices.h"
#include "store/SchemeMgr.h"
#include "shell/app/AppEvents.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/ShellTaskHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/StatusBar.h"
#include "tasks/TaskMgr.h"
#include "tasks/dialup/RasMgrX.h"
#include "ui/dialogs/TipDlg.h"

#include <exception>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

namespace appservices {

// The toolkit has one notice for a change of the desktop's look (theme, colours), sent
// to every top-level window; it stands for both of the listeners' notices. Settings
// are re-read first, then colours, as the desktop announces them.
void ForwardSystemChange()
{
    BroadcastSettingChange(nullptr);
    MarkParamModified(PRM_Notify_SystemSettings);
    try {
        CommitParams();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    BroadcastSysColourChange();
}

// Sees the notice before any window handles it. The toolkit tells every top-level
// window, and each hands a copy on to every child: only the application's top window's
// own notice is a new change.
class SystemChangeFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_SYS_COLOUR_CHANGED) {
            // Any object may send the notice: its type is checked before it is used as a window.
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
            if (!window || (window->IsTopLevel() && (!top || window == top)))
                ForwardSystemChange();
        }
        return Event_Skip;
    }
};

SystemChangeFilter g_changeFilter;
bool g_filtering = false;

} // namespace appservices

ShellTaskHost& GetShellTaskHost()
{
    static ShellTaskHost host;
    return host;
}

DialUpService& GetAppDialUp() { return *GetRasMgr(); }

void StartAppServices(wxEvtHandler* uiTarget)
{
    InstallContentServices();
    // Stored messages are re-indexed and copied by the same parser as incoming ones.
    InstallBodyLineParser();
    // The task manager's server properties come from the server lists.
    InstallServerLists();
    // A news server added to the lists enters the default folder properties' plan.
    SetNewsPlanServices(&GetDefaultNewsPlanServices());
    // A message sent without its settings line: the user is told once per message.
    SetMsgPropsNotFoundTip([] { ShowTip(20532); });
    // A folder marked read as a whole takes the new-mail alert with it.
    SetNewMailAlertClearer([] { ClearNewMailIndicator(false); });
    NewsServerMgrX::Init();
    TaskMgr::Get()->SetHost(&GetShellTaskHost());
    TaskMgr::Get()->SetDialUp(&GetAppDialUp());
    // The first task's status shows in the main window's status bar.
    if (auto* frame = dynamic_cast<PelboMainWinX*>(uiTarget)) {
        TaskMgr::Get()->SetStatusBar(frame->GetPelboStatusBar());
        frame->SetOnlineText(GetShellTaskHost().GetOnlineStatusText());
    }
    StartTaskMgr(uiTarget);
    if (!appservices::g_filtering) {
        wxEvtHandler::AddFilter(&appservices::g_changeFilter);
        appservices::g_filtering = true;
    }
}

void StopAppServices()
{
    StopTaskMgr();
    SetNewsPlanServices(nullptr);
    UninstallSchemeServices();
    SetMsgPropsNotFoundTip(nullptr);
    SetNewMailAlertClearer(nullptr);
    TaskMgr::Get()->SetHost(nullptr);
    TaskMgr::Get()->SetDialUp(nullptr);
    TaskMgr::Get()->SetStatusBar(nullptr);
    if (appservices::g_filtering) {
        wxEvtHandler::RemoveFilter(&appservices::g_changeFilter);
        appservices::g_filtering = false;
    }
}
