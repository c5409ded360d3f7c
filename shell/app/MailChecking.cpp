// The mail-check scheduler's place in the application: its timer armed at start-up
// and disarmed at shut-down, the two check-mail commands, and the new-mail indicator
// and the user-interface test it asks of the shell.
#include "shell/app/AppEvents.h"
#include "shell/app/AppSteps.h"
#include "shell/app/MailChecking.h"

#include "base/StartLog.h"
#include "sessions/MailMgr.h"
#include "ui/CommandIds.h"

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace mailchecking {

constexpr int kCheckMail = CM_CHECKEMAIL;
constexpr int kCheckMailSpecial = CM_CHECKEMAILSPECIAL;

bool CanInteractNow(bool requireActive)
{
    if (wxIsBusy() || wxWindow::GetCapture())
        return false;
    return !requireActive || IsAppActiveNow();
}

} // namespace mailchecking

void InstallMailChecking()
{
    SetStartupHook(StartupStep::MailChecking, [] {
        try {
            GetMailMgr()->Arm();
        } catch (const std::exception& e) {
            // Without its timer mail is still checked by command.
            StartLog::Write(std::string("mail checking: ") + e.what());
        }
        return 0;
    });
    SetShutdownHook(ShutdownStep::MailChecking, [](const ExitOptions&) {
        if (HasMailMgr())
            GetMailMgr()->Disarm();
    });
    SetCanInteractQuery(&mailchecking::CanInteractNow);
    SetHaveMailIndicator([](bool flag) { SetNewMailIndicator(flag); });
    SetHaveMailClearer([] { ClearNewMailIndicator(true); });
    SetMailAlertClearer([] {
        if (HasMailMgr())
            GetMailMgr()->ClearAccumulatedCounts();
    });
}

void BindMailCommands(wxEvtHandler* app)
{
    using namespace mailchecking;
    app->Bind(wxEVT_MENU, [](wxCommandEvent&) { GetMailMgr()->CheckMail(); }, kCheckMail);
    // Without a manager yet no check runs.
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(!HasMailMgr() || GetMailMgr()->CanCheckMail()); },
              kCheckMail);
    app->Bind(wxEVT_MENU, [](wxCommandEvent&) { GetMailMgr()->CheckMailByHand(); }, kCheckMailSpecial);
    app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, kCheckMailSpecial);
}
