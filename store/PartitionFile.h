// Partition files: up to 16 independent byte streams (partitions) in one file. A
// 160-byte header, stored twice and protected by an MD5 digest, lists each
// partition's offset and size; data starts at 4096 and every partition begins on a
// 4096-byte boundary, padded with zeros to the next one. A torn header write never
// loses the file: copy 1 is written completely before copy 0, and a reader falls back
// from copy 0 to copy 1.
//
// Partitions are read through IPartitionFileStream, patched in place with
// WritePartition, and rewritten through a writer driven by OPartitionFileStream:
// PartitionFileCopyWriter builds a complete new file and puts it in place with a file
// transaction; PartitionFileInPlaceWriter rewrites chosen partitions inside the file.
//
// None of these classes has a lock: the owner guards reads, patches and rewrites.
#pragma once

#include "store/FileArray.h"
#include "store/FileTransaction.h"

#include <cstdint>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// The file kind's four bytes in file order as the 32-bit value the header stores
// (PartitionMagic("Fvek") == 0x6B657646).
constexpr uint32_t PartitionMagic(const char (&bytes)[5])
{
    return uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 | uint32_t(uint8_t(bytes[2])) << 16 |
           uint32_t(uint8_t(bytes[3])) << 24;
}

struct PartitionEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
};

class PartitionFile : public FileArrayBase {
public:
    static constexpr uint32_t kMaxPartitions = 16;
    static constexpr uint32_t kHeaderSize = 160;
    static constexpr uint32_t kAlignment = 4096;

    // Opens (or creates) the file and, when readHeader is set, reads its header; a
    // missing or invalid header gives an empty one. Files of this version or a later
    // one are accepted; header writes record this version.
    PartitionFile(const std::string& path, uint32_t magic, uint32_t version, bool readHeader = true);

    // Every open (the reopen after a file transaction too) reads the header again.
    void OnOpen() override;

    // True when the file has bytes but neither header copy is valid: it reads as
    // empty, though it may hold partitions.
    bool HasUnreadableHeader() const { return m_headerUnreadable; }

    uint32_t GetPartitionCount() const;
    // 0 for an index at or beyond the count.
    uint32_t GetPartitionSize(uint32_t index) const;
    uint32_t GetPartitionOffset(uint32_t index) const;
    // n bytes at the partition's offset + position; no check against its size.
    bool ReadPartition(uint32_t index, uint32_t position, void* buffer, uint32_t n);
    // Patches n bytes at the partition's offset + position; raises the write error.
    void WritePartition(uint32_t index, uint32_t position, const void* data, uint32_t n);

    uint32_t GetMagic() const;
    // The version that header writes record.
    uint32_t GetVersion() const { return m_writeVersion; }

    // Writes a header listing the count entries of the table: copy 1, the zeros up to
    // 4096, then copy 0; flushes when FlushFileBuffers is on; then takes the header
    // and cuts the file to the new end of data. A failed write or flush raises the
    // write error and leaves the header in force as it was.
    virtual void WriteHeader(const PartitionEntry* table, uint32_t count);
    // The end of the last partition, at least 4096, rounded up to 4096.
    uint64_t GetEndOfData() const;

    // Byte access for the writers and streams. ReadBytes returns the bytes read (short
    // at the end of the file); WriteBytes raises the write error, also for a range
    // beyond what the file can address.
    uint32_t ReadBytes(uint64_t offset, void* buffer, uint32_t n);
    void WriteBytes(uint64_t offset, const void* data, uint32_t n);

private:
    void ReadHeader();
    bool ReadValidCopy(uint32_t at, uint8_t* header);
    uint32_t Word(uint32_t offset) const;

    uint32_t m_writeVersion;
    uint8_t m_header[kHeaderSize];
    uint32_t m_magic;
    uint32_t m_minVersion;
    bool m_headerUnreadable = false;
};

// The rewriting side of OPartitionFileStream.
class PartitionFileWriter {
public:
    virtual ~PartitionFileWriter() = default;
    virtual void BeginPartition(uint32_t index) = 0;
    virtual void WritePartition(uint32_t index, uint32_t position, const void* data, uint32_t n) = 0;
    virtual void EndPartition(uint32_t index) = 0;

    // A stream whose destructor could not finish its partition keeps the error here;
    // the commit raises it rather than store a partial partition.
    void SetFailure(std::exception_ptr failure)
    {
        if (!m_failure)
            m_failure = failure;
    }

protected:
    void RethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::exception_ptr m_failure;
};

// Writes a complete new file at the transaction's new path and puts it in place of
// the old one. Partitions take the table slots 0, 1, 2 … in the order their streams
// complete, whatever index the caller gave; an empty partition is an empty stream.
class PartitionFileCopyWriter : public PartitionFileWriter {
public:
    // The backup and new names are file names in the data directory.
    PartitionFileCopyWriter(PartitionFile& file, const char* backupName, const char* newName);
    // Without a commit, the new file is deleted.
    ~PartitionFileCopyWriter() override;

    void BeginPartition(uint32_t index) override;
    void WritePartition(uint32_t index, uint32_t position, const void* data, uint32_t n) override;
    void EndPartition(uint32_t index) override;

    // Writes the new header and replaces the old file, which is reopened and reads the
    // new header. Raises XError [002.090.00576] with the transaction's text when the
    // replacement fails.
    void Commit();

private:
    FileTransaction<PartitionFile> m_transaction;
    std::unique_ptr<PartitionFile> m_newFile;
    PartitionEntry m_table[PartitionFile::kMaxPartitions];
    uint32_t m_completed = 0;
    uint64_t m_nextFree = PartitionFile::kAlignment;
    uint64_t m_size = 0;
};

// Rewrites chosen partitions inside the file itself in two phases. The new data goes
// to a work area behind the current end of data; the commit first publishes a header
// pointing at the work area (the file is then complete with the new data), then moves
// each partition down to its final place, publishing a header after each, so that a
// process killed at any point leaves a readable file.
class PartitionFileInPlaceWriter : public PartitionFileWriter {
public:
    explicit PartitionFileInPlaceWriter(PartitionFile& file);
    // Laid out but not committed: the work area is cut away.
    ~PartitionFileInPlaceWriter() override;

    // Announces the size a partition will be written with (before the first
    // BeginPartition); a slot is written with at most the size it was laid out with:
    // this size, or else its current size.
    void SetPartitionSize(uint32_t index, uint32_t size);

    void BeginPartition(uint32_t index) override;
    void WritePartition(uint32_t index, uint32_t position, const void* data, uint32_t n) override;
    void EndPartition(uint32_t index) override;
    void Commit();

private:
    enum SlotState { kUntouched, kToMove, kSized, kWriting, kWritten };
    struct Slot {
        SlotState state = kUntouched;
        uint64_t size = 0;  // laid-out size; the written size once written
        uint64_t room = 0;  // laid-out size rounded up to 4096
        uint64_t workOffset = 0;
        uint64_t finalOffset = 0;
        bool hasWorkRoom = false;
    };

    void LayOut();
    void GiveWorkRoom(Slot& slot);
    Slot& SlotAt(uint32_t index);
    void Copy(uint64_t from, uint64_t to, uint64_t bytes);

    PartitionFile* m_file;
    int m_phase = 0;  // 0 fresh, 1 laid out, 2 committed
    Slot m_slots[PartitionFile::kMaxPartitions];
    uint64_t m_workEnd = 0;
};

// Reads one partition, in steps of at most 4096 bytes, keeping up to 32 bytes for
// put-back. Seeks from the beginning, the current position or the end (the partition
// size).
class IPartitionFileStreamBuf : public std::streambuf {
public:
    IPartitionFileStreamBuf(PartitionFile& file, uint32_t index);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    static constexpr uint32_t kPutBack = 32;
    static constexpr uint32_t kData = 4096;

    PartitionFile* m_file;
    uint32_t m_index;
    uint64_t m_position = 0;  // the partition position of egptr()
    char m_buffer[kPutBack + kData];
};

class IPartitionFileStream : public std::istream {
public:
    IPartitionFileStream(PartitionFile& file, uint32_t index);

private:
    IPartitionFileStreamBuf m_buf;
};

// Writes one partition through a writer: construction begins the partition, every
// flush of the 4096-byte area (and every write of a whole area or more, which skips
// the area) writes at the stream's position, destruction flushes and ends the
// partition. Write errors pass out of the stream's operations; one that
// happens in the destructor is kept by the writer and raised by its commit. The only
// seek answered is the query of the current position.
class OPartitionFileStreamBuf : public std::streambuf {
public:
    OPartitionFileStreamBuf(PartitionFileWriter& writer, uint32_t index);
    // Flushes and ends the partition (raising what the writer raises).
    void Finish();
    bool IsFinished() const { return m_finished; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize n) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    void FlushArea();
    void Write(const char* data, uint32_t n);

    static constexpr uint32_t kArea = 4096;

    PartitionFileWriter* m_writer;
    uint32_t m_index;
    uint32_t m_position = 0;  // the partition position of pbase()
    bool m_finished = false;
    char m_area[kArea];
};

class OPartitionFileStream : public std::ostream {
public:
    OPartitionFileStream(PartitionFileWriter& writer, uint32_t index);
    ~OPartitionFileStream() override;

private:
    OPartitionFileStreamBuf m_buf;
};
