// A scrolled window that shows one bitmap stretched to its client area: the icon
// beside a message box's text, among others. Layouts may create it by its class name.
#pragma once

#include <memory>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

class ImgPanel : public wxScrolledWindow {
public:
    ImgPanel() = default;
    ImgPanel(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0);

    // Takes the bitmap over (the one held before is freed) and resizes the panel to
    // it, keeping its position.
    void SetBitmap(wxBitmap* bitmap);
    const wxBitmap* GetBitmap() const { return m_bitmap.get(); }

    // Draws the bitmap stretched to the given client size, its transparent parts
    // left alone; nothing without a bitmap or for an image without area.
    void Draw(wxDC& dc, const wxSize& clientSize) const;

private:
    void OnPaint(wxPaintEvent& event);

    std::unique_ptr<wxBitmap> m_bitmap;
    wxImage m_image;

    wxDECLARE_DYNAMIC_CLASS(ImgPanel);
    wxDECLARE_EVENT_TABLE();
};
