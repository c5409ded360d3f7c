// The task list as the UI thread sees it: the document of the task monitor's
// active-tasks pane and of the task error dialog. It mirrors the task manager's list
// from the messages the background thread sends (never by reading the list itself),
// and turns the monitor's commands on rows into messages for the background thread.
// At most one exists; the task manager routes its monitor lines to it while it does.
// Its change notices: (1, 1, const RowMap*) when the rows were replaced, (0, 0, row)
// when one row's values changed. UI thread only.
#pragma once

#include "base/BitSet.h"
#include "store/Document.h"
#include "tasks/TaskServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TaskMgr;

class TaskMgrDoc : public Document, public TaskMonitorSink {
public:
    // Registers itself and asks the background thread for the current list.
    explicit TaskMgrDoc(TaskMgr* mgr);
    ~TaskMgrDoc() override;

    // The one document, or null.
    static TaskMgrDoc* Get();

    // Monitor lines from the task manager.
    void UpdateRows(std::shared_ptr<const TaskStateList> rows) override;
    void SetStatusText(uint32_t taskId, const std::string& text) override;
    void SetStatus(uint32_t taskId, const std::string& text, int progress) override;
    void SetState(uint32_t taskId, int state, bool busy, int progress) override;

    int32_t GetRowCount() const { return int32_t(m_rows->size()); }
    const TaskState& GetRow(int32_t row) const { return (*m_rows)[size_t(row)]; }
    // -1 when the task has no row.
    int32_t FindRow(uint32_t taskId) const;

    // Commands; selected rows at or beyond the row count are skipped.
    void CancelRows(const BitSet& rows);
    void PauseRows(const BitSet& rows, bool pause);
    void PauseAll(bool pause);
    // Moves the selected rows' tasks to the row position.
    void MoveRows(const BitSet& rows, int position);
    void CancelTask(uint32_t taskId);
    void RetryNow(const ChannelKey& key);

private:
    TaskState* RowOf(uint32_t taskId, int32_t& row);

    TaskMgr* m_mgr;
    std::shared_ptr<TaskStateList> m_rows;
    std::unordered_map<uint32_t, int32_t> m_map;  // task id → row
};

// A view of the task list document.
class TaskMgrDocView : public View {
public:
    TaskMgrDocView();
    TaskMgrDoc* GetDoc() const { return static_cast<TaskMgrDoc*>(GetDocument()); }
};
