/*
 * Adapts a byte record file to standard streams in both directions. Input pulls blocks through
 * Fill from a moving position; output gathers bytes in a fixed area that WritePending empties into
 * the file when overflow, sync or the destructor asks for it. Both sides hold only a reference, so
 * the file must outlive them.
 */
#include "store/FileArrayStream.h"

#include "base/XError.h"

#include <algorithm>
#include <climits>
#include <cstring>

// ---- input -------------------------------------------------------------------------

FileArrayIStreamBuf::FileArrayIStreamBuf(FileArray<char>& file)
    : PutBackStreamBuf(4096), m_file(file), m_size(file.GetLength())
{
}

size_t FileArrayIStreamBuf::Fill(char* out, size_t n)
{
    // The size is the one taken at construction: with 5000 bytes and requests of 4096, successive
    // calls yield 4096, 904 and 0.
    uint64_t left = m_size > m_position ? m_size - m_position : 0;
    size_t want = size_t(std::min<uint64_t>(n, left));
    if (want == 0 || m_position > uint64_t(INT32_MAX) ||
        !m_file.FileArrayBase::Read(int32_t(m_position), out, int32_t(want)))
        return 0;
    m_position += want;
    return want;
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
    // Reached only when the write did not throw, so the position never counts bytes that failed.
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
    // Only the question for the current position is answered: 4096 written and 10 pending give
    // 4106.
    if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out))
        return pos_type(off_type(m_position) + (pptr() - pbase()));
    return pos_type(off_type(-1));
}

FileArrayOStream::FileArrayOStream(FileArray<char>& file, bool append) : std::ostream(nullptr), m_buf(file, append)
{
    // The base was built with a null buffer, which sets the bad bit. rdbuf clears it, so it has to
    // come before exceptions, which would otherwise throw at once.
    rdbuf(&m_buf);
    // Write errors are XErrors; the stream passes them on rather than only setting
    // its bad bit.
    exceptions(std::ios_base::badbit);
}
