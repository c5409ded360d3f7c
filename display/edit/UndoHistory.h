// The undo and redo store of the text editor. The editor reports each change as a
// record; consecutive small edits of the same kind merge into one record so one undo
// takes back a typed word rather than a letter. Applying a record is the editor's: the
// history hands it over and turns the text the application removed into the opposite
// record on the other stack.
#pragma once

#include "base/Ptr.h"
#include "display/text/TextBuf.h"

#include <cstdint>
#include <string>
#include <vector>

struct UndoRecord {
    static constexpr int kNoEdit = 7;

    int kind = kNoEdit;        // the editor's edit kind, 0 to 6
    TextPos selectionA = 0;    // the selection ends before the edit, restored on undo
    TextPos selectionB = 0;
    TextPos at = 0;            // where the edit is anchored
    Ptr<TextBuf> text;         // the text the edit removed; null when none
    TextPos back = 0;          // the edit's second position
    int32_t count = 0;         // the number of characters the edit inserted
};

// The length of a record's text, 0 when there is none.
int32_t UndoTextLength(const Ptr<TextBuf>& text);

// What the history needs of the editor.
class UndoEditor {
public:
    virtual ~UndoEditor() = default;
    // Carries the record out on the text, restores the selection, and hands back the
    // text its application removed (null when none).
    virtual void ApplyEdit(const UndoRecord& record, Ptr<TextBuf>& removed) = 0;
};

class UndoHistory {
public:
    UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    void Record(int kind, TextPos selectionA, TextPos selectionB, TextPos at, Ptr<TextBuf> text, TextPos back,
                int32_t count);
    // False when there is nothing to undo / redo; true after one step.
    bool Undo(UndoEditor& editor);
    bool Redo(UndoEditor& editor);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // The kinds of the newest undo and redo records; 7 for an empty stack.
    void GetKinds(int& undoKind, int& redoKind) const;

    // The stacks, newest first (for the editor's menus and for tests).
    size_t UndoCount() const { return m_undo.size(); }
    size_t RedoCount() const { return m_redo.size(); }
    const UndoRecord& UndoTop();
    const UndoRecord& RedoTop() const { return m_redo.back(); }

private:
    void FlushPending();
    static UndoRecord Opposite(const UndoRecord& r, const Ptr<TextBuf>& removed);

    // Stacks kept with the newest record at the back.
    std::vector<UndoRecord> m_undo;
    std::vector<UndoRecord> m_redo;
    int m_lastKind = UndoRecord::kNoEdit;
    // Merged text not yet moved into the top undo record's buffer: bytes put in front
    // (kept reversed, so each merge is an append) and bytes put behind. A long run of
    // typing or deleting thus costs constant time per edit; the buffer is brought up
    // to date before anyone reads the record.
    std::string m_pendingFront;
    std::string m_pendingBack;
    bool m_topTextOwned = false;  // the top record's text is the history's own copy
};
