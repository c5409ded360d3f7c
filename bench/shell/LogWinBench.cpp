// The log window at its cap of 1,000 rows taking a burst of 10,000 lines (a verbose
// retrieval logs every command): each line drops the oldest row and appends one, the
// list following the end. Beside it the floor: the same rows put into a bare list box
// by a plain loop. Run under Xvfb.
#include "bench/shell/BenchToolkit.h"
#include "base/Format.h"
#include "shell/frame/LogWin.h"
#include "shell/frame/MainWin.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/listbox.h>

#include <string>
#include <vector>

namespace {

constexpr int kBurst = 10000;

std::vector<std::string> BurstLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < kBurst; ++i)
        lines.push_back(Format("Get new headers for local.bench.group: <XOVER %d-%d", i * 100, i * 100 + 99));
    return lines;
}

void BM_LogWindowBurstAtTheCap(benchmark::State& state)
{
    StartBenchToolkit();
    auto* frame = new PelboMainWinX();
    frame->SetSize(0, 0, 1000, 700);
    frame->Enable();
    frame->Show();
    LogWinEvtHandler handler;
    OpenLogWindow();
    LogList* list = LogWin::Get() ? LogWin::Get()->GetList() : nullptr;
    if (!list) {
        state.SkipWithError("no log window");
        frame->Destroy();
        return;
    }
    const std::vector<std::string> lines = BurstLines();
    for (int i = 0; i < LogList::kMaxRows; ++i)
        AddLogLine(1700000000 + i, lines[size_t(i)]);
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            AddLogLine(1700001000 + i, lines[size_t(i)]);
        wxTheApp->ProcessIdle();
    }
    state.counters["rows"] = double(list->GetCount());
    LogWin::Get()->Destroy();
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_LogWindowBurstAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: a bare list box at 1,000 rows, the oldest deleted and a row appended per
// line, the last row selected, inside one freeze.
void BM_LogWindowBurstFloor(benchmark::State& state)
{
    StartBenchToolkit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "floor", wxDefaultPosition, wxSize(1000, 700));
    auto* list = new wxListBox(frame, wxID_ANY);
    frame->Show();
    const std::vector<std::string> lines = BurstLines();
    for (int i = 0; i < LogList::kMaxRows; ++i)
        list->Append(wxString::FromUTF8(lines[size_t(i)]));
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            list->Freeze();
            list->Delete(0);
            list->SetSelection(list->Append(wxString::FromUTF8(lines[size_t(i)])));
            list->Thaw();
        }
        wxTheApp->ProcessIdle();
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_LogWindowBurstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
