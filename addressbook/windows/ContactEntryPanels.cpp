/*
 * Ties the controls of an XRC layout directly to children and attributes of one contact element,
 * so that the toolkit's own transfer moves the bound values and only the folder line and the
 * persona need extra code. The constructors create missing child elements, bind the controls and
 * attach the buttons. Storing goes in a fixed order: bound values, persona, then folders, whose
 * check can end it early. The e-mail helper works on the same element as the bound field, so a
 * cancelled run has to exchange the element and bind the field again.
 */
#include "addressbook/windows/ContactEntryPanels.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/windows/EmailHelperDialog.h"
#include "addressbook/windows/FolderHelper.h"
#include "base/ModalHook.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"
#include "ui/resources/Dialog.h"

#include <libxml/tree.h>
#include <wx/button.h>
#include <wx/textctrl.h>

namespace contactentrypanels {

// Gives null both when the layout has no control of that name and when the control is of another
// class. BindText, BindSwitch and Changed accept null, so a layout may leave a field out.
template <class T>
T* FindEntryControl(wxWindow* panel, const char* name)
{
    return dynamic_cast<T*>(panel->FindWindow(name));
}

void BindText(XmlValueTextCtrl* control, xmlNodePtr element)
{
    if (!control)
        return;
    control->Bind(element, nullptr);
    control->TransferDataToWindow();
}

void BindSwitch(XmlValueCheckBox* control, xmlNodePtr contact, const char* attribute)
{
    if (!control)
        return;
    control->Bind(contact, attribute);
    control->TransferDataToWindow();
}

bool Changed(wxTextCtrl* control) { return control && control->IsModified(); }
bool Changed(XmlValueCheckBox* control) { return control && control->IsModified(); }

} // namespace contactentrypanels

using namespace contactentrypanels;

SingleAddressPanel::SingleAddressPanel(xmlNodePtr contact, ZabMgr& book, wxWindow* parent, const char* layout,
                                       bool withPersona, const wxPoint& position, const wxSize& size)
    : m_contact(contact), m_book(book), m_withPersona(withPersona)
{
    // The base class was default-constructed, so the window and its children exist only from here
    // on; no control can be looked up earlier.
    CreateXrcPanel(this, parent, layout);
    // Lets validation and transfer descend into nested windows instead of stopping at the panel's
    // direct children.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    if (position != wxDefaultPosition)
        Move(position);
    if (size != wxDefaultSize)
        SetSize(size);

    m_name = FindEntryControl<XmlValueTextCtrl>(this, "mptxtName");
    BindText(m_name, XmlFindOrCreateChild(m_contact, "fn"));
    // The first address only: the others stay as they are.
    m_email = FindEntryControl<XmlValueTextCtrl>(this, "mptxtEmail");
    if (m_email)
        m_email->Bind(XmlFindOrCreateChild(m_contact, "email"), nullptr);
    m_folders = dynamic_cast<wxTextCtrl*>(FindWindow(ID_FOLDERS));
    if (m_withPersona)
        m_persona.Bind(this, InMailingListPanel::ID_PERSONA, m_book, m_contact);
    if (wxWindow* helper = FindWindow("mpbtnZoneHelper"))
        helper->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFolderHelper(); });
    m_junk = FindEntryControl<XmlValueCheckBox>(this, "mpchkJunkDetect");
    BindSwitch(m_junk, m_contact, "junkdetect");
    m_images = FindEntryControl<XmlValueCheckBox>(this, "mpchkImageDownload");
    BindSwitch(m_images, m_contact, "imagedownload");
    m_notes = FindEntryControl<XmlValueTextCtrl>(this, "mptxtNotes");
    if (m_notes)
        m_notes->Bind(XmlFindOrCreateChild(m_contact, "notes"), nullptr);

    SetAutoLayout(true);
    Layout();
}

bool SingleAddressPanel::TransferDataToWindow()
{
    const bool ok = wxPanel::TransferDataToWindow();
    if (m_folders) {
        // ChangeValue sends no text event, and discarding the edits makes the line count as
        // unmodified until the user types, which IsModified relies on.
        m_folders->ChangeValue(AnsiToWx(FormatContactFolders(m_book.GetZoneMgr(), m_contact, true)));
        m_folders->DiscardEdits();
    }
    if (m_withPersona)
        m_persona.TransferToWindow();
    return ok;
}

bool SingleAddressPanel::TransferDataFromWindow()
{
    // A failed transfer is remembered for the result but does not keep the persona and the folders
    // from being stored.
    const bool ok = wxPanel::TransferDataFromWindow();
    if (m_withPersona)
        m_persona.TransferFromWindow();
    const std::string line = m_folders ? WxToAnsi(m_folders->GetValue()) : std::string();
    const CheckedFolderLine checked = CheckFolderNames(m_book, this, line);
    if (checked.stop)
        return false;
    // The line handed back by the check is stored, not the text as it stands in the field.
    SetContactFolders(m_book.GetZoneMgr(), m_contact, checked.line);
    return ok;
}

bool SingleAddressPanel::IsModified()
{
    // A control the layout lacks counts as unchanged, and the persona is asked only where the
    // constructor bound it.
    return Changed(m_name) || Changed(m_folders) || (m_withPersona && m_persona.IsModified()) || Changed(m_email) ||
           Changed(m_junk) || Changed(m_images) || Changed(m_notes);
}

void SingleAddressPanel::OnFolderHelper() { RunFolderHelperForLine(m_contact, m_book, m_folders, this); }

InMailingListPanel::InMailingListPanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData&, wxWindow* parent,
                                       const wxPoint& position, const wxSize& size)
    : SingleAddressPanel(contact, book, parent, "PNL_IN_MAILING_LIST", true, position, size)
{
    // The base constructor has already created the window, so the button that only this layout
    // needs can be looked up here.
    if (wxWindow* helper = FindWindow("mpbtnEmailHelper"))
        helper->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEmailHelper(); });
}

void InMailingListPanel::OnEmailHelper()
{
    // Looked up on each run, because a cancelled run frees the element and leaves its backup in
    // the contact; a pointer kept from before would dangle.
    xmlNodePtr email = XmlFindOrCreateChild(m_contact, "email");
    // The helper writes the element as the user types: the backup is the way back.
    xmlNodePtr backup = XmlCloneNode(email);
    int answer = ID_RESULT_CANCEL;
    {
        // The inner block ends the helper's life before the element it was given can be freed
        // below.
        EmailHelperDialog helper(email, &m_book, this);
        answer = helper.RunModal();
    }
    if (answer == ID_RESULT_OK) {
        xmlFreeNode(backup);
        if (m_email) {
            m_email->TransferDataToWindow();
            // Refilling the field is not an edit by the user, so the change is marked by hand for
            // IsModified to report it.
            m_email->MarkDirty();
        }
    } else {
        // The backup takes the element's place whole: attributes the helper added go
        // too.
        xmlReplaceNode(email, backup);
        // xmlReplaceNode only unlinks the old element, so it is freed here. The field still refers
        // to it until the Bind below; nothing may transfer the field in between.
        xmlFreeNode(email);
        if (m_email) {
            // What the user typed into the field stays; only the element goes back.
            const wxString typed = m_email->GetValue();
            // Read before the text is put back, since ChangeValue resets the modified flag.
            const bool dirty = m_email->IsModified();
            m_email->Bind(backup, nullptr);
            m_email->ChangeValue(typed);
            if (dirty)
                m_email->MarkDirty();
        }
    }
    Refresh();
}

RoutePanel::RoutePanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent,
                       const wxPoint& position, const wxSize& size)
    : SingleAddressPanel(contact, book, parent, "PNL_ROUTE", false, position, size),
      m_editor(dynamic_cast<ContactGridDialog*>(parent)), m_metadata(metadata)
{
    // With a parent that is not a ContactGridDialog, m_editor is null: the button then still
    // stores and converts, but no panel is rebuilt.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConvertToContact(); }, ID_TO_CONTACT);
}

// The deferred call captures the editor and not this panel, because the panel is destroyed while
// BuildPanel runs.
void RoutePanel::OnConvertToContact()
{
    // Whatever the folder question ended with, the other values are stored.
    TransferDataFromWindow();
    XmlRemoveAttrNamed(m_contact, "type");
    // The editor destroys this panel when it rebuilds: not inside the panel's own click.
    if (ContactGridDialog* editor = m_editor)
        editor->CallAfter([editor] { editor->BuildPanel(); });
}
