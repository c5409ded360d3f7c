// The socket session: the reactor that serves every asynchronous socket of one thread.
// It waits with epoll on the thread's message queue, a one-second timer and the
// sockets, turns readiness into the sockets' events (connect, read, write, close),
// delivers the messages that sockets post to themselves (kicks, operation
// completions, deferred deletions) and runs name look-ups on one resolver thread
// whose answers come back the same way. On "taskbg" it is the thread's waiter, so the
// thread's task messages and its sockets are served by one loop; tests and tools run
// the same loop with RunUntil.
//
// A socket's connection is addressed by a serial handle, never by its file
// descriptor: Linux reuses descriptors at once, and a message posted for a closed
// connection must not reach the next one.
#pragma once

#include "tasks/TaskThread.h"
#include "tasks/net/InetAddress.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class WinSocket;

// The handle of one connection of a socket; 0 is none.
using SocketHandle = uint32_t;

class WinSockSession : public ThreadWaiter {
public:
    // A name (or, with reverse, address) look-up as the resolver thread runs it:
    // fills the entry and answers 0 or a socket error code (11001 …).
    using ResolveFunction = std::function<int(bool reverse, const std::string& name, InetAddress address,
                                              HostEntry& entry)>;

    // Starts the session on the calling thread, which then owns it and every socket
    // of it. version is the socket interface version the program asks for (0x0101);
    // tickMs the period of the timer that drives time-outs (one second; tests may
    // shorten it). Throws XError 11294 when the reactor cannot be set up.
    explicit WinSockSession(uint16_t version = 0x0101, unsigned tickMs = 1000);
    WinSockSession(const WinSockSession&) = delete;
    WinSockSession& operator=(const WinSockSession&) = delete;
    // Sockets are expected to be gone; deletions already posted are carried out.
    ~WinSockSession() override;

    // Hooks for derived sessions, on the owning thread: every timer tick, and after a
    // socket object joined or left the session.
    virtual void OnTimer() {}
    virtual void OnSocketAdded() {}
    virtual void OnSocketRemoved() {}

    // Socket objects of the session, in creation order. Counting is the one call that
    // other threads may make.
    void AddSocket(WinSocket* socket);
    void RemoveSocket(WinSocket* socket);
    size_t GetSocketCount() const;

    // Handles of open connections.
    void RegisterHandle(SocketHandle handle, WinSocket* socket);
    void UnregisterHandle(SocketHandle handle);
    SocketHandle NewHandle() { return ++m_lastHandle ? m_lastHandle : ++m_lastHandle; }

    // Messages a socket posts to itself; they are delivered from the loop, never from
    // inside the call that posts them, and only while the handle is registered.
    void PostKick(SocketHandle handle, uint16_t event);
    void PostOpMessage(SocketHandle handle, uint32_t value);  // operation | error << 16
    void PostDelete(WinSocket* socket);

    // Readiness interest of a connection's descriptor (epoll event bits; 0 removes the
    // descriptor from the set). Sockets ask only while an operation waits.
    void SetInterest(int fd, SocketHandle handle, uint32_t events, bool registered);

    // Look-ups on the resolver thread, one at a time in request order. Answers the
    // look-up's task number; the answer reaches the socket through OnLookupReply only
    // while the socket still waits for that number.
    uint32_t StartLookup(WinSocket* socket, bool reverse, const std::string& name, InetAddress address);
    // Drops the socket's look-up when it has not started yet; one that runs finishes
    // and its answer is dropped.
    void CancelLookup(WinSocket* socket);
    void SetResolveFunction(ResolveFunction resolve);

    // The thread's waiter: serves the sockets until queueFd is readable.
    void Wait(int queueFd) override;
    // Serves the sockets on the calling thread until done() holds (true) or ms have
    // passed (false).
    bool RunUntil(const std::function<bool()>& done, int ms);

private:
    struct Resolver;
    struct Posted {
        enum Kind : uint8_t { KICK, OPMSG, DELETE } kind;
        uint32_t target;  // the handle; the socket's object id for DELETE
        uint32_t value;
    };
    friend class WinSocket;

    // One round: the posted messages present now, then (unless done holds by then) the
    // events that are ready within timeoutMs (at once when messages wait). True when
    // the queue descriptor became readable.
    bool Serve(int timeoutMs, const std::function<bool()>* done = nullptr);
    void RunPosted();
    void OnTick();
    void DeliverLookups();
    WinSocket* FindHandle(SocketHandle handle) const;
    WinSocket* FindObject(uint32_t id) const;
    uint32_t NewObjectId() { return ++m_lastObjectId; }

    int m_epoll = -1;
    int m_timer = -1;
    int m_queueFd = -1;
    std::shared_ptr<Resolver> m_resolver;

    mutable std::mutex m_lock;                  // guards the socket list
    std::map<uint32_t, WinSocket*> m_sockets;  // by object id: creation order
    std::unordered_map<SocketHandle, WinSocket*> m_handles;
    std::deque<Posted> m_posted;
    SocketHandle m_lastHandle = 0;
    uint32_t m_lastObjectId = 0;
    uint32_t m_lastLookup = 0;
};
