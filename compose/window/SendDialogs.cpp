/*
 * Asks the two questions that can come up while a message is being sent and hands the answers back
 * to the caller. The charset dialog fills its list from the scanned text's map and keeps each
 * Charset pointer as the row's data, from which the Yes handler takes the answer. The contacts
 * dialog works directly on the caller's vector: OK removes the unchecked records from it, while
 * the other ways out leave it as it was. Both therefore hold references that must outlive the
 * dialog, and both report the button through the modal result.
 */
#include "compose/window/SendDialogs.h"

#include "base/ModalHook.h"
#include "content/Charset.h"
#include "content/MimeMapRef.h"
#include "compose/window/MsgWinClient.h"
#include "ui/WxText.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace senddialogs {

// A label's text without its mnemonic marks ("&&" stays one "&").
std::string WithoutMnemonics(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&Send" becomes "Send" and "A && B" becomes "A & B". An '&' that ends the text has
        // nothing to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

} // namespace senddialogs

// ---- the charset question ------------------------------------------------------------

CharsetQueryDlg::CharsetQueryDlg(wxWindow* parent, MimeMapRef& map, const std::string& localeName,
                                 const wxFont& font)
    : FDialog(parent, "DLG_MIMECHARSETQUERY", kHelpId), m_map(map)
{
    // The layout's text names the locale where it says "%s".
    std::string text = GetControlText(ID_TEXT);
    // Only the first "%s" is replaced, and a layout text without one is shown as it stands.
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, localeName);
    SetControlTextLiteral(ID_TEXT, senddialogs::WithoutMnemonics(text));
    if (wxWindow* sample = FindControl(ID_SAMPLE)) {
        if (font.IsOk())
            sample->SetFont(font);
        // Each character the charset cannot carry, after a blank, cut to the width.
        SetControlTextFitted(ID_SAMPLE, map.GetUnmappableChars(), 3);
    }
    ChoiceItems items;
    map.FillEncodableList(items);
    if (auto* list = FindControlOf<wxListBox>(ID_LIST)) {
        // The item's data is the Charset pointer that OnYes casts back, so the answer does not
        // depend on the row's position or text.
        for (const ChoiceItem& item : items.items)
            list->Append(AnsiToWx(item.text), reinterpret_cast<void*>(item.data));
        if (!items.items.empty())
            list->SetSelection(0);
        list->Bind(wxEVT_LISTBOX_DCLICK, &CharsetQueryDlg::OnYes, this);
    }
    // With no charset to offer, Yes would have nothing to choose: it is disabled and the Enter key
    // goes to No.
    if (items.items.empty()) {
        EnableControl(ID_RESULT_YES, false);
        if (auto* no = FindControlOf<wxButton>(ID_RESULT_NO))
            no->SetDefault();
    }
    Bind(wxEVT_BUTTON, &CharsetQueryDlg::OnYes, this, ID_RESULT_YES);
    Bind(wxEVT_BUTTON, &CharsetQueryDlg::OnNo, this, ID_RESULT_NO);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

void CharsetQueryDlg::OnYes(wxCommandEvent&)
{
    // Cleared first, so that Yes without a selected row reports no charset.
    m_chosen = nullptr;
    if (auto* list = FindControlOf<wxListBox>(ID_LIST); list && list->GetSelection() != wxNOT_FOUND)
        m_chosen = static_cast<const Charset*>(list->GetClientData(unsigned(list->GetSelection())));
    EndModal(ID_RESULT_YES);
}

void CharsetQueryDlg::OnNo(wxCommandEvent&) { EndModal(ID_RESULT_NO); }

// ---- the new contacts ------------------------------------------------------------------

MemorizeContactsDlg::MemorizeContactsDlg(wxWindow* parent, std::vector<msgwin::Recipient>& records)
    : FDialog(parent, "DLG_MEMORIZE_CONTACTS", kHelpId), m_records(records)
{
    m_list = FindControlOf<wxCheckListBox>(ID_LIST);
    if (m_list) {
        // Row i must stand for record i, because OnOk erases from both by the same index. Every
        // contact starts checked.
        for (const msgwin::Recipient& record : m_records)
            m_list->Check(m_list->Append(AnsiToWx(record.item)), true);
        if (!m_records.empty())
            m_list->SetSelection(0);
        m_list->Bind(wxEVT_CHECKLISTBOX, &MemorizeContactsDlg::OnCheck, this);
    }
    Bind(wxEVT_BUTTON, &MemorizeContactsDlg::OnOk, this, ID_RESULT_OK);
    Bind(wxEVT_BUTTON, &MemorizeContactsDlg::OnNo, this, ID_RESULT_NO);
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

void MemorizeContactsDlg::OnCheck(wxCommandEvent& event)
{
    bool any = false;
    for (unsigned i = 0; m_list && i < m_list->GetCount(); ++i)
        any = any || m_list->IsChecked(i);
    // OK needs at least one checked row; No is passed along as the control for the focus.
    EnableControlKeepFocus(ID_RESULT_OK, any, ID_RESULT_NO);
    event.Skip();
}

void MemorizeContactsDlg::OnOk(wxCommandEvent&)
{
    // From the end, so that the indexes of the records still to look at stay.
    for (unsigned i = m_list ? m_list->GetCount() : 0; i-- > 0;)
        if (!m_list->IsChecked(i)) {
            // Row and record go together to keep both lists aligned: with a, b, c and only b
            // unchecked, index 1 leaves both and a, c remain.
            m_list->Delete(i);
            if (i < m_records.size())
                m_records.erase(m_records.begin() + i);
        }
    EndModal(ID_RESULT_OK);
}

void MemorizeContactsDlg::OnNo(wxCommandEvent&) { EndModal(ID_RESULT_NO); }

int RunMemorizeContactsDlg(std::vector<msgwin::Recipient>& records)
{
    // Without an application object the dialog simply gets no parent.
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    MemorizeContactsDlg dialog(main, records);
    return dialog.RunModal();
}
