// A drawing device that keeps what is drawn on it instead of pixels: texts (with the
// font's weight and the colours they were drawn in), bitmaps and rectangles, each with
// the clipping box it was drawn under. Text is measured in the selected font by a
// memory device, so a painter lays out as on the screen. For the painters' tests.
#pragma once

#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>

namespace uitest {

// One drawing call, frozen with the device state in force when it was made. RecordingDCImpl::Add
// fills it in, so a later change of font, colour or clip leaves earlier entries as they were.
struct DrawnOp {
    enum Kind { Text, Bitmap, Rectangle } kind = Text;
    std::string text;  // UTF-8
    wxRect box;        // where: a text's origin and extent, a bitmap's or rectangle's box
    bool bold = false;
    // For a text, background is the text background colour; for a bitmap or rectangle it is the
    // brush colour. A test of a filled box therefore looks here, not at foreground.
    wxColour foreground, background;
    bool opaque = false;
    wxRect clip;  // empty: none
};

class RecordingDCImpl : public wxDCImpl {
public:
    // Only the reference to ops is bound here. RecordingDC makes this object while constructing
    // its base class, before its own ops member exists, so the constructor must not read or fill
    // the vector.
    explicit RecordingDCImpl(wxDC* owner, std::vector<DrawnOp>& ops)
        : wxDCImpl(owner), m_ops(ops), m_bitmap(8, 8, 24), m_measure(m_bitmap)
    {
        m_ok = true;
    }

    bool CanDrawBitmap() const override { return true; }
    bool CanGetTextExtent() const override { return true; }
    void DoGetSize(int* width, int* height) const override
    {
        // A caller may ask for one dimension only and pass null for the other.
        if (width)
            *width = 2000;
        if (height)
            *height = 2000;
    }
    void DoGetSizeMM(int* width, int* height) const override { DoGetSize(width, height); }
    int GetDepth() const override { return 24; }
    wxSize GetPPI() const override { return wxSize(96, 96); }

    void SetFont(const wxFont& font) override
    {
        // An invalid font is remembered but not handed to the measuring device, which keeps the
        // last valid one for character sizes. Add records text drawn with an invalid font as not
        // bold.
        m_font = font;
        if (font.IsOk())
            m_measure.SetFont(font);
    }
    void SetPen(const wxPen& pen) override { m_pen = pen; }
    void SetBrush(const wxBrush& brush) override { m_brush = brush; }
    void SetBackground(const wxBrush& brush) override { m_backgroundBrush = brush; }
    void SetBackgroundMode(int mode) override { m_backgroundMode = mode; }
#if wxUSE_PALETTE
    void SetPalette(const wxPalette&) override {}
#endif
    void SetLogicalFunction(wxRasterOperationMode function) override { m_logicalFunction = function; }
    wxCoord GetCharHeight() const override { return m_measure.GetCharHeight(); }
    wxCoord GetCharWidth() const override { return m_measure.GetCharWidth(); }
    void DoGetTextExtent(const wxString& string, wxCoord* x, wxCoord* y, wxCoord* descent,
                         wxCoord* externalLeading, const wxFont* theFont) const override
    {
        // The font is passed along explicitly: the caller's if there is one, else the selected
        // one. DoDrawText passes null and so gets the extent in the selected font.
        m_measure.GetTextExtent(string, x, y, descent, externalLeading, theFont ? theFont : &m_font);
    }
    void Clear() override {}
    // Clipping boxes intersect, as on a screen device; the device has no origin.
    void DoSetClippingRegion(wxCoord x, wxCoord y, wxCoord w, wxCoord h) override
    {
        const wxRect box(x, y, w, h);
        // The first box is taken as it is, later ones can only shrink it. For example (0, 0, 100,
        // 50) followed by (80, 10, 60, 60) leaves (80, 10, 20, 40).
        m_clip = m_hasClip ? m_clip.Intersect(box) : box;
        m_hasClip = true;
    }
    void DoSetDeviceClippingRegion(const wxRegion& region) override
    {
        // A region is reduced to its bounding box, so one made of separate pieces also lets
        // through the gaps between them.
        const wxRect box = region.GetBox();
        DoSetClippingRegion(box.x, box.y, box.width, box.height);
    }
    // Dropping the flag is enough: m_clip keeps its old value, but nothing reads it until the next
    // DoSetClippingRegion overwrites it.
    void DestroyClippingRegion() override { m_hasClip = false; }
    bool DoGetClippingRect(wxRect& rect) const override
    {
        // With no clip set the whole surface is reported, so this size has to agree with
        // DoGetSize.
        rect = m_hasClip ? m_clip : wxRect(0, 0, 2000, 2000);
        return m_hasClip;
    }
    bool DoFloodFill(wxCoord, wxCoord, const wxColour&, wxFloodFillStyle) override { return false; }
    bool DoGetPixel(wxCoord, wxCoord, wxColour*) const override { return false; }
    void DoDrawPoint(wxCoord, wxCoord) override {}
    void DoDrawLine(wxCoord, wxCoord, wxCoord, wxCoord) override {}
    void DoDrawArc(wxCoord, wxCoord, wxCoord, wxCoord, wxCoord, wxCoord) override {}
    void DoDrawEllipticArc(wxCoord, wxCoord, wxCoord, wxCoord, double, double) override {}
    void DoDrawRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override
    {
        Add(DrawnOp::Rectangle, std::string(), wxRect(x, y, width, height));
    }
    void DoDrawRoundedRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height, double) override
    {
        // Recorded as a plain rectangle; the corner radius is dropped.
        DoDrawRectangle(x, y, width, height);
    }
    void DoDrawEllipse(wxCoord, wxCoord, wxCoord, wxCoord) override {}
    void DoCrossHair(wxCoord, wxCoord) override {}
    void DoDrawIcon(const wxIcon& icon, wxCoord x, wxCoord y) override
    {
        Add(DrawnOp::Bitmap, std::string(), wxRect(x, y, icon.GetWidth(), icon.GetHeight()));
    }
    void DoDrawBitmap(const wxBitmap& bmp, wxCoord x, wxCoord y, bool) override
    {
        Add(DrawnOp::Bitmap, std::string(), wxRect(x, y, bmp.GetWidth(), bmp.GetHeight()));
    }
    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override
    {
        wxCoord w = 0, h = 0;
        DoGetTextExtent(text, &w, &h, nullptr, nullptr, nullptr);
        Add(DrawnOp::Text, text.ToStdString(wxConvUTF8), wxRect(x, y, w, h));
    }
    // The angle is ignored, so the recorded box is that of the text written horizontally from the
    // same origin.
    void DoDrawRotatedText(const wxString& text, wxCoord x, wxCoord y, double) override { DoDrawText(text, x, y); }
    bool DoBlit(wxCoord xdest, wxCoord ydest, wxCoord width, wxCoord height, wxDC*, wxCoord, wxCoord,
                wxRasterOperationMode, bool, wxCoord, wxCoord) override
    {
        // Only the destination is kept. Nothing is read from the source device, and true tells the
        // caller that the copy succeeded.
        Add(DrawnOp::Bitmap, std::string(), wxRect(xdest, ydest, width, height));
        return true;
    }
    void DoDrawLines(int, const wxPoint[], wxCoord, wxCoord) override {}
    void DoDrawPolygon(int, const wxPoint[], wxCoord, wxCoord, wxPolygonFillMode) override {}

private:
    void Add(DrawnOp::Kind kind, const std::string& text, const wxRect& box)
    {
        DrawnOp op;
        op.kind = kind;
        op.text = text;
        op.box = box;
        // IsOk comes first because the weight of an invalid font must not be asked for. The
        // comparison takes in heavier weights than bold, while semibold (600 against 700) does not
        // count.
        op.bold = m_font.IsOk() && m_font.GetWeight() >= wxFONTWEIGHT_BOLD;
        op.foreground = m_textForegroundColour;
        op.background = kind == DrawnOp::Text ? m_textBackgroundColour : m_brush.GetColour();
        op.opaque = m_backgroundMode == wxBRUSHSTYLE_SOLID;
        if (m_hasClip)
            op.clip = m_clip;
        m_ops.push_back(op);
    }

    // Refers to RecordingDC::ops, which the test reads.
    std::vector<DrawnOp>& m_ops;
    wxRect m_clip;
    bool m_hasClip = false;
    wxBitmap m_bitmap;
    // Draws into m_bitmap, so it must stay declared after it: members are built in this order and
    // destroyed in reverse. It is mutable because the const measuring methods call it.
    mutable wxMemoryDC m_measure;
};

class RecordingDC : public wxDC {
public:
    RecordingDC() : wxDC(new RecordingDCImpl(this, ops)) {}
    // The texts drawn, in order.
    std::vector<DrawnOp> Texts() const
    {
        std::vector<DrawnOp> texts;
        for (const DrawnOp& op : ops)
            if (op.kind == DrawnOp::Text)
                texts.push_back(op);
        return texts;
    }

    // Operations of every kind in drawing order, so a test can also check what was painted over
    // what. Nothing here empties it between paints; a test that reuses the device clears it
    // itself.
    std::vector<DrawnOp> ops;
};

} // namespace uitest
