// The desk manager's start-up step: right after the folder manager has loaded, the
// application touches the desk manager once, which builds the folder tree, registers
// it with the folder manager and loads the desks before any window needs them.
#include "browser/DeskMgr.h"
#include "browser/framework/Navigation.h"

#include "shell/app/AppSteps.h"

void RegisterDeskStartup()
{
    SetStartupHook(StartupStep::Desks, [] {
        GetDeskMgr();
        // Message positions posted to the application go to the browse windows.
        InstallBrowseNavigation();
        return 0;
    });
}

namespace deskstartup {

// The program links the browser folder whole, so this registers the step in every
// program that has the desks.
const bool g_registered = (RegisterDeskStartup(), true);

} // namespace deskstartup
