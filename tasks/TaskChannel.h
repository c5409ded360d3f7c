// One connection to one server, owned by the channel scheduler; it runs a task's
// protocol machines. These are the operations that tasks and task messages use.
#pragma once

#include "tasks/ServerKey.h"
#include "tasks/TaskObj.h"

#include <string>

class TaskBase;

class TaskChannel : public BGTaskObj {
public:
    // Takes the task and starts its machine.
    virtual void StartTask(const IdPair& pair, TaskBase* task) = 0;
    // The failure decision: retry after a delay or give up.
    virtual void HandleError(bool fatal, bool quiet, const std::string& text) = 0;
    // A posted cycle: runs the current machine with the input kind only when its state
    // table and state are still those recorded when it was posted.
    virtual void DeliverCycle(const void* stateTable, int stateIndex, int inputKind) = 0;
    // A blocking call made for the channel's machine has ended.
    virtual void OnExecDone(bool failed, const std::string& text) = 0;
};
