// The contact editor's panel of an outbound distribution list: a named list of
// addresses written to as one recipient. It edits the contact element directly: the
// name ("fn"), the member addresses ("outboundaddresslist", typed with completion,
// inserted from the pick-address dialog or checked against the book), the identity
// protection text that is sent in place of the members' addresses ("fieldtext" and
// its "usefieldtext" switch), the switch that hides the list from the pickers, the
// folders, the remembered persona and the notes.
#pragma once

#include "addressbook/windows/PersonaControl.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "dialogs/xmlctrl/CompletingCtrls.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"

#include <memory>
#include <string>
#include <wx/panel.h>
#include <wx/weakref.h>

class ContactMetaData;
class OutMailingListPanel;
class ZabMgr;
class wxButton;
class wxTextCtrl;

// What the pick-address dialog calls back: the picked addresses go into the list's
// address text at the caret.
class OutMailAddressSelectHandler : public AddressSelectHandler {
public:
    explicit OutMailAddressSelectHandler(OutMailingListPanel& panel) : m_panel(panel) {}
    void OnAddressesSelected(SelectAddressProvider& provider) override;
    // The event's content is not used: the panel's one button picks.
    void OnPickButton(wxCommandEvent& event) override;

private:
    OutMailingListPanel& m_panel;
};

class OutMailingListPanel : public wxPanel, public IIsModified {
public:
    enum { ID_FOLDERS = 9114, ID_PERSONA = 9115, HELP_CHECK = 13634 };

    // Builds the panel inside the contact editor; the contact (the editor's copy) and
    // the book are not owned, the metadata is not used. Throws XError when the layout
    // is missing.
    OutMailingListPanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent,
                        const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    // Closes the pick dialog (its layout kept) and keeps the panel's geometry.
    ~OutMailingListPanel() override;

    bool Validate() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    bool IsModified() override;

    // Checks the address text against the book and shows the report when an entry is
    // unresolved, or always with showAlways. True when nothing is unresolved.
    bool CheckAddresses(bool showAlways);
    // The picked addresses, one a line, at the caret: on lines of their own.
    void InsertAddresses(const std::string& picked);

    void OnFolderHelper();
    void OnAddressesChanged();
    void OnPickAddresses();
    void OnCheckAddresses();
    void OnUseFieldText();

    ZabMgr& GetBook() const { return m_book; }
    std::string GetAddressText() const;
    xmlNodePtr GetContact() const { return m_contact; }
    PickAddressDialog* GetPickDialog() const { return m_pickDialog.get(); }

private:
    xmlNodePtr m_contact;
    ZabMgr& m_book;
    wxTextCtrl* m_folders = nullptr;
    wxButton* m_zoneHelper = nullptr;
    PersonaControl m_persona;
    XmlValueTextCtrl* m_name = nullptr;
    XmlValueCheckBox* m_excludeFromPicker = nullptr;
    XmlValueCheckBox* m_useFieldText = nullptr;
    XmlValueTextCtrl* m_fieldText = nullptr;
    MultiAddressAutoCompleteTextCtrl* m_addresses = nullptr;
    XmlValueTextCtrl* m_notes = nullptr;
    OutMailAddressSelectHandler m_selectHandler{*this};
    PickBtnInfoList m_pickButtons;
    // Made on first use, kept hidden between uses; the panel destroys it.
    wxWeakRef<PickAddressDialog> m_pickDialog;
    wxButton* m_checkAddresses = nullptr;
};
