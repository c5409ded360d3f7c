// A thousand text articles of a group on INN's nnrpd, their bodies retrieved as a user
// does it (the rows queued through the article list, Message > Retrieve Bodies) with
// the program's default settings: one connection, the body-task throttle on. Timed
// from the queueing to the task's end. Beside it the floor: the same thousand articles
// fetched on one connection with every command sent at once.
#include "bench/ProcessTimes.h"
#include "bench/WakingApp.h"
#include "bench/road/RoadFloors.h"
#include "tests/articles/BodyRetrievalFixture.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace textroad {

// Times a text-body retrieval through the program against a bare fetch of the same articles from
// the same kind of local news server. Generated articles fill a test folder, whose rows are looked
// up once and then queued together as a single task. The folder object is driven by hand in a
// fixed order: open, retrieve, check the stored state, close. Both benchmarks report their own
// clock readings, so building and removing the folder stays out of the figures.
constexpr int kArticles = 1000;
constexpr int kBodyLines = 40;  // about 3 KB an article

std::vector<bodyfixture::GroupArticle> MakeArticles()
{
    std::vector<bodyfixture::GroupArticle> articles;
    // Article n is dated n seconds after a point two days ago, so even article 1000 lies well in
    // the past and no two share a date.
    int32_t date = int32_t(time(nullptr)) - 2 * 86400;
    for (int n = 1; n <= kArticles; ++n) {
        const std::string id = "<text." + std::to_string(n) + "@example.com>";
        std::string post = "From: Reader <reader@example.com>\nNewsgroups: " +
                           std::string(bodyfixture::NewsGroupFolder::kGroup) + "\nSubject: Text article " +
                           std::to_string(n) + "\n\n";
        for (int line = 0; line < kBodyLines; ++line)
            post += "Line " + std::to_string(line) + " of article " + std::to_string(n) +
                    ": the quick brown fox jumps over the lazy dog.\n";
        articles.push_back({uint64_t(n), id, bodyfixture::AsArticle(post, id, date + n)});
    }
    return articles;
}

// A test fixture used as a plain object: no test runner calls it, so Open and Close run SetUp and
// TearDown themselves, and TestBody is empty only because the base class demands one.
class TextRetrieval : public bodyfixture::RetrievingFolder {
public:
    void TestBody() override {}
    bool Pump(const std::function<bool()>& done, int ms) override { return benchsupport::PumpUntil(done, ms); }

    bool Open(std::string& why)
    {
        // SetUp reports trouble by recording a failure, not by returning it, hence the check both
        // before filling the group and after it.
        SetUp();
        if (!HasFailure())
            FillGroup(MakeArticles(), false);
        if (HasFailure()) {
            why = "the folder could not be set up (see the failures above)";
            return false;
        }
        // The rows are looked up here, before any clock starts, and kept in article order for
        // RetrieveAll and AllStored, which have nothing to work on until this has succeeded.
        for (int n = 1; n <= kArticles; ++n) {
            const int32_t row = RowOf("<text." + std::to_string(n) + "@example.com>");
            if (row < 0) {
                why = "a row is missing";
                return false;
            }
            m_rows.push_back(row);
        }
        return true;
    }
    int RetrieveAll()
    {
        Queue(m_rows, 0);
        return WaitForTask(600000);
    }
    bool AllStored()
    {
        for (int32_t row : m_rows)
            if (State(row) != 1)
                return false;
        return true;
    }
    uint16_t Port() { return nnrpd.Port(); }
    void Close()
    {
        TearDown();
        // Taking an error code keeps a failed removal from throwing out of the benchmark.
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }

private:
    std::vector<int32_t> m_rows;
};

void BM_RetrieveTextBodies(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        // Each iteration needs a fresh folder, since the bodies of the last one are already
        // stored.
        TextRetrieval run;
        std::string why;
        if (!run.Open(why)) {
            // Close is also due after a failed Open, which may leave a half-built folder behind.
            run.Close();
            state.SkipWithError(why.c_str());
            return;
        }
        const double cpuBefore = benchsupport::ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int result = run.RetrieveAll();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        cpu += benchsupport::ProcessCpuSeconds() - cpuBefore;
        state.SetIterationTime(wall.count());
        // The stored state has to be read before Close takes the folder down; it is read after the
        // clock stops, so the check costs nothing in the result.
        const bool ok = result == TaskBase::TR_SUCCEEDED && run.AllStored();
        run.Close();
        if (!ok) {
            state.SkipWithError("the retrieval failed or left bodies out");
            return;
        }
    }
    state.counters["bodies"] = kArticles;
    // The sum is divided by the iterations: 6 CPU seconds over 3 runs show as 2.
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RetrieveTextBodies)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TextBodiesFetchFloor(benchmark::State& state)
{
    // One folder serves all iterations, because the fetch stores nothing that would change the
    // next one.
    TextRetrieval run;
    std::string why;
    if (!run.Open(why)) {
        run.Close();
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t n = binaryroad::FetchPipelined(run.Port(), bodyfixture::NewsGroupFolder::kGroup, 1, kArticles);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        if (n < 0) {
            state.SkipWithError("the fetch failed");
            // Leaves the loop instead of returning, so that the Close below still runs.
            break;
        }
    }
    run.Close();
}

BENCHMARK(BM_TextBodiesFetchFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace textroad
