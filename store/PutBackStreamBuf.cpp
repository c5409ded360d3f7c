/*
 * Reads a source in steps through one buffer whose first 32 bytes are reserved for put-back.
 * Reads, put-backs and seeks share the get area; its end corresponds to Behind(), from which
 * seekoff derives the other source offsets.
 */
#include "store/PutBackStreamBuf.h"

#include <algorithm>
#include <cstring>

PutBackStreamBuf::PutBackStreamBuf(size_t step) : m_buffer(kPutBack + step)
{
    char* data = m_buffer.data() + kPutBack;
    setg(data, data, data);
}

PutBackStreamBuf::int_type PutBackStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    char* data = m_buffer.data() + kPutBack;
    // Keeps the last bytes read, at most 32: after a first read of 10 bytes, those 10 move in
    // front of data. Source and target can overlap after a short read, hence memmove.
    size_t keep = std::min<size_t>(kPutBack, size_t(gptr() - eback()));
    memmove(data - keep, gptr() - keep, keep);
    size_t got = Fill(data, m_buffer.size() - kPutBack);
    setg(data - keep, data, data + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

PutBackStreamBuf::int_type PutBackStreamBuf::pbackfail(int_type c)
{
    if (gptr() == eback())
        return traits_type::eof();
    gbump(-1);
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *gptr() = traits_type::to_char_type(c);
    // When c is eof the call only steps back, and returning c itself would then report a failure.
    return traits_type::not_eof(c);
}

PutBackStreamBuf::pos_type PutBackStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which)
{
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    off_type behind = off_type(Behind());
    off_type current = behind - (egptr() - gptr());
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? current : off_type(SourceSize());
    off_type target = base + off;
    if (target < 0)
        return pos_type(off_type(-1));
    off_type bufferStart = behind - (egptr() - eback());
    // The end counts as inside, since the next read then refills. With Behind() at 100 and 40
    // buffered bytes, targets 60 to 100 stay here.
    if (target >= bufferStart && target <= behind) {
        setg(eback(), eback() + (target - bufferStart), egptr());
        return pos_type(target);
    }
    if (!MoveTo(uint64_t(target)))
        return pos_type(off_type(-1));
    char* data = m_buffer.data() + kPutBack;
    setg(data, data, data);
    return pos_type(target);
}

PutBackStreamBuf::pos_type PutBackStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}
