// The byte layout of block chains (see StoreStream.h), shared by the readers, the
// writers and the chain validator.
#pragma once

#include "base/Endian.h"
#include "store/BlkFile.h"

#include <cstdint>
#include <vector>

namespace chain {

inline uint32_t EntriesPerIndexBlock(uint32_t blockSize) { return (blockSize - 8) / 4; }

// Entry i of an index block (the first block included).
inline uint32_t Entry(const uint8_t* indexBlock, uint32_t i) { return GetLE32(indexBlock + 8 + 4 * i); }

// Visits the blocks a record no longer needs when it keeps its data entries below
// fromEntry and its index blocks up to the one numbered keepOrdinal (0 is the first
// block, which is never visited). Nothing is visited for a first block that cannot be
// read, an inline record, or a length that does not fit in the file; the walk ends
// at an index block that cannot be read.
//
// A damaged chain may name a block twice, name its own first block, or name blocks
// that are free or no data block at all. Only allocated blocks that the kept part
// does not use are visited: freeing a kept block, or a free block that the writer
// may allocate again before the frees happen, would give a block of the new record
// away.
template <class Visit>
void VisitDroppedBlocks(BlkFile& file, uint32_t firstBlock, uint32_t fromEntry, uint32_t keepOrdinal, Visit visit)
{
    uint32_t B = file.GetBlockSize();
    std::vector<uint8_t> index(B);
    if (!file.ReadBlock(firstBlock, index.data()))
        return;
    uint32_t length = GetLE32(index.data());
    if (length <= B - 8 || length >= file.GetLength())
        return;
    BlockSet kept;
    kept.Add(firstBlock);
    auto drop = [&](uint32_t block) {
        if (!kept.Contains(block) && file.IsBlockInState(block, true, false))
            visit(block);
    };
    uint32_t entries = EntriesPerIndexBlock(B);
    uint32_t dataBlocks = uint32_t((uint64_t(length) + B - 1) / B);
    uint32_t ordinal = 0;
    for (uint32_t i = 0; i < dataBlocks; ++i) {
        if (i > 0 && i % entries == 0) {
            uint32_t next = GetLE32(index.data() + 4);
            if (!file.ReadBlock(next, index.data()))
                return;
            if (++ordinal > keepOrdinal)
                drop(next);
            else
                kept.Add(next);
        }
        uint32_t block = Entry(index.data(), i % entries);
        if (i >= fromEntry)
            drop(block);
        else
            kept.Add(block);
    }
}

} // namespace chain
