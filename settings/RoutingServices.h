// What the lower layers use of mail routing: the folder classifier, which keeps one
// zone per destination folder, and the zone manager, which names the routing
// destinations (folders, each known by its zone id text). The routing module
// registers both at start-up.
#pragma once

#include "base/Ptr.h"

#include <cstdint>
#include <deque>
#include <set>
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

class CsvList;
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

    // The name of the first destination whose id equals the id ignoring case (the id
    // is not trimmed); empty when none.
    std::string GetNameOfId(const std::string& zoneId) const;
    // The id of the first destination whose trimmed name equals the trimmed name
    // ignoring case; empty when none.
    std::string GetIdOfName(const std::string& name) const;
    // Every name in list order, joined with ", ".
    std::string JoinNames() const;
};

// The routing destinations. The folder zone manager of routing makes every mail
// folder but the Junk folder a destination, known by its folder id in eight hex
// digits and named by its path in the folder tree.
class IZoneMgr {
public:
    virtual ~IZoneMgr() = default;
    // A new destination made with the new-folder dialog, the path proposed; its zone
    // id ("00000000" when the user cancelled).
    virtual std::string NewNamedZone(wxWindow* parent, const std::string& path) = 0;
    virtual std::string NewZone(wxWindow* parent) = 0;
    virtual ZoneInfoList GetZones() = 0;
    // Whether the definitions changed since they were read.
    virtual bool IsModified() = 0;
    // Reads the definitions again; true when they changed.
    virtual bool Refresh() = 0;
    virtual bool Save() = 0;
    // The folder id of the junk destination.
    virtual uint32_t GetJunkZone() = 0;
    // The zone id of the destination with that name (trimmed); empty when none. By
    // default looked up in GetZones.
    virtual std::string GetZoneId(const std::string& name);
    // The display name of the destination; empty when no destination has that id. By
    // default looked up in GetZones.
    virtual std::string GetZoneName(const std::string& zoneId);
    // Whether the content classifier learns from the destination's folder (its
    // training folder property); false for an unknown destination.
    virtual bool IsTrainingFolder(const std::string&) { return false; }
    // Sets that property; true when it changed (false for an unknown destination).
    virtual bool SetTrainingFolder(const std::string&, bool) { return false; }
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

// What an address book loaded without managers works with: no destinations, no
// identities. The program's book gets routing's managers (registered below).
class NullZoneMgr : public IZoneMgr {
public:
    std::string NewNamedZone(wxWindow*, const std::string&) override { return "00000000"; }
    std::string NewZone(wxWindow*) override { return "00000000"; }
    ZoneInfoList GetZones() override { return ZoneInfoList(); }
    bool IsModified() override { return false; }
    bool Refresh() override { return false; }
    bool Save() override { return true; }
    uint32_t GetJunkZone() override { return 0; }
};
class NullPersonaMgr : public IPersonaMgr {
public:
    IPersonaInfo* GetPersona(const std::string&) override { return nullptr; }
    PersonaInfoList GetMailPersonas() override { return PersonaInfoList(); }
    void FindPersonas(const std::string&, PersonaInfoList&) override {}
    void GetPersonasForZone(const std::string&, PersonaInfoList&) override {}
    PersonaInfoList GetAllPersonas() override { return PersonaInfoList(); }
};

// The registered zone and persona managers; null before routing registered them.
IZoneMgr* GetZoneMgr();
IZoneMgr* SetZoneMgr(IZoneMgr* manager);
IPersonaMgr* GetPersonaMgr();
IPersonaMgr* SetPersonaMgr(IPersonaMgr* manager);

// Zone reference lists: comma-separated destinations, each a name or a zone id,
// converted item by item. Mode 0 turns names into zone ids, mode 1 zone ids into
// names, mode 2 leaves the items as they are. A trailing "*" (the default mark) is
// set aside and put back; empty items and items whose result is empty are dropped
// with their mark; the rest are joined with ", ". Double quotes group an item and
// enclose a name that holds a comma or a quote (doubled inside): such a name is
// looked up without them and written with them. Without a manager, modes 0 and 1
// give "".
std::string ConvertZoneRefs(IZoneMgr* manager, const CsvList& items, int mode);
// The same over a set, in its byte-wise order.
std::string ConvertZoneRefSet(IZoneMgr* manager, const std::set<std::string>& items, int mode);
// The text split as a list with its quotes kept.
std::string ConvertZoneText(IZoneMgr* manager, const std::string& text, int mode);
inline std::string ZoneNamesToIds(IZoneMgr* manager, const std::string& text)
{
    return ConvertZoneText(manager, text, 0);
}
inline std::string ZoneIdsToNames(IZoneMgr* manager, const std::string& text)
{
    return ConvertZoneText(manager, text, 1);
}
inline std::string ZoneIdSetToNames(IZoneMgr* manager, const std::set<std::string>& ids)
{
    return ConvertZoneRefSet(manager, ids, 1);
}

// A destination name as a list item: enclosed in double quotes (inner quotes
// doubled) when it holds a comma or a quote, so that a list splits it as one item.
std::string QuoteZoneName(const std::string& name);
// The reverse for one item read with its quotes kept.
std::string UnquoteZoneName(const std::string& item);
