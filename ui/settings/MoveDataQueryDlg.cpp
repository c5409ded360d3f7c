#include "ui/settings/MoveDataQueryDlg.h"

#include "base/Heap.h"
#include "base/TextFit.h"
#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/DataMove.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace movedataquery {

constexpr int kHelpId = 20967;
constexpr uint32_t kMoveFailedText = 13764;

} // namespace movedataquery

MoveDataQueryDlg::MoveDataQueryDlg(wxWindow* parent, bool onVista)
    : FDialog(parent, "DLG_MOVEDATAQUERY", movedataquery::kHelpId), m_onVista(onVista), m_source(DataMoveSource())
{
    if (onVista) {
        SetControlText(ID_EXPLANATION, GetControlText(ID_CURRENT_TEXT));
        // A new label is one line: it is wrapped to the width of the paths below,
        // as the layout wraps its own text, so that the dialog keeps its width.
        auto* explanation = FindControlOf<wxStaticText>(ID_EXPLANATION);
        auto* path = FindControlOf<wxStaticText>(ID_SOURCE);
        if (explanation && path)
            explanation->Wrap(path->GetMinSize().x > 0 ? path->GetMinSize().x : path->GetSize().x);
    }
    SetControlTextFitted(ID_SOURCE, m_source, FIT_Path);
    SetControlTextFitted(ID_TARGET, DataMoveTarget(), FIT_Path);
    TransferDataToWindow();
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

bool MoveDataQueryDlg::TransferDataToWindow()
{
    SetCheck(ID_MOVE, true);
    return true;
}

bool MoveDataQueryDlg::TransferDataFromWindow()
{
    m_moveRequested = GetCheck(ID_MOVE);
    if (GetCheck(ID_NEVER))
        StopDataMoveQuery(m_onVista);
    return true;
}

void MoveDataQuery(bool onVista)
{
    // An optional step of the start: whatever goes wrong in it (a layout the archive
    // lacks, settings that cannot be saved after the move) is shown here, and the
    // start goes on instead of ending in an unhandled exception.
    try {
        if (!ShouldOfferDataMove(onVista))
            return;
        MoveDataQueryDlg dialog(nullptr, onVista);
        if (dialog.RunModal() != wxID_OK || !dialog.IsMoveRequested())
            return;
        if (uint32_t error = MoveDataDirectory(dialog.GetSource(), DataMoveTarget()))
            MessageBoxMsg(nullptr, wxOK | wxICON_ERROR, 0, movedataquery::kMoveFailedText,
                          FormatSystemError(error).c_str());
    } catch (const std::exception& error) {
        MessageBoxFmt(nullptr, wxOK | wxICON_ERROR, nullptr, "%s", ExceptionText(error).c_str());
    }
}
