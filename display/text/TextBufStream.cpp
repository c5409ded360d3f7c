/*
 * Moves text between a TextBuf and the standard streams in blocks. Reading copies the next stretch
 * of the range through Fill, with m_next as the place reached. Writing gathers bytes in m_area
 * until sync appends them, and larger writes go straight to the buffer after a sync, so the text
 * keeps its order.
 */
#include "display/text/TextBufStream.h"

#include <algorithm>
#include <cstring>

// ---- input ----

ITextBufStreamBuf::ITextBufStreamBuf(TextBuf& buffer, TextPos from, TextPos to)
    : PutBackStreamBuf(kTransfer), m_buffer(buffer), m_next(std::max<int32_t>(from, 0)),
      m_end(std::min<int32_t>(to, buffer.GetLength()))
{
}

size_t ITextBufStreamBuf::Fill(char* out, size_t n)
{
    if (m_next >= m_end)
        return 0;
    // The request is cut at the range's end: with m_next 1000 and m_end 1200, asking for 512 reads
    // 200.
    int32_t got = m_buffer.Read(out, std::min<int32_t>(static_cast<int32_t>(n), m_end - m_next), m_next);
    return got > 0 ? size_t(got) : 0;
}

bool ITextBufStreamBuf::MoveTo(uint64_t target)
{
    // Targets are offsets in the whole buffer, not in the range. The end itself is accepted; Fill
    // then returns 0.
    if (target > static_cast<uint64_t>(int32_t(m_end)))
        return false;
    m_next = static_cast<int32_t>(target);
    return true;
}

// ---- output ----

OTextBufStreamBuf::OTextBufStreamBuf(TextBuf& buffer) : m_buffer(buffer)
{
    m_buffer.Clear();
    setp(m_area, m_area + kTransfer);
}

OTextBufStreamBuf::~OTextBufStreamBuf()
{
    try {
        sync();
        // Must follow sync, or the line break would land before the waiting bytes.
        m_buffer.EnsureFinalNewline();
    } catch (...) {
        // A destructor cannot report it; the bytes waiting are lost, as for any
        // failed append.
    }
}

int OTextBufStreamBuf::sync()
{
    int32_t n = static_cast<int32_t>(pptr() - pbase());
    if (n > 0) {
        try {
            m_buffer.Append(pbase(), n);
        } catch (...) {
            // Drops the waiting bytes, so the destructor's sync finds none and does not append
            // them again.
            setp(nullptr, nullptr);
            throw;
        }
        m_flushed += n;
    }
    setp(m_area, m_area + kTransfer);
    return 0;
}

OTextBufStreamBuf::int_type OTextBufStreamBuf::overflow(int_type c)
{
    sync();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize OTextBufStreamBuf::xsputn(const char* bytes, std::streamsize n)
{
    if (pptr() != pbase())
        sync();
    if (n > 0) {
        m_buffer.Append(bytes, static_cast<int32_t>(n));
        m_flushed += static_cast<int32_t>(n);
    }
    return n;
}

OTextBufStreamBuf::pos_type OTextBufStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode which)
{
    // Only a position query is answered: 512 bytes flushed and 10 waiting give 522.
    if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out))
        return pos_type(off_type(m_flushed + (pptr() - pbase())));
    return pos_type(off_type(-1));
}

OTextBufStreamBuf::pos_type OTextBufStreamBuf::seekpos(pos_type, std::ios_base::openmode)
{
    return pos_type(off_type(-1));
}

// ---- streams ----

ITextBufStream::ITextBufStream(TextBuf& buffer)
    : std::istream(nullptr), m_buf(std::make_unique<ITextBufStreamBuf>(buffer, 0, buffer.EndPos()))
{
    // The base is built before m_buf exists, so it starts with null and badbit; setting the buffer
    // here clears that.
    rdbuf(m_buf.get());
}

ITextBufStream::ITextBufStream(TextBuf& buffer, TextPos from, TextPos to)
    : std::istream(nullptr), m_buf(std::make_unique<ITextBufStreamBuf>(buffer, from, to))
{
    rdbuf(m_buf.get());
}

OTextBufStream::OTextBufStream(TextBuf& buffer)
    : std::ostream(nullptr), m_buf(std::make_unique<OTextBufStreamBuf>(buffer))
{
    rdbuf(m_buf.get());
}

OTextBufStream::~OTextBufStream()
{
    rdbuf(nullptr);
    m_buf.reset();
}
