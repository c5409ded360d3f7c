#include "shell/frame/StartLogDlg.h"

#include "settings/Params.h"
#include "ui/Resources.h"

#include <wx/checkbox.h>

namespace {
const struct {
    int control;
    ParamId param;
} kBoxes[] = {
    {StartLogDlg::ID_WINSOCKLOG, PRM_Debugging_WinsockLog},
    {StartLogDlg::ID_APPENDLOG, PRM_Debugging_AppendLog},
    {StartLogDlg::ID_FILELOG, PRM_Debugging_FileLog},
};
} // namespace

StartLogDlg::StartLogDlg(wxWindow* parent)
{
    Resources::GetXmlResource().LoadDialog(this, parent, "DLG_STARTLOG");
    TransferDataToWindow();
}

bool StartLogDlg::TransferDataToWindow()
{
    for (const auto& box : kBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(box.control)))
            check->SetValue(GetParamBool(box.param));
    return true;
}

bool StartLogDlg::TransferDataFromWindow()
{
    // Saved with the next commit of the settings.
    for (const auto& box : kBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(box.control)))
            SetParamBool(box.param, check->GetValue());
    return true;
}

int RunStartLogDlg()
{
    StartLogDlg dialog;
    return dialog.ShowModal();
}
