/*
 * Decides for each server which task gets a connection and when a new one is opened. BeginSchedule
 * recounts the channels by state and fixes the limit of the pass, AssignChannel then books each
 * request against those counters, and EndSchedule opens a session channel for the waiting tasks,
 * or else abandons connections nobody asked for and trims the surplus. The counters are therefore
 * a picture of one pass, while the set of waiters stays until the next BeginSchedule, so that a
 * connecting channel can report log lines, failure or cancellation to them. ChannelScheduler holds
 * the servers by key and passes calls on to them.
 */
#include "tasks/ChannelScheduler.h"

#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"
#include "tasks/net/ServerProps.h"

#include <algorithm>

namespace {

constexpr uint32_t kSchedLevelTrace = TLF_TRACE;

// The properties of a key whose kind has no factory: a server that cannot be used.
class UnknownServerProps : public ServerProps {
public:
    explicit UnknownServerProps(const ServerKey& key) : ServerProps(key) { MarkUnusable(); }
    std::unique_ptr<ServerProps> Clone() const override { return std::make_unique<UnknownServerProps>(m_key); }
    bool NeedsLogin() const override { return false; }
    // A refresh marks the server again, so re-reading the settings cannot make a kind without a
    // factory usable.
    void Refresh() override { MarkUnusable(); }
    bool SaveCredentials() override { return false; }
};

} // namespace

// ---- ActiveServer

ActiveServer::ActiveServer(TaskMgr* mgr, const ServerKey& key)
    : m_taskMgr(mgr), m_key(key), m_props(NewServerProps(key))
{
    // The fallback keeps m_props non-null, which the methods below rely on: they use it without a
    // check.
    if (!m_props)
        m_props = std::make_shared<UnknownServerProps>(key);
    // The machine is created just to learn whether the kind has one and is dropped at once;
    // AssignChannel uses the flag to choose between waiting for a session and a channel of the
    // task's own.
    m_hasSession = NewSessionMachine() != nullptr;
    LoadPriorityOption();
}

// Defaulted here because the header only declares TaskChannel: destroying the list of unique_ptr
// needs the complete type.
ActiveServer::~ActiveServer() = default;

// The leading :: selects the free function; without it the name would resolve to this member,
// which takes no argument.
std::shared_ptr<StateMachine> ActiveServer::NewSessionMachine() const { return ::NewSessionMachine(m_key.kind); }

void ActiveServer::LoadPriorityOption()
{
    m_priorityEnabled = GetParamBool(PRM_Online_EnablePriorityTask) || GetParamBool(PRM_Online_PriorityAttachments);
}

void ActiveServer::ReloadOptions()
{
    LoadPriorityOption();
    // Only a mark is set here. The settings are read again by the next RefreshProps, at the start
    // of a pass or in CheckCredentials.
    m_props->MarkStale();
}

void ActiveServer::RefreshProps()
{
    if (m_props->IsCurrent())
        return;
    m_props->RefreshIfStale();
    const std::string address = Format("%s:%u:%d", m_props->GetHost().c_str(),
                                       unsigned(m_props->GetPort().GetHostOrder()), m_props->UsesTls() ? 1 : 0);
    // The first read merely fills m_address. Later a difference in host, port or TLS raises the
    // generation: "host:995:1" becoming "host:995:0" counts as a new address, although the host
    // stayed the same.
    if (!m_address.empty() && address != m_address)
        ++m_addressGeneration;
    m_address = address;
}

// The line is written through the newest channel, so an empty list logs nothing. The total is
// passed in because CreateChannel reports the number from before its own addition.
void ActiveServer::LogCounters(const char* what, size_t total)
{
    const Counters& c = m_counters;
    std::string text = Format("%s total=%u busy=%d priority=%d avail=%d connecting=%d retry=%d requested=%d", what,
                              unsigned(total), c.busy, c.priority, c.avail, c.connecting, c.retry, c.requested);
    if (!m_channels.empty())
        m_channels.back()->Log(kSchedLevelTrace, text);
}

void ActiveServer::BeginSchedule()
{
    // Properties come first: the address check on available channels and the maximum read below
    // both depend on current settings.
    RefreshProps();
    m_counters = Counters();
    m_startSession = false;
    // Tasks that still want a channel enter the set again through AssignChannel, so a task that
    // stopped asking drops out here.
    m_waiting.clear();
    m_firstWaiter = 0;

    bool tracing = m_taskMgr->IsLogging(true);
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        TaskChannel* channel = it->get();
        bool priority = channel->GetTask() && channel->GetTask()->GetChannelPriority() >= 1;
        switch (channel->GetChannelState()) {
        case TaskChannel::CS_CONNECTING:
            ++m_counters.connecting;
            break;
        case TaskChannel::CS_RECONNECT:
            ++m_counters.connecting;
            ++m_counters.retry;
            break;
        case TaskChannel::CS_RETRY_TASK:
            // A channel retrying its task counts twice, as retry and as busy: it still occupies a
            // connection, and its retry makes AssignChannel answer 3 instead of 1.
            ++m_counters.retry;
            [[fallthrough]];
        case TaskChannel::CS_BUSY:
            ++m_counters.busy;
            if (priority)
                ++m_counters.priority;
            break;
        case TaskChannel::CS_AVAILABLE:
            // A channel connected to the old address is told to quit and is left out of avail, so
            // no task of this pass is counted on it.
            if (channel->HoldsOldAddress())
                channel->QuitSession();
            else
                ++m_counters.avail;
            break;
        case TaskChannel::CS_FINISHED:
            if (tracing)
                channel->Log(kSchedLevelTrace, "Delete channel");
            // erase returns the following element, hence the continue: the increment at the loop's
            // end would skip a channel.
            it = m_channels.erase(it);
            continue;
        default:
            break;
        }
        ++it;
    }

    // With no channels, or after the setting changed, whatever LowerLimit learned is forgotten.
    // Once the list is as long as the configured maximum, that number becomes the learned limit.
    // In between the learned value stands: configured 4, learned 2 and 2 channels in the list give
    // an effective maximum of 2.
    int max = m_props->GetMaxChannels();
    if (m_channels.empty() || max != m_configuredMax) {
        m_learnedLimit = INT_MAX;
        m_configuredMax = max;
    } else if (int(m_channels.size()) >= m_configuredMax) {
        m_learnedLimit = m_configuredMax;
    }
    m_effectiveMax = std::min(m_learnedLimit, m_configuredMax);

    if (m_taskMgr->IsTracingMessages()) {
        const Counters& c = m_counters;
        m_taskMgr->LogTrace(Format("beginschedule total=%u busy=%d priority=%d avail=%d connecting=%d retry=%d max=%d",
                                   unsigned(m_channels.size()), c.busy, c.priority, c.avail, c.connecting, c.retry,
                                   m_effectiveMax));
    }
}

int ActiveServer::AssignChannel(uint32_t taskId, int taskPriority, TaskChannel** out)
{
    if (!m_props->IsUsable())
        return 2;
    Counters& c = m_counters;
    // The answer for a task that gets nothing, fixed before the counters move: 3 while some
    // channel is retrying, otherwise 1.
    int result = c.retry > 0 ? 3 : 1;
    bool isPriority = taskPriority == 1;
    int reserved = m_props->GetReservedChannels();
    int channels = int(m_channels.size());
    bool useAvail, mayCreate = false;
    if (m_priorityEnabled && reserved > 0 && !isPriority) {
        // Channels held back for priority tasks: a normal task never takes one the
        // reserve needs.
        int cap, held;
        // Until a limit is learned, the reserve is measured against the channels that exist, and
        // at least one is left to normal tasks. With 1 channel cap is 1 and held is 0, even if 2
        // are reserved.
        if (m_props->HasAdaptiveLimit() && m_learnedLimit == INT_MAX) {
            cap = std::min(m_effectiveMax, c.avail + c.busy);
            held = std::max(0, std::min(cap - 1, reserved));
        } else {
            cap = m_effectiveMax;
            held = reserved;
        }
        // Busy priority tasks already use part of the reserve, and channels that could still be
        // created cover another part; only the rest is withheld from the available ones. Maximum
        // 4, reserve 2, 2 busy normal tasks and 1 available: freeHeld 2, creatable 1, fromAvail 1,
        // usable 0. The task waits, as busy 2 is not below 4 - 2. Were one of the busy tasks a
        // priority task, freeHeld would be 1 and the available channel would be given out.
        int freeHeld = std::max(0, held - c.priority);
        int creatable = std::max(0, cap - channels);
        int fromAvail = std::max(0, freeHeld - creatable);
        int usable = std::max(0, c.avail - fromAvail);
        useAvail = usable > 0;
        if (!useAvail) {
            ++c.requested;
            mayCreate = c.busy < m_effectiveMax - freeHeld;
        }
    } else {
        // Priority tasks, and all tasks when no reserve applies, may take whatever is available.
        useAvail = c.avail > 0;
        if (!useAvail) {
            ++c.requested;
            mayCreate = c.busy < m_effectiveMax;
        }
    }

    if (useAvail) {
        for (const std::unique_ptr<TaskChannel>& channel : m_channels) {
            if (channel->GetChannelState() != TaskChannel::CS_AVAILABLE)
                continue;
            if (m_taskMgr->IsLogging(true))
                channel->Log(kSchedLevelTrace,
                             Format("Assign channel total=%u busy=%d priority=%d avail=%d connecting=%d retry=%d "
                                    "requested=%d",
                                    unsigned(channels), c.busy, c.priority, c.avail, c.connecting, c.retry, c.requested));
            // The counters move with each assignment, so the next request of the same pass sees
            // what is really left.
            --c.avail;
            ++c.busy;
            if (isPriority)
                ++c.priority;
            *out = channel.get();
            return 0;
        }
        return result;
    }
    if (!mayCreate)
        return result;
    if (m_hasSession) {
        // The task waits for the session channel to become available.
        if (m_waiting.empty())
            m_firstWaiter = taskId;
        // The first waiter is remembered apart because the set is ordered by id, not by arrival;
        // Log prefers that task.
        m_waiting.insert(taskId);
        // One session start serves all waiters of the pass. None is begun while another channel
        // connects or retries, since that one may become available for them.
        if (!m_startSession && c.connecting == 0 && c.retry == 0)
            m_startSession = true;
        return result;
    }
    // Without a session machine the new channel goes straight to the task and counts as busy at
    // once, which keeps later requests within the limit. A throttled server also needs the task
    // manager's consent.
    if (!m_props->IsThrottled() || m_taskMgr->ThrottleAllows()) {
        *out = CreateChannel();
        ++c.busy;
        return 0;
    }
    return result;
}

void ActiveServer::EndSchedule()
{
    if (m_taskMgr->IsTracingMessages()) {
        const Counters& c = m_counters;
        m_taskMgr->LogTrace(Format("endschedule total=%u busy=%d priority=%d avail=%d connecting=%d retry=%d "
                                   "requested=%d start=%d max=%d",
                                   unsigned(m_channels.size()), c.busy, c.priority, c.avail, c.connecting, c.retry,
                                   c.requested, int(m_startSession),
                                   std::min(m_learnedLimit, m_props->GetMaxChannels())));
    }
    // A pass that starts a session returns before any trimming.
    if (m_startSession) {
        StartSessionChannel();
        return;
    }
    if (m_counters.requested == 0 && m_counters.connecting > 0) {
        // Nobody needs the connections being made.
        for (const std::unique_ptr<TaskChannel>& channel : m_channels) {
            int state = channel->GetChannelState();
            if (state == TaskChannel::CS_CONNECTING || state == TaskChannel::CS_RECONNECT)
                channel->Abandon();
        }
    }
    TrimChannels();
}

bool ActiveServer::AllChannelsBusy() const
{
    int busy = 0;
    for (const std::unique_ptr<TaskChannel>& channel : m_channels) {
        switch (channel->GetChannelState()) {
        case TaskChannel::CS_BUSY:
        case TaskChannel::CS_RETRY_TASK: ++busy; break;
        case TaskChannel::CS_CONNECTING:
        case TaskChannel::CS_RECONNECT:
        case TaskChannel::CS_AVAILABLE: return false;
        default: break;
        }
    }
    // The limit is worked out anew, because LowerLimit may have changed the learned value since
    // the pass began.
    return busy >= std::min(m_learnedLimit, m_props->GetMaxChannels());
}

TaskChannel* ActiveServer::CreateChannel()
{
    size_t total = m_channels.size();
    m_channels.push_back(std::make_unique<TaskChannel>(this));
    if (m_taskMgr->IsLogging(true))
        LogCounters("Create channel", total);
    return m_channels.back().get();
}

void ActiveServer::StartSessionChannel() { CreateChannel()->StartSession(); }

void ActiveServer::TrimChannels()
{
    // Channels already quitting, or finished and waiting to be deleted, are on their
    // way out and count no more.
    int live = 0;
    for (const std::unique_ptr<TaskChannel>& channel : m_channels)
        live += channel->GetChannelState() != TaskChannel::CS_QUITTING &&
                channel->GetChannelState() != TaskChannel::CS_FINISHED;
    // Measured against the configured maximum, not the learned limit. With 5 live channels, a
    // maximum of 3 and 1 available, that one quits; the busy ones finish their work and are looked
    // at again in a later pass.
    int excess = live - m_props->GetMaxChannels();
    for (auto it = m_channels.begin(); it != m_channels.end() && excess > 0; ++it) {
        if ((*it)->GetChannelState() == TaskChannel::CS_AVAILABLE) {
            (*it)->QuitSession();
            --excess;
        }
    }
}

void ActiveServer::QuitAvailable()
{
    for (const std::unique_ptr<TaskChannel>& channel : m_channels)
        if (channel->GetChannelState() == TaskChannel::CS_AVAILABLE)
            channel->QuitSession();
}

// Adds up the channels' answers; 0 means that none still holds the task.
int ActiveServer::ReleaseTask(uint32_t taskId, const IdPair& pair)
{
    int holding = 0;
    for (const std::unique_ptr<TaskChannel>& channel : m_channels)
        holding += channel->CancelTask(taskId, pair);
    return holding;
}

bool ActiveServer::RetryNow(const ChannelKey& key)
{
    if (key.server.number != 0 && !(key.server == m_key))
        return false;
    for (const std::unique_ptr<TaskChannel>& channel : m_channels) {
        if (key.channel != 0 && channel->GetId() != key.channel)
            continue;
        channel->RetryNow();
        // With key.channel 0 the loop retries every channel here and ends in false, so
        // ChannelScheduler::RetryNow goes on to the next server. A specific id stops the search.
        if (channel->GetId() == key.channel)
            return true;
    }
    return false;
}

bool ActiveServer::LowerLimit()
{
    if (!m_props->HasAdaptiveLimit() || m_channels.size() <= 1)
        return true;
    // With 3 channels in the list the learned limit becomes 2. The effective maximum follows at
    // the next BeginSchedule.
    m_learnedLimit = int(m_channels.size()) - 1;
    return false;
}

template <class F>
void ActiveServer::ForEachWaiter(F&& fn)
{
    // A copy: a task's reaction may reach the scheduler again.
    std::set<uint32_t> waiting = m_waiting;
    for (uint32_t id : waiting)
        if (TaskBase* task = m_taskMgr->FindTask(id))
            fn(task);
}

bool ActiveServer::Log(uint32_t level, const ChannelKey& channel, const std::string& serverName,
                       const std::string& text, uint32_t retryDelay)
{
    // Commit and error lines concern every waiter. Other lines go to one task only: the first
    // waiter or, if it no longer exists, the lowest id that does.
    if (level & (TLF_COMMIT | TLF_ERRORLOG)) {
        bool any = false;
        ForEachWaiter([&](TaskBase* task) {
            task->LogEx(level, channel, serverName, text, retryDelay);
            any = true;
        });
        return any;
    }
    TaskBase* task = m_waiting.empty() ? nullptr : m_taskMgr->FindTask(m_firstWaiter);
    for (auto it = m_waiting.begin(); !task && it != m_waiting.end(); ++it)
        task = m_taskMgr->FindTask(*it);
    if (!task)
        return false;
    task->LogEx(level, channel, serverName, text, retryDelay);
    return true;
}

void ActiveServer::FailWaiters(TaskChannel* channel)
{
    ForEachWaiter([channel](TaskBase* task) { task->OnMachineDone(channel, 1); });
}

void ActiveServer::CancelWaiters()
{
    ForEachWaiter([](TaskBase* task) { task->RequestCancel(); });
}

bool ActiveServer::CheckCredentials()
{
    RefreshProps();
    if (m_props->HasCredentials())
        return true;
    // The flag holds back further prompts until UpdateCredentials brings the answer, however often
    // channels ask meanwhile.
    if (!m_credentialsRequested) {
        CredentialsRecord record;
        record.server = m_key;
        record.serverText = m_props->Describe();
        record.userName = m_props->GetUserName();
        record.retry = m_props->IsRetryPrompt();
        m_taskMgr->PostToMainWindow(new GetCredentialsTaskMsg(std::move(record)));
        m_credentialsRequested = true;
    }
    return false;
}

void ActiveServer::UpdateCredentials(const CredentialsRecord& record, bool ok)
{
    m_credentialsRequested = false;
    // Stored before the channels are told, so that a channel reacting at once finds the new
    // credentials.
    m_props->SetCredentials(record, ok);
    for (const std::unique_ptr<TaskChannel>& channel : m_channels)
        channel->OnCredentials(ok);
}

// ---- ChannelScheduler

ChannelScheduler::ChannelScheduler(TaskMgr* mgr) : m_taskMgr(mgr)
{
    // The look-up captures the task manager and not this object.
    SetServerPropsLookup([mgr](const ServerKey& key) { return mgr->GetServerProps(key); });
}

ChannelScheduler::~ChannelScheduler() = default;

ActiveServer* ChannelScheduler::GetServer(const ServerKey& key)
{
    auto it = m_servers.find(key);
    if (it == m_servers.end()) {
        it = m_servers.emplace(key, std::make_unique<ActiveServer>(m_taskMgr, key)).first;
        // A server first used in the middle of a pass counts and takes its limits now.
        it->second->BeginSchedule();
    }
    return it->second.get();
}

ActiveServer* ChannelScheduler::FindServer(const ServerKey& key) const
{
    auto it = m_servers.find(key);
    return it == m_servers.end() ? nullptr : it->second.get();
}

std::shared_ptr<ServerProps> ChannelScheduler::GetServerProps(const ServerKey& key)
{
    return GetServer(key)->GetPropsPtr();
}

void ChannelScheduler::BeginSchedule()
{
    for (auto& [key, server] : m_servers)
        server->BeginSchedule();
}

void ChannelScheduler::EndSchedule()
{
    for (auto& [key, server] : m_servers)
        server->EndSchedule();
}

void ChannelScheduler::TrimAllChannels()
{
    for (auto& [key, server] : m_servers)
        server->TrimChannels();
}

void ChannelScheduler::QuitAllAvailable()
{
    for (auto& [key, server] : m_servers)
        server->QuitAvailable();
}

int ChannelScheduler::AssignChannel(const ServerKey& server, uint32_t taskId, int priority, TaskChannel** out)
{
    return GetServer(server)->AssignChannel(taskId, priority, out);
}

int ChannelScheduler::ReleaseTask(uint32_t taskId, const IdPair& pair)
{
    int holding = 0;
    for (auto& [key, server] : m_servers)
        holding += server->ReleaseTask(taskId, pair);
    return holding;
}

void ChannelScheduler::RetryNow(const ChannelKey& key)
{
    for (auto& [serverKey, server] : m_servers)
        if (server->RetryNow(key))
            return;
}

void ChannelScheduler::ReloadOptions()
{
    for (auto& [key, server] : m_servers)
        server->ReloadOptions();
}

void ChannelScheduler::UpdateCredentials(const CredentialsRecord& record, bool ok)
{
    // FindServer, not GetServer: an answer for a server no longer in use must not create it.
    if (ActiveServer* server = FindServer(record.server))
        server->UpdateCredentials(record, ok);
}

void ChannelScheduler::CountChannels(int& servers, int& channels)
{
    servers = channels = 0;
    for (auto& [key, server] : m_servers) {
        // The background kind is left out of these counts, whereas AnyChannelOpen includes it.
        if (key.kind == SK_BG || server->GetChannelCount() == 0)
            continue;
        ++servers;
        channels += int(server->GetChannelCount());
    }
}

bool ChannelScheduler::AnyChannelOpen()
{
    return std::any_of(m_servers.begin(), m_servers.end(),
                       [](const auto& entry) { return entry.second->GetChannelCount() != 0; });
}

void ChannelScheduler::ClearServers() { m_servers.clear(); }
