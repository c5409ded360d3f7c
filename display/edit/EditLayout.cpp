/*
 * Turns buffer lines into display rows around the visible window and maps between text positions,
 * rows and pixels for the caret, selection, scrolling, typing and paging. The metrics and client
 * size must be set first, since wrapping depends on them. LayoutTextLine makes the rows of one
 * line; LayoutFromTop and LayoutUpTo rebuild the list with it, and the two scroll methods extend
 * the list at one end and trim the other. They finish in FinishLayout, which brings topRow,
 * topPos, the widest width and the cached caret points back in step with the rows. Type first
 * tries to replace a single row and otherwise lays out the window again.
 */
#include "display/edit/EditLayout.h"

#include "display/edit/UndoHistory.h"
#include "display/text/UrlScan.h"
#include "platform/CodePage.h"
#include "ui/WxText.h"

#include <wx/dc.h>

#include <algorithm>
#include <cstring>

// ---- measuring on a device context ----

int DcEditMeasure::Width(std::string_view run)
{
    wxCoord width = 0, height = 0;
    m_dc.GetTextExtent(AnsiToWx(run), &width, &height);
    return static_cast<int>(width);
}

// Fills one entry per byte: widths[i] is the width of the run from its start through byte i.
void DcEditMeasure::Extents(std::string_view run, std::vector<int>& widths)
{
    widths.assign(run.size(), 0);
    if (run.empty())
        return;
    const wxString text = AnsiToWx(run);
    wxArrayInt partial;
    m_dc.GetPartialTextExtents(text, partial);
    // With one character per byte the toolkit's partial widths can be taken over index by index.
    if (text.length() == run.size() && partial.size() == run.size()) {
        for (size_t i = 0; i < run.size(); ++i)
            widths[i] = partial[i];
        return;
    }
    // A multi-byte code page: each character covers one or more bytes; its bytes
    // before the last keep the width of the characters before it.
    size_t byte = 0;
    int before = 0;
    for (size_t c = 0; c < text.length() && byte < run.size(); ++c) {
        // At least one byte is taken per character so that byte moves on even if the conversion
        // back gives nothing. A two-byte character 12 wide after text 30 wide fills the entries 30
        // and 42.
        const size_t bytes = std::max<size_t>(1, WxToAnsi(wxString(text[c])).size());
        const int after = c < partial.size() ? partial[c] : before;
        for (size_t k = 0; k < bytes && byte < run.size(); ++k, ++byte)
            widths[byte] = k + 1 == bytes ? after : before;
        before = after;
    }
    // Bytes not matched to a character repeat the last width, so the widths do not fall back to 0
    // at the end.
    for (; byte < run.size(); ++byte)
        widths[byte] = before;
}

bool DcEditMeasure::MeasurePicture(const char* line, int32_t length, AttachmentPictures& pictures, int sizeLimit,
                                   int& width, int& height)
{
    return MeasureAttachmentLine(line, length, pictures, m_dc, sizeLimit, width, height);
}

// ---- metrics ----

namespace editlayout {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next tab stop after w (the rule TextWidthBy follows).
int NextTabStop(int w, int tab)
{
    return tab * ((tab + w) / tab);
}

} // namespace editlayout

// The order matters: tab width and margin need the average character width, and the wrap width
// needs the margin. With a client width of 500, characters 7 wide and a margin of 2 characters,
// the margin is 14, the wrap width 472 and the estimate 67 characters per row. Existing rows are
// not laid out again here.
void EditLayout::SetMetrics(int height, int average, int leading, int frame)
{
    // Height and average width are used as divisors, so they are kept at 1 or more.
    lineHeight = std::max(1, height);
    avgCharWidth = std::max(1, average);
    externalLeading = leading;
    frameWidth = frame;
    tabPixels = options.tabColumns * avgCharWidth;
    leftMargin = options.marginChars > 0 ? options.marginChars * avgCharWidth : frameWidth;
    visibleRows = clientHeight / lineHeight;
    wrapWidth = std::max(0, clientWidth - 2 * leftMargin);
    charsPerWrapWidth = wrapWidth / std::max(1, avgCharWidth);
}

// Answers whether the rows must be laid out again; the caller does that.
bool EditLayout::SetClientSize(int width, int height)
{
    clientWidth = width;
    clientHeight = height;
    const int rowsNow = height / std::max(1, lineHeight);
    const int wrapNow = std::max(0, width - 2 * leftMargin);
    if (rowsNow == visibleRows && wrapNow == wrapWidth)
        return false;
    // The old values are compared before they are overwritten below. A new width matters only when
    // wrapping to the window, and a width with no room for text does not cause a new layout.
    const bool relayout = rowsNow != visibleRows || (options.wrapToWindow && wrapNow > 0 && wrapNow != wrapWidth);
    visibleRows = rowsNow;
    wrapWidth = wrapNow;
    charsPerWrapWidth = wrapWidth / std::max(1, avgCharWidth);
    return relayout;
}

// ---- wrapping ----

int EditLayout::WrapColumn(bool quoted) const
{
    // Quoted lines are someone else's text: they break only where any line must.
    if (quoted || options.wrapColumn <= 0)
        return kMaxWrapColumn;
    return std::clamp(options.wrapColumn, kMinWrapColumn, kMaxWrapColumn);
}

// Answers -1 when the text ends before the break column, 0 when it fills it exactly and 1 when it
// goes beyond. LayoutTextLine relies on this three-way answer to choose between growing, taking
// and shrinking a row.
int EditLayout::ColumnFit(const char* text, int32_t n, bool quoted) const
{
    const int64_t c = WrapColumn(quoted);
    const int tab = options.tabColumns;
    const platform::CodePage& page = platform::CodePage::Active();
    // Without tab columns and with one byte per character, the byte count is the column count.
    if (tab <= 0 && page.IsSingleByte())
        return n < c ? -1 : n == c ? 0 : 1;
    // A column is a character, whatever number of bytes it takes.
    int64_t columns = 0;
    for (int32_t i = 0; i < n;) {
        if (columns >= c)
            return 1;  // characters left after c columns are used
        // A tab moves to the next multiple: with 8 columns per tab, column 3 goes to 8 and column
        // 8 to 16.
        if (text[i] == '\t' && tab > 0)
            columns = (columns / tab + 1) * tab;
        else
            ++columns;
        // A tab can jump across the break column in one step, so the column is tested again after
        // the move.
        if (columns > c)
            return 1;
        i += int32_t(page.CharSize(text + i, size_t(n - i)));
    }
    return columns < c ? -1 : 0;
}

// Like Extents but with tab stops counted from s: widths 8 and 15 for "ab", stops at 40 and a "c"
// 7 wide give 8, 15, 40, 47 for "ab", a tab and "c". Without a measure the entries stay 0.
void EditLayout::TabbedExtents(const char* s, int32_t n, std::vector<int>& widths)
{
    widths.assign(std::max(n, 0), 0);
    if (n <= 0 || !m_measure)
        return;
    const int tab = tabPixels;
    // The member serves as a scratch buffer so that its storage is reused between runs and calls.
    std::vector<int>& run = m_extents;
    int w = 0;
    int32_t k = 0;
    while (k < n) {
        int32_t length = n - k;
        if (tab > 0) {
            const void* t = std::memchr(s + k, '\t', length);
            if (t)
                length = static_cast<int32_t>(static_cast<const char*>(t) - (s + k));
        }
        if (length > 0) {
            m_measure->Extents(std::string_view(s + k, length), run);
            for (int32_t i = 0; i < length; ++i)
                widths[k + i] = w + run[i];
            w += run[length - 1];
            k += length;
        }
        if (k < n && tab > 0 && s[k] == '\t') {
            w = editlayout::NextTabStop(w, tab);
            widths[k] = w;
            ++k;
        }
    }
}

int EditLayout::TabbedWidth(const char* s, int32_t n)
{
    if (n <= 0 || !m_measure)
        return 0;
    return TextWidthBy([this](std::string_view run) { return m_measure->Width(run); }, s, n, tabPixels);
}

bool EditLayout::IsQuoteMarker(char c) const
{
    return c != '\0' && options.quoteMarkers.find(c) != std::string::npos;
}

// A negative hintRow lays out a whole line. Otherwise line is the rest of a line starting at that
// existing row, and for wrapped text only the first row is built, which is what Type needs to
// compare.
std::vector<DisplayRowPtr> EditLayout::LayoutTextLine(const TextLine& line, int32_t hintRow)
{
    std::vector<DisplayRowPtr> out;
    const int32_t n = std::max(line.length, 0);
    // The bytes are copied at once: the buffer's line text lives only until its next
    // read.
    std::string bytes;
    if (buffer && n > 0)
        bytes.assign(buffer->LineText(line), n);
    const char* p = bytes.c_str();
    const bool first = hintRow < 0;

    // An empty line still takes one row, so the caret has a place to stand.
    if (n == 0) {
        out.push_back(std::make_unique<DisplayRow>(TextRange{line.start, 0}, "", false, 0, first));
        return out;
    }

    // A directive line is shown as a block and is not wrapped; its height in rows is span.
    if (IsDirectiveLineStart(p, n)) {
        const char kind = DirectiveKind(p, n);
        int width = 0;
        int span = 1;
        if (kind == 'B') {
            std::string title;
            GetSectionTitle(p, n, title);
            width = TabbedWidth(title.data(), static_cast<int32_t>(title.size())) + 2 * frameWidth;
            span = 2;
        } else if (kind == 'C') {
            int w = 0, h = 0;
            // The picture fits a square as wide as the text and as high as the window.
            const int limit = std::min(wrapWidth, visibleRows * lineHeight);
            if (pictures && m_measure && m_measure->MeasurePicture(p, n, *pictures, limit, w, h)) {
                width = w;
                // The height is rounded up to whole rows: a picture 50 high with lines of 16 takes
                // 4.
                span = std::max(1, (h + lineHeight - 1) / std::max(1, lineHeight));
            }
        } else if (kind == 'D') {
            width = TabbedWidth(options.hideQuotedMarker.data(), static_cast<int32_t>(options.hideQuotedMarker.size()));
        }
        const TextRange range{line.start, n};
        out.push_back(std::make_unique<DisplayRow>(range, p, false, width, first, DisplayRow::kBlockFirst, 0, span));
        // The further rows repeat the first row's range, which lets FindRow and the loops over
        // kBlockFurther get back to the first.
        for (int k = 1; k < span; ++k)
            out.push_back(
                std::make_unique<DisplayRow>(range, p, false, width, false, DisplayRow::kBlockFurther, k, 1));
        return out;
    }

    // A retyped row keeps its line's quoted state: the break column of a quoted line
    // must not change because the row is not the line's first.
    const bool quoted = first ? IsQuoteMarker(p[0]) : rows.IsQuoted(hintRow);
    std::vector<int> widths;
    TabbedExtents(p, n, widths);
    const int whole = widths[n - 1];
    // A retyped row after the first of its line is broken like the line's later rows
    // (whose width leaves trailing blanks out), not measured whole.
    const bool lineStart = first || rows.IsSourceStart(hintRow);
    // The short way out: the line fits the window, when that counts, and does not pass the break
    // column, so it stays in one row with its trailing blanks.
    if (lineStart && (!options.wrapToWindow || whole <= wrapWidth) && ColumnFit(p, n, quoted) < 1) {
        // For a retyped row this flag is false even at a line's start; ReplaceRow keeps the old
        // row's flag instead.
        out.push_back(std::make_unique<DisplayRow>(TextRange{line.start, n}, p, quoted, whole, first));
        return out;
    }

    const int32_t L = WrapColumn(quoted);
    const bool toWindow = options.wrapToWindow;
    bool firstRow = first;
    int32_t s = 0;
    // Each pass makes one row from s. It finds the end of the first word, guesses a break b, moves
    // b by whole words until the row fits, then adds the blanks that follow.
    while (s < n) {
        const char* c = p + s;
        const int32_t remaining = n - s;
        // widths counts from the line's start, so the part before this row is subtracted.
        const int base = s > 0 ? widths[s - 1] : 0;
        // The width of the row's first k characters. Tab stops count from the line's
        // start, as the row is drawn at the text origin only for the line's first row;
        // a later row measures from its own start.
        std::vector<int> rowWidths;
        const bool ownStops = s > 0 && tabPixels > 0 && std::memchr(c, '\t', remaining);
        if (ownStops)
            TabbedExtents(c, remaining, rowWidths);
        // The width of the row's first k characters: a row is drawn from the text
        // origin, so a later row with tabs counts its stops from its own start.
        auto widthOf = [&](int32_t k) {
            if (k <= 0)
                return 0;
            if (ownStops)
                return rowWidths[k - 1];
            return widths[s + k - 1] - base;
        };
        int32_t k = 0;
        while (k < remaining && editlayout::IsBlank(c[k]))
            ++k;
        // If only blanks are left they form the last row together, however wide they are.
        if (k == remaining) {
            out.push_back(std::make_unique<DisplayRow>(TextRange{line.start + s, remaining}, c, false,
                                                       widthOf(remaining), firstRow));
            break;
        }
        // e is the end of the row's first word and the lowest value b can take, so a word wider
        // than the window is not split, and the loop moves forward on every pass.
        int32_t e = k;
        while (e < remaining && !editlayout::IsBlank(c[e]))
            ++e;
        // The break column counts characters: a character of several bytes is one.
        auto bytesOf = [&](int32_t characters) {
            const platform::CodePage& page = platform::CodePage::Active();
            if (page.IsSingleByte())
                return std::min(remaining, characters);
            int32_t at = 0;
            for (int32_t k = 0; k < characters && at < remaining; ++k)
                at += int32_t(page.CharSize(c + at, size_t(remaining - at)));
            return at;
        };
        // The first guess is the break column, limited to the characters that fit the window at
        // average width. The real widths correct it in the loop.
        int32_t b = std::max(e, bytesOf(L));
        if (toWindow)
            b = std::max(e, std::min(b, bytesOf(static_cast<int32_t>(charsPerWrapWidth))));
        // Growing is allowed only when wrapping to the window, where the average may guess too
        // short. Once a row is found too wide or too long, grow goes off for good, so b then only
        // shrinks and the loop ends.
        bool grow = toWindow;
        int w = 0;
        for (;;) {
            // Moves b back to the end of a word: after a character that is not blank, and before a
            // blank or the end of the text.
            while (b > e && ((b != remaining && !editlayout::IsBlank(c[b])) || editlayout::IsBlank(c[b - 1])))
                --b;
            w = widthOf(b);
            // Nothing shorter is possible, so the row is taken even if it is too wide.
            if (b == e)
                break;
            const int f = ColumnFit(c, b, quoted);
            if (f < 0 || (f == 0 && toWindow && w > wrapWidth)) {
                // Columns are left, or the row is just full but too wide. With a wrap width of
                // 300, a row of 260 grows by a word to 310, which turns growing off; the row then
                // shrinks back to 260 and is taken.
                if (!toWindow || w == wrapWidth)
                    break;
                if (w > wrapWidth)
                    grow = false;
                if (w < wrapWidth && (!grow || b == remaining))
                    break;
            } else if (f > 0) {
                grow = false;
            } else {
                break;
            }
            // Growing takes the blanks and the next word together; if only blanks follow, the row
            // is kept as it is, and they are added after the loop.
            if (grow) {
                int32_t g = b;
                while (g < remaining && editlayout::IsBlank(c[g]))
                    ++g;
                if (g == remaining)
                    break;
                while (g < remaining && !editlayout::IsBlank(c[g]))
                    ++g;
                b = g;
            } else {
                do
                    --b;
                while (b > e && !editlayout::IsBlank(c[b]));
            }
        }
        // Blanks after the last word stay with this row so that the next row starts with a word; w
        // does not count them.
        while (b < remaining && editlayout::IsBlank(c[b]))
            ++b;
        // The last blank lies between the two rows and is in neither range. "hello world" broken
        // after "hello" gives b = 6 and length 5, so position 5 is the end of the first row and 6
        // the start of the next.
        const int32_t length = b < remaining ? b - 1 : b;
        out.push_back(std::make_unique<DisplayRow>(TextRange{line.start + s, length}, c, quoted, w, firstRow));
        firstRow = false;
        s += b;
        // A retyped row needs no more than its own new extent; Type looks at its length to decide
        // about the rows below.
        if (!first)
            break;
    }
    return out;
}

// ---- laying out the window ----

TextLine EditLayout::LineOfRow(int32_t row) const
{
    const TextPos start = rows.RowStart(row);
    if (start == TextPos::EndOfText)
        return buffer->EndLine();
    // A row that starts a line record starts where the record does.
    return buffer->LineFrom(start);
}

// Must run after the row list has taken its final form, because the caret points hold row indexes.
// With an empty list topPos is left alone, so a later layout can start from it.
void EditLayout::FinishLayout()
{
    if (rows.Count() > 0) {
        topRow = std::clamp<int32_t>(topRow, 0, rows.Count() - 1);
        topPos = rows.RowStart(topRow);
    } else {
        topRow = 0;
    }
    maxRowWidth = rows.MaxWidth(topRow, visibleRows);
    UpdatePoints();
}

void EditLayout::LayoutFromTop()
{
    rows.Clear();
    topRow = 0;
    if (!buffer) {
        FinishLayout();
        return;
    }
    // A deletion can leave topPos beyond the end of the text.
    if (topPos != TextPos::EndOfText && topPos > buffer->GetLength())
        topPos = buffer->EndPos();
    TextLine line = buffer->LineAt(topPos);
    if (topPos < line.start || (line.start != TextPos::EndOfText && topPos > line.start + line.length))
        topPos = line.start;
    int32_t top = -1;
    for (;;) {
        rows.Append(LayoutTextLine(line));
        // The top row is found once, from the first line's rows. If topPos is in the third row of
        // a wrapped line, top is 2 and the two rows above stay in the list.
        if (top < 0)
            top = std::max(0, rows.FindRow(topPos) == DisplayRowList::kAfterLast ? 0 : rows.FindRow(topPos));
        if (line.start == TextPos::EndOfText)
            break;
        line = buffer->NextLine(line);
        if (line.start == TextPos::PastEnd)
            break;
        if (rows.Count() - top >= visibleRows)
            break;
    }
    topRow = top;
    FinishLayout();
}

// Lays out the window so that the row of pos comes last in it, or higher when the text above is
// too short.
void EditLayout::LayoutUpTo(TextPos pos)
{
    rows.Clear();
    topRow = 0;
    if (!buffer) {
        FinishLayout();
        return;
    }
    TextLine line = buffer->LineAt(pos);
    rows.Append(LayoutTextLine(line));
    int32_t at = rows.FindRow(pos);
    if (at < 0 || at >= rows.Count())
        at = rows.Count() - 1;
    while (at + 1 < visibleRows && line.start != 0) {
        line = buffer->PrevLine(line);
        if (line.start == TextPos::Invalid)
            break;
        std::vector<DisplayRowPtr> before = LayoutTextLine(line);
        // at must follow pos's row as rows go in front, and the count has to be read before the
        // vector is moved away.
        at += static_cast<int32_t>(before.size());
        rows.Prepend(std::move(before));
    }
    // With 20 visible rows and pos in row 24, the top row becomes 5, so rows 5 to 24 show.
    topRow = std::max(0, at - visibleRows + 1);
    FinishLayout();
}

void EditLayout::ScrollRowsUp(int n)
{
    if (!buffer || rows.Count() == 0 || n <= 0)
        return;
    // Lines are put in front until n rows stand above the window. topRow grows with them and so
    // keeps naming the same row until it is moved below.
    while (topRow < n && rows.RowStart(0) != 0) {
        TextLine line = buffer->PrevLine(LineOfRow(0));
        if (line.start == TextPos::Invalid)
            break;
        std::vector<DisplayRowPtr> before = LayoutTextLine(line);
        topRow += static_cast<int32_t>(before.size());
        rows.Prepend(std::move(before));
    }
    topRow = std::max(0, topRow - n);
    // Rows below the window are let go, but DropFrom cuts at a line start, so a line that is
    // partly visible stays whole.
    rows.DropFrom(topRow + visibleRows);
    FinishLayout();
}

void EditLayout::ScrollRowsDown(int n)
{
    if (!buffer || rows.Count() == 0 || n <= 0)
        return;
    // Lines are added until the window is still full after moving down n rows, or until the text
    // ends.
    while (rows.Count() - topRow < n + visibleRows) {
        // The next line is found from the last line's record, so wrapped and block rows are
        // stepped back over to that line's first row.
        int32_t last = rows.Count() - 1;
        while (last > 0 && !rows.IsSourceStart(last))
            --last;
        if (rows.RowStart(last) == TextPos::EndOfText)
            break;
        TextLine line = buffer->NextLine(LineOfRow(last));
        if (line.start == TextPos::PastEnd)
            break;
        rows.Append(LayoutTextLine(line));
    }
    // Near the end the window may be left partly empty, but at least the last row stays in it.
    topRow = std::min(rows.Count() - 1, topRow + n);
    // Dropping the lines above renumbers the rows, so the answer replaces topRow.
    topRow = rows.DropBefore(topRow);
    FinishLayout();
}

bool EditLayout::ScrollToThumb(int percent)
{
    if (!buffer)
        return false;
    const TextPos pos = buffer->PosAtPercent(percent);
    // Small thumb moves often stay within the top row; then nothing is laid out and the caller
    // learns that nothing moved.
    if (rows.Count() > 0 && rows.FindRow(pos) == topRow)
        return false;
    topPos = pos;
    LayoutFromTop();
    return true;
}

// ---- positions and points ----

bool EditLayout::IsEndRow(int32_t row) const
{
    return row >= 0 && row < rows.Count() && rows.RowStart(row) == TextPos::EndOfText;
}

int32_t EditLayout::LastVisibleRow() const
{
    // With topRow 5, 20 visible rows and 12 rows in the list the answer is 11. An empty list gives
    // 0, so this alone does not prove that the row exists.
    return std::max(0, std::min(topRow + visibleRows, rows.Count()) - 1);
}

char EditLayout::RowDirectiveKind(int32_t row) const
{
    if (rows.RowKind(row) == DisplayRow::kTextRow)
        return 0;
    return DirectiveKind(rows.RowText(row), rows.RowLength(row));
}

int EditLayout::RowTextWidth(int32_t row, int32_t n)
{
    n = std::min(n, rows.RowLength(row));
    if (n <= 0)
        return 0;
    return TabbedWidth(rows.RowText(row), n);
}

// x is measured from the text origin, without margin or horizontal scroll. The row can be -1 or
// kAfterLast when pos is not laid out, so callers must allow for both.
RowPoint EditLayout::PointOfPosition(TextPos pos)
{
    const RowAndColumnAnswer rc = rows.RowAndColumn(pos);
    RowPoint point{0, rc.row};
    if (rc.row < 0 || rc.row >= rows.Count() || rc.column == 0)
        return point;
    if (rows.RowKind(rc.row) == DisplayRow::kTextRow) {
        point.x = RowTextWidth(rc.row, rc.column);
    } else {
        const char kind = RowDirectiveKind(rc.row);
        // Inside a box or picture there are two caret places: the left edge for column 0 and the
        // right edge for later columns. ColumnAtX makes the same choice in reverse.
        if (kind == 'B' || kind == 'C')
            point.x = rows.RowWidth(rc.row);
    }
    return point;
}

int32_t EditLayout::ColumnAtX(int32_t row, int x)
{
    while (row > 0 && rows.RowKind(row) == DisplayRow::kBlockFurther)
        --row;
    if (rows.RowKind(row) != DisplayRow::kTextRow) {
        const char kind = RowDirectiveKind(row);
        // Right of a box or picture lands after the directive line's first byte.
        return (kind == 'B' || kind == 'C') && x >= rows.RowWidth(row) ? 1 : 0;
    }
    const int32_t n = rows.RowLength(row);
    if (n <= 0)
        return 0;
    std::vector<int> widths;
    TabbedExtents(rows.RowText(row), n, widths);
    int previous = 0;
    const char* text = rows.RowText(row);
    for (int32_t i = 0; i < n; ++i) {
        // The middle of a character decides the side: for one from 10 to 20, x up to 15 lands
        // before it and 16 goes on to the next.
        if (previous + (widths[i] - previous) / 2 >= x) {
            // The caret stands before a whole character, never between its bytes.
            int32_t start = 0;
            // The walk starts at the row's beginning, because whether a byte begins a character
            // depends on the bytes before it.
            for (int32_t at = 0; at <= i && at < n;) {
                start = at;
                at += int32_t(platform::AnsiCharSize(text + at, size_t(n - at)));
            }
            return start;
        }
        previous = widths[i];
    }
    return n;
}

TextPos EditLayout::PositionAtPoint(wxPoint point, bool beyondEnd)
{
    if (rows.Count() == 0 || !buffer)
        return 0;
    // A point below the text picks the last visible row. A y at least one line above the window
    // picks a row still kept above topRow, but none before row 0.
    int32_t row = std::max<int32_t>(0, std::min<int32_t>(point.y / std::max(1, lineHeight) + topRow, LastVisibleRow()));
    // The end row has no ordinary position, so the caller chooses between the end marker and the
    // last real position.
    if (IsEndRow(row))
        return beyondEnd ? TextPos(TextPos::EndOfText) : buffer->EndPos();
    while (row > 0 && rows.RowKind(row) == DisplayRow::kBlockFurther)
        --row;
    // Adding the scroll and taking off the margin turns the window's x into the text x that
    // ColumnAtX expects.
    return rows.RowStart(row) + ColumnAtX(row, point.x + hScroll - leftMargin);
}

// Answers the selected area in window coordinates: the first row from its point to the right edge,
// the rows between at full width, and the last row up to its point. The two points may come in
// either order.
std::vector<wxRect> EditLayout::SelectionRegion(RowPoint a, RowPoint b) const
{
    std::vector<wxRect> out;
    if (a == b)
        return out;
    RowPoint early = a, late = b;
    if (late.row < early.row || (late.row == early.row && late.x < early.x))
        std::swap(early, late);
    const int32_t bottomRow = topRow + visibleRows;  // the first row below the window
    if (early.row >= bottomRow || late.row < topRow)
        return out;
    const int right = clientWidth + 1;
    const int origin = leftMargin - hScroll;
    int earlyX = early.x + origin;
    int lateX = late.x + origin;
    int32_t firstRow = early.row;
    int32_t lastRow = late.row;
    // A selection that starts above the window covers its top row from the very left, margin
    // included.
    if (firstRow < topRow) {
        firstRow = topRow;
        earlyX = 0;
    }
    if (lastRow >= bottomRow) {
        lastRow = LastVisibleRow();
        lateX = right;
    }
    auto rowTop = [this](int32_t r) { return (r - topRow) * lineHeight; };
    // A caret point in a block names its first row, so the rectangle of that row must cover the
    // height of the whole block.
    auto rowHeight = [this](int32_t r) { return rows.BlockRows(r) * lineHeight; };
    if (firstRow == lastRow) {
        const int l = std::clamp(std::min(earlyX, lateX), 0, right);
        const int r = std::clamp(std::max(earlyX, lateX), 0, right);
        if (r > l)
            out.emplace_back(l, rowTop(firstRow), r - l, rowHeight(firstRow));
        return out;
    }
    const int l = std::clamp(earlyX, 0, right);
    if (right > l)
        out.emplace_back(l, rowTop(firstRow), right - l, rowHeight(firstRow));
    for (int32_t r = firstRow + 1; r < lastRow; ++r)
        out.emplace_back(0, rowTop(r), right, rowHeight(r));
    const int rr = std::clamp(lateX, 0, right);
    if (rr > 0)
        out.emplace_back(0, rowTop(lastRow), rr, rowHeight(lastRow));
    return out;
}

// ---- the caret ----

void EditLayout::UpdatePoints()
{
    // Has to run whenever the rows, the caret or the anchor change, as both points are cached.
    // Without a selection one measurement serves for both.
    caretPoint = PointOfPosition(caret);
    anchorPoint = anchor == caret ? caretPoint : PointOfPosition(anchor);
}

int EditLayout::CaretTop() const
{
    // The caret's row may be kAfterLast, which would overflow when multiplied by the line height.
    // Clamping places such a caret just outside the window instead.
    const int64_t offset = std::clamp<int64_t>(int64_t(caretPoint.row) - topRow, -1, int64_t(visibleRows) + 1);
    return int(offset) * lineHeight;
}

bool EditLayout::MoveCaret(TextPos pos, bool extend)
{
    // Moving to the same place without extend still goes on when there is a selection, since it
    // has to be collapsed.
    if (pos == caret && (extend || anchor == caret))
        return false;
    caret = pos;
    if (!extend)
        anchor = pos;
    UpdatePoints();
    return true;
}

bool EditLayout::SetHScroll(int x)
{
    x = std::clamp(x, 0, std::max(0, maxRowWidth));
    if (x == hScroll)
        return false;
    hScroll = x;
    return true;
}

// Scrolls no further than needed to show the caret. The answer covers only the horizontal scroll,
// not rows that moved.
bool EditLayout::EnsureCaretVisible()
{
    if (!buffer)
        return false;
    const int32_t r = rows.FindRow(caret);
    // A caret below the laid-out rows is brought in at the bottom of the window, and one above
    // them at the top.
    if (rows.Count() == 0 || r == DisplayRowList::kAfterLast) {
        LayoutUpTo(caret);
    } else if (r < 0) {
        topPos = caret;
        LayoutFromTop();
    } else if (r < topRow) {
        ScrollRowsUp(topRow - r);
    } else if (r + rows.BlockRows(r) > topRow + visibleRows) {
        // The whole block must fit below: a block of 3 rows at row 18, with topRow 0 and 20
        // visible rows, scrolls by 1.
        ScrollRowsDown(r + rows.BlockRows(r) - topRow - visibleRows);
    }
    // Read only now, because the scrolling above recomputes the caret point.
    const int x = caretPoint.x;
    const int h = hScroll;
    int next;
    // Without a selection the two points are equal, so this branch also serves a plain caret.
    if (caretPoint.row == anchorPoint.row) {
        const int lo = std::min(caretPoint.x, anchorPoint.x);
        const int hi = std::max(caretPoint.x, anchorPoint.x);
        // A selection that fits is shown whole, and the scroll stays put if both ends are already
        // in view. A wider one follows the end where the caret is.
        if (hi - lo <= wrapWidth)
            next = lo < h ? (lo < wrapWidth ? 0 : lo - 2 * avgCharWidth)
                          : (hi < h + wrapWidth ? h : hi + leftMargin - wrapWidth);
        else
            next = x == hi ? x - wrapWidth : x;
    } else if (x < h) {
        next = x - 2 * avgCharWidth;
    } else if (x < h + wrapWidth) {
        next = h;
    } else {
        // Brings the caret to the right edge: x 500 with a margin of 10 and a wrap width of 400
        // gives 110.
        next = x + leftMargin - wrapWidth;
    }
    return SetHScroll(next);
}

// ---- typing ----

bool EditLayout::Type(int code, bool overwrite, UndoHistory* undo)
{
    // Changes the buffer, records the change for undo, moves the caret, and then updates either
    // one row or the whole window. The answer is false only when there is no buffer.
    lastTypeInPlace = false;
    if (!buffer)
        return false;
    const TextPos oldCaret = caret;
    const TextPos oldAnchor = anchor;
    const bool hadSelection = anchor != caret;
    TextPos pos = SelectionStart();
    bool full = false;
    Ptr<TextBuf> captured;
    const int32_t lengthBefore = buffer->GetLength();
    if (hadSelection) {
        // A selection goes first whatever the key, and its text is captured so that one undo
        // record covers both the removal and the typed character.
        buffer->Delete(pos, SelectionEnd() - pos, &captured);
        full = true;
    }
    TextPos changed;  // the position whose row the change is looked for in
    if (code == 8) {
        if (!hadSelection && oldCaret != 0) {
            // The buffer is asked for the previous character, so the length deleted follows from
            // the distance and need not be 1.
            pos = buffer->MoveChar(pos, -1);
            buffer->Delete(pos, oldCaret - pos, &captured);
        }
        // A Backspace at the start of the text with no selection changes nothing and leaves no
        // record.
        if ((hadSelection || oldCaret != 0) && undo)
            undo->Record(2, oldCaret, oldAnchor, pos, captured, pos, 0);
        caret = anchor = pos;
        // The rows still describe the text before the edit, so the old caret finds the row that
        // held the deleted character.
        changed = oldCaret;
    } else if (code == 13) {
        const TextPos end = buffer->InsertNewline(pos);
        if (undo)
            undo->Record(6, oldCaret, oldAnchor, pos, captured, pos, end - pos);
        caret = anchor = end;
        full = true;
        changed = end;
    } else {
        // With a selection, captured already holds the removed text, so it is not passed again;
        // overwrite is off too, because the selection was what got replaced.
        const TextPos end = buffer->InsertChar(pos, static_cast<char>(code), overwrite && !hadSelection,
                                                hadSelection ? nullptr : &captured);
        if (undo)
            undo->Record(6, oldCaret, oldAnchor, pos, captured, pos, 1);
        caret = anchor = end;
        changed = end;
    }
    const int32_t delta = buffer->GetLength() - lengthBefore;

    // Where a change can move words between rows the window is laid out afresh;
    // otherwise the changed row alone.
    const int32_t row = rows.FindRow(changed);
    // Replacing in place needs a plain text row within the window; blocks, the end row and rows
    // out of sight are left to the full layout.
    if (!full) {
        if (row < topRow || row > LastVisibleRow() || row >= rows.Count() || IsEndRow(row) ||
            rows.RowKind(row) != DisplayRow::kTextRow)
            full = true;
    }
    int32_t column = 0;
    if (!full) {
        column = changed - rows.RowStart(row);
        // A change at the row's very start can affect the row before it.
        if (column <= 0)
            full = true;
    }
    // A shorter first word may now fit on the row above: a blank typed inside "foo" can let "f"
    // move up. If a blank stands earlier in the row, the first word is untouched and the row can
    // be treated alone.
    if (!full && (code == 8 || editlayout::IsBlank(static_cast<char>(code)))) {
        // A Backspace looks before the old caret, a blank before itself.
        const int32_t look = std::min(code == 8 ? column : column - 1, rows.RowLength(row));
        const char* text = rows.RowText(row);
        bool blank = false;
        for (int32_t i = 0; i < look && !blank; ++i)
            blank = editlayout::IsBlank(text[i]);
        if (!blank)
            full = true;
    }
    if (!full) {
        const TextPos start = rows.RowStart(row);
        const TextLine rest = buffer->LineFrom(start);
        std::vector<DisplayRowPtr> fresh = LayoutTextLine(rest, row);
        // The row's break must have stayed in place: a row of 40 bytes with one byte typed has to
        // come out as 41. Another length means that words moved between rows, so the window is
        // laid out again.
        if (fresh.size() == 1 && fresh[0]->Range().start == start &&
            fresh[0]->Range().length == rows.RowLength(row) + delta) {
            rows.ReplaceRow(row, *fresh[0]);
            // ReplaceRow has shifted the later starts by now, so the widest width and the caret
            // points can be taken from the list.
            maxRowWidth = rows.MaxWidth(topRow, visibleRows);
            UpdatePoints();
            lastTypeInPlace = true;
        } else {
            full = true;
        }
    }
    if (full)
        LayoutFromTop();
    EnsureCaretVisible();
    return true;
}

// ---- row moves and paging ----

TextPos EditLayout::RowMoveTarget(int direction)
{
    // Answers where the caret would go one row up or down, and may scroll for it, but does not
    // move the caret. The caret is brought into view first so that its row is in the list.
    EnsureCaretVisible();
    int32_t r = rows.FindRow(caret);
    if (r < 0 || r >= rows.Count())
        return caret;
    // The pixel x is kept rather than the column, so the caret moves straight up or down in a
    // proportional font.
    const int x = caretPoint.x;
    int32_t target;
    if (direction < 0) {
        target = r - 1;
        if (target < topRow) {
            const int before = topRow;
            ScrollRowsUp(before - target);
            // Scrolling renumbers the rows, so the target is taken afresh from topRow.
            target = topRow;
        }
        target = std::max(target, 0);
    } else {
        // From a block the step passes all its rows, so the caret does not stay in it.
        target = r + (rows.RowKind(r) == DisplayRow::kBlockFirst ? std::max(1, rows.BlockRows(r)) : 1);
        const int32_t last = LastVisibleRow();
        if (target > last) {
            ScrollRowsDown(target - last);
            target = LastVisibleRow();
        }
        target = std::min(target, rows.Count() - 1);
        // The end row holds no text, so the caret stops on the row above it.
        if (IsEndRow(target) && target > 0)
            --target;
    }
    while (target > 0 && rows.RowKind(target) == DisplayRow::kBlockFurther)
        --target;
    return rows.RowStart(target) + ColumnAtX(target, x);
}

TextPos EditLayout::PageTarget(bool down)
{
    if (!down && topPos == 0)
        return 0;
    // The column and the distance from the window's top are taken before scrolling, because
    // scrolling renumbers the rows.
    const int32_t caretRow = rows.FindRow(caret);
    const int32_t column = caretRow >= 0 && caretRow < rows.Count() ? caret - rows.RowStart(caretRow) : 0;
    int32_t off = caretRow - topRow;
    if (caretRow < 0 || caretRow >= rows.Count())
        off = -1;
    // One row stays in view from page to page: 20 visible rows move by 19.
    const int step = std::max(1, visibleRows - 1);
    if (down)
        ScrollRowsDown(step);
    else
        ScrollRowsUp(step);
    int32_t last = LastVisibleRow();
    if (IsEndRow(last))
        --last;
    // A caret that was out of view, or whose place now lies below the text, goes to the top row.
    if (off < 0 || topRow + off > last)
        off = 0;
    const int32_t target = topRow + off;
    if (IsEndRow(target))
        return buffer->EndPos();
    // The old column, but inside the row: a shorter row must not send the caret into
    // the next one.
    return rows.RowStart(target) + std::min(column, rows.RowLength(target));
}
