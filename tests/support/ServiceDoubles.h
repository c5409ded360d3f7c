// Test doubles of the address-book and routing services that the settings and
// store layers reach through registered interfaces. Each registers itself while it
// lives and records what it was asked.
#pragma once

#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class FakeZabMgr : public ZabMgrInterface {
public:
    FakeZabMgr() : m_previous(SetZabMgr(this)) {}
    ~FakeZabMgr() override { SetZabMgr(m_previous); }
    void RemoveFolderReferences(const std::string& folderRef) override { removed.push_back(folderRef); }
    std::string GetMemPersonas(const std::string& addresses) override
    {
        asked.push_back(addresses);
        auto it = remembered.find(addresses);
        return it == remembered.end() ? std::string() : it->second;
    }

    std::vector<std::string> removed;
    // Answers of GetMemPersonas by address text, and the texts asked.
    std::map<std::string, std::string> remembered;
    std::vector<std::string> asked;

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

// Destinations by zone id and name; names are found trimmed and ignoring ASCII
// case, as the folder zone manager finds folders.
class FakeZoneMgr : public NullZoneMgr {
public:
    explicit FakeZoneMgr(std::map<std::string, std::string> namesById)
        : names(std::move(namesById)), m_previous(SetZoneMgr(this))
    {
    }
    ~FakeZoneMgr() override { SetZoneMgr(m_previous); }
    std::string GetZoneId(const std::string& name) override
    {
        size_t begin = name.find_first_not_of(" \t\r\n");
        size_t end = name.find_last_not_of(" \t\r\n");
        std::string trimmed = begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
        for (const auto& [id, known] : names)
            if (SameNoCase(known, trimmed))
                return id;
        return std::string();
    }
    std::string GetZoneName(const std::string& zoneId) override
    {
        auto it = names.find(zoneId);
        return it == names.end() ? std::string() : it->second;
    }

    std::map<std::string, std::string> names;

private:
    static bool SameNoCase(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
                return false;
        return true;
    }

    IZoneMgr* m_previous;
};

} // namespace testsupport
