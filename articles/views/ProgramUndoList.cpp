/*
 * Keeps the program-wide stack of changes that can be taken back and joins it with one browse
 * window's own moves under a single Undo. Push stamps an entry and puts it in front, and Undo
 * takes it from there. The stamps come from a counter shared with the window's list, so the free
 * functions at the end compare the two newest stamps to choose which list acts or names the menu
 * item.
 */
#include "articles/views/ProgramUndoList.h"

#include "articles/views/MoveUndoList.h"
#include "base/UiStrings.h"
#include "settings/Params.h"

#include <algorithm>

namespace programundolist {
constexpr uint32_t kCantUndo = 10965;
uint64_t g_lastStamp = 0;
} // namespace programundolist

uint64_t NextUndoStamp() { return ++programundolist::g_lastStamp; }

ProgramUndoList& ProgramUndoList::Get()
{
    // Never destroyed: the owners that drop their entries as they go (the address
    // book) may go after the static destructors began.
    static ProgramUndoList* list = new ProgramUndoList;
    return *list;
}

void ProgramUndoList::Push(uint32_t menuTextId, const Ptr<IUndoableAction>& action, const void* owner)
{
    if (!action)
        return;
    // A setting of 0 or less still leaves room for one entry.
    const int64_t limit = std::max<int64_t>(GetParamInt(PRM_Browser_CopyMoveUndoLimit), 1);
    // Trimmed before the push, so the new entry counts: with a limit of 3 and 3 entries, one goes.
    while (!m_entries.empty() && int64_t(m_entries.size()) >= limit)
        m_entries.pop_back();
    m_entries.push_front(Entry{NextUndoStamp(), menuTextId, action, owner});
}

std::string ProgramUndoList::GetUndoText() const
{
    return Resources::GetString(m_entries.empty() ? programundolist::kCantUndo : m_entries.front().menuTextId);
}

bool ProgramUndoList::Undo()
{
    if (m_entries.empty())
        return false;
    // Dropped before it runs: an action that fails is not offered again.
    Entry entry = std::move(m_entries.front());
    m_entries.pop_front();
    entry.action->Undo();
    return true;
}

void ProgramUndoList::DropOwnedBy(const void* owner)
{
    std::erase_if(m_entries, [owner](const Entry& entry) { return entry.owner == owner; });
}

namespace programundolist {
bool ProgramIsNewer(const MoveUndoList& moves)
{
    // An empty list answers 0 and stamps start at 1, so a tie means both are empty and the
    // window's list then answers.
    return ProgramUndoList::Get().GetNewestStamp() > moves.GetNewestStamp();
}
} // namespace programundolist

bool CanUndoNewest(const MoveUndoList& moves) { return moves.CanUndo() || ProgramUndoList::Get().CanUndo(); }

bool UndoNewest(MoveUndoList& moves)
{
    if (programundolist::ProgramIsNewer(moves))
        return ProgramUndoList::Get().Undo();
    return moves.Undo();
}

void GetNewestUndoTexts(const MoveUndoList& moves, std::string& menuText, std::string& helpText)
{
    moves.GetUndoTexts(menuText, helpText);
    if (programundolist::ProgramIsNewer(moves))
        menuText = ProgramUndoList::Get().GetUndoText();
}
