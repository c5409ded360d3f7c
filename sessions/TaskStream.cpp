#include "sessions/TaskStream.h"

#include "base/StartLog.h"
#include "settings/Params.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TaskStream::TaskStream(bool controlLineEnds) : m_controlLineEnds(controlLineEnds)
{
    m_line[0] = '\0';
    Reset();
}

TaskStream::~TaskStream() = default;

void TaskStream::Reset()
{
    m_lineCount = 0;
    m_matcher = 1;
    m_continued = false;
    m_lineLength = 0;
}

bool TaskStream::NextChunk(const char*& data, size_t& length, const char*& chunk, size_t& chunkLength)
{
    chunk = data;
    chunkLength = length;
    data += length;
    length = 0;
    return true;
}

void TaskStream::OnLine(const char*, bool, bool, char) {}

bool TaskStream::IsEndLine(const char*, bool, bool) { return false; }

size_t TaskStream::TakeLines(const char*, size_t, bool, uint32_t&) { return 0; }

void TaskStream::ReceiveInOwnRoom(size_t size) { m_room.assign(size, '\0'); }

char* TaskStream::ReceiveRoom(size_t& size)
{
    size = m_room.size();
    return size != 0 ? m_room.data() : nullptr;
}

bool TaskStream::ReceivedInRoom(size_t length) { return OnReceive(m_room.data(), length); }

bool TaskStream::OnReceive(const char* data, size_t length)
{
    uint32_t before = m_lineCount;
    bool result = true;
    m_unusedTail = 0;
    for (;;) {
        const char* chunk = nullptr;
        size_t chunkLength = 0;
        bool more = NextChunk(data, length, chunk, chunkLength);
        if (chunkLength != 0 && !Consume(chunk, chunkLength, false)) {
            result = false;
            // What the chunk held behind the end, and what the block held behind the
            // chunk (for a stream whose chunks are the block's own bytes).
            m_unusedTail = chunkLength - m_consumed + length;
        }
        if (!more)
            result = false;
        if (!result || chunkLength == 0)
            break;
    }
    if (StartLog::IsOpen() && GetParamInt(PRM_Debugging_WinsockLog) != 0) {
        char text[40];
        std::snprintf(text, sizeof text, "TASK Lines %lu", static_cast<unsigned long>(m_lineCount - before));
        StartLog::Write(text);
    }
    return result;
}

bool TaskStream::Consume(const char* data, size_t length, bool plain)
{
    static constexpr char kPattern[3] = {'\n', '.', '\n'};
    if (plain && m_matcher == 1)
        m_matcher = 0;
    // Locals keep the hot loop in registers; they go back to the members before any
    // call out and on every exit.
    int32_t matcher = m_matcher;
    uint32_t lineLength = m_lineLength;
    const bool controlEnds = m_controlLineEnds;
    const bool takesLines = m_takesLines && !controlEnds;
    const char* end = data + length;
    m_consumed = length;
    for (const char* p = data; p != end; ++p) {
        if (takesLines && lineLength == 0 && (plain ? !m_continued : matcher == 1)) {
            m_matcher = matcher;
            m_lineLength = 0;
            uint32_t lines = 0;
            const size_t taken = TakeLines(p, size_t(end - p), !plain, lines);
            m_lineCount += lines;
            if (taken != 0) {
                p += taken;
                if (p == end)
                    break;
            }
        }
        if (matcher == 0 && !controlEnds) {
            // Inside a line: the run of ordinary characters up to the next CR or LF
            // (or until the buffer is full) is copied at once; the byte that ends
            // the run takes the per-byte path below.
            size_t span = std::min(size_t(end - p), size_t(kMaxLineChars - lineLength));
            const char* stop = static_cast<const char*>(memchr(p, '\n', span));
            if (!stop)
                stop = p + span;
            if (const char* cr = static_cast<const char*>(memchr(p, '\r', size_t(stop - p))))
                stop = cr;
            size_t n = size_t(stop - p);
            if (n > 0) {
                memcpy(m_line + lineLength, p, n);
                lineLength += uint32_t(n);
                p = stop;
                if (p == end)
                    break;
            }
        }
        char c = *p;
        if (c == '\r')
            continue;
        // The common case first: an ordinary character inside a line.
        char e = c;
        if (controlEnds && (c == '\x01' || c == '\x02' || c == '\x03'))
            e = '\n';
        for (;;) {
            if (e == kPattern[matcher]) {
                if (matcher == 0) {
                    m_line[lineLength] = '\0';
                    m_lineLength = lineLength;
                    ++m_lineCount;
                    if (EmitLine(true, c)) {
                        m_matcher = 0;
                        m_consumed = size_t(p + 1 - data);
                        return false;
                    }
                    lineLength = 0;
                    matcher = plain ? 0 : 1;
                } else if (matcher == 1) {
                    matcher = 2;  // the line-start dot is dropped
                } else {
                    // The end-of-data line: neither counted nor handed on.
                    m_matcher = matcher;
                    m_lineLength = lineLength;
                    m_consumed = size_t(p + 1 - data);
                    return false;
                }
                break;
            }
            if (matcher != 0) {
                matcher = 0;
                continue;  // the same byte again, now inside a line
            }
            if (lineLength == kMaxLineChars) {
                m_line[lineLength] = '\0';
                m_lineLength = lineLength;
                if (EmitLine(false, '\n')) {
                    m_matcher = 0;
                    m_consumed = size_t(p - data);
                    return false;
                }
                lineLength = 0;
            }
            m_line[lineLength++] = c;
            break;
        }
    }
    m_matcher = matcher;
    m_lineLength = lineLength;
    return true;
}

void TaskStream::FeedLine(const char* text, uint32_t length)
{
    ++m_lineCount;
    m_lineLength = length;
    OnLine(text, true, false, '\n');
}

bool TaskStream::EmitLine(bool complete, char terminator)
{
    bool stop = IsEndLine(m_line, complete, m_continued);
    if (!stop)
        OnLine(m_line, complete, m_continued, terminator);
    m_continued = !complete;
    return stop;
}

size_t DataEndFinder::NextLine(const char* data, size_t length, bool& lineEnded, bool& blank, bool& ended)
{
    lineEnded = blank = ended = false;
    const char* p = data;
    const char* end = data + length;
    while (p != end) {
        if (m_state == 0) {
            const char* lf = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
            if (!lf)
                return length;
            m_state = 1;
            lineEnded = true;
            return size_t(lf + 1 - data);
        }
        const char c = *p++;
        if (c == '\r')
            continue;
        if (c == '\n') {
            // An empty line, or the dot line that ends the data.
            ended = m_state == 2;
            blank = !ended;
            m_state = 1;
            lineEnded = true;
            return size_t(p - data);
        }
        m_state = m_state == 1 && c == '.' ? 2 : 0;
    }
    return length;
}

namespace taskstream {

// Inside a line, only an LF followed by a dot or a CR can begin the end-of-data
// line: the LFs met before the first such pair are counted; answers the offset just
// behind that LF, or the offset where the blocks stop (fewer than 17 bytes left).
size_t SkipOrdinaryLines(const char* data, size_t length, uint64_t& lines, bool& found, size_t& lastLineEnd)
{
    size_t at = 0;
    found = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), dot = _mm_set1_epi8('.'), cr = _mm_set1_epi8('\r');
    while (at + 17 <= length) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        const unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        const unsigned starts =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(next, dot), _mm_cmpeq_epi8(next, cr))));
        if (const unsigned both = ends & starts) {
            const unsigned i = unsigned(__builtin_ctz(both));
            lines += unsigned(__builtin_popcount(ends & ((2u << i) - 1)));
            found = true;
            lastLineEnd = at + i + 1;
            return at + i + 1;
        }
        if (ends) {
            lines += unsigned(__builtin_popcount(ends));
            lastLineEnd = at + size_t(32 - __builtin_clz(ends));
        }
        at += 16;
    }
#else
    (void)data;
    (void)length;
    (void)lines;
    (void)lastLineEnd;
#endif
    return at;
}

} // namespace taskstream

size_t DataEndFinder::Take(const char* data, size_t length, uint64_t& lines, bool& ended, size_t* lastLineEnd)
{
    size_t at = 0;
    size_t lineEnd = SIZE_MAX;
    ended = false;
    while (at < length) {
        if (m_state == 0) {
            bool found = false;
            size_t blockLineEnd = SIZE_MAX;
            const size_t n = taskstream::SkipOrdinaryLines(data + at, length - at, lines, found, blockLineEnd);
            if (blockLineEnd != SIZE_MAX)
                lineEnd = at + blockLineEnd;
            at += n;
            if (found) {
                m_state = 1;
                continue;
            }
        }
        // Byte by byte where the blocks stop, at a line start and after its dot.
        bool lineEnded = false, blank = false;
        const size_t n = NextLine(data + at, length - at, lineEnded, blank, ended);
        at += n;
        if (ended)
            break;
        if (lineEnded) {
            ++lines;
            lineEnd = at;
        }
    }
    if (lastLineEnd)
        *lastLineEnd = lineEnd;
    return at;
}
