// Subscribing to 1,000 newsgroups at once in a store of 20,000 folders (the desk
// benchmarks' store): one folder per group with its news plan, placed on the
// all-folders desk. The desk table's rebuild, the folder list and the settings are
// written once at the end of the run, as a run of many folders defers them. The
// dialogs are answered OK unseen. Run it with PELBO_BENCH_DIR on a tmpfs to leave the
// disk out.
#include "base/Format.h"
#include "base/ModalHook.h"
#include "browser/DeskMgr.h"
#include "browser/desks/AddGroups.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/lists/ListSet.h"

#include <benchmark/benchmark.h>

namespace deskbench {
DeskMgrX* Setup();
}
namespace cabinetbench {
bool StartGui();
}

namespace addgroupsbench {

constexpr int kGroups = 1000;

class BenchGroups : public AddGroupsModel {
public:
    std::string GroupName(int row) override { return Format("bench.subscribed.group%04d", row); }
    uint32_t RowServer(int) override { return 1; }
    void Carriers(const std::string&, std::set<uint32_t>& uids) override { uids.insert(1); }
    std::vector<Server> NewsServers() override { return {{1, "news.example.org", true}}; }
};

void BM_AddGroupsThousandIntoTwentyThousand(benchmark::State& state)
{
    DeskMgrX* desks = deskbench::Setup();
    if (!desks || !cabinetbench::StartGui()) {
        state.SkipWithError("no directory or no display for the benchmark");
        return;
    }
    MessageBoxHook previous = SetMessageBoxHook([](const MessageBoxRequest&) { return int(ID_RESULT_OK); });
    SetParamInt(PRM_Groups_AddGetHeadersMode, GETHEADERS_NONE);
    BenchGroups groups;
    size_t made = 0;
    const size_t before = GetFolderMgr()->GetFolderCount();
    for (auto _ : state) {
        BitSet rows;
        rows.SetAll(kGroups);
        ListSet selection(rows);
        std::set<uint32_t> chosen;
        made += AddGroups(nullptr, groups, selection, false, false, chosen, -1, 0).size();
    }
    SetMessageBoxHook(previous);
    state.counters["folders_before"] = double(before);
    state.counters["made"] = double(made);
    state.counters["rows_after"] = desks->GetRowCount();
}
BENCHMARK(BM_AddGroupsThousandIntoTwentyThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace addgroupsbench
