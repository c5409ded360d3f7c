// The news-server choice controls as a layout creates them.
#include "sessions/ui/NewsServerEnums.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

namespace {

const char* const kLayouts = R"(
<object class="wxDialog" name="DLG_NEWSENUMS">
  <title>Enums</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="EnumRadioBoxNntpLoginProtocol" name="8523"><label>login</label>
      <content><item name="8524">a</item><item name="8525">b</item><item name="8526">c</item></content></object></object>
    <object class="sizeritem"><object class="EnumChoiceNntpLoginProtocol" name="7066"/></object>
    <object class="sizeritem"><object class="EnumRadioBoxNewsPlanRetrievePriority" name="8533"><label>r</label>
      <content><item name="8534">front</item><item name="8535">end</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxNewsPlanPostPriority" name="8538"><label>p</label>
      <content><item name="8539">front</item><item name="8540">end</item></content></object></object>
  </object>
</object>
)";

// The texts in another order than the values: the choice follows the table.
const char* const kStrings = "10704 \"Generic\"\n10701 \"None\"\n10702 \"User\"\n";

TEST(NewsServerEnums, LayoutsBindTheirTables)
{
    uitest::UseLayouts(kLayouts, kStrings);
    FDialog dialog(nullptr, "DLG_NEWSENUMS", 0);

    auto* choice = dialog.FindControlOf<NntpLoginChoice>(7066);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetCount(), 3u);
    const char* texts[] = {"None", "User", "Generic"};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(choice->GetItemText(i), texts[i]);
        EXPECT_EQ(choice->GetItemDataAt(i), ItemValue(i));
    }
    choice->SelectEnum(LoginProtocol::NNTP_GENERIC);
    EXPECT_EQ(choice->GetSelection(), 2);
    // The page removes the method it cannot offer.
    choice->DeleteItemData(ItemValue(LoginProtocol::NNTP_GENERIC));
    EXPECT_EQ(choice->GetCount(), 2u);

    auto* login = dialog.FindControlOf<NntpLoginRadioBox>(8523);
    ASSERT_NE(login, nullptr);
    login->SelectEnum(LoginProtocol::NNTP_USER_PASS);
    EXPECT_EQ(login->GetSelectedItemId(), 8525);
    // A value no row maps selects the first item.
    login->SelectValue(7);
    EXPECT_EQ(login->GetSelectedEnum(), LoginProtocol::NNTP_NONE);

    // Two class names over one enumeration, each with its own items.
    auto* retrieve = dialog.FindControlOf<NewsPlanPriorityRadioBox>(8533);
    auto* post = dialog.FindControlOf<NewsPlanPriorityRadioBox>(8538);
    ASSERT_TRUE(retrieve && post);
    retrieve->SelectEnum(NewsPlan::PRIORITY_END);
    post->SelectEnum(NewsPlan::PRIORITY_END);
    EXPECT_EQ(retrieve->GetSelectedItemId(), 8535);
    EXPECT_EQ(post->GetSelectedItemId(), 8540);
}

} // namespace
