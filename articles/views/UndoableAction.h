// Changes set off by an undoable message operation (address-book contacts added or
// removed when a message is filed, say). An operation gathers its actions in one
// list, whose undo and redo run them all.
#pragma once

#include "base/Ptr.h"

#include <vector>

class IUndoableAction {
public:
    virtual ~IUndoableAction() = default;
    virtual void Redo() = 0;
    virtual void Undo() = 0;
};

class UndoableActionGroup : public IUndoableAction {
public:
    void Add(const Ptr<IUndoableAction>& action) { m_actions.push_back(action); }
    size_t GetCount() const { return m_actions.size(); }
    bool IsEmpty() const { return m_actions.empty(); }

    void Redo() override
    {
        for (Ptr<IUndoableAction>& action : m_actions)
            action->Redo();
    }
    // First to last, like Redo: the actions of one operation do not depend on each
    // other's order, and callers rely on this one.
    void Undo() override
    {
        for (Ptr<IUndoableAction>& action : m_actions)
            action->Undo();
    }

private:
    std::vector<Ptr<IUndoableAction>> m_actions;
};
