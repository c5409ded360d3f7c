// Running the server options dialog in a test: a script inside its modal loop and
// its buttons pressed as a user presses them.
#pragma once

#include "accounts/ServerOptDlg.h"
#include "base/ModalHook.h"

#include <cstdint>
#include <functional>
#include <map>
#include <wx/event.h>

namespace serveroptionstest {

inline void ClickServerOptions(ServerOptDlg& dialog, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog.FindControl(id));
    dialog.ProcessWindowEvent(click);
}

// Runs the dialog with the script inside its modal loop, which ends with Cancel (its
// questions answered Yes in answers, the fixture's message-box answers) unless the
// script ended it.
inline int RunServerOptions(ServerOptDlg& dialog, std::map<uint32_t, int>& answers, std::function<void()> script)
{
    dialog.CallAfter([&dialog, &answers, script] {
        script();
        if (dialog.IsModal()) {
            answers[12519] = answers[12520] = ID_RESULT_YES;
            ClickServerOptions(dialog, wxID_CANCEL);
        }
    });
    return dialog.RunModal();
}

} // namespace serveroptionstest
