// Objects of the task machinery that messages address by id: tasks, and on the
// background thread the channels and protocol state machines. Ids are process-wide and
// never reused, so a message for an object that has gone away finds nothing.
#pragma once

#include <cstdint>

class TaskMgr;

class TaskObj {
public:
    TaskObj();
    TaskObj(const TaskObj&) = delete;
    TaskObj& operator=(const TaskObj&) = delete;
    virtual ~TaskObj();

    // Called about once a second while the object is in the idle-check set.
    virtual void CheckIdle();

    uint32_t GetId() const { return m_id; }
    TaskMgr* GetTaskMgr() const { return m_taskMgr; }

    // The task manager's registry by id, and its idle-check set.
    void Register();
    void Unregister();
    void StartIdleChecks();
    void StopIdleChecks();

protected:
    TaskMgr* m_taskMgr;

private:
    uint32_t m_id;
};

// A task object that lives on the background thread for its whole life (channels,
// state machines): registered from construction to destruction.
class BGTaskObj : public TaskObj {
public:
    BGTaskObj() { Register(); }
    ~BGTaskObj() override { Unregister(); }
};
