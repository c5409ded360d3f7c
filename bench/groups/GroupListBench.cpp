// Repainting the group directory window's list: the rows a window shows (a page of
// the middle of the list) drawn through the list's painter on a memory surface, over
// a directory of 300,000 groups and, for comparison, of 1,000. The rows come from
// the window's own view after its thread built them; the painter asks the folder
// manager for each name (bold when subscribed) and fits the servers column.
#include "groups/GroupDirBrowser.h"
#include "groups/GroupDirData.h"
#include "groups/GroupDirWin.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "ui/Resources.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace grouplistbench {

bool StartGui()
{
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "bench_groups";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            return false;
        Resources::Install();
        Resources::InitFrom({std::string(PELBO_SOURCE_DIR) + "/build"}, "");
        char pattern[] = "/tmp/pelbo-bench-grouplist-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        SetHomeDirectory(std::string(pattern) + "/");
        TaskMgr::Get()->SetUiTarget(wxTheApp);
        return true;
    }();
    return started;
}

void Servers(ServerIndex& servers)
{
    servers.Add(1, "news.example.org", 1700100000u);
    servers.Add(2, "news.example.net", 1700200000u);
    servers.Add(3, "news.example.com", 1700300000u);
    servers.BuildDirect();
}

size_t g_groups = 0;
std::vector<GroupDirRowText> g_texts;

// A directory of g_groups groups on three servers, 40 % described.
std::unique_ptr<GroupDirData> MakeDirectory()
{
    auto dir = std::make_unique<GroupDirData>(Servers);
    static const char* const parts[] = {"alt", "comp", "lang", "binaries", "pictures", "misc", "rec", "sci",
                                        "soc", "talk", "news", "de", "fr", "music", "games", "os", "linux"};
    for (size_t i = 0; i < g_groups; ++i) {
        const std::string name = std::string(parts[i % 17]) + "." + parts[(i / 17) % 17] + "." +
                                 parts[(i / 289) % 17] + ".g" + std::to_string(i);
        const std::string text = "Discussion of the topics of group number " + std::to_string(i);
        for (uint32_t uid : {1u, 2u, 3u})
            dir->MergeGroup(uid, name.c_str(), i % 5 < 2 ? text.c_str() : nullptr, 1700000000u, false);
    }
    dir->EnsureSorted();
    return dir;
}

void Pump(const std::function<bool()>& done)
{
    for (int i = 0; i < 60000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        usleep(1000);
    }
}

void BM_GroupListRepaint(benchmark::State& state)
{
    if (!StartGui()) {
        state.SkipWithError("no display for the benchmark");
        return;
    }
    g_groups = size_t(state.range(0));
    GroupDirHolder::Factory previous = GroupDirHolder::Instance().SetFactory(&MakeDirectory);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
    auto* panel = new GroupDirDlgPanel(frame);
    panel->GetView().GetServerIndex().LoadNewsServers();
    {
        ServerIndex servers;
        Servers(servers);
        panel->GetView().GetServerIndex() = servers;
    }
    panel->Refilter();
    Pump([&] { return panel->IsViewReady(); });
    // Whatever the directory still announces is taken up before the timing starts.
    const wxLongLong settle = wxGetLocalTimeMillis() + 1000;
    Pump([&] { return wxGetLocalTimeMillis() > settle && panel->IsViewReady(); });
    GroupDirBrowser* browser = panel->GetBrowser();
    browser->SizeColumns(false);
    constexpr int kWidth = 800, kHeight = 600;
    wxBitmap bitmap(kWidth, kHeight);
    wxMemoryDC dc(bitmap);
    const int height = std::max(1, browser->MeasureRowSize(dc).height);
    const int rows = kHeight / height + 1;
    const int top = panel->GetRowCount() / 2;
    for (auto _ : state) {
        for (int i = 0; i < rows && top + i < panel->GetRowCount(); ++i) {
            const wxRect rect(0, i * height, kWidth, height);
            browser->PaintRow(dc, top + i, i == 0, i == 0, false, false, true, rect, rect);
        }
    }
    state.counters["rows"] = panel->GetRowCount();
    state.counters["painted_rows"] = rows;
    // The texts of the same rows, for the floor below.
    g_texts.clear();
    for (int i = 0; i < rows && top + i < panel->GetRowCount(); ++i)
        g_texts.push_back(panel->GetView().GetRow(top + i));
    // The directory goes with its last view, so the next size builds its own.
    delete frame;
    wxTheApp->ProcessPendingEvents();
    GroupDirHolder::Instance().SetFactory(previous);
}
BENCHMARK(BM_GroupListRepaint)->Arg(1000)->Arg(300000)->Unit(benchmark::kMillisecond);

// The floor: the same texts drawn in the same cells on the same surface, with no
// row look-up, no folder look-up and no fitting.
void BM_GroupListRepaintFloor(benchmark::State& state)
{
    if (!StartGui() || g_texts.empty()) {
        state.SkipWithError("run after BM_GroupListRepaint");
        return;
    }
    constexpr int kWidth = 800, kHeight = 600;
    wxBitmap bitmap(kWidth, kHeight);
    wxMemoryDC dc(bitmap);
    dc.SetFont(*wxNORMAL_FONT);
    const int height = dc.GetCharHeight() + 2;
    const int starts[4] = {0, 300, 450, kWidth};
    for (auto _ : state) {
        for (size_t i = 0; i < g_texts.size(); ++i) {
            const int y = int(i) * height;
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(0, y, kWidth, height);
            const std::string* texts[3] = {&g_texts[i].name, &g_texts[i].servers, &g_texts[i].description};
            for (int c = 0; c < 3; ++c) {
                wxDCClipper clip(dc, wxRect(starts[c], y, starts[c + 1] - starts[c], height));
                dc.DrawText(wxString::FromUTF8(texts[c]->c_str()), starts[c] + 2, y + 1);
            }
        }
    }
    state.counters["painted_rows"] = double(g_texts.size());
}
BENCHMARK(BM_GroupListRepaintFloor)->Unit(benchmark::kMillisecond);

} // namespace grouplistbench
