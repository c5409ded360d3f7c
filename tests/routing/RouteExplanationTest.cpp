// The routing explanation page: whole pages compared with golden files for the
// record combinations a message can have (logged only, fresh only, both with the same
// or with different folders, neither, an empty folder), the colours of the summary's
// filter row, the result sentences, and outside text that must come out escaped.
// PELBO_UPDATE_GOLDEN=1 rewrites the golden pages (read the difference).
#include "routing/ui/RouteExplanation.h"

#include "platform/CodePage.h"
#include "routing/MatchedFilter.h"
#include "routing/ZoneRouteInfo.h"
#include "settings/ParamsStatics.h"
#include "tests/routing/RoutingTestSupport.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace routeexplanationtest {

using routingtest::TestFolders;
using routingtest::TestZones;

// A record read from its XML text; the test owns it.
class Record {
public:
    explicit Record(const std::string& text)
    {
        xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NODICT);
        EXPECT_NE(doc, nullptr) << text;
        if (!doc)
            return;
        // A copy that belongs to no document, as the log hands records out.
        m_node = xmlDocCopyNode(xmlDocGetRootElement(doc), nullptr, 1);
        xmlFreeDoc(doc);
    }
    ~Record() { xmlFreeNode(m_node); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    operator xmlNodePtr() const { return m_node; }

private:
    xmlNodePtr m_node = nullptr;
};

// A routing-log record: its rule and folder, its matched filters and the router's
// findings as written between them.
std::string RecordText(const std::string& rule, const std::string& folder, const std::string& filters,
                       const std::string& rbi, const std::string& datetime = "2026-12-15T08:00:01.5")
{
    return "<routeinfo logid=\"&lt;1@example.com&gt;\" datetime=\"" + datetime + "\" rule=\"" + rule +
           "\" folder=\"" + folder + "\">" + filters + rbi + "</routeinfo>";
}

const char kKnownSender[] =
    "<rbi junkprob=\"0.001\" junkminprob=\"0.01\" rulematch=\"Sender\" folder=\"00000010\" "
    "datetime=\"2026-12-15T08:00:01.5\" contentminprob=\"-1\"><detail>Find From field\n"
    "   From: Alice &lt;alice@work.example&gt;\n</detail><emaddrs>"
    "<cri sourcefield=\"From\" id=\"alice\" type=\"contact\" fn=\"Alice\" email=\"alice@work.example\" "
    "actualemail=\"Alice &lt;alice@work.example&gt;\" folder=\"00000010\"/>"
    "<cri sourcefield=\"To\" type=\"unknown\" actualemail=\"me@home.example\"/>"
    "<cri sourcefield=\"Cc\" id=\"corp\" type=\"route\" email=\"@corp.example\" actualemail=\"x@corp.example\" "
    "fn=\"Corp\" folder=\"00000013\"/>"
    "<cri sourcefield=\"Cc\" id=\"dave\" type=\"contact\" fn=\"Dave\" email=\"dave@example.com\" "
    "disablerouting=\"true\" folder=\"00000013\"/>"
    "</emaddrs></rbi>";

const char kContentDecided[] =
    "<rbi junkprob=\"0.002\" junkminprob=\"0.01\" rulematch=\"Content\" folder=\"00000011\" "
    "datetime=\"2026-12-16T09:30:00.0\" contentminprob=\"0.5\"><detail>Content analysis\n</detail>"
    "<contents><content consider=\"true\" folder=\"00000012\" prob=\"0.6\"/>"
    "<content consider=\"false\" folder=\"00000013\" prob=\"0.9\"/>"
    "<content consider=\"true\" folder=\"00000011\" prob=\"0.95\"/></contents></rbi>";

class RouteExplanationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        m_time = std::setlocale(LC_TIME, nullptr);
        std::setlocale(LC_TIME, "C");
    }
    void TearDown() override
    {
        std::setlocale(LC_TIME, m_time.c_str());
        ResetParams();
    }

    static void ExpectGolden(const std::string& name, const std::string& html)
    {
        const std::string path = testsupport::SourceDir() + "/tests/routing/fixtures/explanation/" + name + ".html";
        if (getenv("PELBO_UPDATE_GOLDEN"))
            testsupport::WriteFileText(path, html);
        EXPECT_EQ(html, testsupport::ReadFileText(path)) << name;
    }

    TestFolders folders;
    TestZones zones;
    testsupport::ArchiveStrings strings;

private:
    std::string m_time;
};

TEST_F(RouteExplanationTest, PagesForEachCombinationOfRecords)
{
    Record logged(RecordText("RBI", "00000010", "<filters/>", kKnownSender));
    Record sameFolder(RecordText("RBI", "00000010", "", kKnownSender, "2026-12-16T10:00:00.0"));
    Record otherFolder(RecordText("RBI", "00000011", "", kContentDecided, "2026-12-16T09:30:00.0"));
    Record noFolder(RecordText("None", "", "", "<rbi rulematch=\"None\" datetime=\"2026-12-15T08:00:01.5\"/>"));
    const struct {
        const char* name;
        xmlNodePtr logged;
        xmlNodePtr current;
    } cases[] = {
        // The logged decision alone: "The message routed to" its folder on its time.
        {"only-logged", logged, nullptr},
        // No record in the log: the fresh decision, "would route to" its folder.
        {"only-current", nullptr, otherFolder},
        // Both chose Work: one set of sections, the table closed without a sentence.
        {"same-folder", logged, sameFolder},
        // Work then, Family now: two sets under a rule, linking to each other.
        {"different-folders", logged, otherFolder},
        // Routing chose no folder: the account's default folder is named.
        {"no-folder", noFolder, nullptr},
        // Nothing at all: every section in its empty form.
        {"neither", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = BuildRouteExplanationHtml(c.logged, c.current);
        ExpectGolden(c.name, html);
        const size_t rules = html.find("<hr>") == std::string::npos ? 0 : 1;
        EXPECT_EQ(rules, std::string(c.name) == "different-folders" ? 1u : 0u);
    }

    const std::string both = BuildRouteExplanationHtml(logged, otherFolder);
    const size_t rule = both.find("<hr>");
    ASSERT_NE(rule, std::string::npos);
    EXPECT_NE(both.substr(0, rule).find("<a href=\"#Current\">based on the current settings</a>"), std::string::npos);
    EXPECT_NE(both.substr(rule).find("The message routed to <b>Work</b> on <a href=\"#Log\">"), std::string::npos);
    EXPECT_NE(BuildRouteExplanationHtml(noFolder, nullptr).find("<b>the account specific default folder</b>"),
              std::string::npos);
}

TEST_F(RouteExplanationTest, TheFilterRowShowsWhetherRoutingAgreedWithTheDecidingFilter)
{
    const std::string filters = "<filters folder=\"00000010\"><filter expn=\"from: alice\" priority=\"700\" "
                                "folder=\"16\"/></filters>";
    const struct {
        const char* rule;
        const char* rbiFolder;
        const char* colour;  // of the filter row
        bool note;
    } cases[] = {
        {"Email Filters", "00000010", "#feffb3", false},  // agreeing: caution
        {"Email Filters", "00000011", "#f4ae9d", false},  // routing found another folder: conflict
        {"Email Filters", "", "#cbffe5", false},          // routing found none: certain
        {"Junk Filter", "00000010", "#feffb3", true},     // the filter's junk check decided
        {"RBI", "00000010", "#ffffff", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.rbiFolder);
        const std::string rbi = std::string("<rbi rulematch=\"Sender\" ") +
                                (*c.rbiFolder ? std::string("folder=\"") + c.rbiFolder + "\"" : "") + "/>";
        Record record(RecordText(c.rule, "00000010", filters, rbi));
        ZoneRouteInfo info;
        MatchedFilterList matches;
        ReadRouteRecord(record, info, matches);
        const std::string html = BuildRouteSummaryHtml(record, nullptr, false, info, matches);
        const std::string row = std::string("<tr><td bgcolor=\"") + c.colour + "\">Email filters</td>";
        EXPECT_NE(html.find(row), std::string::npos) << html;
        EXPECT_EQ(html.find("<br>The filter asked for the junk check") != std::string::npos, c.note);
    }
}

TEST_F(RouteExplanationTest, ResultSentences)
{
    const struct {
        int rule;
        const char* folders;
        const char* text;
    } routing[] = {
        {RR_Sender, "00000010", "Folder determined by sender folder analysis"},
        {RR_Recipient, "00000010", "Folder determined by recipient (To, CC) analysis"},
        {RR_Sender, "00000099", "Message was classified as junk overriding the folder determined by sender folder analysis"},
        {RR_Junk, "00000099", "Message was classified as junk"},
        {RR_None, "00000099", "Message was classified as junk"},
        {RR_None, "00000010, 00000011", "Multiple folders, unable to determine routing folder"},
        {RR_None, "00000010", "Determined by "},
        {RR_None, "", "No folders found, unable to determine routing folder"},
        {9, "00000010", "Folder determined by "},
    };
    for (const auto& c : routing)
        EXPECT_EQ(RoutingResultText(c.rule, c.folders), c.text) << c.rule << " " << c.folders;

    MatchedFilterList matches;
    EXPECT_EQ(FilterResultText(matches), "Message did not match any email filters");
    matches.emplace_back("subject: win", 1, 450u, FolderId(0x10));
    matches.emplace_back("from: bob", 3, 900u, FolderId(0x11));
    EXPECT_EQ(FilterResultText(matches), "Folder determined by 450 - subject: win");

    ZoneRouteInfo info;
    EXPECT_EQ(JunkResultText(info), "Junk analysis was not performed");
    info.junkprob = 0.2;
    EXPECT_EQ(JunkResultText(info), "Message was classified as legitimate");
    info.rulematch = RR_Junk;
    EXPECT_EQ(JunkResultText(info), "Message was classified as junk");
}

// Filter expressions, folder names, contact names and the explanation come from
// outside: each shows as written, and the page's markup stays whole.
TEST_F(RouteExplanationTest, OutsideTextIsEscaped)
{
    zones.names["00000010"] = "Q&A <1>";
    const std::string filters =
        "<filters folder=\"00000010\"><filter expn=\"from: &lt;a@b&gt; &amp; &quot;x&quot;\" priority=\"700\" "
        "folder=\"16\"/></filters>";
    const std::string rbi =
        "<rbi rulematch=\"Sender\" folder=\"00000010\" junkprob=\"0.001\" datetime=\"2026-12-15T08:00:01.5\">"
        "<detail>if a &lt; b &amp;&amp; c\n</detail><emaddrs>"
        "<cri sourcefield=\"From\" id=\"ann\" type=\"contact\" fn=\"&lt;Ann &amp; &quot;Bo&quot;&gt;\" "
        "email=\"ann@example.com\" folder=\"00000010\"/></emaddrs></rbi>";
    Record record(RecordText("Email Filters", "00000010", filters, rbi));
    const std::string html = BuildRouteExplanationHtml(record, nullptr);
    ExpectGolden("escaped", html);
    for (const char* raw : {"<a@b>", "& \"x\"", "Q&A", "<1>", "<Ann", "a < b", "&& c"})
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    for (const char* escaped : {"from: &lt;a@b&gt; &amp; &quot;x&quot;", "Q&amp;A &lt;1&gt;",
                                "&lt;Ann &amp; &quot;Bo&quot;&gt;", "if a &lt; b &amp;&amp; c"})
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    EXPECT_NE(html.find("<a href=\"contact:ann\">"), std::string::npos);
}

// The explanation quotes header fields as the mail had them: their encoded words
// show decoded, every character as sent.
TEST_F(RouteExplanationTest, HeaderFieldsShowDecoded)
{
    testsupport::ShippedLocales locales(65001);
    const std::string rbi =
        "<rbi rulematch=\"Sender\" folder=\"00000010\" junkprob=\"0.001\" datetime=\"2026-12-15T08:00:01.5\">"
        "<detail>Find From field\n   From: =?KOI8-R?B?68HSzCDp18HOz9c=?= &lt;karl@example.ru&gt;\n"
        "Find To field\n   To: =?UTF-32?B?//4AAOVlAAAsZwAAIAAAAEL2AQA=?= &lt;me@example.jp&gt;\n</detail><emaddrs>"
        "<cri sourcefield=\"From\" type=\"unknown\" "
        "actualemail=\"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= &lt;y@example.jp&gt;\"/></emaddrs></rbi>";
    Record record(RecordText("RBI", "00000010", "", rbi));
    const std::string html = BuildRouteExplanationHtml(record, nullptr);
    for (const char* shown : {"From: Карл Иванов &lt;karl@example.ru&gt;", "To: 日本 🙂 &lt;me@example.jp&gt;",
                              "山田太郎 &lt;y@example.jp&gt;"})
        EXPECT_NE(html.find(shown), std::string::npos) << shown << "\n" << html;
    EXPECT_EQ(html.find("=?"), std::string::npos) << html;
}

TEST(CutToCharsTest, CutsOnCharacterBoundaries)
{
    EXPECT_EQ(CutToChars("abcdef", 4), "abcd");
    EXPECT_EQ(CutToChars("ab", 4), "ab");
    EXPECT_EQ(CutToChars("", 4), "");
    // Three characters of two, three and four bytes, then ASCII.
    const std::string utf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const platform::CodePage* page = platform::CodePage::ForNumber(65001);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CutToChars(utf8, 1, page), "\xC3\xA9");
    EXPECT_EQ(CutToChars(utf8, 3, page), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(CutToChars(utf8, 9, page), utf8);
    // A double-byte page keeps a lead byte with its second byte.
    const platform::CodePage* sjis = platform::CodePage::ForNumber(932);
    ASSERT_NE(sjis, nullptr);
    EXPECT_EQ(CutToChars("a\x82\xA0" "b", 2, sjis), "a\x82\xA0");
}

} // namespace routeexplanationtest
