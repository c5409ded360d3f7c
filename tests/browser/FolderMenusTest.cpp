// The copy and move menus: the favourites as [FolderMenu] holds them, the targets of
// the commands, the menus filled from the list, the other-folder dialog and the
// manage panel.
#include "tests/browser/TreeFixture.h"

#include "base/ModalHook.h"
#include "browser/FolderChoosers.h"
#include "browser/FolderMenus.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <functional>
#include <string>
#include <vector>

namespace browsertest {
namespace {

constexpr const char* kSection = "FolderMenu";

// Inbox 1, News 2, "R&D" 3, Archive 4 ... twelve folders in all.
class FolderMenusTest : public FolderTreeTest {
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        const char* names[] = {"Inbox", "News", "R&D", "Archive", "A5", "A6", "A7", "A8", "A9", "A10", "A11", "A12"};
        for (FolderId id = 1; id <= 12; ++id) {
            Add(id, names[id - 1]);
            m_root->AddFolder(id);
        }
        m_lastSelection = GetParamString(PRM_Groups_LastFolderSelection);
        ClearIniSection(kSection);
        CopyMenuMgrX::Forget();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.MessageId());
            if (request.IsModalRun() && onDialog) {
                wxWindow* dialog = request.parent;
                dialog->CallAfter([this, dialog] { onDialog(dialog); });
                return request.runDialog();
            }
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        CopyMenuMgrX::Forget();
        ClearIniSection(kSection);
        SetParamString(PRM_Groups_LastFolderSelection, m_lastSelection);
        FolderTreeTest::TearDown();
    }
    CopyMenuMgrX& Mgr() { return CopyMenuMgrX::Get(); }
    // The section's keys and values in file order.
    std::vector<std::string> Section()
    {
        std::vector<std::string> out;
        char names[512] = {};
        const size_t length = ReadIniSection(kSection, nullptr, "", names, sizeof names);
        for (size_t at = 0; at < length && names[at];) {
            const std::string key(names + at);
            at += key.size() + 1;
            out.push_back(key + "=" + GetIniString(kSection, key, ""));
        }
        return out;
    }
    static std::vector<std::string> Labels(wxMenu& menu)
    {
        std::vector<std::string> out;
        for (wxMenuItem* item : menu.GetMenuItems())
            out.push_back(item->IsSeparator() ? "-" : std::to_string(item->GetId()) + " " + WxToAnsi(item->GetItemLabel()));
        return out;
    }
    static void Press(wxWindow* dialog, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(click);
    }

    std::vector<long> asked;
    std::function<void(wxWindow*)> onDialog;
    MessageBoxHook m_previousHook;
    std::string m_lastSelection;
};

// The section is read in file order whatever the key names; keys naming no folder are
// skipped and no more than nine are taken.
TEST_F(FolderMenusTest, FavouritesLoadInFileOrderSkippingUnknownFolders)
{
    SetIniString(kSection, "Menu7", FormatHex8(4));
    SetIniString(kSection, "Menu1", FormatHex8(2));
    SetIniString(kSection, "Other", "000000FF");
    for (FolderId id = 5; id <= 12; ++id)
        SetIniString(kSection, Format("X%u", id), FormatHex8(id));
    EXPECT_EQ(Mgr().GetFolders(), (std::vector<FolderId>{4, 2, 5, 6, 7, 8, 9, 10, 11}));
}

// An unchanged list writes nothing and keeps the generation; a changed one rewrites
// the whole section numbered from 1 and tells the menus' listeners.
TEST_F(FolderMenusTest, SavingAnUnchangedListWritesNothing)
{
    Mgr().SetFolders({3, 1});
    EXPECT_EQ(Section(), (std::vector<std::string>{"Menu1=00000003", "Menu2=00000001"}));
    const uint32_t generation = Mgr().GetGeneration();
    SetIniString(kSection, "Marker", "x");  // a rewrite would drop it
    Mgr().SetFolders({3, 1});
    EXPECT_EQ(Mgr().GetGeneration(), generation);
    EXPECT_EQ(Section().size(), 3u);
    Mgr().SetFolders({1});
    EXPECT_EQ(Mgr().GetGeneration(), generation + 1);
    EXPECT_EQ(Section(), (std::vector<std::string>{"Menu1=00000001"}));
}

// A favourite that is the list's own folder is no target, when probing as well; the
// other-folder commands probe true while there is a second folder, and with one
// folder open no dialog.
TEST_F(FolderMenusTest, TargetsOfTheCommands)
{
    Mgr().SetFolders({2, 3});
    const struct {
        int id;
        FolderId current;
        bool probe;
        FolderId expected;
    } cases[] = {
        {CopyMenuMgrX::kCopyFirst, 1, false, 2},       {CopyMenuMgrX::kMoveFirst + 1, 1, true, 3},
        {CopyMenuMgrX::kCopyFirst, 2, false, 0},       {CopyMenuMgrX::kCopyFirst, 2, true, 0},
        {CopyMenuMgrX::kMoveFirst + 2, 1, true, 0},    {CopyMenuMgrX::kCopyFirst + 8, 1, false, 0},
        {CopyMenuMgrX::kCopyOther, 1, true, 0xFFFFFFFF}, {CopyMenuMgrX::kMoveOther, 1, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mgr().FolderForCommand(c.id, c.current, c.probe), c.expected) << c.id << " in " << c.current;
    EXPECT_TRUE(asked.empty());

    DestroyFolderMgr();
    m_mgr = GetFolderMgr();
    m_mgr->MarkLoaded();
    Add(1, "Inbox");
    for (bool probe : {true, false})
        EXPECT_EQ(Mgr().FolderForCommand(CopyMenuMgrX::kMoveOther, 1, probe), 0u);
    EXPECT_TRUE(asked.empty()) << "no dialog with one folder";
}

// The menu shows the favourites numbered, '&' of a path doubled, a separator and the
// other-folder item; an unchanged generation leaves a filled menu alone, a new one
// rebuilds it, and an emptied list leaves the other-folder item alone.
TEST_F(FolderMenusTest, MenusFollowTheList)
{
    wxMenu move;
    move.Append(CopyMenuMgrX::kMoveOther, "&Other Folder...");
    RefreshMenu(nullptr, &move, nullptr);
    EXPECT_EQ(Labels(move), (std::vector<std::string>{"10304 &Other Folder..."}));

    Mgr().SetFolders({3, 2});
    RefreshMenu(nullptr, &move, nullptr);
    EXPECT_EQ(Labels(move),
              (std::vector<std::string>{"20204 &1 R&&D", "20205 &2 News", "-", "10304 &Other Folder..."}));
    move.SetLabel(20204, "changed");
    RefreshMenu(nullptr, &move, nullptr);
    EXPECT_EQ(WxToAnsi(move.GetLabel(20204)), "changed") << "same generation: left alone";

    Mgr().SetFolders({4, 3});
    RefreshMenu(nullptr, &move, nullptr);
    EXPECT_EQ(Labels(move),
              (std::vector<std::string>{"20204 &1 Archive", "20205 &2 R&&D", "-", "10304 &Other Folder..."}));
    Mgr().SetFolders({1});
    RefreshMenu(nullptr, &move, nullptr);
    EXPECT_EQ(Labels(move), (std::vector<std::string>{"20204 &1 Inbox", "-", "10304 &Other Folder..."}));
    Mgr().SetFolders({});
    RefreshMenu(nullptr, &move, nullptr);
    EXPECT_EQ(Labels(move), (std::vector<std::string>{"10304 &Other Folder..."}));

    wxMenu copy;
    copy.Append(CopyMenuMgrX::kCopyOther, "&Other Folder...");
    Mgr().SetFolders({3});
    RefreshMenu(nullptr, &copy, nullptr);
    EXPECT_EQ(Labels(copy), (std::vector<std::string>{"20195 &1 R&&D", "-", "10303 &Other Folder..."}));
    EXPECT_EQ(GetCommandText(20195, false), "Copy the selected messages to the folder R&D");

    // Opening the menu that holds the submenu fills the submenu already, before it
    // shows.
    wxMenu message;
    auto* sub = new wxMenu;
    sub->Append(CopyMenuMgrX::kMoveOther, "&Other Folder...");
    message.Append(20501, "Mo&ve to Folder", sub);
    RefreshMenu(nullptr, &message, nullptr);
    EXPECT_EQ(Labels(*sub), (std::vector<std::string>{"20204 &1 R&&D", "-", "10304 &Other Folder..."}));
    EXPECT_EQ(GetCommandText(20205, true), "Move to (no folder in this place of the menu)");
}

// A deleted folder leaves the list and the section at the next notice of the folder
// manager.
TEST_F(FolderMenusTest, ADeletedFolderLeavesTheSettings)
{
    Mgr().SetFolders({2, 3, 4});
    const uint32_t generation = Mgr().GetGeneration();
    std::vector<FolderTreeNode*> nodes;
    m_mgr->DeleteFolders({3}, nodes);
    FolderMgrDoc::AnnounceFolderListChanged();
    EXPECT_EQ(Mgr().GetFolders(), (std::vector<FolderId>{2, 4}));
    EXPECT_EQ(Section(), (std::vector<std::string>{"Menu1=00000002", "Menu2=00000004"}));
    EXPECT_GT(Mgr().GetGeneration(), generation);
}

// The other-folder dialog refuses no folder (13848) and the list's own folder
// (13847) and stays open; a folder chosen is the answer and the next dialog's start.
TEST_F(FolderMenusTest, TheOtherFolderDialogKeepsOpenUntilAnotherFolderIsChosen)
{
    FolderId result = 1;
    std::string title;
    onDialog = [&](wxWindow* window) {
        auto* dialog = dynamic_cast<AllFoldersDlg*>(window);
        ASSERT_NE(dialog, nullptr);
        title = WxToAnsi(dialog->GetTitle());
        EXPECT_EQ(dialog->GetFolderList()->GetFolder(), 0u) << "no folder chosen before";
        uitest::Screenshot(dialog, "DLG_ARTICLECOPYALLFOLDERS");
        Press(dialog, wxID_OK);
        dialog->GetFolderList()->SetFolder(1);
        Press(dialog, wxID_OK);
        EXPECT_TRUE(dialog->IsModal()) << "still open";
        dialog->GetFolderList()->SetFolder(4);
        Press(dialog, wxID_OK);
    };
    result = Mgr().FolderForCommand(CopyMenuMgrX::kMoveOther, 1, false);
    EXPECT_EQ(result, 4u);
    EXPECT_EQ(title, "Move to Folder");
    EXPECT_EQ(asked, (std::vector<long>{20269, 13848, 13847}));
    EXPECT_EQ(GetParamString(PRM_Groups_LastFolderSelection), "00000004");

    asked.clear();
    FolderId start = 0;
    onDialog = [&](wxWindow* window) {
        auto* dialog = static_cast<AllFoldersDlg*>(window);
        start = dialog->GetFolderList()->GetFolder();
        Press(dialog, wxID_CANCEL);
    };
    EXPECT_EQ(Mgr().FolderForCommand(CopyMenuMgrX::kCopyOther, 2, false), 0u);
    EXPECT_EQ(start, 4u);
}

// The manage panel: Add puts the tree's folder before the selected row, a listed
// folder only beeps, nine favourites disable Add and refuse a tenth; Remove takes the
// selected folder out; OK saves the list.
TEST_F(FolderMenusTest, TheManageDialogHoldsAtMostNineFavourites)
{
    Mgr().SetFolders({2});
    std::vector<bool> addEnabled;
    std::vector<FolderId> edited;
    onDialog = [&](wxWindow* window) {
        auto* dialog = dynamic_cast<ManageFolderMenuDlg*>(window);
        ASSERT_NE(dialog, nullptr);
        ManageFolderMenuPanel* panel = dialog->GetPanel();
        auto* tree = panel->FindControlOf<FolderTreeCtrl>(ManageFolderMenuPanel::ID_TREE);
        auto* list = panel->FindControlOf<FListBox>(ManageFolderMenuPanel::ID_LIST);
        auto* add = panel->FindControlOf<wxButton>(ManageFolderMenuPanel::ID_ADD);
        ASSERT_TRUE(tree && list && add);
        EXPECT_EQ(list->GetCount(), 2u) << "the favourite and the empty row";
        list->SetSelection(0);
        tree->SelectFolder(3);
        panel->Add();  // before News
        EXPECT_EQ(panel->GetList(), (std::vector<FolderId>{3, 2}));
        panel->Add();  // listed already
        EXPECT_EQ(panel->GetList().size(), 2u);
        list->SetSelection(int(list->GetCount()) - 1);
        for (FolderId id = 4; id <= 11; ++id) {
            tree->SelectFolder(id);
            panel->UpdateButtons();
            addEnabled.push_back(add->IsEnabled());
            panel->Add();
        }
        EXPECT_EQ(panel->GetList().size(), 9u);
        EXPECT_EQ(list->GetCount(), 10u);
        panel->UpdateButtons();
        EXPECT_FALSE(add->IsEnabled()) << "nine favourites";
        panel->Add();
        EXPECT_EQ(panel->GetList().size(), 9u);
        list->SetSelection(1);
        panel->Remove();
        edited = panel->GetList();
        uitest::Screenshot(dialog, "DLG_ARTICLECOPYMANAGEMENU");
        Press(dialog, wxID_OK);
    };
    Mgr().EditMenu(nullptr, 0);
    EXPECT_EQ(addEnabled, (std::vector<bool>{true, true, true, true, true, true, true, false}));
    EXPECT_EQ(edited, (std::vector<FolderId>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Mgr().GetFolders(), edited);
}

} // namespace
} // namespace browsertest
