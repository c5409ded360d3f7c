// The option-enum controls of the folder-property pages, as layouts create them.
#include "tests/ui/UiTestSupport.h"
#include "ui/options/PropPageEnums.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

namespace {

const char* const kEnumLayouts = R"(
<object class="wxDialog" name="DLG_PROPENUMS">
  <title>Enums</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="EnumRadioBoxMarkReadNew" name="7390"><label>new</label>
      <content><item name="7391">a</item><item name="7392">b</item><item name="7393">c</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxMarkReadBody" name="7394"><label>bodies</label>
      <content><item name="7395">a</item><item name="7396">b</item><item name="7397">c</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxHTMLImageModeUsenet" name="7641"><label>images</label>
      <content><item name="7642">a</item><item name="7643">b</item><item name="7644">c</item><item name="7645">d</item></content></object></object>
    <object class="sizeritem"><object class="EnumChoiceXpostActionFilter" name="7551"/></object>
    <object class="sizeritem"><object class="EnumChoiceXpostActionFolder" name="7554"/></object>
  </object>
</object>
)";

const char* const kEnumStrings = "13622 \"Keep\"\n13623 \"Read\"\n13624 \"Drop\"\n";

TEST(PropPageEnums, LayoutsBindTheirTables)
{
    uitest::UseLayouts(kEnumLayouts, kEnumStrings);
    FDialog dialog(nullptr, "DLG_PROPENUMS", 0);

    // Two class names over one enumeration, each with its own items.
    auto* fresh = dialog.FindControlOf<MarkReadRadioBox>(7390);
    auto* bodies = dialog.FindControlOf<MarkReadRadioBox>(7394);
    ASSERT_TRUE(fresh && bodies);
    fresh->SelectEnum(GroupPropsBase::MARKREAD(2));
    EXPECT_EQ(fresh->GetSelectedItemId(), 7393);
    bodies->SelectEnum(GroupPropsBase::MARKREAD(1));
    EXPECT_EQ(bodies->GetSelectedItemId(), 7396);
    auto* images = dialog.FindControlOf<HtmlImageModeRadioBox>(7641);
    ASSERT_NE(images, nullptr);
    images->SelectEnum(GroupPropsBase::HTMLIMAGEMODE(3));
    EXPECT_EQ(images->GetSelectedItemId(), 7645);

    // The filter's cross-post choice has no "keep"; the folder's has.
    auto* filter = dialog.FindControlOf<XpostActionChoice>(7551);
    auto* folder = dialog.FindControlOf<XpostActionChoice>(7554);
    ASSERT_TRUE(filter && folder);
    ASSERT_EQ(filter->GetCount(), 2u);
    EXPECT_EQ(filter->GetItemText(0), "Read");
    EXPECT_EQ(filter->GetItemDataAt(0), ItemValue(GroupPropsBase::XPOST_MARK_READ));
    EXPECT_EQ(filter->GetItemDataAt(1), ItemValue(GroupPropsBase::XPOST_DROP));
    ASSERT_EQ(folder->GetCount(), 3u);
    folder->SelectEnum(GroupPropsBase::XPOST_DROP);
    EXPECT_EQ(folder->GetItemText(folder->GetSelection()), "Drop");
    EXPECT_EQ(folder->GetSelectedEnum(), GroupPropsBase::XPOST_DROP);
}

} // namespace
