/*
 * Edits a working copy of the personas and the default references, and mirrors each change in two
 * views: the rows of the list and the default choices. LoadControls fills m_list and m_defaults,
 * UpdateControls builds both views from them, and Add, Edit and Delete then keep the three in
 * step. CheckData must read the choices back into m_defaults before SaveControls stores them. The
 * persona uid is the data of the rows and of the persona items in the choices, so a row is
 * resolved by uid, not by its position in m_list.
 */
#include "compose/identity/PersonasPanel.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "compose/identity/PersonaDialogs.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/options/OptionsDlg.h"

#include <wx/listctrl.h>

namespace personaspanel {

constexpr uint32_t kAllUses = 12405;
constexpr uint32_t kNoUses = 12419;
// Indexed by use bit, so the order must follow the bits that UsesText tests.
constexpr uint32_t kUseTexts[3] = {12402, 12403, 12404};

// Buttons that act on the selected row, switched together by UpdateButtons. Add is left out since
// it needs no selection.
constexpr int kRowButtons[] = {PersonasPanel::ID_ADD_COPY, PersonasPanel::ID_EDIT, PersonasPanel::ID_DELETE};

} // namespace personaspanel

PersonasPanel::PersonasPanel(const bool& mailThroughMapi) : m_mapi(mailThroughMapi)
{
    Bind(wxEVT_BUTTON, &PersonasPanel::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &PersonasPanel::OnAddCopy, this, ID_ADD_COPY);
    Bind(wxEVT_BUTTON, &PersonasPanel::OnEdit, this, ID_EDIT);
    Bind(wxEVT_BUTTON, &PersonasPanel::OnDelete, this, ID_DELETE);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &PersonasPanel::OnActivated, this, ID_LIST);
    // Selecting and deselecting share a handler because it looks at the resulting state, not at
    // the event.
    Bind(wxEVT_LIST_ITEM_SELECTED, &PersonasPanel::OnSelectionChanged, this, ID_LIST);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &PersonasPanel::OnSelectionChanged, this, ID_LIST);
}

std::string PersonasPanel::UsesText(uint32_t types)
{
    // Other bits are dropped first, so they can't spoil the two whole-value comparisons. If 5
    // remains, bits 0 and 2 are set and the result is kUseTexts[0] and kUseTexts[2] with a comma
    // between.
    types &= kPersonaUseMask;
    if (types == kPersonaUseMask)
        return Resources::GetString(personaspanel::kAllUses);
    if (types == 0)
        return Resources::GetString(personaspanel::kNoUses);
    std::string text;
    for (int bit = 0; bit < 3; ++bit)
        if (types >> bit & 1) {
            if (!text.empty())
                text += ", ";
            text += Resources::GetString(personaspanel::kUseTexts[bit]);
        }
    return text;
}

Signatures& PersonasPanel::SignaturesForDialogs()
{
    if (m_signatures)
        return *m_signatures;
    // A flag, not a test for an empty list, marks the read as done, so a master without signatures
    // isn't read again for every dialog.
    if (!m_ownSignaturesRead) {
        SignatureMgrX::GetSignatures(m_ownSignatures);
        m_ownSignaturesRead = true;
    }
    return m_ownSignatures;
}

FChoice* PersonasPanel::Choice(int use) const { return FindControlOf<FChoice>(kChoices[use]); }

void PersonasPanel::OnWindowCreated()
{
    m_listCtrl = FindControlOf<FListCtrl>(ID_LIST);
    if (m_listCtrl)
        m_listCtrl->SetStretchColumn(1);
}

void PersonasPanel::LoadControls()
{
    PersonaMgrX::GetPersonas(m_list);
    GetDefaultIdentityRefs(m_defaults);
}

void PersonasPanel::SaveControls()
{
    SetDefaultIdentityRefs(m_defaults);
    PersonaMgrX::SetPersonas(m_list);
    MarkParamModified(PRM_Notify_Personas);
}

void PersonasPanel::SetRow(long row, Persona& persona)
{
    m_listCtrl->SetItem(row, 0, AnsiToWx(persona.GetName()));
    m_listCtrl->SetItem(row, 1, AnsiToWx(persona.GetAddress()));
    m_listCtrl->SetItem(row, 2, AnsiToWx(UsesText(persona.GetTypes())));
    m_listCtrl->SetItemData(row, persona.GetUid());
}

long PersonasPanel::AppendRow(Persona& persona)
{
    const long row = m_listCtrl->InsertItem(m_listCtrl->GetItemCount(), wxString());
    SetRow(row, persona);
    return row;
}

void PersonasPanel::UpdateControls()
{
    if (!m_listCtrl)
        return;
    m_listCtrl->DeleteAllRows();
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use)
        if (FChoice* choice = Choice(use))
            choice->Clear();
    for (Persona persona : m_list.List()) {
        AppendRow(persona);
        for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use)
            if (FChoice* choice = Choice(use); choice && persona.Serves(use))
                choice->AppendWithData(persona.GetName(), ItemValue(persona.GetUid()));
    }
    // The defaults are selected in a separate pass, after the personas and the none item are in,
    // because only an existing item can be found.
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use)
        if (FChoice* choice = Choice(use)) {
            choice->AppendNoneItem();
            // An uid that names no persona finds no item and selects the none item.
            choice->SelectItemData(ItemValue(m_defaults[use]));
        }
    if (m_listCtrl->GetItemCount() > 0)
        m_listCtrl->SelectAndShowItem(m_listCtrl->FindItemData(wxUIntPtr(GetParamNumber(PRM_View_SelectedPersona))));
    // From here on CheckData and OnClosing read the controls. Earlier they would replace
    // m_defaults and the remembered uid with values from unfilled controls.
    m_filled = true;
    UpdateButtons();
}

bool PersonasPanel::CheckData()
{
    if (!m_filled)
        return true;
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use)
        if (FChoice* choice = Choice(use))
            m_defaults[use] = uint32_t(choice->GetSelectedItemData());
    return true;
}

void PersonasPanel::OnClosing()
{
    if (m_filled && m_listCtrl)
        SetParamNumber(PRM_View_SelectedPersona, int32_t(SelectedUid()));
    // With both reset, a later CheckData leaves m_defaults alone, and no action reaches for the
    // control of a closed window.
    m_filled = false;
    m_listCtrl = nullptr;
}

uint32_t PersonasPanel::SelectedUid() const { return m_listCtrl ? uint32_t(m_listCtrl->GetSelectedData()) : 0; }

Persona PersonasPanel::SelectedPersona(long& row)
{
    row = m_listCtrl ? m_listCtrl->GetFirstSelected() : -1;
    if (row < 0)
        return Persona(nullptr, static_cast<XmlElement*>(nullptr));
    return m_list.GetItemByUid(SelectedUid());
}

void PersonasPanel::UpdateButtons()
{
    const bool any = m_list.GetCount() > 0;
    EnableControl(ID_DEFAULTS_GROUP, any);
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use) {
        EnableControl(kLabels[use], any);
        EnableControl(kChoices[use], any);
    }
    const bool row = any && m_listCtrl && m_listCtrl->GetFirstSelected() >= 0;
    EnableControls(personaspanel::kRowButtons, std::size(personaspanel::kRowButtons), row);
}

bool PersonasPanel::Add(bool copySelected)
{
    if (!m_listCtrl)
        return false;
    // A plain Add starts from an unbound persona, which is accepted here; only a copy without a
    // valid selected persona gives up.
    Persona model =
        copySelected ? m_list.GetItemByUid(SelectedUid()) : Persona(nullptr, static_cast<XmlElement*>(nullptr));
    if (copySelected && !model.IsValid())
        return false;
    AddEditPersonaDlg dialog(GetDialog(), m_list, model, 0, std::string(), SignaturesForDialogs(), true, m_mapi);
    if (dialog.RunModal() != ID_RESULT_OK)
        return false;
    Persona added = dialog.GetPersona();
    if (!added.IsValid())
        return false;
    const long row = AppendRow(added);
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use)
        if (FChoice* choice = Choice(use); choice && added.Serves(use))
            choice->AppendWithData(added.GetName(), ItemValue(added.GetUid()));
    // The other rows are deselected so that Edit and Delete act on the new persona.
    for (long other = 0; other < m_listCtrl->GetItemCount(); ++other)
        m_listCtrl->SelectRow(other, other == row);
    m_listCtrl->SelectAndShowItem(row);
    SetModified();
    UpdateButtons();
    return true;
}

bool PersonasPanel::EditSelected()
{
    long row = -1;
    Persona persona = SelectedPersona(row);
    if (!persona.IsValid())
        return false;
    // Taken before the dialog opens, because the dialog can change the persona and the comparison
    // below needs the former uses.
    const uint32_t oldTypes = persona.GetTypes();
    AddEditPersonaDlg dialog(GetDialog(), m_list, persona, 0, std::string(), SignaturesForDialogs(), false, m_mapi);
    if (dialog.RunModal() != ID_RESULT_OK)
        return false;
    persona = m_list.GetItemByUid(m_listCtrl->GetItemData(row));
    SetRow(row, persona);
    const uint32_t uid = persona.GetUid();
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use) {
        FChoice* choice = Choice(use);
        if (!choice)
            continue;
        // With old uses 1 and new uses 3, the choice of use 0 renames its item, use 1 gets a new
        // item, and use 2, set in neither, is left alone.
        const bool had = (oldTypes >> use & 1) != 0, has = persona.Serves(use);
        if (had && has) {
            // The index is set again afterwards, so the chosen default doesn't depend on SetString
            // keeping the selection.
            const int selected = choice->GetSelection();
            for (int item = 0; item < int(choice->GetCount()); ++item)
                if (choice->GetItemDataAt(item) == ItemValue(uid))
                    choice->SetString(unsigned(item), AnsiToWx(persona.GetName()));
            choice->SetSelection(selected);
        } else if (had) {
            RemoveFromChoice(use, uid);
        } else if (has) {
            choice->AppendWithData(persona.GetName(), ItemValue(uid));
        }
    }
    SetModified();
    UpdateButtons();
    return true;
}

void PersonasPanel::RemoveFromChoice(int use, uint32_t uid)
{
    FChoice* choice = Choice(use);
    if (!choice)
        return;
    // Runs from the end because Delete moves the later items down, which would make a forward loop
    // skip one.
    for (int item = int(choice->GetCount()) - 1; item >= 0; --item) {
        if (choice->GetItemDataAt(item) != ItemValue(uid))
            continue;
        const bool selected = choice->GetSelection() == item;
        if (selected)
            choice->SelectItemData(0);
        choice->Delete(unsigned(item));
        // Selected a second time because the deletion can shift the index of the none item.
        if (selected)
            choice->SelectItemData(0);
    }
}

bool PersonasPanel::DeleteSelected()
{
    long row = -1;
    Persona persona = SelectedPersona(row);
    if (!persona.IsValid())
        return false;
    const uint32_t uid = persona.GetUid();
    // The choices go first: Serves and the uid must be read before the persona is removed.
    for (int use = 0; use < GROUPPROPS_IDENTITY_COUNT; ++use)
        if (persona.Serves(use))
            RemoveFromChoice(use, uid);
    persona.Remove();
    m_listCtrl->DeleteRow(row);
    SetModified();
    UpdateButtons();
    return true;
}

void PersonasPanel::OnAdd(wxCommandEvent&) { Add(false); }

void PersonasPanel::OnAddCopy(wxCommandEvent&) { Add(true); }

void PersonasPanel::OnEdit(wxCommandEvent&) { EditSelected(); }

void PersonasPanel::OnDelete(wxCommandEvent&) { DeleteSelected(); }

void PersonasPanel::OnActivated(wxListEvent&) { EditSelected(); }

void PersonasPanel::OnSelectionChanged(wxListEvent& event)
{
    event.Skip();
    UpdateButtons();
}
