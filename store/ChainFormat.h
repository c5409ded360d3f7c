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

// One block of a chain after its first block, in the order the writer laid them out.
struct ChainBlock {
    static constexpr uint32_t kIndexBlock = UINT32_MAX;

    uint32_t block;
    uint32_t ordinal;  // the index block it is or that lists it (0: the first block)
    uint32_t entry;    // a data block's place in the record; kIndexBlock for an index block
};

// Reads a record's chain and checks it. The chain is intact when its first block is an
// allocated block that reads, its length is below the file's length, and every index
// and data block it names is an allocated data block of the file that the chain names
// only once and that is not in inUse (the blocks of the other live records, when the
// caller knows them). An inline record is intact and names no further block.
//
// `blocks` gets the blocks after the first as far as the walk went: a damaged chain is
// walked on past bad entries up to an index block that cannot be followed, so that a
// caller collecting what a live record may use gets every block it names.
bool ReadChainBlocks(BlkFile& file, uint32_t firstBlock, const BlockSet* inUse, std::vector<ChainBlock>& blocks);

// Every data block of the file that the record's chain names after its first block,
// whatever the allocation map says of them: what the live-record counts hold, so that
// a map whose bits were lost cannot hand a stored message's blocks out again. The walk
// stops at an index block that cannot be read; an entry that names no data block of
// the file is passed over.
void NamedBlocks(BlkFile& file, uint32_t firstBlock, std::vector<uint32_t>& blocks);

// Visits the blocks a record no longer needs when it keeps its data entries below
// fromEntry and its index blocks up to the one numbered keepOrdinal (0 is the first
// block, which is never visited). False, and nothing visited, when the chain is not
// intact (see ReadChainBlocks).
//
// A damaged chain may name blocks of another record: a bit flipped in an entry, or a
// block handed out again after a crash that kept the maps from the disk. Which of its
// blocks are its own cannot be told from the chain alone, so none is freed; the repair
// of the file reclaims them.
template <class Visit>
bool VisitDroppedBlocks(BlkFile& file, uint32_t firstBlock, uint32_t fromEntry, uint32_t keepOrdinal, Visit visit,
                        const BlockSet* inUse = nullptr)
{
    std::vector<ChainBlock> blocks;
    if (!ReadChainBlocks(file, firstBlock, inUse, blocks))
        return false;
    for (const ChainBlock& b : blocks)
        if (b.entry == ChainBlock::kIndexBlock ? b.ordinal > keepOrdinal : b.entry >= fromEntry)
            visit(b.block);
    return true;
}

} // namespace chain
