// Loopback servers, INN's news server on loopback, and a recording socket for the
// socket and channel tests.
#pragma once

#include "tasks/net/WinSocket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace sockettest {

InetAddress Loopback();
// 127.0.0.1 with the port (0: the system's choice) as the socket calls take it.
sockaddr_in LoopbackAddress(uint16_t port);
// A TCP socket bound to the loopback port with SO_REUSEADDR, not listening; -1 with
// errno set when it cannot be bound.
int BindLoopback(uint16_t port);

// A listening TCP socket on 127.0.0.1 with a port of the system's choice.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return m_port; }
    InetPort GetPort() const { return InetPort::FromHost(m_port); }
    int ListenFd() const { return m_listen; }
    // Accepts the next connection on a thread of its own, runs fn with it, closes it.
    void Serve(std::function<void(int fd)> fn);
    void Join();
    // Closing the socket refuses connections to the port; Reopen listens on the same
    // port again. Neither may run while Serve's thread waits.
    void Close();
    void Reopen();
    // Refuses connections as Close does but keeps the port until Reopen, so that no
    // other server (another test's, running beside this one) takes it meanwhile.
    void Refuse();

private:
    void Open(uint16_t port);

    int m_listen = -1;
    uint16_t m_port = 0;
    bool m_refusing = false;  // m_listen holds the port without listening
    std::thread m_thread;
};

// Starts a program for every connection to a loopback port, the connection as its
// standard input and output; waits for (and if need be ends) them all at the end.
class SpawningServer {
public:
    SpawningServer(std::vector<std::string> argv, std::vector<std::string> env);
    ~SpawningServer();
    InetPort GetPort() const { return m_listener.GetPort(); }
    uint16_t Port() const { return m_listener.Port(); }
    // The connections accepted so far.
    int Accepted() const { return m_accepted; }

private:
    void Accept();

    std::vector<std::string> m_argv;
    std::vector<std::string> m_env;
    LoopbackServer m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptor;
    std::vector<pid_t> m_children;
};

// INN's nnrpd, started inetd style for every connection to a loopback port, with a
// private configuration that gives read access to kGroups empty groups
// "local.test.group0" … to 127.0.0.1.
class NnrpdServer {
public:
    static constexpr int kGroups = 40;
    // The test skips without it (Debian package inn2).
    static bool IsInstalled();
    // Writes the configuration and starts listening; throws when it cannot. With a
    // certificate and key, every connection starts with TLS (nnrpd -S).
    void Start(const std::string& tlsCert = std::string(), const std::string& tlsKey = std::string());
    // With a user, reading needs a log-in checked by ckpasswd against the crypt hash;
    // a client timeout closes idle connections after that many seconds.
    struct Options {
        std::string tlsCert, tlsKey;
        std::string user, passwordHash;
        int clientTimeout = 0;
        // The server's group files as written before it starts; an empty active
        // file gives kGroups groups local.test.group0 … without descriptions.
        std::string active, activeTimes, newsgroups;
        // Readers may post: nnrpd spools each article it accepts into a file of its
        // own instead of handing it to innd (which is not running).
        bool posting = false;
        // A directory of the caller's, kept after the server: where it holds a server
        // prepared before (its active file), the groups, spool and overview are used
        // as they are, so that a large spool is built once.
        std::string dir;
    };
    void Start(const Options& options);
    // Replaces the group files (active, active.times, newsgroups); nnrpd reads them
    // anew for each list.
    void WriteGroups(const std::string& active, const std::string& activeTimes, const std::string& newsgroups);
    // Gives the groups overview data: NEWGROUPS lists only groups that have it.
    void AddOverview(const std::vector<std::string>& groups);
    // Stores whole articles (headers, a blank line, the body; LF line ends) in the
    // group under their numbers, rebuilds the group's overview from the spool and
    // sets its active line to the lowest and highest number stored. The group must
    // be in the active file.
    void StoreArticles(const std::string& group, const std::vector<std::pair<uint64_t, std::string>>& articles);
    // The articles posted so far, as nnrpd spooled them (oldest first; each file's text).
    std::vector<std::string> Spooled() const;
    // The server's directory (its configuration, spool, overview and history).
    const std::string& Dir() const { return m_dir; }
    InetPort GetPort() const { return m_server->GetPort(); }
    uint16_t Port() const { return m_server->Port(); }
    // The connections made to it so far (one nnrpd each).
    int Connections() const { return m_server->Accepted(); }

private:
    std::vector<std::string> m_env;
    std::string m_dir;
    std::unique_ptr<SpawningServer> m_server;
};

// Blocking helpers for the server side.
bool WriteAll(int fd, const void* data, size_t length);
bool WriteText(int fd, const std::string& text);
// One line without its CR LF; false at the end of the stream.
bool ReadLine(int fd, std::string& line);
// Resets the connection (RST) instead of closing it in order.
void ResetConnection(int fd);

// A socket that writes down its events ("done CONNECT", "timeout RECEIVELINE",
// "error SEND 10054", "winsock CONNECT 10061", "exception <text>", "close") and lets
// the test react to completions.
class RecordingSocket : public WinSocket {
public:
    explicit RecordingSocket(WinSockSession* session) : WinSocket(session) {}
    ~RecordingSocket() override { ++destroyed; }

    bool Has(const std::string& event) const;
    size_t Count(const std::string& event) const;
    std::string Last() const { return events.empty() ? std::string() : events.back(); }

    std::vector<std::string> events;
    std::function<void(Op)> onDone;
    std::function<void()> onClose;
    static std::atomic<int> destroyed;

    using WinSocket::StartOperation;

protected:
    void OnOperationDone(Op op) override;
    void OnTimeout(Op op) override;
    void OnOperationError(Op op, int error) override;
    void OnWinSockError(int event, int error) override;
    void OnError(int event, const XError& error) override;
    void OnClose() override;
};

// CPU time of the calling thread in milliseconds.
double ThreadCpuMs();

} // namespace sockettest
