// The new-headers buffer of one newsgroup folder's header retrieval. It decides, per
// server, which article numbers to ask for; takes every overview line (or every set
// of XHDR fields); drops what is too old, already present, cross-posted elsewhere or
// filtered out; hands parts of multi-part posts to the part grouper; stores each new
// header in the folder's data file at once and keeps only its index record; records
// what the folder now has from each server; and at the end writes the new records to
// a record file from which the folder's merge reads them.
//
// Every operation but EndMerge and FinishOnUi runs on the task manager's background
// thread, one at a time; the list's lock is taken by the list's own calls. A large
// overview intake has two workers of its own read its lines ahead (HeaderWork); what
// they work out is taken in on that thread, in arrival order.
#pragma once

#include "articles/data/ArticleIdTable.h"
#include "articles/ArticleList.h"
#include "articles/headers/CrossPostRule.h"
#include "articles/data/KeyedNameList.h"
#include "articles/headers/NewHeadersMergeSource.h"
#include "articles/headers/NewRowTable.h"
#include "articles/headers/RefHashLists.h"
#include "articles/headers/SectionCache.h"
#include "articles/headers/SubjectKey.h"
#include "articles/headers/XhdrSpool.h"
#include "base/Arena.h"
#include "base/Ptr.h"
#include "base/XError.h"
#include "base/RangeList.h"
#include "platform/LargePages.h"
#include "base/RowMap.h"
#include "sessions/NewHeadersBuffer.h"
#include "store/FileArray.h"
#include "store/GroupProps.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HeaderFilterRun;
class MsgHeader;
class TaskBase;

class NewArticlesBufX : public ArticleListView, public NewHeadersBuffer, public NewHeadersMergeSource {
public:
    // Makes the part grouper of a folder that combines parts (MakePartGrouper unless
    // replaced; without one, parts stay ordinary rows).
    using GrouperMaker =
        std::function<std::unique_ptr<PartGrouper>(ArticleList* list, Arena& strings, SectionCache& cache)>;
    static GrouperMaker SetGrouperMaker(GrouperMaker maker);
    // Where the trace lines go instead of the task's log (tests).
    using TraceSink = std::function<void(const std::string& line)>;

    // Bound to the folder's list, which is neither opened nor pinned yet.
    NewArticlesBufX(TaskBase* task, FolderId folder, uint32_t kind);
    ~NewArticlesBufX() override;

    // The list's rows moved: the id table and the part grouper follow.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    // ---- once, on the background thread
    void Begin() override;
    bool IsPlanDisabled() override;
    NewsPlan GetNewsPlan() override;

    // ---- per server
    // True when a numbers pass is wanted first.
    bool BeginNewHeaders(uint32_t server, const std::string& group, uint64_t groupCount, uint64_t first,
                         uint64_t last, bool recordGaps) override;
    // The number to fetch and the date limit (0 unless by date).
    void GetRange(uint64_t& toFetch, int32_t& dateLimit) override;
    void SetRetrieveRange(uint64_t low, uint64_t high) override;
    void GetChunkRange(uint64_t& first, uint64_t& last) override;
    bool HasMoreChunks() override;
    bool AdvanceChunk() override;
    void AddNumberLine(char* line) override;
    uint64_t EndNumbers() override;
    void AddOverviewLine(char* line) override;
    void StartXhdrSpool() override;
    void AddXhdrField(uint32_t field, char* line) override;
    void AddXhdrReferences(char* line) override;
    void RewindXhdrSpool(uint32_t field);
    void CloseXhdrSpool();
    // A channel dropped the machine in this header mode: where the next try resumes.
    void OnPassStopped(uint32_t mode) override;
    void EndNewHeaders() override;
    void MarkInterrupted() override { m_interrupted = true; }

    // ---- end of the task
    // Marks the folder's list that an update is coming.
    void GetFolderForUpdate() override;
    // Steps before the merge: the spool closed, the section cache flushed, the new
    // records written to the record file; the number of new rows in it.
    uint32_t PrepareMerge();
    // PrepareMerge, then the folder's merge; its result.
    bool EndMerge() override;
    void FinishOnUi() override;
    NewHeadersStats GetStats() override
    {
        FlushIntake();
        return m_stats;
    }

    // ---- for the merge
    RowMap& NewPositionMap(int32_t rowCount) override;
    void ApplyGrouper(ArticleRec* rows, int32_t count) override;
    bool IsAvailable(const MsgHeader& header) override;
    bool WasMatched(const ArticleRec& record, int32_t row) override;
    void AppendKeptRows(const ArticleRec* rows, int32_t count) override;
    void ReadMergedRows(ArticleRec* rows, int32_t count) override;
    bool GetRefHashes(const ArticleRec& record, std::vector<uint32_t>& hashes) override;
    void ReleaseNewRowMemory() override;
    bool IsPassive() const override { return m_interrupted; }
    bool HasKeyedNames() const override { return m_keyedNamesOn; }
    const KeyedNameList& GetKeyedNames() override;

    // ---- state, for the task and for tests
    uint32_t GetKind() const { return m_kind; }
    bool IsByDate() const { return m_byDate; }
    int32_t GetDateLimit() const { return m_dateLimit; }
    const RangeList& GetWanted() const { return m_wanted; }
    const RangeList& GetSeen() const { return m_seen; }
    const RangeList& GetHave() const { return m_have; }
    const std::vector<KeyedNameEntry>& GetServerNumbers() const { return m_serverNumbers; }
    uint64_t GetLastNumber() const { return m_lastNumber; }
    uint32_t GetNewestDate() const { return m_newestDate; }
    uint32_t GetNewRowCount() const { return m_newRows ? m_newRows->GetCount() : 0; }
    const NewRowTable* GetNewRows() const { return m_newRows.get(); }
    SectionCache& GetSectionCache() { return m_sectionCache; }
    const std::string& GetRecordFilePath() const { return m_recordPath; }
    void SetTraceSink(TraceSink sink) { m_trace = std::move(sink); }
    // Tests give the buffer a grouper or a filter run of their own.
    void SetPartGrouper(std::unique_ptr<PartGrouper> grouper) { m_grouper = std::move(grouper); }
    void SetFilterRun(std::unique_ptr<HeaderFilterRun> run, bool on);

    // The record and texts of one header (the steps of AddHeader).
    void AddHeader(ArticleRec& record, uint64_t number, const char* subject, const char* author, const char* msgId,
                   const char* refs, const char* xref);

    // One header on its way in. What AddHeader works out from the header alone (the
    // texts as the list shows them, the subject key, the hashes, the cross-posted
    // groups, the stored head line) is worked out first, for a large overview intake
    // on worker threads ahead of its turn; what depends on the folder and on the
    // headers before it is decided in arrival order on the intake's thread.
    struct HeaderWork {
        ArticleRec record;
        uint64_t number = 0;
        bool dated = true;
        bool described = false;  // the texts and hashes are worked out
        const char* subjectText = "";
        const char* authorText = "";
        const char* dateText = "";
        const char* msgId = "";
        const char* refs = "";
        const char* xref = nullptr;
        PartCounter counter;
        bool hasCounter = false;
        uint32_t groupCount = 0;
        std::string subject, author, key, groups, refText;
        std::string line;  // the head line a row of its own stores
        std::vector<uint32_t> refHashes;
    };
    // What describing a header reads of the buffer, fixed while lines are in the works.
    struct IntakeConfig {
        uint32_t localeId = 0;
        bool grouper = false;
        uint32_t server = 0;
        const char* group = nullptr;
    };
    // Runs the filters; true when the header is to be dropped.
    bool ApplyFilters(const std::string& subject, const std::string& author, const std::string& groups,
                      const char* msgId, uint32_t size, ArticleRec& record, bool hasCounter);

private:
    // The temporary file of the merged rows' records: its index among the folder's
    // temporary files, and the error raised when it cannot be written or read back.
    static constexpr uint32_t kRecordFileIndex = 5;
    static constexpr XErrorCode kRecordFileError = 0x025C121C;
    static constexpr int32_t kRecordFileMsg = 11303;

    struct Pipeline;
    // Ends a pipeline where its type is known (its workers stopped and joined).
    struct PipelineEnd {
        void operator()(Pipeline* pipeline) const;
    };
    // The lines of a large overview intake are read and described on workers (from
    // the first large one on); the server's and group's values they use.
    void PrepareIntake(bool large);
    IntakeConfig CurrentConfig() const;
    // The overview lines handed to the workers are taken in, in order (each public
    // call but AddOverviewLine does this first: what it reads or changes depends on
    // every line before it).
    void FlushIntake();
    // Takes in what is left and lets the workers go (the merge begins).
    void EndIntake();
    // Takes in a line whose fields were read (and maybe described) ahead.
    void AdmitOverview(HeaderWork& work);
    // The steps of AddHeader after the header's own work: the numbers received, the
    // date limit, duplicates, cross-posts, parts, filters, the stored row.
    void AdmitHeader(HeaderWork& work);
    bool IsTracing() const;
    void Trace(const std::string& line);
    void EnsureStarted();
    // Sizes the new rows' tables once for about this many rows.
    void ExpectRows(uint64_t rows);
    void EndWriteBatch();
    void StoreHeader(ArticleRec& record, const PartHeader& header, const HeaderWork& work);
    KeyedNameEntry* CurrentServerEntry();

    TaskBase* m_task;
    FolderId m_folder;
    uint32_t m_kind;
    std::unique_ptr<HeaderFilterRun> m_filterRun;
    bool m_filtersOn = false;
    SectionCache m_sectionCache;
    CrossPostRule m_crossPost;
    std::unique_ptr<PartGrouper> m_grouper;
    GroupPropsBase m_props;
    bool m_started = false;
    bool m_folderEmpty = true;
    bool m_keyedNamesOn = true;
    BlkFile* m_dataFile = nullptr;
    bool m_writeBatch = false;  // the data file's write batch is open
    std::unique_ptr<NewRowTable> m_newRows;
    Ptr<ArticleIdTable> m_idTable;
    uint32_t m_localeId = 0;
    uint32_t m_server = 0;
    std::string m_group;
    bool m_recordGaps = false;
    uint64_t m_lastNumber = 0;
    uint64_t m_first = 0, m_last = 0;
    uint64_t m_toFetch = 0;
    Arena m_arena;     // the grouper's strings
    // The reference-hash lists of the new rows: a record's parent-hash slot names its
    // list (0: none).
    RefHashLists m_refLists;
    RangeList m_received;
    RangeList m_have, m_wanted, m_seen;
    bool m_numbersChanged = false;
    bool m_byDate = false;
    int32_t m_dateLimit = 0;
    XhdrSpoolFile m_spool[5];
    bool m_interrupted = false;
    KeyedNameList m_keyedNames;
    RowMap m_positions;
    uint32_t m_newestDate = 0;
    std::unique_ptr<FileArray<ArticleRec>> m_recordFile;
    std::string m_recordPath;
    uint32_t m_recordCount = 0;
    NewHeadersStats m_stats;
    BitSet m_retrieve, m_readRetrieve;
    bool m_mergeResult = false;
    std::vector<KeyedNameEntry> m_serverNumbers;
    bool m_numbersAccepted = false;
    bool m_dated = true;  // the header being added has a real date
    // The header being added on this thread, kept for its texts' capacity: no
    // allocations per header.
    HeaderWork m_work;
    std::unique_ptr<Pipeline, PipelineEnd> m_pipeline;
    TraceSink m_trace;
};

// The handle a header task holds: creates the buffer, owns it and forwards each call.
class NewArticlesBuf {
public:
    NewArticlesBuf(TaskBase* task, FolderId folder, uint32_t kind)
        : m_buf(std::make_unique<NewArticlesBufX>(task, folder, kind))
    {
    }
    NewArticlesBufX* operator->() const { return m_buf.get(); }
    NewArticlesBufX& operator*() const { return *m_buf; }

private:
    std::unique_ptr<NewArticlesBufX> m_buf;
};
