// The bitmaps of the folder icons (store/FolderIcons.h holds the table: numbers,
// texts and resource names). All eighteen are loaded from the resource archive on
// first use and kept for the rest of the run; use them on the UI thread.
#pragma once

#include "store/FolderIcons.h"

#include <wx/bitmap.h>

enum class FolderIconSize { Small, Medium };  // 16 and 32 pixels square

// The icon's bitmap; an invalid one when the archive lacks it.
const wxBitmap& GetFolderIconBitmap(const FolderIconEntry& icon, FolderIconSize size);
