// Dialogs from named layouts, control access by number, the dialog's keys and the
// framework's own layout classes.
#include "base/Format.h"
#include "base/XError.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/resources/Dialog.h"
#include "ui/resources/XmlHandlers.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <utility>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

namespace {

// The layouts the tests load. DLG_TEST defines string 900 twice and has one-line, multi-line and
// Return-handling fields (7001 to 7003) and two-state and three-state boxes (7004, 7005).
// DLG_YESNO has neither OK nor Cancel, and DLG_NODEFAULT has no button at all. DLG_BUILT puts a
// plain panel between the dialog and control 7021, while PNL_BUILT has that control directly
// inside the panel.
const char* const kTestLayouts = R"(
<object class="wxDialog" name="DLG_TEST">
  <title>Test - %s</title>
  <object class="String" name="900">first</object>
  <object class="String" name="900">second</object>
  <object class="String" name="901">other</object>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FEdit" name="7001"/></object>
    <object class="sizeritem"><object class="FEdit" name="7002"><style>wxTE_MULTILINE</style></object></object>
    <object class="sizeritem"><object class="FEdit" name="7003"><style>wxTE_PROCESS_ENTER</style></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7004"><label>two</label></object></object>
    <object class="sizeritem"><object class="wxCheckBox" name="7005"><label>three</label>
      <style>wxCHK_3STATE|wxCHK_ALLOW_3RD_STATE_FOR_USER</style></object></object>
    <object class="sizeritem"><object class="FRadioBox" name="7006"><label>r</label><selection>2</selection>
      <content><item name="7101">a</item><item name="7102">b</item><item name="7103">c</item></content></object></object>
    <object class="sizeritem"><object class="wxStaticText" name="7007"><label>label</label></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
  </object>
</object>
<object class="wxDialog" name="DLG_YESNO">
  <title>Question</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxStaticText" name="7010"><label>?</label></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_YES"><label>Yes</label></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_NO"><label>No</label></object></object>
  </object>
</object>
<object class="wxDialog" name="DLG_NODEFAULT">
  <title>No default</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FEdit" name="7001"/></object>
  </object>
</object>
<object class="wxDialog" name="DLG_BUILT">
  <title>Built</title>
  <object class="wxPanel" name="7020">
    <object class="ParentBuiltControl" name="7021"/>
  </object>
</object>
<object class="wxPanel" name="PNL_BUILT">
  <object class="ParentBuiltControl" name="7021"/>
</object>
)";

class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The second argument is the string table. The tests refer to its entries by number, for
        // example 13385 for "Help".
        uitest::UseLayouts(kTestLayouts, "13383 \"OK\"\n13384 \"Cancel\"\n13385 \"Help\"\n");
        SetAppTitleHook([] { return std::string("App"); });
    }
    // The hook is shared by the whole process, so it must not outlive the test that set it.
    void TearDown() override { SetAppTitleHook(nullptr); }
};

// Shows the dialog and gives it the focus, so that it is the active window.
void Activate(wxDialog& dialog, wxWindow* focus)
{
    // Focus arrives through the event loop, so the dialog is shown first and the events are pumped
    // until the focus is there. The result of the wait is not checked here; a test that depends on
    // it asserts it itself.
    dialog.Show();
    focus->SetFocus();
    uitest::PumpUntil([&] { return uitest::FocusIsIn(focus); });
}

} // namespace

TEST_F(DialogTest, LoadsByNameAppliesTheTitleRuleAndKeepsTheFirstString)
{
    FDialog dialog(nullptr, "DLG_TEST", 42);
    // The layout's title is "Test - %s", and the title hook supplies "App".
    EXPECT_EQ(WxToAnsi(dialog.GetTitle()), "Test - App");
    EXPECT_EQ(dialog.GetHelpId(), 42);
    EXPECT_NE(dialog.FindControlOf<FEdit>(7001), nullptr);
    EXPECT_EQ(dialog.GetStringResource(900), "first");
    EXPECT_EQ(dialog.GetStringResource(901), "other");
    // An unknown string number gives an empty text, not an error.
    EXPECT_EQ(dialog.GetStringResource(902), "");
    FDialog empty(0);  // built by code
    EXPECT_EQ(empty.GetChildren().size(), 0u);
}

TEST_F(DialogTest, MissingLayoutsRaiseTheirErrors)
{
    // Longer than the 100 characters of a name that the error text keeps: the second case expects
    // 100 X's out of 150.
    std::string longName(150, 'X');
    // Each load is wrapped in a function so that the loop below can run it inside one try block,
    // whatever kind of object it builds.
    struct Case {
        std::function<void()> load;
        const char* code;
        std::string text;
    } cases[] = {
        {[] { FDialog dialog(nullptr, "DLG_NOSUCH", 0); }, "[002.166.00850]", "Unable to create dialog DLG_NOSUCH"},
        {[&] { FDialog dialog(nullptr, longName.c_str(), 0); }, "[002.166.00850]",
         "Unable to create dialog " + longName.substr(0, 100)},
        {[] {
             wxDialog dialog;
             CreateXrcDialog(&dialog, nullptr, "DLG_NOSUCH");
         },
         "[002.226.00106]", "Unable to create dialog DLG_NOSUCH"},
        {[] {
             wxPanel panel;
             CreateXrcPanel(&panel, nullptr, "PNL_NOSUCH");
         },
         "[002.226.00121]", "Unable to create panel PNL_NOSUCH"},
        {[] {
             wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "f");
             // Frames are closed with Destroy, not delete. The holder does this even when the
             // FPanel constructor throws, and being declared before the panel it runs after the
             // panel is gone.
             std::unique_ptr<wxFrame, void (*)(wxFrame*)> hold(frame, [](wxFrame* f) { f->Destroy(); });
             FPanel panel(frame, "PNL_NOSUCH", 7);
         },
         "[002.032.00095]", "Unable to create panel PNL_NOSUCH (7)"},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE records the failure without throwing, so the remaining cases still run.
        try {
            c.load();
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const XError& e) {
            EXPECT_EQ(FormatErrorCode(e.GetCode()), c.code) << c.text;
            EXPECT_EQ(e.GetMsgId(), -1);
            EXPECT_EQ(e.GetText(), c.text);
        }
    }
    wxDialog untouched;
    // A null name is accepted, unlike an unknown one: no error is raised and no window is created,
    // hence no handle.
    CreateXrcDialog(&untouched, nullptr, nullptr);  // no name: nothing happens
    EXPECT_FALSE(untouched.GetHandle());
}

// Runs without the fixture, so it sets and clears the title hook itself.
TEST(TitleRule, FormatsOneTextConversionOnly)
{
    SetAppTitleHook([] { return std::string("App"); });
    // A title is formatted only if it has at most one conversion and that one is %s. With none,
    // the doubled percent sign still shrinks to one. Any other conversion, or a second %s, leaves
    // the whole title as written, including the %s beside %n.
    struct Case {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Options %s", "Options App"}, {"Plain", "Plain"}, {"100%% done", "100% done"},
        {"%d items", "%d items"},     // not a text conversion: left alone
        {"%s and %s", "%s and %s"},   // two conversions for one text
        {"%n%s", "%n%s"},
    };
    wxDialog dialog(nullptr, wxID_ANY, "");
    for (const auto& c : cases) {
        dialog.SetTitle(c.title);
        ApplyTitleRule(&dialog);
        EXPECT_EQ(WxToAnsi(dialog.GetTitle()), c.shown) << c.title;
    }
    SetAppTitleHook(nullptr);
}

TEST_F(DialogTest, OperationsOnMissingIdsDoNothing)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    const int id = 9999;
    EXPECT_EQ(dialog.FindControl(id), nullptr);
    EXPECT_FALSE(dialog.HasControl(id));
    EXPECT_FALSE(dialog.SetControlText(id, "x"));
    // The calls without a result are checked only by running through: an unknown number must do
    // nothing and raise nothing.
    dialog.SetControlTextLiteral(id, "a&b");
    dialog.SetControlTextRes(id, 13383);
    dialog.SetControlTextFitted(id, "text", 3);
    dialog.SetEditText(id, "x", 5);
    dialog.EnableControl(id, false);
    dialog.EnableControlKeepFocus(id, false, wxID_CANCEL);
    dialog.ShowControl(id, false);
    dialog.ShowEnableControl(id, false);
    dialog.FocusControl(id);
    dialog.SetDefaultButton(id);
    dialog.SetCheck(id, true);
    dialog.SetCheck3State(id, 1);
    dialog.SetControlBitmap(id, wxBitmap());
    // Starts as false so that the check below proves the call set it. A missing box counts as
    // unchecked and known.
    bool known = false;
    EXPECT_EQ(dialog.GetControlText(id), "");
    EXPECT_FALSE(dialog.GetCheck(id));
    EXPECT_EQ(dialog.GetCheck3State(id), 0);
    EXPECT_FALSE(dialog.GetCheckAndKnown(id, known));
    EXPECT_TRUE(known);
    uitest::BoxRecorder boxes;
    // A control that does not exist cannot be empty, so the check passes and shows no box.
    EXPECT_TRUE(dialog.CheckNotEmpty(id, 13383, true));
    EXPECT_TRUE(boxes.seen.empty());
    // Controls of another class count as missing.
    EXPECT_FALSE(dialog.GetCheck(wxID_OK));
    // 7007 is a static text, so the edit operation must leave its label alone although the number
    // exists.
    dialog.SetEditText(7007, "not an edit", 3);
    EXPECT_EQ(dialog.GetControlText(7007), "label");
    EXPECT_EQ(dialog.FindControlOf<wxCheckBox>(7001), nullptr);
}

TEST_F(DialogTest, TextsChecksAndThreeStates)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    // The program's text in the ANSI page, whichever it is.
    const std::string cafe = platform::Utf8ToAnsi("caf\xC3\xA9");
    // Blanks and tabs are stored and read back unchanged; only the trimmed read removes them.
    EXPECT_TRUE(dialog.SetControlText(7001, "  " + cafe + "\t"));
    EXPECT_EQ(dialog.GetControlText(7001), "  " + cafe + "\t");
    EXPECT_EQ(dialog.GetControlTextTrimmed(7001, true), cafe);
    // An ampersand in a label marks the access key, so a literal one is doubled in the stored text
    // to be shown as a single one.
    dialog.SetControlTextLiteral(7007, "Save & Close");
    EXPECT_EQ(dialog.GetControlText(7007), "Save && Close");
    dialog.SetControlTextRes(7007, 13384);
    EXPECT_EQ(dialog.GetControlText(7007), "Cancel");
    // The limit of 3 is below the 6 characters being set, and they all stay.
    dialog.SetEditText(7001, "abcdef", 3);
    EXPECT_EQ(dialog.GetControlText(7001), "abcdef");  // the limit binds typing only

    dialog.SetCheck(7004, true);
    EXPECT_TRUE(dialog.GetCheck(7004));
    // States are 0 for unchecked, 1 for checked and 2 for undetermined. The cases run in order on
    // the same two boxes. 7004 was checked just above, so setting it to 2 must actually clear it
    // to 0.
    struct Case {
        int id;
        int set;
        int state;
        bool known;
    } cases[] = {
        {7004, 2, 0, true},   // a two-state box cannot be undetermined
        {7004, 1, 1, true},
        {7005, 2, 2, false},
        {7005, 0, 0, true},
        {7005, 1, 1, true},
    };
    for (const auto& c : cases) {
        dialog.SetCheck3State(c.id, c.set);
        // Reset to false for each case, so a value left over from the one before cannot pass.
        bool known = false;
        EXPECT_EQ(dialog.GetCheck3State(c.id), c.state) << c.id << " " << c.set;
        // The returned value is true for state 1 alone. Undetermined also returns false and
        // differs from unchecked only through known.
        EXPECT_EQ(dialog.GetCheckAndKnown(c.id, known), c.state == 1);
        EXPECT_EQ(known, c.known);
    }
    // Once known, the user can no longer click the box into the third state.
    EXPECT_FALSE(dialog.FindControlOf<wxCheckBox>(7005)->Is3rdStateAllowedForUser());
    // The last argument says the value is not known, and this wins over the true before it.
    dialog.SetCheckOrUndetermined(7005, true, false);
    EXPECT_EQ(dialog.GetCheck3State(7005), 2);
}

TEST_F(DialogTest, CheckNotEmptyComplainsAndFocuses)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    // The focus starts on another field, so its later move to 7001 can only come from the failed
    // check.
    Activate(dialog, dialog.FindControl(7003));
    uitest::BoxRecorder boxes;
    dialog.SetControlText(7001, "   ");
    // The last argument asks for trimming. Without it the three blanks are content.
    EXPECT_TRUE(dialog.CheckNotEmpty(7001, 13385, false));  // blanks count untrimmed
    dialog.EnableControl(7001, false);
    EXPECT_TRUE(dialog.CheckNotEmpty(7001, 13385, true));  // disabled: passes
    EXPECT_TRUE(boxes.seen.empty());
    dialog.EnableControl(7001, true);
    // The same blanks now fail: the field is enabled and trimming leaves nothing.
    EXPECT_FALSE(dialog.CheckNotEmpty(7001, 13385, true));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].textId, 13385u);
    EXPECT_EQ(boxes.seen[0].text, "Help");
    EXPECT_EQ(boxes.seen[0].parent, nullptr);
    // Only the two wanted flags are compared, so other bits in the style do not matter.
    EXPECT_EQ(boxes.seen[0].style & (wxOK | wxICON_EXCLAMATION), long(wxOK | wxICON_EXCLAMATION));
    // The focus change goes through the event loop, so it is awaited before it is checked.
    uitest::PumpUntil([&] { return uitest::FocusIsIn(dialog.FindControl(7001)); });
    EXPECT_EQ(wxWindow::FindFocus(), dialog.FindControl(7001));
}

TEST_F(DialogTest, EnableKeepFocusMovesFocusAndTheDefaultRole)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    Activate(dialog, dialog.FindControl(wxID_OK));
    // The default button is reported only for an active dialog, so the checks after this one would
    // mean nothing without it.
    ASSERT_TRUE(dialog.IsActive());
    ASSERT_EQ(dialog.GetDefaultItem(), dialog.FindControl(wxID_OK));
    // OK holds both the focus and the default role. Disabling it must hand both to the fallback
    // button, since a disabled button can use neither.
    dialog.EnableControlKeepFocus(wxID_OK, false, wxID_CANCEL);
    uitest::Pump();
    EXPECT_FALSE(dialog.FindControl(wxID_OK)->IsEnabled());
    EXPECT_EQ(wxWindow::FindFocus(), dialog.FindControl(wxID_CANCEL));
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindControl(wxID_CANCEL));
    // Enabling the button again gives the default role back to it. The same fallback number tells
    // the dialog which button held the role meanwhile.
    dialog.EnableControlKeepFocus(wxID_OK, true, wxID_CANCEL);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindControl(wxID_OK));

    dialog.Hide();
    uitest::Pump();
    EXPECT_EQ(dialog.GetDefaultItem(), nullptr);  // an inactive dialog reports none
}

TEST_F(DialogTest, KeysReachTheDefaultButtonCancelOrTheControl)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    // This dialog has no buttons, which shows what Return and Escape do when there is nothing to
    // press.
    FDialog other(nullptr, "DLG_NODEFAULT", 0);
    uitest::ClickRecorder clicks(&dialog), otherClicks(&other);
    // The column handled is the result of the key hook: true means the dialog used the key, false
    // means the key is left to the focused control. The last column lists the button numbers
    // clicked, in order.
    struct Case {
        FDialog* dialog;
        int focus;
        int key;
        int modifiers;
        bool handled;
        std::vector<int> clicked;
    } cases[] = {
        {&dialog, 7001, WXK_RETURN, wxMOD_NONE, true, {wxID_OK}},          // a field leaves Return to the dialog
        {&dialog, 7001, WXK_NUMPAD_ENTER, wxMOD_NONE, true, {wxID_OK}},
        {&dialog, 7002, WXK_RETURN, wxMOD_NONE, false, {}},                // a multi-line field breaks the line
        {&dialog, 7002, WXK_NUMPAD_ENTER, wxMOD_NONE, false, {}},
        {&dialog, 7002, WXK_RETURN, wxMOD_CONTROL, false, {}},             // Ctrl+Return too
        {&dialog, 7003, WXK_RETURN, wxMOD_NONE, false, {}},                // the field asks for Return
        {&dialog, 7004, WXK_RETURN, wxMOD_NONE, true, {wxID_OK}},          // a check box is not toggled
        {&dialog, wxID_CANCEL, WXK_RETURN, wxMOD_NONE, true, {wxID_CANCEL}},  // the focused button
        {&dialog, 7001, WXK_ESCAPE, wxMOD_NONE, true, {wxID_CANCEL}},
        {&dialog, 7006, WXK_ESCAPE, wxMOD_NONE, true, {wxID_CANCEL}},      // from a radio box
        {&dialog, 7001, 'a', wxMOD_NONE, false, {}},
        {&other, 7001, WXK_RETURN, wxMOD_NONE, true, {wxID_OK}},           // no default button: OK
        {&other, 7001, WXK_ESCAPE, wxMOD_NONE, true, {wxID_CANCEL}},       // no Cancel button: still Cancel
    };
    for (const auto& c : cases) {
        // Both recorders are emptied, since a case uses only one of them and the clicks of earlier
        // cases would add up.
        clicks.ids.clear();
        otherClicks.ids.clear();
        // What a key does depends on the focused control, so the focus must have arrived before
        // the key is sent.
        c.dialog->FindControl(c.focus)->SetFocus();
        uitest::PumpUntil([&] { return uitest::FocusIsIn(c.dialog->FindControl(c.focus)); });
        EXPECT_EQ(uitest::SendCharHook(c.dialog, c.key, c.modifiers), c.handled) << c.focus << " key " << c.key;
        EXPECT_EQ(c.dialog == &dialog ? clicks.ids : otherClicks.ids, c.clicked) << c.focus << " key " << c.key;
    }

    // A multi-line field that cannot be edited leaves Return to the dialog.
    auto* multi = static_cast<wxTextCtrl*>(dialog.FindControl(7002));
    // The field keeps its multi-line style; only its editable state changes, and that alone
    // decides who gets Return.
    multi->SetEditable(false);
    multi->SetFocus();
    uitest::PumpUntil([&] { return uitest::FocusIsIn(multi); });
    clicks.ids.clear();
    EXPECT_TRUE(uitest::SendCharHook(&dialog, WXK_RETURN));
    EXPECT_EQ(clicks.ids, std::vector<int>{wxID_OK});
    multi->SetEditable(true);

    // A disabled default button, or a disabled Cancel button, takes no key.
    dialog.FindControl(7001)->SetFocus();
    clicks.ids.clear();
    dialog.EnableControl(wxID_OK, false);
    dialog.EnableControl(wxID_CANCEL, false);
    // Both keys are reported as handled although nothing is clicked: the dialog consumes them
    // instead of passing them to the field.
    EXPECT_TRUE(uitest::SendCharHook(&dialog, WXK_RETURN));
    EXPECT_TRUE(uitest::SendCharHook(&dialog, WXK_ESCAPE));
    EXPECT_TRUE(clicks.ids.empty());
}

TEST_F(DialogTest, TheToolkitDeliversReturnAndEscapeToTheDialog)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    uitest::ClickRecorder clicks(&dialog);
    Activate(dialog, dialog.FindControl(7001));
    // Sends key events through the window system instead of calling the key hook directly, so this
    // covers the way a key takes to the dialog. It needs the dialog to be the active window.
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    // Waits for the first click before the next key, so that the two are recorded in order.
    uitest::PumpUntil([&] { return clicks.ids.size() == 1; });
    keys.Char(WXK_ESCAPE);
    uitest::PumpUntil([&] { return clicks.ids.size() == 2; });
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK, wxID_CANCEL}));
}

// Typed keys, as a person types them: Return in the multi-line field starts a new line
// and leaves the dialog open; in a one-line field it presses the default button.
TEST_F(DialogTest, ReturnBreaksTheLineOfAMultiLineFieldAndPressesTheDefaultButtonElsewhere)
{
    FDialog dialog(nullptr, "DLG_TEST", 0);
    uitest::ClickRecorder clicks(&dialog);
    auto* multi = static_cast<wxTextCtrl*>(dialog.FindControl(7002));
    Activate(dialog, multi);
    wxUIActionSimulator keys;
    keys.Text("ab");
    keys.Char(WXK_RETURN);
    keys.Text("cd");
    // The typed keys arrive one by one through the event loop. The wait ends only when both parts
    // and the line break between them are in the field.
    ASSERT_TRUE(uitest::PumpUntil([&] { return multi->GetValue() == "ab\ncd"; })) << multi->GetValue();
    EXPECT_TRUE(clicks.ids.empty());
    EXPECT_TRUE(dialog.IsShown());

    dialog.FindControl(7001)->SetFocus();
    uitest::PumpUntil([&] { return uitest::FocusIsIn(dialog.FindControl(7001)); });
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(uitest::PumpUntil([&] { return clicks.ids.size() == 1; }));
    EXPECT_EQ(clicks.ids, std::vector<int>{wxID_OK});
    // The Return typed in the other field must not have added a line here.
    EXPECT_EQ(multi->GetValue(), "ab\ncd");
}

namespace {
// An edit whose completion list is open until the first HidePopup.
class CompletingEdit : public wxTextCtrl, public IAutoCompleteImpl {
public:
    using wxTextCtrl::wxTextCtrl;
    // Returns whether a list was open and closes it: true on the first call, false after that. The
    // dialog uses the answer to decide whether Escape is spent on the list.
    bool HidePopup() override { return std::exchange(listShown, false); }
    void EnableAutoComplete(IAutoCompleteHelper*) override {}
    bool listShown = true;
};

// At namespace scope, so the hook's lambda can write to it without a capture.
int g_helpShown = 0;
} // namespace

TEST_F(DialogTest, EscapeClosesACompletionListFirstAndF1AsksForHelp)
{
    FDialog dialog(nullptr, "DLG_TEST", 555);
    // The dialog is the parent and deletes the edit together with its other children.
    auto* edit = new CompletingEdit(&dialog, 7050, "");
    edit->SetFocus();
    uitest::ClickRecorder clicks(&dialog);
    EXPECT_TRUE(uitest::SendCharHook(&dialog, WXK_ESCAPE));
    EXPECT_TRUE(clicks.ids.empty());  // the list closed, the dialog stays
    // With no list left to close, the second Escape reaches Cancel.
    EXPECT_TRUE(uitest::SendCharHook(&dialog, WXK_ESCAPE));
    EXPECT_EQ(clicks.ids, std::vector<int>{wxID_CANCEL});

    // The former hook is kept and put back below, so the replacement does not reach into other
    // tests.
    HelpTopicHook previous = SetHelpTopicHook([](int id) { g_helpShown = id; });
    EXPECT_TRUE(uitest::SendCharHook(&dialog, WXK_F1));
    EXPECT_EQ(g_helpShown, 555);
    // Reset first, because the 555 from the F1 key would still be there.
    g_helpShown = 0;
    FDialog noTopic(nullptr, "DLG_TEST", 0);
    noTopic.ShowHelp();
    EXPECT_EQ(g_helpShown, 0);
    SetHelpTopicHook(previous);

    // The cancel command closes a dialog as its Cancel button does.
    clicks.ids.clear();
    // Sent as a menu command, not as a button click, yet the recorder must see a click on Cancel.
    wxCommandEvent command(wxEVT_MENU, ID_CMD_CANCEL);
    dialog.GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(clicks.ids, std::vector<int>{wxID_CANCEL});
}

TEST_F(DialogTest, RunModalEndsWithTheButtonsId)
{
    struct Case {
        const char* layout;
        int button;
        int result;
    } cases[] = {{"DLG_TEST", wxID_OK, wxID_OK}, {"DLG_TEST", wxID_CANCEL, wxID_CANCEL},
                 {"DLG_YESNO", wxID_YES, wxID_YES}, {"DLG_YESNO", wxID_NO, wxID_NO}};
    for (const auto& c : cases) {
        // The texts for title and control 7010 are passed for both layouts. DLG_TEST has no such
        // control, so the texts are checked only where it exists.
        SimpleDlg dialog(nullptr, c.layout, 0, "Asked", 7010, "Really?");
        if (dialog.HasControl(7010)) {
            EXPECT_EQ(dialog.GetControlText(7010), "Really?");
            EXPECT_EQ(WxToAnsi(dialog.GetTitle()), "Asked");
        }
        // RunModal does not return until the dialog ends, so the click is queued beforehand and
        // runs inside the modal loop. The references stay valid because RunModal returns within
        // the same pass of the loop.
        dialog.CallAfter([&dialog, &c] {
            wxCommandEvent click(wxEVT_BUTTON, c.button);
            // Names the button as the source, as the event of a user's click does.
            click.SetEventObject(dialog.FindControl(c.button));
            dialog.FindControl(c.button)->GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(dialog.RunModal(), c.result) << c.layout << " " << c.button;
    }
}

namespace {
class HideCounter : public FDialog {
public:
    HideCounter() : FDialog(nullptr, "DLG_TEST", 0) {}
    // Counts the calls, so the test can tell one call from two.
    void OnHidden() override { ++hidden; }
    int hidden = 0;
};

// Builds control 7021 itself. Its layout is loaded once the dialog is complete, so
// that its own MakeControl is the one called.
class BuildingDialog : public FDialog {
public:
    // During the base constructor a virtual call would reach the base's own version. In this body
    // the override is active, and madeIn already has its initial null, so the value stored while
    // loading is kept.
    BuildingDialog() : FDialog(0) { Load(nullptr, "DLG_BUILT", 0); }
    wxWindow* MakeControl(wxXmlResourceHandler*, wxWindow* parent, int id) override
    {
        // Remembers the parent it was given, which the test compares with the panel from the
        // layout.
        madeIn = parent;
        return new wxStaticText(parent, id, "made");
    }
    wxWindow* madeIn = nullptr;
};
} // namespace

TEST_F(DialogTest, HidingCallsOnHiddenOnlyAfterShowing)
{
    HideCounter dialog;
    // The dialog has not been shown yet, so hiding it changes nothing and must not be reported.
    dialog.Hide();
    EXPECT_EQ(dialog.hidden, 0);
    dialog.Show();
    dialog.Hide();
    // A second Hide in a row adds no call, so the count stays at one for one showing.
    dialog.Hide();
    EXPECT_EQ(dialog.hidden, 1);
}

TEST_F(DialogTest, ParentBuiltControlsComeFromTheNearestControlPanel)
{
    BuildingDialog dialog;
    // The plain panel 7020 cannot make controls, so the request goes up to the dialog. The new
    // control still gets the panel as its parent, because that is where the layout puts it.
    EXPECT_EQ(dialog.madeIn, dialog.FindControl(7020));  // the plain panel between them
    EXPECT_EQ(dialog.GetControlText(7021), "made");

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "f");
    // A plain wxPanel in a plain frame: no window above control 7021 can make it, and the error
    // names the class of the parent.
    wxPanel panel;
    try {
        CreateXrcPanel(&panel, frame, "PNL_BUILT");
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.137.00131]");
        EXPECT_EQ(e.GetText(), "Parent wxPanel is not a ControlPanel");
    }
    // FPanel can be asked for controls but makes none by default, so this error names the
    // control's number instead of the parent's class.
    FPanel owner;
    try {
        CreateXrcPanel(&owner, frame, "PNL_BUILT");  // a ControlPanel that makes nothing
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.153.00927]");
        EXPECT_EQ(e.GetText(), "ControlPanel cannot make control 7021");
    }
    frame->Destroy();
}

TEST_F(DialogTest, StandardButtonsAndPlacement)
{
    // Built without a layout: the constructor makes no window, so Create has to come before
    // anything is added.
    FDialog dialog(0);
    dialog.Create(nullptr, wxID_ANY, "code");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddStandardButtons(&dialog, sizer);
    dialog.SetSizerAndFit(sizer);
    // The labels match the string table set up by the fixture, entries 13383 to 13385.
    EXPECT_EQ(dialog.GetControlText(wxID_OK), "OK");
    EXPECT_EQ(dialog.GetControlText(wxID_CANCEL), "Cancel");
    EXPECT_EQ(dialog.GetControlText(wxID_HELP), "Help");
    // Calls the base class version on purpose. FDialog's own reports no default button while the
    // dialog is inactive, and this one was never shown.
    EXPECT_EQ(dialog.wxDialog::GetDefaultItem(), dialog.FindControl(wxID_OK));

    wxSize layout = dialog.GetSize();
    WindowPlacement saved;
    saved.showCommand = 2;  // minimised: opens normal
    // The rectangle holds left, top, right and bottom, so it asks for half the layout's size. A
    // layout of 400 by 100 would give 10, 20, 210, 70, which is 200 by 50, and the dialog must
    // still open at 400 by 100.
    saved.normalPosition = WindowRect{10, 20, 10 + layout.x / 2, 20 + layout.y / 2};
    dialog.RestorePlacement(true, saved);
    EXPECT_EQ(dialog.GetSize(), layout);  // never smaller than its layout
    EXPECT_EQ(dialog.GetPosition(), wxPoint(10, 20));
    EXPECT_FALSE(dialog.IsIconized());
}

TEST(Tips, SuppressedTipsAreWholeIds)
{
    // The list lives in the program's settings and not in the test, so it is emptied both here and
    // at the end.
    SetParamString(PRM_Misc_DisabledTips, "");
    SuppressTip(5);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "5");
    SuppressTip(7);
    // Suppressing a tip twice adds no second entry.
    SuppressTip(5);
    EXPECT_EQ(GetParamString(PRM_Misc_DisabledTips), "5,7");
    EXPECT_FALSE(IsTipEnabled(7));
    // The list is "5,7" here. 57 must not match through its digits, neither against one entry nor
    // against the two read together.
    EXPECT_TRUE(IsTipEnabled(57));
    SetParamString(PRM_Misc_DisabledTips, "");
}
