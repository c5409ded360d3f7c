// Building all six toolbars of the main frame at 150 %: the bitmaps read from the
// archive and scaled, the tools added and the toolbars realized. Run under Xvfb.
#include "base/UiStrings.h"
#include "bench/shell/BenchToolkit.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "shell/frame/Toolbars.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>

#include <vector>

namespace {

// Times the building of the toolbars as a whole and then its parts, so that the total can be set
// against bitmap reading, scaling and the toolkit's own work. Each benchmark calls
// StartBenchToolkit first, which does its work only once. The whole build goes through the global
// g_toolbarMgr, which is given its frame before any toolbar is asked for. Clean-up between passes
// is kept out of the timing where it would distort the result.
void BM_BuildSixToolbarsAt150(benchmark::State& state)
{
    StartBenchToolkit();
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
        // Reset on each pass, so the counter shows the tools of one build and not a sum over the
        // passes.
        tools = 0;
        for (uint32_t kind : kinds)
            tools += g_toolbarMgr->GetToolbar(kind)->window->GetToolsCount();
        state.PauseTiming();
        g_toolbarMgr->SetFrame(nullptr);
        state.ResumeTiming();
    }
    state.counters["tools"] = double(tools);
    // The manager goes before the frame that its toolbars were built on.
    g_toolbarMgr.Destroy();
    frame->Destroy();
}
BENCHMARK(BM_BuildSixToolbarsAt150)->Unit(benchmark::kMillisecond);

// The parts of it: the bitmaps alone (read from the archive and scaled), and the
// toolkit's toolbars alone (113 tools sharing one bitmap).
void BM_ReadAndScaleBitmaps(benchmark::State& state)
{
    StartBenchToolkit();
    const int size = ToolbarButtonSize(150);
    for (auto _ : state) {
        // Entry 0 is left out here and in the file benchmark below, which is why the counter
        // subtracts one.
        for (size_t i = 1; i < GetToolbarCommandCount(); ++i) {
            wxBitmap bitmap = LoadResourceBitmap(GetToolbarCommands()[i].name);
            // Scaling works on a wxImage, so each bitmap is converted there and back; both
            // conversions are part of the time.
            benchmark::DoNotOptimize(wxBitmap(bitmap.ConvertToImage().Scale(size, size)));
        }
    }
    state.counters["bitmaps"] = double(GetToolbarCommandCount() - 1);
}
BENCHMARK(BM_ReadAndScaleBitmaps)->Unit(benchmark::kMillisecond);

// Reads the PNG files for the same commands without decoding or scaling them. The gap to the
// benchmark above is roughly the cost of those two steps.
void BM_ReadBitmapFilesOnly(benchmark::State& state)
{
    StartBenchToolkit();
    for (auto _ : state) {
        for (size_t i = 1; i < GetToolbarCommandCount(); ++i) {
            CharBuf data;
            benchmark::DoNotOptimize(
                Resources::ReadFile(true, std::string("bitmaps/") + GetToolbarCommands()[i].name + ".png", data));
        }
    }
}
BENCHMARK(BM_ReadBitmapFilesOnly)->Unit(benchmark::kMillisecond);

void BM_ToolkitToolbarsOnly(benchmark::State& state)
{
    StartBenchToolkit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    wxBitmap shared(27, 27);
    // One entry for each toolbar, adding up to 113 tools.
    const int counts[kToolbarCount] = {37, 29, 11, 11, 6, 19};
    for (auto _ : state) {
        std::vector<wxToolBar*> bars;
        for (int count : counts) {
            auto* bar = new wxToolBar(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER, "toolbar");
            bar->SetToolBitmapSize(wxSize(27, 27));
            for (int i = 0; i < count; ++i)
                bar->AddTool(10000 + i, wxString(), shared, wxNullBitmap, wxITEM_NORMAL, "tip", "help");
            // Realize has to follow the last AddTool, since it is what lays out the tools added so
            // far.
            bar->Realize();
            bar->Hide();
            bars.push_back(bar);
        }
        // The bars are destroyed with the clock stopped, and on every pass, so the frame does not
        // gather children that would slow later passes.
        state.PauseTiming();
        for (wxToolBar* bar : bars)
            bar->Destroy();
        state.ResumeTiming();
    }
    frame->Destroy();
}
BENCHMARK(BM_ToolkitToolbarsOnly)->Unit(benchmark::kMillisecond);

} // namespace

