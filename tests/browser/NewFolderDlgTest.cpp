// The new-folder dialog: which names it refuses and with which message, the desk
// controls following the parent folder typed, a path split into parent and name,
// and the scheme tip.
#include "tests/browser/DeskFixture.h"

#include "base/ModalHook.h"
#include "browser/FolderChoosers.h"
#include "browser/FolderTree.h"
#include "browser/desks/AddGroups.h"
#include "browser/desks/NewFolderDlg.h"
#include "browser/framework/BrowserServices.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "store/SchemeMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/resources/ControlPanel.h"

namespace browsertest {
namespace {

// Drives the new-folder, folder-chooser and add-group dialogs without a user: the tests put text
// into controls and call the transfer methods themselves. Modal runs and message boxes all meet in
// one hook that SetUp installs; it records each message id in asked and then answers for the user
// through onDialog or onChooser. A test that lets a dialog run modally must therefore set the
// matching callback first. Parameters, schemes and the hook are put back around each test, so the
// order of the tests does not matter.
class NewFolderDlgTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        ResetParams();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");  // the built layouts
        g_schemeMgr.Destroy();
        // Desk 5 is the one that tests tick by passing the set {5} to a dialog.
        Load("", DeskXml(1, "All", 1, {}) + DeskXml(5, "Work", 0, {}));
        // The id is recorded before any callback runs, so asked holds the ids of modal runs as
        // well as those of plain messages. The type of request.parent decides which callback
        // answers; a dialog with no callback set gets OK without being filled in.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.MessageId());
            if (request.IsModalRun() && onDialog)
                if (auto* dialog = dynamic_cast<NewFolderDlg*>(request.parent))
                    return onDialog(*dialog);
            if (request.IsModalRun() && onChooser)
                if (auto* chooser = dynamic_cast<ChooseFolderDlg*>(request.parent))
                    return onChooser(*chooser);
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it must be gone before the fixture is destroyed.
        SetMessageBoxHook(m_previousHook);
        g_schemeMgr.Destroy();
        DeskTest::TearDown();
        ResetParams();
    }
    // Makes a folder through the desk manager, with no dialog involved. A parent of 0 puts it at
    // the top level; the returned id is what tests compare with the dialog's choice.
    FolderId MakeFolder(const std::string& name, FolderId parent)
    {
        GroupPropsBase props(true);
        props.folderName = name;
        std::set<uint32_t> desks;
        int row = -1;
        return GetDeskMgr()->CreateFolder(props, 60, false, desks, parent, row, 0);
    }

    std::vector<long> asked;
    std::function<int(NewFolderDlg&)> onDialog;
    std::function<int(ChooseFolderDlg&)> onChooser;
    MessageBoxHook m_previousHook;
};

TEST_F(NewFolderDlgTest, NamesAreRefusedWithTheirMessage)
{
    const FolderId archive = MakeFolder("Archive", 0);
    MakeFolder("Old", archive);
    std::set<uint32_t> desks;
    NewFolderDlg dialog(nullptr, NEWFOLDER_GENERAL, "", desks, 0);
    dialog.TransferDataToWindow();
    // Names must be unique only among the children of one parent, and case is ignored: "archive"
    // at the top clashes with Archive, and "old" under Archive with Old, but "Archive" under
    // Archive passes because its namesake is one level up. A space at either end is refused with a
    // different message from a separator inside the name.
    struct Case {
        const char* parent;
        const char* name;
        long message;  // 0: accepted
    } cases[] = {
        {"", "Mail/Box", 13846}, {"", "Mail,Box", 13846}, {"", "Mail\\Box", 13846}, {"", "Box ", 13862},
        {"", " Box", 13862},     {"", "", 10990},         {"", "archive", 10991},   {"", "Fresh", 0},
        {"Archive", "old", 10991}, {"Archive", "Archive", 0}, {"Archive", "New", 0},
        {"Nowhere", "New", 10434},  // a parent that does not exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + " / '" + c.name + "'");
        asked.clear();
        dialog.SetControlText(NewFolderDlgBase::ID_PARENT, c.parent);
        dialog.SetControlText(NewFolderDlgBase::ID_NAME, c.name);
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.message == 0);
        // Comparing the whole list also catches a refusal that speaks twice and an accepted name
        // that brings up a message.
        EXPECT_EQ(asked, c.message ? std::vector<long>{c.message} : std::vector<long>{});
    }
}

TEST_F(NewFolderDlgTest, AParentFolderTypedDisablesTheDeskChoiceAndNewDesk)
{
    MakeFolder("Archive", 0);
    std::set<uint32_t> desks{5};
    NewFolderDlg dialog(nullptr, NEWFOLDER_GENERAL, "", desks, 0);
    dialog.TransferDataToWindow();
    auto enabled = [&](int id) { return dialog.FindControl(id)->IsEnabled(); };
    EXPECT_TRUE(enabled(NewFolderDlgBase::ID_NEW_DESK));
    EXPECT_TRUE(enabled(NewFolderDlgBase::ID_DESK_LIST));
    EXPECT_TRUE(enabled(NewFolderDlgBase::ID_DESK_ALL));
    EXPECT_TRUE(enabled(NewFolderDlgBase::ID_BROWSE_PARENT));

    // No event is sent by hand: setting the text must itself update the desk controls, both when a
    // parent appears and when it is cleared again.
    dialog.SetControlText(NewFolderDlgBase::ID_PARENT, "Archive");
    EXPECT_FALSE(enabled(NewFolderDlgBase::ID_NEW_DESK));
    EXPECT_FALSE(enabled(NewFolderDlgBase::ID_DESK_LIST));
    EXPECT_FALSE(enabled(NewFolderDlgBase::ID_DESK_TOGGLE));
    dialog.SetControlText(NewFolderDlgBase::ID_PARENT, "");
    EXPECT_TRUE(enabled(NewFolderDlgBase::ID_NEW_DESK));
    EXPECT_TRUE(enabled(NewFolderDlgBase::ID_DESK_NONE));

    // The ticked desk comes back; a subfolder leaves the desks as they were.
    dialog.SetControlText(NewFolderDlgBase::ID_NAME, "Top");
    // The parent was cleared above, so this is a top-level folder and the ticked desks count.
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(desks, std::set<uint32_t>{5});
}

TEST_F(NewFolderDlgTest, TheBrowseButtonPicksTheParentFolder)
{
    const FolderId archive = MakeFolder("Archive", 0);
    std::set<uint32_t> desks;
    NewFolderDlg dialog(nullptr, NEWFOLDER_GENERAL, "", desks, 0);
    dialog.TransferDataToWindow();
    // Runs inside the browse button's handler, by way of the hook. The tree is filled before a
    // folder is selected in it, and the selection is transferred back before OK is returned, as
    // the dialog reads it afterwards.
    onChooser = [archive](ChooseFolderDlg& chooser) {
        chooser.TransferDataToWindow();
        chooser.GetTree()->SelectFolder(archive);
        chooser.TransferDataFromWindow();
        return int(ID_RESULT_OK);
    };
    wxCommandEvent browse(wxEVT_BUTTON, NewFolderDlgBase::ID_BROWSE_PARENT);
    // The event is handled synchronously, chooser included, so the parent text can be checked on
    // the next line.
    dialog.ProcessWindowEvent(browse);
    EXPECT_EQ(dialog.GetChooserText(), "Archive");
    EXPECT_FALSE(dialog.FindControl(NewFolderDlgBase::ID_NEW_DESK)->IsEnabled());
    dialog.SetControlText(NewFolderDlgBase::ID_NAME, "Inner");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetChosenParent(), archive);
}

TEST_F(NewFolderDlgTest, APathPresetsTheNameUnderItsParentFolder)
{
    const FolderId archive = MakeFolder("Archive", 0);
    std::string shownName, shownParent;
    // Acts as the OK button would: if the dialog refuses its contents the result is Cancel, no
    // folder is made, and the check on made fails.
    onDialog = [&](NewFolderDlg& dialog) {
        dialog.TransferDataToWindow();
        shownName = dialog.GetControlText(NewFolderDlgBase::ID_NAME);
        shownParent = dialog.GetControlText(NewFolderDlgBase::ID_PARENT);
        return dialog.TransferDataFromWindow() ? int(ID_RESULT_OK) : int(ID_RESULT_CANCEL);
    };
    std::set<uint32_t> desks;
    // A slash is refused when typed in the name field, but in the preset text it separates levels:
    // "Archive/2019" gives the parent "Archive" and the name "2019".
    const FolderId made = RunNewFolderDlg(nullptr, NEWFOLDER_GENERAL, "Archive/2019", desks, 0);
    EXPECT_EQ(shownName, "2019");
    EXPECT_EQ(shownParent, "Archive");
    ASSERT_NE(made, 0u);
    FolderTree* node = GetFolderNode(made);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), GetFolderNode(archive));
    EXPECT_EQ(node->GetName(), "2019");

    // A cancelled dialog makes nothing; the inbox type sorts by date.
    onDialog = [](NewFolderDlg&) { return int(ID_RESULT_CANCEL); };
    EXPECT_EQ(RunNewFolderDlg(nullptr, NEWFOLDER_INBOX, "Later", desks, 0), 0u);
    EXPECT_EQ(NewFolderSortOrder(NEWFOLDER_INBOX), 55);
    EXPECT_EQ(NewFolderSortOrder(NEWFOLDER_GENERAL), GetParamInt(PRM_Sort_FolderDefault));
    // The browse window's New Folder command runs the dialog from now on.
    EXPECT_TRUE(bool(GetBrowserServices().runNewFolderDlg));
}

TEST_F(NewFolderDlgTest, TheBinarySchemeShowsItsTipOnceUnlessSwitchedOff)
{
    const SchemeUid binary = SchemeUid(GetParamInt(PRM_Schemes_BaseBinary));
    g_schemeMgr.Get();
    // Read again after Get because loading the schemes can change this parameter. The value from
    // before serves only the failure message.
    const SchemeUid loadedBinary = SchemeUid(GetParamInt(PRM_Schemes_BaseBinary));
    ASSERT_NE(loadedBinary, 0u) << binary;
    std::set<uint32_t> desks;
    NewFolderDlg dialog(nullptr, NEWFOLDER_GENERAL, "", desks, 0);
    dialog.TransferDataToWindow();
    asked.clear();
    dialog.SetScheme(loadedBinary);
    dialog.SetScheme(loadedBinary);  // still pending: one tip
    // The tip is deferred, so events must run before it can be counted.
    uitest::Pump(50);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 13566), 1);
    EXPECT_EQ(dialog.GetShownScheme(), loadedBinary);

    // A general scheme shows none; once switched off, the binary one neither.
    asked.clear();
    // Moving to another scheme first makes the later return to the binary one a real change, so
    // the missing tip is due to SuppressTip and not to an unchanged scheme.
    dialog.SetScheme(SchemeUid(GetParamInt(PRM_Schemes_NewGeneral)));
    SuppressTip(13566);
    dialog.SetScheme(loadedBinary);
    // One pump serves both changes: a tip from either would be in asked by now.
    uitest::Pump(50);
    EXPECT_TRUE(asked.empty());
}

} // namespace
} // namespace browsertest

namespace browsertest {
namespace {

// Each folder dialog loads with the controls its code reaches, fills, and (for
// tools/screenshots.sh) is shown and saved as a picture.
TEST_F(NewFolderDlgTest, ScreenshotsOfTheFolderDialogs)
{
    // Control ids that the layouts must contain. The add-group dialogs share 7766, 7768 and 7773
    // to 7776 with the new-folder ones, so changing one of these affects both families.
    const std::vector<int> common = {7764, 7766, 7768, 7769, 7770, 7771, 7772, 7773, 7774, 7775, 7776};
    const std::vector<int> group = {8624, 8626, 8627, 8632, 8633, 7766, 7768, 7773, 7774, 7775, 7776};
    auto show = [](wxDialog& dialog, const char* name) {
        // Without the variable no window is shown, but the checks around the call still run.
        if (!getenv("PELBO_SCREENSHOT_DIR"))
            return;
        dialog.Show();
        uitest::Pump(200);
        uitest::Screenshot(&dialog, name);
        dialog.Hide();
    };
    std::set<uint32_t> desks{5};
    for (int type : {NEWFOLDER_GENERAL, NEWFOLDER_INBOX}) {
        NewFolderDlg dialog(nullptr, type, type == NEWFOLDER_GENERAL ? "Projects" : "Receipts", desks, 0);
        EXPECT_EQ(dialog.GetLayoutName(), NewFolderLayout(type));
        for (int id : common)
            EXPECT_TRUE(dialog.HasControl(id)) << dialog.GetLayoutName() << " " << id;
        dialog.TransferDataToWindow();
        // A remaining %s would mean the label's text was shown without its argument filled in.
        EXPECT_EQ(dialog.GetControlText(NewFolderDlgBase::ID_DESK_LABEL).find("%s"), std::string::npos);
        show(dialog, NewFolderLayout(type));
    }
    GroupPropsBase record(true);
    record.folderName = "comp.lang.c";
    record.newsPlan.SetGroupName(true, "comp.lang.c");
    {
        AddGroupDlgSingle dialog(nullptr, desks, record, AVAIL_ONE_SERVER, "news.example.com");
        for (int id : group)
            EXPECT_TRUE(dialog.HasControl(id)) << id;
        EXPECT_TRUE(dialog.HasControl(AddGroupDlgBase::ID_FOLDER_NAME));
        dialog.TransferDataToWindow();
        EXPECT_EQ(dialog.GetControlText(AddGroupDlgBase::ID_GROUP), "comp.lang.c");
        EXPECT_EQ(dialog.GetAvailability(), AVAIL_ONE_SERVER);
        show(dialog, "DLG_ADDGROUPSINGLE");
    }
    {
        AddGroupDlgMulti dialog(nullptr, desks, record, kMixedSchemes, 12, false);
        for (int id : group)
            EXPECT_TRUE(dialog.HasControl(id)) << id;
        dialog.TransferDataToWindow();
        // With several groups the control holds a text containing their count, the 12 given to the
        // constructor, where the single dialog shows the group's name.
        EXPECT_NE(dialog.GetControlText(AddGroupDlgBase::ID_GROUP).find("12"), std::string::npos);
        // The mixed marker must survive filling the dialog and not turn into a particular scheme.
        EXPECT_EQ(dialog.GetShownScheme(), kMixedSchemes);
        show(dialog, "DLG_ADDGROUPMULTI");
    }
    for (const char* name : {"DLG_SINGLESERVERQUERY", "DLG_ADDGROUPDRAGTIP"}) {
        // These layouts are loaded by name into the plain dialog class, so only their controls are
        // checked and nothing is transferred.
        FDialog dialog(nullptr, name, 0);
        EXPECT_TRUE(dialog.HasControl(8675)) << name;
        EXPECT_TRUE(dialog.HasControl(wxID_OK)) << name;
        show(dialog, name);
    }
}

} // namespace
} // namespace browsertest
