// Standard character streams over a TextBuf: anything that formats into a
// std::ostream can fill a buffer, and any parser of a std::istream can read one.
//
// OTextBufStream empties its buffer at construction (not even a line break is left)
// and appends what is written; the text is complete, ending with CR LF, only when
// the stream is destroyed. ITextBufStream reads a range of a buffer that must not
// change meanwhile.
#pragma once

#include "display/text/TextBuf.h"

#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

class TextBufStreamBuf : public std::streambuf {
public:
    static constexpr int kPutBack = 32;
    static constexpr int kTransfer = 512;

    explicit TextBufStreamBuf(TextBuf& buffer) : m_buffer(buffer) {}
    ~TextBufStreamBuf() override = default;

protected:
    TextBuf& m_buffer;
    char m_area[kPutBack + kTransfer];
};

class ITextBufStreamBuf : public TextBufStreamBuf {
public:
    ITextBufStreamBuf(TextBuf& buffer, TextPos from, TextPos to);

protected:
    int_type underflow() override;
    int_type pbackfail(int_type c) override;

private:
    TextPos m_next;
    TextPos m_end;
};

class OTextBufStreamBuf : public TextBufStreamBuf {
public:
    explicit OTextBufStreamBuf(TextBuf& buffer);
    ~OTextBufStreamBuf() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    int sync() override;

private:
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
