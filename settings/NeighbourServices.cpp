#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"

#include "base/DelimitedList.h"
#include "base/Format.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>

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
std::atomic<IZoneMgr*> g_zoneMgr{nullptr};
} // namespace

ZabMgrInterface* GetZabMgr() { return g_zabMgr.load(); }
ZabMgrInterface* SetZabMgr(ZabMgrInterface* manager) { return g_zabMgr.exchange(manager); }
ZoneFilterInterface* GetZoneFilter() { return g_zoneFilter.load(); }
ZoneFilterInterface* SetZoneFilter(ZoneFilterInterface* filter) { return g_zoneFilter.exchange(filter); }
IZoneMgr* GetZoneMgr() { return g_zoneMgr.load(); }
IZoneMgr* SetZoneMgr(IZoneMgr* manager) { return g_zoneMgr.exchange(manager); }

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

std::string UnquoteZoneName(const std::string& item)
{
    if (item.size() < 2 || item.front() != '"' || item.back() != '"')
        return item;
    std::string name;
    for (size_t i = 1; i + 1 < item.size(); ++i) {
        name += item[i];
        if (item[i] == '"' && item[i + 1] == '"')
            ++i;
    }
    return name;
}

std::string ConvertZoneList(IZoneMgr* manager, const std::string& text, int mode)
{
    std::string result;
    for (std::string item : CsvList(text, true, true)) {
        bool isDefault = !item.empty() && item.back() == '*';
        if (isDefault)
            item.pop_back();
        std::string converted;
        if (mode == 2)
            converted = item;
        else if (manager && mode == 0)
            converted = manager->GetZoneId(UnquoteZoneName(item));
        else if (manager && mode == 1)
            converted = QuoteZoneName(manager->GetZoneName(UnquoteZoneName(item)));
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

// ---- destinations and identities -----------------------------------------------

std::string IZoneMgr::NewNamedZone(wxWindow*, const std::string&) { return "00000000"; }
std::string IZoneMgr::NewZone(wxWindow*) { return "00000000"; }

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
    if (IZoneInfo* folder = GetDefaultFolder()) {
        xmlAddChild(node, folder->ToXml("defaultfolder"));
        delete folder;
    }
    return node;
}
