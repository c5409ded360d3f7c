// Helpers for the tests of channels, machines and the scheduler: a clock moved by
// hand, parameters restored after the test, test servers of a kind, tasks that run a
// machine of the test's choice, and a loopback server that runs a script for each
// connection.
#pragma once

#include "settings/Params.h"
#include "tasks/ChannelScheduler.h"
#include "tasks/StateMachine.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskChannel.h"
#include "tasks/net/ServerProps.h"
#include "tests/tasks/SocketTestSupport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace channeltest {

// The channels' clock stands still while the object lives and moves by Advance.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Advance(int64_t ms) { s_now += ms; }

private:
    static int64_t Now() { return s_now.load(); }
    static std::atomic<int64_t> s_now;
};

// Program parameters set for the test and restored when the object goes.
class ParamGuard {
public:
    ~ParamGuard();
    void Set(ParamId id, int32_t value);
    void SetText(ParamId id, const std::string& text);

private:
    struct Saved {
        ParamId id;
        int32_t value;
        std::string text;
    };
    void Save(ParamId id);
    std::vector<Saved> m_saved;
};

// Properties of a test server, refreshed from the settings the test gave its key; a
// key without settings is a server that cannot be used.
class TestServerProps : public ServerProps {
public:
    explicit TestServerProps(const ServerKey& key);
    std::unique_ptr<ServerProps> Clone() const override { return std::make_unique<TestServerProps>(m_key); }
    // A server with a user name asks for a password.
    bool NeedsLogin() const override { return !GetUserName().empty(); }
    void Refresh() override;
    bool SaveCredentials() override { return true; }
};

// While it lives, the servers of the kind are test servers, and with a session
// factory every new channel of the kind runs that session machine.
class TestServerKind {
public:
    using SessionFactory = std::function<std::shared_ptr<StateMachine>()>;
    explicit TestServerKind(int kind, SessionFactory session = {});
    ~TestServerKind();
    TestServerKind(const TestServerKind&) = delete;
    TestServerKind& operator=(const TestServerKind&) = delete;

    // The settings of server number n of the kind (read at the next refresh).
    void Set(int number, const ServerSettings& settings);
    ServerKey Key(int number) const { return ServerKey(m_kind, number); }

private:
    int m_kind;
};

// Settings of a loopback test server with the port and channel limits given.
ServerSettings LoopbackSettings(uint16_t port, int maxChannels = 1);

// A single-server task whose machine the test chooses; it unregisters itself when it
// is deleted outside the task manager.
class ScriptTask : public SingleServerTask {
public:
    using MachineFactory = std::function<std::shared_ptr<StateMachine>()>;
    ScriptTask(const std::string& name, const ServerKey& server, MachineFactory machine, int channelPriority = 0);
    ~ScriptTask() override;
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel*) override { return m_machine(); }

    // What the machines of the live tests send: the command, and how much of it a
    // trace may show (-1 all of it).
    std::string command = "DATE";
    int visible = -1;
    // A session machine holds its channel with this task instead of running it.
    bool hold = false;
    // A blocking call of the machine throws.
    bool throwing = false;

private:
    MachineFactory m_machine;
};

// A machine that stays where it is put. Quit lets the channel's task go and ends
// the session.
class ParkedMachine : public StateMachine {
public:
    enum { Parked, Finish, End };
    const StateTableRow* GetStateTable() const override;
    void Quit() override;
    void OnParked(StateMachineInput*) {}
    void OnFinish(StateMachineInput*) { SetState(End); }
};

// A loopback server that accepts connections on a thread and runs the script for each
// on a thread of its own: script(index from 0, connected socket). Lines the scripts
// read go to the journal. Going away, it shuts down the connections still open, so a
// script that waits for the client ends.
class ScriptServer {
public:
    using Script = std::function<void(int index, int fd)>;
    explicit ScriptServer(Script script);
    ~ScriptServer();
    uint16_t Port() const { return m_listener.Port(); }
    int Connections() const { return m_connections.load(); }

    // Helpers for scripts: reads a line into the journal ("<index>: <line>").
    bool ReadLine(int index, int fd, std::string& line);
    std::vector<std::string> Lines() const;

    // The server goes down as a stopped server does: every open connection is cut
    // where it stands and new ones are refused, until Restart listens on the same
    // port again.
    void Stop();
    void Restart();
    bool IsStopped() const { return m_down.load(); }

private:
    void Accept();

    Script m_script;
    sockettest::LoopbackServer m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_parked{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_lock;  // the threads and the open connections
    std::vector<std::thread> m_threads;
    std::vector<int> m_open;
    mutable std::mutex m_linesLock;
    std::vector<std::string> m_lines;
};

} // namespace channeltest
