// Merging 100,000 new rows into a folder of 1,000,000 rows: threaded by date, flat by
// date and flat by subject (keys read from the stored heads), and the stored heads the
// mirror purge reads over a million header-only rows.
//
// The rows name a few thousand stored heads between them (a real folder has one per
// row; a read costs the same either way), so nothing is purged in the timed merges:
// freeing a shared chain twice would damage the file.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/headers/NewHeadersMergeSource.h"
#include "bench/articles/BenchHome.h"
#include "base/Hash.h"
#include "base/RowMap.h"
#include "content/MsgHeader.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace mergebench {

constexpr FolderId kFolder = 0x17;
constexpr uint32_t kOld = 1000000;
constexpr uint32_t kNew = 100000;
constexpr uint32_t kHeads = 4096;

class Buffer : public NewHeadersMergeSource {
public:
    RowMap& NewPositionMap(int32_t rowCount) override
    {
        positions.Reset(rowCount);
        return positions;
    }
    void ApplyGrouper(ArticleRec*, int32_t) override {}
    bool IsAvailable(const MsgHeader& header) override
    {
        ++reads;
        // The oldest articles have left: availability follows the head's number.
        return std::strtoul(header.GetMsgId() + 2, nullptr, 10) >= availableFrom;
    }
    bool WasMatched(const ArticleRec&, int32_t) override { return false; }
    void AppendKeptRows(const ArticleRec* rows, int32_t count) override
    {
        file = newRows;
        file.insert(file.end(), rows, rows + count);
    }
    void ReadMergedRows(ArticleRec* rows, int32_t count) override
    {
        std::copy(file.end() - count, file.end(), rows);
        file.clear();
        file.shrink_to_fit();
    }
    bool GetRefHashes(const ArticleRec& record, std::vector<uint32_t>& hashes) override
    {
        uint32_t slot = record.GetParentHash();
        hashes.clear();
        if (slot != 0 && refs[slot - 1] != 0)
            hashes.push_back(refs[slot - 1]);
        return true;
    }
    void ReleaseNewRowMemory() override {}
    bool IsPassive() const override { return false; }
    bool HasKeyedNames() const override { return false; }
    const KeyedNameList& GetKeyedNames() override { return names; }

    RowMap positions;
    std::vector<ArticleRec> newRows, file;
    std::vector<uint32_t> refs;  // one parent hash per new row (0: none)
    uint64_t reads = 0;
    unsigned long availableFrom = 0;
    KeyedNameList names;
};

std::string IndexPath(const char* ext) { return HomePath(FolderFileName(kFolder, ext)); }

// The stored heads: head h is "<h>", subject "Subject h", author "Author h".
std::vector<uint32_t> MakeHeads()
{
    BlkFile data(IndexPath("DAT"), 2048, true);
    std::vector<uint32_t> blocks;
    for (uint32_t h = 0; h < kHeads; ++h) {
        std::string line = "Subject " + std::to_string((h * 2654435761u) % kHeads) + "\tAuthor " + std::to_string(h) +
                           "\t<" + std::to_string(h) + "@x>\t\t0\t$alt.test #1 " + std::to_string(h) + "\r\n";
        StoreWriter writer;
        writer.Open(&data);
        writer.Write(line.data(), uint32_t(line.size()));
        writer.Commit();
        blocks.push_back(writer.GetFirstBlock());
    }
    data.Sync();
    return blocks;
}

// Rows 1 … n of threads of one to thirty rows, dates rising with a little disorder;
// row r names head (r % kHeads).
std::vector<ArticleRec> MakeRows(uint32_t n, uint32_t first, int64_t dateBase, const std::vector<uint32_t>& heads,
                                 std::vector<uint32_t>* parentOut, bool withBodies)
{
    std::mt19937 random(first);
    std::vector<ArticleRec> records(n + 1);
    std::memset(records[0].bytes, 0, sizeof records[0].bytes);
    uint32_t threadStart = 1, threadLength = 1;
    for (uint32_t r = 1; r <= n; ++r) {
        ArticleRec& rec = records[r];
        rec.Init();
        uint32_t head = (first + r) % kHeads;
        rec.SetStoreBlock(heads[head]);
        rec.SetMsgIdHash(HashStringPrime(("<" + std::to_string(first + r) + "@news>").c_str()));
        rec.SetDate(dateBase + int64_t(r) * 60 + random() % 600);
        rec.SetSize(int32_t(random() % 2000));
        rec.SetStatus(withBodies && random() % 3 == 0 ? 1 : 0);
        if (r >= threadStart + threadLength) {
            threadStart = r;
            threadLength = 1 + random() % 30;
        }
        rec.SetSubjectHash(uint32_t(HashStringPrime(("subject " + std::to_string(threadStart)).c_str())));
        uint32_t parent = r == threadStart ? 0 : uint32_t(records[threadStart + random() % (r - threadStart)].GetMsgIdHash());
        if (parentOut)
            parentOut->push_back(parent);
        else
            rec.SetParentHash(parent);
        rec.SetListBit(liststate::UnreadShown, random() % 4 != 0);
    }
    return records;
}

struct Folder {
    std::vector<uint32_t> heads;
    std::vector<ArticleRec> newRows;
    std::vector<uint32_t> newRefs;
};

const Folder& TheFolder()
{
    static Folder folder = [] {
        UseBenchHome();
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        Folder f;
        f.heads = MakeHeads();
        std::vector<ArticleRec> records = MakeRows(kOld, 0, 1000000000, f.heads, nullptr, true);
        std::memset(records[0].bytes + 4, 0xFF, 4);
        indexheader::SetCount(records[0], kOld + 1);
        records[0].bytes[19] = 0x40;
        FileArray<ArticleRec> index(IndexPath("IDX"));
        index.Replace(records.data(), int32_t(kOld + 1));
        index.Close();
        std::filesystem::copy_file(IndexPath("IDX"), IndexPath("IDX") + ".pristine",
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<ArticleRec> fresh = MakeRows(kNew, kOld, 1000000000 + int64_t(kOld) * 60, f.heads, &f.newRefs, false);
        f.newRows.assign(fresh.begin() + 1, fresh.end());
        return f;
    }();
    return folder;
}

void Restore(uint8_t sortCode)
{
    std::filesystem::copy_file(IndexPath("IDX") + ".pristine", IndexPath("IDX"),
                               std::filesystem::copy_options::overwrite_existing);
    FileArray<ArticleRec> index(IndexPath("IDX"));
    ArticleRec header;
    index.ReadOne(0, header);
    header.bytes[16] = sortCode;
    index.WriteOne(0, header);
}

// Arg: the sort code (60 threaded by date, 51 flat by date, 49 flat by subject).
void BM_MergeNewRows(benchmark::State& st)
{
    const Folder& folder = TheFolder();
    SetParamInt(PRM_Purging_PurgeOnNewHeaders, 0);
    SetParamInt(PRM_Purging_AlwaysPurgeUnavailable2, 0);
    for (auto _ : st) {
        st.PauseTiming();
        Restore(uint8_t(st.range(0)));
        auto data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{}, kFolder);
        Buffer buffer;
        buffer.newRows = folder.newRows;
        buffer.refs = folder.newRefs;
        for (uint32_t i = 0; i < kNew; ++i)
            buffer.newRows[i].SetParentHash(i + 1);
        GroupPropsBase props = data->GetProps();
        props.Set8(550, 1);
        props.Set16(8, 3);  // headers kept: no availability reads in the timed pass
        props.Set16(460, 3);
        BitSet retrieve, readRetrieve;
        st.ResumeTiming();
        data->MergeNewHeaders(buffer, props, retrieve, readRetrieve, int32_t(kNew));
        st.PauseTiming();
        st.counters["rows"] = double(data->GetRowCount());
        data.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_MergeNewRows)->Arg(60)->Arg(51)->Arg(49)->Unit(benchmark::kMillisecond)->Iterations(2);

// The stored heads read to find the old rows that have left the servers: the mirror
// purge (a binary search over the dates) against the exact check of every row.
void BM_MirrorPurgeReads(benchmark::State& st)
{
    TheFolder();
    SetParamInt(PRM_Purging_PurgeOnNewHeaders, 0);
    SetParamInt(PRM_Purging_AlwaysPurgeUnavailable2, 0);
    SetParamInt(PRM_Purging_PurgeByNumber, 0);
    SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        Restore(60);
        auto data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{}, kFolder);
        Buffer buffer;
        buffer.availableFrom = kHeads / 3;
        GroupPropsBase props = data->GetProps();
        props.Set8(550, 1);
        props.Set16(8, 0);
        props.Set16(460, 0);
        BitSet retrieve, readRetrieve;
        st.ResumeTiming();
        data->MergeNewHeaders(buffer, props, retrieve, readRetrieve, 0);
        st.counters["heads read"] = double(buffer.reads);
        st.PauseTiming();
        data.reset();
        st.ResumeTiming();
    }
    SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, 1);
}
BENCHMARK(BM_MirrorPurgeReads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace mergebench
