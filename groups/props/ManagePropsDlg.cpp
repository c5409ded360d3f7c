/*
 * Lists folders with their property overrides and lets the user edit them, assign schemes and drop
 * overrides for several at once. The dialog works on its own copy of the scheme dialog's rows, and
 * each list item carries an index into that copy, so sorting moves items but leaves the rows in
 * place. An action collects the selected items, changes their rows, rewrites the cells and sorts
 * last, because sorting renumbers the items. OK hands the rows back to the scheme dialog. Editing
 * goes through a runner that merges the chosen rows into one record for the property pages and
 * later spreads the result over them.
 */
#include "groups/props/ManagePropsDlg.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "groups/props/SchemesDlg.h"
#include "settings/Params.h"
#include "store/FolderIcons.h"
#include "store/FolderMgr.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/resources/XmlHandlers.h"
#include "ui/store/SchemeComboBox.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>

namespace manageprops {

constexpr uint32_t kMsgNone = 12410;
constexpr uint32_t kMsgTitleOne = 11936;
constexpr uint32_t kMsgTitleSeveral = 10418;
constexpr uint32_t kMsgRemoveAll = 13490;
constexpr uint32_t kMsgRemoveRedundant = 13491;
constexpr int kTipRowsChanged = 13504;
constexpr const char* kTipLayout = "DLG_MANAGEFOLDERPROPSTIP";
// The images of override states 1, 2 and 3, in that order.
constexpr const char* kOverrideImages[] = {"BITMAP_OVERRIDEUX", "BITMAP_OVERRIDEUU", "BITMAP_OVERRIDEXU"};

const EnumItem kSortItems[] = {
    {ManagePropsDlg::SORT_FOLDER, 13506}, {ManagePropsDlg::SORT_FOLDER_DOWN, 13507},
    {ManagePropsDlg::SORT_STATE, 13508},  {ManagePropsDlg::SORT_STATE_DOWN, 13509},
    {ManagePropsDlg::SORT_SCHEME, 13510}, {ManagePropsDlg::SORT_SCHEME_DOWN, 13511},
    {ManagePropsDlg::SORT_ICON, 13512},   {ManagePropsDlg::SORT_ICON_DOWN, 13513},
};
EnumChoiceXmlRegistrar<ManagePropsDlg::SORT> g_sortChoice("EnumChoiceManagePropsSort", MakeEnumTable(kSortItems));

using SortChoice = EnumChoice<ManagePropsDlg::SORT>;

enum class Key { Folder, Scheme, State, Icon };

// Text keys ignore case. The states are small numbers, so subtracting them gives the order without
// overflow.
int CompareKey(Key key, const ManagePropsDlg::SortKeys& a, const ManagePropsDlg::SortKeys& b)
{
    switch (key) {
    case Key::Folder: return StrICmp(a.folder.c_str(), b.folder.c_str());
    case Key::Scheme: return StrICmp(a.scheme.c_str(), b.scheme.c_str());
    case Key::Icon: return StrICmp(a.icon.c_str(), b.icon.c_str());
    case Key::State: return a.state - b.state;
    }
    return 0;
}

// The keys of each order in turn, by sort value halved (the low bit is the direction).
constexpr Key kKeyOrders[4][4] = {{Key::Folder, Key::Scheme, Key::State, Key::Icon},
                                  {Key::State, Key::Folder, Key::Scheme, Key::Icon},
                                  {Key::Scheme, Key::Folder, Key::State, Key::Icon},
                                  {Key::Icon, Key::Folder, Key::Scheme, Key::State}};

// The ascending order a column click sorts by, by column.
constexpr ManagePropsDlg::SORT kColumnSorts[] = {ManagePropsDlg::SORT_STATE, ManagePropsDlg::SORT_FOLDER,
                                                ManagePropsDlg::SORT_ICON, ManagePropsDlg::SORT_SCHEME};

// With no folder manager the answer is false, and callers then treat the folder like one that does
// not train.
bool IsUserFolder(FolderId id)
{
    FolderMgrX* folders = GetFolderMgr();
    return folders && folders->IsUserFolder(id);
}

// Lives on the stack of Sort(), which is enough because the list calls the comparison just while
// SortItems() runs.
struct SortContext {
    ManagePropsDlg::SORT sort;
    const std::vector<ManagePropsDlg::SortKeys>* keys;
};

// The list passes the item data of two items. Those are row indexes, and the keys are stored in
// row order, so they index the key vector directly.
int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr context)
{
    const auto& c = *reinterpret_cast<const SortContext*>(context);
    return ManagePropsDlg::Compare(c.sort, (*c.keys)[size_t(first)], (*c.keys)[size_t(second)]);
}

// The folder manager: registered for the scheme dialog's Manage Folders button.
bool RunManageFolders(SchemesDlg& schemes)
{
    ManagePropsDlg dialog(schemes);
    return dialog.RunModal() == wxID_OK;
}

// Initialising this constant performs the registration as a side effect; its value has no use of
// its own.
const bool g_registered = (SchemesDlg::SetManageFolders(&RunManageFolders), true);

} // namespace manageprops

// ---- ManagePropsDlg

int ManagePropsDlg::Compare(SORT sort, const SortKeys& a, const SortKeys& b)
{
    int result = 0;
    // Bits 1 and 2 of the sort value choose the key order. Sort value 5 gives 5 >> 1 = 2, the
    // order that starts with the scheme, and its low bit makes it descending. Later keys count
    // just when the earlier ones are equal.
    for (manageprops::Key key : manageprops::kKeyOrders[(sort >> 1) & 3]) {
        result = manageprops::CompareKey(key, a, b);
        if (result)
            break;
    }
    // The final result is negated, so a descending order reverses the tie-breaking keys too and is
    // the exact mirror of the ascending one.
    return (sort & 1) ? -result : result;
}

// Guards the conversion of a stored or selected number: values outside 0 to 7 fall back to folder
// order instead of becoming an invalid enumerator.
ManagePropsDlg::SORT ManagePropsDlg::SortFromParam(int value)
{
    return value >= 0 && value <= 7 ? SORT(value) : SORT_FOLDER;
}

ManagePropsDlg::ManagePropsDlg(SchemesDlg& schemes)
    : FDialog(&schemes, "DLG_MANAGEFOLDERPROPS", HELP_ID), m_schemes(schemes), m_rows(schemes.Rows()),
      m_sort(SortFromParam(GetParamInt(PRM_View_ManagePropsSort)))
{
    m_list = FindControlOf<FListCtrl>(ID_LIST);
    if (m_list) {
        m_list->SetStretchColumn(COL_FOLDER);
        wxBitmap first = LoadResourceBitmap(manageprops::kOverrideImages[0]);
        // The first image sets the size of the whole image list; 16 by 16 stands in when it cannot
        // be loaded.
        const wxSize size = first.IsOk() ? first.GetSize() : wxSize(16, 16);
        // A bitmap the archive lacks leaves its place empty.
        wxImage blank(size);
        // The alpha channel has one byte per pixel, and zeroing it makes the blank image fully
        // transparent.
        blank.InitAlpha();
        memset(blank.GetAlpha(), 0, size_t(size.x) * size_t(size.y));
        m_images = new wxImageList(size.x, size.y, false, 3);
        // The position in the list matters: state n is drawn with image n - 1. Skipping an image
        // that failed to load would shift the later ones to the wrong states.
        for (const char* name : manageprops::kOverrideImages) {
            wxBitmap bitmap = LoadResourceBitmap(name);
            m_images->Add(bitmap.IsOk() ? bitmap : wxBitmap(blank));
        }
        // Hands ownership of the image list to the control, so the dialog must not delete
        // m_images.
        m_list->AssignImageList(m_images, wxIMAGE_LIST_SMALL);
    }

    Bind(
        wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); }, ID_LIST);
    Bind(
        wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); }, ID_LIST);
    Bind(
        wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); }, ID_LIST);
    Bind(wxEVT_LIST_COL_CLICK, &ManagePropsDlg::OnColumnClick, this, ID_LIST);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, ID_EDIT);
    Bind(wxEVT_BUTTON, &ManagePropsDlg::OnAssign, this, ID_ASSIGN);
    Bind(wxEVT_BUTTON, &ManagePropsDlg::OnSelectAll, this, ID_SELECT_ALL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(true); }, ID_REMOVE_ALL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(false); }, ID_REMOVE_REDUNDANT);
    Bind(wxEVT_CHOICE, &ManagePropsDlg::OnSortChoice, this, ID_SORT);
    Bind(wxEVT_MENU, &ManagePropsDlg::OnShowTip, this, CMD_SHOW_TIP);
    Bind(wxEVT_BUTTON, &ManagePropsDlg::OnOk, this, wxID_OK);
}

ManagePropsDlg::~ManagePropsDlg() = default;

void ManagePropsDlg::PositionDialog()
{
    RestorePlacementFrom(PRM_View_ManagePropsPosition);
}

// Saves the position, sort order, selection and focus without asking how the dialog ended, so they
// are kept after a cancel as well.
void ManagePropsDlg::OnHidden()
{
    StorePlacementIn(PRM_View_ManagePropsPosition);
    SetParamInt(PRM_View_ManagePropsSort, int32_t(m_sort));

    // The selection and the focus are offered again at the next opening.
    std::vector<FolderId> selected = SelectedFolders();
    m_schemes.ManagedSelection() = std::set<FolderId>(selected.begin(), selected.end());
    long focused = m_list ? m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) : -1;
    // Falls back from the focused folder to the first selected one and then to 0, which
    // TransferDataToWindow() takes as nothing remembered.
    m_schemes.ManagedFocus() = focused >= 0 ? RowOfItem(focused).folder : selected.empty() ? 0 : selected.front();
}

// Needs an existing list and a valid item. The reference points into m_rows and stays good through
// a sort, whereas the item number does not.
FolderPropsRow& ManagePropsDlg::RowOfItem(long item) { return m_rows[size_t(m_list->GetItemData(item))]; }

// Builds the texts used both for the cells and for sorting, so the order on screen agrees with
// what the user reads.
ManagePropsDlg::SortKeys ManagePropsDlg::KeysOf(const FolderPropsRow& row) const
{
    SortKeys keys;
    if (FolderMgrX* folders = GetFolderMgr())
        keys.folder = folders->GetFolderPath(row.folder);
    // The name comes from the working copy, so schemes edited but not yet saved appear under their
    // present names. A row without a named scheme gets the "none" text and sorts by it.
    keys.scheme = m_schemes.WorkingCopy().GetSchemeName(row.Scheme());
    if (keys.scheme.empty())
        keys.scheme = Resources::GetString(manageprops::kMsgNone);
    keys.state = row.OverrideState();
    keys.icon = FolderIconPool::Get(row.props.GetIconNumber()).GetName();
    return keys;
}

void ManagePropsDlg::SetCells(long item)
{
    const FolderPropsRow& row = RowOfItem(item);
    const SortKeys keys = KeysOf(row);
    // State 0 has no image, which the list expresses as -1. State 3 uses image 2.
    m_list->SetItemImage(item, keys.state == 0 ? -1 : keys.state - 1);
    m_list->SetItem(item, COL_FOLDER, AnsiToWx(keys.folder));
    m_list->SetItem(item, COL_ICON, AnsiToWx(keys.icon));
    m_list->SetItem(item, COL_SCHEME, AnsiToWx(keys.scheme));
}

// Fills the list, sorts it, then restores the selection and focus left from the last opening.
bool ManagePropsDlg::TransferDataToWindow()
{
    if (!m_list)
        return true;
    m_list->DeleteAllItems();
    bool anyOverride = false;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        long item = m_list->InsertItem(long(i), wxString(), -1);
        // Item and row index are equal at this moment. After the first sort this stored index is
        // the one link from an item to its row.
        m_list->SetItemData(item, long(i));
        SetCells(item);
        anyOverride |= m_rows[i].differs || m_rows[i].same;
    }
    // Sorting comes before the selection is set, so that item 0 below is the first in the
    // displayed order and not the first in m_rows.
    Sort(m_sort);

    const FolderId focus = m_schemes.ManagedFocus();
    if (focus) {
        // Folders are remembered by id and not by position. One that is no longer listed is just
        // not selected, and the sort order may have changed meanwhile.
        const std::set<FolderId>& remembered = m_schemes.ManagedSelection();
        for (long item = 0; item < m_list->GetItemCount(); ++item) {
            const FolderId folder = RowOfItem(item).folder;
            m_list->SelectRow(item, remembered.count(folder) > 0);
            if (folder == focus) {
                m_list->FocusRow(item);
                m_list->EnsureVisible(item);
            }
        }
    } else if (m_list->GetItemCount() > 0) {
        m_list->SelectRow(0, true);
        m_list->FocusRow(0);
    }
    // The tip explains the images; it comes once the dialog is on screen.
    if (anyOverride)
        GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, CMD_SHOW_TIP));
    m_list->StretchColumn();
    UpdateButtons();
    return true;
}

// Sorts the list and brings the sort choice into line with it, since a column click also leads
// here. Item numbers collected before this call are stale afterwards.
void ManagePropsDlg::Sort(SORT sort)
{
    m_sort = sort;
    if (auto* choice = FindControlOf<manageprops::SortChoice>(ID_SORT))
        choice->SelectEnum(sort);
    if (!m_list)
        return;
    // All keys are built once beforehand, because a sort compares each row many times and building
    // a key looks up paths, schemes and icons.
    std::vector<SortKeys> keys;
    keys.reserve(m_rows.size());
    for (const FolderPropsRow& row : m_rows)
        keys.push_back(KeysOf(row));
    // The list forgets its selection and focus when it sorts: they follow the rows.
    std::set<wxUIntPtr> selected;
    // Remembered as row indexes, because item numbers change their meaning during the sort.
    for (long item : SelectedItems())
        selected.insert(m_list->GetItemData(item));
    const long focusedBefore = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // The largest value stands for no focus; no row index can equal it.
    const wxUIntPtr focusedRow = focusedBefore >= 0 ? m_list->GetItemData(focusedBefore) : wxUIntPtr(-1);
    manageprops::SortContext context{sort, &keys};
    m_list->SortItems(&manageprops::CompareItems, reinterpret_cast<wxIntPtr>(&context));
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        const wxUIntPtr row = m_list->GetItemData(item);
        // Items whose selection is already right are left alone, which spares needless changes.
        if (m_list->IsRowSelected(item) != (selected.count(row) > 0))
            m_list->SelectRow(item, selected.count(row) > 0);
        if (row == focusedRow)
            m_list->FocusRow(item);
    }
}

// Gives item numbers in display order, and an empty vector when there is no list. They hold until
// the next sort or refill.
std::vector<long> ManagePropsDlg::SelectedItems() const
{
    std::vector<long> items;
    if (m_list)
        for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
             item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            items.push_back(item);
    return items;
}

std::vector<FolderId> ManagePropsDlg::ListedFolders() const
{
    std::vector<FolderId> folders;
    if (m_list)
        for (long item = 0; item < m_list->GetItemCount(); ++item)
            folders.push_back(m_rows[size_t(m_list->GetItemData(item))].folder);
    return folders;
}

std::vector<FolderId> ManagePropsDlg::SelectedFolders() const
{
    std::vector<FolderId> folders;
    for (long item : SelectedItems())
        folders.push_back(m_rows[size_t(m_list->GetItemData(item))].folder);
    return folders;
}

void ManagePropsDlg::UpdateButtons()
{
    const bool any = !SelectedItems().empty();
    for (int id : {ID_EDIT, ID_ASSIGN, ID_REMOVE_ALL, ID_REMOVE_REDUNDANT})
        EnableControl(id, any);
}

// Edits all selected rows together through the runner and then refreshes their cells.
void ManagePropsDlg::OnEdit()
{
    std::vector<long> items = SelectedItems();
    if (items.empty())
        return;
    // Pointers into m_rows are handed to the runner. They hold because nothing adds or removes
    // rows while the property dialog is up.
    std::vector<FolderPropsRow*> rows;
    for (long item : items)
        rows.push_back(&RowOfItem(item));
    ManageGroupPropsDlgRunner runner(m_schemes.Globals(), rows);
    runner.RunFor(this);
    // What counts is whether the edits were applied, so the result of RunFor() is not used.
    if (!runner.WasApplied())
        return;
    for (long item : items)
        SetCells(item);
    Sort(m_sort);
}

void ManagePropsDlg::OnAssign(wxCommandEvent&)
{
    std::vector<long> items = SelectedItems();
    if (items.empty())
        return;
    // The dialog starts with the scheme of the first selected row, even if the other rows have
    // different ones.
    AssignSchemeDlg dialog(this, m_schemes.WorkingCopy(), RowOfItem(items.front()).Scheme());
    if (dialog.RunModal() != wxID_OK)
        return;
    SchemeAssignment how;
    how.automatic = dialog.GetMode() == AssignSchemeDlg::MODE_AUTOMATIC;
    how.chosen = dialog.GetChosen();
    how.useRules = dialog.GetUseRules();
    // The rules come from the working copy, so changes made in the scheme dialog but not yet saved
    // take part in the assignment.
    how.rules = &m_schemes.WorkingCopy();
    how.defaultNews = m_schemes.DefaultNewsScheme();
    // The defaults as the scheme dialog shows them now, not as stored.
    how.defaultEmail = m_schemes.DefaultChoice(SchemesDlg::ID_DEFAULT_EMAIL);
    how.defaultGeneral = m_schemes.DefaultChoice(SchemesDlg::ID_DEFAULT_GENERAL);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        AssignSchemeToRow(RowOfItem(*item), how);
        SetCells(*item);
    }
    Sort(m_sort);
}

void ManagePropsDlg::OnSelectAll(wxCommandEvent&)
{
    if (!m_list)
        return;
    for (long item = 0; item < m_list->GetItemCount(); ++item)
        m_list->SelectRow(item, true);
    UpdateButtons();
}

// With all set, the rows go back to inheriting everything; otherwise just the redundant overrides
// are dropped. "No" is the default answer, so a stray Enter changes nothing.
void ManagePropsDlg::OnRemove(bool all)
{
    std::vector<long> items = SelectedItems();
    if (items.empty())
        return;
    if (MessageBoxMsg(this, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0,
                      all ? manageprops::kMsgRemoveAll : manageprops::kMsgRemoveRedundant) != wxID_YES)
        return;
    for (long item : items) {
        FolderPropsRow& row = RowOfItem(item);
        if (all)
            row.props.InheritAll();
        else
            row.props.DropRedundantOverrides();
        // Set for every chosen row without comparing before and after; OnOk() uses this flag to
        // decide whether to show its notice.
        row.changed = true;
        // Has to come before SetCells(), which takes the image from the row's override state.
        row.RefreshMarks();
        SetCells(item);
    }
    Sort(m_sort);
}

void ManagePropsDlg::OnSortChoice(wxCommandEvent&)
{
    if (auto* choice = FindControlOf<manageprops::SortChoice>(ID_SORT))
        Sort(SortFromParam(int(choice->GetSelectedEnum())));
}

void ManagePropsDlg::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    // The column is -1 when the click hits no column, and larger numbers would run past
    // kColumnSorts.
    if (column < 0 || column > COL_SCHEME)
        return;
    const SORT ascending = manageprops::kColumnSorts[column];
    // Clearing the low bit compares the order regardless of direction. With order 3 in force, a
    // click on the column whose ascending order is 2 matches and flips the bit to give 2; a click
    // on another column starts with its ascending order.
    Sort((m_sort & ~1u) == ascending ? SORT(m_sort ^ 1u) : ascending);
}

void ManagePropsDlg::OnShowTip(wxCommandEvent&)
{
    ++m_tipRequests;
    RunTipDlgNoText(this, manageprops::kTipLayout, CMD_SHOW_TIP, CMD_SHOW_TIP);
}

// Takes over the OK button and does not skip the event, so it has to close the dialog itself.
// Until the assignment below, the scheme dialog's rows are unchanged.
void ManagePropsDlg::OnOk(wxCommandEvent&)
{
    const bool anyChanged =
        std::any_of(m_rows.begin(), m_rows.end(), [](const FolderPropsRow& row) { return row.changed; });
    if (anyChanged)
        ShowTipDlg(this, TIP_KIND_INFO, manageprops::kTipRowsChanged, manageprops::kTipRowsChanged,
                   manageprops::kTipRowsChanged);
    m_schemes.Rows() = m_rows;
    EndModal(wxID_OK);
}

// ---- AssignSchemeDlg

AssignSchemeDlg::AssignSchemeDlg(wxWindow* parent, const SchemeSet& set, SchemeUid chosen)
    : FDialog(parent, "DLG_ASSIGNSCHEME", HELP_ID), m_set(set), m_chosen(chosen)
{
    // Both buttons share this handler. The event's id tells which one was chosen, and the mode has
    // to be set before UpdateEnabling() reads it.
    auto onMode = [this](wxCommandEvent& event) {
        m_mode = event.GetId() == ID_AUTOMATIC ? MODE_AUTOMATIC : MODE_CHOSEN;
        UpdateEnabling();
    };
    Bind(wxEVT_RADIOBUTTON, onMode, ID_CHOSEN);
    Bind(wxEVT_RADIOBUTTON, onMode, ID_AUTOMATIC);
}

bool AssignSchemeDlg::TransferDataToWindow()
{
    // Any stored value other than automatic, an unknown one included, gives the chosen mode.
    m_mode = GetParamInt(PRM_Schemes_AssignMode) == MODE_AUTOMATIC ? MODE_AUTOMATIC : MODE_CHOSEN;
    m_useRules = GetParamBool(PRM_Schemes_AssignUseNewsName);
    if (SchemeComboBox* schemes = SchemeComboBox::Attach(this, ID_SCHEME, &m_set, false))
        schemes->Select(m_chosen);
    SetCheck(ID_CHOSEN, m_mode == MODE_CHOSEN);
    SetCheck(ID_AUTOMATIC, m_mode == MODE_AUTOMATIC);
    SetCheck(ID_USE_RULES, m_useRules);
    UpdateEnabling();
    return true;
}

// Reads the controls once more and remembers the mode and the rules switch for the next opening.
// The scheme is not remembered, since OnAssign() supplies it from the selection.
bool AssignSchemeDlg::TransferDataFromWindow()
{
    m_mode = GetCheck(ID_AUTOMATIC) ? MODE_AUTOMATIC : MODE_CHOSEN;
    if (auto* schemes = FindControlOf<SchemeComboBox>(ID_SCHEME))
        m_chosen = schemes->GetSelectedScheme();
    m_useRules = GetCheck(ID_USE_RULES);
    SetParamInt(PRM_Schemes_AssignMode, m_mode);
    SetParamBool(PRM_Schemes_AssignUseNewsName, m_useRules);
    return true;
}

// The scheme list belongs to the chosen mode and the rules switch to the automatic one, so exactly
// one of them is enabled. A disabled switch keeps its tick, which is still stored.
void AssignSchemeDlg::UpdateEnabling()
{
    const bool chosen = m_mode == MODE_CHOSEN;
    EnableControl(ID_SCHEME_LABEL, chosen);
    EnableControl(ID_SCHEME, chosen);
    EnableControl(ID_USE_RULES, !chosen);
}

// ---- ManageGroupPropsDlgRunner

ManageGroupPropsDlgRunner::ManageGroupPropsDlgRunner(GroupPropsGlobals& globals, std::vector<FolderPropsRow*> rows)
    : m_globals(globals), m_rows(std::move(rows))
{
}

// One folder is named by its path, which is empty without a folder manager; for several a general
// title is used.
std::string ManageGroupPropsDlgRunner::Title() const
{
    if (m_rows.size() == 1) {
        FolderMgrX* folders = GetFolderMgr();
        std::string path = folders ? folders->GetFolderPath(m_rows.front()->folder) : std::string();
        return FormatMsg(manageprops::kMsgTitleOne, path.c_str());
    }
    return Resources::GetString(manageprops::kMsgTitleSeveral);
}

// Builds one record from all rows and opens the property pages on it. An empty row list returns
// false before front() is used.
bool ManageGroupPropsDlgRunner::RunFor(wxWindow* parent)
{
    if (m_rows.empty())
        return false;
    // The pages show what the folders have in force, their schemes' values included.
    m_record = GroupPropsBase(m_rows.front()->props, true);
    bool training = manageprops::IsUserFolder(m_rows.front()->folder);
    // Starts at 1 because the first row is already the base of the record. One user folder in the
    // selection is enough to turn training on for the pages.
    for (size_t i = 1; i < m_rows.size(); ++i) {
        m_record.MergeSelection(GroupPropsBase(m_rows[i]->props, true));
        training |= manageprops::IsUserFolder(m_rows[i]->folder);
    }
    GroupPropsDlgRunner::Run run;
    run.globals = &m_globals;
    run.scheme = m_record.Get32(GP_SCHEME);
    run.title = Title();
    run.mode = Mode();
    run.training = training;
    run.folder = m_rows.front()->folder;
    run.parent = parent;
    return RunGroupPropsDlg(run);
}

// Writes the edited record back to each row. Nothing but the rows in memory changes; the manager
// dialog passes them on when its OK is pressed.
void ManageGroupPropsDlgRunner::Apply()
{
    for (FolderPropsRow* row : m_rows) {
        // Saved before the copying and put back afterwards, so each row stays tied to its own
        // scheme set whatever the copied record carries. It is restored before the marks are
        // refreshed.
        const SchemeSet* set = row->props.baseScheme;
        const bool user = manageprops::IsUserFolder(row->folder);
        if (m_rows.size() == 1) {
            // A single row can take the whole record. With several, the record is a merge, so just
            // the edits are applied and differences the user left alone survive.
            row->props.CopyFrom(m_record, user, false);
        } else {
            row->props.ApplyEdits(m_record);
            // Trash and Junk never train, whatever the other folders chose.
            if (!user) {
                // Copied first so that CopyFrom() does not read from the object it is writing to.
                GroupPropsBase edited = row->props;
                row->props.CopyFrom(edited, false, false);
            }
        }
        row->props.baseScheme = set;
        row->RefreshMarks();
        row->changed = true;
    }
    // Set after all rows are done; OnEdit() asks for it to decide whether to redraw and sort.
    m_applied = true;
}
