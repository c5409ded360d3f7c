// The program's entry point: the allocator's start and end around wxWidgets' entry,
// which builds the application object. The toolkit's failed assertions are logged and
// passed over from the start on: none may stop the program a user runs.
#include "base/Heap.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/diagnostics/ToolkitAsserts.h"

wxIMPLEMENT_APP_NO_MAIN(NewsReaderApp);

int main(int argc, char** argv)
{
    HeapStartup();
    InstallToolkitAssertLog();
    int rc = wxEntry(argc, argv);
    HeapShutdown();
    return rc;
}
