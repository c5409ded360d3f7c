// Block files: a file of equal-sized blocks with its allocation map inside. Variable
// length records are chains of blocks in it, named by their first block.
//
// Block 0 is a header (header mode: the block size and map layout are read from it)
// or just the top-level map (raw mode: the owner fixes the block size). The other
// blocks form groups of G = 8 × B blocks; a group's first block is the bitmap of
// the other G − 1, and the top-level map has one bit per group, set when the group
// is full. Blocks 0 and 1 never hold data; the first data block is 2.
//
// Header forms (byte 511 of block 0): classic (not 1 or 2; 512-byte blocks, map in
// bytes 0 … 510), extended (1; 512-byte blocks, map in a chain of up to 16 blocks
// named at offsets 0 and 4), large (2; 2048-byte blocks, map size at offset 0, map
// from offset 4).
//
// Every operation takes the file's lock; any thread may call any operation.
#pragma once

#include "base/CritSect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Whether files above 4 GB are possible: true on this system; the application may
// set it once at start-up (tests set it to see the small-file limits).
bool IsLargeFileSystem();
void SetLargeFileSystem(bool on);

// A set of block numbers: 65536-bit pages keyed by the upper 16 bits.
class BlockSet {
public:
    void Add(uint32_t block);
    bool Contains(uint32_t block) const;
    void AddAll(const BlockSet& other);
    bool IsEmpty() const { return m_pages.empty(); }
    void Clear() { m_pages.clear(); }

    // Calls visit(block) for every member in ascending order.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const auto& [high, words] : m_pages)
            for (uint32_t w = 0; w < kWords; ++w)
                for (uint64_t bits = words[w]; bits; bits &= bits - 1)
                    visit(high << 16 | w << 6 | uint32_t(__builtin_ctzll(bits)));
    }

private:
    static constexpr uint32_t kWords = 65536 / 64;
    std::map<uint32_t, std::vector<uint64_t>> m_pages;
};

namespace platform {
class FileView;
}

class BitSet;
class BlkFileX;
struct BlkFileLive;

class BlkFile {
public:
    // Opens or creates the file. Header mode reads the block size from block 0 (a new
    // file is large when the hint is 2048 and [Misc] DATFileLargeBlocks is on, else
    // classic); raw mode uses the hint (64, 128, 256 or 512).
    BlkFile(const std::string& path, uint32_t blockSizeHint, bool headerMode);
    virtual ~BlkFile();
    BlkFile(const BlkFile&) = delete;
    BlkFile& operator=(const BlkFile&) = delete;

    // The text of an error about this file: the UI text of msgId with the path and
    // the detail as its two string arguments.
    virtual void FormatError(std::string& out, uint32_t msgId, const std::string& detail) const;

    // Closing and reopening, for a file transaction that replaces the file.
    void Close();
    void Reopen(const std::string& path);
    bool IsClosed() const;

    // A header-mode file whose header names the wrong block size (a damaged form
    // byte; the repair finds the size its chains hold at): the form byte is set to the
    // form of that size (large for 2048, classic for 512; a large header's map size is
    // held to what the form allows), synced, and the file reopened. False, the file
    // reopened as it was, when the header cannot be written; raw files and other sizes
    // are left alone.
    bool SetHeaderBlockSize(uint32_t blockSize);

    uint32_t GetBlockSize() const;
    std::string GetPath() const;

    // A free block; it becomes part of the file when it is first written. Raises
    // message 11307 when the file is full.
    uint32_t AllocateBlock();
    // A record that fits in one block, written at once: a free block allocated, written
    // as head, data and zeros to its end, and counted live as a new record's first
    // block, all under one hold of the lock (a header retrieval stores hundreds of
    // thousands). 0 when head and data do not fit in a block; raises as AllocateBlock
    // and WriteBlock, the block given back then.
    uint32_t WriteNewBlock(const void* head, uint32_t headSize, const void* data, uint32_t size);
    // Frees an allocated block; numbers that name no data block are ignored.
    void FreeBlock(uint32_t block);
    void FreeBlocks(const BitSet& blocks);
    void FreeBlockSet(const BlockSet& blocks);
    // False for a number that names no data block inside the file.
    bool ReadBlock(uint32_t block, void* buffer);
    // Writes B bytes; raises the write error.
    void WriteBlock(uint32_t block, const void* buffer);
    bool IsBlockInState(uint32_t block, bool wantAllocated, bool wantFree);
    uint64_t GetLength();
    // Bytes in the file, bytes in allocated blocks, and the size a tightly packed
    // copy would take. Returns B.
    uint32_t GetUsage(uint64_t& total, uint64_t& used, uint64_t& compact);
    // Rebuilds the maps so that exactly the given blocks are in use (with addOnly,
    // marks them in use and frees nothing), then Sync.
    void SetBlockStates(const BlockSet& used, bool addOnly);
    // Empties the file.
    void Clear();
    // Limits allocation to the first n groups (no more than the map holds).
    void SetGroupLimit(uint32_t groups);
    // Writes every changed map and the header, then flushes when [Misc]
    // FlushFileBuffers is on; raises the write error when a write or the flush fails.
    void Sync();

    // ---- write batches
    // While a batch is open, blocks written past the end of the file on disk are
    // collected into one run and written together (at 256 KiB, when a write leaves
    // the run, and at Sync, Close and the batch's end); reads see them at once.
    // Blocks inside the file on disk are still written at once, so a record an index
    // names is never rewritten behind a later write. Batches nest; the end of the
    // outermost writes what is collected and raises the write error when that fails.
    void BeginWriteBatch();
    void EndWriteBatch();

    // ---- reading many blocks at once
    // Holds the file's lock while it lives, so that the file stays open and unchanged
    // meanwhile; its ReadBlocks may then run on several threads at once. Other threads'
    // calls to the file wait until it is gone, so the thread that made it must not wait
    // on a thread that calls the file.
    class SharedReads {
    public:
        explicit SharedReads(BlkFile& file);
        ~SharedReads();
        SharedReads(const SharedReads&) = delete;
        SharedReads& operator=(const SharedReads&) = delete;

        // 0 when the file is closed.
        uint32_t GetBlockSize() const;
        uint64_t GetLength() const;
        // Reads the blocks into out, B bytes each in the order given, every run of
        // consecutive numbers with one read (blocks in ascending order make the fewest
        // reads). ok[i] tells whether block i was read: false for a number that names
        // no data block, or past what the file holds.
        void ReadBlocks(const uint32_t* blocks, size_t count, uint8_t* out, bool* ok) const;
        // A read-only view of the bytes that hold blocks as ReadBlocks reads them, to
        // read them in place (BlkFileView); false when the file is closed or cannot be
        // mapped. The view must be gone before this object is.
        bool MapSettledBlocks(platform::FileView& view) const;
        // Whether the number names a data block of the file (as ReadBlocks tells).
        bool IsDataBlock(uint32_t block) const;

    private:
        BlkFile& m_file;
    };

    // ---- live records
    // The blocks that the file's live records name, counted per block, so that no free
    // takes a block that another record still names (a damaged chain may name blocks
    // of another record). The file's owner names its live records through the source;
    // the counts are built from their chains once, before the first free, then kept by
    // the writers' commits and the frees, and built anew after the file is cleared,
    // reopened or its maps rebuilt. Without a source nothing is counted.
    using LiveRecordSource = std::function<void(const std::function<void(uint32_t firstBlock)>& add)>;
    void SetLiveRecordSource(LiveRecordSource source);
    // Builds the counts when there is a source and they are not built yet (call it
    // before a record's chain changes); false without a source.
    bool PrepareLiveBlocks();
    // A committed record names these blocks as well (its first block among them when
    // the record is new).
    void ClaimLiveBlocks(uint32_t firstBlock, const std::vector<uint32_t>& blocks);
    // Whether a live record other than the one of firstBlock names the block.
    bool IsNamedByOther(uint32_t firstBlock, uint32_t block);
    // The record stops naming the blocks (it is gone when its first block is among
    // them): they lose its count and, with free, those that no live record names any
    // more are freed (every one of them while nothing is counted).
    void ReleaseLiveBlocks(uint32_t firstBlock, const std::vector<uint32_t>& blocks, bool free);

    // ---- a map that disagrees with the chains
    // A file with a live-record source counts its live blocks before the first block
    // is handed out or freed, counting every block the chains name whatever the map
    // says of it, and then checks the map: a block a live record names that the map
    // holds free (bits lost in the map, or a chain damaged) would be handed out again
    // and overwritten. Such a file takes no new block until its maps are rebuilt
    // (SetBlockStates, as the repair does, or Clear): an allocation raises message
    // 14971, and OnMapDamaged is told once. A block the map hands out that a live
    // record names is the same disagreement.
    bool IsMapDamaged() const;

protected:
    // The map was found to disagree with the chains at the block; called once, without
    // the file's lock held, before the allocation that found it raises.
    virtual void OnMapDamaged(uint32_t /*block*/) {}

private:
    [[noreturn]] void ThrowClosed() const;
    [[noreturn]] void ThrowMapDamaged(uint32_t block);
    // Counts the live blocks first when there is a source (outside the lock: the
    // source may take its owner's locks).
    void PrepareBeforeChange();
    // Tells OnMapDamaged the first time after the map was found damaged.
    void TellMapDamaged(uint32_t block);

    mutable FCriticalSection m_lock;
    std::unique_ptr<BlkFileX> m_file;
    std::string m_path;
    uint32_t m_hint;
    bool m_headerMode;
    uint32_t m_blockSize = 0;
    uint32_t m_batchDepth = 0;
    std::unique_ptr<BlkFileLive> m_live;
    bool m_mapDamaged = false;
    uint32_t m_damagedBlock = 0;
    bool m_mapDamageTold = false;
};
