#include "ui/MessageDialog.h"

#include "ui/resources/ControlPanel.h"
#include "ui/WxText.h"

#include <wx/msgdlg.h>
#include <wx/window.h>

int ShowMessageDialog(const MessageBoxRequest& request)
{
    if (request.IsModalRun())
        return request.runDialog();
    long style = request.style;
    if (request.helpId != 0)
        style |= wxHELP;
    for (;;) {
        wxMessageDialog dialog(request.parent, AnsiToWx(request.text), AnsiToWx(request.title), style);
        switch (dialog.ShowModal()) {
        case wxID_OK: return ID_RESULT_OK;
        case wxID_YES: return ID_RESULT_YES;
        case wxID_NO: return ID_RESULT_NO;
        case wxID_APPLY: return ID_RESULT_APPLY;
        case wxID_HELP:
            // The topic opens beside the box, which comes back for the answer.
            ShowHelpTopic(request.helpId);
            continue;
        default: return ID_RESULT_CANCEL;
        }
    }
}

void InstallMessageDialogHooks()
{
    SetMessageBoxHook(ShowMessageDialog);
    SetWindowLabelHook([](wxWindow* window) { return window ? WxToAnsi(window->GetLabel()) : std::string(); });
}
