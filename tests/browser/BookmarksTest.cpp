// Bookmarks: the set in the settings file's block, the menu list in [View]
// BookmarkMenu, new bookmarks named after their subject, the Bookmarks menu, the
// dialogs that edit copies, and jumps to places that are gone.
#include "tests/browser/TreeFixture.h"

#include "base/ModalHook.h"
#include "browser/Bookmarks.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace browsertest {
namespace {

class BookmarksTest : public FolderTreeTest {
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        Add(1, "Inbox");
        Add(2, "News");
        m_root->AddFolder(1);
        m_root->AddFolder(2);
        m_block = GetIniXmlBlock("Bookmarks");
        m_menuText = GetParamString(PRM_View_BookmarkMenu);
        SetIniXmlBlock("Bookmarks", "");
        SetParamString(PRM_View_BookmarkMenu, "");
        BookmarkMgrX::Forget();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back(request.MessageId());
            if (request.IsModalRun()) {
                if (!onDialog)
                    return int(ID_RESULT_CANCEL);
                wxWindow* dialog = request.parent;
                dialog->CallAfter([this, dialog] { onDialog(dialog); });
                return request.runDialog();
            }
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        BookmarkMgrX::Forget();
        SetIniXmlBlock("Bookmarks", m_block ? *m_block : std::string());
        SetParamString(PRM_View_BookmarkMenu, m_menuText);
        FolderTreeTest::TearDown();
    }
    BookmarkMgrX& Mgr() { return BookmarkMgrX::Get(); }
    static void Press(wxWindow* dialog, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(click);
    }
    // A bookmark of the folder, added without the dialog.
    uint32_t AddDirect(const std::string& name, FolderId folder)
    {
        Bookmark item = Mgr().GetMaster().AddItem();
        BrowserViewState state;
        state.Clear();
        state.location.Set(0, folder, "");
        item.Set(name, state, "", "", "");
        return item.GetUid();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        Bookmarks& set = Mgr().GetMaster();
        for (auto at = set.FirstItem(); at != set.End(); ++at)
            out.push_back(set.GetItem(at).GetName());
        return out;
    }

    std::vector<long> asked;
    int answer = ID_RESULT_OK;
    std::function<void(wxWindow*)> onDialog;
    MessageBoxHook m_previousHook;
    std::optional<std::string> m_block;
    std::string m_menuText;
};

// Menu texts: commas and blanks separate, empty items are skipped, anything else
// reads as 0; at most nine. At start-up uids without a bookmark are dropped and the
// pruned list is written back.
TEST_F(BookmarksTest, TheMenuListReadsNumbersAndDropsUnknownUids)
{
    const struct {
        const char* text;
        std::vector<uint32_t> uids;
    } cases[] = {
        {"5, 3,,x", {5, 3, 0}},
        {"", {}},
        {" 7 ", {7}},
        {"1,2,3,4,5,6,7,8,9,10,11", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookmarkMgrX::ParseMenuList(c.text), c.uids) << c.text;

    const uint32_t first = AddDirect("one", 1);
    const uint32_t second = AddDirect("two", 2);
    Mgr().Save();
    BookmarkMgrX::Forget();
    SetParamString(PRM_View_BookmarkMenu, Format("%u, %u,,x", second, first));
    EXPECT_EQ(Mgr().GetMenuList(), (std::vector<uint32_t>{second, first}));
    EXPECT_EQ(GetParamString(PRM_View_BookmarkMenu), Format("%u,%u", second, first));
}

// Two messages with one subject give "S" and "S [2]"; '&' is doubled so that it
// shows; the dialog's Cancel stores nothing; the lines of a message are kept, empty
// ones not written; the block reads back and writes the same bytes.
TEST_F(BookmarksTest, NewBookmarksGetUniqueNamesAndTheBlockRoundTrips)
{
    std::vector<std::string> titles;
    onDialog = [&](wxWindow* dialog) {
        titles.push_back(WxToAnsi(static_cast<wxDialog*>(dialog)->GetTitle()));
        Press(dialog, wxID_OK);
    };
    BrowserViewState state;
    state.Clear();
    state.SetNumbers(0, 2, 1, 1);
    state.location.Set(0, 2, "<m@x>");
    EXPECT_TRUE(Mgr().AddNew(nullptr, "S", state, "S", "Ann", ""));
    EXPECT_TRUE(Mgr().AddNew(nullptr, "S", state, "S", "Bob", "1.2.2024"));
    EXPECT_TRUE(Mgr().AddNew(nullptr, "R&D", state, "", "", ""));
    onDialog = [](wxWindow* dialog) { Press(dialog, wxID_CANCEL); };
    EXPECT_FALSE(Mgr().AddNew(nullptr, "T", state, "", "", ""));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S", "S [2]", "R&&D"}));
    EXPECT_EQ(titles, (std::vector<std::string>(3, "New Bookmark")));

    const std::string block = GetIniXmlBlock("Bookmarks").value_or("");
    EXPECT_EQ(block.find("<Msg3>"), block.rfind("<Msg3>")) << "only the second has a date: " << block;
    EXPECT_NE(block.find("<Msg2>Ann</Msg2>"), std::string::npos) << block;
    BookmarkMgrX::Forget();
    Bookmark second = Mgr().GetMaster().GetItemByName("S [2]");
    EXPECT_EQ(second.GetMsg2(), "Bob");
    EXPECT_EQ(second.GetLink().location.GetMessageId(), "<m@x>");
    EXPECT_EQ(second.GetLink().focusPane, 2);
    Mgr().Save();
    EXPECT_EQ(GetIniXmlBlock("Bookmarks").value_or(""), block);
}

// A name another bookmark has is refused with 12312 and the dialog stays open.
TEST_F(BookmarksTest, ADuplicateNameKeepsTheDialogOpen)
{
    AddDirect("Work", 1);
    BrowserViewState state;
    state.Clear();
    state.location.Set(0, 2, "");
    bool stillOpen = false;
    onDialog = [&](wxWindow* window) {
        auto* dialog = static_cast<BookmarkDlg*>(window);
        uitest::Screenshot(dialog, "DLG_NEWEDITBOOKMARK");
        dialog->SetControlText(BookmarkDlg::ID_NAME, "work");
        Press(dialog, wxID_OK);
        stillOpen = dialog->IsModal();
        dialog->SetControlText(BookmarkDlg::ID_NAME, "Play");
        Press(dialog, wxID_OK);
    };
    EXPECT_TRUE(Mgr().AddNew(nullptr, "News", state, "", "", ""));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(asked, (std::vector<long>{20614, 12312}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Work", "Play"}));
}

// The menu keeps its three fixed items under the entries and a separator; a name
// without '&' gets one in front; the status texts name the bookmark or say there is
// none in that place.
TEST_F(BookmarksTest, TheMenuShowsTheMenuList)
{
    const uint32_t a = AddDirect("Alpha", 1);
    const uint32_t b = AddDirect("B&eta", 2);
    Mgr().SetMenuList({b, a});
    Mgr().Save();
    wxMenu menu;
    menu.Append(BookmarkMgrX::kJump, "&Go to Bookmark...");
    menu.AppendSeparator();
    menu.Append(BookmarkMgrX::kManage, "&Manage Bookmarks...");
    RefreshMenu(nullptr, &menu, nullptr);
    std::vector<std::string> labels;
    for (wxMenuItem* item : menu.GetMenuItems())
        labels.push_back(item->IsSeparator() ? "-" : std::to_string(item->GetId()) + " " + WxToAnsi(item->GetItemLabel()));
    EXPECT_EQ(labels, (std::vector<std::string>{"20603 B&eta", "20604 &Alpha", "-", "12294 &Go to Bookmark...", "-",
                                                "12295 &Manage Bookmarks..."}));
    EXPECT_EQ(GetCommandText(20604, false), "Go to the bookmark Alpha");
    EXPECT_EQ(GetCommandText(20605, true), "(no bookmark in this place of the menu)");

    Mgr().SetMenuList({});
    Mgr().Save();
    RefreshMenu(nullptr, &menu, nullptr);
    EXPECT_EQ(menu.GetMenuItemCount(), 3u);
}

// The manage dialog works on copies: Cancel after deleting keeps every bookmark;
// with nine on the menu a tenth cannot be added; OK stores the new menu list.
TEST_F(BookmarksTest, ManagingEditsCopiesAndTheMenuHoldsNine)
{
    std::vector<uint32_t> uids;
    for (int n = 1; n <= 10; ++n)
        uids.push_back(AddDirect("B" + std::to_string(n), 1));
    Mgr().Save();
    onDialog = [](wxWindow* window) {
        auto* dialog = static_cast<ManageBookmarksDlg*>(window);
        auto* all = dialog->FindControlOf<FListBox>(ManageBookmarksDlg::ID_ALL);
        for (int n = 0; n < 3; ++n) {
            all->SetSelection(0);
            wxCommandEvent event;
            dialog->OnDelete(event);
        }
        EXPECT_EQ(all->GetCount(), 7u);
        Press(dialog, wxID_CANCEL);
    };
    Mgr().Manage();
    EXPECT_EQ(Names().size(), 10u);

    std::vector<bool> addEnabled;
    onDialog = [&](wxWindow* window) {
        auto* dialog = static_cast<ManageBookmarksDlg*>(window);
        auto* all = dialog->FindControlOf<FListBox>(ManageBookmarksDlg::ID_ALL);
        auto* add = dialog->FindControlOf<wxButton>(ManageBookmarksDlg::ID_ADD);
        for (int n = 0; n < 10; ++n) {
            all->SetSelection(n);
            dialog->UpdateButtons();
            addEnabled.push_back(add->IsEnabled());
            wxCommandEvent event;
            dialog->OnAddToMenu(event);
        }
        uitest::Screenshot(dialog, "DLG_MANAGEBOOKMARKS");
        Press(dialog, wxID_OK);
    };
    Mgr().Manage();
    EXPECT_EQ(addEnabled, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false}));
    EXPECT_EQ(Mgr().GetMenuList(), std::vector<uint32_t>(uids.begin(), uids.begin() + 9));
    EXPECT_EQ(GetParamString(PRM_View_BookmarkMenu), "1,2,3,4,5,6,7,8,9");
}

// A bookmark whose folder was deleted offers its deletion (12315): No keeps it, Yes
// deletes it and its menu entry.
TEST_F(BookmarksTest, ABookmarkOfADeletedFolderOffersDeletion)
{
    const uint32_t gone = AddDirect("Gone", 9);
    Mgr().SetMenuList({gone});
    Mgr().Save();
    answer = ID_RESULT_NO;
    Mgr().Jump(BookmarkMgrX::kFirstEntry);
    EXPECT_EQ(asked, (std::vector<long>{12315}));
    EXPECT_TRUE(Mgr().HasBookmarks());
    answer = ID_RESULT_YES;
    Mgr().Jump(BookmarkMgrX::kFirstEntry);
    EXPECT_FALSE(Mgr().HasBookmarks());
    EXPECT_TRUE(Mgr().GetMenuList().empty());
    EXPECT_EQ(GetParamString(PRM_View_BookmarkMenu), "");
    asked.clear();
    Mgr().Jump(BookmarkMgrX::kFirstEntry);
    EXPECT_TRUE(asked.empty()) << "an entry the list does not have does nothing";

    // Chosen in the jump dialog the same.
    AddDirect("Also gone", 8);
    answer = ID_RESULT_NO;
    onDialog = [](wxWindow* dialog) {
        uitest::Screenshot(dialog, "DLG_JUMPTOBOOKMARK");
        Press(dialog, wxID_OK);
    };
    Mgr().Jump(0);
    EXPECT_EQ(asked, (std::vector<long>{20612, 12315}));
}

} // namespace
} // namespace browsertest
