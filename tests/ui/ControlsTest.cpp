// The program's controls: item values, radio boxes with item ids, edits with the OK
// rule, number edits, the duration control, enum choices and the list control.
#include "base/XError.h"
#include "tests/support/ScopedBind.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/Dialog.h"
#include "ui/resources/XmlHandlers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

namespace {

// Other is the value without an item: the table maps 7 to 7203, but the layout gives its third
// item the id 7299. That leaves one enum value no item carries and one item without a value.
enum class TestOp { Report = 0, Apply = 1, Other = 7 };
const EnumItem kTestOps[] = {{0, 7201}, {1, 7202}, {7, 7203}};
// A global, so the class name is registered during static initialization, before a test loads a
// layout that uses it.
EnumRadioBoxXmlRegistrar<TestOp> g_testOpRegistrar("EnumRadioBoxTestOp", MakeEnumTable(kTestOps));

// Values with gaps, so that a value cannot be mistaken for an index: 9 is at index 2. 7 is left
// out on purpose of the lookup test, and 0 is the item it falls back to.
const EnumItem kChoiceValues[] = {{0, 12410}, {5, 11998}, {9, 11999}};
EnumChoiceXmlRegistrar<unsigned> g_testChoiceRegistrar("EnumChoiceTestValues", MakeEnumTable(kChoiceValues));

// The settings are the expected values of the tests: the radio box starts at index 2, the choice
// 7015 asks for a tooltip and for being hidden, the framed text is 80 pixels wide, and the first
// list has columns of 40, 50 and 60 with column 0 as the one that stretches.
const char* const kControlLayouts = R"(
<object class="wxDialog" name="DLG_CONTROLS">
  <title>Controls</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FRadioBox" name="7006"><label>r</label><selection>2</selection>
      <content><item name="7001">a</item><item name="7002">b</item><item name="7003">c</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxTestOp" name="7007"><label>op</label>
      <content><item name="7201">report</item><item name="7202">apply</item><item name="7299">unmapped</item></content></object></object>
    <object class="sizeritem"><object class="FEdit" name="7010"/></object>
    <object class="sizeritem"><object class="NumEdit" name="7011"/></object>
    <object class="sizeritem"><object class="FloatEdit" name="7012"/></object>
    <object class="sizeritem"><object class="EnumChoiceDurationUnits" name="7013"/></object>
    <object class="sizeritem"><object class="EnumChoiceTestValues" name="7014"/></object>
    <object class="sizeritem"><object class="FChoice" name="7015"><tooltip>tip</tooltip><hidden>1</hidden></object></object>
    <object class="sizeritem"><object class="FListBox" name="7016"/></object>
    <object class="sizeritem"><object class="FComboBox" name="7017"><value>typed</value></object></object>
    <object class="sizeritem"><object class="FStaticText" name="7018"><label>bold</label><bold>1</bold><critical>1</critical></object></object>
    <object class="sizeritem"><object class="FramedText" name="7019"><size>80,20</size></object></object>
    <object class="sizeritem"><object class="FListCtrl" name="7020"><style>wxLC_REPORT</style><size>300,100</size>
      <dyncol>0</dyncol><columns><item><heading>Name</heading><width>40</width></item>
      <item><heading>Size</heading><width>50</width></item><item><heading>Date</heading><width>60</width></item></columns>
    </object></object>
    <object class="sizeritem"><object class="FListCtrl" name="7021"><style>wxLC_REPORT</style></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
  </object>
</object>
)";

// The texts with placeholders are checked after filling: 11166 with 1 and 99 must read "From 1 to
// 99.".
const char* const kControlStrings = "10639 \"Default (%s)\"\n10640 \"Default\"\n11166 \"From %d to %d.\"\n"
                                    "11997 \"From %g to %g.\"\n11998 \"seconds\"\n11999 \"minutes\"\n12000 \"hours\"\n"
                                    "12001 \"days\"\n12002 \"weeks\"\n12410 \"(none)\"\n";

// Gives a colour for one slot and none for the rest, so the red that the static text test finds
// comes from this slot.
wxColour CriticalColour(int slot) { return slot == 48 ? *wxRED : wxNullColour; }

class ControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the dialog is built, so that controls can ask for colours while they
        // are created. The former hook is kept for TearDown.
        previousColours = SetUiColourHook(CriticalColour);
        uitest::UseLayouts(kControlLayouts, kControlStrings);
        // The dialog is not run modally; tests that need focus or real keys show it themselves.
        dialog = new FDialog(nullptr, "DLG_CONTROLS", 0);
    }
    void TearDown() override
    {
        dialog->Destroy();
        SetUiColourHook(previousColours);
    }
    template <class T>
    T* Control(int id)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. A missing control is reported with its id and comes back as
        // null.
        auto* control = dialog->FindControlOf<T>(id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    FDialog* dialog = nullptr;
    UiColourHook previousColours = nullptr;
};

} // namespace

TEST_F(ControlsTest, RadioBoxesReportAndSelectItemIds)
{
    auto* radio = Control<FRadioBox>(7006);
    EXPECT_EQ(FRadioBox::Find(dialog, 7006), radio);
    // The id exists but belongs to an edit, so the lookup checks the type as well as the number.
    EXPECT_EQ(FRadioBox::Find(dialog, 7010), nullptr);  // not a radio box
    EXPECT_EQ(radio->GetSelection(), 2);                // the layout's selection
    EXPECT_EQ(radio->GetSelectedItemId(), 7003);
    // -1 stands for an item without a value, here because the box has been given no map.
    EXPECT_EQ(radio->GetSelectedValue(), -1);  // no value map yet
    radio->SelectItemId(7001);
    EXPECT_EQ(radio->GetSelectedItemId(), 7001);
    radio->SelectItemId(7999);  // no such item: unchanged
    EXPECT_EQ(radio->GetSelectedItemId(), 7001);

    // Of the two entries one fits: 7002 is the box's second item, while 7005 is no item at all. So
    // index 1 gets the value 5, index 0 has none, and the value 9 is not found.
    const EnumItem map[] = {{5, 7002}, {9, 7005}};
    radio->SetValueMap(map, 2);
    EXPECT_EQ(radio->GetItemValue(0), -1);
    EXPECT_EQ(radio->GetItemValue(1), 5);
    EXPECT_EQ(radio->FindValue(9), -1);
    radio->SelectValue(5);
    EXPECT_EQ(radio->GetSelectedItemId(), 7002);
    EXPECT_EQ(radio->GetSelectedValue(), 5);
    // An id that is unknown leaves the selection alone, as above, but an unknown value moves it to
    // item 0, even though that item has no value itself.
    radio->SelectValue(42);  // unmapped: the first item
    EXPECT_EQ(radio->GetSelection(), 0);
    // The value is translated to its item first: 5 belongs to index 1.
    radio->EnableValue(5, false);
    EXPECT_FALSE(radio->IsItemEnabled(1));
}

TEST_F(ControlsTest, EnumControlsReadAndWriteTheirEnum)
{
    auto* op = Control<EnumRadioBox<TestOp>>(7007);
    EXPECT_EQ(op->GetItemValue(2), -1);  // its id is not in the table
    op->SelectEnum(TestOp::Apply);
    EXPECT_EQ(op->GetSelectedItemId(), 7202);
    EXPECT_EQ(op->GetSelectedEnum(), TestOp::Apply);
    // 7 is in the table, yet no item has its id, so the box takes item 0, and reading back gives
    // Report and not what was asked for.
    op->SelectEnum(TestOp::Other);  // no item carries it: the first item
    EXPECT_EQ(op->GetSelectedEnum(), TestOp::Report);

    auto* choice = Control<EnumChoice<unsigned>>(7014);
    // The layout lists no items for this choice; all three come from the registered table, with
    // their texts from the strings.
    ASSERT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetItemText(1), "seconds");
    choice->SelectEnum(9);
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_EQ(choice->GetSelectedEnum(), 9u);
    // Item 0 is chosen because it carries the value 0, which makes the enum read back as 0.
    choice->SelectEnum(7);  // no item carries 7: the item of value 0
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_EQ(choice->GetSelectedEnum(), 0u);
}

TEST_F(ControlsTest, ItemValuesFindTheFallbackItem)
{
    auto* choice = Control<FChoice>(7015);
    EXPECT_TRUE(choice->IsShown());  // choices take no common settings from the layout
    EXPECT_EQ(choice->GetToolTipText(), "");
    EXPECT_EQ(choice->FindItemData(5), -1);
    choice->SelectItemData(5);  // empty: nothing
    // With no items there is no index to clamp to, so nothing is selected, and the data of no
    // selection reads 0.
    choice->SelectClamped(3);
    EXPECT_EQ(choice->GetSelectedItemData(), 0u);
    // 0 is used twice, at index 1 and index 3, to tell two searches apart. Looking for 0 finds the
    // first of them, 1, while looking for the absent 9 falls back to the last of them, 3.
    for (ItemValue v : {5, 0, 7, 0})
        choice->AppendWithData("item " + std::to_string(v), v);
    struct Case {
        ItemValue value;
        int index;
    } cases[] = {{7, 2}, {9, 3}, {0, 1}, {5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(choice->FindItemData(c.value), c.index) << c.value;
    EXPECT_EQ(choice->GetItemDataAt(2), 7u);
    // 4 is one past the end. An index outside the list reads as 0 on both sides instead of
    // reaching the control.
    EXPECT_EQ(choice->GetItemDataAt(4), 0u);
    EXPECT_EQ(choice->GetItemDataAt(-1), 0u);
    choice->SelectClamped(-3);
    EXPECT_EQ(choice->GetSelection(), 0);
    // The range is 0 to 3 with four items, so 99 becomes 3 as -3 became 0.
    choice->SelectClamped(99);
    EXPECT_EQ(choice->GetSelection(), 3);
    // A text that is not found selects item 0; it does not keep the former selection.
    choice->SelectText("nothing like it");
    EXPECT_EQ(choice->GetSelection(), 0);
    choice->SelectText("item 7");
    EXPECT_EQ(choice->GetSelectedItemData(), 7u);
    // The argument is the data and not the index: 7 stands at index 2, and there is no index 7.
    choice->DeleteItemData(7);
    EXPECT_EQ(choice->FindItem("item 7"), -1);
    choice->AppendNoneItem();
    EXPECT_EQ(choice->GetItemText(int(choice->GetCount()) - 1), "(none)");

    auto* all = Control<FListBox>(7016);
    for (ItemValue v : {1, 2, 3})
        all->AppendWithData("x", v);
    // No item here carries 0, so the fallback goes to item 0. That differs from the empty choice
    // above, where the answer was -1.
    EXPECT_EQ(all->FindItemData(9), 0);  // every item has data: item 0
    // An empty name takes the plain string 10640; otherwise the name is put into 10639.
    EXPECT_EQ(MarkedItemLabel(""), "Default");
    EXPECT_EQ(MarkedItemLabel("Mine"), "Default (Mine)");
}

TEST_F(ControlsTest, ListBoxDeletionKeepsTheSelectedItem)
{
    auto* list = Control<FListBox>(7016);
    // Item 2 of four is deleted each time. A selection behind it moves down with its item, 3 to 2,
    // one in front of it stays at 1, and no selection stays none.
    struct Case {
        int selected;
        int expected;
    } cases[] = {{3, 2}, {1, 1}, {-1, -1}};
    for (const auto& c : cases) {
        // Each case starts from a full list again, since the one before left three items and maybe
        // a selection.
        list->Clear();
        for (const char* text : {"a", "b", "c", "d"})
            list->AppendWithData(text, 0);
        if (c.selected >= 0)
            list->SetSelection(c.selected);
        EXPECT_EQ(list->DeleteItem(2), c.expected);
        EXPECT_EQ(list->GetCount(), 3u);
        EXPECT_EQ(list->GetSelection(), c.expected == -1 ? wxNOT_FOUND : c.expected);
    }
    list->InsertItem("first", 0);
    EXPECT_EQ(list->GetItemText(0), "first");
    auto* combo = Control<FComboBox>(7017);
    EXPECT_EQ(combo->GetText(), "typed");
    EXPECT_EQ(SetupComboBox(dialog, 7017, 4), combo);
    // 7016 is a list box, so the search for a combo box gives null.
    EXPECT_EQ(FindComboBox(dialog, 7016), nullptr);
}

TEST_F(ControlsTest, RequiredEditsRuleTheOkButton)
{
    // Focus and simulated keys need a window on the screen.
    dialog->Show();
    // Both flags are on: the edit must hold text for OK to be enabled, and blanks at the ends do
    // not count as text.
    FEdit* edit = SetupEdit(dialog, 7010, true, true, 0);
    ASSERT_NE(edit, nullptr);
    wxButton* ok = Control<wxButton>(wxID_OK);
    EXPECT_FALSE(ok->IsEnabled());  // empty
    edit->SetText("   ");
    EXPECT_FALSE(ok->IsEnabled());  // blanks, trimmed
    // While OK is disabled the Enter key must not lead to it, so Cancel is the default button. The
    // qualified call asks wxDialog's own version for the item.
    EXPECT_EQ(dialog->wxDialog::GetDefaultItem(), dialog->FindControl(wxID_CANCEL));
    edit->SetFocus();
    // The simulator types into whichever window has the focus, so the keys have to wait until the
    // edit really has it.
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(edit); }));
    wxUIActionSimulator keys;
    keys.Char('x');
    // The key arrives through the event queue some time after Char returns. The wait's result is
    // not checked here, because the next line reports the text if it runs out.
    uitest::PumpUntil([&] { return edit->GetText() == "x"; });
    EXPECT_EQ(edit->GetText(), "x");  // typed into the blanks, then trimmed
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_EQ(dialog->wxDialog::GetDefaultItem(), ok);

    // Bound only now, so that the focus changes before are not recorded. Entering is noted as the
    // id and leaving as its negative, which keeps kind and order in one list.
    std::vector<int> notices;
    testsupport::ScopedBind entered(dialog, EVT_FEDIT_SET_FOCUS,
                                    [&](wxCommandEvent& e) { notices.push_back(e.GetId()); });
    testsupport::ScopedBind left(dialog, EVT_FEDIT_KILL_FOCUS,
                                 [&](wxCommandEvent& e) { notices.push_back(-e.GetId()); });
    // The focus goes to another control and back, so the edit must send one notice for leaving and
    // then one for entering.
    dialog->FindControl(wxID_CANCEL)->SetFocus();
    uitest::PumpUntil([&] { return !notices.empty(); });
    edit->SetFocus();
    uitest::PumpUntil([&] { return notices.size() >= 2; });
    EXPECT_EQ(notices, (std::vector<int>{-7010, 7010}));  // leaving and entering the edit

    keys.Char('a', wxMOD_CONTROL);  // Ctrl+A selects all
    long from = 0, to = 0;
    uitest::PumpUntil([&] {
        edit->GetSelection(&from, &to);
        // Measured against GetValue, because GetText leaves out the blanks still around the x, and
        // the selection includes them.
        return to - from == long(edit->GetValue().length());
    });
    EXPECT_EQ(to - from, long(edit->GetValue().length()));

    edit->SetText("ABC Def");
    // Characters 4 to 7 are "Def", so "ABC" must keep its capitals; with an empty selection the
    // next call changes the whole text.
    edit->SetSelection(4, 7);
    edit->LowercaseSelection();
    EXPECT_EQ(edit->GetText(), "ABC def");
    edit->SetSelection(0, 0);
    edit->LowercaseSelection();  // no selection: all of it
    EXPECT_EQ(edit->GetText(), "abc def");
    edit->SetSelection(4, 7);
    edit->ReplaceSelection("xyz");
    EXPECT_EQ(edit->GetText(), "abc xyz");
}

// A length limit binds what the user types: a longer text already in the field, or
// put there later by the program, is kept whole.
TEST_F(ControlsTest, LengthLimitsKeepLongerTexts)
{
    FEdit* edit = Control<FEdit>(7010);
    FComboBox* combo = Control<FComboBox>(7017);
    ASSERT_TRUE(edit && combo);
    edit->SetText("1234567890");
    // The limit of 4 comes when ten characters are already there; setting it must not cut them.
    SetupEdit(dialog, 7010, false, false, 4);
    EXPECT_EQ(edit->GetText(), "1234567890");
    edit->SetText("abcdefgh");
    EXPECT_EQ(edit->GetText(), "abcdefgh");
    // A shorter text brings the limit back for typing.
    dialog->Show();
    edit->SetText("ab");
    edit->SetFocus();
    // With the caret at the front the typed letters would land before "ab".
    edit->SetInsertionPointEnd();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(edit); }));
    wxUIActionSimulator keys;
    // Two of the four places are taken, so c and d go in, and e and f are refused.
    keys.Text("cdef");
    uitest::Pump();  // every key, the refused ones too
    EXPECT_EQ(edit->GetText(), "abcd");
    combo->SetValue("long text");
    // The combo box follows the same rule with its own limit: nine characters stay under a limit
    // of 3.
    SetupComboBox(dialog, 7017, 3);
    EXPECT_EQ(combo->GetText(), "long text");
}

TEST_F(ControlsTest, NumberEditsShowClampAndValidate)
{
    // The limits are 1 and 99, and the last argument is the number of digits shown: 7 becomes
    // "007", and 500 is first clamped to 99 and then padded to "099".
    NumEdit* num = SetupNumEdit(dialog, 7011, false, 1, 99, 0, 3);
    ASSERT_NE(num, nullptr);
    struct Show {
        long set;
        const char* shown;
    } shows[] = {{7, "007"}, {500, "099"}, {-5, "001"}};
    for (const auto& s : shows) {
        num->SetNumber(s.set);
        EXPECT_EQ(num->GetText(), s.shown) << s.set;
    }
    // Reading is looser than showing: it skips leading blanks, takes a sign and stops at the first
    // character that is no digit. Nothing is clamped, so -3 and 0 come back although the limits
    // start at 1.
    struct Read {
        const char* text;
        long number;
    } reads[] = {{"12abc", 12}, {"", 0}, {" 42 ", 42}, {"-3", -3}, {"x1", 0}};
    for (const auto& r : reads) {
        num->SetText(r.text);
        EXPECT_EQ(num->GetNumber(), r.number) << r.text;
    }

    uitest::BoxRecorder boxes;
    // Empty text reads as 0, which makes an empty field fail a minimum of 1 without a rule of its
    // own.
    num->SetText("");
    EXPECT_FALSE(dialog->Validate());  // 0 is below 1: the dialog stays
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].textId, 11166u);
    EXPECT_EQ(boxes.seen[0].text, "From 1 to 99.");
    num->Enable(false);
    EXPECT_TRUE(dialog->Validate());  // a disabled edit does not block
    num->Enable(true);

    // Leaving the field pads a number within the limits and keeps anything else.
    num->Setup(false, 1, 99, 0, 2);
    // 5 is within 1 to 99 and gets its two digits. 500 is left as typed, so that Validate can
    // still refuse it; clamping here would change the user's number without a word.
    for (auto [typed, left] : {std::pair{"5", "05"}, std::pair{"500", "500"}}) {
        num->SetText(typed);
        // The event is built and sent by hand, so the test needs neither a shown dialog nor real
        // focus.
        wxFocusEvent leave(wxEVT_KILL_FOCUS, num->GetId());
        num->GetEventHandler()->ProcessEvent(leave);
        EXPECT_EQ(num->GetText(), left);
    }

    FloatEdit* real = SetupFloatEdit(dialog, 7012, false, 0.5, 2.5, 0, 0);
    real->SetNumber(1.25);
    EXPECT_EQ(real->GetText(), "1.25");
    real->SetNumber(9);
    EXPECT_EQ(real->GetText(), "2.5");
    // The exponent belongs to the number and the x ends it, so 1.5e0 is read as 1.5.
    real->SetText("1.5e0x");
    EXPECT_DOUBLE_EQ(real->GetNumber(), 1.5);
    real->SetText("abc");  // reads as 0, below the minimum
    boxes.seen.clear();
    // The other edit gets a number within its limits, so that the one message to come can be only
    // the float edit's.
    num->SetNumber(50);
    EXPECT_FALSE(dialog->Validate());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "From 0.5 to 2.5.");
}

TEST_F(ControlsTest, FloatEditsReadOnlyDecimalNumbers)
{
    FloatEdit* real = SetupFloatEdit(dialog, 7012, false, 0.5, 2.5, 0, 0);
    ASSERT_NE(real, nullptr);
    struct Read {
        const char* text;
        double number;
    } reads[] = {{"nan", 0}, {"-NaN", 0}, {"inf", 0}, {"+Infinity", 0}, {".5", 0.5}, {"-2.5e1", -25}, {"+1.5", 1.5}};
    for (const auto& r : reads) {
        real->SetText(r.text);
        EXPECT_DOUBLE_EQ(real->GetNumber(), r.number) << r.text;
    }
    // A text that is no number is judged as 0: below the minimum, so the dialog stays.
    uitest::BoxRecorder boxes;
    real->SetText("nan");
    EXPECT_FALSE(dialog->Validate());
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST_F(ControlsTest, DurationsTakeTheLargestDividingUnit)
{
    struct Case {
        uint32_t allowed;
        int32_t seconds;
        const char* number;
        const char* unit;
        // The largest unit that divides without a rest wins. 7200 is no whole number of weeks or
        // days but 2 hours; 90 is not even whole minutes and stays in seconds; 0 divides by
        // everything and gets weeks. The last case allows no seconds, so 90 / 60 gives 1 and the
        // way back gives 60: the rest is lost.
        long back;
    } cases[] = {
        {31, 7200, "2", "hours", 7200},      {31, 90, "90", "seconds", 90},
        {31, 1209600, "2", "weeks", 1209600}, {31, 0, "0", "weeks", 0},
        {6, 90, "1", "minutes", 60},          // integer division: 90 s shows as 1 minute
    };
    for (const auto& c : cases) {
        uitest::UseLayouts(kControlLayouts, kControlStrings);
        FDialog fresh(nullptr, "DLG_CONTROLS", 0);
        // The maximum is thirty days, above the largest case of two weeks, so no number here is
        // clamped. Declared after the dialog, the control is also destroyed before it.
        DurationControl duration(c.allowed, 86400 * 30);
        duration.Attach(&fresh, 7011, 7013);
        duration.SetSeconds(c.seconds);
        auto* units = fresh.FindControlOf<FChoice>(7013);
        EXPECT_EQ(fresh.GetControlText(7011), c.number) << c.seconds;
        EXPECT_EQ(units->GetItemText(units->GetSelection()), c.unit) << c.seconds;
        EXPECT_EQ(duration.GetSeconds(), c.back) << c.seconds;
    }
    // The limit follows the unit: a maximum of one day allows 1 in days.
    FDialog fresh(nullptr, "DLG_CONTROLS", 0);
    // 86400 seconds are exactly one day, so once the unit is days the number's upper limit is
    // 86400 / 86400 = 1.
    DurationControl day(31, 86400);
    day.Attach(&fresh, 7011, 7013);
    auto* units = fresh.FindControlOf<FChoice>(7013);
    units->SetSelection(units->FindItem("days"));
    // Selecting an item from code sends no event in wxWidgets, so the handler that sets the new
    // limit has to be called here.
    day.OnUnitChanged();
    auto* number = fresh.FindControlOf<NumEdit>(7011);
    number->SetNumber(5);
    EXPECT_EQ(number->GetText(), "1");
}

TEST_F(ControlsTest, StaticTextsTakeTheirLayoutSettings)
{
    auto* text = Control<FStaticText>(7018);
    EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(text->GetForegroundColour(), *wxRED);

    auto* framed = Control<FramedText>(7019);
    framed->SetLabel("");
    EXPECT_EQ(framed->GetShownText(), "");
    // The label is far wider than the 80 pixels of the layout, so the shown text is cut and ends
    // in dots. A short label set afterwards must show whole again.
    framed->SetLabel("A very long text that cannot fit in eighty pixels");
    EXPECT_TRUE(framed->GetShownText().EndsWith("...")) << framed->GetShownText();
    framed->SetLabel("ab");
    EXPECT_EQ(framed->GetShownText(), "ab");
}

TEST_F(ControlsTest, ListControlRowsColumnsAndTheDeleteKey)
{
    auto* list = Control<FListCtrl>(7020);
    ASSERT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnWidth(1), 50);
    dialog->Show();
    // The client width is read below, so the dialog's size events have to be handled first.
    uitest::Pump();
    list->StretchColumn();
    int client = list->GetTargetWindow()->GetClientSize().x;
    // The other two columns take 50 and 60 pixels, 110 together, and column 0 gets the rest.
    EXPECT_EQ(list->GetColumnWidth(0), client - 110);
    // 1000 pixels are more than the list has, so the rest for column 0 would be negative.
    list->SetColumnWidth(1, 1000);
    list->StretchColumn();  // nothing left: the stretch column keeps its width
    EXPECT_EQ(list->GetColumnWidth(0), client - 110);
    Control<FListCtrl>(7021)->StretchColumn();  // no columns: nothing

    EXPECT_EQ(list->FindItemData(1), -1);
    EXPECT_EQ(list->GetFirstSelected(), -1);
    EXPECT_EQ(list->DeleteRow(0), -1);
    for (int i = 0; i < 3; ++i) {
        list->InsertItem(i, wxString::Format("row %d", i));
        list->SetItem(i, 1, "cell");
        // The data 10, 11 and 12 differ from the row numbers, so a mix-up of data and index would
        // show. None is 0, which matters for the fallback below.
        list->SetItemData(i, 10 + i);
    }
    EXPECT_EQ(list->GetCellText(1, 1), "cell");
    EXPECT_EQ(list->SelectAndShowItem(3), 3);  // the row count: nothing
    // A negative row comes back as 0, but no row is selected by it, as the next line checks.
    EXPECT_EQ(list->SelectAndShowItem(-2), 0);
    EXPECT_EQ(list->GetFirstSelected(), -1);
    // 12 is the data of row 2, the last one.
    list->SelectItemData(12);
    EXPECT_EQ(list->GetFirstSelected(), 2);
    EXPECT_EQ(list->GetSelectedData(), 12u);
    EXPECT_EQ(list->FindItemData(99), 0);  // every row has data: row 0
    EXPECT_EQ(list->DeleteRow(2), 1);      // the selected last row: the new last row
    EXPECT_TRUE(list->IsRowSelected(1));
    list->DeleteAllRows();
    list->InsertItem(0, "only");
    // One row leaves 0 as the only index, so 5 selects row 0. Deleting it leaves no row to move
    // to, hence -1.
    list->SelectClamped(5);
    EXPECT_EQ(list->DeleteRow(0), -1);
    EXPECT_EQ(list->GetItemCount(), 0);

    int deletes = 0;
    // Bound to the dialog and not to the list, so it also shows that the notice travels up to the
    // parent, carrying the list's id.
    testsupport::ScopedBind onDelete(dialog, FListDeleteKeyEvent, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetId(), 7020);
        ++deletes;
    });
    // The first two must send the notice, Delete with Ctrl and Delete on the number pad. Alt with
    // Delete and a plain letter must not, which makes two in all.
    const std::pair<int, int> keys[] = {
        {WXK_DELETE, wxMOD_CONTROL}, {WXK_NUMPAD_DELETE, wxMOD_NONE}, {WXK_DELETE, wxMOD_ALT}, {'x', wxMOD_NONE}};
    for (auto [key, modifiers] : keys) {
        // The key event is filled in and handed straight to the list, so the result does not
        // depend on the focus or the keyboard.
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = key;
        down.m_controlDown = modifiers == wxMOD_CONTROL;
        down.m_altDown = modifiers == wxMOD_ALT;
        list->GetEventHandler()->ProcessEvent(down);
    }
    EXPECT_EQ(deletes, 2);
}
