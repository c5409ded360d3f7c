// The task manager's host in the application shell: the program's error box, the
// notice of a failed task, the online summary, the password prompt and the check for
// an outgoing mail server. UI thread.
#pragma once

#include "tasks/TaskServices.h"

#include <string>

class ShellTaskHost : public TaskMgrHost {
public:
    void ShowErrorMessage(const std::string& text) override;
    // The task error notice (ShowTaskError).
    void NotifyTaskError(const TaskLogEntry& entry) override;
    // The notice follows the task it shows.
    void NotifyTaskEnded(uint32_t taskId, int result) override;
    void SetOnlineStatusText(const std::string& text) override;
    int RunPasswordDlg(CredentialsRecord& record) override;
    bool HasSmtpServers() override;

    // The last online summary, for the main frame's status area.
    const std::string& GetOnlineStatusText() const { return m_onlineText; }

private:
    std::string m_onlineText;
};
