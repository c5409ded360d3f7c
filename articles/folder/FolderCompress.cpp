#include "articles/folder/FolderMaint.h"

#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderStore.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/ProgressHook.h"
#include "base/XError.h"
#include "content/StoredMessage.h"
#include "platform/FileApi.h"
#include "platform/FileInfo.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileTransaction.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"

#include <algorithm>
#include <vector>

namespace foldercompress {

constexpr XErrorCode kCommitError = MakeXErrorCode(2, 139, 100);
constexpr XErrorCode kMismatchError = MakeXErrorCode(2, 139, 110);
constexpr uint32_t kDamagedFileMsg = 11305;
constexpr int32_t kSamples = 16;

bool IsFile(const std::string& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path.c_str(), info) && !info.directory;
}

// Whether the chain at the record's block holds the record's message.
bool Matches(BlkFile& file, const ArticleRec& rec)
{
    StoredHeader header;
    ReadStoredMessageHeader(file, rec.GetStoreBlock(), header);
    std::string id = header.msgId;
    id.erase(id.find_last_not_of(" \t") + 1);
    return header.parsed && HashStringPrime(id.c_str()) == rec.GetMsgIdHash();
}

void CopyChain(BlkFile& from, uint32_t block, BlkFile& to, StoreWriter& writer)
{
    StoreReader reader(&from, block);
    writer.Open(&to);
    std::vector<char> buffer(4096);
    while (uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size())))
        writer.Write(buffer.data(), n);
    writer.Commit();
}

} // namespace foldercompress

CompressRecovery ResolveInterruptedCompress(FolderStore& store)
{
    using namespace foldercompress;
    FolderId id = store.GetFolderId();
    std::string backupPath = HomePath(FolderFileName(id, "BDA"));
    if (!IsFile(backupPath))
        return CompressRecovery::None;

    // A sample of records spread over the index, each tested against both files.
    int32_t n = store.GetRecordCount();
    int32_t samples = 0, dataHits = 0, backupHits = 0;
    {
        FolderDatFile backup(backupPath, id);
        BlkFile& data = store.GetDataFile();
        auto test = [&](int32_t record) {
            ArticleRec rec;
            if (!store.GetIndexFile().ReadOne(record, rec) || rec.GetStoreBlock() == 0 || rec.GetFormatLevel() == 0)
                return;
            ++samples;
            dataHits += Matches(data, rec);
            backupHits += Matches(backup, rec);
        };
        for (int32_t i = 0; i < std::min(n, kSamples); ++i)
            test(1 + int32_t(int64_t(i) * n / std::min(n, kSamples)));
        // Messages in front of the first free block keep their places in the new file,
        // so the sample may read alike from both files while the messages that moved
        // lie between the samples: then every record is tested.
        if (dataHits == backupHits && n > kSamples) {
            samples = dataHits = backupHits = 0;
            for (int32_t record = 1; record <= n; ++record)
                test(record);
        }
    }
    if (samples == 0 || (dataHits >= backupHits && dataHits > 0)) {
        platform::DeleteFile(backupPath);
        return CompressRecovery::Completed;
    }
    if (backupHits > dataHits) {
        BlkFile& data = store.GetDataFile();
        std::string dataPath = data.GetPath();
        data.Close();
        uint32_t err = platform::ReplaceFile(backupPath, dataPath);
        if (!err)
            platform::SyncDirectoryOf(dataPath);
        data.Reopen(dataPath);
        if (!err)
            return CompressRecovery::Restored;
    }
    return CompressRecovery::NeedsRepair;
}

void RequireConsistentData(FolderStore& store)
{
    using namespace foldercompress;
    if (ResolveInterruptedCompress(store) == CompressRecovery::NeedsRepair)
        throw XError(kMismatchError, kDamagedFileMsg,
                     FormatMsg(kDamagedFileMsg, store.GetDataFile().GetPath().c_str()));
}

void Compress(FolderStore& store, ProgressWindow& progress)
{
    using namespace foldercompress;
    int32_t n = store.GetRecordCount();
    if (n <= 0)
        return;
    RequireConsistentData(store);
    BlkFile& data = store.GetDataFile();
    data.Sync();
    uint64_t total, used, compact;
    uint32_t blockSize = data.GetUsage(total, used, compact);
    progress.SetRange(uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(used / 512, UINT32_MAX))));

    FolderId id = store.GetFolderId();
    FileTransaction<BlkFile> transaction(data, FolderFileName(id, "BDA").c_str(), FolderFileName(id, "TDA").c_str());
    std::vector<ArticleRec> recs(size_t(n) + 1);
    recs[0] = store.GetHeaderRecord();
    ReadIndexRecords(store, recs.data() + 1, n);

    bool complete = true;
    {
        // A new file of a previous attempt would be opened as it is: start afresh. The
        // new file's only records are the copies this loop writes into it, and it
        // frees nothing: the index's records name blocks of the old file.
        platform::DeleteFile(transaction.GetNewPath());
        BlkFile fresh(transaction.GetNewPath(), blockSize, true);
        for (int32_t j = 1; j <= n; ++j) {
            if (progress.IsCancelled()) {
                complete = false;
                break;
            }
            ArticleRec& rec = recs[size_t(j)];
            // A record without stored data keeps none.
            if (rec.GetStoreBlock() == 0)
                continue;
            StoreWriter writer;
            CopyChain(data, rec.GetStoreBlock(), fresh, writer);
            rec.SetStoreBlock(writer.GetFirstBlock());
            progress.Advance(writer.GetLength() / 512);
        }
        fresh.Sync();
    }
    if (!complete)
        return;  // the transaction's end deletes the new file

    std::string errorText;
    if (!transaction.Commit(&errorText))
        throw XError(kCommitError, -1, errorText);
    if (!RewriteIndex(store, recs, nullptr, errorText)) {
        // The old data file goes back under the unchanged index.
        transaction.Rollback();
        throw XError(kCommitError, -1, errorText);
    }
    transaction.Finish(true);
    store.OnAllRowsChanged();
}
