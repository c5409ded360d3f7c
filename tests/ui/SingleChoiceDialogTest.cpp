/*
 * Checks the single-choice dialog in its radio, drop-down and button modes. Some tests construct
 * the dialog directly and inspect its controls without showing it. Others go through
 * ShowSingleChoiceDialog, which blocks until the dialog closes, so their clicks are queued
 * beforehand and run inside the modal loop. One test has a scripted answer take the place of the
 * user.
 */
#include "tests/support/ScriptedBoxes.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/dialogs/SingleChoiceDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

namespace {

const std::vector<std::string> kThree = {"Inbox", "Archive", "Trash"};

class SingleChoiceDialogTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::UseBuiltArchive(); }

    // Runs ShowSingleChoiceDialog; once the dialog shows, act runs on it.
    int Show(int mode, bool showCancel, int initial, std::function<void(SingleChoiceDialog&)> act,
             const wxPoint& position = wxDefaultPosition)
    {
        // Queued before the blocking call below, so it runs once the modal loop handles events.
        // The action has to close the dialog, or Show never returns. The function is captured by
        // copy, while the dialog is found among the top-level windows because the caller has no
        // pointer to it.
        wxTheApp->CallAfter([act] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<SingleChoiceDialog*>(window))
                    if (dialog->IsModal())
                        act(*dialog);
        });
        return ShowSingleChoiceDialog("Move the message to:", "Move", 4711, mode, showCancel, true, "Folders",
                                      initial, kThree, nullptr, position);
    }
};

void Click(wxWindow* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    // The event starts at the button and, being a command event, travels up to the dialog if the
    // button leaves it unhandled, as a real click does.
    button->GetEventHandler()->ProcessEvent(click);
}

std::vector<int> ButtonRow(wxWindow* dialog)
{
    std::vector<int> ids;
    // The ids are tried in a fixed order, so the result tells which buttons exist, not how they
    // are arranged on screen.
    for (int id : {wxID_OK, wxID_CANCEL, wxID_HELP})
        if (dialog->FindWindow(id))
            ids.push_back(id);
    return ids;
}

TEST_F(SingleChoiceDialogTest, RadioSelectionIsLimitedToTheChoices)
{
    struct Case {
        int initial, checked;
    } cases[] = {{5, 2}, {-1, 0}, {1, 1}};
    // With three choices the valid indexes are 0 to 2: 5 is brought down to 2, -1 is raised to 0,
    // and 1 stays as it is.
    for (const auto& c : cases) {
        SingleChoiceDialog dialog(nullptr, "Pick", "Caption", 0, SingleChoiceDialog::MODE_RADIO, true, true, "Group",
                                  c.initial, kThree, 0, wxCAPTION);
        EXPECT_EQ(dialog.GetSelection(), c.checked) << c.initial;
        // The choice controls have consecutive ids, so index 2 is found at ID_FIRST_CHOICE + 2.
        auto* radio = dynamic_cast<wxRadioButton*>(dialog.FindWindow(SingleChoiceDialog::ID_FIRST_CHOICE + c.checked));
        ASSERT_NE(radio, nullptr);
        EXPECT_TRUE(radio->GetValue());
        EXPECT_EQ(WxToAnsi(radio->GetLabel()), kThree[size_t(c.checked)]);
    }
    // Any mode but buttons and drop-down shows radio buttons.
    SingleChoiceDialog odd(nullptr, "Pick", "Caption", 0, 7, false, false, "", 1, kThree, 0, wxCAPTION);
    EXPECT_NE(dynamic_cast<wxRadioButton*>(odd.FindWindow(SingleChoiceDialog::ID_FIRST_CHOICE + 2)), nullptr);
    EXPECT_EQ(odd.GetSelection(), 1);
}

TEST_F(SingleChoiceDialogTest, ButtonRowByMode)
{
    struct Case {
        int mode;
        bool showCancel;
        std::vector<int> row;
        int defaultId;
    } cases[] = {
        {SingleChoiceDialog::MODE_RADIO, true, {wxID_OK, wxID_CANCEL, wxID_HELP}, wxID_OK},
        {SingleChoiceDialog::MODE_RADIO, false, {wxID_OK, wxID_HELP}, wxID_OK},
        {SingleChoiceDialog::MODE_COMBO, true, {wxID_OK, wxID_CANCEL, wxID_HELP}, wxID_OK},
        {SingleChoiceDialog::MODE_BUTTONS, true, {wxID_OK}, SingleChoiceDialog::ID_FIRST_CHOICE + 1},
    };
    // Button mode has neither Cancel nor Help, even though showCancel is true in its case. Its
    // default item is the initially selected choice, index 1, where the other modes make OK the
    // default.
    for (const auto& c : cases) {
        SingleChoiceDialog dialog(nullptr, "Pick", "Caption", 0, c.mode, c.showCancel, false, "", 1, kThree, 0,
                                  wxCAPTION);
        EXPECT_EQ(ButtonRow(&dialog), c.row) << c.mode << " " << c.showCancel;
        // The qualified name calls the base class's version directly, whatever the dialog itself
        // declares under that name. A missing default item counts as id 0.
        wxWindow* item = dialog.wxTopLevelWindow::GetDefaultItem();
        EXPECT_EQ(item ? item->GetId() : 0, c.defaultId) << c.mode;
        EXPECT_EQ(WxToAnsi(dialog.FindWindow(SingleChoiceDialog::ID_MESSAGE)->GetLabel()), "Pick");
    }
}

TEST_F(SingleChoiceDialogTest, ShowReturnsTheChoiceOnOkOnly)
{
    // Button mode: the second button closes the dialog at once.
    EXPECT_EQ(Show(SingleChoiceDialog::MODE_BUTTONS, false, 0,
                   [](SingleChoiceDialog& d) { Click(&d, SingleChoiceDialog::ID_FIRST_CHOICE + 1); }),
              1);
    // Drop-down with the second entry chosen: shown and selected; OK keeps it.
    std::string shown;
    // Capturing shown by reference works because Show returns only after the action has run.
    EXPECT_EQ(Show(SingleChoiceDialog::MODE_COMBO, true, 1,
                   [&](SingleChoiceDialog& d) {
                       shown = WxToAnsi(d.GetComboBox()->GetValue());
                       Click(&d, wxID_OK);
                   }),
              1);
    EXPECT_EQ(shown, "Archive");
    // Radio buttons: the user's pick counts; Cancel gives -1.
    EXPECT_EQ(Show(SingleChoiceDialog::MODE_RADIO, true, 0,
                   [](SingleChoiceDialog& d) {
                       auto* third = static_cast<wxRadioButton*>(d.FindWindow(SingleChoiceDialog::ID_FIRST_CHOICE + 2));
                       // SetValue sends no radio event, so the result 2 has to come from the state
                       // of the buttons and not from a click that was noted earlier.
                       third->SetValue(true);
                       Click(&d, wxID_OK);
                   }),
              2);
    // Starting from choice 2 makes the -1 meaningful: cancelling does not hand back the
    // preselected entry.
    EXPECT_EQ(Show(SingleChoiceDialog::MODE_RADIO, true, 2, [](SingleChoiceDialog& d) { Click(&d, wxID_CANCEL); }),
              -1);
    // Escape cancels even when the dialog was asked to show no Cancel button.
    EXPECT_EQ(Show(SingleChoiceDialog::MODE_RADIO, false, 2,
                   [](SingleChoiceDialog& d) { uitest::SendCharHook(&d, WXK_ESCAPE); }),
              -1);
}

TEST_F(SingleChoiceDialogTest, PlacementAndTheHook)
{
    wxPoint placed;
    Show(SingleChoiceDialog::MODE_RADIO, true, 0,
         [&](SingleChoiceDialog& d) {
             // Read while the dialog is still on screen, since the action is the only place where
             // the test can reach it.
             placed = d.GetPosition();
             Click(&d, wxID_CANCEL);
         },
         wxPoint(50, 60));
    EXPECT_EQ(placed, wxPoint(50, 60));  // not centred

    testsupport::ScriptedBoxes boxes;
    // The scripted answer is matched by the dialog's name and stands for pressing OK, so the call
    // returns the initial choice, 1, with no queued action. The recorded entry shows which
    // caption, message and help id were passed along.
    boxes.AnswerDialog("SingleChoiceDialog", wxID_OK);
    EXPECT_EQ(ShowSingleChoiceDialog("Route to:", "Route", 4711, SingleChoiceDialog::MODE_RADIO, true, true, "Zones",
                                     1, kThree, nullptr),
              1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Route");
    EXPECT_EQ(boxes.seen[0].text, "Route to:");
    EXPECT_EQ(boxes.seen[0].helpId, 4711);

    // Creation by name depends on the class being registered with the wxWidgets class information
    // and having a default constructor.
    std::unique_ptr<wxObject> byName(wxCreateDynamicObject("SingleChoiceDialog"));
    EXPECT_NE(dynamic_cast<SingleChoiceDialog*>(byName.get()), nullptr);
}

// Callers always offer choices: none is a fault in a debug build, and -1 otherwise.
TEST(SingleChoiceDialogDeathTest, NoChoicesIsRefused)
{
    // In a debug build the statement runs in a child process that dies, so this variable keeps its
    // -1. In other builds the call runs here and its return value is what gets checked.
    int result = -1;
    EXPECT_DEBUG_DEATH(result = ShowSingleChoiceDialog("Pick", "Caption", 0, SingleChoiceDialog::MODE_RADIO, true,
                                                       false, "", 0, {}, nullptr),
                       "choices");
    EXPECT_EQ(result, -1);
}

// The routing commands' form, for tools/screenshots.sh.
TEST_F(SingleChoiceDialogTest, ScreenshotChoices)
{
    Show(SingleChoiceDialog::MODE_RADIO, true, 1, [](SingleChoiceDialog& d) {
        // Handles pending events first, so that the dialog has been drawn when the picture is
        // taken.
        uitest::Pump(100);
        uitest::Screenshot(&d, "SINGLECHOICE_RADIO");
        Click(&d, wxID_CANCEL);
    });
    Show(SingleChoiceDialog::MODE_BUTTONS, true, 0, [](SingleChoiceDialog& d) {
        uitest::Pump(100);
        uitest::Screenshot(&d, "SINGLECHOICE_BUTTONS");
        // Button mode has no Cancel button, so the dialog is closed by picking its first choice.
        Click(&d, SingleChoiceDialog::ID_FIRST_CHOICE);
    });
}

} // namespace
