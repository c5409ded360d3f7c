/*
 * Posts one message to a news server, one part per run of the state machine. When queued, the task
 * splits the group list, picks a server and prepares the first part; a message without groups, a
 * server or a sender fails there. Each run then either posts a part (POST, the text, a closing
 * "."), drains a part accepted before a lost connection, or hands back the outcome. The part
 * counters kept by the base task decide both the channel and the machine's mode, so the two
 * choices have to agree.
 */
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
    // Begin leads into one of three paths: the two post waits with SendingMsg between them,
    // CatchingUp, or Finishing. Each path closes with End, and the next part gets a new machine.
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
    // Draining formats a whole part, so it runs on a worker thread; handing back touches the
    // out-box row, so it runs in the foreground. Both report completion as THREADDONE to the state
    // named here.
    switch (m_mode) {
    case CatchUp:
        ExecInNewThread(static_cast<Function>(&PostArticleStateMachine::Drain), CatchingUp);
        break;
    case PostNext:
        Log(postarticle::kLogProgress, FormatMsg(postarticle::kMsgPosting, m_task->GetPartSubject().c_str()));
        SendCommand("POST", WaitingForPostStart);
        break;
    default:
        ExecInForeground(static_cast<Function>(&PostArticleStateMachine::HandBack), Finishing);
        break;
    }
}

void PostArticleStateMachine::OnWaitingForPostStart(StateMachineInput* input)
{
    // Tested before the general refusal, which also covers 440 and would show the text about the
    // groups instead.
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
    // 340 is the server's go-ahead for the article. A temporary error such as 400 gets this far
    // and is left to ExpectResponseClass.
    if (!ExpectResponseClass(input, 340))
        return;
    // The text stays in the task's m_part until the part is accepted, so it outlives this call.
    const std::string& article = m_task->ReadPart();
    SendData(article.data(), article.size(), SendingMsg);
}

void PostArticleStateMachine::OnSendingMsg(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    // ReadPart leaves out the line with the single dot that ends an article, so it is sent here.
    // The reply has a timeout setting of its own.
    SendCommandWithTimeout(".", WaitingForPostAck, PRM_Timing_PostResponseTimeout);
}

void PostArticleStateMachine::OnWaitingForPostAck(StateMachineInput* input)
{
    // Here 440 has no text of its own and is reported like the other refusals.
    if (postarticle::IsPermanentRefusal(*input)) {
        Fail(true, false,
             FormatMsg(postarticle::kMsgRefused, GetServerName().c_str(), m_task->GetNewsgroups().c_str(),
                       GetResponseText().c_str()));
        return;
    }
    if (!ExpectResponseClass(input, 240))
        return;
    // Logged before OnPartAccepted, which prepares the next part and so overwrites the part
    // subject.
    Log(postarticle::kLogArticle, FormatMsg(postarticle::kMsgPosted, m_task->GetPartSubject().c_str()));
    m_task->OnPartAccepted();
    SetState(End);
}

void PostArticleStateMachine::OnCatchingUp(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    // Runs only after the worker has ended, because OnPartSkipped moves on the same formatter that
    // Drain was reading.
    m_task->OnPartSkipped();
    SetState(End);
}

void PostArticleStateMachine::OnFinishing(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    m_task->Report();
    SetState(End);
}

void PostArticleStateMachine::Drain() { m_task->DrainPart(); }

void PostArticleStateMachine::HandBack() { m_task->HandBack(); }

// ---- PostArticleTask ------------------------------------------------------------------

uint32_t ChoosePostServer(const std::vector<std::string>& groups, const std::string& newsgroups, const NewsPlan* plan,
                          bool mustCarryAll, std::string& error)
{
    // Builds the set of servers known to carry the groups: their union, or with mustCarryAll their
    // intersection. If a is on servers 1 and 2 and b on 2 and 3, the union is 1, 2, 3 and the
    // intersection is 2.
    std::set<uint32_t> listing;
    bool anyListed = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::set<uint32_t> carrying;
        GetServersOfGroup(groups[i], carrying);
        anyListed = anyListed || !carrying.empty();
        // The first group fills the set in both modes; intersecting it with the still empty
        // listing would leave nothing.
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
    // With mustCarryAll, a on server 1 and b on none, listing is empty but anyListed is true, so
    // the plan is not asked. Without a plan there is no candidate either.
    if (plan && !(mustCarryAll && anyListed && listing.empty()))
        plan->SelectPostServers(listing, candidates);
    if (!candidates.empty())
        return candidates.front();
    // A single group gets its own text whatever mustCarryAll says. error is written only on this
    // path, together with the result 0.
    uint32_t id = groups.size() == 1 ? postarticle::kMsgNoServerOne
                  : mustCarryAll     ? postarticle::kMsgNoServerAll
                                     : postarticle::kMsgNoServerAny;
    error = FormatMsg(id, newsgroups.c_str());
    return 0;
}

PostArticleTask::PostArticleTask(std::unique_ptr<Message> message, ArticleList* list, int32_t row, bool hasMailCopy,
                                 int priority)
    : OutboxTask(TaskOrder{TK_POSTARTICLE, 0, list ? uint32_t(list->GetFolder()) : 0}, postarticle::kMsgTaskName,
                 priority, std::move(message), list, row, false,
                 {postarticle::kMsgOneArticle, postarticle::kMsgArticles, postarticle::kMsgPosted}),
      m_hasMailCopy(hasMailCopy)
{
}

std::vector<std::string> PostArticleTask::SplitNewsgroups(const std::string& value)
{
    std::vector<std::string> groups;
    std::string word;
    // The added comma closes the last word. "a.b, c.d" gives two groups, as the empty word between
    // comma and space is dropped; a value of separators alone gives none. Repeated names are kept.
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
    // The checks run in order and the first error stands: groups, then server, then sender.
    // Formatting starts only when all three pass.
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

ServerRequest PostArticleTask::GetServerRequest() const
{
    // Asked first, so catching up and the final hand-back do not take up a connection to the news
    // server.
    if (WantsBackground())
        return ServerRequest{ServerKey(SK_BG, kBackgroundServer), IdPair()};
    if (m_server == 0)
        return ServerRequest{};
    return ServerRequest{ServerKey(SK_NNTP, int(m_server)), IdPair()};
}

std::shared_ptr<StateMachine> PostArticleTask::CreateStateMachine(TaskChannel*)
{
    // Finish is tested first, since after the last part passed equals accepted and would select
    // PostNext with nothing left to post. While parts remain, passed 1 of accepted 2 gives
    // CatchUp, and 2 of 2 gives PostNext.
    int mode = IsFinished()                           ? PostArticleStateMachine::Finish
               : GetPartsPassed() >= GetPartsAccepted() ? PostArticleStateMachine::PostNext
                                                        : PostArticleStateMachine::CatchUp;
    return std::make_shared<PostArticleStateMachine>(this, mode);
}
