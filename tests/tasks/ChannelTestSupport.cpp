/*
 * Gives channel tests a clock, parameters and servers under their control, and takes them away
 * again when the helper objects go. TestServerKind fills a slot table and a settings map; the
 * factories it registers and TestServerProps::Refresh read them later under the same lock.
 * ScriptServer runs one accepting thread, which starts a further thread for each connection and
 * lists its socket, so that Stop and the destructor can cut it. Stop raises m_down and waits for
 * m_parked before it touches the listener, and Restart undoes this in the opposite order.
 */
#include "tests/tasks/ChannelTestSupport.h"

#include "settings/ParamValues.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskMgr.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace channeltest {

namespace {

// Guards both the settings and the kind slots. It is not recursive, and building a TestServerProps
// takes it, so no one may hold it while making properties.
std::mutex g_testKindsLock;
std::map<ServerKey, ServerSettings> g_testSettings;
// Per kind: whether its servers are test servers, and its session factory.
struct TestKindSlot {
    // Stays true once set: the kind's factories are registered a single time per process, however
    // many TestServerKind objects follow.
    bool registered = false;
    bool active = false;
    TestServerKind::SessionFactory session;
};
TestKindSlot g_testKinds[SK_COUNT];

// The properties the kind has without the test.
std::shared_ptr<ServerProps> BuiltInProps(const ServerKey& key)
{
    switch (key.kind) {
    case SK_NNTP: return std::make_shared<NntpServerProps>(key.number);
    case SK_SMTP: return std::make_shared<SmtpServerProps>(key.number);
    case SK_POP: return std::make_shared<PopServerProps>(key.number);
    case SK_BG: return std::make_shared<BGServerProps>(key.number);
    default: return nullptr;
    }
}

} // namespace

// Far ahead of the monotonic clock: intervals begun on that clock have run out once
// the hand-moved clock takes over.
std::atomic<int64_t> ManualClock::s_now{int64_t(1) << 40};

// The time is static and is not reset here, so a second ManualClock carries on from the value the
// previous one left.
ManualClock::ManualClock() { taskclock::SetSource(&ManualClock::Now); }

ManualClock::~ManualClock() { taskclock::SetSource(nullptr); }

ParamGuard::~ParamGuard()
{
    // Undone newest first, because one id may be saved twice. With 3 in place, Set to 5 and then
    // to 7 saves 3 and 5; going backwards writes 5, then 3, and the original value stands.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        // Rows with a text default hold text; the others an integer.
        if (GetParamDefaultString(it->id).empty())
            SetParamInt(it->id, it->value);
        else
            SetParamString(it->id, it->text);
    }
}

void ParamGuard::Save(ParamId id) { m_saved.push_back(Saved{id, GetParamInt(id), GetParamString(id)}); }

void ParamGuard::Set(ParamId id, int32_t value)
{
    Save(id);
    SetParamInt(id, value);
}

void ParamGuard::SetText(ParamId id, const std::string& text)
{
    Save(id);
    SetParamString(id, text);
}

TestServerProps::TestServerProps(const ServerKey& key) : ServerProps(key) { Refresh(); }

void TestServerProps::Refresh()
{
    ServerSettings settings;
    {
        std::lock_guard<std::mutex> guard(g_testKindsLock);
        auto it = g_testSettings.find(m_key);
        if (it == g_testSettings.end()) {
            MarkUnusable();
            return;
        }
        // Copied so that the lock is free again before Set runs on the properties.
        settings = it->second;
    }
    Set(settings);
}

TestServerKind::TestServerKind(int kind, SessionFactory session) : m_kind(kind)
{
    bool first;
    {
        std::lock_guard<std::mutex> guard(g_testKindsLock);
        TestKindSlot& slot = g_testKinds[kind];
        // Settled under the lock, while the registration itself runs after the lock is released. A
        // later object for the same kind only refills the slot, which the registered factories
        // look up at each call.
        first = !slot.registered;
        slot.registered = slot.active = true;
        slot.session = std::move(session);
    }
    // The kind table keeps what is registered, so the factories forward to the slot
    // and fall back to the kind's own properties once the test is over.
    if (first)
        RegisterServerKind(
            kind,
            [](const ServerKey& key) -> std::shared_ptr<ServerProps> {
                bool active;
                {
                    std::lock_guard<std::mutex> guard(g_testKindsLock);
                    active = g_testKinds[key.kind].active;
                }
                return active ? std::make_shared<TestServerProps>(key) : BuiltInProps(key);
            },
            [kind]() -> std::shared_ptr<StateMachine> {
                // Only the kind number is captured, not the object, since this factory outlives
                // it. The session stays empty when the kind is inactive or was given no factory,
                // and then no machine is made. The copy is called without the lock, so the test's
                // factory may use these helpers.
                SessionFactory session;
                {
                    std::lock_guard<std::mutex> guard(g_testKindsLock);
                    if (g_testKinds[kind].active)
                        session = g_testKinds[kind].session;
                }
                return session ? session() : nullptr;
            });
}

TestServerKind::~TestServerKind()
{
    // The slot belongs to the kind, not to the object, so only one TestServerKind per kind may
    // live at a time. The settings go too, and the next test starts without servers.
    std::lock_guard<std::mutex> guard(g_testKindsLock);
    g_testKinds[m_kind].active = false;
    g_testKinds[m_kind].session = nullptr;
    for (auto it = g_testSettings.begin(); it != g_testSettings.end();)
        it = it->first.kind == m_kind ? g_testSettings.erase(it) : std::next(it);
}

void TestServerKind::Set(int number, const ServerSettings& settings)
{
    std::lock_guard<std::mutex> guard(g_testKindsLock);
    g_testSettings[ServerKey(m_kind, number)] = settings;
}

ServerSettings LoopbackSettings(uint16_t port, int maxChannels)
{
    ServerSettings settings;
    settings.name = "test server";
    settings.host = "127.0.0.1";
    settings.explicitPort = true;
    settings.port = port;
    settings.savePassword = true;
    settings.maxChannels = maxChannels;
    return settings;
}

ScriptTask::ScriptTask(const std::string& name, const ServerKey& server, MachineFactory machine, int channelPriority)
    : SingleServerTask(TaskOrder{TK_MSG, 0, 0}, name, channelPriority, 0, server), m_machine(std::move(machine))
{
}

ScriptTask::~ScriptTask() { Unregister(); }

const StateTableRow* ParkedMachine::GetStateTable() const
{
    static const StateTableRow table[] = {StateRow(&ParkedMachine::OnParked, "Parked"),
                                          StateRow(&ParkedMachine::OnFinish, "Finish"), StateEndRow()};
    return table;
}

void ParkedMachine::Quit() { GetChannel()->ReleaseForQuit(); }

ScriptServer::ScriptServer(Script script) : m_script(std::move(script))
{
    // Started in the body, once all members exist: m_lock, m_threads and m_open are declared after
    // m_acceptor, and the thread uses them.
    m_acceptor = std::thread([this] { Accept(); });
}

ScriptServer::~ScriptServer()
{
    // The acceptor is joined first, so that no connection can be added afterwards. The shutdowns
    // then wake scripts blocked on their sockets. The threads are joined outside the lock, because
    // each takes it to remove its socket and would otherwise wait forever.
    m_stop = true;
    m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_open)
            shutdown(fd, SHUT_RDWR);
        threads = std::move(m_threads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void ScriptServer::Accept()
{
    while (!m_stop) {
        if (m_down) {
            // Stop closes the listening socket only once this thread has let it go.
            m_parked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        m_parked = false;
        pollfd p{m_listener.ListenFd(), POLLIN, 0};
        // The short timeout lets the loop notice m_stop and m_down when no client comes.
        if (poll(&p, 1, 20) != 1)
            continue;
        int fd = accept4(m_listener.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int index = m_connections++;
        std::lock_guard<std::mutex> guard(m_lock);
        // Listed before the thread starts, so the search at the script's end finds it. Removal and
        // close share one hold of the lock; thus Stop and the destructor never shut down a number
        // already closed and reused. For the same reason a script must not close its socket
        // itself.
        m_open.push_back(fd);
        m_threads.emplace_back([this, index, fd] {
            m_script(index, fd);
            std::lock_guard<std::mutex> closing(m_lock);
            m_open.erase(std::find(m_open.begin(), m_open.end(), fd));
            close(fd);
        });
    }
}

void ScriptServer::Stop()
{
    m_down = true;
    while (!m_parked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Refusing comes before cutting, so a client that reconnects as soon as it is cut meets a
    // closed port. The connection count runs on: after two connections, the first one following
    // Restart has index 2.
    m_listener.Refuse();
    std::lock_guard<std::mutex> guard(m_lock);
    for (int fd : m_open)
        shutdown(fd, SHUT_RDWR);
}

void ScriptServer::Restart()
{
    // The socket must listen again before m_down falls, since the acceptor then goes straight back
    // to polling it.
    m_listener.Reopen();
    m_down = false;
}

bool ScriptServer::ReadLine(int index, int fd, std::string& line)
{
    // Waits for the line without m_linesLock, so one silent client does not hold up the other
    // scripts or Lines.
    if (!sockettest::ReadLine(fd, line))
        return false;
    std::lock_guard<std::mutex> guard(m_linesLock);
    m_lines.push_back(std::to_string(index) + ": " + line);
    return true;
}

std::vector<std::string> ScriptServer::Lines() const
{
    std::lock_guard<std::mutex> guard(m_linesLock);
    return m_lines;
}

} // namespace channeltest
