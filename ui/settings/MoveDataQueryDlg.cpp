#include "ui/settings/MoveDataQueryDlg.h"

#include "base/XError.h"
#include "platform/SystemError.h"
#include "settings/DataMove.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"

#include <wx/radiobut.h>
#include <wx/stattext.h>

namespace movedataquery {

constexpr uint32_t kMoveFailedText = 13764;

void ShowPath(wxWindow* dialog, int id, const std::string& path)
{
    if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(id)))
        text->SetLabel(AnsiToWx(FitTextToWindow(text, FIT_Path, path)));
}

} // namespace movedataquery

MoveDataQueryDlg::MoveDataQueryDlg(wxWindow* parent, bool onVista)
    : m_onVista(onVista), m_source(DataMoveSource())
{
    Resources::GetXmlResource().LoadDialog(this, parent, "DLG_MOVEDATAQUERY");
    auto* explanation = dynamic_cast<wxStaticText*>(FindWindow(ID_EXPLANATION));
    auto* current = dynamic_cast<wxStaticText*>(FindWindow(ID_CURRENT_TEXT));
    if (onVista && explanation && current)
        explanation->SetLabel(current->GetLabel());
    movedataquery::ShowPath(this, ID_SOURCE, m_source);
    movedataquery::ShowPath(this, ID_TARGET, DataMoveTarget());
    TransferDataToWindow();
}

bool MoveDataQueryDlg::TransferDataToWindow()
{
    if (auto* move = dynamic_cast<wxRadioButton*>(FindWindow(ID_MOVE)))
        move->SetValue(true);
    return true;
}

bool MoveDataQueryDlg::TransferDataFromWindow()
{
    auto chosen = [this](int id) {
        auto* button = dynamic_cast<wxRadioButton*>(FindWindow(id));
        return button && button->GetValue();
    };
    m_moveRequested = chosen(ID_MOVE);
    if (chosen(ID_NEVER))
        StopDataMoveQuery(m_onVista);
    return true;
}

void MoveDataQuery(bool onVista)
{
    if (!ShouldOfferDataMove(onVista))
        return;
    MoveDataQueryDlg dialog(nullptr, onVista);
    if (dialog.ShowModal() != wxID_OK || !dialog.IsMoveRequested())
        return;
    if (uint32_t error = MoveDataDirectory(dialog.GetSource(), DataMoveTarget()))
        MessageBoxMsg(nullptr, wxOK | wxICON_ERROR, 0, movedataquery::kMoveFailedText,
                      FormatSystemError(error).c_str());
}
