// The channel scheduler: which task gets which connection. It lives on the background
// thread. Until servers are configured for it, it knows none: every request for a
// channel answers 2 (the server cannot be used) and there is nothing to count, trim
// or release.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/TaskServices.h"

#include <cstdint>

class TaskChannel;
class TaskMgr;

class ChannelScheduler {
public:
    explicit ChannelScheduler(TaskMgr* mgr) : m_taskMgr(mgr) {}
    virtual ~ChannelScheduler() = default;

    // Around each scheduling pass.
    virtual void BeginSchedule() {}
    virtual void EndSchedule() {}
    // Every server quits its available channels beyond its maximum.
    virtual void TrimAllChannels() {}
    // Every server quits its available channels.
    virtual void QuitAllAvailable() {}
    // 0 a channel was assigned (out set), 1 wait, 3 wait while the server retries,
    // 2 the server cannot be used.
    virtual int AssignChannel(const ServerKey& server, uint32_t taskId, int priority, TaskChannel** out)
    {
        (void)server, (void)taskId, (void)priority, (void)out;
        return 2;
    }
    // Lets every channel go of the task; answers how many cannot at once because a
    // blocking call runs.
    virtual int ReleaseTask(uint32_t taskId, const IdPair& pair)
    {
        (void)taskId, (void)pair;
        return 0;
    }
    // Retries waiting channels now: the empty key means every channel of every server.
    virtual void RetryNow(const ChannelKey& key) { (void)key; }
    virtual void ReloadOptions() {}
    virtual void UpdateCredentials(const CredentialsRecord& record, bool ok) { (void)record, (void)ok; }
    // Servers (background kind excluded) that have channels, and their channels.
    virtual void CountChannels(int& servers, int& channels)
    {
        servers = 0;
        channels = 0;
    }
    virtual bool AnyChannelOpen() { return false; }
    // Destroys every server with its channels and machines (at the end of "taskbg").
    virtual void ClearServers() {}

protected:
    TaskMgr* m_taskMgr;
};
