#include "base/ModalHook.h"
#include "base/WinChange.h"
#include "settings/Params.h"
#include "shell/app/AppServices.h"
#include "shell/app/ShellTaskHost.h"
#include "shell/frame/TaskErrorDlg.h"
#include "tasks/TaskMgr.h"
#include "tasks/dialup/RasMgrX.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

namespace {

// Runs the UI thread's share until the condition holds; false when it did not in time.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Log lines of a task as "taskbg" sends them.
void LogTaskErrors(const std::vector<std::pair<uint32_t, std::string>>& errors)
{
    std::thread([&] {
        for (const auto& [flags, text] : errors)
            TaskMgr::Get()->Log(flags, 7, 0, ChannelKey(), "[7]", "Get headers", "news.example.com", text, 0);
    }).join();
}

} // namespace

TEST(AppServices, TaskManagerRunsWithTheShellHostFromStartToStop)
{
    Resources::InitFrom({testsupport::BuildDir()}, "");
    SetParamBool(PRM_Online_DoFatalErrorDialog, true);
    SetParamBool(PRM_Online_DoNonFatalErrorDialog, false);
    TaskMgr* mgr = TaskMgr::Get();
    auto notice = [] {
        TaskErrorDlg* dialog = TaskErrorDlg::Get();
        if (!dialog)
            return std::string();
        std::string text;
        for (int id : {TaskErrorDlg::ID_MESSAGE, TaskErrorDlg::ID_TASK, TaskErrorDlg::ID_SERVER}) {
            std::string line = WxToAnsi(dialog->FindControl(id)->GetLabel());
            std::replace(line.begin(), line.end(), '\n', ' ');
            text += (text.empty() ? "" : "|") + line;
        }
        return text;
    };

    StartAppServices(wxTheApp);
    EXPECT_TRUE(mgr->IsRunning());
    EXPECT_EQ(mgr->GetHost(), &GetShellTaskHost());
    // The dial-up manager is the service; there is no dial-up here, so it says it
    // cannot be used.
    ASSERT_EQ(mgr->GetDialUp(), static_cast<DialUpService*>(GetRasMgr()));
    EXPECT_EQ(mgr->GetDialUp()->GetRasStatus(), 0);

    // A fatal error reaches the user's notice with its task and server; a non-fatal
    // one only when its notice is switched on; a quiet one never.
    LogTaskErrors({{TLF_ERRORLOG | TLF_NONFATAL, "Retrying"},
                   {TLF_ERRORLOG | TLF_QUIET, "Quiet"},
                   {TLF_ERRORLOG, "Connection refused"}});
    ASSERT_TRUE(PumpUntil([&] { return !notice().empty(); }));
    EXPECT_EQ(notice(), "Connection refused|Get headers|news.example.com");
    SetParamBool(PRM_Online_DoNonFatalErrorDialog, true);
    LogTaskErrors({{TLF_ERRORLOG | TLF_NONFATAL, "Retrying"}});
    ASSERT_TRUE(PumpUntil([&] { return notice() == "Retrying|Get headers|news.example.com"; }));

    // A scheduling pass reports the online state.
    mgr->RequestSchedule(true);
    EXPECT_TRUE(PumpUntil([] { return !GetShellTaskHost().GetOnlineStatusText().empty(); }));
    EXPECT_EQ(GetShellTaskHost().GetOnlineStatusText(), "Offline");

    StopAppServices();
    EXPECT_FALSE(mgr->IsRunning());
    EXPECT_EQ(mgr->GetHost(), nullptr);
    EXPECT_EQ(mgr->GetDialUp(), nullptr);
    LogTaskErrors({{TLF_ERRORLOG, "After the stop"}});
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(notice(), "Retrying|Get headers|news.example.com");

    if (TaskErrorDlg* dialog = TaskErrorDlg::Get())
        dialog->Hide();
    wxTheApp->ProcessIdle();
}

namespace {
struct ChangeRecorder : WinChange {
    void OnSettingChange(const char* section) override { settings.push_back(section ? section : "(null)"); }
    void OnSysColourChange() override { ++colours; }
    std::vector<std::string> settings;
    int colours = 0;
};
// Listeners live for the whole run.
ChangeRecorder g_changes;
} // namespace

TEST(AppServices, TheDesktopsChangeNoticeReachesTheListenersOnce)
{
    g_changes.settings.clear();  // the listener has heard the tests before this one
    g_changes.colours = 0;
    bool marked = false;
    auto onParams = [&](ParamsChangedEvent& event) {
        marked = marked || event.IsChanged(PRM_Notify_SystemSettings);
        event.Skip();
    };
    wxTheApp->Bind(PELBO_EVT_PARAMS_CHANGED, onParams);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    new wxPanel(new wxPanel(frame));
    auto notify = [&] {
        // As the toolkit sends it: to the top-level window, which hands it on to its
        // children.
        wxSysColourChangedEvent event;
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    };

    notify();  // before the start: nobody forwards it
    EXPECT_EQ(g_changes.colours, 0);

    StartAppServices(wxTheApp);
    notify();
    EXPECT_EQ(g_changes.settings, std::vector<std::string>{"(null)"});
    EXPECT_EQ(g_changes.colours, 1);
    PumpUntil([&] { return marked; }, 1000);
    EXPECT_TRUE(marked);
    StopAppServices();

    notify();
    EXPECT_EQ(g_changes.colours, 1);
    frame->Destroy();
    wxTheApp->Unbind(PELBO_EVT_PARAMS_CHANGED, onParams);
}

// The toolkit tells every top-level window of a change of the desktop's look; with
// several open the listeners still hear of it once.
TEST(AppServices, OneChangeWithSeveralWindowsIsForwardedOnce)
{
    auto* main = new wxFrame(nullptr, wxID_ANY, "main");
    auto* other = new wxFrame(nullptr, wxID_ANY, "other");
    wxTheApp->SetTopWindow(main);
    StartAppServices(wxTheApp);
    int before = g_changes.colours;
    size_t settingsBefore = g_changes.settings.size();
    for (wxWindow* window : {other, main}) {
        wxSysColourChangedEvent event;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(g_changes.colours, before + 1);
    EXPECT_EQ(g_changes.settings.size(), settingsBefore + 1);
    StopAppServices();
    wxTheApp->SetTopWindow(nullptr);
    other->Destroy();
    main->Destroy();
}

// The notice may come from an object that is no window at all (the application sends
// it on its own): it is a change of the desktop, forwarded like one.
TEST(AppServices, ANoticeFromAnObjectThatIsNoWindowIsForwarded)
{
    StartAppServices(wxTheApp);
    int before = g_changes.colours;
    wxSysColourChangedEvent event;
    event.SetEventObject(wxTheApp);
    wxTheApp->ProcessEvent(event);
    EXPECT_EQ(g_changes.colours, before + 1);
    StopAppServices();
}
