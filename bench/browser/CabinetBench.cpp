// The folder pane over the desks of DeskBench (20,000 folders on the all-folders and
// the newsgroups desk). The next-folder search: 5,000 folders with unread messages but
// none with an unread body, so the restricted search walks every row and must answer
// from the counts, never by opening a folder's index. The repaint: every row of an
// 800-pixel pane scrolled to the middle of the 20,000 newsgroup rows, drawn by the
// pane's painter (run it under xvfb-run; it needs a display and the built PELBO.XRS
// of build/).
#include "articles/views/UnreadToVisit.h"
#include "browser/DeskMgr.h"
#include "browser/cabinet/CabinetPainter.h"
#include "browser/cabinet/DeskView.h"
#include "ui/Resources.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

namespace deskbench {
DeskMgrX* Setup();
}

namespace cabinetbench {

constexpr FolderId kUnreadFolders = 5000;

void BM_CabinetNextFolderNothingVisitable(benchmark::State& state)
{
    DeskMgrX* desks = deskbench::Setup();
    if (!desks) {
        state.SkipWithError("no directory for the benchmark");
        return;
    }
    static const bool counted = [] {
        for (FolderId id = 1; id <= kUnreadFolders; ++id) {
            GetFolderMgr()->UpdateCounters(id, id * 17, 3, 0, true);
            NoteUnreadWithBody(id, 0);
        }
        return true;
    }();
    benchmark::DoNotOptimize(counted);
    SetParamBool(PRM_Browser_NextExpandsDesks, true);
    SetParamBool(PRM_Browser_NextJumpsToDesks, true);
    DeskView view(nullptr, kCabinetSpeedMenu, nullptr, nullptr);
    bool found = false;
    for (auto _ : state) {
        view.SelectRow(0);
        found = view.FindNextFolder(false, true);
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = desks->GetRowCount();
    state.counters["found"] = found;
}
BENCHMARK(BM_CabinetNextFolderNothingVisitable)->Unit(benchmark::kMillisecond);

bool StartGui()
{
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "bench_browser";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            return false;
        wxInitAllImageHandlers();
        Resources::Install();
        const std::string resources = PELBO_SOURCE_DIR "/build";
        Resources::InitFrom({resources}, "");
        return true;
    }();
    return started;
}

void BM_CabinetRepaintMiddle(benchmark::State& state)
{
    DeskMgrX* desks = deskbench::Setup();
    if (!desks || !StartGui()) {
        state.SkipWithError("no directory or no display for the benchmark");
        return;
    }
    // The default state: the newsgroups desk open, the all-folders desk collapsed.
    DeskView view(nullptr, kCabinetSpeedMenu, nullptr, nullptr);
    CabinetPainter painter;
    painter.SetPaintedModel(&view);
    constexpr int kWidth = 300, kHeight = 800;
    wxBitmap bitmap(kWidth, kHeight);
    wxMemoryDC dc(bitmap);
    const int height = std::max(1, painter.MeasureRowSize(dc).height);
    const int rows = kHeight / height + 1;
    const int top = view.GetCount() / 2;
    for (auto _ : state) {
        for (int i = 0; i < rows && top + i < view.GetCount(); ++i) {
            const wxRect rect(0, i * height, kWidth, height);
            painter.PaintRow(dc, top + i, i == 0, i == 0, false, false, true, rect, rect);
        }
    }
    state.counters["shown_rows"] = view.GetCount();
    state.counters["painted_rows"] = rows;
}
BENCHMARK(BM_CabinetRepaintMiddle)->Unit(benchmark::kMillisecond);

} // namespace cabinetbench
