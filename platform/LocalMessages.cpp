/*
 * Carries pairs of 32-bit words between processes over a Unix-domain stream socket. The sender
 * packs each message into eight bytes; a server thread accepts one connection at a time, checks
 * the peer's user, cuts the stream back into messages and hands them to the receiver. The same
 * thread also polls a pipe, through which stopping wakes it. Thread and owner share one State, so
 * the thread must be joined before its descriptors are closed or the State is freed.
 */
#include "platform/LocalMessages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace localmsg {

constexpr size_t kMessageSize = 8;
constexpr int kSilenceMs = 2000;

// Lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void PutWord(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* in)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // overflow at << 24.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// A socket address for the path. A path too long for sun_path is reached through the
// descriptor of its directory (/proc/self/fd/N/name), which dirFd then holds open.
bool MakeAddress(const std::string& path, sockaddr_un& address, int& dirFd)
{
    dirFd = -1;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string target = path;
    // Equality counts as too long, since the terminating zero must fit too; the memset above
    // supplies it.
    if (target.size() >= sizeof address.sun_path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return false;
        dirFd = open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return false;
        target = "/proc/self/fd/" + std::to_string(dirFd) + "/" + path.substr(slash + 1);
        if (target.size() >= sizeof address.sun_path) {
            close(dirFd);
            dirFd = -1;
            errno = ENAMETOOLONG;
            return false;
        }
    }
    memcpy(address.sun_path, target.c_str(), target.size());
    return true;
}

// Reads exactly n bytes, waiting at most kSilenceMs for each piece; false at the
// end of the stream, on an error or on silence.
bool ReadFull(int fd, uint8_t* buffer, size_t n)
{
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, kSilenceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t r = read(fd, buffer + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero is the end of the stream; a message cut off midway is dropped with it.
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

} // namespace localmsg

struct LocalMessageServer::State {
    int listenFd = -1;
    int wakeFd[2] = {-1, -1};
    std::string path;
    std::thread thread;
    Receiver receiver;
    RefusalReport refused;

    void Serve()
    {
        for (;;) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd[0], POLLIN, 0}};
            int ready = poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            // Checked before the listening socket, so a stop request wins over a connection that
            // is already waiting.
            if (ready < 0 || (fds[1].revents & (POLLIN | POLLHUP)))
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Handle(fd);
            close(fd);
        }
    }

    void Handle(int fd)
    {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
            return;
        if (peer.uid != geteuid()) {
            if (refused)
                refused(peer.uid);
            return;
        }
        uint8_t buffer[localmsg::kMessageSize];
        // The receiver runs inside this loop: the next message is not read, nor another connection
        // accepted, until it returns.
        while (localmsg::ReadFull(fd, buffer, sizeof buffer))
            receiver(LocalMessage{localmsg::GetWord(buffer), localmsg::GetWord(buffer + 4)});
    }
};

LocalMessageServer::LocalMessageServer() = default;

LocalMessageServer::~LocalMessageServer() { Stop(); }

bool LocalMessageServer::Start(const std::string& path, Receiver receiver, RefusalReport refused)
{
    Stop();
    auto state = std::make_unique<State>();
    state->path = path;
    state->receiver = std::move(receiver);
    state->refused = std::move(refused);
    sockaddr_un address;
    int dirFd = -1;
    if (!localmsg::MakeAddress(path, address, dirFd))
        return false;
    state->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = state->listenFd >= 0;
    if (ok) {
        // bind fails on an existing file, even one whose server is gone.
        unlink(address.sun_path);
        // Created for the owner alone: nobody else may even connect.
        mode_t old = umask(0177);
        ok = bind(state->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        umask(old);
    }
    if (ok)
        ok = chmod(address.sun_path, 0600) == 0 && listen(state->listenFd, 8) == 0;
    int error = errno;
    // Kept open until here because unlink, bind and chmod all reach a long path through it.
    if (dirFd >= 0)
        close(dirFd);
    if (ok)
        ok = pipe2(state->wakeFd, O_CLOEXEC) == 0;
    if (!ok) {
        error = errno ? errno : error;
        if (state->listenFd >= 0)
            close(state->listenFd);
        errno = error;
        return false;
    }
    // Moving the unique_ptr leaves the State at the same address, so the thread's pointer stays
    // valid.
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->Serve(); });
    m_state = std::move(state);
    return true;
}

// Must not run on the server's thread, and so not from the receiver: it joins that thread. A
// connection being read is finished first.
void LocalMessageServer::Stop()
{
    if (!m_state)
        return;
    if (write(m_state->wakeFd[1], "x", 1) < 0) {
        // The pipe is ours and empty: a failed write leaves only the close below.
    }
    // Closing the write end raises POLLHUP, which ends Serve even without the byte.
    close(m_state->wakeFd[1]);
    if (m_state->thread.joinable())
        m_state->thread.join();
    close(m_state->wakeFd[0]);
    close(m_state->listenFd);
    sockaddr_un address;
    int dirFd = -1;
    if (localmsg::MakeAddress(m_state->path, address, dirFd)) {
        unlink(address.sun_path);
        if (dirFd >= 0)
            close(dirFd);
    }
    m_state.reset();
}

bool LocalMessageServer::IsRunning() const { return m_state != nullptr; }

bool SendLocalMessages(const std::string& path, const std::vector<LocalMessage>& messages)
{
    sockaddr_un address;
    int dirFd = -1;
    if (!localmsg::MakeAddress(path, address, dirFd))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (dirFd >= 0)
        close(dirFd);
    // An empty list skips the loop, so the result then tells just whether the connection was made.
    for (const LocalMessage& message : messages) {
        if (!ok)
            break;
        uint8_t buffer[localmsg::kMessageSize];
        localmsg::PutWord(buffer, message.wParam);
        localmsg::PutWord(buffer + 4, message.lParam);
        // MSG_NOSIGNAL turns a vanished server into an error instead of a SIGPIPE that could end
        // the process. Success means the socket took the bytes, not that the receiver saw them.
        ok = send(fd, buffer, sizeof buffer, MSG_NOSIGNAL) == ssize_t(sizeof buffer);
    }
    if (fd >= 0)
        close(fd);
    return ok;
}

} // namespace platform
