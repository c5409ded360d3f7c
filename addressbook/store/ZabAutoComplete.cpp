#include "addressbook/store/ZabAutoComplete.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Address.h"
#include "base/DelimitedList.h"
#include "content/AddressQuoting.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"
#include "settings/XmlTreeUtil.h"

#include <algorithm>
#include <cstring>
#include <libxml/tree.h>
#include <unordered_map>
#include <unordered_set>

namespace zabautocomplete {

// Stands below every stored "mru": a contact never used sorts after all used ones.
const char kNeverUsed[] = "1900-01-01T00:00:00.000";

inline unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int CompareNoCaseAscii(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(static_cast<unsigned char>(text[i])) != LowerAscii(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool IsTrue(xmlNodePtr node, const char* attribute)
{
    bool value = false;
    return XmlGetAttrBool(node, attribute, value) && value;
}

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
        for (xmlNodePtr email : SelectNodes(contact, "email")) {
            if (!Offered(email))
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
    // Order stays the scan's; the set only answers "already offered?".
    std::unordered_set<std::string> offered(completions.begin(), completions.end());
    for (const AcCandidate& candidate : m_candidates)
        if (zabautocomplete::StartsWithNoCase(candidate.key, word) && offered.insert(candidate.completion).second)
            completions.push_back(candidate.completion);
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
    xmlNodePtr root = manager->GetDocument() ? manager->GetRoot() : nullptr;
    if (!root)
        return;
    zabautocomplete::AddressBuild build(m_candidates);
    for (xmlNodePtr email : SelectNodes(root, "//*/contact[not(@persona='true')]/email"))
        build.FromEmail(email);
    for (xmlNodePtr name : SelectNodes(root, "//*/contact[not(@persona='true')]/fn"))
        build.FromName(name);
    for (xmlNodePtr name : SelectNodes(root, "//*/contact[not(@persona='true')]/nickname"))
        build.FromName(name);
    // Newest use first; the dates share one layout, so their text order is their time
    // order.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const AcCandidate& a, const AcCandidate& b) {
        return zabautocomplete::CompareNoCaseAscii(a.sortkey, b.sortkey) > 0;
    });
}

std::deque<AcCandidate> ZabAutoCompleteHelper::GetCandidates()
{
    CritSectLock lock(m_lock);
    return m_candidates;
}

void ZabAutoCompleteHelper::SortByKeyAscending()
{
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const AcCandidate& a, const AcCandidate& b) {
        return zabautocomplete::CompareNoCaseAscii(a.sortkey, b.sortkey) < 0;
    });
}

void ZabZoneAutoCompleteHelper::Attach(ZabMgr* manager)
{
    CritSectLock lock(m_lock);
    m_manager = manager;
    if (!manager)
        return;
    m_candidates.clear();
    if (IZoneMgr* zones = manager->GetZoneMgr())
        for (const Ptr<IZoneInfo>& zone : zones->GetZones())
            if (zone) {
                std::string name = zone->GetName();
                m_candidates.push_back({name, name, name});
            }
    SortByKeyAscending();
}

void ZabPersonaAutoCompleteHelper::Attach(ZabMgr* manager)
{
    CritSectLock lock(m_lock);
    m_manager = manager;
    if (!manager)
        return;
    m_candidates.clear();
    if (IPersonaMgr* personas = manager->GetPersonaMgr())
        for (const Ptr<IPersonaInfo>& persona : personas->GetAllPersonas())
            if (persona) {
                std::string address = persona->GetEmail();
                m_candidates.push_back({address, address, address});
            }
    SortByKeyAscending();
}
