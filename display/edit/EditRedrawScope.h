// The repaint bracket of the editor's operations (the control's own files only).
#pragma once

#include "display/edit/BigEdit.h"

// Repaints only what an operation changed: opened before it, finished after it. It
// compares the rows on screen before and after, row by row, and the selection.
class EditRedrawScope {
public:
    explicit EditRedrawScope(BigEdit& edit);
    ~EditRedrawScope();

private:
    BigEdit& m_edit;
    DisplayRowList m_oldRows;
    bool m_changed;
    int32_t m_oldTopRow;
    int m_oldVisible;
    int m_oldHScroll;
    RowPoint m_oldCaret;
    RowPoint m_oldAnchor;
    TextPos m_oldCaretPos;
};
