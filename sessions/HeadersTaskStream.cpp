#include "sessions/HeadersTaskStream.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "content/Rfc822Date.h"
#include "sessions/HeadersSink.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskServices.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr XErrorCode kInitFailed = 0x0276032E;
constexpr XErrorCode kInflateFailed = 0x02760371;
// The task's status line: status display, log window and task monitor.
constexpr uint32_t kStatusLevel = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;
// "Dropped a line of %llu characters from the server (more than %u)."
constexpr uint32_t kMsgLineDropped = 13882;

// The status text: a format of the pass total as one unsigned 64-bit number. The
// texts come from the program's string table; "%I64u" is its spelling of the number.
std::string FormatTotal(const std::string& format, uint64_t total)
{
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format.compare(i, 5, "%I64u") == 0) {
                text += std::to_string(total);
                i += 4;
                continue;
            }
            if (format.compare(i, 4, "%llu") == 0 || format.compare(i, 3, "%lu") == 0) {
                text += std::to_string(total);
                i += format[i + 1] == 'l' && format[i + 2] == 'l' ? 3 : 2;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

}  // namespace

class HeadersTaskStream::ChannelStatus : public HeadersStatus {
public:
    explicit ChannelStatus(TaskChannel* channel) : m_channel(channel) {}
    void Log(uint32_t level, const std::string& text) override { m_channel->Log(level, text); }
    void SetProgress(int percentage) override
    {
        if (TaskBase* task = m_channel->GetTask())
            task->SetProgress(percentage);
    }

private:
    TaskChannel* m_channel;
};

HeadersTaskStream::HeadersTaskStream(HeadersSink* sink) : TaskStream(false), m_sink(sink)
{
    // An overview reply runs to tens of megabytes: read in the socket's 4 KiB it costs
    // a read a few lines.
    ReceiveInOwnRoom(kRoomSize);
    // The reply to the next command may follow the end of the data at once.
    KeepTail(true);
    ClearPasses();
}

HeadersTaskStream::~HeadersTaskStream() { EndInflate(); }

void HeadersTaskStream::EndInflate()
{
    if (m_inflating) {
        m_inflating = false;
        inflateEnd(&m_zstream);
    }
}

void HeadersTaskStream::ClearPasses()
{
    m_mode = kNumbers;
    m_lineBase = 0;
}

void HeadersTaskStream::SetChannel(TaskChannel* channel)
{
    m_channelStatus = channel ? std::make_unique<ChannelStatus>(channel) : nullptr;
    m_status = m_channelStatus.get();
}

void HeadersTaskStream::ForgetLine()
{
    m_accumulating = false;
    m_dropping = false;
    m_droppedLength = 0;
    m_accumulator.Clear();
}

void HeadersTaskStream::BeginData(uint32_t mode, bool compressed)
{
    EndInflate();
    Reset();
    // A line cut off by the end of the previous phase must not be glued to the first
    // line of this one.
    ForgetLine();
    m_mode = mode;
    m_phaseBytes = 0;
    m_probeDate = 0;
    m_probeNumber = 0;
    m_probeSeen = false;
    m_chunkSet = false;
    m_chunkAhead = false;
    m_chunkDropped = false;
    m_outOfTurn = false;
    if (!compressed)
        return;
    if (!m_output)
        m_output = std::make_unique<char[]>(kOutputSize);
    m_zstream = z_stream{};
    m_zstream.zalloc = Z_NULL;
    m_zstream.zfree = Z_NULL;
    m_zstream.opaque = Z_NULL;
    m_zstream.next_in = Z_NULL;
    m_zstream.avail_in = 0;
    int result = inflateInit(&m_zstream);
    if (result != Z_OK) {
        char text[64];
        std::snprintf(text, sizeof text, "Function inflateInit() failed: %d", result);
        throw XError(kInitFailed, -1, text);
    }
    m_inflating = true;
}

void HeadersTaskStream::SetProgressTexts(const std::string& textA, const std::string& textB, uint64_t toFetch,
                                         uint64_t groupCount, bool alternate)
{
    m_textA = textA;
    m_textB = textB;
    m_groupCount = groupCount;
    m_lastPercentage = 200;
    m_lineBase = 0;
    SetProgressTotal(alternate, toFetch);
}

void HeadersTaskStream::SetProgressText(const std::string& textA, uint64_t toFetch, bool alternate)
{
    m_textA = textA;
    SetProgressTotal(alternate, toFetch);
}

void HeadersTaskStream::SetProgressTotal(bool alternate, uint64_t number)
{
    m_passTotal = number > 1 ? number : 1;
    m_statusText = FormatTotal(alternate ? m_textB : m_textA, m_passTotal);
    UpdateProgress(false);
}

bool HeadersTaskStream::HasMoreChunks() { return m_sink->HasMoreChunks(); }

bool HeadersTaskStream::AdvanceChunk()
{
    if (m_sink->AdvanceChunk()) {
        m_lineBase += GetLineCount();
        return true;
    }
    m_lineBase = 0;
    return false;
}

void HeadersTaskStream::SetChunkRange(uint64_t low, uint64_t high)
{
    m_chunkSet = true;
    m_chunkLow = low;
    m_chunkHigh = high;
}

void HeadersTaskStream::FeedHeld(std::string& data, uint64_t low, uint64_t high)
{
    BeginData(kOverview, false);
    SetChunkRange(low, high);
    m_chunkAhead = true;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\0', at);
        if (end == std::string::npos)
            end = data.size();
        FeedLine(&data[at], uint32_t(end - at));
        at = end + 1;
    }
}

bool HeadersTaskStream::EndNumbers()
{
    uint64_t toFetch = m_sink->EndNumbers();
    SetProgressTotal(false, toFetch);
    return toFetch != 0;
}

void HeadersTaskStream::UpdateProgress(bool quiet)
{
    uint64_t done = uint64_t(uint32_t(GetLineCount() + m_lineBase));
    uint64_t total;
    if (m_mode == kOverview) {
        total = m_passTotal;
    } else if (m_mode == kNumbers) {
        total = m_groupCount;
    } else {
        // The six XHDR passes share one bar, each filling a sixth.
        total = m_passTotal * 6;
        if (m_mode >= kSubject)
            done += m_passTotal * (m_mode - kSubject);
    }
    int32_t percentage = 0;
    if (done != 0 && total != 0)
        percentage = int32_t((done * 100 + total / 2) / total);
    if (!quiet && m_status)
        m_status->Log(kStatusLevel, m_statusText);
    if (percentage != m_lastPercentage) {
        m_lastPercentage = percentage;
        if (m_status)
            m_status->SetProgress(percentage);
    }
}

bool HeadersTaskStream::NextChunk(const char*& data, size_t& length, const char*& chunk, size_t& chunkLength)
{
    if (!m_inflating)
        return TaskStream::NextChunk(data, length, chunk, chunkLength);
    // A block is at most what one receive gives; zlib counts in 32 bits.
    uInt before = length > UINT32_MAX ? UINT32_MAX : uInt(length);
    m_zstream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_zstream.avail_in = before;
    m_zstream.next_out = reinterpret_cast<Bytef*>(m_output.get());
    m_zstream.avail_out = kOutputSize;
    int result = inflate(&m_zstream, Z_NO_FLUSH);
    size_t taken = before - m_zstream.avail_in;
    data += taken;
    length -= taken;
    chunk = m_output.get();
    chunkLength = kOutputSize - m_zstream.avail_out;
    if (StartLog::IsDataLogOpen()) {
        char marker[96];
        std::snprintf(marker, sizeof marker, "BEGIN inflate result=%d srcin=%u srcout=%u dst=%u", result,
                      unsigned(before), unsigned(m_zstream.avail_in), unsigned(chunkLength));
        StartLog::WriteMarker(marker);
        StartLog::WriteBytes(chunk, chunkLength);
        StartLog::WriteMarker("END inflate");
    }
    int32_t msgId = 0;
    if (result == Z_NEED_DICT || result == Z_STREAM_ERROR)
        msgId = kMsgNeedDict;
    else if (result == Z_DATA_ERROR)
        msgId = kMsgDataError;
    else if (result == Z_MEM_ERROR)
        msgId = kMsgMemError;
    if (msgId != 0)
        throw XError(kInflateFailed, msgId, FormatMsg(uint32_t(msgId), result));
    return result != Z_STREAM_END;
}

void HeadersTaskStream::OnLine(const char* text, bool complete, bool, char)
{
    if (m_mode != kNumbers && m_mode != kProbe)
        BlankControls(const_cast<char*>(text), GetLineLength());
    m_phaseBytes += GetLineLength() + (complete ? 2u : 0u);
    if (!complete)
        m_accumulating = true;
    if (m_accumulating) {
        uint32_t length = GetLineLength();
        if (!m_dropping && uint64_t(m_accumulator.GetLength()) + length > kMaxLine) {
            m_dropping = true;
            m_droppedLength = m_accumulator.GetLength();
            m_accumulator.Release();
        }
        if (m_dropping)
            m_droppedLength += length;
        else
            m_accumulator.Append(text, length);
    }
    if (complete) {
        if (m_dropping) {
            if (m_status)
                m_status->Log(TLF_LOGWIN, FormatMsg(kMsgLineDropped, static_cast<unsigned long long>(m_droppedLength),
                                                   unsigned(kMaxLine)));
        } else if (m_accumulating) {
            m_accumulator.Append("", 1);
            HandLine(m_accumulator.GetData());
        } else {
            // Handlers may change the text in place; the piece lies in the stream's
            // own line buffer.
            HandLine(const_cast<char*>(text));
        }
        if (m_accumulating)
            ForgetLine();
    }
    if (m_mode != kProbe)
        UpdateProgress(true);
}

void HeadersTaskStream::BlankControls(char* text, uint32_t length)
{
    // A NUL would end the line early and drop every later field of the article, and
    // other control characters have no place in a header field: each becomes a blank,
    // so no field moves. TAB separates the fields and stays.
    auto blank = [](char& c) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            c = ' ';
    };
    uint32_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time: every line passes here, and almost none holds a
    // control character. The last sixteen of a line close it, over characters seen
    // already (a blank stays one).
    const __m128i highestControl = _mm_set1_epi8(0x1F), tab = _mm_set1_epi8('\t'), del = _mm_set1_epi8(0x7F);
    auto block = [&](uint32_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, highestControl), v);
        const __m128i bad = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(v, tab), control), _mm_cmpeq_epi8(v, del));
        if (_mm_movemask_epi8(bad) != 0)
            for (uint32_t k = at; k < at + 16; ++k)
                blank(text[k]);
    };
    i = ForEachSixteen(length, block);
#endif
    for (; i < length; ++i)
        blank(text[i]);
}

void HeadersTaskStream::HandLine(char* text)
{
    switch (m_mode) {
    case kNumbers:
        m_sink->AddNumberLine(text);
        break;
    case kOverview:
        if (m_chunkSet) {
            // The number leads the line; one that is none is the sink's to drop.
            const uint64_t number = LeadingNumber(text);
            if (number != 0 && (number < m_chunkLow || number > m_chunkHigh)) {
                if (m_chunkAhead && number > m_chunkHigh)
                    m_outOfTurn = true;
                break;
            }
        }
        if (m_chunkDropped)
            break;
        ++m_overviewTaken;
        m_sink->AddOverviewLine(text);
        break;
    case kSubject:
    case kFrom:
    case kLines:
    case kDate:
    case kMessageId:
        m_sink->AddXhdrField(m_mode - kSubject, text);
        break;
    case kReferences:
        m_sink->AddXhdrReferences(text);
        break;
    case kProbe:
        OnProbeLine(text);
        break;
    default:
        break;
    }
}

void HeadersTaskStream::OnProbeLine(char* text)
{
    if (m_probeSeen || m_probeDate != 0)
        return;
    char* blank = std::strchr(text, ' ');
    if (!blank)
        return;
    *blank = '\0';
    m_probeSeen = true;
    m_probeNumber = std::strtoull(text, nullptr, 10);
    bool noDate = false;
    AbsDate date = ParseRfc822(blank + 1, &noDate);
    // A value that is no date counts as a reply without lines: the search must not
    // take "now" for the article's date.
    if (!noDate)
        m_probeDate = date.ToTimeT();
}

bool HeadersTaskStream::IsEndLine(const char* text, bool complete, bool continued)
{
    if (m_mode != kOverview || !complete || continued)
        return false;
    return IsOverviewEndLine(text);
}

uint64_t HeadersTaskStream::LeadingNumber(const char* text)
{
    uint64_t number = 0;
    while (*text >= '0' && *text <= '9' && number <= UINT64_MAX / 10 - 1)
        number = number * 10 + uint64_t(*text++ - '0');
    return number;
}

bool HeadersTaskStream::IsOverviewEndLine(const char* text)
{
    // One or more digits, a blank and exactly one more character.
    const char* p = text;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p != text && p[0] == ' ' && p[1] != '\0' && p[2] == '\0';
}
