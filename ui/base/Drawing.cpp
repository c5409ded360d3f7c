/*
 * Fills, measures and draws on a caller's device context, and decodes bitmaps together with their
 * palettes. The drawing helpers change pens, brushes, fonts and clipping through scoped objects,
 * so the context comes back as it was. Text passes through AnsiToWx both when measured and when
 * drawn, so widths match the output even under a ScopedTextDecoder. DibBitmap decodes the picture
 * with the toolkit but takes the palette from the raw file bytes.
 */
#include "ui/base/Drawing.h"

#include "base/Endian.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/window.h>

void FillRectColour(wxDC& dc, const wxRect& rect, const wxColour& colour) { FillRectBrush(dc, rect, wxBrush(colour)); }

void FillRectBrush(wxDC& dc, const wxRect& rect, const wxBrush& brush)
{
    // A selected pen would draw an outline around the filled area.
    wxDCPenChanger pen(dc, *wxTRANSPARENT_PEN);
    wxDCBrushChanger brushChanger(dc, brush);
    dc.DrawRectangle(rect);
}

void FillRectCoords(wxDC& dc, int left, int top, int right, int bottom, const wxBrush& brush)
{
    // Right and bottom are exclusive: left 10 and right 15 fill the five columns 10 to 14.
    FillRectBrush(dc, wxRect(left, top, right - left, bottom - top), brush);
}

void GetFontMetrics(wxDC& dc, const wxFont* font, int* averageWidth, int* height, int* externalLeading,
                    int* lineHeight, int* descent, int* ascent, int* pointSize)
{
    wxFontMetrics metrics;
    // A null or invalid font means measuring with whatever font the context already has.
    if (font && font->IsOk()) {
        wxDCFontChanger changer(dc, *font);
        metrics = dc.GetFontMetrics();
    } else {
        metrics = dc.GetFontMetrics();
    }
    if (averageWidth)
        *averageWidth = metrics.averageWidth;
    if (height)
        *height = metrics.height;
    if (externalLeading)
        *externalLeading = metrics.externalLeading;
    if (lineHeight)
        *lineHeight = metrics.height + metrics.externalLeading;
    if (descent)
        *descent = metrics.descent;
    if (ascent)
        *ascent = metrics.ascent;
    if (pointSize) {
        // 96 stands in when the context reports no resolution, which also keeps the division below
        // away from zero.
        int ppi = dc.GetPPI().y > 0 ? dc.GetPPI().y : 96;
        // Half the divisor is added with the sign of the value, so it rounds to nearest: height 16
        // less leading 3 at 96 per inch is 936 / 96 = 9.75, which gives 10.
        int64_t points = int64_t(metrics.height - metrics.internalLeading) * 72;
        *pointSize = int((points + (points >= 0 ? ppi / 2 : -ppi / 2)) / ppi);
    }
}

int GetTextWidth(wxDC& dc, const std::string& text) { return dc.GetTextExtent(AnsiToWx(text)).x; }

void DrawTextClipped(wxDC& dc, int x, int y, const wxRect& rect, const std::string& text, size_t length)
{
    wxDCClipper clip(dc, rect);
    // The toolkit paints the text background itself only in the solid mode.
    dc.DrawText(AnsiToWx(std::string_view(text).substr(0, length)), x, y);
}

void DrawFocusRectangle(wxDC& dc, const wxRect& rect)
{
    // Keeps the inside of the frame untouched, as only the outline is wanted.
    wxDCBrushChanger brush(dc, *wxTRANSPARENT_BRUSH);
    wxColour background = dc.GetTextBackground();
    if (background.IsOk()) {
        // A solid frame goes first so that the gaps between the dots show the background colour
        // and not what was drawn there before.
        wxDCPenChanger under(dc, wxPen(background));
        dc.DrawRectangle(rect);
    }
    wxDCPenChanger dots(dc, wxPen(dc.GetTextForeground(), 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(rect);
}

void DrawTextCentred(wxDC& dc, const std::string& text, int centreX, int y)
{
    // The half width is cut to a whole number: centre 100 and width 31 start at 85.
    dc.DrawText(AnsiToWx(text), centreX - GetTextWidth(dc, text) / 2, y);
}

void RectSetLeft(wxRect& rect, int x)
{
    // Taken before x changes, since the right edge is not stored: x 10, width 20 moved to 15
    // leaves width 15.
    int right = rect.x + rect.width;
    rect.x = x;
    rect.width = right - x;
}

void RectSetRight(wxRect& rect, int x) { rect.width = x - rect.x; }

void RectSetBottom(wxRect& rect, int y) { rect.height = y - rect.y; }

bool DcTextMeasure::Measure(std::string_view text, int& width)
{
    if (!m_dc.IsOk())
        return false;
    wxCoord w = 0, h = 0;
    // The font is handed to the measuring call itself, so the context's selected font does not
    // change; null means that one.
    m_dc.GetTextExtent(AnsiToWx(text), &w, &h, nullptr, nullptr, m_font && m_font->IsOk() ? m_font : nullptr);
    width = w;
    return true;
}

std::string FitTextToWidth(wxDC& dc, const wxFont* font, int maxWidth, int mode, const std::string& text)
{
    DcTextMeasure measure(dc, font);
    return FitText(measure, maxWidth, mode, text);
}

std::string FitTextToWindow(wxWindow* window, int mode, const std::string& text)
{
    wxClientDC dc(window);
    // A local copy, because its address must stay valid throughout the fitting call.
    wxFont font = window->GetFont();
    return FitTextToWidth(dc, font.IsOk() ? &font : nullptr, window->GetClientSize().x, mode, text);
}

std::vector<wxColour> DibPaletteColours(const uint8_t* header, size_t size)
{
    constexpr size_t kHeaderSize = 40;
    if (size < kHeaderSize)
        return {};
    // The 16-bit depth is stored low byte first.
    unsigned bits = unsigned(header[14]) | unsigned(header[15]) << 8;
    uint32_t entries = bits <= 8 ? uint32_t(1) << bits : 0;
    // A count in the header wins at any depth: 4 bits give 16 entries, but a count of 10 gives 10.
    if (uint32_t used = GetLE32(header + 32))
        entries = used;
    // Both limits come before any entry is read: 256 entries need 40 + 1024 = 1064 bytes.
    if (entries > 256 || kHeaderSize + size_t(entries) * 4 > size)
        return {};
    std::vector<wxColour> colours;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* quad = header + kHeaderSize + i * 4;
        // The table stores blue first, while the colour's constructor wants red first.
        colours.emplace_back(quad[2], quad[1], quad[0]);
    }
    return colours;
}

bool DibBitmap::Load(const std::string& resourceName)
{
    m_size = wxSize();
    CharBuf data;
    return Resources::ReadFile(false, resourceName, data) && data.Data() &&
           LoadFromMemory(data.Data(), data.Length());
}

bool DibBitmap::LoadFromMemory(const void* data, size_t size)
{
    // Emptying the object first means that a failure below leaves no earlier picture behind.
    Free();
    constexpr size_t kFileHeaderSize = 14;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The size is tested first, so the two signature bytes are read only when present.
    if (size < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    wxMemoryInputStream in(data, size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_BMP))
        return false;
    m_bitmap = wxBitmap(image);
    if (!m_bitmap.IsOk())
        return false;
    // The bitmap header begins right after the 14-byte file header. An empty result is no failure:
    // the picture then simply has no palette.
    std::vector<wxColour> colours = DibPaletteColours(bytes + kFileHeaderSize, size - kFileHeaderSize);
    if (!colours.empty()) {
        std::vector<unsigned char> red, green, blue;
        for (const wxColour& c : colours) {
            red.push_back(c.Red());
            green.push_back(c.Green());
            blue.push_back(c.Blue());
        }
        // The toolkit wants one array per channel, hence the three vectors.
        m_palette.Create(int(colours.size()), red.data(), green.data(), blue.data());
    }
    m_size = m_bitmap.GetSize();
    return true;
}

void DibBitmap::Draw(wxDC& dc) const
{
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0);
}

void DibBitmap::Free()
{
    m_bitmap = wxBitmap();
    m_palette = wxPalette();
    m_size = wxSize();
}
