// The editor's model of what its window shows: the display rows laid out around the
// visible window over a TextBuf, the scroll state, the caret and the selection, and
// the rules that wrap lines into rows, scroll, map points to positions and keep the
// caret in view. Only the rows around the window exist: a scroll lays out the lines
// that come into view and drops those that leave it, a jump lays out afresh, so a
// text of any size costs time in proportion to the window.
//
// Text is measured through an EditMeasure, so the rules run against a device context
// in the control and against a fixed width per character in tests. No window is
// touched here; BigEdit paints what this lays out.
#pragma once

#include "display/edit/DisplayRows.h"
#include "display/text/DirectiveLines.h"
#include "display/text/TextBuf.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class UndoHistory;
class wxDC;

// How the editor measures text.
class EditMeasure {
public:
    virtual ~EditMeasure() = default;
    // The width of a run without tabs.
    virtual int Width(std::string_view run) = 0;
    // widths[i] = the width of the run's first i + 1 bytes (a byte inside a multi-byte
    // character has the width of the characters before it). One measure per call.
    virtual void Extents(std::string_view run, std::vector<int>& widths) = 0;
    // A kind-C directive line's picture size; false with 0 x 0 when it names none.
    virtual bool MeasurePicture(const char* line, int32_t length, AttachmentPictures& pictures, int sizeLimit,
                                int& width, int& height) = 0;
};

// Measures on a device context with its current font.
class DcEditMeasure : public EditMeasure {
public:
    explicit DcEditMeasure(wxDC& dc) : m_dc(dc) {}
    int Width(std::string_view run) override;
    void Extents(std::string_view run, std::vector<int>& widths) override;
    bool MeasurePicture(const char* line, int32_t length, AttachmentPictures& pictures, int sizeLimit, int& width,
                        int& height) override;

private:
    wxDC& m_dc;
};

// A point of the text: x in pixels from the text origin of its row, and the row.
struct RowPoint {
    int x = 0;
    int32_t row = 0;
    bool operator==(const RowPoint& o) const { return x == o.x && row == o.row; }
    bool operator!=(const RowPoint& o) const { return !(*this == o); }
};

struct EditOptions {
    bool wrapToWindow = false;
    bool showDividers = false;
    bool highlightUrls = false;
    bool underlineUrls = false;
    bool urlHandCursor = false;
    int wrapColumn = 0;    // break column in characters; 0 or less: none
    int tabColumns = 8;    // tab stop distance in characters
    int marginChars = 0;   // left margin in average character widths; 0: the frame width
    std::string quoteMarkers = ">";
    std::string hideQuotedMarker;
};

class EditLayout {
public:
    // The longest wrap column: a line of more characters breaks even without one.
    static constexpr int kMaxWrapColumn = 998;
    static constexpr int kMinWrapColumn = 10;

    explicit EditLayout(EditMeasure* measure = nullptr) : m_measure(measure) {}
    void SetMeasure(EditMeasure* measure) { m_measure = measure; }
    EditMeasure* Measure() const { return m_measure; }

    // Configuration and metrics (pixels).
    EditOptions options;
    int lineHeight = 16;
    int avgCharWidth = 8;
    int externalLeading = 0;
    int tabPixels = 64;
    int frameWidth = 4;
    int leftMargin = 4;
    int clientWidth = 0;
    int clientHeight = 0;

    // Text and rows.
    TextBuf* buffer = nullptr;
    AttachmentPictures* pictures = nullptr;  // none: kind-C lines draw nothing
    DisplayRowList rows;
    int32_t topRow = 0;
    TextPos topPos = 0;
    int visibleRows = 0;
    int wrapWidth = 0;
    int charsPerWrapWidth = 0;
    int maxRowWidth = 0;
    int hScroll = 0;

    // Selection: [min(anchor, caret), max(anchor, caret)); the caret moves.
    TextPos anchor = 0;
    TextPos caret = 0;
    RowPoint caretPoint;
    RowPoint anchorPoint;

    // Metrics from the font's: tab pixels and the margin follow; the size stays.
    void SetMetrics(int lineHeight, int avgCharWidth, int externalLeading, int frameWidth);
    // A new client size: true when the rows must be laid out again (the visible row
    // count changed, or the wrap width while wrapping at the window).
    bool SetClientSize(int width, int height);

    // Wrapping.
    int WrapColumn(bool quoted) const;
    // -1: the first n characters take fewer columns than the wrap column, 0 exactly
    // as many, 1 more.
    int ColumnFit(const char* text, int32_t n, bool quoted) const;
    // The rows of one text line (a line record); with a hint row (>= 0) the line is the
    // rest of a text line from that row's start and only its first row is made.
    std::vector<DisplayRowPtr> LayoutTextLine(const TextLine& line, int32_t hintRow = -1);

    // Laying out the window; each ends by recomputing topPos, maxRowWidth and the
    // caret points.
    void LayoutFromTop();
    void LayoutUpTo(TextPos pos);
    void ScrollRowsUp(int n);
    void ScrollRowsDown(int n);
    // False when the position is already in the top row.
    bool ScrollToThumb(int percent);
    void FinishLayout();

    // Positions and points.
    int32_t RowOf(TextPos pos) const { return rows.FindRow(pos); }
    bool IsEndRow(int32_t row) const;
    int32_t LastVisibleRow() const;
    RowPoint PointOfPosition(TextPos pos);
    TextPos PositionAtPoint(wxPoint point, bool beyondEnd);
    int32_t ColumnAtX(int32_t row, int x);
    // The tab-expanded width of the row's first n characters.
    int RowTextWidth(int32_t row, int32_t n);
    char RowDirectiveKind(int32_t row) const;
    // Client rectangles covering the text between the two points.
    std::vector<wxRect> SelectionRegion(RowPoint a, RowPoint b) const;
    int TextOriginX() const { return leftMargin - hScroll; }

    // The caret.
    bool HasSelection() const { return anchor != caret; }
    TextPos SelectionStart() const { return anchor < caret ? anchor : caret; }
    TextPos SelectionEnd() const { return anchor < caret ? caret : anchor; }
    void UpdatePoints();
    // The client y of the caret's row. A caret off the window (above the top row, or
    // past the rows laid out, kAfterLast) sits just outside it: such a row number is
    // too far from the top row for its pixel offset to fit an int.
    int CaretTop() const;
    // False when nothing moves (pos is the caret and extending or no selection).
    bool MoveCaret(TextPos pos, bool extend);
    // Scrolls so the caret's row is on screen and the caret's x inside the wrap width;
    // true when hScroll changed.
    bool EnsureCaretVisible();
    bool SetHScroll(int x);

    // Typing: Backspace (8), Enter (13) or a character; changes the text, records the
    // undo step, lays out again (the changed row alone where it can) and keeps the
    // caret in view. False when nothing was typed (a read-only control never calls it).
    bool Type(int code, bool overwrite, UndoHistory* undo);
    // Set by Type: whether the last typing laid out the changed row in place.
    bool lastTypeInPlace = false;

    // One row up (-1) or down (+1) at the caret's x; answers the target position.
    TextPos RowMoveTarget(int direction);
    // Paging without scroll lock: scrolls and answers the caret's new position.
    TextPos PageTarget(bool down);

private:
    // Width of the first n bytes of text with tab stops, from one measure of each run.
    void TabbedExtents(const char* text, int32_t n, std::vector<int>& widths);
    int TabbedWidth(const char* text, int32_t n);
    TextLine LineOfRow(int32_t row) const;
    bool IsQuoteMarker(char c) const;

    EditMeasure* m_measure;
    std::vector<int> m_extents;
};
