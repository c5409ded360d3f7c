// The input side shared by the store's standard streams: a source read in steps into
// one buffer that keeps up to 32 bytes for put-back. Positions are offsets in the
// source; a seek inside the buffered bytes (the put-back area included) only moves the
// get pointer, any other drops the buffer and moves the source.
#pragma once

#include <cstdint>
#include <streambuf>
#include <vector>

class PutBackStreamBuf : public std::streambuf {
protected:
    static constexpr size_t kPutBack = 32;

    explicit PutBackStreamBuf(size_t step);

    // Reads up to n bytes from the source behind the buffered ones; 0 at the end.
    virtual size_t Fill(char* out, size_t n) = 0;
    // The source offset just behind the buffered bytes.
    virtual uint64_t Behind() const = 0;
    virtual uint64_t SourceSize() const = 0;
    // Moves the source to an offset outside the buffer; false when it cannot go there.
    virtual bool MoveTo(uint64_t target) = 0;

    int_type underflow() override;
    // A put-back byte that differs from the one already there overwrites it.
    int_type pbackfail(int_type c) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    std::vector<char> m_buffer;
};
