/*
 * Mirrors the background thread's task list for the UI and sends the monitor's commands back as
 * messages. Constructing the document installs it as the monitor sink and requests the list; whole
 * lists then arrive in UpdateRows, and single-row changes find their row through the id map
 * rebuilt with each list. Commands change no row here, so their effect shows only when the
 * background thread reports it.
 */
#include "tasks/TaskMgrDoc.h"

#include "base/RowMap.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsgs.h"

namespace taskmgrdoc {

// Not an owner: the constructor sets it and the destructor clears it.
TaskMgrDoc* g_document = nullptr;

class TaskMgrIndexEntry : public DocIndexEntry {
public:
    TaskMgrIndexEntry() : DocIndexEntry(DK_TaskMgr) {}
    Document* CreateDocument(const DocKey&) override { return new TaskMgrDoc(TaskMgr::Get()); }
};

TaskMgrIndexEntry g_indexEntry;

} // namespace taskmgrdoc

TaskMgrDoc::TaskMgrDoc(TaskMgr* mgr) : m_mgr(mgr), m_rows(std::make_shared<TaskStateList>())
{
    taskmgrdoc::g_document = this;
    // Registered before the request, because UpdateMonitorRows drops a list that finds no sink.
    m_mgr->SetMonitorSink(this);
    m_mgr->PostToBackground(new InitDocTaskMsg);
}

TaskMgrDoc::~TaskMgrDoc()
{
    // A document that a newer one has replaced must leave the newer one's registration alone.
    if (taskmgrdoc::g_document == this) {
        taskmgrdoc::g_document = nullptr;
        m_mgr->SetMonitorSink(nullptr);
    }
}

TaskMgrDoc* TaskMgrDoc::Get() { return taskmgrdoc::g_document; }

int32_t TaskMgrDoc::FindRow(uint32_t taskId) const
{
    auto it = m_map.find(taskId);
    return it == m_map.end() ? -1 : it->second;
}

void TaskMgrDoc::UpdateRows(std::shared_ptr<const TaskStateList> rows)
{
    if (!rows)
        return;
    RowMap change;
    change.Reset(GetRowCount());
    // The setters below edit rows in place, so the document needs its own copy; the list received
    // is const and may be shared.
    auto fresh = std::make_shared<TaskStateList>(*rows);
    std::unordered_map<uint32_t, int32_t> map;
    map.reserve(fresh->size());
    for (size_t i = 0; i < fresh->size(); ++i) {
        uint32_t id = (*fresh)[i].id;
        auto old = m_map.find(id);
        // Records old row to new row. If tasks 7, 8, 9 become 9, 7, this sets 2→0 and 0→1; row 1
        // gets no entry, and neither does a task that is new.
        if (old != m_map.end())
            change.Set(old->second, int32_t(i));
        map[id] = int32_t(i);
    }
    m_map = std::move(map);
    m_rows = std::move(fresh);
    // Sent after rows and map are both replaced, so views read the new list. The map of changes is
    // a local: a view must not keep the pointer.
    UpdateAllViews(1, 1, intptr_t(&change));
}

// For an unknown task row becomes -1 and the result is null, so the setters ignore it without a
// notice. The pointer holds only until UpdateRows replaces the list.
TaskState* TaskMgrDoc::RowOf(uint32_t taskId, int32_t& row)
{
    row = FindRow(taskId);
    return row < 0 ? nullptr : &(*m_rows)[size_t(row)];
}

void TaskMgrDoc::SetStatusText(uint32_t taskId, const std::string& text)
{
    int32_t row;
    if (TaskState* state = RowOf(taskId, row)) {
        state->statusText = text;
        UpdateAllViews(0, 0, row);
    }
}

void TaskMgrDoc::SetStatus(uint32_t taskId, const std::string& text, int progress)
{
    int32_t row;
    if (TaskState* state = RowOf(taskId, row)) {
        state->statusText = text;
        state->progress = progress;
        UpdateAllViews(0, 0, row);
    }
}

void TaskMgrDoc::SetState(uint32_t taskId, int taskState, bool busy, int progress)
{
    int32_t row;
    if (TaskState* state = RowOf(taskId, row)) {
        state->state = taskState;
        state->busy = busy;
        state->progress = progress;
        UpdateAllViews(0, 0, row);
    }
}

void TaskMgrDoc::CancelRows(const BitSet& rows)
{
    BitSetIterator it(rows);
    // Sends the task's id, not its row, since rows may shift before the message is executed.
    for (int row = it.Next(); row != BitSetIterator::End && row < GetRowCount(); row = it.Next())
        m_mgr->PostToBackground(new CancelTaskMsg(GetRow(row).id, false));
}

void TaskMgrDoc::PauseRows(const BitSet& rows, bool pause)
{
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End && row < GetRowCount(); row = it.Next())
        m_mgr->PostToBackground(new PauseResumeTaskMsg(GetRow(row).id, pause));
}

// Id 0 stands for the whole list instead of one task.
void TaskMgrDoc::PauseAll(bool pause) { m_mgr->PostToBackground(new PauseResumeTaskMsg(0, pause)); }

void TaskMgrDoc::MoveRows(const BitSet& rows, int position)
{
    std::vector<MoveTasksTaskMsg::Row> list;
    list.reserve(m_rows->size());
    // Every row goes along in the order shown here, selected or not, because position refers to
    // this order.
    for (int32_t row = 0; row < GetRowCount(); ++row)
        list.push_back(MoveTasksTaskMsg::Row{GetRow(row).id, rows.Test(row)});
    m_mgr->PostToBackground(new MoveTasksTaskMsg(position, std::move(list)));
}

void TaskMgrDoc::CancelTask(uint32_t taskId) { m_mgr->PostToBackground(new CancelTaskMsg(taskId, false)); }

void TaskMgrDoc::RetryNow(const ChannelKey& key) { m_mgr->PostToBackground(new RetryTaskMsg(key)); }

TaskMgrDocView::TaskMgrDocView() : View(DocKey(DK_TaskMgr)) {}
