#include "shell/diagnostics/ToolkitAsserts.h"

#include "tasks/LogFile.h"
#include "tasks/TaskLogsAccess.h"
#include "ui/WxText.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>

#include <wx/debug.h>

namespace toolkitasserts {

std::mutex g_lock;
std::set<std::pair<std::string, int>> g_seen;
// An assertion raised while one is written (by the conversion or the log) is dropped.
thread_local bool t_inside = false;

void OnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
              const wxString& message)
{
    if (t_inside)
        return;
    t_inside = true;
    try {
        const std::string where = WxToAnsi(file);
        bool first;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            first = g_seen.emplace(where, line).second;
        }
        if (first) {
            const std::string text =
                ToolkitAssertText(where, line, WxToAnsi(function), WxToAnsi(condition), WxToAnsi(message));
            fprintf(stderr, "%s\n", text.c_str());
            fflush(stderr);
            // Before the task manager exists (early in the start) only the standard
            // error has it: making the manager here would read settings not yet loaded.
            if (TaskLogs* logs = FindTaskLogs())
                logs->GetErrorLog().Write(time(nullptr), 0, 0, std::string(), std::string(), text);
        }
    } catch (...) {
        // Nothing that fails here may end the program the handler keeps running.
    }
    t_inside = false;
}

} // namespace toolkitasserts

std::string ToolkitAssertText(const std::string& file, int line, const std::string& function,
                              const std::string& condition, const std::string& message)
{
    std::string text = "Toolkit assertion failed at " + file + ":" + std::to_string(line);
    if (!function.empty())
        text += " in " + function;
    text += ": " + condition;
    if (!message.empty())
        text += " (" + message + ")";
    return text;
}

void InstallToolkitAssertLog() { wxSetAssertHandler(&toolkitasserts::OnAssert); }
