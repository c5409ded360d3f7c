// The program's real message box, on wxMessageDialog: the implementation of the one
// message-box hook of base/ModalHook.h, with window labels for box titles.
#pragma once

#include "base/ModalHook.h"

// Shows the request modally and returns the closing button's id (ID_RESULT_…).
int ShowMessageDialog(const MessageBoxRequest& request);

// Registers ShowMessageDialog as the message-box hook and the windows' labels as
// the titles of boxes that have a parent but no title.
void InstallMessageDialogHooks();
