// The folder manager's windows as the store reaches them through its hooks: the
// attachment-directory question, the introduction to an old store's conversion and
// the progress window of an attachment directory's deletion.
#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/FolderOpsServices.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/resources/XmlHandlers.h"
#include "ui/store/FolderDialogs.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

namespace folderdialogstest {

// Runs the action on the program's shown dialog of the class once the modal loop
// (or a progress update) lets events run. The action must close a modal dialog.
template <class T>
void WhenShown(std::function<void(T&)> action)
{
    // Only queues the look, so call this before the code that opens the dialog, which blocks until
    // the action has closed it. The action is copied because it runs after this function has
    // returned; whatever it refers to must still exist then.
    wxTheApp->CallAfter([action] {
        for (wxWindow* window : wxTopLevelWindows) {
            // Takes the first shown window that is a T or derived from it, so WhenShown<FDialog>
            // matches any dialog built on FDialog.
            if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown()) {
                action(*dialog);
                // Leaves at once, since the action may have closed the window and changed the list
                // being walked.
                return;
            }
        }
        ADD_FAILURE() << "no dialog was shown";
    });
}

// A click of the dialog's button, as the toolkit sends it.
void Click(FDialog& dialog, int id)
{
    // The handlers have finished when this returns, so a test may check their effect on the next
    // line.
    wxWindow* button = dialog.FindControl(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Runs the store against the real windows and leaves the hooks as it found them. Each setter
// returns the hook it replaces, so SetUp saves the three while clearing them, and only then lets
// InstallStoreWindows put in its own. In the other order the saved hooks would be the installed
// ones, and TearDown would bring those back for later tests.
class FolderDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_progress = SetProgressHook(nullptr);
        m_query = SetAttachDirQueryHook(nullptr);
        m_upgrade = SetUpgradeIntroHook(nullptr);
        InstallStoreWindows();
    }
    void TearDown() override
    {
        SetProgressHook(m_progress);
        SetAttachDirQueryHook(m_query);
        SetUpgradeIntroHook(m_upgrade);
    }

private:
    ProgressHook m_progress;
    AttachDirQueryHook m_query;
    UpgradeIntroHook m_upgrade;
    testsupport::ScopedProgramPaths m_paths;
};

// Notes the directory in place of opening it, so the click can be tested without starting anything
// outside the test.
class RecordingQueryDlg : public DeleteAttachDirQueryDlg {
public:
    using DeleteAttachDirQueryDlg::DeleteAttachDirQueryDlg;
    std::vector<std::string> opened;

protected:
    void OpenDirectory(const std::string& directory) override { opened.push_back(directory); }
};

} // namespace folderdialogstest

using namespace folderdialogstest;

TEST_F(FolderDialogsTest, TheAttachmentQuestionAnswersEachChoice)
{
    // Each row holds what the user does, then the answer expected. The box stops further questions
    // only if more follow and OK is pressed: in the second row it is ticked but hidden, so
    // askAgain stays true. Cancel discards both choices: the last row selects deletion and ticks
    // the box, yet gives deleteDir false and askAgain true.
    const struct {
        bool moreFollow;
        int item;  // 0: as it opens
        bool sameForRest;
        int button;
        bool deleteDir;
        bool askAgain;
    } cases[] = {
        {false, 0, false, wxID_OK, false, true},
        {false, DeleteAttachDirQueryDlg::ID_DELETE, true, wxID_OK, true, true},  // the box is hidden
        {true, DeleteAttachDirQueryDlg::ID_DELETE, false, wxID_OK, true, true},
        {true, DeleteAttachDirQueryDlg::ID_DELETE, true, wxID_OK, true, false},
        {true, DeleteAttachDirQueryDlg::ID_KEEP, true, wxID_OK, false, false},
        {true, DeleteAttachDirQueryDlg::ID_DELETE, true, wxID_CANCEL, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moreFollow << " " << c.item << " " << c.sameForRest << " " << c.button);
        // Capturing the row by reference works because AskDeleteAttachDir below runs the action
        // before the loop moves on.
        WhenShown<DeleteAttachDirQueryDlg>([&c](DeleteAttachDirQueryDlg& dialog) {
            EXPECT_EQ(dialog.GetHelpId(), 20918);
            auto* folder = dialog.FindControlOf<wxStaticText>(DeleteAttachDirQueryDlg::ID_FOLDER);
            ASSERT_NE(folder, nullptr);
            // In a label a single & marks a shortcut letter, and GetLabelText strips such marks.
            // Getting "R&D" back shows that the dialog escaped the folder's name.
            EXPECT_EQ(folder->GetLabelText(), "R&D");
            const std::string files = dialog.GetControlText(DeleteAttachDirQueryDlg::ID_FILES);
            // 12 is the file count passed below; a % left in the text would mean that it was shown
            // without being filled in.
            EXPECT_NE(files.find("12"), std::string::npos) << files;
            EXPECT_EQ(files.find('%'), std::string::npos) << files;
            FRadioBox* choice = FRadioBox::Find(&dialog, DeleteAttachDirQueryDlg::ID_CHOICE);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->GetSelectedItemId(), DeleteAttachDirQueryDlg::ID_KEEP);
            wxWindow* sameForRest = dialog.FindControl(DeleteAttachDirQueryDlg::ID_SAME_FOR_REST);
            EXPECT_EQ(sameForRest->IsShown(), c.moreFollow);
            EXPECT_EQ(sameForRest->IsEnabled(), c.moreFollow);
            // Item 0 leaves the choice the dialog opened with, which is to keep the directory.
            if (c.item)
                choice->SelectItemId(c.item);
            // Set even while the box is hidden, to show that a hidden tick has no effect on the
            // answer.
            dialog.SetCheck(DeleteAttachDirQueryDlg::ID_SAME_FOR_REST, c.sameForRest);
            Click(dialog, c.button);
        });
        const AttachDirAnswer answer = AskDeleteAttachDir({"R&D", "/tmp/attach/R&D", 12, c.moreFollow});
        EXPECT_EQ(answer.button, c.button);
        EXPECT_EQ(answer.deleteDir, c.deleteDir);
        EXPECT_EQ(answer.askAgain, c.askAgain);
    }
}

TEST_F(FolderDialogsTest, TheOpenButtonShowsTheDirectory)
{
    // The dialog is never shown or run modally, so the click can be sent directly without
    // WhenShown.
    RecordingQueryDlg dialog(nullptr, {"A", "/tmp/attach/A b", 1, false});
    Click(dialog, DeleteAttachDirQueryDlg::ID_OPEN);
    // The path contains a space and must arrive whole, as one string.
    EXPECT_EQ(dialog.opened, std::vector<std::string>{"/tmp/attach/A b"});
}

TEST_F(FolderDialogsTest, TheUpgradeIntroductionNamesTheVersionAndTellsTheAnswer)
{
    // Both buttons are tried, because the hook's result must be the button pressed and not merely
    // a success.
    for (int button : {wxID_OK, wxID_CANCEL}) {
        WhenShown<FDialog>([button](FDialog& dialog) {
            EXPECT_EQ(dialog.GetHelpId(), 20548);
            // Each of these texts takes the version, so each must contain it and keep no unfilled
            // % mark.
            for (int id : {8846, 8847, 8848, 8849}) {
                const std::string text = dialog.GetControlText(id);
                EXPECT_NE(text.find("7.20"), std::string::npos) << id << ": " << text;
                EXPECT_EQ(text.find('%'), std::string::npos) << id << ": " << text;
            }
            Click(dialog, button);
        });
        EXPECT_EQ(RunUpgradeIntro(), button);
    }
}

// A translated archive may carry other texts: a layout text is filled in only when it
// takes exactly the value it is given, and otherwise shown as it stands.
TEST(FolderDialogTexts, LayoutTextsAreFormatsOnlyWhenTheyTakeTheirValue)
{
    // Uses no fixture, because the dialogs are created directly here and not through the store's
    // hooks.
    uitest::UseLayouts(R"(
<object class="wxDialog" name="DLG_DELETEATTACHDIRQUERY"><title>Delete</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxStaticText" name="9049"><label>%s files</label></object></object>
  </object></object>
<object class="wxDialog" name="DLG_UPGRADE30INTRO"><title>Upgrade</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxStaticText" name="8846"><label>Version %s, %s</label></object></object>
    <object class="sizeritem"><object class="wxStaticText" name="8847"><label>Version %d</label></object></object>
    <object class="sizeritem"><object class="wxStaticText" name="8848"><label>Version %s</label></object></object>
    <object class="sizeritem"><object class="wxStaticText" name="8849"><label>100%% sure</label></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label></object></object>
  </object></object>)");
    DeleteAttachDirQueryDlg query(nullptr, {"A", "/tmp/attach/A", 12, false});
    // The file count is a number, which %s does not take, so the label stays as the layout has it.
    EXPECT_EQ(query.GetControlText(DeleteAttachDirQueryDlg::ID_FILES), "%s files");

    std::map<int, std::string> shown;
    // The texts are copied while the dialog is up, since RunUpgradeIntroDlg hands back only the
    // button.
    WhenShown<FDialog>([&shown](FDialog& dialog) {
        for (int id : {8846, 8847, 8848, 8849})
            shown[id] = dialog.GetControlText(id);
        Click(dialog, wxID_OK);
    });
    EXPECT_EQ(RunUpgradeIntroDlg(nullptr), wxID_OK);
    // Only "Version %s" takes exactly one string and gets 7.20. "%s, %s" wants two values and %d a
    // number, so both stay unfilled. The last text takes none, and its doubled sign appears as a
    // single one.
    EXPECT_EQ(shown, (std::map<int, std::string>{
                         {8846, "Version %s, %s"}, {8847, "Version %d"}, {8848, "Version 7.20"}, {8849, "100% sure"}}));
}

// The start-up's loading of an old store: Cancel in the introduction leaves the data
// directory as it was, OK converts it (this one has no groups to convert).
TEST_F(FolderDialogsTest, TheUpgradeIsAskedBeforeAnOldStoreIsTouched)
{
    const std::string home = testsupport::MakeTempDir("home");
    SetHomeDirectory(home + "/");
    // Two empty group files and a cleared upgrade flag are enough for Load to see an old store and
    // ask.
    testsupport::WriteFileText(home + "/GROUPS.DAT", "");
    testsupport::WriteFileText(home + "/GROUPS.IDX", "");
    SetParamBool(PRM_Groups_Upgraded, false);
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home))
            names.push_back(entry.path().filename().string());
        // The directory iterator gives the names in no fixed order, so they are sorted to be
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    };

    // The refusal has to come first: the second load needs the store still unconverted, or there
    // would be nothing to ask about.
    WhenShown<FDialog>([](FDialog& dialog) { Click(dialog, wxID_CANCEL); });
    EXPECT_EQ(FolderMgrX().Load(), FOLDERS_UPGRADE_DECLINED);
    EXPECT_EQ(files(), (std::vector<std::string>{"GROUPS.DAT", "GROUPS.IDX"}));
    EXPECT_FALSE(GetParamBool(PRM_Groups_Upgraded));

    WhenShown<FDialog>([](FDialog& dialog) { Click(dialog, wxID_OK); });
    // A new manager loads the store again, so nothing is carried over from the declined attempt.
    FolderMgrX folders;
    EXPECT_EQ(folders.Load(), FOLDERS_LOADED);
    EXPECT_TRUE(GetParamBool(PRM_Groups_Upgraded));
    EXPECT_NE(folders.GetSpecialFolder(SFR_Inbox), 0u);
    EXPECT_FALSE(folders.NeedsConversion());
}

TEST_F(FolderDialogsTest, AttachmentDeletionShowsItsProgressAndStopsOnCancel)
{
    const std::string root = testsupport::MakeTempDir("attach");
    // Makes twelve files: the six even numbers go into the directory itself and the six odd ones
    // into its subdirectory.
    auto makeFiles = [&](const std::string& dir) {
        std::filesystem::create_directories(dir + "/sub");
        for (int i = 0; i < 12; ++i)
            testsupport::WriteFileText(dir + (i % 2 ? "/sub/" : "/") + std::to_string(i), "x");
    };

    // A small tree goes without a window.
    makeFiles(root + "/small");
    // Takes the six odd files away, which leaves the six that are passed as the count below.
    std::filesystem::remove_all(root + "/small/sub");
    bool shown = false;
    // Stands in for the real window and notes only whether it was shown. The store may create a
    // window for a small tree as long as it does not call Show.
    SetProgressHook([&shown](const ProgressRequest& request) -> std::unique_ptr<ProgressWindow> {
        struct Probe : ProgressWindow {
            explicit Probe(bool& shown) : shown(shown) {}
            void Show() override { shown = true; }
            void SetRange(uint32_t) override {}
            void Advance(uint32_t) override {}
            bool IsCancelled() override { return false; }
            bool& shown;
        };
        EXPECT_EQ(request.layout, "DLG_PROGRESS");
        return std::make_unique<Probe>(shown);
    });
    EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(root + "/small", 6, false), ID_RESULT_YES);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(std::filesystem::exists(root + "/small"));
    // Replaces the probe, as the cancelling below needs a real window with a button.
    InstallStoreWindows();

    // A larger one shows the window and goes as a whole.
    makeFiles(root + "/all");
    EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(root + "/all", 12, false), ID_RESULT_YES);
    EXPECT_FALSE(std::filesystem::exists(root + "/all"));

    // Cancel in the window stops after the file being deleted.
    makeFiles(root + "/cancelled");
    // This window is not modal, so the queued click runs when a progress update during the
    // deletion lets events through.
    WhenShown<ProgressDlg>([](ProgressDlg& progress) {
        EXPECT_EQ(progress.GetHelpId(), 20258);
        Click(progress, wxID_CANCEL);
    });
    EXPECT_EQ(FolderMgrX::DeleteAttachmentDir(root + "/cancelled", 12, true), ID_RESULT_CANCEL);
    // The walk also yields the subdirectory, so only regular files are counted.
    size_t left = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/cancelled"))
        left += entry.is_regular_file() ? 1 : 0;
    // One of the twelve files was gone when the click took effect, and the deletion went no
    // further.
    EXPECT_EQ(left, 11u);
    // A closed window can stay in the list until it is really deleted, so the check is that none
    // is shown, not that none is listed.
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(dynamic_cast<ProgressDlg*>(window) && window->IsShown()) << "the window is closed";
}
