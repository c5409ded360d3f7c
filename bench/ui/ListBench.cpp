// The virtual list over a million-row model: Page Down with its repaint, Select All,
// a notice of one row inserted at the top, and the processor time of auto-scrolling
// while the pointer is held above the list, beside its floor. Run under Xvfb.
#include "ui/lists/ListBrowser.h"

#include "BenchGui.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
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

// The part of the notice that is the pane's: the map of a million rows, one inserted.
static void BM_InsertMapOnly(benchmark::State& state)
{
    for (auto _ : state) {
        RowMap map;
        map.InitForInsert(1000000, 0, 1);
        benchmark::DoNotOptimize(map.Get(999999));
    }
}
BENCHMARK(BM_InsertMapOnly)->Unit(benchmark::kMillisecond);

// The processor share of ms milliseconds in the toolkit's event loop, which sleeps
// until something is due, as the program's main loop does while a person holds the
// button. (A loop that polls the toolkit every few milliseconds costs 4-5 % of a core
// itself.)
static double LoopPercent(int ms)
{
    class StopTimer : public wxTimer {
    public:
        explicit StopTimer(wxEventLoopBase& loop) : m_loop(loop) {}
        void Notify() override { m_loop.Exit(); }

    private:
        wxEventLoopBase& m_loop;
    };
    double cpu0 = CpuSeconds();
    wxMilliClock_t t0 = wxGetLocalTimeMillis();
    wxGUIEventLoop loop;
    StopTimer stop(loop);
    stop.StartOnce(ms);
    loop.Run();
    return 100.0 * (CpuSeconds() - cpu0) / ((wxGetLocalTimeMillis() - t0).ToDouble() / 1000.0);
}

// Processor share while the pointer is held above the list for ten seconds.
static void BM_PointerHeldAbove(benchmark::State& state)
{
    BenchList b;
    for (auto _ : state) {
        // The same loop with nothing to scroll.
        state.counters["idle_cpu_percent"] = LoopPercent(3000);
        b.list->SetCurrentRow(900000);
        b.list->HandlePress(wxPoint(20, 5), true, 0);
        b.list->HandleMotion(wxPoint(20, -10), 0);
        state.counters["cpu_percent"] = LoopPercent(10000);
        state.counters["rows_scrolled"] = 900000 - b.model.top;
        b.list->HandleLeftRelease(wxPoint(20, -10), 0);
    }
}
BENCHMARK(BM_PointerHeldAbove)->Iterations(1)->Unit(benchmark::kSecond);

// The floor of the same ten seconds: a window of the list's size that, at the same
// interval, draws the one row that scrolls in into a bitmap, moves its scroll bar,
// scrolls and paints by copying the bitmap — the toolkit's share of each step.
static void BM_PointerHeldAboveFloor(benchmark::State& state)
{
    BenchList b;
    const wxSize size = b.list->GetClientSize();
    const int rowHeight = b.list->GetRowHeight();
    b.list->Hide();
    wxWindow* window = new wxWindow(b.frame, wxID_ANY, wxPoint(0, 0), size, wxVSCROLL | wxALWAYS_SHOW_SB);
    window->SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxBitmap pixels(size.x, size.y);
    {
        wxMemoryDC dc(pixels);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
    window->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(window);
        wxMemoryDC source(pixels);
        const wxRect box = window->GetUpdateRegion().GetBox();
        dc.Blit(box.x, box.y, box.width, box.height, &source, box.x, box.y);
    });
    int top = 900000;
    wxTimer timer(window);
    window->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        --top;
        {
            wxMemoryDC dc(pixels);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(0, 0, size.x, rowHeight);
            dc.DrawText(wxString::Format("record %d", top), 0, 0);
        }
        window->SetScrollbar(wxVERTICAL, top, size.y / rowHeight, 1000000);
        window->ScrollWindow(0, rowHeight);
        window->Update();
    });
    Pump(100);
    for (auto _ : state) {
        state.counters["idle_cpu_percent"] = LoopPercent(3000);
        timer.Start(ListBrowser::GetAutoScrollInterval());
        state.counters["cpu_percent"] = LoopPercent(10000);
        timer.Stop();
        state.counters["rows_scrolled"] = 900000 - top;
    }
    window->Destroy();
}
BENCHMARK(BM_PointerHeldAboveFloor)->Iterations(1)->Unit(benchmark::kSecond);
