#include "bench/shell/BenchToolkit.h"

#include "settings/ParamsStatics.h"
#include "ui/Resources.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include <string>

namespace benchtoolkit {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace benchtoolkit

wxIMPLEMENT_APP_NO_MAIN(benchtoolkit::BenchApp);

void StartBenchToolkit()
{
    static bool started = [] {
        static int argc = 1;
        static char name[] = "bench_shell";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
            return false;
        BindParams();
        // The archive beside the program (one folder above it in the bench tree), or
        // that of the bench or everyday build of the source tree.
        wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
        exe.RemoveLastDir();
        Resources::Install();
        Resources::InitFrom({std::string(exe.GetPath().utf8_str()), PELBO_SOURCE_DIR "/build-bench",
                             PELBO_SOURCE_DIR "/build"},
                            "");
        return true;
    }();
    (void)started;
}
