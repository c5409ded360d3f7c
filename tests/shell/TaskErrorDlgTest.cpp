// The notice of a failed task: what it shows for an error that is retried and one
// that is not, the count-down and its closing, the buttons' effect on the task
// manager, and the online field's highlight when the notice is switched off.
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/TaskErrorDlg.h"
#include "shell/frame/TaskMonitorAccess.h"
#include "tasks/TaskBase.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace {

// The task monitor lives above the shell: this program has a window of its kind that
// stands in for it, so that the notice's button finds one to open.
MDIDocWindow* CreateMonitorStandIn(const wxPoint&, const wxSize&, bool, XmlElement*, bool, std::shared_ptr<void>);
MDIWinClass g_monitorKind(kTaskMonWinKind, CreateMonitorStandIn);

class MonitorStandIn : public NewsMDIChild {
public:
    MDIWinClass* GetMDIWinClass() const override { return &g_monitorKind; }
    void CreateClient() override { SetClient(new wxPanel(this)); }
};

MDIDocWindow* CreateMonitorStandIn(const wxPoint& position, const wxSize& size, bool maximised, XmlElement*, bool,
                                   std::shared_ptr<void>)
{
    auto* window = new MonitorStandIn();
    if (!window->Create(0, 0, nullptr, nullptr, nullptr, maximised, position, size)) {
        delete window;
        return nullptr;
    }
    return window;
}

class TaskErrorDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        for (ParamId id : {PRM_Online_DoNonFatalErrorDialog, PRM_Online_DoFatalErrorDialog,
                           PRM_Online_CloseErrorDialogOnRetry})
            m_saved.emplace_back(id, GetParamBool(id));
        SetParamBool(PRM_Online_DoNonFatalErrorDialog, true);
        SetParamBool(PRM_Online_DoFatalErrorDialog, true);
        SetParamBool(PRM_Online_CloseErrorDialogOnRetry, false);
        m_previous = SetTaskErrorActions({[this](const ChannelKey& key) { retried.push_back(key); },
                                          [this](uint32_t id) { cancelled.push_back(id); },
                                          [this] { return tasks; }});
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 300);
    }
    void TearDown() override
    {
        if (TaskErrorDlg* dialog = TaskErrorDlg::Get())
            dialog->Hide();
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        SetTaskErrorActions(m_previous);
        for (auto& [id, value] : m_saved)
            SetParamBool(id, value);
    }
    static TaskLogEntry Entry(bool retried, uint32_t delay)
    {
        TaskLogEntry entry;
        entry.flags = uint32_t(TLF_ERRORLOG) | (retried ? uint32_t(TLF_NONFATAL) : 0u);
        entry.time = 1700000000;
        entry.taskId = 42;
        entry.channel = ChannelKey(ServerKey(SK_NNTP, 3), 7);
        entry.taskName = "Get all newsgroups of news.example";
        entry.serverName = "news.example (127.0.0.1)";
        entry.text = "The connection to news.example failed: The server refused the connection";
        entry.extra = delay;
        return entry;
    }
    static std::string Text(TaskErrorDlg* dialog, int id)
    {
        auto* label = dialog->FindControlOf<wxStaticText>(id);
        if (!label)
            return "<none>";
        // Long texts are wrapped to the window's width.
        std::string text = WxToAnsi(label->GetLabelText());
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
    static void Click(TaskErrorDlg* dialog, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog->FindControl(id));
        dialog->ProcessWindowEvent(click);
    }
    static bool Enabled(TaskErrorDlg* dialog, int id) { return dialog->FindControl(id)->IsEnabled(); }

    std::vector<ChannelKey> retried;
    std::vector<uint32_t> cancelled;
    bool tasks = true;
    PelboMainWinX* m_frame = nullptr;

private:
    TaskErrorActions m_previous;
    std::vector<std::pair<ParamId, bool>> m_saved;
};

} // namespace

TEST_F(TaskErrorDlgTest, ARetriedErrorCountsDownAndClosesWhenAsked)
{
    ShowTaskError(Entry(true, 2));
    TaskErrorDlg* dialog = TaskErrorDlg::Get();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_MESSAGE), Entry(true, 2).text);
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_TASK), "Get all newsgroups of news.example");
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_SERVER), "news.example (127.0.0.1)");
    EXPECT_FALSE(Text(dialog, TaskErrorDlg::ID_TIME).empty());
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), "The task is retried in 2 seconds.");
    EXPECT_TRUE(Enabled(dialog, TaskErrorDlg::ID_RETRY_NOW));
    EXPECT_TRUE(Enabled(dialog, TaskErrorDlg::ID_CANCEL_TASK));
    EXPECT_TRUE(Enabled(dialog, TaskErrorDlg::ID_TASK_MONITOR));
    uitest::Screenshot(dialog, "DLG_TASKERROR");

    dialog->Tick();
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), "The task is retried in 1 second.");
    dialog->Tick();
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), "The task is being retried.");
    // Left open by default: five seconds after the retry the count-down just stops.
    for (int i = 0; i < TaskErrorDlg::kCloseAfter; ++i)
        dialog->Tick();
    EXPECT_FALSE(dialog->GetCountdown().has_value());
    EXPECT_EQ(TaskErrorDlg::Get(), dialog);

    // The next error reaches the same window; with its box ticked it goes by itself.
    ShowTaskError(Entry(true, 1));
    EXPECT_EQ(TaskErrorDlg::Get(), dialog);
    dialog->SetCheck(TaskErrorDlg::ID_CLOSE_ON_RETRY, true);
    for (int i = 0; i <= TaskErrorDlg::kCloseAfter; ++i)
        dialog->Tick();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(TaskErrorDlg::Get(), nullptr);
    EXPECT_TRUE(GetParamBool(PRM_Online_CloseErrorDialogOnRetry)) << "the box is kept";
    EXPECT_TRUE(retried.empty());
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(TaskErrorDlgTest, TheButtonsRetryAndCancelThroughTheTaskManager)
{
    ShowTaskError(Entry(true, 30));
    TaskErrorDlg* dialog = TaskErrorDlg::Get();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, TaskErrorDlg::ID_RETRY_NOW);
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0], ChannelKey(ServerKey(SK_NNTP, 3), 7));
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), "The task is being retried.");

    Click(dialog, TaskErrorDlg::ID_CANCEL_TASK);
    EXPECT_EQ(cancelled, std::vector<uint32_t>{42});
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), "Cancelled.");
    EXPECT_FALSE(Enabled(dialog, TaskErrorDlg::ID_RETRY_NOW));
    EXPECT_FALSE(Enabled(dialog, TaskErrorDlg::ID_CANCEL_TASK));
    Click(dialog, TaskErrorDlg::ID_CANCEL_ALL);
    EXPECT_EQ(cancelled, (std::vector<uint32_t>{42, 0}));

    // A task that gave up: nothing to retry or cancel, only the others.
    ShowTaskError(Entry(false, 0));
    EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), "The task is not retried.");
    EXPECT_FALSE(Enabled(dialog, TaskErrorDlg::ID_RETRY_NOW));
    EXPECT_FALSE(Enabled(dialog, TaskErrorDlg::ID_CANCEL_TASK));
    EXPECT_TRUE(Enabled(dialog, TaskErrorDlg::ID_CANCEL_ALL));
    tasks = false;
    dialog->UpdateButtons();
    EXPECT_FALSE(Enabled(dialog, TaskErrorDlg::ID_CANCEL_ALL));

    // Close hides and ends the window.
    Click(dialog, wxID_CANCEL);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(TaskErrorDlg::Get(), nullptr);
}

TEST_F(TaskErrorDlgTest, WithTheNoticeSwitchedOffTheOnlineFieldLightsUp)
{
    struct Case {
        bool retried;
        ParamId switchParam;
    } cases[] = {{true, PRM_Online_DoNonFatalErrorDialog}, {false, PRM_Online_DoFatalErrorDialog}};
    for (const Case& c : cases) {
        m_frame->SetOnlineFlag(false);
        SetParamBool(c.switchParam, false);
        ShowTaskError(Entry(c.retried, 5));
        EXPECT_EQ(TaskErrorDlg::Get(), nullptr) << c.retried;
        EXPECT_TRUE(m_frame->GetPelboStatusBar()->GetOnlineGauge()->IsHighlighted()) << c.retried;
        SetParamBool(c.switchParam, true);
        // Shown, the notice takes the highlight off.
        ShowTaskError(Entry(c.retried, 5));
        ASSERT_NE(TaskErrorDlg::Get(), nullptr);
        EXPECT_FALSE(m_frame->GetPelboStatusBar()->GetOnlineGauge()->IsHighlighted()) << c.retried;
        TaskErrorDlg::Get()->Hide();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(TaskErrorDlgTest, TheTaskMonitorButtonBringsTheOneMonitorForward)
{
    ShowTaskError(Entry(true, 30));
    TaskErrorDlg* dialog = TaskErrorDlg::Get();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(FindTaskMonitor(), nullptr);
    Click(dialog, TaskErrorDlg::ID_TASK_MONITOR);
    NewsMDIChild* monitor = FindTaskMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(IsTaskMonitorActive());
    EXPECT_EQ(TaskErrorDlg::Get(), dialog) << "the notice stays";

    // Again: the same monitor, never a second one.
    Click(dialog, TaskErrorDlg::ID_TASK_MONITOR);
    EXPECT_EQ(FindTaskMonitor(), monitor);
    EXPECT_EQ(m_frame->GetDocHost()->GetWindows().size(), 1u);

    // With a monitor in front, an error without the notice leaves the online field
    // alone: the user sees it there.
    SetParamBool(PRM_Online_DoNonFatalErrorDialog, false);
    dialog->Hide();
    wxTheApp->ProcessIdle();
    m_frame->SetOnlineFlag(false);
    ShowTaskError(Entry(true, 5));
    EXPECT_FALSE(m_frame->GetPelboStatusBar()->GetOnlineGauge()->IsHighlighted());
    for (NewsMDIChild* window : std::vector<NewsMDIChild*>(m_frame->GetDocHost()->GetWindows()))
        window->Destroy();
    ShowTaskError(Entry(true, 5));
    EXPECT_TRUE(m_frame->GetPelboStatusBar()->GetOnlineGauge()->IsHighlighted());
    wxTheApp->ProcessIdle();
}

// The notice follows the task it shows: a retry that succeeded and a cancelled task
// take it away; a task that gave up stops its count-down; other tasks leave it alone.
TEST_F(TaskErrorDlgTest, TheNoticeFollowsItsTask)
{
    struct Case {
        const char* what;
        bool retried;   // the error shown would be retried
        uint32_t endedTask;
        int result;
        bool stays;
        const char* countdown;  // what the count-down says afterwards, when it stays
    } cases[] = {
        {"the retry succeeded", true, 42, TaskBase::TR_SUCCEEDED, false, ""},
        {"the task was cancelled", true, 42, TaskBase::TR_CANCELLED, false, ""},
        {"a task that gave up was cancelled", false, 42, TaskBase::TR_CANCELLED, false, ""},
        {"the task gave up", true, 42, TaskBase::TR_FAILED, true, "The task is not retried."},
        {"another task succeeded", true, 43, TaskBase::TR_SUCCEEDED, true, "The task is retried in 10 seconds."},
        {"its error said no retry", false, 42, TaskBase::TR_FAILED, true, "The task is not retried."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowTaskError(Entry(c.retried, 10));
        TaskErrorDlg* dialog = TaskErrorDlg::Get();
        ASSERT_NE(dialog, nullptr);
        TaskEndedForErrorNotice(c.endedTask, c.result);
        wxTheApp->ProcessIdle();
        if (!c.stays) {
            EXPECT_EQ(TaskErrorDlg::Get(), nullptr);
            continue;
        }
        ASSERT_EQ(TaskErrorDlg::Get(), dialog);
        EXPECT_EQ(Text(dialog, TaskErrorDlg::ID_COUNTDOWN), c.countdown);
        EXPECT_EQ(Enabled(dialog, TaskErrorDlg::ID_RETRY_NOW), c.endedTask != 42 && c.retried);
        dialog->Hide();
        wxTheApp->ProcessIdle();
    }
}

// A modal dialog disables the program's other windows while it runs; the notice
// (there before it, or arriving while it runs) stays usable, and the dialog that waits
// for an answer stays in front of it.
TEST_F(TaskErrorDlgTest, TheNoticeWorksWhileAModalDialogRuns)
{
    for (bool noticeFirst : {true, false}) {
        SCOPED_TRACE(noticeFirst ? "the notice was there first" : "the notice came during the dialog");
        cancelled.clear();
        if (noticeFirst)
            ShowTaskError(Entry(true, 30));
        wxDialog question(m_frame, wxID_ANY, "A question");
        bool enabled = false;
        bool clicked = false;
        question.CallAfter([&] {
            if (!noticeFirst)
                ShowTaskError(Entry(true, 30));
            // The notice is enabled again from the dialog's own loop.
            question.CallAfter([&] {
                TaskErrorDlg* notice = TaskErrorDlg::Get();
                enabled = notice && notice->IsEnabled() && notice->IsShown();
                if (notice && Enabled(notice, TaskErrorDlg::ID_CANCEL_TASK)) {
                    Click(notice, TaskErrorDlg::ID_CANCEL_TASK);
                    clicked = true;
                }
                question.EndModal(wxID_OK);
            });
        });
        question.ShowModal();
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(cancelled, std::vector<uint32_t>{42});
        // The cancelled task leaves the list: the notice goes with it.
        TaskEndedForErrorNotice(42, TaskBase::TR_CANCELLED);
        wxTheApp->ProcessIdle();
        EXPECT_EQ(TaskErrorDlg::Get(), nullptr);
    }
}
