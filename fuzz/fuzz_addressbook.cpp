// An address book as it may be found on disk: every contact's display text, folders,
// system properties and list record, the metadata merged with the defaults and
// learning from each contact, the layout rows matched against the data, and the
// date attributes read back.
#include "addressbook/store/AddressBookFile.h"
#include "addressbook/store/ContactMetaData.h"
#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabDateTime.h"
#include "settings/RoutingServices.h"
#include "settings/XmlError.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string>

namespace {

// Names for every zone id, so folder lines are made and read back.
class EchoZones : public NullZoneMgr {
public:
    std::string GetZoneId(const std::string& name) override { return name; }
    std::string GetZoneName(const std::string& zoneId) override { return zoneId; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    XmlErrorHandler errors;
    SetXmlErrorFunc(&errors);
    InitXmlLibrary();
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), int(size), "contact.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (root) {
        EchoZones zones;
        ContactMetaData metadata(xmlDocCopyNode(XmlFindChild(root, "metadata"), nullptr, 1));
        ContactLayout layout;
        XmlNodePtrList rows = XmlCollectChildren(XmlFindChild(layout.GetNode(), "standard"), "property", nullptr, nullptr);
        XmlNodePtrList contacts = XmlCollectChildren(root, "contact", nullptr, nullptr);
        for (xmlNodePtr node : contacts) {
            ZContact contact(node);
            contact.GetDisplayText();
            contact.IsDomainOnly();
            OutboundListInfo info;
            contact.GetOutboundListInfo(info);
            std::string line = FormatContactFolders(&zones, node, true);
            SetContactFolders(&zones, node, line);
            ContactSystemProperties properties;
            properties.Read(node);
            SystemTime time;
            for (const char* name : {"createdate", "moddate", "mru"})
                XmlGetDateTime(node, name, time);
            metadata.LearnFromContact(node);
            for (xmlNodePtr row : rows) {
                ContactProperty property(row);
                property.CollectMatching(node);
                property.Detach();
            }
            contact.Detach();
        }
        SystemPropertyValues values;
        CollectSystemPropertyValues(contacts, values);
        NewZoneContactQuery(root, "0000000A");
        AddMissingBookParts(root);
    }
    xmlFreeDoc(doc);
    SetXmlErrorFunc(nullptr);
    return 0;
}
