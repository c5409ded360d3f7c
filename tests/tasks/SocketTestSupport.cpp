/*
 * Gives socket tests real peers on the loopback interface, along with a client socket that logs
 * what happens to it. A scripted peer binds a port and serves one connection at a time on its own
 * thread, and it can close, refuse or reopen that same port between connections. A spawning server
 * instead starts one child process per accepted connection, with the connection as the child's
 * standard input and output. The news server builds on that: it writes a complete configuration
 * tree, prepares groups and overview, and only then begins to accept. Setup failures throw, while
 * the small I/O helpers report failure by return value.
 */
#include "tests/tasks/SocketTestSupport.h"

#include "base/XError.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sockettest {

namespace {
constexpr const char* kNnrpdProgram = "/usr/lib/news/bin/nnrpd";
constexpr const char* kTdxUtilProgram = "/usr/lib/news/bin/tdx-util";

// Runs a program to its end and returns the raw wait status, so 0 means a normal exit with code 0.
// The arguments are taken by value because argv needs writable strings that outlive the spawn
// call. The program path goes to posix_spawn as it is, with no PATH search.
int RunProgram(std::vector<std::string> args, const std::vector<std::string>& env)
{
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // Stays -1 when the spawn itself fails, so a caller's test for a nonzero result covers both
    // that and a failing program.
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}
} // namespace

std::atomic<int> RecordingSocket::destroyed{0};

InetAddress Loopback() { return InetAddress(htonl(INADDR_LOOPBACK)); }

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// Returns a socket that is bound but not yet listening, owned by the caller, or -1 with errno from
// the step that failed. Port 0 lets the kernel pick a free port.
int BindLoopback(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    const sockaddr_in sa = LoopbackAddress(port);
    if (fd >= 0 && (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
                    bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)) {
        // close may overwrite errno, so the value of the failed call is kept across it.
        const int error = errno;
        close(fd);
        errno = error;
        fd = -1;
    }
    return fd;
}

LoopbackServer::LoopbackServer() { Open(0); }

LoopbackServer::~LoopbackServer()
{
    // The serving thread uses m_listen, so it has to end before the descriptor is closed.
    Join();
    Close();
}

// The port is read back with getsockname because a request for port 0 only gets its real number at
// bind. Later calls pass m_port and so stay on the port that clients already know.
void LoopbackServer::Open(uint16_t port)
{
    // The port can be taken again while connections of the closed listener linger.
    m_listen = BindLoopback(port);
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (m_listen < 0 || listen(m_listen, 8) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(sa.sin_port);
}

// m_port is left alone, as Reopen and Refuse bind it again. Setting m_listen to -1 makes a second
// call harmless.
void LoopbackServer::Close()
{
    if (m_listen >= 0)
        close(m_listen);
    m_listen = -1;
    m_refusing = false;
}

// After Refuse, the socket that holds the port is turned into a listener in place, so the port is
// never given up in between. In the other cases, or if that fails, the socket is closed and a new
// one is bound to the same port.
void LoopbackServer::Reopen()
{
    int on = 1;
    if (m_refusing && setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 && listen(m_listen, 8) == 0) {
        m_refusing = false;
        return;
    }
    Close();
    Open(m_port);
}

void LoopbackServer::Refuse()
{
    Close();
    // A socket bound to the port but not listening refuses connections. It binds with
    // SO_REUSEADDR, as connections of the closed listener linger on the port, and then
    // drops it: another socket can bind a port only when both allow reuse.
    m_listen = BindLoopback(m_port);
    int off = 0;
    if (m_listen < 0 || setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off) != 0)
        throw std::runtime_error("cannot keep the loopback port");
    // Tells Reopen that m_listen is bound but not listening. It is set only after both steps
    // succeed; Close has already cleared it for the failing path.
    m_refusing = true;
}

// Handles exactly one connection per call, after waiting for the previous one to finish. The
// thread closes the descriptor once fn returns, so fn must not close it itself.
void LoopbackServer::Serve(std::function<void(int fd)> fn)
{
    Join();
    m_thread = std::thread([this, fn] {
        pollfd p{m_listen, POLLIN, 0};
        // Waits at most ten seconds for a client. Without the limit, Join and the destructor would
        // block forever when no client connects; on a timeout fn is not called.
        if (poll(&p, 1, 10000) != 1)
            return;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        fn(fd);
        close(fd);
    });
}

void LoopbackServer::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

// send may take only part of the data, so the loop goes on from where it stopped. On false, some
// of the data may already have been sent. MSG_NOSIGNAL turns a write to a closed connection into
// an error instead of a SIGPIPE that would end the test process.
bool WriteAll(int fd, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool WriteText(int fd, const std::string& text) { return WriteAll(fd, text.data(), text.size()); }

// Reads byte by byte so that nothing after the newline is consumed and the next reader finds it.
// The line comes back without its "\n" and one "\r" before it. On false, at end of stream or on an
// error, line holds whatever arrived before.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char c;
    while (recv(fd, &c, 1, 0) == 1) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line += c;
    }
    return false;
}

// Lingering for zero seconds makes the later close send a reset instead of an orderly end. Nothing
// is closed here: within Serve, the close after fn has this effect.
void ResetConnection(int fd)
{
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

bool RecordingSocket::Has(const std::string& event) const { return Count(event) > 0; }

// Compares whole strings, so an event must be given in full, including the error number where one
// was recorded.
size_t RecordingSocket::Count(const std::string& event) const
{
    return size_t(std::count(events.begin(), events.end(), event));
}

void RecordingSocket::OnOperationDone(Op op)
{
    // Recorded before the callback runs, so the callback already finds this event in the list.
    events.push_back(std::string("done ") + OpName(op));
    if (onDone)
        onDone(op);
}

void RecordingSocket::OnTimeout(Op op) { events.push_back(std::string("timeout ") + OpName(op)); }

void RecordingSocket::OnOperationError(Op op, int error)
{
    events.push_back(std::string("error ") + OpName(op) + " " + std::to_string(error));
}

void RecordingSocket::OnWinSockError(int event, int error)
{
    events.push_back(std::string("winsock ") + EventName(event) + " " + std::to_string(error));
}

void RecordingSocket::OnError(int, const XError& error) { events.push_back(std::string("exception ") + error.what()); }

void RecordingSocket::OnClose()
{
    events.push_back("close");
    // The base class does its closing between the record and the callback, so onClose runs after
    // it.
    WinSocket::OnClose();
    if (onClose)
        onClose();
}

SpawningServer::SpawningServer(std::vector<std::string> argv, std::vector<std::string> env)
    : m_argv(std::move(argv)), m_env(std::move(env))
{
    // The thread starts in the constructor body, when the members it uses are already built.
    m_acceptor = std::thread([this] { Accept(); });
}

// Once the acceptor has been joined nothing else touches m_children, so the list is read without a
// lock. Each child gets up to three seconds, counted from its own turn, to exit by itself; after
// that it is killed and waited for, so no zombie remains.
SpawningServer::~SpawningServer()
{
    m_stop = true;
    m_acceptor.join();
    for (pid_t pid : m_children) {
        int status;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // waitpid with WNOHANG gives 0 only while the child still runs; its pid or an error ends
        // the loop.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void SpawningServer::Accept()
{
    while (!m_stop) {
        pollfd p{m_listener.ListenFd(), POLLIN, 0};
        // The 50 ms limit bounds how long a stop request goes unnoticed while no client connects.
        if (poll(&p, 1, 50) != 1)
            continue;
        int fd = accept4(m_listener.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counts accepted connections, including those whose program then fails to start.
        ++m_accepted;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 do not carry close-on-exec, so the child keeps 0 and 1 while the
        // accepted descriptor itself closes at exec.
        posix_spawn_file_actions_adddup2(&actions, fd, 0);
        posix_spawn_file_actions_adddup2(&actions, fd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv, envp;
        for (std::string& a : m_argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        for (std::string& e : m_env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
            m_children.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies. If this one stayed open, the client would not see the
        // connection end when the child exits.
        close(fd);
    }
}

bool NnrpdServer::IsInstalled() { return access(kNnrpdProgram, X_OK) == 0; }

void NnrpdServer::Start(const std::string& tlsCert, const std::string& tlsKey)
{
    Options options;
    options.tlsCert = tlsCert;
    options.tlsKey = tlsKey;
    Start(options);
}

// Writes the configuration, then the group files and overview, and starts accepting last, since
// every spawned nnrpd reads these files as it starts. A caller's own directory can be started on
// again: its configuration is rewritten, but its groups and overview are kept.
void NnrpdServer::Start(const Options& options)
{
    const std::string& tlsCert = options.tlsCert;
    const std::string& tlsKey = options.tlsKey;
    // nnrpd drops to its run-as user when started as root: make that us.
    passwd* user = getpwuid(geteuid());
    group* grp = getgrgid(getegid());
    if (!user || !grp)
        throw std::runtime_error("no user or group for nnrpd");
    const bool kept = !options.dir.empty();
    std::string dir = kept ? options.dir : testsupport::MakeTempDir("nnrpd");
    // An active file left by an earlier start marks the directory as already set up. This has to
    // be tested before WriteGroups creates that file.
    const bool reused = kept && access((dir + "/db/active").c_str(), F_OK) == 0;
    if (kept)
        mkdir(dir.c_str(), 0700);
    // mkdir makes one level at a time, so parents stand before their children. An existing
    // directory is accepted only under a directory the caller gave.
    for (const char* sub : {"etc", "run", "db", "spool", "log", "tmp", "overview", "spool/incoming", "spool/incoming/bad"})
        if (mkdir((dir + "/" + sub).c_str(), 0700) != 0 && !(kept && errno == EEXIST))
            throw std::runtime_error("cannot make the news server's directories");
    testsupport::WriteFileText(dir + "/etc/inn.conf",
                               "domain: localdomain\n"
                               "pathhost: pelbo.test\n"
                               "pathnews: /usr/lib/news\n"
                               "pathetc: " + dir + "/etc\n"
                               "pathrun: " + dir + "/run\n"
                               "pathdb: " + dir + "/db\n"
                               "pathspool: " + dir + "/spool\n"
                               "pathlog: " + dir + "/log\n"
                               "pathtmp: " + dir + "/tmp\n"
                               "pathoverview: " + dir + "/overview\n"
                               "ovmethod: tradindexed\n"
                               "hismethod: hisv6\n"
                               "enableoverview: true\n"
                               "mta: \"/bin/true %s\"\n"
                               "nnrpdloadlimit: 0\n"
                               "runasuser: " + std::string(user->pw_name) + "\n"
                               "runasgroup: " + std::string(grp->gr_name) + "\n" +
                               (options.clientTimeout > 0 ? "clienttimeout: " + std::to_string(options.clientTimeout) + "\n"
                                                          : std::string()) +
                               (tlsCert.empty() ? std::string()
                                                : "tlscertfile: " + tlsCert + "\ntlskeyfile: " + tlsKey + "\n"));
    // Without a user, local clients get a default identity with read access, plus posting if asked
    // for. With a user, ckpasswd checks the login against the passwd file, where the hash is
    // written just as it was given.
    if (options.user.empty()) {
        testsupport::WriteFileText(dir + "/etc/readers.conf",
                                   "auth \"local\" {\n  hosts: \"127.0.0.1\"\n  default: \"<local>\"\n}\n"
                                   "access \"local\" {\n  users: \"<local>\"\n  newsgroups: \"*\"\n  access: " + std::string(options.posting ? "RP" : "R") + "\n}\n");
    } else {
        testsupport::WriteFileText(dir + "/etc/passwd", options.user + ":" + options.passwordHash + "\n");
        testsupport::WriteFileText(dir + "/etc/readers.conf",
                                   "auth \"local\" {\n  hosts: \"127.0.0.1\"\n  auth: \"ckpasswd -f " + dir +
                                       "/etc/passwd\"\n}\n"
                                       "access \"local\" {\n  users: \"" + options.user +
                                       "\"\n  newsgroups: \"*\"\n  access: R\n}\n");
    }
    testsupport::WriteFileText(dir + "/etc/storage.conf", "method tradspool {\n  newsgroups: *\n  class: 0\n}\n");
    std::string active = options.active;
    // The default groups start empty, which the active file shows by a low number one above the
    // high one: high 0, low 1.
    if (active.empty())
        for (int i = 0; i < kGroups; ++i)
            active += "local.test.group" + std::to_string(i) + " 0000000000 0000000001 y\n";
    // Both members must be set before WriteGroups and RunProgram, which work from them.
    m_dir = dir;
    m_env = {"INNCONF=" + dir + "/etc/inn.conf"};
    if (!reused) {
        WriteGroups(active, options.activeTimes, options.newsgroups);
        if (RunProgram({kTdxUtilProgram, "-c", "-n", "local.test.group0"}, m_env) != 0)
            throw std::runtime_error("tdx-util failed");
    }
    std::vector<std::string> argv{kNnrpdProgram, "-n"};
    // With -o, nnrpd spools posted articles instead of handing them to innd; Spooled then reads
    // them.
    if (options.posting)
        argv.push_back("-o");
    // With -S, TLS negotiation begins as soon as a client connects.
    if (!tlsCert.empty())
        argv.push_back("-S");
    m_server = std::make_unique<SpawningServer>(argv, m_env);
}

// Returns the texts of the posted articles, oldest first by modification time and then by file
// name. A directory that cannot be opened gives an empty list.
std::vector<std::string> NnrpdServer::Spooled() const
{
    std::vector<std::pair<std::string, std::string>> files;  // modification time and name, text
    std::string dir = m_dir + "/spool/incoming";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string path = dir + "/" + entry->d_name;
            struct stat st;
            // The check for regular files also leaves out the "bad" subdirectory.
            if (entry->d_name[0] == '.' || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            char key[64];
            // Zero padding makes text order equal time order: 5 seconds and 7 nanoseconds become
            // "00000000000000000005.000000007". The file name is appended to break ties.
            std::snprintf(key, sizeof key, "%020lld.%09ld", (long long)st.st_mtim.tv_sec, (long)st.st_mtim.tv_nsec);
            files.emplace_back(std::string(key) + entry->d_name, testsupport::ReadFileText(path));
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> texts;
    for (auto& file : files)
        texts.push_back(std::move(file.second));
    return texts;
}

// Stops at the first group that fails; those before it keep their new overview.
void NnrpdServer::AddOverview(const std::vector<std::string>& groups)
{
    for (const std::string& group : groups)
        if (RunProgram({kTdxUtilProgram, "-c", "-n", group}, m_env) != 0)
            throw std::runtime_error("tdx-util failed for " + group);
}

// Replaces all articles of one group, then updates its active line and rebuilds the indexes. The
// group must already be in the active file. Each text must begin with a header line, as an Xref
// header is put directly in front of it.
void NnrpdServer::StoreArticles(const std::string& group,
                                const std::vector<std::pair<uint64_t, std::string>>& articles)
{
    // The traditional spool keeps one file per article under its group's path.
    std::string path = m_dir + "/spool/articles";
    mkdir(path.c_str(), 0700);
    std::string rest = group;
    std::replace(rest.begin(), rest.end(), '.', '/');
    // Makes one directory level per part of the name: "local.test.group0" ends as
    // spool/articles/local/test/group0. Levels that already exist are simply passed over, since
    // the result of mkdir is not checked.
    for (size_t at = 0; at != std::string::npos;) {
        size_t next = rest.find('/', at);
        path += "/" + rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
        mkdir(path.c_str(), 0700);
        at = next == std::string::npos ? next : next + 1;
    }
    // The path reaches the shell as $0, so its characters are not parsed as script; only the star
    // outside the quotes expands.
    RunProgram({"/bin/sh", "-c", "rm -f \"$0\"/*", path}, {});
    uint64_t low = UINT64_MAX, high = 0;
    for (const auto& [number, text] : articles) {
        // The spool is walked by the Xref line of each article.
        std::string xref = "Xref: pelbo.test " + group + ":" + std::to_string(number) + "\n";
        testsupport::WriteFileText(path + "/" + std::to_string(number), xref + text);
        low = std::min(low, number);
        high = std::max(high, number);
    }
    // The active line: "group high low flag", the numbers ten digits wide.
    char numbers[64];
    // Articles 3, 7 and 5 give " 0000000007 0000000003 y". Without articles the starting values of
    // low and high are not used, and the line says 0 and 1, an empty group.
    std::snprintf(numbers, sizeof numbers, " %010llu %010llu y", (unsigned long long)(articles.empty() ? 0 : high),
                  (unsigned long long)(articles.empty() ? 1 : low));
    std::string active = testsupport::ReadFileText(m_dir + "/db/active");
    std::string out;
    bool found = false;
    for (size_t at = 0; at < active.size();) {
        size_t end = active.find('\n', at);
        std::string line = active.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The space after the name is part of the comparison; without it "local.test.group1" would
        // also match the line of "local.test.group10".
        if (line.compare(0, group.size() + 1, group + " ") == 0) {
            line = group + numbers;
            found = true;
        }
        out += line + "\n";
        at = end == std::string::npos ? active.size() : end + 1;
    }
    if (!found)
        throw std::runtime_error(group + " is not in the active file");
    testsupport::WriteFileText(m_dir + "/db/active", out);
    // History and overview are built anew from the whole spool: a history sized for
    // the articles (the default size takes seconds to write) and the overview in one
    // batch (the batches of a large spool fail to close their temporary file).
    std::string script = "rm -rf \"$0\"/db/history* \"$0\"/overview/* && /usr/lib/news/bin/tdx-util -c -n \"$1\" && "
                         "/usr/lib/news/bin/makehistory -O -s \"$2\" -l \"$2\"";
    // The script sees m_dir as $0, the group as $1 and the history size as $2, so 500 articles
    // give a size of 1500. The steps are joined with &&, so any failing one ends the script and
    // leads to the exception.
    if (RunProgram({"/bin/sh", "-c", script, m_dir, group, std::to_string(articles.size() + 1000)}, m_env) != 0)
        throw std::runtime_error("the news server could not index " + group);
}

void NnrpdServer::WriteGroups(const std::string& active, const std::string& activeTimes, const std::string& newsgroups)
{
    testsupport::WriteFileText(m_dir + "/db/active", active);
    testsupport::WriteFileText(m_dir + "/db/active.times", activeTimes);
    testsupport::WriteFileText(m_dir + "/db/newsgroups", newsgroups);
}

// Counts only processor time used by the calling thread, so sleeping and other threads add
// nothing. Measure by the difference of two calls on the same thread; 2 s and 500000 ns read as
// 2000.5.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

} // namespace sockettest
