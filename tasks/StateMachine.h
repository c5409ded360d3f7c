// The base of every protocol state machine, as the task messages see it. A machine is
// held by shared owners, so that a blocking call running on another thread keeps it
// alive until the call returns, whatever its channel does meanwhile.
#pragma once

#include "tasks/TaskObj.h"

#include <memory>

class StateMachine : public BGTaskObj, public std::enable_shared_from_this<StateMachine> {
public:
    // A member function run on another thread while the machine's channel waits.
    using Function = void (StateMachine::*)();
};
