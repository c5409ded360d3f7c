// Task messages between two threads, and short tasks through the whole task manager.
#include "tasks/TaskBase.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <memory>
#include <wx/app.h>
#include <wx/init.h>

namespace {

// One hop: runs on one thread and posts the next hop to the other.
class Hop : public TaskMsg {
public:
    Hop(long left, TaskThread* to, TaskThread* from, std::promise<void>* done)
        : m_left(left), m_to(to), m_from(from), m_done(done)
    {
    }
    void Execute(TaskMgr*) override
    {
        if (m_left == 0)
            m_done->set_value();
        else
            m_to->PostMsg(new Hop(m_left - 1, m_from, m_to, m_done));
    }

private:
    long m_left;
    TaskThread* m_to;
    TaskThread* m_from;
    std::promise<void>* m_done;
};

// A ping-pong is a message to the other thread and the answer back.
void BM_TaskMsgPingPong(benchmark::State& state)
{
    const long pingPongs = state.range(0);
    TaskThread a("ping", -1), b("pong", -1);
    a.Start();
    b.Start();
    for (auto _ : state) {
        std::promise<void> done;
        a.PostMsg(new Hop(2 * pingPongs, &b, &a, &done));
        done.get_future().wait();
    }
    state.counters["pingpongs/s"] =
        benchmark::Counter(double(pingPongs) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TaskMsgPingPong)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::atomic<long> g_deleted{0};

class InstantTask : public TaskBase {
public:
    explicit InstantTask(uint32_t n) : TaskBase(TaskOrder{TK_MSG, 0, n}, "instant", 0, 0) {}
    ~InstantTask() override { ++g_deleted; }
    void Schedule() override { Complete(nullptr); }
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel*) override { return nullptr; }
};

// Queued on the UI thread, entered, run and retired on "taskbg", deleted on the UI thread.
void BM_InstantTasks(benchmark::State& state)
{
    const long count = state.range(0);
    wxInitializer wx;
    StartTaskMgr();
    for (auto _ : state) {
        g_deleted = 0;
        for (long i = 0; i < count; ++i)
            QueueTask(new InstantTask(uint32_t(i)));
        while (g_deleted < count)
            wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    StopTaskMgr();
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    state.counters["tasks/s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstantTasks)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
