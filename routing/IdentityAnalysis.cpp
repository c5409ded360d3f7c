// The first two stages of a routing decision: the header fields and the addresses
// the address book and the user's personas know, then the folders those identities
// point to (a mailing list settles at once; else the senders' folders, narrowed by
// the recipients' and then by the personas').
#include "addressbook/store/ContactFolders.h"
#include "addressbook/store/ZabMgr.h"
#include "base/AddressText.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/HeaderFieldList.h"
#include "base/StringUtil.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneRouter.h"

namespace identityanalysis {

using RouteAnalysis::LeaveLevel;

// The first field of that name, ignoring case; null when absent.
const std::string* FindField(const HeaderFieldList& fields, const char* name)
{
    // The returned pointer looks into the list, so it holds only while the list lives unchanged.
    // When a field occurs twice, the first one wins.
    for (const auto& field : fields)
        if (StrICmp(field.first.c_str(), name) == 0)
            return &field.second;
    return nullptr;
}

// The records' folder texts without their default marks ("*"), so that a default
// folder compares, and names a folder, like any other.
ContactRouteInfoList WithoutDefaultMarks(const ContactRouteInfoList& records)
{
    // Works on a copy because the caller's records must keep their marks. For example, "Work*,
    // Home" becomes "Work,Home"; each item is trimmed first, since the mark is looked for only in
    // the last character.
    ContactRouteInfoList copy = records;
    for (ContactRouteInfo& record : copy) {
        CsvList items(record.folder, true, false);
        std::string text;
        for (std::string item : items) {
            item = Trim(item);
            if (!item.empty() && item.back() == '*')
                item.pop_back();
            if (!text.empty())
                text += ",";
            text += item;
        }
        record.folder = text;
    }
    return copy;
}

// The folders every contact with folders names; unchanged when none has any.
void CommonContactFolders(const ContactRouteInfoList& records, ZoneSet& folders)
{
    // With the marks left in, "Work*" and "Work" would count as two different folders and the
    // intersection would miss them.
    IntersectContactFolders(WithoutDefaultMarks(records), folders);
}

ZoneSet CommonContactFolders(const ContactRouteInfoList& records)
{
    // Starts from an empty set, so an empty result means either that the contacts share no folder
    // or that none of them has one.
    ZoneSet folders;
    CommonContactFolders(records, folders);
    return folders;
}

ZoneSet FolderNames(const ContactRouteInfoList& records)
{
    ZoneSet folders;
    CollectFolderNames(records, folders);
    return folders;
}

} // namespace identityanalysis

// ---- header analysis ---------------------------------------------------------------

void ZoneRouter::AnalyzeHeaders(std::istream& stream, ZoneRouteInfo& info)
{
    using namespace identityanalysis;
    // Rewound before reading because an earlier reader may have left the stream anywhere, and
    // again afterwards so that the next reader starts at the top.
    RewindStream(stream);
    HeaderFieldList fields;
    fields.ReadStream(stream, false);
    RewindStream(stream);

    struct Lookup {
        const char* heading;
        const char* name;
        std::string ZoneRouteInfo::*field;
        const char* found;
    };
    // Each row ties a field name to the member of ZoneRouteInfo that receives its value, so one
    // loop serves them all. The last column is used as a format string and must hold exactly one
    // %s.
    static const Lookup kLookups[] = {
        {"Find Message-ID field", "Message-ID", &ZoneRouteInfo::messageid, "Message-ID: %s"},
        {"Find From field", "from", &ZoneRouteInfo::from, "From: %s"},
        {"Find Sender field", "sender", &ZoneRouteInfo::sender, "Sender: %s"},
        {"Find CC field", "cc", &ZoneRouteInfo::cc, "CC: %s"},
        {"Find To field", "to", &ZoneRouteInfo::to, "To: %s"},
        {"Find List-Id field", "List-Id", &ZoneRouteInfo::listid, "List-Id: %s"},
        {"Find Reply-To field", "Reply-To", &ZoneRouteInfo::replyto, "Reply-To: %s"},
    };
    for (const Lookup& lookup : kLookups) {
        info.Log("%s", lookup.heading);
        LeaveLevel deeper(info);
        if (const std::string* value = FindField(fields, lookup.name)) {
            info.*lookup.field = *value;
            info.Log(lookup.found, value->c_str());
        } else if (lookup.field == &ZoneRouteInfo::messageid) {
            const SystemTime now = RouteLocalTime();
            info.messageid = Format("msg-id-%u-%02u-%02u_%02u-%02u-%02u", unsigned(now.year), unsigned(now.month),
                                    unsigned(now.day), unsigned(now.hour), unsigned(now.minute),
                                    unsigned(now.second));
            info.Log("not found. Using %s for logging.", info.messageid.c_str());
        } else {
            info.Log("not found");
        }
    }

    // The addresses of the three fields gather in emaddrs in this order, known or not, while
    // senders and recipients receive only address book matches. To and Cc share one list, so later
    // steps do not tell them apart.
    CollectAddresses(info.from, "From", info.emaddrs, info.senders);
    CollectAddresses(info.to, "To", info.emaddrs, info.recipients);
    CollectAddresses(info.cc, "Cc", info.emaddrs, info.recipients);

    // The Sender field stands in for a From address that is unknown or names no folder.
    {
        LeaveLevel deeper(info);
        if (!info.senders.empty()) {
            // A known From contact without folders cannot help to choose a destination, so the
            // Sender field gets a chance. It replaces the From contacts only if its own contacts
            // name a folder; otherwise the From contacts stay.
            if (FolderNames(info.senders).empty()) {
                info.Log("From address has no folders");
                if (!info.sender.empty()) {
                    info.Log("Use sender: %s", info.sender.c_str());
                    // A separate list keeps the From contacts intact until it is clear that the
                    // Sender's are better. The Sender addresses join emaddrs in either case.
                    ContactRouteInfoList list;
                    CollectAddresses(info.sender, "Sender", info.emaddrs, list);
                    // CollectAddresses marks its own list only after copying the matches out, so
                    // the copies have to be marked here.
                    list.SetFoundBy("Sender", 0, -1);
                    if (!FolderNames(list).empty())
                        info.senders = list;
                }
            }
        } else {
            info.Log("From address not found");
            if (!info.sender.empty()) {
                // There are no From contacts to lose here, so the matches go straight into
                // senders, which stays empty if the address book does not know the Sender either.
                CollectAddresses(info.sender, "Sender", info.emaddrs, info.senders);
                info.Log("Use sender: %s", info.sender.c_str());
                info.senders.SetFoundBy("Sender", 0, -1);
            } else {
                info.Log("Sender address not found");
            }
        }
    }

    info.Log("Find personas in Senders and Recipients");
    IPersonaMgr* personas = GetPersonaMgr();
    // The Sender text is searched even when the From contacts were kept above. Nothing here
    // removes duplicates, so a persona addressed in both To and Cc can be listed twice; the folder
    // sets built later are not affected by that.
    for (const std::string* text : {&info.from, &info.sender, &info.to, &info.cc})
        FindPersonasInText(personas, *text, info.personas);
    {
        LeaveLevel deeper(info);
        LogPersonas(info, info.personas);
    }

    // These steps need the finished persona list. Contacts are dropped from recipients and senders
    // only; emaddrs keeps its records and has those that belong to a persona marked.
    IgnoreDomainPersonaMatches(info.recipients, info.personas, info);
    IgnoreDomainPersonaMatches(info.senders, info.personas, info);
    MarkPersonaAddresses(info.emaddrs, info.personas);
    // Contacts switched off for routing, each named in the explanation.
    auto explain = [&info](const std::string& line) { info.Log("%s", line.c_str()); };
    RemoveRoutingDisabled(info.senders, explain);
    RemoveRoutingDisabled(info.recipients, explain);
}

void ZoneRouter::CollectAddresses(const std::string& headerText, const std::string& fieldName,
                                  ContactRouteInfoList& allAddresses, ContactRouteInfoList& known)
{
    if (headerText.empty())
        return;
    for (const std::string& address : CsvList(headerText, true, true)) {
        if (address.empty())
            continue;
        // The lookup appends its matches, so the old size shows both whether there were any and
        // where they begin. If the list had 3 records and an address matches two contacts, records
        // 3 and 4 are copied to known.
        const size_t before = allAddresses.size();
        if (m_book)
            m_book->LookupAddressesLearningNames(address, allAddresses);
        if (allAddresses.size() == before) {
            // An address without a match, or any address when there is no address book, still gets
            // a plain record, so that emaddrs covers the whole field. It does not go into known,
            // which is how callers tell that a sender is unknown.
            ContactRouteInfo plain;
            plain.MakePlain(address);
            allAddresses.push_back(plain);
        } else {
            known.insert(known.end(), allAddresses.begin() + long(before), allAddresses.end());
        }
        // Marks just the records added for this address; those before them keep the field name
        // they were given earlier.
        allAddresses.SetFoundBy(fieldName, int(before), -1);
    }
}

// ---- identity analysis -------------------------------------------------------------

bool ZoneRouter::CheckMailingList(ZoneRouteInfo& info, const std::string& headerText, const std::string& fieldName)
{
    // Succeeds only when the text leads to exactly one contact and that contact is an inbound
    // mailing list. On success it settles the folder and the rule itself, so the caller has only
    // to skip the later stages.
    if (headerText.empty())
        return false;
    info.Log("%s field exists: %s", fieldName.c_str(), headerText.c_str());
    // The To and List-Id checks share this list. A contact left over from To could otherwise raise
    // the count to two and hide a list found by List-Id.
    info.mailinglist.clear();
    if (m_book)
        m_book->LookupAddresses(headerText, info.mailinglist);
    const size_t count = info.mailinglist.size();
    if (count == 1) {
        const ContactRouteInfo& list = info.mailinglist.front();
        if (list.type == CONTACT_TYPE_INBOUND_MAILING_LIST) {
            info.mailinglistmatch = headerText;
            // The rule is set even if the list's contact names no folder. The result is still true
            // then, with nothing added to info.folder.
            info.rulematch = RR_MailingList;
            // The list's folder, its default mark dropped so that it names the folder.
            for (const std::string& zone : identityanalysis::FolderNames(info.mailinglist))
                info.folder.insert(zone);
            info.Log("Mailing list found: %s", headerText.c_str());
            info.Log("Remaining routing analysis will be skipped");
            return true;
        }
        info.Log("%s is not a mailing list", headerText.c_str());
    } else if (count > 1) {
        info.Log("%s contains %d email addresses and is not treated as a mailing list.", headerText.c_str(),
                 int(count));
        info.mailinglist.clear();
    } else {
        info.Log("%s is not in address book", headerText.c_str());
    }
    return false;
}

// Needs the contacts and personas that AnalyzeHeaders has filled in. Candidate folders travel from
// stage to stage in info.folder; the first stage that ends with exactly one records its rule in
// rulematch, and skip turns the following stages into mere log entries. A stage that cannot decide
// leaves its candidates for the next one.
void ZoneRouter::FindIdentityFolders(ZoneRouteInfo& info, RouterCfg& cfg)
{
    using namespace identityanalysis;
    bool skip = false;
    IZoneMgr* zones = GetZoneMgr();

    info.Log("Check for mailing list");
    {
        LeaveLevel deeper(info);
        // The List-Id field is tried only if To did not settle the matter, because || stops at the
        // first success.
        const bool listed = CheckMailingList(info, info.to, "To") || CheckMailingList(info, info.listid, "List-Id");
        if (listed)
            skip = true;
        else
            info.Log("Message does not match a mailing list.");
    }

    info.Log("Find sender, recipient, persona folders");
    {
        LeaveLevel deeper(info);
        if (skip) {
            info.Log("skipped");
        } else {
            // This set and the two below are unions: a folder is in them if at least one contact
            // or persona names it. They are filled even when the matching analysis is turned off,
            // so the log shows them regardless.
            CollectFolderNames(info.senders, info.senderfolders);
            if (!info.senders.empty()) {
                info.Log("Sender folders: %s", ZoneNames(info.senderfolders).c_str());
                LeaveLevel list(info);
                LogContactRouteInfos(info, info.senders, zones);
            } else {
                info.Log("No senders");
            }
            CollectFolderNames(info.recipients, info.recipientfolders);
            if (!info.recipients.empty()) {
                info.Log("Recipient folders: %s", ZoneNames(info.recipientfolders).c_str());
                LeaveLevel list(info);
                LogContactRouteInfos(info, info.recipients, zones);
            } else {
                info.Log("No recipients");
            }
            CollectPersonaFolders(info.personas, info.personafolders);
            if (!info.personas.empty()) {
                info.Log("Persona folders: %s", ZoneNames(info.personafolders).c_str());
                LeaveLevel list(info);
                LogPersonas(info, info.personas);
            } else {
                info.Log("No personas");
            }
        }
    }

    info.Log("Sender analysis");
    {
        LeaveLevel deeper(info);
        if (skip) {
            info.Log("skipped");
        } else if (!cfg.IsZoneSender()) {
            info.Log("turned off");
        } else {
            if (!info.senders.empty()) {
                // Unlike senderfolders, this keeps only folders shared by the senders that have
                // any. Senders with "Work*,Home" and "Work" leave just Work, which decides;
                // "Work,Home" for both leaves two candidates.
                CommonContactFolders(info.senders, info.folder);
                info.Log("Sender folder: %s", ZoneNames(info.folder).c_str());
            } else {
                info.Log("Sender(s) not in address book.");
            }
            // Several shared folders do not decide, but they stay in info.folder for the recipient
            // stage to narrow.
            if (info.folder.size() == 1) {
                info.rulematch = RR_Sender;
                info.Log("Folder determined by Sender: %s", ZoneNames(info.folder).c_str());
                info.Log("Remaining routing analysis will be skipped");
                skip = true;
            } else {
                info.Log("No common sender folder");
            }
        }
    }

    info.Log("Recipient analysis");
    {
        LeaveLevel deeper(info);
        if (skip) {
            info.Log("skipped");
        } else if (!cfg.IsZoneRecipient()) {
            info.Log("turned off");
        } else {
            if (!info.folder.empty())
                info.Log("Folders under consideration: %s", ZoneNames(info.folder).c_str());
            // Without recipient folders the sender's candidates pass through unchanged.
            if (info.recipientfolders.empty()) {
                info.Log("No recipient folders.");
            } else if (!info.folder.empty()) {
                info.Log("Recipient folders: %s", ZoneNames(info.recipientfolders).c_str());
                // The senders' candidates take precedence: recipients may narrow them but not add
                // to them. With candidates Work and Home and recipient folders Home and Lists,
                // only Home remains and decides.
                ZoneSet narrowed = IntersectZoneSets(info.folder, info.recipientfolders);
                // An empty intersection means that senders and recipients disagree; it is ignored,
                // because taking it over would throw away the senders' candidates.
                if (!narrowed.empty()) {
                    info.folder = narrowed;
                    info.Log("Folder constrained by recipients: %s", ZoneNames(info.folder).c_str());
                    // The first pass accepted a folder named by any one recipient; this one asks
                    // for folders that the recipients share. Given candidates Work, Home and
                    // Lists, and recipients with "Work,Home" and "Home,Lists", the first pass
                    // keeps three and this one only Home.
                    if (narrowed.size() > 1) {
                        ZoneSet common = CommonContactFolders(info.recipients);
                        if (!common.empty()) {
                            info.Log("Recipient folders in common: %s", ZoneNames(common).c_str());
                            ZoneSet further = IntersectZoneSets(info.folder, common);
                            // Here too an empty result is dropped, and the wider set from the
                            // first pass stands.
                            if (!further.empty()) {
                                info.folder = further;
                                info.Log("Folder further constrained by recipient common folders: %s",
                                         ZoneNames(info.folder).c_str());
                            }
                        }
                    }
                }
            } else {
                // With no candidates from the senders the recipients start the set themselves: the
                // folders they share if there are any, otherwise the union, which the personas may
                // still narrow.
                ZoneSet common = CommonContactFolders(info.recipients);
                if (!common.empty()) {
                    info.folder = common;
                    info.Log("Recipient folders in common: %s", ZoneNames(info.folder).c_str());
                } else {
                    info.folder = info.recipientfolders;
                    info.Log("Recipient folders: %s", ZoneNames(info.folder).c_str());
                }
            }
            // The rule is credited to the recipients even when they only narrowed what the senders
            // had proposed.
            if (info.folder.size() == 1) {
                info.rulematch = RR_Recipient;
                info.Log("Folder determined by Recipient: %s", ZoneNames(info.folder).c_str());
                info.Log("Remaining routing analysis will be skipped");
                skip = true;
            } else {
                info.Log("No common recipient folder.");
            }
        }
    }

    info.Log("Persona analysis");
    {
        LeaveLevel deeper(info);
        if (skip) {
            info.Log("skipped");
        } else if (!cfg.IsZonePersona()) {
            info.Log("turned off");
        } else {
            if (!info.folder.empty())
                info.Log("Folders under consideration: %s", ZoneNames(info.folder).c_str());
            // Personas only break ties between known contacts. When neither a sender nor a
            // recipient is left in the lists, they are not consulted at all.
            if (!info.personas.empty() && (!info.senders.empty() || !info.recipients.empty())) {
                info.personafolders.clear();
                CollectPersonaFolders(info.personas, info.personafolders);
                if (!info.folder.empty()) {
                    info.Log("Persona folders: %s", ZoneNames(info.personafolders).c_str());
                    // Narrows as in the recipient stage, and an empty result changes nothing. The
                    // identities made by MakeFolderPersonaInfo name no folders, so with them the
                    // candidates stay as they were.
                    ZoneSet narrowed = IntersectZoneSets(info.folder, info.personafolders);
                    if (!narrowed.empty()) {
                        info.folder = narrowed;
                        info.Log("Folders constrained by personas: %s", ZoneNames(info.folder).c_str());
                    }
                } else {
                    // With no candidates to narrow, only folders common to the personas are
                    // accepted; there is no fallback to their union as there is for recipients.
                    ZoneSet common;
                    CommonPersonaFolders(info.personas, common);
                    if (!common.empty()) {
                        info.folder = common;
                        info.Log("Persona folders in common: %s", ZoneNames(info.folder).c_str());
                    } else {
                        info.Log("No sender folders and none in common");
                    }
                }
            } else {
                if (info.personas.empty())
                    info.Log("No personas");
                if (info.senders.empty() && info.recipients.empty())
                    info.Log("Persona found, but no other senders or recipients to use for tie-breaking");
            }
            // This is the last stage, so there is no skip to set. If several candidates remain,
            // they stay in info.folder and this stage sets no rule.
            if (info.folder.size() == 1) {
                info.rulematch = RR_Persona;
                info.Log("Folder determined by Persona: %s", ZoneNames(info.folder).c_str());
            } else {
                info.Log("No common persona folder.");
            }
        }
    }
}

// ---- contact lists and personas ----------------------------------------------------

void IgnoreDomainPersonaMatches(ContactRouteInfoList& contacts, const PersonaInfoList& personas,
                                ZoneRouteInfo& info)
{
    // The index moves on only when a record is kept, because after an erase the next record slides
    // into the same place.
    for (size_t i = 0; i < contacts.size();) {
        const ContactRouteInfo& record = contacts[i];
        // Only a contact that stands for a whole domain is dropped, and only if the address that
        // matched it belongs to one of the personas. Otherwise the user's own address would bring
        // in the domain's folders. A contact entered with the full address stays.
        const bool byDomain = (record.type == CONTACT_TYPE_CONTACT || record.type == CONTACT_TYPE_ROUTE) &&
                              IsDomainAddress(record.email);
        if (byDomain && FindPersonaByAddress(personas, record.actualemail) >= 0) {
            // Logged before the erase, since record refers to the element that is about to go.
            RouteAnalysis::LeaveLevel deeper(info);
            info.Log("Persona matches the domain %s, ignore persona: %s", record.GetAddress().c_str(),
                     record.actualemail.c_str());
            contacts.erase(contacts.begin() + long(i));
            continue;
        }
        ++i;
    }
}

void MarkPersonaAddresses(ContactRouteInfoList& allAddresses, const PersonaInfoList& personas)
{
    for (ContactRouteInfo& record : allAddresses)
        if (FindPersonaByAddress(personas, record.actualemail) >= 0)
            record.persona = true;
}

void FindPersonasInText(IPersonaMgr* personaMgr, const std::string& headerText, PersonaInfoList& personas)
{
    if (!personaMgr || headerText.empty())
        return;
    // The manager is asked about one address at a time and appends what it finds, so matches from
    // earlier calls remain in the list.
    for (const std::string& address : CsvList(headerText, true, true))
        if (!address.empty())
            personaMgr->FindPersonas(address, personas);
}

int FindPersonaByAddress(const PersonaInfoList& personas, const std::string& address)
{
    // Both sides are reduced to the bare address, so a display name in the persona's sender text
    // does not prevent a match; case is ignored as well. The result is the index of the first
    // match, or -1.
    const std::string bare = ExtractAddress(address);
    for (size_t i = 0; i < personas.size(); ++i)
        if (personas[i] && StrICmp(ExtractAddress(personas[i]->GetEmail()).c_str(), bare.c_str()) == 0)
            return int(i);
    return -1;
}

void CollectPersonaFolders(const PersonaInfoList& personas, ZoneSet& folders)
{
    // Adds to the set without clearing it, so a caller that wants only these personas' folders has
    // to pass an empty one.
    for (const auto& persona : personas)
        if (persona)
            for (const auto& zone : persona->GetFolders())
                if (zone)
                    folders.insert(zone->GetId());
}

void CommonPersonaFolders(const PersonaInfoList& personas, ZoneSet& folders)
{
    folders.clear();
    // The first persona's folders seed the result; intersecting with the initially empty set would
    // always give nothing.
    bool first = true;
    for (const auto& persona : personas) {
        if (!persona)
            continue;
        ZoneSet own;
        for (const auto& zone : persona->GetFolders())
            if (zone)
                own.insert(zone->GetId());
        // A persona without folders empties the result for good, unlike a contact without folders,
        // which CommonContactFolders passes over. For example, "Work,Home" and "Home" give Home,
        // but a third persona with no folders leaves nothing.
        folders = first ? own : IntersectZoneSets(folders, own);
        first = false;
    }
}

void LogContactRouteInfos(ZoneRouteInfo& info, const ContactRouteInfoList& contacts, IZoneMgr* zones)
{
    // The text is passed as an argument to "%s" because a percent sign in a contact's data would
    // otherwise be read as a format.
    for (const ContactRouteInfo& record : contacts)
        info.Log("%s", record.DisplayText(zones).c_str());
}

void LogPersonas(ZoneRouteInfo& info, const PersonaInfoList& personas)
{
    for (const auto& persona : personas)
        if (persona)
            info.Log("%s %s", persona->GetEmail().c_str(), persona->GetFolders().JoinNames().c_str());
}

std::string PersonaEmailsText(const PersonaInfoList& personas)
{
    std::string text;
    for (const auto& persona : personas) {
        if (!persona)
            continue;
        // Tests the text and not the position, so a null persona at the start does not leave a
        // leading comma.
        if (!text.empty())
            text += ", ";
        text += persona->GetEmail();
    }
    return text;
}

// The result is HTML: name and address are escaped one by one, so that the angle brackets of a
// sender text show as characters and are not taken for a tag. With both present the form is "name
// (address)", otherwise whichever exists.
std::string PersonaDisplayText(IPersonaInfo* persona)
{
    if (!persona)
        return std::string();
    const std::string name = persona->GetName();
    const std::string email = persona->GetEmail();
    if (!name.empty() && !email.empty())
        return EscapeHtml(name) + Format(" (%s)", EscapeHtml(email).c_str());
    if (!email.empty())
        return EscapeHtml(email);
    // Reached with a name alone or with neither text, in which case the result is empty.
    return EscapeHtml(name);
}
