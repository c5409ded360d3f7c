// Pasting into a composition window: a signature into the body, and the values of
// the message replied to or forwarded into the field, list row or body that has the
// focus.
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Signatures.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/PasteDialogs.h"
#include "content/MsgFields.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

using namespace msgwin;

bool MsgWinClient::CanPasteSignature() const { return m_sigChoice && m_sigChoice->GetCount() >= 2; }

void MsgWinClient::PasteSignature()
{
    if (!CanPasteSignature())
        return;
    PasteSigDlg dialog(GetSelectedSignature());
    if (dialog.RunModal() != wxID_OK)
        return;
    const std::string text = SignatureMgrX::GetSignatureText(dialog.GetSignature());
    if (!text.empty() && m_editor)
        m_editor->ReplaceSelection(text);
    // The signature is in the text now: sending must not add it a second time.
    m_sigChoice->SelectItemData(ItemValue(0));
}

uint32_t MsgWinClient::GetFocusPasteKinds() const
{
    const wxWindow* focus = wxWindow::FindFocus();
    if (!focus)
        return 0;
    if (m_editor && (focus == m_editor || m_editor->IsDescendant(const_cast<wxWindow*>(focus))))
        return kPasteAllKinds;
    if (focus == FindControl(IDC_OTHER_FIELDS)) {
        auto* list = FindControlOf<FListCtrl>(IDC_OTHER_FIELDS);
        const long row = list ? list->GetFirstSelected() : -1;
        return row >= 0 ? FieldPasteKinds(MsgField::FindId(list->GetCellText(row, 0))) : 0;
    }
    for (const FieldRow& field : m_layout.fields)
        if (focus == FindControl(field.controlId))
            return FieldPasteKinds(field.fieldId);
    return 0;
}

void MsgWinClient::PasteFields()
{
    const uint32_t kinds = GetFocusPasteKinds();
    if ((kinds & m_pasteMask) == 0) {
        wxBell();
        return;
    }
    // The target is the window that had the focus before the dialog took it.
    wxWindow* target = wxWindow::FindFocus();
    StoreHeaderControls();
    PasteMsgFieldsDlg dialog(this, GetFields(), kinds);
    if (dialog.RunModal() != wxID_OK)
        return;
    if (m_editor && (target == m_editor || m_editor->IsDescendant(target))) {
        m_editor->ReplaceSelection(dialog.GetText());
        return;
    }
    if (target == FindControl(IDC_OTHER_FIELDS)) {
        auto* list = FindControlOf<FListCtrl>(IDC_OTHER_FIELDS);
        const long row = list ? list->GetFirstSelected() : -1;
        if (row < 0)
            return;
        const std::string name = list->GetCellText(row, 0);
        list->SetItem(row, 1, AnsiToWx(dialog.GetText()));
        GetFields().SetByName(name, dialog.GetText(), 2);
        SetFieldControl(name, dialog.GetText());
        m_modified = true;
        return;
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(target)) {
        dialog.InsertInto(*edit);
        m_modified = true;
    }
}

void MsgWinClient::OnPasteSignature(wxCommandEvent&) { PasteSignature(); }

void MsgWinClient::OnUpdatePasteSignature(wxUpdateUIEvent& event) { event.Enable(CanPasteSignature()); }

void MsgWinClient::OnPasteFields(wxCommandEvent&) { PasteFields(); }

void MsgWinClient::OnUpdatePasteFields(wxUpdateUIEvent& event)
{
    event.Enable((GetFocusPasteKinds() & m_pasteMask) != 0);
}
