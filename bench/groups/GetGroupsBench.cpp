// Group-list retrieval without the network: 300,000 LIST lines of a large provider
// through the machine's line parser into the directory, then FinishServer over them;
// beside it the floor of the same lines split by a plain loop into a hash set.
#include "groups/GetGroups.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace getgroupsbench {

// Times the reading of a news server's group list in two stages against a plain parsing loop. The
// lines are built once, on the first call, and shared by the three benchmarks. The two that touch
// a directory first install a temporary home and a one-server factory, then make a new task in
// each iteration, with its creation and teardown outside the timing. One times the line parser,
// the other only FinishServer after an untimed parse, and the floor uses neither task nor
// directory.
constexpr size_t kLines = 300000;

const std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines = [] {
        static const char* const parts[] = {"alt", "comp", "lang", "binaries", "pictures", "misc", "rec", "sci",
                                            "soc", "talk", "news", "de", "fr", "music", "games", "os", "linux"};
        std::vector<std::string> out;
        out.reserve(kLines);
        // The trailing number makes every name distinct whatever the three parts are: i = 300
        // picks parts 11, 0 and 1 and gives de.alt.comp.g300.
        for (size_t i = 0; i < kLines; ++i)
            out.push_back(std::string(parts[i % 17]) + "." + parts[(i / 17) % 17] + "." + parts[(i / 289) % 17] +
                          ".g" + std::to_string(i) + " 0000123456 0000000001 y");
        return out;
    }();
    return lines;
}

void Setup()
{
    // The static initializer runs once per process, so both directory benchmarks share one home
    // and one factory however often they call this.
    static bool done = [] {
        char pattern[] = "/tmp/pelbo-bench-getgroups-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        SetHomeDirectory(std::string(pattern) + "/");
        GroupDirHolder::Instance().SetFactory([] {
            return std::make_unique<GroupDirData>([](ServerIndex& index) {
                // The uid 1 is the one the tasks' ServerKey and the FinishServer call use.
                index.Add(1, "news.example.org", 0);
                index.BuildDirect();
            });
        });
        return true;
    }();
    (void)done;
}

} // namespace getgroupsbench

using namespace getgroupsbench;

// A fresh directory each time: every line inserts a group.
static void BM_ListLinesIntoMergeGroup(benchmark::State& state)
{
    Setup();
    const std::vector<std::string>& lines = Lines();
    for (auto _ : state) {
        state.PauseTiming();
        auto task = std::make_unique<GetGroupsTask>(ServerKey(SK_NNTP, 1), "news", false, false, DateTime());
        GetGroupsStateMachine machine(task.get());
        state.ResumeTiming();
        for (const std::string& line : lines)
            machine.ParseLine(line.c_str());
        state.PauseTiming();
        task.reset();
        TaskMgr::Get()->GetGroupDirThread().Stop();
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines.size()) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListLinesIntoMergeGroup)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_FinishServer(benchmark::State& state)
{
    Setup();
    const std::vector<std::string>& lines = Lines();
    for (auto _ : state) {
        state.PauseTiming();
        auto task = std::make_unique<GetGroupsTask>(ServerKey(SK_NNTP, 1), "news", false, false, DateTime());
        {
            // The block destroys the machine before the timing resumes, so only FinishServer is
            // measured.
            GetGroupsStateMachine machine(task.get());
            task->GetDirectory().CountAndMark(1);
            for (const std::string& line : lines)
                machine.ParseLine(line.c_str());
        }
        int total = 0, added = 0, removed = 0;
        state.ResumeTiming();
        task->GetDirectory().FinishServer(1, true, total, added, removed, false);
        state.PauseTiming();
        benchmark::DoNotOptimize(total);
        task.reset();
        TaskMgr::Get()->GetGroupDirThread().Stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinishServer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same lines cut at the first blank into a hash set of names.
static void BM_PlainLineLoop(benchmark::State& state)
{
    const std::vector<std::string>& lines = Lines();
    for (auto _ : state) {
        std::unordered_set<std::string> names;
        // Reserving the buckets up front keeps rehashing out of the insertions; unlike the task's
        // teardown above, the set's destruction is timed.
        names.reserve(lines.size());
        for (const std::string& line : lines) {
            const char* text = line.c_str();
            // strcspn gives the length up to the first blank, 16 for de.alt.comp.g300, and the
            // string is built in the set from that pointer and length.
            names.emplace(text, strcspn(text, " \t"));
        }
        benchmark::DoNotOptimize(names.size());
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines.size()) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLineLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
