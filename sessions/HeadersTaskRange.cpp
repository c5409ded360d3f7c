// What a header pass fetches: the GROUP reply, the binary search over dates that
// narrows the range, and the commands over the range's chunks.
#include "sessions/HeadersTask.h"
#include "sessions/HeadersTaskIds.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/TaskChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace headerstask {

// The binary search never asks more than this many probes of one server.
constexpr uint32_t kMaxProbes = 64;

// The overview chunk sizes (SetChunkSizesForTest changes them).
uint64_t g_firstChunk = HeadersTask::kFirstChunk;
uint64_t g_mostChunk = HeadersTask::kMaxChunk;
uint64_t g_chunkBytes = HeadersTask::kChunkBytes;
// A chunk never shrinks below this (a quarter of the first).
uint64_t LeastChunk() { return std::max<uint64_t>(1, g_firstChunk / 4); }

// A reply that came within this many microseconds of being asked for was waiting
// already: the server is ahead, and larger chunks cost fewer commands. One that took
// longer than the second bound kept us waiting: smaller replies are built sooner and
// their building overlaps more of the work on the one before.
constexpr int64_t kReplyReadyUs = 1000;
constexpr int64_t kReplyLateUs = 20000;

int64_t MonotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The command of each header mode over a range of article numbers.
const char* const kRangeCommands[] = {
    "XHDR LINES %" PRIu64 "-%" PRIu64,      "XOVER %" PRIu64 "-%" PRIu64,
    "XHDR SUBJECT %" PRIu64 "-%" PRIu64,    "XHDR FROM %" PRIu64 "-%" PRIu64,
    "XHDR LINES %" PRIu64 "-%" PRIu64,      "XHDR DATE %" PRIu64 "-%" PRIu64,
    "XHDR MESSAGE-ID %" PRIu64 "-%" PRIu64, "XHDR REFERENCES %" PRIu64 "-%" PRIu64,
};

std::string DateText(int32_t seconds)
{
    if (seconds == 0)
        return "0";
    return AbsDate(time_t(seconds), AbsDate::LocalBias).FormatDefault();
}

// Half the open range low..high ((high + 1 - low) / 2) without overflow.
uint64_t HalfRange(uint64_t low, uint64_t high)
{
    uint64_t span = high - low;
    return span / 2 + (span & 1);
}

// An unsigned decimal number of up to 64 bits at p; false without digits or when it
// does not fit. p moves past it.
bool ReadNumber(const char*& p, uint64_t& value)
{
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(p, &end, 10);
    if (errno == ERANGE)
        return false;
    value = n;
    p = end;
    return true;
}

void SkipBlanks(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
}

} // namespace headerstask

using namespace headerstask;

bool HeadersTask::ReadGroupReply(const std::string& line, uint64_t& count, uint64_t& first, uint64_t& last)
{
    // "211 count first last": every number must be there and fit.
    const char* p = line.c_str();
    uint64_t code = 0;
    if (!ReadNumber(p, code))
        return false;
    SkipBlanks(p);
    if (!ReadNumber(p, count))
        return false;
    SkipBlanks(p);
    if (!ReadNumber(p, first))
        return false;
    SkipBlanks(p);
    return ReadNumber(p, last);
}

int HeadersTask::ParseGroupReply(const std::string& line, TaskChannel* channel)
{
    uint64_t count = 0, first = 0, last = 0;
    if (!ReadGroupReply(line, count, first, last))
        return -1;
    m_groupCount = count;
    m_first = first;
    m_last = last;

    if (channel)
        m_stream->SetChannel(channel);
    m_serverName = channel ? channel->GetServerName() : std::string();
    NntpServerProps* props = NewsPropsOf(channel);
    bool recordGaps = props && props->recordGaps;
    bool binSearch = !props || props->binSearch;
    m_listgroupBusted = props && props->listgroupBusted;
    m_recordGaps = recordGaps;
    m_xhdrForCompressed = !props || props->xhdrForCompressed;

    if (m_beginNeeded) {
        // A new server's walk: its bounds start over (a retry keeps them).
        m_walkEnded = false;
        m_emptyRun = 0;
        m_takenAtPass = m_takenAtChunk = m_stream->GetOverviewTaken();
        m_mode = HeadersTaskStream::kNumbers;
        uint32_t server = m_servers.empty() ? 0 : m_servers.front();
        m_numbersPassWanted = m_buffer->BeginNewHeaders(server, m_groupName, count, first, last, recordGaps);
        m_beginNeeded = false;
        m_searchDone = false;
        ++m_passesBegun;
    }

    uint64_t toFetch = 0;
    int32_t dateLimit = 0;
    m_buffer->GetRange(toFetch, dateLimit);
    m_dateLimit = dateLimit;
    m_walkMost = toFetch;
    if (m_kind == RK_CatchUp || toFetch == 0) {
        uint32_t id = m_kind == RK_CatchUp ? kMsgCatchingUp : kMsgNothingNew;
        Log(kLogStatus, FormatMsg(id, m_serverName.c_str(), m_folderName.c_str()));
        return 0;
    }

    // first > last is an empty group: no search, and no wrap of last − first.
    bool search = dateLimit != 0 && last > first &&
                  last - first > uint64_t(int64_t(GetParamInt(PRM_Online_MinBinSearchCount))) && binSearch &&
                  !m_searchDone;
    SetStatusTexts(toFetch, search);
    if (!search)
        return 2;
    m_searchLow = first;
    m_searchHigh = last;
    uint64_t end = last == UINT64_MAX ? last : last + 1;
    m_searchCurrent = first + (end - first) / 2;
    m_searchWindow = 0;
    m_probes = 0;
    return 1;
}

void HeadersTask::SetStatusTexts(uint64_t toFetch, bool search)
{
    const char* server = m_serverName.c_str();
    const char* folder = m_folderName.c_str();
    uint32_t kind = m_kind > RK_AllHeaders ? RK_NewHeaders : m_kind;
    std::string textA;
    switch (kind) {
    case RK_SampleCount:
    case RK_NewestCount:
        textA = FormatMsg(kMsgSample, (unsigned long long)m_groupCount, server, folder);
        break;
    case RK_SampleDays:
        textA = FormatMsg(kMsgSince, DateText(m_dateLimit).c_str(), server, folder);
        break;
    case RK_AllHeaders:
        textA = FormatMsg(toFetch == 1 ? kMsgAllOne : kMsgAllMany, server, folder);
        break;
    default:
        if (m_dateLimit != 0)
            textA = FormatMsg(kMsgSince, DateText(m_dateLimit).c_str(), server, folder);
        else
            textA = FormatMsg(toFetch == 1 ? kMsgNewOne : kMsgNewMany, server, folder);
        break;
    }
    std::string textB = FormatMsg(kMsgNumbers, server, folder);
    m_stream->SetProgressTexts(textA, textB, toFetch, m_groupCount, m_numbersPassWanted && !search);
}

std::string HeadersTask::ProbeCommand() const
{
    if (m_searchWindow == 0)
        return Format("XHDR DATE %" PRIu64, m_searchCurrent);
    // The window stays inside the open range (and never wraps).
    uint64_t low = m_searchCurrent - m_searchLow > m_searchWindow ? m_searchCurrent - m_searchWindow : m_searchLow;
    uint64_t high =
        m_searchHigh - m_searchCurrent > m_searchWindow ? m_searchCurrent + m_searchWindow : m_searchHigh;
    return Format("XHDR DATE %" PRIu64 " %" PRIu64, low, high);
}

bool HeadersTask::BinSearchStep()
{
    int32_t found = m_stream->GetProbeDate();
    uint64_t actual = m_stream->GetProbeNumber();
    ++m_probes;
    LogDetail(Format("BinSearch cur=%" PRIu64 " +/- %" PRIu64 " actual=%" PRIu64 " want=%s found=%s %s",
                     m_searchCurrent, m_searchWindow, actual, DateText(m_dateLimit).c_str(), DateText(found).c_str(),
                     found < m_dateLimit ? "below" : "above"));
    uint64_t resultLow = m_searchLow;
    bool done = false;
    if (found == 0) {
        if (m_searchWindow != 0) {
            done = true;
        } else {
            int32_t gap = GetParamInt(PRM_Online_MaxBinSearchGap);
            m_searchWindow = gap > 0 ? uint64_t(gap) : 0;
            done = m_searchWindow == 0 || m_searchWindow >= HalfRange(m_searchLow, m_searchHigh);
        }
    } else {
        if (actual < m_searchLow || actual > m_searchHigh) {
            // A number outside the open range cannot narrow it: the search ends with
            // what it has.
            done = true;
        } else if (found == m_dateLimit) {
            resultLow = actual;
            done = true;
        } else if (found < m_dateLimit) {
            m_searchLow = actual;
            resultLow = actual;
        } else {
            m_searchHigh = actual;
        }
        if (!done) {
            int32_t minimum = GetParamInt(PRM_Online_MinBinSearchCount);
            if (m_searchHigh - m_searchLow <= uint64_t(minimum < 0 ? 0 : minimum)) {
                done = true;
            } else {
                m_searchCurrent = m_searchLow + HalfRange(m_searchLow, m_searchHigh);
                m_searchWindow = 0;
            }
        }
    }
    if (!done && m_probes >= kMaxProbes)
        done = true;
    if (done) {
        EndSearch(resultLow);
        return true;
    }
    LogDetail(Format("BinSearch next low=%" PRIu64 " cur=%" PRIu64 " +/- %" PRIu64 " high=%" PRIu64
                     " range=%" PRIu64,
                     m_searchLow, m_searchCurrent, m_searchWindow, m_searchHigh, m_searchHigh - m_searchLow + 1));
    return false;
}

void HeadersTask::EndSearch(uint64_t resultLow)
{
    uint64_t newCount = m_last - resultLow + 1;
    LogDetail(Format("BinSearch done low=%" PRIu64 " high=%" PRIu64 " total=%" PRIu64 " new=%" PRIu64, resultLow,
                     m_last, m_last - m_first + 1, newCount));
    m_buffer->SetRetrieveRange(resultLow, m_last);
    int32_t dateLimit = 0;
    m_buffer->GetRange(m_walkMost, dateLimit);
    m_searchDone = true;
    std::string text = FormatMsg(newCount == 1 ? kMsgFoundOne : kMsgFoundMany, DateText(m_dateLimit).c_str(),
                                 m_serverName.c_str(), m_folderName.c_str());
    m_stream->SetProgressText(text, newCount, m_numbersPassWanted);
}

std::string HeadersTask::BuildCommand(bool listgroupAllowed, bool compressionOn)
{
    m_lastWasListgroup = false;
    if (m_mode == HeadersTaskStream::kNumbers && listgroupAllowed && (!compressionOn || !m_xhdrForCompressed) &&
        (!m_recordGaps || !m_listgroupBusted)) {
        m_lastWasListgroup = true;
        return Format("LISTGROUP %.400s", m_groupName.c_str());
    }
    uint64_t first = m_first, last = m_last;
    if (m_mode == HeadersTaskStream::kOverview) {
        if (!m_helperTried) {
            // A second connection is asked for now: it connects while the server
            // builds the first reply.
            m_helperTried = true;
            m_helperWanted = true;
            Notify();
        }
        // The next chunk of the wanted ranges; the pass ends before none is left.
        if (!TakeMainChunk(first, last))
            m_buffer->GetChunkRange(first, last);
        m_inFlight.push_back({first, last});
    } else if (m_mode != HeadersTaskStream::kNumbers) {
        m_buffer->GetChunkRange(first, last);
    }
    uint32_t mode = m_mode < 8 ? m_mode : HeadersTaskStream::kOverview;
    char text[128];
    std::snprintf(text, sizeof text, kRangeCommands[mode], first, last);
    return text;
}

std::string HeadersTask::FirstCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn)
{
    // A new connection (or a retry, whose buffer resumed after the last number) starts
    // the chunks again.
    ResetChunks();
    if (m_mode == HeadersTaskStream::kNumbers && !m_numbersPassWanted)
        EnterFetchMode(xhdrOnly);
    return BuildCommand(listgroupAllowed, compressionOn);
}

std::string HeadersTask::RetryCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn)
{
    ResetChunks();
    if (m_mode == HeadersTaskStream::kOverview && xhdrOnly)
        EnterFetchMode(true);
    return BuildCommand(listgroupAllowed, compressionOn);
}

std::string HeadersTask::NextCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn)
{
    if (m_mode == HeadersTaskStream::kNumbers) {
        ResetChunks();
        EnterFetchMode(xhdrOnly);
    } else if (m_mode == HeadersTaskStream::kOverview) {
        // The chunk cursor moves on by itself.
    } else if (!m_stream->AdvanceChunk() && m_mode < kLastXhdrMode) {
        // Each field over all ranges, then the next field from the first range.
        ++m_mode;
    }
    return BuildCommand(listgroupAllowed, compressionOn);
}

void HeadersTask::EnterFetchMode(bool xhdrOnly)
{
    if (xhdrOnly) {
        m_mode = kFirstXhdrMode;
        m_buffer->StartXhdrSpool();
    } else {
        m_mode = HeadersTaskStream::kOverview;
    }
}

bool HeadersTask::IsPassComplete()
{
    if (m_mode == HeadersTaskStream::kNumbers)
        return !m_stream->EndNumbers();
    if (m_mode == HeadersTaskStream::kOverview)
        return m_inFlight.empty() && m_order.empty() && !PrepareChunk();
    if (m_mode == kLastXhdrMode)
        return !m_stream->HasMoreChunks();
    return false;
}

// ---- overview chunks

void HeadersTask::SetChunkSizesForTest(uint64_t first, uint64_t most, uint64_t bytes)
{
    g_firstChunk = std::max<uint64_t>(1, first);
    g_mostChunk = std::max(g_firstChunk, most);
    g_chunkBytes = std::max<uint64_t>(1, bytes);
}

uint64_t HeadersTask::WithinChunkBytes(uint64_t size) const
{
    if (m_replyLines == 0)
        return size;
    const uint64_t bytesPerLine = std::max<uint64_t>(1, m_replyBytes / m_replyLines);
    return std::max(LeastChunk(), std::min(size, g_chunkBytes / bytesPerLine));
}

void HeadersTask::ResetChunks()
{
    m_inFlight.clear();
    m_hasPrepared = false;
    m_cursorSet = false;
    m_rangeDone = false;
    m_chunkSize = WithinChunkBytes(g_firstChunk);
    m_pipelining = false;
    StopSharing();
    m_helperTried = false;
}

bool HeadersTask::PrepareChunk()
{
    if (m_hasPrepared)
        return true;
    for (;;) {
        uint64_t first = m_first, last = m_last;
        m_buffer->GetChunkRange(first, last);
        if (!m_cursorSet) {
            m_cursorSet = true;
            m_cursor = first;
            m_rangeDone = first > last;
        }
        if (!m_rangeDone) {
            if (BoundWalk())
                return false;
            // Never past the range's end, and never wrapping at the top of the numbers.
            uint64_t high = last - m_cursor < m_chunkSize ? last : m_cursor + m_chunkSize - 1;
            m_prepared = {m_cursor, high};
            m_hasPrepared = true;
            if (high == last)
                m_rangeDone = true;
            else
                m_cursor = high + 1;
            return true;
        }
        // The current range is asked for: on to the next (its lines count on), once
        // every chunk of this one is in.
        if (m_sharing && !m_order.empty())
            return false;
        if (!m_stream->HasMoreChunks() || BoundWalk())
            return false;
        m_buffer->AdvanceChunk();
        m_cursorSet = false;
    }
}

void HeadersTask::CountChunk(uint64_t low, uint64_t high)
{
    const uint64_t taken = m_stream->GetOverviewTaken();
    if (taken == m_takenAtChunk) {
        const uint64_t span = high >= low ? high - low + 1 : 0;
        m_emptyRun = UINT64_MAX - m_emptyRun < span ? UINT64_MAX : m_emptyRun + span;
    } else {
        m_emptyRun = 0;
    }
    m_takenAtChunk = taken;
}

bool HeadersTask::BoundWalk()
{
    if (m_walkEnded)
        return true;
    // A server's count of a group's articles is never below the number it holds
    // (RFC 3977, 6.1.1), and the buffer's count to fetch is no more than that or the
    // folder's limit: more headers than that never come. A range of numbers announced
    // far past what the group holds (2^63 of them) would otherwise be walked chunk by
    // chunk for ever: a long run of empty chunks ends it too.
    const uint64_t taken = m_stream->GetOverviewTaken() - m_takenAtPass;
    const bool allTaken = m_walkMost != 0 && taken >= m_walkMost;
    if (!allTaken && m_emptyRun < kEmptyRunNumbers)
        return false;
    m_walkEnded = true;
    auto n = [](uint64_t v) { return std::to_string(v); };
    const std::string next = n(m_cursorSet ? m_cursor : m_first);
    if (allTaken)
        Log(kLogError, FormatMsg(kMsgWalkAllTaken, m_serverName.c_str(), m_groupName.c_str(), n(m_groupCount).c_str(),
                                 n(m_first).c_str(), n(m_last).c_str(), n(taken).c_str(), next.c_str()));
    else
        Log(kLogError, FormatMsg(kMsgWalkEmptyRun, m_serverName.c_str(), m_groupName.c_str(), n(m_groupCount).c_str(),
                                 n(m_first).c_str(), n(m_last).c_str(), n(m_emptyRun).c_str(), next.c_str()));
    return true;
}

bool HeadersTask::TakeMainChunk(uint64_t& low, uint64_t& high)
{
    // A chunk given back by the second connection comes first.
    auto returned = std::find_if(m_order.begin(), m_order.end(),
                                 [](const SharedChunk& chunk) { return chunk.owner == kOwnerNone; });
    if (m_sharing && returned != m_order.end()) {
        returned->owner = kOwnerMain;
        low = returned->low;
        high = returned->high;
        return true;
    }
    if (!PrepareChunk())
        return false;
    m_hasPrepared = false;
    low = m_prepared.low;
    high = m_prepared.high;
    if (m_sharing)
        m_order.push_back({low, high, kOwnerMain, false, std::string()});
    return true;
}

std::string HeadersTask::AheadCommand(bool compressed)
{
    if (m_mode != HeadersTaskStream::kOverview || m_inFlight.empty())
        return std::string();
    // The server takes overview commands: further ones may go ahead.
    m_pipelining = true;
    // Compressed data end where the inflated text does: no bytes behind them can be
    // handed back, so each command waits for the reply before it.
    uint64_t low = 0, high = 0;
    if (compressed || m_inFlight.size() >= kCommandsOut || SendsOneCommandAtATime() || !TakeMainChunk(low, high))
        return std::string();
    m_inFlight.push_back({low, high});
    char text[128];
    std::snprintf(text, sizeof text, kRangeCommands[HeadersTaskStream::kOverview], low, high);
    return text;
}

void HeadersTask::EndChunk()
{
    if (m_mode != HeadersTaskStream::kOverview)
        return;
    ChunkRange done{0, 0};
    bool had = !m_inFlight.empty();
    if (had) {
        done = m_inFlight.front();
        m_inFlight.pop_front();
    }
    const bool dropped = m_droppingReply;
    m_droppingReply = false;
    if (!dropped) {
        m_replyLines += m_stream->GetLineCount();
        m_replyBytes += m_stream->GetPhaseBytes();
        m_stream->CountPhaseLines();
        if (had)
            CountChunk(done.low, done.high);
    }
    if (!m_sharing || !had)
        return;
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        if (it->owner == kOwnerMain && it->low == done.low && it->high == done.high) {
            if (dropped)
                it->owner = kOwnerNone;
            else
                m_order.erase(it);
            break;
        }
    }
    // The helper's replies that waited for this one.
    FlushHelperChunks();
    // Chunks grow while two connections share them: each reply is built while the
    // other connection's is received.
    m_chunkSize = WithinChunkBytes(std::min(g_mostChunk, m_chunkSize * 2));
}

void HeadersTask::SendOneCommandAtATime()
{
    if (!m_servers.empty())
        m_oneAtATime.insert(m_servers.front());
}

bool HeadersTask::SendsOneCommandAtATime() const
{
    return !m_servers.empty() && m_oneAtATime.count(m_servers.front()) != 0;
}

void HeadersTask::ReplyAwaited() { m_awaitedAt = MonotonicUs(); }

void HeadersTask::ReplyArrived()
{
    int64_t waited = MonotonicUs() - m_awaitedAt;
    if (waited <= kReplyReadyUs)
        m_chunkSize = WithinChunkBytes(std::min(g_mostChunk, m_chunkSize * 2));
    else if (waited >= kReplyLateUs)
        m_chunkSize = std::max(LeastChunk(), m_chunkSize / 2);
}
