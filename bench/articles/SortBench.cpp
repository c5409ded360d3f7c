// A million rows with realistic references: the threading build, re-sorting a folder
// on disk (threaded, flat, by date), subject and author keys, the display rows of a
// view with the lines built from them, and the line operations of a list window.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/views/ThreadDisplayState.h"
#include "bench/articles/BenchHome.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "content/MsgHeader.h"
#include "content/ReplyPrefixes.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace sortbench {

constexpr FolderId kFolder = 0x13;
constexpr uint32_t kRows = 1000000;

// Threads of one to thirty rows; a reply names its parent (and, one time in three,
// its grandparent too); dates rise with a little disorder.
struct Rows {
    std::vector<ArticleRec> records;  // entry 0: the header
    std::vector<std::string> subjects, authors;

    Rows()
    {
        std::mt19937 random(7);
        records.assign(kRows + 1, ArticleRec{});
        std::memset(records[0].bytes, 0, sizeof records[0].bytes);
        subjects.resize(kRows + 1);
        authors.resize(kRows + 1);
        uint32_t threadStart = 1, threadLength = 1;
        for (uint32_t r = 1; r <= kRows; ++r) {
            ArticleRec& rec = records[r];
            rec.Init();
            rec.SetStoreBlock(r);
            rec.SetMsgIdHash(HashStringPrime(("<" + std::to_string(r) + "@news>").c_str()));
            rec.SetDate(int64_t(1000000000) + r * 60 + random() % 600);
            rec.SetSize(int32_t(random() % 2000));
            rec.SetStatus(random() % 3 == 0 ? 1 : 0);
            if (r >= threadStart + threadLength) {
                threadStart = r;
                threadLength = 1 + random() % 30;
            }
            uint32_t thread = threadStart;
            subjects[r] = (r == thread ? "" : "Re: ") + std::string("Subject number ") + std::to_string(thread);
            authors[r] = "Author " + std::to_string(random() % 5000) + " <a@x>";
            rec.SetSubjectHash(uint32_t(HashStringPrime(("subject number " + std::to_string(thread)).c_str())));
            if (r != thread) {
                uint32_t parent = thread + random() % (r - thread);
                rec.SetParentHash(uint32_t(records[parent].GetMsgIdHash()));
                if (random() % 3 == 0 && parent != thread)
                    rec.SetFlag(ArticleRec::FlagManyRefs, true);
            }
            if (random() % 4)
                rec.SetListBit(liststate::UnreadShown, true);
        }
    }
};

const Rows& TheRows()
{
    static Rows rows;
    return rows;
}

// Heads from memory; a reply with more references names its thread's root too.
class MemoryHeads : public RowHeaderReader {
public:
    bool ReadRowHead(const ArticleRec& record, MsgHeader& header, MsgLead& lead) override
    {
        const Rows& rows = TheRows();
        uint32_t r = record.GetStoreBlock();
        std::string line = rows.subjects[r] + "\t" + rows.authors[r] + "\t<id>\t\t0\t\n";
        std::istringstream in(line);
        lead.time = r;
        return header.ReadShort(in, 0);
    }
};

void BM_ThreadingBuild(benchmark::State& st)
{
    const Rows& source = TheRows();
    MemoryHeads heads;
    std::vector<ArticleRec> rows;
    std::vector<uint32_t> indexes(kRows + 1);
    for (auto _ : st) {
        st.PauseTiming();
        rows = source.records;
        std::iota(indexes.begin(), indexes.end(), 0u);
        st.ResumeTiming();
        ThreadingRun run(rows.data(), indexes.data(), kRows + 1, &heads);
        auto t0 = std::chrono::steady_clock::now();
        run.BuildTree();
        auto t1 = std::chrono::steady_clock::now();
        run.SortThreads(SortOrder(60));
        run.Layout();
        run.MarkThreadEnds(nullptr);
        auto t2 = std::chrono::steady_clock::now();
        st.counters["tree ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        st.counters["layout ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
}
BENCHMARK(BM_ThreadingBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keys computed for every row from the heads, then the flat sort.
void BM_FlatSortByText(benchmark::State& st)
{
    const Rows& source = TheRows();
    MemoryHeads heads;
    std::vector<uint32_t> indexes(kRows + 1);
    for (auto _ : st) {
        std::iota(indexes.begin(), indexes.end(), 0u);
        SortOrder order(st.range(0));
        std::unique_ptr<AlistSorter> sorter = MakeFlatSorter(&heads, source.records.data(), kRows + 1, order);
        SortRowIndexes(indexes.data(), kRows + 1, *sorter, true);
    }
}
BENCHMARK(BM_FlatSortByText)->Arg(49)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

void MakeFolder()
{
    static bool made = [] {
        UseBenchHome();
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        std::vector<ArticleRec> records = TheRows().records;
        for (uint32_t r = 1; r <= kRows; ++r) {
            // No stored messages: a reference past the parent is not looked up.
            records[r].SetStoreBlock(0);
            records[r].SetFlag(ArticleRec::FlagManyRefs, false);
        }
        std::memset(records[0].bytes + 4, 0xFF, 4);
        indexheader::SetCount(records[0], kRows + 1);
        records[0].bytes[19] = 0x40;
        FileArray<ArticleRec> index(HomePath(FolderFileName(kFolder, "IDX")));
        index.Replace(records.data(), int32_t(kRows + 1));
        return true;
    }();
    (void)made;
}

// Threaded and flat by turns, then by date descending.
void BM_SetSortOrder(benchmark::State& st)
{
    MakeFolder();
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    for (int32_t r = 0; r < int32_t(kRows); r += 3)
        data.GetSets().unread.Add(r);
    const int32_t codes[] = {60, 51, 52};
    size_t next = size_t(st.range(0));
    for (auto _ : st) {
        RowMap positions;
        data.SetSortOrder(codes[next], positions);
        if (st.range(0) < 2)
            next = 1 - next;
    }
}
BENCHMARK(BM_SetSortOrder)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(4);

// The rewrite alone, records in their order: the floor under any re-sort.
void BM_RewriteFloor(benchmark::State& st)
{
    MakeFolder();
    ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
    std::vector<ArticleRec> rows(kRows + 1);
    std::vector<uint32_t> indexes(kRows + 1);
    for (auto _ : st) {
        ReadIndexRecords(data, rows.data() + 1, int32_t(kRows));
        std::iota(indexes.begin(), indexes.end(), 0u);
        data.WriteSortedRows(rows.data(), indexes.data(), kRows + 1);
    }
}
BENCHMARK(BM_RewriteFloor)->Unit(benchmark::kMillisecond)->Iterations(4);

// What opening a folder's window costs: its load, the display rows and the lines.
void BM_OpenAndDisplay(benchmark::State& st)
{
    MakeFolder();
    {
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        RowMap positions;
        data.SetSortOrder(60, positions);
    }
    double build = 0, rebuild = 0;
    for (auto _ : st) {
        ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
        ThreadDisplayState state;
        auto t0 = std::chrono::steady_clock::now();
        data.BuildDisplayRows(0, nullptr, state);
        auto t1 = std::chrono::steady_clock::now();
        state.Rebuild();
        auto t2 = std::chrono::steady_clock::now();
        build = std::chrono::duration<double, std::milli>(t1 - t0).count();
        rebuild = std::chrono::duration<double, std::milli>(t2 - t1).count();
        benchmark::DoNotOptimize(state.GetLineCount());
    }
    st.counters["BuildDisplayRows ms"] = build;
    st.counters["Rebuild ms"] = rebuild;
}
BENCHMARK(BM_OpenAndDisplay)->Unit(benchmark::kMillisecond)->Iterations(3);

// Line operations in the middle of a million rows in threads of ten, every row shown.
void BM_LineOperations(benchmark::State& st)
{
    ThreadDisplayState state;
    state.Resize(kRows);
    for (uint32_t r = 0; r < kRows; ++r)
        state.SetRowFlags(r, r % 10 == 0, r % 10 == 9, r % 2, false, r % 7 != 3, false);
    state.Rebuild();
    const uint32_t line = state.GetLineCount() / 2;
    for (auto _ : st) {
        uint32_t first = 0, out = 0, count = 0, changed = 0, added = 0;
        state.Expand(line, false);
        state.Collapse(line, first);
        int32_t row = state.RowOfLine(line) + 3;  // hidden in its thread
        state.RevealRow(nullptr, row, true, out, count, changed, added);
        state.Collapse(out, first);
        st.PauseTiming();
        state.SetRowFlags(uint32_t(row), false, false, row % 2, false, false, false);
        state.Rebuild();
        st.ResumeTiming();
    }
    st.counters["ops/iteration"] = 4;
}
BENCHMARK(BM_LineOperations)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- A folder of 200,000 rows, each with its own stored head, sorted by text ---

constexpr FolderId kTextFolder = 0x14;
constexpr uint32_t kTextRows = 200000;

std::string TextPath(const char* ext) { return HomePath(FolderFileName(kTextFolder, ext)); }

// Threads of one to twenty rows; replies carry "Re: " (now and then "RE: " or "Re: Re: "),
// a subject in ten is an encoded word, case varies, authors repeat.
void MakeTextFolder()
{
    static bool made = [] {
        UseBenchHome();
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        // Head-sized blocks, as a folder of headers has.
        SetParamInt(PRM_Misc_DATFileLargeBlocks, 0);
        std::mt19937 random(17);
        std::vector<ArticleRec> records(kTextRows + 1);
        std::memset(records[0].bytes, 0, sizeof records[0].bytes);
        {
            BlkFile data(TextPath("DAT"), 2048, true);
            uint32_t threadStart = 1, threadLength = 1;
            std::string subject;
            for (uint32_t r = 1; r <= kTextRows; ++r) {
                if (r >= threadStart + threadLength) {
                    threadStart = r;
                    threadLength = 1 + random() % 20;
                    uint32_t topic = random() % 60000;
                    switch (random() % 10) {
                    case 0: subject = "=?iso-8859-1?q?Caf=E9_" + std::to_string(topic) + "?="; break;
                    case 1: subject = "HELP with item " + std::to_string(topic); break;
                    case 2: subject = "[ANN] Release " + std::to_string(topic % 500) + ".0"; break;
                    default: subject = "Question about the topic number " + std::to_string(topic); break;
                    }
                }
                const char* prefix = r == threadStart ? "" : random() % 8 == 0 ? "RE: " : random() % 8 == 0 ? "Re: Re: " : "Re: ";
                uint32_t who = random() % 20000;
                std::string author = who % 3 == 0 ? "\"Poster " + std::to_string(who) + "\" <p" + std::to_string(who) + "@example.com>"
                                   : who % 3 == 1 ? "poster" + std::to_string(who) + "@example.org (Poster " + std::to_string(who) + ")"
                                                  : "Poster Number " + std::to_string(who) + " <n@example.net>";
                std::string id = "<" + std::to_string(r) + "@bench>";
                std::string line = prefix + subject + "\t" + author + "\t" + id + "\t\t0\t$alt.test #1 " + std::to_string(r) + "\r\n";
                StoreWriter writer;
                writer.Open(&data);
                writer.Write(line.data(), uint32_t(line.size()));
                writer.Commit();
                ArticleRec& rec = records[r];
                rec.Init();
                rec.SetStoreBlock(writer.GetFirstBlock());
                rec.SetMsgIdHash(HashStringPrime(id.c_str()));
                rec.SetDate(int64_t(1000000000) + r * 60 + random() % 600);
                rec.SetSize(int32_t(random() % 2000));
            }
            data.Sync();
        }
        SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
        std::memset(records[0].bytes + 4, 0xFF, 4);
        indexheader::SetCount(records[0], kTextRows + 1);
        records[0].bytes[19] = 0x40;
        records[0].bytes[16] = 51;
        FileArray<ArticleRec> index(TextPath("IDX"));
        index.Replace(records.data(), int32_t(kTextRows + 1));
        index.Close();
        std::filesystem::copy_file(TextPath("IDX"), TextPath("IDX") + ".pristine",
                                   std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)made;
}

void RestoreTextFolder()
{
    std::filesystem::copy_file(TextPath("IDX") + ".pristine", TextPath("IDX"),
                               std::filesystem::copy_options::overwrite_existing);
}

// Arg 0: the sort code (49 subject, 50 author); arg 1: 0 the folder freshly loaded
// (the keys made from the heads), 1 the loaded folder sorted by date before (the
// keys kept from its earlier sort by the same key).
void BM_ReopenSortByText(benchmark::State& st)
{
    MakeTextFolder();
    int32_t code = int32_t(st.range(0));
    std::unique_ptr<ArticleListData> kept;
    if (st.range(1)) {
        RestoreTextFolder();
        kept = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{}, kTextFolder);
        RowMap positions;
        kept->SetSortOrder(code, positions);
    }
    for (auto _ : st) {
        st.PauseTiming();
        RowMap positions;
        if (kept) {
            kept->SetSortOrder(51, positions);
        } else {
            RestoreTextFolder();
            // The keys the last round's folder left at its closing would make this
            // round's warm.
            SortKeyCache::DropForFolder(kTextFolder);
        }
        st.ResumeTiming();
        if (kept) {
            kept->SetSortOrder(code, positions);
        } else {
            ArticleListData data(nullptr, ArticleListDocSets{}, kTextFolder);
            data.SetSortOrder(code, positions);
        }
    }
}
BENCHMARK(BM_ReopenSortByText)
    ->Args({49, 0})
    ->Args({50, 0})
    ->Args({49, 1})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The floor of the same work with plain comparators: the folder loaded, every head
// read, its text (subject without one reply prefix, or the whole author) lower-cased
// into a string, the rows sorted by (text, date) with a plain comparison, the index
// rewritten.
void BM_ReopenSortByTextFloor(benchmark::State& st)
{
    MakeTextFolder();
    bool bySubject = st.range(0) == 49;
    for (auto _ : st) {
        st.PauseTiming();
        RestoreTextFolder();
        st.ResumeTiming();
        ArticleListData data(nullptr, ArticleListDocSets{}, kTextFolder);
        uint32_t n = uint32_t(data.GetRowCount());
        std::vector<ArticleRec> rows(n + 1);
        ReadIndexRecords(data, rows.data() + 1, int32_t(n));
        std::vector<std::string> keys(n + 1);
        ListDataHeaderReader reader(data);
        MsgHeader header;
        for (uint32_t r = 1; r <= n; ++r) {
            MsgLead lead;
            if (!reader.ReadRowHead(rows[r], header, lead))
                continue;
            const char* text = bySubject ? header.GetSubject() : header.GetAuthor();
            if (bySubject && strncmp(text, "Re: ", 4) == 0)
                text += 4;
            std::string& key = keys[r];
            key = text;
            for (char& c : key)
                c = char(platform::AnsiToLower(static_cast<unsigned char>(c)));
        }
        std::vector<uint32_t> indexes(n + 1);
        std::iota(indexes.begin(), indexes.end(), 0u);
        std::sort(indexes.begin() + 1, indexes.end(), [&](uint32_t a, uint32_t b) {
            int c = strcmp(keys[a].c_str(), keys[b].c_str());
            return c != 0 ? c < 0 : rows[a].GetDate() < rows[b].GetDate();
        });
        data.WriteSortedRows(rows.data(), indexes.data(), n + 1);
    }
}
BENCHMARK(BM_ReopenSortByTextFloor)->Arg(49)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor under the keys' reading: the folder's data file read in 256 KiB runs on
// four threads with plain pread, a byte of each head looked at, nothing parsed or
// kept.
void BM_ReopenReadFloor(benchmark::State& st)
{
    MakeTextFolder();
    const std::string path = TextPath("DAT");
    const size_t B = BlkFile(path, 2048, true).GetBlockSize();
    for (auto _ : st) {
        int fd = open(path.c_str(), O_RDONLY);
        const off_t size = lseek(fd, 0, SEEK_END);
        constexpr size_t kRun = 256 * 1024;
        constexpr int kThreads = 4;
        std::atomic<uint64_t> sum{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<unsigned char> buffer(kRun);
                uint64_t local = 0;
                const off_t begin = off_t(size / kThreads * t / kRun * kRun);
                const off_t end = t == kThreads - 1 ? size : off_t(size / kThreads * (t + 1) / kRun * kRun);
                for (off_t at = begin; at < end; at += off_t(kRun)) {
                    ssize_t n = pread(fd, buffer.data(), kRun, at);
                    for (size_t b = 0; b + B <= size_t(std::max<ssize_t>(n, 0)); b += B)
                        local += buffer[b + 40];
                }
                sum += local;
            });
        for (std::thread& thread : threads)
            thread.join();
        close(fd);
        benchmark::DoNotOptimize(sum.load());
    }
}
BENCHMARK(BM_ReopenReadFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace sortbench
