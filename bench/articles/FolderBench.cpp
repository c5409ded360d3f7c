// Folder maintenance: purging a 1,000,000-record index of which half is deletable,
// and the repair scan of a 1 GB folder data file. The files are made at run time in
// a private directory: the purge's data file is sparse (its chains are empty
// records), the repair's holds real messages, some of them lost or deleted.
#include "articles/folder/FolderMaint.h"
#include "articles/folder/FolderRepair.h"
#include "articles/folder/FolderStore.h"
#include "bench/articles/BenchHome.h"
#include "base/ProgressHook.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Both benchmarks below use this one folder in the shared home directory, so each unlinks the data
// file and replaces the index before it measures. The article-list benchmarks keep their rows in
// folder 0x11 of the same home and stay untouched.
constexpr FolderId kFolder = 0x10;

void UseBenchDir() { UseBenchHome(); }

// The folder's files as the article list would hold them, without properties.
class BenchStore : public FolderStore {
public:
    // Record 0 of the index is read here, once, so WriteIndex must have run before a store is
    // built; otherwise the header would describe the previous file.
    BenchStore()
        : m_index(HomePath(FolderFileName(kFolder, "IDX"))),
          m_data(HomePath(FolderFileName(kFolder, "DAT")), 2048, true)
    {
        m_index.ReadOne(0, m_header);
    }
    FolderId GetFolderId() const override { return kFolder; }
    std::string GetFolderName() const override { return "bench"; }
    FileArray<ArticleRec>& GetIndexFile() override { return m_index; }
    BlkFile& GetDataFile() override { return m_data; }
    ArticleRec& GetHeaderRecord() override { return m_header; }
    FolderRowSets& GetSets() override { return m_sets; }
    PurgeRules GetPurgeRules() override { return rules; }
    void SetModified() override {}
    void ClearModified() override {}
    void WriteState(FileArray<ArticleRec>& file) override
    {
        // The header's count includes the header record itself, so it serves unchanged as the
        // file's record count: 500,000 kept rows give 500,001.
        file.WriteOne(0, m_header);
        file.SetCount(int32_t(indexheader::GetCount(m_header)));
    }
    void RefreshAndSave() override { WriteState(m_index); }
    void OnRowsMoved(const PositionMap&) override {}
    void OnAllRowsChanged() override {}

    PurgeRules rules;

private:
    FileArray<ArticleRec> m_index;
    BlkFile m_data;
    ArticleRec m_header;
    FolderRowSets m_sets;
};

class NoProgress : public ProgressWindow {
public:
    void Show() override {}
    void SetRange(uint32_t) override {}
    void Advance(uint32_t) override {}
    bool IsCancelled() override { return false; }
};

void WriteIndex(std::vector<ArticleRec>& records)
{
    // Overwrites the caller's element 0, which must exist and is reserved for the header. The rows
    // behind it stay as they are, so the purge can write the same vector again for each pass.
    memset(records[0].bytes, 0, sizeof records[0].bytes);
    indexheader::SetCount(records[0], uint32_t(records.size()));
    FileArray<ArticleRec> index(HomePath(FolderFileName(kFolder, "IDX")));
    index.Replace(records.data(), int32_t(records.size()));
}

// Half of the records are older than the purge age; each names an allocated block of
// a sparse data file.
void BM_PurgeMillionRecords(benchmark::State& state)
{
    UseBenchDir();
    const size_t n = 1000000;
    // One map block of 2048 bytes has 16,384 bits, one for each block of its group.
    const uint32_t group = 2048 * 8;
    std::vector<ArticleRec> records(n + 1);
    BlockSet allocated;
    uint32_t block = 2;
    for (size_t j = 0; j < n; ++j, ++block) {
        // Map blocks are 1, 16385, 32769 and so on; starting at 2 steps over the first. Row 16382
        // gets block 16384, and row 16383 would get 16385 but moves on to 16386.
        if ((block - 1) % group == 0)
            ++block;  // a group's map block
        ArticleRec& rec = records[j + 1];
        rec.Init();
        rec.SetStoreBlock(block);
        rec.SetStatus(1);
        rec.SetDate(j % 2 ? 2000000000 : 1000000000);
        allocated.Add(block);
    }
    std::string dataPath = HomePath(FolderFileName(kFolder, "DAT"));
    unlink(dataPath.c_str());
    {
        BlkFile data(dataPath, 2048, true);
        std::vector<uint8_t> zeros(2048);
        data.WriteBlock(block, zeros.data());  // the file's length; the rest is sparse
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The purge of the pass before shrank the index, so the full one is put back, with the
        // clock stopped, before the store reads its header.
        WriteIndex(records);
        auto store = std::make_unique<BenchStore>();
        // The data file is made once for all passes, so each pass marks the same blocks as
        // allocated again.
        store->GetDataFile().SetBlockStates(allocated, false);
        store->rules.headerModeRead = store->rules.headerModeUnread = 3;
        store->rules.bodyModeRead = 0;
        store->rules.bodyAgeRead = 30;
        NoProgress progress;
        state.ResumeTiming();
        benchmark::DoNotOptimize(Purge(*store, progress));
        state.PauseTiming();
        // Rows with an odd j carry the later date and must survive: 500,000 of 1,000,000.
        if (store->GetRecordCount() != int32_t(n / 2))
            state.SkipWithError("purge kept the wrong number of records");
        // Destroyed while the clock is stopped, so that closing the files is not timed; this is
        // why the store is held by pointer.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_PurgeMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// With applyChanges off, the second pass is meant to scan the same files as the first. The row
// holds the latest folder report, and its elements 0, 2 and 3 become the counters.
class ReportOnly : public RepairRunContext {
public:
    ReportOnly()
    {
        options.recoverDeletedMessages = true;
        options.applyChanges = false;
    }
    const RepairOptions& GetOptions() const override { return options; }
    bool IsCancelled() override { return false; }
    void AdvanceBlocks(uint32_t n) override { blocks += n; }
    void ReportFolder(uint32_t r, uint32_t g, uint32_t l, uint32_t d) override { row = {r, g, l, d}; }

    RepairOptions options;
    uint64_t blocks = 0;
    std::vector<uint32_t> row;
};

// About 1 GB of messages from 1 to 24 KB; every 20th has no record (lost) and every
// 50th is freed (deleted).
void BM_RepairScanOneGigabyte(benchmark::State& state)
{
    UseBenchDir();
    std::string dataPath = HomePath(FolderFileName(kFolder, "DAT"));
    // A data file left by the purge is about 2 GB long, which would end the filling loop below
    // before its first message.
    unlink(dataPath.c_str());
    std::vector<ArticleRec> records(1);
    {
        BlkFile data(dataPath, 2048, true);
        std::vector<uint32_t> freed;
        std::string body(24 * 1024, 'x');
        for (uint32_t i = 0; data.GetLength() < (1ull << 30); ++i) {
            std::string id = "<" + std::to_string(i) + "@bench>";
            std::string text = "Subject " + std::to_string(i) + "\tposter\t" + id + "\t\t0\t$alt.bench #1 " +
                               std::to_string(i) + "\r\nMessage-ID: " + id + "\r\nSubject: s\r\n\r\n";
            // Lengths run from 1,024 to 24,575 bytes, always within the body's 24,576; i = 1 takes
            // 8,943.
            text.append(body, 0, 1024 + (i * 7919) % (23 * 1024));
            StoreWriter writer;
            writer.Open(&data);
            writer.Write(text.data(), uint32_t(text.size()));
            writer.Commit();
            // Tested before the lost case, so i = 99, which fits both, counts as deleted. Each 100
            // messages give 2 deleted, 4 lost and 94 with a record.
            if (i % 50 == 49) {
                freed.push_back(writer.GetFirstBlock());
                continue;
            }
            if (i % 20 == 19)
                continue;
            ArticleRec rec;
            rec.Init();
            rec.SetStoreBlock(writer.GetFirstBlock());
            rec.SetStatus(1);
            records.push_back(rec);
        }
        // Freed only after the last message is written, since blocks released earlier could be
        // reused and the deleted text overwritten.
        for (uint32_t first : freed)
            FreeStoredMessage(&data, first);
        data.Sync();
    }
    WriteIndex(records);
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        BenchStore store;
        ReportOnly run;
        benchmark::DoNotOptimize(RepairFolder(store, run));
        state.counters["records"] = run.row.at(0);
        state.counters["lost"] = run.row.at(2);
        state.counters["deleted"] = run.row.at(3);
    }
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the highest value the process has reached, in kilobytes on Linux. If setup or
    // an earlier benchmark peaked higher than the scan, the growth shown is 0.
    state.counters["peakRssGrowthKB"] = double(after.ru_maxrss - before.ru_maxrss);
    state.SetBytesProcessed(state.iterations() * int64_t(1ull << 30));
}
// A fixed iteration count spares the library its trial runs, each of which would write the
// gigabyte again.
BENCHMARK(BM_RepairScanOneGigabyte)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
