/*
 * Keeps a short list of favourite folders and turns it into menu items, status texts and targets
 * for the copy and move commands. CopyMenuMgrX owns the list: it reads the settings section when
 * built, and each change that alters the list rewrites the section and raises a generation number.
 * FillMenu compares that number with the one noted for a menu to decide whether the items must be
 * redone. The manage panel edits its own copy and gives it back through SaveControls and
 * SetFolders, while AllFoldersDlg supplies a target outside the list. Both the manager and the
 * panel drop deleted folders when the folder manager sends a notice.
 */
#include "browser/FolderMenus.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"

#include <algorithm>
#include <cstring>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace foldermenus {

constexpr const char* kSection = "FolderMenu";
constexpr uint32_t kCopyText = 10355;
constexpr uint32_t kMoveText = 10356;
constexpr uint32_t kNoFavourite = 10988;
constexpr uint32_t kMoveTitle = 11069;
constexpr uint32_t kCopyTitle = 11070;
constexpr uint32_t kSameFolder = 13847;
constexpr uint32_t kNoFolder = 13848;
constexpr int kAllFoldersHelp = 20269;
constexpr int kManageHelp = 20270;
constexpr int kPanelHelp = 20271;
// What a probe of the other-folder commands answers: no folder has it.
constexpr FolderId kProbeMarker = 0xFFFFFFFF;

GModuleStatics<CopyMenuMgrX> g_manager;
// Holds no pointer to the manager; its methods go through CopyMenuMgrX::Get at each call.
CopyMenuMenuMgr g_menus;

// The lambda puts off Get until a page is asked for, so registering at static initialisation reads
// no settings.
const ConfigPageRegistrar g_page{configrow::FOLDER_MENU, [](ConfigPageContext&) -> OptionsPanel* {
                                     return CopyMenuMgrX::Get().CreateOptionsPanel();
                                 }};

// Sorts an id into the two blocks of nine: 20195 gives copy and index 0, 20206 gives move and
// index 2, 20213 is past both. The copy block ends right where the move block starts (20195 + 9 =
// 20204), so kMaxFolders cannot grow without moving kMoveFirst. On false, move and index are left
// as they were.
bool IsFavouriteId(int id, bool& move, int& index)
{
    if (id >= CopyMenuMgrX::kCopyFirst && id < CopyMenuMgrX::kCopyFirst + CopyMenuMgrX::kMaxFolders) {
        move = false;
        index = id - CopyMenuMgrX::kCopyFirst;
        return true;
    }
    if (id >= CopyMenuMgrX::kMoveFirst && id < CopyMenuMgrX::kMoveFirst + CopyMenuMgrX::kMaxFolders) {
        move = true;
        index = id - CopyMenuMgrX::kMoveFirst;
        return true;
    }
    return false;
}

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

} // namespace foldermenus

// ---- CopyMenuMgrX -----------------------------------------------------------------------------

CopyMenuMgrX::CopyMenuMgrX() { Load(); }

CopyMenuMgrX& CopyMenuMgrX::Get() { return *foldermenus::g_manager.Get(); }

void CopyMenuMgrX::Forget() { foldermenus::g_manager.Destroy(); }

// The keys are taken in the order of the file, whatever their names; keys that name
// no folder are skipped.
void CopyMenuMgrX::Load()
{
    m_folders.clear();
    char names[180] = {};
    // A null key asks for the names of the keys, which come back one after another, each with its
    // own terminator; nine names like Menu1 take 54 of the 180 bytes.
    const size_t length = ReadIniSection(foldermenus::kSection, nullptr, "", names, sizeof names);
    FolderMgrX* manager = GetFolderMgr();
    // The limit counts folders accepted, not keys read, so a skipped key does not use up one of
    // the nine places.
    for (size_t at = 0; at < length && names[at] && int(m_folders.size()) < kMaxFolders;) {
        const std::string key(names + at);
        // One more than the name's length, to step over its terminator.
        at += key.size() + 1;
        char value[260] = {};
        ReadIniSection(foldermenus::kSection, key.c_str(), "", value, sizeof value);
        // Without a folder manager the id stays 0, which also keeps the next test from using the
        // null pointer; the list then ends up empty.
        const FolderId folder = manager ? manager->FindFolder(value) : 0;
        if (folder && manager->FolderExists(folder))
            m_folders.push_back(folder);
    }
    // Raised even when the same folders come back, so each menu is redone at its next FillMenu.
    ++m_generation;
}

void CopyMenuMgrX::WriteSection()
{
    // Cleared first because the keys are renumbered from Menu1: going from five folders to three
    // would otherwise leave Menu4 and Menu5 behind, and Load would take them in again.
    ClearIniSection(foldermenus::kSection);
    for (size_t n = 0; n < m_folders.size(); ++n)
        SetIniString(foldermenus::kSection, Format("Menu%d", int(n + 1)), FormatHex8(m_folders[n]));
}

void CopyMenuMgrX::SetFolders(const std::vector<FolderId>& folders)
{
    // Folders past the ninth are cut off before the comparison, so a longer list whose first nine
    // equal the present one counts as unchanged.
    std::vector<FolderId> list(folders.begin(), folders.begin() + std::min<size_t>(folders.size(), kMaxFolders));
    if (list == m_folders)
        return;
    m_folders = std::move(list);
    WriteSection();
    ++m_generation;
    MarkParamModified(PRM_Notify_MenusAndToolbars);
}

// Folders created, deleted or renamed: a favourite whose folder is gone leaves the
// settings; a rename shows in the next menu built.
void CopyMenuMgrX::OnDocChange(int32_t hint, int32_t, intptr_t)
{
    if (hint != 1 && hint != FMH_FolderListChanged && hint != FMH_NodeChanged)
        return;
    // With no manager nothing can be checked, and the list is kept rather than emptied.
    FolderMgrX* manager = GetFolderMgr();
    if (!manager)
        return;
    std::vector<FolderId> kept;
    for (FolderId folder : m_folders)
        if (manager->FolderExists(folder))
            kept.push_back(folder);
    // The kept folders are a filtered copy in the same order, so equal sizes mean equal lists.
    if (kept.size() == m_folders.size())
        return;
    m_folders = std::move(kept);
    WriteSection();
    // Reads back the section just written; this also raises the generation, which makes FillMenu
    // rebuild menus that still show the lost folder.
    Load();
}

FolderId CopyMenuMgrX::FolderForCommand(int id, FolderId current, bool probe)
{
    if (id == kCopyOther || id == kMoveOther) {
        FolderMgrX* manager = GetFolderMgr();
        // With a single folder there is no other one to copy or move to.
        if (!manager || manager->GetFolderCount() <= 1)
            return 0;
        // Answered before the dialog is made, so a probe opens no window. The marker stands for no
        // real folder: with probe set, test the result for non-zero and do not use it as an id.
        if (probe)
            return foldermenus::kProbeMarker;
        AllFoldersDlg dialog(foldermenus::MainWindow(), id == kMoveOther, current);
        return dialog.RunModal() == ID_RESULT_OK ? dialog.GetChosen() : 0;
    }
    bool move = false;
    int index = 0;
    // An id in the block may lie past the end of the list: with three favourites, 20198 is index 3
    // and gives 0.
    if (!foldermenus::IsFavouriteId(id, move, index) || index >= int(m_folders.size()))
        return 0;
    return m_folders[size_t(index)] != current ? m_folders[size_t(index)] : 0;
}

void CopyMenuMgrX::EditMenu(wxWindow* parent, FolderId folder)
{
    // The result of ShowModal is not needed, since the dialog saves and commits in its own
    // TransferDataFromWindow.
    ManageFolderMenuDlg dialog(parent, *this, folder);
    dialog.ShowModal();
}

// The caller gets a newly allocated panel. Folder 0 means that no row of the tree is selected
// beforehand.
OptionsPanel* CopyMenuMgrX::CreateOptionsPanel() { return new ManageFolderMenuPanel(*this, 0, true); }

std::string CopyMenuMgrX::MenuText(int n) const
{
    // A number outside the list is allowed and gives an empty path: with two favourites, n = 3
    // returns "&3 ".
    const FolderId folder = n >= 1 && n <= int(m_folders.size()) ? m_folders[size_t(n - 1)] : 0;
    FolderMgrX* manager = GetFolderMgr();
    const std::string path = folder && manager ? manager->GetFolderPath(folder) : std::string();
    return Format("&%d %.400s", n, EscapeAmpersands(path).c_str());
}

bool CopyMenuMgrX::CommandText(int id, std::string& text) const
{
    bool move = false;
    int index = 0;
    // An id inside the block succeeds even when no favourite stands at its index; the text then
    // carries the no-favourite wording in place of a path.
    if (!foldermenus::IsFavouriteId(id, move, index))
        return false;
    FolderMgrX* manager = GetFolderMgr();
    std::string path;
    if (index < int(m_folders.size()) && manager)
        path = manager->GetFolderPath(m_folders[size_t(index)]);
    else
        path = Resources::GetString(foldermenus::kNoFavourite);
    text = FormatMsg(move ? foldermenus::kMoveText : foldermenus::kCopyText, path.c_str(), path.c_str());
    return true;
}

// A filled menu holds the favourites, a separator and the other-folder item; with an empty list
// the other-folder item stands alone. Three favourites therefore make five items, an empty list
// one.
void CopyMenuMgrX::FillMenu(wxMenu* menu)
{
    const size_t items = menu ? menu->GetMenuItemCount() : 0;
    if (items == 0)
        return;
    // A menu freed and another made at its address must not pass for filled: the item
    // count has to match the generation's list too.
    const size_t expected = m_folders.empty() ? 1 : m_folders.size() + 2;
    auto known = m_menuGenerations.find(menu);
    if (known != m_menuGenerations.end() && known->second == m_generation && items == expected)
        return;
    m_menuGenerations[menu] = m_generation;
    // Copy and move menus have the same shape, so the last item alone tells which block of ids to
    // use.
    wxMenuItem* last = GetMenuItemAt(menu, items - 1);
    const bool move = last && last->GetId() == kMoveOther;
    const int first = move ? kMoveFirst : kCopyFirst;
    // Takes off the separator and the last item: five items mean three favourites, a single item
    // means none.
    const size_t favourites = items >= 2 ? items - 2 : 0;
    const size_t count = m_folders.size();
    // Ids depend on position alone, so with an unchanged number of favourites new labels are
    // enough.
    if (favourites == count) {
        for (size_t n = 0; n < count; ++n)
            if (wxMenuItem* item = GetMenuItemAt(menu, n))
                item->SetItemLabel(AnsiToWx(MenuText(int(n + 1))));
        return;
    }
    // Position 0 each time, because the remaining items move up after a removal. One more than the
    // favourites takes the separator as well: three favourites mean four removals. With none the
    // loop must not run, or it would destroy the other-folder item.
    for (size_t n = 0; favourites > 0 && n < favourites + 1; ++n)
        if (wxMenuItem* item = GetMenuItemAt(menu, 0))
            menu->Destroy(item);
    for (size_t n = 0; n < count; ++n) {
        // The id follows the position, as FolderForCommand expects: the third item of a move menu
        // gets 20204 + 2 = 20206.
        const int id = first + int(n);
        menu->Insert(n, id, AnsiToWx(MenuText(int(n + 1))), AnsiToWx(::GetCommandText(id, false)));
    }
    // Position count is right behind the last favourite and before the other-folder item, which
    // the insertions have pushed down.
    if (count != 0)
        menu->InsertSeparator(count);
}

// ---- the dynamic menus ------------------------------------------------------------------------

CopyMenuMenuMgr::CopyMenuMenuMgr() : DynamicMenuMgr(CopyMenuMgrX::kCopyOther, true) {}

bool CopyMenuMenuMgr::IsManagedMenu(wxMenu* menu) const
{
    const size_t count = menu ? menu->GetMenuItemCount() : 0;
    if (count == 0)
        return false;
    // The menu is known by its last item, so nothing may be appended behind the other-folder item;
    // FillMenu reads the same mark.
    wxMenuItem* last = GetMenuItemAt(menu, count - 1);
    return last && (last->GetId() == CopyMenuMgrX::kCopyOther || last->GetId() == CopyMenuMgrX::kMoveOther);
}

void CopyMenuMenuMgr::FillMenu(wxMenu* menu) { CopyMenuMgrX::Get().FillMenu(menu); }

bool CopyMenuMenuMgr::GetCommandText(int id, std::string& text) const
{
    bool move = false;
    int index = 0;
    // CommandText makes the same test, but asking first spares calling Get, which would load the
    // manager, for ids of other menus.
    if (!foldermenus::IsFavouriteId(id, move, index))
        return false;
    return CopyMenuMgrX::Get().CommandText(id, text);
}

// ---- AllFoldersDlg ----------------------------------------------------------------------------

AllFoldersDlg::AllFoldersDlg(wxWindow* parent, bool move, FolderId current)
    : FDialog(parent, "DLG_ARTICLECOPYALLFOLDERS", foldermenus::kAllFoldersHelp), m_current(current)
{
    SetTitle(AnsiToWx(Resources::GetString(move ? foldermenus::kMoveTitle : foldermenus::kCopyTitle)));
    FolderMgrX* manager = GetFolderMgr();
    // The setting holds the id in hexadecimal, as TransferDataFromWindow stored it after an
    // earlier choice.
    FolderId last = manager ? manager->FindFolder(GetParamString(PRM_Groups_LastFolderSelection)) : 0;
    // The current folder would be refused on OK, so it is not offered as the starting selection.
    if (last == current)
        last = 0;
    m_list = FolderList::InitFromDialog(this, this, ID_FOLDER, last, true, false, false, true);
    Bind(wxEVT_BUTTON, &AllFoldersDlg::OnBrowse, this, ID_BROWSE);
    Bind(wxEVT_BUTTON, &AllFoldersDlg::OnNew, this, ID_NEW);
    Bind(wxEVT_BUTTON, &AllFoldersDlg::OnEditMenu, this, ID_MENU);
}

// No folder, or the folder the messages are in: the dialog says so and stays open.
bool AllFoldersDlg::TransferDataFromWindow()
{
    const FolderId chosen = m_list ? m_list->GetFolder() : 0;
    if (!chosen) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, foldermenus::kNoFolder);
        return false;
    }
    if (chosen == m_current) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, foldermenus::kSameFolder);
        return false;
    }
    // Set after both tests, so GetChosen stays 0 as long as each choice has been refused.
    m_chosen = chosen;
    SetParamString(PRM_Groups_LastFolderSelection, FormatHex8(chosen));
    return true;
}

void AllFoldersDlg::OnBrowse(wxCommandEvent&)
{
    if (m_list)
        m_list->Browse();
}

void AllFoldersDlg::OnNew(wxCommandEvent&)
{
    if (m_list)
        m_list->NewFolder(this, 0);
}

void AllFoldersDlg::OnEditMenu(wxCommandEvent&)
{
    // The favourites are saved by the manage dialog's own OK, whatever becomes of this dialog
    // afterwards.
    CopyMenuMgrX::Get().EditMenu(this, m_list ? m_list->GetFolder() : 0);
}

// ---- ManageFolderMenuPanel --------------------------------------------------------------------

ManageFolderMenuPanel::ManageFolderMenuPanel(CopyMenuMgrX& manager, FolderId selected, bool optionsPage)
    : OptionsPanel("DLG_ARTICLECOPYMANAGEMENUPANEL", foldermenus::kPanelHelp, int(kTitle), 0),
      m_manager(manager), m_treeFolder(selected), m_optionsPage(optionsPage)
{
    Bind(wxEVT_BUTTON, &ManageFolderMenuPanel::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &ManageFolderMenuPanel::OnRemove, this, ID_REMOVE);
    // Activating a tree row and double-clicking a list row run the same Add and Remove as the
    // buttons, so the checks inside those two must hold without the buttons' enabled state.
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &ManageFolderMenuPanel::OnTreeActivated, this, ID_TREE);
    Bind(wxEVT_LISTBOX_DCLICK, &ManageFolderMenuPanel::OnListDoubleClick, this, ID_LIST);
    Bind(wxEVT_TREE_SEL_CHANGED, &ManageFolderMenuPanel::OnSelectionChanged, this, ID_TREE);
    Bind(wxEVT_LISTBOX, &ManageFolderMenuPanel::OnSelectionChanged, this, ID_LIST);
}

FListBox* ManageFolderMenuPanel::List() const { return FindControlOf<FListBox>(ID_LIST); }

FolderTreeCtrl* ManageFolderMenuPanel::Tree() const { return FindControlOf<FolderTreeCtrl>(ID_TREE); }

// A working copy: edits stay in the panel until SaveControls, so leaving without saving does not
// touch the manager's list.
void ManageFolderMenuPanel::LoadControls() { m_folders = m_manager.GetFolders(); }

void ManageFolderMenuPanel::OnWindowCreated()
{
    if (m_optionsPage)
        if (FPanel* window = GetWindow())
            window->AddGroupBox(kTitle);
    FolderTreeCtrl::InitFromDialog(GetWindow(), ID_TREE, false, nullptr, 0);
}

void ManageFolderMenuPanel::OnClosing() {}

void ManageFolderMenuPanel::UpdateControls()
{
    // The tree comes first because Fill ends in UpdateButtons, which reads the tree's selected
    // folder.
    if (FolderTreeCtrl* tree = Tree())
        if (m_treeFolder)
            tree->SelectFolder(m_treeFolder);
    Fill();
}

// Rebuilds the rows so that row n shows m_folders[n] and carries its id as item data. Add and
// Remove use row numbers as indexes into m_folders and depend on this match.
void ManageFolderMenuPanel::Fill()
{
    FListBox* list = List();
    if (!list)
        return;
    FolderMgrX* manager = GetFolderMgr();
    list->Clear();
    for (FolderId folder : m_folders)
        list->AppendWithData(manager ? manager->GetFolderPath(folder) : std::string(), ItemValue(folder));
    // Add inserts before the selected row; this empty row is what lets a folder go behind the last
    // favourite.
    list->AppendWithData(std::string(), 0);
    // A remembered folder that is no longer listed gives -1, and the selection falls back to the
    // empty row.
    const int row = m_listFolder ? list->FindItemData(ItemValue(m_listFolder)) : -1;
    list->SetSelection(row >= 0 ? row : int(list->GetCount()) - 1);
    UpdateButtons();
}

void ManageFolderMenuPanel::Add()
{
    FListBox* list = List();
    FolderTreeCtrl* tree = Tree();
    // The extra one is the empty row: ten rows are nine favourites.
    if (!list || !tree || int(list->GetCount()) >= CopyMenuMgrX::kMaxFolders + 1)
        return;
    const FolderId folder = tree->GetSelectedFolder();
    if (!folder)
        return;
    if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) {
        wxBell();
        return;
    }
    // No selection counts as the empty row, so the folder goes to the end.
    int selected = list->GetSelection();
    if (selected < 0)
        selected = int(list->GetCount()) - 1;
    FolderMgrX* manager = GetFolderMgr();
    list->Insert(AnsiToWx(manager ? manager->GetFolderPath(folder) : std::string()), unsigned(selected),
                 reinterpret_cast<void*>(ItemValue(folder)));
    // Same position as in the list box, to keep rows and indexes matched. With rows A, B and the
    // empty row selected, selected is 2 and the folder lands behind B in both.
    m_folders.insert(m_folders.begin() + std::min<size_t>(size_t(selected), m_folders.size()), folder);
    // The row selected before has moved down by one. Selecting it again makes several additions in
    // a row keep the order in which they were made.
    list->SetSelection(selected + 1);
    SetModified();
    UpdateButtons();
}

void ManageFolderMenuPanel::Remove()
{
    FListBox* list = List();
    if (!list)
        return;
    const int selected = list->GetSelection();
    // The last row is the empty one and has no entry in m_folders.
    if (selected >= 0 && selected < int(list->GetCount()) - 1) {
        const FolderId removed = m_folders[size_t(selected)];
        m_folders.erase(m_folders.begin() + selected);
        list->DeleteItem(selected);
        // Points the tree at the folder just taken out, so that Add can put it back at once.
        if (FolderTreeCtrl* tree = Tree())
            tree->SelectFolder(removed);
        SetModified();
    }
    UpdateButtons();
}

void ManageFolderMenuPanel::UpdateButtons()
{
    FListBox* list = List();
    FolderTreeCtrl* tree = Tree();
    if (!list || !tree)
        return;
    const int rows = int(list->GetCount());
    const int selected = list->GetSelection();
    // Mirrors the test in Remove: a favourite must be selected, not the empty last row.
    EnableControl(ID_REMOVE, rows >= 2 && selected >= 0 && selected != rows - 1);
    const FolderId folder = tree->GetSelectedFolder();
    // Mirrors the refusals in Add: a full list, no folder selected or a folder already listed.
    EnableControl(ID_ADD, rows < CopyMenuMgrX::kMaxFolders + 1 && tree->GetCount() > 0 && folder &&
                              std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end());
}

void ManageFolderMenuPanel::OnSelectionChanged(wxEvent& event)
{
    // Lets other handlers, the control's own included, see the event too.
    event.Skip();
    UpdateButtons();
}

// There is nothing to refuse; the call notes both selections by folder id, for UpdateControls and
// Fill to restore.
bool ManageFolderMenuPanel::CheckData()
{
    if (FolderTreeCtrl* tree = Tree())
        m_treeFolder = tree->GetSelectedFolder();
    if (FListBox* list = List()) {
        const int selected = list->GetSelection();
        m_listFolder = selected >= 0 ? FolderId(list->GetItemDataAt(selected)) : 0;
    }
    return true;
}

void ManageFolderMenuPanel::SaveControls() { m_manager.SetFolders(m_folders); }

void ManageFolderMenuPanel::OnDocChange(int32_t hint, int32_t, intptr_t)
{
    if (hint != 1 && hint != FMH_FolderListChanged && hint != FMH_NodeChanged)
        return;
    FolderMgrX* manager = GetFolderMgr();
    // Done before the test for a window, so that SaveControls does not hand deleted folders back
    // to the manager even if the controls do not exist.
    if (manager)
        m_folders.erase(std::remove_if(m_folders.begin(), m_folders.end(),
                                       [manager](FolderId f) { return !manager->FolderExists(f); }),
                        m_folders.end());
    FListBox* list = List();
    if (!GetWindow() || !list)
        return;
    wxWindowUpdateLocker frozen(list);
    const int selected = list->GetSelection();
    // Remembered by folder, not by row, since rows above it may disappear: a folder selected in
    // row 3 is found again in row 2 when one before it is gone.
    m_listFolder = selected >= 0 ? FolderId(list->GetItemDataAt(selected)) : 0;
    Fill();
}

// ---- ManageFolderMenuDlg ----------------------------------------------------------------------

ManageFolderMenuDlg::ManageFolderMenuDlg(wxWindow* parent, CopyMenuMgrX& manager, FolderId selected)
    : BasicOptionsDlg(parent, "DLG_ARTICLECOPYMANAGEMENU", foldermenus::kManageHelp,
                      new ManageFolderMenuPanel(manager, selected, false)),
      m_panel(static_cast<ManageFolderMenuPanel*>(GetCurrentPage()))
{
}

bool ManageFolderMenuDlg::TransferDataFromWindow()
{
    // The base goes first: if it refuses the data, nothing is committed and the dialog stays open.
    if (!BasicOptionsDlg::TransferDataFromWindow())
        return false;
    CommitParams();
    return true;
}
