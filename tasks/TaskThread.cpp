#include "tasks/TaskThread.h"

#include "base/Format.h"
#include "base/XError.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kSourceFile = 195;
constexpr uint32_t kMsgThreadStart = 11815;

// How long a thread that has just run a message keeps looking for the next one before
// it goes to sleep: an answer to what it posted usually comes within microseconds, and
// waking a sleeping thread costs far more than that. The look is a plain load, without
// the processor's pause hint: in a virtual machine a pause loop makes the hypervisor
// take the processor away, which costs more than the spin saves.
constexpr auto kSpinTime = std::chrono::microseconds(50);

bool MultiCore()
{
    static const bool multi = std::thread::hardware_concurrency() > 1;
    return multi;
}

// Holds a lock that is held only for a few instructions at a time: trying for a moment
// first keeps a contended take from sleeping in the kernel, which would make the
// releasing side pay for a wake-up as well.
class BriefLock {
public:
    explicit BriefLock(std::mutex& lock) : m_lock(lock)
    {
        if (MultiCore()) {
            for (int i = 0; i < 100; ++i) {
                if (lock.try_lock())
                    return;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
        lock.lock();
    }
    ~BriefLock() { m_lock.unlock(); }
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;

private:
    std::mutex& m_lock;
};

XError StartError(const std::string& detail)
{
    return XError(MakeXErrorCode(2, kSourceFile, __LINE__), kMsgThreadStart, FormatMsg(kMsgThreadStart, detail.c_str()));
}

} // namespace

// The message queue, shared by the owner and the thread, so that a thread left
// running after a timed-out join still has its queue.
struct TaskThread::Queue {
    struct Item {
        uint32_t number;
        uint32_t wParam;
        int32_t lParam;
        TaskMsg* msg;
    };

    std::mutex lock;
    std::condition_variable changed;  // ready, finished
    std::deque<Item> items;
    // Messages posted and not yet taken, for the spinning reader; raised after the post
    // has released the lock, so that a reader who sees it finds the lock free.
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    bool accepting = false;           // posts are taken
    bool sleeping = false;            // the thread waits on the descriptor
    bool ready = false;
    bool finished = false;
    bool abandoned = false;           // the owner stopped waiting for the thread
    int fd;                           // readable while a message waits for a sleeping thread

    Queue() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (fd < 0)
            throw StartError(Format("eventfd: errno=%d", errno));
    }
    ~Queue() { close(fd); }

    bool Post(const Item& item)
    {
        bool wake;
        {
            BriefLock guard(lock);
            if (!accepting)
                return false;
            items.push_back(item);
            wake = sleeping;
            sleeping = false;
        }
        count.fetch_add(1, std::memory_order_release);
        if (wake) {
            uint64_t one = 1;
            ssize_t n = write(fd, &one, sizeof one);
            (void)n;  // the counter cannot overflow: the reader resets it on every wake-up
        }
        return true;
    }

    bool TryTake(Item& item)
    {
        if (items.empty())
            return false;
        item = items.front();
        items.pop_front();
        count.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // The next message; blocks while there is none.
    Item Take(ThreadWaiter* waiter)
    {
        for (;;) {
            if (MultiCore()) {
                auto until = std::chrono::steady_clock::now() + kSpinTime;
                for (unsigned i = 1; count.load(std::memory_order_acquire) <= 0; ++i)
                    if ((i & 255) == 0 && std::chrono::steady_clock::now() >= until)
                        break;
            }
            {
                BriefLock guard(lock);
                Item item;
                if (TryTake(item))
                    return item;
                sleeping = true;
            }
            if (waiter) {
                waiter->Wait(fd);
            } else {
                pollfd p{fd, POLLIN, 0};
                while (poll(&p, 1, -1) < 0 && errno == EINTR) {
                }
            }
            uint64_t value;
            ssize_t n = read(fd, &value, sizeof value);
            (void)n;
            std::lock_guard<std::mutex> guard(lock);
            sleeping = false;
        }
    }

    std::vector<TaskMsg*> TakeAllMessages()
    {
        std::vector<TaskMsg*> msgs;
        for (const Item& item : items)
            if (item.msg)
                msgs.push_back(item.msg);
        count.fetch_sub(long(items.size()), std::memory_order_relaxed);
        items.clear();
        return msgs;
    }
};

namespace {
void DeleteAll(const std::vector<TaskMsg*>& msgs)
{
    for (TaskMsg* msg : msgs)
        delete msg;
}
} // namespace

void LowerThreadPriority(int priority)
{
    if (priority >= 0)
        return;
    // Each Linux thread has its own nice value; lowering it needs no privilege.
    pid_t tid = gettid();
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        setpriority(PRIO_PROCESS, tid, nice - priority);
}

TaskThread::TaskThread(const char* name, int priority) : m_name(name), m_priority(priority) {}

TaskThread::~TaskThread() { Stop(); }

void TaskThread::OnCall(uint32_t, int32_t) {}

void TaskThread::Start()
{
    if (m_started)
        return;
    m_taskMgr = TaskMgr::Get();
    if (!m_queue || m_queue->abandoned) {
        // A thread left running by an earlier join keeps its own queue.
        m_queue = std::make_shared<Queue>();
    } else {
        std::lock_guard<std::mutex> guard(m_queue->lock);
        m_queue->stop = false;
        m_queue->ready = m_queue->finished = false;
        m_queue->sleeping = false;
    }
    std::shared_ptr<Queue> queue = m_queue;
    try {
        m_thread = std::thread([this, queue] { Run(queue); });
    } catch (const std::system_error& e) {
        throw StartError(Format("%s: errno=%d", m_name, e.code().value()));
    }
    m_started = true;

    std::unique_lock<std::mutex> guard(queue->lock);
    auto isReady = [&] { return queue->ready; };
    // A thread normally comes up at once; the longer wait covers a machine that is
    // busy with something else.
    if (!queue->changed.wait_for(guard, std::chrono::milliseconds(100), isReady))
        queue->changed.wait_for(guard, std::chrono::milliseconds(10000), isReady);
    if (!queue->ready)
        throw StartError(Format("%.100s: %.100s", m_name, "mutex timeout"));
}

bool TaskThread::PostMsg(TaskMsg* msg)
{
    if (m_queue && m_queue->Post({TTM_EXECUTE, 0, 0, msg}))
        return true;
    delete msg;
    return false;
}

bool TaskThread::PostCall(uint32_t wParam, int32_t lParam)
{
    return m_queue && m_queue->Post({TTM_CALL, wParam, lParam, nullptr});
}

void TaskThread::RequestStop()
{
    if (!m_started)
        return;
    m_queue->stop.store(true);
    m_queue->Post({TTM_WAKE, 0, 0, nullptr});
}

bool TaskThread::Join()
{
    if (!m_started)
        return true;
    std::shared_ptr<Queue> queue = m_queue;
    bool finished;
    {
        std::unique_lock<std::mutex> guard(queue->lock);
        if (m_joinTimeoutMs == kNoJoinTimeout) {
            queue->changed.wait(guard, [&] { return queue->finished; });
            finished = true;
        } else {
            finished = queue->changed.wait_for(guard, std::chrono::milliseconds(m_joinTimeoutMs),
                                               [&] { return queue->finished; });
        }
        if (!finished)
            queue->abandoned = true;
    }
    m_started = false;
    if (!finished) {
        // Never destroy a thread object that is still joinable; the thread ends on its
        // own and frees what is left in its queue.
        m_thread.detach();
        return false;
    }
    m_thread.join();
    std::vector<TaskMsg*> left;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        left = queue->TakeAllMessages();
    }
    DeleteAll(left);
    return true;
}

bool TaskThread::IsStopRequested() const { return m_queue && m_queue->stop.load(); }

void TaskThread::Stop()
{
    RequestStop();
    Join();
}

void TaskThread::Run(std::shared_ptr<Queue> queue)
{
    char shortName[16];
    SafeStrCopy(shortName, m_name, sizeof shortName);
    pthread_setname_np(pthread_self(), shortName);
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->accepting = true;
        queue->ready = true;
    }
    queue->changed.notify_all();
    LowerThreadPriority(m_priority);

    std::string failure;
    if (!RunCatching([this] { Init(); }, failure)) {
        while (!queue->stop.load()) {
            Queue::Item item = queue->Take(m_waiter);
            Dispatch(item.number, item.wParam, item.lParam, item.msg);
        }
        bool abandoned;
        {
            std::lock_guard<std::mutex> guard(queue->lock);
            abandoned = queue->abandoned;
        }
        // An owner that gave up waiting may destroy this object at any time.
        if (!abandoned) {
            try {
                Exit();
            } catch (...) {
            }
            m_waiter = nullptr;
        }
    } else {
        m_taskMgr->PostToMainWindow(
            new ThreadErrorTaskMsg(FormatMsg(kMsgThreadStart, Format("%.100s: %.100s", m_name, failure.c_str()).c_str())));
    }

    // From here on the owner may destroy this object: only the queue is touched.
    std::vector<TaskMsg*> left;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->accepting = false;
        queue->finished = true;
        if (queue->abandoned)
            left = queue->TakeAllMessages();
        queue->changed.notify_all();
    }
    DeleteAll(left);
}

void TaskThread::Dispatch(uint32_t number, uint32_t wParam, int32_t lParam, TaskMsg* raw)
{
    std::unique_ptr<TaskMsg> msg(raw);
    std::string text;
    bool failed = RunCatching(
        [&] {
            if (number == TTM_EXECUTE)
                m_taskMgr->ExecMsg(msg.get(), false);
            else if (number == TTM_CALL)
                OnCall(wParam, lParam);
        },
        text);
    // The user hears of it; the loop goes on with the next message.
    if (failed)
        m_taskMgr->LogException(text);
}
