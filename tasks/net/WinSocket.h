// The program's asynchronous TCP socket. It runs one operation at a time (a look-up,
// a connect, a send, the reception of one line or of a data stream, or a wait), each
// with an optional time-out that measures inactivity, and reports the end of every
// operation through its virtual events, always from the session's loop. Bytes pass
// through a filter: the socket's own pass-through filter, or a TLS filter once a
// handshake has finished. Received data go into the line buffer (one reply line) or
// to a receiver.
//
// The peer's close is reported once (OnClose), and only after the data it sent before
// closing were handed to a receive operation. Readiness is watched only while an
// operation waits for it, so an idle connection costs nothing.
#pragma once

#include "base/CharStream.h"
#include "base/StartLog.h"
#include "base/Stopwatch.h"
#include "tasks/net/InetAddress.h"
#include "tasks/net/WinSockSession.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class XError;

// The consumer of a received stream.
class WinSockReceiver {
public:
    virtual ~WinSockReceiver() = default;
    // The next decoded bytes, in order, each exactly once; false ends the reception.
    virtual bool OnReceive(const char* data, size_t length) = 0;
    // Room of the receiver's own where a socket whose bytes need no decoding may
    // receive them itself instead of through its small buffer (size: at least one
    // byte), or null. ReceivedInRoom then takes the bytes received there.
    virtual char* ReceiveRoom(size_t& size)
    {
        size = 0;
        return nullptr;
    }
    // length bytes were received into the room; answers as OnReceive.
    virtual bool ReceivedInRoom(size_t /*length*/) { return false; }
    // After OnReceive or ReceivedInRoom declined: how many bytes at the end of that
    // block lie behind the data it wanted (the reply to a command sent ahead). The
    // socket keeps them for its next operation instead of dropping them.
    virtual size_t UnusedTail() const { return 0; }
};

// The layer between the socket and the wire.
class WinSockFilter {
public:
    virtual ~WinSockFilter() = default;

    // The caller's source of bytes to send (not owned); ResetStream follows.
    void SetInput(std::istream* input)
    {
        m_input = input;
        ResetStream();
    }

    // The stream from which the socket reads the bytes to put on the wire.
    virtual std::istream* GetInput() = 0;
    // Room for received wire bytes, and where they go.
    virtual size_t GetFreeSpace() = 0;
    virtual char* GetWritePtr() = 0;
    virtual void CommitReceived(size_t count) = 0;
    // Decoded bytes ready (may decode first), where they are, and how many were used.
    virtual size_t GetAvailable() = 0;
    virtual const char* GetReadPtr() = 0;
    virtual void Consume(size_t count) = 0;
    // Drops everything buffered.
    virtual void Reset() = 0;
    // The send source changed.
    virtual void ResetStream() {}
    // The password span of the bytes being sent, for a filter that writes them to the
    // data log itself (set after SetInput).
    void SetSecret(StartLog::Secret secret) { m_secret = secret; }

protected:
    std::istream* m_input = nullptr;
    StartLog::Secret m_secret;
};

// Plain bytes both ways, through a 4096-byte receive buffer.
class NullWinSockFilter : public WinSockFilter {
public:
    static constexpr size_t kBufferSize = 4096;

    std::istream* GetInput() override { return m_input; }
    size_t GetFreeSpace() override { return m_held.empty() ? kBufferSize - m_count : 0; }
    char* GetWritePtr() override { return m_buffer + m_count; }
    void CommitReceived(size_t count) override { m_count += count; }
    size_t GetAvailable() override { return m_held.empty() ? m_count : m_held.size() - m_heldAt; }
    const char* GetReadPtr() override { return m_held.empty() ? m_buffer : m_held.data() + m_heldAt; }
    void Consume(size_t count) override;
    void Reset() override
    {
        m_count = 0;
        m_held.clear();
        m_heldAt = 0;
    }
    // Bytes a receiver's own room took in and did not want: they come first, before
    // anything read later (only while the buffer is empty).
    void Hold(const char* data, size_t count);

private:
    char m_buffer[kBufferSize];
    size_t m_count = 0;
    std::string m_held;
    size_t m_heldAt = 0;
};

class WinSocket {
public:
    enum Op : uint16_t {
        IDLE = 0,
        GETHOSTBYNAME = 1,
        GETHOSTBYADDR = 2,
        CONNECT = 3,
        SEND = 4,
        RECEIVELINE = 5,
        RECEIVESTREAM = 6,
        TIMER = 7,    // a plain wait, started by derived classes
        GENERIC = 8,  // failures of derived classes' own reported as operation events
        FDCLOSE = 9,  // travels only in operation messages: the peer's close
    };
    enum Event : uint16_t {
        EV_READ = 1,
        EV_WRITE = 2,
        EV_ACCEPT = 8,
        EV_CONNECT = 16,
        EV_CLOSE = 32,
    };
    // Where an event came from.
    enum Source { REAL_EVENT = 0, KICK_EVENT = 1, WATCHDOG_EVENT = 2 };

    static constexpr size_t kSendBufferSize = 4096;
    // A line without an end keeps only about this many of its last bytes.
    static constexpr size_t kMaxLine = 16384;
    // A sending or receiving socket without any event for this long gets a made-up one.
    static constexpr uint32_t kWatchdogMs = 5000;
    // Received bytes without a line end that count as progress of a reception.
    static constexpr size_t kProgressBytes = 1024;
    // Reads of a full buffer one readiness event of a receiving stream may make.
    static constexpr int kStreamReadRounds = 16;

    static const char* OpName(int op);
    static const char* EventName(int event);

    explicit WinSocket(WinSockSession* session);
    WinSocket(const WinSocket&) = delete;
    WinSocket& operator=(const WinSocket&) = delete;
    virtual ~WinSocket();

    // A new TCP (or UDP) socket for a new connection; throws the socket error.
    void CreateSocket(bool udp = false);
    // Look-ups: the name's first IPv4 address, or an address's name. With retry, a
    // name that is not found (yet) is looked up again every tick until the time-out.
    void Resolve(const std::string& host, uint32_t timeoutMs, bool retry);
    void ResolveAddress(InetAddress address, uint32_t timeoutMs);
    const HostEntry& GetHostEntry() const { return m_hostEntry; }
    const std::string& GetResolvedName() const { return m_hostEntry.name; }

    // Connects to the address; the socket is made anew when the address's family
    // differs from the one it was created for.
    void Connect(InetAddress address, InetPort port, uint32_t timeoutMs);
    // Tries each address in order until one connects; only the last one's failure
    // is reported. The time-out covers all of them.
    void ConnectAny(const std::vector<InetAddress>& addresses, InetPort port, uint32_t timeoutMs);

    // Sends a copy of the bytes. secret marks a password inside them: the data log
    // shows "<password>" in its place unless [Debugging] LogPasswords is on.
    void SendString(const std::string& text, uint32_t timeoutMs, bool reset, StartLog::Secret secret = {});
    void SendBuffer(const char* data, size_t length, uint32_t timeoutMs, bool reset, StartLog::Secret secret = {});
    // Sends the stream (which must outlive the operation), reporting progress.
    void SendStream(std::istream& stream, uint32_t timeoutMs, bool reset);

    // Receives one line; time-out 0 waits for ever. GetLine: the line without CR LF.
    void ReceiveLine(bool reset, uint32_t timeoutMs);
    const std::string& GetLine() const { return m_line; }
    // Hands the received bytes to the receiver until it declines.
    void ReceiveStream(WinSockReceiver* receiver, bool reset, uint32_t timeoutMs);
    // Hands the receiver what the filter holds already.
    void FlushToReceiver();
    // Up to max bytes that arrived and that no operation has asked for (what the
    // filter holds, and on a plain connection what the kernel holds); nothing is
    // consumed. Empty when there are none.
    std::string PeekUnread(size_t max);

    // The filter in use (not owned); null restores the socket's own.
    void SetFilter(WinSockFilter* filter);
    WinSockFilter* GetFilter() const { return m_filter; }

    // Cancels the operation and closes the connection; with check, a failing close
    // throws.
    void Close(bool check);
    bool IsOpen() const { return m_fd >= 0; }
    // Closes, then deletes the object now or (without deleteNow) from the loop after
    // the running handler returned; the caller forgets the object either way.
    void Release(bool deleteNow);

    SocketAddress GetLocalAddress();
    static bool GetServiceByName(const char* name, const char* protocol, InetPort& port);
    static std::string GetHostName();

    // Messages to itself through the loop, addressed by the connection's handle.
    void PostOperation(Op op, int error);
    void PostKick(Event event);

    Op GetOperation() const { return m_op; }
    bool IsConnected() const { return m_connected; }
    bool IsClosed() const { return m_closed; }
    SocketHandle GetHandle() const { return m_handle; }
    WinSockSession* GetSession() const { return m_session; }

protected:
    // An exception escaped the handling of an event.
    virtual void OnError(int event, const XError& error);
    // Every event (real, kick or watchdog), before it is dispatched.
    virtual void OnSelectMsg(int event, int error);
    // A readiness event carried an error (a failed connect); not for CLOSE.
    virtual void OnWinSockError(int event, int error);
    virtual void OnRead();
    // Receives a stream's bytes into its receiver's own room where it offers one
    // (false: it offers none, or the bytes need a filter other than the socket's own).
    bool ReceiveIntoRoom();
    // Bytes read for the operation: a stream has made progress after enough of them.
    void CountReceived(size_t got);
    // A stream made progress: its watch starts again.
    void StreamProgressed();
    // The stream's receiver takes no more.
    void EndStream();
    virtual void OnWrite();
    virtual void OnAccept();
    virtual void OnConnect();
    // The peer closed the connection (base: close without check).
    virtual void OnClose();
    virtual void OnOperationDone(Op op);
    virtual void OnTimeout(Op op);
    virtual void OnOperationError(Op op, int error);
    virtual void OnProgress(size_t bytesSent);
    virtual void OnTick();

    void StartOperation(Op op, uint32_t timeoutMs);
    void CreateSocketOf(bool udp, bool v6);
    void ConnectTo(InetAddress address);
    InetAddress NextConnectAddress();
    void ReopenForConnect(bool v6);
    void ConnectResult(int error);
    void CancelOperation();
    bool IsTimedOut() const;

private:
    friend class WinSockSession;

    // From the session.
    void DispatchSelect(uint16_t event, int error, Source source);
    void OnOpMessage(uint32_t value);
    void Tick();
    void OnLookupReply(uint32_t task, int error, const HostEntry& entry);
    void OnPollEvents(uint32_t events);

    void StartLookup(Op op, uint32_t timeoutMs, bool retry);
    void StartSend(std::istream* stream, uint32_t timeoutMs, bool reset);
    void StartReceive(Op op, bool reset, uint32_t timeoutMs);
    // >0 bytes received; 0 nothing now (would block, or the stream ended).
    size_t Recv(char* buffer, size_t length);
    void ReceiveLineBytes();
    void DeliverReceived();
    void LogSent(const char* data, size_t length);
    void PeerShutWhileIdle();
    void ReportPeerClose();
    uint32_t WantedEvents() const;
    void UpdateInterest(bool shrink);
    void ForgetHandle();

    WinSockSession* m_session;
    uint32_t m_objectId;
    int m_fd = -1;
    bool m_udp = false;
    bool m_v6 = false;
    // The addresses a connect has left to try, and its port.
    std::vector<InetAddress> m_connectRest;
    InetPort m_connectPort;
    SocketHandle m_handle = 0;
    Op m_op = IDLE;
    uint32_t m_timeoutMs = 0;
    Stopwatch m_opWatch{true};     // since the operation started or last made progress
    Stopwatch m_eventWatch{true};  // since the operation started or the last event
    // Bytes received since the time-out last restarted: a line reception must end
    // within the time-out, a stream makes progress with each line end or each
    // kProgressBytes, not with every byte, so a server that trickles a byte now and
    // then still meets the time-out.
    size_t m_unprogressed = 0;

    // Readiness interest as registered with the session.
    uint32_t m_interest = 0;
    bool m_registered = false;

    bool m_connected = false;
    bool m_closed = false;         // the peer's close was reported; never cleared
    bool m_closePosted = false;    // the close event is on its way
    bool m_connectFailed = false;  // the connect event carried an error
    bool m_eofSeen = false;        // the stream from the peer has ended
    bool m_peerGone = false;       // the peer shut down or reset; stop watching for it
    bool m_writeBlocked = false;   // sending waits for writability
    Source m_dispatchSource = REAL_EVENT;  // of the event being dispatched

    // Sending.
    std::string m_sendCopy;
    ConstCharIStream m_sendStream;
    StartLog::Secret m_secret;
    bool m_progress = false;
    char m_sendBuffer[kSendBufferSize];
    size_t m_sendFill = 0;
    uint64_t m_sentTotal = 0;  // bytes of the current send already on the wire
    bool m_sendEnd = false;

    // Receiving.
    WinSockReceiver* m_receiver = nullptr;
    std::string m_line;

    // Look-ups.
    HostEntry m_hostEntry;
    std::string m_hostName;
    InetAddress m_lookupAddress;
    bool m_retryLookup = false;
    uint32_t m_lookupTask = 0;
    bool m_lookupPending = false;  // issue the look-up again at the next tick

    bool m_deletePending = false;
    NullWinSockFilter m_ownFilter;
    WinSockFilter* m_filter;
};
