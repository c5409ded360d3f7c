// The program's real message box: the implementation of the one message-box hook of
// base/ModalHook.h, which shows every box as a MsgDlg (ui/dialogs/MsgDlg.h), with
// window labels for box titles.
#pragma once

#include "base/ModalHook.h"

// Shows the request modally and returns the closing button's id (ID_RESULT_…). A
// request with a check box shows it under the message; a required confirmation
// that arrives unticked brings up a hint and the same box again.
int ShowMessageDialog(const MessageBoxRequest& request);

// Registers ShowMessageDialog as the message-box hook and the windows' labels as
// the titles of boxes that have a parent but no title.
void InstallMessageDialogHooks();
