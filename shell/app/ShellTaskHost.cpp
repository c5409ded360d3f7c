/*
 * Forwards the task manager's calls to the shell's boxes, dialogs and main frame, keeping only the
 * last online text itself.
 */
#include "shell/app/ShellTaskHost.h"

#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/PasswordDlg.h"
#include "shell/frame/TaskErrorDlg.h"

// The leading :: picks the free function; without it the method would call itself endlessly.
void ShellTaskHost::ShowErrorMessage(const std::string& text) { ::ShowErrorMessage(text); }

void ShellTaskHost::NotifyTaskError(const TaskLogEntry& entry) { ShowTaskError(entry); }

void ShellTaskHost::NotifyTaskEnded(uint32_t taskId, int result) { TaskEndedForErrorNotice(taskId, result); }

void ShellTaskHost::SetOnlineStatusText(const std::string& text)
{
    // Stored first, so the text is kept even when there is no main frame.
    m_onlineText = text;
    if (PelboMainWinX* frame = PelboMainWinX::Get())
        frame->SetOnlineText(text);
}

int ShellTaskHost::RunPasswordDlg(CredentialsRecord& record)
{
    PasswordDlg dialog(record);
    return dialog.RunModal();
}

bool ShellTaskHost::HasSmtpServers() { return SmtpServerMgrX::HasServers(); }
