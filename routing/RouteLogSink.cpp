/*
 * Holds the one registered routing log in an atomic pointer and formats log tags.
 */
#include "routing/RouteLogSink.h"

#include "base/Format.h"
#include "settings/Params.h"

#include <atomic>
#include <cinttypes>

namespace routelogsink {
std::atomic<RouteLogSink*> g_sink{nullptr};
} // namespace routelogsink

RouteLogSink* GetRouteLogSink() { return routelogsink::g_sink.load(); }

RouteLogSink* SetRouteLogSink(RouteLogSink* sink) { return routelogsink::g_sink.exchange(sink); }

bool IsRouteLogEnabled() { return GetParamBool(PRM_EMailFilters_LogEnable); }

std::string FormatRouteLogTag(const std::string& day, uint32_t position)
{
    // At most 400 bytes of the day are used; day "d" and position 512 give "d.512".
    return Format("%.400s.%" PRIu32, day.c_str(), position);
}
