/*
 * Collects written bytes in one block, spills full blocks to a temporary file, and serves
 * everything back through the same block. m_readPos marks the phase: it is -1 while writing, and
 * StartReading sets it once and for all, after which overflow refuses more data. While reading,
 * m_total is the full size and decides whether the data come from the file or straight from the
 * block. The wxInputStream class at the end maps reads, seeks and positions to this buffer.
 */
#include "tasks/net/VirtualBuffer.h"

#include "base/Format.h"
#include "base/XError.h"
#include "platform/TempFile.h"
#include "settings/ProgramPaths.h"

#include <algorithm>
#include <cstring>

namespace virtualbuffer {

constexpr uint32_t kMsgReadFailed = 11303;

} // namespace virtualbuffer

// A block size of 0 is raised to 1, because overflow stores a byte into the block right after
// allocating it.
VirtualBuffer::VirtualBuffer(const char* fileName, size_t blockSize)
    : m_fileName(fileName ? fileName : ""), m_ownName(m_fileName.empty()), m_blockSize(std::max<size_t>(blockSize, 1))
{
}

VirtualBuffer::~VirtualBuffer()
{
    // The file is removed whether its name was given or made here, but a given name is left alone
    // if nothing was ever spilled.
    if (m_file) {
        m_file.reset();
        platform::DeleteFile(m_fileName);
    }
}

uint64_t VirtualBuffer::GetWrittenSize() const
{
    if (m_readPos >= 0)
        return m_total;
    return m_total + uint64_t(pptr() - pbase());
}

std::streambuf::int_type VirtualBuffer::overflow(int_type c)
{
    if (m_readPos >= 0)
        return traits_type::eof();  // the data are being read: no more writing
    if (!m_block) {
        m_block = std::make_unique<char[]>(m_blockSize);
        setp(m_block.get(), m_block.get() + m_blockSize);
    } else {
        // Passing the full block size makes this a no-op while the block still has room, so
        // partial blocks are not written early.
        Spill(m_blockSize);
    }
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

void VirtualBuffer::Spill(size_t minimum)
{
    size_t n = size_t(pptr() - pbase());
    if (n < minimum)
        return;
    if (!m_file) {
        if (m_ownName) {
            std::string path;
            uint32_t error = 0;
            platform::FileHandle handle = platform::CreateTempFile(TempFilePath(), "FA", &path, &error);
            if (handle == platform::kInvalidFile)
                throw XError(MakeXErrorCode(2, 263, __LINE__), kWriteErrorMsg,
                             FormatMsg(kWriteErrorMsg, (TempFilePath() + "FA").c_str(), strerror(int(error))));
            m_fileName = path;
            m_file = std::make_unique<FileArray<char>>(handle, path);
        } else {
            m_file = std::make_unique<FileArray<char>>(m_fileName);
        }
    }
    // File positions and lengths are passed as int32_t, so growth past INT32_MAX bytes is refused
    // before the casts could overflow.
    if (m_total + n > uint64_t(INT32_MAX))
        throw XError(MakeXErrorCode(2, 263, __LINE__), kWriteErrorMsg,
                     FormatMsg(kWriteErrorMsg, m_fileName.c_str(), strerror(EFBIG)));
    m_file->Write(int32_t(m_total), pbase(), int32_t(n));
    m_total += n;
    setp(m_block.get(), m_block.get() + m_blockSize);
}

void VirtualBuffer::StartReading()
{
    if (m_readPos >= 0)
        return;
    m_readPos = 0;
    // Once something was spilled, the rest must follow, since the block becomes the read window.
    // With 4096-byte blocks and 10000 bytes, 8192 are in the file and the last 1808 go now. If
    // nothing was spilled, the block itself holds all the data.
    if (m_total > 0)
        Spill(1);
    else
        m_total = uint64_t(pptr() - pbase());
    setp(nullptr, nullptr);
    setg(nullptr, nullptr, nullptr);
}

std::streambuf::int_type VirtualBuffer::underflow()
{
    StartReading();
    if (gptr() && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (uint64_t(m_readPos) >= m_total)
        return traits_type::eof();
    if (FileMode()) {
        // For 10000 bytes and a 4096-byte block the windows are 4096, 4096 and 1808 bytes long.
        size_t n = size_t(std::min<uint64_t>(m_total - uint64_t(m_readPos), m_blockSize));
        if (!m_block)
            m_block = std::make_unique<char[]>(m_blockSize);
        if (!m_file->Read(int32_t(m_readPos), m_block.get(), int32_t(n))) {
            // Short data must not pass for the whole message or image.
            setg(nullptr, nullptr, nullptr);
            std::string text;
            // A failed read that left no error number is reported as EIO.
            m_file->FormatError(text, virtualbuffer::kMsgReadFailed, strerror(m_file->GetLastError() ? int(m_file->GetLastError()) : EIO));
            throw XError(MakeXErrorCode(2, 263, __LINE__), int32_t(virtualbuffer::kMsgReadFailed), text);
        }
        setg(m_block.get(), m_block.get(), m_block.get() + n);
        m_readPos += int64_t(n);
    } else {
        char* base = m_block.get();
        // The window covers all the data at once, so m_readPos moves straight to the end and the
        // next underflow reports the end.
        setg(base, base + m_readPos, base + m_total);
        m_readPos = int64_t(m_total);
    }
    return traits_type::to_int_type(*gptr());
}

std::streambuf::pos_type VirtualBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                std::ios_base::openmode which)
{
    if (which & std::ios_base::out) {
        // For output only the position query is supported; it does not start the reading phase.
        if (offset == 0 && direction == std::ios_base::cur)
            return pos_type(off_type(GetWrittenSize()));
        return pos_type(off_type(-1));
    }
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    StartReading();
    // m_readPos lies behind the window, so the unread bytes are subtracted. With m_readPos 4096
    // and 3000 bytes unread, the current position is 1096.
    off_type current = off_type(m_readPos) - off_type(egptr() - gptr());
    off_type target = direction == std::ios_base::beg   ? offset
                      : direction == std::ios_base::cur ? current + offset
                                                        : off_type(m_total) + offset;
    if (target < 0 || uint64_t(target) > m_total)
        return pos_type(off_type(-1));
    off_type windowStart = off_type(m_readPos) - off_type(egptr() - eback());
    // A target inside the window, its end included, just moves the read pointer and needs no file
    // access.
    if (gptr() && target >= windowStart && target <= off_type(m_readPos)) {
        setg(eback(), eback() + (target - windowStart), egptr());
    } else if (FileMode()) {
        // Dropping the window makes the next read call underflow, which loads from the new
        // position.
        m_readPos = target;
        setg(nullptr, nullptr, nullptr);
    } else {
        char* base = m_block ? m_block.get() : nullptr;
        if (base)
            setg(base, base + target, base + m_total);
        m_readPos = int64_t(m_total);
    }
    return pos_type(target);
}

std::streambuf::pos_type VirtualBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// ---- as a wxInputStream

VirtualBufferInputStream::VirtualBufferInputStream(size_t blockSize) : m_buffer(nullptr, blockSize) {}

wxFileOffset VirtualBufferInputStream::GetLength() const { return wxFileOffset(m_buffer.GetWrittenSize()); }

size_t VirtualBufferInputStream::OnSysRead(void* buffer, size_t size)
{
    std::streamsize n = m_buffer.sgetn(static_cast<char*>(buffer), std::streamsize(size));
    // A short read is not an error; the end is flagged when a read delivers nothing.
    if (n <= 0 && size > 0)
        m_lasterror = wxSTREAM_EOF;
    return n > 0 ? size_t(n) : 0;
}

wxFileOffset VirtualBufferInputStream::OnSysSeek(wxFileOffset offset, wxSeekMode mode)
{
    std::ios_base::seekdir direction = mode == wxFromStart     ? std::ios_base::beg
                                       : mode == wxFromCurrent ? std::ios_base::cur
                                                               : std::ios_base::end;
    wxFileOffset result = wxFileOffset(m_buffer.pubseekoff(offset, direction, std::ios_base::in));
    if (result < 0)
        m_lasterror = wxSTREAM_EOF;
    return result;
}

wxFileOffset VirtualBufferInputStream::OnSysTell() const
{
    // Asking for the input position starts the reading phase, so writing is over after this call,
    // although it is const; GetLength has no such effect.
    return wxFileOffset(m_buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}
