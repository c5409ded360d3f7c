// The task monitor over the running task manager: opened from the Window menu and
// the task error window, one at a time unless Shift asks for another; its three panes
// over the task list and the two logs, filled by real header retrievals against
// INN's nnrpd; pausing, resuming, stopping, moving and dragging acting on the queue;
// a failing retrieval's error window; the columns and the window's state kept.
#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "browser/taskmon/TaskMonWin.h"
#include "sessions/HeadersTask.h"
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/ShellTaskHost.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/TaskErrorDlg.h"
#include "shell/frame/TaskMonitorAccess.h"
#include "store/PropsServices.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/articles/SortFixture.h"
#include "tests/browser/DeskFixture.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MDIWinClass.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace taskmonwintest {

using namespace sessiontest;

// The two arrays run in step: folder 0x51 carries kGroups[0], and so on. QueuePaused and the
// set-up use one index for both, so a folder added here needs a group at the same place.
constexpr FolderId kFolders[] = {0x51, 0x52, 0x53};
// Groups of the test server's default active file.
const char* const kGroups[] = {"local.test.group1", "local.test.group2", "local.test.group3"};

// Answers yes for any server id, so the live tests' retrievals don't depend on how a server is
// configured. TaskMonLiveTest installs it in SetUp and puts the former services back in TearDown.
class UsableServers : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t) override { return true; }
};

// Stands for the Shift key: the window code asks ShiftHeld instead of the keyboard. SetUp clears
// it, so a value left by one test doesn't reach the next.
bool g_shift = false;
bool ShiftHeld() { return g_shift; }

// Puts a real main window over the session fixture's task manager. Parameters and window blocks
// are set to known values before the frame exists, so that nothing saved earlier shapes the
// windows under test.
class TaskMonWinTest : public SessionFixture {
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, which then starts with the new home directory in place.
        SetHomeDirectory(testsupport::MakeTempDir("task-monitor") + "/");
        params.Set(PRM_Misc_DATFileLargeBlocks, 1);
        SessionFixture::SetUp();
        // The real task and error logs, and the shell's host: failures reach the
        // task error window.
        mgr->SetLogWriter(nullptr);
        mgr->SetHost(&m_host);
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The former text of both blocks is kept for TearDown, then emptied, so windows don't open
        // with a size or state saved elsewhere.
        for (const char* block : {"Windows", "WindowDefaults"}) {
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
            SetIniXmlBlock(block, "");
        }
        MDIWinClass::ForgetDefaults();
        // With empty texts the panes have no saved columns, since a column state is taken only
        // with its exact count of numbers, and the monitor has no last view to fall back on.
        for (ParamId id : {PRM_Browser_ActiveTaskCols, PRM_Browser_DoneTaskCols, PRM_Browser_ErrorsCols,
                           PRM_View_LastMonitorView, PRM_View_MonitorLayout})
            params.SetText(id, "");
        params.Set(PRM_View_MonitorLayoutMode, 0);
        // With auto-sizing off a saved column layout keeps its widths in a window of any width.
        // The test of the saved columns depends on this.
        params.Set(PRM_Browser_AutoSizeColumns, 0);
        params.Set(PRM_Online_LogErrors, 1);
        params.Set(PRM_Online_DoNonFatalErrorDialog, 1);
        params.Set(PRM_Online_DoFatalErrorDialog, 1);
        params.Set(PRM_Online_CloseErrorDialogOnRetry, 1);
        // These two give the count-down of 10 that the error window test expects to read.
        params.Set(PRM_Online_RetryMethod, 0);
        params.Set(PRM_Online_RetryFixedPeriod, 10);
        // Makes the stop command ask first; the queue test answers that box once with No and once
        // with Yes.
        params.Set(PRM_Confirm_StopTasks, 1);
        m_previousShift = TaskMonWinEvtHandler::SetShiftState(&ShiftHeld);
        g_shift = false;
        frame = new PelboMainWinX();
        frame->SetSize(0, 0, 1000, 700);
        frame->Enable();
        frame->Show();
        m_handler = std::make_unique<TaskMonWinEvtHandler>();
    }
    // The order matters: tasks end first, while their window and host still exist, then the frame
    // goes, then the handler, then the base fixture. The frame is null if SetUp ended before
    // creating it.
    void TearDown() override
    {
        if (TaskErrorDlg* dialog = TaskErrorDlg::Get())
            dialog->Hide();
        // Paused tasks would stay in the queue, so after the cancel they are resumed (the false
        // argument) and events are pumped until none is pending, for at most 10 seconds.
        if (mgr && mgr->HasPendingTasks()) {
            mgr->Cancel(0, false);
            mgr->PauseResume(0, false);
            tasktest::PumpUntil([&] { return !mgr->HasPendingTasks(); }, 10000);
        }
        if (frame)
            frame->Destroy();
        // wxWidgets only marks a top-level window for deletion in Destroy and deletes it in idle
        // time. Running that now ends the frame before the handler is reset.
        wxTheApp->ProcessIdle();
        m_handler.reset();
        TaskMonWinEvtHandler::SetShiftState(m_previousShift);
        SessionFixture::TearDown();
        // Comes after the windows are gone, so nothing they save on closing stays in the blocks. A
        // block that had no value is written back as empty text.
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        MDIWinClass::ForgetDefaults();
    }

    // Sends the command straight to the frame, as a global command. ProcessEvent returns when the
    // handlers have run, so the caller can check the result on its next line.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessEvent(event);
    }
    // A command given while the window's list has the keyboard: it climbs from there.
    static void CommandIn(wxWindow* window, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    }
    // Asks the same update handlers that grey the menu items. A new wxUpdateUIEvent starts as not
    // enabled, so true means that some handler enabled the command.
    static bool Enabled(wxWindow* window, int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    // Null when no monitor is open. With two open the Shift test expects the later one here, and
    // the earlier one again once that is destroyed.
    TaskMonWin* Monitor() const { return dynamic_cast<TaskMonWin*>(FindTaskMonitor()); }
    // Opens the monitor by its menu command and gives the client a set size, so that rows and
    // columns don't depend on the space the frame leaves. Returns null if no window came up;
    // callers assert on it.
    TaskMonWin* OpenMonitor()
    {
        Command(CM_WINDOWTASKMON);
        TaskMonWin* window = Monitor();
        if (window) {
            window->GetTaskClient()->SetSize(0, 0, 960, 600);
            window->GetTaskClient()->DoLayout();
        }
        return window;
    }
    // The task ids in row order, as the list document holds them, not as the tasks were queued.
    // Also empty while there is no document.
    std::vector<uint32_t> QueueIds()
    {
        std::vector<uint32_t> ids;
        if (TaskMgrDoc* doc = TaskMgrDoc::Get())
            for (int32_t row = 0; row < doc->GetRowCount(); ++row)
                ids.push_back(doc->GetRow(row).id);
        return ids;
    }
    // The current row is set first and the marks are rebuilt afterwards, so exactly the given rows
    // are selected whatever moving the row did. For {2, 5} row 2 is current and both are marked.
    // The rows must not be empty, since the first is read unchecked.
    static void Select(TaskMonPane* pane, std::initializer_list<int> rows)
    {
        pane->GetList()->SetCurrentRow(*rows.begin(), false);
        pane->selection.ClearAll();
        for (int row : rows)
            pane->selection.Set(row);
        pane->GetList()->Refresh();
    }

    // Not deleted by the fixture: wxWidgets owns the window, and TearDown ends it with Destroy.
    PelboMainWinX* frame = nullptr;

private:
    testsupport::ScopedProgramPaths m_paths;
    // The task manager is given this member's address, so it has to live through TearDown, while
    // the last tasks end.
    ShellTaskHost m_host;
    std::unique_ptr<TaskMonWinEvtHandler> m_handler;
    TaskMonWinEvtHandler::ShiftState m_previousShift = nullptr;
    // Block name and former text; no text means that the block did not exist.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
};

// Folders of newsgroups on nnrpd whose header retrievals are the tasks.
class TaskMonLiveTest : public TaskMonWinTest {
protected:
    void SetUp() override
    {
        TaskMonWinTest::SetUp();
        // GTEST_FAIL returns from SetUp here. m_installed is then still false, and TearDown skips
        // the steps that would undo what was never set up.
        if (!sockettest::NnrpdServer::IsInstalled())
            GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
        m_installed = true;
        browsertest::DestroyDeskMgr();
        sortfixture::ResetFolderMgrWith(std::vector<FolderId>(std::begin(kFolders), std::end(kFolders)));
        m_previousUsable = SetNewsServerServices(&m_usable);
        m_previousServices = SetHeadersTaskServices(newsfoldertest::RealBufferServices());
        // Each view holds its folder's article list open while tasks may run, and the list is
        // planned on server 1 with the group of the same index.
        for (size_t i = 0; i < std::size(kFolders); ++i) {
            m_holders.push_back(std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolders[i]), true, false));
            newsfoldertest::PlanGroupOnServer1(*m_holders.back()->GetArticleList(), kGroups[i], false);
        }
        nnrpd.Start();
        for (size_t i = 0; i < std::size(kGroups); ++i)
            nnrpd.StoreArticles(kGroups[i], {{1, Article(kGroups[i], 1)}, {2, Article(kGroups[i], 2)}});
        SetServer(SK_NNTP, TestServer{Loopback(nnrpd.Port()), {}});
    }
    // The base TearDown comes first because it cancels the tasks and waits for them; until then
    // they may still use the article lists and services. After that the lists go before the
    // services they were opened with.
    void TearDown() override
    {
        TaskMonWinTest::TearDown();
        if (!m_installed)
            return;
        m_holders.clear();
        SetHeadersTaskServices(m_previousServices);
        SetNewsServerServices(m_previousUsable);
        browsertest::DestroyDeskMgr();
        sortfixture::ResetFolderMgr();
    }
    static std::string Article(const char* group, int n)
    {
        // Articles 1 and 2 exist in each of the three groups, so the Message-ID joins number and
        // group to keep all six apart. The empty line ends the headers, and the one body line
        // agrees with Lines: 1.
        return Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\nNewsgroups: %s\n"
                      "Subject: article %d\nDate: Fri, 01 Jan 2010 10:00:00 +0000\nMessage-ID: <%d.%s@example.com>\n"
                      "Lines: 1\n\nbody\n",
                      group, n, n, group);
    }
    // A header retrieval of the folder, queued paused: it waits in the list until
    // it is resumed.
    uint32_t QueuePaused(size_t folder)
    {
        auto* task = new HeadersTask(HeadersTask::OrderOf(kFolders[folder]), kFolders[folder], RK_NewHeaders, 0);
        // Paused before it is queued, so the task manager has no moment in which to start it.
        task->SetPaused(true);
        // The id is read before the task is handed over; from QueueTask on the pointer is the task
        // manager's and isn't used here again.
        const uint32_t id = task->GetId();
        mgr->QueueTask(task);
        return id;
    }

    sockettest::NnrpdServer nnrpd;

private:
    UsableServers m_usable;
    NewsServerServices* m_previousUsable = nullptr;
    HeadersTaskServices m_previousServices;
    std::vector<std::unique_ptr<ArticleListView>> m_holders;
    bool m_installed = false;
};

} // namespace taskmonwintest

using namespace taskmonwintest;

TEST_F(TaskMonWinTest, TheWindowMenuOpensOneMonitorAndShiftASecond)
{
    std::unique_ptr<wxMenu> windows(Resources::LoadMenu("MENU_WINDOW"));
    ASSERT_TRUE(windows && windows->FindItem(CM_WINDOWTASKMON));
    EXPECT_TRUE(Enabled(frame, CM_WINDOWTASKMON));

    frame->SetOnlineFlag(true);
    TaskMonWin* monitor = OpenMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(TaskMonWinCount(), 1);
    EXPECT_EQ(frame->GetDocHost()->GetActiveChild(), monitor);
    EXPECT_EQ(monitor->GetTitle(), "Task Monitor");
    EXPECT_EQ(monitor->GetToolbarId(), TaskMonWin::kToolbar);
    EXPECT_FALSE(frame->GetPelboStatusBar()->GetOnlineGauge()->IsHighlighted()) << "seen in the monitor";
    // Its menus: View, Action, Task, Options, Help, and the Window menu of every bar.
    ASSERT_NE(monitor->GetDocMenuBar(), nullptr);
    EXPECT_EQ(monitor->GetDocMenuBar()->GetMenuCount(), 6u);
    EXPECT_NE(monitor->GetDocMenuBar()->FindItem(CMD_TASK_DOWN), nullptr);
    EXPECT_NE(monitor->GetDocMenuBar()->FindItem(CMD_SELECT_ERRORS), nullptr);

    Command(CM_WINDOWTASKMON);
    EXPECT_EQ(TaskMonWinCount(), 1) << "the open one comes forward";
    EXPECT_EQ(Monitor(), monitor);
    g_shift = true;
    Command(CM_WINDOWTASKMON);
    EXPECT_EQ(TaskMonWinCount(), 2) << "Shift opens another";
    TaskMonWin* second = Monitor();
    EXPECT_NE(second, monitor);
    g_shift = false;
    // Without Shift this command also brings an open monitor forward, so the count stays at 2.
    Command(CM_SHOWTASKMONITOR);
    EXPECT_EQ(TaskMonWinCount(), 2);
    // The count falls at once, without waiting for idle time as the frame's deletion does.
    second->Destroy();
    EXPECT_EQ(TaskMonWinCount(), 1);
    EXPECT_EQ(Monitor(), monitor);
}

TEST_F(TaskMonWinTest, PanesAreChosenByMenuAndTabAndTheirSpeedMenusByName)
{
    TaskMonWin* monitor = OpenMonitor();
    ASSERT_NE(monitor, nullptr);
    TaskMonWinClient* client = monitor->GetTaskClient();
    EXPECT_EQ(client->GetCurrentPane(), client->GetActivePane());
    CommandIn(client, CMD_SELECT_ERRORS);
    EXPECT_EQ(client->GetCurrentPane(), client->GetErrorsPane());
    wxUpdateUIEvent check(CMD_SELECT_ERRORS);
    client->ProcessWindowEvent(check);
    EXPECT_TRUE(check.GetChecked());
    CommandIn(client, CMD_TAB_DONE);
    EXPECT_EQ(client->GetCurrentPane(), client->GetDonePane());
    EXPECT_EQ(client->GetTabs()->GetLabel(2), "Failed tasks");

    std::vector<std::pair<TaskMonPane*, std::vector<int>>> shown;
    // Takes the place of the popup, which would wait for the user. It notes the pane and the
    // command ids, leaving out separators so that front() is the menu's first command.
    TaskMonPane::MenuRunner previous = TaskMonPane::SetMenuRunner([&](TaskMonPane* pane, wxMenu* menu, const wxPoint&) {
        std::vector<int> ids;
        for (wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator())
                ids.push_back(item->GetId());
        shown.emplace_back(pane, ids);
    });
    EXPECT_TRUE(client->GetActivePane()->OnRowAction(LIST_ACTION_RIGHT, 0, 0, wxPoint(10, 10)));
    EXPECT_TRUE(client->GetErrorsPane()->OnRowAction(LIST_ACTION_RIGHT, 0, 0, wxPoint(10, 10)));
    // Put back before the assertions: a failing ASSERT leaves the test at once, and the runner
    // refers to the local vector of shown menus.
    TaskMonPane::SetMenuRunner(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, client->GetActivePane());
    EXPECT_EQ(shown[0].second.front(), CMD_TASK_PAUSE);
    EXPECT_EQ(client->GetCurrentPane(), client->GetErrorsPane()) << "the menu's pane becomes current";
    EXPECT_EQ(shown[1].second.front(), CMD_SELECT_ACTIVE);

    // No rows selected: nothing to pause, stop or move.
    for (int id : {CMD_TASK_PAUSE, CMD_TASK_STOP, CMD_TASK_DOWN, CMD_PAUSE_ALL})
        EXPECT_FALSE(Enabled(client->GetActivePane()->GetList(), id)) << id;
}

TEST_F(TaskMonWinTest, TheStateAndASavedColumnLayoutComeBackExactly)
{
    TaskMonWin* monitor = OpenMonitor();
    ASSERT_NE(monitor, nullptr);
    TaskMonWinClient* client = monitor->GetTaskClient();
    ErrorsPane* errors = client->GetErrorsPane();
    // The user drags the first edge of the errors' columns.
    HeaderWin* header = errors->GetTaskHeader();
    // Three starts describe four columns, as the first one begins at the left edge.
    int starts[3];
    header->GetColumnPositions(starts);
    // MoveEdge works in pixels while the positions are in the header's units, hence the conversion
    // before 40 pixels are added.
    header->GetLayout().MoveEdge(1, header->UnitsToPixels(starts[0]) + 40);
    errors->OnColumnsResized();
    int32_t numbers[17];
    // Room for 17 numbers, so that one too many would be noticed. The 16 are two layouts of eight:
    // a saved flag, four widths and three shares of stretch columns. The first number is thus the
    // flag of the layout just dragged.
    EXPECT_EQ(GetParamIntList(PRM_Browser_ErrorsCols, numbers, 17), 16u);
    EXPECT_EQ(numbers[0], 1);
    // Read again after the resize was handled, so the later comparisons use the positions the pane
    // settled on.
    header->GetColumnPositions(starts);
    const std::vector<int> dragged(starts, starts + 3);

    // Auto-sizing off: another width changes none of the columns.
    client->SetSize(0, 0, 700, 500);
    client->DoLayout();
    header->GetColumnPositions(starts);
    EXPECT_EQ(std::vector<int>(starts, starts + 3), dragged);
    client->SetSize(0, 0, 990, 640);
    client->DoLayout();
    header->GetColumnPositions(starts);
    EXPECT_EQ(std::vector<int>(starts, starts + 3), dragged);

    // The saved state: zoomed on the errors pane.
    client->SetFocusAndZoom(errors, true);
    XmlElement element("Window");
    monitor->SaveState(element);
    // A prefix test: 1 for zoomed and 2 for the errors pane. The two row numbers that follow are
    // not checked here.
    EXPECT_EQ(element.GetAttr("State").rfind("1 2 ", 0), 0u) << element.GetAttr("State");
    monitor->Destroy();
    wxTheApp->ProcessIdle();

    // Restored from it: the same pane, zoomed, the same columns.
    MDIWinClass* kind = MDIWinClass::Find(kTaskMonWinKind);
    ASSERT_NE(kind, nullptr);
    auto* restored = dynamic_cast<TaskMonWin*>(kind->CreateWindow(&element, false, nullptr));
    ASSERT_NE(restored, nullptr);
    TaskMonWinClient* again = restored->GetTaskClient();
    EXPECT_EQ(again->GetCurrentPane(), again->GetErrorsPane());
    EXPECT_TRUE(again->IsZoomed());
    again->SetSize(0, 0, 800, 500);
    again->DoLayout();
    // The drag was made in the arrangement of three panes, and a pane shown alone has a layout of
    // its own. The zoom must therefore be left before the columns are compared.
    again->SetFocusAndZoom(again->GetErrorsPane(), false);
    again->GetErrorsPane()->GetTaskHeader()->GetColumnPositions(starts);
    EXPECT_EQ(std::vector<int>(starts, starts + 3), dragged);
    uitest::Pump(50);
    uitest::Screenshot(frame, "TaskMonWin-empty");
}

TEST_F(TaskMonLiveTest, RealTasksFillThePanesAndTheQueueFollowsTheCommands)
{
    TaskMonWin* monitor = OpenMonitor();
    ASSERT_NE(monitor, nullptr);
    TaskMonWinClient* client = monitor->GetTaskClient();
    ActiveTaskPane* active = client->GetActivePane();
    // Eight tasks over three folders, taken in turn: 0, 1, 2, 0, 1, 2, 0, 1.
    for (size_t i = 0; i < 8; ++i)
        QueuePaused(i % 3);
    ASSERT_TRUE(tasktest::PumpUntil([&] { return QueueIds().size() == 8u; }));
    // The list's order (the task manager places tasks by their order keys).
    const std::vector<uint32_t> ids = QueueIds();
    ASSERT_EQ(active->GetList()->GetRowCount(), 8);
    EXPECT_EQ(ActiveTaskPane::StateIcon(TaskMgrDoc::Get()->GetRow(0)), 2) << "paused, not running";
    const std::vector<std::string> cells = active->GetCellTexts(0);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].rfind("Get new headers", 0), 0u) << cells[0];

    // Rows 2 and 5 down: before row 7.
    Select(active, {2, 5});
    EXPECT_TRUE(Enabled(active->GetList(), CMD_TASK_DOWN));
    CommandIn(active->GetList(), CMD_TASK_DOWN);
    // Down aims one row past the row after the last selected one: 5 + 2 = 7. Tasks 2 and 5 are
    // taken out and put together before ids[7], which lands them in rows 5 and 6.
    std::vector<uint32_t> expected = {ids[0], ids[1], ids[3], ids[4], ids[6], ids[2], ids[5], ids[7]};
    ASSERT_TRUE(tasktest::PumpUntil([&] { return QueueIds() == expected; })) << testing::PrintToString(QueueIds());
    EXPECT_EQ(active->GetSelection().Count(), 2) << "the moved tasks stay selected";
    EXPECT_TRUE(active->GetSelection().Test(5) && active->GetSelection().Test(6));
    // To the top, then up from there stays.
    Select(active, {7});
    CommandIn(active->GetList(), CMD_TASK_TOP);
    expected = {ids[7], ids[0], ids[1], ids[3], ids[4], ids[6], ids[2], ids[5]};
    ASSERT_TRUE(tasktest::PumpUntil([&] { return QueueIds() == expected; }));

    // Dragged: rows 4 and 5 onto row 1 go before it.
    Select(active, {4, 5});
    ListBrowser* list = active->GetList();
    list->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == list; }));
    const int height = list->GetRowHeight();
    // The middle of a row, counted from the first visible one, so the point stays right in a
    // scrolled list.
    auto rowPoint = [&](int row) { return wxPoint(40, (row - list->GetTopRow()) * height + height / 2); };
    list->HandlePress(rowPoint(4), true, 0);
    // The press alone doesn't start a drag; a move of three row heights is far enough to count as
    // one.
    list->HandleMotion(rowPoint(4) + wxPoint(0, 3 * height), 0);
    ASSERT_TRUE(list->IsDragging());
    list->HandleMotion(rowPoint(1), 0);
    EXPECT_EQ(list->GetDropRow(), 1);
    list->HandleLeftRelease(rowPoint(1), 0);
    // Rows 4 and 5 held ids[4] and ids[6], and row 1 held ids[0]. Both now stand before ids[0], in
    // the order they had.
    expected = {ids[7], ids[4], ids[6], ids[0], ids[1], ids[3], ids[2], ids[5]};
    ASSERT_TRUE(tasktest::PumpUntil([&] { return QueueIds() == expected; })) << testing::PrintToString(QueueIds());

    uitest::Pump(50);
    uitest::Screenshot(frame, "TaskMonWin-queue");

    // Stop asks first; No leaves the task, Yes stops it.
    Select(active, {0});
    {
        uitest::BoxRecorder no(ID_RESULT_NO);
        CommandIn(active->GetList(), CMD_TASK_STOP);
        ASSERT_EQ(no.seen.size(), 1u);
        EXPECT_EQ(no.seen[0].textId, 11804u);
    }
    // There is no event to wait for when nothing should happen, so a stop gets 100 ms to show
    // itself before the count is checked.
    tasktest::PumpFor(100);
    EXPECT_EQ(QueueIds().size(), 8u);
    {
        uitest::BoxRecorder yes(ID_RESULT_YES);
        CommandIn(active->GetList(), CMD_TASK_STOP);
    }
    ASSERT_TRUE(tasktest::PumpUntil([&] { return QueueIds().size() == 7u; }));
    DoneTaskPane* done = client->GetDonePane();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return done->CountRows() == 1; }));
    EXPECT_EQ(done->GetCellTexts(0)[DoneTaskPane::COL_RESULT], "Cancelled");

    // A double click resumes one task, which runs against the server and finishes.
    const uint32_t first = QueueIds()[0];
    EXPECT_TRUE(active->OnRowAction(LIST_ACTION_DOUBLECLICK, 0, 0, wxPoint()));
    // Checks the first id as well as the count, so it is the double-clicked task that has left.
    ASSERT_TRUE(PumpWithIdleChecks([&] { return QueueIds().size() == 6u && QueueIds()[0] != first; }));
    ASSERT_TRUE(PumpWithIdleChecks([&] { return done->CountRows() == 2; }));
    EXPECT_EQ(done->GetCellTexts(0)[DoneTaskPane::COL_RESULT].rfind("Succeeded: ", 0), 0u) << "the newest first";

    // Pause and resume the selection, then every task through the global command.
    Select(active, {0, 1});
    CommandIn(active->GetList(), CMD_TASK_RESUME);
    // Two entries were there, one cancelled and one finished; the two resumed tasks make four.
    ASSERT_TRUE(PumpWithIdleChecks([&] { return done->CountRows() == 4; }));
    Command(CMD_RESUME_ALL);
    // The four tasks still queued finish too, giving one entry for each of the eight. Real
    // retrievals run here, hence the longer limit.
    ASSERT_TRUE(PumpWithIdleChecks([&] { return QueueIds().empty() && done->CountRows() == 8; }, 30000));
    EXPECT_EQ(done->GetList()->GetCurrentRow(), 0) << "the done pane stays on the newest entry";
}

TEST_F(TaskMonLiveTest, AFailingTaskShowsItsErrorWindowWhoseButtonsReachTheTaskManager)
{
    // The server refuses connections: the retrieval fails and is retried in 10 s.
    sockettest::LoopbackServer refusing;
    refusing.Refuse();
    // Replaces the nnrpd server from SetUp while no task is queued yet, so the retrieval meets
    // only the refusing one.
    SetServer(SK_NNTP, TestServer{Loopback(refusing.Port()), {}});
    const uint32_t task = QueuePaused(0);
    mgr->PauseResume(task, false);
    ASSERT_TRUE(PumpWithIdleChecks([] { return TaskErrorDlg::Get() != nullptr; }));
    TaskErrorDlg* dialog = TaskErrorDlg::Get();
    ASSERT_TRUE(dialog->GetCountdown().has_value());
    EXPECT_EQ(*dialog->GetCountdown(), 10);

    // Its Task Monitor button: the monitor with the failure in its errors pane.
    uitest::ClickIn(dialog, TaskErrorDlg::ID_TASK_MONITOR);
    TaskMonWin* monitor = Monitor();
    ASSERT_NE(monitor, nullptr);
    ErrorsPane* errors = monitor->GetTaskClient()->GetErrorsPane();
    ASSERT_TRUE(tasktest::PumpUntil([&] { return errors->CountRows() == 1; }));
    const std::vector<std::string> error = errors->GetCellTexts(0);
    ASSERT_EQ(error.size(), 4u);
    EXPECT_EQ(error[ErrorsPane::COL_TASK].rfind("Get new headers", 0), 0u) << error[ErrorsPane::COL_TASK];
    EXPECT_NE(error[ErrorsPane::COL_SERVER].find("Test server"), std::string::npos) << error[ErrorsPane::COL_SERVER];
    EXPECT_FALSE(error[ErrorsPane::COL_MESSAGE].empty());
    // A failed task that will be retried stays in the active list, so the same task is in both
    // panes.
    EXPECT_EQ(monitor->GetTaskClient()->GetActivePane()->CountRows(), 1);

    // Retry now: the task manager tries at once, the second failure comes to the top.
    uitest::ClickIn(dialog, TaskErrorDlg::ID_RETRY_NOW);
    ASSERT_TRUE(PumpWithIdleChecks([&] { return errors->CountRows() == 2; }));
    EXPECT_EQ(errors->GetList()->GetCurrentRow(), 0);
    // A further failure uses the window already open instead of adding a second one.
    ASSERT_EQ(TaskErrorDlg::Get(), dialog);
    ASSERT_TRUE(dialog->GetCountdown().has_value());

    // The count-down: 13866 at 0, closed five seconds later (CloseErrorDialogOnRetry).
    for (int second = *dialog->GetCountdown(); second > 0; --second)
        dialog->Tick();
    // Tick is called by hand, so the count-down reaches 0 without real seconds passing.
    EXPECT_EQ(WxToAnsi(dialog->FindControlOf<wxStaticText>(TaskErrorDlg::ID_COUNTDOWN)->GetLabelText()),
              Resources::GetString(13866));
    for (int i = 0; i < TaskErrorDlg::kCloseAfter; ++i)
        dialog->Tick();
    // The closed window is deleted in idle time; from here on the dialog pointer must not be used,
    // and the next window is fetched anew with Get().
    wxTheApp->ProcessIdle();
    EXPECT_EQ(TaskErrorDlg::Get(), nullptr);

    // Cancel all: the next failure's window ends every task.
    mgr->Retry(ChannelKey());
    ASSERT_TRUE(PumpWithIdleChecks([] { return TaskErrorDlg::Get() != nullptr; }));
    uitest::ClickIn(TaskErrorDlg::Get(), TaskErrorDlg::ID_CANCEL_ALL);
    ASSERT_TRUE(PumpWithIdleChecks([&] { return !mgr->HasPendingTasks(); }));
    DoneTaskPane* done = monitor->GetTaskClient()->GetDonePane();
    // Failed attempts add rows to the errors pane only. The one task makes one done entry, when it
    // ends.
    ASSERT_TRUE(tasktest::PumpUntil([&] { return done->CountRows() == 1; }));
    EXPECT_NE(done->GetCellTexts(0)[DoneTaskPane::COL_RESULT].find("Cancelled"), std::string::npos);
    uitest::Pump(50);
    uitest::Screenshot(frame, "TaskMonWin-errors");

    // Restored, the window shows the error it showed.
    ASSERT_GE(errors->CountRows(), 2);
    // Row 1 and not 0: a new failure puts the errors pane on row 0, so only the saved state can
    // bring a restored window to row 1.
    errors->GetList()->SetCurrentRow(1, false);
    XmlElement element("Window");
    monitor->SaveState(element);
    monitor->Destroy();
    wxTheApp->ProcessIdle();
    auto* restored =
        dynamic_cast<TaskMonWin*>(MDIWinClass::Find(kTaskMonWinKind)->CreateWindow(&element, false, nullptr));
    ASSERT_NE(restored, nullptr);
    ErrorsPane* again = restored->GetTaskClient()->GetErrorsPane();
    // Pumped rather than checked at once, since the row can be chosen only after the list has its
    // rows.
    EXPECT_TRUE(tasktest::PumpUntil([&] { return again->GetList()->GetCurrentRow() == 1; }));
}
