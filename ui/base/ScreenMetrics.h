// The screen and the system's measures as dialogs place themselves by them. The
// toolkit answers -1 for measures it does not know (GTK does for some), so every
// caller names the value to use then.
#pragma once

#include <wx/gdicmn.h>
#include <wx/settings.h>

class wxWindow;

// The size of the primary display (the whole screen area dialogs are kept on).
wxSize GetScreenSize();
// The measure, or the fallback when the toolkit does not know it.
int GetSystemMetricOr(wxSystemMetric which, const wxWindow* window, int fallback);
