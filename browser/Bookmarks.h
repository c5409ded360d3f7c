// Bookmarks: named places of the message store (a desk, a folder or a message) with
// the way a browse window shows them. All live in the settings file's XML block
// "Bookmarks"; up to nine of them stand on the Bookmarks menu ([View] BookmarkMenu,
// their uids). The dialogs work on copies: nothing is stored before OK.
#pragma once

#include "browser/framework/ViewState.h"
#include "settings/XmlSet.h"
#include "shell/frame/DynamicMenu.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class wxMenu;
class wxWindow;

class Bookmark : public XmlItem {
public:
    using XmlItem::XmlItem;

    void Set(const std::string& name, const BrowserViewState& viewState, const std::string& line1,
             const std::string& line2, const std::string& line3);
    void SetLink(const BrowserViewState& viewState);
    BrowserViewState GetLink() const;
    std::string GetMsg1() const { return GetString("Msg1"); }
    std::string GetMsg2() const { return GetString("Msg2"); }
    std::string GetMsg3() const { return GetString("Msg3"); }
};

class Bookmarks : public XmlBase<Bookmark> {
public:
    Bookmarks() : XmlBase<Bookmark>("Bookmark") {}
};

// The program's set, read from and written to the block "Bookmarks".
class MasterBookmarks : public Bookmarks {
public:
    MasterBookmarks();
    void Save();
};

class BookmarkMgrX {
public:
    static constexpr int kMaxMenu = 9;
    static constexpr int kFirstEntry = 20603;  // the menu's entries, 20603-20611
    static constexpr int kJump = 12294;
    static constexpr int kManage = 12295;

    BookmarkMgrX();

    // The program's one manager, made on first use.
    static BookmarkMgrX& Get();
    // Drops the manager, so that the next Get reads the settings again (tests).
    static void Forget();

    // A new bookmark after the dialog: the name made unique ("name [2]" …, '&'
    // doubled); false when the user cancelled.
    bool AddNew(wxWindow* parent, const std::string& name, const BrowserViewState& viewState,
                const std::string& line1, const std::string& line2, const std::string& line3);
    // Opens the bookmark of a menu entry, or the one chosen in the jump dialog (0).
    void Jump(int commandId);
    // The manage dialog over copies; OK saves.
    void Manage();
    bool HasBookmarks() const { return m_master.GetCount() > 0; }
    void FillMenu(wxMenu* menu);
    bool GetCommandText(int id, std::string& text) const;
    // Writes the set and the menu list, and tells the windows.
    void Save();
    // Keeps only menu entries whose bookmark exists; true when any was dropped.
    bool PruneMenu();

    MasterBookmarks& GetMaster() { return m_master; }
    const std::vector<uint32_t>& GetMenuList() const { return m_menu; }
    void SetMenuList(const std::vector<uint32_t>& uids) { m_menu = uids; }
    uint32_t GetChangeCount() const { return m_changes; }

    // The menu list of a [View] BookmarkMenu text: numbers split at commas and blanks
    // (empty items skipped, anything else reads as 0), at most nine.
    static std::vector<uint32_t> ParseMenuList(const std::string& text);
    // The name a new bookmark gets in the set: '&' doubled, then " [n]" from 2 while
    // the name is taken.
    static std::string DefaultName(const Bookmarks& set, const std::string& name);

private:
    MasterBookmarks m_master;
    std::vector<uint32_t> m_menu;
    uint32_t m_changes = 1;
    // The change count each filled menu shows (the toolkit's menus carry no data).
    std::map<const wxMenu*, uint32_t> m_menuCounts;
};

// A new bookmark or one edited: its place (desk, folder, message lines by the kind of
// location), its name, and the window, pane, desk view and zoom to show it with.
class BookmarkDlg : public FDialog {
public:
    enum {
        ID_DESK_LABEL = 8704, ID_DESK = 8705, ID_FOLDER_LABEL = 8706, ID_FOLDER = 8707, ID_MSG_LABEL = 8708,
        ID_MSG1 = 8709, ID_MSG2 = 8710, ID_MSG3 = 8711, ID_NAME = 8712, ID_WINDOW = 8713, ID_FOCUS = 8717,
        ID_ZOOM = 8721, ID_DESKVIEW = 8722,
    };
    BookmarkDlg(wxWindow* parent, bool edit, Bookmarks& set, Bookmark bookmark);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    Bookmarks& m_set;
    Bookmark m_bookmark;
};

// Every bookmark (edit, delete) beside the menu list (add, remove, up, down).
class ManageBookmarksDlg : public FDialog {
public:
    enum {
        ID_ALL = 8725, ID_EDIT = 8726, ID_DELETE = 8727, ID_MENU = 8728, ID_ADD = 8729, ID_REMOVE = 8730,
        ID_UP = 8731, ID_DOWN = 8732,
    };
    ManageBookmarksDlg(Bookmarks& set, std::vector<uint32_t>& menu);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void UpdateButtons();
    void OnEdit(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnAddToMenu(wxCommandEvent& event);
    void OnRemoveFromMenu(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent&) { MoveEntry(-1); }
    void OnMoveDown(wxCommandEvent&) { MoveEntry(+1); }

private:
    void MoveEntry(int step);
    void OnSelection(wxCommandEvent& event);

    Bookmarks& m_set;
    std::vector<uint32_t>& m_menu;
};

// Chooses one bookmark; a double click is OK.
class JumpToBookmarkDlg : public FDialog {
public:
    enum { ID_LIST = 8733 };
    explicit JumpToBookmarkDlg(Bookmarks& set);
    bool TransferDataFromWindow() override;
    uint32_t GetSelected() const { return m_selected; }

private:
    void OnDoubleClick(wxCommandEvent& event);

    uint32_t m_selected = 0;
};

// Serves the Bookmarks menu: its last item is Manage Bookmarks (12295).
class BookmarkMenuMgr : public DynamicMenuMgr {
public:
    BookmarkMenuMgr() : DynamicMenuMgr(BookmarkMgrX::kManage, true) {}
    void FillMenu(wxMenu* menu) override { BookmarkMgrX::Get().FillMenu(menu); }
    bool GetCommandText(int id, std::string& text) const override
    {
        return BookmarkMgrX::Get().GetCommandText(id, text);
    }
};
