// The training wizards, driven by their buttons under Xvfb: the folder list's ticks,
// its buttons and the question when nothing is ticked, the pages and what Finish
// writes; the article wizard's choice, its two follow-up pages and what each forward
// step stores in the options; and the options object over the [TrainingWizard]
// parameters.
#include "routing/ui/TrainArticleOptions.h"
#include "routing/ui/TrainingWizards.h"

#include "dialogs/CheckListCtrl.h"
#include "settings/ParamsStatics.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "settings/XmlError.h"
#include "settings/XmlNodeObj.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

namespace trainingwizardstest {

// Keeps id and name apart, unlike a zone that is named by its id, because two of the folders below
// share the name "Lists".
class TestZone : public IZoneInfo {
public:
    TestZone(std::string id, std::string name) : m_id(std::move(id)), m_name(std::move(name)) {}
    std::string GetId() override { return m_id; }
    std::string GetName() override { return m_name; }

private:
    std::string m_id, m_name;
};

// Destinations with a training property each; the writes are recorded.
class TrainingZones : public NullZoneMgr {
public:
    // Work and the first Lists (id 12) start as training folders, the other three do not. The
    // expected ticks and writes in the tests below follow from this table.
    TrainingZones()
    {
        // Two folders of one name under different parents, told apart by their ids.
        for (auto [id, name, on] : {std::tuple{"00000010", "Work", true}, std::tuple{"00000011", "Family", false},
                                    std::tuple{"00000012", "Lists", true}, std::tuple{"00000013", "Lists", false},
                                    std::tuple{"00000014", "Trash", false}})
            zones.push_back({id, name, on});
    }
    ZoneInfoList GetZones() override
    {
        // The zones are listed in table order, so row 3 of the wizard's list is the entry with id
        // 00000013.
        ZoneInfoList list;
        for (const Zone& zone : zones)
            list.push_back(Ptr<IZoneInfo>(new TestZone(zone.id, zone.name)));
        return list;
    }
    bool IsTrainingFolder(const std::string& id) override
    {
        for (const Zone& zone : zones)
            if (zone.id == id)
                return zone.training;
        return false;
    }
    // Returns true and records a write only when the value really changes. Setting Work on when it
    // is already on leaves no trace, so an empty writes list means that nothing changed, not that
    // nobody called. An unknown id is refused in the same way.
    bool SetTrainingFolder(const std::string& id, bool on) override
    {
        for (Zone& zone : zones) {
            if (zone.id != id)
                continue;
            if (zone.training == on)
                return false;
            zone.training = on;
            writes.push_back(id + (on ? "=on" : "=off"));
            return true;
        }
        return false;
    }
    struct Zone {
        std::string id, name;
        bool training;
    };
    std::vector<Zone> zones;
    std::vector<std::string> writes;
};

class TrainingWizardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        uitest::UseBuiltArchive();
        // The wizards' picture is read through the archive access.
        m_access = Resources::SetArchiveAccess(nullptr);
        // Installed once the access in use has been taken out and kept in m_access, so that
        // TearDown can put that same one back.
        Resources::Install();
    }
    void TearDown() override
    {
        // Run clears the hook itself; this covers a test that ends before Run gets that far, since
        // the hook captures the fixture.
        SetMessageBoxHook(nullptr);
        Resources::SetArchiveAccess(m_access);
        ResetParams();
    }

    // Runs the wizard with the script inside its modal loop; a script that leaves it
    // open cancels it. The questions the wizard asks get the answer and are kept.
    bool Run(WizardDlg* wizard, std::function<bool()> run, std::function<void()> script, int answer = ID_RESULT_NO)
    {
        // One hook serves two kinds of request. A question is noted by its text id and answered at
        // once; the request to run a dialog modally gets the script queued and then starts the
        // dialog.
        SetMessageBoxHook([this, wizard, script, answer](const MessageBoxRequest& request) {
            if (!request.IsModalRun()) {
                asked.push_back(request.textId);
                return answer;
            }
            // The script is queued rather than called, because the modal loop starts only with
            // runDialog below. Called directly, it would press buttons on a wizard that is not yet
            // running.
            wizard->CallAfter([wizard, script] {
                script();
                // After a script that pressed Finish the wizard is no longer modal. In the other
                // cases it would wait for input without end, so it is cancelled and run returns.
                if (wizard->IsModal())
                    wizard->EndModal(wxID_CANCEL);
            });
            return request.runDialog();
        });
        const bool finished = run();
        SetMessageBoxHook(nullptr);
        // Handles the events still queued when the modal loop ended, before the test looks at the
        // outcome.
        uitest::Pump();
        return finished;
    }
    // The same button finishes the wizard on its last page, which is why some scripts press it
    // once more at the end.
    static void Next(WizardDlg* wizard) { uitest::ClickIn(wizard, WizardDlg::ID_NEXT); }
    static void Back(WizardDlg* wizard) { uitest::ClickIn(wizard, WizardDlg::ID_BACK); }
    // Gives 0 when the wizard has no current page, so a comparison fails instead of crashing.
    static int Shown(WizardDlg* wizard) { return wizard->GetCurrentPage() ? wizard->GetCurrentPage()->GetPageId() : 0; }

    // Text ids of the questions in the order they came. The list belongs to the fixture and grows
    // over several runs within one test.
    std::vector<uint32_t> asked;
    Resources::ArchiveAccess* m_access = nullptr;
};

// One entry for each row, top to bottom. A null list gives an empty vector, so the comparison
// fails without a crash.
std::vector<bool> Ticks(CheckListCtrl* list)
{
    std::vector<bool> ticks;
    for (long row = 0; list && row < list->GetItemCount(); ++row)
        ticks.push_back(list->IsChecked(row));
    return ticks;
}

TEST_F(TrainingWizardsTest, TheFolderListShowsTheTrainingFoldersAndFinishWritesTheTicks)
{
    TrainingZones zones;
    auto* wizard = new FolderTrainingWizard(zones, nullptr);
    const bool finished = Run(wizard, [wizard] { return wizard->Run(); }, [&] {
        EXPECT_EQ(Shown(wizard), 1);
        EXPECT_EQ(WxToAnsi(wizard->GetTitle()), "Folder Training");
        Next(wizard);
        // A failed ASSERT leaves the script and not the test; Run then cancels the wizard, and the
        // check on finished fails as well.
        ASSERT_EQ(Shown(wizard), SelectFoldersPage::PAGE_ID);
        EXPECT_EQ(WxToAnsi(wizard->GetTitle()), "Choose Training Folders");
        EXPECT_EQ(wizard->GetHelpId(), 20829);
        SelectFoldersPanel& panel = wizard->GetSelectFoldersPage().GetPanel();
        CheckListCtrl* list = panel.GetList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(WxToAnsi(list->GetName()), "listctrl");
        EXPECT_EQ(list->GetItemText(3), "Lists");
        // Rows 0 and 2 are ticked, as the table in TrainingZones has them.
        EXPECT_EQ(Ticks(list), (std::vector<bool>{true, false, true, false, false}));
        EXPECT_EQ(list->CountChecked(), 2);
        EXPECT_TRUE(list->GetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED) != 0);
        uitest::Screenshot(wizard, "DLG_FOLDER_TRAINING_WIZARD");

        // The second "Lists" becomes a training folder, "Work" no longer.
        list->SetChecked(3, true);
        list->SetChecked(0, false);
        // Going forward stores the ticks in the wizard; the zones are written at Finish, as the
        // last check of this test shows.
        Next(wizard);
        EXPECT_EQ(Shown(wizard), SelectFoldersPage::OPTIONS_PAGE_ID);
        // Back shows the ticks as they were stored, without a question.
        Back(wizard);
        EXPECT_EQ(Ticks(panel.GetList()), (std::vector<bool>{false, false, true, true, false}));
        Next(wizard);
        Next(wizard);  // Finish
    });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(asked.empty());
    // Four clicks forward and one back still give one write for each changed folder, in list
    // order. The first Lists stays on and does not appear.
    EXPECT_EQ(zones.writes, (std::vector<std::string>{"00000010=off", "00000013=on"}));
}

// Runs the same script twice, once to Finish and once cut short on the options page, where Run
// cancels the wizard.
TEST_F(TrainingWizardsTest, FinishingUnchangedWritesNothingAndCancelNeverWrites)
{
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish);
        TrainingZones zones;
        auto* wizard = new FolderTrainingWizard(zones, nullptr);
        const bool finished = Run(wizard, [wizard] { return wizard->Run(); }, [&] {
            Next(wizard);
            // Ticked and unticked again, row 1 ends as it began, so Finish finds no difference to
            // write.
            wizard->GetSelectFoldersPage().GetPanel().GetList()->SetChecked(1, true);
            wizard->GetSelectFoldersPage().GetPanel().GetList()->SetChecked(1, false);
            Next(wizard);
            if (finish)
                Next(wizard);
        });
        EXPECT_EQ(finished, finish);
        EXPECT_TRUE(zones.writes.empty());
    }
}

// Goes through the question shown for an empty selection with both answers. No stays on the folder
// page and leaves the zones alone; Yes leads to the warning page, and finishing there turns off
// the folders that were on.
TEST_F(TrainingWizardsTest, NothingTickedAsksAndTheWarningPageClearsEveryFolder)
{
    for (int answer : {ID_RESULT_NO, ID_RESULT_YES}) {
        SCOPED_TRACE(answer);
        // Needed because the fixture is shared by both rounds; otherwise the second round would
        // also see the first one's question.
        asked.clear();
        TrainingZones zones;
        auto* wizard = new FolderTrainingWizard(zones, nullptr);
        int shownAfter = 0;
        const bool finished = Run(
            wizard, [wizard] { return wizard->Run(); },
            [&] {
                Next(wizard);
                uitest::ClickIn(wizard, SelectFoldersPanel::ID_UNCHECK_ALL);
                EXPECT_EQ(wizard->GetSelectFoldersPage().GetPanel().CountChecked(), 0);
                // The question comes up during this click, while the wizard is running, and the
                // hook answers it before the click returns.
                Next(wizard);
                // Kept in a variable outside the script because it is checked after the wizard has
                // closed.
                shownAfter = Shown(wizard);
                if (shownAfter == SelectFoldersPage::WARNING_PAGE_ID)
                    Next(wizard);  // Finish
            },
            answer);
        // The question is asked exactly once in either case.
        EXPECT_EQ(asked, std::vector<uint32_t>{13313});
        if (answer == ID_RESULT_NO) {
            // No keeps the page.
            EXPECT_EQ(shownAfter, SelectFoldersPage::PAGE_ID);
            EXPECT_FALSE(finished);
            EXPECT_TRUE(zones.writes.empty());
        } else {
            EXPECT_EQ(shownAfter, SelectFoldersPage::WARNING_PAGE_ID);
            EXPECT_TRUE(finished);
            // Two writes and not five: the other three folders were off already, and TrainingZones
            // does not record an unchanged value.
            EXPECT_EQ(zones.writes, (std::vector<std::string>{"00000010=off", "00000012=off"}));
        }
    }
}

TEST_F(TrainingWizardsTest, TheToggleFollowsTheFocusedRow)
{
    TrainingZones zones;
    auto* wizard = new FolderTrainingWizard(zones, nullptr);
    Run(wizard, [wizard] { return wizard->Run(); }, [&] {
        Next(wizard);
        SelectFoldersPanel& panel = wizard->GetSelectFoldersPage().GetPanel();
        CheckListCtrl* list = panel.GetList();
        // Clears selection and focus on all rows and then sets the wanted ones. The last argument
        // is a mask of the bits to change, so giving a row the focus does not alter its selection.
        // A focused row of -1 leaves the list without focus.
        auto select = [list](std::vector<long> rows, long focused) {
            for (long row = 0; row < list->GetItemCount(); ++row)
                list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            for (long row : rows)
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            if (focused >= 0)
                list->SetItemState(focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        };
        // The focused row is ticked: all three are cleared.
        select({0, 1, 2}, 0);
        uitest::ClickIn(wizard, SelectFoldersPanel::ID_TOGGLE_SELECTED);
        // Row 0 was ticked, so the whole selection takes the opposite state. Row 1 was clear
        // before and stays clear: the rows are set alike, not flipped one by one.
        EXPECT_EQ(Ticks(list), (std::vector<bool>{false, false, false, false, false}));
        // Unticked: all three are ticked.
        select({0, 1, 2}, 1);
        uitest::ClickIn(wizard, SelectFoldersPanel::ID_TOGGLE_SELECTED);
        EXPECT_EQ(Ticks(list), (std::vector<bool>{true, true, true, false, false}));
        // No focused row: nothing changes.
        select({3, 4}, -1);
        // Rows 3 and 4 are selected and unticked, so a toggle that ignored the missing focus would
        // show up in them.
        panel.OnToggleSelected();
        EXPECT_EQ(Ticks(list), (std::vector<bool>{true, true, true, false, false}));
        uitest::ClickIn(wizard, SelectFoldersPanel::ID_CHECK_ALL);
        EXPECT_EQ(list->CountChecked(), 5);
    });
}

// Checks the rule first with plain numbers and then on real wizards, whose character height
// depends on the machine's font.
TEST_F(TrainingWizardsTest, PagesAreWiderForALargeFont)
{
    // The limit lies between 16 and 17: a height of 16 still gets the first size, 17 the second.
    EXPECT_EQ(TrainingWizardDlg::PageSize(16, wxSize(400, 350), wxSize(470, 350)), wxSize(400, 350));
    EXPECT_EQ(TrainingWizardDlg::PageSize(17, wxSize(400, 350), wxSize(470, 350)), wxSize(470, 350));
    TrainingZones zones;
    auto* wizard = new FolderTrainingWizard(zones, nullptr);
    // The expected size is worked out from the actual character height, so the check holds with a
    // small or a large font. The article wizard follows the same limit with 400 or 440 by 250.
    EXPECT_EQ(wizard->GetPageSize(),
              wizard->GetCharHeight() <= 16 ? wxSize(400, 350) : wxSize(470, 350));
    // This wizard was never run, so the test has to destroy it itself.
    wizard->Destroy();
    TrainArticleOptions options;
    auto* articles = new ArticleTrainingWizard(options, nullptr);
    EXPECT_EQ(articles->GetPageSize(),
              articles->GetCharHeight() <= 16 ? wxSize(400, 250) : wxSize(440, 250));
    articles->Destroy();
    // Top-level windows are deleted later, when events are handled, so the queue is run once to
    // let both go.
    uitest::Pump();
}

// ---- the article training wizard --------------------------------------------------------

bool RadioOn(wxWindow* wizard, int id)
{
    // False means switched off, missing or not a radio button, so a check for false does not prove
    // that the control exists. Ticked and Enabled below behave in the same way.
    auto* button = dynamic_cast<wxRadioButton*>(wizard->FindWindow(id));
    return button && button->GetValue();
}

// Selects a radio button as a user's click would, including the event that the page's handlers
// wait for.
void Choose(wxWindow* wizard, int id)
{
    auto* button = dynamic_cast<wxRadioButton*>(wizard->FindWindow(id));
    // Ends only this helper when the button is missing; the calling script carries on.
    ASSERT_NE(button, nullptr) << id;
    button->SetValue(true);
    // SetValue sends no event by itself, so one is built with the value 1 for "on" and handed to
    // the button.
    wxCommandEvent changed(wxEVT_RADIOBUTTON, id);
    changed.SetInt(1);
    changed.SetEventObject(button);
    button->ProcessWindowEvent(changed);
}

bool Ticked(wxWindow* wizard, int id)
{
    auto* box = dynamic_cast<wxCheckBox*>(wizard->FindWindow(id));
    return box && box->GetValue();
}

bool Enabled(wxWindow* wizard, int id)
{
    wxWindow* control = wizard->FindWindow(id);
    return control && control->IsEnabled();
}

// Starts the wizard with different spellings of the stored choice. "junk" in any case leads to the
// junk page; other text, such as "something", is treated as legitimate.
TEST_F(TrainingWizardsTest, TheChoiceLeadsToItsPageInAnyCase)
{
    for (const char* option : {"legitimate", "LEGITIMATE", "junk", "Junk", "something"}) {
        SCOPED_TRACE(option);
        TrainArticleOptions options;
        // Written as a raw attribute, since SetTrainOption takes just the two enum values and
        // could not store these spellings.
        options.SetAttr("Option", option);
        auto* wizard = new ArticleTrainingWizard(options, nullptr);
        const bool junk = StrICmp(option, "junk") == 0;
        Run(wizard, [wizard] { return wizard->Run(); }, [&] {
            EXPECT_EQ(WxToAnsi(wizard->GetTitle()), "Train Junk Filter");
            EXPECT_EQ(RadioOn(wizard, TrainArticleOptionsPage::ID_JUNK), junk);
            EXPECT_EQ(RadioOn(wizard, TrainArticleOptionsPage::ID_LEGITIMATE), !junk);
            // The script stops on the second page, so Run cancels the wizard; the result is of no
            // interest here.
            Next(wizard);
            EXPECT_EQ(Shown(wizard), junk ? TrainArticleOptionsPage::JUNK_PAGE_ID
                                           : TrainArticleOptionsPage::LEGITIMATE_PAGE_ID);
            EXPECT_EQ(WxToAnsi(wizard->GetTitle()), "Training Options");
            EXPECT_EQ(wizard->GetHelpId(), junk ? 20846 : 20847);
        });
    }
}

// Follows one set of options through several changes of mind. A page writes its attributes when it
// is left forward; going back writes nothing, and a page that was visited but never left forward
// does not touch its own.
TEST_F(TrainingWizardsTest, ForwardStepsStoreAndFinishOnTheJunkPageLeavesTheOthers)
{
    TrainArticleOptions options;
    options.SetSwitch("AddSender", true);
    options.SetSwitch("ConfirmNewContact", false);
    options.SetSwitch("MoveToJunk", true);
    auto* wizard = new ArticleTrainingWizard(options, nullptr);
    // Compared as text at the end, so even a rewrite of the same value in another spelling would
    // be noticed.
    const std::string legitimateBefore = options.ReadAttrString("ConfirmNewContact");
    const bool finished = Run(wizard, [wizard] { return wizard->Run(); }, [&] {
        // Junk, forward: stored before the next page is chosen.
        Choose(wizard, TrainArticleOptionsPage::ID_JUNK);
        Next(wizard);
        EXPECT_EQ(options.ReadAttrString("Option"), "junk");
        ASSERT_EQ(Shown(wizard), TrainArticleOptionsPage::JUNK_PAGE_ID);
        uitest::Screenshot(wizard, "PNL_ARTICLE_TRAIN_JUNK");
        EXPECT_TRUE(Ticked(wizard, TrainJunkPage::ID_MOVE_TO_JUNK));
        // Back stores nothing; legitimate now.
        uitest::TickIn(wizard, TrainJunkPage::ID_MOVE_TO_JUNK, false);
        Back(wizard);
        // The box was unticked just before Back, yet the attribute still holds the value from the
        // start of the test.
        EXPECT_EQ(options.ReadAttrString("MoveToJunk"), "true");
        EXPECT_TRUE(RadioOn(wizard, TrainArticleOptionsPage::ID_JUNK));
        Choose(wizard, TrainArticleOptionsPage::ID_LEGITIMATE);
        Next(wizard);
        EXPECT_EQ(options.ReadAttrString("Option"), "legitimate");
        ASSERT_EQ(Shown(wizard), TrainArticleOptionsPage::LEGITIMATE_PAGE_ID);
        // Leaves the legitimate page backwards, so its boxes are not stored, although the choice
        // "legitimate" already was and has to be replaced below.
        Back(wizard);
        Choose(wizard, TrainArticleOptionsPage::ID_JUNK);
        Next(wizard);
        // Unticked once more, because the earlier change was never stored. This time the page is
        // left forward.
        uitest::TickIn(wizard, TrainJunkPage::ID_MOVE_TO_JUNK, false);
        uitest::TickIn(wizard, TrainJunkPage::ID_CONFIRM_DOMAIN, false);
        Next(wizard);  // Finish
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(options.GetTrainOption(), TrainAsJunk);
    EXPECT_FALSE(options.GetMoveToJunk());
    // This box was not touched and keeps its default, while the domain box beside it was cleared
    // and stored.
    EXPECT_TRUE(options.GetConfirmJunkContact());
    EXPECT_FALSE(options.GetConfirmJunkDomain());
    // The legitimate page was never left forward: its attributes are as they were.
    EXPECT_EQ(options.ReadAttrString("ConfirmNewContact"), legitimateBefore);
    EXPECT_TRUE(options.GetAddSender());
}

// The three questions about the sender make sense only when the sender is added, so their boxes
// follow that tick. The test also shows that a disabled box still counts when the page is stored.
TEST_F(TrainingWizardsTest, RoutingTheSenderEnablesItsQuestions)
{
    TrainArticleOptions options;
    // Starts with the sender switch off, so the boxes have to be disabled as soon as the page
    // appears, before anything is clicked.
    options.SetSwitch("AddSender", false);
    options.SetSwitch("ConfirmReassignContact", false);
    auto* wizard = new ArticleTrainingWizard(options, nullptr);
    const bool finished = Run(wizard, [wizard] { return wizard->Run(); }, [&] {
        Choose(wizard, TrainArticleOptionsPage::ID_LEGITIMATE);
        Next(wizard);
        for (int id : {TrainLegitimatePage::ID_CONFIRM_NEW, TrainLegitimatePage::ID_CONFIRM_REASSIGN,
                       TrainLegitimatePage::ID_CONFIRM_LIST})
            EXPECT_FALSE(Enabled(wizard, id)) << id;
        uitest::TickIn(wizard, TrainLegitimatePage::ID_ADD_SENDER, true);
        for (int id : {TrainLegitimatePage::ID_CONFIRM_NEW, TrainLegitimatePage::ID_CONFIRM_REASSIGN,
                       TrainLegitimatePage::ID_CONFIRM_LIST})
            EXPECT_TRUE(Enabled(wizard, id)) << id;
        uitest::Screenshot(wizard, "PNL_ARTICLE_TRAIN_LEGITIMATE");
        // Cleared while the box is enabled; the next step disables it with this state.
        uitest::TickIn(wizard, TrainLegitimatePage::ID_CONFIRM_NEW, false);
        uitest::TickIn(wizard, TrainLegitimatePage::ID_ADD_SENDER, false);
        EXPECT_FALSE(Enabled(wizard, TrainLegitimatePage::ID_CONFIRM_NEW));
        Next(wizard);  // Finish: the disabled boxes keep and store their state.
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(options.GetAddSender());
    // Each of the three questions shows a different source: this one was cleared in the dialog and
    // then disabled, the next came in as false from the options, and the mailing list one kept its
    // default of true.
    EXPECT_FALSE(options.GetConfirmNewContact());
    EXPECT_FALSE(options.GetConfirmReassignContact());
    EXPECT_TRUE(options.GetConfirmMailingList());
}

// ---- the options ------------------------------------------------------------------------

TEST(TrainArticleOptionsTest, TheNineParametersRoundTripThroughTheNodeAndSave)
{
    // These tests have no fixture and the parameters are shared by the whole process, so they are
    // reset here and again at the end.
    ResetParams();
    SetParamString(PRM_TrainingWizard_Option, "junk");
    SetParamString(PRM_TrainingWizard_ItemType, "Folder");
    SetParamInt(PRM_TrainingWizard_ConfirmJunkDomain, 0);
    // Reads the parameters when it is constructed, so they have to be set before this line.
    TrainArticleOptions options;
    EXPECT_EQ(options.GetTrainOption(), TrainAsJunk);
    EXPECT_EQ(options.GetItemType(), TrainFolder);
    EXPECT_TRUE(options.GetMoveToJunk());
    EXPECT_FALSE(options.GetConfirmJunkDomain());
    // Goes through the five switches that no parameter was set for; each of them is on by default.
    for (bool (TrainArticleOptions::*get)() : {&TrainArticleOptions::GetConfirmJunkContact,
                                                &TrainArticleOptions::GetAddSender,
                                                &TrainArticleOptions::GetConfirmNewContact,
                                                &TrainArticleOptions::GetConfirmReassignContact,
                                                &TrainArticleOptions::GetConfirmMailingList})
        EXPECT_TRUE((options.*get)());

    options.SetTrainOption(TrainAsLegitimate);
    options.SetSwitch("MoveToJunk", false);
    options.SetSwitch("ConfirmJunkDomain", true);
    options.SetSwitch("ConfirmMailingList", false);
    EXPECT_TRUE(options.IsModified());
    // The setters change just the node. Save carries the values over to the parameters, with
    // switches as 1 or 0 and the option as text.
    options.Save();
    EXPECT_EQ(GetParamString(PRM_TrainingWizard_Option), "legitimate");
    // Never set on the node, so it has to come through Save as it was read.
    EXPECT_EQ(GetParamString(PRM_TrainingWizard_ItemType), "Folder");
    EXPECT_EQ(GetParamInt(PRM_TrainingWizard_MoveToJunk), 0);
    EXPECT_EQ(GetParamInt(PRM_TrainingWizard_ConfirmJunkDomain), 1);
    EXPECT_EQ(GetParamInt(PRM_TrainingWizard_ConfirmMailingList), 0);
    EXPECT_EQ(GetParamInt(PRM_TrainingWizard_AddSender), 1);
    // A second node starts from what was saved.
    TrainArticleOptions again;
    EXPECT_EQ(again.GetTrainOption(), TrainAsLegitimate);
    EXPECT_FALSE(again.GetMoveToJunk());
    EXPECT_FALSE(again.GetConfirmMailingList());
    ResetParams();
}

// Each text goes through both readers, so "junk" has to give the default item type and "folder"
// the default option. Unknown and empty texts fall back to legitimate and articles.
TEST(TrainArticleOptionsTest, TextsReadIgnoringCaseAndAMissingOptionIsReported)
{
    const struct {
        const char* text;
        TrainOption option;
        TrainItemType item;
    } cases[] = {
        {"junk", TrainAsJunk, TrainArticles},       {"JUNK", TrainAsJunk, TrainArticles},
        {"Legitimate", TrainAsLegitimate, TrainArticles}, {"folder", TrainAsLegitimate, TrainFolder},
        {"FOLDER", TrainAsLegitimate, TrainFolder}, {"", TrainAsLegitimate, TrainArticles},
        {"spam", TrainAsLegitimate, TrainArticles},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrainArticleOptions::TrainOptionFromText(c.text), c.option) << c.text;
        EXPECT_EQ(TrainArticleOptions::TrainItemTypeFromText(c.text), c.item) << c.text;
    }
    EXPECT_STREQ(TrainArticleOptions::TrainOptionText(TrainAsJunk), "junk");
    EXPECT_STREQ(TrainArticleOptions::TrainOptionText(TrainAsLegitimate), "legitimate");

    TrainArticleOptions options;
    options.RemoveAttr("Option");
    // Has to exist before the getter runs, because it collects the message that the getter
    // reports.
    XmlParseContext errors;
    // A missing attribute is reported but does not stop the caller, who gets legitimate.
    EXPECT_EQ(options.GetTrainOption(), TrainAsLegitimate);
    EXPECT_NE(errors.GetText().find("Accessing uninitialized member TrainOption"), std::string::npos)
        << errors.GetText();
}

} // namespace trainingwizardstest
