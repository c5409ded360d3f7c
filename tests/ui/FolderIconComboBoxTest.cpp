/*
 * Checks the list of folder icons: which items it offers and how icon numbers map to list
 * positions. Each test gets a new dialog from a small layout and takes its controls out with
 * FromDialog, whose flag decides whether an extra default item heads the list. The icon is then
 * set by number and read back both as a position and as a number.
 */
#include "store/FolderIcons.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/resources/Dialog.h"
#include "ui/store/FolderIconComboBox.h"

#include <gtest/gtest.h>

namespace foldericoncomboboxtest {

const char* const kLayouts = R"(
<object class="wxDialog" name="DLG_FOLDERICONS">
  <title>Icons</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="FolderIconComboBox" name="7565"/></object>
    <object class="sizeritem"><object class="FolderIconComboBox" name="7566"/></object>
    <object class="sizeritem"><object class="FChoice" name="7567"/></object>
  </object>
</object>
)";

const char* const kStrings = "11890 \"Folder\"\n11891 \"Newsgroup\"\n11892 \"Mail\"\n11893 \"Trash\"\n"
                             "12041 \"Drafts\"\n12042 \"Outbox\"\n12045 \"(Mixed)\"\n12049 \"Sent\"\n"
                             "13119 \"Junk\"\n13539 \"Binaries\"\n";

class FolderIconComboBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Layouts and strings must be in place before the dialog is built from them.
        uitest::UseLayouts(kLayouts, kStrings);
        dialog = new FDialog(nullptr, "DLG_FOLDERICONS", 0);
    }
    void TearDown() override { dialog->Destroy(); }

    FDialog* dialog = nullptr;
};

TEST_F(FolderIconComboBoxTest, OffersTheNineIconsByName)
{
    FolderIconComboBox* icons = FolderIconComboBox::FromDialog(dialog, 7565, false);
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons->GetCount(), 9u);
    EXPECT_EQ(icons->GetItemText(0), "Folder");
    EXPECT_EQ(icons->GetItemText(7), "Junk");
    EXPECT_EQ(FolderIconComboBox::FromDialog(dialog, 7567, false), nullptr);  // a plain choice
    // No control has this id; a missing control gives null just as one of another class does.
    EXPECT_EQ(FolderIconComboBox::FromDialog(dialog, 7599, false), nullptr);
}

TEST_F(FolderIconComboBoxTest, IconZeroIsTheGenericFolderUnlessThereIsADefaultItem)
{
    FolderIconComboBox* plain = FolderIconComboBox::FromDialog(dialog, 7565, false);
    FolderIconComboBox* withDefault = FolderIconComboBox::FromDialog(dialog, 7566, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(withDefault, nullptr);
    ASSERT_EQ(withDefault->GetCount(), 10u);
    EXPECT_EQ(withDefault->GetItemText(0), "(Mixed)");

    // The default item moves the icons down by one: the generic folder is at 0 in the plain list
    // and at 1 in the other. Number 10 lies past the nine icons and selects the first item, which
    // reads back as the generic folder or as 0.
    const struct {
        FolderIconComboBox* control;
        uint32_t set;
        int selection;
        uint32_t got;
    } cases[] = {
        {plain, 0, 0, FOLDER_ICON_GENERIC},
        {plain, FOLDER_ICON_JUNK, 7, FOLDER_ICON_JUNK},
        {plain, 10, 0, FOLDER_ICON_GENERIC},  // no such icon: the generic folder
        {withDefault, 0, 0, 0},
        {withDefault, FOLDER_ICON_TRASH, 4, FOLDER_ICON_TRASH},
        {withDefault, FOLDER_ICON_GENERIC, 1, FOLDER_ICON_GENERIC},
        {withDefault, 10, 0, 0},
    };
    for (const auto& c : cases) {
        c.control->SetIcon(c.set);
        EXPECT_EQ(c.control->GetSelection(), c.selection) << c.set;
        EXPECT_EQ(c.control->GetIcon(), c.got) << c.set;
    }
    // With nothing selected the plain list returns 0, although setting 0 on it reads back as the
    // generic folder.
    plain->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(plain->GetIcon(), 0u);
}

} // namespace foldericoncomboboxtest
