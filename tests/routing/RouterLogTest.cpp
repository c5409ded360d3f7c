// The routing log on disk: day files and their tags, the binary and XML index (golden
// bytes, loading, rebuilding), finding a record again, pruning old days, the entry
// of a record, and the record a sent message leaves.
#include "routing/log/RouterLogMgr.h"

#include "base/UiStrings.h"
#include "compose/send/MsgView.h"
#include "content/MsgFields.h"
#include "routing/MatchedFilter.h"
#include "routing/ZoneRouteInfo.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/XPathObj.h"
#include "settings/XmlError.h"
#include "settings/XmlNodeObj.h"
#include "store/FolderMgr.h"
#include "tests/browser/DeskFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <random>
#include <set>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace routelogtest {

using testsupport::FileExists;
using testsupport::ReadFileText;
using testsupport::WriteFileText;

SystemTime At(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0)
{
    SystemTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = ms;
    return t;
}

bool XmllintAccepts(const std::string& path)
{
    return testsupport::RunProgram({"xmllint", "--noout", path}).status == 0;
}

std::string U32(uint32_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
std::string Str(const std::string& text)
{
    return U32(uint32_t(text.size())) + text;
}

// The router's findings as a record carries them.
struct Findings {
    const char* junkprob;
    const char* junkminprob;
    const char* rulematch;
};

class RouteLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        // Scores on a scale of 10^-10 … 1: probability 1 is 100, 0.001 is 70.
        SetParamInt(PRM_Filter_LogScaleMin, -10);
        SetParamInt(PRM_Filter_LogScaleMax, 0);
        dir = testsupport::MakeTempDir("routelog");
        now = At(2009, 5, 12, 10);
    }
    void TearDown() override { ResetParams(); }

    std::unique_ptr<RouterLogMgr> MakeLog(int kind, bool fast = true)
    {
        SetParamBool(PRM_EMailFilters_LogFast, fast);
        auto log = std::make_unique<RouterLogMgr>(kind);
        log->SetLogDir(dir);
        log->SetClock([this] { return now; });
        return log;
    }
    // A record as the router or the out-box makes it.
    static xmlNodePtr Record(const std::string& id, const std::string& subject, int rule,
                             const Findings* findings = nullptr, const std::string& folder = "0000002A")
    {
        MsgFields fields;
        if (!id.empty())
            fields.Add("Message-ID", id);
        fields.Add("Subject", subject);
        fields.Add("From", "ann@example.org");
        fields.Add("To", "bob@example.org");
        fields.Add("Date", "Tue, 12 May 2009 09:00:00 +0000");
        InitXmlLibrary();
        xmlNodePtr record = xmlNewNode(nullptr, BAD_CAST "routeinfo");
        if (findings) {
            xmlAddChild(record, MatchedFilterList().ToXml());
            xmlNodePtr rbi = xmlNewChild(record, nullptr, BAD_CAST "rbi", nullptr);
            XmlSetAttrString(rbi, "junkprob", findings->junkprob);
            XmlSetAttrString(rbi, "junkminprob", findings->junkminprob);
            XmlSetAttrString(rbi, "rulematch", findings->rulematch);
        }
        WriteRouteLogRecord(record, rule, At(2009, 5, 12, 10, 11, 12, 345), folder, fields);
        return record;
    }
    std::string Add(RouterLogMgr& log, const std::string& id, const std::string& subject, int rule = RLR_Rbi,
                    const Findings* findings = nullptr)
    {
        uint32_t size = 0;
        std::string day = log.AddRecord(Record(id, subject, rule, findings), &size);
        return day + "." + std::to_string(size);
    }
    std::string DayPath(const std::string& day) { return dir + "/RouterLog-" + day + ".xml"; }
    // Every entry's log tag, in index order.
    static std::vector<std::string> Tags(RouterLogMgr& log)
    {
        std::vector<std::string> tags;
        log.LoadIdx(false);
        if (log.GetIdxKind() == XmlLogMgr::IdxXml) {
            for (xmlNodePtr e = xmlFirstElementChild(log.GetIdxDoc()->GetNode()); e; e = xmlNextElementSibling(e))
                tags.push_back(XmlGetAttrString(e, "logtag"));
            return tags;
        }
        for (size_t i = 0; i < log.GetEntryCount(); ++i) {
            xmlNodePtr entry = log.ReadIdxEntry(i);
            tags.push_back(XmlGetAttrString(entry, "logtag"));
            xmlFreeNode(entry);
        }
        return tags;
    }
    // Every entry's record id, sorted.
    static std::vector<std::string> Ids(RouterLogMgr& log)
    {
        std::vector<std::string> ids;
        log.LoadIdx(false);
        if (log.GetIdxKind() == XmlLogMgr::IdxXml) {
            for (xmlNodePtr e = xmlFirstElementChild(log.GetIdxDoc()->GetNode()); e; e = xmlNextElementSibling(e))
                ids.push_back(XmlGetAttrString(e, "logid"));
        } else {
            for (size_t i = 0; i < log.GetEntryCount(); ++i) {
                xmlNodePtr entry = log.ReadIdxEntry(i);
                ids.push_back(XmlGetAttrString(entry, "logid"));
                xmlFreeNode(entry);
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::string IdxFile(int kind) const
    {
        return dir + (kind == XmlLogMgr::IdxBinary ? "/RouterLog.idx" : "/RouterLogIdx.xml");
    }
    static bool AllRebuilt(const std::vector<std::string>& tags)
    {
        for (const std::string& tag : tags)
            if (tag.size() < 2 || tag.compare(tag.size() - 2, 2, ".0") != 0)
                return false;
        return !tags.empty();
    }
    static std::string Attr(xmlNodePtr node, const char* name) { return XmlGetAttrString(node, name); }

    std::string dir;
    SystemTime now;
};

// ---- day files and tags ----------------------------------------------------------

TEST_F(RouteLogTest, TheFirstRecordOfADayCreatesItsFileAndTagsItWithTheEmptyFilesSize)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    // What the file holds before the first record: the root alone.
    const std::string emptyDay = dir + "/empty.xml";
    XmlDocNodeObj("routerlog").SaveAs(emptyDay);
    const std::string emptySize = std::to_string(std::filesystem::file_size(emptyDay));

    EXPECT_EQ(Add(*log, "<m1@x>", "one"), "2009-05-12." + emptySize);
    const std::string path = DayPath("2009-05-12");
    ASSERT_TRUE(FileExists(path));
    const std::string afterFirst = std::to_string(std::filesystem::file_size(path));
    // The next record's tag is the size of the file that holds the first.
    EXPECT_EQ(Add(*log, "<m2@x>", "two"), "2009-05-12." + afterFirst);

    XmlDocNodeObj day;
    ASSERT_TRUE(day.Load(path));
    EXPECT_STREQ(reinterpret_cast<const char*>(day.GetNode()->name), "routerlog");
    EXPECT_EQ(xmlChildElementCount(day.GetNode()), 2u);
    EXPECT_EQ(Attr(xmlLastElementChild(day.GetNode()), "logid"), "<m2@x>");
    EXPECT_EQ(Tags(*log), (std::vector<std::string>{"2009-05-12." + emptySize, "2009-05-12." + afterFirst}));
}

TEST_F(RouteLogTest, ARecordAfterMidnightOpensTheNextDayAndLeavesTheOldFileAlone)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    now = At(2009, 5, 12, 23, 59, 59, 900);
    Add(*log, "<late@x>", "late");
    const std::string before = ReadFileText(DayPath("2009-05-12"));
    now = At(2009, 5, 13, 0, 0, 0, 100);
    const std::string tag = Add(*log, "<early@x>", "early");
    EXPECT_EQ(tag.substr(0, 11), "2009-05-13.");
    EXPECT_EQ(ReadFileText(DayPath("2009-05-12")), before);
    xmlNodePtr found = log->FindRecord("<early@x>", tag, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Attr(found, "hdrsubject"), "early");
    xmlFreeNode(found);
    EXPECT_EQ(log->FindRecord("<early@x>", "2009-05-12.0", false), nullptr);
}

// Control characters and 8-bit text from mail headers never make a file unreadable.
TEST_F(RouteLogTest, DayFilesAndTheXmlIndexStayWellFormedWithControlAndEightBitText)
{
    // Its texts are Windows-1252 program text (an earlier build's, as old files hold).
    testsupport::ScopedAnsiCodePage windows(1252);
    const char* const subjects[] = {"colour \x1b[31mred\x1b[0m", "Gr\xFC\xDF" "e \x80 \x01\x02", "<&>\"' ]]>", "tab\tend"};
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "whole");
        dir = testsupport::MakeTempDir("routelogtext");
        auto log = MakeLog(XmlLogMgr::IdxXml, fast);
        for (const char* subject : subjects) {
            Add(*log, std::string("<") + subject + "@x>", subject);
            EXPECT_TRUE(XmllintAccepts(DayPath("2009-05-12"))) << subject;
            EXPECT_TRUE(XmllintAccepts(dir + "/RouterLogIdx.xml")) << subject;
        }
        // Read back from the file by a log that has no document in memory.
        auto fresh = MakeLog(XmlLogMgr::IdxXml, fast);
        xmlNodePtr found = fresh->FindRecord("<Gr\xFC\xDF" "e \x80 ??@x>", "2009-05-12.0", false);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(Attr(found, "hdrsubject"), "Gr\xFC\xDF" "e \x80 ??");
        xmlFreeNode(found);
        EXPECT_EQ(Tags(*fresh).size(), std::size(subjects));
    }
}

// ---- index entries -----------------------------------------------------------------

TEST_F(RouteLogTest, BinaryEntriesHaveTheirGoldenBytesAndReadBackAsTheXmlEntries)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    const Findings findings{"1", "0.001", "Sender"};
    const std::string time = std::string("\xD9\x07\x05\x00\x02\x00\x0C\x00\x0A\x00\x0B\x00\x0C\x00\x59\x01", 16);

    struct Case {
        const char* what;
        xmlNodePtr record;
        std::string bytes;
    } cases[] = {
        {"router record", Record("<m1@x>", "S", RLR_Rbi, &findings),
         Str("<m1@x>") + Str("2009-05-12.52") + Str("Tue, 12 May 2009 09:00:00 +0000") + Str("S") +
             Str("ann@example.org") + Str("bob@example.org") + time + U32(2) + Str("0000002A") + U32(2) + U32(100) +
             U32(70) + std::string(1, '\x01')},
        {"outgoing record", Record("<m2@x>", "", RLR_Outgoing, nullptr, ""),
         Str("<m2@x>") + Str("2009-05-12.52") + Str("Tue, 12 May 2009 09:00:00 +0000") + Str("") +
             Str("ann@example.org") + Str("bob@example.org") + time + U32(4) + Str("") + U32(0) + U32(0) + U32(0) +
             std::string(1, '\0')},
        {"record without fields", xmlNewNode(nullptr, BAD_CAST "routeinfo"),
         Str("") + Str("2009-05-12.52") + Str("") + Str("") + Str("") + Str("") + std::string(16, '\0') + U32(0) +
             Str("") + U32(0) + U32(0) + U32(0) + std::string(1, '\0')},
    };
    for (Case& c : cases) {
        xmlNodePtr entry = log->MakeIndexNode(c.record, "2009-05-12.52");
        std::string bytes;
        log->WriteIndexFields(entry, "2009-05-12.52", bytes);
        EXPECT_EQ(bytes, c.bytes) << c.what;

        // Read back: the same attributes the XML entry has (a missing one as its zero).
        ByteString data;
        data.Append(bytes.data(), bytes.size());
        ByteStringReader reader(data);
        xmlNodePtr read = xmlNewNode(nullptr, BAD_CAST "logx");
        log->ReadIndexFields(read, reader);
        EXPECT_TRUE(reader.AtEnd()) << c.what;
        for (const char* name : {"logid", "logtag", "hdrdate", "hdrsubject", "hdrfrom", "hdrto", "folder"})
            EXPECT_EQ(Attr(read, name), Attr(entry, name)) << c.what << " " << name;
        // A rule is stored by its value: an empty one reads back as "None".
        EXPECT_EQ(Attr(read, "rule"), Attr(entry, "rule").empty() ? "None" : Attr(entry, "rule")) << c.what;
        if (XmlHasAttrNamed(c.record, "datetime")) {
            EXPECT_EQ(Attr(read, "datetime"), Attr(entry, "datetime")) << c.what;
        }
        if (c.record->children) {
            for (const char* name : {"rulematch", "junkscore", "junkminscore", "fpa"})
                EXPECT_EQ(Attr(read, name), Attr(entry, name)) << c.what << " " << name;
        } else {
            // Findings the record did not have read back as their zeros.
            EXPECT_EQ(Attr(read, "rulematch"), "None") << c.what;
            EXPECT_EQ(Attr(read, "junkscore"), "0") << c.what;
            EXPECT_EQ(Attr(read, "fpa"), "false") << c.what;
        }
        xmlFreeNode(read);
        xmlFreeNode(entry);
        xmlFreeNode(c.record);
    }
}

TEST_F(RouteLogTest, XmlEntriesCarryTheFindingsOnlyOfARouterRecord)
{
    auto log = MakeLog(XmlLogMgr::IdxXml);
    const Findings findings{"1", "0.001", "Mailing list"};
    Add(*log, "<r@x>", "router", RLR_Rbi, &findings);
    Add(*log, "<o@x>", "sent", RLR_Outgoing);
    XmlDocNodeObj* index = log->GetIdxDoc();
    EXPECT_EQ(XmlGetAttrString(index->GetNode(), "version"), "3");
    xmlNodePtr router = xmlFirstElementChild(index->GetNode());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(Attr(router, "rulematch"), "Mailing list");
    EXPECT_EQ(Attr(router, "junkscore"), "100");
    EXPECT_EQ(Attr(router, "junkminscore"), "70");
    EXPECT_EQ(Attr(router, "fpa"), "true");
    EXPECT_EQ(Attr(router, "datetime"), "2009-05-12T10:11:12.345");
    xmlNodePtr sent = xmlNextElementSibling(router);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(Attr(sent, "rule"), "Outgoing");
    for (const char* name : {"rulematch", "junkscore", "junkminscore", "fpa"})
        EXPECT_FALSE(XmlHasAttrNamed(sent, name)) << name;

    // The index file holds the same entries.
    XmlDocNodeObj file;
    ASSERT_TRUE(file.Load(dir + "/RouterLogIdx.xml"));
    EXPECT_EQ(xmlChildElementCount(file.GetNode()), 2u);
    EXPECT_TRUE(XmllintAccepts(dir + "/RouterLogIdx.xml"));
}

// A false positive avoided: the junk filter's verdict was junk, but another rule
// filed the message.
TEST_F(RouteLogTest, FalsePositiveAvoidedNeedsAJunkVerdictOverruledByAnotherRule)
{
    auto log = MakeLog(XmlLogMgr::IdxXml);
    struct Case {
        int rule;
        Findings findings;
        const char* fpa;
    } cases[] = {
        {RLR_Rbi, {"0.9", "0.9", "Sender"}, "true"},
        {RLR_EmailFilters, {"0.95", "0.9", "None"}, "true"},
        {RLR_JunkFilter, {"0.95", "0.9", "Junk"}, "false"},
        {RLR_Rbi, {"0.5", "0.9", "Sender"}, "false"},
        {RLR_Rbi, {"-1", "-1", "None"}, "false"},
        {RLR_None, {"", "", ""}, "false"},
    };
    for (const Case& c : cases) {
        xmlNodePtr record = Record("<f@x>", "s", c.rule, &c.findings);
        xmlNodePtr entry = log->MakeIndexNode(record, "2009-05-12.0");
        EXPECT_EQ(Attr(entry, "fpa"), c.fpa) << c.rule << " " << c.findings.junkprob << " " << c.findings.junkminprob;
        xmlFreeNode(entry);
        xmlFreeNode(record);
    }
}

TEST(RouteLogRule, NamesReadWithoutRegardToCase)
{
    struct Case {
        const char* text;
        int rule;
    } cases[] = {{"None", 0},        {"Email Filters", 1}, {"email filters", 1}, {"RBI", 2},
                 {"rbi", 2},         {"Route by Identity (RBI)", 2},         {"ROUTE BY IDENTITY (RBI)", 2},
                 {"Junk Filter", 3}, {"Outgoing", 4},      {"outgoing", 4},      {"", 0},
                 {"Junk", 0},        {"RBI ", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RouteLogRuleFromName(c.text), c.rule) << "[" << c.text << "]";
    for (int rule = 0; rule <= 4; ++rule)
        EXPECT_EQ(RouteLogRuleFromName(RouteLogRuleName(rule)), rule);
    EXPECT_EQ(RouteLogRuleName(5), "None");
    EXPECT_EQ(RouteLogRuleName(-1), "None");
}

// ---- loading the index -------------------------------------------------------------

TEST_F(RouteLogTest, TheBinaryIndexIsRebuiltOnceWhenMissingIncompleteOrCut)
{
    std::string idx;
    struct Case {
        const char* what;
        std::function<void()> damage;
        bool rebuilt;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(idx); }, true},
        {"a day file it lacks",
         [&] {
             std::filesystem::copy_file(DayPath("2009-05-12"), DayPath("2009-05-10"));
         },
         true},
        {"cut inside an entry",
         [&] { std::filesystem::resize_file(idx, std::filesystem::file_size(idx) - 3); }, true},
        {"cut inside the version word", [&] { std::filesystem::resize_file(idx, 2); }, true},
        {"a string longer than the file",
         [&] {
             std::string bytes = ReadFileText(idx);
             bytes.replace(4, 4, U32(0x7FFFFFF0));
             WriteFileText(idx, bytes);
         },
         true},
        {"version word 7",
         [&] {
             std::string bytes = ReadFileText(idx);
             bytes.replace(0, 4, U32(7));
             WriteFileText(idx, bytes);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir = testsupport::MakeTempDir("routelogload");
        idx = dir + "/RouterLog.idx";
        auto log = MakeLog(XmlLogMgr::IdxBinary);
        Add(*log, "<a@x>", "a");
        Add(*log, "<b@x>", "b");
        c.damage();
        const size_t records = FileExists(DayPath("2009-05-10")) ? 4 : 2;
        log->LoadIdx(true);
        std::vector<std::string> tags = Tags(*log);
        EXPECT_EQ(tags.size(), records);
        EXPECT_EQ(AllRebuilt(tags), c.rebuilt);
        EXPECT_EQ(ReadFileText(idx).substr(0, 4), U32(c.rebuilt ? 3 : 7));
        // Loaded again, it stays as it is.
        const std::string bytes = ReadFileText(idx);
        log->LoadIdx(true);
        EXPECT_EQ(ReadFileText(idx), bytes);
    }
}

TEST_F(RouteLogTest, AnXmlIndexOfAnotherVersionIsRebuilt)
{
    auto log = MakeLog(XmlLogMgr::IdxXml);
    Add(*log, "<a@x>", "a");
    const std::string idx = dir + "/RouterLogIdx.xml";
    std::string text = ReadFileText(idx);
    const size_t at = text.find("version=\"3\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "version=\"2\"");
    WriteFileText(idx, text);

    auto fresh = MakeLog(XmlLogMgr::IdxXml);
    fresh->LoadIdx(false);
    EXPECT_EQ(XmlGetAttrString(fresh->GetIdxDoc()->GetNode(), "version"), "3");
    EXPECT_TRUE(AllRebuilt(Tags(*fresh)));
    EXPECT_EQ(Tags(*fresh).size(), 1u);
    // Without an index file the first record makes it, with that record once.
    std::filesystem::remove(idx);
    auto third = MakeLog(XmlLogMgr::IdxXml);
    Add(*third, "<b@x>", "b");
    third->LoadIdx(true);
    EXPECT_EQ(Tags(*third).size(), 2u);
}

// A day file that cannot be read gives no entries; it must not make every later
// load rebuild the index. Found at the open, it agrees with an index that has none of
// its entries: the index stays as it was written.
TEST_F(RouteLogTest, AnUnreadablePastDayIsRebuiltOverOnce)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    const std::string first = Add(*log, "<a@x>", "a");
    WriteFileText(DayPath("2009-05-10"), "<routerlog><routeinfo logid='cut'");
    log->InvalidateIdx();
    log->LoadIdx(false);
    EXPECT_EQ(Tags(*log), std::vector<std::string>{first});
    const std::string tag = Add(*log, "<b@x>", "b");
    log->LoadIdx(true);
    std::vector<std::string> tags = Tags(*log);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags.back(), tag);
}

// The day's file that does not load is kept as a copy before the new day document
// takes its place.
TEST_F(RouteLogTest, ABrokenFileOfTodayIsSetAsideBeforeItIsReplaced)
{
    const std::string broken = "<routerlog><routeinfo logid='earlier' hdrsubject='kept'";
    WriteFileText(DayPath("2009-05-12"), broken);
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    const std::string tag = Add(*log, "<a@x>", "a");
    EXPECT_EQ(tag.substr(0, 11), "2009-05-12.");

    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("RouterLog-2009-05-12.xml.damaged-", 0) == 0)
            copies.push_back(entry.path().string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFileText(copies[0]), broken);
    EXPECT_EQ(std::filesystem::status(copies[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(XmllintAccepts(DayPath("2009-05-12")));
    xmlNodePtr found = log->FindRecord("<a@x>", tag, false);
    EXPECT_NE(found, nullptr);
    xmlFreeNode(found);

    // The copy is no day: the index reads as it was written.
    log->LoadIdx(true);
    EXPECT_EQ(Tags(*log), std::vector<std::string>{tag});
}

TEST_F(RouteLogTest, RecordsKeepOneEntryEachWhileLogFastIsOff)
{
    // Off at construction: the XML index, rewritten with every record.
    auto whole = MakeLog(XmlLogMgr::IdxBinary, false);
    EXPECT_EQ(whole->GetIdxKind(), XmlLogMgr::IdxXml);
    Add(*whole, "<a@x>", "a");
    const std::string second = Add(*whole, "<b@x>", "b");
    EXPECT_TRUE(XmllintAccepts(DayPath("2009-05-12")));
    auto reader = MakeLog(XmlLogMgr::IdxXml, false);
    EXPECT_EQ(Tags(*reader).back(), second);
    EXPECT_EQ(Tags(*reader).size(), 2u);

    // Turned off while a binary index is kept: the entries still reach it.
    dir = testsupport::MakeTempDir("routelogslow");
    auto binary = MakeLog(XmlLogMgr::IdxBinary, true);
    Add(*binary, "<c@x>", "c");
    SetParamBool(PRM_EMailFilters_LogFast, false);
    const std::string slow = Add(*binary, "<d@x>", "d");
    binary->LoadIdx(true);
    EXPECT_EQ(Tags(*binary).size(), 2u);
    EXPECT_EQ(Tags(*binary).back(), slow);
}

TEST_F(RouteLogTest, FilteringIsForTheXmlIndexOnly)
{
    auto binary = MakeLog(XmlLogMgr::IdxBinary);
    Add(*binary, "<a@x>", "a");
    EXPECT_EQ(binary->GetFiltered("//logx"), nullptr);

    dir = testsupport::MakeTempDir("routelogfilter");
    auto xml = MakeLog(XmlLogMgr::IdxXml);
    Add(*xml, "<a@x>", "a", RLR_Rbi);
    Add(*xml, "<b@x>", "b", RLR_Outgoing);
    Add(*xml, "<c@x>", "c", RLR_Rbi);
    std::unique_ptr<XPathObj> filtered = xml->GetFiltered("//logx[@rule='RBI']");
    ASSERT_NE(filtered, nullptr);
    EXPECT_EQ(filtered->GetCount(), 2u);
}

// ---- finding a record --------------------------------------------------------------

TEST_F(RouteLogTest, FindRecordComparesTheIdInCodeAndTakesTheLastMatch)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    const std::string ids[] = {"<o'brien@x>", "<say\"hi\"@x>", "<both'\"@x>", "<a]b@x>", "<x' or '1'='1@x>"};
    for (const std::string& id : ids)
        Add(*log, id, "subject of " + id);
    Add(*log, "<twice@x>", "first");
    Add(*log, "<twice@x>", "second");
    Add(*log, "<sent@x>", "routed", RLR_Rbi);
    Add(*log, "<sent@x>", "sent copy", RLR_Outgoing);

    auto check = [&](RouterLogMgr& searched, const char* where) {
        for (const std::string& id : ids) {
            xmlNodePtr found = searched.FindRecord(id, "2009-05-12.0", false);
            ASSERT_NE(found, nullptr) << where << " " << id;
            EXPECT_EQ(Attr(found, "hdrsubject"), "subject of " + id) << where;
            EXPECT_EQ(found->parent, nullptr);
            xmlFreeNode(found);
        }
        struct Case {
            const char* id;
            bool skipOutgoing;
            const char* subject;
        } cases[] = {{"<twice@x>", false, "second"},
                     {"<sent@x>", false, "sent copy"},
                     {"<sent@x>", true, "routed"},
                     {"<x' or '1'='1", false, nullptr},
                     {"", false, nullptr}};
        for (const Case& c : cases) {
            xmlNodePtr found = searched.FindRecord(c.id, "2009-05-12.77", c.skipOutgoing);
            EXPECT_EQ(found ? Attr(found, "hdrsubject") : std::string("(none)"), c.subject ? c.subject : "(none)")
                << where << " " << c.id;
            xmlFreeNode(found);
        }
    };
    check(*log, "current document");
    auto fresh = MakeLog(XmlLogMgr::IdxBinary);
    check(*fresh, "file");
}

// A tag comes from a message header: its day never names a file outside the log.
TEST_F(RouteLogTest, FindRecordTakesOnlyADayFromTheTag)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    const std::string tag = Add(*log, "<a@x>", "a");
    // "RouterLog-.." as a folder makes "RouterLog-../../x.xml" a path to x.xml.
    std::filesystem::create_directory(dir + "/RouterLog-..");
    std::filesystem::copy_file(DayPath("2009-05-12"), dir + "/x.xml");
    std::filesystem::copy_file(DayPath("2009-05-12"), DayPath("2009-05-11"));
    struct Case {
        const char* tag;
        bool found;
    } cases[] = {{"2009-05-11.0", true}, {"2009-05-11", true},     {"../../x.0", false}, {"../x.0", false},
                 {"2009-5-11.0", false}, {"2009-05-1x.0", false}, {"", false},          {"2009-05-11/.0", false}};
    for (const Case& c : cases) {
        xmlNodePtr found = log->FindRecord("<a@x>", c.tag, false);
        EXPECT_EQ(found != nullptr, c.found) << c.tag;
        xmlFreeNode(found);
    }
    EXPECT_EQ(log->FindRecord("<a@x>", "2009-05-09.0", false), nullptr);
    xmlNodePtr today = log->FindRecord("<a@x>", tag, false);
    EXPECT_NE(today, nullptr);
    xmlFreeNode(today);
}

// ---- pruning -----------------------------------------------------------------------

TEST_F(RouteLogTest, PruningDeletesOldDaysOfThisLogAndCopiesTheKeptEntries)
{
    struct Case {
        int days;
        std::vector<std::string> keptDays;
    } cases[] = {
        {-1, {"2009-05-09", "2009-05-10", "2009-05-11", "2009-05-12"}},
        {0, {"2009-05-12"}},
        {1, {"2009-05-11", "2009-05-12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        dir = testsupport::MakeTempDir("routelogprune");
        auto log = MakeLog(XmlLogMgr::IdxBinary);
        for (int day : {10, 11, 12}) {
            now = At(2009, 5, day, 9);
            Add(*log, "<a" + std::to_string(day) + "@x>", "a");
            Add(*log, "<b" + std::to_string(day) + "@x>", "b");
        }
        now = At(2009, 5, 12, 12);
        // A file named like a day whose root is not the log's, and one named like no day.
        const std::string foreign = "<?xml version=\"1.0\"?>\n<other><routeinfo logid='f'/></other>\n";
        WriteFileText(DayPath("2009-05-09"), foreign);
        const std::string old = "<?xml version=\"1.0\"?>\n<routerlog><routeinfo logid='o'/></routerlog>\n";
        WriteFileText(dir + "/RouterLog-old.xml", old);
        log->LoadIdx(true);

        const std::string before = ReadFileText(dir + "/RouterLog.idx");
        const std::vector<uint32_t> offsets = log->GetEntryOffsets();

        log->Prune(c.days);
        EXPECT_EQ(ReadFileText(DayPath("2009-05-09")), foreign);
        EXPECT_EQ(ReadFileText(dir + "/RouterLog-old.xml"), old);
        for (int day : {10, 11, 12}) {
            std::string name = "2009-05-" + std::to_string(day);
            bool kept = std::find(c.keptDays.begin(), c.keptDays.end(), name) != c.keptDays.end();
            EXPECT_EQ(FileExists(DayPath(name)), kept) << name;
        }
        if (c.days == -1) {
            EXPECT_EQ(ReadFileText(dir + "/RouterLog.idx"), before);
            continue;
        }
        // What is left: the version word and the kept days' entries, byte for byte.
        std::string expected = U32(3);
        for (size_t i = 0; i < offsets.size(); ++i) {
            const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : before.size();
            const std::string bytes = before.substr(offsets[i], end - offsets[i]);
            ByteString data;
            data.Append(bytes.data(), bytes.size());
            ByteStringReader reader(data);
            reader.ReadString();
            const std::string day = XmlLogMgr::DayOfLogTag(reader.ReadString());
            if (std::find(c.keptDays.begin(), c.keptDays.end(), day) != c.keptDays.end())
                expected += bytes;
        }
        EXPECT_EQ(ReadFileText(dir + "/RouterLog.idx"), expected);
        EXPECT_FALSE(FileExists(dir + "/RouterLog-temp.idx"));
        EXPECT_EQ(log->GetEntryCount(), 2 * c.keptDays.size());
    }
}

TEST_F(RouteLogTest, PruningTheXmlIndexDropsTheEntriesOfDeletedDays)
{
    auto log = MakeLog(XmlLogMgr::IdxXml);
    for (int day : {11, 12}) {
        now = At(2009, 5, day, 9);
        Add(*log, "<a" + std::to_string(day) + "@x>", "a");
    }
    log->Prune(0);
    EXPECT_FALSE(FileExists(DayPath("2009-05-11")));
    auto fresh = MakeLog(XmlLogMgr::IdxXml);
    std::vector<std::string> tags = Tags(*fresh);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].substr(0, 11), "2009-05-12.");
}


// What an add killed between its record and its entry leaves (or the reverse, or a
// day whose file went away) is found when the log is opened: the index is made again
// and lists exactly the records the day files hold, with either kind of index.
TEST_F(RouteLogTest, TheOpenFindsRecordsTheIndexLacksAndEntriesWithoutRecords)
{
    struct Case {
        const char* what;
        // Run after <a> and <b> of the 12th and <c> of the 11th were added; the files
        // as they were before <d> (a record of the 12th) are given.
        std::function<void(const std::string& dayBefore, const std::string& idxBefore, int kind)> damage;
        std::vector<std::string> listed;
    } cases[] = {
        {"a record whose entry never came",
         [&](const std::string&, const std::string& idxBefore, int kind) { WriteFileText(IdxFile(kind), idxBefore); },
         {"<a@x>", "<b@x>", "<c@x>", "<d@x>"}},
        {"an entry whose record is gone",
         [&](const std::string& dayBefore, const std::string&, int) { WriteFileText(DayPath("2009-05-12"), dayBefore); },
         {"<a@x>", "<b@x>", "<c@x>"}},
        {"a day whose file is gone",
         [&](const std::string&, const std::string&, int) { std::filesystem::remove(DayPath("2009-05-11")); },
         {"<a@x>", "<b@x>", "<d@x>"}},
    };
    for (int kind : {XmlLogMgr::IdxBinary, XmlLogMgr::IdxXml}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == XmlLogMgr::IdxBinary ? " binary" : " xml"));
            dir = testsupport::MakeTempDir("routelogopen");
            auto log = MakeLog(kind);
            now = At(2009, 5, 11, 9);
            Add(*log, "<c@x>", "c");
            now = At(2009, 5, 12, 9);
            Add(*log, "<a@x>", "a");
            Add(*log, "<b@x>", "b");
            const std::string dayBefore = ReadFileText(DayPath("2009-05-12"));
            const std::string idxBefore = ReadFileText(IdxFile(kind));
            Add(*log, "<d@x>", "d");
            log.reset();
            c.damage(dayBefore, idxBefore, kind);

            auto opened = MakeLog(kind);
            EXPECT_EQ(Ids(*opened), c.listed);
            EXPECT_TRUE(AllRebuilt(Tags(*opened)));
            // Made once: the next open finds it whole and keeps it.
            const std::string made = ReadFileText(IdxFile(kind));
            auto again = MakeLog(kind);
            EXPECT_EQ(Ids(*again), c.listed);
            EXPECT_EQ(ReadFileText(IdxFile(kind)), made);
        }
    }
}

// Where the first entry's time lies in the binary index: after the version word, the
// entry's id, its tag and its four header strings (its rule follows the 16 bytes).
size_t FirstEntryTime(const std::string& bytes)
{
    ByteString data;
    data.Append(bytes.data(), bytes.size());
    ByteStringReader reader(data);
    reader.ReadInt32();
    for (int i = 0; i < 6; ++i)
        reader.ReadString();
    return reader.Position();
}

// An entry holding a value no entry is written with is damage: the index is made
// again instead of showing a row that reads wrong. A whole index is kept as it is.
TEST_F(RouteLogTest, AnIndexWithADamagedEntryIsMadeAgain)
{
    struct Case {
        const char* what;
        std::function<void(std::string& bytes)> damage;  // the binary index
        bool rebuilt;
    } cases[] = {
        {"whole", [](std::string&) {}, false},
        {"a tag of no day", [](std::string& b) { b.replace(b.find("2009-05-12."), 11, "2009-0x-12."); }, true},
        {"a tag without its size", [](std::string& b) { b.replace(b.find("2009-05-12.") + 10, 1, "/"); }, true},
        {"month 13", [](std::string& b) { b.replace(FirstEntryTime(b) + 2, 2, U32(13).substr(0, 2)); }, true},
        {"rule 99", [](std::string& b) { b.replace(FirstEntryTime(b) + 16, 4, U32(99)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir = testsupport::MakeTempDir("routelogentry");
        auto log = MakeLog(XmlLogMgr::IdxBinary);
        Add(*log, "<a@x>", "a");
        Add(*log, "<b@x>", "b");
        log.reset();
        std::string bytes = ReadFileText(dir + "/RouterLog.idx");
        c.damage(bytes);
        WriteFileText(dir + "/RouterLog.idx", bytes);
        auto opened = MakeLog(XmlLogMgr::IdxBinary);
        EXPECT_EQ(Ids(*opened), (std::vector<std::string>{"<a@x>", "<b@x>"}));
        EXPECT_EQ(AllRebuilt(Tags(*opened)), c.rebuilt);
    }
    // The XML index: an entry whose tag names no day.
    dir = testsupport::MakeTempDir("routelogentry");
    auto log = MakeLog(XmlLogMgr::IdxXml);
    Add(*log, "<a@x>", "a");
    log.reset();
    std::string text = ReadFileText(dir + "/RouterLogIdx.xml");
    text.replace(text.find("logtag=\"2009-05-12.") + 8, 4, "../x");
    WriteFileText(dir + "/RouterLogIdx.xml", text);
    auto opened = MakeLog(XmlLogMgr::IdxXml);
    EXPECT_EQ(Ids(*opened), std::vector<std::string>{"<a@x>"});
    EXPECT_TRUE(AllRebuilt(Tags(*opened)));
}

// Today's file that no longer loads is set aside when the next record comes: the
// entries of the records it held go with it at once, in this run.
TEST_F(RouteLogTest, TheEntriesOfADaySetAsideAreDropped)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    Add(*log, "<a@x>", "a");
    Add(*log, "<b@x>", "b");
    log.reset();
    // Damage inside every record (a file cut at its end, or one with a record intact,
    // is mended instead).
    std::string text = ReadFileText(DayPath("2009-05-12"));
    for (size_t at = text.find("<routeinfo"); at != std::string::npos; at = text.find("<routeinfo", at))
        text.replace(at + 1, 9, "<<<<<<<<<");
    WriteFileText(DayPath("2009-05-12"), text);
    auto next = MakeLog(XmlLogMgr::IdxBinary);
    const std::string tag = Add(*next, "<c@x>", "c");
    next->LoadIdx(true);
    EXPECT_EQ(Tags(*next), std::vector<std::string>{tag});
    EXPECT_EQ(Ids(*next), std::vector<std::string>{"<c@x>"});
}

// What a save of the index or of a day, or a prune, killed before its rename left is
// gone once the log is opened: the temporaries of this run's form and the fixed
// names of earlier runs.
TEST_F(RouteLogTest, TheOpenRemovesTheIndexesStaleTemporaryFiles)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    Add(*log, "<a@x>", "a");
    log.reset();
    const std::vector<std::string> stale = {"RouterLog.idx.tmp", "RouterLog-temp.idx", "RouterLog-2009-05-12.xml.tmp",
                                            "RouterLog-2009-05-12.xml.pelbo-Ab12Cd.tmp",
                                            "RouterLog.idx.pelbo-x9Y8z7.tmp"};
    for (const std::string& name : stale)
        WriteFileText(dir + "/" + name, "half");
    auto opened = MakeLog(XmlLogMgr::IdxBinary);
    EXPECT_EQ(Ids(*opened), std::vector<std::string>{"<a@x>"});
    for (const std::string& name : stale)
        EXPECT_FALSE(FileExists(dir + "/" + name)) << name;
}

// The records of a day as its file holds them, when it loads.
std::vector<std::string> DayIds(const std::string& path)
{
    std::vector<std::string> ids;
    XmlDocNodeObj day;
    XmlErrorHandler errors;
    const bool loaded = day.LoadFile(path, &errors);
    SetXmlErrorFunc(nullptr);
    if (!loaded || errors.HasErrors())
        return ids;
    for (xmlNodePtr e = xmlFirstElementChild(day.GetNode()); e; e = xmlNextElementSibling(e))
        ids.push_back(XmlGetAttrString(e, "logid"));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Damage inside a day file (bits flipped in one record, a record's start tag, the
// file's head) spoils what it falls in, never the records after it: the open lists
// every record that still parses and each of their entries opens its record, the
// file as it stood is kept aside, and after the next add the log lists exactly the
// records that were whole. A damaged entry id is found by the check of entries
// against records.
TEST_F(RouteLogTest, DamageInsideADayKeepsEveryRecordThatStillParses)
{
    std::vector<std::string> all;
    for (int i = 0; i < 30; ++i)
        all.push_back("<" + std::to_string(10 + i) + "@rl>");
    auto without = [&](std::initializer_list<int> gone) {
        std::vector<std::string> ids;
        for (int i = 0; i < 30; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                ids.push_back(all[size_t(i)]);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The start of record i in the day's text.
    auto recordAt = [](const std::string& text, int i) {
        size_t at = 0;
        for (int k = 0; k <= i; ++k)
            at = text.find("<routeinfo", at + 1);
        return at;
    };
    const struct {
        const char* what;
        std::function<void(std::string& day, std::string& idx)> damage;
        std::vector<std::string> listed;
        bool setAside;
    } cases[] = {
        {"bits flipped inside record 5",
         [&](std::string& day, std::string&) {
             const size_t at = (recordAt(day, 5) + recordAt(day, 6)) / 2;
             day[at] = '<';
             day[at + 1] ^= 0x40;
         },
         without({5}), true},
        {"the start tag of record 12 damaged",
         [&](std::string& day, std::string&) { day[recordAt(day, 12) + 2] = '<'; }, without({12}), true},
        {"a NUL on the first byte of record 12",
         [&](std::string& day, std::string&) { day[recordAt(day, 12)] = '\0'; }, without({12}), true},
        {"a zeroed range from between records 7 and 8 into record 8",
         [&](std::string& day, std::string&) {
             const size_t end = day.rfind('>', recordAt(day, 8)) + 1;
             std::fill(day.begin() + ptrdiff_t(end), day.begin() + ptrdiff_t(recordAt(day, 8) + 40), '\0');
         },
         without({8}), true},
        {"a zeroed range from between records 19 and 20 over record 20 into record 21",
         [&](std::string& day, std::string&) {
             const size_t end = day.rfind('>', recordAt(day, 20)) + 1;
             std::fill(day.begin() + ptrdiff_t(end), day.begin() + ptrdiff_t(recordAt(day, 21) + 12), '\0');
         },
         without({20, 21}), true},
        {"the file's head damaged", [&](std::string& day, std::string&) { day[day.find("<routerlog") + 3] = '<'; },
         all, true},
        {"a '>' flipped in the last record, the end whole",
         [&](std::string& day, std::string&) { day[day.find('>', recordAt(day, 29))] = '?'; }, without({29}), true},
        {"an entry whose id is damaged",
         [&](std::string&, std::string& idx) {
             // The binary index holds the id as it is, the XML index escaped.
             const size_t binary = idx.find("<17@rl>");
             if (binary != std::string::npos)
                 idx.replace(binary, 7, "<17@rl~");
             else
                 idx.replace(idx.find("&lt;17@rl&gt;"), 13, "&lt;17@rl~");
         },
         all, false},
    };
    for (int kind : {XmlLogMgr::IdxBinary, XmlLogMgr::IdxXml}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == XmlLogMgr::IdxBinary ? " binary" : " xml"));
            dir = testsupport::MakeTempDir("routelogdamage");
            {
                auto log = MakeLog(kind);
                for (const std::string& id : all)
                    Add(*log, id, "subject of " + id);
            }
            std::string day = ReadFileText(DayPath("2009-05-12"));
            std::string idx = ReadFileText(IdxFile(kind));
            c.damage(day, idx);
            WriteFileText(DayPath("2009-05-12"), day);
            WriteFileText(IdxFile(kind), idx);

            auto opened = MakeLog(kind);
            const std::vector<std::string> listed = Ids(*opened);
            for (const std::string& id : c.listed) {
                EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), id)) << id;
                xmlNodePtr found = opened->FindRecord(id, "2009-05-12.0", false);
                EXPECT_NE(found, nullptr) << id;
                if (found)
                    xmlFreeNode(found);
            }
            EXPECT_EQ(DayIds(DayPath("2009-05-12")), c.listed);
            size_t copies = 0;
            for (const auto& file : std::filesystem::directory_iterator(dir))
                copies += file.path().filename().string().find(".damaged-") != std::string::npos;
            EXPECT_EQ(copies, c.setAside ? 1u : 0u);
            Add(*opened, "<new@rl>", "after the mend");
            opened.reset();
            auto again = MakeLog(kind);
            std::vector<std::string> expected = c.listed;
            expected.push_back("<new@rl>");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Ids(*again), expected);
        }
    }
}


// An append writes its record and the root's closing tag over the old closing tag in
// one write, which a kill can cut short after any byte (between two pages of the
// file). The open mends the day: every record whose add returned stays listed, the
// file loads, the cut file is kept aside, and the next add goes on in the same file.
TEST_F(RouteLogTest, AnAppendCutAtEveryByteLosesNoCompletedRecord)
{
    auto DayLoads = [this] {
        XmlDocNodeObj day;
        XmlErrorHandler errors;
        const bool loaded = day.LoadFile(DayPath("2009-05-12"), &errors);
        SetXmlErrorFunc(nullptr);
        return loaded && !errors.HasErrors();
    };
    for (int kind : {XmlLogMgr::IdxBinary, XmlLogMgr::IdxXml}) {
        SCOPED_TRACE(kind == XmlLogMgr::IdxBinary ? "binary" : "xml");
        dir = testsupport::MakeTempDir("routelogcut");
        {
            auto log = MakeLog(kind);
            Add(*log, "<a@x>", "a");
            Add(*log, "<b@x>", "b");
        }
        const std::string before = ReadFileText(DayPath("2009-05-12"));
        const std::string idxBefore = ReadFileText(IdxFile(kind));
        {
            auto log = MakeLog(kind);
            Add(*log, "<c@x>", "c");
        }
        const std::string after = ReadFileText(DayPath("2009-05-12"));
        size_t at = 0;
        while (at < before.size() && before[at] == after[at])
            ++at;
        const std::string base = dir;
        for (size_t cut = at; cut < after.size(); ++cut) {
            SCOPED_TRACE(cut - at);
            dir = base + "/" + std::to_string(cut);
            std::filesystem::create_directory(dir);
            // What the write left: its first bytes over the old ending, the rest of
            // that ending behind them; the entry never came.
            std::string left = after.substr(0, cut);
            if (cut < before.size())
                left += before.substr(cut);
            WriteFileText(DayPath("2009-05-12"), left);
            WriteFileText(IdxFile(kind), idxBefore);
            const bool whole = DayLoads();

            auto opened = MakeLog(kind);
            std::vector<std::string> listed = Ids(*opened);
            std::vector<std::string> withC = {"<a@x>", "<b@x>", "<c@x>"};
            if (listed != withC) {
                EXPECT_EQ(listed, (std::vector<std::string>{"<a@x>", "<b@x>"}));
            }
            EXPECT_TRUE(DayLoads());
            size_t copies = 0;
            for (const auto& file : std::filesystem::directory_iterator(dir))
                copies += file.path().filename().string().find(".damaged-") != std::string::npos;
            EXPECT_EQ(copies, whole ? 0u : 1u);
            Add(*opened, "<d@x>", "d");
            opened.reset();
            auto again = MakeLog(kind);
            listed = Ids(*again);
            EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), "<b@x>"));
            EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), "<d@x>"));
        }
        dir = base;
    }
}

// A process killed at a random moment of its adds (record, entry, a day's first
// record that makes the file, the index made when missing, a record's write cut
// between two pages): the next open lists every record whose add had returned, and
// exactly the records the day files hold, and leaves no temporary file behind.
TEST_F(RouteLogTest, AddsKilledAtRandomLeaveEveryCompletedRecordListed)
{
    constexpr int kRounds = 40;
    for (int kind : {XmlLogMgr::IdxBinary, XmlLogMgr::IdxXml}) {
        SCOPED_TRACE(kind == XmlLogMgr::IdxBinary ? "binary" : "xml");
        dir = testsupport::MakeTempDir("routelogkill");
        std::mt19937 random(uint32_t(7 + kind));
        std::set<std::string> completed;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            // Now and then the index is gone, so that an add makes it first; every
            // fourth round begins a new day, whose first record makes its file.
            if (round % 10 == 5)
                std::filesystem::remove(IdxFile(kind));
            now = At(2009, 5, 12 + round / 4, 10);
            int done[2];
            ASSERT_EQ(pipe(done), 0);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                close(done[0]);
                auto log = MakeLog(kind);
                // The word before the first add says the work has begun; each later
                // one names a record whose add returned.
                if (write(done[1], "+", 1) != 1)
                    _exit(4);
                for (int i = 0;; ++i) {
                    const std::string id = "<r" + std::to_string(round) + "." + std::to_string(i) + "@x>";
                    // Records of several pages in every other round: a kill then
                    // often falls between two pages of one append's write.
                    Add(*log, id, round % 2 ? std::string(9000 + 397 * size_t(i % 5), 's') : std::string("s"));
                    const std::string word = id + "\n";
                    if (write(done[1], word.data(), word.size()) != ssize_t(word.size()))
                        _exit(4);
                }
            }
            close(done[1]);
            char first = 0;
            pollfd wait{done[0], POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 20000), 1) << "the child never began";
            ASSERT_EQ(read(done[0], &first, 1), 1);
            // A day's first add syncs its new file, the day and the index (about 25 ms
            // on a loaded machine): kills fall inside it and after it.
            usleep(useconds_t(random() % 80001));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            std::string words;
            char buffer[4096];
            for (ssize_t n; (n = read(done[0], buffer, sizeof buffer)) > 0;)
                words.append(buffer, size_t(n));
            close(done[0]);
            for (size_t at = 0, end; (end = words.find('\n', at)) != std::string::npos; at = end + 1)
                completed.insert(words.substr(at, end - at));

            auto opened = MakeLog(kind);
            const std::vector<std::string> listed = Ids(*opened);
            for (const std::string& id : completed)
                ASSERT_TRUE(std::binary_search(listed.begin(), listed.end(), id)) << id;
            // The day files' records, as a rebuild reads them.
            std::vector<std::string> held;
            for (int day = 12; day <= 12 + round / 4; ++day) {
                XmlDocNodeObj file;
                const std::string path = DayPath("2009-05-" + std::to_string(day));
                if (FileExists(path)) {
                    ASSERT_TRUE(file.LoadFile(path, nullptr));
                    for (xmlNodePtr e = xmlFirstElementChild(file.GetNode()); e; e = xmlNextElementSibling(e))
                        held.push_back(XmlGetAttrString(e, "logid"));
                }
            }
            std::sort(held.begin(), held.end());
            ASSERT_EQ(listed, held);
            for (const auto& file : std::filesystem::directory_iterator(dir)) {
                const std::string name = file.path().filename().string();
                EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find("-temp") == std::string::npos) << name;
            }
        }
        EXPECT_FALSE(completed.empty());
    }
}

// ---- the log folder and notices ----------------------------------------------------

TEST(RouteLogDir, BothSeparatorsAndRelativePaths)
{
    struct Case {
        std::string given;
        std::string dir;
    } cases[] = {
        {"/var/log/pelbo", "/var/log/pelbo/"},
        {"/var/log/pelbo/", "/var/log/pelbo/"},
        {"\\srv\\logs\\", "/srv/logs/"},
        {"log\\", HomePath("log/")},
        {"a\\b", HomePath("a/b/")},
        {"", HomePath()},
    };
    RouterLogMgr log(XmlLogMgr::IdxBinary);
    for (const Case& c : cases) {
        log.SetLogDir(c.given);
        EXPECT_EQ(log.GetLogDir(), c.dir) << c.given;
    }
    EXPECT_EQ(log.GetLogName(), "RouterLog");
    EXPECT_EQ(log.GetRecordElementName(), "routeinfo");
}

class Listener : public Subscriber<XmlLogMgr> {
public:
    void Notify(XmlLogMgr*, int) override { ADD_FAILURE() << "told without the record"; }
    void NotifyWithData(XmlLogMgr* source, int code, void* data) override
    {
        heard.push_back(std::to_string(code) + " " + XmlGetAttrString(static_cast<xmlNodePtr>(data), "logid"));
        this->source = source;
    }
    std::vector<std::string> heard;
    XmlLogMgr* source = nullptr;
};

TEST_F(RouteLogTest, SubscribersHearEachRecordUnlessSuspended)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    Listener listener;
    log->Subscribe(&listener);
    log->Subscribe(&listener);
    Add(*log, "<a@x>", "a");
    log->Suspend();
    Add(*log, "<b@x>", "b");
    log->Resume();
    Add(*log, "<c@x>", "c");
    log->Unsubscribe(&listener);
    Add(*log, "<d@x>", "d");
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"0 <a@x>", "0 <c@x>"}));
    EXPECT_EQ(listener.source, log.get());
}

// The mail thread appends while the window's thread loads the index and reads its
// entries.
TEST_F(RouteLogTest, AppendingWhileTheIndexIsReadOnAnotherThread)
{
    auto log = MakeLog(XmlLogMgr::IdxBinary);
    Add(*log, "<first@x>", "first");
    constexpr int kRecords = 150;
    std::atomic<bool> done{false};
    std::thread mail([&] {
        for (int i = 0; i < kRecords; ++i)
            Add(*log, "<m" + std::to_string(i) + "@x>", "s");
        done = true;
    });
    size_t unreadable = 0;
    do {
        log->LoadIdx(true);
        for (size_t i = 0, n = log->GetEntryCount(); i < n; ++i) {
            xmlNodePtr entry = log->ReadIdxEntry(i);
            if (!entry)
                ++unreadable;
            xmlFreeNode(entry);
        }
    } while (!done);
    mail.join();
    EXPECT_EQ(unreadable, 0u);
    log->LoadIdx(true);
    EXPECT_EQ(log->GetEntryCount(), size_t(kRecords + 1));
    EXPECT_FALSE(AllRebuilt(Tags(*log)));
}

// ---- records that need the folder tree ---------------------------------------------

class RouteLogFolderTest : public browsertest::DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        ResetParams();
        // The archive access goes back at the end: with it installed, a later test's
        // start of the program paths would look for the archive beside the test program.
        m_access = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        Load("", browsertest::DeskXml(1, "All", 1, {}));
    }
    void TearDown() override
    {
        DeskTest::TearDown();
        Resources::SetArchiveAccess(m_access);
        ResetParams();
    }
    Resources::ArchiveAccess* m_access = nullptr;
    FolderId MakeFolder(const std::string& folderName, FolderId parent)
    {
        GroupPropsBase props(true);
        props.folderName = folderName;
        std::set<uint32_t> desks;
        int row = -1;
        return GetDeskMgr()->CreateFolder(props, 60, false, desks, parent, row, 0);
    }
};

TEST_F(RouteLogFolderTest, RecordsNameTheirFolderByRule)
{
    const FolderId junk = MakeFolder("Junk", 0);
    const FolderId work = MakeFolder("Work", 0);
    m_mgr->SetSpecialFolder(SFR_Junk, junk);
    MsgFields fields;
    fields.Add("Subject", "s");
    struct Case {
        int rule;
        bool hasFolder;
        std::string folder;
    } cases[] = {
        {RLR_JunkFilter, true, FormatHex8(junk)}, {RLR_EmailFilters, true, "given"}, {RLR_Rbi, true, "given"},
        {RLR_Outgoing, true, "given"},            {RLR_None, false, ""},             {9, false, ""},
    };
    for (const Case& c : cases) {
        xmlNodePtr record = xmlNewNode(nullptr, BAD_CAST "routeinfo");
        WriteRouteLogRecord(record, c.rule, At(2009, 5, 12, 1), "given", fields);
        EXPECT_EQ(XmlHasAttrNamed(record, "folder"), c.hasFolder) << c.rule;
        EXPECT_EQ(XmlGetAttrString(record, "folder"), c.folder) << c.rule;
        // Without a Message-ID the record gets an id of its own.
        const std::string id = XmlGetAttrString(record, "logid");
        EXPECT_EQ(id.size(), 36u + 10u) << id;
        EXPECT_EQ(id.substr(36), "-RouterLog");
        EXPECT_EQ(XmlGetAttrString(record, "messageid"), "");
        xmlFreeNode(record);
    }

    MatchedFilter filter{"x", 1, 0, work};
    EXPECT_EQ(filter.GetFolderPath(), "Work");
    EXPECT_EQ((MatchedFilter{"x", 1, 0, 0x7777}).GetFolderPath(), "");
}

// The out-box's hook reaches the program's routing log: a sent mail filed in a folder
// leaves an outgoing record naming that folder's id.
TEST_F(RouteLogFolderTest, ASentMailFiledInAFolderIsLogged)
{
    const FolderId sent = MakeFolder("Sent", 0);
    const std::string logDir = testsupport::MakeTempDir("routelogsent");
    SentMailLogger logger = SetSentMailLogger(nullptr);
    SetSentMailLogger(logger);
    ASSERT_NE(logger, nullptr);
    RouterLogMgr* log = GetRouterLogMgr();
    log->SetLogDir(logDir);

    MsgFields fields;
    fields.Add("Message-ID", "<sent@x>");
    fields.Add("Subject", "a sent mail");
    logger(sent, "Sent", fields);
    log->LoadIdx(true);
    ASSERT_GE(log->GetEntryCount(), 1u);
    xmlNodePtr entry = log->ReadIdxEntry(log->GetEntryCount() - 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(XmlGetAttrString(entry, "logid"), "<sent@x>");
    EXPECT_EQ(XmlGetAttrString(entry, "rule"), "Outgoing");
    EXPECT_EQ(XmlGetAttrString(entry, "folder"), FormatHex8(sent));
    xmlNodePtr record = log->FindRecord("<sent@x>", XmlGetAttrString(entry, "logtag"), false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(xmlChildElementCount(record), 0u);
    xmlFreeNode(record);
    xmlFreeNode(entry);

    // Not filed anywhere: an empty folder; with the log switched off, nothing.
    logger(0, "", fields);
    log->LoadIdx(true);
    const size_t count = log->GetEntryCount();
    xmlNodePtr last = log->ReadIdxEntry(count - 1);
    EXPECT_EQ(XmlGetAttrString(last, "folder"), "");
    EXPECT_TRUE(XmlHasAttrNamed(last, "folder"));
    xmlFreeNode(last);
    SetParamBool(PRM_EMailFilters_LogEnable, false);
    logger(sent, "Sent", fields);
    log->LoadIdx(true);
    EXPECT_EQ(log->GetEntryCount(), count);
    log->SetLogDir(testsupport::MakeTempDir("routelogaway"));
}

// The router's record: the matched filters with the first one's folder as a zone id,
// the findings, and the folder of the rule that decided.
TEST_F(RouteLogFolderTest, ARoutersRecordHoldsTheFiltersAndFindingsAndNamesItsFolder)
{
    const FolderId work = MakeFolder("Work", 0);
    const FolderId lists = MakeFolder("Lists", 0);
    MatchedFilterList matches;
    matches.push_back({"Subject contains report", 3, 10, work});
    matches.push_back({"From is ann", 7, 0, lists});
    MsgFields fields;
    fields.Add("Message-ID", "<r@x>");
    fields.Add("Subject", "report");

    struct Case {
        int rule;
        std::vector<FolderId> routed;
        const char* folder; // null: no attribute
    } cases[] = {
        {RLR_EmailFilters, {lists}, "work"},
        {RLR_Rbi, {lists}, "lists"},
        {RLR_Rbi, {lists, work}, ""},
        {RLR_None, {lists}, nullptr},
    };
    for (const Case& c : cases) {
        ZoneRouteInfo info;
        info.junkprob = 0.25;
        info.junkminprob = 0.9;
        info.rulematch = RR_Sender;
        for (FolderId folder : c.routed)
            info.folder.insert(FormatHex8(folder));
        xmlNodePtr record = BuildRouteLogRecord(c.rule, info, matches, fields);
        EXPECT_EQ(XmlGetAttrString(record, "logid"), "<r@x>");
        EXPECT_EQ(XmlGetAttrString(record, "rule"), RouteLogRuleName(c.rule));
        const std::string expected = !c.folder ? "" : std::string(c.folder) == "work" ? FormatHex8(work)
                                                   : std::string(c.folder) == "lists" ? FormatHex8(lists) : "";
        EXPECT_EQ(XmlHasAttrNamed(record, "folder"), c.folder != nullptr) << c.rule;
        EXPECT_EQ(XmlGetAttrString(record, "folder"), expected) << c.rule;

        xmlNodePtr filters = XmlFindChild(record, "filters");
        ASSERT_NE(filters, nullptr);
        EXPECT_EQ(XmlGetAttrString(filters, "folder"), FormatHex8(work));
        MatchedFilterList back;
        back.FromXml(filters);
        EXPECT_EQ(back, matches);
        xmlNodePtr rbi = XmlFindChild(record, "rbi");
        ASSERT_NE(rbi, nullptr);
        EXPECT_EQ(XmlGetAttrString(rbi, "rulematch"), "Sender");
        EXPECT_EQ(XmlGetAttrString(record, "datetime"), XmlGetAttrString(rbi, "datetime"));
        xmlFreeNode(record);
    }

    // Without matches the filters element is empty and names no folder.
    xmlNodePtr bare = BuildRouteLogRecord(RLR_EmailFilters, ZoneRouteInfo(), MatchedFilterList(), MsgFields());
    xmlNodePtr filters = XmlFindChild(bare, "filters");
    ASSERT_NE(filters, nullptr);
    EXPECT_FALSE(XmlHasAttrNamed(filters, "folder"));
    EXPECT_EQ(XmlGetAttrString(bare, "folder"), "");
    EXPECT_EQ(XmlGetAttrString(bare, "logid").substr(36), "-RouterLog");
    xmlFreeNode(bare);
}

// The router reaches the program's log through the registered sink: the record it
// keeps is copied in, and its tag finds the copy.
TEST_F(RouteLogFolderTest, TheRoutersSinkAppendsACopyToTheProgramsLog)
{
    RouteLogSink* sink = GetRouteLogSink();
    ASSERT_NE(sink, nullptr);
    RouterLogMgr* log = GetRouterLogMgr();
    log->SetLogDir(testsupport::MakeTempDir("routelogsink"));
    ZoneRouteInfo info;
    info.junkprob = 0.95;
    info.junkminprob = 0.9;
    info.folder.insert("0000002A");
    MsgFields fields;
    fields.Add("Message-ID", "<routed@x>");
    std::vector<MailFilterMatch> none;
    xmlNodePtr record = sink->BuildRouteLogRecord(RLR_Rbi, info, none, &fields);
    ASSERT_NE(record, nullptr);
    std::string day;
    uint32_t position = 1;
    sink->AddRecord(record, day, position);
    ASSERT_FALSE(day.empty());
    // The caller still owns its element.
    EXPECT_EQ(record->parent, nullptr);
    xmlNodePtr found = log->FindRecord("<routed@x>", FormatRouteLogTag(day, position), true);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(XmlFindChild(found, "rbi"), nullptr);
    xmlFreeNode(found);
    log->LoadIdx(true);
    xmlNodePtr entry = log->ReadIdxEntry(log->GetEntryCount() - 1);
    EXPECT_EQ(XmlGetAttrString(entry, "fpa"), "true");
    EXPECT_EQ(XmlGetAttrString(entry, "logtag"), FormatRouteLogTag(day, position));
    xmlFreeNode(entry);
    xmlFreeNode(record);
    log->SetLogDir(testsupport::MakeTempDir("routelogaway"));
}

} // namespace routelogtest
