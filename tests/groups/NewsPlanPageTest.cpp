// The news plan page over configured news servers and a group directory: the
// newsgroup switch that follows the typed name, the listing marks, the lists that
// mirror the header list, the unknown-group question and what is stored.
#include "tests/groups/PropPagesFixture.h"

#include "groups/GroupDir.h"
#include "groups/GroupDirData.h"
#include "groups/GroupDirView.h"
#include "groups/ServerIndex.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/PlanServerListBox.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/options/OverrideCheck.h"

#include <wx/checkbox.h>
#include <wx/notebook.h>

namespace browsertest {
namespace {

// Drives one news plan page over a known set of servers. SetUp puts three servers into the shared
// server manager and two groups into a fresh directory, keeping the earlier servers and factory so
// that TearDown can put them back. A test fills `record`, calls Build, and then works on the page
// inside Run, where the dialog is modal. Row numbers name the page's lists: 0 headers, 1 bodies, 2
// posting. What is stored is read back from `record`.
class NewsPlanPageTest : public PropPagesFixture {
protected:
    void SetUp() override
    {
        PropPagesFixture::SetUp();
        notInUse = Resources::GetString(PlanServerListBox::kMsgNotInUse);
        // SetFactory hands back the factory it replaces, which TearDown reinstalls. The data made
        // here gets a callback that does nothing, so the directory holds just what the merges
        // below put in.
        m_factory = GroupDirHolder::Instance().SetFactory(
            [] { return std::make_unique<GroupDirData>([](ServerIndex&) {}); });
        NewsServerMgrX::CopyServers(m_saved);
        NewsServers servers;
        // The order matters: the tests use uids[0] for Alpha, uids[1] for Beta and uids[2] for
        // Gamma.
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            uids.push_back(servers.AddServer(name, std::string(name) + ".example").GetUid());
        // Gamma stays configured but switched off, so its label should end in the not-in-use text.
        // This has to come before ReplaceServers, which installs the set as it is then.
        servers.GetItemByUid(uids[2]).SetEnabled(false);
        NewsServerMgrX::ReplaceServers(servers);
        // The directory lists alt.test on Beta and Gamma, alt.other on Alpha.
        m_view = std::make_unique<GroupDirView>();
        GroupDirData* data = m_view->GetGroupDir()->GetData();
        // Load comes before the merges and Write after them, when all three entries are in.
        data->Load(true);
        data->MergeGroup(uids[1], "alt.test", "", 100, false);
        data->MergeGroup(uids[2], "alt.test", "", 100, false);
        data->MergeGroup(uids[0], "alt.other", "", 100, false);
        data->Write();
    }
    // The dialog goes first because its page works on the directory and the servers that are taken
    // down after it. The base TearDown calls DestroyDialog again, which returns at once when there
    // is no dialog left.
    void TearDown() override
    {
        DestroyDialog();
        m_view.reset();
        NewsServerMgrX::ReplaceServers(m_saved);
        GroupDirHolder::Instance().SetFactory(m_factory);
        PropPagesFixture::TearDown();
    }

    // BuildPages destroys an earlier dialog first, so a test may call this repeatedly. The tests
    // use mode 0 for one folder or the defaults, 1 for several folders and 4 for a scheme.
    void Build(bool defaults, int mode) { BuildPages({new NewsPlanPanel(record, globals, defaults, mode)}); }
    // Page 0 is the only page Build adds; before Build the list of pages is empty and must not be
    // indexed.
    NewsPlanPanel* Plan() const { return PageOf<NewsPlanPanel>(0); }
    PlanServerListBox* List(int row) const { return Plan()->List(row); }
    // Labels come in display order with their marks and suffixes, so one comparison covers order,
    // listing mark and server state: "Gamma *" plus the not-in-use text is a listed server that is
    // switched off.
    std::vector<std::string> Labels(int row) const
    {
        std::vector<std::string> labels;
        for (unsigned n = 0; n < List(row)->GetCount(); ++n)
            labels.push_back(WxToAnsi(List(row)->GetString(n)));
        return labels;
    }
    std::vector<bool> Checks(int row) const
    {
        std::vector<bool> checks;
        for (unsigned n = 0; n < List(row)->GetCount(); ++n)
            checks.push_back(List(row)->IsChecked(n));
        return checks;
    }
    // Replaces the whole name in one step; a second call does not append to the first.
    void Type(const std::string& text) { Plan()->FindControlOf<FEdit>(NewsPlanPanel::ID_GROUP)->SetValue(AnsiToWx(text)); }
    void Click(int id) { uitest::ClickIn(Plan()->GetWindow(), id); }
    // Checks the item of the list as a click on its box does.
    void Toggle(int row, unsigned item)
    {
        PlanServerListBox* list = List(row);
        // Check changes the box but sends no event, so the event is built by hand below. Without
        // it the page would not learn of the change and the lists that mirror this one would stay
        // behind.
        list->Check(item, !list->IsChecked(item));
        wxCommandEvent event(wxEVT_CHECKLISTBOX, list->GetId());
        event.SetEventObject(list);
        event.SetInt(int(item));
        list->ProcessWindowEvent(event);
    }
    // Selects the item of the list as a click does.
    void Select(int row, int item)
    {
        PlanServerListBox* list = List(row);
        // As with Check, setting the selection from code sends no event; the one below lets the
        // page update its buttons for the selected row.
        list->SetSelection(item);
        wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
        event.SetEventObject(list);
        event.SetInt(item);
        list->ProcessWindowEvent(event);
    }

    std::vector<uint32_t> uids;
    std::string notInUse;
    NewsServers m_saved;
    GroupDirHolder::Factory m_factory;
    std::unique_ptr<GroupDirView> m_view;
};

TEST_F(NewsPlanPageTest, TypingTheGroupSetsTheNewsgroupSwitchOnceAndMovesTheMarksInPlace)
{
    Build(false, 0);
    Run([&] {
        Show(0);
        // Empty name: no marks, the plan's order; the switched-off server says so.
        EXPECT_EQ(Labels(0), (std::vector<std::string>{"Alpha", "Beta", "Gamma" + notInUse}));
        EXPECT_EQ(Plan()->GetCheck3State(NewsPlanPanel::ID_NEWSGROUP), 0);
        // Beta's box is flipped before the snapshot, so the later comparisons would notice a
        // refill that put the checks back to their starting state.
        Toggle(0, 1);
        const std::vector<bool> checks = Checks(0);
        // Going from an empty name to a non-empty one is what turns the switch on.
        Type("a");
        EXPECT_EQ(Plan()->GetCheck3State(NewsPlanPanel::ID_NEWSGROUP), 1);
        // The user takes the switch back: more typing leaves it alone.
        Plan()->SetCheck3State(NewsPlanPanel::ID_NEWSGROUP, 0);
        Type("alt.test");
        EXPECT_EQ(Plan()->GetCheck3State(NewsPlanPanel::ID_NEWSGROUP), 0);
        // The marks appear in all three lists, and on a switched-off server the mark stands before
        // the not-in-use text.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(Labels(row), (std::vector<std::string>{"Alpha", "Beta *", "Gamma *" + notInUse})) << row;
        EXPECT_EQ(Checks(0), checks);
        EXPECT_TRUE(List(0)->IsListed(1));
        // Another group: the marks move, the order and the checks stay.
        Type("alt.other");
        EXPECT_EQ(Labels(0), (std::vector<std::string>{"Alpha *", "Beta", "Gamma" + notInUse}));
        EXPECT_EQ(Checks(0), checks);
        // The listed group is typed first so that there are marks to clear; alt.nothing is in no
        // server's list, and the labels return to their plain form.
        Type("alt.test");
        Type("alt.nothing");
        EXPECT_EQ(Labels(2), (std::vector<std::string>{"Alpha", "Beta", "Gamma" + notInUse}));
        // The switch was already off here. What emptying the name changes shows in the next step:
        // typing "x" turns the switch on again, although the user had taken it back earlier.
        Type("");
        EXPECT_EQ(Plan()->GetCheck3State(NewsPlanPanel::ID_NEWSGROUP), 0);
        Type("x");
        EXPECT_EQ(Plan()->GetCheck3State(NewsPlanPanel::ID_NEWSGROUP), 1);
        uitest::Screenshot(dialog, "DLG_GROUPPROP_NEWSPLAN");
    });
}

// The bodies get a list of their own while posting keeps following the headers. Each change to the
// header list is then looked for in list 2 and must be missing from list 1, up to the stored
// record.
TEST_F(NewsPlanPageTest, TheOtherListsFollowTheHeaderListOnlyWhileTheyHaveNoneOfTheirOwn)
{
    NewsPlan plan;
    plan.state = 0;
    plan.bodiesLikeHeaders = false;
    plan.bodyServers = {{uids[0], true}, {uids[1], true}, {uids[2], true}};
    record.newsPlan.SetPlan(plan);
    Build(false, 0);
    Run([&] {
        Show(0);
        // The boxes read the opposite way to the record's flags: 8658 is ticked because
        // bodiesLikeHeaders is false, and 8667 is clear because posting follows the headers.
        EXPECT_TRUE(Plan()->GetCheck(8658));
        EXPECT_FALSE(Plan()->GetCheck(8667));
        EXPECT_TRUE(Enabled(0, 8660));
        EXPECT_FALSE(Enabled(0, 8669));  // shows the header list
        // A move and checks of the header list: repeated in the posting list only.
        Select(0, 0);
        // Moves the selected row down by one: Alpha goes from row 0 to row 1, behind Beta.
        Click(8650);
        EXPECT_EQ(Labels(0), (std::vector<std::string>{"Beta", "Alpha", "Gamma" + notInUse}));
        EXPECT_EQ(Labels(2), Labels(0));
        EXPECT_EQ(Labels(1), (std::vector<std::string>{"Alpha", "Beta", "Gamma" + notInUse}));
        Click(8651);
        EXPECT_EQ(Checks(2), (std::vector<bool>{true, true, true}));
        EXPECT_EQ(Checks(1), (std::vector<bool>{true, true, true}));
        // Unchecking all is the step that tells the lists apart. The body list started fully
        // checked, so the check-all before it would have left it looking the same either way.
        Click(8652);
        EXPECT_EQ(Checks(2), (std::vector<bool>{false, false, false}));
        EXPECT_EQ(Checks(1), (std::vector<bool>{true, true, true}));
        Toggle(0, 2);
        EXPECT_EQ(Checks(2), (std::vector<bool>{false, false, true}));
        Select(0, 1);
        // Row 1 is Alpha after the move, so the checks go from {false, false, true} to {false,
        // true, true}.
        Click(8653);
        EXPECT_EQ(Checks(2), (std::vector<bool>{false, true, true}));
        // The last item can go no lower: the focus leaves the greyed button.
        Select(0, 2);
        EXPECT_FALSE(Enabled(0, 8650));
        EXPECT_TRUE(Enabled(0, 8649));
        // Apply has to run inside the script, since Run closes the dialog with Cancel afterwards.
        EXPECT_TRUE(dialog->Apply());
    });
    const NewsPlan stored = record.newsPlan.GetPlan();
    EXPECT_EQ(stored.headerServers,
              (std::vector<PlanServer>{{uids[1], false}, {uids[0], true}, {uids[2], true}}));
    // A list that follows the headers is still written out in full, as a copy, next to the flag
    // that says it follows.
    EXPECT_EQ(stored.postServers, stored.headerServers);
    EXPECT_EQ(stored.bodyServers, (std::vector<PlanServer>{{uids[0], true}, {uids[1], true}, {uids[2], true}}));
    EXPECT_FALSE(stored.bodiesLikeHeaders);
    EXPECT_TRUE(stored.postLikeHeaders);
}

TEST_F(NewsPlanPageTest, AnUnknownGroupIsAskedAboutAndCancelKeepsThePageWithTheSwitchStored)
{
    NewsPlan plan;
    plan.groupName = "alt.test";
    record.newsPlan.SetPlan(plan);
    record.newsPlan.newsgroupMark = 1;
    Build(false, 0);
    // The hook looks answers up by layout name. Cancel stays in force for the whole test, so
    // wherever CheckData succeeds below, no question can have been answered.
    answers["DLG_UNKNOWNGROUP"] = ID_RESULT_CANCEL;
    Run([&] {
        Show(0);
        // The same name in other letters is no change: no question.
        Type("ALT.TEST");
        EXPECT_TRUE(Plan()->CheckData());
        EXPECT_TRUE(asked.empty());
        Type("alt.unknown");
        Plan()->SetCheck3State(NewsPlanPanel::ID_NEWSGROUP, 1);
        EXPECT_FALSE(Plan()->CheckData());
        EXPECT_EQ(asked, std::vector<std::string>{"DLG_UNKNOWNGROUP"});
        // A declined check is not free of effects: the mark, 1 at the start, is now 0, while the
        // group name is still the one accepted by the earlier CheckData.
        EXPECT_EQ(record.newsPlan.newsgroupMark, 0);
        EXPECT_EQ(record.newsPlan.GetPlan().groupName, "ALT.TEST");
        // A known one asks nothing.
        asked.clear();
        Type("alt.other");
        EXPECT_TRUE(Plan()->CheckData());
        EXPECT_TRUE(asked.empty());
        // With the tip suppressed, an unknown name is stored without a question.
        SuppressTip(NewsPlanPanel::kTipUnknownGroup);
        Type("alt.unknown");
        EXPECT_TRUE(Plan()->CheckData());
        EXPECT_TRUE(asked.empty());
    });
    // CheckData wrote the name itself; closing the dialog with Cancel does not take it back.
    EXPECT_EQ(record.newsPlan.GetPlan().groupName, "alt.unknown");
}

TEST_F(NewsPlanPageTest, RemovedServersAreDroppedAndNewOnesAppendedUncheckedOnSave)
{
    NewsPlan plan;
    // 0x7777 belongs to no configured server and Beta is left out, so one list covers both cases.
    // The page shows Gamma, Alpha, then Beta unchecked.
    plan.headerServers = {{uids[2], true}, {0x7777, true}, {uids[0], true}};
    record.newsPlan.SetPlan(plan);
    Build(false, 0);
    Run([&] {
        Show(0);
        EXPECT_EQ(Labels(0), (std::vector<std::string>{"Gamma" + notInUse, "Alpha", "Beta"}));
        EXPECT_EQ(Checks(0), (std::vector<bool>{true, true, false}));
        EXPECT_TRUE(dialog->Apply());
    });
    // Nothing was edited, yet Apply stores the list as shown: the unknown number is gone and Beta
    // has been added.
    EXPECT_EQ(record.newsPlan.GetPlan().headerServers,
              (std::vector<PlanServer>{{uids[2], true}, {uids[0], true}, {uids[1], false}}));
}

TEST_F(NewsPlanPageTest, TheCheckedSetFillShowsItsOwnSuffixAndNoListingMark)
{
    Build(false, 0);
    Run([&] {
        Show(0);
        NewsServers servers;
        NewsServerMgrX::CopyServers(servers);
        const ServerIndex index(servers);
        const std::set<uint32_t> inSet = {uids[0], uids[2]};
        // The suffix follows the set and not the check, so unchecked Alpha has it too. It also
        // replaces the not-in-use text on Gamma. Fill drops the unknown server but does not append
        // the absent Beta.
        List(0)->Fill({{uids[2], true}, {0x7777, true}, {uids[0], false}}, &inSet, index);
        const std::string suffix = Resources::GetString(PlanServerListBox::kMsgInSet);
        EXPECT_EQ(Labels(0), (std::vector<std::string>{"Gamma" + suffix, "Alpha" + suffix}));
        EXPECT_EQ(List(0)->GetSelection(), 0);
        EXPECT_FALSE(List(0)->IsListed(0));
        EXPECT_EQ(List(0)->GetPlanServers(), (std::vector<PlanServer>{{uids[2], true}, {uids[0], false}}));
        // Without a set there is no set suffix, and Beta is switched on, so its name stands alone.
        List(0)->Fill({{uids[1], true}}, nullptr, index);
        EXPECT_EQ(Labels(0), std::vector<std::string>{"Beta"});
    });
}

// Each kind of dialog starts from the same plan with a mixed mark of 2. After Apply the group name
// and mark must be unchanged, because these dialogs do not edit one particular group.
TEST_F(NewsPlanPageTest, SeveralFoldersTheDefaultsAndSchemesEditOnlyTheRetrieval)
{
    const struct {
        bool defaults;
        int mode;
        const char* layout;
        bool newsgroup, groupEnabled;
    } kinds[] = {{true, 0, "DLG_DEFGROUPPROP_NEWSPLAN", false, false},
                 {false, 1, "DLG_GROUPPROP_NEWSPLAN", true, false},
                 {false, 4, "DLG_SCHEMEGROUPPROP_NEWSPLAN", false, false}};
    for (const auto& kind : kinds) {
        NewsPlan plan;
        plan.groupName = "alt.test";
        plan.state = 0;
        record = GroupPropsBase(true);
        record.newsPlan.SetPlan(plan);
        record.newsPlan.newsgroupMark = 2;
        Build(kind.defaults, kind.mode);
        Run([&] {
            Show(0);
            EXPECT_EQ(Plan()->GetLayoutName(), kind.layout);
            EXPECT_EQ(Plan()->HasControl(NewsPlanPanel::ID_NEWSGROUP), kind.newsgroup) << kind.layout;
            EXPECT_EQ(Plan()->HasControl(GroupPropPanel::ID_OWN_SETTINGS), !kind.defaults) << kind.layout;
            // The control may be missing from a layout or present but not shown; both pass.
            EXPECT_FALSE(Plan()->FindControl(NewsPlanPanel::ID_HIDDEN) &&
                         Plan()->FindControl(NewsPlanPanel::ID_HIDDEN)->IsShown());
            if (kind.newsgroup) {
                // The box shows a fixed text in place of the name. The check after Run makes sure
                // this text does not end up as the stored group name.
                EXPECT_EQ(Plan()->GetControlText(NewsPlanPanel::ID_GROUP), Resources::GetString(11937));
                EXPECT_FALSE(Enabled(0, NewsPlanPanel::ID_GROUP));
                EXPECT_EQ(Plan()->GetCheck3State(NewsPlanPanel::ID_NEWSGROUP), 2);
            }
            // No listing marks without one group.
            EXPECT_EQ(Labels(0), (std::vector<std::string>{"Alpha", "Beta", "Gamma" + notInUse}));
            // The keys pick the notebook's pages.
            wxCommandEvent key(wxEVT_MENU, CM_NEWSPLANPOSTINGPAGE);
            // The command is sent straight to the dialog, as a menu event with the key's id.
            // Notebook page 2 is posting, numbered like the lists.
            dialog->ProcessWindowEvent(key);
            EXPECT_EQ(Plan()->FindControlOf<wxNotebook>(NewsPlanPanel::ID_NOTEBOOK)->GetSelection(), 2);
            uitest::Screenshot(dialog, kind.layout);
            EXPECT_TRUE(dialog->Apply());
        });
        EXPECT_EQ(record.newsPlan.GetPlan().groupName, "alt.test") << kind.layout;
        EXPECT_EQ(record.newsPlan.newsgroupMark, 2) << kind.layout;
        EXPECT_TRUE(asked.empty()) << kind.layout;
    }
}

} // namespace
} // namespace browsertest
