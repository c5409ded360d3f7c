// A place in the task manager's queue of tasks waiting for a channel: a shared
// reference that keeps the task alive while it waits, and the task's id as it was
// when the task was queued. The task manager instantiates it with its task class
// (anything with a GetId).
#pragma once

#include "base/Ptr.h"

#include <cstdint>

template <class Task>
class TaskQueueEntry {
public:
    // When reading the id raises, the reference taken is given back before the
    // failure passes on.
    explicit TaskQueueEntry(const Ptr<Task>& task) : m_task(task), m_id(m_task->GetId()) {}

    const Ptr<Task>& GetTask() const { return m_task; }
    uint32_t GetId() const { return m_id; }

private:
    Ptr<Task> m_task;
    uint32_t m_id;
};
