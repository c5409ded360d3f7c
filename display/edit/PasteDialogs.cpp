/*
 * Backs two modal questions asked while inserting. The prefix dialog fills its field from a stored
 * parameter and, on transfer, writes the text back there and keeps a copy for the caller; the file
 * dialog reports its answer through the modal result.
 */
#include "display/edit/PasteDialogs.h"

#include "base/ModalHook.h"
#include "base/TextFit.h"
#include "display/text/TextBuf.h"
#include "settings/Params.h"

#include <wx/sizer.h>

PasteAsQuoteSpecialDlg::PasteAsQuoteSpecialDlg() : FDialog(nullptr, "DLG_PASTEASQUOTESPECIAL", kHelpId)
{
    // A longer prefix would leave an insertion no room for text.
    SetEditText(ID_PREFIX, GetParamString(PRM_Message_CustomQuotePrefix), kMaxQuotePrefix);
}

bool PasteAsQuoteSpecialDlg::TransferDataFromWindow()
{
    m_prefix = GetControlText(ID_PREFIX);
    SetParamString(PRM_Message_CustomQuotePrefix, m_prefix);
    return true;
}

PasteFileTextQueryDlg::PasteFileTextQueryDlg(const std::string& path, bool moreFollow)
    : FDialog(nullptr, "DLG_PASTEFILETEXTQUERY", kHelpId)
{
    SetControlTextFitted(ID_PATH, path, FIT_Path);
    if (!moreFollow)
        ShowEnableControl(ID_RESULT_NO, false);
    Bind(wxEVT_BUTTON, &PasteFileTextQueryDlg::OnYes, this, ID_RESULT_YES);
    Bind(wxEVT_BUTTON, &PasteFileTextQueryDlg::OnNo, this, ID_RESULT_NO);
    // Comes last, so the window is measured with the path text set and without a hidden No button.
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

void PasteFileTextQueryDlg::OnYes(wxCommandEvent&)
{
    EndModal(ID_RESULT_YES);
}

void PasteFileTextQueryDlg::OnNo(wxCommandEvent&)
{
    EndModal(ID_RESULT_NO);
}
