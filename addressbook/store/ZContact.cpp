/*
 * Reads and writes the contact elements of an XML tree and selects contacts by persona or folder.
 * The elements themselves are the only store: wrappers are put around a node for a few calls and
 * detached, while free functions work on the bare node. Folder lists travel as text, sorted ids
 * with a "*" after the default, between reading, merging and writing. A zone query first gathers
 * candidates by substring, through a tree walk or the XPath engine, and then drops those whose
 * folder list lacks the exact zone. Methods that change a wrapped contact mark it modified
 * afterwards; the free functions do not, so their callers must see to that.
 */
#include "addressbook/store/ZContact.h"

#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/Uuid.h"
#include "content/AddressQuoting.h"
#include "platform/CodePage.h"
#include "settings/RoutingServices.h"
#include "settings/XmlTree.h"
#include "settings/XmlTreeUtil.h"

#include <algorithm>
#include <cstring>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <string_view>
#include <vector>

namespace zcontact {

struct TypeTexts {
    const char* word;
    const char* name;
    const char* title;
};

// Indexed by the contact type code, so the rows must stay in the order of the codes 0 to 4.
const TypeTexts kTypes[5] = {
    {"contact", "Contact", "Contact"},
    {"inboundmailinglist", "Inbound mailing list", "Inbound Mailing List"},
    {"outboundmailinglist", "Outbound distribution list", "Outbound Distribution List"},
    {"route", "Routing address", "Routing Address"},
    {"unknown", "Unknown", "Unknown"},
};

// A code out of range reads as a plain contact, not as unknown: 7 gives "contact", 4 gives
// "unknown".
const TypeTexts& TypeOf(int code) { return kTypes[code < 0 || code > 4 ? 0 : code]; }

// The position is the EmailFormatType value: EmailFormatTypeFromWord casts the index it finds back
// to the enum.
const char* const kFormatWords[3] = {"name", "custom", "blank"};

// Text of the form local@domain with both parts runs of ASCII atom characters (no
// blank, quote, bracket or other special): the address parser reads it as one
// address with a local part, so it is never a domain-only address. Most addresses
// of a book have this form; telling them apart without the parser keeps the pick
// list's search from parsing every address of the book at each keystroke.
bool IsPlainFullAddress(std::string_view text)
{
    const size_t at = text.find('@');
    // Turns away "@x.org", "ann" and "ann@", where one of the two parts is missing.
    if (at == 0 || at == std::string_view::npos || at + 1 == text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i == at)
            continue;
        // Only the first "@" was skipped above, so a second one is caught here. The test for
        // control characters must come before strchr, which would find a zero byte as the end of
        // its own list.
        if (c <= ' ' || c >= 127 || strchr("\"(),:;<>@[\\]", c))
            return false;
    }
    return true;
}

// In the order merging reports them, with the value an absent one stands for.
struct SystemProperty {
    const char* name;
    const char* defaultValue;
};
// A null default means that an absent value is not reported at all, while an absent flag counts as
// "false" and so can conflict with "true".
const SystemProperty kSystemProperties[5] = {
    {"fn", nullptr}, {"folder", nullptr}, {"mempersonauid", nullptr}, {"junkdetect", "false"}, {"imagedownload", "false"},
};

bool SameNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// The nodes of a query on the node, in document order.
std::vector<xmlNodePtr> Select(xmlNodePtr node, const std::string& expression)
{
    std::vector<xmlNodePtr> nodes;
    xmlXPathObjectPtr result = EvalXPathOnNode(node, Latin1ToUtf8(expression));
    if (result)
        nodes.assign(result->nodesetval->nodeTab, result->nodesetval->nodeTab + result->nodesetval->nodeNr);
    // Frees the result object but not the nodes, which belong to the tree; the pointers copied out
    // stay valid as long as their elements do. Null is accepted, so a failed query needs no
    // branch.
    xmlXPathFreeObject(result);
    return nodes;
}

xmlNodePtr FirstDefaultFolder(xmlNodePtr contact)
{
    std::vector<xmlNodePtr> nodes = Select(contact, DefaultFolderQueryText());
    return nodes.empty() ? nullptr : nodes.front();
}

// Unlinking must come first: xmlFreeNode leaves the parent and siblings as they are, and they
// would point at freed memory. The element's children are freed with it, so no pointer to them may
// be used afterwards.
void UnlinkAndFree(xmlNodePtr node)
{
    CritSectLock lock(GetXmlGlobalLock());
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

} // namespace zcontact

using namespace zcontact;

// ---- contact kinds and address forms ---------------------------------------------

const char* ContactTypeWord(int code) { return TypeOf(code).word; }
const char* GetContactTypeName(int code) { return TypeOf(code).name; }
const char* GetContactTypeTitle(int code) { return TypeOf(code).title; }

// The return value is 0 for any word and says nothing about whether it was known; the result is in
// code.
int ParseContactType(const std::string& word, ContactType& code)
{
    code = ContactTypeFromString(word);
    return 0;
}

const char* EmailFormatTypeWord(int code) { return kFormatWords[code < 0 || code > 2 ? 0 : code]; }

// Case does not matter, and an empty or unknown word counts as "name".
EmailFormatType EmailFormatTypeFromWord(const std::string& word)
{
    for (int i = 0; i < 3; ++i)
        if (SameNoCase(word, kFormatWords[i]))
            return EmailFormatType(i);
    return EMAIL_FORMAT_NAME;
}

// ---- system properties -------------------------------------------------------------

bool IsSystemProperty(const std::string& name)
{
    for (const SystemProperty& p : kSystemProperties)
        if (SameNoCase(name, p.name))
            return true;
    return false;
}

// Names that differ only in case are one key, so "FN" and "fn" share an entry.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

bool SystemPropertyValues::HasConflict() const
{
    for (const auto& [name, values] : *this)
        if (values.size() > 1)
            return true;
    return false;
}

// The pointer leads into the map itself and is good only while that entry exists; null means that
// no contact gave a value.
const NoCaseStringSet* SystemPropertyValues::Find(const std::string& name) const
{
    auto it = find(name);
    return it == end() ? nullptr : &it->second;
}

// Gives one line per property, for example junkdetect=[false, true], with a CR LF after each.
std::string SystemPropertyValues::Format() const
{
    std::string text;
    for (const auto& [name, values] : *this) {
        text += name + "=[";
        bool first = true;
        for (const std::string& value : values) {
            if (!first)
                text += ", ";
            text += value;
            first = false;
        }
        text += "]\r\n";
    }
    return text;
}

// Returns true for a conflict, not for success. One contact with junkdetect "true" and one without
// the attribute give "true" and "false", a conflict; one named Ann and one without a name give
// only "Ann", which is none. Values are added to what the map already holds, so start with an
// empty one for a fresh comparison.
bool CollectSystemPropertyValues(const XmlNodePtrList& contacts, SystemPropertyValues& values)
{
    for (const SystemProperty& p : kSystemProperties)
        for (xmlNodePtr contact : contacts) {
            std::string value = EvalNodeProperty(contact, p.name);
            if (!value.empty())
                values[p.name].insert(value);
            else if (p.defaultValue)
                values[p.name].insert(p.defaultValue);
        }
    return values.HasConflict();
}

const NoCaseStringSet& MergeValueMap::Get(const std::string& name) const
{
    // Static, because a reference is returned: an empty set local to the call would be gone before
    // the caller could read it.
    static const NoCaseStringSet none;
    const NoCaseStringSet* values = Find(name);
    return values ? *values : none;
}

void ContactSystemProperties::Read(xmlNodePtr contact)
{
    ZContact wrapped(contact);
    fullName = wrapped.GetFullName();
    wrapped.Detach();
    // The star is kept on the default folder, so that Write can hand the same text on without
    // losing which one it was.
    folders = FormatFolderValues(contact, true);
    personaId = XmlGetAttrString(contact, "mempersonauid");
    XmlGetAttrBool(contact, "junkdetect", junkDetect);
    XmlGetAttrBool(contact, "imagedownload", imageDownload);
}

void ContactSystemProperties::Write(xmlNodePtr contact) const
{
    if (!contact)
        return;
    // Name and folder list are written even when empty. The persona and the two flags below are
    // written only when set, so an empty persona or a false flag leaves the contact's attribute as
    // it is.
    XmlSetNodeText(XmlFindOrCreateChild(contact, "fn"), fullName);
    SetContactFolderList(contact, folders);
    if (!personaId.empty())
        XmlSetAttrString(contact, "mempersonauid", personaId);
    if (junkDetect)
        XmlSetAttrString(contact, "junkdetect", "true");
    if (imageDownload)
        XmlSetAttrString(contact, "imagedownload", "true");
}

void ContactSystemProperties::FromValues(const SystemPropertyValues& values)
{
    // Copies a value only when the contacts agree on exactly one. With none or several the field
    // keeps what it had, so the caller can fill in its own choice for a conflict before or after
    // this.
    auto single = [&values](const char* name, std::string& out) {
        const NoCaseStringSet* set = values.Find(name);
        if (set && set->size() == 1)
            out = *set->begin();
        return set && set->size() == 1;
    };
    std::string text;
    single("fn", fullName);
    single("folder", folders);
    single("mempersonauid", personaId);
    if (single("junkdetect", text))
        junkDetect = ParseBool(text.c_str());
    if (single("imagedownload", text))
        imageDownload = ParseBool(text.c_str());
}

// ---- ZContact -----------------------------------------------------------------------

ZContact::ZContact() : XmlNodeObj("contact") { XmlSetAttrString(GetNode(), "id", NewUuidString()); }

// Unlike the default constructor, this hangs the new contact into the document at once, as the
// root's last child. Without a document or root element the object stays without a node.
ZContact::ZContact(xmlDocPtr doc)
{
    InitXmlLibrary();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root)
        return;
    xmlNodePtr contact = xmlNewChild(root, nullptr, BAD_CAST "contact", nullptr);
    XmlSetAttrString(contact, "id", NewUuidString());
    // The base method is enough here: the node is known to be a contact and has its id, which is
    // what the override would see to.
    XmlNodeObj::SetNode(contact);
}

ZContact::ZContact(xmlNodePtr node) { SetNode(node); }

bool ZContact::SetNode(xmlNodePtr node)
{
    CritSectLock lock(this);
    // Any node inside a contact will do, as the search climbs to the enclosing one; FormatAddress
    // relies on this to get from an email element to its contact's name.
    xmlNodePtr contact = XmlFindAncestorOrSelf(node, "contact");
    // Wrapping can therefore change the tree: a contact without an id gets one, since other code
    // finds contacts by it.
    if (contact && !XmlHasAttrNamed(contact, "id"))
        XmlSetAttrString(contact, "id", NewUuidString());
    bool taken = XmlNodeObj::SetNode(contact);
    return contact && taken;
}

Ptr<ZContact> ZContact::Clone()
{
    CritSectLock lock(this);
    Ptr<ZContact> clone(new ZContact());
    if (GetNode()) {
        // A deep copy that belongs to no document. It carries the original's id along, because
        // SetNode makes a new one only where the attribute is missing; a caller who wants a
        // separate contact must set another.
        xmlNodePtr copy = xmlDocCopyNode(GetNode(), nullptr, 1);
        clone->SetNode(copy);
    }
    return clone;
}

void ZContact::SetType(int code)
{
    CritSectLock lock(this);
    SetAttr("type", ContactTypeWord(code));
    SetModified();
}

std::string ZContact::GetFullName()
{
    CritSectLock lock(this);
    xmlNodePtr fn = XmlFindChild(GetNode(), "fn");
    return fn ? XmlGetNodeValue(fn) : std::string();
}

void ZContact::SetFullName(const std::string& name) { SetChildValue("fn", name); }

std::string ZContact::GetDisplayText()
{
    // GetFullName below locks the same object again, so the lock has to allow nesting within a
    // thread.
    CritSectLock lock(this);
    std::string text = GetFullName();
    if (!text.empty())
        return text;
    for (xmlNodePtr email : XmlCollectChildren(GetNode(), "email", nullptr, nullptr)) {
        EmailAddressObj address(email);
        std::string form = address.FormatAddress();
        address.Detach();
        if (!text.empty())
            text += ", ";
        text += form;
    }
    if (text.empty())
        text = EvalNodeProperty(GetNode(), "nickname");
    return text;
}

bool ZContact::IsDomainOnly()
{
    CritSectLock lock(this);
    return IsDomainOnlyContact(GetNode());
}

bool IsDomainOnlyContact(xmlNodePtr contact)
{
    if (!contact)
        return false;
    const ContactType type = ContactTypeFromString(XmlGetAttrString(contact, "type"));
    if (type != CONTACT_TYPE_CONTACT && type != CONTACT_TYPE_ROUTE)
        return false;
    // The first address that is not domain-only decides; most are plain addresses,
    // told without the parser (and, in UTF-8, read where they lie in the tree).
    const bool utf8 = platform::AnsiCodePage() == 65001;
    // Keeps a contact without any email element from passing as domain-only just because no
    // address spoke against it.
    bool any = false;
    for (xmlNodePtr email = contact->children; email; email = email->next) {
        if (email->type != XML_ELEMENT_NODE || !XmlNameIs(email->name, "email"))
            continue;
        any = true;
        xmlNodePtr text = email->children;
        // Reading in place needs a single text child: a value split over several nodes would be
        // seen only in part.
        if (utf8 && text && !text->next && text->type == XML_TEXT_NODE && text->content &&
            zcontact::IsPlainFullAddress(reinterpret_cast<const char*>(text->content)))
            return false;
        const std::string value = XmlGetNodeValue(email);
        if (zcontact::IsPlainFullAddress(value) || !IsDomainAddress(value))
            return false;
    }
    return any;
}

xmlNodePtr ZContact::GetNameElement()
{
    CritSectLock lock(this);
    // Asking for the element creates it when missing, so this is not a pure read.
    return GetNode() ? XmlFindOrCreateChild(GetNode(), "n") : nullptr;
}

std::string ZContact::GetFolderValues(bool markDefault)
{
    CritSectLock lock(this);
    return FormatFolderValues(GetNode(), markDefault);
}

void ZContact::SetFolderList(const std::string& text)
{
    CritSectLock lock(this);
    SetContactFolderList(GetNode(), text);
    SetModified();
}

xmlNodePtr ZContact::FindEmail(const std::string& address)
{
    CritSectLock lock(this);
    std::string wanted = ExtractAddress(address);
    if (wanted.empty())
        wanted = address;
    if (wanted.empty())
        return nullptr;
    for (xmlNodePtr email : XmlCollectChildren(GetNode(), "email", nullptr, nullptr)) {
        std::string value = XmlGetNodeValue(email);
        std::string key = ExtractAddress(value);
        if (SameNoCase(key.empty() ? value : key, wanted))
            return email;
    }
    return nullptr;
}

std::string ZContact::GetDefaultFolder()
{
    CritSectLock lock(this);
    return GetDefaultFolderRef(GetNode());
}

bool ZContact::GetOutboundListInfo(OutboundListInfo& info)
{
    CritSectLock lock(this);
    // For other contact types the caller's info is left untouched; from here on it is reset, so
    // nothing of an earlier list remains in it.
    if (!GetNode() || GetType() != CONTACT_TYPE_OUTBOUND_MAILING_LIST)
        return false;
    info = OutboundListInfo();
    xmlNodePtr members = XmlFindChild(GetNode(), "outboundaddresslist");
    info.members = NormalizeAddressList(members ? XmlGetNodeValue(members) : std::string());
    if (xmlNodePtr field = XmlFindChild(GetNode(), "fieldtext")) {
        XmlGetAttrBool(field, "usefieldtext", info.useFieldText);
        info.fieldText = XmlGetNodeValue(field);
    }
    // The field text is used as it was entered, while the members have been normalized.
    info.effective = info.useFieldText ? info.fieldText : info.members;
    return true;
}

void ZContact::SetOutboundListInfo(const OutboundListInfo& info)
{
    CritSectLock lock(this);
    if (!GetNode() || GetType() != CONTACT_TYPE_OUTBOUND_MAILING_LIST)
        return;
    // Writing is refused for other types, as in reading. The effective text is not stored, because
    // GetOutboundListInfo works it out anew.
    XmlSetNodeText(XmlFindOrCreateChild(GetNode(), "outboundaddresslist"), info.members);
    if (info.useFieldText) {
        xmlNodePtr field = XmlFindOrCreateChild(GetNode(), "fieldtext");
        XmlSetAttrString(field, "usefieldtext", "true");
        XmlSetNodeText(field, info.fieldText);
    } else if (xmlNodePtr field = XmlFindChild(GetNode(), "fieldtext")) {
        // With the option off the whole element goes, and the text in it too; info.fieldText is
        // not kept for later.
        UnlinkAndFree(field);
    }
    SetModified();
}

// ---- EmailAddressObj ----------------------------------------------------------------

EmailAddressObj::EmailAddressObj(xmlNodePtr email) : XmlNodeObj(email) {}

EmailFormatType EmailAddressObj::GetFormatType()
{
    CritSectLock lock(this);
    return EmailFormatTypeFromWord(XmlGetAttrString(GetNode(), "formattype"));
}

void EmailAddressObj::SetFormatType(int code)
{
    SetAttr("formattype", EmailFormatTypeWord(code));
    SetModified();
}

void EmailAddressObj::SetComment(const std::string& comment)
{
    SetAttr("comment", comment);
    SetModified();
}

bool EmailAddressObj::HasComment() { return HasAttr("comment"); }

std::string EmailAddressObj::FormatAddress()
{
    CritSectLock lock(this);
    std::string address = XmlGetNodeValue(GetNode());
    // A domain address stands for no single person, so it is returned without a name whatever its
    // format type says.
    if (IsDomainAddress(address))
        return address;
    std::string name;
    switch (GetFormatType()) {
    case EMAIL_FORMAT_CUSTOM:
        name = XmlGetAttrString(GetNode(), "comment");
        break;
    case EMAIL_FORMAT_BLANK:
        break;
    case EMAIL_FORMAT_NAME: {
        // Wrapping the email node yields the contact around it. The name is read there each time,
        // so a renamed contact changes the form of its addresses without touching them.
        ZContact contact(GetNode());
        name = contact.GetFullName();
        contact.Detach();
        break;
    }
    }
    if (name.empty())
        return address;
    return QuoteString(name, 0) + " <" + address + ">";
}

std::string NormalizeAddressList(const std::string& text)
{
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ',');
    CsvList items(oneLine, true, true);
    CsvList kept(std::string(), true, true);
    for (const std::string& item : items) {
        std::string trimmed = Trim(item);
        if (!trimmed.empty())
            kept.push_back(trimmed);
    }
    return kept.JoinWithCommas();
}

// ---- folders ------------------------------------------------------------------------

XmlNodePtrList CollectFolderNodes(xmlNodePtr contact) { return XmlCollectChildren(contact, "folder", nullptr, nullptr); }

std::string FormatFolderValues(xmlNodePtr contact, bool markDefault)
{
    struct Folder {
        std::string id;
        bool isDefault;
    };
    std::vector<Folder> folders;
    for (xmlNodePtr node : CollectFolderNodes(contact)) {
        // Set for each folder, so one without the attribute counts as not default.
        bool isDefault = false;
        XmlGetAttrBool(node, "default", isDefault);
        folders.push_back({XmlGetNodeValue(node), isDefault});
    }
    // Sorting without regard to case makes the text independent of the order of the elements: z2
    // as default followed by z1 gives "z1, z2*". Contacts with the same folders thus compare as
    // equal when merged.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Folder& a, const Folder& b) { return StrICmp(a.id.c_str(), b.id.c_str()) < 0; });
    std::string text;
    for (const Folder& f : folders) {
        if (!text.empty())
            text += ", ";
        text += f.id;
        if (markDefault && f.isDefault)
            text += '*';
    }
    return text;
}

std::string FormatContactFolders(IZoneMgr* zones, xmlNodePtr contact, bool markDefault)
{
    std::vector<std::string> names;
    std::string defaultName;
    bool hasDefault = false;
    for (xmlNodePtr node : CollectFolderNodes(contact)) {
        std::string name = zones ? zones->GetZoneName(XmlGetNodeValue(node)) : std::string();
        if (XmlHasAttrNamed(node, "default")) {
            // The default is remembered by name because sorting separates the names from their
            // nodes. If several folders carry the attribute, the last one counts.
            defaultName = name;
            hasDefault = true;
        }
        names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) < 0; });
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            text += ", ";
        text += QuoteZoneName(names[i]);
        // The comparison uses the bare names, before quoting; folders that share the default's
        // name are all starred.
        if (markDefault && hasDefault && SameNoCase(names[i], defaultName))
            text += '*';
    }
    return text;
}

void SetContactFolderList(xmlNodePtr contact, const std::string& text)
{
    XmlSetChildValueList(contact, "folder", text, true);
}

void SetContactFolders(IZoneMgr* zones, xmlNodePtr contact, const std::string& names)
{
    SetContactFolderList(contact, ConvertZoneText(zones, names, 0));
}

std::string GetDefaultFolderRef(xmlNodePtr contact)
{
    // Empty text means that the contact has no default folder; folders without the mark may still
    // be there.
    xmlNodePtr folder = FirstDefaultFolder(contact);
    return folder ? XmlGetNodeValue(folder) : std::string();
}

std::string GetDefaultFolderName(IZoneMgr* zones, xmlNodePtr contact)
{
    return zones ? zones->GetZoneName(GetDefaultFolderRef(contact)) : std::string();
}

// Moves the mark rather than the folder: with z1 as default and z2 beside it, setting z2 takes the
// attribute from z1 and gives it to z2, and both stay. An empty id only takes the mark away.
void SetDefaultFolderRef(xmlNodePtr contact, const std::string& zoneId)
{
    if (!contact)
        return;
    xmlNodePtr current = FirstDefaultFolder(contact);
    if (current && !SameNoCase(XmlGetNodeValue(current), zoneId))
        XmlRemoveAttrNamed(current, "default");
    if (zoneId.empty())
        return;
    xmlNodePtr folder = XmlFindChildWithValue(contact, "folder", zoneId.c_str());
    // A new default is added beside the folders the contact has: overwriting one of
    // them would lose where its mail goes.
    if (!folder) {
        folder = xmlNewChild(contact, nullptr, BAD_CAST "folder", nullptr);
        XmlSetNodeText(folder, zoneId);
    }
    XmlSetAttrString(folder, "default", "true");
}

void SetDefaultFolderByName(IZoneMgr* zones, xmlNodePtr contact, const std::string& name)
{
    // An empty name, or no zone manager, ends as an empty id, and that clears the default.
    std::string zoneId = name.empty() || !zones ? std::string() : zones->GetZoneId(name);
    SetDefaultFolderRef(contact, zoneId);
}

// ---- queries ------------------------------------------------------------------------

ZoneXPathObj::ZoneXPathObj(xmlNodePtr context, const std::string& expression, const std::string& zone)
    : m_zone(zone)
{
    // m_zone must be set by now: Evaluate compares the expression with this zone's query and
    // filters by it.
    Evaluate(context, expression);
}

namespace zonequery {

std::string ZoneContactQueryText(const std::string& zone)
{
    // This is a substring test and only a first sieve: zone z1 also brings in a contact filed in
    // z10, which ApplyZoneFilter removes.
    return "//*/folder[contains(.," + XPathLiteral(zone) + ")]/ancestor-or-self::contact";
}

// Text that the expression's preparation keeps byte for byte (it reads other bytes
// as Latin-1) and that holds no NUL.
bool IsPlainAscii(const std::string& text)
{
    for (char c : text)
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// An element of that name outside any namespace, as a name test of the query matches.
bool IsPlainElement(xmlNodePtr node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && !node->ns && xmlStrEqual(node->name, BAD_CAST name);
}

// The folder's string value contains the zone text.
bool FolderContains(xmlNodePtr folder, const std::string& zone)
{
    xmlNodePtr text = folder->children;
    if (text && !text->next && (text->type == XML_TEXT_NODE || text->type == XML_CDATA_SECTION_NODE))
        return strstr(reinterpret_cast<const char*>(text->content ? text->content : BAD_CAST ""), zone.c_str()) != nullptr;
    // Text in several pieces or in nested elements has to be joined before searching. The joined
    // value is a copy owned here, hence the xmlFree.
    xmlChar* value = xmlNodeGetContent(folder);
    const bool found = strstr(reinterpret_cast<const char*>(value ? value : BAD_CAST ""), zone.c_str()) != nullptr;
    xmlFree(value);
    return found;
}

// The two lists run in parallel, index by index, and the contacts are already in document order,
// so the selection is too.
std::vector<xmlNodePtr> Kept(const std::vector<xmlNodePtr>& contacts, const std::vector<char>& kept)
{
    std::vector<xmlNodePtr> selected;
    for (size_t i = 0; i < contacts.size(); ++i)
        if (kept[i])
            selected.push_back(contacts[i]);
    return selected;
}

// What ZoneContactQueryText selects over the context's subtree (the context is the
// root of the query's document), by one walk in document order: every contact
// element that is an ancestor of a folder element, below the context, whose value
// contains the zone text. Each contact is listed when entered and kept once a
// matching folder turns up inside it.
std::vector<xmlNodePtr> ZoneContactWalk(xmlNodePtr context, const std::string& zone)
{
    std::vector<xmlNodePtr> contacts;
    std::vector<char> kept;
    std::vector<size_t> open;  // indexes into contacts of the contacts around the node
    xmlNodePtr node = context;
    for (;;) {
        if (node->type == XML_ELEMENT_NODE) {
            // Marks the open contacts from the innermost outwards. It can stop at the first one
            // already kept, because the contacts around that one were marked along with it.
            if (node != context && IsPlainElement(node, "folder") && FolderContains(node, zone))
                for (auto at = open.rbegin(); at != open.rend() && !kept[*at]; ++at)
                    kept[*at] = 1;
            if (IsPlainElement(node, "contact")) {
                open.push_back(contacts.size());
                contacts.push_back(node);
                kept.push_back(0);
            }
            // Only elements are entered. One without children falls through to the loop below,
            // which also closes a childless contact.
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // The node is done: on to its next sibling, or up, finishing the parents.
        for (;;) {
            if (!open.empty() && contacts[open.back()] == node)
                open.pop_back();
            // Must be tested before the sibling step: otherwise the walk would leave the context's
            // subtree and go on through what follows it.
            if (node == context)
                return Kept(contacts, kept);
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
        }
    }
}

} // namespace zonequery

void ZoneXPathObj::Evaluate(xmlNodePtr context, const std::string& expression)
{
    CritSectLock lock(this);
    // The zone query of every contact list is answered by a walk of the tree: the
    // XPath engine takes several times as long for the same nodes.
    if (context && context->type == XML_ELEMENT_NODE && zonequery::IsPlainAscii(m_zone) &&
        NormalizeXPathQuotes(expression) == NormalizeXPathQuotes(zonequery::ZoneContactQueryText(m_zone)))
        SetResult(context, expression, zonequery::ZoneContactWalk(context, m_zone));
    else
        XPathObj::Evaluate(context, expression);
    // Needed after either route, since both the walk and the XPath query match the zone only as a
    // part of the folder's text.
    ApplyZoneFilter();
}

void ZoneXPathObj::ApplyZoneFilter()
{
    CritSectLock lock(this);
    // No zone means no restriction, so the result stays as the query gave it.
    if (m_zone.empty())
        return;
    std::string zone = Trim(m_zone);
    for (unsigned i = 0; i < GetCount();) {
        // The result may hold email elements, as with NewPersonaEmailQuery; the wrapper climbs to
        // their contact, whose folders decide.
        ZContact contact(GetNodeAt(i));
        std::string folders = contact.GetFolderValues(false);
        contact.Detach();
        // Whole list items are compared, so z1 is not found in "z10, z2". After a removal the
        // index stays, because the next node has moved into its place.
        if (CsvList(folders, true, false).FindNoCase(zone) < 0)
            RemoveAt(i);
        else
            ++i;
    }
}

Ptr<XPathObj> NewFolderQuery(xmlNodePtr node) { return Ptr<XPathObj>(new XPathObj(node, "//*/folder")); }

std::string PersonaContactsQueryText() { return "//*/contact[@persona='true']"; }
std::string AllContactsQueryText() { return "//*/contact"; }
// not(...) also takes in contacts without the attribute, which a test with != would miss.
std::string NonPersonaContactsQueryText() { return "//*/contact[not(@persona='true')]"; }

Ptr<ZoneXPathObj> NewPersonaContactQuery(xmlNodePtr node, const std::string& zone)
{
    return Ptr<ZoneXPathObj>(new ZoneXPathObj(node, "//*/contact[@persona='true']", zone));
}

Ptr<ZoneXPathObj> NewPersonaWithEmailQuery(xmlNodePtr node, const std::string& zone)
{
    // The step down to email and back up leaves only contacts that have an email child; a node set
    // holds each of them once, however many addresses it has.
    return Ptr<ZoneXPathObj>(new ZoneXPathObj(node, "//*/contact[@persona='true']/email/ancestor::contact", zone));
}

Ptr<ZoneXPathObj> NewPersonaEmailQuery(xmlNodePtr node, const std::string& zone)
{
    return Ptr<ZoneXPathObj>(new ZoneXPathObj(node, "//*/contact[@persona='true']/descendant::email", zone));
}

Ptr<ZoneXPathObj> NewZoneContactQuery(xmlNodePtr node, const std::string& zone)
{
    return Ptr<ZoneXPathObj>(new ZoneXPathObj(node, zonequery::ZoneContactQueryText(zone), zone));
}

Ptr<ZoneXPathObj> NewZoneEmailContactQuery(xmlNodePtr node, const std::string& zone)
{
    // Differs from the plain zone query, so Evaluate leaves it to the XPath engine. It asks for an
    // email child containing "@" besides the folder.
    std::string query = "//*/folder[contains(.," + XPathLiteral(zone) +
                        ")]/ancestor-or-self::contact/email[contains(.,'@')]/ancestor-or-self::contact";
    return Ptr<ZoneXPathObj>(new ZoneXPathObj(node, query, zone));
}

// The comparison is exact: a folder whose attribute reads "1" or "TRUE" is not selected.
std::string DefaultFolderQueryText() { return "//*/folder[@default='true']"; }

// Compares the whole value, unlike the zone query, so removing z1 leaves z10 alone.
std::string FolderValueQueryText(const std::string& zoneId) { return "//*/folder[.=" + XPathLiteral(zoneId) + "]"; }

void RemoveFolderElements(xmlNodePtr node, const std::string& zoneId)
{
    // Select returns a list of its own and has already freed the query result, so elements can be
    // unlinked and freed during the loop.
    for (xmlNodePtr folder : Select(node, FolderValueQueryText(zoneId)))
        UnlinkAndFree(folder);
}
