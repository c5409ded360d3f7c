// The task monitor over 10,000 queued tasks of the running task manager.
// - Progress of running tasks: each running task reports about ten times a second;
//   a report repaints its row only when the row is in view. One iteration is one
//   report of a row in view (at the top) or of one far below the window; the second
//   costs next to nothing, so the cost follows the visible rows, not the queue.
// - Moving 1,000 selected tasks (every tenth) to the top: from the command to the
//   list showing the new order (the move runs on the task manager's thread, which
//   publishes the list back). Target: under 50 ms.
// Run under Xvfb.
#include "base/Format.h"
#include "browser/taskmon/TaskMonWin.h"
#include "settings/ProgramPaths.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/TaskMonitorAccess.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMgr.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace cabinetbench {
bool StartGui();
}

namespace taskmonbench {

constexpr int kTasks = 10000;

// A task that waits in the queue for ever: it never asks for a channel.
class WaitingTask : public TaskBase {
public:
    explicit WaitingTask(int n) : TaskBase(TaskOrder{20660, uint32_t(n), 0}, Format("Queued task %05d", n), 0, 0) {}
    void Schedule() override {}
    std::shared_ptr<StateMachine> CreateStateMachine(TaskChannel*) override { return nullptr; }
};

bool Pump(const std::function<bool()>& done, int ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        wxTheApp->ProcessPendingEvents();
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// The program's frame with a monitor over 10,000 queued tasks; made once.
ActiveTaskPane* Setup()
{
    static ActiveTaskPane* pane = []() -> ActiveTaskPane* {
        if (!cabinetbench::StartGui())
            return nullptr;
        char dir[] = "/tmp/pelbo-taskmon-bench-XXXXXX";
        if (!mkdtemp(dir))
            return nullptr;
        SetHomeDirectory(std::string(dir) + "/");
        StartTaskMgr(wxTheApp);
        auto* frame = new PelboMainWinX();
        frame->SetSize(0, 0, 1200, 800);
        frame->Enable();
        frame->Show();
        if (!OpenTaskMonitor(false))
            return nullptr;
        auto* monitor = dynamic_cast<TaskMonWin*>(FindTaskMonitor());
        ActiveTaskPane* active = monitor->GetTaskClient()->GetActivePane();
        for (int n = 0; n < kTasks; ++n)
            TaskMgr::Get()->QueueTask(new WaitingTask(n));
        if (!Pump([] { return TaskMgrDoc::Get() && TaskMgrDoc::Get()->GetRowCount() == kTasks; }))
            return nullptr;
        wxTheApp->ProcessIdle();
        active->GetList()->Update();
        return active;
    }();
    return pane;
}

void ReportProgress(benchmark::State& state, int row)
{
    ActiveTaskPane* pane = Setup();
    if (!pane) {
        state.SkipWithError("no display or no task list for the benchmark");
        return;
    }
    TaskMgrDoc* doc = TaskMgrDoc::Get();
    ListBrowser* list = pane->GetList();
    const uint32_t id = doc->GetRow(row).id;
    int progress = 0;
    for (auto _ : state) {
        progress = (progress + 1) % 100;
        doc->SetStatus(id, Format("Retrieving %d of 100 bodies", progress), progress);
        list->Update();
    }
    state.counters["rows"] = doc->GetRowCount();
    state.counters["visible_rows"] = list->GetVisibleRows();
}

void BM_ProgressOfAVisibleRunningTask(benchmark::State& state) { ReportProgress(state, 0); }
BENCHMARK(BM_ProgressOfAVisibleRunningTask)->Unit(benchmark::kMicrosecond);

void BM_ProgressOfARunningTaskOutOfView(benchmark::State& state) { ReportProgress(state, kTasks / 2); }
BENCHMARK(BM_ProgressOfARunningTaskOutOfView)->Unit(benchmark::kMicrosecond);

void BM_MoveThousandSelectedTasksToTheTop(benchmark::State& state)
{
    ActiveTaskPane* pane = Setup();
    if (!pane) {
        state.SkipWithError("no display or no task list for the benchmark");
        return;
    }
    TaskMgrDoc* doc = TaskMgrDoc::Get();
    for (auto _ : state) {
        BitSet selection;
        for (int row = 9; row < kTasks; row += 10)
            selection.Set(row);
        const uint32_t first = doc->GetRow(9).id;
        pane->selection = selection;
        pane->MoveSelected(TaskMove::Top);
        if (!Pump([&] { return doc->GetRow(0).id == first; })) {
            state.SkipWithError("the move did not arrive");
            return;
        }
        pane->GetList()->Update();
    }
    state.counters["moved"] = kTasks / 10;
}
BENCHMARK(BM_MoveThousandSelectedTasksToTheTop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace taskmonbench
