// BlkFileX: the blocks and the allocation map of a block file in the forms BlkFile.h
// describes, with no lock of its own: BlkFile calls it under the file's lock. Shared
// by BlkFile.cpp and BlkFileX.cpp only.
#pragma once

#include "base/BitSet.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace blkfilex {

constexpr uint32_t kHeaderBytes = 2048;

// A map page: the bitmap as stored (bit j is bit j mod 8 of byte j div 8), with its
// count of set bits, its capacity and the hint where the next search starts.
class MapPage {
public:
    void Load(const uint8_t* bytes, uint32_t byteCount, uint32_t capacity)
    {
        m_bytes = byteCount;
        uint32_t* words = m_bits.GetWriteBuffer(byteCount);
        for (int i = 0; i < m_bits.WordCount(); ++i)
            words[i] = 0;
        for (uint32_t i = 0; i < byteCount; ++i)
            words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
        m_capacity = capacity;
        // Bits beyond the capacity (a classic header's format byte) are not blocks.
        m_count = uint32_t(m_bits.Count());
        BitSetIterator beyond(m_bits, int(capacity));
        while (beyond.Next() != BitSetIterator::End)
            --m_count;
        m_hint = 0;
        m_dirty = false;
    }
    void Store(uint8_t* out) const
    {
        const uint32_t* words = m_bits.Words();
        for (uint32_t i = 0; i < m_bytes; ++i)
            out[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    }
    // Keeps the bits below keep, clears the rest, and takes the new size.
    void Resize(uint32_t byteCount, uint32_t keep)
    {
        m_bits.Resize(int(keep));
        m_bits.GetWriteBuffer(byteCount);
        m_bytes = byteCount;
        m_capacity = std::min(m_capacity, keep);
    }
    void ClearAll()
    {
        m_bits.ClearAll();
        m_count = 0;
        m_hint = 0;
    }

    bool Test(uint32_t bit) const { return m_bits.Test(int(bit)); }
    void Set(uint32_t bit)
    {
        if (Test(bit))
            return;
        m_bits.Set(int(bit));
        ++m_count;
        m_dirty = true;
    }
    void Clear(uint32_t bit)
    {
        if (!Test(bit))
            return;
        m_bits.Clear(int(bit));
        --m_count;
        m_dirty = true;
        m_hint = std::min(m_hint, bit);
    }
    void Assign(uint32_t bit, bool on) { on ? Set(bit) : Clear(bit); }
    // A clear bit below the capacity, searched from the hint's word; -1 when full.
    int64_t FindClear() const { return m_bits.FindClear(int(m_hint), int(m_capacity)); }
    // The highest set bit; 0 when none is set.
    uint32_t Highest() const
    {
        int words = m_bits.UsedBytes() / 4;
        if (words == 0)
            return 0;
        return uint32_t((words - 1) * 32 + 31 - __builtin_clz(m_bits.Words()[words - 1]));
    }

    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_hint = 0;
    bool m_dirty = false;

private:
    uint32_t m_bytes = 0;
    BitSet m_bits;
};

struct Group {
    MapPage page;
};

enum class BlkFormat { Raw, Classic, Extended, Large };

} // namespace blkfilex

namespace blkfile {

// The header's form byte (byte 511 of block 0) and its marks, and the largest map of
// a large header.
inline constexpr uint32_t kFormatByte = 511;
inline constexpr uint8_t kExtendedMark = 1;
inline constexpr uint8_t kLargeMark = 2;
inline constexpr uint32_t kLargeMapBytes = 500;

} // namespace blkfile

class BlkFileX : public FileArrayBase {
    using MapPage = blkfilex::MapPage;
    using Group = blkfilex::Group;
    using BlkFormat = blkfilex::BlkFormat;

public:
    BlkFileX(BlkFile& owner, const std::string& path, uint32_t* blockSize, uint32_t hint, bool headerMode);
    ~BlkFileX() override;

    void FormatError(std::string& out, uint32_t msgId, const std::string& detail) const override
    {
        m_owner.FormatError(out, msgId, detail);
    }

    uint32_t Allocate();
    void Free(uint32_t block);
    bool IsValid(uint32_t block) const;
    bool ReadBlock(uint32_t block, void* buffer)
    {
        return IsValid(block) && (ReadPending(block, buffer) || ReadOne(int32_t(block), buffer));
    }
    void WriteBlock(uint32_t block, const void* buffer);
    // Writes the block as head, data and zeros to its end (headSize + size <= B).
    void WriteBlockPieces(uint32_t block, const void* head, uint32_t headSize, const void* data, uint32_t size);
    void SetBatching(bool on) { m_batching = on; }
    // Writes the collected run and waits for the runs written behind; raises the write
    // error when one of them failed (the run is gone either way). Outside a batch the
    // thread that wrote them ends.
    void FlushPending();
    bool IsInState(uint32_t block, bool wantAllocated, bool wantFree);
    uint64_t Length() const { return m_length; }
    void GetUsage(uint64_t& total, uint64_t& used, uint64_t& compact);
    void SetBlockStates(const BlockSet& used, bool addOnly);
    void Clear();
    void SetGroupLimit(uint32_t groups) { m_top.m_capacity = std::min(groups, m_openCapacity); }
    void Sync();
    // Reads without the element cache (see BlkFile::SharedReads).
    void ReadBlocksShared(const uint32_t* blocks, size_t count, uint8_t* out, bool* ok) const;
    // The bytes from the file's start that hold every block as it reads: on disk, none
    // of them waiting in a write batch.
    uint64_t SettledLength() const
    {
        uint64_t n = std::min(m_diskLength, m_length);
        for (const Run& run : m_behind)
            n = std::min<uint64_t>(n, uint64_t(run.first) * m_B);
        return m_pendCount > 0 ? std::min<uint64_t>(n, uint64_t(m_pendFirst) * m_B) : n;
    }

private:
    uint32_t Capacity(uint64_t mapBytes) const;
    Group& LoadGroup(uint32_t k);
    bool Extend();
    bool InChain(uint32_t block) const
    {
        return m_format == BlkFormat::Extended && block >= m_chainStart && block < m_chainStart + m_chainBlocks;
    }
    void Trim();
    // A collected run handed to the file's thread of writes behind: its bytes stay
    // here, and reads take them from here, until the write has ended.
    struct Run {
        uint32_t first;
        uint32_t count;
        uint64_t number;  // the write behind's
        std::vector<uint8_t> bytes;
    };
    bool InRun(const Run& run, uint32_t block) const { return block >= run.first && block - run.first < run.count; }
    const Run* BehindRun(uint32_t block) const
    {
        for (const Run& run : m_behind)
            if (InRun(run, block))
                return &run;
        return nullptr;
    }
    bool IsPending(uint32_t block) const
    {
        return (block >= m_pendFirst && block - m_pendFirst < m_pendCount) || BehindRun(block) != nullptr;
    }
    // Hands the collected run to the thread of writes behind (waiting while kBehindRuns
    // are on their way) and drops the runs it has written.
    void HandOffPending();
    // Drops the runs whose writes have ended: they are on disk (a failed one is raised
    // by the next wait).
    void ReapBehind();
    // Waits for every run written behind; raises as FlushPending, also a failure of a
    // run already dropped as ended.
    void DrainBehind();
    // The blocks from first on are written.
    void OnDisk(uint32_t first, uint32_t count);
    // Where a block's bytes go in the run waiting to be written (the run grows by it,
    // or is written first when the block does not continue it), or null when the block
    // is written at once.
    uint8_t* PendingSlot(uint32_t block);
    // The lengths after a block was written: to the disk, or into the waiting run.
    void Written(uint32_t block, bool onDisk);
    bool ReadPending(uint32_t block, void* buffer) const
    {
        if (block >= m_pendFirst && block - m_pendFirst < m_pendCount) {
            memcpy(buffer, &m_pend[size_t(block - m_pendFirst) * m_B], m_B);
            return true;
        }
        if (m_behind.empty())
            return false;
        const Run* run = BehindRun(block);
        if (!run)
            return false;
        memcpy(buffer, &run->bytes[size_t(block - run->first) * m_B], m_B);
        return true;
    }

    BlkFile& m_owner;
    BlkFormat m_format = BlkFormat::Classic;
    std::vector<uint8_t> m_header = std::vector<uint8_t>(blkfilex::kHeaderBytes);
    bool m_headerDirty = false;
    MapPage m_top;
    uint32_t m_openCapacity = 0;
    uint32_t m_chainStart = 0;   // extended: first block of the map chain
    uint32_t m_chainBlocks = 0;  // extended: blocks in the chain
    uint32_t m_largeMapBytes = 0;
    uint32_t m_B;
    uint32_t m_G;
    std::unordered_map<uint32_t, std::unique_ptr<Group>> m_groups;
    Group* m_lastGroup = nullptr;
    uint32_t m_lastGroupNo = 0;
    bool m_written = false;
    uint64_t m_length = 0;
    // Write batches: the bytes the file holds on disk, and the run of blocks past
    // them that waits to be written.
    static constexpr uint32_t kPendBytes = 256 * 1024;
    bool m_batching = false;
    uint64_t m_diskLength = 0;
    uint32_t m_pendFirst = 0;
    uint32_t m_pendCount = 0;
    std::vector<uint8_t> m_pend;
    // Runs are written on a thread of the file while the writer collects the next
    // one: the header intake's thread spent more than half its time in the writes.
    // At most this many wait for it (2 MiB).
    static constexpr size_t kBehindRuns = 8;
    std::deque<Run> m_behind;
    std::vector<std::vector<uint8_t>> m_spareRuns;
    // A block put together from pieces when it is written at once.
    std::vector<uint8_t> m_scratch;
    // Blocks written since the last background sync: a sync is asked for every few
    // megabytes. A virtual disk writes a file synced as it grows at its full speed,
    // and one handed over as ranges to start (without a sync) at a fraction of it.
    static constexpr uint32_t kWriteBackBytes = 4 * 1024 * 1024;
    uint32_t m_backCount = 0;
};
