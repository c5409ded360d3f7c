/*
 * Keeps partitions behind a doubled header and rewrites them either into a new file or inside the
 * same one. Offsets and sizes come from the header held in memory, which is replaced when a file
 * is opened and at the end of WriteHeader. Output streams pass their bytes to a writer through
 * begin, write and end calls, and the new data counts only once the writer's Commit publishes a
 * table through WriteHeader, which also cuts the file to what that table names. Streams must be
 * finished before Commit, because an error met in a stream is stored in its writer and raised
 * there.
 */
#include "store/PartitionFile.h"

#include "base/Endian.h"
#include "base/Md5.h"
#include "base/XError.h"
#include "settings/Params.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kSourceFile = 90;
// This number is fixed, while ThrowMisuse gets its number from __LINE__ and so changes when lines
// above the call are added or removed.
constexpr XErrorCode kCommitFailedCode = MakeXErrorCode(2, kSourceFile, 576);
// The table ends here: four 4-byte words and 16 entries of 8 bytes make 144, and the 16 digest
// bytes then fill the header to 160.
constexpr uint32_t kDigestOffset = 144;
constexpr uint32_t kCopy1Offset = PartitionFile::kHeaderSize;
constexpr uint32_t kZerosOffset = 2 * PartitionFile::kHeaderSize;

const uint8_t g_zeros[PartitionFile::kAlignment] = {};

// Gives the next multiple of 4096, or n itself if it is one: 5000 becomes 8192, 4096 stays 4096
// and 0 stays 0.
uint64_t RoundUp(uint64_t n)
{
    return (n + PartitionFile::kAlignment - 1) / PartitionFile::kAlignment * PartitionFile::kAlignment;
}

// A caller broke a writer's contract; nothing was written for the offending call.
[[noreturn]] void ThrowMisuse(uint32_t line) { throw XError(MakeXErrorCode(2, kSourceFile, line), -1); }

} // namespace

// PartitionFile

PartitionFile::PartitionFile(const std::string& path, uint32_t magic, uint32_t version, bool readHeader)
    : FileArrayBase(1, path), m_writeVersion(version), m_header{}, m_magic(magic), m_minVersion(version)
{
    // The base constructor's open ran the base OnOpen: the header is read here.
    if (readHeader) {
        ReadHeader();
    } else {
        // The words needed later are set even without a read: WriteHeader copies the magic from
        // here, and the count of 0 makes the file read as empty.
        PutLE32(m_header, m_magic);
        PutLE32(m_header + 8, m_minVersion);
    }
}

void PartitionFile::OnOpen() { ReadHeader(); }

// The count is checked because the getters index the table with it; more than 16 entries would
// reach past the header. The digest covers the 144 bytes before it, so a copy that was only partly
// written fails here and the caller can try the other one.
bool PartitionFile::ReadValidCopy(uint32_t at, uint8_t* header)
{
    if (ReadBytes(at, header, kHeaderSize) != kHeaderSize)
        return false;
    if (GetLE32(header) != m_magic || GetLE32(header + 4) != 0 || GetLE32(header + 8) < m_minVersion ||
        GetLE32(header + 12) > kMaxPartitions)
        return false;
    Md5 md5(header, kDigestOffset);
    return memcmp(md5.Final().data(), header + kDigestOffset, 16) == 0;
}

void PartitionFile::ReadHeader()
{
    // Copies are read into a local buffer, so a rejected one leaves no bytes behind in m_header.
    uint8_t header[kHeaderSize];
    m_headerUnreadable = false;
    if (ReadValidCopy(0, header) || ReadValidCopy(kCopy1Offset, header)) {
        memcpy(m_header, header, kHeaderSize);
        return;
    }
    // A file of length 0 is simply new; only one that has bytes is reported as unreadable.
    m_headerUnreadable = GetLength() > 0;
    memset(m_header, 0, kHeaderSize);
    PutLE32(m_header, m_magic);
    PutLE32(m_header + 8, m_minVersion);
}

uint32_t PartitionFile::Word(uint32_t offset) const { return GetLE32(m_header + offset); }

uint32_t PartitionFile::GetPartitionCount() const { return Word(12); }

uint32_t PartitionFile::GetPartitionSize(uint32_t index) const
{
    return index < GetPartitionCount() ? Word(16 + 8 * index + 4) : 0;
}

uint32_t PartitionFile::GetPartitionOffset(uint32_t index) const
{
    return index < kMaxPartitions ? Word(16 + 8 * index) : 0;
}

uint32_t PartitionFile::GetMagic() const { return Word(0); }

uint64_t PartitionFile::GetEndOfData() const
{
    // Entries with offset 0 or size 0 take no space. A single partition at 8192 with 100 bytes
    // ends at 8292, which gives 12288; a file without data gives 4096, the room of the header
    // block.
    uint64_t end = kAlignment;
    for (uint32_t i = 0, n = GetPartitionCount(); i < n; ++i) {
        uint32_t offset = Word(16 + 8 * i), size = Word(16 + 8 * i + 4);
        if (offset != 0 && size != 0)
            end = std::max(end, uint64_t(offset) + size);
    }
    return RoundUp(end);
}

// Cuts the request to what the file holds from `offset` on; an offset at or past the end gives 0
// rather than an error, so callers must compare the result with n.
uint32_t PartitionFile::ReadBytes(uint64_t offset, void* buffer, uint32_t n)
{
    if (n == 0 || offset >= uint64_t(INT32_MAX))
        return 0;
    int32_t available = BytesFrom(int32_t(offset));
    if (available <= 0)
        return 0;
    return ReadRaw(buffer, std::min(n, uint32_t(available)));
}

// The sum is formed in 64 bits, so an offset near the limit cannot wrap round and pass the check.
void PartitionFile::WriteBytes(uint64_t offset, const void* data, uint32_t n)
{
    // The record file addresses bytes with 32-bit signed indexes.
    if (offset + n > uint64_t(INT32_MAX)) {
        SetLastError(EFBIG);
        ThrowWriteError();
    }
    Write(int32_t(offset), data, int32_t(n));
}

bool PartitionFile::ReadPartition(uint32_t index, uint32_t position, void* buffer, uint32_t n)
{
    return ReadBytes(uint64_t(GetPartitionOffset(index)) + position, buffer, n) == n;
}

void PartitionFile::WritePartition(uint32_t index, uint32_t position, const void* data, uint32_t n)
{
    WriteBytes(uint64_t(GetPartitionOffset(index)) + position, data, n);
}

void PartitionFile::WriteHeader(const PartitionEntry* table, uint32_t count)
{
    if (count > kMaxPartitions)
        ThrowMisuse(__LINE__);
    // Starting from zeros keeps the entries past `count` at offset 0 and size 0, and makes the
    // digest cover defined bytes.
    uint8_t header[kHeaderSize] = {};
    memcpy(header, m_header, 8);  // the magic and the word at 4
    PutLE32(header + 8, m_writeVersion);
    PutLE32(header + 12, count);
    for (uint32_t i = 0; i < count; ++i) {
        PutLE32(header + 16 + 8 * i, table[i].offset);
        PutLE32(header + 16 + 8 * i + 4, table[i].size);
    }
    Md5 md5(header, kDigestOffset);
    memcpy(header + kDigestOffset, md5.Final().data(), 16);

    // Copy 1 is complete before copy 0 is touched, and copy 0 before data beyond the
    // new end is cut away.
    WriteBytes(kCopy1Offset, header, kHeaderSize);
    // Fills from 320, just behind copy 1, up to 4096, where data may start.
    WriteBytes(kZerosOffset, g_zeros, kAlignment - kZerosOffset);
    WriteBytes(0, header, kHeaderSize);
    if (GetParamBool(PRM_Misc_FlushFileBuffers))
        FlushOrThrow();
    // The new table is taken only after the writes and the flush went through, so an exception
    // above leaves the old one in force. It must come before SetLength, since GetEndOfData reads
    // the table from m_header.
    memcpy(m_header, header, kHeaderSize);
    SetLength(GetEndOfData());
}

// PartitionFileCopyWriter

PartitionFileCopyWriter::PartitionFileCopyWriter(PartitionFile& file, const char* backupName, const char* newName)
    : m_transaction(file, backupName, newName),
      m_newFile(std::make_unique<PartitionFile>(m_transaction.GetNewPath(), file.GetMagic(), file.GetVersion(),
                                                false))
{
}

// The new file is closed (by the member order) before the transaction deletes it.
PartitionFileCopyWriter::~PartitionFileCopyWriter() = default;

void PartitionFileCopyWriter::BeginPartition(uint32_t) {}

// Places data relative to the first free offset and adds up the bytes, so writes must arrive in
// sequence without rewriting a range, and only one partition may be open at a time: m_size is
// shared.
void PartitionFileCopyWriter::WritePartition(uint32_t, uint32_t position, const void* data, uint32_t n)
{
    m_newFile->WriteBytes(m_nextFree + position, data, n);
    m_size += n;
}

// With 5000 bytes at 4096 the data ends at 9096; 3192 zeros follow and the next partition starts
// at 12288. An empty partition takes a table slot but no space, so the next one begins at the same
// offset.
void PartitionFileCopyWriter::EndPartition(uint32_t)
{
    if (m_completed == PartitionFile::kMaxPartitions)
        ThrowMisuse(__LINE__);
    uint64_t end = m_nextFree + m_size;
    if (uint64_t padding = RoundUp(end) - end)
        m_newFile->WriteBytes(end, g_zeros, uint32_t(padding));
    m_table[m_completed] = PartitionEntry{uint32_t(m_nextFree), uint32_t(m_size)};
    m_nextFree += RoundUp(m_size);
    m_size = 0;
    ++m_completed;
}

void PartitionFileCopyWriter::Commit()
{
    // A stored stream error stops the commit before the header is written, and the old file stays
    // in place.
    RethrowFailure();
    m_newFile->WriteHeader(m_table, m_completed);
    // Closed before the transaction puts the file in the place of the old one.
    m_newFile->Close();
    std::string error;
    if (!m_transaction.CommitAndFinish(&error, false))
        throw XError(kCommitFailedCode, -1, error);
}

// PartitionFileInPlaceWriter

PartitionFileInPlaceWriter::PartitionFileInPlaceWriter(PartitionFile& file) : m_file(&file) {}

PartitionFileInPlaceWriter::~PartitionFileInPlaceWriter()
{
    // In phase 0 nothing has been written, and after a commit the file already fits its header. A
    // Commit that threw leaves phase 1, so its leftovers are cut here too, down to the end the
    // header in force gives.
    if (m_phase != 1)
        return;
    try {
        m_file->SetLength(m_file->GetEndOfData());
    } catch (const XError&) {
        // The header names nothing in the work area; the extra bytes are harmless.
    }
}

PartitionFileInPlaceWriter::Slot& PartitionFileInPlaceWriter::SlotAt(uint32_t index)
{
    if (index >= PartitionFile::kMaxPartitions)
        ThrowMisuse(__LINE__);
    return m_slots[index];
}

void PartitionFileInPlaceWriter::SetPartitionSize(uint32_t index, uint32_t size)
{
    Slot& slot = SlotAt(index);
    // Sizes decide every later offset, so they are refused once the layout exists. Announcing a
    // slot again replaces its size.
    if (m_phase != 0 || (slot.state != kUntouched && slot.state != kSized))
        ThrowMisuse(__LINE__);
    slot.state = kSized;
    slot.size = size;
}

void PartitionFileInPlaceWriter::GiveWorkRoom(Slot& slot)
{
    slot.workOffset = m_workEnd;
    slot.hasWorkRoom = true;
    m_workEnd += slot.room;
}

// Gives each slot a final offset, packed from 4096 in index order, and work room to those that
// change or move. Say partition 0 has 5000 bytes at 4096 and partition 1 has 100 at 12288.
// Announcing 3000 for partition 0 puts the final offsets at 4096 and 8192, so partition 1 must
// move; the work rooms are 16384 and 20480, and m_workEnd becomes 24576.
void PartitionFileInPlaceWriter::LayOut()
{
    uint32_t count = m_file->GetPartitionCount();
    uint64_t finalOffset = PartitionFile::kAlignment;
    for (uint32_t i = 0; i < PartitionFile::kMaxPartitions; ++i) {
        Slot& slot = m_slots[i];
        if (slot.state != kSized)
            slot.size = i < count ? m_file->GetPartitionSize(i) : 0;
        slot.room = RoundUp(slot.size);
        slot.finalOffset = finalOffset;
        finalOffset += slot.room;
    }
    m_workEnd = m_file->GetEndOfData();
    for (uint32_t i = 0; i < PartitionFile::kMaxPartitions; ++i) {
        Slot& slot = m_slots[i];
        // An untouched partition that already stands at its final offset is left alone and costs
        // no copying.
        if (slot.state == kUntouched && i < count && m_file->GetPartitionOffset(i) != 0 && slot.size != 0 &&
            m_file->GetPartitionOffset(i) != slot.finalOffset)
            slot.state = kToMove;
        if (slot.state == kToMove || slot.state == kSized)
            GiveWorkRoom(slot);
    }
    m_phase = 1;
}

void PartitionFileInPlaceWriter::BeginPartition(uint32_t index)
{
    Slot& slot = SlotAt(index);
    // A slot can be written once per writer; a second begin would overwrite data that the commit
    // is to publish.
    if (m_phase == 2 || slot.state == kWriting || slot.state == kWritten)
        ThrowMisuse(__LINE__);
    if (m_phase == 0) {
        // The slot begun first is laid out as one that is written, with its current
        // size unless one was announced.
        if (slot.state == kUntouched) {
            slot.state = kSized;
            slot.size = m_file->GetPartitionSize(index);
        }
        LayOut();
    }
    // A slot that sat at its final place gets room behind the work area: writing it
    // where it stands would destroy the data the current header names.
    if (!slot.hasWorkRoom)
        GiveWorkRoom(slot);
    // A slot marked kToMove may also be begun: it has work room already, and the change of state
    // keeps Commit from copying the old data over the new.
    slot.state = kWriting;
    slot.size = 0;
}

void PartitionFileInPlaceWriter::WritePartition(uint32_t index, uint32_t position, const void* data, uint32_t n)
{
    Slot& slot = SlotAt(index);
    // The limit is the rounded room, not the exact size: a slot laid out with 3000 bytes accepts
    // up to 4096. Going further would run into the next slot's work room.
    if (slot.state != kWriting || uint64_t(position) + n > slot.room)
        ThrowMisuse(__LINE__);
    m_file->WriteBytes(slot.workOffset + position, data, n);
    slot.size = std::max<uint64_t>(slot.size, uint64_t(position) + n);
}

void PartitionFileInPlaceWriter::EndPartition(uint32_t index)
{
    Slot& slot = SlotAt(index);
    if (slot.state != kWriting)
        ThrowMisuse(__LINE__);
    // Work offsets are multiples of 4096, so this padding stays inside the slot's own room.
    uint64_t end = slot.workOffset + slot.size;
    if (uint64_t padding = RoundUp(end) - end)
        m_file->WriteBytes(end, g_zeros, uint32_t(padding));
    slot.state = kWritten;
}

void PartitionFileInPlaceWriter::Copy(uint64_t from, uint64_t to, uint64_t bytes)
{
    // Forward in 4096-byte steps: every copy goes to a lower offset than it reads.
    uint8_t buffer[PartitionFile::kAlignment];
    for (uint64_t done = 0; done < bytes;) {
        uint32_t n = uint32_t(std::min<uint64_t>(bytes - done, sizeof buffer));
        uint32_t got = m_file->ReadBytes(from + done, buffer, n);
        // If the file ends before the source range does, the remainder is copied as zeros instead
        // of stale buffer bytes.
        memset(buffer + got, 0, n - got);
        m_file->WriteBytes(to + done, buffer, n);
        done += n;
    }
}

void PartitionFileInPlaceWriter::Commit()
{
    RethrowFailure();
    // Without a begun partition there is nothing to publish, and a second call after a successful
    // commit does nothing.
    if (m_phase != 1)
        return;

    // First everything new or moved sits in the work area, and the header says so.
    uint32_t count = m_file->GetPartitionCount();
    PartitionEntry table[PartitionFile::kMaxPartitions];
    // Marks the partitions whose current data lies in the work area; the second loop clears each
    // mark once the partition has moved.
    bool atWork[PartitionFile::kMaxPartitions] = {};
    for (uint32_t i = 0; i < PartitionFile::kMaxPartitions; ++i) {
        Slot& slot = m_slots[i];
        switch (slot.state) {
        case kToMove:
            Copy(m_file->GetPartitionOffset(i), slot.workOffset, slot.size);
            [[fallthrough]];
        case kWritten:
            table[i] = PartitionEntry{uint32_t(slot.workOffset), uint32_t(slot.size)};
            atWork[i] = true;
            // A written slot past the old count extends the table. Slots skipped in between keep
            // zero entries and read as empty.
            count = std::max(count, slot.state == kWritten ? i + 1 : 0);
            break;
        // An announced slot that was not written to its end keeps a zero entry, so it has size 0
        // after the commit.
        case kSized:
        case kWriting:
            break;
        case kUntouched:
            if (i < count)
                table[i] = PartitionEntry{m_file->GetPartitionOffset(i), m_file->GetPartitionSize(i)};
            break;
        }
    }
    // From here on the file is complete with the new data. The old places are no longer named by
    // the header, which frees them as targets for the moves below.
    m_file->WriteHeader(table, count);

    // Then each partition moves down to its final place, lowest first, and the
    // header follows each move. A move whose target overlaps data the header still
    // names would not survive a kill half-way: compacting stops there, and the rest
    // stays in the work area (the next rewrite compacts it).
    for (uint32_t i = 0; i < PartitionFile::kMaxPartitions; ++i) {
        if (!atWork[i])
            continue;
        Slot& slot = m_slots[i];
        uint64_t targetEnd = slot.finalOffset + RoundUp(slot.size);
        if (slot.finalOffset != slot.workOffset) {
            bool overlaps = false;
            // Starts at i because a partition can overlap its own work copy: one that grows from
            // 4096 to 8192 bytes at 4096 has its work room at 8192 to 16384, and its target, 4096
            // to 12288, reaches into it. It then stays at 8192.
            for (uint32_t j = i; j < PartitionFile::kMaxPartitions && !overlaps; ++j) {
                if (atWork[j])
                    overlaps = slot.finalOffset < m_slots[j].workOffset + RoundUp(m_slots[j].size) &&
                               m_slots[j].workOffset < targetEnd;
            }
            if (overlaps)
                break;
            Copy(slot.workOffset, slot.finalOffset, slot.size);
        }
        // The data is in place before the header names it. In the layout example above, the file
        // still ends at 24576 after partition 0 has moved, and at 12288 after partition 1.
        table[i].offset = uint32_t(slot.finalOffset);
        atWork[i] = false;
        m_file->WriteHeader(table, count);
    }
    m_phase = 2;
}

// IPartitionFileStreamBuf

IPartitionFileStreamBuf::IPartitionFileStreamBuf(PartitionFile& file, uint32_t index)
    : m_file(&file), m_index(index)
{
    // The empty get area makes the first read call underflow, and starting it behind the put-back
    // bytes leaves room in front of the data.
    char* start = m_buffer + kPutBack;
    setg(start, start, start);
}

IPartitionFileStreamBuf::int_type IPartitionFileStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    uint64_t size = m_file->GetPartitionSize(m_index);
    if (m_position >= size)
        return traits_type::eof();
    size_t keep = std::min<size_t>(kPutBack, size_t(egptr() - eback()));
    // Moves the last bytes read to just before the new data, so that up to 32 characters can be
    // put back across a refill. It has to happen before ReadBytes overwrites the buffer.
    memmove(m_buffer + kPutBack - keep, egptr() - keep, keep);
    uint32_t want = uint32_t(std::min<uint64_t>(kData, size - m_position));
    uint32_t got = m_file->ReadBytes(uint64_t(m_file->GetPartitionOffset(m_index)) + m_position,
                                     m_buffer + kPutBack, want);
    m_position += got;
    setg(m_buffer + kPutBack - keep, m_buffer + kPutBack, m_buffer + kPutBack + got);
    // Zero bytes here mean that the file ends before the size in its header; that too is reported
    // as end of file.
    return got ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

IPartitionFileStreamBuf::pos_type IPartitionFileStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                                   std::ios_base::openmode which)
{
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    // m_position belongs to the end of the buffer, so the unread bytes are subtracted: at 4096
    // with 96 unread, the reader stands at 4000.
    int64_t current = int64_t(m_position) - (egptr() - gptr());
    int64_t base = dir == std::ios_base::beg ? 0
                   : dir == std::ios_base::cur ? current
                                               : int64_t(m_file->GetPartitionSize(m_index));
    int64_t target = base + offset;
    if (target < 0)
        return pos_type(off_type(-1));
    int64_t bufferStart = int64_t(m_position) - (egptr() - eback());
    // A target inside the buffer only moves the read pointer, so asking for the current position
    // loses no buffered data.
    if (target >= bufferStart && target <= int64_t(m_position)) {
        setg(eback(), egptr() - (int64_t(m_position) - target), egptr());
    } else {
        // A target past the partition's size is accepted; the next underflow then gives end of
        // file.
        m_position = uint64_t(target);
        char* start = m_buffer + kPutBack;
        setg(start, start, start);
    }
    return pos_type(off_type(target));
}

IPartitionFileStreamBuf::pos_type IPartitionFileStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

IPartitionFileStream::IPartitionFileStream(PartitionFile& file, uint32_t index)
    : std::istream(nullptr), m_buf(file, index)
{
    // The base class is constructed before m_buf, so the buffer is attached only here. The call
    // also clears the bad state that a null buffer left.
    rdbuf(&m_buf);
}

// OPartitionFileStreamBuf

OPartitionFileStreamBuf::OPartitionFileStreamBuf(PartitionFileWriter& writer, uint32_t index)
    : m_writer(&writer), m_index(index)
{
    // A writer that refuses the partition throws out of the constructor, before any byte is
    // accepted.
    m_writer->BeginPartition(m_index);
    setp(m_area, m_area + kArea);
}

void OPartitionFileStreamBuf::Write(const char* data, uint32_t n)
{
    try {
        m_writer->WritePartition(m_index, m_position, data, n);
    } catch (...) {
        // The partition can no longer be complete: no commit may store it.
        m_writer->SetFailure(std::current_exception());
        throw;
    }
    // Advanced only after a successful write, so it stays the position of the first byte not yet
    // handed over.
    m_position += n;
}

void OPartitionFileStreamBuf::FlushArea()
{
    if (uint32_t n = uint32_t(pptr() - pbase())) {
        Write(pbase(), n);
        setp(m_area, m_area + kArea);
    }
}

// Bytes waiting in the area must go first to keep the order. With 10 waiting, a write of 5000
// becomes two calls to the writer, 10 bytes and then 5000.
std::streamsize OPartitionFileStreamBuf::xsputn(const char* data, std::streamsize n)
{
    // Whole areas of a large write go to the writer without a copy.
    if (n < std::streamsize(kArea))
        return std::streambuf::xsputn(data, n);
    FlushArea();
    for (std::streamsize done = 0; done < n;) {
        // The writer takes 32-bit lengths, so larger writes are cut into steps of at most 1 GiB.
        uint32_t step = uint32_t(std::min<std::streamsize>(n - done, 1 << 30));
        Write(data + done, step);
        done += step;
    }
    return n;
}

OPartitionFileStreamBuf::int_type OPartitionFileStreamBuf::overflow(int_type c)
{
    // Empties the area first, so there is room for c. When c is end of file the call is a plain
    // flush, and not_eof turns the result into a success value.
    FlushArea();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OPartitionFileStreamBuf::sync()
{
    // Hands the bytes to the writer only; it neither ends the partition nor commits it. Failure
    // shows as an exception, not as a result of -1.
    FlushArea();
    return 0;
}

OPartitionFileStreamBuf::pos_type OPartitionFileStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                                   std::ios_base::openmode which)
{
    // Lets tellp work, which asks for offset 0 from the current position; the result includes the
    // bytes still in the area.
    if (offset != 0 || dir != std::ios_base::cur || !(which & std::ios_base::out))
        return pos_type(off_type(-1));
    return pos_type(off_type(m_position + (pptr() - pbase())));
}

OPartitionFileStreamBuf::pos_type OPartitionFileStreamBuf::seekpos(pos_type, std::ios_base::openmode)
{
    return pos_type(off_type(-1));
}

void OPartitionFileStreamBuf::Finish()
{
    if (m_finished)
        return;
    // Set before the flush, so a Finish that threw is not tried again later.
    m_finished = true;
    FlushArea();
    try {
        m_writer->EndPartition(m_index);
    } catch (...) {
        // Write records its own errors, but one from EndPartition has to be recorded here, or the
        // commit would not learn of it.
        m_writer->SetFailure(std::current_exception());
        throw;
    }
}

OPartitionFileStream::OPartitionFileStream(PartitionFileWriter& writer, uint32_t index)
    : std::ostream(nullptr), m_buf(writer, index)
{
    // Must come before the call to exceptions: the stream was built with a null buffer and is bad
    // until this clears it, and turning on badbit exceptions in that state would throw at once.
    rdbuf(&m_buf);
    // A write error passes out of the stream operation that met it.
    exceptions(std::ios_base::badbit);
}

OPartitionFileStream::~OPartitionFileStream()
{
    if (m_buf.IsFinished() || bad())
        return;  // a failed stream already marked its writer
    // An exception must not leave a destructor, least of all while another one is already
    // unwinding the stack.
    try {
        m_buf.Finish();
    } catch (...) {
        // Finish gave the error to the writer, whose commit raises it.
    }
}
