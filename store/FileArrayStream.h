// Standard byte streams over a byte record file (FileArray<char>).
#pragma once

#include "store/FileArray.h"

#include <istream>
#include <ostream>
#include <streambuf>

// Reads the whole file from its start, 4096 bytes at a time; seeks from the start,
// the current position or the end, and puts back up to 32 bytes.
class FileArrayIStreamBuf : public std::streambuf {
public:
    explicit FileArrayIStreamBuf(FileArray<char>& file);

protected:
    int_type underflow() override;
    int_type pbackfail(int_type c) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    static constexpr size_t kPutBack = 32;
    static constexpr size_t kData = 4096;

    FileArray<char>& m_file;
    uint64_t m_size;
    uint64_t m_position = 0;  // file offset just behind the buffered bytes
    char m_buffer[kPutBack + kData];
};

class FileArrayIStream : public std::istream {
public:
    explicit FileArrayIStream(FileArray<char>& file) : std::istream(nullptr), m_buf(file) { rdbuf(&m_buf); }

private:
    FileArrayIStreamBuf m_buf;
};

// Collects bytes in a 4096-byte area and writes it at the position when it is full
// and on flush. A failed write raises the record file's write error through the
// stream. Destruction writes what is pending but cannot report a failure: owners
// flush before they use the file.
class FileArrayOStreamBuf : public std::streambuf {
public:
    FileArrayOStreamBuf(FileArray<char>& file, bool append);
    ~FileArrayOStreamBuf() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    static constexpr size_t kArea = 4096;

    void WritePending();

    FileArray<char>& m_file;
    int32_t m_position;
    char m_area[kArea];
};

// With append the stream starts at the file's end; otherwise the file is emptied.
class FileArrayOStream : public std::ostream {
public:
    FileArrayOStream(FileArray<char>& file, bool append);

private:
    FileArrayOStreamBuf m_buf;
};
