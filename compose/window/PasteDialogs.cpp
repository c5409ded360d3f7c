/*
 * Turns stored message fields, a signature or an open window into a choice the composition window
 * can use. For fields, the table is filtered into a value list, the list control shows it row for
 * row, and the selected rows are joined into one text that is then written into a control. The
 * list rows and the value vector share their index, so both must be rebuilt together. The
 * signature and window dialogs keep only the choice made, with 0 or null meaning none.
 */
#include "compose/window/PasteDialogs.h"

#include "base/Address.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinLayout.h"
#include "compose/window/MsgWinMap.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>

using msgwin::kPasteFieldInfo;

std::vector<PasteFieldValue> PasteFieldValues(const MsgFields& fields, uint32_t kinds)
{
    std::vector<PasteFieldValue> values;
    for (size_t row = 0; row < kPasteFieldInfo.size(); ++row) {
        const msgwin::PasteFieldInfo& info = kPasteFieldInfo[row];
        // The kinds are bit masks: a row of kinds 2 passes a request for 3 (3 & 2 = 2) but not one
        // for 1.
        if ((info.kinds & kinds) == 0)
            continue;
        // An empty result drops the row, so a blank field is treated like an absent one. The table
        // row is stored with the value because skipped rows make the list index differ from it.
        const std::string value = fields.GetByName(info.sourceField);
        if (!value.empty())
            values.push_back({row, info.shownField, value});
    }
    return values;
}

size_t PreselectedPasteValue(const std::vector<PasteFieldValue>& values, const std::string& remembered)
{
    // The order of the values decides, not the order of the remembered names: with values B, C and
    // a remembered "C,B" the result is 0, for B.
    for (size_t i = 0; i < values.size(); ++i)
        if (remembered.find(values[i].shownName) != std::string::npos)
            return i;
    // Also the result for an empty list, where 0 is no valid index; callers check for emptiness
    // first.
    return 0;
}

std::string JoinPasteValues(const std::vector<PasteFieldValue>& chosen)
{
    std::string text;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i == 0) {
            text = chosen[i].value;
            continue;
        }
        // Only direct neighbours are compared, and by equality rather than by bit, so a row with a
        // further kind joins by a blank. Address a, address b, text c gives the list of a and b,
        // then a blank and c.
        const bool addresses = kPasteFieldInfo[chosen[i - 1].tableRow].kinds == msgwin::PASTE_ADDRESSES &&
                               kPasteFieldInfo[chosen[i].tableRow].kinds == msgwin::PASTE_ADDRESSES;
        if (addresses)
            AppendAddressToList(text, chosen[i].value);
        else
            text += " " + chosen[i].value;
    }
    return text;
}

void InsertPasteText(wxTextCtrl& control, const std::string& text, uint32_t kinds)
{
    long from = 0, to = 0;
    control.GetSelection(&from, &to);
    if (from == to && control.GetInsertionPoint() >= control.GetLastPosition() && kinds == msgwin::PASTE_ADDRESSES) {
        // The list is rebuilt as a whole and set back, so the insertion point has to be moved to
        // the end again for the next paste to append too.
        std::string value = WxToAnsi(control.GetValue());
        AppendAddressToList(value, text);
        control.SetValue(AnsiToWx(value));
        control.SetInsertionPointEnd();
        return;
    }
    control.WriteText(AnsiToWx(text));
}

// ---- PasteMsgFieldsDlg --------------------------------------------------------------

PasteMsgFieldsDlg::PasteMsgFieldsDlg(wxWindow* parent, const MsgFields& fields, uint32_t kinds)
    : FDialog(parent, "DLG_PASTEMSGFIELDS", kHelpId), m_fields(fields), m_kinds(kinds)
{
    m_list = FindControlOf<FListCtrl>(ID_LIST);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &PasteMsgFieldsDlg::OnActivated, this, ID_LIST);
}

bool PasteMsgFieldsDlg::TransferDataToWindow()
{
    // Filled even without a list control; row i of the list shows m_values[i], which reading the
    // selection relies on.
    m_values = PasteFieldValues(m_fields, m_kinds);
    if (!m_list)
        return true;
    m_list->DeleteAllRows();
    for (size_t i = 0; i < m_values.size(); ++i) {
        const long row = m_list->InsertItem(long(i), AnsiToWx(m_values[i].shownName));
        m_list->SetItem(row, 1, AnsiToWx(m_values[i].value));
        m_list->SetItemData(row, long(m_values[i].tableRow));
    }
    if (!m_values.empty())
        m_list->SelectAndShowItem(
            long(PreselectedPasteValue(m_values, GetParamString(PRM_Message_PasteMsgFieldsSelection))));
    return true;
}

bool PasteMsgFieldsDlg::TransferDataFromWindow()
{
    std::vector<PasteFieldValue> chosen;
    std::string names;
    for (long row = 0; m_list && row < m_list->GetItemCount(); ++row) {
        // The size check keeps a list row without a matching value from indexing past the vector.
        if (!m_list->IsRowSelected(row) || size_t(row) >= m_values.size())
            continue;
        chosen.push_back(m_values[size_t(row)]);
        if (!names.empty())
            names += ",";
        names += m_values[size_t(row)].shownName;
    }
    // With no row selected both the text and the remembered names become empty, and the next
    // opening preselects the first value.
    m_text = JoinPasteValues(chosen);
    SetParamString(PRM_Message_PasteMsgFieldsSelection, names);
    return true;
}

void PasteMsgFieldsDlg::OnActivated(wxListEvent&)
{
    // EndModal by itself neither validates nor transfers, so a double click does here what the OK
    // button would.
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_OK);
}

// ---- PasteSigDlg --------------------------------------------------------------------

PasteSigDlg::PasteSigDlg(uint32_t current) : FDialog(nullptr, "DLG_PASTESIGNATURE", kHelpId), m_signature(current)
{
    if (SigListBox* list = InitSigListBox(this, ID_LIST)) {
        list->SelectItemData(ItemValue(current));
        // A signature that is no longer listed, or none at all, falls back to the first entry.
        if (list->GetSelection() == wxNOT_FOUND && list->GetCount() > 0)
            list->SetSelection(0);
    }
    Bind(wxEVT_LISTBOX_DCLICK, &PasteSigDlg::OnDoubleClick, this, ID_LIST);
}

bool PasteSigDlg::TransferDataFromWindow()
{
    const SigListBox* list = FindControlOf<SigListBox>(ID_LIST);
    m_signature = list && list->GetSelection() != wxNOT_FOUND ? uint32_t(list->GetSelectedItemData()) : 0;
    return true;
}

void PasteSigDlg::OnDoubleClick(wxCommandEvent&)
{
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_OK);
}

// ---- ForwardVerbatimDlg -------------------------------------------------------------

ForwardVerbatimDlg::ForwardVerbatimDlg() : FDialog(nullptr, "DLG_FORWARDVERBATIM", kHelpId)
{
    if (auto* list = FindControlOf<wxListBox>(ID_LIST))
        MsgWinMap::Get().FillWindowList(*list);
    Bind(wxEVT_BUTTON, &ForwardVerbatimDlg::OnAttach, this, ID_ATTACH);
    Bind(wxEVT_LISTBOX_DCLICK, &ForwardVerbatimDlg::OnAttach, this, ID_LIST);
    Bind(wxEVT_BUTTON, &ForwardVerbatimDlg::OnNew, this, ID_NEW);
}

void ForwardVerbatimDlg::OnAttach(wxCommandEvent&)
{
    const auto* list = FindControlOf<wxListBox>(ID_LIST);
    const std::vector<MsgWin*>& windows = MsgWinMap::Get().Windows();
    const int row = list ? list->GetSelection() : wxNOT_FOUND;
    // The list row is used as an index into the window map, so both must keep the same order. No
    // selection (-1) or a row beyond the map gives null, the same answer as for a new window.
    m_chosen = row >= 0 && size_t(row) < windows.size() ? windows[size_t(row)] : nullptr;
    EndModal(wxID_OK);
}

void ForwardVerbatimDlg::OnNew(wxCommandEvent&)
{
    m_chosen = nullptr;
    EndModal(wxID_OK);
}
