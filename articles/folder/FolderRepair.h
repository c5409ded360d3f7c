// The repair of a folder's store: every index record is checked against the data
// file, stored messages that no record names (lost messages) and, on request,
// intact messages in freed blocks (deleted messages) are found, and the index file
// and the data file's allocation map are rebuilt.
#pragma once

#include "articles/data/ArticleRec.h"
#include "store/BlkFile.h"
#include "store/ChainValidator.h"
#include "store/FileArray.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <memory>
#include <string>

class FolderStore;
class MsgFields;
struct StoredHeader;

struct RepairOptions {
    bool repairDamagedFolders = true;
    bool recoverDeletedMessages = false;
    bool applyChanges = true;
    bool bodiesOnly = false;        // recover only messages whose body is stored
    bool fullMessagesOnly = false;  // never cut a broken chain back
    bool markNewUnread = false;
    bool logRepairs = false;
};

// The run a folder's repair belongs to.
class RepairRunContext {
public:
    virtual ~RepairRunContext() = default;
    virtual const RepairOptions& GetOptions() const = 0;
    // Checked between records and blocks; a cancelled folder changes nothing.
    virtual bool IsCancelled() = 0;
    virtual void AdvanceBlocks(uint32_t blocks) = 0;
    // The folder's result: records before, records found good, lost messages found,
    // deleted messages found.
    virtual void ReportFolder(uint32_t records, uint32_t good, uint32_t lostFound, uint32_t deletedFound) = 0;
};

// The working state of one folder's repair.
class RepairScan : public ChainRepairContext {
public:
    RepairScan(RepairRunContext& run, BlkFile& file, const std::string& recoveredPath);
    ~RepairScan() override;

    // Tests one block as the first block of a stored message; true when it is one
    // and intact (possibly after being cut back).
    bool CheckMaster(uint32_t block, bool fromIndex, bool addNew);
    // Builds the index record of a recovered message and appends it to the
    // recovered-message file.
    void AddRecoveredMessage(uint32_t block, const StoredHeader& header, const MsgFields& message, bool hasBody,
                             uint32_t bodySize);
    bool IsBlockAvailable(uint32_t block, bool freeOnly) { return IsBlockAcceptable(block, freeOnly); }
    uint32_t RecoveredCount();
    // The recovered records, read back; false when they cannot be read.
    bool ReadRecovered(ArticleRec* records, uint32_t count);
    const BlockSet& GetUsedSet() const { return m_used; }

    // ChainRepairContext
    BlkFile& GetFile() override { return m_file; }
    uint64_t GetFileLength() override { return m_length; }
    bool IsLogging() override { return m_options.logRepairs; }
    bool IsCancelled() override { return m_run.IsCancelled(); }
    BlockSet& GetClaimed() override { return m_visited; }
    BlockSet& GetInUse() override { return m_used; }
    void AddMessage(uint32_t firstBlock, const StoredHeader& header) override;
    void AdvanceProgress(uint32_t blocks) override { m_run.AdvanceBlocks(blocks); }
    bool WriteFixes() override { return m_options.applyChanges; }
    bool SkipHeaderOnly() override { return m_options.bodiesOnly; }
    bool NeverTruncate() override { return m_options.fullMessagesOnly; }

private:
    RepairRunContext& m_run;
    BlkFile& m_file;
    uint64_t m_length;
    BlockSet m_visited;
    BlockSet m_used;
    std::string m_recoveredPath;
    std::unique_ptr<FileArray<ArticleRec>> m_recovered;
    RepairOptions m_options;
};

// Repairs one folder with the run's options and reports its row. Returns false when
// the run was cancelled (nothing changed, nothing reported); raises XError when the
// rebuilt index cannot be written.
bool RepairFolder(FolderStore& store, RepairRunContext& run);
