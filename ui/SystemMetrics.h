// The desktop's metrics with fallbacks: GTK answers -1 for the frame sizes and the
// small-icon size, where the program's layouts need a number.
#pragma once

#include <wx/gdicmn.h>
#include <wx/settings.h>

class wxWindow;

// The metric, or the fallback when the toolkit has no answer (-1 or 0).
int GetSystemMetricOr(wxSystemMetric metric, int fallback, const wxWindow* window = nullptr);
// The frame border width and height (fallback 4).
int GetFrameBorderX(const wxWindow* window = nullptr);
int GetFrameBorderY(const wxWindow* window = nullptr);
// The small icon's size (fallback 16 x 16).
wxSize GetSmallIconSize(const wxWindow* window = nullptr);
// The width of a vertical scroll bar (fallback 16).
int GetVScrollWidth(const wxWindow* window = nullptr);
