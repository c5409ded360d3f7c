#include "articles/folder/FolderRepair.h"

#include "articles/folder/DamagedFolders.h"

#include "articles/folder/FolderMaint.h"
#include "articles/folder/FolderStore.h"
#include "articles/headers/SubjectKey.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "content/Rfc822Date.h"
#include "content/StoredMessage.h"
#include "platform/FileApi.h"
#include "settings/ProgramPaths.h"
#include "store/StoredHeader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace folderrepair {

constexpr XErrorCode kRecoveredUnreadable = MakeXErrorCode(2, 140, 100);
constexpr uint32_t kRecoveredUnreadableMsg = 12565;
constexpr int32_t kSlice = 1875;  // records per read: 60000 bytes

// The fields whose presence makes a message one of the user's own.
constexpr int kOwnFields[] = {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 70, 71, 72, 73, 74, 75, 48};

// The kind of message a property line ("X-Pelbo-Properties") records: 0 a news
// article, 1 a follow-up, 2 to 4 mail. The kind is its fourth number (0 to 4; above
// 4 is 0); without one, its first number tells mail (1) from news (0); a line that
// tells neither takes the presence of Newsgroups.
int PropsLineKind(const std::string& line, bool hasNewsgroups)
{
    long numbers[4];
    int read = 0;
    const char* p = line.c_str();
    for (; read < 4; ++read) {
        char* end;
        numbers[read] = read == 1 || read == 2 ? long(strtoul(p, &end, 16)) : strtol(p, &end, 10);
        if (end == p)
            break;
        p = end;
    }
    if (read == 4 && numbers[3] >= 0)
        return numbers[3] > 4 ? 0 : int(numbers[3]);
    if (read >= 1 && (numbers[0] == 0 || numbers[0] == 1))
        return numbers[0] == 0 ? 0 : 3;
    return hasNewsgroups ? 0 : 3;
}

std::string TrimmedEnd(std::string text)
{
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// ---- the block size the chains hold at ----------------------------------------------

// Reads chains of a data file without changing anything: broken chains count as
// broken (never cut back), and no message is added anywhere.
class ProbeContext : public ChainRepairContext {
public:
    ProbeContext(BlkFile& file, RepairRunContext& run) : m_file(file), m_length(file.GetLength()), m_run(run) {}
    BlkFile& GetFile() override { return m_file; }
    uint64_t GetFileLength() override { return m_length; }
    bool IsLogging() override { return false; }
    bool IsCancelled() override { return m_run.IsCancelled(); }
    BlockSet& GetClaimed() override { return m_claimed; }
    BlockSet& GetInUse() override { return m_used; }
    void AddMessage(uint32_t, const StoredHeader&) override {}
    void AdvanceProgress(uint32_t) override {}
    bool WriteFixes() override { return false; }
    bool SkipHeaderOnly() override { return false; }
    bool NeverTruncate() override { return true; }

private:
    BlkFile& m_file;
    uint64_t m_length;
    RepairRunContext& m_run;
    BlockSet m_claimed, m_used;
};

// How many messages hold whole when the file is read in blocks of that size: those
// the index names, or (scan) those found block by block in the file's first bytes.
// The form byte decides the size of every block alike: a sample of the messages, and
// the start of the file, tell as much as all of it would.
constexpr size_t kProbeSample = 256;
constexpr uint64_t kProbeScanBytes = 16 << 20;
uint32_t IntactAt(const std::string& path, uint32_t blockSize, const std::vector<uint32_t>& firsts, bool scan,
                  RepairRunContext& run)
{
    // Raw mode reads the same blocks as header mode does (block 0 aside) and writes
    // nothing unless asked to.
    BlkFile view(path, blockSize, false);
    if (view.GetBlockSize() != blockSize)
        return 0;
    ProbeContext probe(view, run);
    uint32_t intact = 0;
    if (!scan) {
        for (uint32_t first : firsts)
            if (!run.IsCancelled() && ValidateStoredMessage(first, probe, false, false))
                ++intact;
        return intact;
    }
    const uint64_t blocks = std::min<uint64_t>(std::min(view.GetLength(), kProbeScanBytes) / blockSize, UINT32_MAX);
    for (uint32_t k = 2; k < blocks && !run.IsCancelled(); ++k)
        if (!probe.GetClaimed().Contains(k) && ValidateStoredMessage(k, probe, false, false))
            ++intact;
    return intact;
}

// A damaged form byte in the data file's header makes it read in blocks of the
// wrong size, and every chain then looks broken: a repair that trusted it would
// drop every message. The byte is trusted only when no other size the header forms
// allow holds more of the index's messages (or, when none of them holds at either,
// more of the messages a scan of the file finds); otherwise the header is set to
// that size before the repair reads anything.
void SettleBlockSize(FolderStore& store, RepairRunContext& run, int32_t records)
{
    BlkFile& data = store.GetDataFile();
    const std::string path = data.GetPath();
    const uint32_t current = data.GetBlockSize();
    if (current != 512 && current != 2048)
        return;
    const uint32_t other = current == 512 ? 2048 : 512;
    std::vector<uint32_t> firsts;
    std::vector<ArticleRec> slice(kSlice);
    for (int32_t start = 0; start < records; start += kSlice) {
        const int32_t count = std::min(kSlice, records - start);
        if (!store.GetIndexFile().Read(1 + start, slice.data(), count))
            break;
        for (int32_t i = 0; i < count; ++i)
            if (uint32_t block = slice[size_t(i)].GetStoreBlock())
                firsts.push_back(block);
    }
    std::sort(firsts.begin(), firsts.end());
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    if (firsts.size() > kProbeSample) {
        std::vector<uint32_t> sample;
        for (size_t i = 0; i < kProbeSample; ++i)
            sample.push_back(firsts[i * firsts.size() / kProbeSample]);
        firsts.swap(sample);
    }
    uint32_t here = IntactAt(path, current, firsts, false, run);
    if (here == firsts.size() && here > 0)
        return;
    uint32_t there = IntactAt(path, other, firsts, false, run);
    bool scanned = false;
    if (here == 0 && there == 0) {
        here = IntactAt(path, current, firsts, true, run);
        there = IntactAt(path, other, firsts, true, run);
        scanned = true;
    }
    if (run.IsCancelled() || there <= here)
        return;
    const bool set = data.SetHeaderBlockSize(other);
    // What the views read of the rows came from the wrong blocks.
    if (set)
        store.OnAllRowsChanged();
    StartLog::Write(Format("The data file %s names %" PRIu32 "-byte blocks, but %" PRIu32 " of its messages %s hold "
                           "whole in %" PRIu32 "-byte blocks (%" PRIu32 " in %" PRIu32 "-byte ones): %s",
                           path.c_str(), current, there, scanned ? "found" : "indexed", other, here, current,
                           set ? "its header now names them." : "its header could not be written."));
}

} // namespace folderrepair

RepairScan::RepairScan(RepairRunContext& run, BlkFile& file, const std::string& recoveredPath)
    : m_run(run), m_file(file), m_length(file.GetLength()), m_recoveredPath(recoveredPath), m_options(run.GetOptions())
{
}

RepairScan::~RepairScan()
{
    if (m_recovered) {
        m_recovered.reset();
        platform::DeleteFile(m_recoveredPath);
    }
}

bool RepairScan::CheckMaster(uint32_t block, bool fromIndex, bool addNew)
{
    bool visited = m_visited.Contains(block);
    // An index record is judged by its chain alone: the map is what the repair
    // rebuilds, and a damaged map may show a live message's blocks as free. Blocks no
    // record names are taken as lost messages only where the map says allocated.
    bool fromRecord = fromIndex && !addNew;
    bool accepted = !visited && m_file.IsBlockInState(block, fromIndex && !fromRecord, !fromIndex);
    if (!accepted) {
        if (m_options.logRepairs)
            StartLog::Write(Format("Skipped master %" PRIx32 " bUsed=%d bAddNew=%d tested=%d valid=%d", block,
                                   fromIndex, addNew, visited, accepted));
        return false;
    }
    // A deleted message found without repairing the folder may take only free blocks:
    // the blocks of live messages are not known then.
    bool freeOnly = !fromIndex && !m_options.repairDamagedFolders;
    return ValidateStoredMessage(block, *this, freeOnly, addNew);
}

void RepairScan::AddMessage(uint32_t firstBlock, const StoredHeader&)
{
    // The validator's head lacks the article's fields: read the message again.
    StoredHeader header;
    MsgFields fields;
    ReadStoredMessage(m_file, firstBlock, header, fields);
    AddRecoveredMessage(firstBlock, header, fields, header.hasBody, header.bodySize);
}

void RepairScan::AddRecoveredMessage(uint32_t block, const StoredHeader& header, const MsgFields& message,
                                     bool hasBody, uint32_t bodySize)
{
    using folderrepair::TrimmedEnd;
    ArticleRec rec;
    memset(rec.bytes, 0, sizeof rec.bytes);
    rec.SetFlags(0x0600);  // format level 6
    rec.SetStoreBlock(block);
    rec.SetLocale(0);

    std::string msgId;
    if (!message.Lookup(MsgField::MessageId, msgId))
        msgId = header.msgId;
    rec.SetMsgIdHash(HashStringPrime(TrimmedEnd(msgId).c_str()));
    std::string subject;
    if (!message.Lookup(MsgField::Subject, subject))
        subject = header.subject;
    ComputeSubjectKey(subject, rec);

    if (!hasBody) {
        // The head's compact references: "# n" and the newest hash.
        const std::string& refs = header.refs;
        uint32_t count = 0, hash = 0;
        if (refs.size() >= 7 && refs[0] == '#') {
            count = uint32_t(strtoul(refs.c_str() + 2, nullptr, 10));
            hash = uint32_t(strtoul(refs.c_str() + 4, nullptr, 16));
        }
        rec.SetFlag(ArticleRec::FlagManyRefs, count > 2);
        rec.SetParentHash(count ? hash : 0);
    } else {
        std::string refs = message.Get(MsgField::References);
        std::string inReplyTo;
        if (message.Lookup(MsgField::InReplyTo, inReplyTo) && refs.find(inReplyTo) == std::string::npos)
            refs += " " + inReplyTo;
        rec.SetRefsFromHeader(refs);
    }

    std::string date;
    rec.SetDate(message.Lookup(MsgField::Date, date) ? ParseRfc822(date.c_str()).ToTimeT()
                                                     : AbsDate::NowUtc().ToTimeT());

    bool own = false, mail = false, addressed = false;
    if (hasBody) {
        for (int id : folderrepair::kOwnFields)
            own = own || message.Has(id);
        if (own) {
            int kind = folderrepair::PropsLineKind(message.Get(MsgField::Properties), message.Has(MsgField::Newsgroups));
            mail = kind != 0 && kind != 1;
            addressed = !mail && (message.Has(MsgField::To) || message.Has(MsgField::Cc) || message.Has(MsgField::Bcc));
        } else {
            mail = message.Has(MsgField::To) || message.Has(MsgField::ApparentlyTo) || message.Has(MsgField::Cc) ||
                   message.Has(MsgField::Bcc);
        }
    }
    uint16_t flags = uint16_t(rec.GetFlags() & ~(0x0002 | 0x0004 | 0x0008 | 0x0080 | 0x8000 | 0x0010 | 0x0020));
    if (mail)
        flags |= ArticleRec::FlagMail;
    if (own) {
        if (addressed)
            flags |= 0x0004;
        if (!mail)
            flags |= 0x0008;
        if (mail || addressed)
            flags |= 0x8000;
    } else if (header.sections > 0) {
        flags |= ArticleRec::FlagSections;
    }
    rec.SetFlags(flags);
    rec.SetStatus(own ? 5 : hasBody ? 1 : 0);
    if (!mail && hasBody)
        rec.SetFlag(ArticleRec::FlagHadBody, true);

    uint32_t lines = 100;
    if (hasBody) {
        uint32_t b = bodySize / 60;
        lines = std::max<uint32_t>(1, b - std::min(b, message.Count()));
    }
    rec.SetSize(int32_t(lines));

    if (!m_recovered) {
        m_recovered = std::make_unique<FileArray<ArticleRec>>(m_recoveredPath);
        m_recovered->SetLength(0);
    }
    m_recovered->WriteOne(m_recovered->GetCount(), rec);
}

uint32_t RepairScan::RecoveredCount() { return m_recovered ? uint32_t(m_recovered->GetCount()) : 0; }

bool RepairScan::ReadRecovered(ArticleRec* records, uint32_t count)
{
    return count == 0 || (m_recovered && m_recovered->Read(0, records, int32_t(count)));
}

bool RepairFolder(FolderStore& store, RepairRunContext& run)
{
    using namespace folderrepair;
    const RepairOptions& options = run.GetOptions();
    // The chain validator reads message heads through the store's hook; a repair
    // without the reader would find every message damaged.
    InstallStoredMessageReader();
    ResolveInterruptedCompress(store);
    // A count in the index's header past the records its file holds names nothing:
    // the records that are there are what the repair reads.
    int32_t n = std::min<int32_t>(store.GetRecordCount(),
                                  int32_t(std::clamp<int64_t>(int64_t(store.GetIndexFile().GetCount()) - 1, 0, INT32_MAX)));
    // Such a count is written right even when every record is good.
    const bool countDamaged = options.repairDamagedFolders && n != store.GetRecordCount();
    if (options.repairDamagedFolders)
        SettleBlockSize(store, run, n);
    if (run.IsCancelled())
        return false;
    BlkFile& data = store.GetDataFile();
    FolderId id = store.GetFolderId();
    RepairScan scan(run, data, HomePath(FolderFileName(id, "RID")));
    uint32_t blocks = uint32_t(std::min<uint64_t>(data.GetLength() / data.GetBlockSize(), UINT32_MAX));
    std::vector<bool> good(size_t(n), !options.repairDamagedFolders);
    uint32_t goodCount = options.repairDamagedFolders ? 0 : uint32_t(n);
    uint32_t lostFound = 0;

    if (options.repairDamagedFolders) {
        std::vector<ArticleRec> slice(kSlice);
        for (int32_t start = 0; start < n; start += kSlice) {
            int32_t count = std::min(kSlice, n - start);
            if (!store.GetIndexFile().Read(1 + start, slice.data(), count))
                memset(slice.data(), 0, sizeof(ArticleRec) * size_t(count));  // unreadable records are dropped
            for (int32_t i = 0; i < count; ++i) {
                if (run.IsCancelled())
                    return false;
                uint32_t master = slice[size_t(i)].GetStoreBlock();
                if (scan.CheckMaster(master, true, false)) {
                    good[size_t(start + i)] = true;
                    ++goodCount;
                    if (options.logRepairs)
                        StartLog::Write(Format("goodmsg %" PRIx32 " index=%" PRIu32, master, uint32_t(start + i)));
                }
            }
        }
        for (uint32_t k = 0; k < blocks; ++k) {
            if (run.IsCancelled())
                return false;
            scan.CheckMaster(k, true, true);
        }
        lostFound = scan.RecoveredCount();
    }
    if (options.recoverDeletedMessages) {
        for (uint32_t k = 0; k < blocks; ++k) {
            if (run.IsCancelled())
                return false;
            scan.CheckMaster(k, false, true);
        }
    }
    if (run.IsCancelled())
        return false;

    uint32_t recovered = scan.RecoveredCount();
    if (options.applyChanges) {
        // No block is freed while an index names it: the chains found are marked in
        // use before the index is written, and the map is replaced only after that,
        // so a failure or crash between the two leaves unclaimed blocks at worst.
        if (recovered > 0 || goodCount != uint32_t(n))
            data.SetBlockStates(scan.GetUsedSet(), true);

        if (goodCount != uint32_t(n) || recovered > 0 || countDamaged) {
            std::vector<ArticleRec> recs(1 + goodCount + recovered);
            PositionMap map(size_t(n), -1);
            uint32_t kept = 0;
            std::vector<ArticleRec> slice(kSlice);
            ThreadLinks links;
            for (int32_t start = 0; start < n; start += kSlice) {
                int32_t count = std::min(kSlice, n - start);
                if (!store.GetIndexFile().Read(1 + start, slice.data(), count))
                    memset(slice.data(), 0, sizeof(ArticleRec) * size_t(count));
                for (int32_t i = 0; i < count; ++i) {
                    int32_t j = start + i;
                    ArticleRec& rec = slice[size_t(i)];
                    links.Take(rec);
                    if (good[size_t(j)]) {
                        recs[1 + kept] = rec;
                        map[size_t(j)] = int32_t(kept++);
                    } else {
                        links.Drop(rec, j + 1 < n, kept > 0 ? &recs[kept] : nullptr);
                    }
                }
            }
            if (!scan.ReadRecovered(recs.data() + 1 + kept, recovered))
                throw XError(kRecoveredUnreadable, int32_t(kRecoveredUnreadableMsg),
                             FormatMsg(kRecoveredUnreadableMsg, store.GetFolderName().c_str()));
            recs[0] = store.GetHeaderRecord();
            indexheader::SetCount(recs[0], uint32_t(recs.size()));
            store.SetModified();
            FolderRowSets sets = store.GetSets();
            if (kept != uint32_t(n))
                sets.Remap(map);
            if (options.markNewUnread)
                for (uint32_t row = kept; row < kept + recovered; ++row)
                    sets.unread.Add(int(row));
            RewriteIndexOrThrow(store, recs, &sets);
            store.SetModified();
            store.RefreshAndSave();
            store.OnRowsMoved(map);
        }
        if (options.repairDamagedFolders) {
            data.SetBlockStates(scan.GetUsedSet(), false);
            ForgetDamagedFolder(id);
        }
    }
    run.ReportFolder(uint32_t(n), goodCount, lostFound, recovered - lostFound);
    return true;
}
