// What assistive technology (a screen reader, or anything reading the accessibility
// tree) learns about a window that draws its own content: the toolkit only knows the
// texts of its native controls, so such a window says its role and its text here.
#pragma once

#include <wx/string.h>

class wxWindow;

enum class AccessibleRole { StatusBar, List, Header, InfoBar };

// Whether the toolkit has an accessibility layer to tell (callers skip building texts
// for nobody).
bool HasAccessibility();
// Sets the window's accessible role and name (each change is announced to the
// listeners). Does nothing where the toolkit has no accessibility layer.
void SetAccessibleText(wxWindow* window, AccessibleRole role, const wxString& name);
// Sets the window's accessible description: the longer text read on request.
void SetAccessibleDescription(wxWindow* window, const wxString& description);
