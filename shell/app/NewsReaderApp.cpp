#include "shell/app/NewsReaderApp.h"

#include "articles/ArticleListAccess.h"
#include "articles/bodies/BodyTask.h"
#include "articles/bodies/RetrieveBodiesList.h"
#include "articles/ui/UpdateMgr.h"
#include "base/CommandLine.h"
#include "base/Format.h"
#include "base/Heap.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/ModulePath.h"
#include "platform/OsPath.h"
#include "platform/ProcessArgs.h"
#include "platform/TickCount.h"
#include "settings/DataDirectory.h"
#include "settings/Params.h"
#include "settings/ParamValues.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlNodeObj.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppEvents.h"
#include "shell/app/AppServices.h"
#include "shell/app/MailChecking.h"
#include "shell/app/ProductTexts.h"
#include "shell/app/ShellHooks.h"
#include "shell/app/SingleInstance.h"
#include "shell/diagnostics/CrashReport.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/HelpMgr.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/Notices.h"
#include "shell/frame/StatusBar.h"
#include "shell/integration/DefaultPrograms.h"
#include "shell/url/UrlMgr.h"
#include "store/FileTransaction.h"
#include "store/FolderMgr.h"
#include "store/FolderOpsServices.h"
#include "store/IniSave.h"
#include "store/SchemeMgr.h"
#include "tasks/TaskMgr.h"
#include "ui/ClickKeyOrder.h"
#include "ui/base/TimerTicks.h"
#include "ui/BroadcastWindows.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/WindowGroup.h"
#include "ui/dnd/DataObject.h"
#include "ui/dnd/DropTarget.h"
#include "ui/Idle.h"
#include "ui/KeyIndicator.h"
#include "ui/resources/ControlPanel.h"
#include "ui/settings/MoveDataQueryDlg.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/sysopt.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

wxDEFINE_EVENT(PELBO_EVT_EXCEPTION, ExceptionEvent);
wxDEFINE_EVENT(PELBO_EVT_EXIT_APP, ExitAppEvent);

namespace newsapp {

constexpr XErrorCode kCommandLineError = MakeXErrorCode(2, 179, 305);
constexpr XErrorCode kWriteTestError = MakeXErrorCode(2, 179, 1253);
constexpr XErrorCode kHandlerError = MakeXErrorCode(2, 179, 1383);
constexpr uint32_t kCannotWriteHomeMsg = 11302;
constexpr uint32_t kCloseWithTasksMsg = 11140;
constexpr uint32_t kStoreUpgradedMsg = 12174;
constexpr int kStoreUpgradedHelp = 20551;
constexpr int kCancelCommand = 20384;

std::thread::id g_uiThread;

bool Unattended() { return getenv("PELBO_UNATTENDED") != nullptr; }

// A terminating signal asks for the shut-down the end of a desktop session runs.
void OnTerminateSignal(int)
{
    NewsReaderApp::ExitApp();
}

} // namespace newsapp

// ---- plain pieces --------------------------------------------------------------

EventRing::EventRing(uint32_t tick)
{
    m_slots[0] = tick;
    m_index = 1;
}

void EventRing::Record(uint32_t timestamp)
{
    m_slots[m_index] = timestamp;
    m_index = (m_index + 1) % kSlots;
}

void EventRing::CopyTo(uint8_t out[kSlots * 4]) const
{
    for (size_t i = 0; i < kSlots; ++i)
        for (int b = 0; b < 4; ++b)
            out[i * 4 + b] = uint8_t(m_slots[i] >> (8 * b));
}

int HandleEscapeKey(wxWindow* focus)
{
    if (!focus)
        return -1;
    // Escape that closes an open menu is the menu's: handed to the focused window as
    // well, it would run that window's cancel command (the message list's gives the
    // keyboard to the folder pane, which then answers the next menu's commands).
    if (PelboMainWinX* frame = PelboMainWinX::Get(); frame && frame->IsMenuOpen())
        return -1;
    for (wxWindow* w = focus; w; w = w->GetParent()) {
        // dynamic_cast checks the type before it converts; wxDynamicCast converts first.
        if (auto* grid = dynamic_cast<wxGrid*>(w); grid && grid->IsCellEditControlShown())
            return -1;
        if (auto* complete = dynamic_cast<IAutoCompleteImpl*>(w); complete && complete->HidePopup())
            return 1;
        if (w->IsTopLevel())
            break;
    }
    // GTK closes an open drop-down list on Escape before the program sees the key.
    wxCommandEvent cancel(wxEVT_MENU, newsapp::kCancelCommand);
    cancel.SetEventObject(focus);
    return focus->GetEventHandler()->ProcessEvent(cancel) ? 1 : -1;
}

bool IsWin95ShellOrLater() { return true; }
bool IsWin2000OrLater() { return true; }
bool IsVistaOrLater() { return true; }
bool IsWin7OrLater() { return false; }

void CheckHomeWritable(const std::string& home)
{
    std::string path = home + "test.tmp";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0 && write(fd, "x", 1) == 1;
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
        unlink(path.c_str());
    }
    if (!ok)
        throw XError(newsapp::kWriteTestError, -1, FormatMsg(newsapp::kCannotWriteHomeMsg, home.c_str()));
}

void ShowStartupFailure(const std::string& text)
{
    MessageBoxFmt(nullptr, wxOK | wxICON_ERROR, "Pelbo", "%s", text.empty() ? "A fatal error has occurred." : text.c_str());
}

ExceptionEvent::ExceptionEvent(const wxEvent& failing, const std::string& text)
    : wxCommandEvent(PELBO_EVT_EXCEPTION, failing.GetId()), m_text(text), m_failingType(failing.GetEventType()),
      m_failingId(failing.GetId())
{
    SetEventObject(failing.GetEventObject());
}

namespace newsapp {
void ReportHandlerException(wxEvtHandler* handler, wxEvent& event, const std::exception& error)
{
    if (event.GetEventType() != PELBO_EVT_EXCEPTION) {
        ExceptionEvent report(event, ExceptionText(error));
        handler->ProcessEvent(report);
    } else {
        // The report itself failed: nothing is left to offer it to.
        ShowExceptionMessage(error);
    }
    event.Skip(false);
}
} // namespace newsapp

void CallGuarded(wxEvtHandler* handler, wxEvent& event, const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        newsapp::ReportHandlerException(handler, event, e);
    } catch (...) {
        newsapp::ReportHandlerException(handler, event, XError(newsapp::kHandlerError, -1, GetCurrentExceptionText()));
    }
}

ExitAppEvent::ExitAppEvent(const ExitOptions& options) : wxCommandEvent(PELBO_EVT_EXIT_APP), m_options(options) {}

void DispatchPendingMessages()
{
    wxLog::Suspend();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsYielding())
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
    wxLog::Resume();
}

bool ProcessAppEvent(wxEvent& event) { return wxTheApp && wxTheApp->ProcessEvent(event); }

void CloseSplashScreen()
{
    if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp))
        app->CloseSplash();
}

// ---- the application -----------------------------------------------------------

NewsReaderApp::NewsReaderApp() : m_ring(platform::GetTickCount())
{
    wxLog::EnableLogging(false);
    wxSystemOptions::SetOption("msw.window.no-clip-children", 1);
    newsapp::g_uiThread = std::this_thread::get_id();
    InstallCrashHandler();
    m_deferredShutDown.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShutDown(m_deferredOptions); });
}

NewsReaderApp::~NewsReaderApp() = default;

bool NewsReaderApp::OnInit()
{
    InstallShellHooks();
    InstallClickKeyOrder();
    InstallHelp();
    InstallMailChecking();
    InstallDefaultPrograms();
    InstallStartupNotices();
    // Broadcasts reach the main window's tree; until the main window exists the
    // application's top window stands for it.
    InstallBroadcastWalk([]() -> wxWindow* { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; });
    Bind(wxEVT_IDLE, &NewsReaderApp::OnIdle, this);
    InstallIniFileWriter();
    if (newsapp::Unattended())
        InstallUnattendedHooks();
    InstallTimerTicks();
    SetYieldHook([] {
        if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp))
            app->YieldIfNeeded();
    });
    SetSplashCloser(CloseSplashScreen);
    SetDropErrorReporter([](const std::exception& error) { ShowExceptionMessage(error); });
    RemoveStaleDragFolders();
    SetKeyIndicatorHook([](int which, bool on) {
        if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp); app && app->GetMainWindow())
            app->GetMainWindow()->SetIndicator(which, on);
    });

    // The operating-system flags are fixed for this platform; no taskbar message.
    if (!AcquireStartupMutex())
        return false;
    try {
        ParseArguments();
        const std::string own = platform::ProgramFile();
        std::string location;
        if (m_switchPresent[SW_Home]) {
            InstallationPaths registered = LookUpInstallation(m_switchValues[SW_Home]);
            if (ShouldChain(m_switchPresent[SW_Chain], registered.programFile, own,
                            !registered.programFile.empty() && access(registered.programFile.c_str(), F_OK) == 0)) {
                std::vector<std::string> words = ChainArguments(registered.programFile, m_args);
                std::vector<const char*> argv;
                for (const std::string& word : words)
                    argv.push_back(word.c_str());
                argv.push_back(nullptr);
                ReleaseStartupMutex();
                SetHandOverExitStatus(wxExecute(argv.data(), wxEXEC_ASYNC) != 0 ? 0 : 1);
                return false;
            }
            location = registered.iniFile.empty() ? m_switchValues[SW_Home] : registered.iniFile;
        } else if (m_args.size() > 1) {
            location = m_args[1];
        }
        m_pathsResult = InitProgramPaths(own, location.empty() ? nullptr : location.c_str());
        m_mutexFilePath = MutexFilePath();
        ReadCrashSettings();

        // The default-program switches: the first present one, by its client item.
        int op = -1;
        int item = -1;
        for (int sw : {SW_Reinstall, SW_HideIcons, SW_ShowIcons}) {
            if (m_switchPresent[sw]) {
                op = sw - SW_Reinstall;
                item = FindClientItem(m_switchValues[sw]);
                break;
            }
        }
        if (IsAnotherInstanceRunning()) {
            const std::string* url = m_switchPresent[SW_Url] ? &m_switchValues[SW_Url] : nullptr;
            SetHandOverExitStatus(HandOverToRunningInstance(url, op >= 0, item, op) ? 0 : 1);
            return false;
        }
        if (op >= 0) {
            ProcessHandedOverUrl(instance::kDefaultProgramOp, uint32_t(item) * 65536u + uint32_t(op));
            SetHandOverExitStatus(0);
            return false;
        }
        wxInitAllImageHandlers();
        CheckHomeWritable(HomePath());
        // The data directory may still move: nothing has opened a file in it yet. An
        // unattended run has nobody to answer; the offer comes back at the next start.
        if (!newsapp::Unattended())
            MoveDataQuery(IsVistaOrLater());
        // Only this instance uses the data directory now, and nothing writes there yet:
        // what whole-file writes of a killed run left goes.
        RemoveStaleTransactionFiles();
        std::string name = GetProductName(false, false);
        SetAppName(AnsiToWx(name));
        SetClassName(AnsiToWx(name));
        RunStartupStep(StartupStep::SplashScreen);
    } catch (const std::exception& e) {
        ShowStartupFailure(e.what());
        return false;
    }
    Bind(wxEVT_MENU, &NewsReaderApp::OnStartup, this, ID_STARTUP);
    Bind(wxEVT_MENU, &NewsReaderApp::OnExitCommand, this, ID_EXIT_APP);
    Bind(wxEVT_MENU, &NewsReaderApp::OnRequestExitCommand, this, ID_REQUEST_EXIT);
    Bind(PELBO_EVT_EXIT_APP, &NewsReaderApp::OnExitAppEvent, this);
    Bind(PELBO_EVT_EXCEPTION, &NewsReaderApp::OnExceptionEvent, this);
    Bind(wxEVT_MENU_OPEN, &NewsReaderApp::OnMenuOpen, this);
    Bind(wxEVT_MENU_CLOSE, &NewsReaderApp::OnMenuClose, this);
    Bind(wxEVT_QUERY_END_SESSION, &NewsReaderApp::OnQueryEndSession, this);
    Bind(wxEVT_END_SESSION, &NewsReaderApp::OnEndSession, this);
    BindAppCommands(this);
    BindAppEvents(this);
    // A retrieved binary that is to be shown arrives as the application's event.
    SetViewBinaryPoster(&PostViewBinaryEvent);
    SetSignalHandler(SIGTERM, newsapp::OnTerminateSignal);
    SetSignalHandler(SIGINT, newsapp::OnTerminateSignal);
    PostCommand(ID_STARTUP);
    return true;
}

void NewsReaderApp::ParseArguments()
{
    m_args = platform::ProcessArguments();
    ProgramSwitchTable switches = MakeProgramSwitchTable();
    std::vector<std::string> words = m_args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = int(words.size());
    if (argc > 0) {
        argc = ParseCommandLine(argc, argv.data(), switches.data(), SW_Count,
                                [](const char*, CommandLineError, const std::string& message) {
                                    // A user who started the program from a terminal sees
                                    // why it ended there too, on one line.
                                    std::string line = message;
                                    std::replace(line.begin(), line.end(), '\n', ' ');
                                    std::replace(line.begin(), line.end(), '\r', ' ');
                                    fprintf(stderr, "pelbo: %s\n", line.c_str());
                                    throw XError(newsapp::kCommandLineError, -1, message);
                                });
        // The arguments that are no switches take the place of the process's.
        std::vector<std::string> rest;
        for (int i = 0; i < argc; ++i)
            rest.push_back(argv[i]);
        m_args = rest;
    }
    m_switchValues.assign(SW_Count, std::string());
    m_switchPresent.assign(SW_Count, false);
    for (int i = 0; i < SW_Count; ++i) {
        m_switchPresent[i] = switches[i].seen;
        if (switches[i].value)
            m_switchValues[i] = switches[i].value;
    }
    // A file named by a relative path is one of this process's working directory,
    // which a running instance that takes the request over does not share.
    if (m_switchPresent[SW_Url]) {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        if (!error)
            m_switchValues[SW_Url] = AbsoluteNzbFileUrl(m_switchValues[SW_Url], platform::FromOsPath(here.string()));
    }
}

void NewsReaderApp::OnStartup(wxCommandEvent&)
{
    SetExitOnFrameDelete(false);
    StartLog::Open();
    bool started = false;
    try {
        started = RunStartupSequence();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        // A failure before the main window shows would leave a program nobody sees.
        started = m_placementRestored;
    }
    if (!started)
        ExitApp();
}

bool NewsReaderApp::RunStartupSequence()
{
    for (StartupStep step : {StartupStep::Charsets, StartupStep::Fonts, StartupStep::UrlManager,
                             StartupStep::MimeTypes, StartupStep::ServerLists, StartupStep::HtmlDisplay})
        RunStartupStep(step);

    // The folder list shows its folders' icons from their schemes, and new special
    // folders take the built-in schemes: the schemes load first.
    StartLog::Write("start-up: property schemes");
    InstallSchemeServices();
    StartLog::Write("start-up: folder manager");
    // The folder manager loads each folder's information through the article lists.
    InstallArticleLists();
    // UI operations on a folder whose new headers are being merged wait for it.
    InstallUpdateMgr();
    // The lists fetch bodies through the body retrieval task.
    InstallBodyRetrieval();
    FolderLoadResult folders = GetFolderMgr()->Load();
    if (folders != FOLDERS_LOADED && folders != FOLDERS_CONVERTED)
        return false;
    const bool upgraded = folders == FOLDERS_CONVERTED;

    for (StartupStep step : {StartupStep::Desks, StartupStep::ZoneModule, StartupStep::Outbox})
        RunStartupStep(step);

    StartLog::Write("start-up: main window");
    CreateGlobalCmdHandlers();
    m_mainWin = CreateMainWin();
    SetTopWindow(m_mainWin);
    SetBringForward([] {
        if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp); app && app->GetMainWin())
            app->GetMainWin()->BringForward();
    });

    RunStartupStep(StartupStep::AddressBookImport);
    RunStartupStep(StartupStep::AddressBookUpgrade);
    RunStartupStep(StartupStep::DialUp);
    StartLog::Write("start-up: task manager");
    StartAppServices(m_mainWin);

    if (!WriteMutexFile([](uint32_t wParam, uint32_t lParam) {
            // The socket's thread: the hand-over runs on the UI thread, in order.
            if (wxTheApp)
                wxTheApp->CallAfter([wParam, lParam] { ProcessHandedOverUrl(wParam, lParam); });
        }))
        StartLog::Write("the data directory's instance lock is held elsewhere");

    m_mainWin->RestorePlacement(1);
    CloseSplash();
    m_mainWin->Show();
    m_mainWin->Enable();
    SetExitOnFrameDelete(true);
    StartLog::Write("start-up: document windows");
    m_mainWin->GetDocHost()->RestoreWindows();
    m_placementRestored = true;
    StartLog::Write("main window shown");
    // The dialogs of the start-up (the set-up wizard first) belong in front of the
    // main window: the window manager must have it on the screen before they come.
    WaitUntilOnScreen(m_mainWin, 3000);

    bool windowShown = CheckCrashDumps();
    RunStartupStep(StartupStep::AutoAddressImport);
    int firstRun = RunStartupStep(StartupStep::FirstRun, 1);
    if ((firstRun & 3) == 0)
        return false;
    windowShown |= (firstRun & 4) != 0;
    if ((firstRun & 3) == 2)
        RunStartupStep(StartupStep::GettingGroups);
    int personas = RunStartupStep(StartupStep::Personas, 0);
    if (personas != 0 && personas != 2)
        return false;
    windowShown |= personas == 2;
    windowShown |= RunStartupStep(StartupStep::SpellingCheck) != 0;
    windowShown |= RunStartupStep(StartupStep::UpdateCheck) != 0;
    if (upgraded &&
        MessageBoxMsg(m_mainWin, wxYES_NO | wxICON_QUESTION, 0, newsapp::kStoreUpgradedMsg) == ID_RESULT_YES)
        ShowHelpTopic(newsapp::kStoreUpgradedHelp);
    if (!windowShown && !upgraded && RunStartupStep(StartupStep::ServiceOffer) == 0)
        RunStartupStep(StartupStep::StartupNotices);
    RunStartupStep(StartupStep::DefaultPrograms);
    RunStartupStep(StartupStep::MailChecking);
    if (m_switchPresent[SW_Url] && !m_switchValues[SW_Url].empty())
        OpenCommandLineUrl(m_switchValues[SW_Url]);
    RunStartupStep(StartupStep::PendingUrls);
    return true;
}

void NewsReaderApp::OnIdle(wxIdleEvent& event)
{
    if (RunIdleFunctors())
        event.RequestMore();
    event.Skip();
}

int NewsReaderApp::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A key goes to the window's key hook first, then to a key table (which gives a
    // command), and only when none takes it to the control as a key-down.
    if (type == wxEVT_CHAR_HOOK) {
        m_keyDispatched = true;
        return -1;
    }
    if (type == wxEVT_KEY_UP)
        m_keyDispatched = false;
    if (type != wxEVT_MENU && type != wxEVT_KEY_DOWN)
        return -1;
    m_ring.Record(uint32_t(event.GetTimestamp()));
    if (type == wxEVT_MENU) {
        // A chosen command ends the menu help, and what the last command said, in the
        // status bar.
        const bool fromKey = std::exchange(m_keyDispatched, false);
        if (m_mainWin && CommandEndsHint(event, fromKey))
            m_mainWin->ClearStatusHint();
        return -1;
    }
    m_keyDispatched = false;
    if (static_cast<wxKeyEvent&>(event).GetKeyCode() != WXK_ESCAPE)
        return -1;
    return HandleEscapeKey(wxWindow::FindFocus());
}

void NewsReaderApp::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const
{
    CallGuarded(handler, event, [&] { wxApp::HandleEvent(handler, func, event); });
}

// Handlers connected with Bind do not pass HandleEvent: both roads are guarded.
void NewsReaderApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
    CallGuarded(handler, event, [&] { wxApp::CallEventHandler(handler, functor, event); });
}

bool NewsReaderApp::OnExceptionInMainLoop()
{
    try {
        throw;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    } catch (...) {
        ShowErrorMessage(GetCurrentExceptionText());
    }
    return true;
}

void NewsReaderApp::OnExceptionEvent(wxCommandEvent& event)
{
    auto& report = static_cast<ExceptionEvent&>(event);
    ShowErrorMessage(report.GetText());
}

void NewsReaderApp::OnMenuOpen(wxMenuEvent& event)
{
    m_menuOpen = true;
    event.Skip();
}

void NewsReaderApp::OnMenuClose(wxMenuEvent& event)
{
    m_menuOpen = false;
    event.Skip();
}

bool NewsReaderApp::CanCloseMainWin() { return !m_mainWin || m_mainWin->CanClose(); }

void NewsReaderApp::RequestAppExit()
{
    if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp))
        app->RequestExit();
}

void NewsReaderApp::RequestExit()
{
    if (m_exiting)
        return;
    m_exiting = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_exiting};
    if (!CanCloseMainWin() || !MayExitNow())
        return;
    try {
        // Messages waiting in the out-box are offered for sending first: their tasks
        // are then among those the exit waits for.
        if (AskExitSend() == ID_RESULT_CANCEL)
            return;
        if (TaskMgr::Get()->HasPendingTasks()) {
            std::string text = FormatMsg(newsapp::kCloseWithTasksMsg, GetProductName(false, false).c_str());
            if (!ConfirmByParam(PRM_Confirm_CloseWithTasks, text, m_mainWin))
                return;
            CancelAllTasks(true);
        }
        ExitOptions options(false, GetParamBool(PRM_Purging_PurgeOnExit), false, 0, false, 0,
                            GetParamBool(PRM_Purging_CompressOnExit));
        int answer = AskExitQuestions(options);
        if (answer == ID_RESULT_NO) {
            options.PurgeOnExit = options.EmptyTrash = options.EmptyJunk = options.CompressOnExit = false;
        } else if (answer != ID_RESULT_YES) {
            return;
        }
        // The task manager lets the running work finish, then the exit proper runs.
        TaskMgr::Get()->SignalWhenTasksDone([options] { PostExitAppEvent(options); });
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        ShutDown(ExitOptions(true));
    }
}

void NewsReaderApp::OnRequestExitCommand(wxCommandEvent&) { RequestExit(); }

void NewsReaderApp::OnExitAppEvent(wxCommandEvent& event)
{
    const ExitOptions& options = static_cast<ExitAppEvent&>(event).GetOptions();
    if (m_exiting || !IsSafeToExit(false) || (m_mainWin && !m_mainWin->IsEnabled()) || options.Valid != 1)
        return;
    ShutDown(options);
}

void NewsReaderApp::ExitApp()
{
    if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp))
        app->PostCommand(ID_EXIT_APP);
}

void NewsReaderApp::OnExitCommand(wxCommandEvent&) { ShutDown(ExitOptions(true)); }

void NewsReaderApp::OnQueryEndSession(wxCloseEvent& event)
{
    if (event.CanVeto() && !CanCloseMainWin())
        event.Veto();
}

void NewsReaderApp::OnEndSession(wxCloseEvent&) { ShutDown(ExitOptions(true)); }

bool NewsReaderApp::IsSafeToExit(bool ownWindowActive) const
{
    if (ownWindowActive) {
        bool active = false;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* window = dynamic_cast<wxTopLevelWindow*>(top))
                active |= window->IsActive();
        if (!active)
            return false;
    }
    return !m_menuOpen && !wxWindow::GetCapture();
}

void NewsReaderApp::ShutDown(const ExitOptions& options)
{
    if (m_shutDown)
        return;
    // A signal or the session's end can come while a modal dialog runs: its loop and
    // perhaps the dialog itself live on the stack below, and the main window must not
    // be destroyed under them. The innermost dialog is cancelled (ending an outer one
    // would quit the inner loop instead) and the shut-down tried again once its loop
    // has returned, until the main loop runs.
    if (m_mainLoop && wxEventLoopBase::GetActive() != m_mainLoop) {
        for (auto* node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
            if (auto* dialog = dynamic_cast<wxDialog*>(node->GetData()); dialog && dialog->IsModal()) {
                dialog->EndModal(wxID_CANCEL);
                break;
            }
        m_deferredOptions = options;
        if (!m_deferredShutDown.IsRunning())
            m_deferredShutDown.StartOnce(50);
        return;
    }
    m_shutDown = true;
    // Every step runs whatever the one before it did: a failure is shown, and no
    // thread may outlive the loop.
    auto step = [](const char* name, const std::function<void()>& work) {
        StartLog::Write(std::string("shut-down: ") + name);
        try {
            work();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    };
    if (m_placementRestored && m_mainWin)
        step("main window placement", [this] { m_mainWin->SavePlacement(); });
    for (ShutdownStep s : {ShutdownStep::DdeServer, ShutdownStep::Spelling, ShutdownStep::TempFiles,
                           ShutdownStep::MailChecking})
        step(ShutdownStepName(s), [&] { RunShutdownStep(s, options); });
    if (options.PurgeOnExit)
        step("purge desks", [&] { RunShutdownStep(ShutdownStep::PurgeDesks, options); });
    if (options.EmptyTrash || options.EmptyJunk)
        step("empty Trash and Junk", [&] { RunShutdownStep(ShutdownStep::EmptyTrashAndJunk, options); });
    if (options.CompressOnExit)
        step("compress folders", [&] { RunShutdownStep(ShutdownStep::CompressFolders, options); });
    step("out-box", [&] { RunShutdownStep(ShutdownStep::Outbox, options); });
    step("folder manager", [] { GetFolderMgr()->Close(); });
    step("body retrieval", [] { UninstallBodyRetrieval(); });
    step("article lists", [] { UninstallArticleLists(); });
    step("search history", [&] { RunShutdownStep(ShutdownStep::SearchHistory, options); });
    step("zone module", [&] { RunShutdownStep(ShutdownStep::ZoneModule, options); });
    step("group search history", [&] { RunShutdownStep(ShutdownStep::GroupSearchHistory, options); });
    step("settings", [] { CommitParams(); });
    if (!options.Immediate)
        step("help", [&] { RunShutdownStep(ShutdownStep::Help, options); });
    step("task manager", [] { StopAppServices(); });
    step("start log", [] { StartLog::Close(); });
    step("MAPI", [&] { RunShutdownStep(ShutdownStep::Mapi, options); });
    step("dial-up", [&] { RunShutdownStep(ShutdownStep::DialUp, options); });
    {
        wxLogNull quiet;
        if (wxTheClipboard)
            wxTheClipboard->Flush();
    }
    if (m_mainWin) {
        m_mainWin->Destroy();
        m_mainWin = nullptr;
    }
    ExitMainLoop();
}

int NewsReaderApp::OnExit()
{
    DestroyGlobalCmdHandlers();
    try {
        ReleaseInstance();
    } catch (...) {
        (void)GetCurrentExceptionText();
    }
    ShutdownXmlLibrary();
    return wxApp::OnExit();
}

void NewsReaderApp::PostCommand(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(this);
    AddPendingEvent(event);
}

void NewsReaderApp::YieldIfNeeded() { Yield(true); }

void NewsReaderApp::CloseSplash() { CloseSplashWindow(); }
