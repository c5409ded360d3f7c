// The status display: one status (text, percent, final mark, highlight) per task, of
// which the first task's is shown in the main window's status bar. The task manager
// owns it and feeds it on the UI thread from its log, status and state messages; the
// status bar itself belongs to the program's main window, which registers it.
#pragma once

#include "tasks/TaskServices.h"

#include <cstdint>
#include <map>
#include <string>

// The main window's task status area. UI thread.
class TaskStatusBar {
public:
    virtual ~TaskStatusBar() = default;
    // The task's text with its percent (-1 hides the gauge); highlight marks the text.
    virtual void ShowTaskStatus(const std::string& text, int percent, bool highlight) = 0;
    // The progress gauge alone (-1 hides it).
    virtual void SetTaskProgress(int percent) = 0;
};

class TaskStatusDisplay : public TaskStatusSink {
public:
    // Null: the status goes nowhere (no main window yet).
    void SetStatusBar(TaskStatusBar* bar) { m_bar = bar; }
    TaskStatusBar* GetStatusBar() const { return m_bar; }

    void OnLogLine(const TaskLogEntry& entry) override;
    void SetStatusText(uint32_t taskId, const std::string& text, int percent) override;
    void SetProgress(uint32_t taskId, int percent) override;
    void SetFirstTask(uint32_t taskId) override;

    size_t GetEntryCount() const { return m_entries.size(); }
    // Forgets every status (the task manager stopped).
    void Clear();

private:
    struct Entry {
        std::string text;
        int percent = 0;
        bool final = false;      // set by a final line (flag 0x10)
        bool highlight = false;  // the line asked for a highlighted text (flag 0x200)
    };

    void Show(const std::string& text, int percent, bool highlight);
    void Gauge(int percent);

    std::map<uint32_t, Entry> m_entries;
    uint32_t m_firstTask = 0;
    TaskStatusBar* m_bar = nullptr;
};
