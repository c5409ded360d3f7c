/*
 * Keeps a history of copies, moves and deletions, newest first, and undoes them one at a time.
 * Push records the rows in the target folder, with flags if given, and Undo takes the newest entry
 * off and hands it to UndoEntry. That reverses it through the operations installed with
 * SetMoveUndoOperations: a copy by deleting the target's rows, the other kinds by moving them back
 * to the source folder.
 */
#include "articles/views/MoveUndoList.h"

#include "articles/ArticleList.h"
#include "articles/data/RowSets.h"
#include "articles/views/ProgramUndoList.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/lists/ListSet.h"

namespace moveundolist {
MoveUndoOperations* g_operations = nullptr;

constexpr uint32_t kHelpText = 10977;

uint32_t MenuTextOf(int kind)
{
    switch (kind) {
    case MUK_Copy:
        return 10968;
    case MUK_Move:
        return 10967;
    case MUK_Delete:
        return 10966;
    default:
        return 10965;
    }
}

bool FolderExists(FolderId folder)
{
    FolderMgrX* folders = GetFolderMgr();
    return folders && folders->FolderExists(folder);
}
} // namespace moveundolist

MoveUndoOperations* SetMoveUndoOperations(MoveUndoOperations* operations)
{
    MoveUndoOperations* old = moveundolist::g_operations;
    moveundolist::g_operations = operations;
    return old;
}

// Get reads these sets back in the same pairing: the First set of markMap returns as value 1 and
// the Second as value 2, so a change here must be matched there.
MoveUndoFlags::MoveUndoFlags(const DocKey& targetKey, const FolderRowSets& flags)
    : unread(new ListSet(targetKey, flags.unread.Bits())), keep(new ListSet(targetKey, flags.keep.Bits())),
      watched(new ListSet(targetKey, flags.markMap.First().Bits())),
      ignored(new ListSet(targetKey, flags.markMap.Second().Bits())),
      retrievalFirst(new ListSet(targetKey, flags.retrievalMarks.First().Bits())),
      retrievalSecond(new ListSet(targetKey, flags.retrievalMarks.Second().Bits()))
{
}

FolderRowSets MoveUndoFlags::Get() const
{
    FolderRowSets flags;
    flags.unread.Apply(unread->GetRows(), true);
    flags.keep.Apply(keep->GetRows(), true);
    flags.markMap.SetMany(watched->GetRows(), 1);
    flags.markMap.SetMany(ignored->GetRows(), 2);
    flags.retrievalMarks.First().Apply(retrievalFirst->GetRows(), true);
    flags.retrievalMarks.Second().Apply(retrievalSecond->GetRows(), true);
    return flags;
}

MoveUndoList::MoveUndoList() = default;
MoveUndoList::~MoveUndoList() = default;

void MoveUndoList::Push(int kind, const DocKey& sourceKey, const DocKey& targetKey, const BitSet& rows,
                        const Ptr<IUndoableAction>& action, const FolderRowSets* flags)
{
    if (kind == MUK_None)
        return;
    int32_t limit = GetParamInt(PRM_Browser_CopyMoveUndoLimit);
    // Makes room before the new entry goes in: with a limit of 3 and 3 entries, the oldest goes
    // and the push brings the count back to 3. A limit of 0 or less clears the list, yet the new
    // entry is still kept.
    while (!m_entries.empty() && int64_t(m_entries.size()) >= limit)
        m_entries.pop_back();
    MoveUndoEntry entry;
    entry.kind = kind;
    entry.sourceKey = sourceKey;
    entry.targetRows = Ptr<ListSet>(new ListSet(targetKey, rows));
    entry.action = action;
    if (flags)
        entry.flags = std::make_shared<const MoveUndoFlags>(targetKey, *flags);
    entry.stamp = NextUndoStamp();
    m_entries.push_front(std::move(entry));
}

bool MoveUndoList::Undo()
{
    if (m_entries.empty())
        return false;
    // The entry leaves the list before it is undone, so it is used up even when UndoEntry returns
    // early; true means an entry was taken, not that messages moved.
    MoveUndoEntry entry = std::move(m_entries.front());
    m_entries.pop_front();
    UndoEntry(entry);
    return true;
}

void MoveUndoList::UndoEntry(const MoveUndoEntry& entry)
{
    // Both folders must still exist, or nothing of the entry is undone, its action included.
    if (!moveundolist::FolderExists(entry.sourceKey[2]))
        return;
    const DocKey targetKey = entry.targetRows->GetDocKey();
    if (!moveundolist::FolderExists(targetKey[2]))
        return;
    ArticleListView view(targetKey, true, false);
    ArticleList* list = view.GetArticleList();
    MoveUndoOperations* operations = moveundolist::g_operations;
    if (list && view.HasOpened() && operations) {
        const BitSet rows = entry.targetRows->GetRows();
        if (entry.kind == MUK_Copy)
            operations->DeleteMessages(*list, rows);
        else {
            // Null tells the operation that no flags were recorded, which differs from a record
            // with no row set.
            const FolderRowSets flags = entry.flags ? entry.flags->Get() : FolderRowSets();
            operations->MoveMessagesBack(*list, rows, entry.sourceKey, entry.flags ? &flags : nullptr);
        }
    }
    // Runs after the messages are handled, and also when the target list did not open.
    if (entry.action)
        entry.action->Undo();
}

void MoveUndoList::GetUndoTexts(std::string& menuText, std::string& helpText) const
{
    menuText = Resources::GetString(moveundolist::MenuTextOf(GetUndoKind()));
    helpText = Resources::GetString(moveundolist::kHelpText);
}
