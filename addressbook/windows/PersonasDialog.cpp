/*
 * Lists the persona contacts of a book and wraps the list in a dialog with add, edit and delete.
 * Editing and the search for an open editor are passed to another list when one is given, so both
 * lists share the same editors; without one the base class does the work. NewPersonasDialog builds
 * the list first, sets its columns, and then hands it to the dialog.
 */
#include "addressbook/windows/PersonasDialog.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabDateTime.h"
#include "addressbook/store/ZabMgr.h"
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"
#include "settings/XmlNodeObj.h"

namespace personasdialog {

constexpr int kPersonasHelpId = 13062;

const std::vector<XPathColumnDef>& PersonaColumns()
{
    // Built once, on the first call, so the returned reference stays valid.
    static const std::vector<XPathColumnDef> columns = {
        {"", "type"},
        {"Name", "=?=%fn%?=%fn%:=%email%?"},
        {"Email", "email"},
    };
    return columns;
}

} // namespace personasdialog

PersonaContactListCtrl::PersonaContactListCtrl(ZabMgr* book, ZabContactListCtrl* editors, wxWindow* parent)
    : ZabContactListCtrl(book, PersonaContactsQueryText(), book ? book->GetDocument() : nullptr, "contact",
                         personasdialog::PersonaColumns(), parent, wxID_ANY),
      m_editors(editors)
{
}

void PersonaContactListCtrl::OnNew()
{
    ZContact contact;
    // The attributes are set before the editor opens, so it starts on a contact already marked as
    // a persona.
    XmlSetAttrString(contact.GetNode(), "persona", "true");
    XmlSetAttrString(contact.GetNode(), "source", "user");
    XmlSetDateTime(contact.GetNode(), "createdate", UtcSystemTimeNow());
    // Detach takes the node out of the local wrapper, which goes out of scope here, and passes it
    // on to the editor.
    EditNode(contact.Detach());
}

int PersonaContactListCtrl::EditNode(xmlNodePtr node)
{
    return m_editors ? m_editors->EditNode(node) : ZabContactListCtrl::EditNode(node);
}

ContactGridDialog* PersonaContactListCtrl::FindEditor(const std::string& id) const
{
    // This must ask the same list that EditNode uses, or an editor opened there would not be
    // found.
    return m_editors ? m_editors->FindEditor(id) : ZabContactListCtrl::FindEditor(id);
}

XPathAddEditDeleteDialog* NewPersonasDialog(ZabMgr& book, ZabContactListCtrl* editors, wxWindow* parent)
{
    auto* list = new PersonaContactListCtrl(&book, editors, parent);
    list->SetLabel("Personas");
    // A saved layout's own widths replace these.
    const int widths[] = {28, 180, 270};
    // Bounded by the list's real column count as well as by the three widths.
    for (int column = 0; column < 3 && column < list->GetColumnCount(); ++column)
        list->SetColumnWidth(column, widths[column]);
    list->Resort();
    auto* dialog = new XPathAddEditDeleteDialog(list, "Personas", personasdialog::kPersonasHelpId, wxDefaultPosition, wxSize(520, 320));
    // Shown beside the window, "&Close" hides it: the caller's saving step runs then.
    dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& event) {
        // Lets the other handlers of the show event run too.
        event.Skip();
        if (!event.IsShown())
            dialog->SaveListState();
    });
    return dialog;
}
