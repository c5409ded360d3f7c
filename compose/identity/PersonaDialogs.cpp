/*
 * Runs the dialogs that edit a persona and its extra header fields. Input is checked when a
 * dialog's data is transferred, and a refusal returns false so that the dialog stays open. The
 * field dialogs store into the persona dialog's m_fields, which OK hands to the persona through
 * SetFields. List rows are tied to those fields by name alone, so field names must stay unique.
 * CreatePersonaFromAddress runs the persona dialog over a copy of the list and stores that copy
 * after OK.
 */
#include "compose/identity/PersonaDialogs.h"

#include "base/Address.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "compose/identity/IdentityChoices.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "sessions/ui/SmtpServerChoice.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/dialogs/TipDlg.h"

#include <algorithm>
#include <iterator>
#include <wx/checkbox.h>
#include <wx/listctrl.h>

namespace personadialogs {

enum : uint32_t {
    IDS_ADD_FIELD = 12412,
    IDS_EDIT_FIELD = 12413,
    IDS_NO_FIELD_NAME = 12414,
    IDS_FIELD_NAME_TAKEN = 12415,
    IDS_BAD_FIELD_NAME = 12416,
    IDS_NO_FIELD_KIND = 12443,
    IDS_ADD_PERSONA = 20682,
    IDS_EDIT_PERSONA = 20683,
    IDS_NO_PERSONA_NAME = 12409,
    IDS_NO_PERSONA_ADDRESS = 12407,
    IDS_PERSONA_NAME_TAKEN = 12408,
    IDS_NO_PERSONA_USE = 12418,
};

constexpr int kNameLimit = 80;
// 4 + 8 + 16 + 32 + 64: bits 2 to 6, the five boxes of the field dialog.
constexpr uint32_t kAllKinds = 124;

// The kinds texts by the exact "Types" value; other values have a text of their own.
struct KindText {
    uint32_t types;
    uint32_t msgId;
};
// Combinations are listed as sums: 112 is 16 + 32 + 64, 12 is 4 + 8, 36 is 4 + 32 and 88 is 8 + 16
// + 64.
constexpr KindText kKindTexts[] = {
    {0, 12442},  {124, 12463}, {112, 12439}, {12, 12440}, {36, 12464}, {88, 12465},
    {4, 12467},  {8, 12468},   {16, 12476},  {32, 12470}, {64, 12471},
};
constexpr uint32_t kOtherKinds = 12466;

// Header fields whose names are suggested: Cc, Bcc, Keywords, Sender, Followup-To,
// Distribution, Summary, Expires, Newsgroups, X-No-Archive, To, Subject.
constexpr int kSuggestedFields[] = {4, 5, 13, 15, 10, 12, 14, 19, 7, 25, 2, 9};
constexpr int kRecipientFields[] = {2, 4, 5};  // mail through the system's client sets them itself
constexpr int kIdentityFields[] = {0, 16, 17};  // From, Organization, Reply-To

// The index is the bit number in the persona's types: the box at index 2 stands for 1 << 2 = 4.
// Reordering the array would change the meaning of stored personas.
constexpr int kUseBoxes[3] = {AddEditPersonaDlg::ID_USE_MAIL, AddEditPersonaDlg::ID_USE_NEWS,
                              AddEditPersonaDlg::ID_USE_NEWSREPLY};

bool IsOneOf(int id, const int* ids, size_t count) { return std::find(ids, ids + count, id) != ids + count; }

// Merges the names already used by personas with the standard ones. The set drops duplicates and
// sorts the result, so the order of kSuggestedFields does not show. A null list means the names
// come from a copy of the master list.
std::set<std::string> SuggestedNames(Personas* personas, bool identityNames)
{
    std::set<std::string> names;
    if (personas) {
        personas->CollectFieldNames(names);
    } else {
        Personas master;
        PersonaMgrX::GetPersonas(master);
        master.CollectFieldNames(names);
    }
    const bool mapi = IsMapiMailEnabled();
    // The recipient fields are held back from the standard suggestions alone; names collected from
    // the personas above are not filtered here.
    for (int id : kSuggestedFields)
        if (!mapi || !IsOneOf(id, kRecipientFields, std::size(kRecipientFields)))
            names.insert(MsgField::GetName(id));
    if (identityNames)
        for (int id : kIdentityFields)
            names.insert(MsgField::GetName(id));
    if (GetParamBool(PRM_Message_ShowAllFields))
        names.insert("Approved");
    return names;
}

} // namespace personadialogs

// Compares the whole value, not single bits. 12 finds its own text, while 20 (4 + 16) is not in
// the table and gets the text for other kinds.
std::string FieldKindName(uint32_t types)
{
    for (const auto& entry : personadialogs::kKindTexts)
        if (entry.types == types)
            return Resources::GetString(entry.msgId);
    return Resources::GetString(personadialogs::kOtherKinds);
}

bool IsHeaderFieldName(const std::string& name)
{
    // The DEL character is refused here in addition to what MsgField::IsValidName refuses.
    return !name.empty() && name.find('\x7F') == std::string::npos && MsgField::IsValidName(name);
}

// A line break inside a value would end the header line and let the rest pass as another header.
// Characters are replaced one for one, so a CR LF pair becomes two blanks and the length stays the
// same.
std::string CleanFieldValue(std::string value)
{
    for (char& c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return value;
}

// ---- the field dialogs -----------------------------------------------------------------

AddEditFieldDlg::AddEditFieldDlg(wxWindow* parent, const char* layoutName, uint32_t titleId, bool isNew,
                                 bool identityNames, const HeaderFieldEntry& field, Personas* personas,
                                 const std::set<std::string>& inUse)
    : FDialog(parent, layoutName, 0), m_isNew(isNew), m_field(field)
{
    SetTitle(AnsiToWx(Resources::GetString(titleId)));
    auto* name = FindControlOf<FComboBox>(ID_NAME);
    if (name) {
        name->SetTextLimit(personadialogs::kNameLimit);
        // Names that already have a row are not offered again, except the name of the field being
        // edited, which must remain selectable.
        for (const std::string& suggested : personadialogs::SuggestedNames(personas, identityNames))
            if (!inUse.count(suggested) || (!isNew && suggested == field.name))
                name->Append(AnsiToWx(suggested));
    }
    if (!isNew) {
        SetControlText(ID_NAME, field.name);
        SetControlText(ID_VALUE, field.value);
        // When editing, the value is the likelier thing to change, so typing replaces it at once.
        if (auto* value = FindControlOf<FEdit>(ID_VALUE)) {
            value->SetFocus();
            value->SelectAll();
        }
    }
}

// Checks run in the order empty, taken, malformed, kinds, and StoreField is reached after all have
// passed. CheckKinds must come before StoreField, because it puts the ticked kinds into
// m_field.flags, which StoreField reads.
bool AddEditFieldDlg::TransferDataFromWindow()
{
    using namespace personadialogs;
    if (Trim(GetControlText(ID_NAME)).empty()) {
        ComplainAndFocus(ID_NAME, IDS_NO_FIELD_NAME);
        return false;
    }
    const std::string name = Trim(GetControlText(ID_NAME));
    if (!IsNameAvailable(name)) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, IDS_FIELD_NAME_TAKEN, name.c_str());
        FocusControl(ID_NAME);
        return false;
    }
    if (!IsHeaderFieldName(name)) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, IDS_BAD_FIELD_NAME, name.c_str());
        FocusControl(ID_NAME);
        return false;
    }
    if (!CheckKinds())
        return false;
    m_field.name = name;
    // Trimming comes first, so line breaks at the ends vanish and those inside turn into blanks.
    m_field.value = CleanFieldValue(Trim(GetControlText(ID_VALUE)));
    StoreField(m_field);
    return true;
}

AddEditFieldTypesDlg::AddEditFieldTypesDlg(wxWindow* parent, bool isNew, bool identityNames,
                                           const HeaderFieldEntry& field, Personas* personas,
                                           const std::set<std::string>& inUse)
    : AddEditFieldDlg(parent, "DLG_ADDEDITFIELD", isNew ? personadialogs::IDS_ADD_FIELD : personadialogs::IDS_EDIT_FIELD,
                      isNew, identityNames, field, personas, inUse)
{
    // Box 0 stands for bit 2, box 4 for bit 6. Flags of 36 (4 + 32) tick boxes 0 and 3. A new
    // field starts with all boxes ticked, whatever its flags say.
    for (int kind = 0; kind < 5; ++kind)
        if (auto* box = FindControlOf<wxCheckBox>(kKindBoxes[kind]))
            box->SetValue(isNew || (field.flags >> (kind + 2) & 1) != 0);
}

bool AddEditFieldTypesDlg::CheckKinds()
{
    // The reverse of the constructor's mapping: boxes 0 and 1 ticked give 4 + 8 = 12. A missing
    // box counts as not ticked.
    uint16_t types = 0;
    for (int kind = 0; kind < 5; ++kind)
        if (auto* box = FindControlOf<wxCheckBox>(kKindBoxes[kind]); box && box->GetValue())
            types |= uint16_t(1u << (kind + 2));
    // A field without kinds is allowed once the user has been asked: cancel returns to the dialog,
    // any other answer stores 0.
    if (types == 0 && ShowTipDlg(this, TIP_KIND_QUERY, personadialogs::IDS_NO_FIELD_KIND,
                                 personadialogs::IDS_NO_FIELD_KIND, personadialogs::IDS_NO_FIELD_KIND) == ID_RESULT_CANCEL)
        return false;
    m_field.flags = types;
    return true;
}

PersonaAddEditFieldDlg::PersonaAddEditFieldDlg(wxWindow* parent, FieldSetBase& list, const FieldValue& editing,
                                               Personas& personas, const std::set<std::string>& inUse)
    : AddEditFieldTypesDlg(parent, !editing.IsValid(), false,
                           [&] {
                               // Built while the base class is being constructed, before m_editing
                               // exists, so it reads the constructor's parameter. An invalid
                               // FieldValue stands for a new field, which starts with all kinds.
                               HeaderFieldEntry field;
                               field.state = HeaderFieldEntry::OWN;
                               field.flags = uint16_t(personadialogs::kAllKinds);
                               if (editing.IsValid()) {
                                   field.name = editing.GetName();
                                   field.value = editing.GetValue();
                                   field.flags = uint16_t(editing.GetTypes());
                               }
                               return field;
                           }(),
                           &personas, inUse),
      m_list(list), m_editing(editing)
{
}

bool PersonaAddEditFieldDlg::IsNameAvailable(const std::string& name)
{
    // The edited field is left out of the comparison; otherwise keeping its name would be refused
    // as a duplicate of itself.
    return m_list.IsNameUnique(m_editing.IsValid() ? &m_editing : nullptr, name);
}

void PersonaAddEditFieldDlg::StoreField(const HeaderFieldEntry& field)
{
    // A new field goes at the end of the list without a uid.
    FieldValue target = m_editing.IsValid() ? m_editing : FieldValue(&m_list, m_list.NewItemElement(0));
    target.SetName(field.name);
    target.SetValue(field.value);
    target.SetTypes(field.flags);
    // From here on the dialog holds the stored item, so for a new field a further name check no
    // longer counts it as a duplicate.
    m_editing = target;
}

// ---- the persona dialog ----------------------------------------------------------------

AddEditPersonaDlg::AddEditPersonaDlg(wxWindow* parent, Personas& personas, const Persona& start, uint32_t useBits,
                                     const std::string& address, Signatures& signatures, bool isNew,
                                     bool mailThroughMapi)
    : FDialog(parent, "DLG_ADDEDITPERSONA", 0), m_personas(personas), m_start(start), m_isNew(isNew),
      m_mapi(mailThroughMapi)
{
    using namespace personadialogs;
    SetTitle(AnsiToWx(Resources::GetString(isNew ? IDS_ADD_PERSONA : IDS_EDIT_PERSONA)));
    // Read without adding an empty "Fields" to the caller's persona.
    if (XmlElement* persona = start.GetElement())
        if (auto it = persona->FindChild("Fields"); it != persona->End())
            m_fields.Assign(FieldSet(&*it));
    // A new persona is proposed the part of the address before the '@', made unique in the list.
    // Without an address the name stays empty, even when a model persona is given. An existing
    // persona shows its own name.
    std::string name;
    const std::string local = address.empty() ? std::string() : GetAddressLocalPart(address.c_str());
    if (!local.empty())
        name = personas.MakeUniqueName(local);
    if (!isNew)
        name = start.GetName();
    std::string shownAddress = address;
    // A valid start is either the persona being edited or the model for a new one. An address
    // passed in wins over the one stored in start, but start's own types replace the useBits
    // passed in.
    if (start.IsValid()) {
        if (shownAddress.empty())
            shownAddress = start.GetAddress();
        SetControlText(ID_FULLNAME, start.GetFullName());
        SetControlText(ID_ORGANIZATION, start.GetOrganization());
        SetControlText(ID_REPLYTO, start.GetReplyTo());
        useBits = start.GetTypes();
    }
    SetControlText(ID_NAME, name);
    SetControlText(ID_ADDRESS, shownAddress);
    // Types of 5 (1 + 4) tick the first and third boxes.
    for (int bit = 0; bit < 3; ++bit)
        if (auto* box = FindControlOf<wxCheckBox>(kUseBoxes[bit]))
            box->SetValue((useBits >> bit & 1) != 0);

    SigChoice* newSig = InitSigChoiceFrom(this, ID_NEWSIG, signatures, true);
    SigChoice* replySig = InitSigChoiceFrom(this, ID_REPLYSIG, signatures, true);
    // Without a start persona uid 0 is selected, which is the none item that both choices were
    // given above.
    if (newSig)
        newSig->SelectItemData(start.IsValid() ? start.GetNewSignature() : 0);
    if (replySig)
        replySig->SelectItemData(start.IsValid() ? start.GetReplySignature() : 0);
    if (signatures.GetCount() == 0)
        for (int id : {ID_NEWSIG_LABEL, ID_NEWSIG, ID_REPLYSIG_LABEL, ID_REPLYSIG})
            EnableControl(id, false);

    SmtpServerChoice* server = InitSmtpServerChoice(this, ID_SERVER, true, mailThroughMapi);
    if (server)
        server->SelectItemData(start.IsValid() ? start.GetMailServer() : 0);
    // When mail goes through the system's client the choice has nothing but a placeholder, so it
    // is disabled, and OK leaves the persona's server alone.
    if (mailThroughMapi || !server || server->GetCount() == 0)
        for (int id : {ID_SERVER_LABEL, ID_SERVER})
            EnableControl(id, false);

    FillFields();
    if (FListCtrl* list = Fields(); list && list->GetItemCount() > 0)
        list->SelectAndShowItem(0);
    // The list events are bound further down, so the selection just made does not reach
    // OnFieldSelected and the buttons have to be set here.
    UpdateFieldButtons();
    if (FListCtrl* list = Fields())
        list->SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);

    Bind(wxEVT_BUTTON, &AddEditPersonaDlg::OnAddField, this, ID_ADD_FIELD);
    Bind(wxEVT_BUTTON, &AddEditPersonaDlg::OnEditField, this, ID_EDIT_FIELD);
    Bind(wxEVT_BUTTON, &AddEditPersonaDlg::OnDeleteField, this, ID_DELETE_FIELD);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &AddEditPersonaDlg::OnFieldActivated, this, ID_FIELDS);
    Bind(wxEVT_LIST_ITEM_SELECTED, &AddEditPersonaDlg::OnFieldSelected, this, ID_FIELDS);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &AddEditPersonaDlg::OnFieldSelected, this, ID_FIELDS);
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

FListCtrl* AddEditPersonaDlg::Fields() const { return FindControlOf<FListCtrl>(ID_FIELDS); }

void AddEditPersonaDlg::FillFields()
{
    FListCtrl* list = Fields();
    if (!list)
        return;
    list->DeleteAllRows();
    XmlElement& root = m_fields.GetRoot();
    // Children with another tag are skipped, as they are not fields.
    for (auto it = root.GetChildren().begin(); it != root.GetChildren().end(); ++it)
        if (it->GetName() == m_fields.GetItemTag())
            AppendFieldRow(m_fields.GetItem(it));
}

void AddEditPersonaDlg::AppendFieldRow(const FieldValue& field)
{
    FListCtrl* list = Fields();
    if (!list)
        return;
    // Column 0 must hold the plain field name: editing and deleting read it back from the row to
    // find the field in m_fields.
    const long row = list->InsertItem(list->GetItemCount(), AnsiToWx(field.GetName()));
    list->SetItem(row, 1, AnsiToWx(FieldKindName(field.GetTypes())));
    list->SetItem(row, 2, AnsiToWx(field.GetValue()));
}

// Goes by whether there are rows, not by the selection. The buttons can thus be enabled with
// nothing selected, and their handlers check for that themselves.
void AddEditPersonaDlg::UpdateFieldButtons()
{
    FListCtrl* list = Fields();
    const bool rows = list && list->GetItemCount() > 0;
    EnableControl(ID_EDIT_FIELD, rows);
    EnableControl(ID_DELETE_FIELD, rows);
}

// Reads the names back from the rows, for the field dialog to leave out of its suggestions.
std::set<std::string> AddEditPersonaDlg::NamesInList() const
{
    std::set<std::string> names;
    if (FListCtrl* list = Fields())
        for (long row = 0; row < list->GetItemCount(); ++row)
            names.insert(list->GetCellText(row, 0));
    return names;
}

void AddEditPersonaDlg::OnAddField(wxCommandEvent&)
{
    // An invalid value tells the field dialog to add a field rather than edit one.
    FieldValue none(nullptr, static_cast<XmlElement*>(nullptr));
    PersonaAddEditFieldDlg dialog(this, m_fields, none, m_personas, NamesInList());
    if (dialog.RunModal() == ID_RESULT_OK) {
        // The dialog has already stored the field in m_fields; it is fetched by its name, which
        // the dialog's check has kept unique, to make the row.
        FieldValue added = m_fields.GetItemByName(dialog.GetField().name);
        AppendFieldRow(added);
        if (FListCtrl* list = Fields())
            list->SelectAndShowItem(list->GetItemCount() - 1);
    }
    UpdateFieldButtons();
}

// Shared by the Edit button and by activating a row. With no row selected, or a name that m_fields
// does not hold, nothing happens.
void AddEditPersonaDlg::EditSelectedField()
{
    FListCtrl* list = Fields();
    const long row = list ? list->GetFirstSelected() : -1;
    if (row < 0)
        return;
    FieldValue field = m_fields.GetItemByName(list->GetCellText(row, 0));
    if (!field.IsValid())
        return;
    PersonaAddEditFieldDlg dialog(this, m_fields, field, m_personas, NamesInList());
    if (dialog.RunModal() == ID_RESULT_OK) {
        // The field keeps its place in the list; its row goes to the end, selected.
        list->DeleteItem(row);
        // Looked up by the name from the dialog, since the edit may have renamed the field and the
        // old row's text would no longer find it.
        AppendFieldRow(m_fields.GetItemByName(dialog.GetField().name));
        list->SelectAndShowItem(list->GetItemCount() - 1);
    }
    UpdateFieldButtons();
}

void AddEditPersonaDlg::OnEditField(wxCommandEvent&) { EditSelectedField(); }

void AddEditPersonaDlg::OnFieldActivated(wxListEvent&) { EditSelectedField(); }

void AddEditPersonaDlg::OnFieldSelected(wxListEvent& event)
{
    UpdateFieldButtons();
    // Lets the event travel on to other handlers, which would otherwise not see the selection
    // change.
    event.Skip();
}

void AddEditPersonaDlg::OnDeleteField(wxCommandEvent&)
{
    FListCtrl* list = Fields();
    const long row = list ? list->GetFirstSelected() : -1;
    if (row >= 0) {
        // The field is found through the row's text, so this has to happen before the row is
        // deleted.
        FieldValue field = m_fields.GetItemByName(list->GetCellText(row, 0));
        if (field.IsValid())
            field.Remove();
        list->DeleteRow(row);
    }
    UpdateFieldButtons();
}

// All checks come before the first write, so a refusal leaves the persona list as it was. The
// writes then go to the list given to the constructor; storing that list in the settings is left
// to the caller.
bool AddEditPersonaDlg::TransferDataFromWindow()
{
    using namespace personadialogs;
    if (Trim(GetControlText(ID_NAME)).empty()) {
        ComplainAndFocus(ID_NAME, IDS_NO_PERSONA_NAME);
        return false;
    }
    if (Trim(GetControlText(ID_ADDRESS)).empty()) {
        ComplainAndFocus(ID_ADDRESS, IDS_NO_PERSONA_ADDRESS);
        return false;
    }
    const std::string name = Trim(GetControlText(ID_NAME));
    // An edited persona may keep its name. For a new one nothing is exempt, not even the model, so
    // a persona made from a model needs a name of its own.
    if (!m_personas.IsNameUnique(m_isNew ? nullptr : &m_start, name)) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, IDS_PERSONA_NAME_TAKEN, name.c_str());
        FocusControl(ID_NAME);
        return false;
    }
    // The reverse of the constructor's loop: the first and second boxes ticked give 1 + 2 = 3.
    uint32_t types = 0;
    for (int bit = 0; bit < 3; ++bit)
        if (auto* box = FindControlOf<wxCheckBox>(kUseBoxes[bit]); box && box->GetValue())
            types |= 1u << bit;
    // A persona for no use is accepted unless the user cancels the question; it is then stored
    // with types 0.
    if (types == 0 &&
        ShowTipDlg(this, TIP_KIND_QUERY, IDS_NO_PERSONA_USE, IDS_NO_PERSONA_USE, IDS_NO_PERSONA_USE) == ID_RESULT_CANCEL)
        return false;

    // The new item is added at this point and not when the dialog opens, so cancelling leaves no
    // empty persona in the list.
    Persona target = m_isNew ? m_personas.AddItem() : m_start;
    target.SetName(name);
    target.SetAddress(Trim(GetControlText(ID_ADDRESS)));
    target.SetFullName(Trim(GetControlText(ID_FULLNAME)));
    target.SetOrganization(Trim(GetControlText(ID_ORGANIZATION)));
    target.SetReplyTo(Trim(GetControlText(ID_REPLYTO)));
    target.SetTypes(types);
    auto* newSig = FindControlOf<SigChoice>(ID_NEWSIG);
    auto* replySig = FindControlOf<SigChoice>(ID_REPLYSIG);
    // A missing control stores 0, the same as choosing the none item.
    target.SetNewSignature(newSig ? uint32_t(newSig->GetSelectedItemData()) : 0);
    target.SetReplySignature(replySig ? uint32_t(replySig->GetSelectedItemData()) : 0);
    // Skipped when mail goes through the system's client: the placeholder's data must not
    // overwrite the server the persona already has.
    if (!m_mapi)
        if (auto* server = FindControlOf<SmtpServerChoice>(ID_SERVER))
            target.SetMailServer(uint32_t(server->GetSelectedItemData()));
    // Hands over the field edits made while the dialog was open; until this call they exist in
    // m_fields.
    target.SetFields(m_fields);
    m_result = target.GetUid();
    return true;
}

// Returns the uid of the new persona, or 0 when the user cancels, in which case the copy is
// dropped and the master list is not touched. A model of 0 starts from a blank persona, with
// useBits deciding the ticked uses; a valid model brings its own.
uint32_t CreatePersonaFromAddress(wxWindow* parent, uint32_t model, uint32_t useBits, const std::string& address)
{
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    Signatures signatures;
    SignatureMgrX::GetSignatures(signatures);
    Persona start = model ? personas.GetItemByUid(model) : Persona(nullptr, static_cast<XmlElement*>(nullptr));
    AddEditPersonaDlg dialog(parent, personas, start, useBits, address, signatures, true, IsMapiMailEnabled());
    if (dialog.RunModal() != ID_RESULT_OK)
        return 0;
    const uint32_t uid = dialog.GetPersona().GetUid();
    // Saves the list, marks the personas changed and commits the settings.
    PersonaMgrX::SetPersonas(personas);
    return uid;
}
