/*
 * Runs one thread's sockets from a single epoll loop. Each round in Serve first delivers messages
 * the sockets have posted, then waits for descriptors and hands their events to the sockets, and
 * judges time-outs last. Name look-ups go to a helper thread through the Resolver struct, whose
 * lock guards the requests and answers; an eventfd wakes the loop to deliver them. Sockets are
 * found again by handle or object id before every delivery, never by a kept pointer, because a
 * handler may close or delete any of them.
 */
#include "tasks/net/WinSockSession.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "tasks/net/WinSockErrors.h"
#include "tasks/net/WinSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <netdb.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wssession {

constexpr uint32_t kSourceFile = 207;
constexpr uint32_t kMsgStart = 11294;

// What an epoll entry stands for: the tag in the high word, a socket's handle in the
// low word.
constexpr uint64_t kTagQueue = 1ull << 32;
constexpr uint64_t kTagTimer = 2ull << 32;
constexpr uint64_t kTagWake = 3ull << 32;
constexpr uint64_t kTagSocket = 4ull << 32;
// For handle 7 the entry holds 0x400000007: the mask leaves 0x400000000, the tag, and the cast to
// SocketHandle in Serve keeps 7.
constexpr uint64_t kTagMask = ~0ull << 32;

// Posted messages run in one go before the loop looks at its descriptors again.
constexpr int kPostedBatch = 64;

XError StartError(uint32_t line, const std::string& detail)
{
    return XError(MakeXErrorCode(2, kSourceFile, line), kMsgStart, FormatMsg(kMsgStart, detail.c_str()));
}

void Trace(const std::string& text)
{
    if (IsSocketTraceOn())
        StartLog::Write(text);
}

int SystemResolve(bool reverse, const std::string& name, InetAddress address, HostEntry& entry)
{
    if (reverse) {
        sockaddr_storage sa{};
        socklen_t length = ToSockAddr(address, InetPort(), sa);
        char host[NI_MAXHOST];
        // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back
        // as the name.
        int rc = getnameinfo(reinterpret_cast<sockaddr*>(&sa), length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
        if (rc != 0)
            return WinSockErrorFromLookup(rc);
        entry.name = host;
        entry.address = address;
        return 0;
    }
    addrinfo hints{};
    // Every address of either family, in the resolver's order: a connect tries each
    // until one answers ("localhost" may resolve to ::1 first).
    hints.ai_family = AF_UNSPEC;
    // With no socket type given, the resolver would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0)
        return WinSockErrorFromLookup(rc);
    // Also serves as the mark that no usable address was found yet: the first one sets it to 0.
    int error = WSE_NO_DATA;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) && ai->ai_addr) {
            InetAddress found = FromSockAddr(ai->ai_addr);
            if (error != 0) {
                // Only the first list entry carries the canonical name, so it is read from list
                // and not from ai.
                entry.name = list->ai_canonname ? list->ai_canonname : name;
                entry.address = found;
                error = 0;
            }
            if (std::find(entry.addresses.begin(), entry.addresses.end(), found) == entry.addresses.end())
                entry.addresses.push_back(found);
        }
    }
    freeaddrinfo(list);
    return error;
}

} // namespace wssession

// The resolver thread and what it shares with the session. The thread holds its own
// reference, so that a look-up still running when the session ends finishes safely.
struct WinSockSession::Resolver {
    struct Request {
        // The id, not a pointer: the socket may be deleted while its request waits or runs.
        uint32_t object;
        uint32_t task;
        bool reverse;
        std::string name;
        InetAddress address;
    };
    struct Answer {
        uint32_t object;
        uint32_t task;
        int error;
        HostEntry entry;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Request> requests;
    std::vector<Answer> answers;
    ResolveFunction resolve = wssession::SystemResolve;
    bool stop = false;
    bool finished = false;
    int wakeFd;  // readable while answers wait
    std::thread thread;

    Resolver() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Resolver()
    {
        // Runs when the last reference goes, so the descriptor outlasts a detached thread that
        // still holds one.
        if (wakeFd >= 0)
            close(wakeFd);
    }

    static void Run(std::shared_ptr<Resolver> self)
    {
        std::unique_lock<std::mutex> guard(self->lock);
        for (;;) {
            self->changed.wait(guard, [&] { return self->stop || !self->requests.empty(); });
            if (self->stop)
                break;
            Request request = std::move(self->requests.front());
            self->requests.pop_front();
            // Copied under the lock, so SetResolveFunction can replace the original during the
            // call.
            ResolveFunction resolve = self->resolve;
            // The look-up may take long; holding the lock would block the session's thread in
            // StartLookup and CancelLookup.
            guard.unlock();
            Answer answer{request.object, request.task, 0, {}};
            try {
                answer.error = resolve(request.reverse, request.name, request.address, answer.entry);
            } catch (...) {
                // An exception leaving the thread function would end the whole process.
                answer.error = WSE_NO_RECOVERY;
            }
            guard.lock();
            if (self->stop)
                break;
            self->answers.push_back(std::move(answer));
            uint64_t one = 1;
            ssize_t n = write(self->wakeFd, &one, sizeof one);
            (void)n;  // the counter is read on every wake-up and cannot overflow
        }
        self->finished = true;
        self->changed.notify_all();
    }
};

WinSockSession::WinSockSession(uint16_t version, unsigned tickMs)
{
    wssession::Trace(Format("SOCK WinSockSession ctor %lx", (unsigned long)(uintptr_t)this));
    wssession::Trace(Format("SOCK WSAStartup( ver=%hx)", version));
    m_resolver = std::make_shared<Resolver>();
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0 || m_resolver->wakeFd < 0)
        throw wssession::StartError(__LINE__, Format("create %lu", (unsigned long)errno));
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = wssession::kTagWake;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_resolver->wakeFd, &wake) != 0) {
        close(m_epoll);
        throw wssession::StartError(__LINE__, Format("create %lu", (unsigned long)errno));
    }

    m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{};
    period.it_interval.tv_sec = tickMs / 1000;
    period.it_interval.tv_nsec = long(tickMs % 1000) * 1000000L;
    // it_value is the first expiry, and zero would disarm the timer, so a tickMs of 0 gives no
    // ticks; 1500 ms gives 1 s and 500000000 ns in both fields.
    period.it_value = period.it_interval;
    epoll_event timer{};
    timer.events = EPOLLIN;
    timer.data.u64 = wssession::kTagTimer;
    if (m_timer < 0 || timerfd_settime(m_timer, 0, &period, nullptr) != 0 ||
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_timer, &timer) != 0) {
        // The destructor does not run when a constructor throws, so the descriptors are closed
        // here.
        if (m_timer >= 0)
            close(m_timer);
        close(m_epoll);
        throw wssession::StartError(__LINE__, "timer");
    }
}

WinSockSession::~WinSockSession()
{
    wssession::Trace(Format("SOCK WinSockSession dtor %lx", (unsigned long)(uintptr_t)this));
    // A deletion posted just before the end would otherwise leak its socket.
    std::deque<Posted> posted;
    // Done while the resolver still exists, because a socket's destructor cancels its look-up
    // there. Kicks and operation messages in the queue are dropped. OnSocketRemoved reaches only
    // the base version by now, the derived part being gone.
    posted.swap(m_posted);
    for (const Posted& p : posted)
        if (p.kind == Posted::DELETE)
            delete FindObject(p.target);

    {
        std::lock_guard<std::mutex> guard(m_resolver->lock);
        // Without the lock the change could fall between the thread's test and its sleep, and the
        // wake-up would be missed.
        m_resolver->stop = true;
    }
    m_resolver->changed.notify_all();
    if (m_resolver->thread.joinable()) {
        bool finished;
        {
            std::unique_lock<std::mutex> guard(m_resolver->lock);
            finished = m_resolver->changed.wait_for(guard, std::chrono::seconds(2),
                                                    [&] { return m_resolver->finished; });
        }
        // A look-up stuck in the system resolver ends on its own time.
        if (finished)
            m_resolver->thread.join();
        else
            m_resolver->thread.detach();
    }
    close(m_timer);
    close(m_epoll);
}

void WinSockSession::AddSocket(WinSocket* socket)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sockets[socket->m_objectId] = socket;
    }
    // The hook runs after the lock is released: an override that calls GetSocketCount would
    // otherwise block on the same mutex. It is reached from the socket's base constructor, before
    // a derived socket is built.
    OnSocketAdded();
}

void WinSockSession::RemoveSocket(WinSocket* socket)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sockets.erase(socket->m_objectId);
    }
    OnSocketRemoved();
}

size_t WinSockSession::GetSocketCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sockets.size();
}

void WinSockSession::RegisterHandle(SocketHandle handle, WinSocket* socket) { m_handles[handle] = socket; }

void WinSockSession::UnregisterHandle(SocketHandle handle) { m_handles.erase(handle); }

WinSocket* WinSockSession::FindHandle(SocketHandle handle) const
{
    auto it = m_handles.find(handle);
    return it == m_handles.end() ? nullptr : it->second;
}

WinSocket* WinSockSession::FindObject(uint32_t id) const
{
    auto it = m_sockets.find(id);
    return it == m_sockets.end() ? nullptr : it->second;
}

void WinSockSession::PostKick(SocketHandle handle, uint16_t event)
{
    // Nothing wakes the loop for this queue; Serve merely skips its wait when messages remain, so
    // posting belongs to the owning thread.
    m_posted.push_back({Posted::KICK, handle, event});
}

void WinSockSession::PostOpMessage(SocketHandle handle, uint32_t value)
{
    m_posted.push_back({Posted::OPMSG, handle, value});
}

void WinSockSession::PostDelete(WinSocket* socket)
{
    // Kept by object id: if the socket is deleted some other way first, FindObject gives null and
    // the delete does nothing.
    if (socket)
        m_posted.push_back({Posted::DELETE, socket->m_objectId, 0});
}

// The registered flag must say truthfully whether fd is in the set: adding it twice or changing an
// absent one fails and throws.
void WinSockSession::SetInterest(int fd, SocketHandle handle, uint32_t events, bool registered)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = wssession::kTagSocket | handle;
    int rc;
    if (events == 0)
        rc = registered ? epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &ev) : 0;
    else
        rc = epoll_ctl(m_epoll, registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    if (rc != 0)
        ThrowLastWinSockError();
}

uint32_t WinSockSession::StartLookup(WinSocket* socket, bool reverse, const std::string& name, InetAddress address)
{
    // 0 means no look-up to the sockets, so after 0xFFFFFFFF the count goes on with 1.
    if (++m_lastLookup == 0)
        ++m_lastLookup;
    uint32_t task = m_lastLookup;
    {
        std::lock_guard<std::mutex> guard(m_resolver->lock);
        m_resolver->requests.push_back({socket->m_objectId, task, reverse, name, address});
        // The thread starts with the first request; it blocks on the lock in Run until this scope
        // ends.
        if (!m_resolver->thread.joinable()) {
            try {
                m_resolver->thread = std::thread(Resolver::Run, m_resolver);
            } catch (const std::system_error& e) {
                // The caller sees an exception and no task number, so its request, still the last
                // one under this lock, is taken back.
                m_resolver->requests.pop_back();
                ThrowWinSockError(WinSockErrorFromErrno(e.code().value()));
            }
        }
    }
    m_resolver->changed.notify_all();
    return task;
}

void WinSockSession::CancelLookup(WinSocket* socket)
{
    std::lock_guard<std::mutex> guard(m_resolver->lock);
    auto& requests = m_resolver->requests;
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [&](const Resolver::Request& r) { return r.object == socket->m_objectId; }),
                   requests.end());
}

void WinSockSession::SetResolveFunction(ResolveFunction resolve)
{
    std::lock_guard<std::mutex> guard(m_resolver->lock);
    m_resolver->resolve = resolve ? std::move(resolve) : ResolveFunction(wssession::SystemResolve);
}

void WinSockSession::DeliverLookups()
{
    uint64_t value;
    // The counter is cleared before the answers are taken. The other way round, an answer added in
    // between would lose its wake-up; now the worst case is a wake-up with an empty list.
    ssize_t n = read(m_resolver->wakeFd, &value, sizeof value);
    (void)n;
    std::vector<Resolver::Answer> answers;
    {
        std::lock_guard<std::mutex> guard(m_resolver->lock);
        // Taken out first because OnLookupReply may start another look-up, which needs this lock.
        answers.swap(m_resolver->answers);
    }
    for (const Resolver::Answer& answer : answers) {
        WinSocket* socket = FindObject(answer.object);
        // A socket that gave up task 5 and now waits for 6 must not get the answer of 5.
        if (socket && socket->m_lookupTask == answer.task)
            socket->OnLookupReply(answer.task, answer.error, answer.entry);
        else
            wssession::Trace(Format("SOCK AsyncMsg task=%u dropped", answer.task));
    }
}

void WinSockSession::RunPosted()
{
    // A chain of messages (a completion that starts the next operation, which kicks
    // itself) runs without a trip through epoll between its links; the bound keeps a
    // socket that keeps kicking itself from holding the loop away from other events.
    for (int n = 0; n < wssession::kPostedBatch && !m_posted.empty(); ++n) {
        Posted p = m_posted.front();
        m_posted.pop_front();
        switch (p.kind) {
        case Posted::KICK:
            if (WinSocket* socket = FindHandle(p.target))
                socket->DispatchSelect(uint16_t(p.value), 0, WinSocket::KICK_EVENT);
            break;
        case Posted::OPMSG:
            if (WinSocket* socket = FindHandle(p.target))
                socket->OnOpMessage(p.value);
            break;
        case Posted::DELETE:
            delete FindObject(p.target);
            break;
        }
    }
}

void WinSockSession::OnTick()
{
    OnTimer();
    if (m_sockets.empty())
        return;
    // A socket may delete others (or itself) from its handlers: go by ids.
    std::vector<uint32_t> ids;
    ids.reserve(m_sockets.size());
    for (const auto& entry : m_sockets)
        ids.push_back(entry.first);
    for (uint32_t id : ids) {
        if (WinSocket* socket = FindObject(id))
            socket->Tick();
        // Looked up again because Tick may have deleted the socket.
        if (WinSocket* socket = FindObject(id))
            socket->DispatchSelect(0, 0, WinSocket::WATCHDOG_EVENT);
    }
}

bool WinSockSession::Serve(int timeoutMs, const std::function<bool()>* done)
{
    RunPosted();
    // The messages may have met the condition; without this test the round would sleep until the
    // time-out first.
    if (done && (*done)())
        return false;
    epoll_event events[64];
    // With 65 posted messages one is left after RunPosted, so the wait is 0 and it runs next
    // round. A signal gives -1, and the event loop below is skipped.
    int n = epoll_wait(m_epoll, events, 64, m_posted.empty() ? timeoutMs : 0);
    bool queueReady = false;
    bool tick = false;
    for (int i = 0; i < n; ++i) {
        uint64_t tag = events[i].data.u64 & wssession::kTagMask;
        if (tag == wssession::kTagQueue) {
            queueReady = true;
        } else if (tag == wssession::kTagTimer) {
            uint64_t expirations;
            // Must be read, or the timer stays readable and the loop spins. Several missed periods
            // come back as one count and give one tick.
            ssize_t got = read(m_timer, &expirations, sizeof expirations);
            tick = tick || got == sizeof expirations;
        } else if (tag == wssession::kTagWake) {
            DeliverLookups();
        } else if (WinSocket* socket = FindHandle(SocketHandle(events[i].data.u64))) {
            // Reached only if the handle still exists: an earlier event of this batch may have
            // closed the connection.
            socket->OnPollEvents(events[i].events);
        }
    }
    // The tick judges time-outs, so it comes after the sockets' own events: when the
    // thread was held up, a reply that arrived meanwhile is read before it is called late.
    if (tick)
        OnTick();
    return queueReady;
}

void WinSockSession::Wait(int queueFd)
{
    if (queueFd != m_queueFd) {
        if (m_queueFd >= 0)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_queueFd, nullptr);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = wssession::kTagQueue;
        // -1 after a failure makes the next Wait try to add the queue again.
        m_queueFd = epoll_ctl(m_epoll, EPOLL_CTL_ADD, queueFd, &ev) == 0 ? queueFd : -1;
        if (m_queueFd < 0) {
            // Without the queue in the set the loop could not wake for messages: wait
            // a moment and let the thread look at its queue again.
            Serve(10);
            return;
        }
    }
    while (!Serve(-1)) {
    }
}

bool WinSockSession::RunUntil(const std::function<bool()>& done, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done())
            return true;
        // Cut to whole milliseconds, so less than 1 ms left counts as time over.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The cap lets done be asked about once a second even when nothing wakes the loop.
        Serve(int(std::min<int64_t>(left.count(), 1000)), &done);
    }
}
