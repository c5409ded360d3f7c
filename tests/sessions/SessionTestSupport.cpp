#include "tests/sessions/SessionTestSupport.h"

#include "base/Format.h"
#include "sessions/SessionKinds.h"
#include "settings/IniFile.h"
#include "tasks/TaskMgr.h"

#include <chrono>

using namespace tasktest;

namespace sessiontest {

class SessionFixture::Source : public ServerListSource {
public:
    void Fill(NntpServerProps& props) override { FillAny(props); }
    void Fill(SmtpServerProps& props) override { FillAny(props); }
    void Fill(PopServerProps& props) override { FillAny(props); }
    bool StoreCredentials(const ServerProps&) override { return true; }

    void Set(int kind, const TestServer& server)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_servers[kind] = server;
    }

private:
    void FillAny(ServerProps& props)
    {
        TestServer server;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_servers.find(props.GetKey().kind);
            if (it == m_servers.end() || props.GetKey().number != 1) {
                props.MarkUnusable();
                return;
            }
            server = it->second;
        }
        props.Set(server.settings);
        if (server.extra)
            server.extra(props);
    }

    std::mutex m_lock;
    std::map<int, TestServer> m_servers;
};

SessionFixture::SessionFixture() = default;
SessionFixture::~SessionFixture() = default;

void SessionFixture::SetUp()
{
    m_source = std::make_unique<Source>();
    m_previous = SetServerListSource(m_source.get());
    RegisterSessionKinds();
    mgr = TaskMgr::Get();
    mgr->SetScheduler(nullptr);
    mgr->SetStatusSink(&recorder);
    mgr->SetLogWriter(&recorder);
    mgr->SetHost(&recorder);
    mgr->SetLogWindow(&recorder);
    m_uiTarget = mgr->GetUiTarget();
    StartTaskMgr();
}

void SessionFixture::TearDown()
{
    // What the sessions logged tells why a test failed.
    if (HasFailure())
        for (const std::string& line : recorder.log.Lines())
            printf("  | %s\n", line.c_str());
    StopTaskMgr();
    PumpFor(20);
    mgr->SetStatusSink(nullptr);
    mgr->SetLogWriter(nullptr);
    mgr->SetHost(nullptr);
    mgr->SetLogWindow(nullptr);
    // The scheduler's servers keep properties filled from this test's source.
    mgr->SetScheduler(nullptr);
    // Other tests of the program post to a UI target of their own.
    mgr->SetUiTarget(m_uiTarget);
    SetServerListSource(m_previous);
}

void SessionFixture::SetServer(int kind, const TestServer& server)
{
    m_source->Set(kind, server);
    // Properties the scheduler holds already are read again before their next use.
    RunOnBackground([kind](TaskMgr* m) {
        if (ChannelScheduler* scheduler = m->GetScheduler())
            scheduler->GetServer(ServerKey(kind, 1))->ReloadOptions();
    });
}

ServerSettings SessionFixture::Loopback(uint16_t port, const std::string& host)
{
    ServerSettings settings;
    settings.name = "Test server";
    settings.host = host;
    settings.explicitPort = true;
    settings.port = port;
    settings.maxChannels = 1;
    return settings;
}

std::vector<std::string> SessionFixture::Lines(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& line : recorder.log.Lines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

bool SessionFixture::HasLine(const std::string& prefix, const std::string& part) const
{
    return CountLines(prefix, part) != 0;
}

size_t SessionFixture::CountLines(const std::string& prefix, const std::string& part) const
{
    size_t n = 0;
    for (const std::string& line : Lines(prefix))
        if (line.find(part) != std::string::npos)
            ++n;
    return n;
}

int SessionFixture::Run(TaskBase* task, int ms)
{
    std::string prefix = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
    QueueTask(task);
    // The channels' clock stands still: retries that wait no time start at the next
    // idle check, which the test gives them.
    auto lastTick = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpUntil(
        [&] {
            if (!Lines(prefix).empty())
                return true;
            if (std::chrono::steady_clock::now() - lastTick > std::chrono::milliseconds(50)) {
                Tick();
                lastTick = std::chrono::steady_clock::now();
            }
            return false;
        },
        ms))
        << "task did not end";
    std::vector<std::string> lines = Lines(prefix);
    return lines.empty() ? -1 : lines[0][prefix.size()] - '0';
}

void SessionFixture::Tick()
{
    RunOnBackground([](TaskMgr* m) { m->CheckIdleObjects(); });
}

int SessionFixture::ChannelState(int kind)
{
    int state = -1;
    RunOnBackground([&](TaskMgr* m) {
        ActiveServer* server = m->GetScheduler()->GetServer(ServerKey(kind, 1));
        state = server->GetChannels().empty() ? -1 : server->GetChannels().front()->GetChannelState();
    });
    return state;
}

} // namespace sessiontest
