#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"

#include "base/Format.h"

#include <atomic>

ContactType ContactTypeFromString(const std::string& text)
{
    static const char* const names[] = {"contact", "inboundmailinglist", "outboundmailinglist", "route", "unknown"};
    for (int i = 0; i < 5; ++i)
        if (StrICmp(text.c_str(), names[i]) == 0)
            return ContactType(i);
    return CONTACT_TYPE_CONTACT;
}

namespace {
std::atomic<ZabMgrInterface*> g_zabMgr{nullptr};
std::atomic<ZoneFilterInterface*> g_zoneFilter{nullptr};
} // namespace

ZabMgrInterface* GetZabMgr() { return g_zabMgr.load(); }
ZabMgrInterface* SetZabMgr(ZabMgrInterface* manager) { return g_zabMgr.exchange(manager); }
ZoneFilterInterface* GetZoneFilter() { return g_zoneFilter.load(); }
ZoneFilterInterface* SetZoneFilter(ZoneFilterInterface* filter) { return g_zoneFilter.exchange(filter); }
