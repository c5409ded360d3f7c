// Loaded into a started pelbo by a test (LD_PRELOAD): each SIGUSR1 makes the toolkit
// fail assertions inside the program's main loop, as a fault of the program's own code
// would (a plain menu item checked, twice, then one assertion more), and then says so
// on the standard error. That line shows the program went on past them.
#include <glib-unix.h>
#include <wx/debug.h>
#include <wx/menu.h>

#include <csignal>
#include <cstdio>

namespace {

gboolean RaiseAssertions(gpointer)
{
    for (int i = 0; i < 2; ++i) {
        wxMenu menu;
        menu.Append(1, "plain");
        menu.Check(1, true);
    }
    wxFAIL_MSG("a second kind of assertion");
    fprintf(stderr, "assertions raised\n");
    fflush(stderr);
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void InstallTrigger() { g_unix_signal_add(SIGUSR1, RaiseAssertions, nullptr); }

} // namespace
