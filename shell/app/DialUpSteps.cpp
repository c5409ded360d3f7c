// The dial-up manager's place in start-up and shut-down: it is made once the main
// window exists (the monitor program brings that window back to the front), and closed
// after the task manager stopped, leaving any connection up.
#include "shell/app/AppSteps.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/frame/MainWin.h"
#include "tasks/dialup/RasMgrX.h"

#include <wx/app.h>

namespace dialupsteps {

void RaiseMainWindow()
{
    if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp); app && app->GetMainWin())
        app->GetMainWin()->BringForward();
}

const bool g_registered = [] {
    SetStartupHook(StartupStep::DialUp, [] {
        SetRasMainWindowRaiser(&RaiseMainWindow);
        GetRasMgr();
        return 0;
    });
    SetShutdownHook(ShutdownStep::DialUp, [](const ExitOptions&) { CloseRasMgr(); });
    return true;
}();

} // namespace dialupsteps
