// The option-enum controls of the folder-property pages, as layouts create them.
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/NumEdit.h"
#include "ui/options/PropPageEnums.h"
#include "ui/options/PurgeControl.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

namespace {

// The class attribute picks which control is created, and the numeric names become the control and
// item ids. The radio boxes list their items here, while the choices have none, because their code
// fills them from a table.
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

// One string per line, as an id and its quoted text. The choices look up their item texts by these
// ids.
const char* const kEnumStrings = "13622 \"Keep\"\n13623 \"Read\"\n13624 \"Drop\"\n";

TEST(PropPageEnums, LayoutsBindTheirTables)
{
    // Must come before the dialog is built, since the layouts and strings are looked up during its
    // construction.
    uitest::UseLayouts(kEnumLayouts, kEnumStrings);
    FDialog dialog(nullptr, "DLG_PROPENUMS", 0);

    // Two class names over one enumeration, each with its own items.
    auto* fresh = dialog.FindControlOf<MarkReadRadioBox>(7390);
    auto* bodies = dialog.FindControlOf<MarkReadRadioBox>(7394);
    ASSERT_TRUE(fresh && bodies);
    // Value 2 selects the third item of this box, 7393. The same enumeration in the other box
    // leads to that box's own ids, so value 1 there gives 7396.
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
    // Without "Keep" the filter's "Read" is at index 0 and "Drop" at index 1. The enumeration
    // value is therefore carried as item data and cannot be taken from the index.
    ASSERT_EQ(filter->GetCount(), 2u);
    EXPECT_EQ(filter->GetItemText(0), "Read");
    EXPECT_EQ(filter->GetItemDataAt(0), ItemValue(GroupPropsBase::XPOST_MARK_READ));
    EXPECT_EQ(filter->GetItemDataAt(1), ItemValue(GroupPropsBase::XPOST_DROP));
    ASSERT_EQ(folder->GetCount(), 3u);
    // Goes both ways: the value finds the row with the right text, and the selected row gives the
    // same value back.
    folder->SelectEnum(GroupPropsBase::XPOST_DROP);
    EXPECT_EQ(folder->GetItemText(folder->GetSelection()), "Drop");
    EXPECT_EQ(folder->GetSelectedEnum(), GroupPropsBase::XPOST_DROP);
}

} // namespace

namespace {

// Each purge control has a NumEdit beside it for its amount, 7407 for 7406 and 7411 for 7410. The
// two are tied together only later, by the descriptor passed to BindTo.
const char* const kMoreLayouts = R"(
<object class="wxDialog" name="DLG_MOREENUMS">
  <title>Enums</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="EnumRadioBoxAutoview" name="7457"><label>a</label>
      <content><item name="7458">a</item><item name="7459">b</item><item name="7460">c</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxFilterScope" name="7917"><label>s</label>
      <content><item name="7918">a</item><item name="7919">b</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxGrpNzbRetrieve" name="9172"><label>n</label>
      <content><item name="9173">a</item><item name="9174">b</item><item name="9175">c</item><item name="9176">d</item></content></object></object>
    <object class="sizeritem"><object class="EnumChoiceFilterSelection" name="7946"/></object>
    <object class="sizeritem"><object class="EnumChoiceKillAction" name="7926"/></object>
    <object class="sizeritem"><object class="EnumChoiceWatchAction" name="7927"/></object>
    <object class="sizeritem"><object class="EnumChoiceDupNameMode" name="7530"/></object>
    <object class="sizeritem"><object class="EnumChoiceErrMode" name="7531"/></object>
    <object class="sizeritem"><object class="EnumChoiceConversionMode" name="7533"/></object>
    <object class="sizeritem"><object class="EnumChoiceNewPersonaAction" name="9200"/></object>
    <object class="sizeritem"><object class="SumPurgeControl" name="7406"/></object>
    <object class="sizeritem"><object class="BodPurgeControl" name="7410"/></object>
    <object class="sizeritem"><object class="NumEdit" name="7407"/></object>
    <object class="sizeritem"><object class="NumEdit" name="7411"/></object>
  </object>
</object>
)";

// Each choice item's text is its string id, so the table order shows in the items.
std::string MoreStrings()
{
    std::string strings;
    for (int id : {10992, 10993, 11014, 11015, 11016, 11017, 11018, 11019, 10709, 10710, 10711, 10712, 10713, 10714,
                   10715, 10716, 10717, 13768, 13769, 13771, 10557, 10558, 10559, 12384, 10560, 10561, 10562, 10563})
        strings += std::to_string(id) + " \"" + std::to_string(id) + "\"\n";
    return strings;
}

TEST(PropPageEnums, TheFilterAttachmentNzbAndPersonaControlsCarryTheirTables)
{
    uitest::UseLayouts(kMoreLayouts, MoreStrings());
    FDialog dialog(nullptr, "DLG_MOREENUMS", 0);

    // Radio boxes: each value selects its item.
    const struct {
        // The id of the radio box, not of one of its items.
        int id;
        std::vector<std::pair<int, int>> rows;  // value → item
    } radios[] = {
        {7457, {{0, 7458}, {1, 7459}, {2, 7460}}},
        {7917, {{0, 7918}, {1, 7919}}},
        {9172, {{0, 9173}, {1, 9174}, {2, 9175}, {3, 9176}}},
    };
    for (const auto& radio : radios) {
        FRadioBox* box = FRadioBox::Find(&dialog, radio.id);
        ASSERT_NE(box, nullptr) << radio.id;
        for (const auto& [value, item] : radio.rows) {
            // Works on the plain number through the common base class, so boxes over different
            // enumerations share this loop. For example, value 3 in box 9172 selects item 9176.
            box->SelectValue(value);
            EXPECT_EQ(box->GetSelectedItemId(), item) << radio.id << " " << value;
        }
    }

    // Choices: items in table order, text from the id, data the value.
    const struct {
        // The values need not start at 0 or rise: control 7927 begins at 3, and control 9200 lists
        // 1, 2, 0.
        int id;
        std::vector<std::pair<int, int>> rows;  // value → string id
    } choices[] = {
        {7946, {{0, 10992}, {1, 10993}}},
        {7926, {{0, 11014}, {1, 11015}, {2, 11016}}},
        {7927, {{3, 11017}, {4, 11018}, {5, 11019}}},
        {7530, {{0, 10712}, {1, 10713}, {2, 10714}}},
        {7531, {{0, 10715}, {1, 10716}, {2, 10717}}},
        {7533, {{0, 10709}, {1, 10710}, {2, 10711}}},
        {9200, {{1, 13769}, {2, 13771}, {0, 13768}}},
    };
    for (const auto& choice : choices) {
        auto* control = dialog.FindControlOf<FChoice>(choice.id);
        ASSERT_NE(control, nullptr) << choice.id;
        // Stops the test on a different count, because the loop below uses the table's row numbers
        // as item indexes.
        ASSERT_EQ(control->GetCount(), choice.rows.size()) << choice.id;
        for (size_t i = 0; i < choice.rows.size(); ++i) {
            // Compares by position, so a table with the right rows in the wrong order fails too.
            // In control 9200 index 2 must carry value 0 and the text 13768.
            EXPECT_EQ(control->GetItemDataAt(int(i)), ItemValue(choice.rows[i].first)) << choice.id << " " << i;
            EXPECT_EQ(control->GetItemText(int(i)), std::to_string(choice.rows[i].second)) << choice.id << " " << i;
        }
    }
}

TEST(PropPageEnums, PurgeChoicesTakeAnAmountOnlyForTheirRowAndKeepUnknownValuesOut)
{
    uitest::UseLayouts(kMoreLayouts, MoreStrings());
    FDialog dialog(nullptr, "DLG_MOREENUMS", 0);
    GroupPropsBase record(true);
    // Names the choice and its amount field by id, followed by four presets of a value and an
    // amount. An amount of 0 in a preset means that it sets none.
    const PurgeDescriptor headers{0, 7406, 0, 7407, {{2, 0}, {2, 0}, {0, 0}, {0, 0}}};
    const PurgeDescriptor bodies{0, 7410, 0, 7411, {{1, 0}, {1, 0}, {2, 0}, {0, 30}}};
    auto* sum = dialog.FindControlOf<PurgeControl>(7406);
    auto* bod = dialog.FindControlOf<PurgeControl>(7410);
    ASSERT_TRUE(sum && bod);
    // The last two arguments are the places in the record for the value and the amount. The second
    // control uses 464 and 466, so the two do not overwrite each other.
    sum->BindTo(dialog, headers, record, 460, 462);
    bod->BindTo(dialog, bodies, record, 464, 466);
    EXPECT_EQ(sum->GetItemText(0), "10557");

    // Which values take an amount: the headers' 1, the bodies' 0.
    const struct {
        PurgeControl* control;
        uint16_t value;
        bool amount;
    } cases[] = {{sum, 2, false}, {sum, 1, true},  {sum, 0, false}, {sum, 3, false},
                 {bod, 1, false}, {bod, 2, false}, {bod, 0, true},  {bod, 3, false}};
    for (const auto& c : cases) {
        c.control->SelectValue(c.value);
        // Called after the selection, so that the amount field is enabled or disabled for the row
        // now selected.
        c.control->EnableAll(true);
        EXPECT_EQ(c.control->GetAmountField()->IsEnabled(), c.amount) << c.control->GetId() << " " << c.value;
    }
    // Off disables the amount whatever the row.
    bod->SelectValue(0);
    bod->EnableAll(false);
    EXPECT_FALSE(bod->GetAmountField()->IsEnabled());

    // A value no row lists shows the first row and is stored as that row's value.
    record.Set16(460, 9);
    record.Set16(462, 14);
    sum->LoadValue();
    EXPECT_EQ(sum->GetSelection(), 0);
    EXPECT_EQ(sum->GetAmountField()->GetNumber(), 14);
    // Saving after such a load replaces the 9 in the record by 2, the value of the first row.
    sum->SaveValue();
    EXPECT_EQ(record.Get16(460), 2);

    // A preset without an amount keeps the field; one with an amount sets it.
    bod->GetAmountField()->SetNumber(7);
    // The argument is the index of the preset, not a value: index 2 is {2, 0}, which selects value
    // 2 and leaves the 7 in place.
    bod->ApplyPreset(2);
    EXPECT_EQ(bod->GetSelectedValue(), 2);
    EXPECT_EQ(bod->GetAmountField()->GetNumber(), 7);
    // Index 3 is {0, 30}: it selects value 0, the row that takes an amount, and sets the field to
    // 30.
    bod->ApplyPreset(3);
    EXPECT_EQ(bod->GetSelectedValue(), 0);
    EXPECT_EQ(bod->GetAmountField()->GetNumber(), 30);
}

} // namespace
