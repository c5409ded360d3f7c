// One long binary subject drawn shortened into a list cell (a memory bitmap), as the
// message list paints each visible row. Run it under xvfb-run: it needs a display.
#include "browser/list/SubjectDraw.h"

#include <benchmark/benchmark.h>
#include <wx/dcmemory.h>

namespace cabinetbench {
bool StartGui();
}

namespace subjectshrinkbench {

void BM_DrawShortenedSubject(benchmark::State& state)
{
    if (!cabinetbench::StartGui()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    wxBitmap bitmap(400, 20, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(9)));
    const std::string subject = "Holiday pictures of the whole family \"IMG_20230812_summer_beach.jpg\" yEnc (12/40)";
    const wxRect cell(0, 0, 260, 20);
    int drawn = 0;
    for (auto _ : state)
        drawn += DrawShrunkSubject(dc, subject, false, true, cell);
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DrawShortenedSubject);

} // namespace subjectshrinkbench
