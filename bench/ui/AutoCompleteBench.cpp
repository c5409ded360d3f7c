// One key typed into a completing control whose supplier offers 60,000 candidates:
// the handler types the key, asks the supplier and fills and shows the popup. The
// floor beside it: the same number of rows appended to a bare list box. Run under
// Xvfb.
#include "ui/controls/AutoComplete.h"

#include "BenchGui.h"

#include <benchmark/benchmark.h>
#include <string>
#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace autocompletebench {

using benchgui::GuiStarted;
using benchgui::Pump;

constexpr int kCandidates = 60000;

// Every candidate, whatever was typed: addresses of a large address book.
class ManyCandidates : public IAutoCompleteHelper {
public:
    ManyCandidates()
    {
        for (int i = 0; i < kCandidates; ++i)
            m_all.push_back("person" + std::to_string(i) + "@example.org");
    }
    void GetCompletions(const char*, int, std::deque<std::string>& candidates, int&) override
    {
        candidates.insert(candidates.end(), m_all.begin(), m_all.end());
    }

private:
    std::vector<std::string> m_all;
};

struct BenchControl : GuiStarted {
    BenchControl()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(400, 300));
        text = new AutoCompleteTextCtrl(frame, "");
        text->EnableAutoComplete(&supplier);
        frame->Show();
        text->SetFocus();
        Pump(100);
    }
    ~BenchControl() { frame->Destroy(); }
    wxFrame* frame;
    AutoCompleteTextCtrl* text;
    ManyCandidates supplier;
};

void BM_OneKeyFillsThePopup(benchmark::State& state)
{
    BenchControl bench;
    AutoCompleteHandler& handler = bench.text->GetAutoCompleteHandler();
    for (auto _ : state) {
        state.PauseTiming();
        bench.text->ChangeValue("");
        state.ResumeTiming();
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = 'p';
        key.SetEventObject(bench.text);
        handler.OnKey(bench.text, key);
        benchmark::DoNotOptimize(handler.GetListWindow()->GetListCtrl()->GetCount());
    }
    if (!handler.IsListShown() || handler.GetListWindow()->GetListCtrl()->GetCount() != unsigned(kCandidates))
        state.SkipWithError("the popup was not filled");
}
BENCHMARK(BM_OneKeyFillsThePopup)->Unit(benchmark::kMillisecond);

// The floor: the same rows put into a shown list box of the toolkit.
void BM_ListBoxAppendFloor(benchmark::State& state)
{
    BenchControl bench;
    auto* list = new wxListBox(bench.frame, wxID_ANY, wxDefaultPosition, wxSize(300, 150));
    bench.frame->Layout();
    wxArrayString rows;
    for (int i = 0; i < kCandidates; ++i)
        rows.push_back("person" + std::to_string(i) + "@example.org");
    for (auto _ : state) {
        list->Clear();
        list->Append(rows);
        benchmark::DoNotOptimize(list->GetCount());
    }
}
BENCHMARK(BM_ListBoxAppendFloor)->Unit(benchmark::kMillisecond);

} // namespace autocompletebench
