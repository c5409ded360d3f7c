// The channel scheduler: which task gets which connection. It keeps one ActiveServer
// per server in use, with the server's channels and counters that it rebuilds at the
// start of every scheduling pass. In a pass the task manager calls BeginSchedule, lets
// every waiting task ask for a channel (AssignChannel), then calls EndSchedule. A task
// gets an available channel at once or waits while the scheduler opens at most one
// new connection to the server per pass, within the limits of the server's properties
// and of what the server has shown it accepts. Background thread only.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/TaskServices.h"

#include <climits>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class ServerProps;
class StateMachine;
class TaskChannel;
class TaskMgr;

class ActiveServer {
public:
    // The counters of the pass under way.
    struct Counters {
        int busy = 0;        // channels in states 2 and 3
        int priority = 0;    // busy channels whose task has a priority of at least 1
        int avail = 0;       // channels in state 4
        int connecting = 0;  // channels in states 0 and 1
        int retry = 0;       // channels in states 1 and 3
        int requested = 0;   // requests of this pass that found no channel
    };

    // The properties come from the server kind's factory; a kind without one gives a
    // server that cannot be used. Kinds register their factories before first use.
    ActiveServer(TaskMgr* mgr, const ServerKey& key);
    ~ActiveServer();
    ActiveServer(const ActiveServer&) = delete;
    ActiveServer& operator=(const ActiveServer&) = delete;

    void BeginSchedule();
    // 0 a channel was assigned (out set), 1 wait, 3 wait while the server's channels
    // retry, 2 the server cannot be used.
    int AssignChannel(uint32_t taskId, int taskPriority, TaskChannel** out);
    void EndSchedule();

    // A new channel (state 0) at the end of the list.
    TaskChannel* CreateChannel();
    void StartSessionChannel();
    // Quits available channels, oldest first, while there are more than the maximum.
    void TrimChannels();
    void QuitAvailable();
    // Lets every channel go of the task; answers how many cannot at once.
    int ReleaseTask(uint32_t taskId, const IdPair& pair);
    // Retries this server's waiting channels now (the channel's id, or 0 for all);
    // true when the channel with that id was found here.
    bool RetryNow(const ChannelKey& key);
    // A server refused a connection: learns the lower limit and answers false, or
    // answers true when nothing can be learned.
    bool LowerLimit();
    // Offers a line of a connecting channel to the tasks waiting for the server; false
    // when none of them exists.
    bool Log(uint32_t level, const ChannelKey& channel, const std::string& serverName, const std::string& text,
             uint32_t retryDelay);
    void FailWaiters(TaskChannel* channel);
    void CancelWaiters();
    // True when the properties hold usable credentials; otherwise asks the UI once.
    bool CheckCredentials();
    void UpdateCredentials(const CredentialsRecord& record, bool ok);
    void LoadPriorityOption();
    // The settings changed: the priority option again, and the properties refreshed
    // before their next use.
    void ReloadOptions();

    const ServerKey& GetKey() const { return m_key; }
    ServerProps* GetProps() const { return m_props.get(); }
    // Counts the changes of the address the channels connect to (host, port, TLS).
    uint32_t GetAddressGeneration() const { return m_addressGeneration; }
    const std::shared_ptr<ServerProps>& GetPropsPtr() const { return m_props; }
    TaskMgr* GetTaskMgr() const { return m_taskMgr; }
    // Null for a kind that keeps no session open.
    std::shared_ptr<StateMachine> NewSessionMachine() const;
    bool HasSessionMachine() const { return m_hasSession; }

    const Counters& GetCounters() const { return m_counters; }
    int GetEffectiveMax() const { return m_effectiveMax; }
    // Every channel the server may have serves a task: none connects, waits to
    // reconnect or is available. A task asks more of a busy channel (a command sent
    // ahead) only then; otherwise another channel takes the work.
    bool AllChannelsBusy() const;
    int GetLearnedLimit() const { return m_learnedLimit; }
    bool WillStartSession() const { return m_startSession; }
    bool IsWaiting(uint32_t taskId) const { return m_waiting.count(taskId) != 0; }
    size_t GetChannelCount() const { return m_channels.size(); }
    // Oldest first.
    const std::list<std::unique_ptr<TaskChannel>>& GetChannels() const { return m_channels; }

private:
    void LogCounters(const char* what, size_t total);
    // Takes the settings again when they changed; a new address or port makes the
    // connections to the old one go as soon as they are idle, so that the next task
    // connects where the user said.
    void RefreshProps();
    // Runs fn on every waiting task that still exists, in id order.
    template <class F>
    void ForEachWaiter(F&& fn);

    TaskMgr* m_taskMgr;
    ServerKey m_key;
    std::shared_ptr<ServerProps> m_props;
    bool m_hasSession;  // the kind keeps a session open
    bool m_priorityEnabled = false;
    int m_configuredMax = INT_MAX;
    int m_learnedLimit = INT_MAX;
    int m_effectiveMax = INT_MAX;
    Counters m_counters;
    bool m_startSession = false;
    bool m_credentialsRequested = false;
    std::set<uint32_t> m_waiting;
    uint32_t m_firstWaiter = 0;
    std::list<std::unique_ptr<TaskChannel>> m_channels;
    std::string m_address;  // host, port and TLS as last read
    uint32_t m_addressGeneration = 0;
};

class ChannelScheduler {
public:
    // Installs itself as the look-up of server properties (an SMTP server reaches its
    // POP3 server's through it).
    explicit ChannelScheduler(TaskMgr* mgr);
    virtual ~ChannelScheduler();

    // The server of the key, created on first use.
    ActiveServer* GetServer(const ServerKey& key);
    // Null when the key has not been used.
    ActiveServer* FindServer(const ServerKey& key) const;
    std::shared_ptr<ServerProps> GetServerProps(const ServerKey& key);

    // Around each scheduling pass, on every server in key order.
    virtual void BeginSchedule();
    virtual void EndSchedule();
    // Every server quits its available channels beyond its maximum.
    virtual void TrimAllChannels();
    // Every server quits its available channels.
    virtual void QuitAllAvailable();
    // 0 a channel was assigned (out set), 1 wait, 3 wait while the server retries,
    // 2 the server cannot be used.
    virtual int AssignChannel(const ServerKey& server, uint32_t taskId, int priority, TaskChannel** out);
    // Lets every channel go of the task; answers how many cannot at once because a
    // blocking call runs.
    virtual int ReleaseTask(uint32_t taskId, const IdPair& pair);
    // Retries waiting channels now: the empty key means every channel of every server.
    virtual void RetryNow(const ChannelKey& key);
    virtual void ReloadOptions();
    virtual void UpdateCredentials(const CredentialsRecord& record, bool ok);
    // Servers (background kind excluded) that have channels, and their channels.
    virtual void CountChannels(int& servers, int& channels);
    virtual bool AnyChannelOpen();
    // Destroys every server with its channels and machines (at the end of "taskbg").
    virtual void ClearServers();

protected:
    TaskMgr* m_taskMgr;

private:
    std::map<ServerKey, std::unique_ptr<ActiveServer>> m_servers;
};
