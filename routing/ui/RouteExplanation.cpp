/*
 * Turns routing records into the HTML page that explains where a message went or would go.
 * BuildRouteExplanationHtml reads a record into a ZoneRouteInfo and a MatchedFilterList, then
 * joins the summary, filter, identity, junk and detail sections made from them. The summary also
 * gets both raw records, because it compares the folder logged on arrival with the folder chosen
 * now. Text from outside is escaped before it enters the markup, and most of it is first cut to a
 * number of characters with CutToChars.
 */
#include "routing/ui/RouteExplanation.h"

#include "addressbook/store/ZContact.h"
#include "addressbook/store/ZabDateTime.h"
#include "base/AddressText.h"
#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "content/MimeMapRef.h"
#include "options/Colors.h"
#include "platform/CodePage.h"
#include "routing/FilterAnalysisInfo.h"
#include "routing/FilterScore.h"
#include "routing/MatchedFilter.h"
#include "routing/RoutingUtils.h"
#include "routing/ZoneRouteInfo.h"
#include "routing/log/RouterLogMgr.h"
#include "settings/RoutingServices.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"

#include <algorithm>
#include <wx/colour.h>

namespace routeexplanation {

// Colour slots of the report.
constexpr int kCertain = 79;
constexpr int kCaution = 80;
constexpr int kConflicts = 81;
constexpr int kHeaderCell = 82;
constexpr int kBodyCell = 83;

// UI texts of the report.
constexpr uint32_t kSummaryTitle = 13256;
// The order of the ids in each heading list is the order of the columns, so it has to match the
// cells of the rows built below it.
constexpr uint32_t kSummaryHeadings[] = {13257, 13258, 13259};
constexpr uint32_t kFilterLabel = 13260;
constexpr uint32_t kFilterHeadings[] = {13261, 13262, 13263};
constexpr uint32_t kIdentityLabel = 13264;
// The last heading is the filter table's third one; both stand over the folder column.
constexpr uint32_t kIdentityHeadings[] = {13265, 13266, 13267, 13263};
// Serves three times: in the summary row, as the section's title and beside the message's own junk
// score.
constexpr uint32_t kJunkLabel = 13268;
constexpr uint32_t kJunkHeadings[] = {13269, 13270};
constexpr uint32_t kDetailTitle = 13271;
constexpr uint32_t kThresholdLabel = 13276;
// The first heading is the summary's second one, as both stand over folder names.
constexpr uint32_t kContentHeadings[] = {13258, 13277};
// Added to the filters' result when the junk check overrode the folder they chose.
constexpr uint32_t kJunkFilterNote = 13345;

const char kTableStart[] = "<table vspace=\"4\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\">";
const char kDefaultFolderText[] = "the account specific default folder";

// A UI text as page text.
std::string Text(uint32_t id) { return EscapeHtml(Resources::GetString(id)); }

// Outside text cut to the limit, then escaped.
std::string Escaped(const std::string& text, size_t limit) { return EscapeHtml(CutToChars(text, limit)); }

std::string SectionHeading(const std::string& title, const std::string& verdict)
{
    // Both parts go in as they are, so callers pass page text, already escaped, or fixed text
    // without markup characters.
    return "<b>" + title + "</b>&nbsp;<b>&middot;</b>&nbsp;" + verdict;
}

struct Cell {
    std::string colour;
    std::string text;  // page text
};

std::string Row(std::initializer_list<Cell> cells)
{
    // Nothing is escaped here: a cell may hold markup such as a link or a line break.
    std::string row = "<tr>";
    for (const Cell& cell : cells)
        row += "<td bgcolor=\"" + cell.colour + "\">" + cell.text + "</td>";
    return row + "</tr>";
}

std::string HeaderRow(std::initializer_list<uint32_t> ids)
{
    // Unlike Row, this takes text ids and escapes the texts itself.
    const std::string colour = GetColorHtml(kHeaderCell);
    std::string row = "<tr>";
    for (uint32_t id : ids)
        row += "<td bgcolor=\"" + colour + "\">" + Text(id) + "</td>";
    return row + "</tr>";
}

// The summary's rows write their colour in lower case.
std::string RowColour(int slot)
{
    // A negative slot means the row has no mark and stays white. For the others the three colour
    // parts are written as two hex digits each: 255, 128, 0 gives "#ff8000".
    if (slot < 0)
        return "#ffffff";
    const wxColour& colour = GetColor(slot);
    return Format("#%02x%02x%02x", colour.Red(), colour.Green(), colour.Blue());
}

// The display names of a folder text (zone ids), or the text itself when the zone
// manager names none of them.
std::string FolderNamesOf(const std::string& text)
{
    const std::string names = ZoneIdsToNames(GetZoneMgr(), text);
    return names.empty() ? text : names;
}

std::string Score(double probability) { return Format("%0d", ProbabilityToScore(probability)); }

int RecordRule(xmlNodePtr record)
{
    // No record reads as RLR_None, so the summary says no folder could be determined.
    return record ? RouteLogRuleFromName(XmlGetAttrString(record, "rule")) : int(RLR_None);
}

// Empty for a null record; RecordFolderNames shows the default folder's text in that case.
std::string RecordFolder(xmlNodePtr record) { return record ? XmlGetAttrString(record, "folder") : std::string(); }

// Compares the stored references, ignoring case, and not the display names. Two records without a
// folder count as the same, and so would a null one, so callers check both for null first.
bool SameFolder(xmlNodePtr a, xmlNodePtr b) { return StrICmp(RecordFolder(a).c_str(), RecordFolder(b).c_str()) == 0; }

std::string DecisionTime(const SystemTime& time) { return EscapeHtml(FormatLocalDateTime(time)); }

// The folder names of a record's folder, the default folder's text for none.
std::string RecordFolderNames(xmlNodePtr record)
{
    const std::string folder = RecordFolder(record);
    return FolderNamesOf(folder.empty() ? std::string(kDefaultFolderText) : folder);
}

// The address as the message showed it, its encoded words decoded (an unknown
// address keeps only this), else the header field it was found in.
std::string FoundByText(const ContactRouteInfo& record)
{
    // Encoded words are decoded here and the result is not yet escaped; IdentityRow does that when
    // it places the text in a cell.
    return record.actualemail.empty() ? record.foundBy : DecodeHeaderWords(record.actualemail);
}

// A contact or routing address whose matched entry is a whole domain.
bool IsDomainOnlyRecord(const ContactRouteInfo& record)
{
    if (record.type != CONTACT_TYPE_CONTACT && record.type != CONTACT_TYPE_ROUTE)
        return false;
    // The leading at-sign is taken off before the test, so "@example.com" is checked as
    // "example.com".
    const std::string email = Trim(record.email);
    return IsDomainAddress(!email.empty() && email[0] == '@' ? email.substr(1) : email);
}

// One body row of the identity table.
std::string IdentityRow(const ContactRouteInfo& record)
{
    const std::string colour = GetColorHtml(kBodyCell);
    // The header field the address came from.
    const std::string source = Escaped(record.foundBy, 1000);
    const std::string type = EscapeHtml(GetContactTypeName(record.type));
    const std::string folders = Escaped(FolderNamesOf(record.folder), 1000);
    // An unknown address is shown as plain text in the third cell, where the other types get a
    // link to their contact.
    if (record.type == CONTACT_TYPE_UNKNOWN)
        return Row({{colour, source}, {colour, type}, {colour, Escaped(FoundByText(record), 1000)},
                    {colour, folders}});
    const std::string& address = record.GetAddress();
    std::string name = record.fn;
    // The link needs some text: the display name, else the address, else what the message showed.
    if (name.empty())
        name = address.empty() ? FoundByText(record) : address;
    std::string shown;
    // The address follows in angle brackets when the name is a real display name; without one the
    // link already shows the address and it would appear twice. Domain entries and outbound
    // mailing lists go without it.
    if (!IsDomainOnlyRecord(record) && record.type != CONTACT_TYPE_OUTBOUND_MAILING_LIST && !record.fn.empty())
        shown = "<" + CutToChars(address.empty() ? FoundByText(record) : address, 400) + ">";
    // Added after the address is settled, so the note appears even when no address is shown.
    if (record.disablerouting)
        shown += " (routing disabled)";
    // The parts are escaped here and not earlier, or the angle brackets of the address would be
    // escaped twice. The id is escaped too, as it stands inside a quoted attribute.
    const std::string contact = "<a href=\"contact:" + Escaped(record.id, 1000) + "\">" + Escaped(name, 1000) +
                                "</a>&nbsp;" + Escaped(shown, 1000);
    return Row({{colour, source}, {colour, type}, {colour, contact}, {colour, folders}});
}

} // namespace routeexplanation

using namespace routeexplanation;

std::string CutToChars(const std::string& text, size_t n, const platform::CodePage* codePage)
{
    // Without a code page given, the active one decides how bytes form characters.
    const platform::CodePage& page = codePage ? *codePage : platform::CodePage::Active();
    // 65001 is the Windows number of the UTF-8 code page.
    const bool utf8 = page.Number() == 65001;
    size_t at = 0;
    // Counts characters while the offset counts bytes, so a cut does not fall inside a character.
    // In UTF-8 an "a", a two-byte letter and a "b" cut to 2 end at offset 3, which keeps the "a"
    // and the whole letter.
    for (size_t count = 0; at < text.size() && count < n; ++count) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        size_t length = 1;
        if (utf8) {
            // A lead byte and its continuation bytes; a stray continuation byte
            // counts as a character of its own.
            while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80 &&
                   c >= 0xC0)
                ++length;
        } else if (!page.IsSingleByte() && page.IsLeadByte(c) && at + 1 < text.size()) {
            // Taken when a second byte is there; a lead byte at the very end counts as a character
            // of one byte, so the offset does not run past the text.
            length = 2;
        }
        at += length;
    }
    // A text with fewer characters than the limit comes back whole, and a limit of 0 gives an
    // empty text.
    return text.substr(0, at);
}

void ReadRouteRecord(xmlNodePtr record, ZoneRouteInfo& info, MatchedFilterList& matches)
{
    // Both outputs are reset before the null test, so objects used before do not keep data of
    // another record.
    info = ZoneRouteInfo();
    matches.clear();
    if (!record)
        return;
    if (xmlNodePtr rbi = XmlFindChild(record, "rbi")) {
        info.FromXml(rbi);
        // Sorted once here, because the content table lists the candidates in the order they are
        // stored.
        info.SortContents();
    }
    // A record without this child leaves the list empty, which the page words as no filter having
    // matched.
    if (xmlNodePtr filters = XmlFindChild(record, "filters"))
        matches.FromXml(filters);
}

std::string FilterResultText(const MatchedFilterList& matches)
{
    if (matches.empty())
        return "Message did not match any email filters";
    // The first match in the list stands for the decision; the filter section lists the rest. The
    // expression is cut to 900 characters so that, with at most 35 characters before it, the
    // sentence fits the summary's limit of 1000.
    const MatchedFilter& first = matches.front();
    return FormatStr("Folder determined by %d - %s", int(first.priority), CutToChars(first.expression, 900).c_str());
}

std::string RoutingResultText(int ruleMatch, const std::string& folderText)
{
    // Indexed by the rule number, so the order of the texts must follow the rule values: 3 gives
    // "recipient (To, CC) analysis".
    static const char* const kAnalyses[] = {"",
                                            "mailing list analysis",
                                            "sender folder analysis",
                                            "recipient (To, CC) analysis",
                                            "persona analysis",
                                            "content analysis",
                                            "junk analysis"};
    // The range test guards the array: a value outside 1 to 6 gives an empty text.
    const std::string analysis = ruleMatch >= 1 && ruleMatch <= 6 ? kAnalyses[ruleMatch] : "";
    FolderMgrX* folders = GetFolderMgr();
    // Stays 0 without a folder manager, and the junk test below is then skipped.
    const FolderId junk = folders ? folders->GetSpecialFolder(SFR_Junk) : 0;
    // Tested before the rule's own text: when the folder is the junk folder, the result is worded
    // as junk whichever rule is recorded. A rule other than RR_None and RR_Junk is then named as
    // the one overridden.
    if (folders && junk != 0 && folders->FindFolder(folderText) == junk) {
        if (ruleMatch != RR_None && ruleMatch != RR_Junk)
            return "Message was classified as junk overriding the folder determined by " + analysis;
        return "Message was classified as junk";
    }
    if (ruleMatch != RR_None)
        return "Folder determined by " + analysis;
    // From here on no rule matched, so the number of folders in the text decides the wording.
    ZoneSet zones;
    SplitZoneSet(folderText, zones);
    if (zones.size() >= 2)
        return "Multiple folders, unable to determine routing folder";
    if (zones.size() == 1)
        return "Determined by " + analysis;
    return "No folders found, unable to determine routing folder";
}

std::string JunkResultText(const ZoneRouteInfo& info)
{
    if (info.rulematch == RR_Junk)
        return "Message was classified as junk";
    // A negative probability marks an analysis that was not run; 0 counts as a result and reads as
    // legitimate.
    if (info.junkprob < 0)
        return "Junk analysis was not performed";
    return "Message was classified as legitimate";
}

std::string BuildRouteSummaryHtml(xmlNodePtr logged, xmlNodePtr current, bool describeCurrent,
                                  const ZoneRouteInfo& info, const MatchedFilterList& matches)
{
    // Picks the record the summary speaks of: the current one on request, else the logged one,
    // else the current one again. The info and matches passed in must have been read from that
    // same record.
    xmlNodePtr record = describeCurrent ? current : (logged ? logged : current);
    const int rule = RecordRule(record);
    const std::string verdict = rule != RLR_None ? "Folder determined by " + RouteLogRuleName(rule)
                                                 : std::string("Unable to determine a routing folder");
    xmlNodePtr filters = record ? XmlFindChild(record, "filters") : nullptr;
    // The folder the filters chose is kept on the filters element, apart from the folder of the
    // whole record. It is empty when there is no such element, and the filters' row then stays
    // unmarked.
    const std::string filterFolder = filters ? XmlGetAttrString(filters, "folder") : std::string();
    const std::string rbiFolders = JoinStrings(info.folder);

    std::string html = SectionHeading(Text(kSummaryTitle), EscapeHtml(verdict));
    html += kTableStart;
    html += HeaderRow({kSummaryHeadings[0], kSummaryHeadings[1], kSummaryHeadings[2]});

    // The filters' row shows whether routing by identity agreed with the filter that
    // decided, and marks a junk check that overrode it.
    int filterSlot = -1;
    // Escaped already at this point, because a line break tag may be added to it below.
    std::string filterResult = Escaped(FilterResultText(matches), 1000);
    if (!filterFolder.empty()) {
        if (rule == RLR_EmailFilters) {
            // When the filters decided, the colour tells how routing by identity compares:
            // kCaution for the same folder, kCertain when identity found no folder, kConflicts
            // when it found a different one.
            if (StrICmp(filterFolder.c_str(), rbiFolders.c_str()) == 0)
                filterSlot = kCaution;
            else
                filterSlot = rbiFolders.empty() ? kCertain : kConflicts;
        } else if (rule == RLR_JunkFilter) {
            // The filters did choose a folder, but the junk check had the last word, so the row is
            // marked and gets the extra note.
            filterSlot = kCaution;
            filterResult += "<br>" + Text(kJunkFilterNote);
        }
    }
    const std::string filterColour = RowColour(filterSlot);
    html += Row({{filterColour, Text(kFilterLabel)},
                 {filterColour, Escaped(FolderNamesOf(filterFolder), 1000)},
                 {filterColour, filterResult}});

    // Marked when routing by identity decided and came to exactly one folder; with none or several
    // the row stays white.
    const std::string identityColour = RowColour(rule == RLR_Rbi && info.folder.size() == 1 ? kCertain : -1);
    html += Row({{identityColour, Text(kIdentityLabel)},
                 {identityColour, Escaped(FolderNamesOf(rbiFolders), 1000)},
                 {identityColour, Escaped(RoutingResultText(info.rulematch, rbiFolders), 1000)}});

    const std::string junkColour = RowColour(rule == RLR_JunkFilter ? kCertain : -1);
    html += Row({{junkColour, Text(kJunkLabel)}, {junkColour, "&nbsp;"}, {junkColour, Escaped(JunkResultText(info), 1000)}});

    // The closing sentence also ends the table.
    if (logged) {
        // Starts from the time in info and is then read from the logged record itself, since info
        // describes the current record when describeCurrent is set.
        SystemTime loggedTime = info.datetime;
        XmlGetDateTime(logged, "datetime", loggedTime);
        const std::string loggedNames = Escaped(RecordFolderNames(logged), 1000);
        // A logged and a current record that disagree get a sentence linking to the other part of
        // the page. With the same folder in both, the table is just closed. The "#Log" and
        // "#Current" links need the anchors that BuildRouteExplanationHtml writes, and it adds
        // "Current" under this same condition.
        if (current && !SameFolder(logged, current)) {
            if (describeCurrent)
                html += "</table>This summary shows how the message would route based on the current settings. "
                        "<br>The message routed to <b>" +
                        loggedNames + "</b> on <a href=\"#Log\">" + DecisionTime(loggedTime) + "</a>.";
            else
                html += "</table>This summary shows how the message routed on " + DecisionTime(info.datetime) +
                        ". <br>The message would route to <b>" + Escaped(RecordFolderNames(current), 1000) +
                        "</b> <a href=\"#Current\">based on the current settings</a>.";
        } else if (current) {
            html += "</table>";
        } else {
            html += "</table>The message routed to <b>" + loggedNames + "</b> on <a href=\"#Log\">" +
                    DecisionTime(loggedTime) + "</a>.";
        }
    } else {
        html += "</table>The message would route to <b>" + Escaped(RecordFolderNames(current), 400) +
                "</b> based on the current settings</a>.";
    }
    html += "<p></p>";
    return html;
}

std::string BuildFilterSectionHtml(const MatchedFilterList& matches)
{
    std::string html = SectionHeading("Email Filters", Escaped(FilterResultText(matches), 400));
    // Without a match the heading's sentence says it all and no table follows.
    if (!matches.empty()) {
        const std::string colour = GetColorHtml(kBodyCell);
        html += kTableStart;
        // The cells below keep this order: priority, expression, folder path.
        html += HeaderRow({kFilterHeadings[0], kFilterHeadings[1], kFilterHeadings[2]});
        for (const MatchedFilter& match : matches)
            html += Row({{colour, Format("%u", unsigned(match.priority))},
                         {colour, Escaped(match.expression, 1000)},
                         {colour, Escaped(match.GetFolderPath(), 1000)}});
        html += "</table>";
    }
    return html + "<p></p>";
}

std::string BuildIdentitySectionHtml(const ZoneRouteInfo& info)
{
    // A missing folder is tested first, so content analysis is not credited when it led to no
    // folder. Content is named when it was the matching rule and there are candidates to show.
    const char* verdict = info.folder.empty() ? "Folder was not determined"
                          : info.rulematch == RR_Content && !info.contents.empty()
                              ? "Folder determined by content analysis"
                              : "Folder determined by identity analysis";
    std::string html = SectionHeading("Route by Identity", verdict);
    // Drawn even when the message gave no addresses; the table then has just its heading row.
    html += kTableStart;
    html += HeaderRow({kIdentityHeadings[0], kIdentityHeadings[1], kIdentityHeadings[2], kIdentityHeadings[3]});
    for (const ContactRouteInfo& record : info.emaddrs)
        html += IdentityRow(record);
    html += "</table>";
    // A second table, shown when content analysis was the matching rule. Candidates not marked for
    // consideration are left out, and the others appear with their score.
    if (info.rulematch == RR_Content && !info.contents.empty()) {
        const std::string colour = GetColorHtml(kBodyCell);
        html += kTableStart;
        html += HeaderRow({kContentHeadings[0], kContentHeadings[1]});
        for (const ContentCandidate& candidate : info.contents)
            if (candidate.consider)
                html += Row({{colour, Escaped(FolderNamesOf(candidate.folder), 1000)}, {colour, Score(candidate.prob)}});
        html += "</table>";
    }
    return html + "<p></p>";
}

std::string BuildJunkSectionHtml(const ZoneRouteInfo& info)
{
    const std::string colour = GetColorHtml(kBodyCell);
    std::string html = SectionHeading(Text(kJunkLabel), Escaped(JunkResultText(info), 400));
    html += kTableStart;
    html += HeaderRow({kJunkHeadings[0], kJunkHeadings[1]});
    html += Row({{colour, Text(kJunkLabel)}, {colour, Score(info.junkprob)}});
    // The threshold stands under the message's own score, converted in the same way, so the two
    // can be compared directly.
    html += Row({{colour, Text(kThresholdLabel)}, {colour, Score(info.junkminprob)}});
    return html + "</table><p></p>";
}

std::string BuildDetailSectionHtml(const ZoneRouteInfo& info)
{
    // The lines quote header fields as the message had them: their encoded words are
    // shown decoded, line by line.
    std::string detail;
    for (size_t start = 0; start < info.detail.size();) {
        // find gives npos on a last line without a line break, and min turns that into the end of
        // the text. For "ab\ncd" the lines are 0 to 2 and 3 to 5, and a line break is put back
        // after the first alone.
        const size_t end = std::min(info.detail.find('\n', start), info.detail.size());
        detail += DecodeHeaderWords(info.detail.substr(start, end - start));
        if (end < info.detail.size())
            detail += '\n';
        // Steps over the line break; after the last line this lies past the end and stops the
        // loop.
        start = end + 1;
    }
    // Escaped after decoding, since a decoded word may itself contain markup characters. The pre
    // element keeps the line breaks.
    return "<b>" + Text(kDetailTitle) + "</b><pre>" + EscapeHtml(detail) + "</pre><p></p>";
}

std::string BuildRouteExplanationHtml(xmlNodePtr logged, xmlNodePtr current)
{
    // Builds one full run of sections from one record. The info and matches are local, so the two
    // parts of the page share nothing but the raw records.
    auto sections = [&](bool describeCurrent, xmlNodePtr record) {
        ZoneRouteInfo info;
        MatchedFilterList matches;
        ReadRouteRecord(record, info, matches);
        return BuildRouteSummaryHtml(logged, current, describeCurrent, info, matches) +
               BuildFilterSectionHtml(matches) + BuildIdentitySectionHtml(info) + BuildJunkSectionHtml(info) +
               BuildDetailSectionHtml(info);
    };
    std::string html = "<html><body bgcolor=\"white\"><font face=\"Tahoma\" size=\"3\"><a name=\"Log\"></a><br>";
    // The first part describes the logged record, or the current one when nothing was logged.
    html += sections(false, logged ? logged : current);
    // The second part is added when both records exist and name different folders. If a different
    // rule leads to the same folder now, the page still shows the logged decision alone.
    if (logged && current && !SameFolder(logged, current))
        html += "<a name=\"Current\"></a>&nbsp;<hr>" + sections(true, current);
    return html + "</font></body></html>";
}
