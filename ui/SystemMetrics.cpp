/*
 * Asks the toolkit for window measures and substitutes a constant wherever the answer is not
 * positive. The specific getters go through GetSystemMetricOr with their own fallbacks, so layouts
 * receive a number above 0 from them.
 */
#include "ui/SystemMetrics.h"

#include <wx/window.h>

namespace sysmetrics {
constexpr int kFrameFallback = 4;
constexpr int kSmallIconFallback = 16;
constexpr int kScrollFallback = 16;
} // namespace sysmetrics

int GetSystemMetricOr(wxSystemMetric metric, int fallback, const wxWindow* window)
{
    int value = wxSystemSettings::GetMetric(metric, window);
    return value > 0 ? value : fallback;
}

int GetFrameBorderX(const wxWindow* window)
{
    return GetSystemMetricOr(wxSYS_FRAMESIZE_X, sysmetrics::kFrameFallback, window);
}

int GetFrameBorderY(const wxWindow* window)
{
    return GetSystemMetricOr(wxSYS_FRAMESIZE_Y, sysmetrics::kFrameFallback, window);
}

wxSize GetSmallIconSize(const wxWindow* window)
{
    // Width and height fall back separately: answers of -1 and 24 give 16 x 24.
    return wxSize(GetSystemMetricOr(wxSYS_SMALLICON_X, sysmetrics::kSmallIconFallback, window),
                  GetSystemMetricOr(wxSYS_SMALLICON_Y, sysmetrics::kSmallIconFallback, window));
}

int GetVScrollWidth(const wxWindow* window)
{
    return GetSystemMetricOr(wxSYS_VSCROLL_X, sysmetrics::kScrollFallback, window);
}
