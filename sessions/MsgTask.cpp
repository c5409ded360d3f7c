/*
 * Fetches one article by Message-ID, with a state machine that talks to a single server and a task
 * that outlives it and keeps the list of servers still to ask. The task is also the stream that
 * receives the data, so the machine hands it straight to the receive call. While the article
 * arrives, CreateWriter picks the folder and prepares the index record that OnStored later files.
 * A server without the article is dropped from the front of the list and another channel is
 * requested, until the list is empty.
 */
#include "sessions/MsgTask.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"

#include <set>

namespace msgtask {

constexpr uint32_t kMsgNoServer = 12375;   // no news server in the default plan
constexpr uint32_t kMsgTaskName = 12376;
constexpr uint32_t kMsgSearching = 12377;  // Message-ID
constexpr uint32_t kMsgAsking = 12378;     // Message-ID, server
constexpr uint32_t kMsgReceiving = 12379;  // Message-ID, server
constexpr uint32_t kMsgStored = 12380;     // Message-ID
constexpr uint32_t kMsgNotFound = 12381;   // Message-ID
constexpr uint32_t kMsgNotFoundBox = 11323;
constexpr uint32_t kLogProgress = 11;
constexpr uint32_t kLogEnd = 139;
constexpr long kNotFoundStyle = 0x804;  // OK, information

// Null until SetStoredArticleShower is called; OnStored then files the article without showing it.
StoredArticleShower g_shower = nullptr;

const char* const kGroupField = "X-Pelbo-Group";

void ShowNotFound(const std::string& messageId)
{
    MessageBoxMsg(nullptr, kNotFoundStyle, 0, kMsgNotFoundBox, messageId.c_str());
}

} // namespace msgtask

// ---- MsgStateMachine ------------------------------------------------------------------

const StateTableRow* MsgStateMachine::GetStateTable() const
{
    using M = MsgStateMachine;
    // The rows follow the order of the enum in the class, Begin to End, whose values SetState and
    // the send and receive calls use. A new state has to go at the same place in both.
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnWaitingForArticle, "WaitingForArticle"),
        StateRow(&M::OnReceivingArticle, "ReceivingArticle"),
        StateRow(&M::OnWritingArticle, "WritingArticle"),
        StateEndRow(),
    };
    return table;
}

void MsgStateMachine::OnBegin(StateMachineInput*)
{
    // The cap of 400 keeps the command at 408 characters at most (8 for "ARTICLE " and its blank),
    // within the 512 octets NNTP allows a command line.
    const std::string& messageId = m_task->LogAsking(GetServerName());
    SendCommandWithTimeout(Format("ARTICLE %.400s", messageId.c_str()), WaitingForArticle,
                           PRM_Timing_ResponseTimeout);
}

void MsgStateMachine::OnWaitingForArticle(StateMachineInput* input)
{
    // 430 is the NNTP reply for an unknown Message-ID. Both codes concern the article and not the
    // connection, so they lead to the next server instead of the general error handling below.
    if (StateMachineInput::IsServerError(*input) && (input->code == 423 || input->code == 430)) {
        m_task->OnNotFound();
        SetState(End);
        return;
    }
    if (!ExpectResponseClass(input, 220))
        return;
    ReceiveDataWithTimeout(m_task->PrepareReceive(GetServerName()), ReceivingArticle, PRM_Timing_ResponseTimeout);
}

void MsgStateMachine::OnReceivingArticle(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    // The machine waits in WritingArticle while the UI thread stores the article.
    ExecInForeground(static_cast<Function>(&MsgStateMachine::FinishArticle), WritingArticle);
}

void MsgStateMachine::FinishArticle() { m_task->Finish(); }

void MsgStateMachine::OnWritingArticle(StateMachineInput* input)
{
    // Only the end of the foreground call counts; leaving on another input would mark the task
    // done while the article is still being stored.
    if (input->kind != THREADDONE)
        return;
    m_task->OnArticleStored();
    SetState(End);
}

// ---- MsgTask -----------------------------------------------------------------------------

MsgTask::MsgTask(const std::string& messageId)
    : SingleServerTask(Order(), Resources::GetString(msgtask::kMsgTaskName), 1, 5, ServerKey()),
      BodyTaskStream(true, false, false, true, false), m_messageId(messageId)
{
}

MsgTask::~MsgTask() = default;

std::shared_ptr<StateMachine> MsgTask::CreateStateMachine(TaskChannel*)
{
    return std::make_shared<MsgStateMachine>(this);
}

void MsgTask::Complete(TaskChannel*) {}

void MsgTask::OnQueued()
{
    // No folder is known before the article's headers arrive, so the plan comes from the default
    // properties. A missing plan and a plan that yields no server both leave the list empty and
    // fail the task.
    GroupPropsBase props;
    props.AssignDefaults();
    m_servers.clear();
    if (const NewsPlan* plan = props.newsPlan.FindPlan())
        plan->SelectBodyServers(std::set<uint32_t>(), m_servers);
    if (m_servers.empty()) {
        Fail(Resources::GetString(msgtask::kMsgNoServer));
        return;
    }
    Log(msgtask::kLogProgress, FormatMsg(msgtask::kMsgSearching, m_messageId.c_str()));
}

ServerRequest MsgTask::GetServerRequest() const
{
    if (m_servers.empty())
        return ServerRequest{ServerKey(), IdPair()};
    // The front entry is the server to ask. With servers A and B the first request names A; once
    // OnNotFound has erased A, the same call names B.
    return ServerRequest{ServerKey(SK_NNTP, int(m_servers.front().uid)), IdPair()};
}

const std::string& MsgTask::LogAsking(const std::string& serverName)
{
    Log(msgtask::kLogProgress, FormatMsg(msgtask::kMsgAsking, m_messageId.c_str(), serverName.c_str()));
    return m_messageId;
}

BodyTaskStream* MsgTask::PrepareReceive(const std::string& serverName)
{
    Log(msgtask::kLogProgress, FormatMsg(msgtask::kMsgReceiving, m_messageId.c_str(), serverName.c_str()));
    // One stream object serves every attempt, so the state of an earlier receipt is cleared before
    // new data comes in.
    Reset();
    return this;
}

void MsgTask::OnNotFound()
{
    if (!m_servers.empty())
        m_servers.erase(m_servers.begin());
    // That was the last server. The message box must run on the UI thread, hence the posted
    // message, which holds its own copy of the Message-ID and does not depend on this task.
    if (m_servers.empty()) {
        (new MsgTaskFailedTaskMsg(m_messageId))->PostForeground();
        Log(msgtask::kLogEnd, FormatMsg(msgtask::kMsgNotFound, m_messageId.c_str()));
        SetDone();
        return;
    }
    // The next server is asked on a channel of its own.
    RequestChannelAgain();
}

void MsgTask::OnArticleStored()
{
    Log(msgtask::kLogEnd, FormatMsg(msgtask::kMsgStored, m_messageId.c_str()));
    SetDone();
}

StoreWriter* MsgTask::CreateWriter(const MsgFields& received, uint32_t& prefixLength)
{
    // The folder comes from the article's "Newsgroups" alone: its own idea of a
    // folder and where follow-ups go take no part.
    MsgFields fields = received;
    // Only the local copy of the fields loses these entries, before the folder is looked up.
    fields.RemoveByName(msgtask::kGroupField);
    fields.RemoveByName("Followup-To");
    std::string group;
    FolderId folder = FolderFromHeaders(fields, false, false, false, group);
    if (!folder)
        folder = GetFolderMgr()->GetSpecialFolder(SFR_Download);
    MailFolderOpener open = GetMailFolderOpener();
    m_list = open && folder ? open(folder) : nullptr;
    if (!m_list)
        throw XError(0, -1, Format("The folder for %.400s could not be opened.", m_messageId.c_str()));
    // The destination folder's own plan supplies the group name, not the default plan that chose
    // the servers. Without a plan the name is empty and OnHeaderDone adds no line.
    GroupPropsBase props = GetFolderOrDefaultProps(m_list->GetFolderId());
    const NewsPlan* plan = props.newsPlan.FindPlan();
    m_groupName = plan ? plan->groupName : std::string();
    m_present = m_list->HoldsMessageId(m_messageId);
    // A duplicate gets no writer, and m_present makes OnHeaderDone and OnStored return early, so
    // no second row is added.
    if (m_present)
        return nullptr;
    // m_record and m_file are filled here and must stay untouched until OnStored, which files the
    // record or frees the message from that data file.
    std::string prefix = m_list->PrepareMessage(fields, 0, nullptr, 0, false, false, m_record, m_file);
    if (!m_file)
        throw XError(0, -1, Format("The folder for %.400s could not be opened.", m_messageId.c_str()));
    return OpenWriter(m_file, prefix, prefixLength);
}

void MsgTask::OnHeaderDone()
{
    if (m_present || !GetWriter() || m_groupName.empty())
        return;
    // The stored text gains a line with the folder's group name, which the server did not send.
    EmitBodyText(MsgField::FormatLine(MsgField::FindId(msgtask::kGroupField), m_groupName));
}

void MsgTask::OnStored(uint32_t streamId, uint32_t bodyLines)
{
    if (m_present || !m_list)
        return;
    try {
        m_list->AddMessage(-1, streamId, m_record, bodyLines);
    } catch (...) {
        // No row names the message: it is freed rather than left without one.
        if (m_file)
            FreeStoredMessage(m_file, streamId);
        throw;
    }
    // Called after AddMessage has succeeded, so the row already exists when the article is looked
    // up by folder and Message-ID.
    if (msgtask::g_shower)
        msgtask::g_shower(m_list->GetFolderId(), m_messageId);
}

// Answers false until CreateWriter has opened a folder.
bool MsgTask::GetFolderSettings(BodyFolderSettings& settings) { return m_list && m_list->GetFolderSettings(settings); }

void MsgTaskFailedTaskMsg::Execute(TaskMgr*) { msgtask::ShowNotFound(m_messageId); }

bool IsValidMessageIdForRetrieval(const std::string& messageId)
{
    // The shortest ID that passes is "<a>"; "<>" has only two characters.
    if (messageId.size() < 3 || messageId.front() != '<' || messageId.back() != '>')
        return false;
    // Checks what lies between the outer brackets: for "<a b>" the indexes 1 to 3, refused at the
    // blank at 2. A line break inside the ID would end the ARTICLE command early.
    for (size_t i = 1; i + 1 < messageId.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(messageId[i]);
        if (c == '<' || c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
            c == '\0')
            return false;
    }
    return true;
}

void StartMsgTask(const std::string& messageId)
{
    if (!IsValidMessageIdForRetrieval(messageId)) {
        msgtask::ShowNotFound(messageId);
        return;
    }
    QueueTask(new MsgTask(messageId));
}

StoredArticleShower SetStoredArticleShower(StoredArticleShower shower)
{
    // After the swap the parameter holds the previous function, so a caller can restore it by
    // passing the result back.
    std::swap(shower, msgtask::g_shower);
    return shower;
}
