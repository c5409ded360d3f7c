/*
 * Carries out one socket operation at a time: look-up, connect, send or receive. Starting one
 * cancels the one before, notes its kind and time limit in StartOperation and leaves the rest to
 * the session's loop, which comes back through posted messages, descriptor events and look-up
 * replies. Bytes pass through a filter, the socket's own unless another is set. A connect walks a
 * list of addresses and makes a new descriptor and handle for each further one. The connect and
 * look-up code clears the operation before calling a handler, so the handler may start the next
 * one.
 */
#include "tasks/net/WinSocket.h"

#include "base/Format.h"
#include "base/XError.h"
#include "tasks/TaskMsg.h"
#include "tasks/net/WinSockErrors.h"
#include "tasks/net/WinSocketHelpers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wsocket {

void Trace(const char* format, ...)
{
    if (!IsSocketTraceOn())
        return;
    va_list args;
    va_start(args, format);
    StartLog::Write(FormatV(format, args));
    va_end(args);
}

// Both 0 and 0xFFFFFFFF stand for no limit.
bool NoTimeout(uint32_t ms) { return ms == 0 || ms == 0xFFFFFFFF; }

XError ForeignError(uint32_t raw, int type)
{
    try {
        // Throws the current exception again to learn its type, so this may be called only inside
        // a catch block; elsewhere the bare throw ends the program.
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
    // Held bytes are used up before the receive buffer counts, and one call never takes from both.
    if (!m_held.empty()) {
        m_heldAt += std::min(count, m_held.size() - m_heldAt);
        // Emptying the string matters: a non-empty m_held is what marks held data.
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
    // With 10 bytes buffered and 4 used, the last 6 move to the front; the ranges can overlap,
    // hence memmove.
    memmove(m_buffer, m_buffer + count, m_count);
}

const char* WinSocket::OpName(int op)
{
    // Indexed by the operation's number, so the names must stay in the order of Op with FDCLOSE
    // last.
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
    // Without the check a failed close is ignored, as a destructor must not throw.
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
    // Cleared before the handler, which may start the next operation; clearing afterwards would
    // wipe that one out.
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
        // Task numbers are never 0, so an answer still on its way no longer matches and is
        // dropped.
        m_lookupTask = 0;
    }
    m_op = IDLE;
    m_timeoutMs = 0;
}

bool WinSocket::IsTimedOut() const
{
    // The limit itself is still in time: only more than m_timeoutMs counts as late.
    return !wsocket::NoTimeout(m_timeoutMs) && m_opWatch.Elapsed() > m_timeoutMs;
}

void WinSocket::CreateSocket(bool udp)
{
    CreateSocketOf(udp, false);
}

void WinSocket::CreateSocketOf(bool udp, bool v6)
{
    // Also cancels the running operation; ReopenForConnect has to put its state back.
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
    // The new descriptor is in no epoll set yet, so the record of the old one's interest must go.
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
                // A retried name that is still not found ends as a time-out, not as error 11001;
                // without a limit it is asked again for good.
                m_op = IDLE;
                OnTimeout(op);
            }
        } else {
            m_op = IDLE;
            OnOperationError(op, error);
        }
    } catch (const XError& e) {
        // Caught here because an exception would otherwise leave through the session's loop, past
        // the answers still waiting for other sockets.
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
    // Both checks come before CancelOperation, so a refused call leaves a running operation alone.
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
        // In progress and would-block are no failures. A refusal given at once goes to the next
        // address in this loop; the last address's error goes to ConnectResult.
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
    // CreateSocketOf closes the old socket, and that sets the operation to IDLE and the limit to
    // 0. Without putting them back the connect would be forgotten. m_connectRest is not touched,
    // so the other addresses stay.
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
        // The operation stays CONNECT, so its time limit still applies while the descriptor is
        // awaited.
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
    // The socket sends from its own copy, so the caller's buffer is free after this call.
    m_sendCopy.assign(data, length);
    m_sendStream.SetBuffer(m_sendCopy.data(), m_sendCopy.size());
    m_progress = false;
    StartSend(&m_sendStream, timeoutMs, reset);
    // Must follow StartSend, which clears m_secret; it is still in time, as the kick that starts
    // the sending is delivered later from the loop. The range is cut to the text: offset 5 and
    // length 100 in 12 bytes become 5 and 7.
    if (secret.offset < length)
        m_secret = StartLog::Secret{secret.offset, std::min(secret.length, length - secret.offset)};
    m_filter->SetSecret(m_secret);
}

void WinSocket::SendStream(std::istream& stream, uint32_t timeoutMs, bool reset)
{
    m_progress = true;
    // The stream is not copied and must live until the operation ends.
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
    // Nothing is sent here; the kick starts the sending from the loop.
    PostKick(EV_WRITE);
    if (StartLog::IsDataLogOpen())
        StartLog::WriteMarker("send");
}

void WinSocket::ReceiveLine(bool reset, uint32_t timeoutMs) { StartReceive(RECEIVELINE, reset, timeoutMs); }

void WinSocket::ReceiveStream(WinSockReceiver* receiver, bool reset, uint32_t timeoutMs)
{
    // Only the pointer is kept, so the receiver must outlive the operation.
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
    // Held bytes are taken only while nothing else is buffered; otherwise the call has no effect
    // and the caller's bytes are not kept.
    if (m_count != 0 || !m_held.empty() || count == 0)
        return;
    m_held.assign(data, count);
    m_heldAt = 0;
}

namespace wsocket {

size_t TakenOf(const WinSockReceiver* receiver, size_t n)
{
    // From 100 bytes with an unused tail of 30, 70 are taken; a tail above 100 gives 0 rather than
    // wrapping round.
    return receiver ? n - std::min(n, receiver->UnusedTail()) : n;
}

} // namespace wsocket

void WinSocket::FlushToReceiver()
{
    if (!m_receiver)
        return;
    while (size_t n = m_filter->GetAvailable()) {
        bool more = m_receiver->OnReceive(m_filter->GetReadPtr(), n);
        // When the receiver stops, only the bytes it used are consumed; its unused tail stays in
        // the filter for the next receive.
        m_filter->Consume(more ? n : wsocket::TakenOf(m_receiver, n));
        if (!more)
            break;
    }
}

// Null brings back the socket's own filter. The given one is not owned and must stay alive while
// set.
void WinSocket::SetFilter(WinSockFilter* filter) { m_filter = filter ? filter : &m_ownFilter; }

void WinSocket::Close(bool check)
{
    // Comes before the descriptor test because a look-up can run without a connection.
    CancelOperation();
    if (m_fd < 0)
        return;
    // Needs m_handle, so it comes before that is cleared; posted messages for the connection are
    // dropped from here on.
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
        // Later calls post no second deletion. The object lives on until the loop reaches the
        // message, so a handler still on the stack can return.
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
    // A name cut to fit the 100 bytes may come without its terminator.
    name[sizeof name - 1] = '\0';
    wsocket::Trace("SOCK    ret name=%s", name);
    return name;
}

void WinSocket::PostOperation(Op op, int error)
{
    // Error in the upper 16 bits, operation in the lower: 10061 gives 0x274D0000 plus the
    // operation. Without a connection nothing is posted.
    if (m_handle)
        m_session->PostOpMessage(m_handle, (uint32_t(error) << 16) | op);
}

void WinSocket::PostKick(Event event)
{
    if (m_handle)
        m_session->PostKick(m_handle, event);
}
