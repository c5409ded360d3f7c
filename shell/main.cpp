// The program's entry point: the allocator's start and end around wxWidgets' entry,
// which builds the application object.
#include "base/Heap.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/SingleInstance.h"

wxIMPLEMENT_APP_NO_MAIN(NewsReaderApp);

int main(int argc, char** argv)
{
    HeapStartup();
    int rc = wxEntry(argc, argv);
    // A start that handed its request on ends before its main window, which the
    // toolkit counts as a failed start: the hand-over's own result is the status.
    if (std::optional<int> status = GetHandOverExitStatus())
        rc = *status;
    HeapShutdown();
    return rc;
}
