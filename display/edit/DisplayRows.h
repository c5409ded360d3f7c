// The editor's display rows: one row per screen line of the text around the visible
// area (a long source line wraps into several rows; an embedded block takes rows of its
// own), with the queries the editor asks while it scrolls, patches rows as the user
// types, and compares freshly formatted rows with those on screen. Also the measuring
// and drawing of text with tab stops that the editor and the message display use.
#pragma once

#include "display/text/TextBuf.h"
#include "display/text/UrlScan.h"

#include <wx/cursor.h>
#include <wx/gdicmn.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

class wxDC;
class wxFont;
class wxWindow;

// A row's segments, each {length in characters, kind; kind 1 is a link}.
using RowSegments = UrlSegments;

struct RowAndColumnAnswer {
    int32_t row;
    int32_t column;
};

class DisplayRow {
public:
    static constexpr int kTextRow = 0;
    static constexpr int kBlockFirst = 1;
    static constexpr int kBlockFurther = 2;

    DisplayRow(TextRange range, const char* characters, bool quoted, int width, bool sourceStart, int blockKind = 0,
               int blockRow = 0, int blockRows = 1);

    const TextRange& Range() const { return m_range; }
    const std::string& Text() const { return m_text; }
    bool IsQuoted() const { return m_quoted; }
    int Width() const { return m_width; }
    bool IsSourceStart() const { return m_sourceStart; }
    int BlockKind() const { return m_blockKind; }
    int BlockRow() const { return m_blockRow; }
    int BlockRows() const { return m_blockRows; }

    // The segments, computed on first demand for a text row (with links off the row
    // is one plain segment); a block row has none.
    const RowSegments& GetSegments(bool links);
    // The mouse cursor over x: the hand over a link while links are active, the arrow
    // over an inactive link, the I-beam elsewhere.
    wxStockCursor CursorAt(wxDC& dc, int x, bool links, bool linksActive, int tabWidth);

private:
    friend class DisplayRowList;
    TextRange m_range;
    std::string m_text;
    RowSegments m_segments;
    bool m_segmentsMade = false;
    bool m_quoted;
    int m_width;
    bool m_sourceStart;
    int m_blockKind;
    int m_blockRow;
    int m_blockRows;
};

using DisplayRowPtr = std::unique_ptr<DisplayRow>;

class DisplayRowList {
public:
    // Answers of FindRow / RowAndColumn beyond the rows.
    static constexpr int32_t kBeforeFirst = -1;
    static constexpr int32_t kAfterLast = 0x7FFFFFFF;
    // The start of a row that has no position in the text.
    static constexpr int32_t kNoPosition = TextPos::EndOfText;

    void Clear();
    void Append(std::vector<DisplayRowPtr> rows);
    void Prepend(std::vector<DisplayRowPtr> rows);
    int32_t Count() const { return static_cast<int32_t>(m_rows.size()); }

    // Every index out of range answers the default named beside it.
    TextPos RowStart(int32_t i) const;         // 0
    TextRange RowRange(int32_t i) const;       // start 0
    bool IsSourceStart(int32_t i) const;       // false
    const char* RowText(int32_t i) const;      // ""
    int RowWidth(int32_t i) const;             // 0
    int32_t RowLength(int32_t i) const;        // 0
    int RowKind(int32_t i) const;              // 0
    int BlockRows(int32_t i) const;            // 1
    bool IsQuoted(int32_t i) const;            // false
    const DisplayRow* Row(int32_t i) const;    // null
    TextRange GetRow(int32_t i, bool links, std::string& text, bool& quoted, int& kind,
                     const RowSegments** segments = nullptr);
    int MaxWidth(int32_t first, int32_t n) const;

    // The row holding pos: -1 before the first row, 0x7FFFFFFF from the last row's
    // start + length + 1 on; a position in a block answers the block's first row.
    int32_t FindRow(TextPos pos) const;
    // The row n rows from pos's row (a block counts as one row).
    int32_t MoveByRows(TextPos pos, int32_t n) const;
    RowAndColumnAnswer RowAndColumn(TextPos pos) const;
    // Drop the rows before the source line that holds row i; answers row i's new index.
    int32_t DropBefore(int32_t i);
    // Drop from the first source line that starts at or after row i; answers the count.
    int32_t DropFrom(int32_t i);
    // Row i is retyped: later rows move by the length difference. Answers the count.
    int32_t ReplaceRow(int32_t i, const DisplayRow& row);
    // 0: different; 1: the same look but other characters; 2: the same.
    int CompareRows(int32_t i, DisplayRowList& other, int32_t j, bool links);
    wxStockCursor CursorAt(int32_t i, int x, bool links, bool linksActive, int tabWidth, wxWindow* window,
                           const wxFont& font);

    bool IsChanged() const { return m_changed; }
    void ResetChanged() { m_changed = false; }

private:
    bool InRange(int32_t i) const { return i >= 0 && i < Count(); }
    std::vector<DisplayRowPtr> m_rows;
    bool m_changed = false;
};

// The width of the characters drawn with tab stops every tabWidth pixels (0: a tab is
// an ordinary character).
int TextWidth(wxDC& dc, const char* characters, int32_t length, int tabWidth);
// The same rule over any measure of a run without tabs.
int TextWidthBy(const std::function<int(std::string_view)>& measure, const char* characters, int32_t length,
                int tabWidth);
// Draws them at point, tab stops counted from originX; the gaps the tabs leave are
// filled in the text background colour. Answers the width drawn.
int DrawTabbedText(wxDC& dc, wxPoint point, const char* characters, int32_t length, int tabWidth, int originX);
