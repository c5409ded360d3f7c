// The program's entry point: the allocator's start and end around wxWidgets' entry,
// which builds the application object.
#include "base/Heap.h"
#include "shell/app/NewsReaderApp.h"

wxIMPLEMENT_APP_NO_MAIN(NewsReaderApp);

int main(int argc, char** argv)
{
    HeapStartup();
    int rc = wxEntry(argc, argv);
    HeapShutdown();
    return rc;
}
