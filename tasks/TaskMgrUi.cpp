// The task manager's side on the UI thread: the password and certificate questions,
// where each log line goes (status bar, log window, task monitor, error log), the
// online status, and the log calls that post lines to it from any thread.
#include "tasks/TaskMgr.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/TickCount.h"
#include "tasks/TaskMsgs.h"
#include "tasks/net/SspiSequencer.h"

#include <ctime>
#include <wx/defs.h>

namespace taskmgrui {

constexpr uint32_t kMsgTaskMgrName = 11888;
constexpr uint32_t kMsgOnlineTasks = 10540;
constexpr uint32_t kMsgOnlineIdle = 10541;
constexpr uint32_t kMsgOffline = 10542;
constexpr uint32_t kMsgOnlineTasksDetail = 12386;
constexpr uint32_t kMsgOnlineIdleDetail = 12387;
constexpr uint32_t kMsgCertificateQuestion = 12392;

// Who gave a log line: its task, else (a connection without a task, the program's own
// lines) its tag.
std::string LogSource(const TaskLogEntry& entry)
{
    return entry.taskId != 0 ? std::to_string(entry.taskId) : entry.tag;
}

} // namespace taskmgrui

void TaskMgr::OnGetCredentials(const CredentialsRecord& record)
{
    // A record without a server is no question: RunPrompts posts one just to get called again.
    if (!record.server.IsEmpty())
        m_credentials.push_back(record);
    RunPrompts();
}

void TaskMgr::OnCertificateQuestion(const CertificateRecord& record)
{
    m_certificates.push_back(record);
    RunPrompts();
}

// Shows one prompt per call. A modal box keeps dispatching messages, so new questions can arrive
// while it is open; they are queued and the nested call returns at once. After the box closes, an
// empty credentials record is posted if anything still waits.
void TaskMgr::RunPrompts()
{
    if (m_promptShowing)
        return;
    if (!m_credentials.empty()) {
        // The dialog edits this copy, and the record leaves the queue first, so a prompt that
        // throws is not shown again.
        CredentialsRecord edited = m_credentials.front();
        m_credentials.pop_front();
        m_promptShowing = true;
        try {
            // Without a host the prompt counts as cancelled, so the background thread still gets
            // its answer.
            int button = m_host ? m_host->RunPasswordDlg(edited) : ID_RESULT_CANCEL;
            PostToBackground(new HaveCredentialsTaskMsg(edited, button == ID_RESULT_OK));
        } catch (...) {
            // If the flag stayed set, every later call would return at the top and no prompt would
            // show again.
            m_promptShowing = false;
            throw;
        }
        m_promptShowing = false;
    } else if (!m_certificates.empty()) {
        // Reached only when no password question waits.
        CertificateRecord record = m_certificates.front();
        m_certificates.pop_front();
        m_promptShowing = true;
        bool accept = false;
        try {
            // When the certificate's name does not match, No is the default button, so accepting
            // takes a deliberate choice.
            const long style = wxYES_NO | wxICON_WARNING | (record.nameMismatch ? wxNO_DEFAULT : 0);
            accept = MessageBoxMsg(nullptr, style, 0, taskmgrui::kMsgCertificateQuestion, record.host.c_str(),
                                   record.reason.c_str(), record.subject.c_str(), record.issuer.c_str(),
                                   record.notBefore.c_str(), record.notAfter.c_str(),
                                   record.fingerprint.c_str()) == ID_RESULT_YES;
        } catch (...) {
            m_promptShowing = false;
            // A box that failed counts as a refusal; the sequencer that asked gets an answer
            // either way.
            PostToBackground(new CertificateAnswerTaskMsg(record.sequencerId, false));
            throw;
        }
        m_promptShowing = false;
        PostToBackground(new CertificateAnswerTaskMsg(record.sequencerId, accept));
    }
    // The next prompt starts from the message loop, not from inside this one.
    if (!m_credentials.empty() || !m_certificates.empty())
        PostToMainWindow(new GetCredentialsTaskMsg(CredentialsRecord()));
}

// Each flag is tested on its own, so one entry can go to several places. The message box comes
// last because it blocks until closed, and by then the other places have the line.
void TaskMgr::RouteLogEntry(const TaskLogEntry& entry)
{
    uint32_t flags = entry.flags;
    // A quiet entry stays off the status display unless TLF_STATUS_QUIET is set too: STATUS with
    // QUIET is skipped, STATUS with QUIET and STATUS_QUIET is shown.
    if ((flags & TLF_STATUS) && (!(flags & TLF_QUIET) || (flags & TLF_STATUS_QUIET)) && m_statusSink)
        m_statusSink->OnLogLine(entry);
    if ((flags & TLF_LOGWIN) || ((flags & TLF_TRACE) && m_verboseLog))
        AddLogWindowLine(entry);
    if ((flags & TLF_MONITOR) && m_monitorSink)
        m_monitorSink->SetStatusText(entry.taskId, entry.text);
    if (flags & TLF_ERRORLOG) {
        if (m_logWriter)
            m_logWriter->WriteError(entry.time, entry.taskId, entry.taskStart, entry.taskName, entry.serverName,
                                    entry.text);
        // Quiet errors are still written to the log above; only the host's notice is withheld.
        if (!(flags & TLF_QUIET) && m_host)
            m_host->NotifyTaskError(entry);
    }
    if ((flags & TLF_ENDED) && entry.taskId != 0) {
        // Forgets the ended task's last line, so the map does not keep an entry for each finished
        // task. The key must be built as in AddLogWindowLine.
        m_lastLogLines.erase(taskmgrui::LogSource(entry));
        if (m_host)
            m_host->NotifyTaskEnded(entry.taskId, int(entry.extra));
    }
    // While one box is open, the boxes of further entries are dropped, not queued; their other
    // routes above still run.
    if ((flags & TLF_MSGBOX) && !m_logBoxShowing) {
        m_logBoxShowing = true;
        try {
            // The text goes through "%s" because it may itself contain percent signs.
            MessageBoxFmt(nullptr, wxOK | wxICON_WARNING, nullptr, "%s", entry.text.c_str());
        } catch (...) {
            m_logBoxShowing = false;
            throw;
        }
        m_logBoxShowing = false;
    }
}

void TaskMgr::AddLogWindowLine(const TaskLogEntry& entry)
{
    // The window names what did the work as the user knows it: the task, else the
    // server of a connection; the tag of the start log only for the program's own lines.
    const std::string& who = !entry.taskName.empty()     ? entry.taskName
                             : !entry.serverName.empty() ? entry.serverName
                                                         : entry.tag;
    // The precision cuts the name at 50 bytes and the text at 500. Repeats are compared after the
    // cut.
    std::string line = Format("%.50s %.500s", who.c_str(), entry.text.c_str());
    // A status a transfer repeats while it runs, or a retry's same report, is one line.
    std::string& last = m_lastLogLines[taskmgrui::LogSource(entry)];
    // Only a direct repeat is dropped: A, A, B, A from one source gives A, B, A. A new source
    // starts with an empty string, which no line equals, since each has at least the space between
    // name and text.
    if (last == line)
        return;
    last = line;
    // Kept while no window is open: what happened since start shows when one opens.
    // What arrives after the stop belongs to no run's history.
    if (m_running) {
        m_logHistory.emplace_back(entry.time, line);
        // The line after the 1000th pushes out the oldest, so the history stays bounded however
        // long the program runs.
        if (m_logHistory.size() > kLogHistoryRows)
            m_logHistory.pop_front();
    }
    if (m_logWindow)
        m_logWindow->AddLine(entry.time, line);
}

void TaskMgr::ShowOnlineStatus(bool detailed, int count, int servers, int channels)
{
    uint32_t id;
    // A negative count means offline, and detailed then makes no difference. Zero picks an idle
    // text and a positive count a task text: 3 with detailed false gives kMsgOnlineTasks.
    if (count < 0)
        id = taskmgrui::kMsgOffline;
    else if (count == 0)
        id = detailed ? taskmgrui::kMsgOnlineIdleDetail : taskmgrui::kMsgOnlineIdle;
    else
        id = detailed ? taskmgrui::kMsgOnlineTasksDetail : taskmgrui::kMsgOnlineTasks;
    if (m_host)
        m_host->SetOnlineStatusText(FormatMsg(id, count, servers, channels));
}

void TaskMgr::ShowStatus(uint32_t taskId, const std::string& text, int progress)
{
    if (m_statusSink)
        m_statusSink->SetStatusText(taskId, text, progress);
    if (m_monitorSink)
        m_monitorSink->SetStatus(taskId, text, progress);
}

void TaskMgr::ShowState(uint32_t taskId, int state, bool busy, int progress)
{
    // The status display takes only the progress; state and busy go to the monitor alone.
    if (m_statusSink)
        m_statusSink->SetProgress(taskId, progress);
    if (m_monitorSink)
        m_monitorSink->SetState(taskId, state, busy, progress);
}

void TaskMgr::UpdateMonitorRows(std::shared_ptr<const TaskStateList> rows)
{
    if (m_monitorSink)
        m_monitorSink->UpdateRows(std::move(rows));
}

void TaskMgr::SetFirstTask(uint32_t taskId)
{
    if (m_statusSink)
        m_statusSink->SetFirstTask(taskId);
}

// ---- logging

void TaskMgr::Log(uint32_t flags, uint32_t taskId, int32_t taskStart, const ChannelKey& channel, const std::string& tag,
                  const std::string& taskName, const std::string& serverName, const std::string& text, uint32_t extra)
{
    // Read once, so the start log and the posted entry carry the same tick.
    uint32_t tick = platform::GetTickCount();
    // Written directly on the calling thread, ahead of the filter below, so these lines reach the
    // start log even when no window wants them or the UI road is closed. TLF_COMMIT also flushes
    // it.
    if ((flags & (TLF_LOGWIN | TLF_TRACE)) && StartLog::IsOpen()) {
        StartLog::WriteAt(tick, Format("%.50s %.500s", tag.c_str(), text.c_str()));
        if (flags & TLF_COMMIT)
            StartLog::Flush();
    }
    // Spares building and posting an entry that nobody would show; a trace line with m_verboseLog
    // off stops here unless another flag wants it. The tests mirror those in RouteLogEntry, so a
    // new destination there needs its flag here as well.
    bool wanted = (flags & (TLF_STATUS | TLF_ERRORLOG | TLF_MSGBOX)) || ((flags & TLF_MONITOR) && m_monitorOpen) ||
                  (((flags & TLF_LOGWIN) || ((flags & TLF_TRACE) && m_verboseLog)) && m_logWindowOpen);
    if (!wanted)
        return;
    TaskLogEntry entry;
    entry.flags = flags;
    entry.time = time(nullptr);
    entry.tick = tick;
    entry.taskId = taskId;
    entry.taskStart = taskStart;
    entry.channel = channel;
    entry.tag = tag;
    entry.taskName = taskName;
    entry.serverName = serverName;
    entry.text = text;
    entry.extra = extra;
    // The message belongs to PostToMainWindow from here on, which deletes it when no UI target is
    // recorded.
    PostToMainWindow(new LogTaskMsg(std::move(entry)));
}

void TaskMgr::LogTask(uint32_t flags, uint32_t taskId, int32_t taskStart, const ChannelKey& channel,
                      const std::string& taskName, const std::string& serverName, const std::string& text,
                      uint32_t extra)
{
    std::string tag = Format("[%lu: %.50s]", (unsigned long)taskId, channel.ToString().c_str());
    // Set here for every line of such a server, so callers need not know which kinds are quiet;
    // RouteLogEntry acts on it.
    if (IsQuietServerKind(channel.server.kind))
        flags |= TLF_QUIET;
    Log(flags, taskId, taskStart, channel, tag, taskName, serverName, text, extra);
}

void TaskMgr::LogMessage(bool foreground, const std::string& text)
{
    // Otherwise a line with nothing but the tag would be logged.
    if (text.empty())
        return;
    // As a trace line with task id 0, it goes to the start log if that is open, and to the log
    // window only under m_verboseLog.
    Log(TLF_TRACE, 0, 0, ChannelKey(), foreground ? "[FG MSG]" : "[BG MSG]", std::string(), std::string(), text, 0);
}

void TaskMgr::LogTrace(const std::string& text)
{
    Log(TLF_TRACE, 0, 0, ChannelKey(), "[TASK]", std::string(), std::string(), text, 0);
}

void TaskMgr::LogException(const std::string& text)
{
    std::string name = Resources::GetString(taskmgrui::kMsgTaskMgrName);
    // With TLF_MSGBOX alone the text goes to a message box and to neither the start log nor the
    // error log.
    Log(TLF_MSGBOX, 0, 0, ChannelKey(), "[TASK]", name, name, text, 0);
}

void TaskMgr::LogState(uint32_t taskId, int state, bool busy, int progress)
{
    // Skips the filter in Log, so it is posted even while no monitor is open; the status display
    // needs the progress too.
    PostToMainWindow(new LogStateTaskMsg(taskId, state, busy, progress));
}
