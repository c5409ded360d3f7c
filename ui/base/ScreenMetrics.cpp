#include "ui/base/ScreenMetrics.h"

#include <wx/display.h>

namespace screenmetrics {

// What a display that cannot be asked is taken to be.
constexpr int kFallbackWidth = 1024;
constexpr int kFallbackHeight = 768;

} // namespace screenmetrics

wxSize GetScreenSize()
{
    wxRect area = wxDisplay::GetCount() > 0 ? wxDisplay(0u).GetGeometry() : wxRect();
    if (area.width <= 0 || area.height <= 0) {
        int w = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
        int h = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
        return wxSize(w > 0 ? w : screenmetrics::kFallbackWidth, h > 0 ? h : screenmetrics::kFallbackHeight);
    }
    return area.GetSize();
}

int GetSystemMetricOr(wxSystemMetric which, const wxWindow* window, int fallback)
{
    int value = wxSystemSettings::GetMetric(which, window);
    return value > 0 ? value : fallback;
}
