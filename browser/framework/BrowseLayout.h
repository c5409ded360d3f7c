// How a browse-type window arranges its three panes: six arrangements of two margins
// and three slots, described as data (each rectangle a list of edge rules), six orders
// that say which pane goes into which slot, and the layout record that remembers the
// arrangement, the order, the zoom and the margin sizes of every arrangement and order.
//
// Sizes are kept in pixels while the window is open and stored in screen units
// (ten-thousandths of the primary screen's width), so that a layout moved to another
// screen keeps its proportions. The stored text is "%u,%u,%d" (arrangement, order,
// zoom) followed by 72 ",%d" sizes, arrangement-major, then order, then margin.
#pragma once

#include "settings/Params.h"

#include <array>
#include <cstdint>
#include <string>

#include <wx/gdicmn.h>

class XmlElement;

// One edge (or the width or height) of a rectangle, from a source value.
struct EdgeRule {
    int source;    // 0 margin 0, 1 margin 1, 2 the client area
    int target;    // 0 left, 1 top, 2 right, 3 bottom, 4 width, 5 height; else left
    int kind;      // 0 own position, 1 metric, 2 source, 3/5 source - 1, 4/6 source + 1; else metric
    int selector;  // client: 2 W, 3 H, else 0; margin: position (+Tv for 2, +Th for 3)
    int metric;    // 1 one pixel, 2 Tv, 3 Th, else 0
};

struct MarginRef {
    int source;
    int selector;
};

struct MarginSpec {
    int orientation;  // 0 vertical (moves left and right), 1 horizontal
    bool doubleGap;   // the maximum keeps room for two margins
    int percent;      // the default position, in per cent of the client's width or height
    EdgeRule edges[4];
    MarginRef minimum;
    MarginRef maximum;
};

struct ArrangementGeometry {
    MarginSpec margins[2];
    EdgeRule slots[3][4];
};

constexpr int kLayoutArrangements = 6;
constexpr int kLayoutOrders = 6;
constexpr int kLayoutSizes = kLayoutArrangements * kLayoutOrders * 2;
constexpr int kLayoutValues = 3 + kLayoutSizes;

extern const ArrangementGeometry LayoutGeometry[kLayoutArrangements];
// For each order, the pane index placed in slot 0, 1 and 2.
extern const int PaneOrderTable[kLayoutOrders][3];

// What the edge rules read: the client's size, the two margin thicknesses and the
// margins' positions.
struct LayoutMetrics {
    int width = 0;
    int height = 0;
    int tv = 4;  // thickness of a vertical margin
    int th = 4;  // thickness of a horizontal margin
    int position[2] = {0, 0};
};

// The value of a source (margin 0 or 1, or the client area) read by a selector.
int EdgeSourceValue(const LayoutMetrics& metrics, int source, int selector);
// Applies one rule to the rectangle; ownPosition is the value of kind 0.
void ApplyEdgeRule(const EdgeRule& rule, const LayoutMetrics& metrics, int ownPosition, wxRect& rect);
// Four rules applied in order to an empty rectangle.
wxRect ApplyEdgeRules(const EdgeRule (&rules)[4], const LayoutMetrics& metrics, int ownPosition = 0);
// The margin's thickness along its axis of movement.
int MarginThickness(const MarginSpec& spec, const LayoutMetrics& metrics);
// The allowed positions of a margin; a window too small gives the minimum for both.
void MarginRange(const MarginSpec& spec, const LayoutMetrics& metrics, int& minimum, int& maximum);
// Minimum plus the stored size, clamped to the range.
int MarginPosition(const MarginSpec& spec, const LayoutMetrics& metrics, int size);

// Pixels of a size in screen units and back, for a screen that wide.
int LayoutUnitsToPixels(int units, int screenWidth);
int LayoutPixelsToUnits(int pixels, int screenWidth);

// The 75 stored values (arrangement, order, zoom, 72 sizes) from a layout text: tokens
// at runs of commas and blanks, each its sign and leading digits; missing tokens give
// 0 (the first three) and -1 (sizes); then validated.
std::array<int16_t, kLayoutValues> ParseLayoutText(const std::string& text);
std::string FormatLayoutText(const std::array<int16_t, kLayoutValues>& values);
// Index of a size among the 72: arrangement-major, then order, then margin.
constexpr int LayoutSizeIndex(int arrangement, int order, int margin)
{
    return (arrangement * kLayoutOrders + order) * 2 + margin;
}

// The layout record of one browse-type window.
class BrowseLayout {
public:
    BrowseLayout(int defaultArrangement, int defaultOrder, ParamId layoutParam);

    // Defaults: the given arrangement and order, not zoomed, every size -1.
    void Reset();
    // Reads the layout: the saved window's "Layout" (not for a new window), else the
    // layout parameter, else the legacy file (a home-folder name, or null); then sizes
    // in pixels, -1 becoming each margin's default share of mainClient, measured on a
    // screen screenWidth wide.
    void Load(const XmlElement* node, bool isNewWindow, const char* legacyFile, const wxSize& mainClient,
              int screenWidth);
    // The same from text (the legacy file aside); for tests and callers in hand.
    void LoadValues(const std::array<int16_t, kLayoutValues>& values, const wxSize& mainClient, int screenWidth);

    int GetArrangement() const { return m_arrangement; }
    int GetOrder() const { return m_order; }
    bool IsZoomed() const { return m_zoom != 0; }
    // Pixels from the margin's minimum position, for the current arrangement and order.
    int GetSize(int margin) const { return m_sizes[size_t(LayoutSizeIndex(m_arrangement, m_order, margin))]; }
    void SetSize(int margin, int pixels);
    int GetSizeOf(int arrangement, int order, int margin) const
    {
        return m_sizes[size_t(LayoutSizeIndex(arrangement, order, margin))];
    }
    // False when both are already the current ones (or out of range).
    bool SetArrangement(int arrangement, int order);
    const std::array<int16_t, kLayoutValues>& GetSaved() const { return m_saved; }

    // The saved copy takes the current arrangement, order, zoom and the two current
    // sizes in screen units; the other sizes stay as read.
    void UpdateSaved(bool zoomed, int screenWidth);
    std::string Format() const { return FormatLayoutText(m_saved); }
    void SaveToParam(bool zoomed, int screenWidth);
    void SaveToNode(bool zoomed, XmlElement& node, int screenWidth);
    ParamId GetLayoutParam() const { return m_param; }

private:
    int m_defaultArrangement;
    int m_defaultOrder;
    ParamId m_param;
    int m_arrangement = 0;
    int m_order = 0;
    int m_zoom = 0;
    std::array<int16_t, kLayoutSizes> m_sizes{};
    std::array<int16_t, kLayoutValues> m_saved{};
};

// Reads the legacy layout file's 150 bytes (75 little-endian 16-bit values); false
// when the file is missing (values unchanged) ; a short file gives `shortRead`.
enum class LegacyLayoutRead { Missing, Short, Read };
LegacyLayoutRead ReadLegacyLayout(const std::string& path, std::array<int16_t, kLayoutValues>& values);
