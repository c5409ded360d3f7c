// Bitmaps of the resource archive: "bitmaps/<name>.png" in the base archive, loaded
// by the name the code uses ("BITMAP_FOLDER_MAILS").
#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The bitmap, or an invalid one (IsOk false) when the archive lacks it or it cannot
// be read. Call it on the UI thread after the archives were opened.
wxBitmap LoadResourceBitmap(const std::string& name);

// The icon at every size the archive holds ("<name>16", "<name>32", "<name>48");
// empty when it holds none.
wxIconBundle LoadResourceIconBundle(const std::string& name);
