/*
 * Keeps undo and redo stacks of edit records and moves one record across per step. A new edit
 * clears the redo stack, then either merges into the newest undo record or is pushed as its own.
 * Merged text waits in pending byte strings that belong to that top record, so they are flushed
 * before it is read, popped or covered by another. Undo and redo hand a record to the editor, then
 * build its inverse from the text removed.
 */
#include "display/edit/UndoHistory.h"

#include <algorithm>

int32_t UndoTextLength(const Ptr<TextBuf>& text)
{
    return text ? text->GetLength() : 0;
}

namespace undohistory {

std::string TextBytes(const Ptr<TextBuf>& text)
{
    return text ? text->Text() : std::string();
}

TextBuf* EmptyPiece()
{
    auto* piece = new TextBuf;
    piece->Clear();
    return piece;
}

} // namespace undohistory

void UndoHistory::FlushPending()
{
    // Bytes are pending only while an undo record exists to take them, so back() is valid past
    // this test.
    if (m_pendingFront.empty() && m_pendingBack.empty())
        return;
    UndoRecord& top = m_undo.back();
    // The record's text may be shared with the editor that reported it: the merged text
    // goes into a copy the history owns.
    if (!m_topTextOwned) {
        TextBuf* own = undohistory::EmptyPiece();
        if (top.text)
            own->InsertBuf(0, *top.text);
        top.text.Reset(own);
        m_topTextOwned = true;
    }
    if (!m_pendingBack.empty())
        top.text->Append(m_pendingBack.data(), static_cast<int32_t>(m_pendingBack.size()));
    // Deleting c, b, a from "abc" leaves "c" in the record and "ba" pending; reversed to "ab" and
    // put in front, it restores "abc".
    if (!m_pendingFront.empty()) {
        std::reverse(m_pendingFront.begin(), m_pendingFront.end());
        top.text->InsertText(0, m_pendingFront.data(), static_cast<int32_t>(m_pendingFront.size()));
    }
    top.text->SetModified(false);
    m_pendingFront.clear();
    m_pendingBack.clear();
}

const UndoRecord& UndoHistory::UndoTop()
{
    FlushPending();
    return m_undo.back();
}

void UndoHistory::Record(int kind, TextPos selA, TextPos selB, TextPos at, Ptr<TextBuf> text, TextPos back,
                         int32_t count)
{
    m_redo.clear();
    const int32_t textLength = UndoTextLength(text);
    // An edit over a selection never merges, nor does the first one after an undo or redo, which
    // reset the last kind.
    if (kind == m_lastKind && selA == selB && !m_undo.empty()) {
        UndoRecord& top = m_undo.back();
        const bool bothTexts = text && top.text;
        if (kind == 1 && bothTexts && at == top.at) {
            m_pendingBack += undohistory::TextBytes(text);
            return;
        }
        if (kind == 2 && bothTexts && at == top.at - textLength) {
            std::string bytes = undohistory::TextBytes(text);
            m_pendingFront.append(bytes.rbegin(), bytes.rend());
            top.at -= textLength;
            top.back = top.at;
            return;
        }
        // The run must continue where it ended: after an edit at 5 with count 1, the next has to
        // be at 6, making the count 2.
        if (kind == 6 && at == top.at + top.count) {
            top.count += count;
            if (text) {
                m_pendingBack += undohistory::TextBytes(text);
            }
            return;
        }
    }
    if (!m_undo.empty())
        FlushPending();
    m_lastKind = kind;
    UndoRecord r;
    r.kind = kind;
    r.selectionA = selA;
    r.selectionB = selB;
    // Both positions are stored as they stand after the edit: the later one shifts by what was
    // inserted or removed before it.
    r.at = at > back ? TextPos(at + count) : at;
    r.back = (back > at && text) ? TextPos(back - textLength) : back;
    r.text = text;
    r.count = count;
    m_undo.push_back(std::move(r));
    m_topTextOwned = false;
}

UndoRecord UndoHistory::Opposite(const UndoRecord& r, const Ptr<TextBuf>& removed)
{
    UndoRecord o;
    o.kind = r.kind;
    o.selectionA = r.selectionA;
    o.selectionB = r.selectionB;
    const int32_t rLength = UndoTextLength(r.text);
    o.at = r.back > r.at ? TextPos(r.back + rLength) : r.back;
    o.text = removed;
    o.back = (r.at > r.back && removed) ? TextPos(r.at - UndoTextLength(removed)) : r.at;
    o.count = r.kind == 3 ? r.count : rLength;
    return o;
}

bool UndoHistory::Undo(UndoEditor& editor)
{
    if (m_undo.empty())
        return false;
    FlushPending();
    m_lastKind = UndoRecord::kNoEdit;
    Ptr<TextBuf> removed;
    editor.ApplyEdit(m_undo.back(), removed);
    UndoRecord opposite = Opposite(m_undo.back(), removed);
    m_undo.pop_back();
    m_redo.push_back(std::move(opposite));
    // The record now on top may share its text, so the next merge has to copy it first.
    m_topTextOwned = false;
    return true;
}

bool UndoHistory::Redo(UndoEditor& editor)
{
    if (m_redo.empty())
        return false;
    FlushPending();
    m_lastKind = UndoRecord::kNoEdit;
    const UndoRecord& r = m_redo.back();
    Ptr<TextBuf> removed;
    if (r.kind == 3) {
        editor.ApplyEdit(r, removed);
    } else {
        UndoRecord applied = r;
        // Redo puts a caret behind the reinserted text instead of the saved selection: 3
        // characters back at 5 give 8.
        TextPos p = r.at + UndoTextLength(r.text);
        if (r.at > r.back)
            p -= r.count;
        applied.selectionA = p;
        applied.selectionB = p;
        editor.ApplyEdit(applied, removed);
    }
    UndoRecord opposite = Opposite(r, removed);
    m_redo.pop_back();
    m_undo.push_back(std::move(opposite));
    m_topTextOwned = false;
    return true;
}

void UndoHistory::GetKinds(int& undoKind, int& redoKind) const
{
    undoKind = m_undo.empty() ? UndoRecord::kNoEdit : m_undo.back().kind;
    redoKind = m_redo.empty() ? UndoRecord::kNoEdit : m_redo.back().kind;
}
