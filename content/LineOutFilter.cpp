#include "content/LineOutFilter.h"

#include <cstring>

LineOutFilter::LineOutFilter() : m_buffer(new char[size_t(kPutArea) + 1])
{
    setp(m_buffer.get(), m_buffer.get() + kPutArea);
}

LineOutFilter::~LineOutFilter() = default;

int32_t LineOutFilter::OnRawData(const char*, int32_t length) { return length; }

void LineOutFilter::WriteAndFlush(const char* bytes, std::streamsize length)
{
    sputn(bytes, length);
    FlushLines();
}

void LineOutFilter::Clear()
{
    m_raw = false;
    if (!m_closed)
        setp(m_buffer.get(), m_buffer.get() + kPutArea);
}

void LineOutFilter::Close()
{
    m_closed = true;
    setp(nullptr, nullptr);
}

void LineOutFilter::EmitLine(char* text, int32_t length, bool endedInLf)
{
    // The line is handed over in place: the byte after it is borrowed for the NUL (for
    // a line that fills the put area that is the buffer's spare last byte).
    const char saved = text[length];
    text[length] = '\0';
    try {
        OnLine(text, length, endedInLf);
    } catch (...) {
        text[length] = saved;
        throw;
    }
    m_emitted += length;
    text[length] = saved;
}

void LineOutFilter::FlushLines()
{
    if (m_closed)
        return;
    char* const base = m_buffer.get();
    char* const end = pptr();
    if (end - base < 1)
        return;
    char* p = base;
    try {
        for (;;) {
            if (m_raw) {
                int32_t used = OnRawData(p, int32_t(end - p));
                if (used < 0)
                    used = 0;
                if (used > end - p)
                    used = int32_t(end - p);
                m_emitted += used;
                p += used;
                if (m_raw)
                    break;
            }
            while (!m_raw && p < end) {
                char* lf = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)));
                if (!lf)
                    break;
                EmitLine(p, int32_t(lf + 1 - p), true);
                p = lf + 1;
            }
            if (m_raw) {
                if (p < end)
                    continue;
                break;
            }
            if (end - p == kPutArea) {
                // One unterminated line fills the whole buffer: cut it before its last
                // blank or tab so that a word is not split, or hand it over whole.
                char* cut = end - 1;
                while (cut > base && *cut != ' ' && *cut != '\t')
                    --cut;
                if (cut > base) {
                    EmitLine(p, int32_t(cut - p), false);
                    p = cut;
                } else {
                    EmitLine(p, kPutArea, false);
                    p = end;
                }
            }
            break;
        }
    } catch (...) {
        Close();
        throw;
    }
    const size_t kept = size_t(end - p);
    if (kept > 0 && p != base)
        std::memmove(base, p, kept);
    setp(base, base + kPutArea);
    pbump(int(kept));
}

LineOutFilter::int_type LineOutFilter::overflow(int_type c)
{
    if (m_closed)
        return traits_type::eof();
    FlushLines();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (pptr() == epptr())
        return traits_type::eof();  // a raw consumer that takes nothing leaves it full
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

LineOutFilter::pos_type LineOutFilter::seekoff(off_type offset, std::ios_base::seekdir way,
                                               std::ios_base::openmode which)
{
    if (offset != 0 || way != std::ios_base::cur || !(which & std::ios_base::out) || m_closed)
        return pos_type(off_type(-1));
    return pos_type(off_type(m_emitted + (pptr() - pbase())));
}

LineOutFilter::pos_type LineOutFilter::seekpos(pos_type, std::ios_base::openmode)
{
    return pos_type(off_type(-1));
}

int LineOutFilter::sync()
{
    if (m_closed)
        return -1;
    FlushLines();
    char* const base = m_buffer.get();
    const int32_t rest = int32_t(pptr() - base);
    // Bytes a raw consumer left stay pending for it; only a partial line is handed on.
    if (rest > 0 && !m_raw) {
        try {
            EmitLine(base, rest, false);
        } catch (...) {
            Close();
            throw;
        }
        setp(base, base + kPutArea);
    }
    return 0;
}
