/*
 * Builds the routing log's records and keeps their index entries in step with them. A received or
 * sent message becomes a "routeinfo" element through WriteRouteLogRecord, and XmlLogMgr::AddRecord
 * stores it and asks MakeIndexNode for the short entry. For a binary index, WriteIndexFields,
 * ReadIndexFields and SkipIndexFields share one unmarked field layout, so a change to one must be
 * made in all three. At static initialisation the file registers itself as the program's sent-mail
 * logger and as the router's log sink.
 */
#include "routing/log/RouterLogMgr.h"

#include "addressbook/store/ZabDateTime.h"
#include "base/Format.h"
#include "base/Uuid.h"
#include "compose/send/MsgView.h"
#include "content/MsgFields.h"
#include "routing/FilterScore.h"
#include "routing/MatchedFilter.h"
#include "routing/ZoneRouteInfo.h"
#include "settings/Params.h"
#include "settings/RoutingServices.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"

#include <libxml/tree.h>

#include <charconv>
#include <cstring>

namespace routerlogmgr {

// The position of a name is its rule number, and the binary index stores that number: reordering
// the names would change the meaning of entries already written.
const char* const kRuleNames[] = {"None", "Email Filters", "RBI", "Junk Filter", "Outgoing"};

// Returns 0 when nothing matches, so the first name of a table must be its "none" value.
template <size_t N>
int ValueOfName(const char* const (&names)[N], const std::string& name)
{
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(names[i], name.c_str()) == 0)
            return int(i);
    return 0;
}

// The router writes its probabilities as plain decimal numbers; they are read the
// same way whatever the process locale. An absent or unreadable number is -1, the
// value of "no probability".
double ReadProbability(xmlNodePtr node, const char* name)
{
    std::string text;
    if (!XmlGetAttrStringOpt(node, name, text))
        return -1;
    // from_chars does not skip leading blanks itself. It stops at the first character that is not
    // part of the number, so "0.95 x" still reads as 0.95.
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    double value = -1;
    if (std::from_chars(begin, text.c_str() + text.size(), value).ec != std::errc())
        return -1;
    return value;
}

// Writes eight 16-bit values, low byte first, 16 bytes in all: the year 2000 (0x07D0) becomes D0
// 07. A null time gives 16 zero bytes, which SkipIndexFields accepts as "no time".
void PutTime(std::string& out, const SystemTime* time)
{
    int fields[8] = {};
    if (time) {
        const int values[8] = {time->year,   time->month,  time->dayOfWeek, time->day,
                               time->hour,   time->minute, time->second,    time->milliseconds};
        std::memcpy(fields, values, sizeof fields);
    }
    for (int value : fields) {
        out += char(value & 0xFF);
        out += char(value >> 8 & 0xFF);
    }
}

uint32_t AttrU32(xmlNodePtr node, const char* name)
{
    int value = 0;
    XmlGetAttrInt(node, name, value);
    return uint32_t(value);
}

// The text attributes of an entry, in their binary order.
const char* const kHeaderAttrs[] = {"hdrdate", "hdrsubject", "hdrfrom", "hdrto"};

} // namespace routerlogmgr

using namespace routerlogmgr;

std::string RouteLogRuleName(int rule)
{
    // The range check keeps a number read from a file from indexing past the table.
    return rule >= 0 && rule <= RLR_Outgoing ? kRuleNames[rule] : kRuleNames[RLR_None];
}

int RouteLogRuleFromName(const std::string& name)
{
    // This longer name is not in the table, where the lookup would turn it into "None".
    if (strcasecmp(name.c_str(), "Route by Identity (RBI)") == 0)
        return RLR_Rbi;
    return ValueOfName(kRuleNames, name);
}

RouterLogMgr::RouterLogMgr(int indexKind) : XmlLogMgr("RouterLog", "routeinfo", indexKind, "routerlog") {}

// The base entry brings logid and logtag; the rest is copied from the record, so a list can be
// shown without opening the day file. The caller owns the entry until it joins the index document.
xmlNodePtr RouterLogMgr::MakeIndexNode(xmlNodePtr record, const std::string& logTag)
{
    xmlNodePtr entry = XmlLogMgr::MakeIndexNode(record, logTag);
    for (const char* name : kHeaderAttrs)
        XmlSetAttrString(entry, name, XmlGetAttrString(record, name));
    for (const char* name : {"datetime", "rule", "folder"})
        XmlSetAttrString(entry, name, XmlGetAttrString(record, name));

    // A sent message's record has no "rbi" child. Its entry ends here without scores, and the
    // binary index then holds 0 for them.
    xmlNodePtr info = XmlFindChild(record, "rbi");
    if (!info)
        return entry;
    std::string match;
    if (XmlGetAttrStringOpt(info, "rulematch", match))
        XmlSetAttrString(entry, "rulematch", match);
    const double probability = ReadProbability(info, "junkprob");
    const double threshold = ReadProbability(info, "junkminprob");
    XmlSetAttrInt(entry, "junkscore", ProbabilityToScore(probability));
    XmlSetAttrInt(entry, "junkminscore", ProbabilityToScore(threshold));
    // A false positive avoided: the junk filter alone would have called the message
    // junk, but another rule filed it. Without a probability (-1) there was no
    // junk verdict to avoid.
    const bool avoided = probability >= 0 && threshold <= probability &&
                         RouteLogRuleFromName(XmlGetAttrString(record, "rule")) != RLR_JunkFilter;
    // For example, probability 0.97 against threshold 0.9 sets the flag when the rule is "RBI",
    // but not when it is "Junk Filter".
    XmlSetAttrBool(entry, "fpa", avoided);
    return entry;
}

void RouterLogMgr::WriteIndexFields(xmlNodePtr entry, const std::string& logTag, std::string& out)
{
    if (GetIdxKind() != IdxBinary)
        return;
    // The base fields must come first: LoadBinaryIdx and PruneIdx read logid and logtag straight
    // from the start of each entry.
    XmlLogMgr::WriteIndexFields(entry, logTag, out);
    for (const char* name : kHeaderAttrs)
        PutString(out, XmlGetAttrString(entry, name));
    // An entry copies a missing time as empty text, which the date reader would
    // take as "now": both are written as no time at all.
    SystemTime time;
    const bool hasTime = !XmlGetAttrString(entry, "datetime").empty() && XmlGetDateTime(entry, "datetime", time);
    PutTime(out, hasTime ? &time : nullptr);
    // Rules are stored as numbers and turned back into names on reading; a name the table does not
    // know is stored as 0.
    PutU32(out, uint32_t(RouteLogRuleFromName(XmlGetAttrString(entry, "rule"))));
    PutString(out, XmlGetAttrString(entry, "folder"));
    PutU32(out, uint32_t(RouteRuleFromName(XmlGetAttrString(entry, "rulematch"))));
    PutU32(out, AttrU32(entry, "junkscore"));
    PutU32(out, AttrU32(entry, "junkminscore"));
    bool avoided = false;
    XmlGetAttrBool(entry, "fpa", avoided);
    out += char(avoided ? 1 : 0);
}

// Expects the reader at the start of an entry, where ReadIdxEntry seeks to. A SerializerError from
// the reader is caught there, and the half-filled entry is freed.
void RouterLogMgr::ReadIndexFields(xmlNodePtr entry, ByteStringReader& reader)
{
    if (GetIdxKind() != IdxBinary)
        return;
    XmlLogMgr::ReadIndexFields(entry, reader);
    for (const char* name : kHeaderAttrs)
        XmlSetAttrString(entry, name, reader.ReadString());
    const ByteStringReader::DateTime t = reader.ReadDateTime();
    SystemTime time;
    time.year = t.year;
    time.month = t.month;
    time.dayOfWeek = t.dayOfWeek;
    time.day = t.day;
    time.hour = t.hour;
    time.minute = t.minute;
    time.second = t.second;
    time.milliseconds = t.milliseconds;
    XmlSetDateTime(entry, "datetime", time);
    // The mask keeps the number from turning negative as an int: 4 gives "Outgoing", while
    // 0xFFFFFFFF becomes 0x7FFFFFFF and so "None".
    XmlSetAttrString(entry, "rule", RouteLogRuleName(int(uint32_t(reader.ReadInt32()) & 0x7FFFFFFF)));
    XmlSetAttrString(entry, "folder", reader.ReadString());
    XmlSetAttrString(entry, "rulematch", RouteRuleName(int(uint32_t(reader.ReadInt32()) & 0x7FFFFFFF)));
    XmlSetAttrInt(entry, "junkscore", reader.ReadInt32());
    XmlSetAttrInt(entry, "junkminscore", reader.ReadInt32());
    XmlSetAttrBool(entry, "fpa", reader.ReadByte() != 0);
}

// LoadBinaryIdx has already read logid and logtag, so the base is not called here. Every remaining
// field must be consumed, even those not checked, because the position reached is taken as the
// next entry's offset.
void RouterLogMgr::SkipIndexFields(ByteStringReader& reader)
{
    // One string for each name in kHeaderAttrs.
    for (int i = 0; i < 4; ++i)
        reader.ReadString();
    // Only values an entry is written with: anything else is damage, which makes the
    // index again rather than show a row that reads wrong.
    const ByteStringReader::DateTime t = reader.ReadDateTime();
    const bool noTime = t.year == 0 && t.month == 0 && t.dayOfWeek == 0 && t.day == 0 && t.hour == 0 &&
                        t.minute == 0 && t.second == 0 && t.milliseconds == 0;
    // Month and day start at 1, so a partly zeroed time fails both tests. The year is not checked.
    const bool time = t.month >= 1 && t.month <= 12 && t.dayOfWeek <= 6 && t.day >= 1 && t.day <= 31 &&
                      t.hour <= 23 && t.minute <= 59 && t.second <= 60 && t.milliseconds <= 999;
    // Unsigned, so that a negative number counts as a huge one and fails the upper limit below.
    const uint32_t rule = uint32_t(reader.ReadInt32());
    reader.ReadString();
    const uint32_t match = uint32_t(reader.ReadInt32());
    reader.ReadInt32();
    reader.ReadInt32();
    const uint8_t avoided = reader.ReadByte();
    // The throw makes LoadBinaryIdx delete an index that was there before the call and build it
    // again from the day files.
    if ((!noTime && !time) || rule > RLR_Outgoing || match > RR_Junk || avoided > 1)
        throw SerializerError("RouterLog.idx holds a damaged entry");
}

void WriteRouteLogRecord(xmlNodePtr element, int rule, const SystemTime& decisionTime, const std::string& folderText,
                         const MsgFields& fields)
{
    const std::string messageId = fields.GetByName("Message-ID");
    // FindRecord looks records up by logid, so a message without a Message-ID gets a made-up one,
    // while messageid stays empty.
    XmlSetAttrString(element, "logid",
                     messageId.empty() ? Format("%.100s-RouterLog", NewUuidString().c_str()) : messageId);
    XmlSetAttrString(element, "messageid", messageId);
    XmlSetAttrString(element, "hdrdate", fields.GetByName("Date"));
    XmlSetAttrString(element, "hdrsubject", fields.GetByName("Subject"));
    XmlSetAttrString(element, "hdrfrom", fields.GetByName("From"));
    XmlSetAttrString(element, "hdrto", fields.GetByName("To"));
    XmlSetDateTime(element, "datetime", decisionTime);
    XmlSetAttrString(element, "rule", RouteLogRuleName(rule));
    // The text passed in is ignored for this rule; without a folder manager the id written is 0.
    if (rule == RLR_JunkFilter) {
        FolderMgrX* folders = GetFolderMgr();
        XmlSetAttrString(element, "folder", FormatHex8(folders ? folders->GetSpecialFolder(3) : 0));
    } else if (rule == RLR_EmailFilters || rule == RLR_Rbi || rule == RLR_Outgoing) {
        XmlSetAttrString(element, "folder", folderText);
    }
}

xmlNodePtr BuildRouteLogRecord(int rule, const ZoneRouteInfo& info, const MatchedFilterList& filterMatches,
                               const MsgFields& fields)
{
    InitXmlLibrary();
    xmlNodePtr record = xmlNewNode(nullptr, BAD_CAST "routeinfo");
    xmlNodePtr filters = filterMatches.ToXml("filters");
    std::string filterFolder;
    if (!filterMatches.empty()) {
        // The first match's folder as routing names folders: by its zone id.
        FolderMgrX* folders = GetFolderMgr();
        const std::string path = folders ? folders->GetFolderPath(filterMatches.front().folder) : std::string();
        filterFolder = ZoneNamesToIds(GetZoneMgr(), path);
        XmlSetAttrString(filters, "folder", filterFolder);
    }
    // The record takes over both children, so freeing it frees them too.
    xmlAddChild(record, filters);
    xmlAddChild(record, info.ToXml());

    // Stays empty when the router found no folder or several, since the attribute can name only
    // one.
    std::string folderText;
    if (rule == RLR_EmailFilters)
        folderText = filterFolder;
    else if (rule == RLR_Rbi && info.folder.size() == 1)
        folderText = JoinZoneSet(info.folder);
    WriteRouteLogRecord(record, rule, info.datetime, folderText, fields);
    return record;
}


void LogSentMessage(RouterLogMgr& log, FolderId folder, const MsgFields& fields)
{
    if (!GetParamBool(PRM_EMailFilters_LogEnable))
        return;
    InitXmlLibrary();
    xmlNodePtr record = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(log.GetRecordElementName().c_str()));
    WriteRouteLogRecord(record, RLR_Outgoing, LocalSystemTimeNow(), folder ? FormatHex8(folder) : std::string(),
                        fields);
    // AddRecord takes the record over, also when the day cannot be opened, so it must not be freed
    // here.
    log.AddRecord(record);
}

namespace routerlogmgr {
void LogSentMail(FolderId folder, const std::string&, const MsgFields& fields)
{
    LogSentMessage(*GetRouterLogMgr(), folder, fields);
}
// The variable exists only so that its initialiser makes the call; the comma expression discards
// the call's result and yields true.
const bool g_sentMailLogger = (SetSentMailLogger(&LogSentMail), true);

// The router's way into the program's routing log.
class ProgramRouteLogSink : public RouteLogSink {
public:
    xmlNodePtr BuildRouteLogRecord(int rule, const ZoneRouteInfo& info,
                                   const std::vector<MailFilterMatch>& filterMatches,
                                   const MsgFields* messageFields) override
    {
        // Without message fields an empty set stands in, and the record gets a generated logid.
        const MsgFields none;
        return ::BuildRouteLogRecord(rule, info, MatchedFilterList(filterMatches),
                                     messageFields ? *messageFields : none);
    }
    void AddRecord(xmlNodePtr record, std::string& day, uint32_t& position) override
    {
        // AddRecord leaves the position untouched when it cannot open the day, and returns an
        // empty day then.
        position = 0;
        // A clone is handed over, so the caller keeps its own record. The position is the day
        // file's size before the add, the same number that ends the logtag: 5120 gives a tag
        // ending in ".5120".
        day = GetRouterLogMgr()->AddRecord(XmlCloneNode(record), &position);
    }
};

// Registered by address, so it has to live as long as the program.
ProgramRouteLogSink g_routeLogSink;
const bool g_routeLogSinkSet = (SetRouteLogSink(&g_routeLogSink), true);

} // namespace routerlogmgr
