#include "tasks/net/WinSocket.h"

#include "base/Format.h"
#include "base/XError.h"
#include "tasks/net/WinSockErrors.h"
#include "tasks/net/WinSocketHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket's readiness and events, and the bytes it receives and sends.

namespace wsocket {

// Received bytes as delivered, when the data log is open.
void LogReceived(const char* data, size_t length)
{
    if (StartLog::IsDataLogOpen())
        StartLog::WriteBytes(data, length);
}

bool IsReceiving(WinSocket::Op op) { return op == WinSocket::RECEIVELINE || op == WinSocket::RECEIVESTREAM; }

// Bytes the kernel holds for the socket that nobody has read yet.
int PendingBytes(int fd)
{
    int pending = 0;
    return ioctl(fd, FIONREAD, &pending) == 0 ? pending : 0;
}

int SocketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return WinSockErrorFromErrno(error);
}

} // namespace wsocket

// ---- readiness

uint32_t WinSocket::WantedEvents() const
{
    if (m_fd < 0 || m_closed)
        return 0;
    if (m_op == CONNECT && !m_connected)
        return m_connectFailed ? 0u : uint32_t(EPOLLOUT);
    uint32_t events = 0;
    if (wsocket::IsReceiving(m_op) && !m_eofSeen)
        events |= EPOLLIN;
    if (m_op == SEND && m_writeBlocked)
        events |= EPOLLOUT;
    // The peer's shutdown is watched while connected (also when idle: it costs
    // nothing until it happens).
    if (m_connected && !m_peerGone && !m_eofSeen)
        events |= EPOLLRDHUP;
    return events;
}

// Adds what an operation waits for; with shrink (after an event nobody wanted) also
// drops what is no longer wanted. Reading interest that outlives its operation is
// dropped lazily: a request/response exchange keeps reading without re-arming the
// descriptor for every line, and an idle connection is woken at most once.
void WinSocket::UpdateInterest(bool shrink)
{
    if (m_fd < 0)
        return;
    uint32_t wanted = WantedEvents();
    // Writability is nearly always there: kept beyond its need it would wake the loop
    // at once, so it goes eagerly.
    uint32_t next = shrink ? wanted : ((m_interest & (EPOLLIN | EPOLLRDHUP)) | wanted);
    if (next == m_interest && (m_registered || next == 0))
        return;
    m_session->SetInterest(m_fd, m_handle, next, m_registered);
    m_interest = next;
    m_registered = next != 0;
}

void WinSocket::OnPollEvents(uint32_t events)
{
    WinSockSession* session = m_session;
    SocketHandle handle = m_handle;
    // Handlers may close or delete the socket; `this` is compared, never used, after.
    auto alive = [&] { return session->FindHandle(handle) == this; };
    constexpr uint32_t kShut = EPOLLRDHUP | EPOLLHUP | EPOLLERR;

    uint32_t wanted = WantedEvents();
    bool unwanted = (events & ~wanted) != 0;
    if (m_op == CONNECT && !m_connected) {
        if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
            int error = wsocket::SocketError(m_fd);
            if (error != 0 && !m_connectRest.empty()) {
                // Not the last address: the next one is tried instead.
                TraceWinSockResult(error);
                try {
                    ConnectTo(NextConnectAddress());
                } catch (const XError& e) {
                    OnError(EV_CONNECT, e);
                }
                return;
            }
            if (error != 0)
                m_connectFailed = true;
            DispatchSelect(EV_CONNECT, error, REAL_EVENT);
        }
    } else {
        bool reading = wsocket::IsReceiving(m_op) && (events & (EPOLLIN | kShut));
        if (reading)
            DispatchSelect(EV_READ, 0, REAL_EVENT);
        if (alive() && m_op == SEND && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
            DispatchSelect(EV_WRITE, 0, REAL_EVENT);
        if (alive() && !reading && (events & kShut))
            PeerShutWhileIdle();
    }
    if (!alive())
        return;
    // The loop serves every connection: a failed interest update is this socket's
    // error, never the loop's.
    try {
        UpdateInterest(unwanted);
    } catch (const XError& e) {
        OnError(0, e);
    }
}

// The peer shut down or reset the connection while nothing reads: reported as the
// close at once when no data of the peer wait; otherwise the next receive operation
// reads them first and meets the end of the stream after them.
void WinSocket::PeerShutWhileIdle()
{
    m_peerGone = true;
    if (!m_connected || m_closed || m_closePosted)
        return;
    if (wsocket::PendingBytes(m_fd) == 0 && m_filter->GetAvailable() == 0) {
        m_eofSeen = true;
        ReportPeerClose();
    }
}

std::string WinSocket::PeekUnread(size_t max)
{
    if (m_fd < 0 || wsocket::IsReceiving(m_op))
        return std::string();
    if (size_t n = m_filter->GetAvailable())
        return std::string(m_filter->GetReadPtr(), std::min(n, max));
    // Bytes still in the kernel are looked at only on a plain connection: a secure
    // one may hold records of the protocol itself (a new session ticket) there.
    if (m_filter != &m_ownFilter || max == 0)
        return std::string();
    std::string bytes(max, '\0');
    ssize_t got = recv(m_fd, bytes.data(), max, MSG_PEEK | MSG_DONTWAIT);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}

void WinSocket::ReportPeerClose()
{
    if (m_closePosted || m_closed)
        return;
    m_closePosted = true;
    PostKick(EV_CLOSE);
}

// ---- events

void WinSocket::DispatchSelect(uint16_t event, int error, Source source)
{
    if (source == WATCHDOG_EVENT) {
        if (m_op == SEND)
            event = EV_WRITE;
        else if (wsocket::IsReceiving(m_op))
            event = EV_READ;
        else
            return;
        if (m_eventWatch.Elapsed() < kWatchdogMs)
            return;
    }
    m_eventWatch.Restart();
    m_dispatchSource = source;
    if (IsSocketTraceOn()) {
        static const char* const kinds[] = {"", " kick", " fake"};
        StartLog::Write(Format("SOCK%s SelectMsg%s s=%u %s m=%d e=%d", kinds[source], m_closed ? " (ignored)" : "",
                               m_handle, EventName(event), event, error));
    }
    uint32_t raw = (uint32_t(error) << 16) | event;
    try {
        OnSelectMsg(event, error);
        if (m_closed)
            return;
        if (error != 0 && event != EV_CLOSE) {
            OnWinSockError(event, error);
            return;
        }
        switch (event) {
        case EV_READ: OnRead(); break;
        case EV_WRITE: OnWrite(); break;
        case EV_ACCEPT: OnAccept(); break;
        case EV_CONNECT: OnConnect(); break;
        case EV_CLOSE:
            // A close before the connection was made is no close of a connection.
            if (m_connected) {
                m_closed = true;
                PostOperation(FDCLOSE, 0);
            }
            break;
        default: break;
        }
    } catch (const XError& e) {
        OnError(event, e);
    } catch (...) {
        OnError(event, wsocket::ForeignError(raw, int(source)));
    }
}

void WinSocket::OnOpMessage(uint32_t value)
{
    Op op = Op(value & 0xFFFF);
    int error = int(value >> 16);
    wsocket::Trace("SOCK OpMsg s=%u %s m=%u e=%d", m_handle, OpName(op), unsigned(op), error);
    try {
        if (op == FDCLOSE)
            OnClose();
        else if (error != 0)
            OnOperationError(op, error);
        else
            OnOperationDone(op);
    } catch (const XError& e) {
        OnError(0, e);
    } catch (...) {
        OnError(0, wsocket::ForeignError(value, KICK_EVENT));
    }
}

void WinSocket::Tick()
{
    if (m_deletePending)
        return;
    try {
        OnTick();
        if (m_op != IDLE && IsTimedOut()) {
            Op op = m_op;
            CancelOperation();
            OnTimeout(op);
            return;
        }
        if ((m_op == GETHOSTBYNAME || m_op == GETHOSTBYADDR) && m_lookupPending)
            StartLookup(m_op, m_timeoutMs, true);
    } catch (const XError& e) {
        OnError(0, e);
    } catch (...) {
        OnError(0, wsocket::ForeignError(0, WATCHDOG_EVENT));
    }
}

size_t WinSocket::Recv(char* buffer, size_t length)
{
    wsocket::Trace("SOCK recv( s=%u, len=%d)", m_handle, int(length));
    ssize_t n = ::recv(m_fd, buffer, length, 0);
    if (n > 0) {
        wsocket::Trace("SOCK    ret len=%d", int(n));
        // What arrived is acknowledged at once. The system delays acknowledgements on a
        // connection that answers what it reads with commands, and a server that writes
        // a reply's status line apart from its text holds the text back until the line
        // is acknowledged (its small write waits for that): about 40 ms a reply.
        if (!m_udp) {
            int on = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
        return size_t(n);
    }
    if (n == 0) {
        wsocket::Trace("SOCK    ret len=0");
        m_eofSeen = true;
        return 0;
    }
    int error = LastWinSockError();
    if (error == WSE_WOULDBLOCK || error == WSE_INPROGRESS) {
        wsocket::Trace("SOCK    ret blocked");
        return 0;
    }
    TraceWinSockResult(error);
    // A reset or broken connection ends the peer's stream: what it sent before was
    // delivered, and the close follows like any other.
    if (error == WSE_CONNRESET || error == WSE_CONNABORTED || error == WSE_TIMEDOUT) {
        m_eofSeen = true;
        return 0;
    }
    ThrowWinSockError(error);
    return 0;
}

// Hands what the filter holds to the operation: the stream's receiver, or the reply
// line.
void WinSocket::DeliverReceived()
{
    size_t n;
    while (wsocket::IsReceiving(m_op) && (n = m_filter->GetAvailable()) > 0) {
        if (m_op == RECEIVESTREAM) {
            const char* data = m_filter->GetReadPtr();
            wsocket::LogReceived(data, n);
            if (memchr(data, '\n', n))
                StreamProgressed();
            bool more = m_receiver && m_receiver->OnReceive(data, n);
            m_filter->Consume(more ? n : wsocket::TakenOf(m_receiver, n));
            if (!more && m_op == RECEIVESTREAM)
                EndStream();
        } else {
            ReceiveLineBytes();
        }
    }
}

bool WinSocket::ReceiveIntoRoom()
{
    // Only a stream's plain bytes (the socket's own filter passes them unchanged), with
    // nothing held before them: they go to the receiver's room in one copy.
    if (m_op != RECEIVESTREAM || !m_receiver || m_filter != &m_ownFilter || m_filter->GetAvailable() != 0)
        return false;
    size_t space = 0;
    char* room = m_receiver->ReceiveRoom(space);
    if (!room || space == 0)
        return false;
    // No more at one event than the rounds through the buffer would take: the thread
    // serves every connection, and a section that waits on a starved one holds up
    // the article.
    space = std::min(space, size_t(kStreamReadRounds) * NullWinSockFilter::kBufferSize);
    const size_t got = Recv(room, space);
    if (got == 0)
        return true;
    wsocket::LogReceived(room, got);
    CountReceived(got);
    if (memchr(room, '\n', got))
        StreamProgressed();
    if (!m_receiver->ReceivedInRoom(got)) {
        const size_t taken = wsocket::TakenOf(m_receiver, got);
        m_ownFilter.Hold(room + taken, got - taken);
        EndStream();
    }
    return true;
}

void WinSocket::CountReceived(size_t got)
{
    // A reply line must be whole within the time-out; a stream makes progress.
    m_unprogressed += got;
    if (m_op == RECEIVESTREAM && m_unprogressed >= kProgressBytes)
        StreamProgressed();
}

void WinSocket::StreamProgressed()
{
    m_unprogressed = 0;
    m_opWatch.Restart();
}

void WinSocket::EndStream()
{
    m_op = IDLE;
    PostOperation(RECEIVESTREAM, 0);
}

void WinSocket::OnRead()
{
    if (!wsocket::IsReceiving(m_op) || m_fd < 0)
        return;
    // A stream whose read filled the buffer has more waiting in the kernel: it is read
    // again at once, up to a few rounds, instead of going back to the loop for each
    // buffer. Another socket's events wait at most that many rounds.
    for (int round = 0; round < kStreamReadRounds; ++round) {
        size_t space = m_filter->GetFreeSpace();
        // A kick needs no read when the descriptor is watched for data already: the loop
        // reports whatever the kernel holds at its next look.
        bool watched = round == 0 && m_dispatchSource == KICK_EVENT && (m_interest & EPOLLIN) && m_registered;
        size_t got = 0;
        if (space > 0 && !m_eofSeen && !watched && ReceiveIntoRoom())
            break;
        if (space > 0 && !m_eofSeen && !watched) {
            got = Recv(m_filter->GetWritePtr(), space);
            if (got > 0) {
                m_filter->CommitReceived(got);
                CountReceived(got);
            }
        }
        DeliverReceived();
        if (got == 0 || got < space || m_op != RECEIVESTREAM || m_fd < 0 || m_filter->GetAvailable() != 0)
            break;
    }
    // A peer known to have shut down sends nothing more: once its data are read, the
    // stream has ended even when no read has met the end yet.
    if (!m_eofSeen && m_peerGone && m_filter->GetAvailable() == 0 && wsocket::PendingBytes(m_fd) == 0)
        m_eofSeen = true;
    if (m_eofSeen && m_filter->GetAvailable() == 0)
        ReportPeerClose();
}

// One round of line reception over the filter's available bytes.
void WinSocket::ReceiveLineBytes()
{
    const char* p = m_filter->GetReadPtr();
    size_t n = m_filter->GetAvailable();
    // A CR at the end of the previous read and an LF at the start of this one.
    if (!m_line.empty() && m_line.back() == '\r' && p[0] == '\n') {
        m_line.pop_back();
        m_op = IDLE;
        PostOperation(RECEIVELINE, 0);
        wsocket::LogReceived(p, 1);
        m_filter->Consume(1);
        return;
    }
    const char* end = nullptr;
    for (const char* cr = static_cast<const char*>(memchr(p, '\r', n)); cr;
         cr = static_cast<const char*>(memchr(cr + 1, '\r', n - size_t(cr + 1 - p)))) {
        if (size_t(cr - p) + 1 < n && cr[1] == '\n') {
            end = cr;
            break;
        }
    }
    if (end) {
        size_t used = size_t(end - p) + 2;
        m_op = IDLE;
        PostOperation(RECEIVELINE, 0);
        m_line.append(p, size_t(end - p));
        wsocket::LogReceived(p, used);
        m_filter->Consume(used);
        return;
    }
    // No end yet: keep at most about kMaxLine bytes of a line that never ends.
    if (m_line.size() + n > kMaxLine && m_line.size() >= n)
        m_line.erase(0, n);
    m_line.append(p, n);
    wsocket::LogReceived(p, n);
    m_filter->Consume(n);
}

void WinSocket::OnWrite()
{
    if (m_op != SEND || m_fd < 0)
        return;
    if (m_sendFill < kSendBufferSize && !m_sendEnd) {
        std::istream* input = m_filter->GetInput();
        size_t got = 0;
        if (input && input->good()) {
            input->read(m_sendBuffer + m_sendFill, std::streamsize(kSendBufferSize - m_sendFill));
            got = size_t(input->gcount());
        }
        wsocket::Trace("SOCK sendread( s=%u, left=%d read=%d)", m_handle, int(m_sendFill), int(got));
        m_sendFill += got;
        // A stream that failed to read has not ended: sending what is buffered and
        // reporting success would hand the peer a cut message as a whole one.
        if (input && input->bad()) {
            m_sendEnd = true;
            wsocket::Trace("SOCK sendread( s=%u) stream read error", m_handle);
            throw XError(MakeXErrorCode(2, wsocket::kSourceFile, 2870), -1, "The data to send could not be read");
        }
        // A stream that ran dry has ended; one more read could only give nothing.
        if (got == 0 || !input->good())
            m_sendEnd = true;
    }
    if (m_sendFill > 0) {
        wsocket::Trace("SOCK send( s=%u, len=%d)", m_handle, int(m_sendFill));
        ssize_t sent = ::send(m_fd, m_sendBuffer, m_sendFill, MSG_NOSIGNAL);
        if (sent < 0) {
            int error = LastWinSockError();
            if (error == WSE_WOULDBLOCK || error == WSE_INPROGRESS) {
                wsocket::Trace("SOCK    ret blocked");
                m_writeBlocked = true;
                UpdateInterest(false);
                return;
            }
            TraceWinSockResult(error);
            ThrowWinSockError(error);
        }
        m_writeBlocked = false;
        if (m_filter == &m_ownFilter)
            LogSent(m_sendBuffer, size_t(sent));
        wsocket::Trace("SOCK    ret sent=%d", int(sent));
        m_sendFill -= size_t(sent);
        memmove(m_sendBuffer, m_sendBuffer + sent, m_sendFill);
        m_sentTotal += uint64_t(sent);
        m_opWatch.Restart();
        if (m_progress)
            OnProgress(size_t(sent));
        if (m_op != SEND)
            return;
        if (m_sendFill > 0 || !m_sendEnd) {
            // Sending goes on without waiting for readiness.
            PostKick(EV_WRITE);
            return;
        }
    } else {
        wsocket::Trace("SOCK NOsend( s=%u, len=%d bSendEOF=%d)", m_handle, int(m_sendFill), int(m_sendEnd));
    }
    if (m_sendFill == 0 && m_sendEnd) {
        m_op = IDLE;
        PostOperation(SEND, 0);
    }
}

// Sent bytes to the data log. A secret span (only sends of a copy carry one) is
// written whole with the piece that holds its first byte, taken from the copy, so that
// it shows once as "<password>" (or as itself with LogPasswords) however the sends
// cut it.
void WinSocket::LogSent(const char* data, size_t length)
{
    if (!StartLog::IsDataLogOpen())
        return;
    uint64_t start = m_sentTotal;
    uint64_t end = start + length;
    uint64_t secretStart = m_secret.offset;
    uint64_t secretEnd = secretStart + m_secret.length;
    if (m_secret.length == 0 || end <= secretStart || start >= secretEnd) {
        StartLog::WriteBytes(data, length);
    } else if (start <= secretStart) {
        uint64_t to = std::max(end, secretEnd);
        StartLog::WriteBytes(m_sendCopy.data() + start, size_t(to - start),
                             StartLog::Secret{size_t(secretStart - start), m_secret.length});
    } else if (end > secretEnd) {
        StartLog::WriteBytes(data + (secretEnd - start), size_t(end - secretEnd));
    }
}
