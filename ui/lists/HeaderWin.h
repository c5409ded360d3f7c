// The column header above a list pane. Column starts are kept in units of one
// hundredth of the header font's average character width, so columns keep their
// width in characters when the font changes. The user drags column edges (never
// reorders columns); a press counts as a click only when released inside its column.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <vector>
#include <wx/font.h>
#include <wx/overlay.h>
#include <wx/window.h>

class ListBrowser;
class ParamsChangedEvent;
class wxDC;
class wxImageList;

// The header font (the interface's header font, or a pane's own); installed by the
// program at start-up. Without one the desktop's font is used.
std::function<wxFont()> SetHeaderFontProvider(std::function<wxFont()> provider);

struct HeaderColumn {
    int start = 0;     // units
    int minWidth = 0;  // pixels
    std::string label;
};

struct HeaderLayout {
    explicit HeaderLayout(int n);
    // Moves column c (and every later one by the same units) so that it starts at x.
    void MoveEdge(int c, int x);
    int UnitsToPixels(int value) const { return (value * unit + 50) / 100; }
    int PixelsToUnits(int pixels) const { return (pixels * 100 + unit / 2) / unit; }
    int Start(int c) const { return columns[size_t(c)].start; }
    int StartPixels(int c) const
    {
        return columns[size_t(c)].start == INT_MAX ? INT_MAX : UnitsToPixels(Start(c));
    }

    int count;
    std::vector<HeaderColumn> columns;  // count + 1, the last a sentinel at INT_MAX
    int unit = 1;                       // pixels per character, at least 1
};

class HeaderMsgHandler {
public:
    virtual ~HeaderMsgHandler() = default;
    virtual void OnColumnClick(wxMouseEvent& event, int column, int offset, bool right) = 0;
    virtual void BeginColumnDrag(int x) = 0;
    virtual void MoveColumnDrag(int x) = 0;
    virtual void EndColumnDrag(int x) = 0;
    virtual void OnColumnsResized() {}
    void SetList(wxWindow* list) { m_list = list; }
    wxWindow* GetList() const { return m_list; }

protected:
    wxWindow* m_list = nullptr;
};

// Draws the edge-drag line over the list. GTK 3 cannot invert pixels, so the line is
// drawn on an overlay that is cleared and redrawn as it moves.
class BrowseHeaderMsgHandler : public HeaderMsgHandler {
public:
    explicit BrowseHeaderMsgHandler(wxWindow* list) { m_list = list; }
    void BeginColumnDrag(int x) override;
    void MoveColumnDrag(int x) override;
    void EndColumnDrag(int x) override;
    // The x of the line shown, -1 when none.
    int GetLineX() const { return m_lineX; }

private:
    void DrawDragLine(int x);
    wxOverlay m_overlay;
    int m_lineX = -1;
};

class HeaderWin : public wxWindow {
public:
    HeaderWin(wxWindow* parent, wxWindow* list, HeaderMsgHandler* handler, long style,
              int columns, bool clickable, bool focusMark);
    ~HeaderWin() override;

    void SetList(wxWindow* list);
    void SetColumnPositions(const int* starts);
    void GetColumnPositions(int* starts) const;
    void GetColumnPixels(int* starts) const;
    void SetColumnLabel(int column, const std::string& text);
    void SetColumnMinWidth(int column, int pixels);
    // (label indent, label height, label)
    void GetColumnExtent(int column, int& indent, int& height, std::string& label);
    int PixelsToUnits(int pixels) const { return m_layout.PixelsToUnits(pixels); }
    int UnitsToPixels(int units) const { return m_layout.UnitsToPixels(units); }
    void SetActive(bool on);
    void SetFocusMark(bool on);
    void SetSortColumn(int column);
    // Lists whose columns come and go: the header gets that many columns (at least
    // one), all without label or image, each one unit wide until positioned.
    void SetColumnCount(int columns);
    int GetColumnCount() const { return m_count; }
    // Column images (a sort arrow) come from the list (not owned; null: none); an
    // image is drawn at the right end of its column, the label shortened before it.
    void SetImageList(wxImageList* images);
    // -1 takes the image away.
    void SetColumnImage(int column, int image);
    int GetColumnImage(int column) const;
    void SetRightMargin(int pixels) { m_rightMargin = pixels; }
    // The room kept at the right end for the pane's maximise button.
    int GetRightMargin() const { return m_rightMargin; }
    // An invalid font uses the interface header font.
    void SetFontSpec(const wxFont& font);

    HeaderLayout& GetLayout() { return m_layout; }
    int GetSortColumn() const { return m_sortColumn; }
    bool IsResizing() const { return m_resizing; }
    bool IsPressed() const { return m_pressed; }
    bool IsPressedLook() const { return m_pressedLook; }

    // Mouse input as the handlers pass it on (tests and panes drive these directly).
    void HandleMotion(const wxPoint& pt);
    void HandleLeftDown(const wxPoint& pt);
    void HandleLeftUp(const wxPoint& pt);
    void HandleRightDown(const wxPoint& pt);
    void HandleRightUp(const wxPoint& pt);
    void HandleCaptureLost();

protected:
    virtual int AdjustHeight(int textHeight) { return textHeight; }
    // Measures the header font again and sets the bar's height (through AdjustHeight).
    void UpdateMetrics();
    virtual void DrawLabel(wxDC& dc, int column, const wxRect& rect, int indent,
                           const std::string& label);

private:
    void UpdateFonts();
    void DrawColumn(wxDC& dc, int column, const wxRect& rect, bool pressed);
    int HitColumn(int x);
    int ClampDragX(int x);
    int FrameSize();
    wxFont HeaderFont();
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);

    HeaderLayout m_layout;
    wxWindow* m_list;
    HeaderMsgHandler* m_handler;
    int m_count;
    int m_textIndent = 1;
    int m_textTop = 0;
    bool m_pressed = false;
    int m_pressedColumn = -1;
    int m_pressOffset = 0;
    wxRect m_pressedRect;
    bool m_pressedLook = false;
    bool m_resizing = false;
    int m_firstEdge = 0;
    int m_minX = 0;
    int m_lastEdge = 0;
    int m_edgeSplit = 0;
    int m_maxX = 0;
    bool m_active = false;
    bool m_clickable;
    bool m_focusMark;
    int m_sortColumn = -1;
    wxFont m_font, m_fontCopy, m_plainFont;
    wxFont m_fontSpec;
    bool m_plainLabels = false;
    int m_baseline = 0, m_plainBaseline = 0;
    int m_dragX = 0;
    int m_rightMargin = 0;
    wxMouseEvent m_lastEvent;
    wxImageList* m_images = nullptr;
    std::vector<int> m_columnImages;

    wxDECLARE_EVENT_TABLE();
};
