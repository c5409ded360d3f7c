// The loaded state of one folder behind its article list: the index file of
// ArticleRec records, the data file of stored messages, the per-row sets the records
// do not hold, the folder's properties and its keyed name list.
//
// Index file "%08lX.IDX" (little-endian):
//   record 0            the header record (32 bytes, below)
//   records 1 … count−1 one ArticleRec per row
//   from 32 × count on  the folder state, to the end of the file
// Header record:
//   +4  u32  0xFFFFFFFF in the current format; any other value marks the old format,
//            whose +16 and +20 (u32 each) name the first blocks of a properties
//            stream and a sets stream in the data file (0 = none)
//   +8  u32  count: records including the header (rows + 1)
//   +12 u16  a folder value, +14 u16 a day count from 1 January 1997 (kept as read)
//   +16 u16  low byte: the stored sort code (format level ≥ 1, else 60 applies);
//            high byte: a folder value
//   +18 u16  bit 0: the rows need sorting; bits 13–15: the format level (1 = sort
//            code stored, 2 = keyed name list stored; level 2 is always written)
// Folder state, in order: the properties' stored record; at level 2 the keyed name
// list; only when there are rows: unread, retrieval marks (first set), mark map
// (first, second), keep, body (member 0 always present in the stored form), retrieval
// marks (second set). The parts must add up to the bytes behind the records: a state
// that does not loads as default properties and empty sets, and the file as it stood
// is set aside before anything rewrites it.
//
// The state is never rewritten in place: a save writes the records and the new state
// into "%08lX.TID", syncs it and puts it in the place of the index file (keeping the
// old one as "%08lX.BID" while that runs), so a kill at any point leaves the old
// state or the new one.
//
// Every call is made under the owning list's lock; the object has none of its own.
#pragma once

#include "articles/ArticleRow.h"
#include "articles/folder/FolderStore.h"
#include "articles/data/KeyedNameList.h"
#include "articles/data/RowSets.h"
#include "base/Ptr.h"
#include "store/BlkFile.h"
#include "store/GroupProps.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Arena;
class ArticleList;
class FragmentFolderSet;
class Message;
class NewHeadersMergeSource;
class MsgFields;
class MsgHeader;
class MoveUndoList;
class ProgressDlg;
class NamePool;
class StoreWriter;
struct RetrievalPartList;

// The folder's data file: the block file's write and full messages name the folder
// by its path in the folder tree.
inline constexpr uint32_t kFolderWriteErrorMsg = 13775;
inline constexpr uint32_t kFolderFullMsg = 13776;
inline constexpr uint32_t kFolderMapDamagedMsg = 14972;

// Message 11303 becomes 13775, 11307 becomes 13776 and 14971 becomes 14972.
//
// Whoever opens a folder's data file opens it as this class: its live records are
// the messages the folder's index file names (read through a handle of its own, since
// a free may come from a task's thread), and those of rows the owner holds in memory
// (SetHeldSource), so that no free or allocation gives away a stored message's
// blocks, however damaged a chain or the map. A map found damaged is reported
// (ReportDamagedFolderMap): the file is copied aside and its repair offered.
class FolderDatFile : public BlkFile {
public:
    using HeldSource = LiveRecordSource;

    FolderDatFile(const std::string& path, FolderId folder);
    void FormatError(std::string& out, uint32_t msgId, const std::string& detail) const override;
    // The first blocks of rows not yet in the index file (an append batch's).
    void SetHeldSource(HeldSource held);

protected:
    void OnMapDamaged(uint32_t block) override;

private:
    FolderId m_folder;
    std::shared_ptr<HeldSource> m_held;
};

class ArticleIdTable;
class PartGrouper;
class SectionCache;
struct PartHeader;
struct NzbSegment;
class NzbWriter;
class RowMap;
class SortKeyCache;
class SortOrder;
class ThreadDisplayState;
class ViewFilter;

// The folder information record (the upgrade of folders of an older release).
struct ArticleListDataInfo {
    std::string name;
    bool s4 = false, s5 = false, s6 = false;
    uint32_t s7 = 0;
    bool s8 = false, s9 = false;
    std::string newsPlanName;
    uint32_t s1 = 0;
    bool s2 = false;
    uint32_t s3 = 0;
    uint16_t sortCode = 60;
    uint32_t rowCount = 0, unreadCount = 0, retrievalCount = 0;
    bool oldFormat = false;
    uint32_t headerValue = 0x7FFFFFFF;
    uint32_t dayValue = 0x7FFFFFFF;
};

// The row sets of the owning document that the data reads (not owned), and how the
// document renumbers its own row references after rows were removed.
struct ArticleListDocSets {
    BitSet* queued = nullptr;      // rows waiting to be sent: never deleted
    BitSet* active = nullptr;      // qualifies queued rows
    BitSet* secondSend = nullptr;  // rows shown in row state 7
    std::function<void(const RowMap&)> remapRows;
};

namespace articlelistdata {
constexpr uint32_t kDefaultRowLimit = 0x1000000;
constexpr uint32_t kMaxRecordCount = kDefaultRowLimit + 1;
constexpr uint32_t kMaxMapSize = 4088;
constexpr uint16_t kUnsortedSortCode = 60;
constexpr int kBodyRebuildBatch = 1875;  // 60,000 bytes of records
// The longest a row appended in a batch waits for the index commit.
constexpr int kAppendCommitSeconds = 1;
constexpr uint16_t kFormatLevel2 = 0x4000;
// The write error of WriteRecords.
constexpr uint32_t kWriteRecordsError = 0x24502FD;
// The write error of the index rewrite that removes rows.
constexpr uint32_t kRenumberError = 0x2019306;
// The most sections a multi-part row may list; a larger count marks damaged data.
constexpr uint32_t kMaxSections = 8000;

// The row limit and data-file map size [Debugging] LimitFolderSize gives the folder:
// triples "folder id (hex), limit, map size" split at commas and blanks.
void ParseFolderLimit(const std::string& text, FolderId id, uint32_t& rowLimit, uint32_t& mapSize);
} // namespace articlelistdata

// The bytes an NZB segment of that many lines is said to hold: 40 per line for the
// first ten, bytesPerLine for each further one.
uint32_t EstimateSegmentBytes(uint32_t lines, uint32_t bytesPerLine);

// One line of the delete question: empty for no rows, the to-Trash text (count and
// the Trash's name) when the kind bit is in the mask, else the deleted text (count).
std::string FormatDeleteCountLine(uint32_t count, uint32_t kindBit, uint32_t trashMask, uint32_t deletedId,
                                  uint32_t toTrashId, const std::string& trashName);

// Registers the transfers of rows between folders (the lists' MessageTransfer and the
// operations an undo runs); Uninstall takes them back.
void InstallMessageTransfer();
void UninstallMessageTransfer();

class ArticleListData : public FolderStore {
public:
    // Loads the folder; a folder without an index file is empty. Never fails for a
    // missing file.
    ArticleListData(ArticleList* list, const ArticleListDocSets& docSets, FolderId id);
    // Saves, closes and removes the files the folder no longer needs; errors are
    // shown and the close completes.
    ~ArticleListData() override;
    ArticleListData(const ArticleListData&) = delete;
    ArticleListData& operator=(const ArticleListData&) = delete;

    // Rows of a folder's index file without loading it: 0 when it has none.
    static int32_t ReadRowCountFromFile(FolderId id);

    void EnsureFiles();
    int32_t GetRowCount() const;
    bool ReadRecord(int32_t row, ArticleRec& record);

    void Save();
    // Writes the state when it changed and the index is kept; reports whether the
    // index file (folder id and not discarded) and the data file (rows) are kept.
    void SaveIfDirty(bool* keepIndex = nullptr, bool* keepData = nullptr);
    // The records (header slot first, count entries) become the index file with the
    // state behind them; raises XError kWriteRecordsError with the reason, leaving
    // the index file as it was.
    void WriteRecords(std::vector<ArticleRec>& records);

    // Removes the rows of the set for good: kept rows only with force, queued rows
    // never. A removed thread top hands its mark to the next row, a removed thread
    // end to the last row kept before it. True when a row was removed.
    bool DeleteRows(const BitSet& rows, bool force);
    // The second half of a removal: records (header slot first, the n − removed
    // rows kept after it) become the index, the sets and the document follow the
    // map. The stored messages in freeBlocks are freed only once the new index is
    // committed: a failed rewrite (XError kRenumberError) frees nothing and leaves
    // the folder as it was.
    void Renumber(std::vector<ArticleRec>& records, int32_t n, int32_t removed, const RowMap& map,
                  const std::vector<uint32_t>& freeBlocks = {});

    // ---- storing messages and sections ----

    // One part of a multi-part row for joining: the row and its section number.
    struct JoinItem {
        int32_t row;
        uint32_t section;
    };

    // The record and short header line of a message being added (kind 0 news, 1
    // mail, 2 mail when it has recipients). The record is filled but not written;
    // *dataFile receives the folder's data file, where the caller stores the line
    // and then the message. A message/partial fragment (only with a collector) is
    // filed under its "id" and names this folder to the collector.
    std::string MakeRecordFromFields(const MsgFields& fields, ArticleRec& record, BlkFile** dataFile, int kind,
                                     bool outgoing, uint8_t locale, FragmentFolderSet* fragments, int watchState,
                                     bool noUnread, bool keep);
    // Writes the record as a new row at the end (row -1 or a row that cannot be
    // read) or over an existing row, naming the stored message storeBlock (already
    // committed and synced by the caller). The old stored message of a replaced row is
    // freed only once the index naming the new one is committed. On an XError the
    // count and the unread set are as they were.
    int32_t StoreRecord(int32_t row, uint32_t storeBlock, ArticleRec& record, int32_t size);
    // Append batches (a mail download, an import): between BeginAppends and the
    // matching EndAppends a new row that StoreRecord appends is held in memory and
    // the index is committed when the batch is (CommitAppends, the last EndAppends)
    // or when its oldest held row has waited kAppendCommitSeconds, not once per row.
    // Its stored message need only be committed: the batch commit syncs the data
    // file before the index names it. A held row reads as any other; whatever
    // reaches the index file (GetIndexFile, a replaced row, a save) commits the held
    // rows first. A failed commit raises its XError and keeps them held.
    void BeginAppends();
    void CommitAppends();
    void EndAppends();
    // Rows appended and not committed yet.
    int32_t GetHeldRowCount() const { return int32_t(m_held.size()); }
    // A further location of an article the folder holds: 0 no such message (another
    // Message-ID, an unreadable row or a multi-part row), 1 the row has its body, 2
    // the location was known, 3 added (the short line rewritten). With a record given
    // it is used as is and the index is not written.
    int MergeLocation(ArticleRec* record, int32_t row, const char* msgId, const char* group, uint32_t server,
                      uint32_t article);
    // For a row holding only section lines: the section count, and when asked how
    // many section lines could be read and their numbers. count is left alone for
    // other rows.
    void GetSectionNumbers(int32_t row, uint32_t& count, uint32_t* linesRead = nullptr, BitSet* numbers = nullptr);
    // The record has section lines and fewer of them can be read than it counts.
    bool SectionsBroken(const ArticleRec& record);
    // The row's parts for joining: items allocated in the arena, subjects beside
    // them. 0 for a queued row or one out of range; a single item for a row that is
    // not a section list (or whose count is damaged).
    uint32_t GetSectionList(int32_t row, Arena& arena, JoinItem*& items, std::vector<std::string>& subjects);
    // The short line of a plain row, or the section line numbered `section` of a
    // section list (false when there is none or the count is 0 or above 8,000).
    bool ReadPartHeader(int32_t row, uint32_t section, MsgHeader& header, bool& isList, ArticleRec& record);
    // The parts body retrieval fetches for the row; false when the row cannot be
    // read or its body is not to be fetched.
    bool GetRetrievalParts(int32_t row, NamePool& pool, Arena& arena, RetrievalPartList& parts, int32_t& size,
                           bool alsoWithBody);
    // An open, uncommitted writer holding a new stored message made from the row
    // (and the parts' section lines when they are sections of one message).
    std::unique_ptr<StoreWriter> BuildSectionMessage(int32_t row, const RetrievalPartList& parts, uint32_t& sections);
    // Files a retrieved body (storeBlock, 0 when none came) for the row and its
    // parts; true when part rows were deleted after a join.
    bool StoreRetrievedBody(int32_t row, const RetrievalPartList& parts, uint32_t storeBlock, bool keepRead,
                            int32_t size);
    // Removes a row's body unless it is kept, queued, mail, outgoing or has none.
    bool StripBodyIfAllowed(int32_t row);
    // The row keeps its head lines only; the caller writes the record.
    bool StripBody(ArticleRec& record, int32_t row);
    void SyncData();
    // Writes one record into the live index (records are fixed size; the state
    // behind them is untouched).
    void WriteRecord(int32_t row, const ArticleRec& record);

    // --- Copying, moving and deleting into another folder (ArticleTransfer.cpp) ---
    // Takes the rows into the target folder by the mode (TransferMode: 0 copy, 1
    // move, 2 delete to the Trash by the kind bits of trashMask, 3 restore, 4 move
    // back), asking what the user asked for; both lists are locked by the caller.
    // Rows restored or moved back leave the target marked for sorting.
    // An undo entry is recorded for a copy, move or delete to the Trash when an undo
    // list is given; a move's and a delete's entry keeps the rows' flags as they were
    // here. flags, keyed by this folder's rows, gives the rows those flags in the
    // target instead of their own (the move back of an undo): read state, kept,
    // watched or ignored and the retrieval marks, nothing marked read on the way.
    // False when nothing was done (declined, or only news into Junk);
    // XError 0x25C289F when the target has no room, and the XError of the index
    // write, after which the copies are freed and the source is as it was.
    bool TransferMessages(const BitSet& rows, ArticleListData& target, int mode, bool alwaysAsk, bool confirm,
                          uint32_t trashMask, ProgressDlg* progress, MoveUndoList* undo,
                          const FolderRowSets* flags = nullptr);
    // What a message filter decided for a row it moves: a mark to give (0 keeps the
    // row's own), whether it arrives read, whether it is kept.
    struct FilterMove {
        int mark = 0;
        bool markRead = false;
        bool keep = false;
    };
    // Moves one row to the end of the target for a filter (the target locked after
    // this list): the copy takes the action's states, the row leaves this folder even
    // when kept. A failed target-index write frees the copy and leaves the row here.
    // Without removeRow the caller removes the row later (with others, in one pass).
    void MoveRowByFilter(int32_t row, const FilterMove& action, ArticleListData& target, bool removeRow = true);
    // The same for several rows into one target, with one rewrite of its index; the
    // copies arrive in the order given.
    void MoveRowsByFilter(const std::vector<std::pair<int32_t, FilterMove>>& moves, ArticleListData& target,
                          bool removeRows);
    // Runs the routing command of each row (all rows without a selection) with the
    // skip/stop/retry question on a failure; no record is copied or changed.
    bool ApplyRoutingCommand(const BitSet* rows, ArticleListData& target, int mode, ProgressDlg* progress);

    // --- Naming rows (ArticleReferences.cpp) ---
    // The row's Message-ID, or for a row without one "$", Subject, Author, Date and
    // size joined by tabs; empty for a row out of range.
    std::string GetReferenceText(int32_t row);
    // The first row that text names; -1 when none does.
    int32_t FindRowByReference(const std::string& text);
    // The first row whose locations hold the article number in the group on a news
    // server of that host (names compared without case); -1 when none does.
    int32_t FindRowByLocation(const std::string& host, const std::string& group, uint64_t number);
    // The cancel control texts of the row: "cancel <id>" for a plain row, one per
    // section for a message of sections; "cancel" alone for a row out of range.
    std::vector<std::string> MakeCancelTexts(int32_t row);

    // --- Multi-part grouping (ArticleListGroupRows.cpp) ---
    void WriteGroupRow(SectionCache* cache, ArticleRec& record, const PartHeader& header, const char* refText,
                       uint32_t sections);
    // A row's head line alone (MsgHeader::AppendShort with no sections), as
    // WriteGroupRow stores it.
    void WriteHeadLine(ArticleRec& record, const std::string& line);
    int MergeIntoGroupRow(SectionCache& cache, ArticleRec* newRecord, int32_t row, const PartHeader& header,
                          int32_t size, uint32_t& present, int32_t& rowSize, bool& presentKnown);
    // Finds the complete sets of message/partial fragments among the rows and joins
    // each (through the list); the joins' results added.
    int32_t CombinePartialMessages();
    // --- Joining parts and splitting sections (JoinParts.cpp) ---
    // Makes one message of the parts, in the order given: the first pair's row
    // survives with a new stored message listing every part (and, when that row has
    // a body, the parts' texts run through the body line processor as one body); the
    // rows' states are merged into it and the other rows are deleted. Returns how
    // many rows were deleted; 0, with nothing changed, when any part cannot be read.
    // A failed index write frees the new message and passes the XError on.
    // A file of the joined text that decoded with errors or could not be saved goes to
    // the error log, and its text is kept for TakeJoinProblems.
    int32_t JoinRows(const JoinItem* pairs, uint32_t count);
    // What the last joins found wrong with their files, one text each; taking them
    // empties the list.
    std::vector<std::string> TakeJoinProblems() { return std::move(m_joinProblems); }
    // Each row of the set that has sections gets a header-only row per section:
    // appended at the end, except that section 0 of a row without a body takes that
    // row's place. True when any section was split off; a failed index write frees
    // the new messages, leaves the folder as it was and passes the XError on.
    bool SplitSections(const BitSet& rows);
    // Stores an NZB file entry's head and section lines and adds its row to the list
    // (marked for retrieval when asked); the new row.
    int32_t AddNzbMessage(const std::string& subject, const std::string& poster, int64_t date, uint64_t bytes,
                          uint32_t parts, const std::vector<NzbSegment>& segments, bool markForRetrieval);

    void MarkChanged();
    void MarkSortDirty();
    // Rows were appended that belong somewhere inside the folder's order (rows coming
    // back to their folder): the next sort by the folder's order sorts again, whatever
    // the order's key.
    void MarkRowsOutOfOrder();
    void RecountUnread();
    uint32_t GetUnreadCount() const { return m_unreadCount; }
    // The unread rows (as GetUnreadCount counts them) that have a stored body.
    uint32_t CountUnreadWithBody() const;

    void GetGroupProps(GroupPropsBase& props, bool resolve) const;
    bool SetGroupProps(const GroupPropsBase& props, bool notify);
    void SetName(const std::string& name);
    bool RegisterProps(bool notify);
    void Reset();
    bool GetFolderInfo(ArticleListDataInfo& info);
    void SetFolderInfo(const std::string& name, uint32_t value, bool planFlag, const std::string& planText,
                       bool sortFlag, uint8_t sortValue, uint32_t server, const RangeList& numbers,
                       uint32_t& rowCount, uint32_t& unreadCount, uint32_t& retrievalCount);
    void SetPropsAndValue(const GroupPropsBase& props, uint8_t value);
    // SetFolderInfo takes the information: the folder has no index file or one of
    // an older format.
    bool TakesFolderInfo() const;

    KeyedNameList& GetKeyedNames() { return m_names; }
    const GroupPropsBase& GetProps() const { return m_props; }
    uint16_t GetSortCode() const;
    bool IsDirty() const { return m_dirty; }
    bool IsDiscarded() const { return m_discarded; }
    uint32_t GetRowLimit() const { return m_rowLimit; }
    uint32_t GetMapSize() const { return m_mapSize; }
    // The copy of the index file set aside at load (the state was damaged); empty
    // when none was needed.
    const std::string& GetDamagedCopy() const { return m_damagedCopy; }
    ArticleList* GetList() const { return m_list; }

    // --- Row information (each row r is record r + 1; rows out of range answer
    // with an empty or neutral value) ---
    // The row as the list shows it: row state 9 when queued, else 7 in the second
    // send set, else 8 when marked for retrieval, else the record's status; 10 out
    // of range. Without the header the lead-block values stay empty.
    ArticleRow MakeRow(int32_t row, bool withHeader);
    // A collapsed thread (its rows, the first first): the first row's values, but
    // queued, marked, unread and active when any of its rows is.
    ArticleRow MakeThreadRow(const std::vector<int32_t>& rows, bool withHeader);
    // Reads the stored message's lead block and short line; each out may be null.
    // Without a lead block the flags are HasFlag15 and HasBody of the record, and no
    // folder and time 0.
    void ReadRowHeader(const ArticleRec& record, MsgHeader* header, bool* flags, FolderId* formerFolder,
                       uint32_t* time);
    std::string GetRowSubject(const ArticleRec& record);
    std::string GetMsgId(int32_t row);
    // The subject of the lowest section of a message of sections (at most 8,000),
    // else the row's own subject.
    std::string GetFirstSectionSubject(int32_t row);
    uint32_t GetStoreBlock(int32_t row);
    uint8_t GetLocale(int32_t row);
    int32_t GetSize(int32_t row);
    bool RowHasBody(int32_t row);
    // True for a row out of range.
    bool IsThreadEnd(int32_t row);
    // The name itself, else the group of the folder's news plan.
    std::string ResolveGroupName(const std::string& name) const;

    // A stored message of a row with a body, else an empty message.
    std::unique_ptr<Message> CreateMessage(int32_t row);
    // For an outgoing row with a body: its options b7, b2, b3 and b15 and its
    // message; false (outs untouched) otherwise.
    bool GetOutgoingInfo(int32_t row, std::unique_ptr<Message>& message, bool flags[4]);

    // Each row whose locale changes is written and announced (hint 0, kind 1).
    void SetLocale(const BitSet& rows, uint8_t locale);
    // Status 2 (not available) back to 0, so the body can be asked for again; each
    // changed row is written and announced (hint 0, kind 1).
    void ClearUnavailable(const BitSet& rows);
    // For an outgoing row only: the send step, written; false otherwise.
    bool UpdateOutgoing(int32_t row, int kind, bool flag, int64_t time);
    void CollectStatus6(BitSet& rows);
    // Rows of status 6 lose their send flags; every row of the set is announced
    // (hint 0, kind 2).
    void ResetStatus6(const BitSet& rows);

    // The needs-sorting bit is set or the order differs from the stored one.
    bool NeedsSort(uint16_t sortCode) const;
    // No rows, and a header of format level 0 without a sort code.
    bool HasNoSortOrder() const;
    // Looks from the first row on, through the rows shown, for the text (ignoring
    // case) in the subject and then in the author as the list shows it. False when
    // not found or when cancel reports true.
    bool FindText(const std::string& text, int32_t firstRow, const std::function<bool(int32_t)>& shown,
                  const std::function<bool()>& cancel, int32_t& found);
    // The rows of the set that lack a body (status 0 or 3) and are not queued.
    BitSet FilterRetrievable(const BitSet& rows);
    // --- Texts about a row (ArticleListReports.cpp) ---
    // Where a message whose body is not stored can be fetched: its Message-ID (or
    // each part's, with a line saying whether the part is known) and an "nntp://"
    // address per copy on a known server.
    void WriteArticleRefs(int32_t row, const ArticleRow& value, std::ostream& out);
    // Everything the row's record and stored data say, for diagnosis; "unable to read
    // msg index <row>" for a row that cannot be read.
    void WriteDiagnosticReport(int32_t row, std::ostream& out);
    // The row as one `file` element of an NZB file (nothing for a row that cannot be
    // read): a row with section lines gets its subject's part counter made to read
    // part 1 and one segment per section present, in number order; any other row one
    // segment. Segment sizes are estimated from the line counts.
    void WriteNzbEntry(int32_t row, NzbWriter& writer);
    // One "\tnntp://host/group/number" line per location on a known server.
    void WriteLocationUrls(const XrefList& locations, std::ostream& out) const;
    // The locations text of a line ("$" standing for oldGroup, else this folder).
    void WriteSectionUrls(const std::string& servers, const std::string& oldGroup, uint32_t article,
                          std::ostream& out) const;
    // --- Sorting and threading (ArticleListSort.cpp) ---
    // Makes code the folder's order and rewrites the index in the new order; positions
    // maps old rows to new ones. True when the code differs from the stored one. On a
    // failed rewrite (XError kSortedRowsError) the folder stays as it was.
    bool SetSortOrder(int32_t code, RowMap& positions);
    // Sorts indexes 1 … count − 1 of a row array (entry i = record i) by the order of
    // code: threaded orders build threads and set the records' thread bits.
    // With keys, the subject and author orders take the folded texts kept there and
    // keep those they make (the caller holds the list's lock).
    void SortRows(int32_t code, ArticleRec* rows, uint32_t* indexes, uint32_t count, SortKeyCache* keys = nullptr);
    void SortThreaded(ArticleRec* rows, uint32_t* indexes, uint32_t count, const SortOrder& order,
                      SortKeyCache* keys = nullptr);
    // The sort keys kept with the loaded rows (made on first use).
    SortKeyCache& GetSortKeys();
    // The index file anew with its records in index order (the header first) and the
    // state behind them.
    void WriteSortedRows(ArticleRec* rows, uint32_t* indexes, uint32_t count);
    // The Message-ID index of every row but the outgoing ones; rows of sections go to
    // the grouper when one is given (ArticleIdTable.cpp).
    Ptr<ArticleIdTable> BuildIdTable(PartGrouper* grouper, void* mergeContext);

    // --- Merging new headers and purging (ArticleListMerge.cpp) ---
    // Purges old rows by the properties' settings, puts the kept rows behind the new
    // ones of the buffer, threads and sorts everything, rebuilds the sets and picks
    // the rows whose bodies are retrieved at once (retrieve; those of them new and
    // read also in readRetrieve). Works on private copies: the list's lock (when it
    // has a list) is held only while the new index and sets take the old ones' place.
    // Stored messages of purged rows and the old chains of stripped bodies are freed
    // only after that; on failure the chains this pass wrote are freed, the folder
    // stays as it was and the XError is raised. True when rows were purged or added.
    bool MergeNewHeaders(NewHeadersMergeSource& buffer, const GroupPropsBase& props, BitSet& retrieve,
                         BitSet& readRetrieve, int32_t newRowCount);
    // The merge's body strip: the head lines are written into a new chain that the
    // record then names (status 3 for a message of sections, else 0). The old chain
    // is returned for the caller to free once the index naming the new one is
    // committed; 0 (record unchanged) when the head cannot be read.
    uint32_t StripBodyToNewChain(ArticleRec& record);

    // --- Read state, marks and views (ArticleListMarks.cpp) ---
    // Read takes the row out of the unread set, unread puts it in. True when the
    // unread count changed, which an ignored row never does.
    bool SetRead(int32_t row, bool read);
    // SetRead for the rows of the set (all rows without one), in rising order; the
    // rows whose count changed are returned and announced to the list's views.
    BitSet SetReadRows(const BitSet* rows, bool read);
    // Unread rows neither watched nor marked for retrieval (nor with a body when
    // leaveBodyRows).
    BitSet GetUnreadToMarkRead(bool leaveBodyRows);
    bool HasUnreadInView(bool onlyBodyRows);
    bool IsBodyMarked(int32_t row);
    // The rows whose membership changed.
    BitSet SetKeep(const BitSet& rows, bool keep);
    // Marking drops rows that do not lack a body and returns the rows that were in
    // neither set; unmarking returns the rows that were marked.
    BitSet SetRetrievalMarks(const BitSet& rows, bool mark, bool secondKind, const BitSet* exceptions);
    // Watches (1), ignores (2) or clears (0) the threads of the rows, or only their
    // subthreads; returns the rows whose mark or retrieval marking changed.
    BitSet SetMark(const BitSet& rows, int mark, bool subthreadOnly);
    uint32_t GetViewId() const;
    // True (and dirty) when the folder's own view id changed.
    bool SetViewId(uint32_t id);
    // Runs the view on the row's criteria, size and date; result: the view's mark.
    bool MatchesView(int32_t row, const ArticleRec& record, const ViewFilter& view, bool& result);
    bool RowMatchesView(int32_t row, uint32_t viewId);
    // The display state's row flags from the records and the view (or, with rows, the
    // membership in the set).
    void BuildDisplayRows(uint32_t viewId, const BitSet* rows, ThreadDisplayState& state);
    void ApplyView(uint32_t viewId, ThreadDisplayState& state);
    void ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet& rows, bool keepStates,
                         ThreadDisplayState& state, std::vector<int32_t>& lineMap, const RowMap& positions,
                         const ThreadDisplayState& old);
    // Without a row set the rows shown are those that pass the view.
    void ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet* rows, bool keepStates,
                         ThreadDisplayState& state, std::vector<int32_t>& lineMap, const RowMap& positions,
                         const ThreadDisplayState& old);

    // --- FolderStore ---
    FolderId GetFolderId() const override { return m_id; }
    std::string GetFolderName() const override { return m_props.folderName; }
    FileArray<ArticleRec>& GetIndexFile() override;
    BlkFile& GetDataFile() override;
    ArticleRec& GetHeaderRecord() override { return m_header; }
    FolderRowSets& GetSets() override { return m_sets; }
    PurgeRules GetPurgeRules() override;
    void SetModified() override { m_dirty = true; }
    void ClearModified() override { m_dirty = false; }
    // Writes the header record and the state into the file from record position
    // count on, cutting the file behind it; flushes when [Misc] FlushFileBuffers is
    // set. The file is a new index file (TID) being written: the live one is never
    // rewritten in place.
    void WriteState(FileArray<ArticleRec>& file) override;
    void RefreshAndSave() override;
    void OnRowsMoved(const PositionMap& map) override;
    void OnAllRowsChanged() override {}

    // The bytes of the folder state as written behind the records.
    std::string BuildState();
    // The same with other sets, for an index of count records (the header included).
    std::string BuildStateFor(FolderRowSets& sets, uint32_t count);

private:
    void Load();
    bool ParseState(const uint8_t* data, size_t size, int rows);
    void ConvertOldFormat();
    void CheckBodySet();
    void SetFormatLevel2();
    uint32_t GetCount() const { return indexheader::GetCount(m_header); }
    // Writes the records already in the index file and the state into a new index
    // file and commits it.
    // A record given is written at row + 1 of the new file; a new row (isNew) is not
    // read from the live file, whose bytes there belong to the state.
    // The held rows of an append batch go in with them.
    void CommitState(const ArticleRec* record = nullptr, int32_t row = -1, bool isNew = false);
    void HoldAppended(const ArticleRec& record);
    bool AppendCommitDue() const;
    // The short line of a row's stored message, its locations parsed.
    bool ReadShortLine(const ArticleRec& record, MsgHeader& header, uint32_t* lineStart = nullptr,
                       uint32_t* lineEnd = nullptr);
    std::string ResolveGroupName(const char* oldGroup) const;
    // The merge's commit: with rows, the index file anew from rows[indexes[i]] (i < count;
    // without indexes in array order) and the sets behind them, put in place under the
    // list's lock together with the sets, queued rows and header; without rows only the
    // sets and queued rows. Raises XError kSortedRowsError when the index cannot be
    // replaced (nothing changed then).
    void CommitMerge(ArticleRec* rows, const uint32_t* indexes, uint32_t count, FolderRowSets& sets, BitSet& queued);
    void MoveAttachmentDir(const GroupPropsBase& oldProps, const GroupPropsBase& newProps);
    // One run of MergeNewHeaders: its state and its passes (ArticleListMerge.cpp).
    struct MergeRun;

    ArticleList* m_list;
    ArticleListDocSets m_docSets;
    FolderId m_id;
    std::unique_ptr<FileArray<ArticleRec>> m_index;
    std::unique_ptr<FolderDatFile> m_data;
    ArticleRec m_header{};
    FolderRowSets m_sets;
    GroupPropsBase m_props;
    KeyedNameList m_names;
    uint32_t m_unreadCount = 0;
    bool m_dirty = false;
    std::vector<std::string> m_joinProblems;
    bool m_discarded = false;
    uint32_t m_rowLimit = articlelistdata::kDefaultRowLimit;
    uint32_t m_mapSize = 0;
    std::string m_damagedCopy;
    std::shared_ptr<SortKeyCache> m_sortKeys;
    // The records of the rows appended in the open batch and not yet in the index
    // file: the last rows of the folder. Their first blocks are shared with the
    // data file's live-record source, which reads the index file itself.
    std::vector<ArticleRec> m_held;
    struct HeldBlocks;
    std::shared_ptr<HeldBlocks> m_heldBlocks;
    int m_appendDepth = 0;
    int64_t m_heldSinceMs = 0;  // steady-clock time of the oldest held row
};
