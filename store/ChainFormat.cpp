/*
 * Follows a record's chain from its first block, where a link at byte 4 leads to the next index
 * block and the entries start at byte 8. Both walks hold one index block at a time and load the
 * next when its entries run out. One walk judges whether the chain is intact, the other only
 * gathers block numbers.
 */
#include "store/ChainFormat.h"

#include <algorithm>

namespace chain {

bool ReadChainBlocks(BlkFile& file, uint32_t first, const BlockSet* inUse, std::vector<ChainBlock>& blocks)
{
    blocks.clear();
    auto usable = [&](uint32_t block) {
        return file.IsBlockInState(block, true, false) && !(inUse && inUse->Contains(block));
    };
    uint32_t B = file.GetBlockSize();
    std::vector<uint8_t> index(B);
    if (!file.ReadBlock(first, index.data()))
        return false;
    bool intact = usable(first);
    uint32_t length = GetLE32(index.data());
    if (length >= file.GetLength())
        return false;
    if (length <= B - 8)
        return intact;

    uint32_t entries = EntriesPerIndexBlock(B);
    // Rounds up in 64 bits so that a length near 4 GiB cannot wrap: 1200 bytes in 512-byte blocks
    // make 3.
    uint32_t dataBlocks = uint32_t((uint64_t(length) + B - 1) / B);
    uint32_t ordinal = 0;
    for (uint32_t i = 0; i < dataBlocks; ++i) {
        if (i > 0 && i % entries == 0) {
            // The link is taken out before ReadBlock overwrites the buffer holding it; with
            // 512-byte blocks this first happens at entry 126.
            uint32_t next = GetLE32(index.data() + 4);
            if (!usable(next) || !file.ReadBlock(next, index.data()))
                return false;
            blocks.push_back({next, ++ordinal, ChainBlock::kIndexBlock});
        }
        uint32_t block = Entry(index.data(), i % entries);
        if (usable(block))
            blocks.push_back({block, ordinal, i});
        else
            intact = false;
    }
    if (!intact)
        return false;
    // A block named twice (or the first block named again) is damage too.
    std::vector<uint32_t> sorted;
    sorted.reserve(blocks.size() + 1);
    // The first block is not in the list, so it is added here to expose an entry that points back
    // to it.
    sorted.push_back(first);
    for (const ChainBlock& b : blocks)
        sorted.push_back(b.block);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

void NamedBlocks(BlkFile& file, uint32_t first, std::vector<uint32_t>& blocks)
{
    blocks.clear();
    // With both flags false, the test asks for neither an allocated nor a free block.
    auto isData = [&](uint32_t block) { return file.IsBlockInState(block, false, false); };
    const uint32_t B = file.GetBlockSize();
    std::vector<uint8_t> index(B);
    if (!file.ReadBlock(first, index.data()))
        return;
    const uint32_t length = GetLE32(index.data());
    if (length >= file.GetLength() || length <= B - 8)
        return;
    const uint32_t entries = EntriesPerIndexBlock(B);
    const uint32_t dataBlocks = uint32_t((uint64_t(length) + B - 1) / B);
    for (uint32_t i = 0; i < dataBlocks; ++i) {
        if (i > 0 && i % entries == 0) {
            const uint32_t next = GetLE32(index.data() + 4);
            if (!isData(next) || !file.ReadBlock(next, index.data()))
                return;
            blocks.push_back(next);
        }
        const uint32_t block = Entry(index.data(), i % entries);
        if (isData(block))
            blocks.push_back(block);
    }
}

} // namespace chain
