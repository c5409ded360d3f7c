/*
 * Maps the rows of a threaded message list to the lines a window shows, and back, while threads
 * open, close and gain shown rows. Resize, SetRowFlags for the rows and then Rebuild (or
 * MergeFrom, which calls it) must come first; after that Expand, Collapse and RevealRow patch the
 * lines in place through ShiftLines and ShiftRowLines. Each line stands for at least one shown
 * row, so there are never more lines than rows and the arrays need no growth when lines are added.
 * ThreadLineIterator reads the result; FormatSizeText is an independent text helper.
 */
#include "articles/views/ThreadDisplayState.h"

#include "settings/Params.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

void ThreadDisplayState::Clear()
{
    m_lineToRow.clear();
    m_rowToLine.clear();
    m_flags.clear();
    m_lineCount = m_rowCount = m_unreadShownCount = m_shownCount = 0;
}

void ThreadDisplayState::Resize(uint32_t rowCount)
{
    // Compared with the allocated length, not the last row count: a list that fits keeps the
    // arrays and their old flags, so the flags must be set again before Rebuild.
    if (rowCount > m_flags.size()) {
        m_lineToRow.assign(rowCount, 0);
        m_rowToLine.assign(rowCount, 0);
        m_flags.assign(rowCount, 0);
    }
    m_rowCount = rowCount;
    m_lineCount = 0;
}

void ThreadDisplayState::SetRowFlags(uint32_t row, bool threadStart, bool threadEnd, bool unread, bool expanded,
                                     bool shown, bool wholeThread)
{
    if (row >= m_rowCount)
        return;
    // Overwrites the whole byte, including the kind of the display line with this index, so line
    // kinds mean nothing until Rebuild has run.
    m_flags[row] = uint8_t((threadStart ? ThreadStart : 0) | (threadEnd ? ThreadEnd : 0) | (unread ? Unread : 0) |
                           (expanded ? Expanded : 0) | (shown ? Shown : 0) | (wholeThread ? WholeThread : 0));
}

void ThreadDisplayState::Rebuild()
{
    m_lineCount = m_unreadShownCount = m_shownCount = 0;
    if (m_rowCount == 0)
        return;
    // Thread starts and ends agree with each other, so every walk along a thread
    // stops where Rebuild ended it.
    for (uint32_t i = 0; i < m_rowCount; ++i) {
        m_flags[i] &= uint8_t(~kKindBits);
        // A start closes the thread before it and an end opens the one after it: if only row 3 is
        // marked as a start, row 2 becomes an end.
        if (i + 1 < m_rowCount && (m_flags[i + 1] & ThreadStart))
            m_flags[i] |= ThreadEnd;
        if (i > 0 && (m_flags[i - 1] & ThreadEnd))
            m_flags[i] |= ThreadStart;
    }
    // The outermost rows bound a thread whatever flags they came with.
    m_flags[0] |= ThreadStart;
    m_flags[m_rowCount - 1] |= ThreadEnd;

    uint32_t start = 0, threadShown = 0;
    bool expanded = false, whole = false;
    for (uint32_t i = 0; i < m_rowCount; ++i) {
        // Final for the rows of a collapsed or hidden thread, since the line count moves only at a
        // thread's end; an expanded thread sets its rows again below.
        m_rowToLine[i] = m_lineCount;
        uint8_t f = m_flags[i];
        if (f & ThreadStart) {
            start = i;
            threadShown = 0;
            expanded = false;
            whole = (f & WholeThread) != 0;
        } else if (f & WholeThread) {
            // The flag on any one row counts for the whole thread.
            whole = true;
        }
        if (f & Shown) {
            ++threadShown;
            if (f & Unread)
                ++m_unreadShownCount;
            // Expanded on a hidden row is ignored; a single shown row carrying it opens the
            // thread.
            if (f & Expanded)
                expanded = true;
        }
        if (!(f & ThreadEnd))
            continue;
        if (whole) {
            // The rows become shown in the flags themselves, not just in this layout. Only the
            // hidden ones add to the unread count, as the shown ones were counted above.
            for (uint32_t j = start; j <= i; ++j)
                if (!IsShown(j)) {
                    m_flags[j] |= Shown;
                    if (m_flags[j] & Unread)
                        ++m_unreadShownCount;
                }
            threadShown = i - start + 1;
        }
        m_shownCount += threadShown;
        if (expanded) {
            uint32_t first = m_lineCount;
            for (uint32_t j = start; j <= i; ++j) {
                m_rowToLine[j] = m_lineCount;
                if (IsShown(j)) {
                    m_lineToRow[m_lineCount] = j;
                    SetKind(m_lineCount, threadShown == 1 ? KindSingle
                                         : m_lineCount == first ? KindFirstExpanded
                                                                : KindMoreExpanded);
                    ++m_lineCount;
                }
            }
        } else if (threadShown > 0) {
            // The line points at the thread's start even when that row is hidden;
            // ThreadLineIterator moves on to the first shown one.
            m_lineToRow[m_lineCount] = start;
            SetKind(m_lineCount, threadShown == 1 ? KindSingle : KindCollapsed);
            ++m_lineCount;
        }
    }
}

bool ThreadDisplayState::LineOfRow(int32_t row, uint32_t& line) const
{
    if (row < 0 || uint32_t(row) >= m_rowCount) {
        line = 0;
        return false;
    }
    line = m_rowToLine[uint32_t(row)];
    return IsShown(uint32_t(row));
}

bool ThreadDisplayState::IsRowShown(int32_t row) const
{
    return row >= 0 && uint32_t(row) < m_rowCount && IsShown(uint32_t(row));
}

int ThreadDisplayState::LineKind(uint32_t line) const
{
    // Out of range gives 0, the same value as KindSingle, so Expand and Collapse check the line
    // number first.
    return line < m_lineCount ? (m_flags[line] & kKindBits) >> 4 : 0;
}

uint32_t ThreadDisplayState::ThreadStartOf(uint32_t row) const
{
    while (row > 0 && !IsStart(row))
        --row;
    return row;
}

uint32_t ThreadDisplayState::ThreadEndOf(uint32_t row) const
{
    // Needs no bound of its own: IsEnd is also true for the last row.
    while (!IsEnd(row))
        ++row;
    return row;
}

uint32_t ThreadDisplayState::CountThreadRows(uint32_t line, bool allRows) const
{
    if (line >= m_lineCount || m_lineToRow[line] >= m_rowCount)
        return 0;
    uint32_t row = m_lineToRow[line];
    if (allRows)
        row = ThreadStartOf(row);
    // A collapsed line holds its thread's start, so the whole thread is counted. A line inside an
    // expanded thread counts only from its own row on, which is why Collapse goes to the first
    // line before it asks.
    uint32_t end = ThreadEndOf(row);
    if (allRows)
        return end - row + 1;
    uint32_t n = 0;
    for (uint32_t r = row; r <= end; ++r)
        n += IsShown(r) ? 1 : 0;
    return n;
}

void ThreadDisplayState::ShowRow(uint32_t row)
{
    // A row already shown leaves here, so that it is not counted twice.
    if (IsShown(row))
        return;
    m_flags[row] |= Shown;
    ++m_shownCount;
    if (m_flags[row] & Unread)
        ++m_unreadShownCount;
}

void ThreadDisplayState::ShiftLines(uint32_t at, int32_t delta)
{
    if (delta == 0 || at >= m_lineCount)
        return;
    uint32_t n = m_lineCount - at;
    // The ranges overlap, hence memmove. With 6 lines, at 3 and delta 2, entries 3 to 5 land on 5
    // to 7. Callers change m_lineCount only afterwards, because the old count is needed here.
    std::memmove(&m_lineToRow[at + uint32_t(delta)], &m_lineToRow[at], n * sizeof(uint32_t));
    auto kindOf = [this](uint32_t line) { return (m_flags[line] & kKindBits) >> 4; };
    if (delta > 0) {
        // From the bottom when moving down and from the top when moving up, so that no kind is
        // overwritten before it is read.
        for (uint32_t i = m_lineCount; i-- > at;)
            SetKind(i + uint32_t(delta), kindOf(i));
    } else {
        for (uint32_t i = at; i < m_lineCount; ++i)
            SetKind(i + uint32_t(delta), kindOf(i));
        for (uint32_t i = m_lineCount + uint32_t(delta); i < m_lineCount; ++i)
            SetKind(i, 0);
    }
}

void ThreadDisplayState::ShiftRowLines(uint32_t from, int32_t delta)
{
    for (uint32_t r = from; r < m_rowCount; ++r)
        m_rowToLine[r] = uint32_t(int32_t(m_rowToLine[r]) + delta);
}

uint32_t ThreadDisplayState::Expand(uint32_t line, bool allRows)
{
    // An open line gives 0 and stays as it is.
    if (line >= m_lineCount || LineKind(line) >= KindFirstExpanded)
        return 0;
    uint32_t n = CountThreadRows(line, allRows);
    if (n <= 1)
        return n;
    uint32_t first = m_lineToRow[line];
    if (allRows)
        first = ThreadStartOf(first);
    uint32_t end = ThreadEndOf(first);
    ShiftLines(line + 1, int32_t(n - 1));
    uint32_t current = line;
    for (uint32_t r = first; r <= end; ++r) {
        // Set before the shown test, so a hidden row gets the line of the next shown row, or the
        // line after the thread when none follows.
        m_rowToLine[r] = current;
        if (allRows || IsShown(r)) {
            ShowRow(r);
            m_lineToRow[current] = r;
            SetKind(current, current == line ? KindFirstExpanded : KindMoreExpanded);
            ++current;
        }
    }
    ShiftRowLines(end + 1, int32_t(n - 1));
    m_lineCount += n - 1;
    return n;
}

uint32_t ThreadDisplayState::Collapse(uint32_t line, uint32_t& firstLine)
{
    firstLine = line;
    if (line >= m_lineCount)
        return 0;
    // Nothing to close, but the result still tells how many shown rows the line stands for.
    if (LineKind(line) < KindFirstExpanded)
        return LineKind(line) == KindCollapsed ? CountThreadRows(line, false) : 1;
    uint32_t i = line;
    // Any line of the thread may be passed; the first has a kind of its own, where the walk stops.
    while (i > 0 && LineKind(i) == KindMoreExpanded)
        --i;
    uint32_t n = CountThreadRows(i, false);
    uint32_t start = ThreadStartOf(m_lineToRow[i]);
    uint32_t end = ThreadEndOf(start);
    SetKind(i, KindCollapsed);
    m_lineToRow[i] = start;
    ShiftLines(i + n, -int32_t(n - 1));
    for (uint32_t r = start; r <= end; ++r)
        m_rowToLine[r] = i;
    ShiftRowLines(end + 1, -int32_t(n - 1));
    m_lineCount -= n - 1;
    firstLine = i;
    return n;
}

bool ThreadDisplayState::RevealRow(DisplayRowSource* list, int32_t signedRow, bool expand, uint32_t& lineOut,
                                   uint32_t& lineCountOut, uint32_t& firstChangedLine, uint32_t& linesAdded)
{
    // The count before any change; with linesAdded it gives the new one.
    lineCountOut = m_lineCount;
    firstChangedLine = 0;
    linesAdded = 0;
    if (signedRow < 0 || uint32_t(signedRow) >= m_rowCount) {
        lineOut = 0;
        return false;
    }
    uint32_t row = uint32_t(signedRow);
    auto expandLine = [&](uint32_t line) {
        uint32_t n = Expand(line, false);
        firstChangedLine = line + 1;
        linesAdded = n > 0 ? n - 1 : 0;
        lineOut = m_rowToLine[row];
        return true;
    };

    if (IsShown(row)) {
        uint32_t line = m_rowToLine[row];
        // The line already starts with its first shown row, so only a later row needs the thread
        // opened.
        if (expand && LineKind(line) == KindCollapsed && ThreadLineIterator(*this, line).GetRow() != signedRow)
            return expandLine(line);
        lineOut = line;
        return false;
    }

    // Shown before Expand can run, so that its count includes the row. The two searches below
    // leave the row itself out.
    ShowRow(row);
    uint32_t start = ThreadStartOf(row), end = ThreadEndOf(row);
    int64_t firstBefore = -1, lastAfter = -1;
    for (uint32_t r = start; r < row && firstBefore < 0; ++r)
        if (IsShown(r))
            firstBefore = r;
    for (uint32_t r = row + 1; r <= end; ++r)
        if (IsShown(r))
            lastAfter = r;
    bool shownBefore = firstBefore >= 0;

    bool needsLine = false;
    int newKind = KindSingle;
    bool joined = false;
    bool kindChanged = false;
    uint32_t threadLine = 0;
    if (!shownBefore && lastAfter < 0) {
        needsLine = true;
    } else {
        // The neighbour's line tells how the thread is displayed now. The revealed row's own entry
        // cannot: in an expanded thread it may name the next thread's line.
        threadLine = m_rowToLine[uint32_t(lastAfter >= 0 ? lastAfter : firstBefore)];
        int kind = LineKind(threadLine);
        if (kind == KindCollapsed) {
            joined = true;
            // Without a shown row before it the revealed row becomes the line's first, and there
            // is no need to open the thread for it.
            expand = expand && shownBefore;
        } else if (kind >= KindFirstExpanded) {
            needsLine = true;
            newKind = shownBefore ? KindMoreExpanded : KindFirstExpanded;
        } else {
            if (!shownBefore)
                threadLine = m_rowToLine[uint32_t(lastAfter)];
            // The thread had one shown row and now has two, so its single line turns into a
            // collapsed one that points at the thread's start.
            SetKind(threadLine, KindCollapsed);
            m_lineToRow[threadLine] = start;
            joined = kindChanged = true;
            if (!(expand && shownBefore)) {
                bool unread = false, hasBody = false;
                if (list)
                    list->GetDisplayRowState(signedRow, unread, hasBody);
                // The setting decides when the caller's wish does not: 0 opens the thread, 2 only
                // for an unread row, 3 only for an unread row with a stored body, and other values
                // leave it collapsed. Without a list the row counts as read.
                switch (GetParamInt(PRM_Browser_CollapseThreads)) {
                case 0: expand = true; break;
                case 2: expand = unread; break;
                case 3: expand = unread && hasBody; break;
                default: expand = false; break;
                }
            }
        }
    }

    if (needsLine) {
        // A hidden row already holds the line it would come before, which is where the new line
        // goes.
        uint32_t at = m_rowToLine[row];
        // Changed before the shift, which carries the kind down with the line.
        if (newKind == KindFirstExpanded)
            SetKind(at, KindMoreExpanded);  // the thread's old first line
        ShiftLines(at, 1);
        m_lineToRow[at] = row;
        SetKind(at, newKind);
        ++m_lineCount;
        if (newKind == KindSingle) {
            // A thread of one shown row: all its rows belong to the line.
            for (uint32_t r = start; r <= end; ++r)
                m_rowToLine[r] = at;
            ShiftRowLines(end + 1, 1);
        } else {
            // Hidden rows just before this one may hold the same line number and keep it, since
            // they now come before the new line. Everything after the row moves down by one.
            m_rowToLine[row] = at;
            ShiftRowLines(row + 1, 1);
        }
        firstChangedLine = at;
        linesAdded = 1;
        lineOut = at;
        return true;
    }
    if (joined) {
        for (uint32_t r = start; r <= end; ++r)
            m_rowToLine[r] = threadLine;
        if (expand)
            return expandLine(threadLine);
        firstChangedLine = threadLine;
    }
    lineOut = threadLine;
    // A row that joins an already collapsed line without opening it gives false, although
    // firstChangedLine names that line.
    return kindChanged;
}

void ThreadDisplayState::MergeFrom(bool keepShown, bool keepStates, std::vector<int32_t>& lineMap,
                                   const RowMap& positions, const ThreadDisplayState& old)
{
    // With keepStates and without keepShown nothing is carried over and the new flags stand.
    if (!keepStates || keepShown) {
        for (uint32_t oldRow = 0; oldRow < old.m_rowCount; ++oldRow) {
            if (!old.IsShown(oldRow))
                continue;
            int32_t newRow = positions.Get(int32_t(oldRow));
            if (newRow < 0 || uint32_t(newRow) >= m_rowCount)
                continue;
            uint8_t& flags = m_flags[uint32_t(newRow)];
            if (!keepStates) {
                // An old single line was neither open nor closed, so the new row keeps the flag it
                // was given. Where rows of an open and a closed thread meet in one thread, the
                // open one wins, because Rebuild needs only one shown row with Expanded.
                int kind = old.LineKind(old.m_rowToLine[oldRow]);
                if (kind == KindCollapsed)
                    flags &= uint8_t(~Expanded);
                else if (kind >= KindFirstExpanded)
                    flags |= Expanded;
            }
            if (keepShown)
                flags |= Shown;
        }
    }
    // Must follow the flag changes and precede the line map, which reads the new m_rowToLine.
    Rebuild();
    lineMap.assign(old.m_lineCount, -1);
    for (uint32_t line = 0; line < old.m_lineCount; ++line) {
        // The first row still shown decides: a collapsed line whose first message is gone follows
        // its next one.
        for (ThreadLineIterator it(old, line); it.IsValid(); it.Next()) {
            int32_t newRow = positions.Get(it.GetRow());
            if (IsRowShown(newRow)) {
                lineMap[line] = int32_t(m_rowToLine[uint32_t(newRow)]);
                break;
            }
        }
    }
}

void ThreadDisplayState::SetRowUnread(int32_t signedRow, bool unread)
{
    if (signedRow < 0 || uint32_t(signedRow) >= m_rowCount)
        return;
    uint8_t& flags = m_flags[uint32_t(signedRow)];
    if (bool(flags & Unread) == unread)
        return;
    flags = uint8_t(unread ? flags | Unread : flags & ~Unread);
    // Hidden rows are not in the count; ShowRow adds them when they appear.
    if (flags & Shown) {
        if (unread)
            ++m_unreadShownCount;
        else if (m_unreadShownCount > 0)
            --m_unreadShownCount;
    }
}

void ThreadDisplayState::SetAllExpanded(bool expanded, RowMap& lineMap)
{
    const uint32_t oldLines = m_lineCount;
    // Rebuild overwrites the lines and their kinds, so both are saved first. The rows keep their
    // numbers, so an old line's first row leads to its new line.
    std::vector<uint32_t> oldFirst(m_lineToRow.begin(), m_lineToRow.begin() + oldLines);
    std::vector<uint8_t> oldKind(oldLines);
    for (uint32_t line = 0; line < oldLines; ++line)
        oldKind[line] = uint8_t(LineKind(line));
    for (uint32_t row = 0; row < m_rowCount; ++row)
        m_flags[row] = uint8_t(expanded ? m_flags[row] | Expanded : m_flags[row] & ~Expanded);
    Rebuild();
    lineMap.Reset(int32_t(oldLines));
    for (uint32_t line = 0; line < oldLines; ++line) {
        // Left unset: only the first line of a formerly open thread maps to the closed one.
        if (!expanded && oldKind[line] == KindMoreExpanded)
            continue;
        lineMap.Set(int32_t(line), int32_t(m_rowToLine[oldFirst[line]]));
    }
}

BitSet ThreadDisplayState::RowsOfLines(const BitSet& lines, bool allRows) const
{
    BitSet rows;
    BitSetIterator next(lines);
    for (int line = next.Next(); line != BitSetIterator::End; line = next.Next()) {
        // A line out of range gives an invalid iterator and adds no rows.
        for (ThreadLineIterator it(*this, uint32_t(line)); it.IsValid(); it.Next()) {
            rows.Set(it.GetRow());
            if (!allRows)
                break;
        }
    }
    return rows;
}

bool ThreadDisplayState::FindNextUnread(DisplayRowSource& list, int32_t signedRow, bool skipCurrent, bool skipThread,
                                        bool stayInThread, bool needBody, uint32_t& lineOut, int32_t& rowOut) const
{
    if (signedRow < 0 || uint32_t(signedRow) >= m_rowCount)
        return false;
    uint32_t row = uint32_t(signedRow);
    if (skipCurrent) {
        if (stayInThread && IsEnd(row))
            return false;
        if (++row >= m_rowCount)
            return false;
    }
    if (skipThread) {
        // ThreadEndOf stops at the last row at the latest, so the sum is at most the row count and
        // the check below catches it.
        row = ThreadEndOf(row) + 1;
        if (row >= m_rowCount)
            return false;
    }
    // Runs to the end of the list without starting over. When nothing is found, the outputs keep
    // what the caller had in them.
    for (; row < m_rowCount; ++row) {
        if (IsShown(row)) {
            bool unread = false, hasBody = false;
            // The list is asked instead of the Unread flag because its answer also leaves out
            // ignored rows and tells whether the body is stored.
            list.GetDisplayRowState(int32_t(row), unread, hasBody);
            if (unread && (!needBody || hasBody)) {
                lineOut = m_rowToLine[row];
                rowOut = int32_t(row);
                return true;
            }
        }
        if (stayInThread && IsEnd(row))
            break;
    }
    return false;
}

int32_t ThreadDisplayState::PrevShownRow(int32_t row) const
{
    // A row past the end is cut to the row count, so a very large number finds the last shown row.
    int64_t r = std::min<int64_t>(row, m_rowCount);
    while (--r >= 0)
        if (IsShown(uint32_t(r)))
            return int32_t(r);
    return -1;
}

int32_t ThreadDisplayState::NextShownRow(int32_t row) const
{
    // The sum is made in 64 bits, so INT32_MAX does not overflow; a negative row finds the first
    // shown row.
    for (int64_t r = std::max<int64_t>(int64_t(row) + 1, 0); r < m_rowCount; ++r)
        if (IsShown(uint32_t(r)))
            return int32_t(r);
    return INT32_MAX;
}

bool ThreadDisplayState::IsThreadEndLine(uint32_t line) const
{
    if (line >= m_lineCount)
        return true;
    if (LineKind(line) == KindCollapsed)
        return false;
    uint32_t row = m_lineToRow[line];
    // Hidden rows matter here: when the thread's last row is hidden, the line of its last shown
    // row gives false, while IsLastShownInThread gives true for that row.
    return row >= m_rowCount || IsEnd(row);
}

bool ThreadDisplayState::IsLastShownInThread(int32_t signedRow) const
{
    if (m_lineCount == 0 || signedRow < 0 || uint32_t(signedRow) >= m_rowCount)
        return true;
    // The row itself may be hidden; only the rows after it are tested.
    for (uint32_t r = uint32_t(signedRow); !IsEnd(r);)
        if (IsShown(++r))
            return false;
    return true;
}

bool ThreadDisplayState::SameLine(const ThreadListPosition& a, const ThreadListPosition& b) const
{
    if (!IsRowShown(b.row))
        return false;
    if (a.rowCount > 1) {
        uint32_t lineA = 0, lineB = 0;
        LineOfRow(a.row, lineA);
        LineOfRow(b.row, lineB);
        return a.row >= 0 && uint32_t(a.row) < m_rowCount && lineA == lineB;
    }
    return a.row == b.row;
}

ThreadLineIterator::ThreadLineIterator(const ThreadDisplayState& state, uint32_t line) : m_state(state), m_line(line)
{
    if (line >= state.GetLineCount())
        return;
    m_kind = state.LineKind(line);
    uint32_t row = uint32_t(state.RowOfLine(line));
    // The line's row may be a hidden thread start. Example: rows 5 to 7 collapsed with row 5
    // hidden make the walk begin at row 6.
    while (row < state.GetRowCount() && !state.IsRowShown(int32_t(row)))
        ++row;
    if (row >= state.GetRowCount())
        return;
    m_row = int32_t(row);
    m_valid = true;
    if (IsCollapsed())
        m_shownRows = state.CountThreadRows(line, false);
}

void ThreadLineIterator::Next()
{
    if (!m_valid)
        return;
    // Invalid unless another shown row turns up; a line that is not collapsed ends after its one
    // row. GetRow then still gives the last row visited.
    m_valid = false;
    if (!IsCollapsed())
        return;
    uint32_t row = uint32_t(m_row);
    uint32_t count = m_state.GetRowCount();
    while (row + 1 < count && !(m_state.GetRowFlags(row) & ThreadDisplayState::ThreadEnd)) {
        ++row;
        if (m_state.IsRowShown(int32_t(row))) {
            m_row = int32_t(row);
            m_valid = true;
            return;
        }
    }
}

uint32_t ThreadLineIterator::ThreadRowCount() const
{
    return IsCollapsed() ? m_state.CountThreadRows(m_line, true) : 1;
}

void FormatSizeText(char* buffer, uint32_t value, bool withUnit)
{
    constexpr size_t kSize = 16;
    // The longest number, 4294967295, has 10 digits and fits the buffer.
    if (!withUnit || value < 10000) {
        snprintf(buffer, kSize, "%lu", static_cast<unsigned long>(value));
        return;
    }
    // Rounded in 64 bits: near 2^32 the added half unit would wrap in 32.
    uint64_t v = value;
    auto withPoint = [&](uint64_t tenths, char unit) {
        snprintf(buffer, kSize, "%llu.%llu %c ", static_cast<unsigned long long>(tenths / 10),
                 static_cast<unsigned long long>(tenths % 10), unit);
    };
    // The limits lie where rounding would add a digit: 949999 gives "950 k ", while 950000 gives
    // "1.0 M " instead of "950 k ". Likewise 9499999 gives "9.5 M " and 9500000 gives "10 M ".
    if (v < 950000)
        snprintf(buffer, kSize, "%llu k ", static_cast<unsigned long long>((v + 500) / 1000));
    else if (v < 9500000)
        withPoint((v + 50000) / 100000, 'M');
    else if (v < 950000000)
        snprintf(buffer, kSize, "%llu M ", static_cast<unsigned long long>((v + 500000) / 1000000));
    else
        withPoint((v + 50000000) / 100000000, 'G');
}
