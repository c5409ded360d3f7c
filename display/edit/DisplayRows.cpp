/*
 * Keeps the laid-out screen rows in a list, answers questions about their positions, text, widths
 * and mouse cursor, and measures and draws text with tab stops. The list owns its rows; FindRow
 * turns a text position into a row index, and MoveByRows and RowAndColumn build on it. Adding,
 * dropping or replacing rows can renumber or shift others, and sets a changed flag that stays
 * until ResetChanged. Measuring and drawing share one scheme: the text is cut into runs at the
 * tabs, and x jumps to the next stop between runs.
 */
#include "display/edit/DisplayRows.h"

#include "ui/WxText.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/window.h>

#include <algorithm>
#include <cstring>
#include <iterator>

// The characters are copied, so the row does not depend on the caller's buffer. A null pointer or
// a length of 0 or less gives empty text, while the range is kept as passed.
DisplayRow::DisplayRow(TextRange range, const char* characters, bool quoted, int width, bool sourceStart,
                       int blockKind, int blockRow, int blockRows)
    : m_range(range),
      m_text(characters && range.length > 0 ? std::string(characters, range.length) : std::string()),
      m_quoted(quoted),
      m_width(width),
      m_sourceStart(sourceStart),
      m_blockKind(blockKind),
      m_blockRow(blockRow),
      m_blockRows(blockRows)
{
}

const RowSegments& DisplayRow::GetSegments(bool links)
{
    // The split is made once and kept, so the value of links at the first call decides the
    // segments for the row's lifetime.
    if (m_blockKind == kTextRow && !m_segmentsMade) {
        m_segments.Split(m_text.c_str(), static_cast<int32_t>(m_text.size()), links);
        m_segmentsMade = true;
    }
    return m_segments;
}

// x is in pixels from the row's start, and dc must already have the row's font selected. The text
// is measured from the row's start to the end of successive segments, so that tabs before a
// segment count; the first end to the right of x names the segment under the mouse.
wxStockCursor DisplayRow::CursorAt(wxDC& dc, int x, bool links, bool linksActive, int tabWidth)
{
    const RowSegments& segments = GetSegments(links);
    int32_t sum = 0;
    for (int k = 0; k < segments.Count(); ++k) {
        sum += segments[k].length;
        if (sum != 0 && x < TextWidth(dc, m_text.c_str(), sum, tabWidth)) {
            if (segments[k].isUrl == 1)
                return linksActive ? wxCURSOR_HAND : wxCURSOR_ARROW;
            break;
        }
    }
    return wxCURSOR_IBEAM;
}

// ---- the list ----

void DisplayRowList::Clear()
{
    m_rows.clear();
    m_changed = true;
}

void DisplayRowList::Append(std::vector<DisplayRowPtr> rows)
{
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    m_changed = true;
}

// Existing rows move up by the number of rows put in front, so a caller that holds a row index
// must add that number to it.
void DisplayRowList::Prepend(std::vector<DisplayRowPtr> rows)
{
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    m_changed = true;
}

TextPos DisplayRowList::RowStart(int32_t i) const
{
    return InRange(i) ? m_rows[i]->m_range.start : TextPos(0);
}

TextRange DisplayRowList::RowRange(int32_t i) const
{
    return InRange(i) ? m_rows[i]->m_range : TextRange{};
}

bool DisplayRowList::IsSourceStart(int32_t i) const
{
    return InRange(i) && m_rows[i]->m_sourceStart;
}

const char* DisplayRowList::RowText(int32_t i) const
{
    // The pointer leads into the row itself and is good until that row is dropped or replaced.
    return InRange(i) ? m_rows[i]->m_text.c_str() : "";
}

int DisplayRowList::RowWidth(int32_t i) const
{
    return InRange(i) ? m_rows[i]->m_width : 0;
}

int32_t DisplayRowList::RowLength(int32_t i) const
{
    return InRange(i) ? m_rows[i]->m_range.length : 0;
}

int DisplayRowList::RowKind(int32_t i) const
{
    // The default equals kTextRow, so a loop that steps back over further block rows also stops at
    // an index outside the list.
    return InRange(i) ? m_rows[i]->m_blockKind : 0;
}

int DisplayRowList::BlockRows(int32_t i) const
{
    return InRange(i) ? m_rows[i]->m_blockRows : 1;
}

bool DisplayRowList::IsQuoted(int32_t i) const
{
    return InRange(i) && m_rows[i]->m_quoted;
}

const DisplayRow* DisplayRowList::Row(int32_t i) const
{
    return InRange(i) ? m_rows[i].get() : nullptr;
}

TextRange DisplayRowList::GetRow(int32_t i, bool links, std::string& text, bool& quoted, int& kind,
                                 const RowSegments** segments)
{
    // The outputs are reset here so that the caller does not go on with values left from an
    // earlier row.
    if (!InRange(i)) {
        text.clear();
        quoted = false;
        kind = 0;
        if (segments)
            *segments = nullptr;
        return TextRange{};
    }
    DisplayRow& row = *m_rows[i];
    text = row.m_text;
    quoted = row.m_quoted;
    kind = row.m_blockKind;
    // The segments are split only when asked for; the pointer handed out leads into the row and
    // lives no longer than it does.
    if (segments)
        *segments = &row.GetSegments(links);
    return row.m_range;
}

int DisplayRowList::MaxWidth(int32_t first, int32_t n) const
{
    const int32_t f = std::max(first, 0);
    // The sum is taken in 64 bits so that a huge n cannot overflow it. A negative first counts as
    // 0 without shortening n: first -2 with n 5 covers rows 0 to 4.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(f) + std::max(n, 0), Count());
    int widest = 0;
    for (int64_t i = f; i < end; ++i)
        widest = std::max(widest, m_rows[i]->m_width);
    return widest;
}

int32_t DisplayRowList::FindRow(TextPos pos) const
{
    // An empty list answers 0, which is not a valid index either, so callers still compare the
    // answer with Count.
    if (m_rows.empty())
        return 0;
    if (pos < m_rows.front()->m_range.start)
        return kBeforeFirst;
    const DisplayRow& last = *m_rows.back();
    // The position just after the last row's text still belongs to that row, as the caret can
    // stand there: with start 100 and length 5, 105 is inside and 106 is past the end.
    if (static_cast<int64_t>(pos) >= static_cast<int64_t>(last.m_range.start) + last.m_range.length + 1)
        return kAfterLast;
    // Row starts rise through the list, so the last row starting at or before pos is
    // found by bisection; a further row of a block then steps back to the block's
    // first row.
    auto after = std::upper_bound(m_rows.begin(), m_rows.end(), static_cast<int32_t>(pos),
                                  [](int32_t p, const DisplayRowPtr& r) { return p < r->m_range.start; });
    // With starts 0, 10 and 20 and pos 15, the bisection stops at index 2, so the row is 1. Rows
    // of one block share a start, so it lands on the block's last row and the loop walks back.
    int32_t i = static_cast<int32_t>(after - m_rows.begin()) - 1;
    while (i >= 0 && m_rows[i]->m_blockKind == DisplayRow::kBlockFurther)
        --i;
    return i;
}

int32_t DisplayRowList::MoveByRows(TextPos pos, int32_t n) const
{
    int32_t i = FindRow(pos);
    // Going up, further rows of a block are passed without being counted. When there are too few
    // rows above, the answer is -1: from row 1, n = -3 stops there after two steps.
    if (n < 0) {
        while (i >= 0 && n < 0) {
            if (!InRange(i) || m_rows[i]->m_blockKind != DisplayRow::kBlockFurther)
                ++n;
            --i;
        }
        return i;
    }
    // Going down, a block is jumped in one step: from a block of 3 rows at index 2, n = 1 gives 5.
    // The answer can be Count or more, so callers must check it.
    for (; n > 0 && InRange(i); --n)
        i += m_rows[i]->m_blockKind == DisplayRow::kBlockFirst ? std::max(m_rows[i]->m_blockRows, 1) : 1;
    return i;
}

RowAndColumnAnswer DisplayRowList::RowAndColumn(TextPos pos) const
{
    const int32_t i = FindRow(pos);
    if (i < 0)
        return {-1, 0};
    if (InRange(i))
        return {i, pos - RowStart(i)};
    return {kAfterLast, 0};
}

int32_t DisplayRowList::DropBefore(int32_t i)
{
    if (i >= Count()) {
        m_rows.clear();
        m_changed = true;
        return 0;
    }
    // Whole source lines are dropped, so row 0 stays the start of a line. With lines starting at
    // rows 0, 3 and 5 and i = 4, three rows go and the answer is 1.
    int32_t b = i;
    while (b >= 0 && !m_rows[b]->m_sourceStart)
        --b;
    if (b <= 0)
        return i;
    m_rows.erase(m_rows.begin(), m_rows.begin() + b);
    m_changed = true;
    return i - b;
}

int32_t DisplayRowList::DropFrom(int32_t i)
{
    // The cut waits for the next line start so that a wrapped line is not left half in the list:
    // with lines starting at rows 0, 3 and 5, i = 4 cuts at 5.
    int32_t k = std::max(i, 0);
    while (k < Count() && !m_rows[k]->m_sourceStart)
        ++k;
    if (k < Count()) {
        m_rows.erase(m_rows.begin() + k, m_rows.end());
        m_changed = true;
    }
    return Count();
}

int32_t DisplayRowList::ReplaceRow(int32_t i, const DisplayRow& row)
{
    if (!InRange(i))
        return Count();
    const DisplayRow& old = *m_rows[i];
    const int32_t d = row.m_range.length - old.m_range.length;
    // The new row is fully built before the assignment destroys the old one, so reading old here
    // is valid. The quoted and line-start flags carry over, and the block fields fall back to
    // those of a text row.
    m_rows[i] = std::make_unique<DisplayRow>(row.m_range, row.m_text.c_str(), old.m_quoted, row.m_width,
                                             old.m_sourceStart);
    for (int32_t k = i + 1; k < Count(); ++k) {
        TextRange& r = m_rows[k]->m_range;
        // A row without a position holds a marker in start, which must not be shifted.
        if (r.start != kNoPosition)
            r.start += d;
    }
    m_changed = true;
    return Count();
}

int DisplayRowList::CompareRows(int32_t i, DisplayRowList& other, int32_t j, bool links)
{
    if (!InRange(i) || !other.InRange(j))
        return 0;
    DisplayRow& a = *m_rows[i];
    DisplayRow& b = *other.m_rows[j];
    // The positions themselves are not compared, only whether both rows have one, because the same
    // text at another offset looks the same on screen.
    if (a.m_quoted != b.m_quoted || a.m_blockKind != b.m_blockKind || a.m_blockRow != b.m_blockRow ||
        (a.m_range.start == kNoPosition) != (b.m_range.start == kNoPosition))
        return 0;
    if (!(a.GetSegments(links) == b.GetSegments(links)))
        return 0;
    return a.m_range.length == b.m_range.length && a.m_text == b.m_text ? 2 : 1;
}

wxStockCursor DisplayRowList::CursorAt(int32_t i, int x, bool links, bool linksActive, int tabWidth, wxWindow* window,
                                       const wxFont& font)
{
    if (!InRange(i) || m_rows[i]->m_range.start == kNoPosition)
        return wxCURSOR_IBEAM;
    while (i > 0 && m_rows[i]->m_blockKind == DisplayRow::kBlockFurther)
        --i;
    if (m_rows[i]->m_blockKind == DisplayRow::kBlockFirst)
        return wxCURSOR_ARROW;
    wxClientDC dc(window);
    dc.SetFont(font);
    return m_rows[i]->CursorAt(dc, x, links, linksActive, tabWidth);
}

// ---- tab-aware measuring and drawing ----

namespace displayrows {

// The next tab stop: the smallest multiple of tab greater than w.
int NextStop(int w, int tab)
{
    // Integer division rounds down to a stop and the added tab moves on by one: with tab 40, 0 and
    // 39 give 40, and 40 gives 80. tab must not be 0; callers get here only after RunLength found
    // a tab, which needs tab > 0.
    return tab * ((tab + w) / tab);
}

// The length of the run starting at s: up to the next tab (when tabs count) or the end.
int32_t RunLength(const char* s, int32_t n, int tab)
{
    if (tab <= 0)
        return n;
    const void* t = std::memchr(s, '\t', n);
    return t ? static_cast<int32_t>(static_cast<const char*>(t) - s) : n;
}

} // namespace displayrows

int TextWidth(wxDC& dc, const char* s, int32_t n, int tab)
{
    return TextWidthBy(
        [&dc](std::string_view run) {
            wxCoord width = 0, height = 0;
            dc.GetTextExtent(AnsiToWx(run), &width, &height);
            return static_cast<int>(width);
        },
        s, n, tab);
}

// Adds up run widths and tab jumps: for "ab", a tab and "c", with stops at 40 and widths 15 and 8,
// w goes 15, 40, 48.
int TextWidthBy(const std::function<int(std::string_view)>& measure, const char* s, int32_t n, int tab)
{
    int w = 0;
    int32_t k = 0;
    while (k < n) {
        const int32_t run = displayrows::RunLength(s + k, n - k, tab);
        const bool atTab = k + run < n;
        if (run > 0) {
            w += measure(std::string_view(s + k, run));
        } else if (atTab) {
            w += 1;
        }
        k += run;
        if (atTab) {
            w = displayrows::NextStop(w, tab);
            ++k;
        }
    }
    return w;
}

int DrawTabbedText(wxDC& dc, wxPoint point, const char* s, int32_t n, int tab, int origin)
{
    // Positions are kept relative to origin so the stops count from it.
    int x = point.x - origin;
    const int start = x;
    int height = -1;
    bool filling = false;
    int32_t k = 0;
    while (k < n) {
        const int32_t run = displayrows::RunLength(s + k, n - k, tab);
        const bool atTab = k + run < n;
        if (run > 0) {
            // The run's size is read back from the bounding box, so the box must be emptied before
            // the run is drawn or it would take in earlier output.
            dc.ResetBoundingBox();
            dc.DrawText(AnsiToWx(std::string_view(s + k, run)), origin + x, point.y);
            x += dc.MaxX() - dc.MinX();
            height = dc.MaxY() - dc.MinY();
        } else if (atTab) {
            x += 1;
        }
        k += run;
        if (atTab) {
            const int stop = displayrows::NextStop(x, tab);
            // Brush and pen are set at the first tab and stay selected in dc after the return.
            if (!filling) {
                dc.SetBrush(wxBrush(dc.GetTextBackground(), wxBRUSHSTYLE_SOLID));
                dc.SetPen(*wxTRANSPARENT_PEN);
                filling = true;
            }
            // Before a run has been drawn there is no measured height, so a leading tab uses the
            // font's character height.
            if (height < 0)
                height = dc.GetCharHeight();
            dc.DrawRectangle(origin + x, point.y, stop - x, height);
            x = stop;
            ++k;
        }
    }
    return x - start;
}
