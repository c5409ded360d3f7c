// The notice of a failed task: a window of its own (one at a time, not modal) with
// the error, its task, its server and its time, and a count-down to the next try
// when the task is retried. The user can retry at once, cancel the task or all
// tasks, or close the notice and go on working.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/TaskServices.h"
#include "ui/resources/Dialog.h"

#include <functional>
#include <optional>
#include <string>
#include <wx/timer.h>

// What the notice asks of the task manager (tests put their own in).
struct TaskErrorActions {
    std::function<void(const ChannelKey& channel)> retryNow;
    std::function<void(uint32_t taskId)> cancel;  // 0: every task
    std::function<bool()> hasTasks;
};
// The task manager's; returns the previous ones. Empty functions put them back.
TaskErrorActions SetTaskErrorActions(TaskErrorActions actions);

class TaskErrorDlg : public FDialog {
public:
    enum {
        ID_MESSAGE = 8543,
        ID_TASK = 8544,
        ID_SERVER = 8545,
        ID_COUNTDOWN = 8546,
        ID_TASK_MONITOR = 8551,
        ID_TIME = 8555,
        ID_RETRY_NOW = 8556,
        ID_CANCEL_TASK = 8557,
        ID_CANCEL_ALL = 8558,
        ID_HELP_BUTTON = 8559,
        ID_CLOSE_ON_RETRY = 8560,
    };
    // Seconds after the count-down reaches 0 before a notice that closes on retry goes.
    static constexpr int kCloseAfter = 5;

    explicit TaskErrorDlg(wxWindow* parent);
    ~TaskErrorDlg() override;

    // The one notice, when it is open.
    static TaskErrorDlg* Get();

    void ShowError(const TaskLogEntry& entry);
    // One second of the count-down; the timer calls it.
    void Tick();
    // The task list changed: Cancel All only while tasks exist.
    void UpdateButtons();
    // A task left the list with its result (TaskBase::Result). The notice follows the
    // task it shows: a retried task that succeeded or a cancelled one takes it away; a
    // task that gave up stops the count-down.
    void OnTaskEnded(uint32_t taskId, int result);
    std::optional<int> GetCountdown() const { return m_countdown; }

    void OnHidden() override;

private:
    void ShowCountdown();
    void OnRetryNow(wxCommandEvent& event);
    void OnCancelTask(wxCommandEvent& event);
    void OnCancelAll(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    uint32_t m_taskId = 0;
    ChannelKey m_channel;
    bool m_willRetry = false;
    std::optional<int> m_countdown;  // seconds left, down to -kCloseAfter; none when stopped
    wxTimer m_timer;
    bool m_closing = false;
};

// The task manager's error that is neither silent nor quiet: shown in the notice when
// [Online] DoNonFatalErrorDialog (a retried error) or DoFatalErrorDialog (the task
// gave up) says so; otherwise the status bar's online field lights up.
void ShowTaskError(const TaskLogEntry& entry);
// The task manager's word that a task ended, for the notice.
void TaskEndedForErrorNotice(uint32_t taskId, int result);
