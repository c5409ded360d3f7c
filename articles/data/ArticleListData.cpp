/*
 * Holds one folder's article list in memory and keeps it in two files: an index with a header
 * record, one record per row and a serialized state behind them, and a data file with the
 * messages. Row r is record r + 1, and the header's count includes the header itself. Changes
 * mostly just set m_dirty; SaveIfDirty then has CommitState write a whole new index and swap it in
 * through a transaction. Appended rows may wait in m_held until CommitAppends, while ReadRecord
 * already serves them from memory. Deleting rows rewrites the index first and frees the messages
 * afterwards.
 */
#include "articles/data/ArticleListData.h"

#include "articles/folder/FolderMaint.h"
#include "articles/sort/ArticleSorters.h"
#include "base/CalendarDate.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/DamagedFile.h"
#include "platform/DirList.h"
#include "platform/FileApi.h"
#include "platform/FileInfo.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileTransaction.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"

#include <wx/defs.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <strings.h>

namespace articlelistdata {

// Values are put together byte by byte, low byte first, so the stored form does not depend on the
// machine's byte order.
uint16_t Get16(const ArticleRec& rec, size_t at) { return uint16_t(rec.bytes[at] | rec.bytes[at + 1] << 8); }
void Put16(ArticleRec& rec, size_t at, uint16_t value)
{
    rec.bytes[at] = uint8_t(value);
    rec.bytes[at + 1] = uint8_t(value >> 8);
}
uint32_t Get32(const ArticleRec& rec, size_t at)
{
    return uint32_t(rec.bytes[at]) | uint32_t(rec.bytes[at + 1]) << 8 | uint32_t(rec.bytes[at + 2]) << 16 |
           uint32_t(rec.bytes[at + 3]) << 24;
}
void Put32(ArticleRec& rec, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        rec.bytes[at + i] = uint8_t(value >> (8 * i));
}

// The level is the top three bits of the word at 18; 0x4001 gives 2, and the low bit is the flag
// MarkSortDirty sets.
int FormatLevel(const ArticleRec& header) { return Get16(header, 18) >> 13; }

bool IsPlainFile(const std::string& path)
{
    platform::FileInfo info;
    return platform::GetFileInfo(path.c_str(), info) && !info.directory;
}

// The text is a list of triples: folder id in hexadecimal, row limit, map size. "1A, 5000, 64"
// gives folder 0x1A a limit of 5000 and a map size of 64, unless a cap is lower. The first triple
// for the folder wins, and without one both outputs keep their values.
void ParseFolderLimit(const std::string& text, FolderId id, uint32_t& rowLimit, uint32_t& mapSize)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(", ", at);
        if (end == std::string::npos)
            end = text.size();
        // A comma followed by a space ends two words, the second of them empty; empty words are
        // dropped so that the triples stay aligned.
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Reading stops at the first incomplete triple.
    for (size_t i = 0; i + 2 < words.size(); i += 3) {
        if (uint32_t(strtoul(words[i].c_str(), nullptr, 16)) != id)
            continue;
        uint64_t limit = strtoull(words[i + 1].c_str(), nullptr, 10);
        uint64_t map = strtoull(words[i + 2].c_str(), nullptr, 10);
        limit = std::min<uint64_t>(limit, kDefaultRowLimit);
        // A limit of 0 means the default, not a folder without rows.
        rowLimit = limit == 0 ? kDefaultRowLimit : uint32_t(limit);
        mapSize = uint32_t(std::min<uint64_t>(map, kMaxMapSize));
        return;
    }
}

// The sets in their stored order, up to the one written only when more bytes follow.
std::vector<CountedBitSet*> StoredSets(FolderRowSets& sets)
{
    // ParseState and BuildStateFor both walk this list, so reading and writing cannot drift apart.
    // Changing the order would make states already on disk unreadable.
    return {&sets.unread, &sets.retrievalMarks.First(), &sets.markMap.First(), &sets.markMap.Second(), &sets.keep,
            &sets.body};
}

} // namespace articlelistdata

using namespace articlelistdata;

// The first blocks of an append batch's held rows, for the data file's live-record
// source (which a free may run on a task's thread).
struct ArticleListData::HeldBlocks {
    std::mutex lock;
    std::vector<uint32_t> first;
};

ArticleListData::ArticleListData(ArticleList* list, const ArticleListDocSets& docSets, FolderId id)
    : m_list(list), m_docSets(docSets), m_id(id)
{
    Load();
}

// Takes one of three ways: reads the state behind the records, converts an old layout, or starts
// an empty folder. Without an index file nothing is opened here, and m_index stays null until
// EnsureFiles is called.
void ArticleListData::Load()
{
    // The limits are read first because EnsureFiles passes m_mapSize to the data file when it
    // opens it.
    ParseFolderLimit(GetParamString(PRM_Debugging_LimitFolderSize), m_id, m_rowLimit, m_mapSize);

    // A new index file left by a save that was killed is never the index. Nor is the
    // old index's second name that such a save kept: the index file holds the old or
    // the new state whole, so the backup goes once the index is there.
    platform::DeleteFile(HomePath(FolderFileName(m_id, "TID")));
    if (IsPlainFile(HomePath(FolderFileName(m_id, "IDX")))) {
        platform::DeleteFile(HomePath(FolderFileName(m_id, "BID")));
        EnsureFiles();
    }

    if (m_index && m_index->GetCount() >= 1 && m_index->ReadOne(0, m_header)) {
        uint32_t records = uint32_t(m_index->GetCount());
        // The header's count is not taken beyond the records the file has. With 501 in the header
        // and 300 records present the count becomes 300, which is 299 rows; at least 1 remains for
        // the header.
        uint32_t count = std::max<uint32_t>(1, std::min({GetCount(), records, kMaxRecordCount}));
        indexheader::SetCount(m_header, count);
        // A compress that was interrupted decides which data file the records name
        // before anything reads a message.
        if (ResolveInterruptedCompress(*this) == CompressRecovery::NeedsRepair)
            StartLog::Write(Format("Folder %08X: the index matches neither data file; a repair is needed", m_id));

        // This mark in the header says that the state lies behind the records; any other value
        // leads to the conversion of the old layout.
        if (Get32(m_header, 4) == 0xFFFFFFFF) {
            // The state starts where record number count would be, directly after the last row.
            int32_t bytes = std::max(m_index->BytesFrom(int32_t(count)), 0);
            if (bytes == 0) {
                m_props = BuildFolderProps(m_id);
            } else {
                std::vector<uint8_t> state(static_cast<size_t>(bytes));
                // Cut to what was really read, so that the parser does not take unread zero bytes
                // for state.
                state.resize(m_index->ReadRaw(state.data(), uint32_t(bytes)));
                if (!ParseState(state.data(), state.size(), int(count - 1))) {
                    // What could not be read is kept as it stands before a save
                    // replaces it.
                    uint32_t error = platform::SetDamagedFileAside(m_index->GetPath(), &m_damagedCopy);
                    if (error)
                        StartLog::Write(Format("Folder %08X: the damaged index could not be copied aside (%u)", m_id, error));
                    else
                        // The copy holds what could not be read: the state is written
                        // anew at close, so the next load neither reads the damage nor
                        // makes another copy.
                        m_dirty = true;
                    m_props = BuildFolderProps(m_id);
                    // The parser may have filled some sets before it failed, so they are replaced
                    // as a whole; the row records stay in use.
                    m_sets = FolderRowSets();
                }
            }
            RecountUnread();
        } else {
            ConvertOldFormat();
        }
        // Runs after both branches, because a converted state brings no body set and needs it
        // built from the records.
        CheckBodySet();
    } else {
        // A new folder has a header that counts only itself and carries the mark and level of the
        // current layout, so the next load does not try to convert it.
        std::memset(m_header.bytes, 0, sizeof m_header.bytes);
        indexheader::SetCount(m_header, 1);
        Put32(m_header, 4, 0xFFFFFFFF);
        SetFormatLevel2();
        m_props = BuildFolderProps(m_id);
    }
    if (m_props.folderName.empty())
        m_props.folderName = GetFolderMgr()->GetFolderName(m_id);
}

// Reads properties, names and row sets in turn. It succeeds only when the bytes are used up
// exactly: a state that is too short and one with bytes left over both count as damaged.
bool ArticleListData::ParseState(const uint8_t* data, size_t size, int rows)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::streampos end = m_props.Read(in, false);
    if (end == std::streampos(-1) || in.bad())
        return false;
    size_t used = size_t(std::streamoff(end));
    if (FormatLevel(m_header) >= 2) {
        // Reading the properties may have run to the end of the stream; the flags are cleared so
        // that positioning and the later tellg work.
        in.clear();
        in.seekg(std::streamoff(used));
        m_names.Read(in);
        in.clear();
        std::streampos after = in.tellg();
        if (after == std::streampos(-1))
            return false;
        used = size_t(std::streamoff(after));
    }
    if (used > size)
        return false;
    // Nothing left at this point is valid: a folder without rows is written without sets.
    if (used < size) {
        for (CountedBitSet* set : StoredSets(m_sets))
            used += set->Read(data + std::min(used, size), size - std::min(used, size), rows);
        // This set is optional, so a state that ends before it is still accepted.
        if (used < size)
            used += m_sets.retrievalMarks.Second().Read(data + used, size - used, rows);
    }
    return used == size;
}

// In the old layout the header names two stored messages in the data file, the properties at
// offset 16 and the row sets at 20. Each is read into memory, freed and its offset zeroed. The new
// state itself is written by a later save, which m_dirty asks for.
void ArticleListData::ConvertOldFormat()
{
    BlkFile& data = GetDataFile();
    int rows = int(GetCount()) - 1;
    Put32(m_header, 4, 0xFFFFFFFF);
    if (uint32_t block = Get32(m_header, 16)) {
        StoreReader reader(&data, block);
        std::string bytes(reader.GetLength(), '\0');
        bytes.resize(reader.Read(bytes.data(), uint32_t(bytes.size())));
        std::istringstream in(bytes);
        m_props.Read(in, false);
        FreeStoredMessage(&data, block);
        Put32(m_header, 16, 0);
        m_dirty = true;
    } else {
        m_props = BuildFolderProps(m_id);
    }
    if (uint32_t block = Get32(m_header, 20)) {
        StoreReader reader(&data, block);
        std::string bytes(reader.GetLength(), '\0');
        bytes.resize(reader.Read(bytes.data(), uint32_t(bytes.size())));
        const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t used = 0;
        // The sixth stored set has no counterpart among the current ones; it is read and let go.
        CountedBitSet dropped;
        for (CountedBitSet* set : {&m_sets.unread, &m_sets.retrievalMarks.First(), &m_sets.markMap.First(),
                                   &m_sets.markMap.Second(), &m_sets.keep, &dropped})
            used += set->Read(at + std::min(used, bytes.size()), bytes.size() - std::min(used, bytes.size()), rows);
        FreeStoredMessage(&data, block);
        RecountUnread();
        Put32(m_header, 20, 0);
        m_dirty = true;
    }
    data.Sync();
    indexheader::SetCount(m_header, uint32_t(std::max(m_index->GetCount(), 1)));
    m_index->WriteOne(0, m_header);
}

void ArticleListData::CheckBodySet()
{
    CountedBitSet& body = m_sets.body;
    int32_t rows = GetRowCount();
    // Member 0 serves as the mark of a state that has a body set, so it says nothing about row 0;
    // the record of row 0 decides whether it stays.
    if (body.Contains(0)) {
        ArticleRec first;
        if (!ReadRecord(0, first) || !first.HasBody())
            body.Remove(0);
        return;
    }
    // A state written before the body set existed: every row with a body joins.
    if (rows == 0)
        return;
    std::vector<ArticleRec> batch(size_t(std::min(rows, kBodyRebuildBatch)));
    for (int32_t row = 0; row < rows; row += kBodyRebuildBatch) {
        int32_t n = std::min(rows - row, kBodyRebuildBatch);
        if (!m_index->Read(row + 1, batch.data(), n))
            break;
        for (int32_t i = 0; i < n; ++i)
            if (batch[size_t(i)].HasBody())
                body.Add(row + i);
    }
    // The save that follows writes the mark, and the next load does not scan the records again.
    m_dirty = true;
}

// Saves, closes both files, removes those the folder no longer needs and hands on or drops the
// sort keys, in that order.
ArticleListData::~ArticleListData()
{
    bool keepIndex = true, keepData = true;
    // An exception must not leave a destructor, so a failed save is shown to the user here.
    try {
        SaveIfDirty(&keepIndex, &keepData);
    } catch (const std::exception& e) {
        MessageBoxRequest request;
        request.style = wxOK | wxICON_EXCLAMATION;
        request.title = GetAppTitleText();
        request.text = e.what();
        RunMessageBox(request);
    }
    // Asked before the file objects go, since the answer is lost with them.
    bool broken = (m_index && m_index->IsClosed()) || (m_data && m_data->IsClosed());
    bool opened = m_index != nullptr;
    m_index.reset();
    m_data.reset();
    // Files are removed only when both were opened correctly: a folder that could
    // not be read keeps what it has.
    if (opened && !broken) {
        if (!keepIndex)
            platform::DeleteFile(HomePath(FolderFileName(m_id, "IDX")));
        if (!keepData)
            platform::DeleteFile(HomePath(FolderFileName(m_id, "DAT")));
    }
    // The text sort keys outlive the closing while the folder's files stay as they are.
    if (opened && !broken && keepIndex && keepData && !m_discarded)
        SortKeyCache::KeepForFolder(m_id, HomePath(FolderFileName(m_id, "DAT")), std::move(m_sortKeys));
    else
        SortKeyCache::DropForFolder(m_id);
}

// Reads the count from the header alone, without loading the folder. A count of 501 gives 500
// rows; a missing or unreadable index, or one with only a header, gives 0.
int32_t ArticleListData::ReadRowCountFromFile(FolderId id)
{
    std::string path = HomePath(FolderFileName(id, "IDX"));
    if (!IsPlainFile(path))
        return 0;
    FileArray<ArticleRec> file(path);
    ArticleRec header;
    if (!file.ReadOne(0, header))
        return 0;
    uint32_t count = indexheader::GetCount(header);
    return count >= 2 ? int32_t(std::min(count - 1, kDefaultRowLimit)) : 0;
}

void ArticleListData::EnsureFiles()
{
    // m_index stands for both files: they are opened together, so later calls return at once.
    if (m_index)
        return;
    m_index = std::make_unique<FileArray<ArticleRec>>(HomePath(FolderFileName(m_id, "IDX")));
    m_data = std::make_unique<FolderDatFile>(HomePath(FolderFileName(m_id, "DAT")), m_id);
    if (m_mapSize != 0 && !m_data->IsClosed())
        m_data->SetGroupLimit(m_mapSize);
    // The messages the rows name are the data file's live records (the file reads
    // the index itself); the rows of an open append batch name their messages before
    // the index does.
    if (!m_heldBlocks)
        m_heldBlocks = std::make_shared<HeldBlocks>();
    // The callback keeps its own reference to the blocks and does not use this object, so it does
    // not depend on how long the object lives.
    std::shared_ptr<HeldBlocks> held = m_heldBlocks;
    m_data->SetHeldSource([held](const std::function<void(uint32_t)>& add) {
        // The list is copied under the lock and add is called after it is released, so add can
        // take its time or locks of its own without holding up HoldAppended.
        std::vector<uint32_t> firsts;
        {
            std::lock_guard<std::mutex> guard(held->lock);
            firsts = held->first;
        }
        for (uint32_t first : firsts)
            add(first);
    });
}

// With rows held this writes a complete new index and can throw. ReadRecord avoids that by reading
// held rows from memory.
FileArray<ArticleRec>& ArticleListData::GetIndexFile()
{
    EnsureFiles();
    // Whoever reads the file directly sees every row.
    if (!m_held.empty())
        CommitAppends();
    return *m_index;
}

BlkFile& ArticleListData::GetDataFile()
{
    EnsureFiles();
    return *m_data;
}

int32_t ArticleListData::GetRowCount() const
{
    uint32_t count = GetCount();
    return count > 1 ? int32_t(count - 1) : 0;
}

bool ArticleListData::ReadRecord(int32_t row, ArticleRec& record)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    // Held rows are the last ones of the count. With 100 rows of which 3 are held, 97 are in the
    // file: row 96 is read from record 97, row 98 is m_held[1].
    const int32_t committed = GetRowCount() - int32_t(m_held.size());
    if (row >= committed) {
        record = m_held[size_t(row - committed)];
        return true;
    }
    EnsureFiles();
    return m_index->ReadOne(row + 1, record);
}

// ---- append batches ----

namespace articlelistdata {
int64_t SteadyMs()
{
    // The steady clock is used because a change of the system time must not make a batch look
    // older or younger.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace articlelistdata

// Batches may nest; only the EndAppends that brings the depth back to 0 commits, and one without a
// matching begin does nothing.
void ArticleListData::BeginAppends() { ++m_appendDepth; }

void ArticleListData::EndAppends()
{
    if (m_appendDepth > 0 && --m_appendDepth == 0)
        CommitAppends();
}

void ArticleListData::CommitAppends()
{
    if (m_held.empty())
        return;
    EnsureFiles();
    CommitState();
    // CommitState wrote the full state along with the held rows, so other pending changes are
    // saved too. If it throws, the flag keeps its value.
    m_dirty = false;
}

// EnsureFiles must have run before, as it creates m_heldBlocks. The block is registered so that
// the data file counts the message as live although no index names it yet.
void ArticleListData::HoldAppended(const ArticleRec& record)
{
    // The time is taken for the first row only, so AppendCommitDue measures how long the oldest
    // held row has waited.
    if (m_held.empty())
        m_heldSinceMs = SteadyMs();
    m_held.push_back(record);
    std::lock_guard<std::mutex> guard(m_heldBlocks->lock);
    m_heldBlocks->first.push_back(record.GetStoreBlock());
}

bool ArticleListData::AppendCommitDue() const
{
    return !m_held.empty() && SteadyMs() - m_heldSinceMs >= kAppendCommitSeconds * 1000;
}

PurgeRules ArticleListData::GetPurgeRules()
{
    GroupPropsBase resolved(m_props, true);
    return PurgeRules::FromImage(resolved.Image());
}

// A failure goes to the log and not to the caller; m_dirty stays set, so a later save tries again.
void ArticleListData::Save()
{
    try {
        SaveIfDirty();
    } catch (const std::exception& e) {
        StartLog::Write(Format("Folder %08X: the state could not be saved: %s", m_id, e.what()));
    }
}

void ArticleListData::SaveIfDirty(bool* keepIndex, bool* keepData)
{
    // An emptied folder gives up its data file but keeps its index, which still holds the
    // properties. Folder 0 and a folder that was Reset keep no index.
    bool keepsData = GetCount() > 1;
    bool keepsIndex = m_id != 0 && !m_discarded;
    // Both answers are given before anything here can throw, so the destructor has them even when
    // the save fails.
    if (keepIndex)
        *keepIndex = keepsIndex;
    if (keepData)
        *keepData = keepsData;
    // A sorted index still on its way into place: a failure of that is a failure
    // of this save, told to the caller, not found lost at the next opening.
    if (keepsIndex && m_index)
        m_index->SettleReplace();
    if (keepsIndex && m_dirty) {
        EnsureFiles();
        CommitState();
        m_dirty = false;
    }
}

// With a record given, that row is replaced, or added when isNew is set; the caller has already
// counted a new row in the header.
void ArticleListData::CommitState(const ArticleRec* record, int32_t row, bool isNew)
{
    // The records are copied as they stand into the new file, whose state is then
    // written behind them: the index file is replaced as a whole, never rewritten in
    // place. A new row's record goes only into the new file: in the live one its
    // place still holds the state.
    int32_t count = int32_t(GetCount());
    const int32_t held = int32_t(m_held.size());
    // Number of records, header included, to take from the live file. With a count of 101 and 3
    // held rows it is 98: records 1 to 97 are copied, and the held ones become 98 to 100.
    int32_t liveCount = (isNew ? count - 1 : count) - held;
    // The messages of held rows reach the disk before an index names them.
    if (held)
        m_data->Sync();
    std::string errorText;
    FileTransaction<FileArray<ArticleRec>> transaction(*m_index, FolderFileName(m_id, "BID").c_str(),
                                                       FolderFileName(m_id, "TID").c_str());
    {
        // The enclosing block closes the new file before the transaction puts it in place.
        FileArray<ArticleRec> newIndex(transaction.GetNewPath());
        if (newIndex.IsClosed())
            throw XError(kWriteRecordsError, kWriteErrorMsg,
                         FormatMsg(kWriteErrorMsg, newIndex.GetPath().c_str(),
                                   std::to_string(newIndex.GetLastError()).c_str()));
        newIndex.SetCount(0);
        constexpr int32_t kCopyBatch = 8192;
        std::vector<ArticleRec> batch(size_t(std::min(std::max(count - 1, 1), kCopyBatch)));
        for (int32_t at = 1; at < liveCount; at += kCopyBatch) {
            int32_t n = std::min(liveCount - at, kCopyBatch);
            if (!m_index->Read(at, batch.data(), n))
                throw XError(kWriteRecordsError, -1, "The index file " + m_index->GetPath() + " cannot be read.");
            newIndex.Write(at, batch.data(), n);
        }
        if (held)
            newIndex.Write(liveCount, m_held.data(), held);
        // Written after the copy, so that it replaces the old record of the row.
        if (record)
            newIndex.WriteOne(row + 1, *record);
        WriteState(newIndex);
        // A write that failed must surface here, before the commit could give an incomplete file
        // the index's name.
        newIndex.FlushOrThrow();
    }
    if (!transaction.CommitAndFinish(&errorText, true))
        throw XError(kWriteRecordsError, -1, errorText);
    if (held) {
        // Held rows are let go only after the commit; when it fails they can still be read and are
        // written by the next attempt.
        m_held.clear();
        std::lock_guard<std::mutex> guard(m_heldBlocks->lock);
        m_heldBlocks->first.clear();
    }
}

void ArticleListData::WriteRecords(std::vector<ArticleRec>& records)
{
    // The first element is a place for the header, whatever the caller put there; at() throws on
    // an empty vector.
    records.at(0) = m_header;
    std::string errorText;
    if (!RewriteIndex(*this, records, nullptr, errorText))
        throw XError(kWriteRecordsError, -1, errorText);
}

std::string ArticleListData::BuildState() { return BuildStateFor(m_sets, GetCount()); }

// Sets and count are arguments, so a state can also be built for sets that are not the folder's
// own. With a count of 1 there are no rows and no sets are written, which ParseState accepts.
std::string ArticleListData::BuildStateFor(FolderRowSets& sets, uint32_t count)
{
    std::ostringstream out;
    m_props.Write(out);
    m_names.Write(out);
    std::string state = std::move(out).str();
    if (count > 1) {
        // Member 0 marks a set written since the body set exists; it is the row's
        // own membership only in memory.
        bool had = sets.body.Contains(0);
        sets.body.Add(0);
        for (CountedBitSet* set : StoredSets(sets))
            set->Write(state);
        if (!had)
            sets.body.Remove(0);
        sets.retrievalMarks.Second().Write(state);
    }
    return state;
}

void ArticleListData::WriteState(FileArray<ArticleRec>& file)
{
    // The level is set before the header is written, because ParseState looks for the names only
    // from level 2 on.
    SetFormatLevel2();
    std::string state = BuildState();
    file.WriteOne(0, m_header);
    // Whatever lay behind the new state is cut off; leftover bytes would make ParseState refuse
    // the whole state.
    file.WriteBytesAndCut(int32_t(GetCount()), state.data(), uint32_t(state.size()));
    // No sync here: the state goes into a new index file, which its transaction puts
    // on the disk before it takes the index's name (a sync of its own cost as much
    // again).
}

void ArticleListData::RefreshAndSave()
{
    RecountUnread();
    m_dirty = true;
    SaveIfDirty();
}

void ArticleListData::OnRowsMoved(const PositionMap& map)
{
    (void)map;
    m_dirty = true;
}

// Keeps the low 13 bits of the word, among them the out-of-order flag, and replaces only the level
// above them.
void ArticleListData::SetFormatLevel2() { Put16(m_header, 18, uint16_t((Get16(m_header, 18) & 0x1FFF) | kFormatLevel2)); }

uint16_t ArticleListData::GetSortCode() const
{
    // Below level 1 the byte is not read as a sort code, and the list counts as unsorted.
    return FormatLevel(m_header) >= 1 ? uint16_t(m_header.bytes[16]) : kUnsortedSortCode;
}

void ArticleListData::MarkChanged() { MarkSortDirty(); }

void ArticleListData::MarkSortDirty()
{
    // Only the Status orders (codes 1-8) rank by read state, marks and bodies.
    uint16_t code = GetSortCode();
    if (code < 1 || code > 8)
        return;
    SetFormatLevel2();
    m_header.bytes[18] |= 1;
}

void ArticleListData::MarkRowsOutOfOrder()
{
    SetFormatLevel2();
    m_header.bytes[18] |= 1;
}

void ArticleListData::RecountUnread()
{
    // Unread rows that are also in the second mark set do not count: 10 unread rows with 3 of them
    // in that set give 7.
    m_unreadCount = uint32_t(BitSetSubtract(m_sets.unread.Bits(), m_sets.markMap.Second().Bits()).Count());
}

uint32_t ArticleListData::CountUnreadWithBody() const
{
    BitSet rows = BitSetSubtract(m_sets.unread.Bits(), m_sets.markMap.Second().Bits());
    return uint32_t(BitSetAnd(rows, m_sets.body.Bits()).Count());
}

void ArticleListData::GetGroupProps(GroupPropsBase& props, bool resolve) const
{
    props = GroupPropsBase(m_props, resolve);
}

bool ArticleListData::SetGroupProps(const GroupPropsBase& props, bool notify)
{
    // The old properties are copied first, since renaming the attachment directory needs both the
    // old and the new ones.
    GroupPropsBase old = m_props;
    m_dirty = true;
    m_props.CopyFrom(props, GetFolderMgr()->IsUserFolder(m_id), false);
    Save();
    MoveAttachmentDir(old, m_props);
    return RegisterProps(notify);
}

void ArticleListData::SetName(const std::string& name)
{
    GroupPropsBase old = m_props;
    m_props.folderName = name;
    // The name is only marked for saving here; unlike SetGroupProps this neither saves nor
    // registers it with the folder manager.
    m_dirty = true;
    MoveAttachmentDir(old, m_props);
}

void ArticleListData::MoveAttachmentDir(const GroupPropsBase& oldProps, const GroupPropsBase& newProps)
{
    // Only a real directory directly below the base is renamed, never through a link.
    std::string from = FolderAttachmentDir(oldProps);
    if (from.empty())
        return;
    if (!UsesFolderAttachmentDir(newProps))
        return;
    std::string oldBase, newBase, to;
    oldProps.GetAttachmentDir(oldBase, false, false, false);
    newProps.GetAttachmentDir(newBase, false, false, false);
    newProps.GetAttachmentDir(to, false, true, false);
    to = StripTrailingSeparator(to.c_str());
    // The rename happens only within the same base directory, compared without regard to case. The
    // directories themselves are compared exactly, so a change of case alone is still carried out.
    if (strcasecmp(StripTrailingSeparator(oldBase.c_str()).c_str(), StripTrailingSeparator(newBase.c_str()).c_str()) != 0 ||
        from == to)
        return;
    if (uint32_t error = platform::MoveFile(from, to))
        StartLog::Write(Format("Folder %08X: the attachment directory %s was not renamed (%u)", m_id, from.c_str(), error));
}

bool ArticleListData::RegisterProps(bool notify)
{
    GroupPropsBase resolved(m_props, true);
    FolderPropsUpdate values;
    values.name = resolved.folderName;
    const NewsPlan* plan = resolved.newsPlan.FindPlan();
    values.newsgroup = plan ? plan->groupName : std::string();
    values.scheme = resolved.Get32(GP_SCHEME);
    // These flags work in reverse: 0 means the folder has a value of its own, which is why
    // SetFolderInfo stores 0 at 646 together with an icon.
    values.hasOwnIcon = resolved.Get16(646) == 0;
    values.icon = int32_t(resolved.Get32(GP_ICON));
    values.isNewsgroup = resolved.HasNamedNewsPlan();
    values.ownTrainingSwitch = resolved.Get16(GP_TRAINING_SWITCH_FLAG) == 0;
    values.hasOwnTrainingValue = resolved.Get16(GP_TRAINING_FLAG) == 0;
    values.trainingValue = uint8_t(resolved.Get16(GP_TRAINING_VALUE));
    values.hasOwnDisplaySwitch = resolved.Get16(GP_DISPLAY_FLAG) == 0;
    values.displaySwitch = resolved.Get16(GP_DISPLAY_SWITCH) != 0;
    return GetFolderMgr()->UpdateFolderProps(m_id, values, notify);
}

// Empties the folder in memory only. With m_discarded set no save writes the state any more, and
// the destructor removes the files once they were opened properly.
void ArticleListData::Reset()
{
    indexheader::SetCount(m_header, 1);
    m_props = BuildFolderProps(m_id);
    m_unreadCount = 0;
    m_sets = FolderRowSets();
    if (m_docSets.queued)
        m_docSets.queued->ClearAll();
    if (m_docSets.active)
        m_docSets.active->ClearAll();
    m_discarded = true;
    m_sortKeys.reset();
    SortKeyCache::DropForFolder(m_id);
}

bool ArticleListData::GetFolderInfo(ArticleListDataInfo& info)
{
    GroupPropsBase resolved(m_props, true);
    info.name = m_props.folderName;
    info.s4 = resolved.HasNamedNewsPlan();
    info.s5 = resolved.Get16(GP_TRAINING_SWITCH_FLAG) == 0;
    info.s6 = resolved.Get16(GP_TRAINING_FLAG) == 0;
    info.s7 = resolved.Get16(GP_TRAINING_VALUE);
    info.s8 = resolved.Get16(GP_DISPLAY_FLAG) == 0;
    info.s9 = resolved.Get16(GP_DISPLAY_SWITCH) != 0;
    const NewsPlan* plan = resolved.newsPlan.FindPlan();
    info.newsPlanName = plan ? plan->groupName : std::string();
    info.s1 = resolved.Get32(GP_SCHEME);
    info.s2 = resolved.Get16(646) == 0;
    info.s3 = resolved.Get32(GP_ICON);
    info.sortCode = GetSortCode();
    info.rowCount = uint32_t(GetRowCount());
    info.unreadCount = m_unreadCount;
    info.retrievalCount = uint32_t(m_sets.retrievalMarks.CountMarked());
    info.oldFormat = FormatLevel(m_header) < 2;
    uint16_t value = Get16(m_header, 12);
    // 0 in the header means no value and is passed on as the largest signed number; the day below
    // is treated alike.
    info.headerValue = value ? value : 0x7FFFFFFF;
    uint16_t days = Get16(m_header, 14);
    // Days are counted from 1 January 1997, so a stored 31 is 1 February 1997.
    info.dayValue = days ? uint32_t(CalendarDate(1997, 1, 1).GetJulianDay()) + days : 0x7FFFFFFF;
    return true;
}

void ArticleListData::SetFolderInfo(const std::string& name, uint32_t value, bool planFlag, const std::string& planText,
                                    bool sortFlag, uint8_t sortValue, uint32_t server, const RangeList& numbers,
                                    uint32_t& rowCount, uint32_t& unreadCount, uint32_t& retrievalCount)
{
    // Values from outside are taken only while the folder has no open index or an old one;
    // otherwise its own stand and the call just reports the counts.
    if (TakesFolderInfo()) {
        m_props.folderName = name;
        if (value != 0) {
            m_props.Set16(646, 0);
            m_props.Set32(GP_ICON, value);
        }
        m_props.newsPlan.SetGroupName(planFlag, planText);
        if (planFlag)
            m_names.Append(server, planText, numbers);
        if (sortFlag)
            m_header.bytes[17] = sortValue;
        SetFormatLevel2();
        m_dirty = true;
        Save();
    }
    rowCount = uint32_t(GetRowCount());
    unreadCount = m_unreadCount;
    retrievalCount = uint32_t(m_sets.retrievalMarks.CountMarked());
}

bool ArticleListData::TakesFolderInfo() const { return !m_index || FormatLevel(m_header) < 2; }

void ArticleListData::SetPropsAndValue(const GroupPropsBase& props, uint8_t value)
{
    m_header.bytes[17] = value;
    m_props = props;
    m_dirty = true;
    Save();
}

// Removes the given rows and closes the gaps. Kept rows stay unless force is set; queued rows stay
// even then. Deleting 1 and 3 of rows 0 to 4 maps 0, 2 and 4 to 0, 1 and 2. Returns false when no
// row had to go.
bool ArticleListData::DeleteRows(const BitSet& rows, bool force)
{
    int32_t n = GetRowCount();
    if (n == 0)
        return false;
    std::vector<ArticleRec> records(size_t(n) + 1);
    records[0] = m_header;
    ReadIndexRecords(*this, records.data() + 1, n);
    RowMap map;
    map.Reset(n);
    std::vector<uint32_t> freeBlocks;
    ThreadLinks links;
    int32_t kept = 0;
    for (int32_t j = 0; j < n; ++j) {
        // Works on a copy because the vector is compacted in place; kept never exceeds j, so no
        // unread record is overwritten.
        ArticleRec record = records[size_t(j) + 1];
        links.Take(record);
        bool stays = !rows.Test(j) || (!force && m_sets.keep.Contains(j)) ||
                     (m_docSets.queued && m_docSets.queued->Test(j));
        if (stays) {
            records[size_t(kept) + 1] = record;
            map.Set(j, kept++);
        } else {
            if (record.GetStoreBlock() != 0)
                freeBlocks.push_back(record.GetStoreBlock());
            // Drop is told whether a row follows and gets the last row kept so far, which already
            // stands at its new place.
            links.Drop(record, j + 1 < n, kept > 0 ? &records[size_t(kept)] : nullptr);
        }
    }
    int32_t removed = n - kept;
    if (removed == 0)
        return false;
    Renumber(records, n, removed, map, freeBlocks);
    return true;
}

void ArticleListData::Renumber(std::vector<ArticleRec>& records, int32_t n, int32_t removed, const RowMap& map,
                               const std::vector<uint32_t>& freeBlocks)
{
    m_dirty = true;
    // The count includes the header: 5 rows less 2 removed give 4.
    int32_t count = n - removed + 1;
    records.resize(size_t(count));
    records[0] = m_header;
    // Only the copy in the vector gets the new count at this point; m_header is not touched before
    // the rewrite.
    indexheader::SetCount(records[0], uint32_t(count));
    // The sets follow the map in the state written behind the new records; both are
    // put back when the rewrite fails.
    PositionMap positions(static_cast<size_t>(n));
    for (int32_t row = 0; row < n; ++row)
        positions[size_t(row)] = map.Get(row);
    // The map is applied to a copy, so a failing remap leaves the folder's sets as they were.
    FolderRowSets newSets = m_sets;
    newSets.Remap(positions);
    std::string errorText;
    if (!RewriteIndex(*this, records, &newSets, errorText))
        throw XError(kRenumberError, -1, errorText);
    RecountUnread();

    // The new index no longer names the removed messages: only now are they freed.
    try {
        BlkFile& data = GetDataFile();
        for (uint32_t block : freeBlocks)
            FreeStoredMessage(&data, block);
        data.Sync();
    } catch (...) {
        // The rows have already moved in the index, so the document's other row holders must
        // follow even though freeing failed; the error then goes on to the caller.
        if (m_docSets.remapRows)
            m_docSets.remapRows(map);
        throw;
    }
    if (m_docSets.remapRows)
        m_docSets.remapRows(map);
}
