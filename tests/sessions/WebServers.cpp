/*
 * Runs real nginx and tinyproxy processes and an in-process server for tests. For the two
 * programs, Start makes a temporary directory, picks free ports, writes a configuration naming
 * both, spawns the program and waits until the ports accept; the destructor ends the process
 * before it removes the directory. The recording server has one thread that accepts and one more
 * per connection, and they share the request list and the list of open sockets under one lock.
 */
#include "tests/sessions/WebServers.h"

#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/SocketTestSupport.h"
#include "tests/tasks/TlsTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace webtest {

namespace webservers {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kTinyProxy = "/usr/bin/tinyproxy";

// Polls for at most ten seconds. After the first port that refuses, the && skips the others and
// the next round starts again with the first.
bool WaitForPorts(const std::vector<uint16_t>& ports)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        bool all = true;
        for (uint16_t port : ports)
            all = all && sessiontest::AcceptsOnLoopback(port);
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void StopProgram(pid_t& pid)
{
    // kill with 0 or -1 would signal the whole process group or every process we may reach, so a
    // program that was not started must stop here.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it writes no more before the caller removes its
    // directory.
    waitpid(pid, &status, 0);
    pid = -1;
}

std::string ListenAddress(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

} // namespace webservers

using namespace webservers;

// ---- nginx

std::string NginxServer::Missing()
{
    return access(kNginx, X_OK) == 0 ? std::string() : "nginx is not installed (Debian package nginx)";
}

NginxServer::~NginxServer()
{
    StopProgram(m_pid);
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}

bool NginxServer::Start(const std::map<std::string, std::string>& files)
{
    tlstest::TestPki* pki = tlstest::TestPki::Get();
    if (!pki) {
        ADD_FAILURE() << "the test certificates could not be made";
        return false;
    }
    m_dir = testsupport::MakeTempDir("nginx");
    for (const char* sub : {"/www", "/www2", "/tmp"})
        mkdir((m_dir + sub).c_str(), 0700);
    for (const auto& [path, content] : files) {
        std::filesystem::path file = m_dir + "/www/" + path;
        std::filesystem::create_directories(file.parent_path());
        testsupport::WriteFileText(file.string(), content);
    }
    testsupport::WriteFileText(m_dir + "/www2/second.gif", "GIF89a second host");
    // The ports are chosen here and not by nginx, as the configuration, the redirect to the second
    // server and the accessors all need the numbers.
    m_http = testsupport::FreeLoopbackPort();
    m_second = testsupport::FreeLoopbackPort();
    m_https = testsupport::FreeLoopbackPort();
    m_untrusted = testsupport::FreeLoopbackPort();
    const std::string& d = m_dir;
    std::string temp = d + "/tmp";
    std::string tls = " ssl_protocols TLSv1.2 TLSv1.3;\n";
    // Without daemon and master process the spawned pid is the serving process itself, the one
    // StopProgram signals and waits for. The temporary paths lie in our directory so that no
    // system folder has to be writable. $connection in the log is a serial number, which shows
    // whether requests shared a connection. The redirects lead to another host name, a relative
    // target, another scheme, and a chain without end: /chain/1, /chain/11, /chain/111.
    std::string conf =
        "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n"
        "error_log " + d + "/error.log info;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        " log_format pelbo '$server_port $connection \"$request\" $status';\n"
        " access_log " + d + "/access.log pelbo;\n"
        " client_body_temp_path " + temp + "/body;\n proxy_temp_path " + temp + "/proxy;\n"
        " fastcgi_temp_path " + temp + "/fcgi;\n uwsgi_temp_path " + temp + "/uwsgi;\n scgi_temp_path " + temp + "/scgi;\n"
        " types { image/gif gif; image/png png; text/html html; }\n"
        " default_type application/octet-stream;\n"
        " keepalive_timeout 60;\n keepalive_requests 10000;\n"
        " absolute_redirect off;\n"
        " server {\n  listen " + ListenAddress(m_http) + ";\n  root " + d + "/www;\n"
        "  location = /nocontent { return 204; }\n"
        "  location = /fail { return 500; }\n"
        "  location = /to-second { return 302 http://localhost:" + std::to_string(m_second) + "/second.gif; }\n"
        "  location = /dir/relative { return 302 ../b.gif; }\n"
        "  location ~ ^/chain/(?<n>[0-9]+)$ { return 302 /chain/${n}1; }\n"
        "  location = /to-ftp { return 302 ftp://127.0.0.1/a.gif; }\n"
        " }\n"
        " server {\n  listen " + ListenAddress(m_second) + ";\n  root " + d + "/www2;\n }\n"
        " server {\n  listen " + ListenAddress(m_https) + " ssl;\n  root " + d + "/www;\n" + tls +
        "  ssl_certificate " + pki->ChainFile(tlstest::CertKind::Good) + ";\n"
        "  ssl_certificate_key " + pki->KeyFile(tlstest::CertKind::Good) + ";\n }\n"
        " server {\n  listen " + ListenAddress(m_untrusted) + " ssl;\n  root " + d + "/www;\n" + tls +
        "  ssl_certificate " + pki->ChainFile(tlstest::CertKind::SelfSigned) + ";\n"
        "  ssl_certificate_key " + pki->KeyFile(tlstest::CertKind::SelfSigned) + ";\n }\n"
        "}\n";
    testsupport::WriteFileText(d + "/nginx.conf", conf);
    m_pid = sessiontest::SpawnQuiet({kNginx, "-p", d, "-c", d + "/nginx.conf"});
    if (m_pid <= 0 || !WaitForPorts({m_http, m_second, m_https, m_untrusted})) {
        ADD_FAILURE() << "nginx did not listen:\n" << ErrorLog();
        return false;
    }
    return true;
}

std::vector<std::string> NginxServer::Requests() const
{
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFileText(m_dir + "/access.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string NginxServer::ErrorLog() const { return testsupport::ReadFileText(m_dir + "/error.log"); }

// ---- tinyproxy

std::string TinyProxy::Missing()
{
    return access(kTinyProxy, X_OK) == 0 ? std::string() : "tinyproxy is not installed (Debian package tinyproxy)";
}

TinyProxy::~TinyProxy()
{
    StopProgram(m_pid);
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}

bool TinyProxy::Start()
{
    m_dir = testsupport::MakeTempDir("tinyproxy");
    // It drops to this user when started as root; its log must stay writable.
    chmod(m_dir.c_str(), 0777);
    m_port = testsupport::FreeLoopbackPort();
    std::string user = geteuid() == 0 ? "User nobody\nGroup nogroup\n" : "";
    testsupport::WriteFileText(m_dir + "/tinyproxy.conf", user +
                                                               "Port " + std::to_string(m_port) + "\n"
                                                               "Listen 127.0.0.1\n"
                                                               "Timeout 30\n"
                                                               "LogFile \"" + m_dir + "/tinyproxy.log\"\n"
                                                               "LogLevel Info\n"
                                                               "MaxClients 20\n"
                                                               "Allow 127.0.0.1\n"
                                                               "DisableViaHeader Yes\n");
    // -d keeps tinyproxy in the foreground, so the pid stays the one to stop.
    m_pid = sessiontest::SpawnQuiet({kTinyProxy, "-d", "-c", m_dir + "/tinyproxy.conf"});
    if (m_pid <= 0 || !WaitForPorts({m_port})) {
        ADD_FAILURE() << "tinyproxy did not listen:\n" << Log();
        return false;
    }
    return true;
}

std::string TinyProxy::Log() const { return testsupport::ReadFileText(m_dir + "/tinyproxy.log"); }

// ---- the recording server

RecordingServer::RecordingServer(Script script) : m_script(std::move(script))
{
    // Port 0 in the zeroed address lets the kernel pick a free port; getsockname then overwrites
    // sa with the real one. Close-on-exec keeps programs spawned meanwhile from holding the socket
    // open.
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        ADD_FAILURE() << "the recording server could not listen";
    m_port = ntohs(sa.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

RecordingServer::~RecordingServer()
{
    // The order matters. The flag and the shutdown end the accept loop, and once the acceptor is
    // joined no connection or thread can be added. Shutting the open sockets then ends the reads
    // their threads block in. The lock is released before the joins, as those threads take it in
    // CloseConnection.
    m_stop = true;
    shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_open)
            shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_servers)
        t.join();
    close(m_listen);
}

void RecordingServer::Accept()
{
    for (;;) {
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 || m_stop) {
            if (fd >= 0)
                close(fd);
            return;
        }
        ++m_connections;
        std::lock_guard<std::mutex> guard(m_lock);
        m_open.push_back(fd);
        m_servers.emplace_back([this, fd] { Serve(fd); });
    }
}

// Bytes gather in pending until a blank line ends a head, so a head may come in several reads and
// several heads in one. With parallel connections the script can run in more than one thread at
// once.
void RecordingServer::Serve(int fd)
{
    std::string pending;
    char buf[4096];
    for (;;) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                // The client ended or the read failed in the middle of a head: what came is kept
                // as a request, but the script is not asked.
                if (!pending.empty()) {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_requests.push_back(pending);
                }
                CloseConnection(fd);
                return;
            }
            pending.append(buf, size_t(n));
        }
        // The four bytes of the blank line belong to the request: for "GET / HTTP/1.1" end is 14
        // and 18 bytes are taken. What follows stays in pending for the next turn.
        std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        {
            // Recorded before the answer goes out, so a client that has its answer finds its
            // request in Requests(). The lock is not held while the script runs.
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
        }
        ScriptAnswer answer = m_script(request);
        // Tested in this order: an empty answer closes without a write, a failed write closes too,
        // and close takes effect after the bytes are sent.
        if (answer.bytes.empty() || !sockettest::WriteText(fd, answer.bytes) || answer.close) {
            CloseConnection(fd);
            return;
        }
    }
}

void RecordingServer::CloseConnection(int fd)
{
    // Removing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that was closed and given to something else.
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_open, fd);
    close(fd);
}

std::vector<std::string> RecordingServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

} // namespace webtest
