// The program's entry point: the allocator's start and end around wxWidgets' entry,
// which builds the application object. The toolkit's failed assertions are logged and
// passed over from the start on: none may stop the program a user runs.
#include "base/Heap.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/SingleInstance.h"
#include "shell/diagnostics/ToolkitAsserts.h"

wxIMPLEMENT_APP_NO_MAIN(NewsReaderApp);

int main(int argc, char** argv)
{
    HeapStartup();
    InstallToolkitAssertLog();
    int rc = wxEntry(argc, argv);
    // A start that handed its request on ends before its main window, which the
    // toolkit counts as a failed start: the hand-over's own result is the status.
    if (std::optional<int> status = GetHandOverExitStatus())
        rc = *status;
    HeapShutdown();
    return rc;
}
