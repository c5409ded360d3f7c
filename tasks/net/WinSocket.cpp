#include "tasks/net/WinSocket.h"

#include "base/Format.h"
#include "base/XError.h"
#include "tasks/TaskMsg.h"
#include "tasks/net/WinSockErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wsocket {

constexpr uint32_t kSourceFile = 207;

void Trace(const char* format, ...) PELBO_PRINTF(1, 2);
void Trace(const char* format, ...)
{
    if (!IsSocketTraceOn())
        return;
    va_list args;
    va_start(args, format);
    StartLog::Write(FormatV(format, args));
    va_end(args);
}

// Received bytes as delivered, when the data log is open.
void LogReceived(const char* data, size_t length)
{
    if (StartLog::IsDataLogOpen())
        StartLog::WriteBytes(data, length);
}

bool NoTimeout(uint32_t ms) { return ms == 0 || ms == 0xFFFFFFFF; }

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

// The exception being handled, when it is no XError, as the XError that OnError
// takes: raw is the message being handled, type its kind (0 real, 1 kick or posted
// message, 2 watchdog or tick).
XError ForeignError(uint32_t raw, int type)
{
    try {
        throw;
    } catch (const std::exception& e) {
        return XError(MakeXErrorCode(2, kSourceFile, 2792), -1, Format("%.400s msg=%ld type=%d", e.what(), (long)raw, type));
    } catch (...) {
        return XError(MakeXErrorCode(2, kSourceFile, 2800), -1,
                      Format("%.400s msg=%ld type=%d", CurrentExceptionText().c_str(), (long)raw, type));
    }
}

} // namespace wsocket

void NullWinSockFilter::Consume(size_t count)
{
    if (!m_held.empty()) {
        m_heldAt += std::min(count, m_held.size() - m_heldAt);
        if (m_heldAt == m_held.size()) {
            m_held.clear();
            m_heldAt = 0;
        }
        return;
    }
    if (count >= m_count) {
        m_count = 0;
        return;
    }
    m_count -= count;
    memmove(m_buffer, m_buffer + count, m_count);
}

const char* WinSocket::OpName(int op)
{
    static const char* const names[] = {"IDLE", "GETHOSTBYNAME", "GETHOSTBYADDR", "CONNECT", "SEND",
                                        "RECEIVELINE", "RECEIVESTREAM", "TIMER", "GENERIC", "FDCLOSE"};
    return op >= 0 && op <= FDCLOSE ? names[op] : "UNKNOWN";
}

const char* WinSocket::EventName(int event)
{
    switch (event) {
    case EV_READ: return "READ";
    case EV_WRITE: return "WRITE";
    case EV_ACCEPT: return "ACCEPT";
    case EV_CONNECT: return "CONNECT";
    case EV_CLOSE: return "CLOSE";
    default: return "????";
    }
}

WinSocket::WinSocket(WinSockSession* session)
    : m_session(session), m_objectId(session->NewObjectId()), m_filter(&m_ownFilter)
{
    wsocket::Trace("SOCK WinSocket ctor %lx", (unsigned long)(uintptr_t)this);
    m_session->AddSocket(this);
}

WinSocket::~WinSocket()
{
    wsocket::Trace("SOCK WinSocket dtor %lx", (unsigned long)(uintptr_t)this);
    Close(false);
    m_session->RemoveSocket(this);
}

// ---- the virtual events: nothing in the base unless the socket's own work needs it

void WinSocket::OnError(int, const XError&) {}
void WinSocket::OnSelectMsg(int, int) {}
void WinSocket::OnWinSockError(int, int) {}
void WinSocket::OnAccept() {}
void WinSocket::OnOperationDone(Op) {}
void WinSocket::OnTimeout(Op) {}
void WinSocket::OnOperationError(Op, int) {}
void WinSocket::OnProgress(size_t) {}
void WinSocket::OnTick() {}

void WinSocket::OnConnect()
{
    if (m_op != CONNECT)
        return;
    m_connected = true;
    m_op = IDLE;
    OnOperationDone(CONNECT);
}

void WinSocket::OnClose() { Close(false); }

// ---- operations

void WinSocket::StartOperation(Op op, uint32_t timeoutMs)
{
    m_op = op;
    m_timeoutMs = timeoutMs;
    m_opWatch.Restart();
    m_eventWatch.Restart();
    m_unprogressed = 0;
}

void WinSocket::CancelOperation()
{
    if ((m_op == GETHOSTBYNAME || m_op == GETHOSTBYADDR) && m_lookupTask) {
        wsocket::Trace("SOCK WSACancelAsyncRequest( task=%u)", m_lookupTask);
        m_session->CancelLookup(this);
        m_lookupTask = 0;
    }
    m_op = IDLE;
    m_timeoutMs = 0;
}

bool WinSocket::IsTimedOut() const
{
    return !wsocket::NoTimeout(m_timeoutMs) && m_opWatch.Elapsed() > m_timeoutMs;
}

void WinSocket::CreateSocket(bool udp)
{
    CreateSocketOf(udp, false);
}

void WinSocket::CreateSocketOf(bool udp, bool v6)
{
    Close(false);
    wsocket::Trace("SOCK socket( type=%d prot=%d)", udp ? SOCK_DGRAM : SOCK_STREAM, udp ? IPPROTO_UDP : IPPROTO_TCP);
    int fd = socket(v6 ? AF_INET6 : AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    udp ? IPPROTO_UDP : IPPROTO_TCP);
    if (fd < 0) {
        int error = LastWinSockError();
        TraceWinSockResult(error);
        ThrowSocketCreationError(error);
    }
    // The protocols wait for a reply after each command or text: a command's last
    // small write must not wait for the acknowledgement of the one before it, which
    // a peer delays while it has nothing to send (about 40 ms per command).
    if (!udp) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // A close never lingers: the system's default.
    m_fd = fd;
    m_udp = udp;
    m_v6 = v6;
    m_handle = m_session->NewHandle();
    m_session->RegisterHandle(m_handle, this);
    m_interest = 0;
    m_registered = false;
    m_connected = m_closePosted = m_connectFailed = m_eofSeen = m_peerGone = m_writeBlocked = false;
    m_ownFilter.Reset();
    wsocket::Trace("SOCK    ret s=%u", m_handle);
}

void WinSocket::Resolve(const std::string& host, uint32_t timeoutMs, bool retry)
{
    m_hostName = host;
    m_retryLookup = retry;
    StartLookup(GETHOSTBYNAME, timeoutMs, false);
}

void WinSocket::ResolveAddress(InetAddress address, uint32_t timeoutMs)
{
    m_lookupAddress = address;
    m_retryLookup = false;
    StartLookup(GETHOSTBYADDR, timeoutMs, false);
}

// The resolver thread answers the look-ups one after the other, so a second socket's
// look-up simply waits its turn; its time-out runs from its own start. A retry keeps
// the operation and its stopwatch: the time-out runs from the first attempt.
void WinSocket::StartLookup(Op op, uint32_t timeoutMs, bool retry)
{
    if (!retry) {
        CancelOperation();
        StartOperation(op, timeoutMs);
    }
    m_lookupPending = false;
    m_hostEntry = HostEntry();
    if (op == GETHOSTBYNAME)
        wsocket::Trace("SOCK WSAAsyncGetHostByName( name=%s)", m_hostName.c_str());
    else
        wsocket::Trace("SOCK WSAAsyncGetHostByAddr( IP=%s)", m_lookupAddress.ToString().c_str());
    m_lookupTask = m_session->StartLookup(this, op == GETHOSTBYADDR, m_hostName, m_lookupAddress);
    wsocket::Trace("SOCK    ret task=%u", m_lookupTask);
}

void WinSocket::OnLookupReply(uint32_t task, int error, const HostEntry& entry)
{
    wsocket::Trace("SOCK AsyncMsg task=%u status=%d", task, error);
    m_lookupTask = 0;
    Op op = m_op;
    try {
        if (error == 0) {
            m_hostEntry = entry;
            m_op = IDLE;
            OnOperationDone(op);
        } else if ((error == WSE_HOST_NOT_FOUND || error == WSE_TRY_AGAIN) && op == GETHOSTBYNAME && m_retryLookup) {
            if (!IsTimedOut()) {
                // Asked again at the next tick rather than at once: a name that is not
                // found answers within microseconds, and asking in a tight loop would
                // hammer the name servers until the time-out.
                m_lookupPending = true;
            } else {
                m_op = IDLE;
                OnTimeout(op);
            }
        } else {
            m_op = IDLE;
            OnOperationError(op, error);
        }
    } catch (const XError& e) {
        OnError(0, e);
    } catch (...) {
        OnError(0, wsocket::ForeignError(uint32_t(error) << 16, REAL_EVENT));
    }
}

void WinSocket::Connect(InetAddress address, InetPort port, uint32_t timeoutMs)
{
    ConnectAny({address}, port, timeoutMs);
}

void WinSocket::ConnectAny(const std::vector<InetAddress>& addresses, InetPort port, uint32_t timeoutMs)
{
    if (m_fd < 0)
        ThrowWinSockError(WSE_NOTSOCK);
    if (addresses.empty())
        ThrowWinSockError(WSE_NO_DATA);
    CancelOperation();
    m_connectRest.assign(addresses.begin() + 1, addresses.end());
    m_connectPort = port;
    StartOperation(CONNECT, timeoutMs);
    ConnectTo(addresses.front());
}

// One attempt of a connect operation; a failure moves on to the next address while
// one is left.
void WinSocket::ConnectTo(InetAddress address)
{
    for (;;) {
        if (address.IsV6() != m_v6)
            ReopenForConnect(address.IsV6());
        InetPort port = m_connectPort;
        wsocket::Trace("SOCK connect( s=%u IP=%s, port=%hu)", m_handle, address.ToString().c_str(), port.GetHostOrder());
        sockaddr_storage sa{};
        socklen_t length = ToSockAddr(address, port, sa);
        int error = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0 ? 0 : LastWinSockError();
        m_connected = false;
        m_connectFailed = false;
        if (error != 0 && error != WSE_INPROGRESS && error != WSE_WOULDBLOCK && !m_connectRest.empty()) {
            TraceWinSockResult(error);
            address = NextConnectAddress();
            continue;
        }
        ConnectResult(error);
        return;
    }
}

InetAddress WinSocket::NextConnectAddress()
{
    InetAddress next = m_connectRest.front();
    m_connectRest.erase(m_connectRest.begin());
    // A socket whose connect failed cannot connect again: a fresh one of the family.
    ReopenForConnect(next.IsV6());
    return next;
}

// The socket made anew within a connect operation, which goes on with its time-out
// and stopwatch; the handle changes, so messages still addressed to the old one are
// dropped.
void WinSocket::ReopenForConnect(bool v6)
{
    uint32_t timeoutMs = m_timeoutMs;
    Stopwatch watch = m_opWatch;
    CreateSocketOf(m_udp, v6);
    m_op = CONNECT;
    m_timeoutMs = timeoutMs;
    m_opWatch = watch;
}

void WinSocket::ConnectResult(int error)
{
    if (error == 0) {
        TraceWinSockResult(0);
        m_connected = true;
        PostOperation(CONNECT, 0);
    } else if (error == WSE_INPROGRESS || error == WSE_WOULDBLOCK) {
        wsocket::Trace("SOCK    ret blocked");
        UpdateInterest(false);
        return;
    } else {
        TraceWinSockResult(error);
        PostOperation(CONNECT, error);
    }
    // A connect answered at once is reported through the loop, not as an operation.
    m_op = IDLE;
    m_timeoutMs = 0;
}

void WinSocket::SendString(const std::string& text, uint32_t timeoutMs, bool reset, StartLog::Secret secret)
{
    SendBuffer(text.data(), text.size(), timeoutMs, reset, secret);
}

void WinSocket::SendBuffer(const char* data, size_t length, uint32_t timeoutMs, bool reset, StartLog::Secret secret)
{
    m_sendCopy.assign(data, length);
    m_sendStream.SetBuffer(m_sendCopy.data(), m_sendCopy.size());
    m_progress = false;
    StartSend(&m_sendStream, timeoutMs, reset);
    if (secret.offset < length)
        m_secret = StartLog::Secret{secret.offset, std::min(secret.length, length - secret.offset)};
    m_filter->SetSecret(m_secret);
}

void WinSocket::SendStream(std::istream& stream, uint32_t timeoutMs, bool reset)
{
    m_progress = true;
    StartSend(&stream, timeoutMs, reset);
}

void WinSocket::StartSend(std::istream* stream, uint32_t timeoutMs, bool reset)
{
    CancelOperation();
    m_filter->SetInput(stream);
    m_sendFill = 0;
    m_sentTotal = 0;
    m_sendEnd = false;
    m_writeBlocked = false;
    m_secret = StartLog::Secret();
    if (reset)
        m_filter->Reset();
    StartOperation(SEND, timeoutMs);
    PostKick(EV_WRITE);
    if (StartLog::IsDataLogOpen())
        StartLog::WriteMarker("send");
}

void WinSocket::ReceiveLine(bool reset, uint32_t timeoutMs) { StartReceive(RECEIVELINE, reset, timeoutMs); }

void WinSocket::ReceiveStream(WinSockReceiver* receiver, bool reset, uint32_t timeoutMs)
{
    m_receiver = receiver;
    StartReceive(RECEIVESTREAM, reset, timeoutMs);
}

void WinSocket::StartReceive(Op op, bool reset, uint32_t timeoutMs)
{
    CancelOperation();
    if (reset)
        m_filter->Reset();
    if (op == RECEIVELINE)
        m_line.clear();
    StartOperation(op, timeoutMs);
    UpdateInterest(false);
    // Data already buffered are handled at once.
    PostKick(EV_READ);
    if (StartLog::IsDataLogOpen())
        StartLog::WriteMarker(op == RECEIVELINE ? "receive line" : "receive data");
}

void NullWinSockFilter::Hold(const char* data, size_t count)
{
    if (m_count != 0 || !m_held.empty() || count == 0)
        return;
    m_held.assign(data, count);
    m_heldAt = 0;
}

namespace wsocket {

// The bytes of a block of n that the receiver took after it declined more.
size_t TakenOf(const WinSockReceiver* receiver, size_t n)
{
    return receiver ? n - std::min(n, receiver->UnusedTail()) : n;
}

} // namespace wsocket

void WinSocket::FlushToReceiver()
{
    if (!m_receiver)
        return;
    while (size_t n = m_filter->GetAvailable()) {
        bool more = m_receiver->OnReceive(m_filter->GetReadPtr(), n);
        m_filter->Consume(more ? n : wsocket::TakenOf(m_receiver, n));
        if (!more)
            break;
    }
}

void WinSocket::SetFilter(WinSockFilter* filter) { m_filter = filter ? filter : &m_ownFilter; }

void WinSocket::Close(bool check)
{
    CancelOperation();
    if (m_fd < 0)
        return;
    ForgetHandle();
    wsocket::Trace("SOCK closesocket( s=%u)", m_handle);
    int fd = m_fd;
    m_fd = -1;
    m_handle = 0;
    m_connected = false;
    // Closing the descriptor also takes it out of the session's epoll set.
    int error = ::close(fd) == 0 ? 0 : LastWinSockError();
    if (check && error != 0 && error != WSE_WOULDBLOCK)
        ThrowWinSockError(error);
}

void WinSocket::ForgetHandle()
{
    if (m_handle)
        m_session->UnregisterHandle(m_handle);
    m_registered = false;
    m_interest = 0;
}

void WinSocket::Release(bool deleteNow)
{
    Close(false);
    if (deleteNow) {
        delete this;
    } else if (!m_deletePending) {
        m_deletePending = true;
        m_session->PostDelete(this);
    }
}

SocketAddress WinSocket::GetLocalAddress()
{
    wsocket::Trace("SOCK getsockname( s=%u)", m_handle);
    sockaddr_storage sa{};
    socklen_t length = sizeof sa;
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        int error = m_fd < 0 ? int(WSE_NOTSOCK) : LastWinSockError();
        TraceWinSockResult(error);
        ThrowWinSockError(error);
    }
    uint16_t port = sa.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_port
                                             : reinterpret_cast<const sockaddr_in*>(&sa)->sin_port;
    SocketAddress address{FromSockAddr(&sa), InetPort::FromNetwork(port)};
    wsocket::Trace("SOCK    ret= IP=%s port=%hu", address.address.ToString().c_str(), address.port.GetHostOrder());
    return address;
}

bool WinSocket::GetServiceByName(const char* name, const char* protocol, InetPort& port)
{
    wsocket::Trace("SOCK getservbyname( name=%s proto=%s)", name, protocol);
    if (!LookupServicePort(name, protocol, port)) {
        TraceWinSockResult(WSE_NO_DATA);
        return false;
    }
    wsocket::Trace("SOCK    ret port=%hu", port.GetHostOrder());
    return true;
}

std::string WinSocket::GetHostName()
{
    wsocket::Trace("SOCK gethostname()");
    char name[100];
    if (gethostname(name, sizeof name) != 0) {
        TraceWinSockResult(LastWinSockError());
        return std::string();
    }
    name[sizeof name - 1] = '\0';
    wsocket::Trace("SOCK    ret name=%s", name);
    return name;
}

void WinSocket::PostOperation(Op op, int error)
{
    if (m_handle)
        m_session->PostOpMessage(m_handle, (uint32_t(error) << 16) | op);
}

void WinSocket::PostKick(Event event)
{
    if (m_handle)
        m_session->PostKick(m_handle, event);
}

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
