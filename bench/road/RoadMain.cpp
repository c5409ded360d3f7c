// main of the road benchmarks: the toolkit is started around the run (the task
// manager hands its results to the UI thread through the toolkit's event queue), with
// an application object that wakes a waiting benchmark when something is posted.
#include "base/Heap.h"
#include "bench/WakingApp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <wx/init.h>

int main(int argc, char** argv)
{
    HeapStartup();
    // Nothing here talks to a session bus or an accessibility bridge.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    wxAppConsole::SetInstance(new benchsupport::WakingApp);
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
        return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
