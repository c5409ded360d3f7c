/*
 * Turns typed folder paths and special labels into folder ids and back, and lets the user pick the
 * same ids in a modal tree. A list keeps the ids last set in m_chosen and writes them out as text,
 * but its getters, the validation and the chooser parse the current text afresh. Browsing passes
 * those ids by reference through the dialog to the tree and puts the result back into the text.
 * Special entries must be added before a list's Init, which checks the initial folder against
 * them. Document notices make lists and trees show the folders' new names.
 */
#include "browser/FolderChoosers.h"

#include "base/Address.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/FolderTree.h"
#include "browser/desks/NewFolderDlg.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "ui/WxText.h"

#include <algorithm>
#include <set>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace folderchoosers {

// The quoted names are the class names layouts use, so they must agree with the layouts. The edit
// lists share one handler; the tree needs its own because it has tree styles to parse.
XmlRegistrar<FolderList, FEditXmlHandler> g_folderListRegistrar("FolderList");
XmlRegistrar<SentFolderList, FEditXmlHandler> g_sentRegistrar("SentFolderList");
XmlRegistrar<MsgSentFolderList, FEditXmlHandler> g_msgSentRegistrar("MsgSentFolderList");
XmlRegistrar<InboxFolderList, FEditXmlHandler> g_inboxRegistrar("InboxFolderList");
XmlRegistrar<FolderTreeCtrl, FolderTreeCtrlXmlHandler> g_treeRegistrar("FolderTreeCtrl");

constexpr uint32_t kMsgNone = 12410;
constexpr uint32_t kMsgEmpty = 10990;
constexpr uint32_t kMsgNoSuchFolder = 13845;
constexpr uint32_t kMsgDefaultInbox = 11061;
constexpr uint32_t kMsgSentNone = 11064;
constexpr uint32_t kMsgSentDefault = 11065;
constexpr uint32_t kMsgSentHome = 12452;

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string DropLeadingBlanks(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && IsLeadingBlank(text[start]))
        ++start;
    return text.substr(start);
}

// Comparing the sizes first makes the prefix comparison cover both strings whole, so "In" does not
// equal "Inbox".
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CompareNoCaseN(a.c_str(), b.c_str(), a.size()) == 0;
}

// 0 is the answer for a path that names no folder, so callers that also know an entry of id 0 must
// test for its label separately.
FolderId FolderOfPath(const std::string& path)
{
    FolderTree* node = FindFolderByPath(path);
    return node ? node->GetFolder() : 0;
}

} // namespace folderchoosers

using namespace folderchoosers;

// ---- FolderList -----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FolderList, FEdit)
    EVT_KEY_DOWN(FolderList::OnKeyDown)
    EVT_CHAR(FolderList::OnChar)
wxEND_EVENT_TABLE()

std::vector<std::string> FolderList::SplitItems(const std::string& text)
{
    // Only leading blanks are dropped; trailing ones stay part of the item. For example "A,
    // B\r\nC" is cut into "A", " B", "" and "C" and gives the items A, B and C.
    std::vector<std::string> items;
    size_t start = 0;
    // A start equal to the size yields one last empty piece, which is dropped; the next start lies
    // beyond the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = DropLeadingBlanks(text.substr(start, end - start));
        if (!piece.empty())
            items.push_back(piece);
        start = end + 1;
    }
    return items;
}

FolderList* FolderList::InitFromDialog(wxWindow* window, wxWindow* owner, int id, FolderId initial, bool allowTrash,
                                       bool addNone, bool multi, bool allowEmpty)
{
    auto* list = window ? dynamic_cast<FolderList*>(window->FindWindow(id)) : nullptr;
    if (list)
        list->Init(owner, initial, allowTrash, addNone, multi, allowEmpty);
    return list;
}

FolderList* FolderList::InitFromDialogByPath(wxWindow* window, wxWindow* owner, int id, const std::string& path)
{
    return InitFromDialog(window, owner, id, FolderOfPath(path), true, false, false, false);
}

void FolderList::Init(wxWindow* owner, FolderId initial, bool allowTrash, bool addNone, bool multi, bool allowEmpty)
{
    // Keeps NotifyIfChanged quiet while the first folder is set, so the owner gets no choice event
    // for a value the user did not pick.
    m_initialising = true;
    EnableAutoComplete(this);
    m_owner = owner;
    m_multi = multi;
    m_allowEmpty = allowEmpty;
    FolderMgrX* folders = GetFolderMgr();
    if (!allowTrash && folders)
        m_excluded = folders->GetSpecialFolder(SFR_Trash);
    // Has to come before the check of the initial folder: with this entry present, an initial 0
    // counts as a valid choice and is not replaced.
    if (addNone)
        AddSpecialEntry(0, Resources::GetString(kMsgNone));
    // A special id is accepted without asking the folder manager, which knows only real folders.
    // An initial of 0 without such an entry, or the id of a folder that is gone, becomes the
    // Inbox, or 0 when there is no folder manager.
    if (!allowEmpty && !HasSpecialId(initial) && !(folders && initial && folders->FolderExists(initial)))
        initial = folders ? folders->GetSpecialFolder(SFR_Inbox) : 0;
    SetFolder(initial);
    m_initialising = false;
}

// The order of adding is the order in the chooser tree and in the completions, and the first match
// wins in the lookups. Adding may move the entries, so a pointer from FindSpecialLabel must not be
// kept across this call.
void FolderList::AddSpecialEntry(FolderId id, const std::string& label) { m_special.emplace_back(id, label); }

const std::string* FolderList::FindSpecialLabel(FolderId id) const
{
    for (const auto& [entryId, label] : m_special)
        if (entryId == id)
            return &label;
    return nullptr;
}

bool FolderList::HasSpecialId(FolderId id) const { return FindSpecialLabel(id) != nullptr; }

bool FolderList::IsSpecialLabel(const std::string& item) const
{
    for (const auto& entry : m_special)
        if (EqualNoCase(entry.second, item))
            return true;
    return false;
}

// Labels are tried before paths, so a label hides a folder whose path reads the same.
FolderId FolderList::Resolve(const std::string& item) const
{
    for (const auto& [id, label] : m_special)
        if (EqualNoCase(label, item))
            return id;
    // In a multi list one trailing star is dropped before the path lookup, so "Work*" resolves
    // like "Work". Labels were compared with the star still on.
    std::string path = item;
    if (m_multi && !path.empty() && path.back() == '*')
        path.pop_back();
    return FolderOfPath(path);
}

FolderId FolderList::GetFolder() const
{
    std::vector<std::string> items = SplitItems(WxToAnsi(wxTextCtrl::GetValue()));
    return items.empty() ? 0 : Resolve(items.front());
}

void FolderList::GetFolders(std::vector<FolderId>& folders) const
{
    folders.clear();
    for (const std::string& item : SplitItems(WxToAnsi(wxTextCtrl::GetValue()))) {
        // An entry of id 0 names something too.
        if (IsSpecialLabel(item)) {
            // Pushed without testing the id, since 0 from a label is a real choice while 0 from a
            // path means that nothing was found.
            folders.push_back(Resolve(item));
            continue;
        }
        if (FolderId id = Resolve(item))
            folders.push_back(id);
    }
}

// Writes the ids as labels or paths, joined by ", ", a form that SplitItems takes apart again. An
// id with an empty path is left out of the text but stays in m_chosen, which is not changed here.
void FolderList::ShowChosen()
{
    FolderMgrX* folders = GetFolderMgr();
    std::string text;
    for (FolderId id : m_chosen) {
        const std::string* special = FindSpecialLabel(id);
        std::string shown = special ? *special : folders ? folders->GetFolderPath(id) : std::string();
        if (shown.empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += shown;
    }
    // Shown as it is, not read back into the chosen list; the owner hears of the
    // new text as of any other.
    wxTextCtrl::SetValue(AnsiToWx(text));
}

// Looks at the first chosen id only. Going from 5 to {5, 9} raises nothing, nor does a change to
// an empty list or to the entry of id 0; going from 5 to 9 raises a choice event. The setters call
// it last, so a handler already finds the new ids and text in place.
void FolderList::NotifyIfChanged(FolderId before)
{
    const FolderId first = m_chosen.empty() ? 0 : m_chosen.front();
    if (m_initialising || first == before || first == 0)
        return;
    wxCommandEvent event(wxEVT_CHOICE, wxWindow::GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

void FolderList::SetFolder(FolderId folder)
{
    const FolderId before = m_chosen.empty() ? 0 : m_chosen.front();
    m_chosen.clear();
    // 0 is stored only when an entry of id 0 exists to show for it; otherwise setting 0 empties
    // the list.
    if (folder != 0 || HasSpecialId(0))
        m_chosen.push_back(folder);
    ShowChosen();
    NotifyIfChanged(before);
}

// Takes the ids as given, duplicates and unknown ones included; only the text leaves out those
// without a path.
void FolderList::SetFolders(const std::vector<FolderId>& folders)
{
    const FolderId before = m_chosen.empty() ? 0 : m_chosen.front();
    m_chosen = folders;
    ShowChosen();
    NotifyIfChanged(before);
}

void FolderList::SetValue(const wxString& value)
{
    const FolderId before = m_chosen.empty() ? 0 : m_chosen.front();
    // The text must be in place before GetFolders, which reads it back from the control. Unlike
    // the setters that take ids, this keeps the wording given, even for items that name nothing.
    FEdit::SetValue(value);
    GetFolders(m_chosen);
    NotifyIfChanged(before);
}

void FolderList::Browse()
{
    HidePopup();
    // Filled from the text, so what the user has just typed is selected in the chooser. It must
    // outlive the dialog, which keeps a reference to it and writes to it.
    std::vector<FolderId> chosen;
    GetFolders(chosen);
    wxWindow* parent = m_owner ? m_owner : wxGetTopLevelParent(this);
    {
        // The inner block destroys the dialog before SetFolders can raise a choice event, so the
        // owner's handler does not run while the chooser still exists.
        ChooseFolderDlg dialog(parent, m_multi, m_special, m_excluded, chosen);
        dialog.RunModal();
    }
    // After Cancel the list holds what the text resolved to.
    SetFolders(chosen);
    SetFocus();
    SetInsertionPointEnd();
}

// A new folder replaces everything in the list, in a multi list too; when none is made, the text
// stays as it was.
FolderId FolderList::NewFolder(wxWindow* dialog, int folderType)
{
    std::set<uint32_t> desks;
    const FolderId made = RunNewFolderDlg(dialog, folderType, std::string(), desks, 0);
    if (made)
        SetFolder(made);
    return made;
}

// Takes the first item literally as a path: unlike Resolve it knows no labels and strips no star,
// so a special entry gives null unless a folder has that very path.
FolderTree* FolderList::GetFolderNode() const
{
    std::vector<std::string> items = SplitItems(WxToAnsi(wxTextCtrl::GetValue()));
    return items.empty() ? nullptr : FindFolderByPath(items.front());
}

std::string FolderList::GetValidFolderText() const
{
    std::vector<std::string> items = SplitItems(WxToAnsi(wxTextCtrl::GetValue()));
    if (items.empty())
        return std::string();
    const std::string& first = items.front();
    // The conditional operator binds weaker than the or, so either test being true returns the
    // item, spelled as it was typed.
    return IsSpecialLabel(first) || FindFolderByPath(first) ? first : std::string();
}

bool FolderList::Validate()
{
    if (!IsEnabled() || m_multi)
        return true;
    std::vector<std::string> items = SplitItems(WxToAnsi(wxTextCtrl::GetValue()));
    uint32_t msgId = 0;
    std::string bad;
    if (items.empty()) {
        if (m_allowEmpty)
            return true;
        msgId = kMsgEmpty;
    } else {
        // Every item is checked although the list takes one folder, because SetValue can bring in
        // separators that OnChar refuses from the keyboard. The first item that names nothing is
        // the one reported.
        for (const std::string& item : items)
            if (!IsSpecialLabel(item) && !FindFolderByPath(item)) {
                msgId = kMsgNoSuchFolder;
                bad = item;
                break;
            }
    }
    if (!msgId)
        return true;
    if (msgId == kMsgEmpty)
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, msgId);
    else
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, msgId, bad.c_str());
    SetFocus();
    return false;
}

void FolderList::OnKeyDown(wxKeyEvent& event)
{
    // Alt+F4 and Ctrl+F4 must pass on to the window system, which closes windows with them. Other
    // keys are skipped too, since without that the edit would not receive them and no character
    // event would follow.
    if (event.GetKeyCode() == WXK_F4 && !event.AltDown() && !event.ControlDown()) {
        Browse();
        return;
    }
    event.Skip();
}

void FolderList::OnChar(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // These keys produce the characters at which SplitItems cuts. Returning without Skip keeps
    // them out of the text.
    if (!m_multi && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == '\n' || key == ',')) {
        // One folder only: no separators.
        wxBell();
        return;
    }
    event.Skip();
}

// Works on the item around the caret, not on the whole text. With no item there, the candidates
// and the preselection stay untouched.
void FolderList::GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates,
                                int& preselect)
{
    size_t start = 0, end = 0;
    const std::string item = DropLeadingBlanks(FindListItemAt(text ? text : "", size_t(std::max(caretIndex, 0)), start, end));
    if (item.empty())
        return;
    std::vector<std::string> found;
    int exact = -1;
    for (const auto& entry : m_special) {
        const std::string& label = entry.second;
        // The label must begin with the item, in any case; when the lengths are equal too, it is
        // an exact match, and the first such label is remembered.
        if (label.size() >= item.size() && CompareNoCaseN(label.c_str(), item.c_str(), item.size()) == 0) {
            found.push_back(label);
            if (exact < 0 && label.size() == item.size())
                exact = int(found.size()) - 1;
        }
    }
    if (FolderTree* root = GetFolderTreeRoot())
        root->CompletePath(item, m_excluded, found, exact);
    // exact counts within found, but preselect counts within all candidates, so it is shifted by
    // those already present: with 3 candidates and exact 1 it becomes 4. This must precede the
    // insertion, which changes the size. A preselection made earlier is kept.
    if (preselect < 0 && exact >= 0)
        preselect = int(candidates.size()) + exact;
    candidates.insert(candidates.end(), found.begin(), found.end());
}

void FolderList::OnDocChange(int32_t hint, int32_t, intptr_t)
{
    // Created, deleted, moved or renamed folders show their new paths.
    if (hint == 1 || hint == FMH_FolderListChanged || hint == FMH_NodeChanged)
        ShowChosen();
}

// ---- the sent-copy and inbox lists -----------------------------------------------------

FolderId SentFolderList::IdForSetting(int mode, FolderId folder, bool withHome)
{
    // Modes other than 0, 1 and 3 are treated as naming a folder, and so is mode 3 where the home
    // entry is not offered. With mode 3, folder 0 and withHome false, the result is therefore the
    // default marker.
    switch (mode) {
    case 0:
        return SENTCOPY_NONE;
    case 1:
        return SENTCOPY_DEFAULT;
    case 3:
        if (withHome)
            return SENTCOPY_HOME;
        break;
    default:
        break;
    }
    FolderMgrX* folders = GetFolderMgr();
    return folder && folders && folders->FolderExists(folder) ? folder : FolderId(SENTCOPY_DEFAULT);
}

SentFolderList* SentFolderList::InitFromDialog(wxWindow* window, wxWindow* owner, int id, const GroupPropsBase& props,
                                               size_t offset)
{
    auto* list = window ? dynamic_cast<SentFolderList*>(window->FindWindow(id)) : nullptr;
    // The cast above also accepts the derived message list, whose settings live in message
    // properties instead of this record, so it is turned away here.
    if (!list || dynamic_cast<MsgSentFolderList*>(list))
        return nullptr;
    // The markers are no existing folders; if they were not entered before Init, it would replace
    // a marker passed as the initial id by the Inbox.
    list->AddSpecialEntry(SENTCOPY_DEFAULT, Resources::GetString(kMsgSentDefault));
    list->AddSpecialEntry(SENTCOPY_NONE, Resources::GetString(kMsgSentNone));
    list->AddSpecialEntry(SENTCOPY_HOME, Resources::GetString(kMsgSentHome));
    const FolderId initial = IdForSetting(props.Get8(offset), props.Get32(offset + 2), true);
    list->Init(owner, initial, true, false, false, false);
    return list;
}

// A text whose first item names nothing is stored as the default, mode 1. The folder field is
// written for mode 2 only; in the other modes the old folder stays in the record, and IdForSetting
// ignores it when it reads them back.
int SentFolderList::GetSetting(GroupPropsBase& props, size_t offset) const
{
    const FolderId id = GetFolder();
    int mode = 2;
    if (id == 0 || id == SENTCOPY_DEFAULT)
        mode = 1;
    else if (id == SENTCOPY_NONE)
        mode = 0;
    else if (id == SENTCOPY_HOME)
        mode = 3;
    else
        props.Set32(offset + 2, id);
    props.Set8(offset, uint8_t(mode));
    return mode;
}

void SentFolderList::SetFromSetting(int mode, FolderId folder)
{
    // The object's real type decides whether mode 3 may show as the home entry, because a message
    // list has no label for that marker.
    SetFolder(IdForSetting(mode, folder, dynamic_cast<const MsgSentFolderList*>(this) == nullptr));
}

void SentFolderList::StoreSetting(MessageProps& props) const
{
    const FolderId id = GetFolder();
    // Here the folder is always passed along with the mode, as 0 for the default and for no copy,
    // so no earlier folder is handed on.
    if (id == 0 || id == SENTCOPY_DEFAULT)
        props.SetFiling(1, 0);
    else if (id == SENTCOPY_NONE)
        props.SetFiling(0, 0);
    else
        props.SetFiling(2, id);
}

MsgSentFolderList* MsgSentFolderList::InitFromDialog(wxWindow* window, wxWindow* owner, int id,
                                                     const MessageProps& props)
{
    auto* list = window ? dynamic_cast<MsgSentFolderList*>(window->FindWindow(id)) : nullptr;
    if (!list)
        return nullptr;
    list->AddSpecialEntry(SENTCOPY_DEFAULT, Resources::GetString(kMsgSentDefault));
    list->AddSpecialEntry(SENTCOPY_NONE, Resources::GetString(kMsgSentNone));
    const FolderId initial = IdForSetting(props.FilingMode(), props.FilingFolder(), false);
    list->Init(owner, initial, true, false, false, false);
    return list;
}

InboxFolderList* InboxFolderList::InitFromDialog(wxWindow* window, wxWindow* owner, int id, FolderId folder)
{
    auto* list = window ? dynamic_cast<InboxFolderList*>(window->FindWindow(id)) : nullptr;
    if (!list)
        return nullptr;
    FolderMgrX* folders = GetFolderMgr();
    const std::string inbox = folders ? folders->GetSpecialFolderName(SFR_Inbox) : std::string();
    // The entry of id 0 lets Init keep folder 0, which thus shows as the default inbox. A nonzero
    // folder that no longer exists becomes the Inbox folder itself, not this entry.
    list->AddSpecialEntry(0, Format(Resources::GetString(kMsgDefaultInbox).c_str(), inbox.c_str()));
    list->Init(owner, folder, true, false, false, false);
    return list;
}

std::string InboxFolderText(FolderId folder)
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        return std::string();
    if (folder)
        return folders->GetFolderPath(folder);
    const std::string path = folders->GetFolderPath(folders->GetSpecialFolder(SFR_Inbox));
    return Format(Resources::GetString(kMsgDefaultInbox).c_str(), path.c_str());
}

// ---- FolderTreeCtrl ---------------------------------------------------------------------

FolderTreeCtrl* FolderTreeCtrl::InitFromDialog(wxWindow* window, int id, bool multi,
                                               const FolderSpecialEntries* special, FolderId excluded)
{
    auto* tree = window ? dynamic_cast<FolderTreeCtrl*>(window->FindWindow(id)) : nullptr;
    if (!tree)
        return nullptr;
    tree->m_multi = multi;
    // The entries are copied because the tree needs them again on each later Fill, when the
    // caller's list may be gone.
    tree->m_special = special ? *special : FolderSpecialEntries();
    tree->m_excluded = excluded;
    // Fill reads the special entries and the excluded folder, so both have to be set before it.
    tree->Fill();
    return tree;
}

void FolderTreeCtrl::Fill()
{
    DeleteAllItems();
    // Deleting the items makes their ids invalid, so the map must be emptied with them. It is
    // filled again as items are added and is the only link from a folder to its item.
    m_items.clear();
    const wxTreeItemId root = AddRoot(wxString());
    for (const auto& [id, label] : m_special)
        m_items[id] = AppendItem(root, AnsiToWx(label));
    // The root of the folder tree gets no item of its own; its children stand beside the special
    // entries under the unnamed root.
    if (FolderTree* top = GetFolderTreeRoot())
        for (const auto& child : top->GetChildren())
            AddNode(root, *child);
}

void FolderTreeCtrl::AddNode(const wxTreeItemId& parent, const FolderTree& node)
{
    // The excluded folder goes with everything below it.
    if (node.GetFolder() == m_excluded)
        return;
    const wxTreeItemId item = AppendItem(parent, AnsiToWx(node.GetName()));
    m_items[node.GetFolder()] = item;
    for (const auto& child : node.GetChildren())
        AddNode(item, *child);
}

// Gives an invalid item for an id not in the tree, such as the excluded folder, so callers must
// test IsOk before using it.
wxTreeItemId FolderTreeCtrl::FindItem(FolderId id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? wxTreeItemId() : it->second;
}

// Adds to a multiple selection without clearing it first. In a single-selection tree each call
// replaces the one before, so the last folder found stays selected. Ids without an item are passed
// over.
void FolderTreeCtrl::SelectFolders(const std::vector<FolderId>& folders)
{
    for (FolderId id : folders) {
        const wxTreeItemId item = FindItem(id);
        if (!item.IsOk())
            continue;
        // Opens the collapsed parents and scrolls, so that a selected folder deep in the tree can
        // be seen.
        EnsureVisible(item);
        if (HasFlag(wxTR_MULTIPLE))
            SelectItem(item, true);
        else
            SelectItem(item);
    }
}

// Walks the map, not the tree, so the order in which the user selected the items is lost.
void FolderTreeCtrl::GetSelectedFolders(std::vector<FolderId>& folders) const
{
    folders.clear();
    for (const auto& [id, item] : m_items)
        if (IsSelected(item))
            folders.push_back(id);
}

void FolderTreeCtrl::SelectFolder(FolderId folder) { SelectFolders({folder}); }

// 0 can mean that nothing is selected or that the special entry of id 0 is; GetSelectedFolders
// tells the two apart.
FolderId FolderTreeCtrl::GetSelectedFolder() const
{
    std::vector<FolderId> folders;
    GetSelectedFolders(folders);
    return folders.empty() ? 0 : folders.front();
}

void FolderTreeCtrl::OnDocChange(int32_t hint, int32_t, intptr_t data)
{
    if (hint == 1 || hint == FMH_FolderListChanged) {
        wxWindowUpdateLocker frozen(this);
        // The selection is carried over as folder ids because the item ids do not survive Fill.
        // Folders that have gone are dropped, and only the parents of selected folders are opened
        // again.
        std::vector<FolderId> selected;
        GetSelectedFolders(selected);
        Fill();
        SelectFolders(selected);
    } else if (hint == FMH_NodeChanged && data) {
        // The data argument is cast back to the base node type first, and the checked cast then
        // ensures that it is a folder tree node.
        auto* node = dynamic_cast<FolderTree*>(reinterpret_cast<FolderTreeNode*>(data));
        if (!node)
            return;
        // The folder may have no item, for instance below the excluded one. A changed name needs
        // only new text, so the tree keeps its selection and open branches.
        const wxTreeItemId item = FindItem(node->GetFolder());
        if (item.IsOk())
            SetItemText(item, AnsiToWx(node->GetName()));
    }
}

FolderTreeCtrlXmlHandler::FolderTreeCtrlXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    // A layout can use only the style names registered here or by AddWindowStyles.
    XRC_ADD_STYLE(wxTR_SINGLE);
    XRC_ADD_STYLE(wxTR_MULTIPLE);
    XRC_ADD_STYLE(wxTR_HAS_BUTTONS);
    XRC_ADD_STYLE(wxTR_LINES_AT_ROOT);
    XRC_ADD_STYLE(wxTR_HIDE_ROOT);
    XRC_ADD_STYLE(wxTR_NO_LINES);
    XRC_ADD_STYLE(wxTR_FULL_ROW_HIGHLIGHT);
    AddWindowStyles();
}

wxObject* FolderTreeCtrlXmlHandler::DoCreateResource()
{
    // The control is made with its default constructor and gets its window only in Create, after
    // the check that the layout's class really is a FolderTreeCtrl.
    auto* tree = dynamic_cast<FolderTreeCtrl*>(CreateInstance());
    wxCHECK_MSG(tree, nullptr, "a FolderTreeCtrl layout object needs a FolderTreeCtrl");
    // The special entries and the top-level folders stand at the first level.
    tree->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(),
                 GetStyle() | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT, wxDefaultValidator, GetName());
    SetupWindow(tree);
    return tree;
}

// ---- ChooseFolderDlg ----------------------------------------------------------------------

ChooseFolderDlg::ChooseFolderDlg(wxWindow* parent, bool multi, const FolderSpecialEntries& special,
                                 FolderId excluded, std::vector<FolderId>& chosen)
    : FDialog(parent, "DLG_CHOOSEFOLDER", 20983), m_chosen(chosen)
{
    // Null when the layout has no such tree, which is why both transfer methods test it. The items
    // are built here, but the selection waits for TransferDataToWindow.
    m_tree = FolderTreeCtrl::InitFromDialog(this, ID_TREE, multi, &special, excluded);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &ChooseFolderDlg::OnActivated, this, ID_TREE);
}

bool ChooseFolderDlg::TransferDataToWindow()
{
    if (m_tree)
        m_tree->SelectFolders(m_chosen);
    return true;
}

bool ChooseFolderDlg::TransferDataFromWindow()
{
    // The one place where the caller's list is changed, so Cancel leaves it as it was. The new
    // list replaces the old one, and ids that had no item in the tree drop out.
    if (m_tree)
        m_tree->GetSelectedFolders(m_chosen);
    return true;
}

void ChooseFolderDlg::PositionDialog()
{
    // Must name the same parameter as OnHidden, which stores the placement read here.
    RestorePlacementFrom(PRM_View_ChooseFolderPosition);
}

void ChooseFolderDlg::OnHidden()
{
    StorePlacementIn(PRM_View_ChooseFolderPosition);
}

void ChooseFolderDlg::OnActivated(wxTreeEvent&)
{
    // Double-click, Enter or Space on an item: OK.
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_OK);
}
