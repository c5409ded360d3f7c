/*
 * Holds the bitmap twice, as the owned wxBitmap that is drawn and as a wxImage copy that supplies
 * the size, so SetBitmap must renew both before OnPaint hands the window's DC to Draw.
 */
#include "ui/controls/ImgPanel.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(ImgPanel, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(ImgPanel, wxScrolledWindow)
    EVT_PAINT(ImgPanel::OnPaint)
wxEND_EVENT_TABLE()

ImgPanel::ImgPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxScrolledWindow(parent, id, position, size, style, "panel")
{
}

void ImgPanel::SetBitmap(wxBitmap* bitmap)
{
    // The panel now owns the pointer; null clears the panel, and the empty image then gives a size
    // of 0 by 0.
    m_bitmap.reset(bitmap);
    m_image = m_bitmap && m_bitmap->IsOk() ? m_bitmap->ConvertToImage() : wxImage();
    Refresh(true);
    SetSize(m_image.IsOk() ? m_image.GetWidth() : 0, m_image.IsOk() ? m_image.GetHeight() : 0);
}

void ImgPanel::Draw(wxDC& dc, const wxSize& clientSize) const
{
    // An image without width or height has no finite scale: nothing to draw.
    if (!m_bitmap || !m_image.IsOk() || m_image.GetWidth() <= 0 || m_image.GetHeight() <= 0)
        return;
    double scaleX, scaleY;
    dc.GetUserScale(&scaleX, &scaleY);
    // Each axis scales separately: a 32x32 image in a 64x48 client area gets 2.0 and 1.5.
    dc.SetUserScale(double(clientSize.x) / m_image.GetWidth(), double(clientSize.y) / m_image.GetHeight());
    dc.DrawBitmap(*m_bitmap, 0, 0, true);
    dc.SetUserScale(scaleX, scaleY);
}

void ImgPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    Draw(dc, GetClientSize());
}
