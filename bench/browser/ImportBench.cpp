// Importing a 50,000-message mbox file into an empty mail folder, in five runs of
// 10,000 messages each into the same folder, so that the last run (into a folder of
// 40,000) shows whether the import slows as the folder grows; beside it the floor:
// the same bytes scanned for separator lines and copied out in plain C.
// Run it under xvfb-run (the folder lists live on the toolkit's main loop).
#include "bench/articles/BenchHome.h"
#include "browser/ImportMessages.h"
#include "articles/ArticleList.h"
#include "articles/folder/FolderMailList.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace cabinetbench {
bool StartGui();
}

namespace importbench {

constexpr int kMessages = 50000;
constexpr int kRuns = 5;
constexpr FolderId kFirstFolder = 0x5100;

// One run's messages: a separator, a header of eight fields and a body of twelve
// lines, about 1 KB each, as a mail program's mbox file holds them.
std::string MboxText(int first, int count)
{
    std::string text;
    text.reserve(size_t(count) * 1100);
    char line[512];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(line, sizeof line, "From sender%d@example.org Tue Jun  1 10:%02d:%02d 2021\n", i % 97,
                      (i / 60) % 60, i % 60);
        text += line;
        std::snprintf(line, sizeof line,
                      "From: Sender %d <sender%d@example.org>\nTo: reader@example.org\nSubject: Message number %d "
                      "of the import\nDate: Tue, 01 Jun 2021 10:%02d:%02d +0000\nMessage-ID: <import%d@example.org>\n"
                      "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\nX-Mailer: bench\n\n",
                      i % 97, i % 97, i, (i / 60) % 60, i % 60, i);
        text += line;
        for (int l = 0; l < 12; ++l)
            text += "A line of the body, long enough to look like the text of a real message.\n";
        text += "\n";
    }
    return text;
}

bool Setup()
{
    static const bool ready = [] {
        if (!cabinetbench::StartGui())
            return false;
        UseBenchHome();
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        GetFolderMgr()->MarkLoaded();
        return true;
    }();
    return ready;
}

FolderId NewFolder()
{
    static FolderId next = kFirstFolder;
    FolderMgrX* folders = GetFolderMgr();
    CritSectLock lock(folders->GetLock());
    FolderRec rec;
    rec.id = next++;
    rec.name = "Imported";
    rec.state = FOLDER_LOADED;
    folders->InsertRecord(rec);
    return rec.id;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_ImportMbox50000(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<std::string> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.push_back(MboxText(r * (kMessages / kRuns), kMessages / kRuns));
    double first = 0, last = 0, total = 0;
    for (auto _ : state) {
        ImportSettings settings;
        settings.mode = IMPORT_FOLDER;
        settings.folder = NewFolder();
        settings.useXFolder = false;
        total = 0;
        for (int r = 0; r < kRuns; ++r) {
            std::istringstream file(runs[size_t(r)]);
            const auto start = std::chrono::steady_clock::now();
            const uint32_t found = ImportMboxStream(file, runs[size_t(r)].size(), settings, nullptr);
            const double took = Seconds(start);
            if (found != uint32_t(kMessages / kRuns))
                state.SkipWithError("messages lost");
            total += took;
            if (r == 0)
                first = took;
            last = took;
        }
        FolderMailList list(settings.folder);
        if (list.GetList().GetRowCount() != kMessages)
            state.SkipWithError("wrong row count");
    }
    state.counters["messages_per_s"] = kMessages / total;
    state.counters["first_10000_s"] = first;
    state.counters["last_10000_s"] = last;
}
BENCHMARK(BM_ImportMbox50000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The floor: the same bytes walked line by line in plain C, each message's lines after
// its separator copied into a buffer of its own.
void BM_ImportMbox50000Floor(benchmark::State& state)
{
    const std::string text = MboxText(0, kMessages);
    std::vector<char> out(text.size());
    for (auto _ : state) {
        size_t at = 0, written = 0;
        int messages = 0;
        const char* data = text.data();
        while (at < text.size()) {
            const char* end = static_cast<const char*>(std::memchr(data + at, '\n', text.size() - at));
            const size_t length = (end ? size_t(end - data) : text.size()) - at;
            if (length > 5 && std::memcmp(data + at, "From ", 5) == 0 && std::memchr(data + at, '@', length))
                ++messages;
            else {
                std::memcpy(out.data() + written, data + at, length);
                written += length;
            }
            at += length + 1;
        }
        benchmark::DoNotOptimize(out.data());
        if (messages != kMessages)
            state.SkipWithError("messages lost");
    }
}
BENCHMARK(BM_ImportMbox50000Floor)->Unit(benchmark::kMillisecond);

} // namespace importbench
