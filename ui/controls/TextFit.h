// Texts shortened with "..." to a pixel width, for labels that must keep to their
// control's width.
#pragma once

#include <wx/string.h>

class wxDC;
class wxWindow;

// The text shortened to maxWidth pixels on the device context in its current font;
// mode 1 keeps the end of a path, any other mode the beginning of the text.
wxString FitTextToDc(wxDC& dc, int maxWidth, int mode, const wxString& text);
// The same on the window's client width in the window's font.
wxString FitTextToWindowWidth(wxWindow* window, int mode, const wxString& text);
