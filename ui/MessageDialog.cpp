#include "ui/MessageDialog.h"

#include "ui/WxText.h"

#include <wx/msgdlg.h>
#include <wx/window.h>

int ShowMessageDialog(const MessageBoxRequest& request)
{
    wxMessageDialog dialog(request.parent, AnsiToWx(request.text), AnsiToWx(request.title), request.style);
    switch (dialog.ShowModal()) {
    case wxID_OK: return ID_RESULT_OK;
    case wxID_YES: return ID_RESULT_YES;
    case wxID_NO: return ID_RESULT_NO;
    case wxID_APPLY: return ID_RESULT_APPLY;
    default: return ID_RESULT_CANCEL;
    }
}

void InstallMessageDialogHooks()
{
    SetMessageBoxHook(ShowMessageDialog);
    SetWindowLabelHook([](wxWindow* window) { return window ? WxToAnsi(window->GetLabel()) : std::string(); });
}
