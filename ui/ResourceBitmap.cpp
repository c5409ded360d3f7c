/*
 * Reads PNG members of the base archive into memory and decodes them there, with any failure
 * giving an invalid bitmap that the icon bundle simply leaves out.
 */
#include "ui/ResourceBitmap.h"

#include "base/Format.h"
#include "base/UiStrings.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

wxBitmap LoadResourceBitmap(const std::string& name)
{
    CharBuf data;
    // The length includes the added NUL, so below 2 there is no image data.
    if (!Resources::ReadFile(true, "bitmaps/" + name + ".png", data) || data.Length() < 2)
        return wxBitmap();
    // Registered on first need, and only when no PNG handler exists yet.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;  // a damaged bitmap is reported by its invalid result
    wxMemoryInputStream in(data.Data(), data.Length() - 1);  // without the added NUL
    wxImage image(in, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIconBundle LoadResourceIconBundle(const std::string& name)
{
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxBitmap bitmap = LoadResourceBitmap(name + std::to_string(size));
        if (bitmap.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(bitmap);
            icons.AddIcon(icon);
        }
    }
    return icons;
}
