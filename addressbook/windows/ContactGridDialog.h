// The one dialog in which an address-book entry is edited: a contact, a persona, an
// inbound mailing list, an outbound distribution list or a routing address. It hosts
// the editing panel of the entry's type, edits a detached copy of the entry, stores
// it through the address book on OK, remembers its geometry per type and tells its
// subscribers (code 1) when a stored contact was changed.
#pragma once

#include "addressbook/windows/ContactGridHost.h"
#include "ui/controls/Publisher.h"
#include "ui/resources/Dialog.h"

#include <functional>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ContactMetaData;
class ContactGridDialog;
class ContactGridPanel;
class ZabMgr;

// A contact list that opens editors as windows of their own: told when one closed.
class ContactEditorList {
public:
    virtual ~ContactEditorList() = default;
    virtual void OnEditorClosed(ContactGridDialog* editor) = 0;
};

// A window around a contact list that selects a contact just added to the book: the
// list is the editor's parent, the name the new element's name, the id its new "id".
class NewContactSelector {
public:
    virtual ~NewContactSelector() = default;
    virtual void SelectNewContact(wxWindow* list, const std::string& name, const std::string& id) = 0;
};

// Makes the editing panel of one entry type, as a child of the dialog.
using ContactPanelMaker =
    std::function<wxWindow*(xmlNodePtr element, ZabMgr& book, ContactMetaData& metadata, ContactGridDialog* dialog)>;
// Installs the maker of a type code (empty: none) and returns the previous one. Types 1,
// 2 and 3 have their panels from the start; type 0 (and every type without a maker of
// its own but 2) gets the contact panel.
ContactPanelMaker SetContactPanelMaker(int typeCode, ContactPanelMaker maker);
// Whether an entry of the type can be opened.
bool HasContactPanel(int typeCode);

class ContactGridDialog : public FDialog, public Publisher<ContactGridDialog>, public ContactGridDialogHost {
public:
    enum {
        HELP_INBOUND = 13156,
        HELP_OUTBOUND = 13157,
        HELP_ROUTE = 13754,
        HELP_CONTACT = 13159,
        // The change notice after a stored contact took the edits; the data is the
        // edited element.
        NOTICE_UPDATED = 1,
    };
    // What GetChangeState answers.
    enum ChangeState { ASK = 0, DISCARD = 1, SAVE = 2 };

    // An element with a parent is copied; a detached one is taken over. The book and
    // the metadata are not owned. Throws XError when a layout is missing.
    ContactGridDialog(xmlNodePtr element, bool isNew, ZabMgr& book, ContactMetaData& metadata, wxWindow* parent);
    ~ContactGridDialog() override;

    // Creates or replaces the editing panel for the element's current type.
    void BuildPanel();
    // Places and sizes the dialog from its saved layout (a position coordinate other
    // than -1 replaces the saved one).
    void LoadLayout(const wxPoint& position = wxDefaultPosition);
    void SaveLayout();
    void AdjustHeight(const wxSize& gridSizeBefore) override;

    void OnOK(wxCommandEvent& event);
    int GetChangeState();
    // Yes, No or Cancel (5103, 5104, 5101).
    int QuerySave();
    void CloseWithoutSaving();
    void OnEscape();

    // The key of the saved layout: "wxdialog-contactgriddialog-" and the type word.
    std::string GetLayoutKey() const;
    wxWindow* GetPanel() const { return m_panel; }
    ContactGridPanel* GetContactPanel() const;
    xmlNodePtr GetElement() const { return m_element; }
    int GetTypeCode() const { return m_type; }
    bool IsNew() const { return m_isNew; }
    // The display text, or "the " and the type's name when it is empty.
    std::string GetSubjectText();

    // Validation and both transfers are the toolkit's: they reach the panel, a
    // descendant, once.

private:
    void OnCloseWindow(wxCloseEvent& event);
    void OnCharHookKey(wxKeyEvent& event);
    void OnHelpTopic();
    // Ends a modal run with the code, or hides a modeless dialog and tells its list.
    void Finish(int code);
    void FreeElement();
    // True when the book took the element.
    bool StoreElement(bool& stayOpen);
    void ApplyGeometry(const wxPoint& saved, const wxSize& size, const wxPoint& given);

    xmlNodePtr m_element = nullptr;
    // The element is ours to free (not yet handed to the book).
    bool m_owned = false;
    bool m_isNew;
    int m_type = 0;
    ZabMgr& m_book;
    ContactMetaData& m_metadata;
    wxWindow* m_panel = nullptr;
    wxSize m_notesSize{-1, -1};
};

// Told after an editor stored a persona, a contact that stands for the user: its full
// name and its e-mail addresses (domains left out). The composition registers it, so
// that the addresses are offered as senders at once; none registered, nothing is told.
using PersonaStoredHook = std::function<void(const std::string& fullName, const std::vector<std::string>& addresses)>;
PersonaStoredHook SetPersonaStoredHook(PersonaStoredHook hook);

// The editor behind RunContactEditor: runs the dialog modally over a copy of the
// element (the caller keeps its own), loads and saves its layout. 5100 or 5101;
// ContactEditorUnavailable for a type without a panel.
int RunContactGridDialog(wxWindow* parent, ZabMgr& book, xmlNodePtr contact, ContactMetaData& metadata, bool isNew);
