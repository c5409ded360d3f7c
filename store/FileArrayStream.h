// Standard byte streams over a byte record file (FileArray<char>).
#pragma once

#include "store/FileArray.h"
#include "store/PutBackStreamBuf.h"

#include <istream>
#include <ostream>
#include <streambuf>

// Reads the whole file from its start, 4096 bytes at a time; seeks from the start,
// the current position or the end, and puts back up to 32 bytes.
class FileArrayIStreamBuf : public PutBackStreamBuf {
public:
    explicit FileArrayIStreamBuf(FileArray<char>& file);

protected:
    size_t Fill(char* out, size_t n) override;
    uint64_t Behind() const override { return m_position; }
    uint64_t SourceSize() const override { return m_file.GetLength(); }
    bool MoveTo(uint64_t target) override
    {
        m_position = target;
        return true;
    }

private:
    FileArray<char>& m_file;
    uint64_t m_size;
    uint64_t m_position = 0;  // file offset just behind the buffered bytes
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
