#include "articles/bodies/BodyMachines.h"

#include "articles/bodies/ArticleBodyTaskStream.h"
#include "articles/bodies/BodyTask.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "tasks/ChannelScheduler.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/net/ServerProps.h"

#include <cinttypes>

namespace bodymachines {

constexpr uint32_t kLogTrace = 4;
constexpr uint32_t kLogStatus = 11;
constexpr uint32_t kMsgNoSuchGroup = 10499;    // server name, group name
constexpr uint32_t kMsgRetrievalEnded = 13876;  // a section's loss ends the retrieval
constexpr uint32_t kMsgStrayReply = 11838;      // host name, the line: a reply out of step

// An article read only to be thrown away: the replies to commands sent ahead may
// follow its end in the same read, and are left to the socket.
class DumpedArticleStream : public TaskStream {
public:
    DumpedArticleStream() { KeepTail(true); }
};

} // namespace bodymachines

// ---- BodyStateMachine ---------------------------------------------------------------------

BodyStateMachine::BodyStateMachine(BodySubTask* owner, uint32_t bodyNumber, int32_t section, int32_t sectionCount)
    : m_section(section), m_sectionCount(sectionCount), m_owner(owner), m_bodyNumber(bodyNumber)
{
}

BodyStateMachine::~BodyStateMachine() = default;

const StateTableRow* BodyStateMachine::GetStateTable() const
{
    using M = BodyStateMachine;
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnWaitingForGroup, "WaitingForGroup"),
        StateRow(&M::OnWaitingForArticle, "WaitingForArticle"),
        StateRow(&M::OnReceivingArticle, "ReceivingArticle"),
        StateRow(&M::OnDumpingArticle, "DumpingArticle"),
        StateRow(&M::OnParsing, "Parsing"),
        StateRow(&M::OnWaitingForUpdateDone, "WaitingForUpdateDone"),
        StateRow(&M::OnFinishing, "Finishing"),
        StateRow(&M::OnSendingAhead, "SendingAhead"),
        StateEndRow(),
    };
    return table;
}

void BodyStateMachine::Trace(const char* format)
{
    TaskMgr* mgr = GetTaskMgr();
    if (!mgr || !mgr->IsLogging(true))
        return;
    Log(bodymachines::kLogTrace, Format(format, (unsigned long)m_bodyNumber, int(m_section + 1), int(m_sectionCount)));
}

int BodyStateMachine::GetServerNumber()
{
    TaskChannel* channel = GetChannel();
    return channel ? channel->GetKey().server.number : 0;
}

std::string BodyStateMachine::ReplyMessageId(const std::string& line)
{
    static const char* const kBlanks = " \t\r\n";
    // Tokens are separated by runs of blanks; the third is the Message-ID.
    size_t at = 0;
    for (int token = 0; token < 2; ++token) {
        at = line.find_first_not_of(kBlanks, at);
        if (at == std::string::npos)
            return std::string();
        at = line.find_first_of(kBlanks, at);
        if (at == std::string::npos)
            return std::string();
    }
    at = line.find_first_not_of(kBlanks, at);
    if (at == std::string::npos)
        return std::string();
    size_t end = line.find_first_of(std::string(kBlanks) + ">", at);
    std::string id = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!id.empty() && id.front() == '<')
        id += '>';
    return id;
}

void BodyStateMachine::OnBegin(StateMachineInput*) { Begin(); }

void BodyStateMachine::BeginGetBody()
{
    Trace(kBeginGet);
    int located = m_owner->LocateSection(m_section, GetServerNumber(), m_messageId, m_group, m_articleNumber);
    if (located == RetrieveBodiesList::LA_Unavailable) {
        // Nothing may be sent for this section: it is not to be had from this server.
        if (!HandleMissing())
            SetState(End);
        return;
    }
    auto* props = dynamic_cast<NntpServerProps*>(GetServerProps());
    if (located == RetrieveBodiesList::LA_ByMessageId || (props && props->getBodiesByMsgId)) {
        SendArticleById();
        return;
    }
    if (HoldsLineBreak(m_group)) {
        // A group name that would end the command early is not this server's group.
        if (!HandleMissing())
            SetState(End);
        return;
    }
    if (SelectGroup(m_group, WaitingForGroup))
        SendArticleByNumber();
}

void BodyStateMachine::SendArticleByNumber()
{
    m_byNumber = true;
    m_groupSelected = true;
    SendCommand(Format("ARTICLE %" PRIu64, m_articleNumber), WaitingForArticle);
}

void BodyStateMachine::SendArticleById()
{
    m_byNumber = false;
    SendCommand(Format("ARTICLE %.400s", m_messageId.c_str()), WaitingForArticle);
}

bool BodyStateMachine::HandleMissing()
{
    if (!m_owner->OnSectionMissing(m_section, GetServerNumber()))
        return false;
    Fail(true, false, Resources::GetString(bodymachines::kMsgRetrievalEnded));
    return true;
}

void BodyStateMachine::OnWaitingForGroup(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input) && input->code == 411) {
        Log(bodymachines::kLogStatus,
            FormatMsg(bodymachines::kMsgNoSuchGroup, GetServerName().c_str(), m_group.c_str()));
        if (!HandleMissing())
            SetState(End);
        return;
    }
    if (!ExpectResponseClass(input, 210))
        return;
    CommitGroup();
    SendArticleByNumber();
}

void BodyStateMachine::OnWaitingForArticle(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        if (input->code == 423 || input->code == 430) {
            // The replies to the commands sent ahead follow on the connection.
            if (!HandleMissing() && !TakeAhead())
                SetState(End);
        } else {
            FailOnInput(input);
        }
        return;
    }
    if (!ExpectResponseClass(input, 220))
        return;
    const std::string named = ReplyMessageId(GetChannel()->GetLastLine());
    if (m_sentAhead && !m_byNumber && !named.empty() && named != m_messageId) {
        // A reply naming another article than the one asked for is not this
        // command's: the replies on the connection are out of step, and none after
        // it can be trusted. The connection starts again; nothing is stored.
        Fail(false, false,
             FormatMsg(bodymachines::kMsgStrayReply, GetHostName().c_str(), GetChannel()->GetLastLine().c_str()));
        return;
    }
    if (m_byNumber) {
        // Article numbers can be reassigned: an article that turns out to be another
        // one is read and thrown away, and the wanted one asked for by its id.
        if (!named.empty() && named != m_messageId) {
            if (!m_dump)
                m_dump = std::make_unique<bodymachines::DumpedArticleStream>();
            m_dump->Reset();
            ReceiveData(m_dump.get(), DumpingArticle);
            return;
        }
    }
    if (SendAhead())
        return;
    ReceiveData(GetArticleStream(), ReceivingArticle);
}

bool BodyStateMachine::SendAhead()
{
    // With a connection of the server still to be made or free, the section goes
    // there rather than behind this one.
    if (m_sectionCount <= 1 || m_ahead.size() >= kSectionsAhead || !GetChannel() ||
        !GetChannel()->GetServer()->AllChannelsBusy())
        return false;
    auto* props = dynamic_cast<NntpServerProps*>(GetServerProps());
    Ahead ahead;
    int located = 0;
    // By number only in the group this connection has selected for the task.
    ahead.section = m_owner->TakeSectionAhead(GetServerNumber(), props && props->getBodiesByMsgId,
                                              m_groupSelected ? m_group : std::string(), ahead.messageId,
                                              ahead.articleNumber, located);
    if (ahead.section < 0)
        return false;
    ahead.byNumber = located == RetrieveBodiesList::LA_ByNumber;
    m_ahead.push_back(ahead);
    if (ahead.byNumber)
        SendCommandAhead(Format("ARTICLE %" PRIu64, ahead.articleNumber), SendingAhead);
    else
        SendCommandAhead(Format("ARTICLE %.400s", ahead.messageId.c_str()), SendingAhead);
    return true;
}

void BodyStateMachine::OnSendingAhead(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    if (m_askedAgain) {
        m_askedAgain = false;
        TakeAhead();
        return;
    }
    // The next command goes out behind it while there is room ahead.
    if (SendAhead())
        return;
    ReceiveData(GetArticleStream(), ReceivingArticle);
}

bool BodyStateMachine::TakeAhead()
{
    if (m_ahead.empty())
        return false;
    Ahead& next = m_ahead.front();
    m_section = next.section;
    m_messageId = std::move(next.messageId);
    m_articleNumber = next.articleNumber;
    m_byNumber = next.byNumber;
    m_ahead.pop_front();
    m_sentAhead = true;
    GetChannel()->SetRequestPair(IdPair{int32_t(m_bodyNumber), m_section});
    OnSectionAdvanced();
    // The section just received wants its parse step; the scheduler needs a pass.
    m_owner->GetOwner()->Notify();
    Trace(kBeginGet);
    AwaitReply(WaitingForArticle);
    return true;
}

void BodyStateMachine::ReleaseAhead()
{
    for (const Ahead& ahead : m_ahead)
        m_owner->ReturnSectionAhead(ahead.section, GetServerNumber());
    m_ahead.clear();
}

void BodyStateMachine::OnReceivingArticle(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    Trace(kEndGet);
    if (FeedsWhileReceiving()) {
        // The section went to the parse thread as it arrived. The connection is free
        // at once for the next fetch: a parse step ends the section once the thread
        // has fed the rest of it. Waiting for that here kept the server idle for the
        // decoder's lag behind every section.
        FlushReceived();
        m_owner->SetLiveEnding();
        if (!TakeAhead())
            SetState(End);
        return;
    }
    uint32_t block = GetSectionId();
    m_owner->OnSectionReceived(m_section, block);
    if (!TakeAhead())
        SetState(End);
}

void BodyStateMachine::OnDumpingArticle(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    if (m_ahead.empty()) {
        SendArticleById();
        return;
    }
    // The replies to the commands sent ahead come first: the section is asked for
    // again behind them, and the connection goes on with the next one meanwhile.
    Ahead again;
    again.section = m_section;
    again.messageId = m_messageId;
    m_ahead.push_back(again);
    m_askedAgain = true;
    SendCommandAhead(Format("ARTICLE %.400s", m_messageId.c_str()), SendingAhead);
}

void BodyStateMachine::BeginParseBody()
{
    Trace(kBeginParse);
    // A section fed while it arrived is on its way through the parse thread already:
    // the step only waits until it is through and skips the next section's header.
    if (m_owner->IsLiveSection(m_section))
        ExecInThread(m_owner->GetParseThread(), static_cast<Function>(&BodyStateMachine::RunLiveEnd), Parsing);
    else
        ExecInThread(m_owner->GetParseThread(), static_cast<Function>(&BodyStateMachine::RunParse), Parsing);
}

void BodyStateMachine::RunParse() { m_owner->RunParse(); }

void BodyStateMachine::RunLiveEnd() { m_owner->RunLiveEnd(); }

void BodyStateMachine::OnParsing(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    Trace(kEndParse);
    m_owner->OnSectionParsed();
    SetState(End);
}

void BodyStateMachine::BeginFinishBody()
{
    TaskMgr* mgr = GetTaskMgr();
    if (mgr && mgr->IsLogging(true))
        Log(bodymachines::kLogTrace, Format(kBeginFinish, (unsigned long)m_bodyNumber));
    if (m_owner->IsUpdateRunning()) {
        // The list must not change under the header merge; the idle checks look again.
        m_waitingForUpdate = true;
        SetState(WaitingForUpdateDone);
        StartIdleChecks();
        return;
    }
    ExecInForeground(static_cast<Function>(&BodyStateMachine::RunFinish), Finishing);
}

void BodyStateMachine::CheckIdle()
{
    if (!m_waitingForUpdate || m_owner->IsUpdateRunning())
        return;
    m_waitingForUpdate = false;
    StopIdleChecks();
    GotoState(WaitingForUpdateDone);
}

void BodyStateMachine::OnWaitingForUpdateDone(StateMachineInput* input)
{
    if (input->kind != KICK)
        return;
    ExecInForeground(static_cast<Function>(&BodyStateMachine::RunFinish), Finishing);
}

void BodyStateMachine::RunFinish() { m_owner->RunFinish(); }

void BodyStateMachine::OnFinishing(StateMachineInput* input)
{
    if (input->kind != THREADDONE)
        return;
    m_owner->OnFinished();
    SetState(End);
}

// ---- the fetching machines -------------------------------------------------------------------

SingleSectionMachine::SingleSectionMachine(BodySubTask* owner, uint32_t bodyNumber, int32_t section,
                                           int32_t sectionCount, TaskStream* stream)
    : GetBodyStateMachine(owner, bodyNumber, section, sectionCount), m_stream(stream)
{
}

TaskStream* SingleSectionMachine::GetArticleStream() { return m_stream; }

MultiSectionMachine::MultiSectionMachine(BodySubTask* owner, uint32_t bodyNumber, int32_t section,
                                         int32_t sectionCount, bool live)
    : GetBodyStateMachine(owner, bodyNumber, section, sectionCount), m_live(live)
{
}

// A section stream never committed frees its blocks in the temporary file.
MultiSectionMachine::~MultiSectionMachine() = default;

TaskStream* MultiSectionMachine::GetArticleStream()
{
    if (m_live) {
        m_liveStream = std::make_unique<LiveSectionStream>(m_owner);
        return m_liveStream.get();
    }
    m_stream.reset();
    m_heldStream.reset();
    if (m_owner->MayHoldSection()) {
        m_heldStream = std::make_unique<HeldSectionStream>(m_owner);
        return m_heldStream.get();
    }
    m_stream.reset(m_owner->OpenSectionStream());
    return m_stream.get();
}

uint32_t MultiSectionMachine::GetSectionId()
{
    if (m_heldStream)
        return m_owner->HoldSection(m_section, std::move(m_heldStream->GetText()));
    if (!m_stream)
        return 0;
    // The temporary file lives only as long as the task: the section is committed
    // for the parse step to read, without a sync the network would wait for.
    StoreWriter& writer = m_stream->GetWriter();
    writer.Commit();
    return writer.GetFirstBlock();
}

void MultiSectionMachine::OnSectionAdvanced() { m_live = m_owner->TakeLiveSection(m_section); }

void MultiSectionMachine::FlushReceived()
{
    if (m_liveStream)
        m_liveStream->Flush();
}
