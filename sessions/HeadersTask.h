// Getting the new headers of newsgroup folders.
//
// QueueHeadersTasks queues one HeadersTask per newsgroup folder. The task asks each
// server of the folder's news plan in turn (one channel and one HeadersStateMachine
// per server): the machine selects the group, works out with the folder's new-headers
// buffer which numbers to fetch (with a binary search over dates where the retrieval
// is limited by date), and fetches them by XOVER, or by six XHDR passes where the
// server lacks XOVER, optionally after a pass that lists the available numbers. After
// the last server a final pass on a background channel tells the UI that the folder
// is about to change, merges on a short-lived thread, finishes on the UI thread and
// reports the counts.
#pragma once

#include "sessions/HeadersTaskStream.h"
#include "sessions/NewHeadersBuffer.h"
#include "sessions/NntpSession.h"
#include "store/FolderServices.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMsg.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

class HeadersTask;

// Receives the overview reply of one chunk on a second connection and holds its lines
// (each ended by a NUL) until the chunks before it have reached the buffer.
class HeadersChunkCollector : public TaskStream {
public:
    // The most bytes held for one chunk: a server that sends more is out of step.
    static constexpr size_t kMostHeld = 64u << 20;
    HeadersChunkCollector();
    void Begin(uint64_t low, uint64_t high, size_t expected);
    // A line above the chunk came (the reply of another command), or too many bytes.
    bool IsOutOfStep() const { return m_outOfStep; }
    std::string Take() { return std::move(m_data); }
    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    bool IsEndLine(const char* text, bool complete, bool continued) override;

private:
    std::string m_data;
    size_t m_lineStart = 0;
    uint64_t m_low = 0;
    uint64_t m_high = 0;
    bool m_outOfStep = false;
};

// The machine of the second connection: selects the group, then asks for the chunks
// the task gives it and hands each whole reply to the task. Like the first connection
// it keeps the next chunk's command on the wire while a reply comes in, so that its
// server builds the next reply while this one is read.
class HeadersHelperMachine : public NntpBaseStateMachine {
public:
    enum {
        Begin,
        WaitingForGroup,
        WaitingForXOver,
        SendingAhead,
        ReceivingXOver,
        WaitingForRoom,
        End,
    };
    explicit HeadersHelperMachine(HeadersTask* task) : m_task(task) {}
    const StateTableRow* GetStateTable() const override;

    void OnBegin(StateMachineInput* input);
    void OnWaitingForGroup(StateMachineInput* input);
    void OnWaitingForXOver(StateMachineInput* input);
    void OnSendingAhead(StateMachineInput* input);
    void OnReceivingXOver(StateMachineInput* input);
    void OnWaitingForRoom(StateMachineInput* input);
    // The task held back the reply until an earlier chunk of this connection was used.
    void Resume();

private:
    struct Chunk {
        uint64_t low, high;
    };
    static std::string XoverCommand(const Chunk& chunk);
    // The first command, once the group is selected, or after the last reply.
    void TakeNext();
    // After a positive reply line: the reply's data now, or once there is room.
    void ReceiveWhenRoom();
    void Receive();
    // After a reply: the next reply line, or the next command.
    void GoOn();
    // Ends the machine; a reply still unread closes the connection.
    void Stop(bool replyUnread);

    HeadersTask* m_task;
    HeadersChunkCollector m_collector;
    // The chunks asked for and not yet received whole; the head's reply comes next.
    std::deque<Chunk> m_inFlight;
};

class HeadersStateMachine : public NntpBaseStateMachine {
public:
    enum {
        Begin,
        WaitingForCompressAck,
        WaitingForGroup,
        WaitingForXOver,
        ReceivingXOver,
        WaitingForSearchHdr,
        ReceivingSearchHdr,
        WaitingForUpdateOK,
        EndNewArticles,
        EndNewArticles2,
        SendingAhead,
        WaitingForShare,
        End,
    };

    HeadersStateMachine(HeadersTask* task, uint32_t passKind);

    const StateTableRow* GetStateTable() const override;

    // ---- rows
    void OnBegin(StateMachineInput* input);
    void OnWaitingForCompressAck(StateMachineInput* input);
    void OnWaitingForGroup(StateMachineInput* input);
    void OnWaitingForXOver(StateMachineInput* input);
    void OnReceivingXOver(StateMachineInput* input);
    void OnWaitingForSearchHdr(StateMachineInput* input);
    void OnReceivingSearchHdr(StateMachineInput* input);
    void OnWaitingForUpdateOK(StateMachineInput* input);
    void OnEndNewArticles(StateMachineInput* input);
    void OnEndNewArticles2(StateMachineInput* input);
    void OnSendingAhead(StateMachineInput* input);
    void OnWaitingForShare(StateMachineInput* input);
    // The task lets a parked machine go on (its turn came, or the helper is gone).
    void Resume();

    // Asked after the positive reply of a data command: whether its data comes
    // compressed.
    bool WantsCompression();

    // The decision itself: with the provider rule on, a group of the provider's
    // hierarchy named in its short list comes compressed only when the command's
    // reply says so; every other group whenever the connection compresses.
    static bool CompressionWanted(bool compressionOn, bool providerRule, const std::string& prefix,
                                  const std::string& group, const std::string& replyLine);

    bool IsXhdrOnly() const { return m_xhdrOnly; }
    bool IsListgroupAllowed() const { return m_listgroupAllowed; }

private:
    void SendGroupCommand();
    void StartPass();
    // A chunk's data (or its empty reply) is in: the next reply, command or the end.
    void OnChunkDone();
    void EndPassAndStop();
    // The short-lived thread of the final pass.
    void RunEndNewArticles();
    // The UI thread, while the channel waits.
    void FinishOnUi();

    HeadersTask* m_task;
    uint32_t m_passKind;
    bool m_xhdrOnly = false;
    bool m_listgroupAllowed = true;
    // The reply of a command sent ahead is asked for (its wait adapts the chunks).
    bool m_replyAwaited = false;
    // Parked in WaitingForShare: with the positive reply of the chunk read and its data
    // not, or between two chunks.
    bool m_parkedWithReply = false;
    // Whether the data of the reply whose line was read come compressed.
    bool m_compressed = false;
    // After the next chunk's positive reply: the command after it goes out, then the
    // reply is received.
    void TakeReply();
    // Receive the reply's data, wait for its turn, or read and drop them (a chunk
    // before it went back to be asked again).
    void ReceiveReply();
    // After a chunk: the next command, a wait for the helper, or the pass's end.
    void GoOn();
};

class HeadersTask : public SingleServerTask {
public:
    enum PassKind : uint32_t { kServerPass = 0, kFinalPass = 1 };
    // The first of the six single-field XHDR modes and the last.
    static constexpr uint32_t kFirstXhdrMode = HeadersTaskStream::kSubject;
    static constexpr uint32_t kLastXhdrMode = HeadersTaskStream::kReferences;

    HeadersTask(const TaskOrder& key, FolderId folder, uint32_t kind, int taskClass);
    ~HeadersTask() override;

    static TaskOrder OrderOf(FolderId folder) { return TaskOrder{TK_HEADERS, 0, folder}; }

    // ---- task operations
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    void OnChannelError(TaskChannel* channel, int msgId, const std::string& text) override;
    int OnMachineDone(TaskChannel* channel, int status) override;
    void Complete(TaskChannel* channel) override;
    void OnQueued() override;
    bool Cancel() override;
    ServerRequest GetServerRequest() const override;
    // Also asks for the second connection while one is wanted.
    void Schedule() override;
    // Gives up the servers still to ask: true when the task goes on to its final
    // pass (or is in it already).
    bool AbandonServers(bool cancelling);

    // ---- the overview chunks over two connections. A second channel of the server
    // (the scheduler keeps within its MaxChannels and the channels held for priority
    // tasks) takes chunks beside the first: each connection asks for the next chunk in
    // number order when it sends a command. Every chunk reaches the buffer in number
    // order, and the second connection holds at most one whole reply for its turn.
    // The request pair of the second connection's channel.
    static constexpr int32_t kHelperRequest = 1;
    bool IsSharing() const { return m_sharing; }
    // The main connection's next reply: 0 it is the chunk in turn, 1 it must wait for
    // an earlier chunk of the helper, 2 an earlier chunk went back (or is asked again
    // behind it) and this reply is dropped (its chunk goes back too).
    int MainTurn() const;
    // A chunk went back from a helper that failed: the main connection asks it next.
    bool HasReturnedChunk() const;
    // Nothing for the main connection to ask now while the helper's chunks are out.
    bool MainMustWait();
    // The helper's side.
    bool IsCurrentHelper(const HeadersHelperMachine* helper) const;
    bool TakeHelperChunk(const HeadersHelperMachine* helper, uint64_t& low, uint64_t& high);
    // The most commands a connection keeps on the wire: the one whose reply comes in and
    // the next, whose reply the server builds meanwhile.
    static constexpr size_t kCommandsOut = 2;
    // The helper may receive its next reply (none of its replies waits for its turn).
    bool HelperHasRoom() const;
    // A bytes estimate of a chunk's reply, to reserve room once.
    size_t ExpectedBytes(uint64_t low, uint64_t high) const;
    void HelperChunkDone(const HeadersHelperMachine* helper, std::string data);
    // The helper failed or ended: its chunks not yet used go back to the main one.
    void HelperGone(const HeadersHelperMachine* helper);
    // Tests: the chunks each connection took.
    uint32_t GetHelperChunks() const { return m_helperChunks; }
    // A connection of the current server was ended for a reply out of turn: from now
    // on its connections send one command at a time.
    void SendOneCommandAtATime();
    bool SendsOneCommandAtATime() const;
    // The overview walk of the server's range ended before the range did (see
    // BoundWalk): the pass is over, a retry included.
    bool IsWalkEnded() const { return m_walkEnded; }
    // A run of empty chunks spanning this many numbers ends the walk.
    static constexpr uint64_t kEmptyRunNumbers = 10000000;

    // ---- the machine's steps
    // 0 nothing to fetch, 1 a binary search first, 2 fetch.
    int ParseGroupReply(const std::string& line, TaskChannel* channel);
    // The numbers of a GROUP reply line; false when one is missing or does not fit.
    static bool ReadGroupReply(const std::string& line, uint64_t& count, uint64_t& first, uint64_t& last);
    std::string ProbeCommand() const;
    // After a probe's data: true when the search is done.
    bool BinSearchStep();
    std::string BuildCommand(bool listgroupAllowed, bool compressionOn);
    std::string FirstCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn);
    std::string RetryCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn);
    std::string NextCommand(bool xhdrOnly, bool listgroupAllowed, bool compressionOn);
    bool IsPassComplete();
    // ---- the overview chunks: each wanted range is asked for in chunks, the next
    // chunk's command sent while the current one's reply comes in.
    // After a positive reply line: the next chunk's command to send ahead, or empty (no
    // chunk left, not in the overview mode, compressed data, or kCommandsOut out).
    std::string AheadCommand(bool compressed);
    // The chunk at the head has been answered (its data are in, or none came).
    void EndChunk();
    // A command sent ahead still waits for its reply.
    bool HasChunkAhead() const { return m_inFlight.size() > 1; }
    size_t GetChunksInFlight() const { return m_inFlight.size(); }
    uint64_t GetChunkSize() const { return m_chunkSize; }
    // The reply to a command sent ahead is asked for; its arrival adapts the size.
    void ReplyAwaited();
    bool IsPipelining() const { return m_pipelining; }
    void ReplyArrived();
    // The chunk sizes: the first of a pass, and the most (tests make them small).
    static constexpr uint64_t kFirstChunk = 2000;
    static constexpr uint64_t kMaxChunk = 64000;
    // The most bytes a chunk's reply is expected to run to, by the bytes per line of
    // the replies so far. A server may build a whole reply before it sends the first
    // line of it (INN does); while it writes a reply larger than the connection's
    // buffers take in, it waits for the client instead of building the next one.
    static constexpr uint64_t kChunkBytes = 2 << 20;
    static void SetChunkSizesForTest(uint64_t first, uint64_t most, uint64_t bytes = kChunkBytes);
    HeadersTaskStream* BeginDataPhase(bool compressed);
    HeadersTaskStream* BeginProbe(bool compressed);
    void EndPass();
    void RunMergeOnce();
    // Background thread, after the merge: a merge that raised fails the task.
    void ReportMergeError();
    // The last command built was LISTGROUP (a refusal then falls back to XHDR LINES).
    bool LastCommandWasListgroup() const { return m_lastWasListgroup; }
    // The final pass's steps on the UI thread.
    void BeginUpdateOnUi();
    void FinishOnUi();
    // The last lines of the task log (kinds 128 and 267, or 139).
    void LogSummary();
    void MarkDone() { SetDone(); }

    // ---- state
    uint32_t GetPassKind() const { return m_passKind; }
    FolderId GetFolder() const { return m_folder; }
    uint32_t GetRetrievalKind() const { return m_kind; }
    const std::string& GetFolderName() const { return m_folderName; }
    const std::string& GetGroupName() const { return m_groupName; }
    const std::string& GetServerName() const { return m_serverName; }
    void SetServerName(const std::string& name) { m_serverName = name; }
    const std::deque<uint32_t>& GetServerList() const { return m_servers; }
    uint32_t GetHeaderMode() const { return m_mode; }
    uint32_t GetPassesBegun() const { return m_passesBegun; }
    bool IsMerged() const { return m_merged.load(); }
    NewHeadersBuffer* GetBuffer() const { return m_buffer.get(); }
    HeadersTaskStream* GetStream() const { return m_stream.get(); }
    uint64_t GetSearchLow() const { return m_searchLow; }
    uint64_t GetSearchHigh() const { return m_searchHigh; }
    uint64_t GetSearchCurrent() const { return m_searchCurrent; }
    uint64_t GetSearchWindow() const { return m_searchWindow; }
    uint32_t GetProbeCount() const { return m_probes; }
    bool IsUpdateBegun() const { return m_updateBegun.load(); }
    bool IsUpdateEnded() const { return m_updateEnded.load(); }

    // Tests: the server list as OnQueued would fill it, the GROUP range and mode.
    void SetServerListForTest(std::vector<uint32_t> servers);
    void SetHeaderModeForTest(uint32_t mode) { m_mode = mode; }
    void SetNumbersPassWantedForTest(bool wanted) { m_numbersPassWanted = wanted; }

private:
    void SetPassKind(uint32_t kind) { m_passKind = kind; }
    void SetStatusTexts(uint64_t toFetch, bool search);
    // Header mode 2 with the spool files (XHDR only) or 1.
    void EnterFetchMode(bool xhdrOnly);
    void EndSearch(uint64_t resultLow);
    void LogDetail(const std::string& text);
    // The overview chunks start again at the wanted ranges' cursor.
    void ResetChunks();
    // The next chunk, from the cursor in the current wanted range (on to the next
    // range at its end); false when none is left.
    bool PrepareChunk();
    // A chunk's reply was handed on: counts the run of empty ones.
    void CountChunk(uint64_t low, uint64_t high);
    // Whether the walk ends before its next chunk: the headers taken reached what the
    // server said the group holds (or the folder's limit made of it), or a run of
    // empty chunks grew past kEmptyRunNumbers. Says why, once.
    bool BoundWalk();
    // The size within the byte budget (never below the least chunk).
    uint64_t WithinChunkBytes(uint64_t size) const;
    // The main connection's next chunk: one the helper gave back first, else the next
    // of the range; false when none is left now.
    bool TakeMainChunk(uint64_t& low, uint64_t& high);
    struct ChunkRange {
        uint64_t low, high;
    };
    enum ChunkOwner { kOwnerMain, kOwnerHelper, kOwnerNone };
    // A chunk asked for (or to be asked again) while two connections share them, in
    // number order; a helper's reply waits in data until its turn.
    struct SharedChunk {
        uint64_t low, high;
        ChunkOwner owner;
        bool complete;
        std::string data;
    };
    // Hands the helper's whole replies at the head on to the buffer.
    void FlushHelperChunks();
    // The sharing ends (the pass ends, or the main connection starts again).
    void StopSharing();
    void ResumeMain();
    void ResumeHelper();

    uint32_t m_passKind = kServerPass;
    FolderId m_folder;
    uint32_t m_kind;
    std::string m_folderName;
    std::string m_displayName;
    std::string m_groupName;
    std::deque<uint32_t> m_servers;
    std::string m_serverName;
    uint64_t m_groupCount = 0;
    uint64_t m_first = 0;
    uint64_t m_last = 0;
    uint32_t m_mode = 0;
    std::unique_ptr<NewHeadersBuffer> m_buffer;
    std::unique_ptr<HeadersTaskStream> m_stream;
    std::string m_missingService;
    bool m_beginNeeded = true;
    bool m_numbersPassWanted = false;
    std::atomic<bool> m_merged{false};
    uint32_t m_serverCount = 0;
    uint32_t m_passesBegun = 0;
    int32_t m_dateLimit = 0;
    uint64_t m_searchLow = 0;
    uint64_t m_searchHigh = 0;
    uint64_t m_searchCurrent = 0;
    uint64_t m_searchWindow = 0;
    uint32_t m_probes = 0;
    // The current server's search has found its range: a retry on a new connection
    // keeps the range that the buffer narrowed since instead of searching again.
    bool m_searchDone = false;
    // The current server's switches, read at its GROUP reply.
    bool m_recordGaps = false;
    bool m_listgroupBusted = false;
    bool m_xhdrForCompressed = true;
    bool m_lastWasListgroup = false;
    // The overview chunks: those asked for and not yet answered (the head is the one
    // whose reply comes next), the next one prepared, and the cursor in the current
    // wanted range.
    std::deque<ChunkRange> m_inFlight;
    ChunkRange m_prepared{0, 0};
    bool m_hasPrepared = false;
    bool m_cursorSet = false;
    bool m_rangeDone = false;
    uint64_t m_cursor = 0;
    uint64_t m_chunkSize = kFirstChunk;
    // The overview lines received in this task and their bytes: the bytes per line.
    uint64_t m_replyLines = 0;
    uint64_t m_replyBytes = 0;
    // A reply of the pass was positive: the server takes overview commands, and
    // further ones may go ahead.
    bool m_pipelining = false;
    int64_t m_awaitedAt = 0;
    // Two connections: the second is wanted (the server took XOVER on the first), its
    // machine, and the chunks in number order.
    bool m_helperWanted = false;
    bool m_helperTried = false;
    bool m_sharing = false;
    std::weak_ptr<HeadersHelperMachine> m_helper;
    std::weak_ptr<HeadersStateMachine> m_main;
    std::deque<SharedChunk> m_order;
    // The main connection reads a reply to drop it (see BeginDataPhase).
    bool m_droppingReply = false;
    // The servers whose connections send one command at a time.
    std::set<uint32_t> m_oneAtATime;
    // The bounds of the current server's overview walk: the most headers to take (the
    // buffer's count to fetch), the stream's count of lines taken when the pass began
    // and when the last chunk ended, and the numbers of the empty chunks since.
    uint64_t m_walkMost = 0;
    uint64_t m_takenAtPass = 0;
    uint64_t m_takenAtChunk = 0;
    uint64_t m_emptyRun = 0;
    bool m_walkEnded = false;
    uint32_t m_helperChunks = 0;
    // Set by the merge thread, read after it ended.
    std::string m_mergeError;
    // The folder's update began on the UI thread and its finishing step has not run.
    std::atomic<bool> m_updateBegun{false};
    std::atomic<bool> m_updateEnded{false};
};

// The final pass's request to the UI thread: the channel may go on at once; the
// folder's update begins there.
class BeginHdrUpdateTaskMsg : public TaskMsg {
public:
    BeginHdrUpdateTaskMsg(uint32_t taskId, FolderId folder, uint32_t channelId)
        : m_taskId(taskId), m_folder(folder), m_channelId(channelId)
    {
    }
    void Execute(TaskMgr* mgr) override;

private:
    uint32_t m_taskId;
    FolderId m_folder;
    uint32_t m_channelId;
};

// Queues a header retrieval of each newsgroup folder of the list that has none queued
// yet; priority 0 and 1 give task classes 6 and 5, others class 2 with [Online]
// DoPriorityHeaders, else 0. Answers the number of tasks queued.
uint32_t QueueHeadersTasks(uint32_t kind, const std::vector<FolderId>& folders, int priority);
// Whether the folder's header retrieval is queued.
bool HasHeadersTask(FolderId folder);
