/*
 * Turns the address text of a distribution list into an HTML page with up to two tables. GetHtml
 * fetches the text through a callback, normalises it and passes it to BuildRows, which lets the
 * book sort the entries into matched records and unresolved names and writes one row for each that
 * needs reporting. GetHtml then frames the rows with the fixed HTML pieces and caches the page
 * with the count. A one-shot flag decides whether a request builds again or returns the cached
 * page.
 */
#include "addressbook/windows/OutMailingListExplain.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/OutMailingListPanel.h"
#include "base/AddressText.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>
#include <memory>
#include <unordered_map>

namespace outmailinglistexplain {

// The header and footer pieces are appended as they stand (their "%%" stays doubled);
// the row pieces are formats.
const char kHead[] = "<html><head></head><body bgcolor=\"#FFFFFF\"><font face=\"Tahoma\" size=\"3\">";
const char kUnresolvedHeader[] =
    "<b>Unresolved Contacts</b><br><table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\" "
    "width=\"100%%\"><tr><td bgcolor=\"#ECE9D8\">Name or Email Address</td><td bgcolor=\"#ECE9D8\">Explanation</td>"
    "</tr>";
const char kResolvedHeader[] =
    "<b>Resolved Contacts</b></br><table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\" "
    "width=\"100%%\"><tr><td bgcolor=\"#ECE9D8\">Contact &amp Email Address</td><td bgcolor=\"#ECE9D8\">Memorized "
    "Persona</td><td bgcolor=\"#ECE9D8\">Folder(s)</td></tr>";
const char kAllResolvedHeader[] =
    "<b>Contact Properties</b>&nbsp;<b>&middot;</b>&nbsp;The addresses are OK</br><table vspace=\"4\" "
    "cellpadding=\"4\" cellspacing=\"0\" border=\"1\" width=\"100%%\"><tr><td bgcolor=\"#ECE9D8\">Contact &amp "
    "Email Address</td><td bgcolor=\"#ECE9D8\">Memorized Persona</td><td bgcolor=\"#ECE9D8\">Folder(s)</td></tr>";
const char kTableEnd[] = "</table>";
const char kFoot[] = "</font></body></html>";
const char kAmbiguous[] = "Matches multiple address book entries";
const char kNoMatch[] = "Does not match any address book entries";

std::string UnresolvedRow(const std::string& entry, const char* explanation)
{
    return Format("<tr><td bgcolor=\"white\">%s</td><td bgcolor=\"white\">%s</td></tr>", EscapeHtml(entry).c_str(),
                  explanation);
}

// The persona's name, then its address in parentheses; either alone when the other is
// empty; nothing for no persona. Escaped: the name is the user's own text.
std::string PersonaText(IPersonaMgr* personas, const std::string& id)
{
    // An empty result also covers an id whose persona the manager does not return, so the table
    // cell simply stays blank.
    if (!personas || id.empty())
        return std::string();
    std::unique_ptr<IPersonaInfo> persona(personas->GetPersona(id));
    if (!persona)
        return std::string();
    const std::string name = persona->GetName();
    const std::string email = persona->GetEmail();
    // With one part empty the other stands without parentheses; with both empty the result is an
    // empty string.
    if (name.empty() || email.empty())
        return EscapeHtml(name.empty() ? email : name);
    return EscapeHtml(name) + " (" + EscapeHtml(email) + ")";
}

// Every contact element of the tree by its id, the first of an id winning, as a look-up
// by id finds it: one walk for all the rows instead of one search of the book each.
void CollectContactsById(xmlNodePtr node, std::unordered_map<std::string, xmlNodePtr>& contacts)
{
    // Siblings are walked by the loop and only children by recursion, so the call depth follows
    // the nesting of the tree, not the number of contacts.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (XmlNameIs(node->name, "contact")) {
            if (xmlChar* id = xmlGetProp(node, BAD_CAST "id")) {
                // emplace leaves an existing key alone, which is what makes the first element with
                // an id win. The key is a copy of the text, so the string from xmlGetProp can be
                // freed right after.
                contacts.emplace(reinterpret_cast<const char*>(id), node);
                xmlFree(id);
            }
        }
        CollectContactsById(node->children, contacts);
    }
}

} // namespace outmailinglistexplain

using namespace outmailinglistexplain;

// The callback keeps a reference to the panel, so the panel must outlive this object. The text is
// read at each build, not here, so a rebuilt report sees later edits.
OutMailingListExplain::OutMailingListExplain(OutMailingListPanel& panel)
    : OutMailingListExplain(panel.GetBook(), [&panel] { return panel.GetAddressText(); })
{
}

OutMailingListExplain::OutMailingListExplain(ZabMgr& book, std::function<std::string()> addressText)
    : m_book(book), m_addressText(std::move(addressText))
{
}

void OutMailingListExplain::GetHtml(std::string& html)
{
    // The flag holds back one request only. After SetRebuild(false) the next call returns the
    // cached page and sets the flag again, so the call after that builds anew and also replaces
    // the unresolved count.
    if (m_rebuild) {
        std::string resolved, unresolved;
        m_unresolved = BuildRows(NormalizeAddressList(m_addressText ? m_addressText() : std::string()), resolved,
                                 unresolved);
        m_html.clear();
        // With no rows at all the page stays empty, without even the HTML frame; CheckAddresses
        // tests for that to show a plain message instead of the report.
        if (!resolved.empty() || !unresolved.empty())
            m_html = kHead;
        if (!unresolved.empty())
            m_html += kUnresolvedHeader + unresolved + kTableEnd;
        // The heading that says the addresses are OK is used only when no unresolved row was
        // written; otherwise the contacts follow under a neutral heading as the second table.
        if (!resolved.empty())
            m_html += (unresolved.empty() ? kAllResolvedHeader : kResolvedHeader) + resolved + kTableEnd;
        if (!m_html.empty())
            m_html += kFoot;
    }
    m_rebuild = true;
    html = m_html;
}

int OutMailingListExplain::BuildRows(const std::string& normalized, std::string& resolvedRows,
                                     std::string& unresolvedRows)
{
    // Held until the function returns, because the rows are made from pointers into the book's
    // live tree. Releasing it earlier would let those elements change or go away while they are
    // read.
    ZabMgr::Lock lock(m_book);
    NoCaseStringSet unresolved, visited;
    ContactRouteInfoList records;
    m_book.ValidateAddressList(normalized, unresolved, &records, visited);

    int count = 0;
    // The set is ordered ignoring case, as the report lists it.
    for (const std::string& raw : unresolved) {
        const std::string entry = Trim(raw);
        ContactRouteInfoList found;
        AddressAlternatives ambiguous;
        // Each entry the validation left over is expanded on its own, to tell an ambiguous name
        // from an unknown one and to drop those that need no row.
        m_book.ExpandAddressList(entry, false, &found, &ambiguous);
        const bool isAddress = IsAddressList(entry);
        if (!ambiguous.empty() || found.size() != 1) {
            // An entry that is itself an address is not reported for lacking a single match: it
            // can be written to without a contact.
            if (isAddress)
                continue;
            if (!ambiguous.empty()) {
                unresolvedRows += UnresolvedRow(entry, kAmbiguous);
                ++count;
            } else if (found.empty()) {
                // A name that expands to several records with nothing ambiguous reaches neither
                // branch, so it adds no row and does not count.
                unresolvedRows += UnresolvedRow(entry, kNoMatch);
                ++count;
            }
            continue;
        }
        const ContactRouteInfo& only = found.front();
        // A single result is not enough for a name: without a contact id or with an unknown type
        // it stands for no entry of the book, and is reported as unmatched.
        if (!isAddress && (only.id.empty() || only.type == CONTACT_TYPE_UNKNOWN)) {
            unresolvedRows += UnresolvedRow(entry, kNoMatch);
            ++count;
        }
    }

    std::unordered_map<std::string, xmlNodePtr> contacts;
    // The tree is walked only when there are records to look up, so a list without matches skips
    // that cost.
    if (!records.empty())
        if (xmlNodePtr root = m_book.GetRoot())
            CollectContactsById(root->children, contacts);
    for (const ContactRouteInfo& record : records) {
        // Records without an id, or whose id is not in the tree, have no contact to link to and
        // get no row; they do not change the count either.
        if (record.id.empty())
            continue;
        const auto found = contacts.find(record.id);
        if (found == contacts.end())
            continue;
        // The live element, read under the book's lock.
        xmlNodePtr contact = found->second;
        std::string name;
        int type = 0;
        {
            ZContact object(contact);
            name = object.GetDisplayText();
            type = object.GetType();
            // The wrapper must let go of the element before it is destroyed, since the element
            // belongs to the book's tree and is used again below for the folders.
            object.Detach();
        }
        const std::string& address = record.GetAddress();
        // A contact that is itself an outbound list is shown by name alone. The angle brackets are
        // added before escaping, so they reach the page as text and not as a tag.
        const std::string addressText =
            type != CONTACT_TYPE_OUTBOUND_MAILING_LIST && !address.empty() ? Format("<%s>", address.c_str()) : "";
        const std::string folders = FormatContactFolders(m_book.GetZoneMgr(), contact, true);
        // Every cell is escaped, the contact id in the link too: ids and names are
        // text from the book's file.
        resolvedRows += Format("<tr><td bgcolor=\"white\"><a href=\"contact:%s\">%s</a>&nbsp;%s</td><td "
                               "bgcolor=\"white\">%s</td><td bgcolor=\"white\">%s</td></tr>",
                               EscapeHtml(record.id).c_str(), EscapeHtml(name).c_str(), EscapeHtml(addressText).c_str(),
                               PersonaText(m_book.GetPersonaMgr(), record.mempersonauid).c_str(),
                               EscapeHtml(folders).c_str());
    }
    return count;
}
