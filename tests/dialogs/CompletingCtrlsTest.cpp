// The completing text controls as layouts make them: both class names give a
// completing control with its own validator, whose handler completes that control;
// the address field asks the registered address source with the whole text and the
// caret's byte index, and its editing operations count characters.
#include "dialogs/xmlctrl/CompletingCtrls.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listbox.h>

namespace {

// 7401 is a single-line field with a starting value; 7402 gets its multi-line style from the
// layout.
const char* const kCompletingLayouts = R"(
<object class="wxDialog" name="DLG_COMPLETING">
  <title>Addresses</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="AutoCompleteTextCtrl" name="7401"><value>Tr</value><size>200,-1</size></object></object>
    <object class="sizeritem"><object class="MultiAddressAutoCompleteTextCtrl" name="7402"><style>wxTE_MULTILINE</style><size>200,60</size></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label></object></object>
  </object>
</object>
)";

class Folders : public IAutoCompleteHelper {
public:
    void GetCompletions(const char*, int, std::deque<std::string>& candidates, int&) override
    {
        ++asked;
        // Offers the same two names whatever the text or caret, so a test can look at the number
        // of calls alone.
        candidates = {"Trash", "Travel"};
    }
    int asked = 0;
};

} // namespace

TEST(CompletingCtrls, BothClassNamesMakeACompletingControlWithItsValidator)
{
    uitest::UseLayouts(kCompletingLayouts);
    auto* dialog = new FDialog(nullptr, "DLG_COMPLETING", 0);
    auto* single = dialog->FindControlOf<AutoCompleteTextCtrl>(7401);
    auto* addresses = dialog->FindControlOf<MultiAddressAutoCompleteTextCtrl>(7402);
    ASSERT_TRUE(single && addresses);
    EXPECT_EQ(WxToAnsi(single->GetValue()), "Tr");
    EXPECT_FALSE(single->IsMultiLine());
    EXPECT_TRUE(addresses->IsMultiLine());
    EXPECT_NE(dynamic_cast<AutoCompleteTextCtrlValidator*>(single->GetValidator()), nullptr);
    EXPECT_NE(dynamic_cast<MultiAddressAutoCompleteTextCtrlValidator*>(addresses->GetValidator()), nullptr);
    // These calls go through the validators of the child controls and give true only if none
    // refuses, so both completing validators have to accept.
    EXPECT_TRUE(dialog->Validate());
    EXPECT_TRUE(dialog->TransferDataToWindow());
    EXPECT_TRUE(dialog->TransferDataFromWindow());

    // Each completes itself once a supplier is given.
    for (AutoCompleteTextCtrl* control : {single, static_cast<AutoCompleteTextCtrl*>(addresses)}) {
        Folders folders;
        AutoCompleteHandler& handler = control->GetAutoCompleteHandler();
        EXPECT_EQ(handler.GetControl(), control);
        control->EnableAutoComplete(&folders);
        EXPECT_TRUE(handler.ShowAllCandidates(control));
        EXPECT_EQ(folders.asked, 1);
        control->HidePopup();
        // The supplier is a local of this loop and the control outlives it, so the pointer is
        // withdrawn before the round ends.
        control->EnableAutoComplete(nullptr);
    }
    dialog->Destroy();
    uitest::Pump(20);
}

namespace {

class RecordingSource : public IAutoCompleteHelper {
public:
    void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates, int&) override
    {
        asked.emplace_back(text, caretIndex);
        candidates = {"Борис <b@example.ru>"};
    }
    std::vector<std::pair<std::string, int>> asked;
};

class MultiAddressFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The lambda hands out the fixture's own source. The former supplier is kept, because the
        // registration would otherwise outlast the test and point at a dead fixture.
        m_previous = SetAddressCompletionSource([this] { return &source; });
        frame = new wxFrame(nullptr, wxID_ANY, "addresses");
        // Built in two steps: the object first, then its window in Create, which can fail and is
        // therefore checked.
        field = new MultiAddressAutoCompleteTextCtrl;
        ASSERT_TRUE(field->Create(frame, wxID_ANY));
        frame->Show();
        uitest::Pump(10);
    }
    void TearDown() override
    {
        // The popup goes first, while its field still exists; the former source is put back last,
        // after the pump has let the frame be deleted.
        field->HidePopup();
        frame->Destroy();
        uitest::Pump(10);
        SetAddressCompletionSource(std::move(m_previous));
    }
    RecordingSource source;
    wxFrame* frame = nullptr;
    MultiAddressAutoCompleteTextCtrl* field = nullptr;

private:
    AddressCompletionSource m_previous;
};

} // namespace

TEST_F(MultiAddressFieldTest, AsksTheSourceWithTheWholeTextAndTheCaretsByteIndex)
{
    EXPECT_TRUE(field->IsMultiLine());
    field->SetText("Ирина <i@example.ru>, б");
    field->SetCaret(field->GetLastIndex());
    wxKeyEvent typed(wxEVT_CHAR);
    // A letter outside ASCII has no key code of its own, so it is carried by the Unicode member
    // alone.
    typed.m_keyCode = WXK_NONE;
    typed.m_uniChar = 0x043E;  // о
    typed.SetEventObject(field);
    EXPECT_TRUE(field->GetEventHandler()->ProcessEvent(typed));
    const std::string text = "Ирина <i@example.ru>, бо";
    ASSERT_FALSE(source.asked.empty());
    // The index is in bytes: the text has 24 characters but 31 bytes in UTF-8, as its seven
    // Cyrillic letters take two each. The size is therefore the caret's place behind the last
    // letter.
    EXPECT_EQ(source.asked.back(), std::make_pair(text, int(text.size())));
    EXPECT_EQ(field->GetText(), text);
    // Without a source there is nothing to offer, and nothing breaks.
    SetAddressCompletionSource(nullptr);
    EXPECT_FALSE(field->GetAutoCompleteHandler().ShowAllCandidates(field));
}

TEST_F(MultiAddressFieldTest, EditsCountCharactersALineBreakOne)
{
    field->SetText("李小龙 <li@example.cn>,\nbob");
    // Three Chinese characters, a space, the 15 of the bracketed address, a comma, the line break
    // and bob make 3 + 1 + 15 + 1 + 1 + 3 = 24.
    EXPECT_EQ(field->GetLastIndex(), 24);
    field->ReplaceRange(21, 24, "Борис <b@example.ru>");
    EXPECT_EQ(field->GetText(), "李小龙 <li@example.cn>,\nБорис <b@example.ru>");
    // The range is half open, so 21 to 24 covers just bob. The caret lands behind the inserted
    // text: 21 plus its 20 characters is 41.
    EXPECT_EQ(field->GetCaret(), 41);
    // Replacing with nothing deletes the three characters and leaves the caret at the start of the
    // range.
    field->ReplaceRange(0, 3, "");
    EXPECT_EQ(field->GetText(), " <li@example.cn>,\nБорис <b@example.ru>");
    EXPECT_EQ(field->GetCaret(), 0);
}

TEST_F(MultiAddressFieldTest, LosingTheFocusIsTakenByTheFieldItself)
{
    // A plain text control leaves the event unhandled; this one takes it and skips
    // nothing on.
    wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
    lost.SetEventObject(field);
    EXPECT_TRUE(field->GetEventHandler()->ProcessEvent(lost));
    EXPECT_FALSE(lost.GetSkipped());
}
