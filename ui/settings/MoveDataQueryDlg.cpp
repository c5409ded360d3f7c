#include "ui/settings/MoveDataQueryDlg.h"

#include "base/Heap.h"
#include "base/TextFit.h"
#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/DataMove.h"

namespace movedataquery {

constexpr int kHelpId = 20967;
constexpr uint32_t kMoveFailedText = 13764;

} // namespace movedataquery

MoveDataQueryDlg::MoveDataQueryDlg(wxWindow* parent, bool onVista)
    : FDialog(parent, "DLG_MOVEDATAQUERY", movedataquery::kHelpId), m_onVista(onVista), m_source(DataMoveSource())
{
    if (onVista)
        SetControlText(ID_EXPLANATION, GetControlText(ID_CURRENT_TEXT));
    SetControlTextFitted(ID_SOURCE, m_source, FIT_Path);
    SetControlTextFitted(ID_TARGET, DataMoveTarget(), FIT_Path);
    TransferDataToWindow();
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
