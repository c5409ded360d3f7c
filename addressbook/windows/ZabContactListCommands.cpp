// The contact list's commands and the editors it opens: every editor is a window of
// its own, one per contact, listed in the frame's Window menu while it is open.
#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabDateTime.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/store/ZabUndoableAction.h"
#include "addressbook/windows/FolderHelper.h"
#include "addressbook/windows/MergeContactsDialog.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "articles/views/ProgramUndoList.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/Uuid.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/TipDlg.h"

#include <algorithm>
#include <libxml/tree.h>
#include <optional>
#include <set>
#include <wx/frame.h>
#include <wx/menu.h>

namespace zablistcommands {

// Ids of texts read through Resources::GetString or FormatMsg, or handed to the undo list. The
// delete question, the copy name, the Duplicate label and the two plural convert questions are
// format texts that take one argument, so each must go through FormatMsg.
constexpr uint32_t kDeleteQuestion = 13200;
constexpr uint32_t kUndoDeleteText = 10966;
constexpr uint32_t kCopyName = 13724;
constexpr uint32_t kDuplicateLabel = 13731;
constexpr uint32_t kConvertToContactLabel = 13755;
constexpr uint32_t kConvertToRouteLabel = 13756;
constexpr uint32_t kConvertLabel = 13765;
constexpr uint32_t kConvertContactsToRoutes = 13757;
constexpr uint32_t kConvertContactToRoute = 13758;
constexpr uint32_t kConvertRouteToContact = 13759;
constexpr uint32_t kConvertRoutesToContacts = 13760;
constexpr uint32_t kMergeFoldersDiffer = 13712;
constexpr uint32_t kMergePersonasDiffer = 13713;
constexpr uint32_t kMergeBothDiffer = 13715;
constexpr int kMergeWarningTip = 13718;
constexpr int kEditorOffset = 28;
// Last id of the Assign to Folder command range. BindCommands binds everything from
// CM_ZABASSIGNFOLDER up to and including this id to the same handler.
constexpr int kAssignFolderLast = 12964;

const char kBeingEdited[] = "This contact is currently being edited. Would like to switch to that window?";
const char kSomeBeingEdited[] = "One or more of the selected items are currently being edited.\r\n\r\nYou must close "
                                "those windows before you can delete the selected items.";

// Tells a contact element from the other elements a row can stand for, such as an address inside a
// contact. The element name is compared without regard to case, and null gives false.
bool NamedContact(xmlNodePtr node)
{
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           StrICmp(reinterpret_cast<const char*>(node->name), "contact") == 0;
}

int TypeCodeOf(xmlNodePtr node) { return int(ContactTypeFromString(XmlGetAttrString(node, "type"))); }

// The display name of a type for the Duplicate label.
const char* DuplicateTypeName(int code)
{
    static const char* const names[] = {"Contact", "Inbound Mailing List", "Outbound Distribution List",
                                        "Routing Address", "Unknown"};
    // A code outside the table gives "Contact", the first name, rather than "Unknown", so the
    // label has a usable word even for a negative code.
    return code >= 0 && code < int(std::size(names)) ? names[code] : names[0];
}

// Window title for an editor: the full name if there is one, else the contact's addresses joined
// with ", ", else the nickname. The result can be empty when the element has none of them.
std::string DisplayText(xmlNodePtr node)
{
    // The text of an element read where it is: no id is given here.
    if (!node)
        return std::string();
    const std::string name = XmlGetNodeValue(XmlFindChild(node, "fn"));
    if (!name.empty())
        return name;
    std::string addresses;
    for (xmlNodePtr email : XmlCollectChildren(node, "email", nullptr, nullptr)) {
        EmailAddressObj address(email);
        const std::string text = address.FormatAddress();
        // Skipped before the separator is added, so an empty address between two filled ones still
        // gives the two joined by a single comma.
        if (text.empty())
            continue;
        if (!addresses.empty())
            addresses += ", ";
        addresses += text;
    }
    if (!addresses.empty())
        return addresses;
    return XmlGetNodeValue(XmlFindChild(node, "nickname"));
}

} // namespace zablistcommands

using namespace zablistcommands;

// Ties the menu commands to their methods and the update rules to the same ids. Edit, Duplicate,
// Delete, Convert and Merge have both a command and a rule; the folder range has a command only,
// and AssignToFolder itself copes with an empty selection.
void ZabContactListCtrl::BindCommands()
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEdit(); }, CM_ZABEDITCONTACT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Duplicate(); }, CM_ZABDUPLICATE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ConfirmDelete(); }, CM_ZABDELETE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Convert(); }, CM_ZABCONVERT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Merge(); }, CM_ZABMERGE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { AssignToFolder(); }, CM_ZABASSIGNFOLDER, kAssignFolderLast);
    Bind(wxEVT_UPDATE_UI, &ZabContactListCtrl::OnUpdateOneSelected, this, CM_ZABEDITCONTACT);
    Bind(wxEVT_UPDATE_UI, &ZabContactListCtrl::OnUpdateDuplicate, this, CM_ZABDUPLICATE);
    Bind(wxEVT_UPDATE_UI, &ZabContactListCtrl::OnUpdateDelete, this, CM_ZABDELETE);
    Bind(wxEVT_UPDATE_UI, &ZabContactListCtrl::OnUpdateConvert, this, CM_ZABCONVERT);
    Bind(wxEVT_UPDATE_UI, &ZabContactListCtrl::OnUpdateMerge, this, CM_ZABMERGE);
}

// ---- update rules -----------------------------------------------------------------------

void ZabContactListCtrl::OnUpdateOneSelected(wxUpdateUIEvent& event)
{
    // An entry whose kind has no editing panel yet is not opened.
    XPathListLock lock(this);
    const std::vector<xmlNodePtr> nodes = GetSelectedNodes();
    xmlNodePtr node = nodes.size() == 1 ? nodes.front() : nullptr;
    // An address row stands for the contact that holds it, so the walk goes up to the nearest
    // contact element. It stops at the topmost element when no contact is found on the way.
    while (node && !NamedContact(node) && node->parent && node->parent->type == XML_ELEMENT_NODE)
        node = node->parent;
    event.Enable(node && HasContactPanel(TypeCodeOf(node)));
}

// Allows exactly one selected entry and rewrites the label to name its type. With nothing
// selected, type code 0 is used, so the label still reads properly while the item is greyed.
void ZabContactListCtrl::OnUpdateDuplicate(wxUpdateUIEvent& event)
{
    XPathListLock lock(this);
    event.Enable(GetSelectedCount() == 1);
    const std::vector<xmlNodePtr> nodes = GetSelectedNodes();
    const int type = nodes.empty() ? 0 : TypeCodeOf(nodes.front());
    event.SetText(AnsiToWx(FormatMsg(kDuplicateLabel, DuplicateTypeName(type))));
}

void ZabContactListCtrl::OnUpdateDelete(wxUpdateUIEvent& event) { event.Enable(GetSelectedCount() > 0); }

// Convert works on entries of one type only, either contacts or routing addresses, and the label
// names the direction. A selection of mixed types, or one with a contact open in an editor, greys
// the item and leaves its label as it was.
void ZabContactListCtrl::OnUpdateConvert(wxUpdateUIEvent& event)
{
    XPathListLock lock(this);
    if (GetSelectedCount() == 0 || !m_result) {
        event.Enable(GetSelectedCount() > 0);
        return;
    }
    const std::vector<xmlNodePtr> nodes = GetSelectedNodes();
    if (nodes.empty())
        return;
    const int type = TypeCodeOf(nodes.front());
    for (xmlNodePtr node : nodes) {
        if (TypeCodeOf(node) != type) {
            event.Enable(false);
            return;
        }
        // An open editor holds its own view of the contact, so its type must not be switched
        // underneath it.
        if (NamedContact(node) && FindEditor(XmlGetAttrString(node, "id"))) {
            event.Enable(false);
            return;
        }
    }
    if (type == CONTACT_TYPE_ROUTE) {
        event.SetText(AnsiToWx(Resources::GetString(kConvertToContactLabel)));
        event.Enable(true);
    } else if (type == CONTACT_TYPE_CONTACT) {
        event.SetText(AnsiToWx(Resources::GetString(kConvertToRouteLabel)));
        event.Enable(true);
    } else {
        event.SetText(AnsiToWx(Resources::GetString(kConvertLabel)));
        event.Enable(false);
    }
}

void ZabContactListCtrl::OnUpdateMerge(wxUpdateUIEvent& event)
{
    XPathListLock lock(this);
    // The count is tested first for a reason: with a single entry CheckSelectionBeingEdited asks
    // its question even when showMessage is false, and an update event must not open a dialog.
    // With two or more entries, false keeps it silent.
    bool enable = GetSelectedCount() >= 2 && !CheckSelectionBeingEdited(false);
    if (enable)
        for (xmlNodePtr node : GetSelectedNodes()) {
            const int type = TypeCodeOf(node);
            if (type != CONTACT_TYPE_CONTACT && type != CONTACT_TYPE_ROUTE)
                enable = false;
        }
    event.Enable(enable);
}

// ---- new, edit, duplicate ---------------------------------------------------------------

void ZabContactListCtrl::OnNew()
{
    // The new element belongs to no document. Detach takes it out of the ZContact, which would
    // otherwise keep hold of it, and EditNode sees from the missing parent that it has to pass the
    // ownership on to the editor.
    ZContact contact;
    XmlSetAttrString(contact.GetNode(), "source", "user");
    XmlSetDateTime(contact.GetNode(), "createdate", UtcSystemTimeNow());
    EditNode(contact.Detach());
}

void ZabContactListCtrl::OnEdit()
{
    XPathListLock lock(this);
    // With several rows selected only the first one is opened.
    const long row = GetNextSelected(-1);
    if (row >= 0 && row < GetRowCount())
        if (xmlNodePtr node = GetRowNode(row))
            EditNode(node);
}

// Finds the open editor of a contact by id, ignoring case. An empty id matches nothing, so
// contacts that have not been given an id yet are not mistaken for each other.
ContactGridDialog* ZabContactListCtrl::FindEditor(const std::string& id) const
{
    for (ContactGridDialog* editor : m_editors) {
        const std::string own = XmlGetAttrString(editor->GetElement(), "id");
        if (!id.empty() && StrICmp(own.c_str(), id.c_str()) == 0)
            return editor;
    }
    return nullptr;
}

// Opens the editor for a contact, or raises the one already open, and returns without waiting for
// it to close. OK means that an editor is on the screen, not that anything was stored; the outcome
// is handled later in OnEditorClosed. A node without a parent is handed over: it goes to the
// editor, or is freed here when an editor is already open or the type has no panel.
int ZabContactListCtrl::EditNode(xmlNodePtr node)
{
    if (!node || !m_book)
        return ID_RESULT_CANCEL;
    // An address row (the pick list's) opens its contact.
    if (!NamedContact(node))
        for (xmlNodePtr above = node->parent; above && above->type == XML_ELEMENT_NODE; above = above->parent)
            if (NamedContact(above)) {
                node = above;
                break;
            }
    // Taken after the climb to the contact, since it decides who frees the element. A node with a
    // parent belongs to its document and must not be freed here.
    const bool detached = !node->parent;
    std::string id;
    {
        // A live element gets its id under the book's lock.
        ZabMgr::Lock bookLock(*m_book);
        XPathListLock lock(this);
        id = XmlGetAttrString(node, "id");
        // The id is what FindEditor recognises an open contact by, so one is made before the
        // lookup. Without it, a second Edit on the same contact would open a second editor.
        if (id.empty()) {
            id = NewUuidString();
            XmlSetAttrString(node, "id", id);
        }
    }
    if (ContactGridDialog* open = FindEditor(id)) {
        if (detached)
            xmlFreeNode(node);
        open->Show();
        open->Raise();
        return ID_RESULT_OK;
    }
    if (!HasContactPanel(TypeCodeOf(node))) {
        if (detached)
            xmlFreeNode(node);
        return ID_RESULT_CANCEL;
    }
    // The editor works on this metadata object, which is kept in m_editorMetadata and written back
    // to the book by OnEditorClosed only after an OK.
    Ptr<ContactMetaData> metadata = m_book->GetMetaData();
    std::string title;
    ContactGridDialog* editor = nullptr;
    {
        // The title and the editor's first reading of the element are done under the book's lock,
        // so that the element does not change halfway through.
        ZabMgr::Lock bookLock(*m_book);
        title = DisplayText(node);
        editor = new ContactGridDialog(node, detached, *m_book, *metadata, this);
    }
    // Matched by the Unsubscribe in OnEditorClosed.
    editor->Subscribe(this);
    // The editor works on the copy as long as it lives, also when the list goes first.
    editor->Bind(wxEVT_DESTROY, [metadata](wxWindowDestroyEvent& event) { event.Skip(); });
    m_editors.push_back(editor);
    m_editorMetadata[editor] = metadata;
    // The title is fixed at opening. The Window menu goes on showing it even if the name is
    // changed in the editor.
    m_editorTitles[editor] = title;
    UpdateWindowMenu();
    editor->LoadLayout();
    // Moves each further editor down and right of its stored position so that they do not cover
    // each other exactly. The first stays put, the second moves by 28 and the third by 2 * 28 =
    // 56. It follows LoadLayout, which would otherwise set the position again.
    const int n = int(m_editors.size());
    if (n > 1)
        editor->Move(editor->GetPosition() + wxPoint((n - 1) * kEditorOffset, (n - 1) * kEditorOffset));
    editor->Show();
    return ID_RESULT_OK;
}

// Clones the first selected entry, puts the old name into the copy-name text and opens the clone
// in an editor. This method itself adds nothing to the book. A contact without a full name keeps
// its empty name.
void ZabContactListCtrl::Duplicate()
{
    xmlNodePtr copy = nullptr;
    {
        // Optional because the list can also run without a book; the lock is then simply not
        // taken. Both locks end with this block, before the editor is opened.
        std::optional<ZabMgr::Lock> bookLock;
        if (m_book)
            bookLock.emplace(*m_book);
        XPathListLock lock(this);
        const std::vector<xmlNodePtr> nodes = GetSelectedNodes();
        if (nodes.empty())
            return;
        copy = XmlCloneNode(nodes.front());
    }
    if (xmlNodePtr name = XmlFindChild(copy, "fn")) {
        const std::string old = XmlGetNodeValue(name);
        if (!old.empty())
            XmlSetNodeText(name, FormatMsg(kCopyName, old.c_str()));
    }
    EditNode(copy);
}

// ---- the editors' bookkeeping -----------------------------------------------------------

bool ZabContactListCtrl::CheckSelectionBeingEdited(bool showMessage)
{
    XPathListLock lock(this);
    for (xmlNodePtr node : GetSelectedNodes()) {
        if (!NamedContact(node))
            continue;
        ContactGridDialog* editor = FindEditor(XmlGetAttrString(node, "id"));
        if (!editor)
            continue;
        // A single entry gets the offer to switch to its editor, whatever showMessage says. For
        // several entries the flag decides whether the notice is shown. In both cases true is
        // returned, so the caller gives up its command even if the user declines to switch.
        if (GetSelectedCount() <= 1) {
            if (ShowMsgDlgSimple(kBeingEdited, GetAppTitleText(), wxYES_NO | wxICON_QUESTION | wxCENTRE, this) ==
                ID_RESULT_YES)
                editor->Raise();
        } else if (showMessage) {
            ShowMsgDlgSimple(kSomeBeingEdited, GetAppTitleText(), wxOK | wxCENTRE, this);
        }
        return true;
    }
    return false;
}

// Takes an editor out of the list's records when it is done. An editor that is not on record is
// ignored, so a second call for the same one does no harm.
void ZabContactListCtrl::OnEditorClosed(ContactGridDialog* editor)
{
    auto at = std::find(m_editors.begin(), m_editors.end(), editor);
    if (at == m_editors.end())
        return;
    editor->Unsubscribe(this);
    editor->SaveLayout();
    // Must come before the maps are erased below, because the metadata is read from them. Any
    // return code but OK leaves the book's metadata as it was.
    if (editor->GetReturnCode() == ID_RESULT_OK && m_book && m_editorMetadata[editor])
        m_book->SetMetaData(*m_editorMetadata[editor]);
    m_editors.erase(at);
    m_editorMetadata.erase(editor);
    m_editorTitles.erase(editor);
    UpdateWindowMenu();
    // The editor's own code still runs after it told the list: it goes when the
    // toolkit next idles.
    editor->Destroy();
}

// Rebuilds the editor entries of the Window menu from m_editors. It runs after every opening and
// closing, because closing one editor shifts the numbers of those after it.
void ZabContactListCtrl::UpdateWindowMenu()
{
    wxMenu* menu = FindWindowMenu();
    if (!menu)
        return;
    // All ids of the range are cleared, not just as many as there are editors now, since the menu
    // may still hold one entry more than the list.
    for (int id = ID_EDITOR_WINDOW_FIRST; id <= ID_EDITOR_WINDOW_LAST; ++id)
        if (wxMenuItem* item = menu->FindChildItem(id))
            menu->Destroy(item);
    if (m_editors.empty()) {
        if (m_windowSeparator)
            menu->Destroy(m_windowSeparator);
        // The pointer has to be cleared with the item: it is the only sign of whether a separator
        // exists, and the next opened editor tests it.
        m_windowSeparator = nullptr;
        return;
    }
    if (!m_windowSeparator && menu->GetMenuItemCount() == 1)
        m_windowSeparator = menu->AppendSeparator();
    // Editors beyond the id range stay open but are not listed.
    const size_t listed = std::min(m_editors.size(), size_t(ID_EDITOR_WINDOW_LAST - ID_EDITOR_WINDOW_FIRST + 1));
    for (size_t i = 0; i < listed; ++i) {
        const int n = int(i) + 1;
        // The editor at index 0 gets ID_EDITOR_WINDOW_FIRST and the label number 1, the one at
        // index 1 the next id and number 2. An entry's id less the first id is thus its index in
        // m_editors.
        menu->Append(ID_EDITOR_WINDOW_FIRST - 1 + n,
                     AnsiToWx(Format("&%d. %s", n, m_editorTitles[m_editors[i]].c_str())));
    }
}

// Closes the editors from the front until none is left or one refuses. Mode 1 discards, 2 saves,
// and any other value asks each editor through QuerySave. Returns the editor that stayed open, or
// null. Editors closed before a refusal remain closed.
ContactGridDialog* ZabContactListCtrl::CloseEditors(int mode)
{
    while (!m_editors.empty()) {
        ContactGridDialog* editor = m_editors.front();
        const size_t before = m_editors.size();
        int answer = mode == 2 ? ID_RESULT_YES : mode == 1 ? ID_RESULT_NO : editor->QuerySave();
        if (answer == ID_RESULT_YES) {
            // OnOK is called directly rather than through a button press, so the checks and the
            // transfer of the fields are done here first. Invalid input stops the whole run.
            if (!editor->Validate() || !editor->TransferDataFromWindow())
                return editor;
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            editor->OnOK(ok);
        } else if (answer == ID_RESULT_NO) {
            editor->CloseWithoutSaving();
        } else {
            return editor;
        }
        // An editor that stayed open (its store was cancelled) refuses.
        if (m_editors.size() == before && m_editors.front() == editor)
            return editor;
    }
    return nullptr;
}

// Counts every editor whose state is not DISCARD, that is, each one that could not simply be
// closed without losing something.
int ZabContactListCtrl::CountEditorsWithChanges()
{
    int count = 0;
    for (ContactGridDialog* editor : m_editors)
        if (editor->GetChangeState() != ContactGridDialog::DISCARD)
            ++count;
    return count;
}

// The index counts from 0 in the order of opening; an index out of range is ignored.
void ZabContactListCtrl::BringEditorToTop(int index)
{
    if (index < 0 || index >= int(m_editors.size()))
        return;
    m_editors[size_t(index)]->Show();
    m_editors[size_t(index)]->Raise();
}

// Number of selected entries a message can go to. Entries that stand for a whole domain are left
// out, so the result may be 0 although rows are selected.
int ZabContactListCtrl::CountSendable() const
{
    XPathListLock lock(this);
    int count = 0;
    for (xmlNodePtr node : GetSelectedNodes())
        if (!IsDomainOnlyContact(node))
            ++count;
    return count;
}

// ---- delete -----------------------------------------------------------------------------

void ZabContactListCtrl::ConfirmDelete()
{
    if (CheckSelectionBeingEdited(true))
        return;
    const int count = GetSelectedCount();
    if (count == 0)
        return;
    if (ConfirmByParam(PRM_Confirm_DeleteAddress, FormatMsg(kDeleteQuestion, count), this))
        DeleteSelected();
}

// Deletes the selection without asking. Contacts go through the book, by id and with an undo copy;
// other elements, such as address rows, are unlinked and freed here and get no undo entry. The
// order is: rows out of the list, elements out of the document, notice to other lists, and only
// then the freeing.
void ZabContactListCtrl::DeleteSelected()
{
    BusyCursor busy;
    std::vector<std::string> contactIds;
    std::vector<xmlNodePtr> others;
    // Copies of the deleted entries, which Edit > Undo adds back.
    UndoableActionGroup undo;
    long first = -1;
    {
        // The book's own notice is held back until the lock is let go: the list tells
        // its own below, once it has its rows in order.
        std::optional<ZabMgr::SuspendNotices> suspended;
        // Declared after the suspension and therefore destroyed before it, so held-back notices
        // are let go only once the book is unlocked.
        std::optional<ZabMgr::Lock> bookLock;
        if (m_book) {
            suspended.emplace(*m_book);
            bookLock.emplace(*m_book);
        }
        XPathListLock lock(this);
        // Collected first, removed in one pass.
        first = GetNextSelected(-1);
        std::vector<xmlNodePtr> nodes = GetSelectedNodes();
        if (m_result)
            for (xmlNodePtr node : nodes) {
                // The index is looked up anew for each node, because every removal shifts the rows
                // behind it.
                const int index = m_result->IndexOf(node);
                if (index >= 0)
                    m_result->RemoveAt(unsigned(index));
            }
        ClearSelection();
        // The control must not ask for rows that the result no longer has, so its count is
        // corrected before any element goes.
        SetItemCount(m_result ? long(m_result->GetCount()) : 0);
        for (xmlNodePtr node : nodes) {
            if (NamedContact(node)) {
                contactIds.push_back(XmlGetAttrString(node, "id"));
                // The undo action is made from the live element, so it has to precede
                // DeleteContacts.
                if (m_book)
                    undo.Add(Ptr<IUndoableAction>(
                        new ZabUndoableAction(ZabUndoableAction::Deleted, node, nullptr, m_book)));
            } else {
                // Only unlinked for now. Other lists may still point to the element until they
                // have handled the notice below.
                xmlUnlinkNode(node);
                others.push_back(node);
            }
        }
        if (m_book && !contactIds.empty())
            m_book->DeleteContacts(contactIds);
    }
    if (!undo.IsEmpty())
        ProgramUndoList::Get().Push(kUndoDeleteText, Ptr<IUndoableAction>(new UndoableActionGroup(std::move(undo))),
                                    m_book);
    if (first >= 0 && m_book)
        m_book->Publisher<ZabMgr>::Notify(ZabRemoved, static_cast<XPathListCtrl*>(this));
    // Other lists have let go of the removed elements.
    for (xmlNodePtr node : others)
        xmlFreeNode(node);
    RefreshItemCount();
    const long count = GetRowCount();
    // Selects the row that moved into the gap, or the last one. With rows 0 to 4 and rows 3 and 4
    // deleted, first is 3 and three rows remain, so min(3, 2) selects row 2.
    if (first >= 0)
        SelectRow(std::min(first, count - 1));
    // Unlinking changed the document directly, so it is saved here: through the book, or through
    // the list's own document when there is no book.
    if (!others.empty()) {
        if (m_book)
            m_book->Save();
        else if (auto* document = dynamic_cast<XmlDocNodeObj*>(m_document))
            document->Save();
    }
    Refresh();
}

// ---- convert, merge, folders ------------------------------------------------------------

void ZabContactListCtrl::Convert()
{
    std::vector<xmlNodePtr> nodes;
    {
        XPathListLock lock(this);
        nodes = GetSelectedNodes();
    }
    if (nodes.empty() || !m_book)
        return;
    const int type = TypeCodeOf(nodes.front());
    const int count = int(nodes.size());
    std::string question;
    ParamId setting;
    if (type == CONTACT_TYPE_CONTACT) {
        question = count == 1 ? Resources::GetString(kConvertContactToRoute)
                              : FormatMsg(kConvertContactsToRoutes, count);
        setting = PRM_Confirm_ConvertContactToRoute;
    } else if (type == CONTACT_TYPE_ROUTE) {
        question = count == 1 ? Resources::GetString(kConvertRouteToContact)
                              : FormatMsg(kConvertRoutesToContacts, count);
        setting = PRM_Confirm_ConvertRouteToContact;
    } else {
        return;
    }
    if (!ConfirmByParam(setting, question, this))
        return;
    ZabMgr::Lock bookLock(*m_book);
    XPathListLock lock(this);
    for (xmlNodePtr node : nodes) {
        // The type is read again for each entry, so each one is flipped according to its own type,
        // and an entry of a third type keeps its type.
        const int own = TypeCodeOf(node);
        ZContact contact(node);
        if (own == CONTACT_TYPE_CONTACT)
            contact.SetType(CONTACT_TYPE_ROUTE);
        else if (own == CONTACT_TYPE_ROUTE)
            contact.SetType(CONTACT_TYPE_CONTACT);
        // Releases the element from the wrapper, since it still belongs to the book.
        contact.Detach();
        m_book->UpdateContact(node);
    }
}

// Joins the selected entries into one new contact and then deletes the originals. Differing values
// are settled in a dialog, the result is shown in a modal editor, and the originals go only after
// the new contact has been found in the book. Cancelling at any step leaves them in place.
void ZabContactListCtrl::Merge()
{
    if (!m_book || CheckSelectionBeingEdited(true))
        return;
    XmlNodePtrList contacts;
    std::vector<std::string> ids;
    ContactMergeInfo record(m_book->GetZoneMgr());
    MergeValueMap values;
    bool conflict = false;
    {
        ZabMgr::Lock bookLock(*m_book);
        XPathListLock lock(this);
        for (xmlNodePtr node : GetSelectedNodes()) {
            contacts.push_back(node);
            ids.push_back(XmlGetAttrString(node, "id"));
        }
        if (contacts.size() < 2)
            return;
        // The first selected entry supplies the starting values of the record.
        record.SetFromContact(contacts.front());
        conflict = BuildMergeValueMap(contacts, values);
    }
    if (conflict) {
        // More than one distinct folder or persona calls for a warning before the choice of
        // values. Two folders and one persona give the folder warning, two of each the combined
        // one. A conflict in other fields alone goes straight to the dialog.
        const size_t folders = values.Get("folder").size();
        const size_t personas = values.Get("mempersonauid").size();
        uint32_t warning = 0;
        if (folders > 1)
            warning = personas > 1 ? kMergeBothDiffer : kMergeFoldersDiffer;
        else if (personas > 1)
            warning = kMergePersonasDiffer;
        if (warning) {
            const int answer = RunTipDlgF(this, "DLG_MERGE_WARNING", kMergeWarningTip, kMergeWarningTip, "%s",
                                          Resources::GetString(warning).c_str());
            if (answer != ID_RESULT_YES && answer != ID_RESULT_OK)
                return;
        }
        MergeContactsDialog dialog(values, record, *m_book, this);
        if (dialog.ShowModal() != ID_RESULT_OK)
            return;
    } else {
        record.ApplySingleValues(values);
    }

    ZContact merged;
    {
        ZabMgr::Lock bookLock(*m_book);
        record.WriteToContact(merged.GetNode());
        for (xmlNodePtr node : contacts)
            m_book->MergeContactData(merged.GetNode(), node, false, true, false);
    }
    // The id the book will know the new contact by, read before the editor can free
    // the element.
    xmlNodePtr element = merged.Detach();
    Ptr<ContactMetaData> metadata = m_book->GetMetaData();
    // This editor runs modally and is not entered in m_editors, so OnEditorClosed does not handle
    // it. Its layout, its destruction and the metadata are therefore dealt with below.
    auto* editor = new ContactGridDialog(element, true, *m_book, *metadata, this);
    editor->LoadLayout();
    std::string newId;
    int answer = ID_RESULT_CANCEL;
    {
        // The editor adds the contact with a new id: it is found as the book's last
        // contact that was not there before.
        std::set<std::string> before;
        {
            ZabMgr::Lock bookLock(*m_book);
            for (xmlNodePtr node = m_book->GetRoot() ? m_book->GetRoot()->children : nullptr; node; node = node->next)
                if (NamedContact(node))
                    before.insert(XmlGetAttrString(node, "id"));
        }
        answer = editor->ShowModal();
        ZabMgr::Lock bookLock(*m_book);
        for (xmlNodePtr node = m_book->GetRoot() ? m_book->GetRoot()->children : nullptr; node; node = node->next)
            if (NamedContact(node) && !before.count(XmlGetAttrString(node, "id")))
                newId = XmlGetAttrString(node, "id");
    }
    editor->SaveLayout();
    editor->Destroy();
    if (answer != ID_RESULT_OK)
        return;
    m_book->SetMetaData(*metadata);
    // An OK that stored nothing removes nothing.
    {
        ZabMgr::Lock bookLock(*m_book);
        if (newId.empty() || !m_book->FindContactNode(newId))
            return;
    }
    {
        // Notices are held back during the deletion; the Requery that follows brings this list up
        // to date in one step.
        ZabMgr::SuspendNotices suspended(*m_book);
        m_book->DeleteContacts(ids);
    }
    Requery();
    // The rows are new after Requery, so the merged contact is looked up by its id. It may not be
    // among them, for example when the view leaves it out, and then the selection is left alone.
    const long row = FindRowById(newId);
    if (row >= 0) {
        ClearSelection();
        SelectRow(row);
    }
}

// Collects the folders of all selected entries, lets the user edit them once in the folder dialog
// and writes the resulting line to every entry that differs from it.
void ZabContactListCtrl::AssignToFolder()
{
    if (!m_book)
        return;
    std::vector<xmlNodePtr> nodes;
    std::vector<std::string> all;
    NoCaseStringSet seen;
    std::string proposed;
    bool disagree = false;
    {
        ZabMgr::Lock bookLock(*m_book);
        XPathListLock lock(this);
        nodes = GetSelectedNodes();
        for (xmlNodePtr node : nodes) {
            const std::string own = GetDefaultFolderRef(node);
            if (!own.empty()) {
                // A default folder is proposed only if all entries that have one agree on it. With
                // defaults A, B, A the second clears the proposal, and the flag keeps the third
                // from bringing A back. Entries without a default do not count.
                if (proposed.empty() && !disagree)
                    proposed = own;
                else if (StrICmp(proposed.c_str(), own.c_str()) != 0) {
                    disagree = true;
                    proposed.clear();
                }
            }
            for (const std::string& id : CsvList(FormatFolderValues(node, false), true, false))
                if (!id.empty() && seen.insert(id).second)
                    all.push_back(id);
        }
    }
    if (nodes.empty())
        return;
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return StrICmp(a.c_str(), b.c_str()) < 0;
    });
    // The dialog works on this stand-alone element, so the selected entries stay untouched if it
    // is cancelled.
    XmlNodeObj temporary("contact");
    std::string line;
    for (const std::string& id : all)
        line += (line.empty() ? "" : ", ") + id;
    SetContactFolderList(temporary.GetNode(), line);
    if (!proposed.empty())
        SetDefaultFolderRef(temporary.GetNode(), proposed);
    const FolderHelperResult chosen = RunFolderHelper(temporary.GetNode(), *m_book, this, "Assign to Folder");
    if (chosen.cancelled)
        return;
    bool changed = false;
    {
        ZabMgr::Lock bookLock(*m_book);
        XPathListLock lock(this);
        IZoneMgr* zones = m_book->GetZoneMgr();
        for (xmlNodePtr node : nodes) {
            // Entries that already have exactly this line are passed over. If that holds for all
            // of them, there is neither a notice nor a save.
            if (FormatContactFolders(zones, node, true) == chosen.line)
                continue;
            SetContactFolders(zones, node, chosen.line);
            changed = true;
        }
    }
    if (!changed)
        return;
    // One notice and one save for the whole batch, after the locks are released.
    Publisher<XPathListCtrl>::Notify(XPLN_Edited, nullptr);
    m_book->Save();
}
