#include "shell/app/ShellTaskHost.h"

#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/PasswordDlg.h"

void ShellTaskHost::ShowErrorMessage(const std::string& text) { ::ShowErrorMessage(text); }

void ShellTaskHost::NotifyTaskError(const TaskLogEntry& entry)
{
    ParamId wanted = (entry.flags & TLF_NONFATAL) ? PRM_Online_DoNonFatalErrorDialog : PRM_Online_DoFatalErrorDialog;
    if (!GetParamBool(wanted))
        return;
    std::string text = entry.text;
    if (!entry.taskName.empty() || !entry.serverName.empty())
        text += "\n";
    for (const std::string* line : {&entry.taskName, &entry.serverName})
        if (!line->empty())
            text += "\n" + *line;
    // One box at a time: an error while one is showing only beeps.
    ::ShowErrorMessage(text);
}

void ShellTaskHost::SetOnlineStatusText(const std::string& text)
{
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
