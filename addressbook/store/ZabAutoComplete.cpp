#include "addressbook/store/ZabAutoComplete.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Address.h"
#include "base/DelimitedList.h"
#include "content/AddressQuoting.h"
#include "dialogs/xmlctrl/CompletingCtrls.h"
#include "platform/CodePage.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTreeUtil.h"

#include <algorithm>
#include <cstring>
#include <libxml/tree.h>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zabautocomplete {

// Stands below every stored "mru": a contact never used sorts after all used ones.
const char kNeverUsed[] = "1900-01-01T00:00:00.000";

inline unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int CompareNoCaseAscii(const std::string& a, const std::string& b)
{
    // Most sort keys are dates shared by a contact's candidates.
    if (a == b)
        return 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether the text begins with the prefix, letter case ignored. ASCII folds byte by
// byte (nearly every key and typed word is ASCII); where both hold a character beyond
// ASCII, the code page folds whole characters (Cyrillic, Greek, accented Latin) and
// the prefix's folded form is compared. Folding keeps each character's length.
bool StartsWithNoCase(const std::string& text, const std::string& prefix, const std::string& foldedPrefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(text[i]);
        const unsigned char b = static_cast<unsigned char>(prefix[i]);
        if (a == b)
            continue;
        if (a < 0x80 || b < 0x80) {
            if (LowerAscii(a) != LowerAscii(b))
                return false;
            continue;
        }
        const platform::CodePage& page = platform::CodePage::Active();
        const std::string_view head(text.data(), prefix.size());
        return page.CutLength(head, head.size()) == head.size() && page.Lower(head) == foldedPrefix;
    }
    return true;
}

bool IsTrue(xmlNodePtr node, const char* attribute)
{
    bool value = false;
    return XmlGetAttrBool(node, attribute, value) && value;
}

bool NameEquals(xmlNodePtr node, const char* name)
{
    return strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The address, full-name and nickname elements of the contacts that are no persona,
// each list in document order (names compare exactly, as a query's do).
struct BookElements {
    std::vector<xmlNodePtr> emails, names, nicknames;

    void Walk(xmlNodePtr parent)
    {
        const bool listed = IsListedContact(parent);
        for (xmlNodePtr node = parent->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (listed) {
                if (NameEquals(node, "email"))
                    emails.push_back(node);
                else if (NameEquals(node, "fn"))
                    names.push_back(node);
                else if (NameEquals(node, "nickname"))
                    nicknames.push_back(node);
            }
            Walk(node);
        }
    }

    // A "contact" below another element whose "persona" is not "true".
    static bool IsListedContact(xmlNodePtr contact)
    {
        if (!NameEquals(contact, "contact") || !contact->parent || contact->parent->type != XML_ELEMENT_NODE)
            return false;
        xmlChar* persona = xmlGetNoNsProp(contact, BAD_CAST "persona");
        const bool isPersona = persona && strcmp(reinterpret_cast<const char*>(persona), "true") == 0;
        xmlFree(persona);
        return !isPersona;
    }
};

// What the address build needs, read once per build.
class AddressBuild {
public:
    AddressBuild(std::deque<AcCandidate>& out)
        : m_out(out), m_showRoutes(GetParamBool(PRM_Message_AutoCompleteShowRoutes)),
          m_showExcluded(GetParamBool(PRM_Message_AutoCompleteShowExcluded))
    {
    }

    void FromEmail(xmlNodePtr email)
    {
        xmlNodePtr contact = XmlFindAncestorOrSelf(email, "contact");
        if (Qualifies(contact) && Offered(email))
            AddEmail(XmlGetNodeValue(email), email, contact);
    }

    void FromName(xmlNodePtr name)
    {
        xmlNodePtr contact = XmlFindAncestorOrSelf(name, "contact");
        const std::string key = XmlGetNodeValue(name);
        if (TypeOf(contact) == CONTACT_TYPE_OUTBOUND_MAILING_LIST) {
            if (Offered(contact))
                m_out.push_back({key, QuoteString(XmlChildValue(contact, "fn"), 0), XmlGetAttrString(contact, "mru")});
            return;
        }
        if (!Qualifies(contact))
            return;
        StrTokenizer words;
        words.Tokenize(key, NonAlnumSeps(), true);
        for (xmlNodePtr email = contact ? contact->children : nullptr; email; email = email->next) {
            if (email->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(email->name), "email") != 0 ||
                !Offered(email))
                continue;
            AddEmail(key, email, contact);
            for (size_t i = 1; i < words.size(); ++i)
                AddEmail(words[i], email, contact);
        }
    }

private:
    struct Shown {
        std::string completion;
        std::string sortkey;
    };

    static int TypeOf(xmlNodePtr contact)
    {
        int32_t type = CONTACT_TYPE_CONTACT;
        ReadContactTypeAttr(contact, "type", type);
        return type;
    }
    bool Qualifies(xmlNodePtr contact) const
    {
        const int type = TypeOf(contact);
        return type == CONTACT_TYPE_CONTACT || (type == CONTACT_TYPE_ROUTE && m_showRoutes);
    }
    bool Offered(xmlNodePtr element) const { return m_showExcluded || !IsTrue(element, "excludefrompicker"); }

    // An address element's completion and sort key are the same for every key that
    // reaches it: worked out once.
    const Shown& ShownFor(xmlNodePtr email, xmlNodePtr contact)
    {
        auto found = m_shown.find(email);
        if (found != m_shown.end())
            return found->second;
        Shown shown;
        EmailAddressObj wrapped(email);
        shown.completion = wrapped.FormatAddress();
        wrapped.Detach();
        if (shown.completion.find('@') == std::string::npos)
            shown.completion.clear(); // a domain entry completes nothing
        shown.sortkey = XmlGetAttrString(contact, "mru");
        if (shown.sortkey.empty() && email->parent)
            shown.sortkey = XmlGetAttrString(email->parent, "mru");
        if (shown.sortkey.empty())
            shown.sortkey = kNeverUsed;
        return m_shown.emplace(email, std::move(shown)).first->second;
    }

    void AddEmail(const std::string& key, xmlNodePtr email, xmlNodePtr contact)
    {
        const Shown& shown = ShownFor(email, contact);
        if (!shown.completion.empty())
            m_out.push_back({key, shown.completion, shown.sortkey});
    }

    std::deque<AcCandidate>& m_out;
    const bool m_showRoutes;
    const bool m_showExcluded;
    std::unordered_map<xmlNodePtr, Shown> m_shown;
};

} // namespace zabautocomplete

void ZabAutoCompleteHelper::GetCompletions(const char* text, int caretIndex, std::deque<std::string>& completions,
                                           int& selected)
{
    CritSectLock lock(m_lock);
    selected = -1;
    const std::string field = text ? text : "";
    size_t start = 0, end = 0;
    std::string word = FindListItemAt(field, caretIndex < 0 ? 0 : size_t(caretIndex), start, end);
    const size_t lead = word.find_first_not_of(" \t\r\n");
    if (lead == std::string::npos || m_candidates.empty())
        return;
    word.erase(0, lead);
    const std::string foldedWord = platform::CodePage::Active().Lower(word);
    // The output keeps the scan's order; a completion goes in once, and not at all when
    // the caller already holds that text.
    std::unordered_set<std::string_view> given;
    for (const std::string& text : completions)
        given.insert(text);
    std::vector<bool> offered(m_completionCount);
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        const AcCandidate& candidate = m_candidates[i];
        if (!zabautocomplete::StartsWithNoCase(candidate.key, word, foldedWord) || offered[m_completionIds[i]])
            continue;
        offered[m_completionIds[i]] = true;
        if (given.empty() || !given.count(candidate.completion))
            completions.push_back(candidate.completion);
    }
}

void ZabAutoCompleteHelper::Attach(ZabMgr* manager)
{
    if (!manager) {
        CritSectLock lock(m_lock);
        m_manager = nullptr;
        return;
    }
    // The manager's lock comes first, as everywhere.
    ZabMgr::Lock bookLock(*manager);
    CritSectLock lock(m_lock);
    m_manager = manager;
    m_candidates.clear();
    m_completionIds.clear();
    m_completionCount = 0;
    xmlNodePtr root = manager->GetDocument() ? manager->GetRoot() : nullptr;
    if (!root)
        return;
    // Addresses first, then full names, then nicknames: the elements of the queries
    // "//*/contact[not(@persona='true')]/email" (then "fn", "nickname"), in document
    // order, gathered in one walk.
    zabautocomplete::BookElements found;
    found.Walk(root);
    zabautocomplete::AddressBuild build(m_candidates);
    for (xmlNodePtr email : found.emails)
        build.FromEmail(email);
    for (xmlNodePtr name : found.names)
        build.FromName(name);
    for (xmlNodePtr name : found.nicknames)
        build.FromName(name);
    // Newest use first; the dates share one layout, so their text order is their time
    // order.
    Sort(true);
}

std::deque<AcCandidate> ZabAutoCompleteHelper::GetCandidates()
{
    CritSectLock lock(m_lock);
    return m_candidates;
}

void ZabAutoCompleteHelper::Sort(bool descending)
{
    // The candidates are put in order through their indices: moving whole candidates
    // about costs more than comparing their keys.
    std::vector<uint32_t> order(m_candidates.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int compared = zabautocomplete::CompareNoCaseAscii(m_candidates[a].sortkey, m_candidates[b].sortkey);
        return descending ? compared > 0 : compared < 0;
    });
    std::deque<AcCandidate> sorted;
    for (uint32_t i : order)
        sorted.push_back(std::move(m_candidates[i]));
    m_candidates.swap(sorted);

    // Equal completions share one number, so that a request finds a repeated one
    // without comparing texts.
    m_completionIds.assign(m_candidates.size(), 0);
    std::unordered_map<std::string_view, uint32_t> ids;
    ids.reserve(m_candidates.size());
    for (size_t i = 0; i < m_candidates.size(); ++i)
        m_completionIds[i] = ids.emplace(m_candidates[i].completion, uint32_t(ids.size())).first->second;
    m_completionCount = ids.size();
}

void ZabAutoCompleteHelper::AttachTexts(ZabMgr* manager, const std::function<void(std::vector<std::string>&)>& texts)
{
    CritSectLock lock(m_lock);
    m_manager = manager;
    if (!manager)
        return;
    m_candidates.clear();
    m_completionIds.clear();
    m_completionCount = 0;
    std::vector<std::string> found;
    texts(found);
    for (const std::string& text : found)
        m_candidates.push_back({text, text, text});
    Sort(false);
}

void ZabZoneAutoCompleteHelper::Attach(ZabMgr* manager)
{
    AttachTexts(manager, [manager](std::vector<std::string>& names) {
        if (IZoneMgr* zones = manager->GetZoneMgr())
            for (const Ptr<IZoneInfo>& zone : zones->GetZones())
                if (zone)
                    names.push_back(zone->GetName());
    });
}

void ZabPersonaAutoCompleteHelper::Attach(ZabMgr* manager)
{
    AttachTexts(manager, [manager](std::vector<std::string>& addresses) {
        if (IPersonaMgr* personas = manager->GetPersonaMgr())
            for (const Ptr<IPersonaInfo>& persona : personas->GetAllPersonas())
                if (persona)
                    addresses.push_back(persona->GetEmail());
    });
}

namespace zabautocomplete {

// The address fields of layouts complete from the registered book.
const bool g_addressFieldSourceRegistered = [] {
    SetAddressCompletionSource([]() -> IAutoCompleteHelper* {
        auto* book = dynamic_cast<ZabMgr*>(GetZabMgr());
        return book ? book->GetAutoCompleteHelper() : nullptr;
    });
    return true;
}();

} // namespace zabautocomplete
