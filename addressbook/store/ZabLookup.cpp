// The manager's look-ups: addresses through the e-mail index (then the address's
// domain and its parent domains), names through queries on "fn" and "nickname",
// optionally narrowed to one context, and the answers built on them.
#include "addressbook/store/ZabMgr.h"

#include "addressbook/store/ZabDateTime.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <libxml/tree.h>
#include <libxml/xpath.h>

namespace zablookup {

bool SameNoCase(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) == 0; }

// The address items of a comma-separated text, quotes kept on the items.
CsvList Items(const std::string& text) { return CsvList(text, true, true); }

// Starts at the node itself, so a contact yields itself. A null node, or one outside any contact,
// gives null.
xmlNodePtr ContactOf(xmlNodePtr node)
{
    for (xmlNodePtr at = node; at; at = at->parent)
        if (at->type == XML_ELEMENT_NODE && XmlNameIs(at->name, "contact"))
            return at;
    return nullptr;
}

// One pair of surrounding double quotes removed from a text of two characters or more.
std::string StripQuotes(const std::string& text)
{
    // A lone quote is both first and last character; without the size test, size() - 2 would wrap
    // around to a huge length.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

} // namespace zablookup


// ---- by address -----------------------------------------------------------------------

const ZabNodeList* ZabMgr::LookupEmailIndex(const std::string& text)
{
    if (text.empty())
        return nullptr;
    std::string displayName, domain;
    std::string key = ExtractAddress(text, &displayName, nullptr, &domain);
    if (key.empty()) {
        // A bare domain is no address (the parser takes it for a name or a host):
        // it is looked up unchanged.
        std::string unquoted = Unquote(text);
        // The unquoted text is accepted only if the parser gave it back whole as name or domain,
        // so other texts without an address end without a key.
        if (!unquoted.empty() &&
            (zablookup::SameNoCase(unquoted, displayName) || zablookup::SameNoCase(unquoted, domain)))
            key = unquoted;
    }
    if (key.empty())
        return nullptr;
    Lock lock(*this);
    RefreshIndexIfStale();
    auto it = m_index.find(key);
    // The pointer leads into the index itself and holds only until the index changes. The lock
    // taken here ends on return, so a caller that uses the result must hold the lock on its own.
    return it == m_index.end() ? nullptr : &it->second;
}

xmlNodePtr ZabMgr::FindEmailNodes(const std::string& text, ZabNodeList& nodes)
{
    Lock lock(*this);
    const ZabNodeList* found = LookupEmailIndex(text);
    if (!found || found->empty())
        return nullptr;
    // The nodes are copied out and appended, so the caller's list does not depend on later index
    // refreshes.
    nodes.insert(nodes.end(), found->begin(), found->end());
    return found->front();
}

// Tries the exact address first, then its domain, then each parent domain, and stops at the first
// level with a hit. An empty text returns before the flag is written, so callers should initialise
// it.
xmlNodePtr ZabMgr::FindAddress(const std::string& text, ZabNodeList& nodes, bool* foundByDomain)
{
    if (text.empty())
        return nullptr;
    Lock lock(*this);
    RefreshIndexIfStale();
    if (foundByDomain)
        *foundByDomain = false;
    if (xmlNodePtr first = FindEmailNodes(text, nodes))
        return first;
    std::string domain;
    ExtractAddress(text, nullptr, nullptr, &domain);
    while (!domain.empty()) {
        if (xmlNodePtr first = FindEmailNodes(domain, nodes)) {
            if (foundByDomain)
                *foundByDomain = true;
            return first;
        }
        size_t dot = domain.find('.');
        if (dot == std::string::npos)
            break;
        // Drops the leftmost label: "mail.example.org" becomes "example.org", then "org", which
        // has no dot and is the last one tried.
        domain.erase(0, dot + 1);
    }
    return nullptr;
}

// Filters the result of FindAddress by contact type. The filter runs after the search, so an exact
// hit of another type gives nothing and does not lead on to the domain entries.
void ZabMgr::FindAddressOfTypes(const std::string& text, const std::vector<int>& types, ZabNodeList& nodes)
{
    Lock lock(*this);
    ZabNodeList found;
    FindAddress(text, found);
    for (xmlNodePtr email : found) {
        xmlNodePtr contact = zablookup::ContactOf(email);
        ZContact wrapped(contact);
        int type = wrapped.GetType();
        wrapped.Detach();
        if (std::find(types.begin(), types.end(), type) != types.end())
            nodes.push_back(email);
    }
}

// Looks up each item separately, by domain where needed, and notes the item as the text that found
// its records. Items without a hit leave no record; the result is true when at least one had a
// hit.
bool ZabMgr::LookupAddresses(const std::string& text, ContactRouteInfoList& records)
{
    if (text.empty())
        return false;
    Lock lock(*this);
    RefreshIndexIfStale();
    bool any = false;
    for (const std::string& item : zablookup::Items(text)) {
        ZabNodeList nodes;
        FindAddress(item, nodes);
        if (!nodes.empty()) {
            records.AppendFromNodes(nodes, item.c_str());
            any = true;
        }
    }
    return any;
}

// Looks up like LookupAddresses, but also stores the display name of an item in its contact when
// the contact has no full name yet.
void ZabMgr::LookupAddressesLearningNames(const std::string& text, ContactRouteInfoList& records)
{
    if (text.empty())
        return;
    Lock lock(*this);
    RefreshIndexIfStale();
    bool named = false;
    for (const std::string& item : zablookup::Items(text)) {
        std::string displayName;
        std::string address = ExtractAddress(item, &displayName);
        ZabNodeList nodes;
        bool byDomain = false;
        // Without a parsed address the item itself is looked up, which lets a bare domain be
        // found.
        FindAddress(address.empty() ? item : address, nodes, &byDomain);
        if (nodes.empty())
            continue;
        records.AppendFromNodes(nodes, item.c_str());
        // A domain entry stands for many addresses, so one correspondent's name must not become
        // its name.
        if (byDomain)
            continue;
        xmlNodePtr contact = zablookup::ContactOf(nodes.front());
        bool persona = false;
        XmlGetAttrBool(contact, "persona", persona);
        // Contacts marked as persona keep their name as it is.
        if (!contact || persona)
            continue;
        std::string name = zablookup::StripQuotes(displayName);
        ZContact wrapped(contact);
        // Fills in a missing name only; an existing one is never replaced. Of several matches only
        // the contact of the first is considered.
        if (wrapped.GetFullName().empty() && !name.empty()) {
            wrapped.SetFullName(name);
            TouchModDate(contact);
            named = true;
        }
        wrapped.Detach();
    }
    // Saves once after the loop, however many names were learned, and not at all when none was.
    if (named)
        SaveDocument();
}

std::string ZabMgr::FindContactIdForAddress(const std::string& text)
{
    ContactRouteInfoList records;
    LookupAddresses(text, records);
    // Two records are as useless as none here: the id is given only for a single match.
    return records.size() == 1 ? records.front().id : std::string();
}

// ---- by name --------------------------------------------------------------------------

void ZabNameIndex::Clear()
{
    // Kind 0 is the full name ("fn"), kind 1 the nickname; both maps use the same numbering. They
    // hold plain node pointers, so they must be emptied before they are built anew.
    for (int kind = 0; kind < 2; ++kind) {
        whole[kind].clear();
        words[kind].clear();
    }
}

// Enters each name element under its whole text and under each of its words: "Anna Lee" is listed
// whole and under "Anna" and "Lee", each time with the same element.
void ZabNameIndex::Add(xmlNodePtr contact)
{
    for (xmlNodePtr child = contact->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const int kind = XmlNameIs(child->name, "fn") ? 0 : XmlNameIs(child->name, "nickname") ? 1 : -1;
        if (kind < 0)
            continue;
        xmlChar* content = xmlNodeGetContent(child);
        // The key is the raw UTF-8 content, so a search has to convert its text first; an element
        // without content goes under the empty text.
        whole[kind][content ? reinterpret_cast<const char*>(content) : ""].push_back(child);
        xmlFree(content);
        StrTokenizer tokens;
        tokens.Tokenize(XmlGetNodeValue(child), NonAlnumSeps(), false);
        for (const std::string& word : tokens) {
            ZabNodeList& list = words[kind][word];
            // A text such as "Lee Lee" repeats a word. The words of one element are added in
            // succession, so looking at the last entry is enough to list it once.
            if (list.empty() || list.back() != child)
                list.push_back(child);
        }
    }
}

void ZabNameIndex::Build(xmlNodePtr root)
{
    Clear();
    // Walks every element in document order; a contact counts below another element,
    // as the queries' "//*/contact" has it.
    for (xmlNodePtr node = root; node;) {
        // A contact that is itself the top element is left out, because its parent is the document
        // and not an element.
        if (node->type == XML_ELEMENT_NODE && XmlNameIs(node->name, "contact") && node->parent &&
            node->parent->type == XML_ELEMENT_NODE)
            Add(node);
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // Climbs until some ancestor has a next sibling. Stopping at the root keeps the walk from
        // going on to the root's own siblings, such as trailing comments.
        while (node && node != root && !node->next)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->next;
    }
}

namespace zablookup {

Ptr<XPathObj> NodesOf(const ZabNodeList& nodes)
{
    Ptr<XPathObj> result(new XPathObj);
    for (xmlNodePtr node : nodes)
        result->AddNode(node);
    return result;
}

// The elements of the kind whose whole text is the name.
ZabNodeList WholeName(const ZabNameIndex& index, int kind, const std::string& name)
{
    // Whole texts are keyed in UTF-8, unlike the words, which are looked up with the name as it
    // is.
    auto it = index.whole[kind].find(Latin1ToUtf8(name));
    return it == index.whole[kind].end() ? ZabNodeList() : it->second;
}

// The elements of the kind whose text holds the name (exactly) as one of its words.
ZabNodeList NameWord(const ZabNameIndex& index, int kind, const std::string& name)
{
    // The keys are single words, so a name of several words finds nothing here.
    ZabNodeList found;
    auto it = index.words[kind].find(name);
    if (it == index.words[kind].end())
        return found;
    const std::string utf8 = Latin1ToUtf8(name);
    for (xmlNodePtr node : it->second) {
        xmlChar* content = xmlNodeGetContent(node);
        // strstr compares bytes, so the name must occur in the element's text in exactly this
        // spelling, whatever the word map's key comparison lets through.
        if (content && strstr(reinterpret_cast<const char*>(content), utf8.c_str()))
            found.push_back(node);
        xmlFree(content);
    }
    return found;
}

// The "email" elements with the context of the contacts the elements belong to, in
// document order.
ZabNodeList EmailsInContext(const ZabNodeList& names, const std::string& context)
{
    const std::string utf8 = Latin1ToUtf8(context);
    ZabNodeList emails;
    for (xmlNodePtr name : names)
        for (xmlNodePtr contact = name->parent; contact; contact = contact->parent) {
            // The climb goes on past the first contact, so a contact nested in another one brings
            // in the addresses of both.
            if (contact->type != XML_ELEMENT_NODE || !XmlNameIs(contact->name, "contact"))
                continue;
            for (xmlNodePtr email = contact->children; email; email = email->next) {
                if (email->type != XML_ELEMENT_NODE || !XmlNameIs(email->name, "email"))
                    continue;
                xmlChar* value = xmlGetProp(email, BAD_CAST "context");
                // An "email" without the attribute has a null value and does not match.
                if (value && utf8 == reinterpret_cast<const char*>(value))
                    emails.push_back(email);
                xmlFree(value);
            }
        }
    // xmlXPathCmpNodes gives 1 when its first node comes earlier in the document, so "> 0" sorts
    // into document order. Sorting also brings duplicates together, as unique needs; they arise
    // when two name elements lead to the same contact.
    std::sort(emails.begin(), emails.end(), [](xmlNodePtr a, xmlNodePtr b) { return xmlXPathCmpNodes(a, b) > 0; });
    emails.erase(std::unique(emails.begin(), emails.end()), emails.end());
    return emails;
}

} // namespace zablookup

// The names are found through the name index; the results are those of the queries
// "//*/contact/fn[.=name]" and "//*/contact/fn[contains(., name)]" kept to the nodes
// that hold the name as a word (likewise for nicknames), and with a context the
// "email" elements of that context of the contacts found.
Ptr<XPathObj> ZabMgr::FindByName(const std::string& text, bool& hadSeparator)
{
    using namespace zablookup;
    Lock lock(*this);
    RefreshNamesIfStale();
    std::string search = Unquote(text);
    std::string name = search;
    std::string context;
    // The search goes from strict to loose and stops at the first step with a hit: the whole text
    // as a name, then the name part with its context, then single words. Trying the unsplit text
    // first lets a name that itself contains the separator be found.
    hadSeparator = SplitContext(search, name, context);
    if (!hadSeparator)
        name = search;
    // The context "*" stands for any: the search goes on with the name alone. hadSeparator stays
    // true, which makes LookupName answer with one record for the contact.
    if (zablookup::SameNoCase(context, "*")) {
        context.clear();
        search = name;
    }
    ZabNodeList byName = WholeName(m_names, 0, search);
    ZabNodeList byNick = WholeName(m_names, 1, search);
    if (byName.empty() && byNick.empty() && !context.empty()) {
        byName = EmailsInContext(WholeName(m_names, 0, name), context);
        byNick = EmailsInContext(WholeName(m_names, 1, name), context);
    }
    Ptr<XPathObj> names, nicks;
    if (byName.empty() && byNick.empty() && !context.empty()) {
        names = NodesOf(EmailsInContext(NameWord(m_names, 0, name), context));
        // These nodes are "email" elements, which do not hold the name, so the word is checked on
        // the name child of their contact.
        KeepNodesWithChildWord(*names, "fn", name);
        nicks = NodesOf(EmailsInContext(NameWord(m_names, 1, name), context));
        KeepNodesWithChildWord(*nicks, "nickname", name);
    } else if (byName.empty() && byNick.empty()) {
        names = NodesOf(NameWord(m_names, 0, search));
        nicks = NodesOf(NameWord(m_names, 1, search));
    } else {
        names = NodesOf(byName);
        nicks = NodesOf(byNick);
    }
    if (names->GetCount() == 0)
        return nicks;
    // A contact that matches by name and by nickname is in the result twice; ExpandItem filters
    // such repeats itself.
    AppendXPathResult(*names, *nicks);
    return names;
}

// Tells whether the word is one of the text's words, ignoring case. The optional flag answers
// separately whether it is the entire text: for "Anna Lee" searched in "Anna Lee" the flag is true
// but the result false, since neither word alone equals it.
bool IsWordOf(const std::string& text, const std::string& word, bool* wholeText)
{
    if (wholeText)
        *wholeText = StrICmp(text.c_str(), word.c_str()) == 0;
    StrTokenizer words;
    words.Tokenize(text, NonAlnumSeps(), false);
    return words.FindNoCase(word) >= 0;
}

void KeepNodesWithWord(XPathObj& result, const std::string& word)
{
    for (unsigned i = 0; i < result.GetCount();) {
        xmlNodePtr& node = result.GetNodeAt(i);
        if (IsWordOf(XmlGetNodeValue(node), word)) {
            // The node is a reference into the result, so this replaces the matching name element
            // by its contact in place.
            node = zablookup::ContactOf(node);
            ++i;
        } else {
            // The index stays put after a removal, because the next node has moved into this
            // position.
            result.RemoveAt(i);
        }
    }
}

// Like KeepNodesWithWord, but the word is sought in a child of the node's contact, and the nodes
// that pass are kept as they are.
void KeepNodesWithChildWord(XPathObj& result, const char* childName, const std::string& word)
{
    for (unsigned i = 0; i < result.GetCount();) {
        xmlNodePtr node = result.GetNodeAt(i);
        std::string value = XmlChildValue(zablookup::ContactOf(node), childName);
        if (IsWordOf(value, word))
            ++i;
        else
            result.RemoveAt(i);
    }
}

bool ZabMgr::LookupName(const std::string& text, ContactRouteInfoList& records)
{
    if (text.empty())
        return false;
    Lock lock(*this);
    RefreshIndexIfStale();
    bool hadSeparator = false;
    Ptr<XPathObj> result = FindByName(text, hadSeparator);
    for (unsigned i = 0; i < result->GetCount(); ++i) {
        xmlNodePtr node = result->GetNodeAt(i);
        xmlNodePtr contact = zablookup::ContactOf(node);
        if (!contact)
            continue;
        ZContact wrapped(contact);
        OutboundListInfo list;
        bool isList = wrapped.GetOutboundListInfo(list);
        wrapped.Detach();
        ContactRouteInfo record;
        // A list gives one record of its own, whichever of its elements matched.
        if (isList) {
            record.FromNode(contact);
            records.push_back(record);
        } else if (XmlNameIs(node->name, "email")) {
            record.FromNode(node);
            records.push_back(record);
        } else if (hadSeparator) {
            // One record for the contact, all its addresses in header form.
            record.FromNode(contact);
            std::vector<std::string> forms;
            for (xmlNodePtr email : XmlCollectChildren(contact, "email", nullptr, nullptr)) {
                EmailAddressObj wrappedEmail(email);
                forms.push_back(wrappedEmail.FormatAddress());
                wrappedEmail.Detach();
            }
            record.actualemail = JoinStringList(forms);
            records.push_back(record);
        } else {
            XmlNodePtrList emails = XmlCollectChildren(contact, "email", nullptr, nullptr);
            // For a plain name each address becomes a record of its own, so a contact with three
            // addresses adds three.
            records.AppendFromNodes(ZabNodeList(emails.begin(), emails.end()), nullptr);
        }
    }
    // Reports matches, not records: a contact without addresses gives true and adds nothing.
    // Callers that need exactly one entry must also check the number of records.
    return result->GetCount() > 0;
}

// An index hit settles the answer even when it is not a single one; names are tried only without
// any hit. The name branch counts the whole list, so the records passed in should be empty.
bool ZabMgr::ResolveSingle(const std::string& text, ContactRouteInfoList* records)
{
    if (text.empty())
        return false;
    Lock lock(*this);
    if (const ZabNodeList* found = LookupEmailIndex(text)) {
        if (records)
            records->AppendFromNodes(*found, text.c_str());
        return found->size() == 1;
    }
    ContactRouteInfoList local;
    ContactRouteInfoList& list = records ? *records : local;
    if (!LookupName(text, list))
        return false;
    return list.size() == 1;
}

// ---- images and personas ----------------------------------------------------------------

bool ZabMgr::GetImageDownloadForAddress(const std::string& address, const std::vector<int>& types, int& type,
                                        std::string& foundText)
{
    Lock lock(*this);
    ZabNodeList nodes;
    std::string bare = ExtractAddress(address);
    FindAddressOfTypes(bare.empty() ? address : bare, types, nodes);
    for (xmlNodePtr email : nodes) {
        xmlNodePtr contact = zablookup::ContactOf(email);
        // Type and text are written only while the type is unknown, so the first contact found
        // sets them and later ones, also in later calls, leave them alone.
        if (type == CONTACT_TYPE_UNKNOWN) {
            ZContact wrapped(contact);
            type = wrapped.GetType();
            wrapped.Detach();
            foundText = address;
        }
        bool allowed = false;
        if (XmlGetAttrBool(contact, "imagedownload", allowed) && allowed)
            return true;
    }
    return false;
}

bool ZabMgr::IsImageDownloadAllowed(const std::string& sender, const std::string& others, int& type,
                                    std::string& foundText)
{
    Lock lock(*this);
    // The unknown type marks that nothing has been found yet, so it must be reset before the first
    // search.
    type = CONTACT_TYPE_UNKNOWN;
    // The sender is tried first, as a contact or route, and then the other addresses as inbound
    // mailing lists. A sender that is found but not allowed keeps type and foundText, so a false
    // result can still name an entry.
    if (GetImageDownloadForAddress(sender, {CONTACT_TYPE_CONTACT, CONTACT_TYPE_ROUTE}, type, foundText) &&
        type != CONTACT_TYPE_UNKNOWN)
        return true;
    for (const std::string& item : zablookup::Items(others))
        if (GetImageDownloadForAddress(item, {CONTACT_TYPE_INBOUND_MAILING_LIST}, type, foundText) &&
            type != CONTACT_TYPE_UNKNOWN)
            return true;
    return false;
}

std::string ZabMgr::GetMemberPersonaEmails(const std::string& addresses)
{
    Lock lock(*this);
    NoCaseStringSet emails;
    for (const std::string& item : zablookup::Items(addresses)) {
        std::string address = ExtractAddress(item);
        if (address.empty())
            continue;
        // Compares the element's text exactly, with case and without the domain steps of
        // FindAddress. XPathLiteral quotes the address so that quotes in it do not break the
        // query.
        for (xmlNodePtr email : SelectNodes(GetRoot(), "//*/email[.=" + XPathLiteral(address) + "]")) {
            std::string personaId = XmlGetAttrString(zablookup::ContactOf(email), "mempersonauid");
            if (personaId.empty())
                continue;
            std::unique_ptr<IPersonaInfo> persona(m_personas->GetPersona(personaId));
            // An id may lead to no persona, or to one without an address; both are passed over.
            // The set gives an address shared by several members once.
            if (persona && !persona->GetEmail().empty())
                emails.insert(persona->GetEmail());
        }
    }
    return JoinStringList(std::vector<std::string>(emails.begin(), emails.end()));
}
