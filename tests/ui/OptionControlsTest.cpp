// The small option controls: the custom colours kept in the settings, the file and
// folder edit with its label and its check, the number edit that may stay blank and
// loose radio buttons tied to values.
#include "base/ModalHook.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/OptionControls.h"
#include "ui/controls/Panel.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

namespace optioncontrolstest {

// The wxRB_SINGLE style keeps wxWidgets from joining the three radio buttons into a group, so
// checking one clears no other by itself. That is left to RadioGroup.
const char* const kLayouts = R"(
<object class="wxPanel" name="PNL_SMALL">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FileEdit" name="7001"><size>300,-1</size></object></object>
    <object class="sizeritem"><object class="wxStaticText" name="7002"><label>x</label></object></object>
    <object class="sizeritem"><object class="TriNumEdit" name="7003"/></object>
    <object class="sizeritem"><object class="ColorBox" name="7004"><size>20,20</size></object></object>
    <object class="sizeritem"><object class="wxRadioButton" name="7010"><label>a</label><style>wxRB_SINGLE</style></object></object>
    <object class="sizeritem"><object class="wxRadioButton" name="7011"><label>b</label><style>wxRB_SINGLE</style></object></object>
    <object class="sizeritem"><object class="wxRadioButton" name="7012"><label>c</label><style>wxRB_SINGLE</style></object></object>
  </object>
</object>
)";

// Custom colours live outside the fixture, both in the settings and in a copy kept once they are
// read. Both are cleared before and after each test, or one test's colours would show up in the
// next.
class OptionControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The texts must be in place before the panel is built. 11613 is just the start of the
        // label: the control adds the path and the closing bracket.
        uitest::UseLayouts(kLayouts, "11613 \"(in \"\n11579 \"The folder %s cannot be created.\"\n"
                                     "9000 \"Make the folder %s?\"\n11166 \"From %d to %d.\"\n");
        frame = new wxFrame(nullptr, wxID_ANY, "small", wxDefaultPosition, wxSize(500, 300));
        panel = new FPanel(frame, "PNL_SMALL", 0);
        frame->Show();
        ForgetCustomColors();
        GetParamsStatics().Ini().ClearSection("CustomColors");
    }
    void TearDown() override
    {
        // The panel is a child of the frame and goes with it.
        frame->Destroy();
        ForgetCustomColors();
        GetParamsStatics().Ini().ClearSection("CustomColors");
    }
    std::string Label() const { return WxToAnsi(panel->FindWindow(7002)->GetLabel()); }

    wxFrame* frame = nullptr;
    FPanel* panel = nullptr;
};

TEST_F(OptionControlsTest, CustomColoursAreReadOnceInKeyOrderAndWrittenOnlyWhenChanged)
{
    // "b" is written before "a" on purpose: the colours follow the order of the keys in the
    // section, not the alphabet.
    SetIniString("CustomColors", "b", "1,2,3");
    SetIniString("CustomColors", "a", "4,5");
    CustomColours colours;
    LoadCustomColors(colours);
    // Red sits in the lowest byte, so "1,2,3" becomes 3 << 16 | 2 << 8 | 1 = 0x030201.
    EXPECT_EQ(colours[0], 0x030201u);  // the first key, whatever its name
    EXPECT_EQ(colours[1], 0x000504u);  // a missing number reads 0
    // Places without a key are filled with white, so all 16 entries are set after a load.
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(colours[i], 0xFFFFFFu) << i;

    SetIniString("CustomColors", "b", "9,9,9");  // read once per run
    LoadCustomColors(colours);
    EXPECT_EQ(colours[0], 0x030201u);

    SaveCustomColors(colours);  // unchanged: the section stays as it is
    EXPECT_EQ(GetIniString("CustomColors", "Color0", "none"), "none");
    // One changed colour rewrites the whole section: the old key "b" disappears and numbered keys
    // take its place. 0x0000FF has its low byte full, which is red, hence "255,0,0".
    colours[15] = 0x0000FF;
    SaveCustomColors(colours);
    EXPECT_EQ(GetIniString("CustomColors", "b", "none"), "none");
    EXPECT_EQ(GetIniString("CustomColors", "Color0", ""), "1,2,3");
    EXPECT_EQ(GetIniString("CustomColors", "Color15", ""), "255,0,0");

    // Clearing the section alone would not be enough, as the colours already read would be
    // returned again.
    ForgetCustomColors();
    GetParamsStatics().Ini().ClearSection("CustomColors");
    LoadCustomColors(colours);
    EXPECT_EQ(colours[0], 0xFFFFFFu);  // an empty section: all white
}

TEST_F(OptionControlsTest, TheFileEditLabelShowsWhereARelativeNameLeads)
{
    // The fourth argument chooses between a folder (true) and a file (false). Next come the text
    // of the question, the label's id and the folder that relative names start from.
    FileEdit* edit = SetupFileEdit(panel, 7001, false, true, 9000, 7002, "/data");
    ASSERT_NE(edit, nullptr);
    edit->SetText("Files");
    EXPECT_EQ(Label(), "(in /data/Files/)");
    std::string full;
    // The result tells whether the name was relative. The path is filled in either way, here with
    // a closing slash because the edit names a folder.
    EXPECT_TRUE(edit->GetFullPath(full));
    EXPECT_EQ(full, "/data/Files/");
    edit->SetText("/abs");
    EXPECT_EQ(Label(), "");
    EXPECT_FALSE(edit->GetFullPath(full));
    EXPECT_EQ(full, "/abs/");
    // Typing refreshes it too.
    edit->ChangeValue("x");
    // SetValue sends a text event as typing does, while ChangeValue sends none, so this line is
    // what tests the refresh.
    edit->SetValue("Other");
    EXPECT_EQ(Label(), "(in /data/Other/)");
    EXPECT_EQ(SetupFileEdit(panel, 7003, false, true, 9000, 7002, "/"), nullptr);  // not a FileEdit
}

TEST_F(OptionControlsTest, AMissingFolderIsMadeOnlyWhenTheUserSaysYes)
{
    const std::string base = testsupport::MakeTempDir("fileedit");
    // Label id 0 sets the edit up without a label.
    FileEdit* edit = SetupFileEdit(panel, 7001, false, true, 9000, 0, base);
    edit->SetText("one/two");
    {
        // The recorder answers the message boxes with No and keeps what they showed.
        uitest::BoxRecorder no(ID_RESULT_NO);
        EXPECT_FALSE(edit->Validate());
        ASSERT_EQ(no.seen.size(), 1u);
        EXPECT_EQ(no.seen[0].textId, 9000u);
        EXPECT_EQ(no.seen[0].text, "Make the folder " + base + "/one/two?");
    }
    // Not even the outer folder may be left behind after a No.
    EXPECT_FALSE(std::filesystem::exists(base + "/one"));
    {
        uitest::BoxRecorder yes(ID_RESULT_YES);
        EXPECT_TRUE(edit->Validate());
        EXPECT_EQ(yes.seen.size(), 1u);
        EXPECT_TRUE(std::filesystem::is_directory(base + "/one/two"));
        EXPECT_TRUE(edit->Validate());  // it exists now: no question
        EXPECT_EQ(yes.seen.size(), 1u);
    }
    // A folder that cannot be made: the error names it.
    testsupport::WriteFileText(base + "/plain", "x");
    // "plain" is a file, so no folder can be made below it. The user says Yes first, which gives
    // two boxes: the question, then the error.
    edit->SetText("plain/sub");
    {
        uitest::BoxRecorder yes(ID_RESULT_YES);
        EXPECT_FALSE(edit->Validate());
        ASSERT_EQ(yes.seen.size(), 2u);
        EXPECT_EQ(yes.seen[1].textId, 11579u);
        EXPECT_EQ(yes.seen[1].style & wxICON_ERROR, long(wxICON_ERROR));
    }
    // A file must exist; no question is asked. Empty and disabled edits pass.
    FileEdit* file = SetupFileEdit(panel, 7001, false, false, 9000, 0, base);
    uitest::BoxRecorder none;
    file->SetText("plain");
    EXPECT_TRUE(file->Validate());
    file->SetText("missing");
    EXPECT_FALSE(file->Validate());
    // A name made of blanks counts as empty.
    file->SetText("  ");
    EXPECT_TRUE(file->Validate());
    // This text was refused above, so it passes now just because the edit is disabled.
    file->SetText("missing");
    file->Disable();
    EXPECT_TRUE(file->Validate());
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(OptionControlsTest, ABlankNumberIsNoNumberOnlyWhereBlankIsAllowed)
{
    uitest::BoxRecorder boxes;
    TriNumEdit* edit = SetupTriNumEdit(panel, 7003, false, true, 5, 10, 0, 0);
    ASSERT_NE(edit, nullptr);
    // Spaces and tabs count as blank. The flag starts as true to prove that the call clears it.
    edit->ChangeValue(" \t ");
    bool present = true;
    EXPECT_EQ(edit->GetValue(present), 0);
    EXPECT_FALSE(present);
    EXPECT_TRUE(edit->Validate());
    edit->SetValue(7, true);
    EXPECT_EQ(edit->GetValue(present), 7);
    EXPECT_TRUE(present);
    // With false the edit is emptied, whatever number is passed.
    edit->SetValue(7, false);
    EXPECT_EQ(edit->GetText(), "");

    edit->SetBlankAllowed(false);  // without the option a blank reads 0 and is checked
    edit->ChangeValue("  ");
    // The 0 now counts as a number and lies below the range of 5 to 10, so the check fails with a
    // message.
    EXPECT_EQ(edit->GetValue(present), 0);
    EXPECT_TRUE(present);
    EXPECT_FALSE(edit->Validate());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "From 5 to 10.");
}

TEST_F(OptionControlsTest, RadioGroupTiesLooseButtonsToValues)
{
    // Each row pairs a value with a button id, in no special order. No control has the id 7099,
    // and the group must cope with that.
    const RadioGroupRow rows[] = {{1, 7010}, {0, 7011}, {2, 7012}, {3, 7099}};
    RadioGroup group(panel, rows, 4, true);
    group.SetValue(0);
    EXPECT_EQ(group.GetValue(), 0);
    EXPECT_EQ(group.GetCheckedId(), 7011);
    group.SetValue(5);  // no row has it: all clear
    EXPECT_EQ(group.GetValue(), -1);
    EXPECT_EQ(group.GetCheckedId(), -1);

    // A click on one button clears the others through the pushed handlers.
    group.SetCheckedId(7010);
    auto* c = dynamic_cast<wxRadioButton*>(panel->FindWindow(7012));
    c->SetValue(true);
    // SetValue sends no event, so the click is built by hand. It goes in through
    // GetEventHandler(), the top of the handler stack, because sending it to the button itself
    // would pass by the pushed handlers.
    wxCommandEvent click(wxEVT_RADIOBUTTON, 7012);
    click.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(group.GetValue(), 2);
    EXPECT_FALSE(dynamic_cast<wxRadioButton*>(panel->FindWindow(7010))->GetValue());
    // The handlers have to come off while the buttons still exist: wxWidgets asserts when a window
    // is destroyed with handlers still pushed on it.
    group.Detach();
    EXPECT_EQ(group.GetValue(), -1);  // no window, no buttons
    EXPECT_EQ(c->GetEventHandler(), c);  // the handlers are gone
}

TEST_F(OptionControlsTest, TheSwatchTakesNoInput)
{
    auto* box = dynamic_cast<ColorBox*>(panel->FindWindow(7004));
    ASSERT_NE(box, nullptr);
    // Nothing here disabled the box, so it comes out of the layout that way. Code can still set
    // its colour.
    EXPECT_FALSE(box->IsEnabled());
    box->SetColour(wxColour(1, 2, 3));
    EXPECT_EQ(box->GetColour(), wxColour(1, 2, 3));
}

} // namespace optioncontrolstest
