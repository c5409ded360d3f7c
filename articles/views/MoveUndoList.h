// The message actions of a browse window that the user can take back (marks, moves,
// deletions), newest last. Only undo is offered: nothing is ever redone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class UndoableAction {
public:
    virtual ~UndoableAction() = default;
    // The UI string of the Undo menu item while this action is the newest.
    virtual uint32_t GetLabelId() const = 0;
    virtual void Undo() = 0;
};

class UndoableActionList {
public:
    void Add(std::unique_ptr<UndoableAction> action) { m_actions.push_back(std::move(action)); }
    bool CanUndo() const { return !m_actions.empty(); }
    // Undoes the newest action and drops it; false when there is none.
    bool Undo()
    {
        if (m_actions.empty())
            return false;
        std::unique_ptr<UndoableAction> action = std::move(m_actions.back());
        m_actions.pop_back();
        action->Undo();
        return true;
    }
    bool CanRedo() const { return false; }
    void Redo() {}
    // The newest action's label; 0 (the default text) when the list is empty.
    uint32_t GetUndoLabelId() const { return m_actions.empty() ? 0 : m_actions.back()->GetLabelId(); }
    size_t GetCount() const { return m_actions.size(); }

private:
    std::vector<std::unique_ptr<UndoableAction>> m_actions;
};
