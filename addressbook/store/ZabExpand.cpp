// Recipient texts turned into plain addresses: expansion of nicknames, full names
// and distribution lists (with the alternatives of names that fit several entries),
// validation of the items that do not name exactly one entry, the header text of one
// recipient item, and the folders the contacts of a text agree on.
#include "addressbook/store/ZabMgr.h"

#include "addressbook/RecipientExpansion.h"
#include "addressbook/store/ContactFolders.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/XmlTreeUtil.h"

#include <libxml/tree.h>
#include <set>

namespace zabexpand {

std::string HeaderForm(xmlNodePtr email)
{
    // The wrapper only borrows the node: Detach must come before the wrapper's end, so that the
    // node stays with the document.
    EmailAddressObj wrapped(email);
    std::string form = wrapped.FormatAddress();
    wrapped.Detach();
    return form;
}

ContactRouteInfo RecordOf(xmlNodePtr node, const std::string& item)
{
    ContactRouteInfo record;
    record.FromNode(node);
    // Set after FromNode, so that the record names the item searched for whatever the node filled
    // in.
    record.foundBy = item;
    return record;
}

bool ListInfoOf(xmlNodePtr contact, OutboundListInfo& list)
{
    ZContact wrapped(contact);
    bool isList = wrapped.GetOutboundListInfo(list);
    wrapped.Detach();
    return isList;
}

XmlNodePtrList EmailsOf(xmlNodePtr contact) { return XmlCollectChildren(contact, "email", nullptr, nullptr); }

} // namespace zabexpand

std::string ZabMgr::ExpandAddressList(const std::string& text, bool expandLists, ContactRouteInfoList* records,
                                      AddressAlternatives* alternatives)
{
    Lock lock(*this);
    std::vector<std::string> addresses;
    // One set serves the whole call, nested lists included. The nested calls lock again, so the
    // lock has to be one that the same thread can take repeatedly.
    NoCaseStringSet visited;
    ExpandText(text, expandLists, addresses, records, alternatives, visited);
    return JoinStringList(addresses);
}

void ZabMgr::ExpandText(const std::string& text, bool expandLists, std::vector<std::string>& addresses,
                        ContactRouteInfoList* records, AddressAlternatives* alternatives, NoCaseStringSet& visited)
{
    Lock lock(*this);
    // Growth of the address list tells whether the whole text was recognised. If it was not and
    // the text is a single item, the second pass ends at once, because that item is already in the
    // visited set.
    const size_t before = addresses.size();
    // A full name may hold a comma: the whole text is tried as one item first.
    ExpandItem(Trim(text), expandLists, addresses, records, alternatives, visited);
    if (addresses.size() != before)
        return;
    for (const std::string& item : CsvList(text, true, true))
        ExpandItem(Trim(item), expandLists, addresses, records, alternatives, visited);
}

void ZabMgr::ExpandItem(const std::string& item, bool expandLists, std::vector<std::string>& addresses,
                        ContactRouteInfoList* records, AddressAlternatives* alternatives, NoCaseStringSet& visited)
{
    // Marking the item before any lookup also ends lists that contain themselves: for a list
    // "Team" with the members "Ann, Team" the inner "Team" is already marked and adds nothing.
    // Only item texts are compared, so a contact reached under two different names is added twice.
    if (item.empty() || !visited.insert(item).second)
        return;
    Lock lock(*this);
    // Several comma items are never one address: the whole text of "name, address"
    // is tried as a name only, then item by item.
    if (IsAddressList(item) && CsvList(item, true, true).size() <= 1) {
        // An address is passed on whether or not the book knows it. When records are wanted, an
        // unknown one still gets a record of unknown type, so that the caller can see it.
        if (records && !LookupAddresses(item, *records)) {
            ContactRouteInfo unknown;
            unknown.foundBy = item;
            unknown.type = CONTACT_TYPE_UNKNOWN;
            records->push_back(unknown);
        }
        addresses.push_back(item);
        return;
    }

    bool hadSeparator = false;
    Ptr<XPathObj> result = FindByName(item, hadSeparator);
    const unsigned count = result->GetCount();
    // A name may match a contact's full name and its nickname: the contact counts once.
    std::set<xmlNodePtr> done;
    for (unsigned i = 0; i < count; ++i) {
        xmlNodePtr node = result->GetNodeAt(i);
        if (XmlNameIs(node->name, "email")) {
            // The item named one of a contact's contexts.
            if (!done.insert(node).second)
                continue;
            if (records)
                records->push_back(zabexpand::RecordOf(node, item));
            addresses.push_back(zabexpand::HeaderForm(node));
            continue;
        }
        // A match on a name element stands for the contact around it. Contacts and "email"
        // elements share the one set of handled nodes.
        xmlNodePtr contact = XmlFindAncestorOrSelf(node, "contact");
        if (!contact || !done.insert(contact).second)
            continue;
        OutboundListInfo list;
        if (zabexpand::ListInfoOf(contact, list)) {
            if (expandLists) {
                // The members go through the same steps as typed text, with the same visited set,
                // so lists within lists are expanded too.
                ExpandText(list.members, expandLists, addresses, records, alternatives, visited);
            } else {
                if (records)
                    records->push_back(zabexpand::RecordOf(contact, item));
                // An unexpanded list is represented by its name, not by its members.
                addresses.push_back(item);
            }
            continue;
        }
        XmlNodePtrList emails = zabexpand::EmailsOf(contact);
        // A sole match with several addresses offers each of them as a choice, unless the item
        // carried a context. Requiring count == 1 keeps this apart from the choices gathered
        // below, which need more than one match.
        const bool offerEach = !hadSeparator && alternatives && emails.size() > 1 && count == 1;
        for (xmlNodePtr email : emails) {
            ContactRouteInfo record = zabexpand::RecordOf(email, item);
            // All addresses of the contact are added, even when they are also offered as
            // alternatives.
            addresses.push_back(zabexpand::HeaderForm(email));
            if (offerEach)
                (*alternatives)[item].push_back(record);
            if (records)
                records->push_back(record);
        }
    }

    if (!alternatives || count <= 1)
        return;
    // Several entries fit the name: every address of each of them is a choice.
    std::vector<xmlNodePtr> choices;
    // The set only filters duplicates; the vector keeps the order of the matches, which a set of
    // pointers would lose.
    std::set<xmlNodePtr> chosen;
    for (unsigned i = 0; i < count; ++i) {
        xmlNodePtr node = result->GetNodeAt(i);
        if (!XmlNameIs(node->name, "email")) {
            node = XmlFindAncestorOrSelf(node, "contact");
            if (!node || zabexpand::EmailsOf(node).empty())
                continue;
        }
        if (chosen.insert(node).second)
            choices.push_back(node);
    }
    // Two matches can belong to one contact, by full name and by nickname. That leaves one choice,
    // and returning here avoids creating an entry for the item.
    if (choices.size() <= 1)
        return;
    ContactRouteInfoList& offered = (*alternatives)[item];
    for (xmlNodePtr node : choices) {
        if (XmlNameIs(node->name, "email")) {
            offered.push_back(zabexpand::RecordOf(node, item));
            continue;
        }
        for (xmlNodePtr email : zabexpand::EmailsOf(node))
            offered.push_back(zabexpand::RecordOf(email, item));
    }
}

void ZabMgr::ValidateAddresses(const std::string& text, NoCaseStringSet& unresolved, ContactRouteInfoList* records)
{
    NoCaseStringSet visited;
    ValidateAddressList(text, unresolved, records, visited);
}

// An item counts as resolved only when it yields exactly one record. The e-mail index decides
// first, and names are tried only when the index has no entry, so an address found in two contacts
// is unresolved without a name query.
void ZabMgr::ValidateAddressList(const std::string& text, NoCaseStringSet& unresolved, ContactRouteInfoList* records,
                                 NoCaseStringSet& visited)
{
    Lock lock(*this);
    for (const std::string& raw : CsvList(text, true, true)) {
        const std::string item = Trim(raw);
        if (item.empty() || !visited.insert(item).second)
            continue;
        ContactRouteInfoList found;
        bool resolves = false;
        if (const ZabNodeList* nodes = LookupEmailIndex(item)) {
            found.AppendFromNodes(*nodes, item.c_str());
            resolves = found.size() == 1;
        } else {
            // LookupName may succeed with any number of records: a contact with two addresses
            // gives two for its plain name, which leaves the item unresolved.
            resolves = LookupName(item, found) && found.size() == 1;
        }
        if (!resolves) {
            unresolved.insert(item);
            continue;
        }
        if (records)
            records->insert(records->end(), found.begin(), found.end());
        // For a list the record's email text holds the members, which are checked in turn. Their
        // failures are reported, but no records are passed for them, so the caller gets only the
        // entries named in the text itself. The shared visited set ends circular lists.
        if (found.front().type == CONTACT_TYPE_OUTBOUND_MAILING_LIST)
            ValidateAddressList(found.front().email, unresolved, nullptr, visited);
    }
}

bool ZabMgr::ExpandRecipientField(const std::string& item, std::string& addresses, std::string& fieldText,
                                  bool& useFieldText)
{
    Lock lock(*this);
    ContactRouteInfoList records;
    bool single = false;
    if (!item.empty()) {
        if (const ZabNodeList* nodes = LookupEmailIndex(item)) {
            records.AppendFromNodes(*nodes, item.c_str());
            single = nodes->size() == 1;
        } else {
            single = LookupName(item, records) && records.size() == 1;
        }
    }
    if (!single) {
        // The first attempt may have left several records, and LookupName appends, so they are
        // dropped before the names are tried for all matches.
        records.clear();
        if (!LookupName(item, records))
            return false;
    }
    bool first = true;
    for (const ContactRouteInfo& record : records) {
        if (record.type == CONTACT_TYPE_OUTBOUND_MAILING_LIST) {
            OutboundListInfo list;
            if (xmlNodePtr contact = FindContactNode(record.id))
                zabexpand::ListInfoOf(contact, list);
            // Each record overwrites this flag, so it stays true only when a list is the sole
            // record; with two matches the second one always sets it to false.
            useFieldText = first && list.useFieldText;
            fieldText = list.fieldText;
            if (!addresses.empty())
                addresses += ", ";
            // The text is appended to what the caller already has in addresses, hence the
            // separator test before it.
            addresses += list.members;
        } else {
            useFieldText = false;
            fieldText.clear();
            if (!addresses.empty())
                addresses += ",";
            addresses += record.actualemail;
        }
        first = false;
    }
    return true;
}

std::string ZabMgr::FoldersForAddresses(const std::string& text, ContactRouteInfoList& records,
                                        NoCaseStringSet& allFolders, NoCaseStringSet& sharedFolders)
{
    Lock lock(*this);
    // Only the records matter here, so the joined address text is dropped. Lists stay unexpanded
    // and count as entries of their own.
    ExpandAddressList(NormalizeAddressList(text), false, &records, nullptr);
    CollectContactFolders(records, allFolders, sharedFolders);
    // The folders shared by the contacts are preferred; without any, all folders found are given.
    const NoCaseStringSet& chosen = sharedFolders.empty() ? allFolders : sharedFolders;
    return JoinStringList(std::vector<std::string>(chosen.begin(), chosen.end()));
}

// ---- the composition's recipient expansion ------------------------------------------

BookRecipientExpander::BookRecipientExpander(ZabMgr* book) : m_book(book) {}

// Without a fixed book the current manager is asked for at each call, so an expander installed
// early follows the manager in use. The result can be null, which both callers check.
ZabMgr* BookRecipientExpander::Book() const { return m_book ? m_book : ZabMgr::Get(); }

bool BookRecipientExpander::ExpandRecipientField(const std::string& name, Expansion& out)
{
    ZabMgr* book = Book();
    return book && book->ExpandRecipientField(name, out.addresses, out.fieldText, out.useFieldText);
}

void BookRecipientExpander::ExpandAddressList(const std::string& name, std::vector<std::string>& ambiguous)
{
    ZabMgr* book = Book();
    if (!book)
        return;
    AddressAlternatives alternatives;
    // Run only for the alternatives it collects; the expanded text is not used. Lists are
    // expanded, so an unclear name inside a list is reported as well.
    book->ExpandAddressList(name, true, nullptr, &alternatives);
    // A contact's own several addresses are all sent to; only a name that fits
    // several contacts leaves the choice open.
    for (const auto& [item, records] : alternatives) {
        // Counts distinct contact ids: three records with one id leave the item clear, while two
        // ids make it ambiguous.
        NoCaseStringSet contacts;
        for (const ContactRouteInfo& record : records)
            contacts.insert(record.id);
        if (contacts.size() > 1)
            ambiguous.push_back(item);
    }
}

void InstallBookRecipientExpander()
{
    // Static, because the pointer handed over must stay valid after this function returns.
    static BookRecipientExpander expander(nullptr);
    SetRecipientExpander(&expander);
}
