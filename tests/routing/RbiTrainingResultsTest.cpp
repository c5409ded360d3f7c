// The window that tells what routing training recorded, and the tip that starts the
// training: the texts they show, the entry editor and the folder wizard they open.
// With PELBO_SCREENSHOT_DIR set, both windows are saved as pictures.
#include "routing/ui/RbiTrainingResults.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "base/ModalHook.h"
#include "routing/training/MoveTraining.h"
#include "routing/ui/TrainingWizards.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "settings/XmlNodeObj.h"
#include "tests/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

namespace rbitrainingresultstest {

// Gives each test a fresh address book, read from a file in a temporary directory, so a test may
// delete an entry without touching the others.
class RbiTrainingResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset here and again in TearDown keeps settings changed by one test from reaching
        // the next.
        ResetParams();
        uitest::UseBuiltArchive();
        const std::string dir = testsupport::MakeTempDir("rbiresults");
        // The file has to be in place before Load reads the directory.
        testsupport::WriteFileText(dir + "/contact.xml", routingtest::Book());
        book = std::make_unique<ZabMgr>();
        book->Load(dir, &zones, &personas);
    }
    void TearDown() override
    {
        // The hooks capture locals of the test body by reference. Those are gone once the body has
        // returned, so no hook may outlive it, even when an assertion ended the test early.
        SetMessageBoxHook(nullptr);
        ResetParams();
    }

    // Finds the control by id and returns its text on one line. A missing control, or one that is
    // no static text, yields "(none)", so the comparison fails with a readable message instead of
    // a null pointer being used.
    static std::string Text(wxWindow* window, int id)
    {
        auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(id));
        if (!text)
            return "(none)";
        // GetLabelText gives the label without mnemonic marks, so a label set as "R&&D" compares
        // as "R&D".
        wxString shown = text->GetLabelText();
        // Line breaks count as spaces, so the expected sentences need not know where the label
        // wraps.
        shown.Replace("\n", " ");
        return WxToAnsi(shown);
    }

    // The book is given pointers to zones and personas. Members are destroyed in reverse order of
    // declaration, so it has to stay declared after them to be gone first.
    routingtest::TestZones zones;
    routingtest::TestPersonas personas;
    std::unique_ptr<ZabMgr> book;
};

TEST_F(RbiTrainingResultsTest, TheWindowNamesTheEntryItsAddressAndItsFolder)
{
    const struct {
        const char* name;
        RbiTrainingResult result;
        const char* layout;
        const char* resultText;
        const char* folderText;
    } cases[] = {
        {"a new sender's entry",
         {RBI_RESULT_NEW_ENTRY, "alice", "alice@work.example", "Routing address", "Work"},
         "PNL_RBI_TRAINING_RESULTS",
         "Pelbo made a new address book entry of the kind \"Routing address\":",
         "From now on, new mail of this entry (Routing address) goes to the folder \"Work\" by itself."},
        {"a list's entry changed, a folder name with an ampersand",
         {RBI_RESULT_CHANGED_ENTRY, "list", "list@lists.example", "Inbound mailing list", "R&D"},
         "PNL_RBI_TRAINING_RESULTS_UPDATE",
         "Pelbo changed the folders of an address book entry of the kind \"Inbound mailing list\":",
         "From now on, new mail of this entry (Inbound mailing list) goes to the folder \"R&D\" by itself."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks sit inside the hook and would be skipped silently if no window opened; the
        // count of exactly one rules that out.
        int shown = 0;
        SetMessageBoxHook([&](const MessageBoxRequest& request) {
            ++shown;
            EXPECT_EQ(request.helpId, RbiTrainingResultsDlg::HELP_ID);
            auto* dialog = dynamic_cast<RbiTrainingResultsDlg*>(request.parent);
            if (!dialog) {
                // ADD_FAILURE with a return, because the ASSERT macros return void and this lambda
                // has to return an int.
                ADD_FAILURE() << "not the results window";
                return int(ID_RESULT_CANCEL);
            }
            EXPECT_EQ(WxToAnsi(dialog->GetTitle()), "RBI Training Results");
            EXPECT_EQ(dialog->GetSize().x, 400);
            EXPECT_GE(dialog->GetSize().y, 300);
            RbiTrainingResultsPanel* panel = dialog->GetPanel();
            EXPECT_EQ(panel->GetName(), AnsiToWx(c.layout));
            EXPECT_EQ(Text(panel, RbiTrainingResultsPanel::ID_RESULT_TEXT), c.resultText);
            EXPECT_EQ(Text(panel, RbiTrainingResultsPanel::ID_ADDRESS), c.result.address);
            EXPECT_EQ(Text(panel, RbiTrainingResultsPanel::ID_FOLDER), c.result.folderName);
            // rfind with position 0 matches only at the start: the label must begin with the
            // sentence but may go on after it.
            EXPECT_EQ(Text(panel, RbiTrainingResultsPanel::ID_FOLDER_TEXT).rfind(c.folderText, 0), 0u)
                << Text(panel, RbiTrainingResultsPanel::ID_FOLDER_TEXT);
            EXPECT_TRUE(panel->FindWindow(RbiTrainingResultsPanel::ID_EDIT_ENTRY)->IsEnabled());
            EXPECT_NE(panel->FindWindow(RbiTrainingResultsPanel::ID_TRAINING_FOLDERS), nullptr);
            // Shown: the close button has the focus, and Escape closes the window.
            dialog->CallAfter([dialog, &c] {
                // Focus can arrive some events later, so this waits up to two seconds. The wait's
                // result is dropped because the next line reports the failure.
                uitest::PumpUntil([dialog] { return uitest::FocusIsIn(dialog->FindWindow(wxID_CANCEL)); }, 2000);
                EXPECT_TRUE(uitest::FocusIsIn(dialog->FindWindow(wxID_CANCEL)));
                uitest::Screenshot(dialog, c.layout);
                uitest::SendCharHook(dialog, WXK_ESCAPE);
            });
            // Runs the window's modal loop, in which the call queued above gets its turn. The
            // Escape sent there ends the loop; without it this would not return.
            return request.runDialog();
        });
        ShowRoutingTrainingResults(*book, c.result);
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(RbiTrainingResultsTest, OpenEntryEditsTheEntryAndAnEntryGoneDisablesIt)
{
    std::vector<std::string> edited;
    // Stands in for the real editor: it notes the id of the entry it was asked to edit and answers
    // Cancel. The previous runner is put back at the end, since this one refers to locals.
    ContactEditorRunner previous = SetContactEditorRunner(
        [&](wxWindow*, ZabMgr& editedBook, xmlNodePtr contact, ContactMetaData&, bool isNew) {
            EXPECT_EQ(&editedBook, book.get());
            EXPECT_FALSE(isNew);
            edited.push_back(XmlGetAttrString(contact, "id"));
            return int(ID_RESULT_CANCEL);
        });
    {
        RbiTrainingResultsDlg dialog(nullptr, *book, {RBI_RESULT_NEW_ENTRY, "erin", "erin@example.com",
                                                      "Routing address", "Work"});
        uitest::ClickIn(&dialog, RbiTrainingResultsPanel::ID_EDIT_ENTRY);
        EXPECT_EQ(edited, std::vector<std::string>{"erin"});
        // Deleted meanwhile: nothing to edit, and the button says so.
        book->DeleteContact("erin");
        uitest::ClickIn(&dialog, RbiTrainingResultsPanel::ID_EDIT_ENTRY);
        EXPECT_EQ(edited.size(), 1u);
        EXPECT_FALSE(dialog.FindWindow(RbiTrainingResultsPanel::ID_EDIT_ENTRY)->IsEnabled());
    }
    {
        // A window made after the deletion starts with the button disabled, with no click needed.
        // This relies on the block above having deleted "erin".
        RbiTrainingResultsDlg dialog(nullptr, *book, {RBI_RESULT_NEW_ENTRY, "erin", "erin@example.com",
                                                      "Routing address", "Work"});
        EXPECT_FALSE(dialog.FindWindow(RbiTrainingResultsPanel::ID_EDIT_ENTRY)->IsEnabled());
    }
    SetContactEditorRunner(previous);
}

TEST_F(RbiTrainingResultsTest, TrainingFoldersOpensTheFolderTrainingWizard)
{
    // The manager points into the fixture, so the previous one is restored before the fixture goes
    // away.
    IZoneMgr* previous = SetZoneMgr(&zones);
    bool wizard = false;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        // Once true it stays true, whatever other message box follows.
        wizard = wizard || dynamic_cast<FolderTrainingWizard*>(request.parent) != nullptr;
        // Answers without calling runDialog, so the wizard is recognised but its modal loop never
        // starts.
        return int(ID_RESULT_CANCEL);
    });
    {
        RbiTrainingResultsDlg dialog(nullptr, *book, {RBI_RESULT_NEW_ENTRY, "alice", "alice@work.example",
                                                      "Routing address", "Work"});
        uitest::ClickIn(&dialog, RbiTrainingResultsPanel::ID_TRAINING_FOLDERS);
    }
    // Handles events still queued while the hook and the zone manager are in place.
    uitest::Pump();
    EXPECT_TRUE(wizard);
    SetZoneMgr(previous);
}

// The tip that offers routing training names the folder; Yes accepts, and a tip
// switched off answers No unseen.
TEST_F(RbiTrainingResultsTest, TheRoutingTipNamesTheFolderAndMaySilenceItself)
{
    std::string text;
    bool shown = false;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        shown = true;
        auto* tip = dynamic_cast<TipDlg*>(request.parent);
        if (!tip) {
            ADD_FAILURE() << "not the tip";
            return int(ID_RESULT_CANCEL);
        }
        EXPECT_EQ(request.dialogName, "DLG_RBI_INITIAL_TIP");
        text = WxToAnsi(dynamic_cast<wxStaticText*>(tip->FindWindow(TipDlg::ID_TEXT))->GetLabelText());
        tip->CallAfter([tip] {
            uitest::Screenshot(tip, "DLG_RBI_INITIAL_TIP");
            auto* never = dynamic_cast<wxCheckBox*>(tip->FindWindow(TipDlg::ID_DONT_SHOW_AGAIN));
            ASSERT_NE(never, nullptr);
            // The tick comes before Yes, because Yes closes the tip.
            uitest::TickIn(tip, TipDlg::ID_DONT_SHOW_AGAIN, true);
            uitest::ClickIn(tip, ID_RESULT_YES);
        });
        return request.runDialog();
    });
    bool accepted = false;
    EXPECT_EQ(AskStartRoutingTraining("alice@work.example", "Work & Play", accepted), int(ID_RESULT_YES));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(shown);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    EXPECT_NE(text.find("Work & Play"), std::string::npos) << text;

    // Ticked "do not show again": the next move answers No without asking.
    shown = false;
    EXPECT_EQ(AskStartRoutingTraining("alice@work.example", "Work", accepted), int(ID_RESULT_NO));
    // The first call left this true, so false here proves that the silent No writes it too.
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(shown);
}

} // namespace rbitrainingresultstest
