// What the lower layers use of mail routing: the folder classifier, which keeps one
// zone per destination folder, and the zone manager, which names the routing
// destinations (folders, each known by its zone id text). The routing module
// registers both at start-up.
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

// The routing destinations as the address book sees them.
class IZoneMgr {
public:
    virtual ~IZoneMgr() = default;
    // The zone id of the destination with that name (trimmed); empty when none.
    virtual std::string GetZoneId(const std::string& name) = 0;
    // The display name of the destination; empty when no destination has that id.
    virtual std::string GetZoneName(const std::string& zoneId) = 0;
};

// The registered zone manager; null before routing registered one.
IZoneMgr* GetZoneMgr();
IZoneMgr* SetZoneMgr(IZoneMgr* manager);

// Converts a comma-separated list of destinations item by item: mode 0 names to
// zone ids, mode 1 zone ids to names, mode 2 unchanged. A trailing "*" (the
// default mark) is set aside and put back; items whose result is empty are
// dropped; the rest are joined with ", ". Double quotes group an item and enclose
// a name that holds a comma or a quote (doubled inside): such a name is looked up
// without them and written with them. Without a manager, modes 0 and 1 give "".
std::string ConvertZoneList(IZoneMgr* manager, const std::string& text, int mode);

// A destination name as a list item: enclosed in double quotes (inner quotes
// doubled) when it holds a comma or a quote, so that a list splits it as one item.
std::string QuoteZoneName(const std::string& name);
// The reverse for one item read with its quotes kept.
std::string UnquoteZoneName(const std::string& item);
