// What the store layer uses of mail routing: the folder classifier, which keeps one
// zone per destination folder. The routing module registers it at start-up.
#pragma once

#include <string>

class ZoneFilterInterface {
public:
    virtual ~ZoneFilterInterface() = default;
    // The index of the zone of a folder reference; -1 when there is none.
    virtual int FindZone(const std::string& folderRef) = 0;
    virtual void RemoveZone(int index) = 0;
    virtual bool Save() = 0;
};

// The registered classifier; null before routing registered one.
ZoneFilterInterface* GetZoneFilter();
ZoneFilterInterface* SetZoneFilter(ZoneFilterInterface* filter);
