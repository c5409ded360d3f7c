// The persona dialog (add a persona, add one modelled on another, edit one, with its
// extra header fields) and the dialogs that add or edit one extra header field. The
// field dialogs are a small family: the persona dialog uses PersonaAddEditFieldDlg;
// the message and folder properties derive their own from AddEditFieldDlg and
// AddEditFieldTypesDlg.
//
// Nothing reaches the caller's lists before every check passed: a refused entry keeps
// the dialog open with what the user typed.
#pragma once

#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "store/GroupProps.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <set>
#include <string>

class FListCtrl;
class wxListEvent;

// The text of a field's kinds (its "Types", bit kind + 2 per MsgKind) as the field
// list shows it: one text per known combination, another for any other value.
std::string FieldKindName(uint32_t types);
// A header field name: codes 33 to 126 except the colon, not empty. DEL (127) is a
// control character and no part of a name.
bool IsHeaderFieldName(const std::string& name);
// CR, LF and NUL become blanks, so that a pasted value can never start another
// header line.
std::string CleanFieldValue(std::string value);

class AddEditFieldDlg : public FDialog {
public:
    enum { ID_NAME = 8826, ID_VALUE = 8827 };

    // field: the record edited (state 1, kinds in flags); personas: whose field names
    // are suggested (null: the master list's); inUse: names not to suggest.
    AddEditFieldDlg(wxWindow* parent, const char* layoutName, uint32_t titleId, bool isNew, bool identityNames,
                    const HeaderFieldEntry& field, Personas* personas, const std::set<std::string>& inUse);

    // The checks, then StoreField; false keeps the dialog open.
    bool TransferDataFromWindow() override;
    const HeaderFieldEntry& GetField() const { return m_field; }

protected:
    virtual bool IsNameAvailable(const std::string& name) = 0;
    virtual void StoreField(const HeaderFieldEntry& field) = 0;
    // True when the field's kinds may be stored (m_field.flags set by then).
    virtual bool CheckKinds() { return true; }

    bool m_isNew;
    HeaderFieldEntry m_field;
};

// With a check box per message kind.
class AddEditFieldTypesDlg : public AddEditFieldDlg {
public:
    static constexpr int kKindBoxes[5] = {8828, 8829, 8830, 8831, 8832};  // MsgKind 0 to 4

    AddEditFieldTypesDlg(wxWindow* parent, bool isNew, bool identityNames, const HeaderFieldEntry& field,
                         Personas* personas, const std::set<std::string>& inUse);

protected:
    // No kind ticked: the user is told, and may still store a field for no kind.
    bool CheckKinds() override;
};

// A field of a persona, in the persona dialog's working list.
class PersonaAddEditFieldDlg : public AddEditFieldTypesDlg {
public:
    // editing: the field of the list edited; an unbound one adds a field.
    PersonaAddEditFieldDlg(wxWindow* parent, FieldSetBase& list, const FieldValue& editing, Personas& personas,
                           const std::set<std::string>& inUse);

protected:
    bool IsNameAvailable(const std::string& name) override;
    void StoreField(const HeaderFieldEntry& field) override;

private:
    FieldSetBase& m_list;
    FieldValue m_editing;
};

class AddEditPersonaDlg : public FDialog {
public:
    enum {
        ID_NAME = 8807,
        ID_ADDRESS = 8808,
        ID_FULLNAME = 8809,
        ID_ORGANIZATION = 8810,
        ID_REPLYTO = 8811,
        ID_NEWSIG_LABEL = 8812,
        ID_NEWSIG = 8813,
        ID_REPLYSIG_LABEL = 8814,
        ID_REPLYSIG = 8815,
        ID_USE_MAIL = 8816,
        ID_USE_NEWS = 8817,
        ID_USE_NEWSREPLY = 8818,
        ID_SERVER_LABEL = 8819,
        ID_SERVER = 8820,
        ID_FIELDS = 8822,
        ID_ADD_FIELD = 8823,
        ID_EDIT_FIELD = 8824,
        ID_DELETE_FIELD = 8825,
    };

    // personas: the caller's copy the dialog stores into; start: the persona edited,
    // or the model of a new one (unbound: none); useBits: PersonaUse bits to start
    // with; address: a suggested address.
    AddEditPersonaDlg(wxWindow* parent, Personas& personas, const Persona& start, uint32_t useBits,
                      const std::string& address, Signatures& signatures, bool isNew, bool mailThroughMapi);

    bool TransferDataFromWindow() override;
    // The persona stored on OK (unbound before).
    Persona GetPersona() { return m_personas.GetItemByUid(m_result); }

private:
    void FillFields();
    void AppendFieldRow(const FieldValue& field);
    void UpdateFieldButtons();
    void OnAddField(wxCommandEvent& event);
    void OnEditField(wxCommandEvent& event);
    void OnDeleteField(wxCommandEvent& event);
    void OnFieldActivated(wxListEvent& event);
    void OnFieldSelected(wxListEvent& event);
    void EditSelectedField();
    std::set<std::string> NamesInList() const;
    FListCtrl* Fields() const;

    Personas& m_personas;
    Persona m_start;
    bool m_isNew;
    bool m_mapi;
    uint32_t m_result = 0;
    FieldSetBase m_fields;
};

// Turns an address into a new persona (modelled on the persona model, none for 0):
// the persona dialog on a copy of the list; on OK the list is saved and the new
// persona's uid returned, on Cancel 0 and nothing changes.
uint32_t CreatePersonaFromAddress(wxWindow* parent, uint32_t model, uint32_t useBits, const std::string& address);
