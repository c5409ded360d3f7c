/*
 * Builds rows of state icons from image and mask pairs, draws them and finds the column under a
 * point. Both constructors end in Build, which merges the pairs through CombineImageAndMask into
 * one flat icon list and records where each column starts and how wide its widest icon is. Draw
 * and Icon look icons up through those records, and HitTest adds up the same widths. Nothing
 * changes the columns or icons after construction.
 */
#include "shell/frame/BitmapStrip.h"

#include "ui/ResourceBitmap.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/image.h>

// The toolkit draws no AND/XOR pairs: the mask becomes the image's own transparency.
wxBitmap CombineImageAndMask(const wxBitmap& image, const wxBitmap& mask)
{
    // Also covers an invalid image, which is returned as it came and later counts as nothing to
    // draw.
    if (!image.IsOk() || !mask.IsOk() || mask.GetSize() != image.GetSize())
        return image;
    wxImage pixels = image.ConvertToImage();
    const wxImage maskPixels = mask.ConvertToImage();
    // SetAlpha needs an alpha channel. One that exists already is kept, so pixels under the black
    // part of the mask retain their own transparency.
    if (!pixels.HasAlpha())
        pixels.InitAlpha();
    for (int y = 0; y < pixels.GetHeight(); ++y)
        for (int x = 0; x < pixels.GetWidth(); ++x)
            if (maskPixels.GetRed(x, y) > 127)  // white: the background shows
                pixels.SetAlpha(x, y, 0);
    return wxBitmap(pixels);
}

namespace bitmapstrip {

// Icon returns a reference, so its "no icon" answer must outlive the call.
const wxBitmap g_none;

} // namespace bitmapstrip

BitmapStrip::BitmapStrip(const std::vector<int>& statesPerColumn, const std::vector<std::string>& names,
                         bool compact)
    : m_compact(compact)
{
    std::vector<wxBitmap> bitmaps;
    // An empty name still takes its place in the list; otherwise the image and mask pairs after it
    // would shift.
    for (const std::string& name : names)
        bitmaps.push_back(name.empty() ? wxBitmap() : LoadResourceBitmap(name));
    Build(statesPerColumn, bitmaps);
}

BitmapStrip::BitmapStrip(const std::vector<int>& statesPerColumn, const std::vector<wxBitmap>& imagesAndMasks,
                         bool compact)
    : m_compact(compact)
{
    Build(statesPerColumn, imagesAndMasks);
}

// Icons lie in one list, column after column. With states {2, 3}, column 1 starts at icon 2, so
// its state 1 is icon 3, made from bitmaps 6 and 7. A negative count is taken as 0. Where the
// bitmaps run out an invalid icon is stored, which keeps the later indexes right.
void BitmapStrip::Build(const std::vector<int>& statesPerColumn, const std::vector<wxBitmap>& bitmaps)
{
    int first = 0;
    for (int states : statesPerColumn) {
        Column column{first, std::max(states, 0), 0};
        for (int s = 0; s < column.states; ++s) {
            const size_t at = 2 * size_t(first + s);
            m_icons.push_back(CombineImageAndMask(at < bitmaps.size() ? bitmaps[at] : wxBitmap(),
                                                   at + 1 < bitmaps.size() ? bitmaps[at + 1] : wxBitmap()));
            const wxBitmap& icon = m_icons.back();
            if (icon.IsOk()) {
                column.width = std::max(column.width, icon.GetWidth());
                m_size.y = std::max(m_size.y, icon.GetHeight());
            }
        }
        m_size.x += column.width;
        first += column.states;
        m_columns.push_back(column);
    }
}

BitmapStrip::~BitmapStrip() = default;

const wxBitmap& BitmapStrip::Icon(int column, int state) const
{
    if (column < 0 || column >= ColumnCount() || state < 0 || state >= m_columns[column].states)
        return bitmapstrip::g_none;
    return m_icons[m_columns[column].first + state];
}

int BitmapStrip::Draw(wxDC& dc, const wxPoint& origin, int rowHeight, const std::vector<int>& states,
                      const std::vector<const wxBitmap*>& overrides) const
{
    int x = origin.x;
    for (int c = 0; c < ColumnCount(); ++c) {
        // A column beyond the end of the states counts as -1, which leaves it to its override. A
        // state of 0 or more takes precedence over the override, even when it has no valid icon.
        const int state = c < int(states.size()) ? states[c] : -1;
        const wxBitmap* icon = nullptr;
        if (state >= 0)
            icon = &Icon(c, state);
        else if (c < int(overrides.size()) && overrides[c])
            icon = overrides[c];
        const bool shows = icon && icon->IsOk();
        if (shows) {
            // Centred in the row; an icon taller than the row starts above its top.
            const int y = origin.y + (rowHeight - icon->GetHeight()) / 2;
            dc.DrawBitmap(*icon, x, y, true);
        }
        // A compact strip closes the gap of a column that shows nothing; otherwise the column's
        // width is passed over. The step is the column's width even when the icon drawn is
        // narrower.
        if (shows || !m_compact)
            x += m_columns[c].width;
    }
    return x;
}

// A column's right edge belongs to the next one. With left 10 and widths 16 and 20, x 25 is column
// 0, x 26 to 45 is column 1 and x 46 gives -1. A column of width 0 is never hit.
int BitmapStrip::HitTest(int left, int x) const
{
    if (x < left)
        return -1;
    int edge = left;
    for (int c = 0; c < ColumnCount(); ++c) {
        edge += m_columns[c].width;
        if (x < edge)
            return c;
    }
    return -1;
}
