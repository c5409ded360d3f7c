// What the windows use of the schemes: the scheme choice over a working copy, the
// global command that opens the scheme dialog, and the property-dialog runner.
#include "store/SchemeMgr.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/GlobalCmd.h"
#include "ui/controls/Controls.h"
#include "ui/resources/Dialog.h"
#include "ui/store/SchemeUi.h"

#include <gtest/gtest.h>

namespace schemeuitest {

const char* const kLayouts = R"(
<object class="wxDialog" name="DLG_SCHEMECHOICE">
  <title>Schemes</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FChoice" name="7567"/></object>
  </object>
</object>
)";

// The single string entry supplies the "(none)" text that the first test expects as the last row.
const char* const kStrings = "12410 \"(none)\"\n";

int g_runs = 0;
// Starts at 99, which no test expects, so the 0 checked after the command can only have come from
// the registered callback.
SchemeUid g_preselected = 99;

class SchemeUiTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseLayouts(kLayouts, kStrings);
        // Built after UseLayouts, because the dialog is looked up by name among the layouts put in
        // place there.
        dialog = new FDialog(nullptr, "DLG_SCHEMECHOICE", 0);
        g_runs = 0;
        g_preselected = 99;
    }
    void TearDown() override { dialog->Destroy(); }

    FDialog* dialog = nullptr;
};

TEST_F(SchemeUiTest, TheChoiceListsSchemesInNumberOrderThenNone)
{
    auto* choice = dynamic_cast<FChoice*>(dialog->FindWindow(7567));
    ASSERT_NE(choice, nullptr);
    SchemeSet set;
    set.schemes[7].name = "Seven";
    set.schemes[2].name = "Two";
    // Each pair is the scheme to select and the row expected for it. Scheme 2 sorts before 7, so
    // they take rows 0 and 1; both 0 and 5, which is not in the set, fall back to the last row, 2.
    for (auto [uid, selected] : {std::pair<SchemeUid, int>{7, 1}, {2, 0}, {0, 2}, {5, 2}}) {
        FillSchemeChoice(*choice, set, uid);
        // The same control is filled four times, so a steady count of 3 also shows that a fill
        // replaces the earlier rows instead of adding to them.
        ASSERT_EQ(choice->GetCount(), 3u);
        EXPECT_EQ(choice->GetItemText(0), "Two");
        EXPECT_EQ(choice->GetItemText(2), "(none)");
        EXPECT_EQ(choice->GetItemDataAt(1), 7u);
        EXPECT_EQ(choice->GetSelection(), selected) << uid;
    }
}

TEST_F(SchemeUiTest, TheCommandOpensTheRegisteredDialogWithNothingPreselected)
{
    FolderSchemesCmdEvtHandler handler;
    wxCommandEvent command(wxEVT_MENU, FolderSchemesCmdEvtHandler::CMD_FOLDER_SCHEMES);
    wxUpdateUIEvent update(FolderSchemesCmdEvtHandler::CMD_FOLDER_SCHEMES);

    // With no dialog registered the update event is still handled, but it leaves the command
    // disabled, and sending the command runs nothing.
    SchemesDlgFn previous = SetSchemesDlg(nullptr);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(update));
    EXPECT_FALSE(update.GetEnabled());
    GlobalCmdEvtHandler::DispatchToAll(command);
    EXPECT_EQ(g_runs, 0);

    SetSchemesDlg([](wxWindow*, SchemeUid preselected) {
        ++g_runs;
        g_preselected = preselected;
    });
    // A fresh update event is needed here, since the first one already carries the disabled state.
    wxUpdateUIEvent again(FolderSchemesCmdEvtHandler::CMD_FOLDER_SCHEMES);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(again));
    EXPECT_TRUE(again.GetEnabled());
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(command));
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_preselected, 0u);
    // SetSchemesDlg returns the callback it replaces; putting that back keeps this test's callback
    // out of later tests.
    SetSchemesDlg(previous);
}

class CountingRunner : public GroupPropsDlgRunner {
public:
    // Reads the record at the moment of applying, so a non-zero value proves that the dialog wrote
    // to this runner's own record first.
    void Apply() override { applied = GetRecord().Get32(GP_ICON); }
    uint32_t applied = 0;
};

TEST_F(SchemeUiTest, ARunnerReachesTheRegisteredPropertyDialog)
{
    CountingRunner runner;
    GroupPropsDlgRunner::DialogFn previous = GroupPropsDlgRunner::SetDialog(nullptr);
    EXPECT_FALSE(runner.RunGroupPropsDlg({}));
    EXPECT_EQ(runner.applied, 0u);

    // Takes the place of the real dialog. The 6 set below travels from run.scheme into the
    // record's GP_ICON field, and Apply copies it from there to applied.
    GroupPropsDlgRunner::SetDialog([](GroupPropsDlgRunner& r, const GroupPropsDlgRunner::Run& run) {
        r.GetRecord().Set32(GP_ICON, run.scheme);  // the user's edit
        r.Apply();
        return true;
    });
    GroupPropsDlgRunner::Run run;
    run.scheme = 6;
    EXPECT_TRUE(runner.RunGroupPropsDlg(run));
    EXPECT_EQ(runner.applied, 6u);
    GroupPropsDlgRunner::SetDialog(previous);
}

} // namespace schemeuitest
