// The recipients of a message being composed: what each one is in the book, and,
// once the message has gone, the stamps, personas, folders and new contacts their
// use leaves in it.
#include "addressbook/store/RecipientInfo.h"
#include "addressbook/store/ZabMgr.h"

#include "addressbook/store/ZabDateTime.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"

#include <map>

#include <libxml/tree.h>

namespace recipientuse {

bool SameText(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// Found through a domain-only contact or routing address.
bool IsDomainEntry(const ContactRouteInfo& record)
{
    // A mailing list whose address has the domain form is not counted: the type must be contact or
    // route as well.
    return (record.type == CONTACT_TYPE_CONTACT || record.type == CONTACT_TYPE_ROUTE) &&
           IsDomainAddress(record.email);
}

// The folder list with the default one marked by a "*".
std::string MarkedFolders(const ContactRouteInfo& record)
{
    CsvList items(record.folder, true, false);
    // Stars already in the text go first, so that the search below compares bare ids and the
    // default does not end up with two. "z1*, z2" with the default z2 becomes "z1, z2*". A default
    // that is not in the list adds nothing.
    for (std::string& item : items)
        if (!item.empty() && item.back() == '*')
            item.pop_back();
    if (!record.defaultfolder.empty()) {
        int at = items.FindNoCase(record.defaultfolder);
        if (at >= 0)
            items[size_t(at)] = Format("%.400s*", record.defaultfolder.c_str());
    }
    return items.Join(", ");
}

} // namespace recipientuse

void RecipientInfo::Resolve(const std::string& recipient, ZabMgr& book, bool rememberPersona,
                            const std::string& messagePersona, bool assignPersonaIfEmpty, bool rememberFolder,
                            const std::string& messageFolder, bool assignFolderIfEmpty)
{
    item = recipient;
    ContactRouteInfoList records;
    if (IsAddressList(recipient)) {
        // With no contact yet there is nothing to overwrite, so the two wishes are taken over
        // without the "if empty" settings; RecordRecipientUse applies them to the contact it then
        // gets.
        if (!book.LookupAddresses(recipient, records)) {
            state = RecipientUnknown;
            contactType = CONTACT_TYPE_UNKNOWN;
            assignPersona = rememberPersona;
            personaId = messagePersona;
            assignFolder = rememberFolder;
            folder = messageFolder;
            return;
        }
    } else {
        book.ResolveSingle(recipient, &records);
    }
    // No match or several: neither wish may stand, since there is no single contact to put a value
    // on. contactId stays empty and contactType keeps its initial value.
    if (records.size() != 1) {
        state = records.empty() ? RecipientUnknown : RecipientAmbiguous;
        assignPersona = false;
        assignFolder = false;
        return;
    }
    const ContactRouteInfo& record = records.front();
    const bool domainEntry = recipientuse::IsDomainEntry(record);
    state = RecipientResolved;
    contactId = record.id;
    contactType = record.type;
    address = record.type == CONTACT_TYPE_OUTBOUND_MAILING_LIST ? record.fn : record.email;
    contactPersona = record.mempersonauid;
    personaId = messagePersona;
    // The persona is offered when the contact has none, the message has one, both settings agree
    // and the entry is not a domain one. A contact with persona p1 keeps it when the message uses
    // p2.
    assignPersona = assignPersonaIfEmpty && contactPersona.empty() && !personaId.empty() &&
                    !recipientuse::SameText(personaId, contactPersona) && rememberPersona && !domainEntry;
    contactFolders = recipientuse::MarkedFolders(record);
    folder = messageFolder;
    // The mirror of the persona rule: here the entry must be a domain one, and a single folder
    // already on the contact is enough to refuse.
    assignFolder = assignFolderIfEmpty && contactFolders.empty() && !folder.empty() &&
                   !recipientuse::SameText(folder, contactFolders) && rememberFolder && domainEntry;
}

void ZabMgr::ResolveRecipients(const std::string& text, bool rememberPersona, const std::string& personaId,
                               bool assignPersonaIfEmpty, bool rememberFolder, const std::string& folder,
                               bool assignFolderIfEmpty, RecipientInfoList& recipients)
{
    Lock lock(*this);
    // Results are appended in the order of the text; a list the caller passes in filled keeps its
    // earlier entries.
    for (const std::string& item : CsvList(text, true, true)) {
        RecipientInfo info;
        info.Resolve(item, *this, rememberPersona, personaId, assignPersonaIfEmpty, rememberFolder, folder,
                     assignFolderIfEmpty);
        recipients.push_back(info);
    }
}

void ZabMgr::RecordRecipientsUse(const RecipientInfoList& recipients, bool addNew, const std::string& source,
                                 bool excludeFromPicker)
{
    Lock lock(*this);
    bool changed = false;
    // The index sees the contacts added here only after the save: a later recipient
    // of an address added in this call updates that contact instead of adding another.
    std::map<std::string, std::string, NoCaseLess> added;
    for (const RecipientInfo& info : recipients) {
        if (info.state == RecipientUnknown) {
            // A name the book does not know is no address to keep a contact for.
            if (!addNew || !IsAddressList(info.item))
                continue;
            std::string address = ExtractAddress(info.item);
            if (address.empty())
                address = Trim(info.item);
            auto earlier = added.find(address);
            if (earlier != added.end()) {
                // The copy is turned into a resolved one so that RecordRecipientUse finds the
                // contact by id rather than looking for the address; its persona and folder wishes
                // are kept.
                RecipientInfo again = info;
                again.state = RecipientResolved;
                again.contactId = earlier->second;
                changed |= RecordRecipientUse(again, source, excludeFromPicker);
                continue;
            }
            std::string contactId;
            if (RecordRecipientUse(info, source, excludeFromPicker, &contactId)) {
                changed = true;
                // Also noted when the contact turned out to exist already; a later duplicate then
                // goes straight to it by id.
                added[address] = contactId;
            }
            continue;
        }
        if (info.state == RecipientResolved)
            changed |= RecordRecipientUse(info, source, excludeFromPicker);
    }
    // One save for the whole message, and none when no contact was touched.
    if (changed)
        SaveDocument();
}

// Changes the tree and queues a notice but does not save; the caller does that after a true
// result. The lock is taken again under the one RecordRecipientsUse holds, so it must allow
// nesting.
bool ZabMgr::RecordRecipientUse(const RecipientInfo& info, const std::string& source, bool excludeFromPicker,
                                std::string* contactId)
{
    Lock lock(*this);
    xmlNodePtr contact = nullptr;
    bool added = false;
    if (info.state == RecipientAmbiguous)
        return false;
    if (info.state == RecipientUnknown) {
        contact = GetOrMakeContactForAddress(info.item, info.assignFolder ? info.folder : std::string(), source,
                                             excludeFromPicker, false, &added);
        if (!contact)
            return false;
        // Only a newly made contact is hung under the root; one that was found already has its
        // place in the tree.
        if (added) {
            CritSectLock global(GetXmlGlobalLock());
            xmlAddChild(GetRoot(), contact);
        }
    } else {
        contact = FindContactNode(info.contactId);
        if (!contact)
            return false;
    }
    if (info.assignPersona && !info.personaId.empty())
        XmlSetAttrString(contact, "mempersonauid", info.personaId);
    // One reading of the clock serves both stamps, so last use and last change are equal after a
    // recorded use.
    SystemTime now = UtcSystemTimeNow();
    XmlSetDateTime(contact, "mru", now);
    XmlSetDateTime(contact, "moddate", now);
    if (info.assignFolder && !info.folder.empty())
        SetContactFolderList(contact, info.folder);
    ZContact wrapped(contact);
    // Being written to turns a routing address into an ordinary contact; other types stay as they
    // are.
    if (wrapped.GetType() == CONTACT_TYPE_ROUTE)
        wrapped.SetType(CONTACT_TYPE_CONTACT);
    wrapped.Detach();
    if (contactId)
        *contactId = XmlGetAttrString(contact, "id");
    // The kind of notice depends on whether the contact was hung into the tree above, not on
    // info.state: an unknown recipient may still have led to an existing contact.
    Queue(added ? ZabAdded : ZabUpdated);
    return true;
}
