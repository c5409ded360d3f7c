// Subscribing to newsgroups: the confirmations, the dialogs' answers, one folder per
// group with its own scheme and news plan, unique names, the header retrieval queued
// and what a drop leaves out.
#include "tests/browser/DeskFixture.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "browser/desks/AddGroups.h"
#include "browser/FolderTree.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/DefGroupProps.h"
#include "store/SchemeMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/ProgressDlg.h"
#include "ui/controls/NumEdit.h"
#include "ui/lists/ListSet.h"

#include <wx/app.h>

#include <functional>
#include <map>

namespace browsertest {
namespace {

// Rows 0 … n-1 of group names; every group is carried by the servers listed for it.
class FakeGroups : public AddGroupsModel {
public:
    std::vector<std::string> names;
    std::map<std::string, std::set<uint32_t>> carriers;
    std::vector<Server> servers{{1, "alpha", true}, {2, "beta", true}, {3, "gamma", false}};
    std::function<void(int)> onRow;

    std::string GroupName(int row) override
    {
        if (onRow)
            onRow(row);
        return names.at(size_t(row));
    }
    uint32_t RowServer(int row) override { return row % 2 == 0 ? 1 : 2; }
    void Carriers(const std::string& group, std::set<uint32_t>& uids) override
    {
        auto it = carriers.find(group);
        if (it != carriers.end())
            uids.insert(it->second.begin(), it->second.end());
    }
    std::vector<Server> NewsServers() override { return servers; }
};

struct Queued {
    int mode;
    std::vector<FolderId> folders;
    int kind;
};

class AddGroupsTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        ResetParams();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");  // the built layouts
        g_schemeMgr.Destroy();
        Load("", DeskXml(1, "All", 1, {}));
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
        m_previousQueue = SetQueueHeadersHook(
            [this](int mode, const std::vector<FolderId>& folders, int kind) { queued.push_back({mode, folders, kind}); });
    }
    void TearDown() override
    {
        SetQueueHeadersHook(m_previousQueue);
        SetMessageBoxHook(m_previousHook);
        g_schemeMgr.Destroy();
        DeskTest::TearDown();
        ResetParams();
    }

    // Boxes and dialogs are answered from the table by id (OK when absent); dialogs
    // run their transfer steps so that what they read is what OK reads.
    int Answer(const MessageBoxRequest& request)
    {
        const long id = request.MessageId();
        asked.push_back(id);
        auto it = answers.find(id);
        const int answer = it == answers.end() ? int(ID_RESULT_OK) : it->second;
        if (request.IsModalRun() && answer == ID_RESULT_OK) {
            if (auto* dialog = dynamic_cast<AddGroupDlgBase*>(request.parent)) {
                dialog->TransferDataToWindow();
                if (onDialog)
                    onDialog(*dialog);
                if (!dialog->TransferDataFromWindow())
                    return int(ID_RESULT_CANCEL);
            }
        }
        return answer;
    }

    std::vector<FolderId> Run(FakeGroups& groups, std::vector<int> rows, bool singleServer = false,
                              bool atDrop = false, int targetRow = -1)
    {
        BitSet set;
        for (int row : rows)
            set.Set(row);
        ListSet selection(set);
        std::set<uint32_t> desks;
        return AddGroups(nullptr, groups, selection, singleServer, atDrop, desks, targetRow, 0);
    }
    static std::vector<std::string> Names(const std::vector<FolderId>& ids)
    {
        std::vector<std::string> names;
        for (FolderId id : ids)
            names.push_back(GetFolderMgr()->GetFolderName(id));
        return names;
    }
    bool WasAsked(long id) const { return std::find(asked.begin(), asked.end(), id) != asked.end(); }

    std::map<long, int> answers;
    std::vector<long> asked;
    std::vector<Queued> queued;
    std::function<void(AddGroupDlgBase&)> onDialog;
    MessageBoxHook m_previousHook;
    QueueHeadersFn m_previousQueue;
};

TEST_F(AddGroupsTest, TwentyGroupsAskFirstAndNineteenDoNot)
{
    FakeGroups groups;
    for (int i = 0; i < 20; ++i)
        groups.names.push_back(Format("comp.test%02d", i));
    std::vector<int> nineteen, twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back(i);
        if (i < 19)
            nineteen.push_back(i);
    }
    answers[12363] = ID_RESULT_CANCEL;
    EXPECT_TRUE(Run(groups, twenty).empty());
    EXPECT_EQ(asked, std::vector<long>{12363});

    asked.clear();
    const std::vector<FolderId> made = Run(groups, nineteen);
    EXPECT_EQ(made.size(), 19u);
    EXPECT_FALSE(WasAsked(12363));
    EXPECT_EQ(asked.front(), 20542);  // the dialog for several groups comes first
}

TEST_F(AddGroupsTest, AGroupTwiceGetsANumberedSecondFolderAndEachKeepsItsNewsPlan)
{
    FakeGroups groups;
    groups.names = {"alt.test", "alt.test"};
    groups.carriers["alt.test"] = {2};
    const std::vector<FolderId> made = Run(groups, {0, 1});
    EXPECT_EQ(Names(made), (std::vector<std::string>{"alt.test", "alt.test [2]"}));
    for (FolderId id : made) {
        EXPECT_TRUE(GetFolderMgr()->IsNewsgroupFolder(id));
        EXPECT_EQ(GetFolderMgr()->GetNewsgroup(id), "alt.test");
    }
    // Both are on the all-folders desk in the cabinet's tree.
    EXPECT_EQ(Layout(), "[All] alt.test alt.test [2]");
}

TEST_F(AddGroupsTest, MixedSchemesShowTheMixedItemAndEachFolderTakesItsGroupsScheme)
{
    FakeGroups groups;
    groups.names = {"alt.binaries.pictures", "comp.lang.c"};
    SchemeMgrX* schemes = g_schemeMgr.Get();
    const SchemeUid binary = schemes->FindNewsScheme("alt.binaries.pictures");
    const SchemeUid news = schemes->FindNewsScheme("comp.lang.c");
    ASSERT_NE(binary, news);
    SchemeUid shown = 0;
    onDialog = [&](AddGroupDlgBase& dialog) { shown = dialog.GetShownScheme(); };
    answers[13566] = ID_RESULT_OK;
    const std::vector<FolderId> made = Run(groups, {0, 1});
    EXPECT_EQ(shown, kMixedSchemes);
    ASSERT_EQ(made.size(), 2u);
    FolderMgrX* mgr = GetFolderMgr();
    CritSectLock lock(mgr->GetLock());
    EXPECT_EQ(mgr->FindRec(made[0])->scheme, binary);
    EXPECT_EQ(mgr->FindRec(made[1])->scheme, news);
}

TEST_F(AddGroupsTest, TheHeaderModeDecidesWhatIsQueued)
{
    FakeGroups groups;
    groups.names = {"comp.a", "comp.b"};
    struct Case {
        GETHEADERSMODE mode;
        bool queued;
        int headerMode;
    } cases[] = {{GETHEADERS_NONE, false, 0}, {GETHEADERS_SAMPLE, true, 2}, {GETHEADERS_NEW, true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        queued.clear();
        asked.clear();
        onDialog = [&](AddGroupDlgBase& dialog) {
            dialog.SetMode(c.mode);
            if (auto* count = dialog.FindControlOf<NumEdit>(AddGroupDlgBase::ID_SAMPLE_COUNT)) {
                EXPECT_EQ(count->IsEnabled(), c.mode == GETHEADERS_SAMPLE);
                count->SetNumber(1234);
            }
        };
        SetParamInt(PRM_Groups_SampleCount, 50);
        const std::vector<FolderId> made = Run(groups, {0, 1});
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(GetParamInt(PRM_Groups_AddGetHeadersMode), c.mode);
        // The count typed is kept only when a sample is asked for.
        EXPECT_EQ(GetParamInt(PRM_Groups_SampleCount), c.mode == GETHEADERS_SAMPLE ? 1234 : 50);
        ASSERT_EQ(queued.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(queued[0].mode, c.headerMode);
            EXPECT_EQ(queued[0].folders, made);
            EXPECT_EQ(queued[0].kind, 1);
        }
        EXPECT_TRUE(WasAsked(20545));  // the tip on dragging
    }
}

TEST_F(AddGroupsTest, CancelInTheSingleDialogStopsTheRunAndInTheProgressWindowOnlyTheLoop)
{
    FakeGroups groups;
    groups.names = {"alt.one", "alt.two", "alt.three", "alt.four"};
    // Only the switched-off server carries the groups: the run would ask to switch
    // it on.
    for (const std::string& name : groups.names)
        groups.carriers[name] = {3};
    SetParamInt(PRM_Groups_AddGetHeadersMode, GETHEADERS_NEW);

    answers[20541] = ID_RESULT_CANCEL;
    EXPECT_TRUE(Run(groups, {0}).empty());
    EXPECT_FALSE(WasAsked(11947));
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(GetFolderMgr()->GetFolderCount(), 0u);
    answers.clear();

    // Cancel pressed in the progress window while the second group is made.
    asked.clear();
    answers[11947] = ID_RESULT_NO;
    groups.onRow = [](int row) {
        if (row != 1)
            return;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* progress = dynamic_cast<ProgressDlg*>(window)) {
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                progress->ProcessWindowEvent(cancel);
            }
    };
    const std::vector<FolderId> made = Run(groups, {0, 1, 2, 3});
    EXPECT_EQ(Names(made), (std::vector<std::string>{"alt.one", "alt.two"}));
    EXPECT_TRUE(WasAsked(11947));  // one switched-off server
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].folders, made);
}

TEST_F(AddGroupsTest, TheServersOfTheRowOrOfTheDirectoryBecomeThePlan)
{
    FakeGroups groups;
    groups.names = {"comp.x", "comp.y"};
    groups.carriers["comp.x"] = {2};
    int availability = -1;
    std::vector<PlanServer> servers;
    bool useGroupDir = true;
    std::string group;
    onDialog = [&](AddGroupDlgBase& dialog) {
        availability = dialog.GetAvailability();
        const NewsPlan& plan = dialog.GetGroupRecord().newsPlan.plans.front();
        servers = plan.headerServers;
        useGroupDir = plan.useGroupDir;
        group = plan.groupName;
    };
    // No ticked server of the new plan carries the group: the carriers become the
    // plan's servers.
    ASSERT_EQ(Run(groups, {0}).size(), 1u);
    EXPECT_EQ(availability, AVAIL_NOT_FOUND);
    EXPECT_EQ(group, "comp.x");
    EXPECT_EQ(servers, (std::vector<PlanServer>{{1, false}, {2, true}, {3, false}}));
    EXPECT_FALSE(useGroupDir);

    // One row per server: the row's server alone (row 1 stands for server 2), after
    // the single-server tip, whose Cancel ends everything.
    asked.clear();
    ASSERT_EQ(Run(groups, {1}, true).size(), 1u);
    EXPECT_EQ(asked.front(), 20544);
    EXPECT_EQ(availability, AVAIL_ONE_SERVER);
    EXPECT_EQ(servers, (std::vector<PlanServer>{{1, false}, {2, true}, {3, false}}));
    answers[20544] = ID_RESULT_CANCEL;
    EXPECT_TRUE(Run(groups, {1}, true).empty());
}

// A new folder takes its servers from the default properties until it has a plan of
// its own: a group on a server ticked there is found in the plan, which stays
// inherited; a group only on a server not ticked there gets that server set here.
TEST_F(AddGroupsTest, TheInheritedPlansServersDecideWhetherTheGroupIsFound)
{
    GroupPropsBase saved;
    saved.AssignDefaults();
    struct Restore {
        const GroupPropsBase& props;
        ~Restore() { SetDefaultGroupProps(props); }
    } restore{saved};
    GroupPropsBase defaults = saved;
    NewsPlan plan = defaults.newsPlan.GetPlan();
    plan.AddServer(2, NewsPlan::PRIORITY_FRONT, true, NewsPlan::PRIORITY_FRONT, true);
    defaults.newsPlan.SetPlan(plan);
    SetDefaultGroupProps(defaults);

    FakeGroups groups;
    groups.names = {"comp.on.beta", "comp.on.alpha"};
    groups.carriers["comp.on.beta"] = {1, 2};
    groups.carriers["comp.on.alpha"] = {1};
    int availability = -1;
    std::vector<PlanServer> servers;
    int state = -1;
    onDialog = [&](AddGroupDlgBase& dialog) {
        availability = dialog.GetAvailability();
        const NewsPlan& own = dialog.GetGroupRecord().newsPlan.plans.front();
        servers = own.headerServers;
        state = own.state;
    };
    ASSERT_EQ(Run(groups, {0}).size(), 1u);
    EXPECT_EQ(availability, AVAIL_IN_PLAN);
    EXPECT_EQ(state, 1);  // still the default properties' servers
    EXPECT_FALSE(WasAsked(11947));

    ASSERT_EQ(Run(groups, {1}).size(), 1u);
    EXPECT_EQ(availability, AVAIL_NOT_FOUND);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(servers, (std::vector<PlanServer>{{1, true}, {2, false}, {3, false}}));
}

TEST_F(AddGroupsTest, ADropShowsNoDialogsAndQueuesNothing)
{
    Add(7, "Existing");
    Load("", DeskXml(1, "All", 1, {7}) + DeskXml(2, "News", 2, {7}));
    FakeGroups groups;
    groups.names = {"alt.a", "alt.b"};
    groups.carriers["alt.a"] = {3};
    SetParamInt(PRM_Groups_AddGetHeadersMode, GETHEADERS_NEW);
    answers[11958] = ID_RESULT_NO;
    // Dropped on the News desk before its first folder (row 3: All, Existing, News,
    // Existing).
    const std::vector<FolderId> made = Run(groups, {0, 1}, false, true, 3);
    EXPECT_EQ(made.size(), 2u);
    for (long id : asked)
        EXPECT_TRUE(id == 11947 || id == 11958) << id;
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(Layout(), "[All] Existing alt.a alt.b [News] alt.a alt.b Existing");
}

} // namespace
} // namespace browsertest

// The texts the folder dialogs and subscribing format take exactly the arguments
// they are given.
TEST(FolderDialogStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    const std::pair<uint32_t, const char*> cases[] = {
        {10990, ""},  {10991, "s"}, {10434, "s"}, {11927, ""}, {11940, ""},  {11941, "s"}, {11942, ""},
        {11947, "s"}, {11950, "s"}, {11956, ""},  {11957, "s"}, {11958, "s"}, {12045, ""},  {12172, ""},
        {12173, ""},  {12363, "d"}, {13566, "ss"}, {13846, ""}, {13862, ""},
    };
    for (const auto& [id, conversions] : cases) {
        const std::string text = Resources::GetString(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_EQ(FormatConversions(text), conversions) << id << ": " << text;
    }
}
