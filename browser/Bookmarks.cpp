/*
 * Keeps the user's saved places and the shorter list of them that a menu offers, and lets the user
 * add, edit, order and open them. The manager owns both: the bookmarks are stored as an XML block
 * in the ini file, the menu as a parameter that lists their uids. The dialogs for adding and
 * managing work on copies, which the manager takes over and saves only after OK, so cancelling
 * changes nothing. Each save raises a change count, by which FillMenu sees that a menu is out of
 * date. Commands and browser windows reach the manager through handlers and hooks registered
 * during static initialisation.
 */
#include "browser/Bookmarks.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "browser/framework/Navigation.h"
#include "browser/list/ArticleListPane.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "store/FolderMgr.h"
#include "ui/GlobalCmd.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

namespace bookmarks {

constexpr const char* kBlock = "Bookmarks";
constexpr uint32_t kDuplicateName = 12312;
constexpr uint32_t kEntryText = 12313;
constexpr uint32_t kNoEntry = 12314;
constexpr uint32_t kGoneQuestion = 12315;
constexpr uint32_t kNewTitle = 20614;
constexpr uint32_t kEditTitle = 20615;
constexpr int kJumpHelp = 20612;
constexpr int kManageHelp = 20613;
constexpr int kNewHelp = 20614;
constexpr int kEditHelp = 20615;
constexpr int kFitEnd = 3;

GModuleStatics<BookmarkMgrX> g_manager;
BookmarkMenuMgr g_menus;

// The row whose data is the uid, -1 when none (the menu list's empty last row has 0).
int RowOf(const FListBox& list, uint32_t uid)
{
    for (int n = 0; n < int(list.GetCount()); ++n)
        if (uint32_t(list.GetItemDataAt(n)) == uid)
            return n;
    return -1;
}

// A single ampersand in a menu label marks the access key and is not shown, so "Q&A" has to become
// "Q&&A" to appear with its ampersand.
std::string DoubleAmpersands(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// Jump, the menu's entries and Manage, whatever window is active.
class BookmarkCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    // Jump is called with 0 instead of the command's own id, which the manager takes as the
    // request for the dialog. The id ranges given to Bind include their last id, hence the - 1.
    BookmarkCmdEvtHandler()
    {
        Bind(wxEVT_MENU, [](wxCommandEvent&) { BookmarkMgrX::Get().Jump(0); }, BookmarkMgrX::kJump);
        Bind(wxEVT_MENU, [](wxCommandEvent& event) { BookmarkMgrX::Get().Jump(event.GetId()); },
             BookmarkMgrX::kFirstEntry, BookmarkMgrX::kFirstEntry + BookmarkMgrX::kMaxMenu - 1);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(BookmarkMgrX::Get().HasBookmarks()); },
             BookmarkMgrX::kJump);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, BookmarkMgrX::kFirstEntry,
             BookmarkMgrX::kFirstEntry + BookmarkMgrX::kMaxMenu - 1);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { BookmarkMgrX::Get().Manage(); }, BookmarkMgrX::kManage);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, BookmarkMgrX::kManage);
    }
};

// A message's bookmark: its subject, the author and date as the list shows them
// (when the list pane shows that message), in the place the folder pane shows.
void AddBookmark(BrowseWinClient& client, const std::string& name, uint32_t desk, FolderId folder,
                 const std::string& messageId)
{
    std::string author, date;
    if (!messageId.empty())
        if (auto* pane = dynamic_cast<ArticleListPane*>(client.GetListPane())) {
            ArticleRow row;
            ArticleList* list = pane->GetView()->GetArticleList();
            const int32_t focus = pane->GetView()->FocusPosition();
            // The row data belongs to the focused row, which need not be the message being
            // bookmarked, so the ids are compared first. The checks before that keep a missing
            // list or a focus of -1 from being used as a position. If one fails, author and date
            // stay empty.
            if (list && focus >= 0 && list->GetMsgIdText(focus) == messageId &&
                pane->GetView()->GetFocusRowData(row, true)) {
                author = row.GetAuthorText();
                date = pane->DateText(row);
            }
        }
    // A desk of 0 means the caller named none, and the window's present desk is used.
    if (!desk)
        desk = client.GetLocation().GetDesk();
    const BrowserViewState state = BrowserViewState::FromParts(client.GetFocusState(), desk, folder, messageId);
    // The subject is also stored as the first message line, but only for a message; a folder's
    // bookmark gets three empty lines.
    BookmarkMgrX::Get().AddNew(wxGetTopLevelParent(&client), name, state, messageId.empty() ? "" : name, author,
                               date);
}

// The place the window shows, named after its folder.
void NewBookmark(BrowseWinClient& client)
{
    const BrowserViewState state = client.GetViewState();
    FolderMgrX* folders = GetFolderMgr();
    const FolderId folder = state.location.GetFolder();
    // Without a folder, or without a folder manager to ask, the desk's name is used.
    std::string name = folder && folders ? folders->GetFolderName(folder) : GetDeskName(state.location.GetDesk());
    BookmarkMgrX::Get().AddNew(wxGetTopLevelParent(&client), name, state, "", "", "");
}

// The constructor of the one instance does the registering. It hands over a function that makes
// the command handler, so no handler is created at this point.
struct Registration {
    Registration()
    {
        RegisterGlobalCmdHandlerMaker(7, []() -> GlobalCmdEvtHandler* { return new BookmarkCmdEvtHandler; });
        GetBrowserServices().addBookmark = AddBookmark;
        GetBrowserServices().newBookmark = NewBookmark;
    }
} g_registration;

} // namespace bookmarks

// ---- Bookmark -------------------------------------------------------------------------------

void Bookmark::Set(const std::string& name, const BrowserViewState& viewState, const std::string& line1,
                   const std::string& line2, const std::string& line3)
{
    SetName(name);
    SetLink(viewState);
    const std::pair<const char*, const std::string*> lines[] = {{"Msg1", &line1}, {"Msg2", &line2}, {"Msg3", &line3}};
    for (const auto& [key, text] : lines) {
        // Removing the key, rather than skipping the empty text, keeps a line from an earlier Set
        // from surviving.
        if (text->empty())
            RemoveValue(key);
        else
            SetString(key, *text);
    }
}

void Bookmark::SetLink(const BrowserViewState& viewState) { SetString("Link", viewState.ToText()); }

// Parses the stored text into a new state on each call. A change to the result reaches the
// bookmark only when it is passed to SetLink.
BrowserViewState Bookmark::GetLink() const
{
    BrowserViewState state;
    state.FromText(GetString("Link"));
    return state;
}

// ---- MasterBookmarks ------------------------------------------------------------------------

MasterBookmarks::MasterBookmarks()
{
    const std::optional<std::string> text = GetIniXmlBlock(bookmarks::kBlock);
    if (text)
        Load(text->c_str());
    UpdateNextUid(1);
}

void MasterBookmarks::Save()
{
    std::ostringstream out;
    Write(out);
    SetIniXmlBlock(bookmarks::kBlock, out.str());
}

// ---- BookmarkMgrX ---------------------------------------------------------------------------

BookmarkMgrX::BookmarkMgrX() : m_menu(ParseMenuList(GetParamString(PRM_View_BookmarkMenu)))
{
    // Uids that no bookmark has any more are dropped from the menu list. Saving only when that
    // happened keeps an ordinary start from writing settings and sending notices.
    if (PruneMenu())
        Save();
}

BookmarkMgrX& BookmarkMgrX::Get() { return *bookmarks::g_manager.Get(); }

void BookmarkMgrX::Forget() { bookmarks::g_manager.Destroy(); }

// Splits at every comma or blank and skips empty items. For "12, 7" the item 12 ends at the comma,
// the blank right after it yields an empty item, and 7 is taken last. Text that is no number
// becomes 0, and reading stops once kMaxMenu uids are found.
std::vector<uint32_t> BookmarkMgrX::ParseMenuList(const std::string& text)
{
    std::vector<uint32_t> uids;
    size_t at = 0;
    while (at < text.size() && int(uids.size()) < kMaxMenu) {
        const size_t end = text.find_first_of(", ", at);
        const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!item.empty())
            uids.push_back(uint32_t(std::strtoul(item.c_str(), nullptr, 10)));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return uids;
}

// Keeps the order of the remaining uids and tells whether any was dropped. It has to run after
// bookmarks are removed from m_master, or the menu would keep entries without a bookmark.
bool BookmarkMgrX::PruneMenu()
{
    std::vector<uint32_t> kept;
    for (uint32_t uid : m_menu)
        if (m_master.FindByUid(uid) != m_master.End())
            kept.push_back(uid);
    const bool dropped = kept.size() != m_menu.size();
    m_menu = std::move(kept);
    return dropped;
}

// Writes both lists, then raises m_changes so that FillMenu rebuilds the menus it has already
// filled. The commit comes last, when the new menu text is set and both notices are marked.
void BookmarkMgrX::Save()
{
    m_master.Save();
    std::string text;
    for (uint32_t uid : m_menu)
        text += (text.empty() ? "" : ",") + std::to_string(uid);
    SetParamString(PRM_View_BookmarkMenu, text);
    ++m_changes;
    MarkParamModified(PRM_Notify_Bookmarks);
    MarkParamModified(PRM_Notify_MenusAndToolbars);
    CommitParams();
}

// Tries the name itself, then numbered forms from 2 on. With "News" and "News [2]" taken, the
// result is "News [3]". The name is cut to 400 characters before a number is added. If the numbers
// run out, the last candidate is returned though it is taken, and the dialog's own check has to
// refuse it.
std::string BookmarkMgrX::DefaultName(const Bookmarks& set, const std::string& name)
{
    const std::string doubled = bookmarks::DoubleAmpersands(name);
    std::string candidate = doubled;
    for (unsigned n = 2; n <= 9999 && set.FindByName(candidate) != set.End(); ++n)
        candidate = Format("%.400s [%u]", doubled.c_str(), n);
    return candidate;
}

bool BookmarkMgrX::AddNew(wxWindow* parent, const std::string& name, const BrowserViewState& viewState,
                          const std::string& line1, const std::string& line2, const std::string& line3)
{
    Bookmarks copy;
    copy.CopyFrom(m_master);
    Bookmark bookmark = copy.AddItem();
    // The free name is looked up in m_master, not in the copy, because the copy already holds the
    // new item.
    bookmark.Set(DefaultName(m_master, name), viewState, line1, line2, line3);
    BookmarkDlg dialog(parent, false, copy, bookmark);
    if (dialog.RunModal() != ID_RESULT_OK)
        return false;
    m_master.CopyFrom(copy);
    Save();
    return true;
}

// An id in the menu's range picks an entry by position, so kFirstEntry + 2 opens m_menu[2]; 0 asks
// with the dialog. A position past the end of the list, a cancelled dialog or another id leaves
// uid at 0, which stands for no bookmark, and nothing happens.
void BookmarkMgrX::Jump(int commandId)
{
    if (!HasBookmarks())
        return;
    uint32_t uid = 0;
    if (commandId >= kFirstEntry && commandId < kFirstEntry + kMaxMenu) {
        const size_t index = size_t(commandId - kFirstEntry);
        if (index < m_menu.size())
            uid = m_menu[index];
    } else if (commandId == 0) {
        JumpToBookmarkDlg dialog(m_master);
        if (dialog.RunModal() == ID_RESULT_OK)
            uid = dialog.GetSelected();
    }
    if (!uid)
        return;
    Bookmark bookmark = m_master.GetItemByUid(uid);
    if (!bookmark.IsValid())
        return;
    const BrowserViewState state = bookmark.GetLink();
    // An empty location gives nothing to open, so the user is asked whether to delete the bookmark
    // instead.
    if (state.location.IsEmpty()) {
        if (MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, bookmarks::kGoneQuestion, bookmark.GetName().c_str()) ==
            ID_RESULT_YES) {
            // The order matters: the bookmark goes first, PruneMenu then finds its uid without an
            // owner, and Save stores both lists in agreement.
            bookmark.Remove();
            PruneMenu();
            Save();
        }
        return;
    }
    OpenViewState(state);
}

void BookmarkMgrX::Manage()
{
    Bookmarks set;
    set.CopyFrom(m_master);
    std::vector<uint32_t> menu = m_menu;
    ManageBookmarksDlg dialog(set, menu);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    m_master.CopyFrom(set);
    m_menu = menu;
    // The result is not needed here, since Save follows in either case.
    PruneMenu();
    Save();
}

// Brings a menu up to date, and does nothing if it was filled at the current change count and has
// the expected size. Four entries make 3 + 4 + 1 = 8 items, an empty list makes 3.
void BookmarkMgrX::FillMenu(wxMenu* menu)
{
    if (!menu)
        return;
    // The menu keeps Jump, the separator before Manage and Manage; the entries and
    // their separator go before them. A menu made anew at a freed menu's address
    // must not pass for filled: the item count has to match too.
    const size_t expected = 3 + (m_menu.empty() ? 0 : m_menu.size() + 1);
    auto known = m_menuCounts.find(menu);
    if (known != m_menuCounts.end() && known->second == m_changes && menu->GetMenuItemCount() == expected)
        return;
    m_menuCounts[menu] = m_changes;
    // The entries and their separator stand at the front, so removing item 0 until three are left
    // spares the fixed items at the end.
    while (menu->GetMenuItemCount() > 3)
        menu->Destroy(GetMenuItemAt(menu, 0));
    if (m_menu.empty())
        return;
    for (size_t j = 0; j < m_menu.size(); ++j) {
        // A name without an ampersand gets one in front, which makes its first character the
        // access key. A name that has one keeps its own marks.
        std::string label = m_master.GetNameByUid(m_menu[j]);
        if (label.find('&') == std::string::npos)
            label.insert(0, "&");
        std::string text;
        GetCommandText(kFirstEntry + int(j), text);
        // The id follows from the position, the same rule by which Jump and GetCommandText find
        // the entry again.
        menu->Insert(j, kFirstEntry + int(j), AnsiToWx(label), AnsiToWx(SplitAtNewline(text, false)));
    }
    menu->InsertSeparator(m_menu.size());
}

// Returns false for an id outside the menu's range and leaves text alone. An id within the range
// but past the last entry still gets a text, built from the kNoEntry string.
bool BookmarkMgrX::GetCommandText(int id, std::string& text) const
{
    if (id < kFirstEntry || id >= kFirstEntry + kMaxMenu)
        return false;
    const size_t index = size_t(id - kFirstEntry);
    const std::string name = index < m_menu.size() ? m_master.GetNameByUid(m_menu[index])
                                                   : Resources::GetString(bookmarks::kNoEntry);
    text = FormatMsg(bookmarks::kEntryText, name.c_str(), name.c_str());
    return true;
}

// ---- BookmarkDlg ----------------------------------------------------------------------------

BookmarkDlg::BookmarkDlg(wxWindow* parent, bool edit, Bookmarks& set, Bookmark bookmark)
    : FDialog(parent, "DLG_NEWEDITBOOKMARK", edit ? bookmarks::kEditHelp : bookmarks::kNewHelp), m_set(set),
      m_bookmark(bookmark)
{
    SetTitle(AnsiToWx(Resources::GetString(edit ? bookmarks::kEditTitle : bookmarks::kNewTitle)));
}

bool BookmarkDlg::TransferDataToWindow()
{
    const BrowserViewState state = m_bookmark.GetLink();
    const int kind = state.location.GetKind();
    // Each pair is the first and last id of a run of controls, which the inner loop walks through,
    // so the ids in between must belong to the same row. A place of kind 2 shows the first two
    // rows and hides the third.
    const int rows[][2] = {{ID_DESK_LABEL, ID_DESK}, {ID_FOLDER_LABEL, ID_FOLDER}, {ID_MSG_LABEL, ID_MSG3}};
    for (int level = 0; level < 3; ++level)
        for (int id = rows[level][0]; id <= rows[level][1]; ++id)
            ShowEnableControl(id, kind > level);
    if (kind >= MessageLocation::DESK)
        SetControlTextFitted(ID_DESK, GetDeskName(state.location.GetDesk()), bookmarks::kFitEnd);
    if (kind >= MessageLocation::FOLDER)
        if (FolderMgrX* folders = GetFolderMgr())
            SetControlTextFitted(ID_FOLDER, folders->GetFolderPath(state.location.GetFolder()), bookmarks::kFitEnd);
    if (kind >= MessageLocation::MESSAGE) {
        SetControlTextFitted(ID_MSG1, m_bookmark.GetMsg1(), bookmarks::kFitEnd);
        SetControlTextFitted(ID_MSG2, m_bookmark.GetMsg2(), bookmarks::kFitEnd);
        SetControlTextFitted(ID_MSG3, m_bookmark.GetMsg3(), bookmarks::kFitEnd);
    }
    SetEditText(ID_NAME, m_bookmark.GetName(), 255);
    const std::pair<int, int> radios[] = {{ID_WINDOW, state.window}, {ID_FOCUS, state.focusPane},
                                          {ID_DESKVIEW, state.deskView}};
    // The values come from the stored link, so one that the radio box has no button for is ignored
    // and the box keeps its selection.
    for (const auto& [id, value] : radios)
        if (auto* box = FindControlOf<wxRadioBox>(id))
            if (value >= 0 && unsigned(value) < box->GetCount())
                box->SetSelection(value);
    SetCheck(ID_ZOOM, state.zoom == BrowserViewState::ZOOM_ON);
    // The rows hidden for this kind of place take no room.
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
    return true;
}

// A name another bookmark has is refused and the dialog stays open.
bool BookmarkDlg::TransferDataFromWindow()
{
    const std::string name = GetControlText(ID_NAME);
    // The bookmark itself is passed along so that keeping its own name does not count as a
    // duplicate.
    if (!m_set.IsNameUnique(&m_bookmark, name)) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, bookmarks::kDuplicateName, name.c_str());
        return false;
    }
    m_bookmark.SetName(name);
    // Starts from the stored link, so the place stays as it is and only the window, pane, view and
    // zoom settings are replaced. A radio box that is missing from the dialog leaves its old
    // value.
    BrowserViewState state = m_bookmark.GetLink();
    auto selection = [this](int id, int fallback) {
        auto* box = FindControlOf<wxRadioBox>(id);
        return box ? box->GetSelection() : fallback;
    };
    state.SetNumbers(selection(ID_WINDOW, state.window), selection(ID_FOCUS, state.focusPane),
                     selection(ID_DESKVIEW, state.deskView),
                     GetCheck(ID_ZOOM) ? BrowserViewState::ZOOM_ON : BrowserViewState::ZOOM_OFF);
    m_bookmark.SetLink(state);
    return true;
}

// ---- ManageBookmarksDlg ---------------------------------------------------------------------

ManageBookmarksDlg::ManageBookmarksDlg(Bookmarks& set, std::vector<uint32_t>& menu)
    : FDialog(nullptr, "DLG_MANAGEBOOKMARKS", bookmarks::kManageHelp), m_set(set), m_menu(menu)
{
    Bind(wxEVT_BUTTON, &ManageBookmarksDlg::OnEdit, this, ID_EDIT);
    Bind(wxEVT_BUTTON, &ManageBookmarksDlg::OnDelete, this, ID_DELETE);
    Bind(wxEVT_BUTTON, &ManageBookmarksDlg::OnAddToMenu, this, ID_ADD);
    Bind(wxEVT_BUTTON, &ManageBookmarksDlg::OnRemoveFromMenu, this, ID_REMOVE);
    Bind(wxEVT_BUTTON, &ManageBookmarksDlg::OnMoveUp, this, ID_UP);
    Bind(wxEVT_BUTTON, &ManageBookmarksDlg::OnMoveDown, this, ID_DOWN);
    // A double click edits in the list of all bookmarks but removes in the menu list, where the
    // bookmark itself is kept.
    Bind(wxEVT_LISTBOX_DCLICK, &ManageBookmarksDlg::OnEdit, this, ID_ALL);
    Bind(wxEVT_LISTBOX_DCLICK, &ManageBookmarksDlg::OnRemoveFromMenu, this, ID_MENU);
    Bind(wxEVT_LISTBOX, &ManageBookmarksDlg::OnSelection, this, ID_ALL);
    Bind(wxEVT_LISTBOX, &ManageBookmarksDlg::OnSelection, this, ID_MENU);
}

bool ManageBookmarksDlg::TransferDataToWindow()
{
    auto* all = FindControlOf<FListBox>(ID_ALL);
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    if (!all || !menu)
        return false;
    all->Clear();
    for (auto at = m_set.FirstItem(); at != m_set.End(); ++at) {
        Bookmark item = m_set.GetItem(at);
        if (item.IsValid())
            all->AppendWithData(item.GetName(), item.GetUid());
    }
    if (all->GetCount() > 0)
        all->SetSelection(0);
    menu->Clear();
    for (uint32_t uid : m_menu)
        menu->AppendWithData(m_set.GetNameByUid(uid), uid);
    // The empty last row with uid 0 is no entry but the place to insert behind the last one. It is
    // selected at first, so Add appends. The other methods subtract 1 from the row count to leave
    // it out.
    menu->AppendWithData(std::string(), 0);
    menu->SetSelection(int(menu->GetCount()) - 1);
    UpdateButtons();
    return true;
}

bool ManageBookmarksDlg::TransferDataFromWindow()
{
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    if (!menu)
        return false;
    // The menu list is copied back only here, on OK, whereas edits and deletions of bookmarks
    // change m_set at once.
    m_menu.clear();
    for (int n = 0; n + 1 < int(menu->GetCount()); ++n)
        m_menu.push_back(uint32_t(menu->GetItemDataAt(n)));
    return true;
}

void ManageBookmarksDlg::UpdateButtons()
{
    auto* all = FindControlOf<FListBox>(ID_ALL);
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    if (!all || !menu)
        return;
    // Here m is the number of real entries, so a selection s equal to m is the empty row. With
    // three entries, row 0 can only move down, row 2 only up, and row 3 can be neither moved nor
    // removed. Add needs a free place in the menu and a bookmark that is not listed yet.
    const int n = int(all->GetCount());
    const int m = int(menu->GetCount()) - 1;
    const int s = menu->GetSelection();
    const uint32_t chosen = uint32_t(all->GetSelectedItemData());
    bool listed = false;
    for (int i = 0; i < m; ++i)
        listed = listed || uint32_t(menu->GetItemDataAt(i)) == chosen;
    EnableControl(ID_EDIT, n > 0);
    EnableControlKeepFocus(ID_DELETE, n > 0, wxID_OK);
    EnableControlKeepFocus(ID_ADD, n > 0 && m <= BookmarkMgrX::kMaxMenu - 1 && !listed, ID_ALL);
    EnableControlKeepFocus(ID_REMOVE, s >= 0 && s < m, ID_ALL);
    EnableControlKeepFocus(ID_UP, s > 0 && s < m, ID_MENU);
    EnableControlKeepFocus(ID_DOWN, s >= 0 && s < m - 1, ID_MENU);
}

void ManageBookmarksDlg::OnSelection(wxCommandEvent& event)
{
    // Lets other handlers of the selection event run as well.
    event.Skip();
    UpdateButtons();
}

void ManageBookmarksDlg::OnEdit(wxCommandEvent&)
{
    auto* all = FindControlOf<FListBox>(ID_ALL);
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    const int selected = all ? all->GetSelection() : -1;
    if (selected < 0 || !menu)
        return;
    const uint32_t uid = uint32_t(all->GetItemDataAt(selected));
    // The dialog writes into m_set directly. That is the copy made by Manage, so cancelling the
    // outer dialog still discards the edit.
    BookmarkDlg dialog(this, true, m_set, m_set.GetItemByUid(uid));
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    // The name is read again from the set because the dialog may have changed it, and both lists
    // have to show the new one.
    const wxString name = AnsiToWx(m_set.GetNameByUid(uid));
    all->SetString(unsigned(selected), name);
    const int entry = bookmarks::RowOf(*menu, uid);
    if (entry >= 0)
        menu->SetString(unsigned(entry), name);
}

void ManageBookmarksDlg::OnDelete(wxCommandEvent&)
{
    auto* all = FindControlOf<FListBox>(ID_ALL);
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    const int selected = all ? all->GetSelection() : -1;
    if (selected < 0 || !menu)
        return;
    // The uid has to be read before the row is deleted, because the row's data goes with it.
    const uint32_t uid = uint32_t(all->GetItemDataAt(selected));
    all->DeleteItem(selected);
    Bookmark item = m_set.GetItemByUid(uid);
    item.Remove();
    // The menu row goes too, so that OK does not hand back the uid of a deleted bookmark.
    const int entry = bookmarks::RowOf(*menu, uid);
    if (entry >= 0)
        menu->DeleteItem(entry);
    UpdateButtons();
}

void ManageBookmarksDlg::OnAddToMenu(wxCommandEvent&)
{
    auto* all = FindControlOf<FListBox>(ID_ALL);
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    if (!all || !menu || all->GetSelection() < 0 || int(menu->GetCount()) - 1 >= BookmarkMgrX::kMaxMenu)
        return;
    const uint32_t uid = uint32_t(all->GetSelectedItemData());
    // A bookmark appears at most once in the menu list; RowOf finds just the first row of a uid,
    // and the other methods rely on that.
    if (bookmarks::RowOf(*menu, uid) >= 0)
        return;
    // The new entry goes before the selected row, and the selection then moves on by one to stay
    // on that same row. With A, B and the empty row 2 selected, C is inserted at 2 and row 3 is
    // selected, so further additions follow in order.
    int at = menu->GetSelection();
    if (at < 0)
        at = int(menu->GetCount()) - 1;
    menu->Insert(AnsiToWx(m_set.GetNameByUid(uid)), unsigned(at), reinterpret_cast<void*>(ItemValue(uid)));
    menu->SetSelection(at + 1);
    UpdateButtons();
}

void ManageBookmarksDlg::OnRemoveFromMenu(wxCommandEvent&)
{
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    const int selected = menu ? menu->GetSelection() : -1;
    if (selected >= 0 && selected < int(menu->GetCount()) - 1)
        menu->DeleteItem(selected);
    UpdateButtons();
}

// Moves the selected entry by step rows. The empty last row can neither be moved nor passed, and a
// move beyond either end does nothing.
void ManageBookmarksDlg::MoveEntry(int step)
{
    auto* menu = FindControlOf<FListBox>(ID_MENU);
    const int selected = menu ? menu->GetSelection() : -1;
    const int entries = menu ? int(menu->GetCount()) - 1 : 0;
    const int target = selected + step;
    if (selected < 0 || selected >= entries || target < 0 || target >= entries)
        return;
    // Holds back repainting until the method returns, so the removal and the insertion show as one
    // change.
    wxWindowUpdateLocker frozen(menu);
    const wxString text = menu->GetString(unsigned(selected));
    const ItemValue uid = menu->GetItemDataAt(selected);
    menu->Delete(unsigned(selected));
    // The target index is right in both directions although a row has just been removed. Moving A
    // down in A, B, C leaves B, C, and inserting at 1 gives B, A, C; moving C up leaves A, B, and
    // inserting at 1 gives A, C, B.
    menu->Insert(text, unsigned(target), reinterpret_cast<void*>(uid));
    menu->SetSelection(target);
    UpdateButtons();
}

// ---- JumpToBookmarkDlg ----------------------------------------------------------------------

JumpToBookmarkDlg::JumpToBookmarkDlg(Bookmarks& set) : FDialog(nullptr, "DLG_JUMPTOBOOKMARK", bookmarks::kJumpHelp)
{
    if (auto* list = FindControlOf<FListBox>(ID_LIST)) {
        for (auto at = set.FirstItem(); at != set.End(); ++at) {
            Bookmark item = set.GetItem(at);
            if (item.IsValid())
                list->AppendWithData(item.GetName(), item.GetUid());
        }
        // Selecting the first row lets OK work without a click in the list.
        if (list->GetCount() > 0)
            list->SetSelection(0);
    }
    Bind(wxEVT_LISTBOX_DCLICK, &JumpToBookmarkDlg::OnDoubleClick, this, ID_LIST);
}

bool JumpToBookmarkDlg::TransferDataFromWindow()
{
    auto* list = FindControlOf<FListBox>(ID_LIST);
    // No selection gives 0, which Jump treats as nothing chosen.
    m_selected = list && list->GetSelection() >= 0 ? uint32_t(list->GetSelectedItemData()) : 0;
    return true;
}

void JumpToBookmarkDlg::OnDoubleClick(wxCommandEvent&)
{
    // EndModal closes the dialog without transferring any data, so the checks and the transfer are
    // run here first. Without them m_selected would not hold the clicked row's uid.
    if (Validate() && TransferDataFromWindow())
        EndModal(ID_RESULT_OK);
}
