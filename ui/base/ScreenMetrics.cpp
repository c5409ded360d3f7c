/*
 * Answers how much screen there is for placing windows. GetScreenLayout takes the layout from an
 * installed source, or else asks the toolkit, and the size functions derive their results from it.
 * A layout is computed anew on each call, so changes to displays or panels show up in the next
 * answer.
 */
#include "ui/base/ScreenMetrics.h"

#include <algorithm>
#include <wx/display.h>

namespace screenmetrics {

// What a display that cannot be asked is taken to be.
constexpr int kFallbackWidth = 1024;
constexpr int kFallbackHeight = 768;

// Not owned: an installed source must stay alive until it is replaced.
IScreenMetrics* g_metrics = nullptr;

ScreenLayout ToolkitLayout()
{
    ScreenLayout layout;
    const unsigned count = wxDisplay::GetCount();
    layout.displayCount = int(count);
    for (unsigned i = 0; i < count; ++i) {
        wxDisplay display(i);
        const wxRect area = display.GetGeometry();
        // Displays 1920 and 1280 wide, side by side, give a box 3200 wide.
        layout.allDisplays = i == 0 ? area : layout.allDisplays.Union(area);
        // The first display stands in as primary until one that says it is primary overwrites it.
        if (display.IsPrimary() || (i == 0 && layout.primary.IsEmpty())) {
            layout.primary = area;
            layout.primaryClient = display.GetClientArea();
        }
    }
    // Reached with no displays or with an unusable primary area. The whole layout is then replaced
    // by one display without panels, so its parts agree with each other.
    if (layout.primary.width <= 0 || layout.primary.height <= 0) {
        int w = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
        int h = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
        layout.primary = wxRect(0, 0, w > 0 ? w : kFallbackWidth, h > 0 ? h : kFallbackHeight);
        layout.primaryClient = layout.primary;
        layout.allDisplays = layout.primary;
        layout.displayCount = 1;
    }
    return layout;
}

// What the panels take off one axis: the strips between the display's edges and its
// client area's (none when the client area lies outside, which a toolkit that knows
// no panels may report).
int PanelStrips(int start, int length, int clientStart, int clientLength)
{
    if (clientLength <= 0)
        return 0;
    // A display from 0 to 1080 whose client area runs from 30 to 1030 loses 30 before and 50
    // after, 80 in all. Clamping at 0 stops a client edge outside the display from adding space.
    const int before = std::max(0, clientStart - start);
    const int after = std::max(0, (start + length) - (clientStart + clientLength));
    return before + after;
}

} // namespace screenmetrics

IScreenMetrics* SetScreenMetrics(IScreenMetrics* metrics)
{
    IScreenMetrics* previous = screenmetrics::g_metrics;
    screenmetrics::g_metrics = metrics;
    return previous;
}

ScreenLayout GetScreenLayout()
{
    return screenmetrics::g_metrics ? screenmetrics::g_metrics->GetLayout() : screenmetrics::ToolkitLayout();
}

wxSize GetScreenSize() { return GetScreenLayout().primary.GetSize(); }

int GetUsableScreenWidth()
{
    const ScreenLayout layout = GetScreenLayout();
    // Only the total spans all displays; the strips below are still the primary's: 3200 with a
    // 60-wide dock leaves 3140.
    const int width = layout.displayCount > 1 ? layout.allDisplays.width : layout.primary.width;
    return width - screenmetrics::PanelStrips(layout.primary.x, layout.primary.width, layout.primaryClient.x,
                                              layout.primaryClient.width);
}

int GetUsableScreenHeight()
{
    const ScreenLayout layout = GetScreenLayout();
    const int height = layout.displayCount > 1 ? layout.allDisplays.height : layout.primary.height;
    return height - screenmetrics::PanelStrips(layout.primary.y, layout.primary.height, layout.primaryClient.y,
                                               layout.primaryClient.height);
}

int GetSystemMetricOr(wxSystemMetric which, const wxWindow* window, int fallback)
{
    int value = wxSystemSettings::GetMetric(which, window);
    // 0 counts as unknown too, not only -1.
    return value > 0 ? value : fallback;
}
