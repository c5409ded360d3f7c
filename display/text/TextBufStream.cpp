#include "display/text/TextBufStream.h"

#include <algorithm>
#include <cstring>

// ---- input ----

ITextBufStreamBuf::ITextBufStreamBuf(TextBuf& buffer, TextPos from, TextPos to)
    : TextBufStreamBuf(buffer), m_next(std::max<int32_t>(from, 0)), m_end(std::min<int32_t>(to, buffer.GetLength()))
{
    char* transfer = m_area + kPutBack;
    setg(transfer, transfer, transfer);
}

ITextBufStreamBuf::int_type ITextBufStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    char* transfer = m_area + kPutBack;
    // Keep the last bytes read as put-back room.
    int keep = static_cast<int>(std::min<std::ptrdiff_t>(kPutBack, gptr() - eback()));
    std::memmove(transfer - keep, gptr() - keep, keep);
    int32_t got = 0;
    if (m_next < m_end)
        got = m_buffer.Read(transfer, std::min<int32_t>(kTransfer, m_end - m_next), m_next);
    if (got <= 0) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    setg(transfer - keep, transfer, transfer + got);
    return traits_type::to_int_type(*gptr());
}

ITextBufStreamBuf::int_type ITextBufStreamBuf::pbackfail(int_type c)
{
    if (gptr() == eback())
        return traits_type::eof();
    gbump(-1);
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *gptr() = traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

// ---- output ----

OTextBufStreamBuf::OTextBufStreamBuf(TextBuf& buffer) : TextBufStreamBuf(buffer)
{
    m_buffer.Clear();
    setp(m_area + kPutBack, m_area + kPutBack + kTransfer);
}

OTextBufStreamBuf::~OTextBufStreamBuf()
{
    try {
        sync();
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
            setp(nullptr, nullptr);
            throw;
        }
        m_flushed += n;
    }
    setp(m_area + kPutBack, m_area + kPutBack + kTransfer);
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
