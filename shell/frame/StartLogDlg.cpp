/*
 * Loads three check boxes from three yes-or-no settings when the dialog is built and stores them
 * back on OK, both ways through one table that pairs control with setting.
 */
#include "shell/frame/StartLogDlg.h"

#include "settings/Params.h"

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

StartLogDlg::StartLogDlg(wxWindow* parent) : FDialog(parent, "DLG_STARTLOG", 0) { TransferDataToWindow(); }

bool StartLogDlg::TransferDataToWindow()
{
    for (const auto& box : kBoxes)
        SetCheck(box.control, GetParamBool(box.param));
    return true;
}

// A box that the layout does not have is skipped, so its setting keeps the value it had.
bool StartLogDlg::TransferDataFromWindow()
{
    // Saved with the next commit of the settings.
    for (const auto& box : kBoxes)
        if (HasControl(box.control))
            SetParamBool(box.param, GetCheck(box.control));
    return true;
}

int RunStartLogDlg()
{
    StartLogDlg dialog;
    return dialog.RunModal();
}
