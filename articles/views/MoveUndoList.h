// The copies, moves and deletions into the Trash that a browse window started, which
// the user can take back, newest first. Only undo is offered: nothing is ever redone.
//
// An entry remembers the folder the messages came from and the rows the operation
// made in the destination folder; those rows are held by a ListSet attached to the
// destination's list, so they keep their numbers through later renumbering and rows
// removed meanwhile drop out. The number of entries is capped by [Browser]
// CopyMoveUndoLimit: the oldest goes first.
#pragma once

#include "articles/views/UndoableAction.h"
#include "base/BitSet.h"
#include "base/Ptr.h"
#include "store/Document.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class ArticleList;
class ListSet;
struct FolderRowSets;

// What an entry undoes: a copy (its copies deleted), a move, or a deletion into the
// Trash (both moved back). 0 means nothing to undo and is never stored.
enum MoveUndoKind : int {
    MUK_None = 0,
    MUK_Copy = 1,
    MUK_Move = 2,
    MUK_Delete = 3,
};

// How an undo takes rows back: the delete and move operations of the lists register
// them. Without them the entries are dropped unchanged.
class MoveUndoOperations {
public:
    virtual ~MoveUndoOperations() = default;
    // Deletes the rows with every option off: no question, not into the Trash.
    virtual void DeleteMessages(ArticleList& list, const BitSet& rows) = 0;
    // Moves the rows to the folder of the key as the move back of an undo, which
    // records no entry of its own; flags (keyed by the list's rows, may be null) are
    // the flags the rows get back there.
    virtual void MoveMessagesBack(ArticleList& list, const BitSet& rows, const DocKey& source,
                                  const FolderRowSets* flags) = 0;
};
// Registers (not owned) and returns the previous one.
MoveUndoOperations* SetMoveUndoOperations(MoveUndoOperations* operations);

// The flags the rows had in their folder before a move or a delete into the Trash
// (which may mark them read), each held like the entry's rows so that it follows
// them in the destination folder.
struct MoveUndoFlags {
    Ptr<ListSet> unread, keep, watched, ignored, retrievalFirst, retrievalSecond;

    // Keyed by rows of the destination folder.
    MoveUndoFlags(const DocKey& targetKey, const FolderRowSets& flags);
    // The flags as they stand now, keyed by the destination's rows.
    FolderRowSets Get() const;
};

struct MoveUndoEntry {
    int kind = MUK_None;
    DocKey sourceKey;
    Ptr<ListSet> targetRows;
    std::shared_ptr<const MoveUndoFlags> flags;  // null for a copy
    Ptr<IUndoableAction> action;  // may be null
    uint64_t stamp = 0;           // NextUndoStamp: which of the undo lists' entries is newer
};

class MoveUndoList {
public:
    MoveUndoList();
    ~MoveUndoList();
    MoveUndoList(const MoveUndoList&) = delete;
    MoveUndoList& operator=(const MoveUndoList&) = delete;

    // Records a finished operation: rows of the destination folder targetKey, and
    // further changes made with it (action, may be null). flags, keyed by the rows of
    // targetKey (may be null): what the rows had before, given back by the undo of a
    // move or a delete. Kind 0 records nothing.
    void Push(int kind, const DocKey& sourceKey, const DocKey& targetKey, const BitSet& rows,
              const Ptr<IUndoableAction>& action, const FolderRowSets* flags = nullptr);
    bool CanUndo() const { return !m_entries.empty(); }
    // Undoes the newest entry and drops it, whatever came of it; false when there is
    // none. An entry whose source or destination folder is gone changes nothing.
    bool Undo();
    bool CanRedo() const { return false; }
    bool Redo() { return false; }
    // The newest entry's stamp, 0 when there is none.
    uint64_t GetNewestStamp() const { return m_entries.empty() ? 0 : m_entries.front().stamp; }
    // The kind of the newest entry, 0 when there is none.
    int GetUndoKind() const { return m_entries.empty() ? MUK_None : m_entries.front().kind; }
    // The Undo menu item's text for the newest entry, and the text that goes with it.
    void GetUndoTexts(std::string& menuText, std::string& helpText) const;
    size_t GetCount() const { return m_entries.size(); }

private:
    void UndoEntry(const MoveUndoEntry& entry);

    std::deque<MoveUndoEntry> m_entries;  // newest first
};
