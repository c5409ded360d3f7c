/*
 * Decodes an old store's group records, names and read ranges; short data yields an empty name or
 * fewer ranges.
 */
#include "store/OldStore.h"

#include "store/StoreStream.h"

uint16_t OldGroupRec::SortOrder() const
{
    const uint16_t key = bytes[14] & 7;  // the low bits of the 16-bit word at 14
    const uint8_t flags = Flags();
    // Flag and result bits differ: key 3 with SortByFlag1 (0x02) gives 3 + 8 = 11.
    return uint16_t(key | (flags & SortByFlag1 ? 8 : 0) | (flags & SortByFlag2 ? 16 : 0) |
                    (flags & SortByFlag3 ? 32 : 0));
}

std::string OldGroupNameFile::ReadName(uint32_t offset, uint8_t length)
{
    std::string name(length, '\0');
    if (length == 0 || !Read(int32_t(offset), name.data(), length))
        return std::string();
    return name;
}

OldRangeList RangeFile::ReadRanges(uint32_t firstBlock)
{
    StoreReader reader(this, firstBlock);
    OldRangeList ranges;
    ranges.reserve(reader.GetLength() / 8);
    uint8_t raw[8];
    // A trailing piece under 8 bytes ends the loop and is dropped.
    while (reader.Read(raw, sizeof raw) == sizeof raw)
        ranges.push_back({GetLE32(raw), GetLE32(raw + 4)});
    return ranges;
}
