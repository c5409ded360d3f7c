/*
 * Measures a text and shortens it only when it is wider than the limit; the window variant
 * supplies the font and width and leaves the rest to the other.
 */
#include "ui/controls/TextFit.h"

#include <wx/control.h>
#include <wx/dcclient.h>

wxString FitTextToDc(wxDC& dc, int maxWidth, int mode, const wxString& text)
{
    if (dc.GetTextExtent(text).x <= maxWidth)
        return text;
    // A negative width counts as 0.
    return wxControl::Ellipsize(text, dc, mode == 1 ? wxELLIPSIZE_MIDDLE : wxELLIPSIZE_END, std::max(maxWidth, 0),
                                wxELLIPSIZE_FLAGS_NONE);
}

wxString FitTextToWindowWidth(wxWindow* window, int mode, const wxString& text)
{
    wxClientDC dc(window);
    if (window->GetFont().IsOk())
        dc.SetFont(window->GetFont());
    return FitTextToDc(dc, window->GetClientSize().x, mode, text);
}
