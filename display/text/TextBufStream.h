// Standard character streams over a TextBuf: anything that formats into a
// std::ostream can fill a buffer, and any parser of a std::istream can read one.
//
// OTextBufStream empties its buffer at construction (not even a line break is left)
// and appends what is written; the text is complete, ending with CR LF, only when
// the stream is destroyed. ITextBufStream reads a range of a buffer that must not
// change meanwhile.
#pragma once

#include "display/text/TextBuf.h"
#include "store/PutBackStreamBuf.h"

#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

// Reads a range of the buffer through the store's put-back stream buffer: 512 bytes
// at a time, the last 32 read kept for put-back.
class ITextBufStreamBuf : public PutBackStreamBuf {
public:
    static constexpr int kTransfer = 512;

    ITextBufStreamBuf(TextBuf& buffer, TextPos from, TextPos to);

protected:
    size_t Fill(char* out, size_t n) override;
    uint64_t Behind() const override { return static_cast<uint64_t>(int32_t(m_next)); }
    uint64_t SourceSize() const override { return static_cast<uint64_t>(int32_t(m_end)); }
    bool MoveTo(uint64_t target) override;

private:
    TextBuf& m_buffer;
    TextPos m_next;
    TextPos m_end;
};

// Appends to the buffer through a 512-byte put area.
class OTextBufStreamBuf : public std::streambuf {
public:
    static constexpr int kTransfer = 512;

    explicit OTextBufStreamBuf(TextBuf& buffer);
    ~OTextBufStreamBuf() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    int sync() override;

private:
    TextBuf& m_buffer;
    char m_area[kTransfer];
    int32_t m_flushed = 0;
};

class ITextBufStream : public std::istream {
public:
    // The whole text without its final line break.
    explicit ITextBufStream(TextBuf& buffer);
    // The bytes from `from` up to, not including, `to`.
    ITextBufStream(TextBuf& buffer, TextPos from, TextPos to);

private:
    std::unique_ptr<ITextBufStreamBuf> m_buf;
};

class OTextBufStream : public std::ostream {
public:
    explicit OTextBufStream(TextBuf& buffer);
    ~OTextBufStream() override;

private:
    std::unique_ptr<OTextBufStreamBuf> m_buf;
};
