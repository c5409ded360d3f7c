#include "store/FileArrayStream.h"

#include "base/XError.h"

#include <algorithm>
#include <climits>
#include <cstring>

// ---- input -------------------------------------------------------------------------

FileArrayIStreamBuf::FileArrayIStreamBuf(FileArray<char>& file) : m_file(file), m_size(file.GetLength())
{
    setg(m_buffer + kPutBack, m_buffer + kPutBack, m_buffer + kPutBack);
}

FileArrayIStreamBuf::int_type FileArrayIStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    size_t keep = std::min<size_t>(kPutBack, size_t(gptr() - eback()));
    memmove(m_buffer + kPutBack - keep, gptr() - keep, keep);
    uint64_t left = m_size > m_position ? m_size - m_position : 0;
    size_t want = size_t(std::min<uint64_t>(kData, left));
    if (want == 0 || m_position > uint64_t(INT32_MAX) ||
        !m_file.FileArrayBase::Read(int32_t(m_position), m_buffer + kPutBack, int32_t(want)))
        return traits_type::eof();
    m_position += want;
    setg(m_buffer + kPutBack - keep, m_buffer + kPutBack, m_buffer + kPutBack + want);
    return traits_type::to_int_type(*gptr());
}

FileArrayIStreamBuf::int_type FileArrayIStreamBuf::pbackfail(int_type c)
{
    if (gptr() == eback())
        return traits_type::eof();
    gbump(-1);
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *gptr() = traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

FileArrayIStreamBuf::pos_type FileArrayIStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                          std::ios_base::openmode which)
{
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    // The file offset of the get pointer, and of the first byte still in the buffer.
    off_type current = off_type(m_position) - (egptr() - gptr());
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? current : off_type(m_file.GetLength());
    off_type target = base + off;
    if (target < 0)
        return pos_type(off_type(-1));
    off_type bufferStart = off_type(m_position) - (egptr() - eback());
    if (target >= bufferStart && target <= off_type(m_position)) {
        setg(eback(), eback() + (target - bufferStart), egptr());
    } else {
        m_position = uint64_t(target);
        setg(m_buffer + kPutBack, m_buffer + kPutBack, m_buffer + kPutBack);
    }
    return pos_type(target);
}

FileArrayIStreamBuf::pos_type FileArrayIStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---- output ------------------------------------------------------------------------

FileArrayOStreamBuf::FileArrayOStreamBuf(FileArray<char>& file, bool append) : m_file(file), m_position(0)
{
    if (append)
        m_position = file.GetCount();
    else
        file.SetCount(0);
    setp(m_area, m_area + kArea);
}

FileArrayOStreamBuf::~FileArrayOStreamBuf()
{
    try {
        WritePending();
    } catch (const XError&) {
        // Reported to whoever flushed; a destructor has no one to tell.
    }
}

void FileArrayOStreamBuf::WritePending()
{
    int32_t pending = int32_t(pptr() - pbase());
    if (pending == 0)
        return;
    // The area is emptied first, so that a failed write is not repeated.
    setp(m_area, m_area + kArea);
    m_file.FileArrayBase::Write(m_position, m_area, pending);
    m_position += pending;
}

FileArrayOStreamBuf::int_type FileArrayOStreamBuf::overflow(int_type c)
{
    WritePending();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FileArrayOStreamBuf::sync()
{
    WritePending();
    return 0;
}

FileArrayOStreamBuf::pos_type FileArrayOStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                          std::ios_base::openmode which)
{
    if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out))
        return pos_type(off_type(m_position) + (pptr() - pbase()));
    return pos_type(off_type(-1));
}

FileArrayOStream::FileArrayOStream(FileArray<char>& file, bool append) : std::ostream(nullptr), m_buf(file, append)
{
    rdbuf(&m_buf);
    // Write errors are XErrors; the stream passes them on rather than only setting
    // its bad bit.
    exceptions(std::ios_base::badbit);
}
