/*
 * Builds routing records from address-book XML and turns them back into "cri" elements for
 * storage. FromNode is the entry point: it picks its path by the element's name, and for a
 * "contact" or an "email" it first takes the fields of the whole contact through FromContact, then
 * settles the address fields itself. The list class applies FromNode and ToXml to many records,
 * appending to what it holds. RemoveRoutingDisabled then drops the records whose disablerouting
 * flag was set along the way.
 */
#include "addressbook/store/ContactRouteInfo.h"

#include "addressbook/store/ZContact.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "settings/RoutingServices.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTreeUtil.h"

#include <algorithm>
#include <libxml/tree.h>

namespace contactrouteinfo {

// The attributes of a "cri" element, in the order they are written.
enum Field { FoundBy, Id, Type, JunkDetect, DisableRouting, Fn, Email, ActualEmail, Folder, DefaultFolder,
             MemPersonaUid, Source, Persona };

// The local starts as false, so a flag that the call does not fill in reads as off.
bool ReadBool(xmlNodePtr node, const char* name)
{
    bool value = false;
    XmlGetAttrBool(node, name, value);
    return value;
}

void ReadOpt(xmlNodePtr node, const char* name, std::string& out) { XmlGetAttrStringOpt(node, name, out); }

// Fills what a record takes from the contact itself.
void FromContact(ContactRouteInfo& info, xmlNodePtr contact)
{
    // The wrapper only borrows the contact. Detach below makes it let go of the node before it
    // goes out of scope, so keep that call on every path that is added here.
    ZContact wrapped(contact);
    info.id = XmlGetAttrString(contact, "id");
    info.type = wrapped.GetType();
    info.fn = wrapped.GetFullName();
    info.junkdetect = ReadBool(contact, "junkdetect");
    info.folder = wrapped.GetFolderValues(true);
    info.defaultfolder = wrapped.GetDefaultFolder();
    info.mempersonauid = XmlGetAttrString(contact, "mempersonauid");
    wrapped.Detach();
}

std::string HeaderForm(xmlNodePtr email)
{
    EmailAddressObj wrapped(email);
    std::string form = wrapped.FormatAddress();
    wrapped.Detach();
    return form;
}

} // namespace contactrouteinfo


// For an outbound list, email can hold the member text that FromNode puts there, so the list is
// identified by its name instead.
const std::string& ContactRouteInfo::GetAddress() const
{
    return type == CONTACT_TYPE_OUTBOUND_MAILING_LIST ? fn : email;
}

void ContactRouteInfo::FromNode(xmlNodePtr node, const char* found)
{
    // Set before the null check, so even a record without a node carries the text it was searched
    // by.
    if (found)
        foundBy = found;
    if (!node)
        return;
    if (XmlNameIs(node->name, "cri")) {
        contactrouteinfo::ReadOpt(node, "sourcefield", foundBy);
        contactrouteinfo::ReadOpt(node, "id", id);
        // A missing attribute must not leave the type of an earlier use in the record, hence the
        // explicit fallback.
        if (!ReadContactTypeAttr(node, "type", type))
            type = CONTACT_TYPE_UNKNOWN;
        junkdetect = contactrouteinfo::ReadBool(node, "junkdetect");
        disablerouting = contactrouteinfo::ReadBool(node, "disablerouting");
        contactrouteinfo::ReadOpt(node, "fn", fn);
        contactrouteinfo::ReadOpt(node, "email", email);
        contactrouteinfo::ReadOpt(node, "actualemail", actualemail);
        contactrouteinfo::ReadOpt(node, "folder", folder);
        contactrouteinfo::ReadOpt(node, "defaultfolder", defaultfolder);
        contactrouteinfo::ReadOpt(node, "mempersonauid", mempersonauid);
        contactrouteinfo::ReadOpt(node, "source", source);
        persona = contactrouteinfo::ReadBool(node, "persona");
        return;
    }
    if (XmlNameIs(node->name, "contact")) {
        contactrouteinfo::FromContact(*this, node);
        ZContact wrapped(node);
        // The order of the cases below matters. A list with list details wins even when one of its
        // "email" elements matches; then comes the matching element, then the searched text
        // itself, and the contact's first "email" serves only when no text was given.
        xmlNodePtr match = found ? wrapped.FindEmail(found) : nullptr;
        OutboundListInfo list;
        if (type == CONTACT_TYPE_OUTBOUND_MAILING_LIST && wrapped.GetOutboundListInfo(list)) {
            email = list.members;
            actualemail = list.effective;
        } else if (match) {
            email = XmlGetNodeValue(match);
            actualemail = contactrouteinfo::HeaderForm(match);
        } else if (found) {
            // The contact's mempersonauid, read by FromContact, is kept only for a list or a
            // matched element, so it is cleared here and in the next case.
            mempersonauid.clear();
            actualemail = found;
            email = ExtractAddress(found);
        } else if (xmlNodePtr first = XmlFindChild(node, "email")) {
            mempersonauid.clear();
            email = XmlGetNodeValue(first);
            actualemail = contactrouteinfo::HeaderForm(first);
        }
        wrapped.Detach();
        // A contact as a whole does not set this flag; it is read from an "email" or a "cri"
        // element.
        disablerouting = false;
        return;
    }
    // An "email" element of a contact.
    contactrouteinfo::FromContact(*this, XmlFindAncestorOrSelf(node, "contact"));
    email = XmlGetNodeValue(node);
    actualemail = contactrouteinfo::HeaderForm(node);
    // One leading "@" is skipped for the test, so "@example.com" is tested as "example.com", while
    // a lone "@" is tested as it is. For a domain, email keeps the entry's text and only
    // actualemail becomes the searched address.
    if (found && IsDomainAddress(actualemail.size() > 1 && actualemail[0] == '@' ? actualemail.substr(1) : actualemail))
        actualemail = found;
    disablerouting = contactrouteinfo::ReadBool(node, "disablerouting");
}

// Assigning a fresh record first clears whatever a reused one held. As email stays empty,
// GetAddress returns an empty text for such a record.
void ContactRouteInfo::MakePlain(const std::string& address)
{
    *this = ContactRouteInfo();
    foundBy = address;
    actualemail = address;
    type = CONTACT_TYPE_UNKNOWN;
}

// The attribute names must stay in step with those FromNode reads for "cri", or stored records
// lose fields when they are read back.
xmlNodePtr ContactRouteInfo::ToXml() const
{
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "cri");
    XmlSetAttrString(node, "sourcefield", foundBy);
    XmlSetAttrString(node, "id", id);
    XmlSetAttrString(node, "type", ContactTypeWord(type));
    XmlSetAttrString(node, "fn", fn);
    XmlSetAttrString(node, "email", email);
    XmlSetAttrString(node, "actualemail", actualemail);
    XmlSetAttrString(node, "junkdetect", junkdetect ? "true" : "false");
    XmlSetAttrString(node, "disablerouting", disablerouting ? "true" : "false");
    XmlSetAttrString(node, "folder", CsvList(folder, true, false).Join(","));
    XmlSetAttrString(node, "defaultfolder", defaultfolder);
    XmlSetAttrString(node, "mempersonauid", mempersonauid);
    XmlSetAttrString(node, "source", source);
    XmlSetAttrString(node, "persona", persona ? "true" : "false");
    return node;
}

// The precision in the format limits the address and the folder text to 400 bytes each.
std::string ContactRouteInfo::DisplayText(IZoneMgr* zones) const
{
    if (folder.empty())
        return Format("%.400s (no folder)", actualemail.c_str());
    return Format("%.400s (%.400s)", actualemail.c_str(), ConvertZoneText(zones, folder, 1).c_str());
}

void ContactRouteInfoList::AppendFromNodes(const std::vector<xmlNodePtr>& nodes, const char* foundBy)
{
    for (xmlNodePtr node : nodes) {
        ContactRouteInfo info;
        info.FromNode(node, foundBy);
        push_back(info);
    }
}

void ContactRouteInfoList::FromXml(xmlNodePtr element)
{
    for (xmlNodePtr child : XmlCollectChildren(element, "cri", nullptr, nullptr)) {
        ContactRouteInfo info;
        info.FromNode(child);
        push_back(info);
    }
}

xmlNodePtr ContactRouteInfoList::ToXml(const char* name) const
{
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST(name && *name ? name : "contacts"));
    // xmlAddChild hands each "cri" to the new element, so freeing that element frees them too.
    for (const ContactRouteInfo& info : *this)
        xmlAddChild(node, info.ToXml());
    return node;
}

void ContactRouteInfoList::SetFoundBy(const std::string& text, int from, int to)
{
    // Without this return, size() - 1 would wrap around on an empty list.
    if (empty())
        return;
    size_t first = from < 0 ? 0 : size_t(from);
    // Both ends are included and the last one is clamped: with 5 records, from -1 to 9 covers 0 to
    // 4, while from 7 changes nothing.
    size_t last = to < 0 ? size() - 1 : std::min(size_t(to), size() - 1);
    for (size_t i = first; i <= last && i < size(); ++i)
        (*this)[i].foundBy = text;
}

void RemoveRoutingDisabled(ContactRouteInfoList& records, const std::function<void(const std::string&)>& log)
{
    for (size_t i = 0; i < records.size();) {
        const ContactRouteInfo& record = records[i];
        if (!record.disablerouting) {
            ++i;
            continue;
        }
        if (log) {
            std::string label;
            if (record.fn.empty())
                label = record.foundBy;
            else if (record.GetAddress().empty())
                label = record.fn;
            else
                label = FormatStr("%.400s <%.400s>", record.fn.c_str(), record.GetAddress().c_str());
            // The label is cut once more here: a name of 300 bytes and an address of 200 make a
            // label of 503, of which 400 are logged.
            log(FormatStr("%.400s disabled for routing.", label.c_str()));
        }
        // The index stays put because the next record moves into this place. The reference to the
        // record ends here, so the logging has to come first.
        records.erase(records.begin() + long(i));
    }
}

bool ReadContactTypeAttr(xmlNodePtr element, const char* name, int32_t& type)
{
    std::string word;
    if (!XmlGetAttrStringOpt(element, name, word))
        return false;
    type = ContactTypeFromString(word);
    return true;
}

void RenameAttribute(xmlNodePtr element, const char* oldName, const char* newName)
{
    if (!element)
        return;
    // The attribute is renamed in place and keeps its value and position. The cast works because
    // libxml2 gives attributes and nodes the same leading fields.
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (XmlNameIs(attr->name, oldName)) {
            xmlNodeSetName(reinterpret_cast<xmlNodePtr>(attr), BAD_CAST newName);
            return;
        }
}
