#include "shell/app/AppCommands.h"

#include "articles/ui/RepairWizard.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "shell/app/ComposeService.h"
#include "shell/app/MailChecking.h"
#include "shell/app/ProductTexts.h"
#include "shell/diagnostics/SplashScreen.h"
#include "shell/frame/Notices.h"
#include "shell/frame/StartLogDlg.h"
#include "shell/url/UrlMgr.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/WxText.h"
#include "ui/options/ConfigDlg.h"
#include "ui/resources/ControlPanel.h"
#include "ui/store/SchemeUi.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/event.h>

namespace appcmd {

enum {
    ID_HELP_CONTENTS = CM_HELPCONTENTS,
    ID_HELP_INDEX = CM_HELPINDEX,
    ID_HELP_SEARCH = CM_HELPSEARCH,
    ID_HELP_TOPIC_1 = CM_HELPGETTINGSTARTED,
    ID_HELP_TOPIC_2 = CM_HELPHOWTO,
    ID_HELP_TOPIC_3 = 10285,
    ID_SUPPORT_MAIL = CM_POSTSUPPORT,
    ID_BUG_REPORT = CM_BUGREPORT,
    ID_RESET_TIPS = CM_RESETTIPS,
    ID_DEBUG_MENU = CM_DEBUGMENU,
    ID_START_LOG = CM_STARTLOG,
    ID_START_LOG_SETTINGS = CM_LOGOPTIONS,
    ID_STOP_TASKS = CM_STOP,
    ID_ONLINE = CM_ONLINE,
    ID_DISCONNECT = CM_GOOFFLINE,
    ID_RETRY_TASKS = CM_RETRYTASKS,
    ID_EXIT = CM_EXIT,
    ID_REPAIR = CM_REPAIR,
    ID_SUPPORT_WEB = CM_HELPWEBCONTACT,
};
constexpr uint32_t kRepairTitle = 12554;
constexpr uint32_t kRepairPrompt = 12557;
constexpr uint32_t kRepairBusy = 12556;

// The folders to repair, picked from the folder manager's folders by name (the folder
// tree's chooser replaces this list once it exists); empty when none was picked.
std::vector<FolderId> ChooseFoldersToRepair()
{
    std::vector<std::pair<std::string, FolderId>> folders;
    FolderMgrX* mgr = GetFolderMgr();
    mgr->ForEachFolder([&](FolderId id) { folders.push_back({mgr->GetFolderDisplayInfo(id).name, id}); });
    std::sort(folders.begin(), folders.end());
    wxArrayString names;
    for (const auto& folder : folders)
        names.Add(AnsiToWx(folder.first));
    wxMultiChoiceDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                               AnsiToWx(Resources::GetString(kRepairPrompt)),
                               AnsiToWx(Resources::GetString(kRepairTitle)), names);
    std::vector<FolderId> chosen;
    if (RunModalThroughHook(&dialog, "DLG_CHOOSE_REPAIR_FOLDERS", 0, [&] { return dialog.ShowModal(); }) != wxID_OK)
        return chosen;
    for (int index : dialog.GetSelections())
        chosen.push_back(folders[size_t(index)].second);
    return chosen;
}

void Repair()
{
    if (TaskMgr::Get()->HasPendingTasks()) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kRepairBusy);
        return;
    }
    std::vector<FolderId> folders = ChooseFoldersToRepair();
    if (!folders.empty())
        RunRepairWizard(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, folders);
}
constexpr uint32_t kResetTipsQuestion = 11944;

void Enable(wxUpdateUIEvent& event) { event.Enable(true); }

void Run(wxEvtHandler* app, int id, void (*work)(), bool alwaysEnabled = true)
{
    app->Bind(wxEVT_MENU, [work](wxCommandEvent&) { work(); }, id);
    if (alwaysEnabled)
        app->Bind(wxEVT_UPDATE_UI, &Enable, id);
}

std::vector<std::unique_ptr<GlobalCmdEvtHandler>>& Handlers()
{
    static std::vector<std::unique_ptr<GlobalCmdEvtHandler>> handlers;
    return handlers;
}

std::vector<std::pair<int, GlobalCmdHandlerMaker>>& Makers()
{
    // The folder schemes' and the Options dialog's commands live below the shell,
    // which registers them in their places.
    static std::vector<std::pair<int, GlobalCmdHandlerMaker>> makers = {
        {2, []() -> GlobalCmdEvtHandler* { return new FolderSchemesCmdEvtHandler; }},
        {9, []() -> GlobalCmdEvtHandler* { return new ConfigCmdEvtHandler; }}};
    return makers;
}

} // namespace appcmd

void BindAppCommands(wxEvtHandler* app)
{
    using namespace appcmd;
    // Help: the contents, index and search pages, then topics by command id.
    app->Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelpTopic(-3); }, ID_HELP_CONTENTS);
    app->Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelpTopic(-2); }, ID_HELP_INDEX);
    app->Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelpTopic(-1); }, ID_HELP_SEARCH);
    for (int id : {ID_HELP_TOPIC_1, ID_HELP_TOPIC_2, ID_HELP_TOPIC_3})
        app->Bind(wxEVT_MENU, [](wxCommandEvent& e) { ShowHelpTopic(e.GetId()); }, id);
    // Without a help viewer there is nothing to show: the commands stay grey.
    for (int id : {ID_HELP_CONTENTS, ID_HELP_INDEX, ID_HELP_SEARCH, ID_HELP_TOPIC_1, ID_HELP_TOPIC_2, ID_HELP_TOPIC_3})
        app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasHelpTopicHook()); }, id);

    // Writing to support opens a message: grey until a composer is registered.
    Run(app, ID_SUPPORT_MAIL, [] { OpenNewMessageTo(true, kSupportAddress, ""); }, false);
    Run(app, ID_BUG_REPORT, [] { OpenNewMessageTo(false, kBetaNewsgroup, "BUG (build 1218): "); }, false);
    for (int id : {ID_SUPPORT_MAIL, ID_BUG_REPORT})
        app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(HasComposeService()); }, id);
    // The support web page opens through the URL manager, once it runs.
    Run(app, ID_SUPPORT_WEB, [] {
        try {
            UrlMgrX::Get().OpenUrl(kSupportWebPage, 0, 0, false);
        } catch (const std::exception& error) {
            ShowExceptionMessage(error);
        }
    }, false);
    app->Bind(wxEVT_UPDATE_UI,
              [](wxUpdateUIEvent& e) { e.Enable(UrlMgrX::IsInitialized() && UrlMgrX::Get().CanOpen(kSupportWebPage)); },
              ID_SUPPORT_WEB);
    // What's New: the page about this version, where a web page can be opened.
    Run(app, CM_HELPWHATSNEW, &ShowWhatsNew, false);
    app->Bind(wxEVT_UPDATE_UI,
              [](wxUpdateUIEvent& e) { e.Enable(UrlMgrX::IsInitialized() && UrlMgrX::Get().CanOpen(WhatsNewUrl())); },
              CM_HELPWHATSNEW);
    // The favourites: a folder this system does not have, so the command stays grey.
    Run(app, CM_WINDOWFAVORITES, [] {
        try {
            UrlMgrX::Get().OpenFavoritesFolder();
        } catch (const std::exception& error) {
            ShowExceptionMessage(error);
        }
    }, false);
    app->Bind(wxEVT_UPDATE_UI,
              [](wxUpdateUIEvent& e) { e.Enable(UrlMgrX::IsInitialized() && UrlMgrX::Get().HasFavorites()); },
              CM_WINDOWFAVORITES);
    Run(app, ID_RESET_TIPS, [] {
        if (MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT, 0, kResetTipsQuestion) ==
            ID_RESULT_YES) {
            SetParamString(PRM_Misc_DisabledTips, "");
            CommitParams();
        }
    });
    Run(app, ID_DEBUG_MENU, [] {
        SetParamBool(PRM_Debugging_EnableMenu, !GetParamBool(PRM_Debugging_EnableMenu));
        CommitParams();
    });
    Run(app, ID_START_LOG, [] { StartLog::Toggle(); }, false);
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
        e.Enable(true);
        e.Check(StartLog::IsOpen());
    }, ID_START_LOG);
    Run(app, ID_START_LOG_SETTINGS, [] { RunStartLogDlg(); });
    Run(app, ID_STOP_TASKS, [] {
        if (TaskMgr::Get()->HasPendingTasks())
            CancelAllTasks(false);
    }, false);
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(TaskMgr::Get()->HasPendingTasks()); },
              ID_STOP_TASKS);
    // Going online dials; without a usable dial-up (status 0) there is nothing to dial
    // and the item stays grey. Connections open by themselves when a task needs one.
    Run(app, ID_ONLINE, &ToggleDialUp, false);
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
        DialUpService* dialUp = TaskMgr::Get()->GetDialUp();
        const int status = dialUp ? dialUp->GetRasStatus() : 1;
        e.Enable(status != 0);
        e.Check(status == 2);
    }, ID_ONLINE);
    Run(app, ID_DISCONNECT, &GoOffline, false);
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(TaskMgr::Get()->IsConnected()); }, ID_DISCONNECT);
    Run(app, ID_RETRY_TASKS, [] { TaskMgr::Get()->Retry(ChannelKey()); }, false);
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(TaskMgr::Get()->HasRetryingChannels()); },
              ID_RETRY_TASKS);
    app->Bind(wxEVT_UPDATE_UI, &Enable, ID_EXIT);
    Run(app, ID_REPAIR, &Repair);
    Run(app, CM_HELPABOUT, [] { ShowAboutBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr); });
    BindMailCommands(app);
    // The commands of the folders above the shell.
    ForEachAppCommand([app](int id, AppCommandFn run) { Run(app, id, run); });
}

void CreateGlobalCmdHandlers()
{
    // In this order, so that the routing asks the last first: NZB, folder schemes,
    // composition, update, server options, browser, message views, bookmarks, options,
    // log window, address book, filter windows, printing, group directory, task
    // monitor, routing log. Each built subsystem registers its maker with its place.
    appcmd::Handlers().clear();
    auto makers = appcmd::Makers();
    std::stable_sort(makers.begin(), makers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, maker] : makers)
        appcmd::Handlers().emplace_back(maker());
}

void DestroyGlobalCmdHandlers()
{
    // Newest first, the reverse of their making.
    auto& handlers = appcmd::Handlers();
    while (!handlers.empty())
        handlers.pop_back();
}

void RegisterGlobalCmdHandlerMaker(int order, GlobalCmdHandlerMaker maker)
{
    appcmd::Makers().emplace_back(order, maker);
}
