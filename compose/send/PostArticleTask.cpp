#include "compose/send/PostArticleTask.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "sessions/NewHeadersBuffer.h"
#include "settings/Params.h"
#include "store/NewsPlan.h"
#include "tasks/TaskMgr.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace postarticle {

constexpr uint32_t kMsgTaskName = 12051;      // subject
constexpr uint32_t kMsgNoGroups = 12053;
constexpr uint32_t kMsgNoServerOne = 11988;   // groups
constexpr uint32_t kMsgNoServerAny = 13650;   // groups
constexpr uint32_t kMsgNoServerAll = 13651;   // groups
constexpr uint32_t kMsgNoSender = 12338;
constexpr uint32_t kMsgPosting = 10492;       // article subject
constexpr uint32_t kMsgPosted = 10502;        // article subject
constexpr uint32_t kMsgNoPosting = 12223;     // server
constexpr uint32_t kMsgRefused = 12224;       // server, groups, reply text
constexpr uint32_t kMsgOneArticle = 12054;    // count
constexpr uint32_t kMsgArticles = 12055;      // count
constexpr uint32_t kLogProgress = 11;
constexpr uint32_t kLogArticle = 139;
constexpr uint32_t kLogCount = 128;
constexpr uint32_t kLogEnd = 267;
constexpr size_t kReadBlock = 4096;

// NNTP's 44x replies to POST (440 posting not allowed, 441 posting failed) and its 5xx
// replies are permanent: the same article gets the same answer. Other 4xx replies
// (400 service ending, 403 a fault of the server) are temporary and retried.
bool IsPermanentRefusal(const StateMachineInput& input)
{
    return StateMachineInput::IsServerError(input) &&
           ((input.code >= 440 && input.code <= 449) || (input.code >= 500 && input.code <= 599));
}

} // namespace postarticle

// ---- PostArticleStateMachine ----------------------------------------------------------

const StateTableRow* PostArticleStateMachine::GetStateTable() const
{
    using M = PostArticleStateMachine;
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnWaitingForPostStart, "WaitingForPostStart"),
        StateRow(&M::OnSendingMsg, "SendingMsg"),
        StateRow(&M::OnWaitingForPostAck, "WaitingForPostAck"),
        StateRow(&M::OnCatchingUp, "CatchingUp"),
        StateRow(&M::OnFinishing, "Finishing"),
        StateEndRow(),
    };
    return table;
}

void PostArticleStateMachine::OnBegin(StateMachineInput*)
{
    switch (m_mode) {
    case CatchUp:
        ExecInNewThread(static_cast<Function>(&PostArticleStateMachine::Drain), CatchingUp);
        break;
    case PostNext:
        Log(postarticle::kLogProgress, FormatMsg(postarticle::kMsgPosting, m_task->GetArticleSubject().c_str()));
        SendCommand("POST", WaitingForPostStart);
        break;
    default:
        ExecInForeground(static_cast<Function>(&PostArticleStateMachine::HandBack), Finishing);
        break;
    }
}

void PostArticleStateMachine::OnWaitingForPostStart(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input) && input->code == 440) {
        // A server that does not let us post will not change its mind on a retry.
        Fail(true, false, FormatMsg(postarticle::kMsgNoPosting, GetServerName().c_str()));
        return;
    }
    if (postarticle::IsPermanentRefusal(*input)) {
        Fail(true, false,
             FormatMsg(postarticle::kMsgRefused, GetServerName().c_str(), m_task->GetNewsgroups().c_str(),
                       GetResponseText().c_str()));
        return;
    }
    if (!ExpectResponseClass(input, 340))
        return;
    const std::string& article = m_task->ReadArticle();
    SendData(article.data(), article.size(), SendingMsg);
}

void PostArticleStateMachine::OnSendingMsg(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    SendCommandWithTimeout(".", WaitingForPostAck, PRM_Timing_PostResponseTimeout);
}

void PostArticleStateMachine::OnWaitingForPostAck(StateMachineInput* input)
{
    if (postarticle::IsPermanentRefusal(*input)) {
        Fail(true, false,
             FormatMsg(postarticle::kMsgRefused, GetServerName().c_str(), m_task->GetNewsgroups().c_str(),
                       GetResponseText().c_str()));
        return;
    }
    if (!ExpectResponseClass(input, 240))
        return;
    Log(postarticle::kLogArticle, FormatMsg(postarticle::kMsgPosted, m_task->GetArticleSubject().c_str()));
    m_task->ArticlePosted();
    SetState(End);
}

void PostArticleStateMachine::OnCatchingUp(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    m_task->ArticleSkipped();
    SetState(End);
}

void PostArticleStateMachine::OnFinishing(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    m_task->Finish();
    SetState(End);
}

void PostArticleStateMachine::Drain() { m_task->DrainArticle(); }

void PostArticleStateMachine::HandBack() { m_task->OnPosted(); }

// ---- PostArticleTask ------------------------------------------------------------------

uint32_t ChoosePostServer(const std::vector<std::string>& groups, const std::string& newsgroups, const NewsPlan* plan,
                          bool mustCarryAll, std::string& error)
{
    std::set<uint32_t> listing;
    bool anyListed = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::set<uint32_t> carrying;
        GetServersOfGroup(groups[i], carrying);
        anyListed = anyListed || !carrying.empty();
        if (!mustCarryAll || i == 0) {
            listing.insert(carrying.begin(), carrying.end());
        } else {
            std::set<uint32_t> both;
            std::set_intersection(listing.begin(), listing.end(), carrying.begin(), carrying.end(),
                                  std::inserter(both, both.end()));
            listing.swap(both);
        }
    }
    // An empty listing lets every server of the plan post (the directory knows none of
    // the groups); groups the directory knows that no one server carries together
    // leave no candidate.
    std::vector<uint32_t> candidates;
    if (plan && !(mustCarryAll && anyListed && listing.empty()))
        plan->SelectPostServers(listing, candidates);
    if (!candidates.empty())
        return candidates.front();
    uint32_t id = groups.size() == 1 ? postarticle::kMsgNoServerOne
                  : mustCarryAll     ? postarticle::kMsgNoServerAll
                                     : postarticle::kMsgNoServerAny;
    error = FormatMsg(id, newsgroups.c_str());
    return 0;
}

namespace postarticle {

std::string SubjectOf(Message& message) { return message.GetFields().Get(MsgField::Subject); }

// A stored message is read once into a message of its own that the task keeps as it
// is: every pass formats the same text.
std::unique_ptr<Message> PristineCopy(Message& message)
{
    if (!message.IsStored())
        return nullptr;
    return std::make_unique<Message>(message, nullptr);
}

} // namespace postarticle

PostArticleTask::PostArticleTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool hasMailCopy,
                                 int priority)
    : SingleServerTask(TaskOrder{TK_POSTARTICLE, 0, list ? uint32_t(list->GetFolder()) : 0},
                       FormatMsg(postarticle::kMsgTaskName, postarticle::SubjectOf(*message).c_str()), 0, priority,
                       ServerKey()),
      m_hasMailCopy(hasMailCopy)
{
    m_view = MakeSendingRow(message.get(), list, row);
    if (std::unique_ptr<Message> copy = postarticle::PristineCopy(*message)) {
        m_stored = std::move(message);
        m_message = std::move(copy);
    } else {
        m_message = std::move(message);
    }
    m_subject = m_message->GetFields().Get(MsgField::Subject);
    m_propsFields = m_message->GetFields();
    m_props = std::make_unique<MessageProps>(m_propsFields, true, false);
}

PostArticleTask::~PostArticleTask()
{
    // The view goes first: it unmarks the row of the message it names.
    m_view.reset();
}

std::vector<std::string> PostArticleTask::SplitNewsgroups(const std::string& value)
{
    std::vector<std::string> groups;
    std::string word;
    for (char c : value + ",") {
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (!word.empty())
                groups.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return groups;
}

void PostArticleTask::OnQueued()
{
    m_newsgroups = Trim(m_message->GetFields().Get(MsgField::Newsgroups));
    std::string error;
    if (SplitNewsgroups(m_newsgroups).empty())
        error = Resources::GetString(postarticle::kMsgNoGroups);
    else
        m_server = ChoosePostServer(SplitNewsgroups(m_newsgroups), m_newsgroups,
                                    m_props->GetProps().newsPlan.FindPlan(),
                                    GetParamBool(PRM_Groups_PostMustCarryAll), error);
    if (error.empty() && m_message->GetFields().IsBlank(MsgField::From))
        error = Resources::GetString(postarticle::kMsgNoSender);
    if (error.empty()) {
        PrepareNext();
        return;
    }
    Fail(error);
}

void PostArticleTask::PrepareNext()
{
    if (m_finished)
        return;
    if (!m_formatter) {
        m_formatter = std::make_unique<MsgFormatter>(m_message.get());
        m_formatter->Begin(*m_props, false, false, m_pass);
        m_articlesTried = 0;
    }
    uint32_t size = 0;
    if (m_formatter->NextArticle(m_articleSubject, size)) {
        m_progress.SetTotal(size);
        SetProgress(0);
    } else {
        m_finished = true;
    }
}

ServerRequest PostArticleTask::GetServerRequest() const
{
    if (m_finished || m_articlesTried < m_articlesPosted)
        return ServerRequest{ServerKey(SK_BG, kBackgroundServer), IdPair()};
    if (m_server == 0)
        return ServerRequest{};
    return ServerRequest{ServerKey(SK_NNTP, int(m_server)), IdPair()};
}

std::shared_ptr<StateMachine> PostArticleTask::CreateStateMachine(TaskChannel*)
{
    int mode = m_finished                           ? PostArticleStateMachine::Finish
               : m_articlesTried >= m_articlesPosted ? PostArticleStateMachine::PostNext
                                                    : PostArticleStateMachine::CatchUp;
    return std::make_shared<PostArticleStateMachine>(this, mode);
}

int PostArticleTask::OnMachineDone(TaskChannel*, int status)
{
    if (status == 1) {
        // Given up: one more run on the background channel files the failure.
        m_finished = m_failed = true;
        SetResult(TR_FAILED);
        RequestChannelAgain();
        return status;
    }
    if (status == 2) {
        SetResult(TR_FAILED);
        SetDone();
        return status;
    }
    // The connection was lost: the message starts again from its first article, the
    // articles already posted are caught up on the background channel, and the
    // channel retries its connection on its own.
    m_formatter.reset();
    m_finished = false;
    PrepareNext();
    RequestChannelAgain();
    return 3;
}

void PostArticleTask::OnProgress(uint32_t bytes)
{
    if (m_progress.Advance(bytes) != 0)
        SetProgress(m_progress.GetPercent());
}

const std::string& PostArticleTask::ReadArticle()
{
    m_article.clear();
    char buffer[postarticle::kReadBlock];
    for (size_t n; m_formatter && (n = m_formatter->Read(buffer, sizeof buffer)) > 0;)
        m_article.append(buffer, n);
    return m_article;
}

void PostArticleTask::DrainArticle()
{
    ReadArticle();
    m_article.clear();
    m_article.shrink_to_fit();
}

void PostArticleTask::OnPosted()
{
    if (!m_view)
        return;
    int64_t time = m_pass.filled ? int64_t(m_pass.time) : 0;
    m_view->OnSent(m_failed ? 1 : 0, false, time, m_message.get(), m_message->GetFields(), *m_props);
}

void PostArticleTask::Finish()
{
    if (!m_failed) {
        uint32_t id = m_articlesPosted == 1 ? postarticle::kMsgOneArticle : postarticle::kMsgArticles;
        Log(postarticle::kLogCount, FormatMsg(id, m_articlesPosted));
        Log(postarticle::kLogEnd, FormatMsg(postarticle::kMsgPosted, m_subject.c_str()));
    }
    SetDone();
}

void PostArticleTask::ArticlePosted()
{
    ++m_articlesTried;
    ++m_articlesPosted;
    PrepareNext();
    RequestChannelAgain();
}

void PostArticleTask::ArticleSkipped()
{
    ++m_articlesTried;
    PrepareNext();
    RequestChannelAgain();
}
