// A filter window's view: its description, the view dialog's box rules and what the
// dialog gives back for each kind of window.
#include "filters/ui/FilterView.h"

#include "base/UiStrings.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <regex>

namespace filterviewtest {

// "{10994} [{10995}]" with each {id} replaced by the string of that id.
std::string Expand(const std::string& pattern)
{
    std::string out;
    std::regex id("\\{(\\d+)\\}");
    auto last = pattern.cbegin();
    for (std::sregex_iterator it(pattern.begin(), pattern.end(), id), end; it != end; ++it) {
        out.append(last, pattern.cbegin() + it->position());
        out += Resources::GetString(uint32_t(std::stoul((*it)[1].str())));
        last = pattern.cbegin() + it->position() + it->length();
    }
    out.append(last, pattern.cend());
    return out;
}

class FilterViewTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::UseBuiltArchive(); }
};

TEST_F(FilterViewTest, DescriptionsNameActionsScopesAndFolders)
{
    struct Case {
        bool mail;
        uint32_t flags;
        FilterFolderId folder;
        const char* expected;
    };
    const Case cases[] = {
        // The default views.
        {false, 895, 0, "{10994} [{10995}] [{10998} + {10999}]"},
        {true, 559, 0, "{10994} [{10995}] [{11001}]"},
        // Every kill action, and the watch actions one by one with the marking row.
        {false, 7 | 8 | 512 | 64, 0, "{10994} [{10996}] [{11007} + {11011}] [{10998}]"},
        {false, 1 | 4 | 568 | 256, 0, "{10994} [{11003} + {11006}] [{10997}] [{10999}]"},
        // One folder's filters: its path in the scope bracket.
        {false, 2 | 16 | 32 | 64 | 128, 9, "{10994} [{11005}] [{11009} + {11010}] [{10998} + News/alt.test]"},
        // Mail: a folder and the deleting row; the Usenet-only watch row is not named.
        {true, 2 | 16 | 8 | 1024, 9, "{10994} [{11005}] [{11008}] [News/alt.test] [{11002}]"},
        {true, 1 | 2 | 4 | 552, 0, "{10994} [{10995}] [{11001}]"},
    };
    auto path = [](FilterFolderId folder) { return folder == 9 ? std::string("News/alt.test") : std::string("?"); };
    for (const Case& c : cases) {
        FilterListView view;
        view.type = c.mail ? 1 : 0;
        view.flags = c.flags;
        view.folder = c.folder;
        const FilterWinKind& kind = c.mail ? MailFilterWinKind() : UsenetFilterWinKind();
        EXPECT_EQ(DescribeFilterListView(kind, view, path), Expand(c.expected)) << c.flags << " mail " << c.mail;
    }
}

// The boxes after a user's click: each group keeps a checked box, the two folder
// scopes exclude each other, and only the kind's rows give bits.
TEST_F(FilterViewTest, BoxRulesKeepEveryGroupChecked)
{
    using B = FilterViewBoxes;
    struct Case {
        bool mail;
        uint32_t flags;
        int box;
        bool on;
        uint32_t expected;
    };
    const Case cases[] = {
        {false, 1 | 64, B::ACTION0, false, 8 | 64},           // the last kill box: Watch comes on
        {false, 4 | 64, B::ACTION2, false, 8 | 64},
        {false, 8 | 64, B::ACTION3, false, 1 | 64},           // the last watch box: Kill comes on
        {false, 512 | 64, B::MARKED, false, 1 | 64},
        {false, 16 | 64, B::ACTION4, false, 1 | 64},
        {false, 1 | 512 | 64, B::MARKED, false, 1 | 64},      // another action stays: nothing added
        {false, 1 | 64, B::ALL_GROUPS, false, 1 | 128},       // the last scope: this folder comes on
        {false, 1 | 64 | 256, B::THIS_GROUP, true, 1 | 64 | 128},
        {false, 1 | 128, B::SCOPED, true, 1 | 256},
        {false, 1 | 256, B::SCOPED, false, 1 | 64},
        {false, 1 | 128, B::THIS_GROUP, false, 1 | 64},
        {true, 1, B::ACTION0, false, 8},
        {true, 32, B::ACTION5, false, 1},
        {true, 1 | 1024, B::ONLY_DELETING, false, 1},
    };
    for (const Case& c : cases) {
        FilterViewBoxes boxes(c.mail ? MailFilterWinKind() : UsenetFilterWinKind());
        boxes.Load(c.flags);
        boxes.SetChecked(c.box, c.on);
        boxes.Clicked(c.box);
        EXPECT_EQ(boxes.Flags(), c.expected) << "flags " << c.flags << " box " << c.box;
        EXPECT_FALSE(boxes.IsChecked(B::SCOPED) && boxes.IsChecked(B::THIS_GROUP));
    }
    // Only the one-folder box of a Usenet view takes the folder chooser.
    FilterViewBoxes usenet(UsenetFilterWinKind());
    usenet.Load(1 | 128);
    EXPECT_TRUE(usenet.FolderEnabled());
    usenet.Load(1 | 256);
    EXPECT_FALSE(usenet.FolderEnabled());
    // Bits a kind does not offer are dropped.
    FilterViewBoxes mail(MailFilterWinKind());
    mail.Load(0xffff);
    EXPECT_EQ(mail.Flags(), 1u | 2 | 4 | 8 | 32 | 512 | 1024);
    usenet.Load(0xffff);
    EXPECT_EQ(usenet.Flags(), 1023u);
}

// The dialogs: loaded from the view, the folder chooser enabled with its box, a click
// runs the rules, OK drops what the kind does not offer.
TEST_F(FilterViewTest, DialogsEditTheViewOfTheirKind)
{
    FilterListView view;
    view.type = 0;
    view.flags = 1 | 64 | 256;
    {
        UsenetMsgFilterViewDlg dialog(nullptr, view);
        EXPECT_FALSE(dialog.FindWindow(FilterViewBoxes::FOLDER)->IsEnabled());
        auto* box = dynamic_cast<wxCheckBox*>(dialog.FindWindow(FilterViewBoxes::THIS_GROUP));
        ASSERT_TRUE(box);
        box->SetValue(true);
        wxCommandEvent click(wxEVT_CHECKBOX, FilterViewBoxes::THIS_GROUP);
        click.SetInt(1);
        click.SetEventObject(box);
        box->HandleWindowEvent(click);
        EXPECT_FALSE(dynamic_cast<wxCheckBox*>(dialog.FindWindow(FilterViewBoxes::SCOPED))->GetValue());
        EXPECT_TRUE(dialog.FindWindow(FilterViewBoxes::FOLDER)->IsEnabled());
        ASSERT_TRUE(dialog.TransferDataFromWindow());
        EXPECT_EQ(dialog.GetView().flags, 1u | 64 | 128);
        EXPECT_EQ(dialog.GetView().type, 0);
        uitest::Screenshot(&dialog, "DLG_MSGFILTERVIEW");
    }
    view.type = 1;
    view.flags = 1 | 16 | 64 | 128 | 1024;
    MailMsgFilterViewDlg dialog(nullptr, view);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetView().flags, 1u | 1024);
    EXPECT_EQ(dialog.GetView().type, 1);
    uitest::Screenshot(&dialog, "DLG_MAILFILTERVIEW");
}

} // namespace filterviewtest
