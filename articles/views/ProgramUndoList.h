// Changes made outside the folder windows that the user can take back from the Edit
// menu of any window: the address-book entries deleted in the address-book window.
// Newest first; nothing is redone. Every entry here and every entry of a browse
// window's MoveUndoList takes a stamp from one counter, so that a window offering
// both takes back the newer one (UndoNewest).
#pragma once

#include "articles/views/UndoableAction.h"
#include "base/Ptr.h"

#include <cstdint>
#include <deque>
#include <string>

class MoveUndoList;

// The next stamp of the counter the undo lists share; never 0.
uint64_t NextUndoStamp();

class ProgramUndoList {
public:
    // The program's one list (UI thread only).
    static ProgramUndoList& Get();

    // Records a change already made: the menu text of its undo (10966 "&Undo
    // Delete"…), the action that takes it back, and what it was made in (the address
    // book), whose entries go with it (DropOwnedBy). The oldest entry goes beyond
    // [Browser] CopyMoveUndoLimit, the depth of a browse window's moves.
    void Push(uint32_t menuTextId, const Ptr<IUndoableAction>& action, const void* owner);
    bool CanUndo() const { return !m_entries.empty(); }
    size_t GetCount() const { return m_entries.size(); }
    // The newest entry's stamp, 0 when there is none.
    uint64_t GetNewestStamp() const { return m_entries.empty() ? 0 : m_entries.front().stamp; }
    // The Undo menu item's text for the newest entry ("Can't Undo" without one).
    std::string GetUndoText() const;
    // Takes back the newest entry and drops it, whatever came of it; false when there
    // is none.
    bool Undo();
    void DropOwnedBy(const void* owner);
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        uint64_t stamp = 0;
        uint32_t menuTextId = 0;
        Ptr<IUndoableAction> action;
        const void* owner = nullptr;
    };
    std::deque<Entry> m_entries;  // newest first
};

// A browse window's Edit > Undo: its own moves and the program's list together, the
// newer entry first.
bool CanUndoNewest(const MoveUndoList& moves);
bool UndoNewest(MoveUndoList& moves);
// The Undo item's text for the entry UndoNewest would take back, and the text that
// goes with it (MoveUndoList::GetUndoTexts).
void GetNewestUndoTexts(const MoveUndoList& moves, std::string& menuText, std::string& helpText);
