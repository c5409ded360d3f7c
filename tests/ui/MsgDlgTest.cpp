/*
 * Drives the message boxes and popups as a user would and checks what they show and return. Some
 * tests only build a dialog and inspect its children; others run it modally, with a script queued
 * through CallAfter beforehand because the modal call blocks until the dialog ends. A third group
 * asks through the message box hook, where a recorder answers or a script passes the request on to
 * the real dialog. The help hook and the message box hook are shared by the whole program, so
 * whatever a test replaces has to be put back. The last test only takes pictures and checks
 * nothing.
 */
#include "base/UiStrings.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MessageDialog.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/resources/ControlPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Help ids in the order they were asked for. SetUp empties the list, and the style table empties
// it again for each row, so a check sees only its own key press.
std::vector<int> g_helpShown;
void RecordHelp(int helpId) { g_helpShown.push_back(helpId); }

// Gives each test the built resources and a help hook that records the topic instead of opening
// it. The hook found in SetUp is kept in m_help and put back in TearDown, which also runs after a
// failed ASSERT.
class MsgDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        Resources::Install();
        g_helpShown.clear();
        m_help = SetHelpTopicHook(RecordHelp);
    }
    void TearDown() override { SetHelpTopicHook(m_help); }

private:
    HelpTopicHook m_help = nullptr;
};

// The buttons of a dialog in the order they were made (their order in the row).
std::vector<wxButton*> Buttons(wxWindow* dialog)
{
    std::vector<wxButton*> buttons;
    // Only direct children are looked at; a button nested in a panel would not be found.
    for (wxWindow* child : dialog->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child))
            buttons.push_back(button);
    return buttons;
}

std::vector<int> Ids(const std::vector<wxButton*>& buttons)
{
    std::vector<int> ids;
    for (wxButton* button : buttons)
        ids.push_back(button->GetId());
    return ids;
}

// The room between each button and the one before it.
std::vector<int> Gaps(const std::vector<wxButton*>& buttons)
{
    std::vector<int> gaps;
    // GetRight is the last pixel inside the rectangle, hence the extra 1: a button at x 10 with
    // width 80 ends at 89, and a neighbour at 90 gives 90 - 89 - 1 = 0. Starting at 1 yields one
    // gap fewer than there are buttons, and none for an empty row.
    for (size_t i = 1; i < buttons.size(); ++i)
        gaps.push_back(buttons[i]->GetPosition().x - buttons[i - 1]->GetRect().GetRight() - 1);
    return gaps;
}

// Returns 0 when the dialog has no default item, which is how the tables below write "none".
int DefaultId(wxTopLevelWindow& dialog)
{
    // The qualified name calls the toolkit's own version directly, past any override in the
    // dialog's class.
    wxWindow* item = dialog.wxTopLevelWindow::GetDefaultItem();
    return item ? item->GetId() : 0;
}

// Runs the dialog modally; once it shows, the check runs and the button with the id
// is clicked as the toolkit would click it.
int RunAndClick(wxDialog& dialog, int id, std::function<void()> whileShown = {})
{
    // Queued first, because ShowModal returns only when the dialog has ended; its event loop then
    // runs this. The id and the check are copied, while the dialog is held by reference and
    // outlives the call.
    dialog.CallAfter([&dialog, id, whileShown] {
        if (whileShown)
            whileShown();
        auto* panel = dynamic_cast<ControlPanel*>(&dialog);
        wxWindow* button = panel ? panel->FindControl(id) : dialog.FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        // The event enters at the button and, being a command event, travels up to the dialog if
        // the button does not handle it.
        button->GetEventHandler()->ProcessEvent(click);
    });
    return dialog.ShowModal();
}

TEST_F(MsgDlgTest, StyleNumbersMapToTheWxBitsTheDialogsRead)
{
    const struct {
        long number, bits;
    } table[] = {
        {0x00000001, wxCENTRE},         {0x00000002, wxYES},           {0x00000004, wxOK},
        {0x00000008, wxNO},             {0x00000010, wxCANCEL},        {0x00000080, wxNO_DEFAULT},
        {0x00000100, wxICON_WARNING},   {0x00000200, wxICON_ERROR},    {0x00000400, wxICON_QUESTION},
        {0x00000800, wxICON_INFORMATION}, {0x00008000, wxHELP},        {0x00040000, wxCLOSE},
        {0x00080000, wxCANCEL_DEFAULT}, {0x00000020, 0},  // not a box's bit: dropped
    };
    // The union of all numbers must map to the union of all bits, which shows that each bit is
    // translated on its own and none hides another. The 0x20 row adds to the number but not to the
    // bits.
    long all = 0, allBits = 0;
    for (const auto& row : table) {
        EXPECT_EQ(MsgDlgStyleFromNumbers(row.number), row.bits) << std::hex << row.number;
        all |= row.number;
        allBits |= row.bits;
    }
    EXPECT_EQ(MsgDlgStyleFromNumbers(all), allBits);
}

TEST_F(MsgDlgTest, StylesChooseButtonsIconAndDefault)
{
    const int ok = wxID_OK, yes = wxID_YES, no = wxID_NO, cancel = wxID_CANCEL, help = wxID_HELP;
    // The numbers are sums of the bits in the table of the test above. 1051 is 0x41B: question,
    // Cancel, No, Yes and centre. 33930 is 0x848A: Help, question, "no default", No and Yes, so
    // the default moves from Yes to No.
    const struct Case {
        long number;
        int helpId;
        std::vector<int> buttons;
        std::vector<bool> gapBefore;  // from the second button on
        int defaultId;                // 0: none
        MsgDlg::IconKind icon;
    } cases[] = {
        {5, 0, {ok}, {}, ok, MsgDlg::ICON_NONE},
        {260, 0, {ok}, {}, ok, MsgDlg::ICON_WARNING},
        {261, 0, {ok}, {}, ok, MsgDlg::ICON_WARNING},
        {2053, 0, {ok}, {}, ok, MsgDlg::ICON_INFORMATION},
        {1051, 0, {yes, no, cancel}, {true, true}, yes, MsgDlg::ICON_QUESTION},
        {33028, 20551, {ok, help}, {true}, ok, MsgDlg::ICON_WARNING},
        {33028, 0, {ok}, {}, ok, MsgDlg::ICON_WARNING},  // Help needs a topic
        {33818, 13381, {yes, no, cancel, help}, {true, true, true}, yes, MsgDlg::ICON_QUESTION},  // 0x841A
        {33930, 13381, {yes, no, help}, {true, true}, no, MsgDlg::ICON_QUESTION},
        {11, 0, {yes, no}, {true}, yes, MsgDlg::ICON_NONE},
        {149, 0, {ok, cancel}, {true}, 0, MsgDlg::ICON_NONE},  // "No default" without No: none
        {517, 0, {ok}, {}, ok, MsgDlg::ICON_ERROR},
        {0x880A, 13381, {yes, no, help}, {true, true}, yes, MsgDlg::ICON_INFORMATION},
        {0x10, 0, {cancel}, {}, 0, MsgDlg::ICON_NONE},  // no gap without an affirmative button
        {0x08 | 0x10, 0, {no, cancel}, {false}, 0, MsgDlg::ICON_NONE},
        {0x80010, 0, {cancel}, {}, cancel, MsgDlg::ICON_NONE},  // Cancel as the default
        {0xF00 | 4, 0, {ok}, {}, ok, MsgDlg::ICON_WARNING},     // warning before error before question
        {0xE00 | 4, 0, {ok}, {}, ok, MsgDlg::ICON_ERROR},
        {0xC00 | 4, 0, {ok}, {}, ok, MsgDlg::ICON_QUESTION},
    };
    const std::map<int, std::string> labels = {{ok, "OK"},   {yes, "&Yes"},    {no, "&No"},
                                               {cancel, "Cancel"}, {help, "Help"}};
    for (const auto& c : cases) {
        long style = MsgDlgStyleFromNumbers(c.number);
        SCOPED_TRACE(testing::Message() << "style " << c.number << " help " << c.helpId);
        MsgDlg dialog(nullptr, "Message", "Caption", style, c.helpId);
        std::vector<wxButton*> buttons = Buttons(&dialog);
        EXPECT_EQ(Ids(buttons), c.buttons);
        for (wxButton* button : buttons) {
            EXPECT_EQ(WxToAnsi(button->GetLabel()), labels.at(button->GetId()));
        }
        // The pixel size of a dialog unit follows the dialog's font, so the expected gap is worked
        // out from this very dialog. If 2 units come to 4 pixels, the gap is 16.
        const int gap = 4 * dialog.ConvertDialogToPixels(wxSize(2, 2)).x;
        std::vector<int> gaps = Gaps(buttons);
        // The loop uses the same index for both lists, so their lengths must agree before it
        // starts.
        ASSERT_EQ(gaps.size(), c.gapBefore.size());
        for (size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_EQ(gaps[i], c.gapBefore[i] ? gap : 0) << "before button " << i + 1;
        }
        EXPECT_EQ(DefaultId(dialog), c.defaultId);
        EXPECT_EQ(dialog.GetIconKind(), c.icon);
        // The table is valid only when the box has its Help button, which takes both the wxHELP
        // bit and a topic. The row with 33028 and help id 0 has the bit but no topic, so it gets
        // neither button nor table.
        EXPECT_EQ(dialog.GetAcceleratorTable()->IsOk(), c.helpId != 0 && (style & wxHELP));
        // F1 asks for the topic only when the box has its Help button.
        g_helpShown.clear();
        uitest::SendCharHook(&dialog, WXK_F1);
        EXPECT_EQ(g_helpShown, c.helpId != 0 && (style & wxHELP) ? std::vector<int>{c.helpId} : std::vector<int>{});
        // The icon sits beside the text at its 32 x 32 size.
        int panels = 0;
        // The icon is recognised by its window name. Counting the matches also proves that a box
        // without an icon has no such panel at all.
        for (wxWindow* child : dialog.GetChildren())
            if (child->GetName() == "panel") {
                ++panels;
                EXPECT_EQ(child->GetSize(), wxSize(32, 32));
            }
        EXPECT_EQ(panels, c.icon == MsgDlg::ICON_NONE ? 0 : 1);
    }
}

TEST_F(MsgDlgTest, EachButtonEndsTheBoxWithItsIdAndHelpKeepsItOpen)
{
    long style = wxYES | wxNO | wxCANCEL | wxICON_INFORMATION | wxHELP;
    for (int id : {wxID_YES, wxID_NO, wxID_CANCEL}) {
        MsgDlg dialog(nullptr, "Message", "Caption", style, 13381);
        EXPECT_EQ(RunAndClick(dialog, id), id);
    }
    MsgDlg okBox(nullptr, "Message", "Caption", wxOK, 0);
    EXPECT_EQ(RunAndClick(okBox, wxID_OK), wxID_OK);

    MsgDlg dialog(nullptr, "Message", "Caption", style, 13381);
    bool stillShown = false;
    dialog.CallAfter([&] {
        ControlPanel& panel = dialog;
        wxCommandEvent click(wxEVT_BUTTON, wxID_HELP);
        click.SetEventObject(panel.FindControl(wxID_HELP));
        panel.FindControl(wxID_HELP)->GetEventHandler()->ProcessEvent(click);
        // ProcessEvent returns after the handlers have run, so a box that Help had ended would no
        // longer be modal here.
        stillShown = dialog.IsModal();
        // Since Help leaves the box open, the script has to end it. The id differs from wxID_HELP,
        // so the result tells which of the two closed it.
        dialog.EndModal(wxID_NO);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_NO);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(g_helpShown, std::vector<int>{13381});
}

TEST_F(MsgDlgTest, TheDefaultButtonHasTheFocusAndTakesReturn)
{
    struct Case {
        long style;
        int focused;  // 0: not the affirmative button
        int onReturn;
    } cases[] = {
        {wxYES | wxNO | wxCANCEL | wxICON_QUESTION, wxID_YES, wxID_YES},
        {wxYES | wxNO | wxNO_DEFAULT | wxICON_QUESTION | wxHELP, 0, wxID_NO},
        {wxOK | wxCANCEL | wxCANCEL_DEFAULT, wxID_CANCEL, wxID_CANCEL},
    };
    for (const auto& c : cases) {
        MsgDlg dialog(nullptr, "Message", "Caption", c.style, 13381);
        int focused = -1;
        dialog.CallAfter([&] {
            // A new window gets the focus only after some events have been handled, so the loop is
            // pumped until the focus is inside the dialog. Return is sent last because it ends the
            // box.
            uitest::PumpUntil([&] { return uitest::FocusIsIn(&dialog); }, 2000);
            wxWindow* focus = wxWindow::FindFocus();
            focused = focus ? focus->GetId() : -1;
            uitest::SendCharHook(&dialog, WXK_RETURN);
        });
        EXPECT_EQ(dialog.ShowModal(), c.onReturn) << c.style;
        // With No as the default, the test only demands that the focus is not on Yes; the exact
        // control is left open. The other rows name the focused button.
        if (c.focused) {
            EXPECT_EQ(focused, c.focused) << c.style;
        } else {
            EXPECT_NE(focused, wxID_YES) << c.style;
        }
    }
}

TEST_F(MsgDlgTest, AmpersandsShowAsTheyAre)
{
    MsgDlg dialog(nullptr, "Save & close?", "Tom & Jerry", wxOK, 0);
    // GetLabelText drops mnemonic marks, so the ampersand comes back only if the dialog escaped it
    // when it set the label.
    EXPECT_EQ(WxToAnsi(dialog.GetMessageText()->GetLabelText()), "Save & close?");
    EXPECT_EQ(WxToAnsi(dialog.GetTitle()), "Tom & Jerry");  // a title bar takes no mnemonics
}

TEST_F(MsgDlgTest, BoxesAskThroughTheHookWithWhatTheyShow)
{
    // The recorder answers No to everything. Getting No back even from the second box, which
    // offers only OK, shows that the hook's answer is passed on as it is.
    uitest::BoxRecorder boxes(ID_RESULT_NO);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Parent");
    EXPECT_EQ(ShowMsgDlg("Delete it?", "Deleting", wxYES_NO | wxICON_QUESTION | wxHELP, 13381, frame), ID_RESULT_NO);
    EXPECT_EQ(ShowMsgDlgSimple("Done.", "Finished", wxOK | wxCENTRE, nullptr), ID_RESULT_NO);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, "Delete it?");
    EXPECT_EQ(boxes.seen[0].title, "Deleting");
    EXPECT_EQ(boxes.seen[0].style, wxYES_NO | wxICON_QUESTION | wxHELP);
    EXPECT_EQ(boxes.seen[0].helpId, 13381);
    EXPECT_EQ(boxes.seen[0].parent, frame);
    EXPECT_FALSE(boxes.seen[0].IsModalRun());
    EXPECT_EQ(boxes.seen[1].helpId, 0);
    frame->Destroy();
}

// The program's own hook shows the box: a message from the string table comes up
// as a MsgDlg with that text and ends with the button pressed.
TEST_F(MsgDlgTest, TheProgramsHookShowsAMsgDlg)
{
    MessageBoxHook previous = SetMessageBoxHook(ShowMessageDialog);
    testsupport::ScopedStrings strings({{13383, "OK"}, {13386, "&Yes"}, {13387, "&No"}, {13999, "Fetch %s?"}});
    std::string shownText;
    long shownStyle = 0;
    // The box is created inside MessageBoxMsg, which does not return until it ends. The script is
    // therefore queued beforehand and looks for the box among the top-level windows.
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* box = dynamic_cast<MsgDlg*>(window)) {
                shownText = WxToAnsi(box->GetMessageText()->GetLabelText());
                shownStyle = box->GetStyle();
                wxCommandEvent click(wxEVT_BUTTON, wxID_YES);
                click.SetEventObject(box->FindControl(wxID_YES));
                box->FindControl(wxID_YES)->GetEventHandler()->ProcessEvent(click);
            }
    });
    EXPECT_EQ(MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, 13999, "news"), ID_RESULT_YES);
    EXPECT_EQ(shownText, "Fetch news?");
    EXPECT_EQ(shownStyle, wxYES_NO | wxICON_QUESTION);
    SetMessageBoxHook(previous);
}

TEST_F(MsgDlgTest, ARequiredConfirmationKeepsOkAndYesDisabledWhileTheBoxIsClear)
{
    for (long style : {long(wxOK | wxCANCEL), long(wxOK | wxYES | wxNO)}) {
        DeleteConfirmationDialog dialog;
        dialog.Create(nullptr, "I am sure", "Delete everything?", "Delete", true, style, 0);
        // Neither style has an icon bit, so the warning icon is the dialog's own addition.
        EXPECT_EQ(MsgDlg::IconFor(dialog.GetStyle()), MsgDlg::ICON_WARNING);
        EXPECT_EQ(WxToAnsi(dialog.GetCheckBox()->GetLabel()), "I am sure");
        // Holds whichever of OK and Yes the box really made, so the counts below fit both styles
        // without naming a number.
        std::vector<wxWindow*> affirmative;
        for (int id : {wxID_OK, wxID_YES})
            if (wxWindow* button = dialog.FindControl(id))
                affirmative.push_back(button);
        auto enabled = [&] {
            int count = 0;
            for (wxWindow* button : affirmative)
                count += button->IsEnabled();
            return count;
        };
        // SetValue changes the box but sends no event, so the event of a user's click is built by
        // hand. Without it the dialog would not hear of the change and the buttons would keep
        // their state.
        auto tick = [&](bool on) {
            dialog.GetCheckBox()->SetValue(on);
            wxCommandEvent event(wxEVT_CHECKBOX, dialog.GetCheckBox()->GetId());
            event.SetInt(on);
            event.SetEventObject(dialog.GetCheckBox());
            dialog.GetCheckBox()->GetEventHandler()->ProcessEvent(event);
        };
        EXPECT_EQ(enabled(), 0) << style;
        tick(true);
        EXPECT_EQ(enabled(), int(affirmative.size())) << style;
        tick(false);
        EXPECT_EQ(enabled(), 0) << style;
        // Return does not press a disabled default button.
        bool stayed = false;
        dialog.CallAfter([&] {
            uitest::SendCharHook(&dialog, WXK_RETURN);
            // Pumping lets a click that Return may have queued arrive before the box is checked
            // for still being open.
            uitest::Pump();
            stayed = dialog.IsModal();
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(stayed) << style;
    }
}

// Runs the check-box box through the program's hook; the script acts on the box
// once it shows and on each hint that comes up.
class CheckBoxRun {
public:
    // Each step acts on the box at one appearance, in the given order. The constructor installs
    // the hook, so the object must exist before the box is asked for.
    explicit CheckBoxRun(std::vector<std::function<void(DeleteConfirmationDialog&)>> steps)
        : m_steps(std::move(steps))
    {
        m_previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            // A request with a checkState is the check-box box itself; one without is the hint.
            // The hint is answered at once and never shown, while the box goes on to
            // ShowMessageDialog and really opens.
            if (!request.checkState) {
                hints.push_back(request);
                Next();  // the box comes back after the hint
                return int(ID_RESULT_OK);
            }
            asked.push_back(request);
            // The step is queued before the next line, which blocks until the box is closed.
            Next();
            return ShowMessageDialog(request);
        });
    }
    // The hook captures this object, so it has to be taken out before the object goes.
    ~CheckBoxRun() { SetMessageBoxHook(m_previous); }

    std::vector<MessageBoxRequest> asked, hints;

private:
    // Queues one attempt at the next step. An attempt that finds no modal box, or no step left,
    // does nothing and leaves m_step where it was.
    void Next()
    {
        wxTheApp->CallAfter([this] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* box = dynamic_cast<DeleteConfirmationDialog*>(window))
                    if (box->IsModal() && m_step < m_steps.size()) {
                        // The index moves on before the step runs. A step that brings up the hint
                        // leads to another Next, which must find the following step and not this
                        // one again.
                        m_steps[m_step++](*box);
                        // One step for each call: the step may have closed the box, so the walk
                        // over the windows stops here.
                        return;
                    }
        });
    }

    std::vector<std::function<void(DeleteConfirmationDialog&)>> m_steps;
    size_t m_step = 0;
    MessageBoxHook m_previous;
};

// Sends the click event straight to the button's handler, so it arrives even when the button is
// disabled. The id must belong to a button the box has, since the result of FindControl is used as
// it is.
void Press(DeleteConfirmationDialog& box, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(box.FindControl(id));
    box.FindControl(id)->GetEventHandler()->ProcessEvent(click);
}

// The value is set before the event is sent, so a handler sees the same state in the control and
// in the event.
void Tick(DeleteConfirmationDialog& box, bool on)
{
    box.GetCheckBox()->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box.GetCheckBox()->GetId());
    event.SetInt(on);
    event.SetEventObject(box.GetCheckBox());
    box.GetCheckBox()->GetEventHandler()->ProcessEvent(event);
}

TEST_F(MsgDlgTest, CheckBoxAnswers)
{
    // The call's answer and the state of the check box are separate results: a cancelled box
    // returns false, yet still reports the tick the user made.
    struct Case {
        const char* what;
        bool confirmRequired;
        bool tick;
        int press;
        bool answer, checked;
    } cases[] = {
        {"confirmed", true, true, wxID_OK, true, true},
        {"cancelled although ticked", true, true, wxID_CANCEL, false, true},
        {"a notice left clear", false, false, wxID_OK, true, false},
        {"a notice ticked", false, true, wxID_OK, true, true},
        {"a notice cancelled", false, true, wxID_CANCEL, false, true},
    };
    for (const auto& c : cases) {
        CheckBoxRun run({[&](DeleteConfirmationDialog& box) {
            if (c.tick)
                Tick(box, true);
            Press(box, c.press);
        }});
        // Starts as the opposite of the expected state, so a call that never writes the flag fails
        // the check below.
        bool checked = !c.checked;
        EXPECT_EQ(ShowMsgDlgWithCheckBox("Don't ask & again", "Delete?", "Delete", c.confirmRequired,
                                         wxOK | wxCANCEL, nullptr, 0, &checked),
                  c.answer)
            << c.what;
        EXPECT_EQ(checked, c.checked) << c.what;
        ASSERT_EQ(run.asked.size(), 1u) << c.what;
        EXPECT_TRUE(run.hints.empty()) << c.what;
        EXPECT_EQ(run.asked[0].checkLabel, "Don't ask & again");
        EXPECT_EQ(run.asked[0].confirmRequired, c.confirmRequired);
        EXPECT_TRUE(run.asked[0].style & wxICON_WARNING);
    }
}

TEST_F(MsgDlgTest, AnAffirmativeAnswerWithTheBoxClearBringsTheHintAndTheBoxAgain)
{
    bool labelShown = false;
    // The first step presses OK with the box clear, which leads to the hint; the second cancels
    // the box when it is back, so the whole call ends as not confirmed.
    CheckBoxRun run({
        [&](DeleteConfirmationDialog& box) {
            labelShown = box.GetCheckBox()->GetLabelText() == "Don't ask & again";
            Press(box, wxID_OK);  // arrives although the button is disabled
        },
        [](DeleteConfirmationDialog& box) { Press(box, wxID_CANCEL); },
    });
    EXPECT_FALSE(ShowMsgDlgWithCheckBox("Don't ask & again", "Delete?", "Delete", true, wxOK | wxCANCEL, nullptr, 0,
                                        nullptr));
    EXPECT_TRUE(labelShown);
    ASSERT_EQ(run.hints.size(), 1u);
    EXPECT_EQ(run.hints[0].text, "Confirm your choice using the check box, before selecting OK.");
    EXPECT_EQ(run.hints[0].title, "Delete");
    // 517 is 0x205: the error icon, OK and centre.
    EXPECT_EQ(run.hints[0].style, MsgDlgStyleFromNumbers(517));
}

TEST_F(MsgDlgTest, AHookThatAnswersOkWithoutTickingNeverConfirms)
{
    // The recorder returns OK but never ticks anything. Where the tick is required, the call must
    // end with false and not go on asking; where it is not, OK counts and the flag is written back
    // as clear.
    uitest::BoxRecorder boxes(ID_RESULT_OK);
    EXPECT_FALSE(ShowMsgDlgWithCheckBox("Sure", "Delete?", "Delete", true, wxOK | wxCANCEL, nullptr, 0, nullptr));
    bool checked = true;
    EXPECT_TRUE(ShowMsgDlgWithCheckBox("Sure", "Notice", "Notice", false, wxOK, nullptr, 0, &checked));
    EXPECT_FALSE(checked);
    // Without a hook (an unattended run) the safe answer is Cancel: nothing confirmed.
    MessageBoxHook recorder = SetMessageBoxHook(nullptr);
    EXPECT_FALSE(ShowMsgDlgWithCheckBox("Sure", "Delete?", "Delete", false, wxOK | wxCANCEL, nullptr, 0, nullptr));
    SetMessageBoxHook(recorder);
}

TEST_F(MsgDlgTest, PopupButtonsComeInTheirOwnOrderWithFixedLabels)
{
    // Unlike in MsgDlg, Cancel stands before Yes here and touches it. The remaining gaps are 10
    // pixels whatever the font, and a lone Close button is no default.
    struct Case {
        long style;
        std::vector<std::string> labels;
        std::vector<int> gaps;
        int defaultId;
    } cases[] = {
        {wxYES | wxNO | wxCANCEL, {"Cancel", "&Yes", "&No"}, {0, 10}, wxID_YES},
        {wxOK | wxCANCEL, {"OK", "Cancel"}, {10}, wxID_OK},
        {wxYES | wxNO | wxNO_DEFAULT, {"&Yes", "&No"}, {10}, wxID_NO},
        {wxCLOSE, {"Close"}, {}, 0},
        {wxOK | wxHELP, {"OK", "Help"}, {10}, wxID_OK},
    };
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Parent");
    for (const auto& c : cases) {
        // Each round needs new content, because the dialog takes the control over from the frame
        // and destroys it along with itself.
        auto* content = new wxTextCtrl(frame, wxID_ANY, "content");
        PopupDialog dialog;
        dialog.Create(content, c.style, 4711, frame, wxDefaultPosition, wxDefaultSize,
                      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
        EXPECT_EQ(content->GetParent(), &dialog);
        std::vector<std::string> labels;
        for (wxButton* button : Buttons(&dialog))
            labels.push_back(WxToAnsi(button->GetLabel()));
        EXPECT_EQ(labels, c.labels) << c.style;
        EXPECT_EQ(Gaps(Buttons(&dialog)), c.gaps) << c.style;
        EXPECT_EQ(DefaultId(dialog), c.defaultId) << c.style;
    }
    frame->Destroy();
}

TEST_F(MsgDlgTest, PopupPlacementIsWrittenBack)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Parent", wxPoint(0, 0), wxSize(800, 600));
    auto* content = new wxTextCtrl(frame, wxID_ANY, "content");
    wxPoint position = wxDefaultPosition;
    wxSize size = wxDefaultSize;
    wxPoint centredAt;
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<PopupDialog*>(window)) {
                centredAt = dialog->GetPosition();
                // Centring the dialog a second time must not move it, which proves that the
                // default position led to a centred one. This has to come before SetSize moves it
                // away.
                wxPoint expected = dialog->GetPosition();
                dialog->Centre(wxBOTH);
                EXPECT_EQ(expected, dialog->GetPosition());  // centred already
                dialog->SetSize(30, 40, 500, 420);
                dialog->EndModal(wxID_OK);
            }
    });
    // The position and size are read when the dialog opens and overwritten when it ends, so they
    // hold the values set by the script: 30, 40 and 500 x 420.
    EXPECT_EQ(ShowPopupDialog(content, wxOK | wxCANCEL, 0, frame, "Placed", &position, &size), wxID_OK);
    EXPECT_NE(centredAt, wxDefaultPosition);
    EXPECT_EQ(position, wxPoint(30, 40));
    EXPECT_EQ(size, wxSize(500, 420));
    frame->Destroy();
}

TEST_F(MsgDlgTest, TextPopupShowsTheTextWithCloseOnly)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Parent");
    std::vector<std::string> labels;
    std::string text;
    bool readOnly = false;
    MessageBoxHook script = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        EXPECT_EQ(request.dialogName, "PopupDialog");
        EXPECT_EQ(request.title, "Headers");
        // For a modal run the request's parent is the dialog itself. Its controls exist already,
        // so they can be read before runDialog starts it.
        auto* dialog = dynamic_cast<PopupDialog*>(request.parent);
        for (wxButton* button : Buttons(dialog))
            labels.push_back(WxToAnsi(button->GetLabel()));
        for (wxWindow* child : dialog->GetChildren())
            if (auto* control = dynamic_cast<wxTextCtrl*>(child)) {
                text = WxToAnsi(control->GetValue());
                readOnly = !control->IsEditable() && control->IsMultiLine();
            }
        // The click is queued before runDialog blocks. The button labelled Close has the id
        // wxID_CANCEL, which is also the result of the call.
        dialog->CallAfter([dialog] {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(dialog->FindControl(wxID_CANCEL));
            dialog->FindControl(wxID_CANCEL)->GetEventHandler()->ProcessEvent(click);
        });
        return request.runDialog();
    });
    wxPoint position = wxDefaultPosition;
    EXPECT_EQ(ShowTextPopup("From: a\nTo: b", frame, "Headers", &position, nullptr), wxID_CANCEL);
    EXPECT_EQ(labels, std::vector<std::string>{"Close"});
    EXPECT_EQ(text, "From: a\nTo: b");
    EXPECT_TRUE(readOnly);
    // Despite its name, script holds the hook that was installed before, not the lambda above.
    SetMessageBoxHook(script);
    frame->Destroy();
}

// Boxes as a user sees them, for tools/screenshots.sh.
TEST_F(MsgDlgTest, ScreenshotBoxes)
{
    struct Shot {
        const char* name;
        long number;
        int helpId;
        const char* text;
    } shots[] = {
        {"MSGDLG_QUESTION", 1051, 0, "Do you want to save the changes to the signature?"},
        {"MSGDLG_WARNING_HELP", 33028, 20551, "The folder could not be opened.\nIt is in use by another task."},
        {"MSGDLG_ERROR", 517, 0, "Confirm your choice using the check box, before selecting OK."},
        {"MSGDLG_INFORMATION", 0x881A, 13381, "Address Book Data Has Changed & was saved."},
    };
    for (const auto& shot : shots) {
        MsgDlg dialog(nullptr, shot.text, "Pelbo", MsgDlgStyleFromNumbers(shot.number), shot.helpId);
        dialog.CallAfter([&] {
            // The box needs time to be laid out and painted before its picture is taken. EndModal
            // then lets the loop go on to the next one, and the result is ignored.
            uitest::Pump(100);
            uitest::Screenshot(&dialog, shot.name);
            dialog.EndModal(wxID_CANCEL);
        });
        dialog.ShowModal();
    }
    DeleteConfirmationDialog confirm;
    confirm.Create(nullptr, "Yes, delete these contacts", "Delete the 3 selected contacts?", "Delete Contacts", true,
                   wxOK | wxCANCEL | wxCENTRE, 0);
    confirm.CallAfter([&] {
        uitest::Pump(100);
        uitest::Screenshot(&confirm, "MSGDLG_CHECKBOX");
        confirm.EndModal(wxID_CANCEL);
    });
    confirm.ShowModal();
}

} // namespace
