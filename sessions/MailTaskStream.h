// Streams that file each message they store into a folder's article list: mail from
// a POP3 server (the filters choose the folder) and the messages split out of a
// digest (each stored as a message of its own in the digest's folder).
//
// The article lists live above this layer: a stream reaches its folder through
// MailFolderList, which the article list document implements, and opens another
// folder chosen by the filters through the registered MailFolderOpener.
#pragma once

#include "sessions/BodyTaskStream.h"
#include "store/FolderServices.h"
#include "tasks/TaskMsg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BlkFile;
class FragmentFolderSet;
class MsgFields;

// One mail filter that matched a message: its expression, its action code (7 decides
// nothing), its priority and its destination folder.
struct MailFilterMatch {
    std::string expression;
    int32_t action = 7;
    uint32_t priority = 0;
    FolderId folder = 0;
};

// What the mail filters decided for one message.
struct MailFilterResult {
    int action = 3;  // 0 discard; 3 file into the destination (or the stream's folder)
    bool deleteFromServer = false;
    int storeMode = 0;
    bool storeAsRead = false;
    bool remaining = false;
    // A filter decided, the first matching filter's priority, and whether its
    // decision lets the mail router choose another folder.
    bool matched = false;
    int priority = 0;
    bool allowRouting = true;
    // The deciding filter asks for the junk check and for training; every filter that
    // matched, in matching order (for the routing log).
    bool checkJunk = false;
    bool train = false;
    std::vector<MailFilterMatch> matches;
    // The destination is the one mail routing chose: a folder that marks routed mail
    // read gets the message as read.
    bool routed = false;

    int GetStoreMode(bool& asRead) const
    {
        asRead = storeAsRead;
        return storeMode;
    }
};

// The mail filters of one mail check.
class MailFilterRun {
public:
    virtual ~MailFilterRun() = default;
    // size: the message's estimated lines, 0 when unknown. destination 0 keeps the
    // stream's folder.
    virtual void Process(const MsgFields& fields, uint32_t size, MailFilterResult& result, FolderId& destination) = 0;
    // The filter that decided the last message was used: called only when its
    // decision stood (mail routing did not file the message elsewhere), so that a
    // filter renewed by its hits lives on only by the mail it really filed.
    virtual void FilterUsed() {}
};

// The folder's index record of a message being stored; its layout is the article
// list's.
struct MailRecord {
    uint8_t bytes[32] = {};
};

// The article list that receives a stream's messages.
class MailFolderList {
public:
    virtual ~MailFolderList() = default;
    virtual FolderId GetFolderId() const = 0;
    // The folder's detection and extraction settings.
    virtual bool GetFolderSettings(BodyFolderSettings& settings) = 0;
    // Fills the record of a message about to be stored, names the data file that
    // receives it and returns the text every stored message begins with.
    virtual std::string PrepareMessage(const MsgFields& fields, int kind, FragmentFolderSet* fragments, int storeMode,
                                       bool storeAsRead, bool remaining, MailRecord& record, BlkFile*& dataFile) = 0;
    // Files the stored message (position -1: appended); returns its row.
    virtual int32_t AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t bodyLines) = 0;
    // Whether mail that routing files into this folder is stored as read (a setting
    // of the folder's properties; a list that cannot tell says no).
    virtual bool MarksRoutedMailRead() { return false; }
    // Whether a row of the list holds the Message-ID (a list that cannot tell says no).
    virtual bool HoldsMessageId(const std::string& /*messageId*/) { return false; }
    // An append batch over the list: rows added meanwhile reach the folder's index
    // at the latest at CommitAppends and at the matching EndAppends, which raise
    // the index write's error (a list without batches commits every row at once).
    virtual void BeginAppends() {}
    virtual void CommitAppends() {}
    virtual void EndAppends() {}
};

using MailFolderOpener = std::shared_ptr<MailFolderList> (*)(FolderId folder);
// Registered by the article lists; returns the previous opener.
MailFolderOpener SetMailFolderOpener(MailFolderOpener opener);
MailFolderOpener GetMailFolderOpener();

// The mail manager's summary of a check: fills the two texts and answers for the
// POP3 task. Without one ReportCounts answers false.
using MailSummaryHook = bool (*)(uint32_t serverId, bool flag, uint32_t received, uint32_t storedAsRead,
                                 uint32_t discarded, std::string& first, std::string& second);
MailSummaryHook SetMailSummaryHook(MailSummaryHook hook);

class MailTaskStream : public BodyTaskStream {
public:
    // Mail from a server: the filters choose each message's folder.
    MailTaskStream(MailFilterRun* filters, bool extractAttachments);
    // A digest's messages, filed into the given list.
    MailTaskStream(std::shared_ptr<MailFolderList> list, FragmentFolderSet* partialFolders, bool extractAttachments,
                   bool saveAnyFileType, bool raw);
    ~MailTaskStream() override;

    // Before each message: the set that collects folders receiving fragments, and
    // whether the message is taken as it is.
    void Init(FragmentFolderSet* partialFolders, bool raw);
    // The folder that receives messages the filters do not send elsewhere.
    void SetFolder(std::shared_ptr<MailFolderList> list)
    {
        m_home = list;
        m_list = std::move(list);
    }
    // The folder the last message went to.
    const std::shared_ptr<MailFolderList>& GetFolder() const { return m_list; }
    // The byte size of the next message when the server told it (0: unknown); the
    // filters get it as a line estimate.
    void SetMessageSize(uint64_t bytes) { m_messageBytes = bytes; }

    StoreWriter* StoreMessage(const MsgFields& fields, FolderId destination, const MailFilterResult& result,
                              uint32_t& prefixLength);
    void AddToList();
    // With batches on, every list that gets a message joins an append batch until
    // EndAppends: its index is committed once a second and at CommitAppends, not
    // once per message. Whoever tells a server that a message may go commits first.
    void SetBatchAppends(bool on) { m_batchAppends = on; }
    // Commits the rows held by every list of the batch; raises the first failure.
    void CommitAppends();
    // Ends the batch of every list (committing what they hold); raises the first
    // failure after every list has ended its batch.
    void EndAppends();
    bool ReportCounts(uint32_t serverId, bool flag, std::string& first, std::string& second);
    bool HasNewUnread() const { return m_storedAsRead + m_discarded < m_received; }
    // The rest of the current message is ignored.
    void DropMessage() { SetActive(false); }

    bool GetDeleteFromServer() const { return m_deleteFromServer; }
    bool GetStoreAsRead() const { return m_storeAsRead; }
    uint32_t GetReceived() const { return m_received; }
    uint32_t GetStoredAsRead() const { return m_storedAsRead; }
    uint32_t GetDiscarded() const { return m_discarded; }
    uint32_t GetStreamId() const { return m_streamId; }

protected:
    StoreWriter* CreateWriter(const MsgFields& fields, uint32_t& prefixLength) override;
    void OnStored(uint32_t streamId, uint32_t bodyLines) override;
    bool GetFolderSettings(BodyFolderSettings& settings) override;
    std::shared_ptr<MailFolderList> GetDigestFolder() override { return m_list; }
    FragmentFolderSet* GetPartialFolderSet() override { return m_partialFolders; }

    // Whether a message with a read mark is deleted from the server (the POP3 task
    // answers from its server's settings).
    virtual bool DeleteReadFromServer() { return false; }
    virtual void Deliver() { AddToList(); }

private:
    MailRecord m_record;
    // The folder the current message goes to, and the one a message goes to when
    // nothing sends it elsewhere (or where it is sent cannot be opened).
    std::shared_ptr<MailFolderList> m_list;
    std::shared_ptr<MailFolderList> m_home;
    BlkFile* m_file = nullptr;
    FragmentFolderSet* m_partialFolders = nullptr;
    int32_t m_kind;
    MailFilterRun* m_filters = nullptr;
    bool m_deleteFromServer = false;
    bool m_storeAsRead = false;
    uint32_t m_received = 0;
    uint32_t m_storedAsRead = 0;
    uint32_t m_discarded = 0;
    uint32_t m_streamId = 0;
    uint32_t m_bodyLines = 0;
    uint64_t m_messageBytes = 0;
    bool m_batchAppends = false;
    std::vector<std::shared_ptr<MailFolderList>> m_batched;  // the lists in an append batch
};

// One message of a digest, stored by a stream the digest's own stream creates.
class DigestTaskStream : public MailTaskStream {
public:
    DigestTaskStream(BodyTaskStreamBase* owner, std::shared_ptr<MailFolderList> list,
                     FragmentFolderSet* partialFolders, bool extractAttachments, bool saveAnyFileType, bool raw);

protected:
    void Deliver() override;

private:
    BodyTaskStreamBase* m_owner;
};

// Carries a finished digest message to the UI thread, which appends it.
class DigestMsgDoneTaskMsg : public TaskMsg {
public:
    explicit DigestMsgDoneTaskMsg(std::unique_ptr<DigestTaskStream> stream) : m_stream(std::move(stream)) {}
    void Execute(TaskMgr* mgr) override;

private:
    std::unique_ptr<DigestTaskStream> m_stream;
};

// A finished digest message is appended on the UI thread: at once there, otherwise
// through a posted DigestMsgDoneTaskMsg. The stream is deleted after the append.
void DigestDone(std::unique_ptr<DigestTaskStream> stream);
