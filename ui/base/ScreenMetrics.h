// The screen and the system's measures as dialogs place themselves by them. The
// toolkit answers -1 for measures it does not know (GTK does for some), so every
// caller names the value to use then.
#pragma once

#include <wx/gdicmn.h>
#include <wx/settings.h>

class wxWindow;

// The displays as window placement sees them. The desktop's panels (docks, bars)
// take strips off the primary display's edges: its client area is what they leave.
struct ScreenLayout {
    wxRect primary;        // the primary display's whole area
    wxRect primaryClient;  // the part of it the panels leave free
    int displayCount = 1;
    wxRect allDisplays;    // the bounding box of every display
};

// Where the displays come from: the toolkit's, unless a test put in its own.
class IScreenMetrics {
public:
    virtual ~IScreenMetrics() = default;
    virtual ScreenLayout GetLayout() const = 0;
};
// Installs the source (null: the toolkit's displays again) and returns the previous
// one (null when that was the toolkit's).
IScreenMetrics* SetScreenMetrics(IScreenMetrics* metrics);
ScreenLayout GetScreenLayout();

// The size of the primary display (the whole screen area dialogs are kept on).
wxSize GetScreenSize();
// The width windows may be placed in: the primary display's, or with several
// displays the width of all of them together, less the strips panels take at the
// primary display's left and right edges. The height likewise with top and bottom.
int GetUsableScreenWidth();
int GetUsableScreenHeight();
// The measure, or the fallback when the toolkit does not know it.
int GetSystemMetricOr(wxSystemMetric which, const wxWindow* window, int fallback);
