/*
 * Runs session tests on a live task manager that is fed test settings, and starts real mail
 * servers as child processes for them to talk to. SetServer stores settings in a Source, which
 * copies them into the properties when these are filled. Run queues a task, pumps until the
 * recorder holds the task's log record and reads the result from that line. SetUp must come first;
 * TearDown puts the earlier server list source and UI target back. The server classes spawn their
 * program, wait until it can be reached, and end it in their destructors.
 */
#include "tests/sessions/SessionTestSupport.h"

#include "base/Format.h"
#include "sessions/SessionKinds.h"
#include "settings/IniFile.h"
#include "tasks/TaskMgr.h"

#include <chrono>

using namespace tasktest;

namespace sessiontest {

// Settings are looked up by kind and number, the same way for each kind of properties. The one
// lock covers the map, because the test changes entries while the running task manager may be
// reading them.
class SessionFixture::Source : public ServerListSource {
public:
    void Fill(NntpServerProps& props) override { FillAny(props); }
    void Fill(SmtpServerProps& props) override { FillAny(props); }
    void Fill(PopServerProps& props) override { FillAny(props); }
    bool StoreCredentials(const ServerProps&) override { return true; }
    // Kept with the test's server, as a server list keeps it, so that the next refresh
    // of the properties still has it.
    bool StoreCertificate(const ServerProps& props) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_servers.find({props.GetKey().kind, props.GetKey().number});
        // A certificate is kept only for a server the test has set; for another one the map stays
        // as it is and the caller gets false.
        if (it == m_servers.end())
            return false;
        it->second.settings.certFingerprint = props.GetCertificateFingerprint();
        return true;
    }
    std::string StoredCertificate(int kind, int number)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_servers.find({kind, number});
        // An empty result means either that the server was not set or that it has no fingerprint
        // yet.
        return it == m_servers.end() ? std::string() : it->second.settings.certFingerprint;
    }

    // Replaces the whole entry, so a fingerprint stored earlier is lost unless the new settings
    // carry it.
    void Set(int kind, int number, const TestServer& server)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_servers[{kind, number}] = server;
    }

private:
    // The entry is copied under the lock and applied after its release. The test's own function
    // thus runs unlocked and may call back into this source, which would deadlock on the
    // non-recursive mutex otherwise.
    void FillAny(ServerProps& props)
    {
        TestServer server;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_servers.find({props.GetKey().kind, props.GetKey().number});
            if (it == m_servers.end()) {
                // A server the test never set is marked unusable instead of being left with
                // whatever the properties held.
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
    std::map<std::pair<int, int>, TestServer> m_servers;
};

// Constructor and destructor are defined here because the unique_ptr to Source needs the complete
// type, which the header only declares.
SessionFixture::SessionFixture() = default;
SessionFixture::~SessionFixture() = default;

void SessionFixture::SetUp()
{
    m_source = std::make_unique<Source>();
    // The source is installed before the task manager starts, so that properties are filled from
    // the test's settings from the beginning.
    m_previous = SetServerListSource(m_source.get());
    RegisterSessionKinds();
    mgr = TaskMgr::Get();
    mgr->SetScheduler(nullptr);
    mgr->SetStatusSink(&recorder);
    mgr->SetLogWriter(&recorder);
    mgr->SetHost(&recorder);
    mgr->SetLogWindow(&recorder);
    // Read before StartTaskMgr, so that TearDown puts back the target that was in place before
    // this test.
    m_uiTarget = mgr->GetUiTarget();
    StartTaskMgr();
}

void SessionFixture::TearDown()
{
    // What the sessions logged tells why a test failed.
    if (HasFailure())
        for (const std::string& line : recorder.log.Lines())
            printf("  | %s\n", line.c_str());
    // The manager stops first, then a short pump delivers what is still queued for the UI thread
    // while the recorder is attached. Detaching the recorder earlier would lose those lines.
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
    // The global pointer must leave m_source before the fixture is destroyed, or it would dangle
    // into the next test.
    SetServerListSource(m_previous);
}

void SessionFixture::SetServer(int kind, const TestServer& server, int number)
{
    // Stored before the reload is asked for; in the other order a refresh in between could read
    // the old settings again.
    m_source->Set(kind, number, server);
    // Properties the scheduler holds already are read again before their next use.
    RunOnBackground([kind, number](TaskMgr* m) {
        if (ChannelScheduler* scheduler = m->GetScheduler())
            scheduler->GetServer(ServerKey(kind, number))->ReloadOptions();
    });
}

std::string SessionFixture::StoredCertificate(int kind, int number) { return m_source->StoredCertificate(kind, number); }

ServerSettings SessionFixture::Loopback(uint16_t port, const std::string& host)
{
    ServerSettings settings;
    settings.name = "Test server";
    settings.host = host;
    settings.explicitPort = true;
    settings.port = port;
    // With a single channel allowed, the front channel that ChannelState looks at is the one the
    // tasks use.
    settings.maxChannels = 1;
    return settings;
}

// A line shorter than the prefix does not match, and an empty prefix matches every line.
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

// Counts lines, not occurrences: a line that contains the part twice adds one.
size_t SessionFixture::CountLines(const std::string& prefix, const std::string& part) const
{
    size_t n = 0;
    for (const std::string& line : Lines(prefix))
        if (line.find(part) != std::string::npos)
            ++n;
    return n;
}

// A task with id 7 named Check gives "tasklog 7 Check ". The closing space puts the result right
// behind the prefix.
std::string SessionFixture::RecordPrefix(TaskBase* task)
{
    return Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
}

bool SessionFixture::WaitForRecord(const std::string& prefix, int ms)
{
    bool ended = PumpUntil([&] { return !Lines(prefix).empty(); }, ms);
    PumpFor(0);
    return ended;
}

int SessionFixture::Run(TaskBase* task, int ms)
{
    // Taken before the task is queued; from then on the task pointer is not touched again, only
    // this string.
    std::string prefix = RecordPrefix(task);
    QueueTask(task);
    EXPECT_TRUE(PumpWithIdleChecks([&] { return !Lines(prefix).empty(); }, ms)) << "task did not end";
    // The task's last log lines may still wait on the UI thread (see WaitForRecord).
    PumpFor(0);
    std::vector<std::string> lines = Lines(prefix);
    // Reads one character, so results are expected to be single digits: "tasklog 7 Check 2" gives
    // '2' - '0' = 2. After a timeout there is no line and the result is -1.
    return lines.empty() ? -1 : lines[0][prefix.size()] - '0';
}

void SessionFixture::Tick()
{
    RunOnBackground([](TaskMgr* m) { m->CheckIdleObjects(); });
}

bool SessionFixture::PumpWithIdleChecks(const std::function<bool()>& done, int ms)
{
    auto lastTick = std::chrono::steady_clock::now();
    return PumpUntil(
        [&] {
            if (done())
                return true;
            if (std::chrono::steady_clock::now() - lastTick > std::chrono::milliseconds(50)) {
                Tick();
                // Taken anew after the tick, so the 50 ms run from its end and a slow idle check
                // is not followed at once by another.
                lastTick = std::chrono::steady_clock::now();
            }
            return false;
        },
        ms);
}

// The lambda writes to a local by reference, which relies on RunOnBackground returning only after
// it has run. A scheduler must be set, unlike in SetServer, which checks for one.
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

#include <arpa/inet.h>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sessiontest {

namespace dovecottest {

constexpr const char* kDovecot = "/usr/sbin/dovecot";


// Each try uses a fresh socket and closes it at once, so the server sees a short connection
// without any data.
bool Accepts(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

// The arguments are taken by value because argv points into these strings, which must stay alive
// and unmoved until the spawn call returns. The program is searched for on the PATH.
pid_t Spawn(std::vector<std::string> args, const std::string& errorPath = "/dev/null")
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Truncated at each start, so after a restart the file holds only the last attempt's errors.
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The call returns an error number and may leave the pid unspecified, so a failure is turned
    // into -1 here.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the raw wait status, not the exit code: 0 only for a normal exit with code 0, while exit
// code 1 appears as 256 on Linux. A program that did not start gives -1.
int RunWait(std::vector<std::string> args)
{
    pid_t pid = Spawn(std::move(args));
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return status;
}

} // namespace dovecottest

bool MakeLoopbackCertificate(const std::string& dir)
{
    // The address is also given as a subject alternative name, since TLS clients match an IP
    // address against that entry. The key is left unencrypted so that a server can load it without
    // a passphrase.
    return dovecottest::RunWait({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                 "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem", "-out",
                                 dir + "/cert.pem"}) == 0;
}

std::string DovecotServer::Missing()
{
    if (access(dovecottest::kDovecot, X_OK) != 0 || access("/usr/lib/dovecot/pop3", X_OK) != 0)
        return "Dovecot's POP3 server is not installed (Debian packages dovecot-core, dovecot-pop3d)";
    return std::string();
}

std::string DovecotServer::Unavailable()
{
    if (geteuid() != 0)
        return "Dovecot's mail processes need root to switch to their own user";
    return std::string();
}

DovecotServer::DovecotServer(const std::string& user, const std::string& password) : m_user(user), m_password(password)
{
}

DovecotServer::~DovecotServer()
{
    // The check also protects the kill: a pid of -1 would address every process the caller may
    // signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

// Needs the folder that Start makes. The folders are listed parents first, and mkdir's failure on
// existing ones is ignored, so it can be called for each message.
void DovecotServer::Deliver(const std::string& name, const std::string& text)
{
    std::string home = m_dir + "/home/" + m_user;
    std::string maildir = home + "/Maildir";
    for (std::string dir : {home, maildir, maildir + "/cur", maildir + "/new", maildir + "/tmp"}) {
        mkdir(dir.c_str(), 0700);
        // The mail processes run as "nobody" and must be able to move and delete.
        if (chown(dir.c_str(), 65534, 65534) != 0)
            ADD_FAILURE() << "chown " << dir;
    }
    std::string path = maildir + "/new/" + name + ".pelbotest";
    testsupport::WriteFileText(path, text);
    if (chown(path.c_str(), 65534, 65534) != 0)
        ADD_FAILURE() << "chown " << path;
}

// Names come in directory order, cur before new, and include the ending that Deliver adds. A
// folder that does not exist yet sets the error code and adds nothing, instead of throwing.
std::vector<std::string> DovecotServer::Messages() const
{
    std::vector<std::string> names;
    std::string maildir = m_dir + "/home/" + m_user + "/Maildir";
    for (const char* sub : {"/cur", "/new"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(maildir + sub, error))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string DovecotServer::Log() const { return testsupport::ReadFileText(m_dir + "/log"); }

bool DovecotServer::Start()
{
    using namespace dovecottest;
    m_dir = testsupport::MakeTempDir("dovecot");
    // The mail processes are not root and have to pass through this folder to reach the mail below
    // it.
    chmod(m_dir.c_str(), 0755);
    for (const char* sub : {"run", "state", "home"})
        mkdir((m_dir + "/" + sub).c_str(), 0755);
    // The mail processes run as "nobody", which keeps the mail folders there.
    chmod((m_dir + "/home").c_str(), 0777);
    if (!MakeLoopbackCertificate(m_dir)) {
        ADD_FAILURE() << "the openssl tool (Debian package openssl) could not make a certificate";
        return false;
    }
    testsupport::WriteFileText(m_dir + "/users", m_user + ":{PLAIN}" + m_password + "\n");
    // Dovecot ends at once when it cannot bind its ports, and a port found free may be
    // taken before it binds it (tests run side by side, and every outgoing connection
    // takes one): it is then started again on other ports.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_pop3 = testsupport::FreeLoopbackPort();
        m_pop3s = testsupport::FreeLoopbackPort();
        testsupport::WriteFileText(
            m_dir + "/dovecot.conf",
            "base_dir = " + m_dir + "/run\n"
            "state_dir = " + m_dir + "/state\n"
            "instance_name = pelbotest" + std::to_string(getpid()) + "\n"
            "log_path = " + m_dir + "/log\n"
            "protocols = pop3\n"
            "listen = 127.0.0.1\n"
            "ssl = yes\n"
            "ssl_cert = <" + m_dir + "/cert.pem\n"
            "ssl_key = <" + m_dir + "/key.pem\n"
            "auth_mechanisms = plain apop\n"
            "disable_plaintext_auth = no\n"
            // A refused password is answered at once, not after Dovecot's two seconds.
            "auth_failure_delay = 0\n"
            "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + m_dir + "/users\n}\n"
            "userdb {\n  driver = static\n  args = uid=65534 gid=65534 home=" + m_dir + "/home/%u\n}\n"
            "mail_location = maildir:~/Maildir\n"
            "service pop3-login {\n"
            "  inet_listener pop3 {\n    port = " + std::to_string(m_pop3) + "\n  }\n"
            "  inet_listener pop3s {\n    port = " + std::to_string(m_pop3s) + "\n    ssl = yes\n  }\n"
            "}\n");
        // With -F Dovecot stays in the foreground, so this pid is the server itself. If it went
        // into the background, its first process would exit and the loop below would take that for
        // a failed start.
        m_pid = Spawn({kDovecot, "-F", "-c", m_dir + "/dovecot.conf"}, m_dir + "/stderr");
        if (m_pid <= 0) {
            ADD_FAILURE() << "dovecot could not be started";
            return false;
        }
        bool ended = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended && std::chrono::steady_clock::now() < until) {
            // Both listeners must answer before the test may go on, as a test can use either port.
            if (Accepts(m_pop3) && Accepts(m_pop3s))
                return true;
            int status = 0;
            // With WNOHANG the call returns 0 while the child runs and its pid once it has ended,
            // which also reaps it.
            ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Still running after ten seconds without listening is not a port clash, so no other ports
        // are tried. The pid is kept for the destructor to end the process.
        if (!ended)
            break;
        // The child is already reaped, and its number may be given to another process, so the
        // destructor must not signal it.
        m_pid = -1;
    }
    ADD_FAILURE() << "dovecot did not listen:\n" << Log() << testsupport::ReadFileText(m_dir + "/stderr");
    return false;
}

} // namespace sessiontest

namespace sessiontest {

AioSmtpServer::~AioSmtpServer() { Stop(); }

void AioSmtpServer::Stop()
{
    if (m_pid <= 0)
        return;
    close(m_toChild);
    // Closing the child's input asks it to end; it then gets up to 100 waits of 50 ms, about five
    // seconds. If the loop reaps it, the next waitpid returns -1 rather than 0 and the kill is
    // skipped.
    for (int i = 0; i < 100 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
        usleep(50000);
    if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output)
        fclose(m_output);
    // The reset makes a second Stop, such as the destructor's, return at once, and lets Start be
    // called again.
    m_pid = -1;
    m_toChild = -1;
    m_output = nullptr;
    m_port = 0;
}

bool AioSmtpServer::Start(const std::vector<std::string>& options)
{
    // The first pipe carries the child's input, the second its output; index 0 is the reading end
    // and 1 the writing end.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return false;
    std::vector<std::string> words = {"/usr/bin/python3", testsupport::SourceDir() + "/tests/support/smtp-server.py"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the writing end of its own input, or closing m_toChild in Stop would
    // never give it an end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int failed = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With this copy left open, the fgets below would wait forever if the child died before
    // writing its line.
    close(out[1]);
    m_toChild = in[1];
    m_output = fdopen(out[0], "r");
    if (failed != 0) {
        m_pid = -1;
        return false;
    }
    char line[128];
    unsigned port = 0;
    // Blocks until the script reports its port, for example "PORT 40123", or its output ends.
    // After a failure here m_pid stays set, so Stop or the destructor still ends the child.
    if (!fgets(line, sizeof line, m_output) || sscanf(line, "PORT %u", &port) != 1)
        return false;
    m_port = uint16_t(port);
    return true;
}

pid_t SpawnQuiet(std::vector<std::string> args) { return dovecottest::Spawn(std::move(args)); }

bool AcceptsOnLoopback(uint16_t port) { return dovecottest::Accepts(port); }

} // namespace sessiontest
