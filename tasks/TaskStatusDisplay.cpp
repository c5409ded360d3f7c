/*
 * Keeps the latest status per task in a map and passes on to the status bar what concerns the
 * first task. Log lines, status texts and progress values update the task's entry; naming another
 * first task paints its stored entry. An ended task leaves the map, and the last one to go decides
 * what the bar keeps.
 */
#include "tasks/TaskStatusDisplay.h"

void TaskStatusDisplay::Show(const std::string& text, int percent, bool highlight)
{
    if (m_bar)
        m_bar->ShowTaskStatus(text, percent, highlight);
}

void TaskStatusDisplay::Gauge(int percent)
{
    if (m_bar)
        m_bar->SetTaskProgress(percent);
}

void TaskStatusDisplay::Clear()
{
    m_entries.clear();
    m_firstTask = 0;
}

void TaskStatusDisplay::OnLogLine(const TaskLogEntry& record)
{
    if (record.taskId == 0)
        return;
    bool highlight = (record.flags & TLF_HIGHLIGHT) != 0;
    auto it = m_entries.find(record.taskId);
    if (record.flags & TLF_ENDED) {
        if (it == m_entries.end())
            return;
        if (m_entries.size() == 1) {
            if (record.text.empty() || it->second.final) {
                // The last status leaves: the status bar keeps no stale text or gauge.
                Show(std::string(), -1, false);
                Gauge(-1);
            } else {
                // The closing text of the last task stays readable, without a gauge, unless a
                // final line came before it.
                Show(record.text, -1, highlight);
            }
        } else {
            // Another task's end repaints the first task's status; when the first task itself
            // ends, nothing is painted here.
            auto first = m_entries.find(m_firstTask);
            if (first != m_entries.end() && first != it)
                Show(first->second.text, first->second.percent, first->second.highlight);
        }
        m_entries.erase(it);
        return;
    }
    Entry& entry = m_entries[record.taskId];
    entry.text = record.text;
    entry.final = (record.flags & TLF_COMMIT) != 0;
    // A final line puts the gauge at 0; other lines keep the percent already stored.
    if (entry.final)
        entry.percent = 0;
    entry.highlight = highlight;
    if (record.taskId == m_firstTask)
        Show(record.text, entry.percent, highlight);
}

void TaskStatusDisplay::SetStatusText(uint32_t taskId, const std::string& text, int percent)
{
    Entry& entry = m_entries[taskId];
    entry.text = text;
    entry.percent = percent;
    entry.final = false;
    if (taskId == m_firstTask)
        Show(text, percent, false);
}

void TaskStatusDisplay::SetProgress(uint32_t taskId, int percent)
{
    // Progress creates no entry, yet it moves the gauge if the task is the first.
    auto it = m_entries.find(taskId);
    if (it != m_entries.end())
        it->second.percent = percent;
    if (taskId != 0 && taskId == m_firstTask)
        Gauge(percent);
}

void TaskStatusDisplay::SetFirstTask(uint32_t taskId)
{
    m_firstTask = taskId;
    if (taskId == 0)
        return;
    auto it = m_entries.find(taskId);
    if (it != m_entries.end())
        Show(it->second.text, it->second.percent, it->second.highlight);
}
