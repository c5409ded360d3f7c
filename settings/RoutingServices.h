// What the lower layers use of mail routing: the folder classifier, which keeps one
// zone per destination folder, and the zone manager, which names the routing
// destinations (folders, each known by its zone id text). The routing module
// registers both at start-up.
#pragma once

#include "base/Ptr.h"

#include <cstdint>
#include <deque>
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

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class wxWindow;

// One routing destination.
class IZoneInfo {
public:
    virtual ~IZoneInfo() = default;
    virtual std::string GetId() = 0;
    virtual std::string GetName() = 0;
    // A new standalone element named by the tag ("folder" without one) with the
    // attributes "id" and "name".
    virtual xmlNodePtr ToXml(const char* tag = nullptr);
};

class ZoneInfoList : public std::deque<Ptr<IZoneInfo>> {
public:
    virtual ~ZoneInfoList() = default;
    // A new standalone element named by the tag ("folders" without one) with one
    // "folder" child per destination, in list order.
    virtual xmlNodePtr ToXml(const char* tag = nullptr) const;
};

// The routing destinations as the address book sees them. Until routing supplies
// its folder zone manager, the operations beyond the two look-ups answer as a
// manager without destinations would.
class IZoneMgr {
public:
    virtual ~IZoneMgr() = default;
    // A new destination made with the new-folder dialog, the path proposed; its zone
    // id ("00000000" when the user cancelled).
    virtual std::string NewNamedZone(wxWindow* parent, const std::string& path);
    virtual std::string NewZone(wxWindow* parent);
    virtual ZoneInfoList GetZones() { return ZoneInfoList(); }
    // Whether the definitions changed since they were read.
    virtual bool IsModified() { return false; }
    // Reads the definitions again; true when they changed.
    virtual bool Refresh() { return false; }
    virtual bool Save() { return true; }
    // The folder id of the junk destination.
    virtual uint32_t GetJunkZone() { return 0; }
    // The zone id of the destination with that name (trimmed); empty when none.
    virtual std::string GetZoneId(const std::string& name) = 0;
    // The display name of the destination; empty when no destination has that id.
    virtual std::string GetZoneName(const std::string& zoneId) = 0;
};

// One of the user's identities.
class IPersonaInfo {
public:
    virtual ~IPersonaInfo() = default;
    virtual std::string GetId() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetEmail() = 0;
    virtual ZoneInfoList GetFolders() = 0;
    // A new destination object owned by the caller, or null.
    virtual IZoneInfo* GetDefaultFolder() = 0;
    // A new standalone element named by the tag ("persona" without one) with "id",
    // "name" and "email", a "folders" child and, when there is one, a
    // "defaultfolder" child.
    virtual xmlNodePtr ToXml(const char* tag = nullptr);
};

typedef std::deque<Ptr<IPersonaInfo>> PersonaInfoList;

// The user's identities as routing and the address book see them.
class IPersonaMgr {
public:
    virtual ~IPersonaMgr() = default;
    // A new identity owned by the caller, or null when no enabled mail persona has
    // that id.
    virtual IPersonaInfo* GetPersona(const std::string& id) = 0;
    virtual PersonaInfoList GetMailPersonas() = 0;
    // Appends the identities whose addresses the text matches.
    virtual void FindPersonas(const std::string& address, PersonaInfoList& list) = 0;
    virtual void GetPersonasForZone(const std::string& zoneId, PersonaInfoList& list) = 0;
    virtual PersonaInfoList GetAllPersonas() = 0;
};

// The stand-ins the address book loads with until routing supplies the real
// managers: no destinations, no identities.
class NullZoneMgr : public IZoneMgr {
public:
    std::string GetZoneId(const std::string&) override { return std::string(); }
    std::string GetZoneName(const std::string&) override { return std::string(); }
};
class NullPersonaMgr : public IPersonaMgr {
public:
    IPersonaInfo* GetPersona(const std::string&) override { return nullptr; }
    PersonaInfoList GetMailPersonas() override { return PersonaInfoList(); }
    void FindPersonas(const std::string&, PersonaInfoList&) override {}
    void GetPersonasForZone(const std::string&, PersonaInfoList&) override {}
    PersonaInfoList GetAllPersonas() override { return PersonaInfoList(); }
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
