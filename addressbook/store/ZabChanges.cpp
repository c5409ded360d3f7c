// The manager's contact changes: storing back an edited contact, merging one
// contact's data into another, importing single contacts, the contact of an
// address, and the image-download switch of an address's contacts.
#include "addressbook/store/ZabMgr.h"

#include "addressbook/store/ZabDateTime.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "settings/XmlTreeUtil.h"

#include <libxml/tree.h>

namespace zabchanges {

bool SameNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// A moddate that was never written counts as the latest possible.
SystemTime ModDateOrDefault(xmlNodePtr contact)
{
    // With no readable date the contact counts as newer than any contact dated before 2038, and
    // two undated contacts compare as equal. MergeContactData relies on this when it chooses whose
    // notes come first.
    SystemTime time;
    if (!XmlGetDateTime(contact, "moddate", time))
        ParseZabDateTime("2038-01-19T03:14:07.0", time);
    return time;
}

// Adds a copy, so the source keeps its own child and the target's tree owns the new one. When the
// copy fails, the target stays as it is.
void AppendCopy(xmlNodePtr target, xmlNodePtr source)
{
    xmlNodePtr copy = XmlCloneNode(source);
    if (!copy)
        return;
    CritSectLock global(GetXmlGlobalLock());
    xmlAddChild(target, copy);
}

// The smaller byte sum wins; both sums compare as unsigned 32-bit numbers.
bool SourceSumsLess(const std::string& source, const std::string& target)
{
    // Equal sums give false, so on a tie the target keeps its value.
    return uint32_t(SumChars(source)) < uint32_t(SumChars(target));
}

void RemoveChildren(xmlNodePtr node)
{
    CritSectLock global(GetXmlGlobalLock());
    xmlNodePtr child = node->children;
    while (child) {
        // The next sibling is read before the child is freed; afterwards its links are gone.
        // Attributes are not in this list and survive.
        xmlNodePtr next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
}

} // namespace zabchanges


// Finds the stored contact by the id of the edited one, which may be a separate copy or the stored
// node itself. Returns false, with nothing changed, when the contact has no id or the book does
// not know it.
bool ZabMgr::UpdateContact(xmlNodePtr contact)
{
    Lock lock(*this);
    std::string id = XmlGetAttrString(contact, "id");
    if (id.empty())
        return false;
    xmlNodePtr stored = FindContactNode(id);
    if (!stored)
        return false;
    // When both are the same node, its children are the edited data and clearing them would lose
    // it; then only the date, the save and the notification remain to be done.
    if (stored != contact) {
        zabchanges::RemoveChildren(stored);
        XmlCopyNodeInto(contact, stored);
        // Attributes the edited copy no longer has are gone from the stored contact.
        std::vector<std::string> stale;
        // The names are gathered first because removing an attribute inside this walk would free
        // the one whose next pointer the loop still needs.
        for (xmlAttrPtr attr = stored->properties; attr; attr = attr->next)
            if (!XmlHasAttrNamed(contact, reinterpret_cast<const char*>(attr->name)))
                stale.push_back(reinterpret_cast<const char*>(attr->name));
        for (const std::string& name : stale)
            XmlRemoveAttrNamed(stored, name.c_str());
    }
    // Comes after the copy, so that the date stamped here is not replaced by the edited copy's.
    TouchModDate(stored);
    SaveDocument();
    Queue(ZabUpdated);
    return true;
}

// Merges child by child: the full name and the notes exist once and are replaced or joined, while
// other elements are matched by name and value and added when new. Takes no lock itself;
// MergeOrAddContact calls it with the manager's lock held.
void ZabMgr::MergeContactData(xmlNodePtr target, xmlNodePtr source, bool overwrite, bool mergeNotes,
                              bool includeSystemProperties)
{
    if (!target || !source)
        return;
    // The notes rule compares the two contacts as they were before this merge.
    const SystemTime targetDate = zabchanges::ModDateOrDefault(target);
    const SystemTime sourceDate = zabchanges::ModDateOrDefault(source);
    // The list is fixed before anything is appended: target and source may be the same node, and a
    // live walk would then run on into the copies just added.
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = source->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    for (xmlNodePtr child : children) {
        const std::string name = reinterpret_cast<const char*>(child->name);
        // Without system properties the "fn" and "folder" children are passed over, so the target
        // keeps its own name and folders.
        if (!includeSystemProperties && IsSystemProperty(name))
            continue;
        const std::string value = XmlGetNodeValue(child);
        if (zabchanges::SameNoCase(name, "fn")) {
            xmlNodePtr fn = XmlFindChild(target, "fn");
            // Example without overwrite: source "Ann" sums to 285 and target "Bob" to 275, so
            // "Bob" stays; with overwrite "Ann" replaces it.
            if (!fn)
                zabchanges::AppendCopy(target, child);
            else if (overwrite || zabchanges::SourceSumsLess(value, XmlGetNodeValue(fn)))
                XmlCopyNodeInto(child, fn);
        } else if (zabchanges::SameNoCase(name, "notes")) {
            xmlNodePtr notes = XmlFindChild(target, "notes");
            if (!notes) {
                zabchanges::AppendCopy(target, child);
            } else if (!mergeNotes) {
                XmlCopyNodeInto(child, notes);
            } else {
                const std::string mine = XmlGetNodeValue(notes);
                std::string text;
                // The older contact's notes come first. A target dated 2024 and a source dated
                // 2023 give the source's text, a line feed, then the target's; equal dates do the
                // same.
                if (!mine.empty() && !value.empty() && CompareSystemTime(targetDate, sourceDate) >= 0)
                    text = value + "\n" + mine;
                else
                    text = mine + "\n" + value;
                XmlSetNodeText(notes, text);
            }
        } else {
            xmlNodePtr same = XmlFindChildWithValue(target, name.c_str(), value.c_str());
            if (!same) {
                // Contexts compare ignoring case: an address the target holds as "home" and the
                // source as "work" ends up in the target twice, once for each context.
                zabchanges::AppendCopy(target, child);
            } else if (!zabchanges::SameNoCase(XmlGetAttrString(same, "context"), XmlGetAttrString(child, "context"))) {
                // The same value in another context is data of its own.
                zabchanges::AppendCopy(target, child);
            } else if (overwrite || zabchanges::SourceSumsLess(value, XmlGetNodeValue(same))) {
                XmlCopyNodeInto(child, same);
            }
        }
        TouchModDate(target);
    }
    // Source attributes replace those of the same name, the id included, which is why
    // ImportContact first gives the contact the id of its match. Attributes only the target has
    // stay.
    if (overwrite && target != source)
        for (xmlAttrPtr attr = source->properties; attr; attr = attr->next) {
            const char* attrName = reinterpret_cast<const char*>(attr->name);
            std::string attrValue;
            XmlGetAttrRaw(source, attrName, attrValue);
            XmlSetAttrString(target, attrName, attrValue);
        }
}

void ZabMgr::MergeOrAddContact(const std::string& id, xmlNodePtr contact, bool overwrite)
{
    Lock lock(*this);
    if (xmlNodePtr stored = FindContactNode(id)) {
        MergeContactData(stored, contact, overwrite, false, true);
        return;
    }
    XmlSetAttrString(contact, "id", id);
    // A copy is handed over, so the node passed in remains the caller's, though it now carries the
    // id.
    AddContact(XmlCloneNode(contact));
}

// Only a single match can be merged into; none or several make the contact a new one, whatever
// merge says. The contact passed in is itself altered on the way.
int ZabMgr::ImportContact(const ContactRouteInfoList& matches, xmlNodePtr contact, bool merge)
{
    XmlRemoveAttrNamed(contact, "id");
    XmlRemoveAttrNamed(contact, "mempersonauid");
    // An imported file cannot make a stored contact one of the user's personas.
    XmlRemoveAttrNamed(contact, "persona");
    std::string source = XmlGetAttrString(contact, "source");
    if (source.empty())
        source = "import";
    if (matches.size() != 1) {
        // The default is written only for an added contact. In a merge, a contact without a source
        // leaves the stored contact's source as it was.
        XmlSetAttrString(contact, "source", source);
        AddContact(XmlCloneNode(contact));
        return ZabImportAdded;
    }
    if (!merge)
        return ZabImportSkipped;
    XmlSetAttrString(contact, "id", matches.front().id);
    // The merge below overwrites attributes, so a creation date left here would replace the stored
    // contact's own.
    XmlRemoveAttrNamed(contact, "createdate");
    MergeOrAddContact(matches.front().id, contact, true);
    return ZabImportMerged;
}

// Looks for matches by address and turns to the full name only when no address is known. The list
// must come in empty, since records already in it would count as address matches.
int ZabMgr::FindMatchingContacts(xmlNodePtr contact, ContactRouteInfoList& records)
{
    Lock lock(*this);
    ZContact wrapped(contact);
    const std::string fullName = wrapped.GetFullName();
    const int type = wrapped.GetType();
    // The wrapper only borrowed the contact and must let go of it before it is destroyed.
    wrapped.Detach();
    for (xmlNodePtr email : XmlCollectChildren(contact, "email", nullptr, nullptr))
        LookupAddresses(XmlGetNodeValue(email), records);
    if (!records.empty()) {
        // Several contacts may share an address. If "Ann" and "Bob" share one and "Bob" is
        // imported, only Bob's record stays and ImportContact can merge; if no name fits, all
        // records stay.
        ContactRouteInfoList named;
        for (const ContactRouteInfo& record : records)
            if (zabchanges::SameNoCase(record.fn, fullName))
                named.push_back(record);
        if (!named.empty())
            records.swap(named);
    } else if (!fullName.empty()) {
        if (const ZabNodeList* found = LookupEmailIndex(fullName))
            records.AppendFromNodes(*found, fullName.c_str());
        else
            LookupName(fullName, records);
    }
    // Runs from the back, so an erase shifts only records already checked.
    for (size_t i = records.size(); i-- > 0;)
        if (records[i].type != type)
            records.erase(records.begin() + long(i));
    return int(records.size());
}

int ZabMgr::ImportContactNode(xmlNodePtr contact, bool merge)
{
    ContactRouteInfoList matches;
    FindMatchingContacts(contact, matches);
    return ImportContact(matches, contact, merge);
}

// Returns either the book's own contact, with the other arguments left unused, or a new contact
// outside the document that the caller must link or free. isNew tells which.
xmlNodePtr ZabMgr::GetOrMakeContactForAddress(const std::string& address, const std::string& folders,
                                              const std::string& source, bool excludeFromPicker, bool imageDownload,
                                              bool* isNew, xmlNodePtr* emailOut)
{
    Lock lock(*this);
    if (isNew)
        *isNew = false;
    std::string displayName, domain;
    std::string bare = ExtractAddress(address, &displayName, nullptr, &domain);
    ZabNodeList nodes;
    if (FindEmailNodes(address, nodes)) {
        if (emailOut)
            *emailOut = nodes.front();
        return XmlFindAncestorOrSelf(nodes.front(), "contact");
    }
    if (isNew)
        *isNew = true;
    ZContact made;
    xmlNodePtr contact = made.GetNode();
    XmlSetAttrString(contact, "source", source);
    if (imageDownload)
        XmlSetAttrString(contact, "imagedownload", "true");
    SystemTime now = UtcSystemTimeNow();
    XmlSetDateTime(contact, "createdate", now);
    XmlSetDateTime(contact, "moddate", now);
    xmlNodePtr email = xmlNewChild(contact, nullptr, BAD_CAST "email", nullptr);
    // A full address wins over a domain; a domain alone makes the contact a routing address. With
    // neither, the "email" element stays empty.
    if (!bare.empty()) {
        XmlSetNodeText(email, bare);
    } else if (!domain.empty()) {
        XmlSetNodeText(email, domain);
        made.SetType(CONTACT_TYPE_ROUTE);
    }
    if (zabchanges::SameNoCase(source, "routing"))
        made.SetType(CONTACT_TYPE_ROUTE);
    if (!displayName.empty()) {
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one. "Doe, Ann" in quotes becomes the bare name.
        if (displayName.size() >= 2 && displayName.front() == '"' && displayName.back() == '"')
            displayName = displayName.substr(1, displayName.size() - 2);
        made.SetFullName(displayName);
    }
    if (excludeFromPicker)
        XmlSetAttrString(email, "excludefrompicker", "true");
    if (!folders.empty()) {
        CsvList items(folders, true, false);
        CsvList known;
        for (const std::string& item : items) {
            std::string id = item;
            if (!id.empty() && id.back() == '*')
                id.pop_back();
            // The "*" is cut off only for the lookup; the item is kept with it, so that
            // SetContactFolderList still sees the default. "z1*,z2" with z2 unknown leaves "z1*".
            if (!m_zones->GetZoneName(id).empty())
                known.push_back(item);
        }
        if (!known.empty())
            SetContactFolderList(contact, known.JoinWithCommas());
    }
    if (emailOut)
        *emailOut = email;
    // Hands the contact to the caller; emailOut points into it and lives no longer than it does.
    return made.Detach();
}

xmlNodePtr ZabMgr::AddContactForAddress(const std::string& address, const std::string& folders,
                                        const std::string& source, bool excludeFromPicker, bool imageDownload,
                                        bool& isNew, xmlNodePtr* email)
{
    // GetOrMakeContactForAddress takes this lock again, so it must be re-entrant. Holding it
    // throughout keeps the search and the insertion one step, and no second contact for the
    // address can slip in between.
    Lock lock(*this);
    xmlNodePtr contact =
        GetOrMakeContactForAddress(address, folders, source, excludeFromPicker, imageDownload, &isNew, email);
    if (isNew && contact && GetRoot()) {
        {
            CritSectLock global(GetXmlGlobalLock());
            xmlAddChild(GetRoot(), contact);
        }
        SaveDocument();
        Queue(ZabAdded);
    }
    return contact;
}

std::string ZabMgr::AddContactForAddressId(const std::string& address, const std::string& folders,
                                           const std::string& source, bool excludeFromPicker, bool imageDownload,
                                           bool& isNew)
{
    Lock lock(*this);
    xmlNodePtr contact = AddContactForAddress(address, folders, source, excludeFromPicker, imageDownload, isNew);
    // The id is copied out under the lock, so the caller needs no node pointer that a later change
    // to the book could free.
    return XmlGetAttrString(contact, "id");
}

void ZabMgr::SetImageDownload(int type, const std::string& address, bool allowed)
{
    Lock lock(*this);
    ZabNodeList nodes;
    std::string bare = ExtractAddress(address);
    // Text that yields no bare address, such as a domain alone, is looked up as given.
    FindAddressOfTypes(bare.empty() ? address : bare, {type}, nodes);
    for (xmlNodePtr email : nodes)
        XmlSetAttrBool(XmlFindAncestorOrSelf(email, "contact"), "imagedownload", allowed);
}
