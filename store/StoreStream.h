// Stored records in a block file: every stored message (and every other variable
// length record of a block file) is a block chain named by its first block.
//
// Chain format (B = the file's block size; integers little-endian 32-bit):
//   first block   0: length L; 4: next index block; 8 … B − 1: when L ≤ B − 8 the
//                 record's bytes (an inline record), else the first (B − 8) ÷ 4
//                 data block numbers
//   index block   0: unused; 4: next index block; 8 …: the next (B − 8) ÷ 4 entries
//   data blocks   the record's bytes, B per block, the last one partly used
// Readers never look at entries beyond the last data block or at the next-index
// field of the last index block.
//
// Readers and writers are single-threaded objects; each block-file call they make
// takes the file's lock. A writer's blocks are invisible to readers until its commit
// writes the first block.
#pragma once

#include "store/PutBackStreamBuf.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

class BitSet;
class BlkFile;
class BlockSet;
class StoreWriter;

// Reads one record from a start offset up to its end (or a shorter limit). An
// unreadable chain reads short: the end moves to where reading stopped.
class StoreReader {
public:
    StoreReader() = default;
    StoreReader(BlkFile* file, uint32_t firstBlock, uint32_t start = 0) { Open(file, firstBlock, start); }

    // The file may be null (the reader then holds an empty record).
    void Open(BlkFile* file, uint32_t firstBlock, uint32_t start = 0);
    // Re-targets the reader and reads at most maxLength bytes from start.
    void SetRange(uint32_t firstBlock, uint32_t start, uint32_t maxLength);
    // Moves to an offset of the same record; the end becomes the record's length.
    void Seek(uint32_t position);
    uint32_t Read(void* buffer, uint32_t n);
    // Appends the rest of the record to the writer, 4096 bytes at a time; with
    // keepAlive the copy yield hook runs after each piece. Write errors are the
    // writer's XErrors.
    void CopyAllTo(StoreWriter& writer, bool keepAlive = false);
    // Copies the rest of the record (all of it for a reader just opened) into a new,
    // committed record of the file and returns that record's first block, its id;
    // `size` receives the space it takes in whole blocks. Like every new record it is
    // named by no index yet: the caller syncs the file before an index names it.
    uint32_t CopyToFile(BlkFile* file, uint64_t& size);

    uint32_t GetLength() const { return m_end; }
    uint32_t GetPosition() const { return m_position; }
    uint32_t GetFirstBlock() const { return m_first; }
    BlkFile* GetFile() const { return m_file; }

private:
    void Load();
    void Fail() { m_end = m_position = m_start = 0; }

    uint8_t m_index[2048];  // the current index block; at loading, the first block
    uint8_t m_data[2048];   // the current data block
    BlkFile* m_file = nullptr;
    uint32_t m_B = 512;
    uint32_t m_inlineMax = 504;
    uint32_t m_entries = 126;
    uint32_t m_first = 0;
    uint32_t m_start = 0;
    uint32_t m_position = 0;
    uint32_t m_end = 0;
    uint32_t m_indexPos = 0;  // next entry of the current index block
    bool m_inline = true;
};

// What keeps the interface alive during long copies of stored records (the layer that
// owns the interface installs it at start-up; without a hook nothing runs). Returns
// the previous hook.
using CopyYieldHook = void (*)();
CopyYieldHook SetCopyYieldHook(CopyYieldHook hook);

// Builds one record: open, write, optionally patch the start, commit once.
// Destroying a writer that was not committed frees every block it allocated.
//
// A writer that reuses an existing record (OpenReplace, OpenAppend) frees the blocks
// it drops from that record only when its commit has rewritten the first block: until
// then the old record on disk still names them. Its commit syncs the maps before it
// rewrites the first block, since an index may name that block already; a new record
// is named by no index yet, and its owner syncs (CommitAndSync, or Commit and Sync)
// before an index names it.
class StoreWriter {
public:
    StoreWriter() = default;
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // A new record in a newly allocated first block.
    void Open(BlkFile* file);
    // A new, empty record in the first block of an existing one (0: as Open).
    void OpenReplace(BlkFile* file, uint32_t firstBlock);
    // Keeps the first keepLength bytes of an existing record and appends after them
    // (first block 0: as Open).
    void OpenAppend(BlkFile* file, uint32_t firstBlock, uint32_t keepLength);
    // The same, but the blocks dropped from the record go into `collect` for the
    // caller to free, rather than being freed at commit.
    void OpenAppendCollecting(BlkFile* file, uint32_t firstBlock, uint32_t keepLength, BitSet& collect);
    // Keeps the first keepLength bytes of the writer's record as last committed and
    // drops the rest (and whatever was written since). Raises message 11305 when the
    // record's chain cannot be read.
    void Reopen(uint32_t keepLength, BitSet* collect = nullptr);

    // The longest record the chain's 32-bit length can name.
    static constexpr uint64_t kMaxLength = UINT32_MAX;
    // Raises the file's write error (EFBIG) when n more bytes would make the record
    // longer than kMaxLength; Write checks this before it takes any byte.
    void Reserve(uint64_t n);
    void Write(const void* data, uint32_t n);
    // Overwrites the first min(n, B − 8) bytes of the record.
    void PatchStart(const void* data, uint32_t n);

    uint32_t GetLength() const { return m_written; }
    uint32_t GetFirstBlock() const { return m_firstBlock; }
    BlkFile* GetFile() const { return m_file; }
    // The space the record takes in the file.
    uint64_t GetStoredSize() const;

    void Commit();
    void CommitAndSync();
    void CommitAndReopen(uint32_t keepLength);

private:
    void Bind(BlkFile* file);
    void StartEmpty();
    void Abandon();
    uint32_t Allocate();
    void FlushBlock();
    uint8_t* CurrentIndexBuffer() { return m_indexBlock == m_firstBlock ? m_firstBuf : m_indexBuf; }
    void Drop(uint32_t block);
    [[noreturn]] void ThrowDamaged(uint32_t errorCode) const;

    uint8_t m_indexBuf[2048];      // the current index block when it is not the first
    uint8_t m_dataBuf[2048];       // data blocks after the first
    BlkFile* m_file = nullptr;
    uint32_t m_B = 512;
    uint32_t m_inlineMax = 504;
    uint32_t m_entries = 126;
    std::vector<uint32_t> m_allocated;  // blocks allocated and not yet committed
    std::vector<uint32_t> m_dropped;  // blocks of the old record, freed at commit
    BitSet* m_collect = nullptr;   // where dropped blocks go instead, when given
    uint8_t m_firstBuf[2048];      // the first block
    uint8_t m_firstData[2048];     // the first data block, written at commit
    uint32_t m_firstDataBlock = 0; // 0 while not allocated
    uint8_t* m_filling = m_firstData;  // m_firstData until the first data block exists
    uint32_t m_firstBlock = 0;
    uint32_t m_written = 0;
    uint32_t m_indexPos = 0;
    uint32_t m_indexBlock = 0;     // equal to m_firstBlock while its entries are filled
};

// Stores a new record short enough for its first block alone, as a writer's Open,
// Write and Commit would, without a writer's buffers: its first block, or 0 when the
// record does not fit there (a writer stores it then).
uint32_t StoreShortRecord(BlkFile& file, const void* data, uint32_t n);

// Frees the data and index blocks of a record but keeps its first block; with a bit
// set, adds them to it instead. Nothing happens for an inline record or a damaged one
// (see chain::ReadChainBlocks): its blocks stay allocated until the file's repair.
void FreeMessageBlocks(BlkFile* file, uint32_t firstBlock, BitSet* collect);
// Frees a whole record when its chain is intact and names none of inUse (the blocks of
// the file's other live records, when the caller knows them). False, with nothing
// freed, for a damaged chain.
bool FreeStoredMessage(BlkFile* file, uint32_t firstBlock, const BlockSet* inUse = nullptr);
// The same check, adding the record's blocks (the first included) to `blocks` instead
// of freeing them, so that a caller can free many records at once.
bool CollectStoredMessage(BlkFile& file, uint32_t firstBlock, const BlockSet* inUse, BlockSet& blocks);
// Adds every block a live record may use to `blocks`: its first block and whatever
// its chain names, damaged or not.
void AddLiveBlocks(BlkFile& file, uint32_t firstBlock, BlockSet& blocks);
// Replaces oldLength bytes at the offset by the new bytes; the record keeps its first
// block, and the blocks it drops are freed only after the new chain is committed and
// synced.
void ReplaceStoredRange(BlkFile* file, uint32_t firstBlock, uint32_t offset, uint32_t oldLength,
                        const void* data, uint32_t newLength);

// ---- standard streams over readers and writers ----------------------------------

// Reads through a StoreReader 512 bytes at a time and puts back up to 32. Positions
// are offsets in the record; a seek outside the buffered bytes is the reader's Seek.
class IStreamFileBuf : public PutBackStreamBuf {
public:
    explicit IStreamFileBuf(StoreReader& reader) : PutBackStreamBuf(512), m_reader(reader) {}

protected:
    size_t Fill(char* out, size_t n) override { return m_reader.Read(out, uint32_t(n)); }
    uint64_t Behind() const override { return m_reader.GetPosition(); }
    uint64_t SourceSize() const override { return m_reader.GetLength(); }
    bool MoveTo(uint64_t target) override;

private:
    StoreReader& m_reader;
};

class IStreamStore : public std::istream {
public:
    // Over a reader the caller keeps.
    explicit IStreamStore(StoreReader& reader);
    // Over a reader of its own on the record.
    IStreamStore(BlkFile* file, uint32_t firstBlock, uint32_t start = 0);

    StoreReader& GetReader() { return m_reader; }

private:
    StoreReader m_own;
    StoreReader& m_reader;
    IStreamFileBuf m_buf;
};

// Collects 512 bytes and writes them through a StoreWriter when full and on flush;
// larger writes go through directly. The only seek is the query of the current
// position. Destruction writes what is pending but cannot report a failure: owners
// flush before they commit.
class OStreamFileBuf : public std::streambuf {
public:
    explicit OStreamFileBuf(StoreWriter& writer);
    ~OStreamFileBuf() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    static constexpr size_t kArea = 512;

    void WritePending();

    StoreWriter& m_writer;
    char m_area[kArea];
};

// Write errors are XErrors passed on by the stream.
class OStreamStore : public std::ostream {
public:
    explicit OStreamStore(StoreWriter& writer);

private:
    OStreamFileBuf m_buf;
};
