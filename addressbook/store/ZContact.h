// The objects over single elements of the address book: ZContact over a "contact",
// EmailAddressObj over one "email"; the contact kinds and address forms with their
// words; a contact's folders (zone ids, one of them the default); the record of a
// contact's system properties used when contacts are merged; the outbound
// distribution list record; and the query objects over the book.
//
// Nothing here takes the address-book manager's lock: callers that work on the live
// book hold it (or work on a detached copy). Locks are taken in the order manager,
// object, global XML lock, never the reverse.
#pragma once

#include "base/Ptr.h"
#include "settings/AddressBookServices.h"
#include "settings/XPathObj.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlNodeProps.h"

#include <map>
#include <set>
#include <string>

class IZoneMgr;

// ---- contact kinds and address forms ---------------------------------------------

// The stored word of a kind ("contact", "inboundmailinglist", …); a code outside
// 0 to 4 gives the texts of kind 0.
const char* ContactTypeWord(int code);
// "Contact", "Inbound mailing list", "Outbound distribution list", "Routing address",
// "Unknown".
const char* GetContactTypeName(int code);
// The same as titles ("Inbound Mailing List" …).
const char* GetContactTypeTitle(int code);
// The kind of the word (ContactTypeFromString); always returns 0.
int ParseContactType(const std::string& word, ContactType& code);

// How the header form of an address gets its display name ("formattype").
enum EmailFormatType {
    EMAIL_FORMAT_NAME = 0,    // the contact's full name
    EMAIL_FORMAT_CUSTOM = 1,  // the address's "comment"
    EMAIL_FORMAT_BLANK = 2,   // none
};
// "name", "custom" or "blank".
const char* EmailFormatTypeWord(int code);
// Ignoring case; any other word, a number included, is EMAIL_FORMAT_NAME.
EmailFormatType EmailFormatTypeFromWord(const std::string& word);

// ---- system properties -------------------------------------------------------------

// "fn", "folder", "mempersonauid", "junkdetect" or "imagedownload", ignoring case.
bool IsSystemProperty(const std::string& name);

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
typedef std::set<std::string, NoCaseLess> NoCaseStringSet;

// The distinct values (ignoring case) each system property has over several
// contacts.
class SystemPropertyValues : public std::map<std::string, NoCaseStringSet, NoCaseLess> {
public:
    // Some property has two or more values.
    bool HasConflict() const;
    const NoCaseStringSet* Find(const std::string& name) const;
    // One line per property: name=[value, value]\r\n.
    std::string Format() const;
};

// Fills the values of the system properties over the contacts; an empty value
// counts as the property's default ("false" for the two switches). Returns
// HasConflict.
bool CollectSystemPropertyValues(const XmlNodePtrList& contacts, SystemPropertyValues& values);

// One contact's system properties.
struct ContactSystemProperties {
    std::string fullName;
    // Zone ids joined with ", ", "*" after the default.
    std::string folders;
    // The remembered persona's contact id.
    std::string personaId;
    bool junkDetect = false;
    bool imageDownload = false;

    // An absent switch leaves the field as it was.
    void Read(xmlNodePtr contact);
    // Writes the full name (also empty) and the folders; the persona only when not
    // empty and the switches only when on: existing attributes are never cleared.
    void Write(xmlNodePtr contact) const;
    // Takes each property that has exactly one value.
    void FromValues(const SystemPropertyValues& values);
};

// The same as the merge of several contacts names them: the values of the five
// properties over the contacts, and the record of the merged contact's values.
class MergeValueMap : public SystemPropertyValues {
public:
    // The property's values, sorted ignoring case; an empty set when it has none.
    const NoCaseStringSet& Get(const std::string& name) const;
};
// True when some property holds more than one value.
inline bool BuildMergeValueMap(const XmlNodePtrList& contacts, MergeValueMap& values)
{
    return CollectSystemPropertyValues(contacts, values);
}
// The folders are zone ids ("*" after the default); the zone manager turns them into
// names and back for those who show them.
struct ContactMergeInfo : ContactSystemProperties {
    explicit ContactMergeInfo(IZoneMgr* zoneMgr) : zones(zoneMgr) {}
    void SetFromContact(xmlNodePtr contact) { Read(contact); }
    void ApplySingleValues(const MergeValueMap& values) { FromValues(values); }
    void WriteToContact(xmlNodePtr contact) const { Write(contact); }

    IZoneMgr* zones;
};

// ---- outbound distribution lists ---------------------------------------------------

struct OutboundListInfo {
    bool useFieldText = false;
    std::string fieldText;
    // The members' addresses, normalised (NormalizeAddressList).
    std::string members;
    // What is sent: the field text when it is used, else the members.
    std::string effective;
};

// ---- contacts -----------------------------------------------------------------------

class ZContact : public XmlNodeObj {
public:
    // A new standalone contact with a new id.
    ZContact();
    // A new contact with a new id, appended as the last child of the document's root.
    explicit ZContact(xmlDocPtr doc);
    // The contact that is the node or encloses it (see SetNode).
    explicit ZContact(xmlNodePtr node);
    ~ZContact() override = default;

    // Takes the node or its nearest enclosing "contact" element, which gets a new id
    // first when it has none. Holds nothing (false) when the node is in no contact.
    bool SetNode(xmlNodePtr node) override;
    // A standalone copy of the contact, id included.
    virtual Ptr<ZContact> Clone();

    // Writes the kind's word into "type" (a code outside 0 to 4 writes "contact").
    void SetType(int code);

    std::string GetFullName();
    void SetFullName(const std::string& name);
    // The full name; else the header forms of the addresses joined with ", "; else
    // the nickname.
    std::string GetDisplayText();
    // A contact or routing address whose every address (one at least) is a domain.
    bool IsDomainOnly();
    // The "n" child, created empty when missing.
    xmlNodePtr GetNameElement();
    std::string GetFolderValues(bool markDefault);
    void SetFolderList(const std::string& text);
    // The contact's "email" whose address equals the text's bare address ignoring
    // case (a domain entry by its value); null when none.
    xmlNodePtr FindEmail(const std::string& address);
    // The zone id of the folder marked default; empty when none.
    std::string GetDefaultFolder();
    // Outbound distribution lists only; false for other kinds.
    bool GetOutboundListInfo(OutboundListInfo& info);
    void SetOutboundListInfo(const OutboundListInfo& info);
};

class EmailAddressObj : public XmlNodeObj {
public:
    explicit EmailAddressObj(xmlNodePtr email);
    ~EmailAddressObj() override = default;

    EmailFormatType GetFormatType();
    void SetFormatType(int code);
    void SetComment(const std::string& comment);
    bool HasComment();
    // The address as a header gives it: a domain alone as it is; otherwise the
    // display name its format type chooses, quoted where a header needs it, then
    // the address in angle brackets; the bare address without a display name.
    std::string FormatAddress();
};

// A contact or routing address whose every address (one at least) is a domain; reads
// the element only (it gets no id).
bool IsDomainOnlyContact(xmlNodePtr contact);

// The members of a list text one per item: line feeds separate like commas, items
// are trimmed (quotes kept), empty ones dropped, the rest joined with ",".
std::string NormalizeAddressList(const std::string& text);

// ---- folders ------------------------------------------------------------------------

XmlNodePtrList CollectFolderNodes(xmlNodePtr contact);
// The zone ids sorted ignoring case and joined with ", "; with markDefault a "*"
// after each default one.
std::string FormatFolderValues(xmlNodePtr contact, bool markDefault);
// The folders' names (an unknown id gives an empty name), sorted ignoring case and
// joined with ", "; with markDefault a "*" after every name equal to the default
// folder's. A name that holds a comma or a quote is written in double quotes (the
// "*" after the closing one), so that SetContactFolders reads it back as one name.
std::string FormatContactFolders(IZoneMgr* zones, xmlNodePtr contact, bool markDefault);
// Replaces the "folder" children by one per comma-separated zone id; an id that ends
// in "*" is the default.
void SetContactFolderList(xmlNodePtr contact, const std::string& text);
// The same from folder names; names without a zone id are dropped.
void SetContactFolders(IZoneMgr* zones, xmlNodePtr contact, const std::string& names);
// The zone id of the default folder; empty when none.
std::string GetDefaultFolderRef(xmlNodePtr contact);
std::string GetDefaultFolderName(IZoneMgr* zones, xmlNodePtr contact);
// Makes the folder with that zone id (ignoring case) the default; an id the contact
// has no folder for gets a new folder, and no other folder is changed. An empty id
// leaves the contact without a default.
void SetDefaultFolderRef(xmlNodePtr contact, const std::string& zoneId);
void SetDefaultFolderByName(IZoneMgr* zones, xmlNodePtr contact, const std::string& name);

// ---- queries ------------------------------------------------------------------------

// An XPath result restricted to the contacts filed to one folder: each node whose
// contact has no folder equal to the zone text (trimmed, ignoring case) is dropped.
// An empty zone text keeps every node.
class ZoneXPathObj : public XPathObj {
public:
    ZoneXPathObj(xmlNodePtr context, const std::string& expression, const std::string& zone);
    ~ZoneXPathObj() override = default;

    void Evaluate(xmlNodePtr context, const std::string& expression) override;
    void ApplyZoneFilter();

    const std::string& GetZone() const { return m_zone; }

private:
    std::string m_zone;
};

// Outside text (zone ids, names) goes into these queries as XPath literals, so
// that it matches exactly and never changes what the query selects.
Ptr<XPathObj> NewFolderQuery(xmlNodePtr node);
std::string PersonaContactsQueryText();
std::string AllContactsQueryText();
std::string NonPersonaContactsQueryText();
Ptr<ZoneXPathObj> NewPersonaContactQuery(xmlNodePtr node, const std::string& zone);
Ptr<ZoneXPathObj> NewPersonaWithEmailQuery(xmlNodePtr node, const std::string& zone);
Ptr<ZoneXPathObj> NewPersonaEmailQuery(xmlNodePtr node, const std::string& zone);
// The contacts with a folder whose id contains the zone text (then filtered to the
// exact id).
Ptr<ZoneXPathObj> NewZoneContactQuery(xmlNodePtr node, const std::string& zone);
// The same, only contacts with an address that holds "@".
Ptr<ZoneXPathObj> NewZoneEmailContactQuery(xmlNodePtr node, const std::string& zone);
// The folders marked default; the folders whose value is the zone id.
std::string DefaultFolderQueryText();
std::string FolderValueQueryText(const std::string& zoneId);
// Unlinks and frees every "folder" below the node whose value is the zone id.
void RemoveFolderElements(xmlNodePtr node, const std::string& zoneId);
