// Reconciling a maildrop of 100,000 messages with a UID file of 100,000 lines, the
// file in the server's order and shuffled: the file is read, every line matched by
// its id, and the lines of the messages left on the server written to the new file.
#include "sessions/GetMail.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Prepares the server's LIST and UIDL answers and a matching UID file, then times reading,
// matching and writing back. Each pass starts from a freshly filled list, because Reconcile
// changes the state of its messages, and must leave the file as it was for the next pass. The
// argument chooses the order of the file's lines: 0 as on the server, 1 shuffled.
constexpr int kMessages = 100000;

// Unique because 1000000 + n always has seven digits here: 1 gives 000, 1000001, 5f3a and 7919 in
// a row. The largest product, 791,900,000, still fits an int.
std::string Uid(int n) { return "000" + std::to_string(1000000 + n) + "5f3a" + std::to_string(n * 7919 % 100003); }

std::string UidFileText(bool shuffled)
{
    std::vector<std::string> lines;
    for (int n = 1; n <= kMessages; ++n)
        lines.push_back("UL" + Uid(n) + "\n");
    // The fixed seed gives the same shuffled order in each run.
    if (shuffled)
        std::shuffle(lines.begin(), lines.end(), std::mt19937(11));
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

void BM_ReconcileUidFile(benchmark::State& state)
{
    const bool shuffled = state.range(0) != 0;
    char dir[] = "/tmp/pelbo-uidbench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(dir) + "/mailuids1.dat";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::string text = UidFileText(shuffled);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    std::vector<std::string> listLines, uidlLines;
    for (int n = 1; n <= kMessages; ++n) {
        listLines.push_back(std::to_string(n) + " " + std::to_string(2000 + n % 5000));
        uidlLines.push_back(std::to_string(n) + " " + Uid(n));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Filling the list is not timed; each message gets its size line before its id line.
        PopMsgList list;
        for (int n = 0; n < kMessages; ++n) {
            list.AddListLine(listLines[size_t(n)].c_str(), kMessages, false, 0);
            list.SetUidLine(uidlLines[size_t(n)].c_str());
        }
        state.ResumeTiming();
        std::ifstream in(path, std::ios::binary);
        list.Reconcile(in, true, {});
        // Opened on the path that is being read, so the pass ends with Abandon and the next one
        // finds the same 100,000 lines.
        UidFileWriter writer(path);
        for (const PopMsg& msg : list.Messages())
            if (msg.state == PopMsg::Left)
                writer.Write(PopMsgList::FormatUidLine(msg, true, false));
        // The file names each message, so one still to be retrieved means its line was not
        // matched.
        if (list.CountToRetrieve() != 0)
            state.SkipWithError("a message was not matched");
        state.PauseTiming();
        writer.Abandon();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    rmdir(dir);
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

BENCHMARK(BM_ReconcileUidFile)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);
