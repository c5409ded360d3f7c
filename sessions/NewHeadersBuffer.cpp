#include "sessions/NewHeadersBuffer.h"

#include <mutex>
#include <utility>

namespace newheadersbuffer {

// Installed at start-up and read by tasks on the background thread.
std::mutex g_lock;
HeadersTaskServices g_services;
GroupServersLookup g_lookup;

} // namespace newheadersbuffer

HeadersTaskServices SetHeadersTaskServices(HeadersTaskServices services)
{
    std::lock_guard<std::mutex> guard(newheadersbuffer::g_lock);
    std::swap(newheadersbuffer::g_services, services);
    return services;
}

HeadersTaskServices GetHeadersTaskServices()
{
    std::lock_guard<std::mutex> guard(newheadersbuffer::g_lock);
    return newheadersbuffer::g_services;
}

GroupServersLookup SetGroupServersLookup(GroupServersLookup lookup)
{
    std::lock_guard<std::mutex> guard(newheadersbuffer::g_lock);
    std::swap(newheadersbuffer::g_lookup, lookup);
    return lookup;
}

void GetServersOfGroup(const std::string& group, std::set<uint32_t>& servers)
{
    GroupServersLookup lookup;
    {
        std::lock_guard<std::mutex> guard(newheadersbuffer::g_lock);
        lookup = newheadersbuffer::g_lookup;
    }
    if (lookup)
        lookup(group, servers);
}
