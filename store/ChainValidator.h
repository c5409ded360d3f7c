// The chain validator of a folder's repair: decides whether the record named by a
// candidate first block is an intact stored message, cuts a chain broken after its
// first data block back to its good part, and claims the blocks it finds.
#pragma once

#include <cstdint>

class BlkFile;
class BlockSet;
struct StoredHeader;

// What the repair of one data file supplies to the validator.
class ChainRepairContext {
public:
    virtual ~ChainRepairContext() = default;

    virtual BlkFile& GetFile() = 0;
    virtual uint64_t GetFileLength() = 0;
    // Whether the validator writes its traces to the start log.
    virtual bool IsLogging() = 0;
    virtual bool IsCancelled() = 0;
    // Whether a block may belong to the chain: not yet in use, a data block of the
    // file, and with freeOnly also free.
    virtual bool IsBlockAcceptable(uint32_t block, bool freeOnly);
    // Blocks examined so far, and blocks of intact chains (the new allocation map).
    virtual BlockSet& GetClaimed() = 0;
    virtual BlockSet& GetInUse() = 0;
    // Adds an intact message to the rebuilt index.
    virtual void AddMessage(uint32_t firstBlock, const StoredHeader& header) = 0;
    virtual void AdvanceProgress(uint32_t blocks) = 0;
    // Write the shortened length of a cut chain back to its first block.
    virtual bool WriteFixes() = 0;
    // Leave messages without a body out of the rebuilt index.
    virtual bool SkipHeaderOnly() = 0;
    // Treat a broken chain as lost rather than cutting it.
    virtual bool NeverTruncate() = 0;
};

// True when the record is intact (possibly after being cut back). A cancelled run
// returns false and changes nothing.
bool ValidateStoredMessage(uint32_t firstBlock, ChainRepairContext& context, bool freeOnly, bool addNew);
