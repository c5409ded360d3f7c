// The status bar's idle update while the active document window reports the counts
// of a large folder: the counts come from the window (a double that answers at once,
// as a folder's cached counts will), so the update costs the same for any folder
// size. Run under Xvfb.
#include "bench/shell/BenchToolkit.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "shell/frame/StatusBar.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

namespace {

// A document window with a folder's two counts.
class CountsWin : public NewsMDIChild {
public:
    long current = 0, total = 0;
    MDIWinClass* GetMDIWinClass() const override { return nullptr; }
    void GetItemCounts(long& c, long& t) override
    {
        c = current;
        t = total;
    }
};

struct BenchFrame {
    BenchFrame()
    {
        StartBenchToolkit();
        frame = new PelboMainWinX();
        frame->SetSize(0, 0, 1000, 400);
        window = new CountsWin();
        window->Create(0, 0, nullptr, nullptr, nullptr, false, wxDefaultPosition, wxDefaultSize);
        frame->Show();
        bar = frame->GetPelboStatusBar();
    }
    ~BenchFrame()
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    PelboMainWinX* frame;
    CountsWin* window;
    PelboStatusBar* bar;
};

// Counts that stay as they were: the common idle pass.
void BM_IdleUpdateSameCounts(benchmark::State& state)
{
    BenchFrame bench;
    bench.window->total = state.range(0);
    bench.window->current = 1;
    for (auto _ : state)
        bench.bar->IdleUpdateAt(0);
}
BENCHMARK(BM_IdleUpdateSameCounts)->Arg(500000)->Arg(5000000);

// A new current message on every pass: the counts field is formatted and redrawn.
void BM_IdleUpdateNewCounts(benchmark::State& state)
{
    BenchFrame bench;
    bench.window->total = state.range(0);
    long i = 0;
    for (auto _ : state) {
        bench.window->current = ++i % state.range(0);
        bench.bar->IdleUpdateAt(0);
    }
}
BENCHMARK(BM_IdleUpdateNewCounts)->Arg(500000)->Arg(5000000);

} // namespace

