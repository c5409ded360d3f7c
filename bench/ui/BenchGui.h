// What the window benchmarks share: the toolkit started once per program (before
// anything asks it for colours or fonts), and a pump that lets it draw.
#pragma once

#include <wx/app.h>
#include <wx/init.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace benchgui {

inline void Pump(int ms)
{
    wxMilliClock_t end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    } while (wxGetLocalTimeMillis() < end);
}

struct GuiStarted {
    GuiStarted()
    {
        static bool started = [] {
            static int argc = 1;
            static char name[] = "bench_ui";
            static char* argv[] = {name, nullptr};
            return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
        }();
        (void)started;
    }
};

} // namespace benchgui
