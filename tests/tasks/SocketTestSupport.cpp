#include "tests/tasks/SocketTestSupport.h"

#include "base/XError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sockettest {

std::atomic<int> RecordingSocket::destroyed{0};

InetAddress Loopback() { return InetAddress(htonl(INADDR_LOOPBACK)); }

LoopbackServer::LoopbackServer()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(sa.sin_port);
}

LoopbackServer::~LoopbackServer()
{
    Join();
    close(m_listen);
}

void LoopbackServer::Serve(std::function<void(int fd)> fn)
{
    Join();
    m_thread = std::thread([this, fn] {
        pollfd p{m_listen, POLLIN, 0};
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

void ResetConnection(int fd)
{
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

bool RecordingSocket::Has(const std::string& event) const { return Count(event) > 0; }

size_t RecordingSocket::Count(const std::string& event) const
{
    return size_t(std::count(events.begin(), events.end(), event));
}

void RecordingSocket::OnOperationDone(Op op)
{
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
    WinSocket::OnClose();
    if (onClose)
        onClose();
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

} // namespace sockettest
