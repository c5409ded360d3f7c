/*
 * Rewrites a folder's index as one transaction, reads its records, purge rules and disk usage, and
 * cuts stored messages down to their heads. The shared state is the FolderStore passed in: its
 * header record, row sets and files. A rewrite puts the new header and sets into the store first,
 * because the store itself writes its state behind the records, and puts the old ones back if the
 * commit fails. Code that drops records runs them in index order through ThreadLinks, Take before
 * Drop, and then rewrites the index.
 */
#include "articles/folder/FolderStore.h"

#include "articles/data/ArticleListData.h"
#include "base/Format.h"
#include "base/XError.h"
#include "content/StoredMessage.h"
#include "platform/FileInfo.h"
#include "platform/SystemError.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileTransaction.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"

#include <cinttypes>
#include <utility>

namespace folderstore {

// The new index and data files of a folder's rewrites ("<id>.TID", "<id>.TDA"), left
// when one was killed.
const StaleTransactionName g_folderIndexTemp("*.TID");
const StaleTransactionName g_folderDataTemp("*.TDA");

// Where the index rewrite raises its error.
constexpr XErrorCode kRewriteError = MakeXErrorCode(2, 138, 765);
constexpr XErrorCode kReadError = MakeXErrorCode(2, 138, 800);
constexpr uint32_t kDamagedFileMsg = 11305;

FolderStoreAccess* g_access = nullptr;

// Joins two bytes, low byte first, so the offset needs no alignment: bytes 2C 01 give 0x012C, or
// 300.
uint16_t Get16(const uint8_t* image, size_t at) { return uint16_t(image[at] | image[at + 1] << 8); }

} // namespace folderstore

// The highest offset read is 552 and nothing checks the length, so the caller must pass a whole
// image. Modes and ages are taken over unchecked.
PurgeRules PurgeRules::FromImage(const uint8_t* image)
{
    using folderstore::Get16;
    PurgeRules rules;
    rules.purgeNews = image[550] != 0;
    rules.purgeMail = image[551] != 0;
    rules.purgeSent = image[552] != 0;
    rules.headerModeUnread = Get16(image, 8);
    rules.headerAgeUnread = Get16(image, 10);
    rules.bodyModeUnread = Get16(image, 14);
    rules.bodyAgeUnread = Get16(image, 16);
    rules.headerModeRead = Get16(image, 460);
    rules.headerAgeRead = Get16(image, 462);
    rules.bodyModeRead = Get16(image, 464);
    rules.bodyAgeRead = Get16(image, 466);
    return rules;
}

PurgeGroupRules PurgeRules::ForUnread(int64_t now) const
{
    return PurgeGroupRules::FromAges(headerModeUnread, headerAgeUnread, bodyModeUnread, bodyAgeUnread, now);
}

PurgeGroupRules PurgeRules::ForRead(int64_t now) const
{
    return PurgeGroupRules::FromAges(headerModeRead, headerAgeRead, bodyModeRead, bodyAgeRead, now);
}

PurgeRowFacts PurgeFactsOf(const ArticleRec& rec, int mark, bool threadIgnored, bool retrievalMarked)
{
    const int status = rec.GetBodyState();
    PurgeRowFacts facts;
    facts.hasBody = ArticleRec::HasBody(status);
    facts.date = int64_t(rec.GetDate());
    facts.unavailable = rec.HasFlag(ArticleRec::FlagUnavailable) || status == 2;
    facts.mayStripBody = !rec.IsMail() && !rec.IsOutgoing();
    // The last row of a thread never counts as an ignored reply, even when both it and its root
    // are ignored.
    facts.ignoredReply = mark == 2 && threadIgnored && !rec.HasListBit(ArticleRec::ThreadEnd);
    // A row waits when its body is neither stored nor was held before, and the row is watched or
    // marked for retrieval. Status 3 with mark 1 waits; once HadBody is true, the same row does
    // not.
    facts.waitsForBody = (status == 0 || status == 3) && !rec.HadBody() && (mark == 1 || retrievalMarked);
    return facts;
}

int32_t FolderStore::GetRecordCount()
{
    // The count includes the header, so 5 means 4 messages; 0 and 1 both give 0 instead of
    // wrapping below zero.
    uint32_t count = indexheader::GetCount(GetHeaderRecord());
    return count > 1 ? int32_t(count - 1) : 0;
}

FolderStoreAccess* GetFolderStoreAccess() { return folderstore::g_access; }

FolderStoreAccess* SetFolderStoreAccess(FolderStoreAccess* access)
{
    return std::exchange(folderstore::g_access, access);
}

std::string FolderFileName(FolderId id, const char* extension)
{
    // Pads the id to eight upper-case hex digits: id 0x1A with "IDX" gives "0000001A.IDX".
    return Format("%08" PRIX32 ".%s", id, extension);
}

void GetFolderUsage(FolderId id, uint64_t& total, uint64_t& used, uint32_t& blockSize, uint64_t* compactOut)
{
    uint64_t unused = 0;
    uint64_t& compact = compactOut ? *compactOut : unused;
    // Cleared before any return, so a folder without a data file reports zeros and not the
    // caller's old values.
    total = used = compact = 0;
    blockSize = 0;
    FolderStoreAccess* access = GetFolderStoreAccess();
    if (BlkFile* open = access ? access->GetOpenDataFile(id) : nullptr) {
        blockSize = open->GetUsage(total, used, compact);
        return;
    }
    // Opening a block file creates a missing one: look first.
    std::string path = HomePath(FolderFileName(id, "DAT"));
    platform::FileInfo info;
    if (!platform::GetFileInfo(path.c_str(), info) || info.directory)
        return;
    FolderDatFile file(path, id);
    blockSize = file.GetUsage(total, used, compact);
}

void ThreadLinks::Take(ArticleRec& record)
{
    if (m_pendingRoot)
        record.SetListBit(ArticleRec::ThreadRoot, true);
    // Cleared for every record, so a handed-on mark reaches the very next one and no further
    // unless Drop passes it on again.
    m_pendingRoot = false;
}

void ThreadLinks::Drop(const ArticleRec& record, bool hasNext, ArticleRec* lastKept)
{
    // Take has already given this record any pending mark, so the mark travels through a run of
    // drops: with rows A (top), B and C, dropping A and B makes C the top. Without a next record
    // the mark lapses.
    m_pendingRoot = hasNext && record.HasListBit(ArticleRec::ThreadRoot);
    if (lastKept && record.HasListBit(ArticleRec::ThreadEnd))
        lastKept->SetListBit(ArticleRec::ThreadEnd, true);
}

void ReadIndexRecords(FolderStore& store, ArticleRec* records, int32_t n)
{
    FileArray<ArticleRec>& index = store.GetIndexFile();
    // Reading starts at 1 to pass over the header record; with n of 0 or less the file is not
    // touched.
    if (n > 0 && !index.Read(1, records, n))
        throw XError(folderstore::kReadError, folderstore::kDamagedFileMsg,
                     FormatMsg(folderstore::kDamagedFileMsg, index.GetPath().c_str()));
}

bool RewriteIndex(FolderStore& store, const std::vector<ArticleRec>& records, FolderRowSets* newSets,
                  std::string& errorText)
{
    FileArray<ArticleRec>& index = store.GetIndexFile();
    FolderId id = store.GetFolderId();
    ArticleRec oldHeader = store.GetHeaderRecord();
    // An empty vector makes at() throw here, before the header or the sets have changed.
    store.GetHeaderRecord() = records.at(0);
    if (newSets)
        std::swap(store.GetSets(), *newSets);
    bool ok = false;
    try {
        FileTransaction<FileArray<ArticleRec>> transaction(index, FolderFileName(id, "BID").c_str(),
                                                           FolderFileName(id, "TID").c_str());
        {
            // The inner scope closes the new file before the commit below puts it in the index's
            // place.
            FileArray<ArticleRec> newIndex(transaction.GetNewPath());
            if (newIndex.IsClosed()) {
                errorText = FormatSystemError(newIndex.GetLastError());
            } else {
                newIndex.Replace(records.data(), int32_t(records.size()));
                // Must follow Replace, since the state goes behind the records, and must follow
                // the swap above, or the old sets would be saved with the new rows.
                store.WriteState(newIndex);
                // A failed write-back shows only through this handle: the
                // transaction's sync by name would take the file for stored.
                newIndex.FlushOrThrow();
                ok = true;
            }
        }
        ok = ok && transaction.CommitAndFinish(&errorText, true);
    } catch (const std::exception& e) {
        errorText = e.what();
        ok = false;
    }
    if (ok) {
        store.ClearModified();
    } else {
        store.GetHeaderRecord() = oldHeader;
        // Swapping again also gives the caller its new sets back; after a success newSets holds
        // the folder's former sets instead.
        if (newSets)
            std::swap(store.GetSets(), *newSets);
    }
    return ok;
}

void RewriteIndexOrThrow(FolderStore& store, const std::vector<ArticleRec>& records, FolderRowSets* newSets)
{
    std::string errorText;
    if (!RewriteIndex(store, records, newSets, errorText))
        throw XError(folderstore::kRewriteError, -1, errorText);
}

bool StripBody(FolderStore& store, int row, ArticleRec& record)
{
    BlkFile& file = store.GetDataFile();
    uint32_t first = record.GetStoreBlock();
    StoredHeader header;
    std::string lines;
    // The head is read into memory before the writer opens on the same chain, so an unreadable
    // head returns with nothing replaced.
    if (!ReadStoredHeadLines(file, first, header, lines))
        return false;
    // The new record reuses the first block; the old chain's other blocks are freed
    // only once the new one is committed.
    StoreWriter writer;
    writer.OpenReplace(&file, first);
    writer.Write(lines.data(), uint32_t(lines.size()));
    writer.Commit();
    // The record and body set change after the commit, so an exception while writing leaves both
    // as they were. The index file is not written here; the new status is in the caller's record
    // alone.
    record.SetStatus(header.sections > 0 ? 3 : 0);
    store.GetSets().body.Remove(row);
    return true;
}
