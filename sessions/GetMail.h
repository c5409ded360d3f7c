// Mail retrieval from one POP3 account: the task a mail check queues per account,
// its job machine on the account's POP3 session, the mail stream that stores each
// message, and the per-account UID file that remembers what was seen, left on the
// server or deleted, so that the next check neither loads a message twice nor
// forgets to delete one.
//
// Mail is never lost: a message is deleted from the server ("DELE", or a "D" line in
// the UID file) only after its store write was committed and synced; a message that
// cannot be parsed or stored fails the job and stays on the server with no UID line.
// The UID file is replaced through a temporary file beside it (fsync, rename) on
// every end of the job, so a crash leaves either the old file or the new one.
#pragma once

#include "platform/FileReplace.h"
#include "sessions/MailTaskStream.h"
#include "sessions/TaskStream.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/net/VirtualBuffer.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class GetMailTask;
class GetMailTaskX;
class MsgFields;

// ---- the mail-check scheduler's side (registered by the scheduler, above this layer)
//
// The report of an account's check goes to the summary hook of MailTaskStream.h
// (SetMailSummaryHook: check number, silent flag, received, stored as read,
// discarded; fills two texts and answers whether they are shown).

// Called when an account's task is destroyed, however its job ended.
using MailCheckEndHook = void (*)(uint32_t check, uint32_t account);
MailCheckEndHook SetMailCheckEndHook(MailCheckEndHook hook);
// Raises or lowers the main window's new-mail indicator (posted to the UI thread by
// the implementation).
using HaveMailHook = void (*)(bool newMail);
HaveMailHook SetHaveMailHook(HaveMailHook hook);

// The mail filters of one check with the account's folder as their default, made by
// the filters (above this layer); without a factory every message goes to that folder.
using MailFilterRunFactory = std::unique_ptr<MailFilterRun> (*)(FolderId defaultFolder);
MailFilterRunFactory SetMailFilterRunFactory(MailFilterRunFactory factory);
MailFilterRunFactory GetMailFilterRunFactory();

// The message/partial fragments one check stored: the folders that received them have
// their fragments combined when the check ends. The article lists, which own the
// folder set, make it; without a factory fragments are stored as they came.
class MailFragmentCollector {
public:
    virtual ~MailFragmentCollector() = default;
    // Handed to the mail stream, which adds each folder that receives a fragment.
    virtual FragmentFolderSet* GetFolders() = 0;
    virtual bool HasSections() const = 0;
    // On the UI thread.
    virtual void CombineAll() = 0;
};
using MailFragmentCollectorFactory = std::unique_ptr<MailFragmentCollector> (*)();
MailFragmentCollectorFactory SetMailFragmentCollectorFactory(MailFragmentCollectorFactory factory);

// Queues the retrieval task of the account (UI thread).
void StartGetMail(uint32_t check, uint32_t account, bool quiet);

// ---- mail routing

// One message handed to the router after the mail filters ran.
struct MailRouteQuery {
    bool filtersMatched = false;   // the filters produced at least one result
    bool filterDecides = false;    // a filter of priority RBIPriority or more decided
    bool filterJunkCheck = false;  // ... and asks for the junk check
    bool filterTrain = false;      // ... and asks for training
    FolderId filterFolder = 0;     // the filters' folder (the default when none decided)
    const std::vector<MailFilterMatch>* filterMatches = nullptr;
    bool train = false;            // training allowed
    const MsgFields* message = nullptr;  // the message's header fields (for the log)
    std::istream* stream = nullptr;      // the whole message, rewindable
    uint64_t streamLength = 0;
    MsgFields* fields = nullptr;   // receives the result fields; null: none written
    bool writeLog = false;
};

// The router's figures the retrieval's junk statistics need.
struct MailRouteFigures {
    double junkprob = -1;     // -1: not computed
    double junkminprob = -1;
    FolderId destination = 0; // the folder chosen by routing, 0 for none
};

// Chooses a folder for a received message: mail routing (above this layer) makes it.
class MsgRouter {
public:
    virtual ~MsgRouter() = default;
    // The destination folder chosen by routing, 0 for none (the filters' folder stays).
    virtual FolderId RouteMessage(const MailRouteQuery& query, MailRouteFigures& figures) = 0;
};

// Each retrieval task makes its router when it is built and keeps it for its life;
// mail routing (above this layer) registers the maker. Without one, or when it makes
// nothing, no message is routed: mail goes where the filters or the account's folder
// say.
using ZoneMsgRouterFactory = std::unique_ptr<MsgRouter> (*)();
ZoneMsgRouterFactory SetZoneMsgRouterFactory(ZoneMsgRouterFactory factory);

// ---- the messages on the server

// One message of the maildrop.
struct PopMsg {
    enum State {
        Retrieve = 0,   // RETR
        Headers = 1,    // too long: TOP with the first lines only
        StillLong = 2,  // seen before as too long, still too long: nothing
        Left = 3,       // left on the server before and to be left: nothing
        Delete = 4,     // DELE
    };
    uint32_t size = 0;
    std::string uid = "none";
    uint32_t headerBytes = 0;
    int state = Retrieve;
    uint32_t number = 0;

    bool IsPartial() const { return state == Headers || state == StillLong; }
    // The size a UID line records in Message-ID mode.
    uint32_t BodySize() const { return size > headerBytes ? size - headerBytes : 0; }
};

// The message list of one check and its reconciliation with the UID file's lines.
class PopMsgList {
public:
    void Clear();
    // A LIST line "number size"; numbers 0 and beyond the count are ignored. True
    // when a message was added.
    bool AddListLine(const char* line, uint32_t count, bool skipLong, uint64_t longBytes);
    // A UIDL line "number id": the message with that number gets the id.
    bool SetUidLine(const char* line);
    // Reconciles one UID file line; leaveOnServer decides what "L" becomes. The
    // matched message's index, -1 when none.
    int ReconcileLine(std::string_view line, bool leaveOnServer);
    // Resets the reconciliation's cursor and builds the id look-up.
    void BeginReconcile();
    // Reconciles every line of a UID file; onLine (may be empty) hears each line
    // and its match.
    void Reconcile(std::istream& in, bool leaveOnServer,
                   const std::function<void(const std::string& line, int match)>& onLine);
    // Messages in states 0 and 1.
    int CountToRetrieve() const;
    // The UID file line of a message (with its line end).
    static std::string FormatUidLine(const PopMsg& msg, bool uidlMode, bool deleting);

    std::vector<PopMsg>& Messages() { return m_msgs; }
    const std::vector<PopMsg>& Messages() const { return m_msgs; }
    bool NeedsHeaders() const { return m_needsHeaders; }

private:
    std::vector<PopMsg> m_msgs;
    bool m_needsHeaders = false;
    std::unordered_map<uint32_t, size_t> m_byNumber;
    // The first message of each id, and for each message the next one of the same
    // id (in list order; kNoMsg at the end).
    static constexpr uint32_t kNoMsg = UINT32_MAX;
    std::unordered_map<std::string_view, uint32_t> m_byId;
    std::vector<uint32_t> m_nextSameId;
    size_t m_cursor = 0;
};

// The UID file of an account, replaced as a whole: lines go to a temporary file
// beside it, which is synced and renamed over the file when the job ends.
class UidFileWriter {
public:
    explicit UidFileWriter(std::string path) : m_path(std::move(path)) {}
    ~UidFileWriter();
    // Opens the temporary file at the first line; XError when it cannot be written.
    void Write(const std::string& line);
    bool HasWritten() const { return m_written; }
    // Syncs the temporary file and renames it over the UID file; nothing written:
    // nothing done. False (the old file kept) when that failed.
    bool Commit();
    // Drops what was written and keeps the old file.
    void Abandon();
    const std::string& GetPath() const { return m_path; }

private:
    bool Flush();

    std::string m_path;
    std::string m_pending;  // lines not yet handed to the temporary file
    std::unique_ptr<platform::FileReplacement> m_file;
    bool m_written = false;
    bool m_failed = false;
};

// ---- the buffer of one message

// The most bytes a retrieved message of the listed size may take.
uint64_t PopRetrieveLimit(uint32_t listed);

class PopTaskStream : public TaskStream {
public:
    explicit PopTaskStream(GetMailTaskX* owner) : m_owner(owner) {}
    ~PopTaskStream() override;
    // Empties the buffer for a new message. A message that runs past the limit
    // (bytes; 0 none) ends the reception with an error naming the server.
    void Clear(uint64_t limit = 0, std::string server = std::string());
    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    VirtualBuffer* GetBuffer() { return m_buffer.get(); }

private:
    GetMailTaskX* m_owner;
    std::unique_ptr<VirtualBuffer> m_buffer;
    uint64_t m_limit = 0;
    uint64_t m_received = 0;
    std::string m_server;
};

// ---- the mail stream of a check

class GetMailTaskX : public MailTaskStream {
public:
    enum ReceiveMode { ListLines = 0, UidlLines = 1, TopLines = 2, Message = 3 };
    enum EndKind { EndNormal = 0, EndFailed = 1, EndRetry = 2, EndCancelled = 3 };
    // How the unique ids are found (the decision before reconciling).
    enum IdSource { NoIds = 0, Uidl = 1, TopHeaders = 2 };

    GetMailTaskX(GetMailTask* owner, uint32_t account, bool quiet, std::unique_ptr<MailFilterRun> filters);
    ~GetMailTaskX() override;

    // Starts a job: forgets the messages of a previous attempt.
    void BeginJob();
    void SetReceiveMode(int mode);
    int GetReceiveMode() const { return m_mode; }
    void SetCount(uint32_t count) { m_count = count; }
    uint32_t GetCount() const { return m_count; }

    int DecideOnIds();
    void SwitchToMessageIdMode();
    // The message at the TOP cursor, null at the end (and advances nothing).
    PopMsg* NextHeaderMessage();
    // A TOP reply has ended: records its header bytes and moves the cursor on; true
    // when every message has had its header read.
    bool EndTopReply();
    // Reads the UID file and sets the states of the messages it names.
    void Reconcile();
    // The next message to act on, or null when all are dealt with.
    PopMsg* NextAction();
    void AdvanceAction() { ++m_actionCursor; }
    PopMsg* CurrentAction();
    int GetActionsStarted() const { return m_actionsStarted; }
    int GetToRetrieve() const { return m_toRetrieve; }

    // On the worker thread: feeds the buffered message to the line processing.
    void ParseBuffered(PopMsg& msg);
    // Behind a partial message's text.
    void AddPartialNotice();
    // Fragments were stored and wait to be combined.
    bool HasSections() const { return m_fragments && m_fragments->HasSections(); }
    void CombineSections();
    // After the message was stored: whether to delete it; writes its UID line.
    bool EndOfMessage(PopMsg& msg);
    void WriteUidLine(const PopMsg& msg, bool deleting);
    // Ends the job: the UID file replaced (or removed), the result reported when the
    // end is normal or failed.
    void End(int kind);

    PopTaskStream& GetBuffer() { return m_buffer; }
    PopMsgList& GetList() { return m_list; }
    bool IsAllDone() const { return m_allDone; }
    void SetAllDone(bool done = true) { m_allDone = done; }
    bool UsesUidl() const { return m_uidlMode; }
    const std::string& GetUidFilePath() const { return m_uidPath; }
    const std::string& GetAccountName() const { return m_accountName; }
    void SetHostName(const std::string& host) { m_hostName = host; }
    void SetAccountName(const std::string& name) { m_accountName = name; }
    void SetServerOptions(bool leaveOnServer, bool twoSiteMode) { m_leave = leaveOnServer, m_twoSite = twoSiteMode; }
    void SetSkipLong(bool on, uint64_t bytes) { m_skipLong = on, m_longBytes = bytes; }
    void LogUid(const std::string& text);
    // The task's progress: a new range, and work done towards it.
    void SetProgressRange(uint64_t range);
    void AdvanceProgress(uint64_t amount);

    // The UID file of an account in the data directory.
    static std::string UidFilePath(uint32_t account);

protected:
    void OnLine(const char* text, bool complete, bool continued, char terminator) override;
    void OnHeaderDone() override;
    StoreWriter* CreateWriter(const MsgFields& fields, uint32_t& prefixLength) override;
    bool DeleteReadFromServer() override { return m_leave && m_twoSite; }

private:
    void OnListLine(const char* text);
    void OnUidlLine(const char* text);
    void OnTopLine(const char* text);
    void CloseUidFile();

    GetMailTask* m_owner;
    uint32_t m_account;
    std::unique_ptr<MailFilterRun> m_filters;
    int m_mode = ListLines;
    PopMsgList m_list;
    size_t m_topCursor = 0;
    size_t m_actionCursor = 0;
    uint32_t m_count = 0;
    int m_actionsStarted = 0;
    int m_toRetrieve = 0;
    uint32_t m_headerBytes = 0;
    bool m_quiet;
    bool m_checkDuplicates;
    bool m_useUidl;
    bool m_reconciled = false;
    bool m_allDone = false;
    bool m_ended = false;
    bool m_uidlMode = true;
    bool m_messageIdSeen = false;
    bool m_headerEndSeen = false;
    bool m_leave = false;
    bool m_twoSite = false;
    bool m_skipLong = false;
    uint64_t m_longBytes = 0;
    // Message mode: inside the message's own header, and dropping a field's
    // continuation lines.
    bool m_inTopHeader = false;
    bool m_droppingField = false;
    uint64_t m_currentSize = 0;
    uint64_t m_progressRange = 0;
    uint64_t m_progressDone = 0;
    int m_progressShown = 0;
    std::FILE* m_uidLog = nullptr;
    std::string m_accountName;
    std::string m_hostName;
    std::string m_uidPath;
    std::unique_ptr<UidFileWriter> m_uidWriter;
    PopTaskStream m_buffer{this};
    std::unique_ptr<MsgRouter> m_router;
    MsgFields* m_extraFields = nullptr;
    std::unique_ptr<MailFragmentCollector> m_fragments;
};

// ---- the job machine

class GetMailStateMachine : public StateMachine {
public:
    enum {
        Begin,
        WaitingForStatAck,
        WaitingForListAck,
        ReceivingList,
        WaitingForUidlAck,
        ReceivingUidl,
        WaitingForRetrAck,
        ReceivingMsg,
        ParsingMsg,
        WritingMsg,
        WaitingForTopAck,
        ReceivingTop,
        WaitingForDeleAck,
        CombiningSections,
        CommittingMail,
        End,
    };

    explicit GetMailStateMachine(GetMailTask* task);

    int ParseResponse(const std::string& line, StateMachineInput* input) override;
    const StateTableRow* GetStateTable() const override;

    void OnBegin(StateMachineInput* input);
    void OnWaitingForStatAck(StateMachineInput* input);
    void OnWaitingForListAck(StateMachineInput* input);
    void OnReceivingList(StateMachineInput* input);
    void OnWaitingForUidlAck(StateMachineInput* input);
    void OnReceivingUidl(StateMachineInput* input);
    void OnWaitingForRetrAck(StateMachineInput* input);
    void OnReceivingMsg(StateMachineInput* input);
    void OnParsingMsg(StateMachineInput* input);
    void OnWritingMsg(StateMachineInput* input);
    void OnWaitingForTopAck(StateMachineInput* input);
    void OnReceivingTop(StateMachineInput* input);
    void OnWaitingForDeleAck(StateMachineInput* input);
    void OnCombiningSections(StateMachineInput* input);
    void OnCommittingMail(StateMachineInput* input);

private:
    void StartReceiving(int mode, TaskStream* receiver, int next);
    void NextHeader();
    void NextAction();
    void Finish();
    // Blocking calls.
    void ParseMsg();
    void FinishBody();
    void CombineSections();
    void CommitMail();
    // The messages stored since the folders' last commit that the server may
    // delete: the folders' indexes are committed first, then the DELE commands go.
    void CommitAndDelete();
    void SendNextDelete();

    GetMailTask* m_task;
    GetMailTaskX* m_x;
    std::string m_lastLine;
    uint32_t m_skipLongLines = 0;
    std::vector<uint32_t> m_deletes;  // stored, not yet committed: not yet deleted
    size_t m_nextDelete = 0;          // the next of m_deletes to send, once committed
    int64_t m_deletesSinceMs = 0;     // when the first of m_deletes was stored
};

// ---- the task

class GetMailTask : public SingleServerTask {
public:
    GetMailTask(uint32_t check, uint32_t account, bool quiet);
    ~GetMailTask() override;

    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel* channel) override;
    int OnMachineDone(TaskChannel* channel, int status) override;
    void OnQueued() override {}
    bool Cancel() override;

    GetMailTaskX* GetX() { return m_x.get(); }
    bool IsQuiet() const { return m_quiet; }
    uint32_t GetCheck() const { return GetKey().second; }
    uint32_t GetAccount() const { return GetKey().first; }

private:
    bool m_quiet;
    std::unique_ptr<GetMailTaskX> m_x;
    GetMailStateMachine* m_machine = nullptr;
};
