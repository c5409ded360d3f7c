/*
 * Decides whether a candidate first block starts a stored message that can be kept. The length is
 * checked first, then the header, and only then are the chain's entries followed. The blocks found
 * gather in a local set and reach the context's claimed and in-use sets after the walk has
 * succeeded. By default a block already in use is refused, so when two candidates name the same
 * block, the one validated first keeps it.
 */
#include "store/ChainValidator.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/StoredHeader.h"

#include <cinttypes>
#include <vector>

bool ChainRepairContext::IsBlockAcceptable(uint32_t block, bool freeOnly)
{
    return !GetInUse().Contains(block) && GetFile().IsBlockInState(block, false, freeOnly);
}

namespace chainvalidator {

// The chain of a candidate whose header was read: its blocks go into `blocks`. False
// when cancelled. `intact` tells whether the record stands (possibly cut back).
bool WalkChain(uint32_t first, ChainRepairContext& context, bool freeOnly, bool addNew, std::vector<uint8_t>& firstBuf,
               BlockSet& blocks, uint32_t& count, bool& intact)
{
    BlkFile& file = context.GetFile();
    uint32_t B = file.GetBlockSize();
    uint64_t fileLength = context.GetFileLength();
    uint32_t length = GetLE32(firstBuf.data());
    auto trace = [&](const std::string& line) {
        if (context.IsLogging())
            StartLog::Write(line);
    };
    // The first block goes in before the walk, so an entry that points back to it is caught as a
    // repeat like any other.
    blocks.Add(first);
    count = 1;
    intact = true;
    if (length <= B - 8)
        return true;

    uint32_t entries = chain::EntriesPerIndexBlock(B);
    uint32_t dataBlocks = uint32_t((uint64_t(length) + B - 1) / B);
    // The walk overwrites this copy with later index blocks; firstBuf must keep the first block,
    // because a cut writes it back.
    std::vector<uint8_t> index = firstBuf;
    uint32_t good = 0;
    for (uint32_t i = 0; i < dataBlocks; ++i) {
        if (i > 0 && i % entries == 0) {
            // Cancelling is looked at once per index block, before the length is changed or
            // written, so stopping here leaves the file as it was.
            if (context.IsCancelled())
                return false;
            uint32_t next = GetLE32(index.data() + 4);
            bool inChain = blocks.Contains(next);
            bool acceptable = context.IsBlockAcceptable(next, freeOnly);
            // The read comes last, so a repeated or unacceptable block is never loaded over the
            // current index block.
            bool read = !inChain && acceptable && file.ReadBlock(next, index.data());
            if (!read) {
                trace(Format("msg %" PRIx32 " bad idx blk %" PRIx32 " bFreeOnly=%d bAddNew=%d len=%" PRIu32
                             " filelen=%" PRIu64 " inmsg=%d valid=%d read=%d",
                             first, next, freeOnly, addNew, length, fileLength, inChain, acceptable, read));
                break;
            }
            blocks.Add(next);
            ++count;
        }
        uint32_t block = chain::Entry(index.data(), i % entries);
        bool inChain = blocks.Contains(block);
        bool acceptable = context.IsBlockAcceptable(block, freeOnly);
        if (inChain || !acceptable) {
            trace(Format("msg %" PRIx32 " bad data blk %" PRIx32 " %" PRIu32 " %" PRIu32 " bFreeOnly=%d bAddNew=%d len=%" PRIu32
                         " filelen=%" PRIu64 " inmsg=%d valid=%d",
                         first, block, i, i % entries, freeOnly, addNew, length, fileLength, inChain, acceptable));
            break;
        }
        blocks.Add(block);
        ++count;
        // Counts data blocks only, while count also includes the first block and the index blocks.
        ++good;
    }
    if (good == dataBlocks)
        return true;
    // With no good data block there is nothing to cut back to, so the record is lost even when
    // cutting is allowed.
    if (good == 0 || context.NeverTruncate()) {
        intact = false;
        return true;
    }
    // With 512-byte blocks and a length of 1200, a bad third entry leaves good = 2 and the length
    // becomes 1024. The result is always below the old length, and even one block (512) stays
    // above the inline limit of 504, so the record is still read as a chain.
    length = good * B;
    // The buffer is changed even when fixes are not written, since the caller takes the new length
    // from it.
    PutLE32(firstBuf.data(), length);
    if (context.WriteFixes())
        file.WriteBlock(first, firstBuf.data());
    trace(Format("msg %" PRIx32 " truncated bFreeOnly=%d bAddNew=%d len=%" PRIu32, first, freeOnly, addNew, length));
    return true;
}

} // namespace chainvalidator

bool ValidateStoredMessage(uint32_t first, ChainRepairContext& context, bool freeOnly, bool addNew)
{
    BlkFile& file = context.GetFile();
    uint64_t fileLength = context.GetFileLength();
    auto trace = [&](const std::string& line) {
        if (context.IsLogging())
            StartLog::Write(line);
    };
    std::vector<uint8_t> firstBuf(file.GetBlockSize());
    bool readOk = file.ReadBlock(first, firstBuf.data());
    // A failed read gets the largest length, which serves only the trace, as readOk already
    // rejects the record.
    uint32_t length = readOk ? GetLE32(firstBuf.data()) : 0xFFFFFFFF;

    bool intact = false;
    uint32_t count = 1;
    BlockSet blocks;
    if (!readOk || length >= fileLength || length <= 6) {
        trace(Format("bad master %" PRIx32 " bFreeOnly=%d bAddNew=%d readok=%d len=%" PRIu32 " filelen=%" PRIu64, first,
                     freeOnly, addNew, readOk, length, fileLength));
    } else {
        StoredHeader header;
        ReadStoredHeader(file, first, header);
        // A header that parses is still refused when it has no body, no message id and no servers.
        if (!header.parsed || (!header.hasBody && header.msgId.empty() && header.servers.empty())) {
            trace(Format("bad header %" PRIx32 " bFreeOnly=%d bAddNew=%d len=%" PRIu32
                         " subj=%.100s from=%.100s msgid=%.100s refs=%.100s",
                         first, freeOnly, addNew, length, header.subject.c_str(), header.author.c_str(),
                         header.msgId.c_str(), header.refs.c_str()));
        } else {
            if (!chainvalidator::WalkChain(first, context, freeOnly, addNew, firstBuf, blocks, count, intact))
                return false;
            if (intact) {
                length = GetLE32(firstBuf.data());
                // A message skipped for having no body is claimed but not put in use, so its
                // blocks stay acceptable to later candidates; the function still returns true for
                // it.
                context.GetClaimed().AddAll(blocks);
                if (addNew && !header.hasBody && context.SkipHeaderOnly()) {
                    trace(Format("skipheader %" PRIx32 " bFreeOnly=%d len=%" PRIu32 " subj=%.100s", first, freeOnly,
                                 length, header.subject.c_str()));
                } else {
                    context.GetInUse().AddAll(blocks);
                    if (addNew) {
                        context.AddMessage(first, header);
                        trace(Format("addmsg %" PRIx32 " bFreeOnly=%d len=%" PRIu32 " bHasBody=%d ulBodySize=%" PRIu32
                                     " subj=%.100s",
                                     first, freeOnly, length, header.hasBody, header.bodySize,
                                     header.subject.c_str()));
                    }
                }
            }
        }
    }
    // A damaged record counts as one block and claims only its first, leaving the other blocks it
    // names unclaimed by it.
    context.AdvanceProgress(intact ? count : 1);
    if (!intact)
        context.GetClaimed().Add(first);
    return intact;
}
