// The group-list update dialog over the real task manager: which servers it offers,
// what it remembers, and the tasks it queues.
#include "groups/GetGroups.h"
#include "groups/UpdateGroupsDirDlg.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/ModalHook.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskThread.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include <string>
#include <vector>

using namespace channeltest;
using namespace sessiontest;

namespace {

// Swaps the program's server list, group directory factory and message box hook for test ones and
// puts them back in TearDown. A test calls MakeServers to set up the list and Answer to script the
// dialog, then opens the dialog through ShowUpdateGroupsDirDlg and reads the results from boxes,
// dialogs, the parameters and the task manager.
class UpdateGroupsDirDlgTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        uitest::UseBuiltArchive();
        m_dir = testsupport::MakeTempDir("updategroups");
        SetHomeDirectory(m_dir + "/");
        // The group directory gets an index with one fixed server. SetFactory hands back the
        // factory it replaces, which TearDown needs.
        m_factory = GroupDirHolder::Instance().SetFactory([] {
            return std::make_unique<GroupDirData>([](ServerIndex& index) {
                index.Add(1, "Server 1", 0);
                index.BuildDirect();
            });
        });
        UnloadServerLists();
        // Kept because MakeServers replaces the whole list.
        NewsServerMgrX::CopyServers(m_savedServers);
    }
    void TearDown() override
    {
        // The order matters: tasks are cancelled first, then the wait lets go of the last use of
        // the group directory, then its thread stops. Only after that is the factory exchanged, so
        // no task still works with the test's directory.
        CancelAllTasks(true);
        EXPECT_TRUE(tasktest::PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
        TaskMgr::Get()->GetGroupDirThread().Stop();
        GroupDirHolder::Instance().SetFactory(m_factory);
        NewsServerMgrX::ReplaceServers(m_savedServers);
        UnloadServerLists();
        SetMessageBoxHook(m_previousHook);
        SessionFixture::TearDown();
    }
    // News servers numbered 1 … count, "Server n" at 127.0.0.1.
    void MakeServers(int count)
    {
        // Restarts the numbering, so that server i gets uid i. The tests rely on this when they
        // name servers by uid in task orders and in the list of left-out servers.
        params.Set(PRM_Uids_NextNntpServerUid, 1);
        NewsServers list;
        for (int i = 1; i <= count; ++i)
            EXPECT_EQ(list.AddServer("Server " + std::to_string(i), "127.0.0.1").GetUid(), uint32_t(i));
        NewsServerMgrX::ReplaceServers(list);
    }
    // Answers boxes with OK and runs fn on the dialog instead of showing it.
    void Answer(std::function<int(UpdateGroupsDirDlg&)> fn)
    {
        // Call this at most once in a test. A second call would store the first test hook as the
        // previous one, and TearDown would then leave a hook installed that points to a destroyed
        // fixture.
        m_previousHook = SetMessageBoxHook([this, fn](const MessageBoxRequest& request) {
            if (!request.IsModalRun()) {
                boxes.push_back(request.textId);
                return int(ID_RESULT_OK);
            }
            ++dialogs;
            // A parent of another type gives null: the test fails, but the run goes on and is
            // answered with Cancel instead of calling fn.
            auto* dialog = dynamic_cast<UpdateGroupsDirDlg*>(request.parent);
            EXPECT_NE(dialog, nullptr);
            EXPECT_EQ(request.dialogName, "DLG_UPDATEGROUPSDIR");
            // The picture is taken before fn runs, so it shows the dialog as it opened.
            if (getenv("PELBO_SCREENSHOT_DIR") && dialog) {
                dialog->Show();
                uitest::Pump(200);
                uitest::Screenshot(dialog, "DLG_UPDATEGROUPSDIR");
                dialog->Hide();
            }
            return dialog ? fn(*dialog) : int(ID_RESULT_CANCEL);
        });
    }
    static std::vector<int> States(const UpdateGroupsDirDlg& dialog)
    {
        std::vector<int> out;
        for (const auto& row : dialog.GetRows())
            out.push_back(row.state);
        return out;
    }
    static bool OkEnabled(UpdateGroupsDirDlg& dialog) { return dialog.FindControl(wxID_OK)->IsEnabled(); }

    // Text ids of the plain boxes in the order they came. Nothing clears it during a test, so a
    // later check also sees the earlier boxes.
    std::vector<uint32_t> boxes;
    int dialogs = 0;
    std::string m_dir;
    NewsServers m_savedServers;
    GroupDirHolder::Factory m_factory;
    MessageBoxHook m_previousHook;
    testsupport::ScopedProgramPaths m_paths;
};

TEST_F(UpdateGroupsDirDlgTest, WithoutAServerThatCanBeChosenOnlyATextIsShown)
{
    // The menu command reaches the dialog's opener.
    ASSERT_EQ(FindAppCommand(CM_UPDATEGROUPLISTS), &ShowUpdateGroupsDirDlg);
    // This must not run in this test, which the checks of dialogs against 0 show.
    Answer([](UpdateGroupsDirDlg&) { return int(ID_RESULT_CANCEL); });

    // No news server at all.
    NewsServerMgrX::ReplaceServers(NewsServers());
    ShowUpdateGroupsDirDlg();
    EXPECT_EQ(boxes, std::vector<uint32_t>{11843});
    EXPECT_EQ(dialogs, 0);

    // The one server's group-list task is running: a server that never answers.
    ScriptServer silent([&](int index, int fd) {
        // Reads and drops each line without replying, so the task stays busy waiting.
        std::string line;
        while (silent.ReadLine(index, fd, line)) {
        }
    });
    MakeServers(1);
    TestServer server;
    server.settings = Loopback(silent.Port());
    SetServer(SK_NNTP, server);
    QueueTask(new GetGroupsTask(ServerKey(SK_NNTP, 1), "Server 1", false, true, DateTime()));
    // Running means "taskbg" took the task and it reached the server; until then a
    // cancel cannot reach it, and a task that connects only after the server has gone
    // waits for a retry instead of ending.
    ASSERT_TRUE(tasktest::PumpUntil([&] { return silent.Connections() > 0; }, 10000));
    ShowUpdateGroupsDirDlg();
    // The first entry is from the call without servers, the second from this one: the only server
    // already has its task, so there is nothing to choose.
    EXPECT_EQ(boxes, (std::vector<uint32_t>{11843, 11843}));
    EXPECT_EQ(dialogs, 0);

    // The task ends while its server still listens.
    EXPECT_TRUE(CancelAllTasks(true));
    // The wait has to be here and not be left to TearDown, which runs after the local server
    // object is gone.
    EXPECT_TRUE(tasktest::PumpUntil([] { return !TaskMgr::Get()->IsQueued(GetGroupsTask::OrderOf(1)); }, 10000));
}

TEST_F(UpdateGroupsDirDlgTest, LeftOutServersStayOutAndAServerNeverAskedGetsTheWholeList)
{
    // Answers the few commands the fetch needs and 500 to anything else, so an unexpected command
    // gets a reply and still shows up in the recorded lines.
    ScriptServer news([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        while (news.ReadLine(index, fd, line)) {
            if (line == "MODE READER")
                sockettest::WriteText(fd, "200 reader\r\n");
            else if (line == "LIST")
                sockettest::WriteText(fd, "215 list\r\nalt.one 5 1 y\r\n.\r\n");
            else if (line == "QUIT")
                sockettest::WriteText(fd, "205 bye\r\n");
            else
                sockettest::WriteText(fd, "500 what?\r\n");
        }
    });
    MakeServers(7);
    TestServer server;
    server.settings = Loopback(news.Port());
    SetServer(SK_NNTP, server);
    // Row r shows uid r + 1, so uids 3 and 7 are the unchosen rows 2 and 6 below.
    params.SetText(PRM_Groups_NoUpdateServers, "3, 7");
    params.Set(PRM_Groups_UpdateMode, 1);
    params.Set(PRM_Groups_GetDescriptions, 0);

    Answer([&](UpdateGroupsDirDlg& dialog) {
        using D = UpdateGroupsDirDlg;
        EXPECT_EQ(States(dialog), (std::vector<int>{D::Chosen, D::Chosen, D::NotChosen, D::Chosen, D::Chosen,
                                                    D::Chosen, D::NotChosen}));
        auto* list = dialog.FindControlOf<FListCtrl>(D::ID_SERVERS);
        EXPECT_EQ(list->GetItemCount(), 7);
        EXPECT_EQ(list->GetCellText(0, 0), "Yes");
        EXPECT_EQ(list->GetCellText(2, 0), "");
        EXPECT_EQ(list->GetCellText(6, 1), "Server 7");
        EXPECT_EQ(list->GetCellText(0, 2), "-");  // never asked
        EXPECT_FALSE(dialog.GetCheck(D::ID_DESCRIPTIONS));

        // OK follows whether any server is chosen.
        dialog.SelectNone();
        EXPECT_FALSE(OkEnabled(dialog));
        // Selecting a row in the list is not the same as choosing its server. ToggleSelected turns
        // the choice round for the selected rows 1 and 4, which SelectNone had just cleared, so
        // both become chosen.
        list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.ToggleSelected();
        EXPECT_TRUE(OkEnabled(dialog));
        EXPECT_EQ(list->GetCellText(1, 0), "Yes");
        dialog.SelectAll();
        dialog.SetRowState(2, false);
        dialog.SetRowState(6, false);
        dialog.SetRowState(4, false);
        for (size_t row : {1u, 3u, 5u})
            dialog.SetRowState(row, false);  // only server 1 is asked
        // The hook stands in for the modal run and nobody presses OK, so the transfer that
        // wxWidgets makes on OK is called by hand.
        EXPECT_TRUE(dialog.TransferDataFromWindow());
        return int(ID_RESULT_OK);
    });
    ShowUpdateGroupsDirDlg();
    EXPECT_EQ(dialogs, 1);
    // Rows 1 to 6 were switched off, which are uids 2 to 7. The text is written anew from the
    // rows, without the space that the stored "3, 7" had.
    EXPECT_EQ(GetParamString(PRM_Groups_NoUpdateServers), "2,3,4,5,6,7");
    EXPECT_EQ(GetParamInt(PRM_Groups_UpdateMode), 1);
    EXPECT_TRUE(TaskMgr::Get()->IsQueued(GetGroupsTask::OrderOf(1)));
    EXPECT_FALSE(TaskMgr::Get()->IsQueued(GetGroupsTask::OrderOf(2)));
    // Server 1 was never asked: mode 1 still fetches its whole list.
    ASSERT_TRUE(tasktest::PumpUntil([] { return !TaskMgr::Get()->IsQueued(GetGroupsTask::OrderOf(1)); }, 15000));
    std::vector<std::string> commands;
    // Cuts the prefix up to and including ": " from each recorded line, so that the search for
    // LIST can compare whole commands.
    for (std::string line : news.Lines())
        commands.push_back(line.erase(0, line.find(": ") + 2));
    EXPECT_NE(std::find(commands.begin(), commands.end(), "LIST"), commands.end());
    for (const std::string& command : commands)
        EXPECT_EQ(command.find("NEWGROUPS"), std::string::npos) << command;
}

} // namespace
