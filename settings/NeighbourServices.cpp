/*
 * Keeps the process-wide pointers to the zone, persona, filter and ZabMgr services and turns zone
 * lists between names and ids or into XML. The list conversions all run through ConvertZoneItems,
 * which strips the default mark and the quotes from an item, asks the manager passed in by the
 * caller and puts both back. The manager's lookups search the list from GetZones, and an entry
 * that is not found comes back as an empty string, which drops it from the result.
 */
#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"

#include "base/DelimitedList.h"
#include "base/Format.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>

#include <atomic>

// The index in names is cast straight to ContactType, so the order of the strings has to follow
// the enum's values. A text that matches none of them, the empty one included, counts as a
// contact.
ContactType ContactTypeFromString(const std::string& text)
{
    static const char* const names[] = {"contact", "inboundmailinglist", "outboundmailinglist", "route", "unknown"};
    for (int i = 0; i < 5; ++i)
        if (StrICmp(text.c_str(), names[i]) == 0)
            return ContactType(i);
    return CONTACT_TYPE_CONTACT;
}

namespace {
// These slots do not own what they point to: the setters hand back the previous pointer and delete
// nothing, so the caller decides what becomes of it. Each is null until its setter is called.
std::atomic<ZabMgrInterface*> g_zabMgr{nullptr};
std::atomic<ZoneFilterInterface*> g_zoneFilter{nullptr};
std::atomic<IZoneMgr*> g_zoneMgr{nullptr};
std::atomic<IPersonaMgr*> g_personaMgr{nullptr};

// Blanks, tabs, CR and LF off both ends.
std::string TrimZoneName(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Mode 0 turns names into ids, mode 1 ids into names, and mode 2 keeps the items. With a null
// manager, modes 0 and 1 yield an empty string.
template <class Items>
std::string ConvertZoneItems(IZoneMgr* manager, const Items& items, int mode)
{
    std::string result;
    for (std::string item : items) {
        // The star marks the default item and stands outside the quotes, so it must come off
        // before unquoting. If the id of Home is 12, "Home*" becomes "12*" in mode 0.
        bool isDefault = !item.empty() && item.back() == '*';
        if (isDefault)
            item.pop_back();
        std::string converted;
        if (item.empty())
            continue;
        if (mode == 2)
            converted = item;
        else if (manager && mode == 0)
            converted = manager->GetZoneId(UnquoteZoneName(item));
        else if (manager && mode == 1)
            converted = QuoteZoneName(manager->GetZoneName(UnquoteZoneName(item)));
        // Items that cannot be resolved vanish together with their star, so the result may hold
        // fewer items than the input and no default.
        if (converted.empty())
            continue;
        if (!result.empty())
            result += ", ";
        result += converted;
        if (isDefault)
            result += '*';
    }
    return result;
}
} // namespace

ZabMgrInterface* GetZabMgr() { return g_zabMgr.load(); }
ZabMgrInterface* SetZabMgr(ZabMgrInterface* manager) { return g_zabMgr.exchange(manager); }
ZoneFilterInterface* GetZoneFilter() { return g_zoneFilter.load(); }
ZoneFilterInterface* SetZoneFilter(ZoneFilterInterface* filter) { return g_zoneFilter.exchange(filter); }
IZoneMgr* GetZoneMgr() { return g_zoneMgr.load(); }
IZoneMgr* SetZoneMgr(IZoneMgr* manager) { return g_zoneMgr.exchange(manager); }
IPersonaMgr* GetPersonaMgr() { return g_personaMgr.load(); }
IPersonaMgr* SetPersonaMgr(IPersonaMgr* manager) { return g_personaMgr.exchange(manager); }

// Only a comma or a double quote forces quoting, with inner quotes doubled: a,"b" becomes
// "a,""b""".
std::string QuoteZoneName(const std::string& name)
{
    if (name.find_first_of(",\"") == std::string::npos)
        return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The reverse of QuoteZoneName; an item not enclosed in quotes at both ends is returned as it is.
std::string UnquoteZoneName(const std::string& item)
{
    if (item.size() < 2 || item.front() != '"' || item.back() != '"')
        return item;
    std::string name;
    for (size_t i = 1; i + 1 < item.size(); ++i) {
        name += item[i];
        // Skips the second quote of a doubled pair, so "a""b" gives a"b.
        if (item[i] == '"' && item[i + 1] == '"')
            ++i;
    }
    return name;
}

std::string ConvertZoneRefs(IZoneMgr* manager, const CsvList& items, int mode)
{
    return ConvertZoneItems(manager, items, mode);
}

std::string ConvertZoneRefSet(IZoneMgr* manager, const std::set<std::string>& items, int mode)
{
    return ConvertZoneItems(manager, items, mode);
}

std::string ConvertZoneText(IZoneMgr* manager, const std::string& text, int mode)
{
    return ConvertZoneRefs(manager, CsvList(text, true, true), mode);
}

// ---- destinations and identities -----------------------------------------------

std::string IZoneMgr::GetZoneId(const std::string& name) { return GetZones().GetIdOfName(name); }
std::string IZoneMgr::GetZoneName(const std::string& zoneId) { return GetZones().GetNameOfId(zoneId); }

std::string ZoneInfoList::GetNameOfId(const std::string& zoneId) const
{
    for (const Ptr<IZoneInfo>& zone : *this)
        if (zone && StrICmp(zone->GetId().c_str(), zoneId.c_str()) == 0)
            return zone->GetName();
    return std::string();
}

// Names are trimmed on both sides of the comparison, while GetNameOfId compares ids untrimmed. The
// first match wins when two zones share a name.
std::string ZoneInfoList::GetIdOfName(const std::string& name) const
{
    const std::string wanted = TrimZoneName(name);
    for (const Ptr<IZoneInfo>& zone : *this)
        if (zone && StrICmp(TrimZoneName(zone->GetName()).c_str(), wanted.c_str()) == 0)
            return zone->GetId();
    return std::string();
}

std::string ZoneInfoList::JoinNames() const
{
    std::string text;
    for (size_t i = 0; i < size(); ++i) {
        // The separator depends on the position, so a null entry leaves a gap, as in "A, , C".
        // Names holding commas are not quoted here.
        if (i)
            text += ", ";
        if ((*this)[i])
            text += (*this)[i]->GetName();
    }
    return text;
}

// The returned node has no parent: the caller has to link it into a tree or free it.
xmlNodePtr IZoneInfo::ToXml(const char* tag)
{
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST(tag && *tag ? tag : "folder"));
    XmlSetAttrString(node, "id", GetId());
    XmlSetAttrString(node, "name", GetName());
    return node;
}

xmlNodePtr ZoneInfoList::ToXml(const char* tag) const
{
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST(tag && *tag ? tag : "folders"));
    for (const Ptr<IZoneInfo>& zone : *this)
        if (zone)
            xmlAddChild(node, zone->ToXml("folder"));
    return node;
}

xmlNodePtr IPersonaInfo::ToXml(const char* tag)
{
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST(tag && *tag ? tag : "persona"));
    XmlSetAttrString(node, "id", GetId());
    XmlSetAttrString(node, "name", GetName());
    XmlSetAttrString(node, "email", GetEmail());
    xmlAddChild(node, GetFolders().ToXml("folders"));
    // The folder is deleted after use, so GetDefaultFolder must return an object that the caller
    // owns, not one a list still holds. Null leaves the element out.
    if (IZoneInfo* folder = GetDefaultFolder()) {
        xmlAddChild(node, folder->ToXml("defaultfolder"));
        delete folder;
    }
    return node;
}
