// What routing needs to know about one address of a message: the address-book
// entry it belongs to (contact id, kind, full name), the entry's routing switches,
// its folders and default folder, and how the address was found. The address book's
// look-ups build these records from its "contact" and "email" elements; the routing
// log keeps them as "cri" elements.
//
// Records are plain values: they never point back into the address book.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class IZoneMgr;

struct ContactRouteInfo {
    // While routing, the address item the record was found by; in a message's list of
    // all addresses, the header field it came from.
    std::string foundBy;
    std::string id;
    // A ContactType code; 4 for an address the book does not know.
    int32_t type = 0;
    bool junkdetect = false;
    bool disablerouting = false;
    std::string fn;
    // The matched "email" element's text (a domain entry stays a domain).
    std::string email;
    // The address as it applies to the message: the element's header form, or the
    // message's own address when the element is a domain entry.
    std::string actualemail;
    // The contact's zone ids, comma-separated, "*" after the default one.
    std::string folder;
    std::string defaultfolder;
    std::string mempersonauid;
    std::string source;
    bool persona = false;

    // fn for an outbound distribution list, else email.
    const std::string& GetAddress() const;

    // Fills the record from a "cri" element (its attributes), a "contact" element or
    // any other element taken as one "email" of a contact. The caller holds the
    // address-book manager's lock when the element is part of the book.
    void FromNode(xmlNodePtr node, const char* foundBy = nullptr);
    // A record for an address the book does not know.
    void MakePlain(const std::string& address);
    // A new standalone "cri" element holding every field, empty ones too.
    xmlNodePtr ToXml() const;
    // "<actualemail> (<folder names>)", or "<actualemail> (no folder)".
    std::string DisplayText(IZoneMgr* zones) const;
};

class ContactRouteInfoList : public std::deque<ContactRouteInfo> {
public:
    // One record per node, each carrying the text.
    void AppendFromNodes(const std::vector<xmlNodePtr>& nodes, const char* foundBy);
    // One record per "cri" child of the element.
    void FromXml(xmlNodePtr element);
    // A new standalone element of that name with one "cri" child per record.
    xmlNodePtr ToXml(const char* name) const;
    // Records from index `from` (0 when negative) to index `to` (the last when
    // negative) get the text as foundBy.
    void SetFoundBy(const std::string& text, int from, int to);
};

// Removes the records whose entry is switched off for routing, keeping the order of the
// rest. Each removed record is named to `log`, when one is given, as
// "<name> <address> disabled for routing." (the name alone without an address, the
// found-by text without a name).
void RemoveRoutingDisabled(ContactRouteInfoList& records,
                           const std::function<void(const std::string&)>& log = nullptr);

// The kind named by the attribute (its word, ignoring case; an unknown word is 0).
// False, type unchanged, when the attribute is absent.
bool ReadContactTypeAttr(xmlNodePtr element, const char* name, int32_t& type);
// The first attribute whose name equals oldName ignoring case is renamed.
void RenameAttribute(xmlNodePtr element, const char* oldName, const char* newName);
