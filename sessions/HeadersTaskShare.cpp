// The overview chunks over two connections of the server: the second connection's
// machine, the reply it holds for its turn, and the order in which the chunks of
// both reach the new-headers buffer.
#include "sessions/HeadersTask.h"
#include "sessions/HeadersTaskIds.h"

#include "base/Format.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

using namespace headerstask;

// ---- HeadersChunkCollector -------------------------------------------------------------

HeadersChunkCollector::HeadersChunkCollector() : TaskStream(false)
{
    ReceiveInOwnRoom(HeadersTaskStream::kRoomSize);
    // The bytes behind the reply belong to the reply of the command sent ahead.
    KeepTail(true);
}

void HeadersChunkCollector::Begin(uint64_t low, uint64_t high, size_t expected)
{
    Reset();
    m_data.clear();
    // Room for a reply a quarter longer than the lines so far let expect: outgrowing it
    // would copy the reply into twice the room, both resident at once. Room never
    // written costs nothing: a block this large gets pages of its own.
    m_data.reserve(std::min(expected + expected / 4, kMostHeld));
    m_lineStart = 0;
    m_low = low;
    m_high = high;
    m_outOfStep = false;
}

void HeadersChunkCollector::OnLine(const char* text, bool complete, bool, char)
{
    if (m_outOfStep)
        return;
    m_data.append(text, GetLineLength());
    if (!complete)
        return;
    // The number leads the line: one above the chunk belongs to another command.
    const uint64_t number = HeadersTaskStream::LeadingNumber(m_data.c_str() + m_lineStart);
    if (number > m_high || m_data.size() > kMostHeld) {
        m_outOfStep = true;
        m_data.clear();
        return;
    }
    m_data.push_back('\0');
    m_lineStart = m_data.size();
}

bool HeadersChunkCollector::IsEndLine(const char* text, bool complete, bool continued)
{
    return complete && !continued && HeadersTaskStream::IsOverviewEndLine(text);
}

// ---- HeadersHelperMachine ---------------------------------------------------------------

const StateTableRow* HeadersHelperMachine::GetStateTable() const
{
    using M = HeadersHelperMachine;
    static const StateTableRow table[] = {
        StateRow(&M::OnBegin, "Begin"),
        StateRow(&M::OnWaitingForGroup, "WaitingForGroup"),
        StateRow(&M::OnWaitingForXOver, "WaitingForXOver"),
        StateRow(&M::OnSendingAhead, "SendingAhead"),
        StateRow(&M::OnReceivingXOver, "ReceivingXOver"),
        StateRow(&M::OnWaitingForRoom, "WaitingForRoom"),
        StateEndRow(),
    };
    return table;
}

void HeadersHelperMachine::OnBegin(StateMachineInput*)
{
    if (!m_task->IsCurrentHelper(this)) {
        Stop(false);
        return;
    }
    SelectGroup(m_task->GetGroupName(), WaitingForGroup, true);
}

void HeadersHelperMachine::OnWaitingForGroup(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input)) {
        m_task->HelperGone(this);
        Stop(false);
        return;
    }
    if (!ExpectResponseClass(input, 210))
        return;
    CommitGroup();
    TakeNext();
}

std::string HeadersHelperMachine::XoverCommand(const Chunk& chunk)
{
    char text[96];
    std::snprintf(text, sizeof text, "XOVER %" PRIu64 "-%" PRIu64, chunk.low, chunk.high);
    return text;
}

void HeadersHelperMachine::TakeNext()
{
    Chunk chunk{0, 0};
    if (!m_task->TakeHelperChunk(this, chunk.low, chunk.high)) {
        m_task->HelperGone(this);
        Stop(false);
        return;
    }
    m_inFlight.push_back(chunk);
    SendCommand(XoverCommand(chunk), WaitingForXOver);
}

void HeadersHelperMachine::OnWaitingForXOver(StateMachineInput* input)
{
    if (StateMachineInput::IsServerError(*input) && input->code == 423) {
        // No article in the chunk: an empty reply.
        m_task->HelperChunkDone(this, std::string());
        m_inFlight.pop_front();
        GoOn();
        return;
    }
    if (StateMachineInput::IsServerError(*input)) {
        // The main connection learns of a refused XOVER by itself; the chunks of this
        // one go back to it.
        m_task->HelperGone(this);
        Stop(m_inFlight.size() > 1);
        return;
    }
    if (!ExpectResponseRange(input, 210, 229))
        return;
    if (!m_task->IsCurrentHelper(this)) {
        Stop(true);
        return;
    }
    // The next chunk's command goes out now, so that the server builds its reply while
    // this one is read (or waits for its turn).
    Chunk ahead{0, 0};
    if (m_inFlight.size() < HeadersTask::kCommandsOut && !m_task->SendsOneCommandAtATime() &&
        m_task->TakeHelperChunk(this, ahead.low, ahead.high)) {
        m_inFlight.push_back(ahead);
        SendCommandAhead(XoverCommand(ahead), SendingAhead);
        return;
    }
    ReceiveWhenRoom();
}

void HeadersHelperMachine::OnSendingAhead(StateMachineInput* input)
{
    if (input->kind != OPDONE) {
        FailOnInput(input);
        return;
    }
    ReceiveWhenRoom();
}

void HeadersHelperMachine::ReceiveWhenRoom()
{
    if (!m_task->IsCurrentHelper(this))
        Stop(true);
    else if (m_task->HelperHasRoom())
        Receive();
    else
        SetState(WaitingForRoom);
}

void HeadersHelperMachine::Receive()
{
    const Chunk& chunk = m_inFlight.front();
    m_collector.Begin(chunk.low, chunk.high, m_task->ExpectedBytes(chunk.low, chunk.high));
    ReceiveData(&m_collector, ReceivingXOver);
}

void HeadersHelperMachine::OnReceivingXOver(StateMachineInput* input)
{
    if (!IsOpDone(input))
        return;
    if (m_collector.IsOutOfStep()) {
        // Its chunks go back to the main connection; this one closes. (A main
        // connection answered out of turn too ends, and its retry asks one command at
        // a time on every connection.)
        Fail(false, false, FormatMsg(kMsgOutOfTurn, GetHostName().c_str()));
        return;
    }
    m_task->HelperChunkDone(this, m_collector.Take());
    m_inFlight.pop_front();
    GoOn();
}

void HeadersHelperMachine::GoOn()
{
    if (m_inFlight.empty()) {
        TakeNext();
        return;
    }
    // The reply of the command sent ahead.
    if (!m_task->IsCurrentHelper(this)) {
        Stop(true);
        return;
    }
    AwaitReply(WaitingForXOver);
}

void HeadersHelperMachine::OnWaitingForRoom(StateMachineInput* input)
{
    if (input->kind != KICK) {
        FailOnInput(input);
        return;
    }
    if (!m_task->IsCurrentHelper(this))
        Stop(true);
    else if (m_task->HelperHasRoom())
        Receive();
}

void HeadersHelperMachine::Resume()
{
    if (GetState() == WaitingForRoom)
        GotoState(WaitingForRoom);
}

void HeadersHelperMachine::Stop(bool replyUnread)
{
    if (replyUnread) {
        // The next task must not read this reply as its own.
        Fail(true, true, FormatMsg(kMsgOutOfTurn, GetHostName().c_str()));
        return;
    }
    SetState(End);
}

// ---- HeadersTask: the chunks in order -----------------------------------------------------

void HeadersTask::Schedule()
{
    SingleServerTask::Schedule();
    if (!m_helperWanted || m_passKind != kServerPass || !m_helper.expired() || m_servers.empty())
        return;
    ServerRequest request{ServerKey(SK_NNTP, int(m_servers.front())), IdPair{kHelperRequest, 0}};
    TaskChannel* channel = nullptr;
    int result = RequestChannel(request, &channel);
    if (result == 0) {
        m_helperWanted = false;
        channel->StartTask(request.pair, this);
    } else if (result != 1 && result != 3) {
        m_helperWanted = false;
    }
}

bool HeadersTask::IsCurrentHelper(const HeadersHelperMachine* helper) const
{
    return m_passKind == kServerPass && m_helper.lock().get() == helper &&
           m_mode == HeadersTaskStream::kOverview;
}

bool HeadersTask::TakeHelperChunk(const HeadersHelperMachine* helper, uint64_t& low, uint64_t& high)
{
    if (!IsCurrentHelper(helper))
        return false;
    if (!m_sharing) {
        // The main connection's chunks asked for so far come first.
        m_sharing = true;
        m_order.clear();
        for (const ChunkRange& range : m_inFlight)
            m_order.push_back({range.low, range.high, kOwnerMain, false, std::string()});
    }
    // The helper keeps to the current wanted range: the buffer moves on to the next
    // range only when every chunk of this one is in.
    if (m_hasPrepared || !m_rangeDone) {
        if (!PrepareChunk())
            return false;
    } else {
        return false;
    }
    m_hasPrepared = false;
    low = m_prepared.low;
    high = m_prepared.high;
    m_order.push_back({low, high, kOwnerHelper, false, std::string()});
    ++m_helperChunks;
    return true;
}

bool HeadersTask::HelperHasRoom() const
{
    for (const SharedChunk& chunk : m_order)
        if (chunk.owner == kOwnerHelper && chunk.complete)
            return false;
    return true;
}

size_t HeadersTask::ExpectedBytes(uint64_t low, uint64_t high) const
{
    uint64_t perLine = m_replyLines == 0 ? 512 : m_replyBytes / m_replyLines + 1;
    uint64_t lines = high - low + 1;
    return size_t(std::min<uint64_t>(HeadersChunkCollector::kMostHeld, lines * perLine));
}

void HeadersTask::HelperChunkDone(const HeadersHelperMachine* helper, std::string data)
{
    if (!IsCurrentHelper(helper))
        return;
    for (SharedChunk& chunk : m_order) {
        if (chunk.owner == kOwnerHelper && !chunk.complete) {
            chunk.complete = true;
            chunk.data = std::move(data);
            break;
        }
    }
    FlushHelperChunks();
}

void HeadersTask::FlushHelperChunks()
{
    bool flushed = false;
    while (!m_order.empty() && m_order.front().owner == kOwnerHelper && m_order.front().complete) {
        SharedChunk& chunk = m_order.front();
        m_stream->FeedHeld(chunk.data, chunk.low, chunk.high);
        m_replyLines += m_stream->GetLineCount();
        m_replyBytes += m_stream->GetPhaseBytes();
        m_stream->CountPhaseLines();
        CountChunk(chunk.low, chunk.high);
        m_order.pop_front();
        flushed = true;
    }
    if (flushed)
        ResumeHelper();
    ResumeMain();
}

void HeadersTask::HelperGone(const HeadersHelperMachine* helper)
{
    if (m_helper.lock().get() != helper)
        return;
    m_helper.reset();
    m_helperWanted = false;
    // Its chunks not yet handed on are asked for again on the main connection; a whole
    // reply held for its turn is still good.
    for (SharedChunk& chunk : m_order)
        if (chunk.owner == kOwnerHelper && !chunk.complete)
            chunk.owner = kOwnerNone;
    ResumeMain();
}

void HeadersTask::StopSharing()
{
    m_helperWanted = false;
    m_sharing = false;
    m_order.clear();
    if (auto helper = m_helper.lock()) {
        m_helper.reset();
        helper->Resume();
    }
}

void HeadersTask::ResumeMain()
{
    if (auto main = m_main.lock())
        main->Resume();
}

void HeadersTask::ResumeHelper()
{
    if (auto helper = m_helper.lock())
        helper->Resume();
}

int HeadersTask::MainTurn() const
{
    if (!m_sharing || m_inFlight.empty() || m_order.empty())
        return 0;
    // The first chunk not yet handed on decides: a whole reply of the helper at the
    // head has been handed on at once, so one there is still coming.
    const SharedChunk& first = m_order.front();
    const ChunkRange& mine = m_inFlight.front();
    if (first.owner == kOwnerHelper)
        return 1;
    if (first.owner == kOwnerMain && first.low == mine.low && first.high == mine.high)
        return 0;
    // A chunk given back, or one asked again behind this reply.
    return 2;
}

bool HeadersTask::HasReturnedChunk() const
{
    for (const SharedChunk& chunk : m_order)
        if (chunk.owner == kOwnerNone)
            return true;
    return false;
}

bool HeadersTask::MainMustWait()
{
    if (!m_sharing || m_order.empty() || HasReturnedChunk())
        return false;
    // More of the current range: the main connection asks for it.
    return !m_hasPrepared && m_rangeDone;
}
