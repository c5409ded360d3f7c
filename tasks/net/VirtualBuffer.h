// A stream buffer for data of unknown size (a POP3 message, a downloaded image): the
// data stay in one memory block while they fit, move to a temporary file once they
// grow beyond it, and are read back from the start, with seeking, by the same object.
// Memory use stays at one block whatever the size.
//
// Writing phase: the put area is the block; a full block goes to the file. Reading
// phase (from the first input operation or input seek on): the get area is a window
// of at most one block. A read from the temporary file that fails raises XError
// (stream users see badbit): data read back short must never be taken as whole.
//
// The temporary file "FA…" is made in the program's private temporary directory
// with mode 0600, kept open and removed with the object.
#pragma once

#include "store/FileArray.h"

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <wx/stream.h>

class VirtualBuffer : public std::streambuf {
public:
    // fileName: the temporary file to use, or null/empty for a new one in the
    // program's temporary directory.
    VirtualBuffer(const char* fileName, size_t blockSize);
    ~VirtualBuffer() override;
    VirtualBuffer(const VirtualBuffer&) = delete;
    VirtualBuffer& operator=(const VirtualBuffer&) = delete;

    // Bytes written so far (in the file and in the block).
    uint64_t GetWrittenSize() const;
    // The temporary file, once data went there.
    const std::string& GetFileName() const { return m_fileName; }
    bool HasFile() const { return m_file != nullptr; }
    size_t GetBlockSize() const { return m_blockSize; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    void Spill(size_t minimum);
    void StartReading();
    bool FileMode() const { return m_total > m_blockSize; }

    std::string m_fileName;
    bool m_ownName;          // the name was made here
    size_t m_blockSize;
    std::unique_ptr<char[]> m_block;
    uint64_t m_total = 0;    // spilled bytes, then (reading) all bytes
    int64_t m_readPos = -1;  // the file position behind the read window
    std::unique_ptr<FileArray<char>> m_file;
};

// A VirtualBuffer as a wxInputStream, for wxWidgets readers (images).
class VirtualBufferInputStream : public wxInputStream {
public:
    explicit VirtualBufferInputStream(size_t blockSize);
    VirtualBuffer& GetBuffer() { return m_buffer; }
    wxFileOffset GetLength() const override;
    bool IsSeekable() const override { return true; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    mutable VirtualBuffer m_buffer;
};
