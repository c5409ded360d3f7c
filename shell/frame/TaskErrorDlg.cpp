/*
 * Shows one non-modal notice about a failed task and keeps it current until it is hidden.
 * ShowTaskError creates or reuses the notice, and ShowError fills it and starts a one-second timer
 * when a retry will follow. Tick, the buttons and TaskEndedForErrorNotice then move the same state
 * on: an optional countdown and the retry flag. The buttons reach the task manager through a
 * replaceable set of actions. Hiding is the way out, and OnHidden saves the check box and destroys
 * the window.
 */
#include "shell/frame/TaskErrorDlg.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/TaskMonitorAccess.h"
#include "tasks/TaskBase.h"
#include "tasks/TaskMgr.h"
#include "ui/WxText.h"
#include "ui/controls/WindowGroup.h"

#include <algorithm>
#include <vector>
#include <wx/modalhook.h>

#include <ctime>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace taskerrordlg {

constexpr int kHelpId = 10392;
constexpr uint32_t kTitle = 20446;
constexpr uint32_t kMsgRetryInOne = 11822;
constexpr uint32_t kMsgRetryIn = 11823;
constexpr uint32_t kMsgNoRetry = 11824;
constexpr uint32_t kMsgCancelled = 11830;
constexpr uint32_t kMsgRetrying = 13866;

// The notice now in use, or null. The constructor sets it and OnHidden clears it before
// destruction, so a later error gets a new window.
TaskErrorDlg* g_dialog = nullptr;

TaskErrorActions TaskMgrActions()
{
    return {[](const ChannelKey& channel) { TaskMgr::Get()->Retry(channel); },
            [](uint32_t taskId) { TaskMgr::Get()->Cancel(taskId, false); },
            [] { return TaskMgr::Get()->HasPendingTasks(); }};
}

TaskErrorActions g_actions = TaskMgrActions();

// The notice is not modal, and its buttons must work while a modal dialog runs (a
// question asked at start, the group list's notice): such a dialog disables the other
// windows when it starts, so the notice is enabled again from inside its loop. The
// dialogs open are kept, so that the notice, shown later, does not cover them.
class ModalWatch : public wxModalDialogHook {
public:
    // In order of opening, the innermost last: with A open and then B, back() is B, and after B
    // ends it is A.
    std::vector<wxDialog*> open;

protected:
    int Enter(wxDialog* dialog) override
    {
        open.push_back(dialog);
        // Enter runs before the new dialog disables the other windows, so enabling the notice here
        // would be undone. CallAfter puts it off until the dialog's loop runs, and the pointer is
        // read again because the notice may have been hidden by then.
        if (TaskErrorDlg* notice = g_dialog; notice && notice != dialog)
            notice->CallAfter([] {
                if (g_dialog)
                    g_dialog->Enable();
            });
        // wxID_NONE lets the dialog run as usual; another value would become its result without it
        // being shown.
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        auto it = std::find(open.begin(), open.end(), dialog);
        if (it != open.end())
            open.erase(it);
    }
};

ModalWatch& Watch()
{
    // Made and registered once, and not deleted, so the hook stays in place until the program
    // ends.
    static ModalWatch* watch = [] {
        auto* made = new ModalWatch;
        made->Register();
        return made;
    }();
    return *watch;
}

// Watching from the start: a dialog may be open already when the first notice comes.
const bool g_watching = (Watch(), true);

// The time of the error as the user's clock shows it.
std::string LocalTimeText(time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, "%d %b %Y %H:%M:%S", &local);
    return text;
}

} // namespace taskerrordlg

// Takes the new actions only as a full set: if one of the three is empty, the task manager's own
// come back. The former set is returned so that the caller can restore it.
TaskErrorActions SetTaskErrorActions(TaskErrorActions actions)
{
    TaskErrorActions previous = taskerrordlg::g_actions;
    taskerrordlg::g_actions =
        actions.retryNow && actions.cancel && actions.hasTasks ? std::move(actions) : taskerrordlg::TaskMgrActions();
    return previous;
}

TaskErrorDlg::TaskErrorDlg(wxWindow* parent) : FDialog(parent, "DLG_TASKERROR", taskerrordlg::kHelpId), m_timer(this)
{
    taskerrordlg::g_dialog = this;
    taskerrordlg::Watch();
    // A modal dialog's grab would take the clicks meant for the notice.
    SetOwnWindowGroup(this);
    SetTitle(AnsiToWx(Resources::GetString(taskerrordlg::kTitle)));
    SetCheck(ID_CLOSE_ON_RETRY, GetParamBool(PRM_Online_CloseErrorDialogOnRetry));
    EnableControl(ID_TASK_MONITOR, CanOpenTaskMonitor());
    // The monitor comes forward in the main window; the notice stays in front of it.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        OpenTaskMonitor(false);
        Raise();
    }, ID_TASK_MONITOR);
    Bind(wxEVT_BUTTON, &TaskErrorDlg::OnRetryNow, this, ID_RETRY_NOW);
    Bind(wxEVT_BUTTON, &TaskErrorDlg::OnCancelTask, this, ID_CANCEL_TASK);
    Bind(wxEVT_BUTTON, &TaskErrorDlg::OnCancelAll, this, ID_CANCEL_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelp(); }, ID_HELP_BUTTON);
    Bind(wxEVT_BUTTON, &TaskErrorDlg::OnClose, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &TaskErrorDlg::OnCloseWindow, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    if (wxWindow* close = FindControl(wxID_CANCEL))
        close->SetFocus();
}

TaskErrorDlg::~TaskErrorDlg()
{
    m_timer.Stop();
    // A newer notice may have registered itself while this one waited for destruction; its pointer
    // must stay.
    if (taskerrordlg::g_dialog == this)
        taskerrordlg::g_dialog = nullptr;
}

TaskErrorDlg* TaskErrorDlg::Get() { return taskerrordlg::g_dialog; }

// Also called on a notice already showing, so every part that depends on the error is set again,
// for both the retry and the final case.
void TaskErrorDlg::ShowError(const TaskLogEntry& entry)
{
    m_taskId = entry.taskId;
    m_channel = entry.channel;
    m_willRetry = (entry.flags & TLF_NONFATAL) != 0;
    SetControlTextLiteral(ID_MESSAGE, entry.text);
    // Wrap breaks the text now in the control, so it must follow the setting of the text.
    if (auto* message = FindControlOf<wxStaticText>(ID_MESSAGE))
        message->Wrap(FromDIP(380));
    SetControlTextLiteral(ID_TASK, entry.taskName);
    SetControlTextLiteral(ID_SERVER, entry.serverName);
    // An entry without a time is shown with the present one.
    SetControlTextLiteral(ID_TIME, taskerrordlg::LocalTimeText(entry.time ? entry.time : std::time(nullptr)));
    if (m_willRetry) {
        // The channel's retry delay travels with the error.
        m_countdown = int(entry.extra);
        ShowCountdown();
        m_timer.Start(1000);
    } else {
        m_countdown.reset();
        m_timer.Stop();
        SetControlTextLiteral(ID_COUNTDOWN, Resources::GetString(taskerrordlg::kMsgNoRetry));
        if (wxWindow* text = FindControl(ID_COUNTDOWN))
            text->SetForegroundColour(*wxRED);
    }
    // Must come before UpdateButtons, which only ever disables these two buttons.
    EnableControlKeepFocus(ID_RETRY_NOW, m_willRetry, wxID_CANCEL);
    EnableControlKeepFocus(ID_CANCEL_TASK, m_willRetry, wxID_CANCEL);
    UpdateButtons();
    // The new texts may need another size, so the minimum size is worked out again after they are
    // set.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    Layout();
    if (!IsShown())
        Show();
    // A modal dialog already running may have disabled the notice when it started.
    Enable();
    const std::vector<wxDialog*>& modal = taskerrordlg::Watch().open;
    if (modal.empty()) {
        Raise();
    } else {
        // The dialog that waits for an answer stays in front of the notice.
        modal.back()->Raise();
    }
}

void TaskErrorDlg::OnTaskEnded(uint32_t taskId, int result)
{
    if (taskId == m_taskId && m_taskId != 0) {
        // A success closes the notice only if a retry was expected; a notice of a final error
        // stays for the user to read.
        if (result == TaskBase::TR_CANCELLED || (result == TaskBase::TR_SUCCEEDED && m_willRetry)) {
            Hide();
            return;
        }
        // After a cancel the countdown is empty, so a failure reported then leaves the cancelled
        // message in place.
        if (result == TaskBase::TR_FAILED && m_countdown) {
            // The task gave up: no try follows.
            m_countdown.reset();
            m_timer.Stop();
            m_willRetry = false;
            SetControlTextLiteral(ID_COUNTDOWN, Resources::GetString(taskerrordlg::kMsgNoRetry));
            EnableControlKeepFocus(ID_RETRY_NOW, false, wxID_CANCEL);
            EnableControlKeepFocus(ID_CANCEL_TASK, false, wxID_CANCEL);
        }
    }
    UpdateButtons();
}

void TaskErrorDlg::ShowCountdown()
{
    // Below zero the text is left alone, so the retrying message stays up while Tick counts on.
    if (!m_countdown || *m_countdown < 0)
        return;
    const int left = *m_countdown;
    std::string text = left == 0   ? Resources::GetString(taskerrordlg::kMsgRetrying)
                       : left == 1 ? FormatMsg(taskerrordlg::kMsgRetryInOne, left)
                                   : FormatMsg(taskerrordlg::kMsgRetryIn, left);
    SetControlTextLiteral(ID_COUNTDOWN, text);
    if (wxWindow* countdown = FindControl(ID_COUNTDOWN))
        if (wxWindow* task = FindControl(ID_TASK))
            countdown->SetForegroundColour(task->GetForegroundColour());
}

// Counts past zero: from 2 the ticks give 1, then 0 with the retrying message, then -1 and on to
// -kCloseAfter, where the timer stops and the notice hides if the box is checked.
void TaskErrorDlg::Tick()
{
    if (!m_countdown)
        return;
    --*m_countdown;
    ShowCountdown();
    if (*m_countdown <= -kCloseAfter) {
        m_countdown.reset();
        m_timer.Stop();
        if (GetCheck(ID_CLOSE_ON_RETRY))
            Hide();
    }
}

void TaskErrorDlg::UpdateButtons()
{
    const bool tasks = taskerrordlg::g_actions.hasTasks();
    EnableControlKeepFocus(ID_CANCEL_ALL, tasks, wxID_CANCEL);
    if (!tasks) {
        EnableControlKeepFocus(ID_CANCEL_TASK, false, wxID_CANCEL);
        EnableControlKeepFocus(ID_RETRY_NOW, false, wxID_CANCEL);
    }
}

void TaskErrorDlg::OnRetryNow(wxCommandEvent&)
{
    // Zero shows the retrying message at once, and restarting the timer gives the full wait before
    // closing. This is set before the action runs, so a task end reported from inside the call
    // meets the new state.
    m_countdown = 0;
    ShowCountdown();
    m_timer.Start(1000);
    taskerrordlg::g_actions.retryNow(m_channel);
}

void TaskErrorDlg::OnCancelTask(wxCommandEvent&)
{
    m_countdown.reset();
    m_timer.Stop();
    SetControlTextLiteral(ID_COUNTDOWN, Resources::GetString(taskerrordlg::kMsgCancelled));
    taskerrordlg::g_actions.cancel(m_taskId);
    EnableControlKeepFocus(ID_CANCEL_TASK, false, wxID_CANCEL);
    EnableControlKeepFocus(ID_RETRY_NOW, false, wxID_CANCEL);
}

void TaskErrorDlg::OnCancelAll(wxCommandEvent&)
{
    m_countdown.reset();
    m_timer.Stop();
    SetControlTextLiteral(ID_COUNTDOWN, Resources::GetString(taskerrordlg::kMsgCancelled));
    taskerrordlg::g_actions.cancel(0);
    EnableControlKeepFocus(ID_CANCEL_TASK, false, wxID_CANCEL);
    EnableControlKeepFocus(ID_RETRY_NOW, false, wxID_CANCEL);
}

void TaskErrorDlg::OnClose(wxCommandEvent&) { Hide(); }

// The event is not skipped, so closing from the title bar takes the same way through Hide as the
// button.
void TaskErrorDlg::OnCloseWindow(wxCloseEvent&) { Hide(); }

void TaskErrorDlg::OnHidden()
{
    if (m_closing)
        return;
    // Keeps the saving and Destroy from running twice for one window.
    m_closing = true;
    m_timer.Stop();
    SetParamBool(PRM_Online_CloseErrorDialogOnRetry, GetCheck(ID_CLOSE_ON_RETRY));
    CommitParams();
    if (taskerrordlg::g_dialog == this)
        taskerrordlg::g_dialog = nullptr;
    Destroy();
}

// The entry's non-fatal flag picks which of two settings decides whether a notice is shown.
void ShowTaskError(const TaskLogEntry& entry)
{
    const bool retried = (entry.flags & TLF_NONFATAL) != 0;
    PelboMainWinX* frame = PelboMainWinX::Get();
    if (GetParamBool(retried ? PRM_Online_DoNonFatalErrorDialog : PRM_Online_DoFatalErrorDialog)) {
        TaskErrorDlg* dialog = TaskErrorDlg::Get();
        if (!dialog) {
            dialog = new TaskErrorDlg(frame);
            // A new notice takes over from the online field's mark, so the mark goes out.
            if (frame)
                frame->SetOnlineFlag(false);
        }
        dialog->ShowError(entry);
    }
    // Without a notice the online field lights up until the user looks.
    if (!TaskErrorDlg::Get() && frame && !IsTaskMonitorActive())
        frame->SetOnlineFlag(true);
}

void TaskEndedForErrorNotice(uint32_t taskId, int result)
{
    if (TaskErrorDlg* dialog = TaskErrorDlg::Get())
        dialog->OnTaskEnded(taskId, result);
}
