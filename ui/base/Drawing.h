// Small drawing helpers shared by the owner-drawn windows (list panes, headers, the
// message pane, printing, the splash screen), text fitting on a device context,
// and the splash screen's bitmap with its palette. Texts are the program's ANSI
// text.
#pragma once

#include "base/TextFit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/palette.h>

class wxWindow;

// The rectangle without outline, in the colour or brush; the device context's pen
// and brush are put back afterwards.
void FillRectColour(wxDC& dc, const wxRect& rect, const wxColour& colour);
void FillRectBrush(wxDC& dc, const wxRect& rect, const wxBrush& brush);
void FillRectCoords(wxDC& dc, int left, int top, int right, int bottom, const wxBrush& brush);

// With the font (when not null) selected for the call: the text metrics; lineHeight
// is height + external leading, pointSize (height - internal leading) × 72 / the
// vertical pixels per inch, rounded. Outputs passed as null are left alone.
void GetFontMetrics(wxDC& dc, const wxFont* font, int* averageWidth, int* height, int* externalLeading,
                    int* lineHeight, int* descent, int* ascent, int* pointSize);

int GetTextWidth(wxDC& dc, const std::string& text);
// The first length bytes of the text at (x, y), clipped to the rectangle, in the
// text colours; the background is painted only in the solid background mode.
void DrawTextClipped(wxDC& dc, int x, int y, const wxRect& rect, const std::string& text, size_t length);
// A dotted focus frame in the text foreground colour, over the text background
// colour when that is valid.
void DrawFocusRectangle(wxDC& dc, const wxRect& rect);
// The text at x = centreX - width / 2.
void DrawTextCentred(wxDC& dc, const std::string& text, int centreX, int y);

// Moves the left edge, keeping the right edge.
void RectSetLeft(wxRect& rect, int x);
void RectSetRight(wxRect& rect, int x);
void RectSetBottom(wxRect& rect, int y);

// Widths measured on a device context, with a font selected for each measure when
// one is given.
class DcTextMeasure : public TextMeasure {
public:
    DcTextMeasure(wxDC& dc, const wxFont* font) : m_dc(dc), m_font(font) {}
    bool Measure(std::string_view text, int& width) override;

private:
    wxDC& m_dc;
    const wxFont* m_font;
};

// FitText (base/TextFit.h) measured on the device context.
std::string FitTextToWidth(wxDC& dc, const wxFont* font, int maxWidth, int mode, const std::string& text);
// The same on the window's client area with its font, to its client width.
std::string FitTextToWindow(wxWindow* window, int mode, const std::string& text);

// The colours of a device-independent bitmap's palette from its 40-byte header and
// the colour table after it (blue, green, red, unused): 2^bits entries up to 8 bits
// per pixel, none above, replaced by the header's count of colours used when that
// is not 0. Empty when there are no entries or the bytes are too short.
std::vector<wxColour> DibPaletteColours(const uint8_t* header, size_t size);

// A bitmap of the resource archive (a ".bmp" member) with its palette.
class DibBitmap {
public:
    // Clears the size; true when the member was read and decoded.
    bool Load(const std::string& resourceName);
    // From the bytes of a ".bmp" file.
    bool LoadFromMemory(const void* data, size_t size);
    // The bitmap at (0, 0) at its own size.
    void Draw(wxDC& dc) const;
    void Free();

    const wxBitmap& GetBitmap() const { return m_bitmap; }
    const wxPalette& GetPalette() const { return m_palette; }
    wxSize GetSize() const { return m_size; }

private:
    wxBitmap m_bitmap;
    wxPalette m_palette;
    wxSize m_size;
};
