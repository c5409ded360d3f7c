/*
 * Carries a task from entering the task manager to its end, keeping the state, result, progress
 * and last status text that the manager reports. Endings go through SetDone, which marks the task
 * TS_DONE and asks for a scheduling pass; failure and cancellation store their result first.
 * Non-zero progress and plain status lines are only flagged as pending and collected by AddStatus,
 * while busy and pause changes are sent at once. SingleServerTask adds the cycle of requesting a
 * channel, starting on it and, if needed, requesting again.
 */
#include "tasks/TaskBase.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"

#include <ctime>

namespace {
constexpr int kMsgTlsRecordError = 12400;
constexpr uint32_t kMsgCancelled = 11817;
constexpr uint32_t kMsgServerUnusable = 12017;
// Status line, log window, task monitor.
constexpr uint32_t kFlagsCancelled = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR;
// Status line, log window, task monitor, start-log commit, error log.
constexpr uint32_t kFlagsFailure = TLF_STATUS | TLF_LOGWIN | TLF_MONITOR | TLF_COMMIT | TLF_ERRORLOG;
// A status line batched into the next second's update.
constexpr uint32_t kFlagsStatusLine = TLF_STATUS | TLF_MONITOR;
} // namespace

TaskBase::TaskBase(const TaskOrder& key, std::string name, int channelPriority, int queuePriority)
    : m_key(key),
      m_startTime(int32_t(time(nullptr))),
      m_channelPriority(channelPriority),
      m_queuePriority(queuePriority),
      m_name(std::move(name))
{
}

TaskBase::~TaskBase() = default;

void TaskBase::OnChannelError(TaskChannel* channel, int msgId, const std::string& text)
{
    // The first argument is the fatal flag: message 12400 alone leaves the channel free to retry,
    // and any other id gives up.
    channel->HandleError(msgId != kMsgTlsRecordError, false, text);
}

int TaskBase::OnMachineDone(TaskChannel*, int status)
{
    if (status != 0) {
        m_result = TR_FAILED;
        SetDone();
    }
    return status;
}

void TaskBase::Fail(const std::string& text)
{
    Log(kFlagsFailure, text);
    m_result = TR_FAILED;
    SetDone();
}

void TaskBase::Complete(TaskChannel*) { SetDone(); }

void TaskBase::OnProgress(uint32_t) {}

void TaskBase::OnQueued() {}

bool TaskBase::Cancel()
{
    SetProgress(0);
    Log(kFlagsCancelled, Resources::GetString(kMsgCancelled));
    return true;
}

void TaskBase::EnterTaskMgr(TaskMgr* mgr)
{
    // The manager must be stored first, because registration, OnQueued and a resulting Fail may
    // all use it. An exception from OnQueued ends the task as failed instead of reaching the
    // caller.
    m_taskMgr = mgr;
    Register();
    std::string text;
    if (RunCatching([this] { OnQueued(); }, text))
        Fail(text);
}

void TaskBase::SetDone()
{
    m_state = TS_DONE;
    Notify();
}

void TaskBase::Notify() { m_taskMgr->RequestSchedule(true); }

int TaskBase::RequestChannel(const ServerRequest& request, TaskChannel** channel)
{
    int result = m_taskMgr->GetScheduler()->AssignChannel(request.server, GetId(), m_channelPriority, channel);
    // Results 1 and 3 are not logged, as they mean the request stays open and would repeat on
    // later passes. The channel is read only on 0, when one was assigned.
    if (m_taskMgr->IsLogging(true) && result != 1 && result != 3) {
        std::string text = Format("Request %s: ", request.server.ToString().c_str());
        if (result == 0)
            text += Format("assigned %s", ChannelKey(request.server, (*channel)->GetId()).ToString().c_str());
        else
            text += "unknown server";
        Log(TLF_TRACE, text);
    }
    return result;
}

void TaskBase::SendState() { m_taskMgr->LogState(GetId(), m_state, m_busyCount > 0, m_progress); }

void TaskBase::SetProgress(int progress)
{
    m_progress = progress;
    // Non-zero progress waits for the next batched update; zero is a reset and goes out
    // immediately, replacing a pending value.
    if (progress != 0) {
        m_progressPending = true;
        m_taskMgr->SetStatusChanged();
    } else {
        m_progressPending = false;
        SendState();
    }
}

void TaskBase::BeginBusy()
{
    // Busy periods nest: two BeginBusy calls send one state, and only the second EndBusy sends the
    // next. The state carries the progress, so a pending update is no longer needed.
    if (m_busyCount++ == 0) {
        m_progressPending = false;
        SendState();
    }
}

void TaskBase::EndBusy()
{
    if (m_busyCount == 0)
        return;
    if (--m_busyCount == 0) {
        m_progressPending = false;
        SendState();
    }
}

void TaskBase::SetPaused(bool pause)
{
    // A finished task waits only for its retirement: pausing it would keep it in the
    // list for ever, and resuming it would schedule it again.
    if (m_state == TS_DONE)
        return;
    int state = pause ? TS_PAUSED : TS_WAITING;
    if (state == m_state)
        return;
    m_state = state;
    m_progressPending = false;
    SendState();
}

void TaskBase::RequestCancel()
{
    // A finished task keeps its result.
    if (m_state == TS_DONE || !Cancel())
        return;
    m_result = TR_CANCELLED;
    // The task is done only when its channels have let go. With two holding, the count is 2: the
    // first ChannelReleased lowers it to 1 and the second calls SetDone. With none holding, the
    // task finishes here.
    int holding = m_taskMgr->ReleaseTaskChannels(GetId(), IdPair());
    m_releaseCount = holding > 0 ? uint32_t(holding) : 0;
    if (m_releaseCount == 0)
        SetDone();
}

void TaskBase::ChannelReleased()
{
    if (m_releaseCount <= 1) {
        m_releaseCount = 0;
        SetDone();
    } else {
        --m_releaseCount;
    }
}

void TaskBase::ReleaseChannels(const IdPair& pair) { m_taskMgr->ReleaseTaskChannels(GetId(), pair); }

void TaskBase::Log(uint32_t flags, const std::string& text) { LogEx(flags, ChannelKey(), std::string(), text, 0); }

void TaskBase::LogEx(uint32_t flags, const ChannelKey& channel, const std::string& serverName,
                     const std::string& text, uint32_t extra)
{
    if (flags & (TLF_STATUS | TLF_MONITOR))
        m_statusText = text;
    if (flags & (TLF_ERRORLOG | TLF_FINAL))
        m_finalMessage = text;
    if (flags & TLF_ERRORLOG)
        m_errorLogged = true;
    // An exact comparison: one further flag, such as TLF_LOGWIN, sends the line to LogTask at once
    // instead of batching it.
    if (flags == kFlagsStatusLine) {
        m_statusPending = true;
        m_taskMgr->SetStatusChanged();
        return;
    }
    m_taskMgr->LogTask(flags, GetId(), m_startTime, channel, m_name, serverName, text, extra);
}

std::string TaskBase::TempFilePath() const
{
    // The id is padded to eight hex digits: 255 gives task000000ff.tmp.
    return HomePath(Format("task%08lx.tmp", (unsigned long)GetId()));
}

TaskState TaskBase::MakeState() const
{
    TaskState state;
    state.name = m_name;
    state.statusText = m_statusText;
    state.state = m_state;
    state.busy = m_busyCount > 0;
    state.progress = m_progress;
    state.startTime = m_startTime;
    state.id = GetId();
    return state;
}

void TaskBase::AddStatus(UpdateStatusTaskMsg& msg)
{
    msg.Add(GetId(), m_statusText, m_progress);
    m_statusPending = m_progressPending = false;
}

SingleServerTask::SingleServerTask(const TaskOrder& key, std::string name, int channelPriority, int queuePriority,
                                   const ServerKey& server)
    : TaskBase(key, std::move(name), channelPriority, queuePriority), m_server(server)
{
}

ServerRequest SingleServerTask::GetServerRequest() const { return ServerRequest{m_server, IdPair()}; }

void SingleServerTask::Schedule()
{
    if (!m_needsChannel)
        return;
    ServerRequest request = GetServerRequest();
    if (request.server.kind == SK_NONE)
        return;
    TaskChannel* channel = nullptr;
    int result = RequestChannel(request, &channel);
    if (result == 0) {
        // Cleared before the start, so that a RequestChannelAgain made while the task starts is
        // not overwritten.
        m_needsChannel = false;
        m_channel = channel;
        channel->StartTask(request.pair, this);
    } else if (result != 1 && result != 3) {
        // On 1 or 3 nothing changes and m_needsChannel stays set, so the next Schedule asks again;
        // other non-zero results end the task.
        Fail(Resources::GetString(kMsgServerUnusable));
    }
}

void SingleServerTask::RequestChannelAgain()
{
    m_needsChannel = true;
    m_channel = nullptr;
    Notify();
}

void SingleServerTask::CancelChannelRequest() { m_needsChannel = false; }

void TaskLogLine(TaskBase* task, const std::string& text) { task->Log(TLF_LOGWIN | TLF_TRACE, text); }
