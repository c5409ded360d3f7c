// From the news servers to subscribed folders: the group lists of two nnrpd servers
// are retrieved, the group directory window opens through its command, a search
// finds three groups, subscribing makes three newsgroup folders on the newsgroups
// desk and queues their headers, and the names are then shown as subscribed. A
// group that only a switched-off server carries asks to switch it on.
#include "groups/GetGroups.h"
#include "groups/GroupDirBrowser.h"
#include "groups/GroupDirData.h"
#include "groups/GroupDirWin.h"
#include "tests/browser/DeskFixture.h"
#include "tests/sessions/SessionTestSupport.h"

#include "articles/ArticleListAccess.h"
#include "base/ModalHook.h"
#include "browser/desks/AddGroups.h"
#include "browser/cabinet/DeskListBox.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/SchemeMgr.h"
#include "tasks/TaskMgr.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/tasks/SocketTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>

using namespace sessiontest;

namespace {

// The fixture swaps process-wide state for test values: the folder tree, the desks, the news
// servers and two hooks. SetUp saves each of these before replacing it, and TearDown puts them
// back, so a new override needs both halves.
class GroupDirE2ETest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        uitest::UseBuiltArchive();
        m_dir = testsupport::MakeTempDir("groupdir-e2e");
        SetHomeDirectory(m_dir + "/");
        for (ParamId id : {PRM_GroupDir_ExcludedServers, PRM_GroupDir_FocusItem, PRM_GroupDir_Cols,
                           PRM_GroupDir_Position, PRM_GroupDir_SearchExpn, PRM_Misc_DisabledTips})
            params.SetText(id, "");
        for (ParamId id : {PRM_GroupDir_ShowMode, PRM_GroupDir_Expand, PRM_GroupDir_ClearHistory,
                           PRM_GroupDir_HaveExpn, PRM_GroupDir_SaveExpn})
            params.Set(id, 0);
        params.Set(PRM_Groups_AddGetHeadersMode, GETHEADERS_NEW);
        SuppressTip(12188);
        // Both blocks are read before they are overwritten below. A block that did not exist stays
        // an empty optional, which TearDown writes back as an empty string.
        m_savedTree = GetIniXmlBlock("FolderTree");
        m_savedDesks = GetIniXmlBlock("Desks");
        SetIniXmlBlock("FolderTree", "");
        // Desk 2 is the newsgroups desk; Answer() ticks it by that number and the first test looks
        // for folder rows on it.
        SetIniXmlBlock("Desks", browsertest::DeskXml(1, "All Folders", 1, {}) +
                                    browsertest::DeskXml(2, "Newsgroups", 2, {}));
        // The managers go after the blocks were replaced, so the ones built next cannot bring
        // along folders or desks of an earlier test.
        browsertest::DestroyDeskMgr();
        browsertest::DestroyFolderMgr();
        GetFolderMgr()->MarkLoaded();
        g_schemeMgr.Destroy();
        UnloadServerLists();
        // This copy must come before ReplaceServers(), or TearDown would put the test's own
        // servers back.
        NewsServerMgrX::CopyServers(m_savedServers);
        // Numbering restarts at 1, so alpha becomes server 1 and beta server 2. The tests pass
        // these uids as plain numbers.
        params.Set(PRM_Uids_NextNntpServerUid, 1);
        NewsServers list;
        list.AddServer("alpha", "127.0.0.1");
        list.AddServer("beta", "127.0.0.1");
        NewsServerMgrX::ReplaceServers(list);
        // The hook only records the request, so no header task starts while it is set. Like the
        // message box hook it captures this, so both must be gone before the fixture is.
        m_previousQueue = SetQueueHeadersHook(
            [this](int mode, const std::vector<FolderId>& folders, int kind) { queued.push_back({mode, kind, folders}); });
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
    }
    static void CloseAllWindows()
    {
        // The list is asked again on each round, because closing a window takes it out of the
        // list.
        while (!GetGroupDirWinMgr()->GetWindows().empty())
            GetGroupDirWinMgr()->GetWindows().front()->CloseWindow();
        // wxWidgets deletes a closed top-level window later, from the event loop, so events are
        // pumped until the last one has really gone.
        uitest::PumpUntil([] { return wxTopLevelWindows.empty(); }, 5000);
    }
    void TearDown() override
    {
        CloseAllWindows();
        // The window manager is one of the module statics; the walk finds it by its type. It is
        // destroyed only after its windows have closed.
        for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
            if (auto* mgr = dynamic_cast<GModuleStatics<GroupDirWinMgr>*>(statics))
                mgr->Destroy();
        // The hooks come off after the windows are closed, so a question asked while closing still
        // reaches Answer() and opens no real dialog.
        SetMessageBoxHook(m_previousHook);
        SetQueueHeadersHook(m_previousQueue);
        CancelAllTasks(true);
        // Cancelled tasks and queued writes may still hold the directory. The thread is stopped
        // only once the use count is 0.
        EXPECT_TRUE(tasktest::PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
        TaskMgr::Get()->GetGroupDirThread().Stop();
        g_schemeMgr.Destroy();
        browsertest::DestroyDeskMgr();
        browsertest::DestroyFolderMgr();
        SetIniXmlBlock("FolderTree", m_savedTree.value_or(""));
        SetIniXmlBlock("Desks", m_savedDesks.value_or(""));
        NewsServerMgrX::ReplaceServers(m_savedServers);
        UnloadServerLists();
        SessionFixture::TearDown();
    }

    // Dialogs run their transfer steps; the one for several groups ticks the
    // newsgroups desk.
    int Answer(const MessageBoxRequest& request)
    {
        // Noted before any branch, so asked lists every box in the order it came up, whatever the
        // answer.
        asked.push_back(request.MessageId());
        // The question whether to switch a server on; every other box ends in OK or in what its
        // dialog's transfer decides.
        if (request.MessageId() == 11947)
            return int(ID_RESULT_YES);
        if (auto* dialog = dynamic_cast<AddGroupDlgBase*>(request.parent)) {
            dialog->TransferDataToWindow();
            // Not every one of these dialogs has a desk list, hence the null check.
            if (dialog->GetDeskList())
                dialog->GetDeskList()->SetChecked({2});
            // A dialog that refuses its own data is answered with Cancel, so no test goes on with
            // a failed transfer.
            return dialog->TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
        }
        return int(ID_RESULT_OK);
    }

    // Points server uid at a local port and runs a whole group list retrieval there. It returns
    // once nobody holds the directory, so a following retrieval does not overlap this one.
    void Retrieve(uint32_t uid, const char* name, uint16_t port)
    {
        TestServer server;
        server.settings = Loopback(port);
        SetServer(SK_NNTP, server, uid);
        EXPECT_EQ(Run(new GetGroupsTask(ServerKey(SK_NNTP, uid), name, false, false, DateTime())),
                  TaskBase::TR_SUCCEEDED);
        EXPECT_TRUE(tasktest::PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
    }
    // Makes the text of an INN active file: name, highest article, lowest article, posting flag.
    // High 0 below low 1 means an empty group, and y allows posting.
    static std::string Active(const std::vector<std::string>& names)
    {
        std::string text;
        for (const std::string& name : names)
            text += name + " 0000000000 0000000001 y\n";
        return text;
    }
    // Row counts mean something only when the first update is over and the view has caught up, so
    // this is called after opening and after each search.
    static bool WaitReady(GroupDirBaseWin& panel)
    {
        return uitest::PumpUntil([&] { return !panel.IsFirstUpdatePending() && panel.IsViewReady(); }, 10000);
    }

    struct Queued {
        int mode;
        int kind;
        std::vector<FolderId> folders;
    };
    // Stays empty in a test that puts the previous hook back.
    std::vector<Queued> queued;
    std::vector<long> asked;
    std::string m_dir;
    std::optional<std::string> m_savedTree, m_savedDesks;
    NewsServers m_savedServers;
    QueueHeadersFn m_previousQueue;
    MessageBoxHook m_previousHook;
    testsupport::ScopedProgramPaths m_paths;
};

TEST_F(GroupDirE2ETest, SearchSubscribeAndSwitchOnAServer)
{
    // GTEST_FAIL leaves the test at once, so a machine without nnrpd shows a failure and not a
    // skipped test.
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer first, second;
    sockettest::NnrpdServer::Options options;
    // alt.e2e.two is on both servers, so the six lines of the two lists make five different
    // groups.
    options.active = Active({"alt.e2e.one", "alt.e2e.two", "comp.other"});
    first.Start(options);
    options.active = Active({"alt.e2e.three", "alt.e2e.two", "rec.beta.only"});
    second.Start(options);
    Retrieve(1, "alpha", first.Port());
    Retrieve(2, "beta", second.Port());
    ASSERT_TRUE(tasktest::PumpUntil([&] { return testsupport::FileExists(m_dir + "/groupdir.dat"); }, 10000));

    // The menu command opens the window.
    GroupDirWinEvtHandler handler;
    wxCommandEvent open(wxEVT_MENU, GroupDirWinEvtHandler::CMD_OPEN);
    // The call does not name the handler: dispatch reaches it as a registered GlobalCmdEvtHandler,
    // so the object has to exist by now.
    ASSERT_TRUE(GlobalCmdEvtHandler::DispatchToAll(open));
    ASSERT_EQ(GetGroupDirWinMgr()->GetWindows().size(), 1u);
    GroupDirBaseWin& panel = *GetGroupDirWinMgr()->GetWindows().front()->GetPanel();
    ASSERT_TRUE(WaitReady(panel));
    EXPECT_EQ(panel.GetRowCount(), 5);

    // ChangeValue sends no text event, so the search starts only with the Search() call.
    panel.GetSearchBox()->ChangeValue("alt.e2e*");
    panel.Search();
    ASSERT_TRUE(WaitReady(panel));
    ASSERT_EQ(panel.GetRowCount(), 3);
    // FolderByName gives 0 for an unknown name. This proves that the folders found later come from
    // subscribing.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(GetFolderMgr()->FolderByName(panel.GetView().GetRow(row).name), 0u);

    GroupDirList* list = panel.GetBrowser()->GetList();
    list->SelectAll();
    panel.SubscribeButton();
    // With several groups selected the first box is 20542; the single group further down gets
    // 20541.
    EXPECT_EQ(asked.front(), 20542);
    // Three newsgroup folders on the newsgroups desk, each reading its group.
    const std::vector<std::string> names{"alt.e2e.one", "alt.e2e.three", "alt.e2e.two"};
    // Filled in the order of names, which is alphabetical, since the queued folder list is
    // compared element by element.
    std::vector<FolderId> made;
    for (const std::string& name : names) {
        const FolderId id = GetFolderMgr()->FolderByName(name);
        ASSERT_NE(id, 0u) << name;
        EXPECT_EQ(GetFolderMgr()->GetNewsgroup(id), name);
        EXPECT_GE(GetFolderRowOnDesk(2, id), 0) << name;
        made.push_back(id);
    }
    // One call carries all three folders; three calls with one folder each would fail here.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].mode, 5);
    EXPECT_EQ(queued[0].kind, 1);
    EXPECT_EQ(queued[0].folders, made);
    // Both servers are on, so nothing may ask to enable one.
    EXPECT_FALSE(std::count(asked.begin(), asked.end(), 11947));

    // Only beta carries rec.beta.only; beta is switched off: the run offers to
    // switch it on, and Yes does.
    NewsServerMgrX::SetEnabled(2, false);
    // Emptied so that front() below is the first box of the second run.
    asked.clear();
    // Without a star, rec still finds rec.beta.only, the one match among the five names.
    panel.GetSearchBox()->ChangeValue("rec");
    panel.Search();
    ASSERT_TRUE(WaitReady(panel));
    ASSERT_EQ(panel.GetRowCount(), 1);
    list->SetCurrentRow(0);
    panel.SubscribeButton();
    EXPECT_EQ(asked.front(), 20541);
    // Asked exactly once, though other boxes may come up in the same run.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 11947), 1);
    EXPECT_TRUE(NewsServerMgrX::IsEnabled(2));
    EXPECT_NE(GetFolderMgr()->FolderByName("rec.beta.only"), 0u);
}

// The header tasks queued for the new folders run against the servers that carry
// the groups (the groups hold no articles yet) and end.
TEST_F(GroupDirE2ETest, TheQueuedHeaderTasksRun)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    InstallArticleLists();
    // Header requests now make real tasks, and queued is no longer filled.
    SetQueueHeadersHook(m_previousQueue);  // the header tasks' own queueing
    sockettest::NnrpdServer first;
    sockettest::NnrpdServer::Options options;
    options.active = Active({"alt.run.one", "alt.run.two"});
    first.Start(options);
    Retrieve(1, "alpha", first.Port());
    ASSERT_TRUE(tasktest::PumpUntil([&] { return testsupport::FileExists(m_dir + "/groupdir.dat"); }, 10000));
    // Opens the window directly; the way through the command is covered by the test above.
    GetGroupDirWinMgr()->OpenWindow(true);
    GroupDirBaseWin& panel = *GetGroupDirWinMgr()->GetWindows().front()->GetPanel();
    ASSERT_TRUE(WaitReady(panel));
    ASSERT_EQ(panel.GetRowCount(), 2);
    panel.GetBrowser()->GetList()->SelectAll();
    panel.SubscribeButton();
    for (const char* name : {"alt.run.one", "alt.run.two"}) {
        const FolderId id = GetFolderMgr()->FolderByName(name);
        ASSERT_NE(id, 0u) << name;
        EXPECT_TRUE(GetFolderMgr()->IsNewsgroupFolder(id)) << name;
    }
    EXPECT_FALSE(std::count(asked.begin(), asked.end(), 11983));  // "no newsgroup folder"
    // One finished header task per folder in the task log.
    auto finished = [&] {
        size_t count = 0;
        // The log is read anew on each poll. A line counts when it holds the prefix shared by both
        // group names.
        for (const std::string& line : Lines("tasklog"))
            count += line.find("alt.run.") != std::string::npos;
        return count;
    };
    // The match is exact: a third line with the prefix would make the wait run out just as a
    // missing one would.
    EXPECT_TRUE(tasktest::PumpUntil([&] { return finished() == 2; }, 20000)) << finished();
    // The windows close before the article lists are uninstalled; TearDown then finds none left to
    // close.
    CloseAllWindows();
    UninstallArticleLists();
}

} // namespace
