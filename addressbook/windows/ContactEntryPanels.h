// The contact editor's panels for the two kinds of entry that file incoming mail: an
// inbound mailing list and a routing address. Each names one e-mail address ("fn",
// the first "email", "notes", the folders, the junk-check and picture switches); the
// inbound list adds the persona its mail is answered with and the e-mail helper, the
// routing address a button that turns it into an ordinary contact.
#pragma once

#include "addressbook/windows/PersonaControl.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"

#include <wx/panel.h>

class ContactGridDialog;
class ContactMetaData;
class ZabMgr;
class wxTextCtrl;

// What both panels share: the bound controls, the folder line and its helper.
class SingleAddressPanel : public wxPanel, public IIsModified {
public:
    enum { ID_FOLDERS = 9114 };

    bool TransferDataToWindow() override;
    // The bound values (and the persona) are stored first; a folder line the user
    // refused to complete then stops with false, the editor staying open.
    bool TransferDataFromWindow() override;
    bool IsModified() override;

    // The folder line checked and stored, then the folder helper; its line shown on OK.
    void OnFolderHelper();

    wxTextCtrl* GetFolderLine() const { return m_folders; }
    xmlNodePtr GetContact() const { return m_contact; }

protected:
    // Throws XError when the layout cannot be created.
    SingleAddressPanel(xmlNodePtr contact, ZabMgr& book, wxWindow* parent, const char* layout, bool withPersona,
                       const wxPoint& position, const wxSize& size);

    xmlNodePtr m_contact;
    ZabMgr& m_book;
    XmlValueTextCtrl* m_name = nullptr;
    wxTextCtrl* m_folders = nullptr;
    XmlValueTextCtrl* m_email = nullptr;
    XmlValueCheckBox* m_junk = nullptr;
    XmlValueCheckBox* m_images = nullptr;
    XmlValueTextCtrl* m_notes = nullptr;
    // Bound only in the inbound list's panel.
    PersonaControl m_persona;
    bool m_withPersona;
};

class InMailingListPanel : public SingleAddressPanel {
public:
    enum { ID_PERSONA = 9115 };

    // The contact (the editor's copy) and the book are not owned; the metadata is not
    // used.
    InMailingListPanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent,
                       const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Runs the e-mail helper on the first "email"; anything but OK puts the element
    // back as it was.
    void OnEmailHelper();
};

class RoutePanel : public SingleAddressPanel {
public:
    enum { ID_TO_CONTACT = 9135 };

    // The parent is the editor that made the panel; the metadata is kept unused.
    RoutePanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent,
               const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Stores the values, drops "type" (an ordinary contact now) and has the editor
    // replace this panel once the click is over.
    void OnConvertToContact();

private:
    ContactGridDialog* m_editor;
    ContactMetaData& m_metadata;
};
