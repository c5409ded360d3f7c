/*
 * Works out which article numbers to request from a server for one folder, and which numbers to
 * record as held afterwards. Begin loads the folder's properties, cross-post rule and filters;
 * then each server gets a BeginNewHeaders and EndNewHeaders pair, with the range and chunk calls
 * in between. BeginNewHeaders starts the shared parts (data file, row table, grouper) on first use
 * and resets the server's own ranges. m_have, m_wanted, m_seen and m_received carry the state from
 * one call to the next, and a zero m_server means that no server is being worked on.
 */
#include "articles/headers/NewArticlesBuf.h"

#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/headers/NewHeadersServices.h"
#include "articles/headers/PartGrouper.h"
#include "base/AbsDate.h"
#include "base/CritSect.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "content/MimeMapRef.h"
#include "content/MsgHeader.h"
#include "platform/FileApi.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/DefGroupProps.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMgr.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdarg>
#include <ctime>
#include <mutex>


namespace newarticlesbuf {

constexpr uint32_t kTraceKind = 6;
constexpr uint64_t kMaxSample = 1000000000;
constexpr size_t kHeaderPurgeUnread = 8;
constexpr size_t kHeaderPurgeRead = 460;
constexpr size_t kPurgeNews = 550;
// The receive switch that gathers multi-part posts into group rows.
constexpr size_t kCombineParts = 600;

std::mutex g_makerLock;
NewArticlesBufX::GrouperMaker g_grouperMaker = MakePartGrouper;

// The start of today in local time, in seconds.
int64_t StartOfToday()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Midnight may lie on the other side of a clock change from now, so mktime is left to decide
    // whether daylight time applies.
    local.tm_isdst = -1;
    return int64_t(std::mktime(&local));
}

std::string TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string TraceFormat(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Text longer than 511 characters is cut, not overrun.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace newarticlesbuf

using namespace newarticlesbuf;

NewArticlesBufX::GrouperMaker NewArticlesBufX::SetGrouperMaker(GrouperMaker maker)
{
    std::lock_guard lock(g_makerLock);
    return std::exchange(g_grouperMaker, std::move(maker));
}

NewArticlesBufX::NewArticlesBufX(TaskBase* task, FolderId folder, uint32_t kind)
    : ArticleListView(ArticleList::MakeKey(folder), false, false), m_task(task), m_folder(folder), m_kind(kind)
{
    m_numbersChanged = kind == RK_CatchUp;
    m_byDate = kind == RK_SampleDays;
    // Only catch-up starts with the current time as its newest date; other kinds start from 0.
    m_newestDate = kind == RK_CatchUp ? uint32_t(std::max<int64_t>(0, std::time(nullptr))) : 0;
    if (kind == RK_SampleDays) {
        int64_t days = std::max<int64_t>(GetParamInt(PRM_Groups_SampleDays), 1);
        // Today counts as the first day: a setting of 1 gives today's midnight, 3 gives 172800
        // seconds before it. The clamp keeps the result in the signed 32-bit field.
        m_dateLimit = int32_t(std::clamp<int64_t>(StartOfToday() - (days - 1) * 86400, 0, INT32_MAX));
    }
    // The two sampling kinds record their numbers in EndNewHeaders only if the setting allows it;
    // other kinds always do.
    m_keyedNamesOn = kind == RK_SampleCount || kind == RK_SampleDays ? GetParamInt(PRM_Groups_SampleUpdateRanges) != 0
                                                                       : true;
}

NewArticlesBufX::~NewArticlesBufX()
{
    // An exception must not leave a destructor, so a failed write of the batch ends here.
    try {
        EndWriteBatch();
    } catch (const XError&) {
        // The rows were never merged: no index names what could not be written.
    }
    CloseXhdrSpool();
    m_grouper.reset();
    m_idTable = Ptr<ArticleIdTable>();
    if (m_recordFile) {
        // The file object is released before its path is deleted.
        m_recordFile.reset();
        platform::DeleteFile(m_recordPath);
    }
}

void NewArticlesBufX::OnDocChange(int32_t hint, int32_t /*value*/, intptr_t data)
{
    if (hint != ALH_Renumbered || !data)
        return;
    // The hint's data is a pointer to a RowMap passed as an integer. Both the ID table and the
    // grouper must follow the same map, or they would go on naming old row positions.
    const RowMap& positions = *reinterpret_cast<const RowMap*>(data);
    if (m_idTable)
        m_idTable->RemapRows(positions);
    if (m_grouper)
        m_grouper->OnRowsChanged(positions);
}

void NewArticlesBufX::SetFilterRun(std::unique_ptr<HeaderFilterRun> run, bool on)
{
    m_filterRun = std::move(run);
    // Filters count as on only when there is a run to apply, so a null run switches them off even
    // with on set.
    m_filtersOn = on && m_filterRun;
    if (m_filtersOn)
        m_filterRun->SetFolder(m_folder);
}

void NewArticlesBufX::Begin()
{
    // A list that was not open yet is opened just for reading the properties and closed again; one
    // already open is left open.
    bool opened = !HasOpened();
    OpenList();
    GetGroupProps(m_props);
    if (opened)
        CloseList();
    // The rule, the locale and later the grouper switch and retrieve limit all come from m_props,
    // so this must follow GetGroupProps.
    m_crossPost = CrossPostRule(m_folder, m_kind, m_props);
    m_localeId = m_props.Get32(GP_LOCALE);
    // The folder's filter switch: its own setting (0) turns the Usenet filters off.
    const bool filtersOff = m_props.FiltersOwn();
    if (!filtersOff)
        SetFilterRun(MakeHeaderFilterRun(), true);
}

bool NewArticlesBufX::IsPlanDisabled() { return m_props.newsPlan.newsgroupMark != 0; }

NewsPlan NewArticlesBufX::GetNewsPlan()
{
    const NewsPlan* plan = m_props.newsPlan.FindPlan();
    return plan ? *plan : NewsPlan();
}

bool NewArticlesBufX::IsTracing() const
{
    if (m_trace)
        return true;
    return m_task && TaskMgr::Get()->IsLogging(false);
}

void NewArticlesBufX::Trace(const std::string& line)
{
    // A trace callback takes the line instead of the task log; with neither, the line is dropped.
    if (m_trace)
        m_trace(line);
    else if (m_task)
        m_task->Log(kTraceKind, line);
}

void NewArticlesBufX::EndWriteBatch()
{
    if (m_writeBatch) {
        // Cleared before the call, so that if the write throws, the destructor does not try the
        // same batch again.
        m_writeBatch = false;
        m_dataFile->EndWriteBatch();
    }
}

// Runs its setup once per buffer. m_started is set last, so a call that throws part way is not
// taken for a finished start.
void NewArticlesBufX::EnsureStarted()
{
    if (m_started)
        return;
    OpenList();
    ArticleList* list = GetArticleList();
    uint32_t newest = 0;
    m_dataFile = list->GetRetrievalState(m_folderEmpty, newest);
    if (!m_dataFile)
        throw XError(kRecordFileError, kRecordFileMsg, list->GetFolderPath());
    // Outside day sampling the limit is one second past the folder's newest date: 1000 gives 1001.
    // An empty date stays 0, which BeginNewHeaders reads as no date to go by.
    if (!m_byDate)
        m_dateLimit = int32_t(std::min<uint64_t>(uint64_t(newest) + (newest > 0 ? 1 : 0), INT32_MAX));
    // The new rows' stored headers are named by no index until the merge: they are
    // written in runs of blocks rather than one write each.
    m_dataFile->BeginWriteBatch();
    m_writeBatch = true;
    m_sectionCache.SetDataFile(m_dataFile);
    m_newRows = std::make_unique<NewRowTable>(list, m_dataFile);
    if (!m_grouper && m_props.Get8(kCombineParts) != 0) {
        GrouperMaker maker;
        {
            // The lock covers only the copy; the maker itself runs outside it and may call
            // SetGrouperMaker without deadlock.
            std::lock_guard lock(g_makerLock);
            maker = g_grouperMaker;
        }
        if (maker)
            m_grouper = maker(list, m_arena, m_sectionCache);
    }
    m_started = true;
}

// Prepares one server's retrieval and returns whether the numbers pass should run first. Begin
// must have run, since the limits and switches are read from m_props.
bool NewArticlesBufX::BeginNewHeaders(uint32_t server, const std::string& group, uint64_t groupCount, uint64_t first,
                                      uint64_t last, bool recordGaps)
{
    FlushIntake();
    // The server's own state.
    m_server = server;
    m_group = group;
    m_recordGaps = recordGaps;
    m_first = first;
    m_last = last;
    m_lastNumber = 0;
    m_received = RangeList();
    m_numbersChanged = m_kind == RK_CatchUp;
    m_numbersAccepted = false;
    CloseXhdrSpool();

    // The folder and the part grouper, once per buffer.
    EnsureStarted();
    ArticleList* list = GetArticleList();

    // What the folder has from the server.
    if (m_kind != RK_AllHeaders)
        m_have = list->GetServerNumbers(server, group);
    m_seen = RangeList();

    // What to ask for.
    switch (m_kind) {
    case RK_CatchUp:
        // Nothing is wanted in a catch-up: the whole range goes into m_seen, and EndNewHeaders
        // records it as if it had been received.
        m_seen.SetSingle(first, last);
        break;
    case RK_SampleCount:
    case RK_NewestCount: {
        uint64_t n = m_kind == RK_SampleCount ? uint64_t(std::max<int64_t>(GetParamInt(PRM_Groups_SampleCount), 0))
                                               : uint64_t(GetSampleNewCount());
        n = std::clamp<uint64_t>(n, 1, kMaxSample);
        m_wanted.SetMissing(RangeList(), first, last, true, n);
        // Numbers skipped below the sample are marked seen. If 1 to 1000 is offered and the sample
        // starts at 901, m_seen becomes 1 to 900.
        if (!m_wanted.IsEmpty() && m_wanted.GetFirst() > first)
            m_seen.SetSingle(first, m_wanted.GetFirst() - 1);
        break;
    }
    case RK_SampleDays:
    case RK_AllHeaders:
        m_wanted.SetSingle(first, last);
        break;
    default: {
        // A folder with dated articles but no numbers from this server cannot continue by number.
        // The whole range is wanted, and GetRange hands out the date limit to go with it.
        m_byDate = m_dateLimit > 0 && m_have.IsEmpty();
        if (m_byDate) {
            m_wanted.SetSingle(first, last);
            break;
        }
        bool limitOn = false;
        uint32_t limit = 0;
        m_props.GetRetrieveLimit(limitOn, limit);
        // Numbers older than what the folder has are not asked for.
        const uint64_t haveFirst = m_have.GetFirst();
        // With 1 to 500 offered and numbers held from 100 on, the request starts at 100. If the
        // held numbers begin beyond last, it starts at first.
        const uint64_t start = first < haveFirst && haveFirst <= last ? haveFirst : first;
        // With 100-200 and 300-400 held and 500 the last, recording gaps wants 201-299 and
        // 401-500. Otherwise the held numbers are taken as one span, 100-400, leaving only
        // 401-500. The retrieve limit may cut either.
        if (recordGaps) {
            m_wanted.SetMissing(m_have, start, last, limitOn, limit);
        } else {
            RangeList span;
            if (!m_have.IsEmpty())
                span.SetSingle(m_have.GetFirst(), m_have.GetLast());
            m_wanted.SetMissing(span, start, last, limitOn, limit);
        }
        if (limitOn && !m_wanted.IsEmpty() && m_wanted.GetFirst() > first)
            m_seen.SetSingle(first, m_wanted.GetFirst() - 1);
        break;
    }
    }

    // No more than the group holds.
    m_toFetch = std::min(groupCount, m_wanted.GetTotal());
    ExpectRows(m_toFetch);
    PrepareIntake(m_toFetch >= NewRowTable::kLargeRows);

    // Whether the numbers pass runs first.
    const bool purgeByNumber = GetParamInt(PRM_Purging_PurgeByNumber) != 0;
    const int32_t minGapCount = GetParamInt(PRM_Groups_MinGapCount);
    bool numbersPass = purgeByNumber && !m_folderEmpty &&
                       !(m_props.Get16(kHeaderPurgeUnread) != 0 && m_props.Get16(kHeaderPurgeRead) != 0) &&
                       (m_props.Get8(kPurgeNews) != 0 || GetParamInt(PRM_Purging_AlwaysPurgeUnavailable2) != 0);
    // More wanted pieces than the setting allows force the numbers pass whatever the purge
    // settings say; a count equal to it does not.
    if (int64_t(m_wanted.GetCount()) > int64_t(minGapCount))
        numbersPass = true;

    // What the server reports as available: its whole range until a numbers pass
    // says otherwise.
    KeyedNameEntry entry;
    entry.server = server;
    entry.group = group;
    entry.numbers.SetSingle(first, last);
    // Appended last, which is where CurrentServerEntry looks for the current server.
    m_serverNumbers.push_back(std::move(entry));

    if (IsTracing()) {
        Trace(TraceFormat("begin new headers server %" PRIu32, server));
        Trace(TraceFormat("mode=%" PRIu32 " total avail=%" PRIu64 " first=%" PRIu64 " last=%" PRIu64
                     " maxtoretrieve=%" PRIu64 " purgebynum=%d mingapcount=%d recordgaps=%d retrievall=%d",
                     m_kind, groupCount, first, last, m_toFetch, int(purgeByNumber), int(minGapCount),
                     int(recordGaps), int(numbersPass)));
        Trace("have " + m_have.Describe());
        Trace("fake " + m_seen.Describe());
        Trace("new  " + RangeList(m_have.GetLast() + 1, last).Describe());
        Trace("want " + m_wanted.Describe());
    }

    // The folder's Message-ID index, once something is to be fetched.
    if (!m_folderEmpty && m_kind != RK_CatchUp && !m_wanted.IsEmpty() && !m_idTable)
        m_idTable = list->BuildIdTable(m_grouper.get(), this);

    return numbersPass;
}

void NewArticlesBufX::ExpectRows(uint64_t rows)
{
    m_newRows->Expect(rows);
}

void NewArticlesBufX::GetRange(uint64_t& toFetch, int32_t& dateLimit)
{
    FlushIntake();
    toFetch = m_toFetch;
    // The date limit is 0 unless this retrieval goes by date.
    dateLimit = m_byDate ? m_dateLimit : 0;
}

void NewArticlesBufX::SetRetrieveRange(uint64_t low, uint64_t high)
{
    FlushIntake();
    m_wanted.SetSingle(low, high);
    // The count can only shrink: 1000 narrowed to a range of 100 numbers becomes 100, and a wider
    // range set later does not raise it.
    m_toFetch = std::min(m_toFetch, m_wanted.GetTotal());
}

void NewArticlesBufX::GetChunkRange(uint64_t& first, uint64_t& last)
{
    FlushIntake();
    m_wanted.GetCurrent(first, last);
}

bool NewArticlesBufX::HasMoreChunks()
{
    FlushIntake();
    return m_wanted.HasNext();
}

bool NewArticlesBufX::AdvanceChunk()
{
    FlushIntake();
    if (m_wanted.Next())
        return true;
    // Past the last chunk the position returns to the first, so the chunks can be walked again; a
    // caller must stop on false.
    m_wanted.Rewind();
    return false;
}

KeyedNameEntry* NewArticlesBufX::CurrentServerEntry()
{
    // Null outside a BeginNewHeaders and EndNewHeaders pair. The next BeginNewHeaders appends
    // another entry, so the pointer should not be kept across it.
    return m_server == 0 || m_serverNumbers.empty() ? nullptr : &m_serverNumbers.back();
}

void NewArticlesBufX::EndNewHeaders()
{
    FlushIntake();
    // A second call without a new BeginNewHeaders does nothing.
    if (m_server == 0)
        return;
    // The numbers the folder now has from this server.
    RangeList now = m_have;
    // If no numbers changed, the held ones are recorded again as they were.
    if (m_numbersChanged) {
        RangeList got;
        got.SetUnionClipped(m_received, m_seen, 0, RangeList::kMax, true);
        // Clipping to the server's range drops numbers it no longer offers: 10-400 held and
        // 401-500 received, with 50-500 offered, gives 50-500.
        now.SetUnionClipped(m_have, got, m_first, m_last, m_recordGaps);
    }
    if (IsTracing()) {
        Trace("end new headers");
        Trace("now have " + now.Describe());
    }
    if (m_keyedNamesOn)
        m_keyedNames.Set(m_server, m_group, now);
    // Cleared last, because the recording above still needs the server.
    m_server = 0;
}
