/*
 * Reads and writes characters in memory through the standard stream buffer areas. On the input
 * side the get area spans the caller's whole text, so reading never needs a refill and seeking
 * only moves a pointer. On the output side characters fill blocks one after another, and overflow
 * or xsputn adds a block when the current one is full. Str ends the writing: it gathers the blocks
 * into one NUL-terminated text and removes the put area, so later writes fail until Reset. A seek
 * backwards on the output side cuts off the text behind the target.
 */
#include "base/CharStream.h"

#include <cstring>

// ---- ConstCharStreamBuf ----

void ConstCharStreamBuf::SetBuffer(const char* text, size_t length)
{
    // The get area is only ever read: putting back a different character fails in
    // pbackfail rather than writing into the caller's text.
    char* begin = const_cast<char*>(text ? text : "");
    // A null text gives an empty get area whatever length says.
    setg(begin, begin, begin + (text ? length : 0));
}

ConstCharStreamBuf::pos_type ConstCharStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which)
{
    const pos_type fail = pos_type(off_type(-1));
    if (!(which & std::ios_base::in))
        return fail;
    const off_type length = egptr() - eback();
    off_type target;
    if (direction == std::ios_base::beg)
        target = offset;
    else if (direction == std::ios_base::cur)
        target = (gptr() - eback()) + offset;
    else if (direction == std::ios_base::end)
        target = length + offset;
    else
        return fail;
    // The position just behind the last character is allowed; the next read there meets the end.
    // On a text of 10, an offset of -3 from the end gives 7.
    if (target < 0 || target > length)
        return fail;
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

ConstCharStreamBuf::pos_type ConstCharStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// ---- ConstCharIStream ----

ConstCharIStream::ConstCharIStream() : std::istream(nullptr)
{
    // The base class is built before m_buf, so it starts with a null buffer, which sets badbit;
    // rdbuf then attaches the real buffer and clears the state.
    m_buf.SetBuffer(nullptr, 0);
    rdbuf(&m_buf);
}

ConstCharIStream::ConstCharIStream(const char* text) : ConstCharIStream(text, text ? strlen(text) : 0) {}

ConstCharIStream::ConstCharIStream(const char* text, size_t length) : std::istream(nullptr)
{
    m_buf.SetBuffer(text, length);
    rdbuf(&m_buf);
}

ConstCharIStream::~ConstCharIStream() = default;

void ConstCharIStream::SetBuffer(const char* text, size_t length)
{
    // An end-of-file flag left from the old text would make the first read of the new one fail.
    clear();
    m_buf.SetBuffer(text, length);
}

// ---- FastCharStreamBuf ----

FastCharStreamBuf::~FastCharStreamBuf()
{
    for (char* block : m_blocks)
        delete[] block;
    FreeJoined();
}

void FastCharStreamBuf::AddBlock()
{
    // Call this only when the current block is full or none exists: Length counts each block
    // before the last as BlockSize characters.
    char* block = new char[BlockSize]();
    m_blocks.push_back(block);
    setp(block, block + BlockSize);
}

void FastCharStreamBuf::FreeJoined()
{
    // m_empty is a member of the object, not a heap text, so it must not be deleted.
    if (m_joined != m_empty)
        delete[] m_joined;
    m_joined = m_empty;
}

FastCharStreamBuf::int_type FastCharStreamBuf::overflow(int_type c)
{
    // An end-of-file argument carries no character to store; the answer is success without a new
    // block.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (m_frozen)
        return traits_type::eof();
    AddBlock();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FastCharStreamBuf::xsputn(const char* data, std::streamsize n)
{
    if (m_frozen || n <= 0)
        return 0;
    std::streamsize left = n;
    // 1500 characters written to an empty buffer first find no room, then fill one block with 1024
    // and a second with 476. A text ending exactly at a block's end adds no empty block.
    for (;;) {
        std::streamsize room = epptr() - pptr();
        std::streamsize take = left < room ? left : room;
        if (take > 0) {
            memcpy(pptr(), data, size_t(take));
            pbump(int(take));
            data += take;
            left -= take;
        }
        if (left == 0)
            return n;
        AddBlock();
    }
}

size_t FastCharStreamBuf::Length() const
{
    if (m_frozen)
        return m_cachedLength;
    if (m_blocks.empty())
        return 0;
    return BlockSize * (m_blocks.size() - 1) + size_t(pptr() - pbase());
}

const char* FastCharStreamBuf::Str()
{
    if (m_frozen)
        return nullptr;
    // Length and lastUsed must be taken before setp drops the put area, on which both depend.
    const size_t length = Length();
    m_cachedLength = length;
    m_frozen = true;
    const size_t lastUsed = m_blocks.empty() ? 0 : size_t(pptr() - pbase());
    setp(nullptr, nullptr);
    if (length == 0)
        return m_empty;
    // A single block is handed out in place if the NUL still fits. With all 1024 characters used
    // it does not, and the text is copied.
    if (m_blocks.size() == 1 && lastUsed < BlockSize) {
        m_blocks[0][lastUsed] = 0;
        return m_blocks[0];
    }
    char* joined = new char[length + 1];
    char* out = joined;
    for (size_t i = 0; i + 1 < m_blocks.size(); ++i) {
        memcpy(out, m_blocks[i], BlockSize);
        out += BlockSize;
        delete[] m_blocks[i];
    }
    memcpy(out, m_blocks.back(), lastUsed);
    out[lastUsed] = 0;
    delete[] m_blocks.back();
    m_blocks.clear();
    FreeJoined();
    m_joined = joined;
    return joined;
}

void FastCharStreamBuf::Reset()
{
    for (char* block : m_blocks)
        delete[] block;
    m_blocks.clear();
    m_frozen = false;
    m_cachedLength = 0;
    FreeJoined();
    setp(nullptr, nullptr);
}

FastCharStreamBuf::pos_type FastCharStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                       std::ios_base::openmode)
{
    const pos_type fail = pos_type(off_type(-1));
    if (m_frozen)
        return fail;
    const off_type length = off_type(Length());
    off_type target;
    if (direction == std::ios_base::beg)
        target = offset;
    else if (direction == std::ios_base::cur || direction == std::ios_base::end)
        target = length + offset;
    else
        return fail;
    if (target < 0 || target > length)
        return fail;
    // Asking for the current position, as tellp does, ends here and changes nothing.
    if (target == length)
        return pos_type(target);
    if (target == 0) {
        Reset();
        return pos_type(0);
    }
    // Rounded up, so the last kept block holds at least one character: 2048 keeps two blocks with
    // the second full, 2049 keeps three with one character in the third.
    const size_t keep = (size_t(target) + BlockSize - 1) / BlockSize;
    while (m_blocks.size() > keep) {
        delete[] m_blocks.back();
        m_blocks.pop_back();
    }
    char* last = m_blocks.back();
    setp(last, last + BlockSize);
    pbump(int(size_t(target) - BlockSize * (keep - 1)));
    return pos_type(target);
}

FastCharStreamBuf::pos_type FastCharStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// ---- FastCharOStream ----

FastCharOStream::FastCharOStream() : std::ostream(nullptr) { rdbuf(&m_buf); }

FastCharOStream::~FastCharOStream() = default;

void FastCharOStream::Reset()
{
    m_buf.Reset();
    clear();
}
