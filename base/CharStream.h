// Character streams over memory without copying: an input stream that reads a text
// the caller keeps alive, and an output stream that collects text in fixed blocks
// so that appending never moves what was already written.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

// Reads the caller's text in place; the text is neither copied nor owned.
class ConstCharStreamBuf : public std::streambuf {
public:
    ConstCharStreamBuf() = default;
    void SetBuffer(const char* text, size_t length);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

class ConstCharIStream : public std::istream {
public:
    // Without a text: give it later with SetBuffer.
    ConstCharIStream();
    // A NUL-terminated text (null reads as empty).
    explicit ConstCharIStream(const char* text);
    ConstCharIStream(const char* text, size_t length);
    ~ConstCharIStream() override;

    // Clears the state flags and reads the new text from its start.
    void SetBuffer(const char* text, size_t length);

private:
    ConstCharStreamBuf m_buf;
};

// Output in 1024-byte blocks. Str freezes the buffer and hands out the text; a
// frozen buffer takes no output (writes fail) until Reset.
class FastCharStreamBuf : public std::streambuf {
public:
    static constexpr size_t BlockSize = 1024;

    FastCharStreamBuf() = default;
    FastCharStreamBuf(const FastCharStreamBuf&) = delete;
    FastCharStreamBuf& operator=(const FastCharStreamBuf&) = delete;
    ~FastCharStreamBuf() override;

    // The collected text, NUL-terminated and owned by the buffer until Reset; null
    // when already frozen.
    const char* Str();
    // Characters written (the length at freezing once frozen).
    size_t Length() const;
    // Drops everything and unfreezes.
    void Reset();
    bool IsFrozen() const { return m_frozen; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize n) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    void AddBlock();
    void FreeJoined();

    std::vector<char*> m_blocks;
    char* m_joined = m_empty;
    bool m_frozen = false;
    size_t m_cachedLength = 0;
    char m_empty[1] = {0};
};

class FastCharOStream : public std::ostream {
public:
    FastCharOStream();
    ~FastCharOStream() override;

    const char* Str() { return m_buf.Str(); }
    size_t Length() const { return m_buf.Length(); }
    // Empty and writable again, with the stream's state flags cleared.
    void Reset();

private:
    FastCharStreamBuf m_buf;
};
