// The completing text controls as layouts make them: both class names give a
// completing control with its own validator, whose handler completes that control.
#include "dialogs/xmlctrl/CompletingCtrls.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

#include <wx/listbox.h>

namespace {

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
    auto* addresses = dialog->FindControlOf<AutoCompleteTextCtrl>(7402);
    ASSERT_TRUE(single && addresses);
    EXPECT_EQ(WxToAnsi(single->GetValue()), "Tr");
    EXPECT_FALSE(single->IsMultiLine());
    EXPECT_TRUE(addresses->IsMultiLine());
    EXPECT_NE(dynamic_cast<AutoCompleteTextCtrlValidator*>(single->GetValidator()), nullptr);
    EXPECT_NE(dynamic_cast<MultiAddressAutoCompleteTextCtrlValidator*>(addresses->GetValidator()), nullptr);
    EXPECT_TRUE(dialog->Validate());
    EXPECT_TRUE(dialog->TransferDataToWindow());
    EXPECT_TRUE(dialog->TransferDataFromWindow());

    // Each completes itself once a supplier is given.
    for (AutoCompleteTextCtrl* control : {single, addresses}) {
        Folders folders;
        AutoCompleteHandler& handler = control->GetAutoCompleteHandler();
        EXPECT_EQ(handler.GetControl(), control);
        control->EnableAutoComplete(&folders);
        EXPECT_TRUE(handler.ShowAllCandidates(control));
        EXPECT_EQ(folders.asked, 1);
        control->HidePopup();
        control->EnableAutoComplete(nullptr);
    }
    dialog->Destroy();
    uitest::Pump(20);
}
