// Fetching the bodies of articles whose headers are already in a folder.
//
// A caller hands over a retrieval list (the articles, each with its sections and the
// servers that carry them); StartBodyTask wraps it into one BodyTask and queues it.
// The task keeps a small window of per-article jobs (BodySubTask) alive: each asks
// the scheduler for news-server channels section by section, and every assigned
// channel runs one machine: a fetch of one section (SingleSectionMachine for an
// article of one section, MultiSectionMachine for a section of several), a parse
// step that feeds the next fetched section, in section order, into the article's
// stream on the article's "ParseBody" thread (ParseBodyMachine, background server 2),
// or the finish step on the UI thread that records the body in the folder
// (FinishBodyMachine, background server 3: one article of the whole program at a
// time).
//
// Where things are defined: the task, the sub-task's scheduling, channels, progress,
// cancelling and ending in BodyTask.cpp; the machines in BodyMachines.h/.cpp; the two
// streams in ArticleBodyTaskStream.h/.cpp; the sub-task's section operations
// (LocateSection … RunFinish) in BodySubTaskSections.cpp.
//
// Threads: StartBodyTask, CancelBodies and RetrieveMarkedInAllFolders on the UI
// thread; the task's counters, its sub-task list and the sub-tasks' states only on
// the task manager's thread "taskbg"; RunParse on the sub-task's parse thread;
// RunFinish on the UI thread while the finish channel waits.
#pragma once

#include "articles/bodies/RetrieveBodiesList.h"
#include "base/BitSet.h"
#include "store/Document.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskProgress.h"
#include "tasks/TaskThread.h"
#include "ui/lists/ListSet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ArticleBodyTaskStream;
class ArticleList;
class BlkFile;
class BodySubTask;
class BodyTask;
class SectionStream;
class StoreReader;
class TaskChannel;
class TaskStream;

// The machines (BodyMachines.h). Each is constructed with (owner sub-task, body
// number, section index, section count); SingleSectionMachine also takes the
// sub-task's stream.
class BodyStateMachine;
class GetBodyStateMachine;
class SingleSectionMachine;
class MultiSectionMachine;
class ParseBodyMachine;
class FinishBodyMachine;

// Received text kept as the server sent it: a buffer allocated once, whose bytes are
// never cleared or filled before they are received into, and how many hold text.
struct TextPiece {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;

    char* Room() { return data.get() + size; }
    size_t RoomSize() const { return capacity - size; }
};

// One article of a body task.
class BodySubTask {
public:
    enum State : int32_t {
        kNew = 0,        // no channel yet
        kFetching = 1,   // the task counts it active
        kSettled = 2,    // every section parsed or unavailable: waiting for the finish step
        kFinishing = 3,  // the finish channel is assigned
        kDone = 4,       // dropped at the next scheduling pass
    };
    // Answers of RequestChannel.
    enum RequestAnswer : int { kAssigned = 0, kServerRetrying = 1, kNotNow = 2 };

    // type: the task type, or 1 for an article of a type-0 task whose row is among
    // the any-type rows. expectedLines: the retrieval list's estimate of the article.
    BodySubTask(BodyTask* owner, const RetrieveBodiesList::ItemRef& item, int32_t type, uint32_t bodyNumber,
                uint32_t expectedLines, bool inFlagRows);
    // Releases the item's sections in the list, stops and joins the parse thread
    // (without a time-out), then deletes the stream.
    ~BodySubTask();
    BodySubTask(const BodySubTask&) = delete;
    BodySubTask& operator=(const BodySubTask&) = delete;

    // ---- scheduling (taskbg; BodyTask.cpp)
    void Schedule();
    int RequestChannel(int serverKind, int serverNumber, int32_t section);
    std::shared_ptr<StateMachine> CreateStateMachine(int32_t section, bool onBackgroundServer);
    // A channel that worked for this article ended in an error (section -1: for the
    // whole task); true when the list has a section left without a server.
    bool OnChannelEnded(int32_t section, bool fatal, int serverNumber);
    // A parse or finish step's channel failed: the step is asked for again.
    void OnStepEnded();
    // Resets the channels that fetch the article's sections (cancelling).
    void ResetChannels();
    // Stops the parse thread and waits for it, however long its step takes.
    void StopParseThread();
    // The finish step ended (taskbg): counts the article and adds its remainder.
    void OnFinished();
    // Stream lines: advances the article's progress and hands the change on to the
    // task (any thread).
    void AdvanceProgress(uint32_t lines);
    // What is left of the article's 100 per cent.
    int GetRemainder();

    // ---- the machines' operations (BodySubTaskSections.cpp)
    ArticleBodyTaskStream* GetArticleStream() const { return m_stream.get(); }
    // A new stream into the task's temporary file (the caller owns it).
    SectionStream* OpenSectionStream();
    // 1: fetch by Message-ID (this server has no usable number for the section).
    int LocateSection(int32_t section, int serverNumber, std::string& msgId, std::string& group,
                      uint64_t& articleNumber);
    // The next section of the article to ask for on this connection behind the one
    // being received: not fetched, carried by the server; marked pending. -1: none.
    // located: LA_ByNumber (in selectedGroup, which must be the section's group) or
    // LA_ByMessageId.
    int32_t TakeSectionAhead(int serverNumber, bool byMessageId, const std::string& selectedGroup,
                             std::string& msgId, uint64_t& articleNumber, int& located);
    // A section taken ahead whose fetch ended before it was received: not fetched again.
    void ReturnSectionAhead(int32_t section, int serverNumber);
    void OnSectionReceived(int32_t section, uint32_t block);
    void OnSectionParsed();
    // True when the loss of the section ends the retrieval (the machine fails).
    bool OnSectionMissing(int32_t section, int serverNumber);
    void RunParse();   // on the parse thread
    void RunFinish();  // on the UI thread

    // ---- sections held in memory (BodySubTaskSections.cpp)
    // The stored-section mark of a held section (no block of the temporary file is 1).
    static constexpr uint32_t kHeldSection = 1;
    // taskbg: whether a section arriving ahead of its turn may be kept in memory: the
    // article's held text is under the limit (past it the temporary file takes them).
    bool MayHoldSection() const;
    // taskbg: keeps the received text of the section until it is parsed; answers
    // kHeldSection.
    uint32_t HoldSection(int32_t section, std::vector<TextPiece> text);
    // An empty piece to receive text into, of at least capacity bytes (any thread):
    // one the parse thread is through with when there is one. Fresh memory for every
    // piece cost the socket's thread a page fault for each page it received.
    TextPiece TakeSparePiece(size_t capacity);
    // The parse thread is through with the piece: kept for the next text.
    void GiveBackPiece(TextPiece piece);

    // ---- a section decoded while it arrives (BodySubTaskSections.cpp)
    // What of the live section has gone to the parse thread: the lines of its header
    // (the empty line that ends it included) until the header is done, then the lines
    // of its body. A fetch that starts the section again drops what was handed on.
    struct LiveFed {
        bool headerDone = false;
        uint64_t lines = 0;
    };
    // taskbg: whether the fetch of the section feeds the article's stream while it
    // arrives: the section is the next to be parsed and no parse step runs (or it is
    // the live section already, fetched again). Takes the section when it can.
    bool TakeLiveSection(int32_t section);
    bool IsLiveSection(int32_t section) const { return m_liveSection >= 0 && m_liveSection == section; }
    const LiveFed& GetLiveFed() const { return m_liveFed; }
    // taskbg: hands received text of the live section to the parse thread; fed is
    // what has gone with it. Waits while the parse thread is far behind.
    void PostLiveText(TextPiece text, const LiveFed& fed);
    // taskbg: the fetch received the whole section and let its connection go; a
    // parse step ends the section behind its text on the parse thread.
    void SetLiveEnding() { m_liveEnding = true; }
    // On the parse thread, behind the section's text: the next section's header is
    // skipped; a text the stream could not take fails the step with its error.
    void RunLiveEnd();
    // Parse thread: one posted text (LiveTextMsg).
    void ConsumeLiveText(const TextPiece& text);
    void SkipAfterDroppedSection();
    void OnLiveTextGone(size_t bytes);
    // The article list's header update is running.
    bool IsUpdateRunning();
    TaskThread* GetParseThread() { return &m_parseThread; }

    // ---- state
    BodyTask* GetOwner() const { return m_owner; }
    RetrieveBodiesList::ItemRef& GetItem() { return m_item; }
    bool ViewWhenStored() const { return m_viewWhenStored; }
    bool InFlagRows() const { return m_inFlagRows; }
    int32_t GetType() const { return m_type; }
    uint32_t GetBodyNumber() const { return m_bodyNumber; }
    int32_t GetSectionCount() const { return m_sectionCount; }
    int32_t GetParsePosition() const { return m_parsePosition; }
    int32_t GetUnavailableSections() const { return m_unavailableSections; }
    int32_t GetSettledSections() const { return m_settledSections; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    bool IsParseBusy() const { return m_parseBusy; }
    // The task counts the article among its active ones (a channel was assigned while
    // it was new); an article unavailable from the start never is.
    bool IsCountedActive() const { return m_countedActive; }
    void SetCountedActive(bool counted) { m_countedActive = counted; }
    bool AllSectionsUnavailable() const { return m_unavailableSections >= m_sectionCount; }
    // A section counts as settled (parsed, received, or found unavailable); at the
    // section count a fetching article waits for its finish step (a cancelled one
    // stays done).
    void Settle();
    void AddUnavailableSection() { ++m_unavailableSections; }
    // taskbg: the live section became unavailable. Text it handed on is followed by
    // the skip of the next section's header; once the parse thread is through with
    // both, the parse position is free again (true). Until then the article neither
    // parses nor finishes, and the scheduler looks again when the text is gone.
    bool DropLiveSection();
    void SetParseBusy(bool busy) { m_parseBusy = busy; }
    void AdvanceParsePosition() { ++m_parsePosition; }

private:
    BodyTask* m_owner;
    RetrieveBodiesList::ItemRef m_item;
    bool m_viewWhenStored;
    bool m_inFlagRows;
    int32_t m_type;
    uint32_t m_bodyNumber;
    // The count where the next whole percent is reached (under m_progressLock).
    uint64_t NextPercentAt() const;

    std::mutex m_progressLock;  // the stream's lines come from the socket and the parse thread
    TaskProgress m_progress;
    // The lines counted so far, and the count at which the percentage changes next:
    // lines below it take no lock.
    std::atomic<uint64_t> m_progressLines{0};
    std::atomic<uint64_t> m_nextPercentAt{0};
    int32_t m_sectionCount = 0;
    int32_t m_parsePosition = 0;
    int32_t m_unavailableSections = 0;
    int32_t m_settledSections = 0;
    int32_t m_state = kNew;
    bool m_parseBusy = false;
    bool m_countedActive = false;
    // Sections left without any server (counted unavailable here; the list still
    // reports them as not fetched).
    std::vector<bool> m_lost;
    std::unique_ptr<ArticleBodyTaskStream> m_stream;
    // Sections received ahead of their turn and kept in memory, by section; the
    // parse thread drops each once it is parsed. The map's nodes stay put while
    // others come and go, so a parse reads its text without the lock.
    mutable std::mutex m_heldLock;
    std::map<int32_t, std::vector<TextPiece>> m_held;
    size_t m_heldBytes = 0;
    // Pieces the parse thread is through with (their capacity in m_spareBytes).
    std::mutex m_spareLock;
    std::vector<TextPiece> m_spare;
    size_t m_spareBytes = 0;
    // The section fed while it arrives (-1: none), taskbg only.
    int32_t m_liveSection = -1;
    LiveFed m_liveFed;
    bool m_liveEnding = false;
    bool m_liveEndAsked = false;  // the parse step that ends it has its channel
    // Text posted to the parse thread and not yet consumed or dropped; the error of a
    // text the stream refused (parse thread; read behind the section's text).
    std::mutex m_liveLock;
    std::condition_variable m_liveDrained;
    size_t m_liveQueued = 0;
    std::string m_liveError;
    bool m_liveFailed = false;
    bool m_liveDropPosted = false;
    TaskThread m_parseThread{"ParseBody", -1};
};

class BodyTask : public TaskBase {
public:
    // taskType: 0 plain, 1 save attachments of any file type, 2 view the binary when
    // stored. nameMsgId: the UI message of the task's name (folder path).
    BodyTask(const DocKey& key, std::shared_ptr<RetrieveBodiesList> list, const BitSet& flagRows, uint32_t nameMsgId,
             bool priorityFlag, int priorityLevel, int32_t taskType, const BitSet& anyTypeRows, bool useGivenDir,
             const std::string& givenDir);
    // Stops and joins every parse thread, closes and deletes the temporary file,
    // clears the list's queued marks, then destroys the sub-tasks.
    ~BodyTask() override;

    static TaskOrder OrderOf(uint32_t folder) { return TaskOrder{TK_BODY, 0, folder}; }

    // ---- task operations (taskbg)
    void Schedule() override;
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    int OnMachineDone(TaskChannel* channel, int status) override;
    // What OnMachineDone decides for the channel's request and server: 3 the channel
    // drops the task and goes on, else the status (the task has failed).
    int OnChannelDone(const IdPair& pair, const ServerKey& server, int status);
    void Complete(TaskChannel* channel) override;
    void OnQueued() override;

    // Cancels every article whose row is in rows (rows of another folder: nothing).
    int CancelRows(const ListSet& rows);

    // The temporary block file of multi-section articles, opened on first use (any
    // thread).
    BlkFile* GetTempFile();
    // Advances the task's progress by a sub-task's change (any thread); the
    // percentage reaches the task manager at the next step on taskbg.
    void AddProgress(int change);
    // taskbg: hands a changed percentage to the task manager.
    void FlushProgress();
    // Status line and, when logging, a detail line. bodyNumber -1: no detail line.
    void ReportProgress(bool started, int64_t bodyNumber, bool unavailable, bool cancelled);
    void CountActive() { ++m_active; }

    // ---- state
    RetrieveBodiesList* GetList() const { return m_list.get(); }
    int32_t GetTaskType() const { return m_taskType; }
    const std::string& GetFolderPath() const { return m_folderPath; }
    const std::string& GetGroupName() const { return m_groupName; }
    bool UsesGivenDir() const { return m_useGivenDir; }
    const std::string& GetGivenDir() const { return m_givenDir; }
    const std::list<std::unique_ptr<BodySubTask>>& GetSubTasks() const { return m_subTasks; }
    BodySubTask* FindSubTask(int32_t bodyNumber) const;
    uint32_t GetTotal() const { return m_total; }
    uint32_t GetActive() const { return m_active; }
    uint32_t GetRetrieved() const { return m_retrieved; }
    uint32_t GetUnavailable() const { return m_unavailable; }
    uint32_t GetCancelled() const { return m_cancelled; }
    uint32_t GetDamaged() const { return m_damaged; }
    uint32_t GetRemaining() const
    {
        return m_total - m_active - m_retrieved - m_damaged - m_unavailable - m_cancelled;
    }
    bool IsExhausted() const { return m_exhausted; }
    uint32_t GetMaxActive() const { return m_maxActive; }
    uint32_t GetMaxWaiting() const { return m_maxWaiting; }
    // The temporary file's path ("task%08lx.tmp" in the data directory).
    std::string GetTempFilePath() const { return TempFilePath(); }
    bool HasTempFile();

private:
    friend class BodySubTask;

    void CompleteTask();
    // A counted end of an article: active − 1 when it was active.
    void OnSubTaskFinished(BodySubTask& sub, bool unavailable);
    void CloseTempFile();

    std::shared_ptr<RetrieveBodiesList> m_list;
    ListSet m_flagRows;
    ListSet m_anyTypeRows;
    int32_t m_taskType;
    std::string m_folderPath;
    std::string m_groupName;
    std::list<std::unique_ptr<BodySubTask>> m_subTasks;
    std::mutex m_tempLock;
    std::unique_ptr<BlkFile> m_tempFile;
    uint32_t m_total = 0;
    uint32_t m_active = 0;
    uint32_t m_retrieved = 0;
    uint32_t m_unavailable = 0;
    // The articles no server had: those of bodies that could not be had at all, and
    // the parts missing from bodies stored without them.
    uint32_t m_unavailableArticles = 0;
    uint32_t m_cancelled = 0;
    // Files found in the bodies that could not be saved.
    uint32_t m_unsaved = 0;
    // Bodies stored whose files decoded with errors: counted apart from the
    // retrieved ones, and the task's result says it.
    uint32_t m_damaged = 0;
    bool m_exhausted = false;
    std::mutex m_progressLock;
    TaskProgress m_progress;
    int m_reportedPercent = 0;
    bool m_useGivenDir;
    std::string m_givenDir;
    uint32_t m_maxActive;
    uint32_t m_maxWaiting;
};

// Cancels the rows in every body task of their folder (taskbg). When the message goes
// it sends the rows on to the UI thread, where their queued marks are cleared.
class CancelBodiesTaskMsg : public TaskMsg {
public:
    explicit CancelBodiesTaskMsg(ListSet* rows) : m_rows(rows) {}
    ~CancelBodiesTaskMsg() override;
    void Execute(TaskMgr* mgr) override;

private:
    ListSet* m_rows;  // handed on to the clean-up message
};

// UI thread: clears the queued-for-retrieval marks of the rows in their folder's
// article list, then deletes the rows.
class CleanupCancelBodiesTaskMsg : public TaskMsg {
public:
    explicit CleanupCancelBodiesTaskMsg(ListSet* rows) : m_rows(rows) {}
    ~CleanupCancelBodiesTaskMsg() override;
    void Execute(TaskMgr* mgr) override;

private:
    ListSet* m_rows;  // owned
};

// How much text of sections that arrive ahead of their turn one article keeps in
// memory before the temporary file takes them (64 MiB; tests lower it). Answers the
// previous limit.
size_t SetHeldSectionLimit(size_t bytes);
// Called on an article's parse thread before it feeds each received text of a section
// decoded while it arrives (tests hold the thread there); answers the previous one.
using LiveTextHook = void (*)();
LiveTextHook SetLiveTextHook(LiveTextHook hook);

// Builds and queues one body task (UI thread). priorityRequest: the caller asks for
// priority; topPriority puts the task in front of every other.
void StartBodyTask(const DocKey& key, std::shared_ptr<RetrieveBodiesList> list, const BitSet& flagRows,
                   bool priorityRequest, int32_t taskType, const BitSet& anyTypeRows, bool useGivenDir,
                   const std::string& givenDir, bool topPriority);
// The priority flag and queue level StartBodyTask gives a task.
void ChooseBodyTaskPriority(bool priorityRequest, int32_t taskType, uint32_t maxLines, bool topPriority,
                            bool& priorityFlag, int& level);
// Posts the cancelling of the rows to the running body tasks (UI thread).
void CancelBodies(const DocKey& key, const BitSet& rows);

// The folders whose desk-table rows report messages marked for retrieval; the
// browser's desk table registers the real one.
class MarkedFolderSource {
public:
    virtual ~MarkedFolderSource() = default;
    virtual std::vector<uint32_t> GetFoldersWithMarked() = 0;
};
MarkedFolderSource* GetMarkedFolderSource();
// Registers (not owned) and returns the previous one.
MarkedFolderSource* SetMarkedFolderSource(MarkedFolderSource* source);

// Starts the retrieval of the marked bodies of every folder that has some (UI
// thread); modifier: the Shift key's state, handed to each list's retrieve-marked.
// False when no folder has a message marked for retrieval.
bool RetrieveMarkedInAllFolders(bool modifier);

// The real body retrieval of the article lists, registered at start-up.
void InstallBodyRetrieval();
void UninstallBodyRetrieval();
