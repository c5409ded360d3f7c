#include "sessions/NewHeadersBuffer.h"

#include <mutex>
#include <utility>

namespace newheadersbuffer {

// Installed at start-up (also by static registrars of higher folders, which may run
// before this file's statics: hence the function-local ones) and read by tasks on the
// background thread.
struct Registry {
    std::mutex lock;
    HeadersTaskServices services;
    GroupServersLookup lookup;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace newheadersbuffer

HeadersTaskServices SetHeadersTaskServices(HeadersTaskServices services)
{
    newheadersbuffer::Registry& r = newheadersbuffer::GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::swap(r.services, services);
    return services;
}

HeadersTaskServices GetHeadersTaskServices()
{
    newheadersbuffer::Registry& r = newheadersbuffer::GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.services;
}

GroupServersLookup SetGroupServersLookup(GroupServersLookup lookup)
{
    newheadersbuffer::Registry& r = newheadersbuffer::GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::swap(r.lookup, lookup);
    return lookup;
}

void GetServersOfGroup(const std::string& group, std::set<uint32_t>& servers)
{
    GroupServersLookup lookup;
    {
        newheadersbuffer::Registry& r = newheadersbuffer::GetRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        lookup = r.lookup;
    }
    if (lookup)
        lookup(group, servers);
}
