// The virtual list over a million-row model: Page Down with its repaint, Select All,
// a notice of one row inserted at the top, and the processor time of auto-scrolling
// while the pointer is held above the list. Run under Xvfb.
#include "ui/lists/ListBrowser.h"

#include "BenchGui.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

using benchgui::GuiStarted;
using benchgui::Pump;

class BenchModel : public ListIterator {
public:
    int CountRows() override { return count; }
    int count = 1000000;
};

const uint32_t kBenchColourIds[] = {1, 2, 3, 4};

class BenchPainter : public ListPainter {
public:
    BenchPainter() : ListPainter(kBenchColourIds, 4) {}
};

struct BenchList : GuiStarted {
    BenchList()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 600));
        list = new ListBrowser(frame, 0, &model, &painter);
        frame->Show();
        Pump(100);
        list->UpdateRowMetrics();
        list->SetFocus();
        Pump(50);
    }
    ~BenchList()
    {
        frame->Destroy();
        Pump(20);
    }
    BenchModel model;
    BenchPainter painter;
    wxFrame* frame;
    ListBrowser* list;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

static void BM_PageDownWithRepaint(benchmark::State& state)
{
    BenchList b;
    for (auto _ : state) {
        if (b.model.current >= b.model.count - 1)
            b.list->SetCurrentRow(0);
        b.list->HandleKey(WXK_PAGEDOWN, 0);  // repaints at once
    }
}
BENCHMARK(BM_PageDownWithRepaint)->Unit(benchmark::kMillisecond);

static void BM_SelectAll(benchmark::State& state)
{
    BenchList b;
    for (auto _ : state) {
        b.list->SelectAll();
        b.list->Update();
        state.PauseTiming();
        b.list->SetCurrentRow(0);
        b.list->Update();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

static void BM_InsertOneRowAtTop(benchmark::State& state)
{
    BenchList b;
    b.list->SetCurrentRow(500000);
    for (auto _ : state) {
        RowMap map;
        map.InitForInsert(b.model.count, 0, 1);
        ++b.model.count;
        b.list->OnListChanged(&b.model, 1, 0, &map);
        b.list->Update();
    }
}
BENCHMARK(BM_InsertOneRowAtTop)->Unit(benchmark::kMillisecond);

// The part of the notice that is the pane's: building the million-entry map.
static void BM_InsertMapOnly(benchmark::State& state)
{
    for (auto _ : state) {
        RowMap map;
        map.InitForInsert(1000000, 0, 1);
        benchmark::DoNotOptimize(map.Get(999999));
    }
}
BENCHMARK(BM_InsertMapOnly)->Unit(benchmark::kMillisecond);

// Processor share while the pointer is held above the list for ten seconds.
static void BM_PointerHeldAbove(benchmark::State& state)
{
    BenchList b;
    for (auto _ : state) {
        // The floor: the same waiting loop with nothing to scroll.
        double idle0 = CpuSeconds();
        wxMilliClock_t i0 = wxGetLocalTimeMillis();
        while (wxGetLocalTimeMillis() - i0 < 3000) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        state.counters["idle_cpu_percent"] =
            100.0 * (CpuSeconds() - idle0) / ((wxGetLocalTimeMillis() - i0).ToDouble() / 1000.0);
        b.list->SetCurrentRow(900000);
        b.list->HandlePress(wxPoint(20, 5), true, 0);
        b.list->HandleMotion(wxPoint(20, -10), 0);
        double cpu0 = CpuSeconds();
        wxMilliClock_t t0 = wxGetLocalTimeMillis();
        // Waiting in the event loop as a person holding the button would.
        while (wxGetLocalTimeMillis() - t0 < 10000) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        double wall = (wxGetLocalTimeMillis() - t0).ToDouble() / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
        state.counters["rows_scrolled"] = 900000 - b.model.top;
        b.list->HandleLeftRelease(wxPoint(20, -10), 0);
    }
}
BENCHMARK(BM_PointerHeldAbove)->Iterations(1)->Unit(benchmark::kSecond);
