// Test doubles of the address-book and routing services that the settings and
// store layers reach through registered interfaces. Each registers itself while it
// lives and records what it was asked.
#pragma once

#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"

#include <string>
#include <vector>

namespace testsupport {

class FakeZabMgr : public ZabMgrInterface {
public:
    FakeZabMgr() : m_previous(SetZabMgr(this)) {}
    ~FakeZabMgr() override { SetZabMgr(m_previous); }
    void RemoveFolderReferences(const std::string& folderRef) override { removed.push_back(folderRef); }

    std::vector<std::string> removed;

private:
    ZabMgrInterface* m_previous;
};

class FakeZoneFilter : public ZoneFilterInterface {
public:
    explicit FakeZoneFilter(std::vector<std::string> zoneRefs)
        : zones(std::move(zoneRefs)), m_previous(SetZoneFilter(this))
    {
    }
    ~FakeZoneFilter() override { SetZoneFilter(m_previous); }
    int FindZone(const std::string& folderRef) override
    {
        for (size_t i = 0; i < zones.size(); ++i)
            if (zones[i] == folderRef)
                return int(i);
        return -1;
    }
    void RemoveZone(int index) override { zones.erase(zones.begin() + index); }
    bool Save() override
    {
        ++saves;
        return true;
    }

    std::vector<std::string> zones;
    int saves = 0;

private:
    ZoneFilterInterface* m_previous;
};

} // namespace testsupport
