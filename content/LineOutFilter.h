// An output stream buffer that cuts what is written into it into lines and hands each
// complete line to the handler a subclass supplies. Producers write to an ordinary
// std::ostream over it; the subclass sees one line at a time, in place in the buffer,
// with its length and whether it ended in a line feed (the line feed, and a CR before
// it, are part of the line).
//
// A subclass may switch to raw mode from inside its line handler: the bytes after that
// line, including the rest of the same write, go to OnRawData unsplit. Raw mode is
// checked before every piece of pending data is handled.
//
// The buffer is fixed: a put area of kPutArea bytes plus one byte for the NUL that a
// handed-over line gets. A line that fills the whole put area without a line feed is
// handed over without one, cut before its last blank or tab when it holds one (the
// blank starts the next line), else whole.
//
// A handler that throws leaves the filter closed: the put area is gone and every later
// write fails (the stream's badbit), so nothing is handed over twice or half.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <streambuf>

class LineOutFilter : public std::streambuf {
public:
    static constexpr int32_t kPutArea = 32768;

    LineOutFilter();
    ~LineOutFilter() override;
    LineOutFilter(const LineOutFilter&) = delete;
    LineOutFilter& operator=(const LineOutFilter&) = delete;

    // Writes the bytes and hands every complete line over at once.
    void WriteAndFlush(const char* bytes, std::streamsize length);
    // Drops the pending bytes and leaves raw mode (a filter reused for a new input).
    void Clear();
    // Bytes handed to the line handler or consumed in raw mode so far.
    int64_t Emitted() const { return m_emitted; }
    bool IsClosed() const { return m_closed; }

protected:
    // One line, NUL-terminated at text[length] for the duration of the call.
    virtual void OnLine(char* text, int32_t length, bool endedInLf) = 0;
    // Raw bytes; returns how many were consumed (the rest stays pending). The default
    // takes everything.
    virtual int32_t OnRawData(const char* bytes, int32_t length);

    bool IsRaw() const { return m_raw; }
    void SetRaw(bool raw) { m_raw = raw; }

    // Hands over the complete lines (and raw bytes) pending in the put area.
    void FlushLines();

    int_type overflow(int_type c) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int sync() override;

private:
    void EmitLine(char* text, int32_t length, bool endedInLf);
    void Close();

    bool m_raw = false;
    bool m_closed = false;
    std::unique_ptr<char[]> m_buffer;
    int64_t m_emitted = 0;
};
