// The persona and filing advice: the analysis of To and Cc against the address book,
// the verdicts and advisor messages, what sending remembers, and the report.
#include "compose/address/OutboundAdvice.h"

#include "addressbook/store/ContactFolders.h"
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactHtmlDialog.h"
#include "base/Address.h"
#include "base/DelimitedList.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/Personas.h"
#include "compose/window/MsgWinLayout.h"
#include "compose/window/MsgWinSupport.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <cinttypes>
#include <libxml/tree.h>
#include <set>
#include <sstream>

namespace outboundadvice {

// The three verdict numbers double as colour slots: WriteMessageProperties passes a verdict
// straight to Colour to shade its row, and the next four constants are slots of the same table.
// Renumbering a verdict therefore changes how the report is coloured, not just how results
// compare.
constexpr int kAgreed = 79;
constexpr int kIncomplete = 80;
constexpr int kConflicting = 81;
constexpr int kHeadingColour = 82;
constexpr int kBackColour = 83;
constexpr int kTextColour = 84;
constexpr int kMemorizedColour = 85;
// One number serves two lookups in ShowExplanation: the help topic given to the dialog and the
// string resource used as its title.
constexpr int kReportHelp = 13311;
constexpr const char* kSep = "&nbsp;<b>&middot;</b>&nbsp;";

// A trailing star in a zone id list marks the default folder, so "0000002F*" becomes "0000002F".
// The star is not part of the id and has to go before the id is looked up.
std::string WithoutStar(std::string text)
{
    if (!text.empty() && text.back() == '*')
        text.pop_back();
    return text;
}

// An entry for a whole domain: "@domain", no local part and no name.
bool IsDomainOnlyAddress(const std::string& email)
{
    const std::string text = Trim(email);
    return text.size() > 1 && text.front() == '@' && text.find_first_of(" <\t") == std::string::npos;
}

// Expanding an address can yield a record even when the book has no entry for it, so the presence
// of a record proves nothing. Only one with an id and a known type counts as a contact; the
// advisor counts and the report rows both rest on this test.
bool IsContactRecord(const ContactRouteInfo& record)
{
    return !record.id.empty() && record.type != CONTACT_TYPE_UNKNOWN;
}

// The persona's name followed by its escaped address in brackets; either alone when
// the other is missing; empty for none.
std::string PersonaDisplay(uint32_t uid)
{
    if (uid == 0)
        return std::string();
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    // The uid may come from a contact or a folder and outlive the persona it named, so it is
    // looked up before GetItemByUid; an unknown uid displays as empty text.
    if (personas.FindByUid(uid) == personas.End())
        return std::string();
    Persona persona = personas.GetItemByUid(uid);
    const std::string name = persona.GetName();
    const std::string address = persona.GetAddress();
    if (!name.empty() && !address.empty())
        return name + " (" + EscapeHtml(address) + ")";
    return address.empty() ? name : EscapeHtml(address);
}

std::string PersonaDisplay(const std::string& text)
{
    return text.empty() ? std::string() : PersonaDisplay(ParseIdentityNumber(text, 0));
}

// A folder's display name: its zone id (or folder id) through the zone manager.
std::string FolderDisplay(const std::string& zoneId)
{
    // Empty text covers three cases alike: no zone manager, an empty id, and a zone without a
    // name. FoldersDisplay relies on this to leave out ids it cannot name.
    IZoneMgr* zones = GetZoneMgr();
    return zones && !zoneId.empty() ? zones->GetZoneName(WithoutStar(zoneId)) : std::string();
}

// Zone ids are folder numbers written as eight upper-case hex digits, so folder 0x2F is looked up
// as "0000002F". Zero means no folder and gives empty text.
std::string FolderDisplay(uint32_t folder) { return folder ? FolderDisplay(Format("%08" PRIX32, folder)) : ""; }

// The display names of a comma-separated list of zone ids.
std::string FoldersDisplay(const std::string& zoneIds)
{
    std::string out;
    for (const std::string& raw : CsvList(zoneIds.c_str(), true, true)) {
        const std::string id = Trim(raw);
        // The star is noted here because FolderDisplay strips it for the lookup, and it is put
        // back after the name. If the two ids are named Work and Home, "0000002F*,00000030" gives
        // "Work*, Home".
        const bool isDefault = !id.empty() && id.back() == '*';
        const std::string name = FolderDisplay(id);
        if (name.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += name + (isDefault ? "*" : "");
    }
    return out;
}

std::string UseName(int useBit)
{
    switch (useBit) {
    case PERSONAUSE_MAIL:
        return Resources::GetString(12402);
    case PERSONAUSE_NEWS:
        return Resources::GetString(12403);
    case PERSONAUSE_NEWS_REPLY_BY_MAIL:
        return Resources::GetString(12404);
    default:
        return Resources::GetString(13288);
    }
}

std::string Colour(int slot) { return GetColorHtml(slot); }

// The text goes in as it stands, because callers pass finished markup. Plain text such as an
// address or folder name has to go through EscapeHtml first; the same holds for Cell.
std::string InColour(int slot, const std::string& text)
{
    return "<font color=\"" + Colour(slot) + "\">" + text + "</font>";
}

std::string Cell(const std::string& text) { return "<td bgcolor=\"" + Colour(kBackColour) + "\">" + text + "</td>"; }

// The cell's opening tag is left unfinished after the colour, so the text must itself begin with
// the closing quote and angle bracket, as in "\">Persona". Text without them would be swallowed
// into the attribute.
std::string Heading(const std::string& text) { return "<td bgcolor=\"" + Colour(kHeadingColour) + text + "</td>"; }

constexpr const char* kTableOpen = "<table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\">";

} // namespace outboundadvice

ZabMgr* RegisteredAddressBook()
{
    // The cast gives null when no manager is registered or when it is of another class, so callers
    // must be ready for null. When the registered object is the program's own instance, the
    // pointer comes from ZabMgr::Get instead.
    auto* book = dynamic_cast<ZabMgr*>(GetZabMgr());
    return book == &ZabMgr::Program() ? ZabMgr::Get() : book;
}

// ---- the analysis ------------------------------------------------------------------------

void AnalyseRecipients(const AdviceInput& input, ZabMgr* book, OutboundAnalysis& a)
{
    using namespace outboundadvice;
    // Everything from an earlier run is cleared first, so a caller may reuse the same object
    // without old records or conflict flags leaking into the new verdicts.
    a = OutboundAnalysis();
    if (!book)
        book = RegisteredAddressBook();
    // Only To and Cc are joined here. Bcc takes no part in the verdicts, though the report lists
    // its entries.
    a.recipients = Trim(input.to);
    const std::string cc = Trim(input.cc);
    if (!cc.empty()) {
        if (!a.recipients.empty())
            a.recipients += ", ";
        a.recipients += cc;
    }

    AddressAlternatives alternatives;
    for (const std::string& raw : CsvList(a.recipients.c_str(), true, true)) {
        const std::string item = Trim(raw);
        if (item.empty())
            continue;
        const size_t before = a.records.size();
        if (book)
            book->ExpandAddressList(item, false, &a.records, &alternatives);
        // An entry is unresolved when expanding it added no record. The test has to come before
        // RemoveRoutingDisabled, or an entry whose record is dropped there would be mistaken for
        // one that did not resolve. Without a book nothing is expanded, so each entry ends up
        // here.
        if (a.records.size() == before)
            a.unresolved.push_back(item);
    }
    a.ambiguous = !alternatives.empty();
    RemoveRoutingDisabled(a.records);

    CollectContactFolders(a.records, a.folderNames, a.sharedFolders);
    // Fills a.personas as well as returning the common persona; the size of that set is what later
    // tells a conflict from mere lack of information.
    const std::string commonPersona = CommonMemberPersona(a.records, a.personas);

    // The persona.
    if (!input.personaAuto) {
        // With automatic choice switched off there is nothing for the recipients to decide, so the
        // starting verdict is agreement. An unresolved entry can still lower it below.
        a.personaVerdict = kAgreed;
    } else if (!commonPersona.empty()) {
        a.personaUid = ParseIdentityNumber(commonPersona, 0);
        a.personaVerdict = kAgreed;
        bool exists = false;
        std::string name;
        // A persona shared by the recipients is not enough: it must still exist and serve the kind
        // of message being written. The uid is kept even when the verdict drops, so that the
        // report can say what is wrong with it.
        if (!PersonaServesUse(a.personaUid, input.useBit, exists, name) || !exists)
            a.personaVerdict = kIncomplete;
        // One recipient without a remembered persona makes the picture incomplete. With two
        // contacts on persona 7 and a third with none, the uid stays 7 but the verdict is
        // kIncomplete.
        for (const ContactRouteInfo& record : a.records)
            if (record.mempersonauid.empty())
                a.personaVerdict = kIncomplete;
    } else if (a.personas.size() > 1) {
        a.personaConflict = true;
        a.personaVerdict = kConflicting;
    } else if (!a.recipients.empty()) {
        a.personaVerdict = kIncomplete;
    }
    // Only agreement is lowered by an unresolved entry; a conflict already found remains a
    // conflict.
    if (a.personaVerdict == kAgreed && !a.unresolved.empty())
        a.personaVerdict = kIncomplete;
    // Mode 2 is a fixed choice and must be tested last, since it overrides each verdict reached
    // above. The uid the recipients suggested stays in personaUid, and the report mentions both.
    if (input.personaMode == 2) {
        a.fixedPersonaUid = input.selectedPersona;
        a.personaVerdict = kAgreed;
    }

    // The filing folder.
    if (!input.folderAuto) {
        // The cases run from the clearest to the least clear: one folder shared by the recipients,
        // a single recipient with a default among several folders, nothing shared, and finally
        // several shared folders, where the defaults must decide.
        a.folderVerdict = kAgreed;
    } else if (a.sharedFolders.size() == 1) {
        a.folder = WithoutStar(*a.sharedFolders.begin());
        a.folderVerdict = kAgreed;
        for (const ContactRouteInfo& record : a.records)
            if (record.folder.empty())
                a.folderVerdict = kIncomplete;
    } else if (a.records.size() == 1 && a.folderNames.size() > 1 && !a.records.front().defaultfolder.empty()) {
        // A lone recipient with several folders needs no agreement with others, so its own default
        // settles the matter. Unlike the shared folder above, this value is stored without
        // stripping a star.
        a.folder = a.records.front().defaultfolder;
        a.folderVerdict = kAgreed;
    } else if (a.sharedFolders.empty()) {
        // Nothing is shared. If folders were named at all, the recipients disagree; if none were,
        // information is merely lacking, except that an empty recipient list counts as agreement.
        if (!a.folderNames.empty()) {
            a.folderConflict = true;
            a.folderVerdict = kConflicting;
        } else {
            a.folderVerdict = a.recipients.empty() ? kAgreed : kIncomplete;
        }
    } else {
        // With several shared folders the records' defaults are gathered into a set. Defaults A, A
        // and none leave one entry, so A is chosen but the verdict is kIncomplete; A and B leave
        // two and conflict; no defaults at all leave zero and also count as a conflict.
        NoCaseStringSet defaults;
        a.folderVerdict = kAgreed;
        for (const ContactRouteInfo& record : a.records) {
            if (record.defaultfolder.empty())
                a.folderVerdict = kIncomplete;
            else
                defaults.insert(record.defaultfolder);
        }
        if (defaults.size() == 1) {
            a.folder = *defaults.begin();
            a.folderConflict = false;
        } else {
            a.folderConflict = true;
            a.folderVerdict = kConflicting;
        }
    }
    // This replaces any folder verdict, a conflict included, while folderConflict stays set. The
    // advisor message then follows the incomplete verdict, and the report, which reads the flag,
    // still mentions the conflict.
    if (!a.unresolved.empty())
        a.folderVerdict = kIncomplete;
    if (input.folderMode == 2) {
        a.fixedFolder = input.filingFolder;
        a.folderVerdict = kAgreed;
    }
    // Must stay last: the message is chosen from the final verdicts, the records and the ambiguity
    // flag.
    a.advisorMessage = AdvisorMessageFor(a);
}

// Picks a string id from the two verdicts and from how many records are contacts, how many are
// not, and how many contacts lack a persona or folder. Zero means there is nothing to say.
// Ambiguity is reported only when both verdicts agree, so a more pressing message is not hidden by
// it.
uint32_t AdvisorMessageFor(const OutboundAnalysis& a)
{
    using namespace outboundadvice;
    const int p = a.personaVerdict, f = a.folderVerdict;
    if (p == kAgreed && f == kAgreed)
        return a.ambiguous ? 13569 : 0;
    if (a.records.empty())
        return 0;
    // A single record needs no counting. The test for a non-contact comes first, because for an
    // address the book does not hold that fact outweighs whichever verdict came out.
    if (a.records.size() == 1) {
        if (!IsContactRecord(a.records.front()))
            return 13602;
        if (p == kConflicting && f == kConflicting)
            return 13598;
        if (p == kConflicting)
            return 13596;
        if (f == kConflicting)
            return 13597;
        if (p == kIncomplete && f == kIncomplete)
            return 13606;
        if (p == kIncomplete)
            return 13604;
        if (f == kIncomplete)
            return 13605;
        return 0;
    }
    // n counts contacts and m the other records. Missing personas and folders are counted among
    // contacts only, since a record outside the book has neither to fill in.
    int n = 0, m = 0, withoutPersona = 0, withoutFolder = 0;
    for (const ContactRouteInfo& record : a.records) {
        if (!IsContactRecord(record)) {
            ++m;
            continue;
        }
        ++n;
        withoutPersona += record.mempersonauid.empty() ? 1 : 0;
        withoutFolder += record.folder.empty() ? 1 : 0;
    }
    const int pa = withoutPersona, fb = withoutFolder;
    // Conflicts are answered before gaps, and the wording depends only on whether there is one
    // contact. With two contacts, a persona conflict and an incomplete folder, the result is
    // 13599, and the folder gap goes unmentioned.
    if (p == kConflicting && f == kConflicting)
        return n == 1 ? 13598 : 13601;
    if (p == kConflicting)
        return n == 1 ? 13596 : 13599;
    if (f == kConflicting)
        return n == 1 ? 13597 : 13600;
    const bool both = p == kIncomplete && f == kIncomplete;
    const bool personaOnly = p == kIncomplete && f != kIncomplete;
    const bool folderOnly = f == kIncomplete && p != kIncomplete;
    if (!both && !personaOnly && !folderOnly)
        return 0;
    if (n == 0)
        return 13603;
    // All records are contacts here, so the gap lies in the contacts themselves. Two contacts that
    // both lack a persona, with the folder agreed, give pa = 2 and so 13607; if just one lacked
    // it, the result would be 13604.
    if (m == 0) {
        if (both)
            return pa == 1 && fb == 1 ? 13606 : 13609;
        if (personaOnly)
            return pa == 1 ? 13604 : 13607;
        return fb == 1 ? 13605 : 13608;
    }
    // From here on some records are not contacts. When the contacts lack nothing that is being
    // asked about, the answer falls back to 13602, the same message a lone unknown address gets;
    // otherwise the id depends on whether contacts and strangers are one or several.
    if (n == 1 && m == 1) {
        if (both)
            return pa == 0 && fb == 0 ? 13602 : 13612;
        if (personaOnly)
            return pa != 0 ? 13610 : 13602;
        return fb != 0 ? 13611 : 13602;
    }
    if (n > 1 && m == 1) {
        // The message for a single gap needs exactly one missing persona and one missing folder.
        // With three contacts and one stranger, pa = 1 and fb = 2 give 13618, while pa = 1 and fb
        // = 1 give 13612.
        if (both)
            return pa == 0 && fb == 0 ? 13602 : pa == 1 && fb == 1 ? 13612 : 13618;
        if (personaOnly)
            return pa == 0 ? 13602 : pa == 1 ? 13610 : 13616;
        return fb == 0 ? 13602 : fb == 1 ? 13611 : 13617;
    }
    if (n == 1) {  // m > 1
        if (both)
            return pa == 0 && fb == 0 ? 13602 : 13615;
        if (personaOnly)
            return pa != 0 ? 13613 : 13602;
        return fb != 0 ? 13614 : 13602;
    }
    // n > 1, m > 1
    if (both)
        return pa == 0 && fb == 0 ? 13602 : pa == 1 && fb == 1 ? 13615 : 13621;
    if (personaOnly)
        return pa == 0 ? 13602 : pa == 1 ? 13613 : 13619;
    return fb == 0 ? 13602 : fb == 1 ? 13614 : 13620;
}

// Returns true only for a persona that exists and serves the use. The out parameters let a caller
// tell the two failures apart: exists stays false for uid 0 or an unknown uid, and is true with
// the name filled in when the persona merely does not serve.
bool PersonaServesUse(uint32_t uid, int useBit, bool& exists, std::string& name)
{
    exists = false;
    name.clear();
    if (uid == 0)
        return false;
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    if (personas.FindByUid(uid) == personas.End())
        return false;
    Persona persona = personas.GetItemByUid(uid);
    exists = true;
    name = persona.GetName();
    return persona.Serves(useBit);
}

// State 0 means the value will be remembered; any other number is the reason it will not: 1 the
// setting is off, 2 the recipients conflict, 3 the current value cannot be remembered, 4 no
// persona is selected. MemorizeText turns these numbers into text, so their order matters.
MemorizeInfo MemorizeInfoFor(const AdviceInput& input, const OutboundAnalysis& a)
{
    MemorizeInfo info;
    info.personaState = GetParamBool(PRM_AddressBook_MemorizePersonas) ? 0 : 1;
    info.folderState = GetParamBool(PRM_AddressBook_MemorizeFolders) ? 0 : 1;
    if (a.folderConflict) {
        info.folderState = 2;
    } else if (input.folderAuto) {
        const std::string zoneId = Format("%08" PRIX32, input.filingFolder);
        IZoneMgr* zones = GetZoneMgr();
        // Only a routing destination can be remembered (markers and Junk are none).
        if (input.filingFolder != 0 && zones && !zones->GetZoneName(zoneId).empty())
            info.folderText = zoneId;
        else
            info.folderState = 3;
    }
    if (a.personaConflict) {
        // Conflict and a missing selection are tested before personaAuto, so they replace the
        // setting's state whether or not the choice is automatic.
        info.personaState = 2;
    } else if (input.selectedPersona == 0) {
        info.personaState = 4;
    } else if (input.personaAuto) {
        bool exists = false;
        std::string name;
        // The check is made for mail use, not for input.useBit, so a persona that does not serve
        // mail gives state 3 whatever the message's own kind.
        if (PersonaServesUse(input.selectedPersona, PERSONAUSE_MAIL, exists, name))
            info.personaText = Format("%" PRIu32, input.selectedPersona);
        else
            info.personaState = 3;
    }
    return info;
}

// ---- the report -----------------------------------------------------------------------------

namespace outboundadvice {

// Holds references, not copies, so the input and the MemorizeInfo must outlive it; ExplainOutbound
// keeps the memo in a local for this reason.
struct ReportContext {
    const AdviceInput& input;
    ZabMgr* book;
    bool rememberContacts;
    const MemorizeInfo& memo;
};

std::string MemorizeText(bool persona, int state)
{
    if (state < 0 || state > 4)
        return std::string();
    // The string ids lie in two runs of five, one id per state: persona state 2 gives 13364 and
    // folder state 3 gives 13370. A new state would run into the neighbouring block, hence the
    // range test above.
    return Resources::GetString(uint32_t((persona ? 13362 : 13367) + state));
}

// What a record's persona cell says.
std::string PersonaCellText(const std::string& personaId, int useBit)
{
    if (personaId.empty())
        return std::string();
    const uint32_t uid = ParseIdentityNumber(personaId, 0);
    bool exists = false;
    std::string name;
    const bool serves = PersonaServesUse(uid, useBit, exists, name);
    if (!exists)
        return Resources::GetString(13555);
    const std::string display = PersonaDisplay(uid);
    if (!serves)
        return FormatMsgStr(13554, display.c_str(), UseName(useBit).c_str());
    return display;
}

// Sorts each entry of one field into the contact table or the unresolved table. Entries are
// handled one at a time, unlike in AnalyseRecipients, so that each row can explain its own entry.
// The tests run from a single contact through several matches to an unknown address, and what
// remains is unresolved.
void WriteFieldRows(std::ostringstream& contacts, std::ostringstream& unresolved, const std::string& fieldText,
                    int fieldId, const ReportContext& ctx)
{
    const std::string fieldName = std::string(MsgField::GetName(fieldId)) + ":";
    const bool rememberPersona = ctx.memo.personaState == 0;
    const bool rememberFolder = ctx.memo.folderState == 0;
    const bool assignPersona = GetParamBool(PRM_AddressBook_AssignPersonaIfEmpty);
    const bool assignFolder = GetParamBool(PRM_AddressBook_AssignFolderIfEmpty);
    auto unresolvedRow = [&](const std::string& item, const char* why) {
        unresolved << "<tr>" << Cell(fieldName) << Cell(EscapeHtml(item)) << Cell(why) << "</tr>";
    };
    for (const std::string& raw : CsvList(Trim(fieldText).c_str(), true, true)) {
        const std::string item = Trim(raw);
        if (item.empty())
            continue;
        RecipientInfo info;
        ContactRouteInfoList records;
        AddressAlternatives alternatives;
        // Two questions are put to the book: Resolve tells what sending would store for this
        // entry, and ExpandAddressList which records it matches. Without a book both results stay
        // empty and the entry falls through to the unresolved table.
        if (ctx.book) {
            info.Resolve(item, *ctx.book, rememberPersona, ctx.memo.personaText, assignPersona, rememberFolder,
                         ctx.memo.folderText, assignFolder);
            ctx.book->ExpandAddressList(item, false, &records, &alternatives);
        }
        const bool oneContact = alternatives.empty() && records.size() == 1 && IsContactRecord(records.front());
        if (oneContact) {
            const ContactRouteInfo& r = records.front();
            if ((r.type == CONTACT_TYPE_CONTACT || r.type == CONTACT_TYPE_ROUTE) && IsDomainOnlyAddress(r.email)) {
                unresolvedRow(item, "Matches a domain. Not used for memorization");
                continue;
            }
            const bool list = r.type == CONTACT_TYPE_OUTBOUND_MAILING_LIST;
            const std::string address = r.GetAddress();
            std::string suffix;
            // The address is added only when the link shows the full name; without a name the
            // address is already the link text. The angle brackets are raw here because the whole
            // suffix is escaped when the row is written.
            if (!list && !r.fn.empty())
                suffix = FormatStr("<%.400s>", address.c_str());
            if (r.disablerouting)
                suffix += " (" + Resources::GetString(13559) + ")";
            std::string persona;
            // The memorized colour shows a value that sending would assign; otherwise the stored
            // one is shown. The placeholder appears only when remembering is on, the option to
            // fill empty contacts is off, and the contact has no persona. The folder cell below
            // follows the same pattern.
            if (info.assignPersona) {
                persona = InColour(kMemorizedColour, PersonaCellText(info.personaId, ctx.input.useBit));
            } else {
                std::string text = PersonaCellText(r.mempersonauid, ctx.input.useBit);
                if (text.empty() && rememberPersona && !assignPersona)
                    text = Resources::GetString(13557);
                persona = InColour(kTextColour, text);
            }
            std::string folders;
            if (info.assignFolder) {
                folders = InColour(kMemorizedColour, EscapeHtml(FolderDisplay(info.folder)));
            } else {
                std::string text = EscapeHtml(FoldersDisplay(info.contactFolders));
                if (text.empty() && rememberFolder && !assignFolder)
                    text = Resources::GetString(13558);
                folders = InColour(kTextColour, text);
            }
            contacts << "<tr>" << Cell(fieldName)
                     << Cell("<a href=\"contact:" + EscapeHtml(r.id) + "\">" +
                             EscapeHtml(r.fn.empty() ? address : r.fn) + "</a>&nbsp;" + EscapeHtml(suffix))
                     << Cell(persona) << Cell(folders) << "</tr>";
            continue;
        }
        if (!alternatives.empty() || records.size() > 1) {
            unresolvedRow(item, "Matches multiple address book entries");
            continue;
        }
        // Several matches and single contacts have already left the loop, so a non-empty list here
        // means exactly one record, and one that is not a contact.
        if (IsValidAddressList(item.c_str()) && !records.empty()) {
            // An address the book does not hold.
            std::string address = EscapeHtml(item);
            if (ctx.rememberContacts)
                address = InColour(kMemorizedColour, address);
            std::string persona;
            if (info.assignPersona) {
                persona = InColour(kMemorizedColour, PersonaDisplay(info.personaId));
            } else {
                persona = PersonaDisplay(info.contactPersona);
                if (rememberPersona && !assignPersona && info.contactPersona.empty())
                    persona = Resources::GetString(13561) + kSep + Resources::GetString(13557);
            }
            std::string folders;
            if (info.assignFolder) {
                folders = InColour(kMemorizedColour, EscapeHtml(FolderDisplay(info.folder)));
            } else {
                folders = EscapeHtml(FoldersDisplay(info.contactFolders));
                if (rememberFolder && !assignFolder && info.contactFolders.empty())
                    folders = Resources::GetString(13560) + kSep + Resources::GetString(13558);
            }
            contacts << "<tr>" << Cell(fieldName) << Cell(address) << Cell(persona) << Cell(folders) << "</tr>";
            continue;
        }
        const char* why = "Does not match any address book entries";
        if (ctx.book) {
            // The nodes found belong to the book's own tree, so the lock has to cover the search
            // and the copying by FromNode. The reason text may outlive the lock because it points
            // only to string literals.
            ZabMgr::Lock lock(*ctx.book);
            bool separator = false;
            Ptr<XPathObj> found = ctx.book->FindByName(item, separator);
            // The contacts whose names or nicknames matched, each once.
            ContactRouteInfoList named;
            std::set<xmlNodePtr> seen;
            for (unsigned i = 0; found && i < found->GetCount(); ++i) {
                xmlNodePtr node = found->GetNodeAt(i);
                // A match may be the contact element or a child holding the name or nickname; for
                // a child the parent is taken. A contact that matched by both thus gives the same
                // pointer twice, and the set keeps it from being reported as several entries.
                xmlNodePtr contact = node && !XmlNameIs(node->name, "contact") ? node->parent : node;
                if (!contact || !seen.insert(contact).second)
                    continue;
                named.emplace_back();
                named.back().FromNode(contact);
            }
            if (named.size() == 1) {
                const ContactRouteInfo& r = named.front();
                if ((r.type == CONTACT_TYPE_CONTACT || r.type == CONTACT_TYPE_ROUTE) && IsDomainOnlyAddress(r.email))
                    why = "Matches a domain. Not used for memorization";
                else if (r.type == CONTACT_TYPE_INBOUND_MAILING_LIST)
                    why = "Matches a inbound mailing list. Not used for memorization";
                else
                    why = "Name does not expand to an email address";
            } else if (named.size() > 1) {
                why = "Matches multiple address book entries";
            }
        }
        unresolvedRow(item, why);
    }
}

void WriteMessageProperties(std::ostringstream& out, const OutboundAnalysis& a, const AdviceInput& in)
{
    const std::string personaText = PersonaDisplay(in.selectedPersona);
    const std::string filingText = FormatStr("%.400s", EscapeHtml(in.filingText).c_str());
    // A std::string is needed for the conditional expressions below, which choose between an empty
    // literal and the separator.
    const std::string sep = kSep;

    std::string advice = a.personaConflict ? Resources::GetString(13541) : std::string();
    // After a conflict notice the fixed persona is named as a second part; with no notice the
    // general text 13553 is enough. The filing column does the same with its own lambda.
    auto fixedPersona = [&] {
        if (!advice.empty())
            advice += sep + FormatMsgStr(13542, PersonaDisplay(a.fixedPersonaUid).c_str());
        else
            advice += Resources::GetString(13553);
    };
    if (a.personaUid == 0 && (a.fixedPersonaUid != 0 || in.personaMode == 2)) {
        fixedPersona();
    } else if (a.personaUid == 0) {
        if (in.selectedPersona == 0)
            advice += (advice.empty() ? "" : sep) + Resources::GetString(a.personas.size() > 1 ? 13543 : 13544);
        else if (in.selectedPersona == in.folderPersona)
            advice += (advice.empty() ? "" : sep) + Resources::GetString(13545);
    } else if (a.fixedPersonaUid != 0) {
        // The recipients suggested a persona, but a fixed one overrides it, so whether the
        // suggestion serves this kind of message no longer matters. The last branch makes that
        // check, and adds text only when it fails.
        fixedPersona();
    } else {
        bool exists = false;
        std::string name;
        if (!PersonaServesUse(a.personaUid, in.useBit, exists, name))
            advice += (advice.empty() ? "" : sep) +
                      (exists ? FormatMsgStr(13554, EscapeHtml(name).c_str(), UseName(in.useBit).c_str())
                              : Resources::GetString(13555));
    }

    std::string filing = a.folderConflict ? Resources::GetString(13541) : std::string();
    auto fixedFolder = [&] {
        if (!filing.empty())
            filing += sep + FormatMsgStr(13542, EscapeHtml(FolderDisplay(a.fixedFolder)).c_str());
        else
            filing = Resources::GetString(13553);
    };
    if (a.folder.empty() && (a.fixedFolder != 0 || in.folderMode == 2))
        fixedFolder();
    else if (a.folder.empty()) {
        if (a.folderNames.size() < 2 && !in.filingText.empty())
            filing += Resources::GetString(13548);
    } else if (a.fixedFolder != 0)
        fixedFolder();

    auto byMode = [&](int mode) {
        if (mode == 1)
            return Resources::GetString(13552);
        if (mode == 2)
            return Resources::GetString(13553);
        return a.folder.empty() ? Resources::GetString(13551)
                                : FormatMsgStr(13550, EscapeHtml(FolderDisplay(a.folder)).c_str());
    };
    if (advice.empty())
        advice = byMode(in.personaMode);
    if (filing.empty())
        filing = byMode(in.folderMode);

    auto row = [&](int verdict, const char* label, const std::string& value, const std::string& text) {
        const std::string cell = "<td bgcolor=\"" + Colour(verdict) + "\">";
        out << "<tr>" << cell << label << "</td>" << cell << value << "</td>" << cell << text << "</td></tr>";
    };
    out << "<b>Message Properties</b>" << kTableOpen << "<tr>" << Heading("\">Property") << Heading("\">Value")
        << Heading("\">Advisor Message") << "</tr>";
    row(a.personaVerdict, "Persona:", personaText, advice);
    row(a.folderVerdict, "Filing:", filingText, filing);
    out << "</table></p>";
}

void WriteContactSections(std::ostringstream& out, const ReportContext& ctx)
{
    // Rows go to two buffers first, so that the unresolved entries of all three fields can be
    // printed in one table ahead of the contacts, and a table without rows can be left out
    // altogether.
    std::ostringstream contacts, unresolved;
    WriteFieldRows(contacts, unresolved, ctx.input.to, MsgField::To, ctx);
    WriteFieldRows(contacts, unresolved, ctx.input.cc, MsgField::Cc, ctx);
    WriteFieldRows(contacts, unresolved, ctx.input.bcc, MsgField::Bcc, ctx);
    if (!unresolved.str().empty()) {
        out << "<p><b>Unresolved Contacts</b></p>" << kTableOpen << "<tr>"
            << Heading("\"><div align=\"center\">Source</div>") << Heading("\">Name or Email Address")
            << Heading("\">Explanation") << "</tr>" << unresolved.str() << "</table></p>";
    }
    if (contacts.str().empty())
        return;
    const bool rememberPersona = ctx.memo.personaState == 0;
    const bool rememberFolder = ctx.memo.folderState == 0;
    out << "<p><b>Contact Properties</b>&nbsp;";
    // The colour note is printed only if sending would really store something, so To and Cc are
    // resolved again with the current settings. An unknown recipient counts when contacts are
    // remembered; a known one counts when a persona or folder would be assigned to it.
    if ((ctx.rememberContacts || rememberPersona || rememberFolder) && ctx.book) {
        std::string text = Trim(ctx.input.to);
        if (!text.empty())
            text += ",";
        text += Trim(ctx.input.cc);
        RecipientInfoList resolved;
        ctx.book->ResolveRecipients(text, rememberPersona, ctx.memo.personaText,
                                    GetParamBool(PRM_AddressBook_AssignPersonaIfEmpty), rememberFolder,
                                    ctx.memo.folderText, GetParamBool(PRM_AddressBook_AssignFolderIfEmpty),
                                    resolved);
        bool any = false;
        for (const RecipientInfo& info : resolved) {
            const bool unknown = info.state == RecipientUnknown;
            if ((unknown && !ctx.rememberContacts) || (!unknown && !info.assignPersona && !info.assignFolder))
                continue;
            any = true;
        }
        if (any)
            out << "<b>&middot;</b>&nbsp;" << "Properties in <font color=\"" << Colour(kMemorizedColour)
                << "\">this color</font> will be memorized";
    }
    // Each kind of remembering that will not happen is listed with its reason, so the heading
    // explains why rows may lack the memorized colour.
    if (!ctx.rememberContacts)
        out << kSep << Resources::GetString(13563);
    if (!rememberPersona)
        out << kSep << MemorizeText(true, ctx.memo.personaState);
    if (!rememberFolder)
        out << kSep << MemorizeText(false, ctx.memo.folderState);
    out << "</p><br>" << kTableOpen << "<tr>" << Heading("\"><div align=\"center\">Source</div>")
        << Heading("\">Contact &amp; Email Address") << Heading("\">Persona") << Heading("\">Folder(s)") << "</tr>"
        << contacts.str() << "</table></p>";
}

} // namespace outboundadvice

// The steps depend on each other: the analysis supplies the conflict flags that MemorizeInfoFor
// reads, and its result decides which cells the contact section colours. A null book means the
// registered one, and if there is none the report is still written, with the entries unresolved.
std::string ExplainOutbound(const AdviceInput& input, ZabMgr* book)
{
    using namespace outboundadvice;
    if (!book)
        book = RegisteredAddressBook();
    OutboundAnalysis analysis;
    AnalyseRecipients(input, book, analysis);
    const MemorizeInfo memo = MemorizeInfoFor(input, analysis);
    const ReportContext ctx{input, book, GetParamBool(PRM_AddressBook_MemorizeContacts), memo};
    std::ostringstream out;
    out << "<html><head></head><body bgcolor=\"" << Colour(kBackColour) << "\">"
        << "<font face=\"Tahoma\" size=\"3\">";
    WriteMessageProperties(out, analysis, input);
    WriteContactSections(out, ctx);
    out << "</font></body></html>";
    return out.str();
}

// ---- the window's side ------------------------------------------------------------------------

AdviceInput AdviceInputOf(MsgWinClient& client)
{
    using namespace msgwin;
    AdviceInput input;
    input.to = client.GetControlText(IDC_TO);
    input.cc = client.GetControlText(IDC_CC);
    input.bcc = client.GetControlText(IDC_BCC);
    input.personaAuto = client.IsAutoPersonaOn();
    input.folderAuto = client.IsAutoFilingOn();
    const MessageProps& props = client.GetProps();
    // The message line stores how persona and folder were chosen: 2 is a fixed choice that
    // ReanalyseAdvice leaves alone, and 1 is what it writes after switching automatically.
    input.personaMode = props.GetLine().extra1;
    input.folderMode = props.GetLine().extra2;
    input.selectedPersona = client.GetSelectedPersona();
    // Without a filing list in the window, the folder and its text keep the defaults of
    // AdviceInput.
    if (auto* filing = client.FindControlOf<MsgSentFolderList>(IDC_FOLDER)) {
        input.filingFolder = filing->GetFolder();
        input.filingText = client.GetControlText(IDC_FOLDER);
    }
    input.useBit = PersonaUseOfKind(props.GetLine().kind);
    const int slot = PersonaSlotOfKind(props.GetLine().kind);
    // The folder properties hold one 32-bit persona reference per slot, hence the step of four
    // bytes: slot 2 is read at GP_IDENTITY_REFS + 8.
    input.folderPersona = props.GetProps().Get32(GP_IDENTITY_REFS + 4 * size_t(slot));
    return input;
}

void ShowExplanation(MsgWinClient& client)
{
    ZabMgr* book = RegisteredAddressBook();
    if (!book)
        return;
    // Brings the advice up to date before the report opens; in ReanalyseAdvice, false for both
    // flags means that neither persona nor folder is switched.
    client.Reanalyse(false, false);
    // The provider and the book are handed to the dialog, so the provider is declared first and
    // thus destroyed after it.
    OutboundExplain provider(client);
    ContactHtmlDialog dialog(&client, "DLG_CLOSE_HELP", outboundadvice::kReportHelp, *book, provider,
                             wxSize(600, 400));
    dialog.SetTitle(AnsiToWx(Resources::GetString(outboundadvice::kReportHelp)));
    // The layout is restored before the modal loop and saved after it, while the dialog object
    // still exists.
    GetWindowLayoutManager().RestoreLayout(&dialog);
    dialog.RunModal();
    GetWindowLayoutManager().SaveLayout(&dialog);
}

void ReanalyseAdvice(MsgWinClient& client, bool personaAuto, bool folderAuto)
{
    using namespace outboundadvice;
    // The flag is held by reference and stays set until this function returns. Selecting a persona
    // or folder below may lead to another call, which then returns at once instead of starting
    // over in the middle of a switch.
    bool& busy = MsgWinReentryFlag(MsgWinReentry::Reanalyse);
    if (!client.IsMail() || busy)
        return;
    ReentrySectionLocker lock(busy);
    const AdviceInput input = AdviceInputOf(client);
    OutboundAnalysis a;
    AnalyseRecipients(input, nullptr, a);
    // What the recipients agree on becomes the message's where neither the folder
    // properties nor the user's own choice forbid it; a fixed choice never moves.
    MsgPropsLine& line = client.GetProps().GetLine();
    // The switch needs the caller's consent, automatic choice switched on, no fixed mode and a
    // persona that differs from the current one. The mode becomes 1 only if the window accepted
    // the selection, so a refused switch leaves it unchanged.
    if (a.personaUid != 0 && personaAuto && input.personaAuto && input.personaMode != 2 &&
        a.personaUid != input.selectedPersona) {
        bool exists = false;
        std::string name;
        if (PersonaServesUse(a.personaUid, input.useBit, exists, name) && client.SelectPersona(a.personaUid))
            line.extra1 = 1;
    }
    if (!a.folder.empty() && folderAuto && input.folderAuto && input.folderMode != 2) {
        FolderMgrX* folders = GetFolderMgr();
        // The star must be stripped here because a folder taken from a contact's default is stored
        // as it came. A missing folder manager gives 0, which like an unknown folder leaves the
        // filing alone.
        const FolderId folder = folders ? folders->FindFolder(WithoutStar(a.folder)) : 0;
        if (folder != 0 && folder != input.filingFolder && client.SelectFilingFolder(folder))
            line.extra2 = 1;
    }
    // The overall advice takes the worse of the two verdicts: an incomplete persona with a
    // conflicting folder gives kConflicting. When neither applies, -1 is passed.
    const int advisor = a.personaVerdict == kConflicting || a.folderVerdict == kConflicting ? kConflicting
                        : a.personaVerdict == kIncomplete || a.folderVerdict == kIncomplete ? kIncomplete
                                                                                             : -1;
    client.ShowAdvice(a.personaVerdict, a.folderVerdict, a.advisorMessage, advisor);
}

// Connects this code to the message window through its service table and the report writer; the
// lambdas capture nothing and read the window afresh on each call, so the order of installation
// among them does not matter.
void InstallOutboundAdvice()
{
    MsgWinServices& services = GetMsgWinServices();
    // The verdicts, the advisor's message and the automatic switch of persona and folder.
    services.reanalyse = [](MsgWinClient& client, bool personaAuto, bool folderAuto) {
        ReanalyseAdvice(client, personaAuto, folderAuto);
    };
    // For a message that is not mail the result is an untouched analysis, without records or
    // verdicts worked out.
    services.resolveRecipients = [](MsgWinClient& client) {
        OutboundAnalysis analysis;
        if (client.IsMail())
            AnalyseRecipients(AdviceInputOf(client), nullptr, analysis);
        return analysis;
    };
    // The input is read now, but the analysis is the caller's, so it should come from the window's
    // present state; otherwise conflict flags and selections would describe different recipients.
    services.memorizeInfo = [](MsgWinClient& client, const OutboundAnalysis& analysis) {
        return MemorizeInfoFor(AdviceInputOf(client), analysis);
    };
    services.showExplanation = [](MsgWinClient& client) {
        if (client.IsMail())
            ShowExplanation(client);
    };
    OutboundExplain::SetReportWriter(
        [](MsgWinClient& client) { return ExplainOutbound(AdviceInputOf(client), nullptr); });
}
