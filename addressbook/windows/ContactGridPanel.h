// The contact editor's panel for contacts and personas: the full name, the folders
// (with the folder helper), the persona, the junk-check and picture options, the
// property grid with its Add, Edit and Delete buttons, and the notes. It checks the
// e-mail values and the folder names before the dialog stores the contact, and says
// whether anything changed.
#pragma once

#include "addressbook/windows/ContactGridHost.h"
#include "addressbook/windows/PersonaControl.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"

#include <memory>
#include <wx/panel.h>

class ContactGrid;
class ContactGridTable;
class ContactLayout;
class ContactMetaData;
class wxButton;
class wxTextCtrl;

class ContactGridPanel : public wxPanel, public IIsModified, public ContactGridPanelHost {
public:
    enum { ID_FOLDERS = 9114, ID_PERSONA = 9115 };

    // The contact element (the dialog's copy), the book and the metadata are not
    // owned; the parent is the editor dialog. Throws XError when the layout
    // "PNL_CONTACT_GRID" cannot be created.
    ContactGridPanel(xmlNodePtr contact, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent,
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ContactGridPanel() override;

    ContactGrid* GetGrid() const { return m_grid; }
    ContactGridTable* GetTable() const { return m_table; }
    PersonaControl& GetPersona() { return m_persona; }

    void AddRow();
    // Deletes the current row without asking.
    void DeleteRow();
    void RunFolderHelper();
    // Tab and Shift+Tab leave the grid at its ends, Return on the last row adds one.
    // True when the key was taken.
    bool HandleKey(int keyCode, bool shift);
    // A cell editor is open.
    bool IsEditorShown() const;
    // Hides an open cell editor and keeps what it holds.
    void SaveEditorValue();

    bool Validate() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    bool IsModified() override;

    // ContactGridPanelHost
    void EnableEditButton(bool enable) override;
    bool OnGridKey(wxKeyEvent& event) override;
    ZabMgr* GetAddressBook() override { return &m_book; }

private:
    void OnKey(wxKeyEvent& event);
    void OnEditCell(wxCommandEvent& event);
    void AdjustDialog(const wxSize& gridSizeBefore);

    xmlNodePtr m_contact;
    ZabMgr& m_book;
    ContactMetaData& m_metadata;
    std::unique_ptr<ContactLayout> m_layout;
    PersonaControl m_persona;
    ContactGridTable* m_table = nullptr;
    ContactGrid* m_grid = nullptr;
    XmlValueTextCtrl* m_name = nullptr;
    wxTextCtrl* m_folders = nullptr;
    XmlValueCheckBox* m_junk = nullptr;
    XmlValueCheckBox* m_images = nullptr;
    XmlValueTextCtrl* m_notes = nullptr;
};
