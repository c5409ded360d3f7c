// A row of small state icons side by side: each column shows one of its states, or
// nothing. Message lists, the header strip above a message, the status bar's gauge,
// the filter windows, the cabinet and the task monitor draw their icons through it.
#pragma once

#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxDC;

// An image and its mask (white where the background shows, black under the picture) as
// one bitmap with alpha, drawn with DrawBitmap(..., true); an invalid mask, or one of
// another size, leaves the image as it is.
wxBitmap CombineImageAndMask(const wxBitmap& image, const wxBitmap& mask);

class BitmapStrip {
public:
    // `names` holds two names per state, image then mask, column after column
    // (column 0 state 0 image, column 0 state 0 mask, column 0 state 1 image, …).
    // The images come from the resource archive. A mask is white where the
    // background shows and black under the icon; an empty mask name means the image
    // carries its own transparency.
    BitmapStrip(const std::vector<int>& statesPerColumn, const std::vector<std::string>& names, bool compact);
    // The same from bitmaps in hand, in the same order (an invalid mask: none).
    BitmapStrip(const std::vector<int>& statesPerColumn, const std::vector<wxBitmap>& imagesAndMasks, bool compact);
    ~BitmapStrip();

    // Draws the columns from `origin` to the right and returns the x after the last
    // column drawn or passed. A state below 0 shows nothing unless an override image
    // for that column is given (the override vectors may be empty).
    int Draw(wxDC& dc, const wxPoint& origin, int rowHeight, const std::vector<int>& states,
             const std::vector<const wxBitmap*>& overrides = {}) const;

    // The column under x, taking every column at its full width from `left`; -1
    // outside the strip.
    int HitTest(int left, int x) const;

    int ColumnCount() const { return int(m_columns.size()); }
    int ColumnWidth(int column) const { return m_columns[column].width; }
    // The sum of the column widths and the tallest icon's height.
    const wxSize& Size() const { return m_size; }
    bool IsCompact() const { return m_compact; }

    // The drawable icon of a column's state (its mask applied).
    const wxBitmap& Icon(int column, int state) const;

private:
    void Build(const std::vector<int>& statesPerColumn, const std::vector<wxBitmap>& imagesAndMasks);

    struct Column {
        int first;  // index of its first icon
        int states;
        int width;
    };
    std::vector<Column> m_columns;
    std::vector<wxBitmap> m_icons;  // shared with the archive's copies (reference counted)
    wxSize m_size;
    bool m_compact;
};
