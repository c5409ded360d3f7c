#include "sessions/TaskStream.h"

#include "base/StartLog.h"
#include "settings/Params.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

bool TaskStream::OnReceive(const char* data, size_t length)
{
    uint32_t before = m_lineCount;
    bool result = true;
    for (;;) {
        const char* chunk = nullptr;
        size_t chunkLength = 0;
        bool more = NextChunk(data, length, chunk, chunkLength);
        if (chunkLength != 0 && !Consume(chunk, chunkLength, false))
            result = false;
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
    const char* end = data + length;
    for (const char* p = data; p != end; ++p) {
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
