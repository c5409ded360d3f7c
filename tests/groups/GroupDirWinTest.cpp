// The group directory window over a real directory file and the real view thread:
// the search history, failed searches, the default button's rules, second windows,
// the server list across a change of the news servers, the history switched off,
// and the group list's column layout.
#include "groups/GroupDirBrowser.h"
#include "groups/GroupDirData.h"
#include "groups/GroupDirView.h"
#include "groups/GroupDirWin.h"
#include "tests/browser/DeskFixture.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ModuleStatics.h"
#include "browser/cabinet/CabinetPane.h"
#include "browser/cabinet/DeskView.h"
#include "browser/desks/GroupDragDrop.h"
#include "shell/frame/MainWin.h"
#include "tests/browser/BrowseWinSupport.h"
#include "ui/MDIWinClass.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/IniFile.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace sessiontest;

namespace {

// Every window of the test's windows and the module object go at the end.
void DestroyWinMgr()
{
    // An entry that belongs to another module fails the cast and is passed over, so this does
    // nothing when no GroupDirWinMgr entry is registered.
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* mgr = dynamic_cast<GModuleStatics<GroupDirWinMgr>*>(statics))
            mgr->Destroy();
}

// The Shift state the window code reads through TestShift. It is global and a test that sets it
// leaves it set, so SetUp puts it back to false.
bool g_shift = false;
bool TestShift() { return g_shift; }

// SetUp saves and empties these, and TearDown writes them back. A test that changes a parameter
// outside this list has to restore it itself, as the desk drop test does with
// PRM_View_HideAllFoldersDesk.
const ParamId kSavedParams[] = {PRM_GroupDir_Position,       PRM_GroupDir_SaveExpn,  PRM_GroupDir_SearchExpn,
                                PRM_GroupDir_HaveExpn,       PRM_GroupDir_ClearHistory, PRM_GroupDir_ShowMode,
                                PRM_GroupDir_Expand,         PRM_GroupDir_ExcludedServers, PRM_GroupDir_FocusItem,
                                PRM_GroupDir_Cols,           PRM_GroupDir_MaxHistory, PRM_Browser_AutoSizeColumns,
                                PRM_Misc_DisabledTips,       PRM_Groups_AddGetHeadersMode};

// Each test gets its own home directory, a freshly written directory file, two news servers (alpha
// with uid 1, beta with uid 2) and a message box hook that records and answers. The window under
// test is real: its rows come from the file through the view's thread, so a test has to wait with
// WaitReady after whatever rebuilds them.
class GroupDirWinTest : public SessionFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the windows and settings made
        // here live entirely within it.
        SessionFixture::SetUp();
        uitest::UseBuiltArchive();
        m_dir = testsupport::MakeTempDir("groupdirwin");
        SetHomeDirectory(m_dir + "/");
        // All values are read before the first one is changed, and as text whatever their type, so
        // that TearDown can restore them with SetParamString alone.
        for (ParamId id : kSavedParams)
            m_saved[id] = GetParamString(id);
        m_savedBlock = GetIniXmlBlock("GroupDirSearchHistory");
        for (ParamId id : kSavedParams)
            SetParamString(id, "");
        // These are read as numbers or flags, so they get an explicit 0 after the emptying above.
        for (ParamId id : {PRM_GroupDir_SaveExpn, PRM_GroupDir_HaveExpn, PRM_GroupDir_ClearHistory,
                           PRM_GroupDir_ShowMode, PRM_GroupDir_Expand, PRM_Groups_AddGetHeadersMode})
            SetParamInt(id, 0);
        // The history test counts on this limit: twenty searches fill the history and the next one
        // pushes out the oldest.
        SetParamInt(PRM_GroupDir_MaxHistory, 20);
        SetParamInt(PRM_Browser_AutoSizeColumns, 1);
        // The new-servers question stays out of these tests.
        SuppressTip(12188);
        SetIniXmlBlock("GroupDirSearchHistory", "");
        UnloadServerLists();
        NewsServerMgrX::CopyServers(m_savedServers);
        // Restarts the uid count so that alpha becomes 1 and beta 2, the uids under which
        // Servers() and WriteDirectory() file their groups. The servers configured before were
        // copied just above, ahead of ReplaceServers.
        params.Set(PRM_Uids_NextNntpServerUid, 1);
        NewsServers list;
        list.AddServer("alpha", "127.0.0.1");
        list.AddServer("beta", "127.0.0.1");
        NewsServerMgrX::ReplaceServers(list);
        m_factory = GroupDirHolder::Instance().SetFactory([] { return std::make_unique<GroupDirData>(Servers); });
        // Has to be on disk before a window opens, because the window loads its groups from the
        // file. A later Write replaces these groups, which is how a test gets other contents: it
        // writes again before calling Open().
        WriteDirectory();
        // A manager kept from an earlier test would still have that test's history and search; the
        // next use makes a new one from the settings above.
        DestroyWinMgr();
        m_previousShift = SetGroupDirShiftState(&TestShift);
        g_shift = false;
        // Each box is recorded first and then answered from the answers map. An id without an
        // entry gets Cancel, so a test sees a question in asked without having to prepare for it.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.MessageId());
            texts.push_back(request.text);
            auto it = answers.find(request.MessageId());
            return it == answers.end() ? int(ID_RESULT_CANCEL) : it->second;
        });
    }
    void TearDown() override
    {
        // Windows go before the manager, and both before the hook is removed, so that a question
        // asked while closing still gets an answer.
        CloseAll();
        DestroyWinMgr();
        // The hook captured this fixture, so it must not outlive it.
        SetMessageBoxHook(m_previousHook);
        SetGroupDirShiftState(m_previousShift);
        // A closed window's view may hold the directory a little longer. The factory is put back
        // only once nobody uses the directory, so that one built by this test's factory is not
        // carried into the next test.
        EXPECT_TRUE(tasktest::PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
        GroupDirHolder::Instance().SetFactory(m_factory);
        NewsServerMgrX::ReplaceServers(m_savedServers);
        UnloadServerLists();
        for (const auto& [id, text] : m_saved)
            SetParamString(id, text);
        // A block that did not exist before comes back as an empty one.
        SetIniXmlBlock("GroupDirSearchHistory", m_savedBlock.value_or(""));
        SessionFixture::TearDown();
    }

    static void Servers(ServerIndex& index)
    {
        // 400 is when the server was last asked. The groups are written with 100 as first seen,
        // which is earlier, so none of them counts as new.
        index.Add(1, "alpha", 400);
        index.Add(2, "beta", 400);
        index.BuildDirect();
    }
    // Six groups: three on alpha, two on beta, one on both.
    void WriteDirectory()
    {
        // A local object, not the one GroupDirHolder shares: the groups can reach the window only
        // through the file.
        GroupDirData data(Servers);
        for (const char* name : {"alt.test", "alt.tests.more", "comp.lang.c"})
            data.MergeGroup(1, name, "on alpha", 100, false);
        for (const char* name : {"rec.music", "alt.music"})
            data.MergeGroup(2, name, "on beta", 100, false);
        // Merging one name under two uids gives a single group with two servers, so the seven
        // merges here make six rows.
        data.MergeGroup(1, "misc.both", "both", 100, false);
        data.MergeGroup(2, "misc.both", "both", 100, false);
        data.Write();
    }

    // Expects a new window. With one already open a test must set g_shift first, or that window
    // merely comes forward and the count check fails. The newest window stands at the front of the
    // list, and its first rows are in when this returns.
    GroupDirDlg* Open()
    {
        const size_t before = GetGroupDirWinMgr()->GetWindows().size();
        GroupDirWinMgr::Open();
        EXPECT_EQ(GetGroupDirWinMgr()->GetWindows().size(), before + 1);
        GroupDirDlg* dialog = GetGroupDirWinMgr()->GetWindows().front();
        EXPECT_TRUE(WaitReady(*dialog->GetPanel()));
        return dialog;
    }
    static bool WaitReady(GroupDirBaseWin& panel)
    {
        // Rows are built on the view's thread but installed on the UI thread, so waiting has to
        // pump messages. The first condition covers a window just opened, whose first update has
        // yet to come. False after ten seconds means the rows read next may be old ones, so
        // callers check the result.
        return uitest::PumpUntil([&] { return !panel.IsFirstUpdatePending() && panel.IsViewReady(); }, 10000);
    }
    // Applies a search and waits for its rows.
    static void SearchFor(GroupDirBaseWin& panel, const std::string& text)
    {
        // ChangeValue sends no text event, unlike SetValue; the search starts only with the call
        // to Search, which reads the box.
        panel.GetSearchBox()->ChangeValue(AnsiToWx(text));
        panel.Search();
        EXPECT_TRUE(WaitReady(panel)) << text;
    }
    // The folders First (0x10) and Second (0x11) at the top of the tree, on the desks given.
    static void FirstAndSecond(const std::string& desks)
    {
        // Both managers are dropped so that folders and desks of an earlier test do not mix with
        // the two made here. The desk manager goes before the folder manager, as in the clean-up
        // of the tests that call this.
        browsertest::DestroyDeskMgr();
        browsertest::DestroyFolderMgr();
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        browsertest::AddFolderRecord(folders, 0x10, "First");
        browsertest::AddFolderRecord(folders, 0x11, "Second");
        // The tree block writes folder ids in hexadecimal: 10 and 11 are the 0x10 and 0x11 added
        // above.
        SetIniXmlBlock("FolderTree", "<Folder><U>10</U></Folder><Folder><U>11</U></Folder>");
        SetIniXmlBlock("Desks", desks);
    }
    // The names in row order. With one row per server, a group on both servers, such as misc.both,
    // is listed twice.
    static std::vector<std::string> Rows(GroupDirBaseWin& panel)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < panel.GetRowCount(); ++i)
            rows.push_back(panel.GetView().GetRow(i).name);
        return rows;
    }
    // Oldest search first: a new one is appended at the end and the limit drops entries from the
    // front.
    static std::vector<std::string> History(GroupDirBaseWin& panel)
    {
        std::vector<std::string> items;
        wxComboBox* box = panel.GetSearchBox();
        for (unsigned i = 0; i < box->GetCount(); ++i)
            items.push_back(WxToAnsi(box->GetString(i)));
        return items;
    }
    void CloseAll()
    {
        // The loop ends because CloseWindow takes the window out of the list at once. Exists is
        // asked first, so that the list is not requested from a manager that is not there.
        while (groupdirModuleExists() && !GetGroupDirWinMgr()->GetWindows().empty())
            GetGroupDirWinMgr()->GetWindows().front()->CloseWindow();
        // Wx destroys a closed top-level window later, from the event loop, so the list of
        // top-level windows empties only while messages are pumped.
        uitest::PumpUntil([] { return wxTopLevelWindows.empty(); }, 5000);
    }
    static bool groupdirModuleExists()
    {
        for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
            if (auto* mgr = dynamic_cast<GModuleStatics<GroupDirWinMgr>*>(statics))
                return mgr->Exists();
        return false;
    }

    // Ids of the message boxes in the order they came, with the matching text in texts. Tests
    // clear asked before the step they check; that does not clear texts.
    std::vector<long> asked;
    std::vector<std::string> texts;
    // Message id to the result the hook returns for it.
    std::map<long, int> answers;
    std::string m_dir;
    std::map<ParamId, std::string> m_saved;
    // Has no value when the block did not exist before the test.
    std::optional<std::string> m_savedBlock;
    NewsServers m_savedServers;
    GroupDirHolder::Factory m_factory;
    ShiftStateFn m_previousShift = nullptr;
    MessageBoxHook m_previousHook;
    testsupport::ScopedProgramPaths m_paths;
};

TEST_F(GroupDirWinTest, TheWindowListsTheDirectoryAndItsSearchNarrowsIt)
{
    GroupDirDlg* dialog = Open();
    GroupDirBaseWin& panel = *dialog->GetPanel();
    EXPECT_EQ(Rows(panel), (std::vector<std::string>{"alt.music", "alt.test", "alt.tests.more", "comp.lang.c",
                                                     "misc.both", "rec.music"}));
    // The star may stand for nothing, so alt.test itself matches as well as alt.tests.more.
    SearchFor(panel, "alt.test*");
    EXPECT_EQ(Rows(panel), (std::vector<std::string>{"alt.test", "alt.tests.more"}));
    EXPECT_TRUE(panel.IsExpressionApplied());
    // The servers that take part: beta left out leaves alpha's groups.
    panel.Clear();
    ASSERT_TRUE(WaitReady(panel));
    EXPECT_EQ(panel.GetRowCount(), 6);
    // The argument is a position in the server list, not a uid: 1 is beta. Its own alt.music and
    // rec.music go, while misc.both stays because alpha carries it too.
    panel.ToggleServer(1);
    ASSERT_TRUE(WaitReady(panel));
    EXPECT_EQ(Rows(panel), (std::vector<std::string>{"alt.test", "alt.tests.more", "comp.lang.c", "misc.both"}));
}

// Before any group list was fetched (the set-up wizard's offer declined) the window
// says where the list comes from instead of "0 groups"; a search that finds nothing
// says so in its own words.
TEST_F(GroupDirWinTest, AnEmptyDirectorySaysHowToFetchTheList)
{
    // Replaces the six groups SetUp wrote with an empty directory; it has to happen before Open()
    // loads the file.
    GroupDirData(Servers).Write();
    GroupDirBaseWin& panel = *Open()->GetPanel();
    EXPECT_EQ(panel.GetRowCount(), 0);
    EXPECT_EQ(panel.GetControlText(GroupDirBaseWin::ID_STATUS), Resources::GetString(21381));
    // Checked apart from the comparison above, which would still hold if the text stopped naming
    // the command.
    EXPECT_NE(panel.GetControlText(GroupDirBaseWin::ID_STATUS).find("Update Lists"), std::string::npos);
    SearchFor(panel, "alt.*");
    EXPECT_EQ(panel.GetControlText(GroupDirBaseWin::ID_STATUS), FormatMsg(13649, 0));
}

TEST_F(GroupDirWinTest, TheHistoryKeepsTwentyAndARepeatedSearchAppendsNothing)
{
    GroupDirBaseWin& panel = *Open()->GetPanel();
    // w00 to w19 bring the history exactly to its limit of 20.
    for (int i = 0; i < 20; ++i)
        SearchFor(panel, Format("w%02d", i));
    ASSERT_EQ(History(panel).size(), 20u);
    SearchFor(panel, "w20");
    std::vector<std::string> items = History(panel);
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items.front(), "w01");
    EXPECT_EQ(items.back(), "w20");
    // Present already (ignoring case): entry 1 goes, nothing is appended.
    SearchFor(panel, "W05");
    // Room is made before the duplicate is looked for: the full history loses w01, then W05 is
    // found as w05 and not added, which leaves the 19 entries w02 to w20.
    items = History(panel);
    ASSERT_EQ(items.size(), 19u);
    EXPECT_EQ(items.front(), "w02");
    EXPECT_EQ(items.back(), "w20");
    EXPECT_TRUE(panel.IsHistoryChanged());
}

TEST_F(GroupDirWinTest, AFailedSearchIsReportedAndARefilterKeepsTheAppliedFilter)
{
    GroupDirBaseWin& panel = *Open()->GetPanel();
    SearchFor(panel, "music");
    ASSERT_EQ(Rows(panel), (std::vector<std::string>{"alt.music", "rec.music"}));
    asked.clear();
    // The parenthesis never closes, so the text cannot be compiled; the "%s" is there for the
    // check of the message text below.
    panel.GetSearchBox()->ChangeValue(AnsiToWx("(alt %s"));
    panel.Search();
    EXPECT_EQ(asked, std::vector<long>{11887});
    EXPECT_TRUE(panel.IsExpressionApplied());
    // A failed search leaves the last one that compiled in force, although the box now holds the
    // failed text.
    EXPECT_EQ(panel.GetAppliedText(), "music");
    // The parser's words are an argument: the "%s" typed is shown as it is.
    ASSERT_EQ(texts.size(), 1u);
    // "(null)" is what a formatter commonly prints for a missing string, as would happen if the
    // parser's words were used as the format itself.
    EXPECT_EQ(texts[0].find("(null)"), std::string::npos) << texts[0];
    // A refilter (one row per server) still filters with "music".
    panel.SetCheck(GroupDirBaseWin::ID_PER_SERVER, true);
    // Refilter takes the options from the window but the query from the applied search; the box
    // still contains "(alt %s".
    panel.Refilter();
    ASSERT_TRUE(WaitReady(panel));
    // Both music groups are on beta alone, so one row per server gives the same two rows.
    EXPECT_EQ(Rows(panel), (std::vector<std::string>{"alt.music", "rec.music"}));
}

TEST_F(GroupDirWinTest, EnterFollowsTheDefaultButton)
{
    GroupDirDlg* dialog = Open();
    GroupDirBaseWin& panel = *dialog->GetPanel();
    wxComboBox* box = panel.GetSearchBox();
    box->SetFocus();
    // The default button depends on where the focus is, so the test goes no further until the box
    // really has it.
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(box); }, 3000));
    // A changed text searches.
    box->ChangeValue("alt");
    // The text was changed without an event, so the buttons have to be brought up to date by hand.
    panel.UpdateButtons();
    EXPECT_EQ(panel.GetDefaultButtonId(), GroupDirBaseWin::ID_SEARCH);
    // The applied text clears.
    panel.Search();
    ASSERT_TRUE(WaitReady(panel));
    box->SetFocus();
    uitest::Pump(20);
    panel.UpdateButtons();
    EXPECT_EQ(panel.GetDefaultButtonId(), GroupDirBaseWin::ID_CLEAR);
    // In the list with rows Enter subscribes (here: the dialog for several groups
    // is cancelled); with no rows it closes the window.
    GroupDirList* list = panel.GetBrowser()->GetList();
    // The same applied search now gives another default button, because the focus is in the list
    // and the list has rows.
    list->SetFocus();
    uitest::Pump(20);
    panel.UpdateButtons();
    EXPECT_EQ(panel.GetDefaultButtonId(), GroupDirBaseWin::ID_SUBSCRIBE);
    list->SelectAll();
    asked.clear();
    // The search "alt" left three rows and all are selected, so Enter asks question 20542 before
    // it subscribes. The hook answers Cancel and the window stays open for the next steps.
    panel.GetBrowser()->OnRowAction(LIST_ACTION_ENTER, 0, 0, wxPoint());
    EXPECT_EQ(asked, std::vector<long>{20542});
    SearchFor(panel, "nothing.matches.this");
    ASSERT_EQ(panel.GetRowCount(), 0);
    list->SetFocus();
    uitest::Pump(20);
    panel.UpdateButtons();
    EXPECT_EQ(panel.GetDefaultButtonId(), GroupDirBaseWin::ID_CLOSE);
    // Shift+Tab in the list moves the focus back to an earlier control of the dialog.
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(list); }, 3000));
    EXPECT_TRUE(list->HandleTab(true, false));
    uitest::Pump(20);
    EXPECT_FALSE(uitest::FocusIsIn(list));
    list->SetFocus();
    uitest::Pump(20);
    // This closes the window, so dialog, panel, box and list must not be used after it.
    panel.GetBrowser()->OnRowAction(LIST_ACTION_ENTER, 0, 0, wxPoint());
    EXPECT_TRUE(GetGroupDirWinMgr()->GetWindows().empty());
}

// Ctrl+A typed in the group list (through the window system) selects every row.
TEST_F(GroupDirWinTest, CtrlAInTheListSelectsEveryRow)
{
    GroupDirDlg* dialog = Open();
    GroupDirBaseWin& panel = *dialog->GetPanel();
    GroupDirBrowser* browser = panel.GetBrowser();
    GroupDirList* list = browser->GetList();
    // The simulated key goes to whichever window is active, so the dialog has to be in front and
    // the list focused before it is sent.
    dialog->Raise();
    list->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(list); }, 3000));
    // Without this the test could pass with every row selected from the start and the key doing
    // nothing.
    ASSERT_LT(browser->selection.Count(), panel.GetRowCount());  // the current row alone
    wxUIActionSimulator sim;
    sim.Char('a', wxMOD_CONTROL);
    // The key arrives through the system's queue, so the selection changes only some time after
    // Char returns.
    EXPECT_TRUE(uitest::PumpUntil([&] { return browser->selection.Count() == panel.GetRowCount(); }, 3000))
        << browser->selection.Count() << " of " << panel.GetRowCount() << " rows selected";
    EXPECT_EQ(panel.GetRowCount(), 6);
}

TEST_F(GroupDirWinTest, NewServersWithoutAGroupListAreAskedAboutOnce)
{
    // Undoes the SuppressTip of SetUp, so that the question can appear in this test.
    SetParamString(PRM_Misc_DisabledTips, "");
    GroupDirBaseWin& panel = *Open()->GetPanel();
    // One question covers both new servers. It is counted, not compared with the whole list, so
    // other boxes would not disturb the check.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 12188), 1);
    // Not now: the servers are no longer new, and the list is stored.
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    // The hook's Cancel was the answer, and even so neither server is still marked as new.
    for (uint32_t uid : {1u, 2u})
        EXPECT_FALSE(servers.GetItemByUid(uid).IsNew()) << uid;
    // A later refilter asks nothing.
    asked.clear();
    panel.Refilter();
    ASSERT_TRUE(WaitReady(panel));
    EXPECT_TRUE(asked.empty());
}

TEST_F(GroupDirWinTest, ShiftOpensASecondWindowOtherwiseTheLastComesForward)
{
    GroupDirDlg* first = Open();
    // The manager's own Open is called here, because the fixture's Open() expects one window more.
    GroupDirWinMgr::Open();
    EXPECT_EQ(GetGroupDirWinMgr()->GetWindows(), std::vector<GroupDirDlg*>{first});
    g_shift = true;
    GroupDirDlg* second = Open();
    EXPECT_NE(second, first);
    EXPECT_EQ(GetGroupDirWinMgr()->GetWindows(), (std::vector<GroupDirDlg*>{second, first}));
    // The list is kept with the window last brought forward at the front, so activating first
    // moves it ahead of second.
    GetGroupDirWinMgr()->Activate(first);
    EXPECT_EQ(GetGroupDirWinMgr()->GetWindows().front(), first);
}

TEST_F(GroupDirWinTest, ASavedServerListKeepsTheMarks)
{
    SetParamString(PRM_GroupDir_ExcludedServers, "2, 99");  // 99 names no server
    GroupDirBaseWin& panel = *Open()->GetPanel();
    auto* list = panel.FindControlOf<FListCtrl>(GroupDirBaseWin::ID_SERVERS);
    ASSERT_EQ(list->GetItemCount(), 2);
    // Column 0 is the mark, "Yes" for a server that takes part and empty for one left out; column
    // 1 is the name.
    EXPECT_EQ(list->GetCellText(0, 0), "Yes");
    EXPECT_EQ(list->GetCellText(1, 0), "");
    list->SelectRow(0, false);
    // Beta is selected in row 1 and will move to row 0, which shows that the selection follows the
    // server and not the row number.
    list->SelectRow(1, true);

    // alpha goes, gamma comes.
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    servers.RemoveElement(servers.FindByUid(1));
    // Gamma gets a uid that is not among the excluded ones, so it starts out taking part.
    servers.AddServer("gamma", "127.0.0.1");
    NewsServerMgrX::ReplaceServers(servers);
    ParamsChangedEvent changed;
    changed.SetChanged(PRM_Notify_NewsServers);
    // The change is announced to the panel directly, and the list is expected to be rebuilt when
    // the call returns.
    panel.ProcessWindowEvent(changed);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetCellText(0, 1), "beta");
    EXPECT_EQ(list->GetCellText(0, 0), "");
    EXPECT_TRUE(list->IsRowSelected(0));
    EXPECT_EQ(list->GetCellText(1, 1), "gamma");
    EXPECT_EQ(list->GetCellText(1, 0), "Yes");

    // Closing stores the servers left out by their uids.
    ASSERT_TRUE(WaitReady(panel));
    GetGroupDirWinMgr()->GetWindows().front()->CloseWindow();
    // The stored list is made from the servers present, so the 99 that named none is gone while
    // beta's 2 remains.
    EXPECT_EQ(GetParamString(PRM_GroupDir_ExcludedServers), "2");
}

TEST_F(GroupDirWinTest, ClearHistoryEmptiesHistoryAndSearchAtTheNextStart)
{
    // The first two fields are the settings of the round; history and text are what the next start
    // should show. The history depends on clear alone, while the last search comes back only with
    // saveExpn set and clear not set.
    struct Case {
        bool clear;
        bool saveExpn;
        std::vector<std::string> history;
        std::string text;
    } cases[] = {{false, true, {"alt", "comp"}, "comp"}, {false, false, {"alt", "comp"}, ""}, {true, true, {}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("clear %d save %d", c.clear, c.saveExpn));
        SetParamBool(PRM_GroupDir_SaveExpn, c.saveExpn);
        SetParamBool(PRM_GroupDir_ClearHistory, false);
        SetIniXmlBlock("GroupDirSearchHistory", "");
        // Each round needs a manager that has not yet read its settings, so the old one goes after
        // they are set and before the window opens.
        DestroyWinMgr();
        GroupDirDlg* dialog = Open();
        SearchFor(*dialog->GetPanel(), "alt");
        SearchFor(*dialog->GetPanel(), "comp");
        // The box is ticked before the window closes, because its state is checked in the
        // parameter right after closing.
        dialog->GetPanel()->SetCheck(GroupDirBaseWin::ID_CLEAR_HISTORY, c.clear);
        dialog->CloseWindow();
        ASSERT_TRUE(uitest::PumpUntil([] { return wxTopLevelWindows.empty(); }, 5000));
        EXPECT_EQ(GetParamBool(PRM_GroupDir_ClearHistory), c.clear);
        // The history lives in the manager, so it is saved before the manager is destroyed to
        // imitate the end of the program.
        GetGroupDirWinMgr()->SaveState();
        // The next start of the program.
        DestroyWinMgr();
        GroupDirBaseWin& panel = *Open()->GetPanel();
        EXPECT_EQ(History(panel), c.history);
        EXPECT_EQ(WxToAnsi(panel.GetSearchBox()->GetValue()), c.text);
        // A search text that comes back is also applied, not just shown in the box.
        EXPECT_EQ(panel.IsExpressionApplied(), !c.text.empty());
        CloseAll();
    }
}

TEST_F(GroupDirWinTest, ColumnsShareTheWidthOrKeepTheirSavedWidths)
{
    // No saved layout: the two flexible columns share equally, the servers column
    // gets twice its label's width.
    GroupDirDlg* dialog = Open();
    GroupDirBrowser* browser = dialog->GetPanel()->GetBrowser();
    EXPECT_FALSE(browser->layoutValid);
    // Shares are in thousandths: 500 and 500 split what the servers column leaves. Index 1, the
    // servers column, has a fixed width and takes no share.
    EXPECT_EQ(browser->shares[0], 500);
    EXPECT_EQ(browser->shares[2], 500);
    EXPECT_EQ(browser->widths[1], browser->MeasuredWidth(1));
    // Column widths are in the header's own units, so the list's pixel width is converted before
    // comparing. The tolerance of 2 allows for rounding in each share.
    const int total = browser->GetHeader()->PixelsToUnits(browser->GetList()->GetClientSize().x);
    EXPECT_NEAR(browser->widths[0] + browser->widths[1] + browser->widths[2], total, 2);
    CloseAll();

    // A saved layout without auto-sizing keeps its widths when the window grows.
    SetParamString(PRM_GroupDir_Cols, "1,900,700,1100,250,750");
    // The saved text holds a mark that the layout is valid, the three widths 900, 700 and 1100,
    // and the shares 250 and 750 of the first and last columns. It is read when a window opens,
    // hence a new one for each setting.
    SetParamInt(PRM_Browser_AutoSizeColumns, 0);
    dialog = Open();
    browser = dialog->GetPanel()->GetBrowser();
    ASSERT_TRUE(browser->layoutValid);
    dialog->SetSize(dialog->GetSize() + wxSize(200, 0));
    uitest::Pump(50);
    browser->SizeColumns(false);
    EXPECT_EQ((std::vector<int>{browser->widths[0], browser->widths[1], browser->widths[2]}),
              (std::vector<int>{900, 700, 1100}));
    CloseAll();

    // With auto-sizing the name and description columns share the width 250 : 750.
    SetParamInt(PRM_Browser_AutoSizeColumns, 1);
    dialog = Open();
    browser = dialog->GetPanel()->GetBrowser();
    browser->SizeColumns(false);
    // What is left for the two flexible columns after the saved 700 of the servers column.
    const int space = browser->GetHeader()->PixelsToUnits(browser->GetList()->GetClientSize().x) - 700;
    EXPECT_EQ(browser->widths[1], 700);
    // Adding 500 before dividing rounds to the nearest unit: a space of 1001 gives 250 for the
    // name and 751 for the description, together 1001 again. A column's measured width is its
    // lower limit.
    EXPECT_EQ(browser->widths[0], std::max(browser->MeasuredWidth(0), (space * 250 + 500) / 1000));
    EXPECT_EQ(browser->widths[2], std::max(browser->MeasuredWidth(2), (space * 750 + 500) / 1000));

    // A user's resize stores widths and shares.
    browser->SaveLayout();
    int32_t cols[6] = {};
    ASSERT_EQ(GetParamIntList(PRM_GroupDir_Cols, cols, 6), 6u);
    // The leading 1 marks the layout as valid, and the two shares at the end must make up the
    // whole 1000.
    EXPECT_EQ(cols[0], 1);
    EXPECT_EQ(cols[4] + cols[5], 1000);
}

// The window with a search applied, for tools/screenshots.sh.
TEST_F(GroupDirWinTest, ScreenshotOfTheWindow)
{
    GroupDirDlg* dialog = Open();
    SearchFor(*dialog->GetPanel(), "alt | misc");
    // Three alt groups and misc.both.
    EXPECT_EQ(dialog->GetPanel()->GetRowCount(), 4);
    EXPECT_EQ(dialog->GetPanel()->GetControlText(GroupDirBaseWin::ID_STATUS), FormatMsg(13649, 4));
    dialog->GetPanel()->GetBrowser()->GetList()->SetCurrentRow(1);
    uitest::Screenshot(dialog, "DLG_GROUPDIR");
}

// Descriptions in the scripts servers list them in, for tools/screenshots.sh: raw
// UTF-8, encoded words, and an older server's Latin-1, with the locales of a first
// start.
TEST_F(GroupDirWinTest, ScreenshotOfDescriptionsInTheirScripts)
{
    // Set up before the window opens, so that the descriptions are decoded with these locales from
    // the first paint on.
    testsupport::ShippedLocales locales;
    GroupDirData data(Servers);
    const std::pair<const char*, const char*> groups[] = {
        {"fj.news", "\u65E5\u672C\u8A9E\u306E\u30CB\u30E5\u30FC\u30B9"},
        {"fj.comp.misc", "=?iso-2022-jp?B?GyRCMnE1RCRONUQ7dk8/GyhC?="},
        {"gr.comp", "=?iso-8859-7?B?yuHr5+zd8eEg6vzz7OU=?="},
        {"relcom.comp", "\u041E\u0431\u0441\u0443\u0436\u0434\u0435\u043D\u0438\u0435 Pelbo"},
        {"tw.bbs.comp", "=?big5?B?t3zEs7BPv/0=?="},
        {"han.comp", "=?euc-kr?B?yLjAx7fP?="},
        {"de.alt.cafe", "Caf\xE9 und Kuchen"},
    };
    for (const auto& [name, description] : groups)
        data.MergeGroup(1, name, description, 100, false);
    // Replaces the groups of SetUp, so the window shows the seven listed here and nothing else.
    data.Write();
    GroupDirDlg* dialog = Open();
    EXPECT_EQ(dialog->GetPanel()->GetRowCount(), int(std::size(groups)));
    // In name order: the Latin-1 one first.
    EXPECT_EQ(GroupDescriptionText(dialog->GetPanel()->GetView().GetRow(0).description), u"Caf\u00E9 und Kuchen");
    uitest::Screenshot(dialog, "DLG_GROUPDIR_SCRIPTS");
}

// The window's texts take exactly the arguments they are given.
TEST(GroupDirWinStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    // Each text id with the conversions its callers supply, in order: "d" for one number, "s" for
    // one string, empty for none.
    const std::pair<uint32_t, const char*> cases[] = {{11845, ""}, {11882, ""}, {11883, ""}, {11884, ""},
                                                      {11885, ""}, {11886, "d"}, {11887, "s"}, {12188, ""},
                                                      {13648, "d"}, {13649, "d"}};
    for (const auto& [id, conversions] : cases) {
        const std::string text = Resources::GetString(id);
        EXPECT_FALSE(text.empty()) << id;
        // A conversion without an argument, or of another type than its argument, would make the
        // formatter read something that was not passed.
        EXPECT_EQ(FormatConversions(text), conversions) << id << ": " << text;
    }
}

TEST(GroupDirColumnSizer, SharesAndWidthsFollowTheRules)
{
    struct Case {
        int total;
        int measured[3];
        bool valid;
        int shares[3];
        int widths[3];        // in: saved widths; out: expected
        int expected[3];
        int expectedShares[3];
    } cases[] = {
        // No layout: equal shares, the fixed column its measure.
        {1000, {100, 200, 100}, false, {0, 0, 0}, {0, 0, 0}, {400, 200, 400}, {500, 0, 500}},
        // A flexible column never below its label.
        {300, {200, 200, 50}, false, {0, 0, 0}, {0, 0, 0}, {200, 200, 50}, {500, 0, 500}},
        // A saved layout shares by its shares; the fixed width stays.
        {1100, {10, 20, 10}, true, {250, 0, 750}, {0, 300, 0}, {200, 300, 600}, {250, 0, 750}},
        // No room left: the measures.
        {100, {30, 20, 40}, true, {500, 0, 500}, {0, 300, 0}, {30, 300, 40}, {500, 0, 500}},
    };
    // The cases are taken by reference and are not const, because Size writes its results into
    // their widths and shares.
    for (auto& c : cases) {
        SCOPED_TRACE(c.total);
        // The third case, traced: 1100 less the fixed 300 leaves 800, and shares of 250 and 750
        // give 200 and 600. In the second case 300 less 200 leaves 50 for each, so the first
        // column is raised to its label's 200 and the columns together exceed the total.
        GroupDirColumnSizer::Size(c.total, c.measured, c.valid, c.widths, c.shares);
        EXPECT_EQ((std::vector<int>(c.widths, c.widths + 3)), (std::vector<int>(c.expected, c.expected + 3)));
        EXPECT_EQ(c.shares[0], c.expectedShares[0]);
        EXPECT_EQ(c.shares[2], c.expectedShares[2]);
    }
    int widths[3] = {300, 100, 100}, shares[3] = {};
    GroupDirColumnSizer::Shares(widths, shares);
    // The fixed column does not count: 300 of 300 + 100 is 750 thousandths.
    EXPECT_EQ(shares[0], 750);
    EXPECT_EQ(shares[2], 250);
    int none[3] = {0, 100, 0};
    GroupDirColumnSizer::Shares(none, shares);
    // With both flexible widths 0 there is no sum to divide by. The array still held 750 from the
    // call before, so the 0 was really written.
    EXPECT_EQ(shares[0], 0);
}

} // namespace

namespace {

// A group dropped on a desk's own row in the folder pane is subscribed into that
// desk, before its first folder (and into All Folders with every folder), not into
// the desk above the row.
TEST_F(GroupDirWinTest, AGroupDroppedOnADeskGoesIntoThatDesk)
{
    // These blocks are not covered by the fixture's own saving, so the test keeps them and writes
    // them back at its end.
    std::vector<std::pair<std::string, std::optional<std::string>>> blocks;
    for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"}) {
        blocks.emplace_back(block, GetIniXmlBlock(block));
        SetIniXmlBlock(block, "");
    }
    // Window defaults already read into memory would otherwise outlast the emptied blocks; they
    // are dropped again before the old blocks return.
    MDIWinClass::ForgetDefaults();
    const bool hideAll = GetParamBool(PRM_View_HideAllFoldersDesk);
    SetParamBool(PRM_View_HideAllFoldersDesk, false);
    FirstAndSecond(browsertest::DeskXml(1, "All Folders", 1, {}) + browsertest::DeskXml(2, "Work", 0, {0x11}));
    // Second is on both desks, so the check after the drop can tell the two places apart. If the
    // start differs, the row numbers below mean nothing, hence ASSERT.
    ASSERT_EQ(browsertest::DeskLayout(), "[All Folders] First Second [Work] Second");

    auto* frame = new PelboMainWinX();
    frame->SetSize(0, 0, 900, 600);
    frame->Show();
    BrowseWin* window = browsetest::OpenLaidOutBrowser(600, 400);
    ASSERT_NE(window, nullptr);
    auto* cabinet = dynamic_cast<CabinetPane*>(window->GetBrowseClient()->GetFolderPane());
    ASSERT_NE(cabinet, nullptr);
    DeskView* view = cabinet->GetModel();
    // Both desks have to be listed for Work to have a row of its own.
    if (view->IsOneDesk())
        view->SetOneDeskMode(false);
    int work = -1;
    // Kind 0 is a desk's own row; the name alone could also be that of a folder.
    for (int row = 0; row < view->GetCount(); ++row)
        if (view->GetRowInfo(row).kind == 0 && view->GetRowInfo(row).name == "Work")
            work = row;
    // Row 0 is All Folders, so Work must come later; -1 would mean it was not found.
    ASSERT_GT(work, 0);

    GroupDirBaseWin& panel = *Open()->GetPanel();
    const std::vector<std::string> rows = Rows(panel);
    const int group = int(std::find(rows.begin(), rows.end(), "comp.lang.c") - rows.begin());
    // The row is made current first, as it would be when a user starts dragging it.
    panel.GetBrowser()->GetList()->SetCurrentRow(group);
    std::unique_ptr<DragDropInfo> info(panel.GetBrowser()->CreateDragDropInfo(group));
    ASSERT_TRUE(view->CanAcceptDrop(info.get()));
    EXPECT_TRUE(view->Drop(work, wxPoint(0, 0), info.get()));
    // The new folder comes last among all folders but first on Work, and First and Second keep
    // their places.
    EXPECT_EQ(browsertest::DeskLayout(), "[All Folders] First Second comp.lang.c [Work] comp.lang.c Second");
    const FolderId id = GetFolderMgr()->FolderByName("comp.lang.c");
    // Id 0 means there is no folder of that name.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(GetFolderMgr()->GetNewsgroup(id), "comp.lang.c");
    EXPECT_TRUE(asked.empty());

    frame->Destroy();
    // Destroy only queues the frame for deletion, and idle processing carries it out. The windows
    // have to be gone before the desk and folder managers they display are destroyed.
    wxTheApp->ProcessIdle();
    CloseAll();
    browsertest::DestroyDeskMgr();
    browsertest::DestroyFolderMgr();
    SetParamBool(PRM_View_HideAllFoldersDesk, hideAll);
    MDIWinClass::ForgetDefaults();
    for (auto& [block, text] : blocks)
        SetIniXmlBlock(block, text.value_or(""));
}

// The directory's drag payload, dropped by a desk view between two rows: the
// dragged group is subscribed without a question, its folder made at the place
// and depth of the drop.
TEST_F(GroupDirWinTest, ADroppedGroupIsSubscribedWhereItWasDropped)
{
    const std::optional<std::string> savedTree = GetIniXmlBlock("FolderTree"), savedDesks = GetIniXmlBlock("Desks");
    FirstAndSecond(browsertest::DeskXml(1, "All Folders", 1, {}));
    ASSERT_EQ(browsertest::DeskLayout(), "[All Folders] First Second");

    GroupDirBaseWin& panel = *Open()->GetPanel();
    const std::vector<std::string> rows = Rows(panel);
    // An ASSERT inside the lambda leaves only the lambda, so after a failure the test goes on and
    // the layout checks report it too.
    auto dropped = [&](const std::string& group, int deskRow, int depth) {
        const int row = int(std::find(rows.begin(), rows.end(), group) - rows.begin());
        panel.GetBrowser()->GetList()->SetCurrentRow(row);
        std::unique_ptr<DragDropInfo> info(panel.GetBrowser()->CreateDragDropInfo(row));
        auto* groups = dynamic_cast<NewsgroupDragDropInfo*>(info.get());
        ASSERT_NE(groups, nullptr);
        groups->Drop(deskRow, depth);
    };
    // Rows count from the desk's own: All Folders is 0, First 1, Second 2. Depth 1 is the top
    // level of the desk.
    dropped("comp.lang.c", 2, 1);  // before Second, beside it
    EXPECT_EQ(browsertest::DeskLayout(), "[All Folders] First comp.lang.c Second");
    dropped("rec.music", 2, 2);  // before comp.lang.c, under First
    // The dot marks one level of nesting. Row 2 was comp.lang.c by then, and depth 2 puts the new
    // folder inside First, the row above the drop.
    EXPECT_EQ(browsertest::DeskLayout(), "[All Folders] First .rec.music comp.lang.c Second");
    for (const char* group : {"comp.lang.c", "rec.music"}) {
        const FolderId id = GetFolderMgr()->FolderByName(group);
        ASSERT_NE(id, 0u) << group;
        EXPECT_EQ(GetFolderMgr()->GetNewsgroup(id), group);
    }
    EXPECT_TRUE(asked.empty());

    // The window is closed while the managers still exist, and the saved blocks return only after
    // both managers are gone.
    CloseAll();
    browsertest::DestroyDeskMgr();
    browsertest::DestroyFolderMgr();
    SetIniXmlBlock("FolderTree", savedTree.value_or(""));
    SetIniXmlBlock("Desks", savedDesks.value_or(""));
}

} // namespace
