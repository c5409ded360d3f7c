// One post of 8,000 parts arriving in order while new headers are grouped: the first
// part starts the group row, every later one is merged into its section table in the
// section cache (limit 100), and the cache is written back at the end, as the merge
// of a retrieval does. Each iteration uses a fresh, empty folder.
#include "articles/ArticleList.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/headers/NewRowTable.h"
#include "articles/headers/PartGrouper.h"
#include "articles/headers/SectionCache.h"
#include "articles/headers/SubjectKey.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "bench/articles/BenchHome.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace partgrouperbench {

constexpr int kParts = 8000;

struct Header {
    std::string subject, key, msgId;
    ArticleRec record;
    PartCounter counter;
};

void BM_EightThousandPartsInOrder(benchmark::State& state)
{
    UseBenchHome();
    SetParamInt(PRM_Attachment_RequireFilenameWithTag, 1);
    GetFolderMgr()->MarkLoaded();
    // The headers as the buffer has them before it offers them: subject key and hash
    // computed.
    std::vector<Header> headers(kParts);
    for (int i = 0; i < kParts; ++i) {
        Header& h = headers[size_t(i)];
        h.subject = Format("big.archive.bin (%04d/%d) yEnc", i + 1, kParts);
        h.msgId = Format("<part%d.big@poster.example>", i + 1);
        h.record.Init();
        h.record.SetSize(3000);
        ComputeSubjectKey(h.subject, h.record, &h.counter, nullptr, &h.key);
        h.record.SetMsgIdHash(HashStringPrime(h.msgId.c_str()));
    }
    FolderId folder = 0x300;
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++folder;
        {
            FolderRec rec;
            rec.id = folder;
            rec.name = "Bench";
            rec.state = FOLDER_LOADED;
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        WriteBenchIndex(folder, 0, [](int) { return 0; });
        auto view = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
        ArticleList& list = *view->GetArticleList();
        state.ResumeTiming();

        SectionCache cache(100);
        cache.SetDataFile(&list.GetData()->GetDataFile());
        PartGrouperX grouper(list, cache);
        NewRowTable newRows(&list, &list.GetData()->GetDataFile());
        int joined = 0;
        for (Header& h : headers) {
            ArticleRec rec = h.record;
            PartHeader header;
            header.record = &rec;
            header.key = h.key.c_str();
            header.subject = h.subject.c_str();
            header.author = "Poster <poster@example.com>";
            header.msgId = h.msgId.c_str();
            header.partIndex = h.counter.partIndex;
            header.total = h.counter.total;
            header.group = "alt.binaries.bench";
            header.server = 1;
            header.article = 100000 + uint64_t(h.counter.partIndex);
            if (grouper.AddPart(nullptr, header) == PartGrouperX::PartAdded)
                ++joined;
            else
                grouper.StartGroup(newRows, cache, header);
        }
        cache.FlushAll();
        rows = int64_t(newRows.GetCount());
        if (rows != 1 || joined != kParts - 1)
            state.SkipWithError("the post did not become one row");

        state.PauseTiming();
        view.reset();
        for (const char* ext : {"IDX", "DAT"})
            unlink(HomePath(FolderFileName(folder, ext)).c_str());
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_EightThousandPartsInOrder)->Unit(benchmark::kMillisecond);

} // namespace partgrouperbench
