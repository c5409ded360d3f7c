/*
 * Checks how a browser view state goes to text and back, how a message location derives its kind
 * from its fields, and how two locations compare. The table tests feed rows to FromText, IsWithin
 * and MatchesKind. The last test needs the user interface: it registers an inline layout, builds a
 * dialog from it and checks which radio item an enum value selects.
 */
#include "browser/framework/ViewState.h"

#include <gtest/gtest.h>

namespace viewstatetest {

TEST(ViewStateTest, TextsAreReadWithTheirChoicesClamped)
{
    // The text holds window, focus, deskView, zoom, desk and folder in this order. The first four
    // are cut to their own largest choice, so 3,9,5,7 becomes 2,3,2,2. Desk and folder are not
    // clamped and keep the unsigned range up to 4294967295.
    struct Case {
        std::string text;
        int window, focus, deskView, zoom;
        uint32_t desk, folder;
        std::string messageId;
    } cases[] = {
        {"3,9,5,7,1,2,", 2, 3, 2, 2, 1, 2, ""},
        {"0,2,1,1,7,8,<a,b@c>", 0, 2, 1, 1, 7, 8, "<a,b@c>"},
        {"1,1,2,2,4294967295,4294967295,x", 1, 1, 2, 2, 4294967295u, 4294967295u, "x"},
        {"1,2,3", 1, 2, 2, 0, 0, 0, ""},               // too few numbers: the rest is 0
        {"1,2,1,1,5,6<id>", 1, 2, 1, 1, 5, 6, ""},      // no sixth comma: no Message-ID
        {"", 0, 0, 0, 0, 0, 0, ""},
        {"garbage", 0, 0, 0, 0, 0, 0, ""},
        {"-1,0,0,0,0,0,", 2, 0, 0, 0, 0, 0, ""},        // read as unsigned, then clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BrowserViewState state;
        // Set to another value first, so that the -1 expected below proves that FromText resets
        // the row.
        state.topRow = 12;
        state.FromText(c.text);
        EXPECT_EQ(state.window, c.window);
        EXPECT_EQ(state.focusPane, c.focus);
        EXPECT_EQ(state.deskView, c.deskView);
        EXPECT_EQ(state.zoom, c.zoom);
        EXPECT_EQ(state.location.GetDesk(), c.desk);
        EXPECT_EQ(state.location.GetFolder(), c.folder);
        EXPECT_EQ(state.location.GetMessageId(), c.messageId);
        EXPECT_EQ(state.topRow, -1);
    }
}

TEST(ViewStateTest, AMessageIdWithCommasSurvivesBothTextForms)
{
    BrowserViewState state;
    state.Clear();
    state.SetNumbers(0, 2, 1, 1);
    // 3000000000 is above the signed 32-bit limit of 2147483647, so a signed conversion in either
    // direction would show up here.
    state.location.Set(3000000000u, 17, "<part,1,of,3@news.example>");
    const std::string text = state.ToText();
    EXPECT_EQ(text, "0,2,1,1,3000000000,17,<part,1,of,3@news.example>");
    BrowserViewState back;
    back.FromText(text);
    EXPECT_EQ(back.ToText(), text);
    EXPECT_EQ(back.location, state.location);

    EXPECT_EQ(state.location.ToText(), "d3000000000,17,<part,1,of,3@news.example>");
}

TEST(ViewStateTest, TheKindFollowsTheFieldsSet)
{
    // Fields count in the order desk, folder, Message-ID, and a zero hides those after it: desk 0
    // gives NONE although folder and Message-ID are set.
    EXPECT_EQ(MessageLocation(0, 5, "<m>").GetKind(), MessageLocation::NONE);
    EXPECT_EQ(MessageLocation(1, 0, "<m>").GetKind(), MessageLocation::DESK);
    EXPECT_EQ(MessageLocation(1, 5, "").GetKind(), MessageLocation::FOLDER);
    EXPECT_EQ(MessageLocation(1, 5, "<m>").GetKind(), MessageLocation::MESSAGE);
}

TEST(ViewStateTest, IsWithinComparesWhatTheKindNames)
{
    const MessageLocation none, desk(1, 0, ""), folder(1, 5, ""), message(1, 5, "<m>");
    // These differ from message in one field each, so a comparison that skips that field gives a
    // wrong result.
    const MessageLocation otherDesk(2, 5, "<m>"), otherFolder(1, 6, "<m>"), otherMessage(1, 5, "<n>");
    struct Case {
        const MessageLocation* a;
        const MessageLocation* b;
        // The kind of a picks the fields compared: a desk compares the desk, a folder adds the
        // folder, a message adds the Message-ID. None compares nothing and so lies within a desk.
        bool within;
        bool matches;
    } cases[] = {
        {&folder, &message, true, false},    // a folder lies within a message of it
        {&message, &folder, false, false},   // a message is not within its folder
        {&message, &message, true, true},
        {&message, &otherMessage, false, false},
        {&folder, &otherFolder, false, false},
        {&folder, &otherDesk, false, false},
        {&desk, &message, true, false},
        {&desk, &otherDesk, false, false},
        {&none, &desk, true, false},
        {&none, &none, true, true},
        {&desk, &none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a->ToText() + " in " + c.b->ToText());
        EXPECT_EQ(c.a->IsWithin(*c.b), c.within);
        EXPECT_EQ(c.a->MatchesKind(*c.b), c.matches);
    }
}

} // namespace

#include "tests/ui/UiTestSupport.h"
#include "ui/resources/Dialog.h"
#include "ui/resources/XmlHandlers.h"

namespace viewstatetest {

TEST(ViewStateTest, TheBookmarkDialogsRadioBoxesCarryTheChoices)
{
    // Must come before the dialog is built, which asks for the layout by name. The item names are
    // the ids that GetSelectedItemId returns.
    uitest::UseLayouts(R"(
<object class="wxDialog" name="DLG_VIEWSTATE">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="EnumRadioBoxBookmarkWindow" name="7001"><label>w</label>
      <content><item name="8714">recent</item><item name="8715">showing</item><item name="8716">new</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxBookmarkFocusPane" name="7002"><label>p</label>
      <content><item name="8718">folders</item><item name="8719">list</item><item name="8720">message</item></content></object></object>
    <object class="sizeritem"><object class="EnumRadioBoxBookmarkDeskView" name="7003"><label>d</label>
      <content><item name="8723">all</item><item name="8724">single</item></content></object></object>
  </object>
</object>)");
    FDialog dialog(nullptr, "DLG_VIEWSTATE", 0);
    auto* window = dynamic_cast<EnumRadioBox<BrowserViewState::WINDOW>*>(FRadioBox::Find(&dialog, 7001));
    auto* pane = dynamic_cast<EnumRadioBox<BrowserViewState::FOCUSPANE>*>(FRadioBox::Find(&dialog, 7002));
    auto* desks = dynamic_cast<EnumRadioBox<BrowserViewState::DESKVIEW>*>(FRadioBox::Find(&dialog, 7003));
    ASSERT_TRUE(window && pane && desks);
    window->SelectEnum(BrowserViewState::WINDOW_NEW);
    EXPECT_EQ(window->GetSelectedItemId(), 8716);
    pane->SelectEnum(BrowserViewState::FOCUS_LIST);
    EXPECT_EQ(pane->GetSelectedItemId(), 8719);
    // Position 0 carries value 1, so an item's position cannot stand in for its enum value.
    EXPECT_EQ(pane->GetItemValue(0), 1);
    desks->SelectEnum(BrowserViewState::DESKVIEW_SINGLE);
    EXPECT_EQ(desks->GetSelectedItemId(), 8724);
    EXPECT_EQ(desks->GetItemValue(0), 1);
}

} // namespace
