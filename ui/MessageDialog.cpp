#include "ui/MessageDialog.h"

#include "base/ModalHook.h"
#include "ui/WxText.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/resources/ControlPanel.h"

#include <wx/window.h>

namespace msgbox {

int RunCheckBoxBox(const MessageBoxRequest& request)
{
    DeleteConfirmationDialog dialog;
    dialog.Create(request.parent, AnsiToWx(EscapeAmpersands(request.checkLabel)), AnsiToWx(request.text),
                  AnsiToWx(request.title), request.confirmRequired, request.style, request.helpId);
    dialog.Centre(wxBOTH);
    for (;;) {
        int result = dialog.ShowModal();
        *request.checkState = dialog.IsChecked();
        bool affirmative = result == ID_RESULT_OK || result == ID_RESULT_YES;
        if (!affirmative || dialog.IsChecked() || !request.confirmRequired)
            return result;
        // Only a ticked box confirms: say so, and ask again with the same box.
        ShowMsgDlg(kConfirmWithCheckBoxHint, request.title, wxOK | wxICON_ERROR | wxCENTRE, 0, request.parent);
    }
}

} // namespace msgbox

int ShowMessageDialog(const MessageBoxRequest& request)
{
    if (request.IsModalRun())
        return request.runDialog();
    if (request.checkState)
        return msgbox::RunCheckBoxBox(request);
    wxPoint position(request.left, request.top);
    MsgDlg dialog(request.parent, AnsiToWx(request.text), AnsiToWx(request.title), request.style, request.helpId,
                  position, wxSize(request.width, request.height));
    if ((request.style & wxCENTRE) && position == wxDefaultPosition)
        dialog.Centre(wxBOTH);
    return dialog.ShowModal();
}

void InstallMessageDialogHooks()
{
    SetMessageBoxHook(ShowMessageDialog);
    // A box over a window is titled with the window's title. A control's label is its
    // text or a name the program keeps for itself ("ContactListCtrl"), never a title:
    // a box over a control, or over a window without a title, is the program's.
    SetWindowLabelHook([](wxWindow* window) {
        if (!window)
            return std::string();
        const std::string title = window->IsTopLevel() ? WxToAnsi(window->GetLabel()) : std::string();
        return title.empty() ? GetAppTitleText() : title;
    });
}
