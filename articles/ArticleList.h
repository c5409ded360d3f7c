// The document of one folder's message list. Every window, task and dialog that
// shows or changes a folder's messages reaches them through it: it names the folder,
// counts its openers and pinners, guards everything with one re-entrant lock, keeps
// the short-lived row sets that are never saved, and owns, while it is open, the
// folder's loaded state (ArticleListData).
//
// Key (kind DK_ArticleList): word 2 the folder, word 4 a 32-bit token of the opener
// (never a pointer), word 5 a number of the opener (-1 for the plain list of a
// folder). Keys compare on words 0-3, so there is one list per folder. A message of
// a list is named by a key of kind DK_Article: word 2 the folder, word 3 the
// message's store block, word 4 the list key's word 4, word 6 the row.
//
// Views hear of changes through Document::UpdateAllViews, hint first:
//   0 (kind, row): kind 1 the row's status or stored data changed, 2 its read state,
//     marks, set memberships or display values, 4 its attachments were saved,
//     launched or their saved files deleted;
//   1 (flag, RowMap*): the rows were renumbered;
//   2: the whole list changed.
// Changes are collected while the lock is held and told after the outermost lock
// scope has released it, in the order they were made, so a view may call back into
// the list (ArticleListChanges). Off the UI thread they are posted to it. The folder
// manager hears of the counts the same way.
#pragma once

#include "articles/ArticleRow.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/DocumentRowSets.h"
#include "articles/views/ArticleListChanges.h"
#include "base/BitSet.h"
#include "base/CritSect.h"
#include "base/RowMap.h"
#include "store/Document.h"
#include "store/FolderMgrDoc.h"
#include "store/FolderServices.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ArticleList;
class BodyRetrievalList;
class GroupPropsBase;
class ThreadDisplayState;
class Message;
class Arena;
class ArticleIdTable;
class NamePool;
class NewHeadersMergeSource;
class MoveUndoList;
class ProgressDlg;
class ProgressWindow;
class PartGrouper;
class StoreWriter;
struct RetrievalPartList;
class SectionCache;
struct PartHeader;
struct NzbSegment;
class NzbWriter;

// The tip offered when only a subthread was ignored.
inline constexpr uint32_t kIgnoreSubthreadTip = 13631;

// Update hints of the list.
enum ArticleListHint : int32_t {
    ALH_Row = 0,        // kind, row
    ALH_Renumbered = 1, // flag, const RowMap*
    ALH_All = 2,
};
// Kinds of hint 0.
enum ArticleListRowChange : int32_t {
    ALC_Status = 1,
    ALC_State = 2,
    ALC_Attachments = 4,
};

// Marks word 3 of a message key that names a row without a stored message.
inline constexpr uint32_t kRowPositionTag = 0x80000000u;

// The opener's token for word 4 of a key: a number unique in the process.
uint32_t NewArticleListToken();

// Holds a list's lock for a scope; the outermost scope tells the views and the
// folder manager what changed once it has released the lock.
class ArticleListLock {
public:
    explicit ArticleListLock(ArticleList& list);
    ~ArticleListLock();
    ArticleListLock(const ArticleListLock&) = delete;
    ArticleListLock& operator=(const ArticleListLock&) = delete;

private:
    ArticleList& m_list;
};

class ArticleList;

// Follows the folder manager for the list: a new sort order of the list's folder
// re-sorts it.
class ArticleListFolderView : public FolderMgrDocView {
public:
    explicit ArticleListFolderView(ArticleList& list) : m_list(list) {}
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

private:
    ArticleList& m_list;
};

class ArticleList : public Document {
public:
    explicit ArticleList(const DocKey& key);
    ~ArticleList() override;

    // The key of a folder's list (token 0 and number -1: the plain list).
    static DocKey MakeKey(FolderId folder, uint32_t token = 0, int32_t number = -1);

    // ---- Lifecycle ----
    // On the UI thread, waits for a running update of the folder first. The opener
    // that raises the count from 0 loads the folder; a load that fails leaves the
    // count as it was and passes the error on, so the next opener loads.
    void Open();
    // The closer that lowers the count to 0 saves and frees the folder's data. A
    // close without an open does nothing.
    void Close();
    void Pin() { ++m_pinCount; }
    void Unpin()
    {
        if (m_pinCount > 0)
            --m_pinCount;
    }
    bool IsPinned() const { return m_pinCount != 0; }
    uint32_t GetOpenCount() const { return m_openCount; }
    bool IsLoaded() const { return m_data != nullptr; }
    void Save();
    FCriticalSection& GetLock() { return m_lock; }
    // The loaded data (null when not loaded); call it with the lock held.
    ArticleListData* GetData() const { return m_data.get(); }

    // The folder update (a merge of new headers) in progress.
    void BeginUpdate() { m_updating = true; }
    // Clears the flag and ends the folder's update wait.
    void EndUpdate();
    bool IsUpdating() const { return m_updating.load(); }
    // On the UI thread, while the folder is updating: the registered waiter keeps
    // window events flowing until the update's finishing step (which is itself run
    // on the UI thread) has ended it. Elsewhere, or without a waiter, returns at once.
    void WaitForUpdate();

    // ---- Rows and messages ----
    int32_t GetRowCount();
    // An empty row of state 10 when not loaded or out of range.
    ArticleRow GetRow(int32_t row, bool withHeader);
    // A collapsed thread: its rows, the first row first.
    ArticleRow GetThreadRow(const std::vector<int32_t>& threadRows, bool withHeader);
    // A new message the caller owns; null when not loaded.
    std::unique_ptr<Message> GetMessage(int32_t row);
    // False for a row in the second send set or when not loaded.
    bool GetOutgoingInfo(int32_t row, std::unique_ptr<Message>& message, bool flags[4]);
    // The message key of the row (the list must be loaded). Word 3 is the store block,
    // or kRowPositionTag with the row for a row that has no stored message.
    DocKey GetPosition(int32_t row);
    DocKey GetDocKey() const { return m_key; }
    FolderId GetFolder() const { return m_key[2]; }
    std::string GetFolderName() const;
    std::string GetFolderPath() const;
    // The default properties when not loaded.
    void GetGroupProps(GroupPropsBase& props, bool resolve);
    bool SetGroupProps(const GroupPropsBase& props, bool notify);
    // True when not loaded.
    bool GetPropsFlag();

    uint32_t GetStoreBlock(int32_t row);
    bool IsThreadEnd(int32_t row);
    bool HasBody(int32_t row);
    int32_t GetSize(int32_t row);
    std::string GetMsgIdText(int32_t row);
    std::string GetFirstSectionSubject(int32_t row);
    // Where the row's message can be fetched from (for a message without its body),
    // and the diagnostic report of its record and stored data.
    void WriteRowReport(int32_t row, std::ostream& out);
    void WriteRowDump(int32_t row, std::ostream& out);
    // The row as a `file` element of an NZB file, under the list's lock.
    void WriteNzbEntry(int32_t row, NzbWriter& writer);
    // For a multi-part row whose body is not stored: the parts it counts, how many of
    // them are known and which (bit i for part i + 1). False for any other row.
    bool GetPartCounts(int32_t row, uint32_t& parts, uint32_t& present, BitSet& known);
    // In the unread set and not ignored.
    bool IsUnread(int32_t row);
    // Status 2 back to 0 for the rows of the set.
    void ClearUnavailable(const BitSet& rows);

    // ---- Messages added (ArticleListStore.cpp) ----
    // The record and short line of a message being added (see
    // ArticleListData::MakeRecordFromFields); *dataFile null when not loaded.
    std::string PrepareMessage(const MsgFields& fields, ArticleRec& record, BlkFile** dataFile, int kind,
                               bool outgoing, uint8_t locale, FragmentFolderSet* fragments, int watchState,
                               bool noUnread, bool keep);
    // Writes the stored message's row (position -1: appended), files a sendable
    // outgoing row into the send sets, tells the views and the counts; the row.
    int32_t AddMessage(int32_t position, uint32_t storeBlock, ArticleRec& record, int32_t size);
    // An append batch over the folder (ArticleListData::BeginAppends): rows added
    // meanwhile reach the index once a second, at CommitAppends and at the last
    // EndAppends, which raise the index write's XError. Nothing happens unloaded.
    void BeginAppends();
    void CommitAppends();
    void EndAppends();

    // ---- Body retrieval ----
    // Queues the bodies of the rows that lack one and are not queued yet: the rows
    // the work list holds join the queued set (and the active set with first) and
    // are announced; then the task starts. Nothing happens without such a row.
    void RetrieveBodies(const BitSet& rows, bool priorityRequest, int taskType, bool first);
    // Every row marked for retrieval: the rows only in the second mark set have their
    // groups completed, the rows of the second set may be of any type; unread rows
    // are marked read first when the folder's properties ask for it.
    void RetrieveMarked(bool first);
    // Whether a row of the set (null: any row) is queued for its body.
    bool HasQueuedRows(const BitSet* rows);
    // The rows of the set that are queued are cancelled in the running tasks.
    void CancelRetrieval(const BitSet& rows);
    // Asks for the message locale of the rows (preset to the row's own when there is
    // one row, else to the folder's) and gives it to every row of the set; false when
    // nothing was chosen.
    bool ChooseLocale(const BitSet& rows);
    // The rows of the set that are queued leave the queued and active sets.
    void ClearQueuedRows(const BitSet& rows);
    // The parts body retrieval fetches for the row; false when not loaded.
    bool GetRetrievalParts(int32_t row, NamePool& pool, Arena& arena, RetrievalPartList& parts, int32_t& size,
                           bool alsoWithBody);
    // Without the lock: the caller holds it or owns the row.
    std::unique_ptr<StoreWriter> BuildSectionMessage(int32_t row, const RetrievalPartList& parts, uint32_t& sections);
    // Files a retrieved body; whatever that returns or raises, the views then hear of
    // the row or its section rows (of the whole list when joined part rows were
    // removed) and the counts go on, and an error is raised again after that.
    bool StoreRetrievedBody(int32_t row, const RetrievalPartList& parts, uint32_t storeBlock, bool keepRead,
                            int32_t size);
    Ptr<ArticleIdTable> BuildIdTable(PartGrouper* grouper, void* mergeContext);

    // ---- Attachments of selected messages and restoring (ArticleListAttachments.cpp) ----
    // The rows that are not queued for retrieval: those with stored bodies have their
    // attachments saved now, one message at a time under a progress window; for the
    // others a retrieval is queued that saves them as the bodies arrive. withDialog
    // asks for the directory (SaveAllAttachmentsDlg), else the folder's attachment
    // directory is used. True when something was saved or queued, or the dialog was
    // cancelled; false when every row was busy.
    bool SaveAllAttachments(const BitSet& rows, bool withDialog, bool activate);
    // The same for launching; activate cancels the rows' pending retrievals first and
    // queues the new one ahead of the others.
    bool LaunchAttachments(const BitSet& rows, bool alternative, bool activate);
    // Queues the work list's rows with the attachment action (1 save, 2 launch);
    // offline with [Online] AutoView on, the rows are only marked for retrieval (for
    // saving: of any file type). False for an empty list.
    bool RetrieveForAttachments(const std::shared_ptr<BodyRetrievalList>& work, int action, bool withDialog,
                                const std::string& directory, bool activate);
    // Deletes the files saved from the attachments of the rows.
    void DeleteSavedFiles(const BitSet& rows);
    // Opens the folder of the row's saved attachments (XError when the program cannot
    // be started); false when the row cannot be opened.
    bool OpenAttachmentFolder(int32_t row);
    // Rows of the Trash back to the folders they were deleted from, one transfer per
    // folder; rows whose folder no longer exists are left (11214, 11215, 11216).
    void RestoreMessages(const BitSet& rows);

    // ---- Deleting, moving and copying (ArticleListTransfer.cpp) ----
    // Deletes the rows: into the Trash by the folder's Trash rules (inverted when
    // asked), else for good after the confirmation question (questionId 0: 11125).
    // Kept, queued and sending rows are left, with a tip. True when rows were handed
    // to the Trash or deleted.
    bool DeleteMessages(const BitSet& rows, bool useTrashRules, bool invertTrashRules, bool alwaysAsk, bool confirm,
                        uint32_t questionId, MoveUndoList* undo);
    // Transfers the rows into the target folder's list by the mode (0 copy, 1 move,
    // 2 delete to the Trash, 3 restore, 4 move back); queued and sending rows never
    // move. Locks this list, then the target's. True when anything changed. flags:
    // the rows' flags to give them in the target (see TransferMessages).
    bool MoveMessages(const BitSet& rows, const DocKey& targetKey, int mode, bool alwaysAsk, bool confirm,
                      uint32_t trashMask, ProgressDlg* progress, MoveUndoList* undo,
                      const FolderRowSets* flags = nullptr);
    // Runs the routing command of the rows (every row without a set) into the target.
    bool ApplyRoutingCommand(const BitSet* rows, const DocKey& targetKey, int mode, ProgressDlg* progress);
    // Drops the stored bodies of the rows, keeping their headers (after the
    // DeleteArticleBody question).
    void DeleteBodies(const BitSet& rows);
    // ---- Naming rows (ArticleListReferences.cpp) ----
    // The text that finds the row again (its Message-ID, else "$" and what it shows).
    std::string GetReferenceText(int32_t row);
    // The position of the row the text names, after a re-sort the folder needs; an
    // empty key when none.
    DocKey FindRow(const std::string& text);
    // The position of the article with that number in the group on the host's server
    // (an nntp: link); an empty key when the list has none. messageId, when given,
    // receives the row's Message-ID.
    DocKey FindRowByLocation(const std::string& host, const std::string& group, uint64_t number,
                             std::string* messageId = nullptr);
    bool HasMessage(const std::string& text);
    // The cancel control texts of the row, one per Message-ID.
    std::vector<std::string> MakeCancelTexts(int32_t row);
    // Deletes one row for good without a question, even a kept one.
    bool DeleteRow(int32_t row);
    // ---- Replies, follow-ups, forwards, cancels (ArticleListReply.cpp) ----
    // Each builds the starting state of a composition window from the row's message
    // and opens it through GetReplyServices() (articles/ReplyServices.h); nothing is
    // sent. A row outside the list does nothing. UI thread only.
    // A new article or e-mail in the list's folder.
    void NewArticle();
    void NewMailMessage();
    // A follow-up to a news row; selection (text the user selected in the message
    // pane) is quoted in place of the message's text, in the locale given (0: the
    // folder's).
    void FollowUp(int32_t row, const std::string* selection = nullptr, uint32_t locale = 0);
    // A reply or forward of the row's message (a ReplyKind).
    void Reply(int32_t row, int kind, const std::string* selection = nullptr, uint32_t locale = 0);
    // A cancel article for one of the user's own news articles.
    void CancelArticle(int32_t row);
    // The forwardable rows of the set (stored, not the user's own) as attached
    // messages, after telling the user what is left out.
    void ForwardMessages(const BitSet& rows);
    // A composition window over a copy of the row's stored message.
    void EditMessage(int32_t row);

    // ---- Refiltering (Refilter.cpp) ----
    // Runs the filters again over every row (or only the given one, row >= 0),
    // from the last row up: rowKinds 1 takes rows without a body to the Usenet
    // filters, 2 rows with one to the mail filters. Messages filed into another
    // folder move at once; the other decisions are carried out after the scan, one
    // batch per kind, unless the progress window was cancelled.
    void Refilter(ProgressWindow* progress, int32_t row, int rowKinds);
    // Deletes for good, unasked, every row older than the days (the Trash's deletion
    // time, else the Date), showing the scan in the progress window above one row
    // (EmptyTrash.cpp). A cancelled scan deletes nothing.
    void EmptyOlderThan(int32_t days, ProgressDlg& progress);

    // ---- New headers (NewArticlesBuf.cpp) ----
    // The folder's data file (null when not loaded), whether it has no rows, and the
    // newest article date of its last retrieval.
    BlkFile* GetRetrievalState(bool& empty, uint32_t& newestDate);
    // The article numbers the folder has from the server's group.
    RangeList GetServerNumbers(uint32_t server, const std::string& group);
    // After a body was stored: the row alone (single), or every section row that is
    // 0 or more (the first kind 1, the others kind 2); then the counts.
    void NotifySectionRows(int32_t row, const std::vector<int32_t>& sectionRows, bool single);

    // ---- Multi-part grouping (ArticleListGroupRows.cpp) ----
    // Writes the stored message of a new row and fills the record's store block: the
    // head line (a group row of `sections` parts: the subject key), and for a group
    // row the part's section line, whose table then goes into the cache when one is
    // given. refText: the compact References text. The row is not added to the index:
    // the merge of new headers does that.
    void WriteGroupRow(SectionCache* cache, ArticleRec& record, const PartHeader& header, const char* refText,
                       uint32_t sections);
    // The same for a row of its own whose head line (MsgHeader::AppendShort, no
    // sections) is made already.
    void WriteHeadLine(ArticleRec& record, const std::string& line);
    // Merges a part (size: its line count) into a group row: the given record of a
    // row not yet in the index, else the index row. 0 the row is not one of this post,
    // 1 a location was added, 2 nothing new or refused, 3 the part was added. The
    // present count and the row's size after the merge are set only where the section
    // table was reached (presentKnown).
    int MergeIntoGroupRow(SectionCache& cache, ArticleRec* newRecord, int32_t row, const PartHeader& header,
                          int32_t size, uint32_t& present, int32_t& rowSize, bool& presentKnown);
    // Joins the complete sets of message/partial fragments; the joins' results added.
    int32_t CombinePartialMessages();
    // Joins rows (row, part number) given in part order (what the join of rows
    // answers); 0 without a joiner.
    int32_t JoinRows(const ArticleListData::JoinItem* pairs, uint32_t count, int flag);
    // Header-only rows of the sections of the rows (JoinParts.cpp); the views hear of
    // the new rows and a pinned list is re-sorted. When nothing could be split the
    // user is told so (11197). True when rows were added.
    bool SplitSections(const BitSet& rows);
    // The section count of a row holding only section lines; 0 for other rows.
    uint32_t CountSections(int32_t row);
    // The row's parts for joining, as ArticleListData::GetSectionList gives them.
    uint32_t ListJoinParts(int32_t row, Arena& arena, ArticleListData::JoinItem*& items,
                           std::vector<std::string>& subjects);
    // One file entry of an NZB file as a row (a group row with more than one part);
    // the new row, marked for retrieval when asked.
    int32_t AddNzbMessage(const std::string& subject, const std::string& poster, int64_t date, uint64_t bytes,
                          uint32_t parts, const std::vector<NzbSegment>& segments, bool markForRetrieval);

    // ---- Read state, marks, views and order (ArticleListReadState.cpp) ----
    // A changed row is told (hint 0, kind 2) and the counts handed on.
    void SetRead(int32_t row, bool read);
    void SetReadRows(const BitSet& rows, bool read);
    void SetReadAll(bool read);
    // The rows whose mark or retrieval marking changed are told.
    BitSet SetMark(const BitSet& rows, int mark, bool subthreadOnly);
    BitSet SetKeep(const BitSet& rows, bool keep);
    bool HasUnreadInView(bool onlyBodyRows);
    void ApplyView(uint32_t viewId, ThreadDisplayState& state);
    void ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet& rows, bool keepStates,
                         ThreadDisplayState& state, std::vector<int32_t>& lineMap, const RowMap& positions,
                         const ThreadDisplayState& old);
    // Without a row set the rows shown are those that pass the view.
    void ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet* rows, bool keepStates,
                         ThreadDisplayState& state, std::vector<int32_t>& lineMap, const RowMap& positions,
                         const ThreadDisplayState& old);
    bool RowMatchesView(int32_t row, uint32_t viewId);
    uint32_t GetViewId();
    bool SetViewId(uint32_t viewId);
    // Re-sorts by the code when the folder needs it: the row sets follow the rows and
    // the views hear of the renumbering. Returns the row's new number (-1 stays -1).
    int32_t Resort(int32_t sortCode, int32_t row);
    // Resort by the folder's own order.
    int32_t ResortIfNeeded(int32_t row);

    // ---- Marks ----
    // Watch (kind 1) or ignore (any other kind) the rows, or clear the mark when
    // currentMark already is it; ignoring takes the subthread only as flip and
    // [Browser] IgnoreSubthread say.
    void SetWatch(const BitSet& rows, int currentMark, int kind, bool flip);
    // Retrieval marks of the rows set (on; both: the second kind, but the exceptions
    // take only the second) or cleared; the changed rows are told.
    void MarkRows(const BitSet& rows, bool on, bool both, const BitSet* exceptions);

    // ---- Counts ----
    // Hands the row, unread and retrieval-marked counts to the folder manager; force
    // has them announced even when they did not change.
    void UpdateFolderCounts(bool force);

    // ---- Row sets of the document (never saved) ----
    BitSet& GetQueuedSet() { return m_rows.queued; }
    BitSet& GetActiveSet() { return m_rows.active; }
    BitSet& GetFirstSendSet() { return m_rows.firstSend; }
    BitSet& GetSecondSendSet() { return m_rows.secondSend; }
    BitSet& GetThirdSendSet() { return m_rows.thirdSend; }
    BitSet& GetSelectionSet() { return m_rows.selection; }

    // ---- Out-box send sets (ArticleListOutbox.cpp) ----
    // The out-box's rows: the first send set holds the rows open for editing, the
    // second those a task is sending, the third the rows ready to send, and the
    // selection those of them that wait (the out-box's queue). Each does nothing for
    // a row outside the list.
    // The row is open for editing (sent false: being sent); it leaves the queue.
    void SetSendState(int32_t row, bool sent);
    // The row is neither; when it is ready to send it waits again.
    void ClearSendState(int32_t row);
    // A send step of the outgoing row (ArticleRec::UpdateOutgoing: kind 1 a failed
    // transport, 0 a finished one, flag the mail transport): the row is ready to send
    // and waits exactly when the answer is true, which is returned.
    bool UpdateOutgoing(int32_t row, int kind, bool flag, int64_t time);
    // The queue rebuilt from the stored rows that are ready to send.
    void CollectSent();
    bool HasSelection();
    int32_t SelectionCount();
    BitSet GetSelection();
    // The waiting rows lose their send flags and the queue is emptied (the rows stay).
    void ResetSent();

    // ---- Changes told to the views ----
    void NotifyRow(int32_t row, int32_t kind);
    // Kind 2 for each row of the set.
    void NotifyRows(const BitSet& rows);
    void NotifyAll();
    // The queued set follows the map, then MapRowSets.
    void RemapRows(const RowMap& map, bool flag);
    // The active, send and selection sets follow the map; the views hear hint 1.
    void MapRowSets(const RowMap& map, bool flag);
    // After rows were removed: the sets follow the map unless it keeps every row;
    // then the counts.
    void AfterRowsRemoved(const RowMap& map);

    // ---- Merging new headers (ArticleListMerge.cpp) ----
    // The merge pass of a header retrieval (ArticleListData::MergeNewHeaders), on the
    // retrieval's own thread while the list is updating; the list's lock is taken only
    // to put the result in place. True when rows were purged or new rows added.
    bool MergeNewHeaders(NewHeadersMergeSource& buffer, const GroupPropsBase& props, BitSet& retrieve,
                         BitSet& readRetrieve, int32_t newRowCount);
    // On the UI thread after the pass (also after a failed one): queues and starts the
    // bodies to retrieve, takes the retrieval's keyed names, renumbers the document's
    // sets, tells the views and the folder manager, and ends the update on every path.
    void FinishMerge(NewHeadersMergeSource& buffer, bool rowsMoved, const RowMap& positions, const BitSet& retrieve,
                     const BitSet& readRetrieve);

private:
    friend class ArticleListLock;

    void Load();
    // The caller holds the lock.
    void QueueRetrieval(const BitSet& rows, const BitSet* expandRows, bool priorityRequest, bool markRead,
                        int taskType, const BitSet& anyTypeRows, bool first);
    // The rows join the queued set (and the active set) and are announced (kind 1).
    // The caller holds the lock.
    void JoinQueuedSet(const BitSet& rows, bool active);
    // The work list of the rows lacking bodies, and in stored the rows with stored
    // bodies that the list does not take (a stored part of a multi-part post whose
    // other parts are fetched goes with them); false when the list was declined. The
    // caller holds the lock.
    bool BuildAttachmentRetrieval(const BitSet& rows, bool expand, BitSet& stored,
                                  std::shared_ptr<BodyRetrievalList>& work);
    // Collects a change under the lock.
    void Post(ArticleListChange change);
    ArticleRow EmptyRow() const { return ArticleRow(); }

    const DocKey m_key;
    std::unique_ptr<ArticleListData> m_data;
    std::unique_ptr<ArticleListFolderView> m_folderView;
    uint32_t m_openCount = 0;
    std::atomic<uint32_t> m_pinCount{0};
    DocumentRowSets m_rows;
    // Set and cleared by the update's owner on any thread, read by the UI thread.
    std::atomic<bool> m_updating{false};
    FCriticalSection m_lock;
    // The lock scopes open on the thread that holds the lock, and what they collected.
    ArticleListChanges m_changes;
};

// The join of rows (row, part number pairs in part order) that the join's code
// registers; returns the previous one.
using RowJoiner = std::function<int32_t(ArticleList& list, const ArticleListData::JoinItem* pairs, uint32_t count,
                                        int flag)>;
RowJoiner SetRowJoiner(RowJoiner joiner);
// Registers (and takes back) the join of rows of the stored messages
// (ArticleListData::JoinRows); the article lists install it at start-up.
void InstallRowJoiner();
void UninstallRowJoiner();

// A view of a list: binds to the folder's document (created when needed), may pin
// it and may open it once.
class ArticleListView : public View {
public:
    // Bound to nothing.
    ArticleListView() = default;
    ArticleListView(const DocKey& key, bool openNow, bool pin);
    ~ArticleListView() override;

    // Opens the list once per view; a failed open does not count.
    void OpenList();
    // Closes it when this view opened it.
    void CloseList();
    // Leaves the old list (unpinned and closed as this view held it) for the list of
    // the key, pinned as before and opened when asked.
    void AttachList(const DocKey& key, bool openNow);
    ArticleList* GetArticleList() const { return static_cast<ArticleList*>(GetDocument()); }
    bool HasOpened() const { return m_opened; }
    bool IsPinning() const { return m_pinning; }
    // Pins (or unpins) the list now and every list attached later: a window that
    // shows the list pins it, so a folder update knows someone is looking.
    void SetPinning(bool pin);

    void SaveList();
    // The properties in force, resolved.
    void GetGroupProps(GroupPropsBase& props);
    bool GetPropsFlag();
    // 0 when the list has rows or its properties name no newsgroup; otherwise what
    // viewing an empty group does ([Groups] ViewEmptyAction or the defaults).
    int GetViewEmptyAction();
    // A new article (with mail: e-mail) started in the bound folder (nothing when
    // unbound or when no composer is registered).
    void ComposeInFolder(bool mail = false);

private:
    void Leave();

    bool m_opened = false;
    bool m_pinning = false;
};
