// Building all six toolbars of the main frame at 150 %: the bitmaps read from the
// archive and scaled, the tools added and the toolbars realized. Run under Xvfb.
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "shell/frame/Toolbars.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// The toolkit, the parameters and the archive beside the program (the bench tree's
// PELBO.XRS, one folder above the benchmark).
void StartOnce()
{
    static bool started = [] {
        static int argc = 1;
        static char name[] = "bench_shell";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
            return false;
        BindParams();
        wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
        exe.RemoveLastDir();
        Resources::Install();
        Resources::InitFrom({std::string(exe.GetPath().utf8_str())}, "");
        return true;
    }();
    (void)started;
}

void BM_BuildSixToolbarsAt150(benchmark::State& state)
{
    StartOnce();
    SetParamInt(PRM_View_ToolBarSize, 150);
    SetParamBool(PRM_View_ShowToolBar, true);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    const uint32_t kinds[kToolbarCount] = {10810, 10812, 10814, 10815, 10811, 11807};
    size_t tools = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh manager each time: its bitmaps are read and scaled anew.
        g_toolbarMgr.Destroy();
        state.ResumeTiming();
        g_toolbarMgr->SetFrame(frame);
        tools = 0;
        for (uint32_t kind : kinds)
            tools += g_toolbarMgr->GetToolbar(kind)->window->GetToolsCount();
        state.PauseTiming();
        g_toolbarMgr->SetFrame(nullptr);
        state.ResumeTiming();
    }
    state.counters["tools"] = double(tools);
    g_toolbarMgr.Destroy();
    frame->Destroy();
}
BENCHMARK(BM_BuildSixToolbarsAt150)->Unit(benchmark::kMillisecond);

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);
