#include "shell/frame/TaskMonitorAccess.h"

#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/MDIWinClass.h"

#include <cstring>

const char* const kTaskMonWinKind = "TaskMonWin";

namespace taskmonaccess {

bool IsTaskMonitor(const NewsMDIChild* window)
{
    const MDIWinClass* kind = window ? window->GetMDIWinClass() : nullptr;
    return kind && std::strcmp(kind->GetName(), kTaskMonWinKind) == 0;
}

DocWindowHost* Host()
{
    PelboMainWinX* frame = PelboMainWinX::Get();
    return frame ? frame->GetDocHost() : nullptr;
}

} // namespace taskmonaccess

NewsMDIChild* FindTaskMonitor()
{
    DocWindowHost* host = taskmonaccess::Host();
    if (!host)
        return nullptr;
    for (NewsMDIChild* window : host->GetWindows())
        if (taskmonaccess::IsTaskMonitor(window))
            return window;
    return nullptr;
}

bool IsTaskMonitorActive()
{
    DocWindowHost* host = taskmonaccess::Host();
    return host && taskmonaccess::IsTaskMonitor(host->GetActiveChild());
}

bool CanOpenTaskMonitor() { return MDIWinClass::Find(kTaskMonWinKind) != nullptr; }

bool OpenTaskMonitor(bool newWindow)
{
    if (!newWindow)
        if (NewsMDIChild* window = FindTaskMonitor()) {
            window->Activate();
            return true;
        }
    MDIWinClass* kind = MDIWinClass::Find(kTaskMonWinKind);
    return kind && kind->OpenWindow() != nullptr;
}
