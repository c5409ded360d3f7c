// What one message list window shows of a folder: a collapsed thread takes one line,
// an expanded thread one line per shown row, rows the view hides take none. The
// state keeps a flag byte per row, the row each line starts at, the line of each
// row and the counts, and keeps the lines right while threads are expanded,
// collapsed and rows revealed one by one, and across a re-sort or a merge.
//
// The row flags are filled afresh (SetRowFlags) before every Rebuild. Bits 4-5 of
// the flag byte at index k are not row bits: they hold the kind of display line k.
// The state belongs to the UI thread of its window.
#pragma once

#include "base/BitSet.h"
#include "base/RowMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The list's answers about single rows that the display state needs.
class DisplayRowSource {
public:
    virtual ~DisplayRowSource() = default;
    // The row is unread and not ignored; hasBody: its body is stored.
    virtual void GetDisplayRowState(int32_t row, bool& unread, bool& hasBody) = 0;
};

// A position of the list window: a row, and how many rows it stands for (more than
// one for a collapsed thread).
struct ThreadListPosition {
    int32_t row = -1;
    int32_t rowCount = 1;
};

class ThreadDisplayState {
public:
    enum RowFlag : uint8_t {
        ThreadStart = 0x01,
        ThreadEnd = 0x02,
        Shown = 0x04,
        Unread = 0x08,
        Expanded = 0x40,
        WholeThread = 0x80,
    };
    enum LineKind : int { KindSingle = 0, KindCollapsed = 1, KindFirstExpanded = 2, KindMoreExpanded = 3 };

    void Clear();
    // Grows the arrays when needed (their content is then lost) and sets the row count.
    void Resize(uint32_t rowCount);
    void SetRowFlags(uint32_t row, bool threadStart, bool threadEnd, bool unread, bool expanded, bool shown,
                     bool wholeThread);
    // The lines from the row flags.
    void Rebuild();

    uint32_t GetLineCount() const { return m_lineCount; }
    uint32_t GetRowCount() const { return m_rowCount; }
    uint32_t GetShownCount() const { return m_shownCount; }
    uint32_t GetUnreadShownCount() const { return m_unreadShownCount; }
    uint8_t GetRowFlags(uint32_t row) const { return row < m_rowCount ? uint8_t(m_flags[row] & ~kKindBits) : 0; }
    // The first row of a line; -1 out of range.
    int32_t RowOfLine(uint32_t line) const { return line < m_lineCount ? int32_t(m_lineToRow[line]) : -1; }

    // The line that shows the row (or its collapsed thread; for a hidden row the line
    // before which it would come) and whether the row is shown; line 0 and false out
    // of range.
    bool LineOfRow(int32_t row, uint32_t& line) const;
    bool IsRowShown(int32_t row) const;
    int LineKind(uint32_t line) const;
    // From the line's row (with allRows from its thread's start) up to the thread's
    // end: all rows, or only the shown ones; 0 out of range.
    uint32_t CountThreadRows(uint32_t line, bool allRows) const;

    // Opens a collapsed line into one line per row (every row of the thread with
    // allRows, which become shown); returns the rows.
    uint32_t Expand(uint32_t line, bool allRows);
    // Closes the expanded thread holding the line into one line; returns the rows it
    // had shown.
    uint32_t Collapse(uint32_t line, uint32_t& firstLine);
    // Makes a hidden row shown; expand asks to open its thread's line. Returns
    // whether lines were added or changed their kind.
    bool RevealRow(DisplayRowSource* list, int32_t row, bool expand, uint32_t& lineOut, uint32_t& lineCountOut,
                   uint32_t& firstChangedLine, uint32_t& linesAdded);
    // On newly built row flags after rows moved: carries the threads' expanded state
    // (unless keepStates) and the shown rows (keepShown) over from the old state
    // through the position map, rebuilds, and maps old lines to new ones (-1 for a
    // line none of whose rows is shown now).
    void MergeFrom(bool keepShown, bool keepStates, std::vector<int32_t>& lineMap, const RowMap& positions,
                   const ThreadDisplayState& old);
    // The rows shown by the lines of the set: every shown row of a collapsed line with
    // allRows, else each line's first shown row.
    BitSet RowsOfLines(const BitSet& lines, bool allRows) const;
    bool FindNextUnread(DisplayRowSource& list, int32_t row, bool skipCurrent, bool skipThread, bool stayInThread,
                        bool needBody, uint32_t& lineOut, int32_t& rowOut) const;
    // The nearest shown row before the row, or -1; after it, or INT32_MAX.
    int32_t PrevShownRow(int32_t row) const;
    int32_t NextShownRow(int32_t row) const;
    bool IsThreadEndLine(uint32_t line) const;
    bool IsLastShownInThread(int32_t row) const;
    bool SameLine(const ThreadListPosition& a, const ThreadListPosition& b) const;

    // A row's read state changed: its unread bit and the unread count follow.
    void SetRowUnread(int32_t row, bool unread);
    // Opens (or closes) every thread at once; lineMap gets the old-to-new lines, the
    // lines that a close folds into their thread's line mapping to -1. One pass over
    // the rows, however many threads there are.
    void SetAllExpanded(bool expanded, RowMap& lineMap);

    // The first row of the row's thread and its last row.
    uint32_t ThreadStartOf(uint32_t row) const;
    uint32_t ThreadEndOf(uint32_t row) const;

private:
    static constexpr uint8_t kKindBits = 0x30;

    bool IsStart(uint32_t row) const { return row == 0 || (m_flags[row] & ThreadStart); }
    bool IsEnd(uint32_t row) const { return row + 1 >= m_rowCount || (m_flags[row] & ThreadEnd); }
    bool IsShown(uint32_t row) const { return (m_flags[row] & Shown) != 0; }
    void SetKind(uint32_t line, int kind) { m_flags[line] = uint8_t((m_flags[line] & ~kKindBits) | (kind << 4)); }
    // Makes a hidden row shown and counts it.
    void ShowRow(uint32_t row);
    // Moves the line entries and kinds from line `at` on by delta (positive: down).
    void ShiftLines(uint32_t at, int32_t delta);
    // Adds delta to the line of every row from `from` on.
    void ShiftRowLines(uint32_t from, int32_t delta);

    std::vector<uint32_t> m_lineToRow;
    std::vector<uint32_t> m_rowToLine;
    std::vector<uint8_t> m_flags;
    uint32_t m_lineCount = 0;
    uint32_t m_rowCount = 0;
    uint32_t m_unreadShownCount = 0;
    uint32_t m_shownCount = 0;
};

// Walks the shown rows of one line: every shown row of a collapsed thread line, the
// line's one row otherwise.
class ThreadLineIterator {
public:
    ThreadLineIterator(const ThreadDisplayState& state, uint32_t line);

    bool IsValid() const { return m_valid; }
    int32_t GetRow() const { return m_row; }
    uint32_t GetLine() const { return m_line; }
    void Next();
    bool IsCollapsed() const { return m_kind == ThreadDisplayState::KindCollapsed; }
    bool IsExpanded() const { return m_kind >= ThreadDisplayState::KindFirstExpanded; }
    uint32_t ThreadRowCount() const;
    uint32_t ShownRowCount() const { return IsCollapsed() ? m_shownRows : 1; }

private:
    const ThreadDisplayState& m_state;
    bool m_valid = false;
    uint32_t m_line;
    int32_t m_row = -1;
    int m_kind = 0;
    uint32_t m_shownRows = 0;
};

// The size column's text of a row's size in lines: "%lu" without unit; with unit
// rounded to two or three digits with " k ", " M " or " G " behind them (below
// 10,000 the number as is). The buffer must hold 16 characters.
void FormatSizeText(char* buffer, uint32_t value, bool withUnit);
