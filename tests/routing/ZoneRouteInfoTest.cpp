// The routing record: its explanation lines, its result header fields and its "rbi"
// element, written and read back.
#include "addressbook/store/ZabMgr.h"
#include "base/HeaderFieldList.h"
#include "routing/FilterScore.h"
#include "routing/ZoneRouteInfo.h"
#include "routing/ZoneRouter.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/XmlNodeObj.h"
#include "tests/routing/RoutingTestSupport.h"
#include "tests/support/ServiceDoubles.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace routeinfotest {

// Stands in for the route clock. The milliseconds are a single digit because the record writes
// them as a plain number: the expected text further down ends in 14:05:09.5.
SystemTime SeventhOfMarch()
{
    SystemTime t = routingtest::SeventhOfMarch2009();
    t.milliseconds = 5;
    return t;
}

// Dumps the node without formatting, so the text has no added blanks or line breaks and can be
// compared as a whole. The string copies the content before the buffer is freed; the node stays
// with the caller.
std::string NodeText(xmlNodePtr node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, nullptr, node, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Resets the parameters before and after each test and swaps the route clock for a fixed one. The
// clock has to be in place before a record is created, because a fresh ZoneRouteInfo takes its
// time from it.
class ZoneRouteInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        m_clock = SetRouteClock(&SeventhOfMarch);
    }
    void TearDown() override
    {
        SetRouteClock(m_clock);
        ResetParams();
    }
    RouteClock m_clock = nullptr;
};

// A depth of -1 gives the same unindented line as 0, so an unbalanced level cannot lead to a
// negative width.
TEST_F(ZoneRouteInfoTest, LinesAreIndentedThreeSpacesPerLevelAndNeverBelowZero)
{
    const struct {
        int depth;
        const char* line;
    } cases[] = {
        {-1, "x=7\n"}, {0, "x=7\n"}, {1, "   x=7\n"}, {2, "      x=7\n"},
    };
    for (const auto& c : cases) {
        ZoneRouteInfo info;
        info.depth = c.depth;
        info.Log("x=%d", 7);
        EXPECT_EQ(info.detail, c.line) << c.depth;
    }
}

TEST_F(ZoneRouteInfoTest, LevelsComeBackWhenAStageThrows)
{
    ZoneRouteInfo info;
    try {
        // Raises the depth for its scope and lowers it again in its destructor, which also runs
        // while the exception unwinds. That is why "inside" has three blanks before it and "after"
        // has none.
        RouteAnalysis::LeaveLevel stage(info);
        info.Log("inside");
        throw std::runtime_error("stage failed");
    } catch (const std::runtime_error&) {
    }
    info.Log("after");
    EXPECT_EQ(info.depth, 0);
    EXPECT_EQ(info.detail, "   inside\nafter\n");
}

TEST_F(ZoneRouteInfoTest, TheDebuggingSwitchPutsTheUtcTimeBeforeEachLine)
{
    SetParamBool(PRM_Debugging_TimestampRouting, true);
    ZoneRouteInfo info;
    info.depth = 1;
    info.Log("%s", "Header analysis");
    // Four blanks follow the last colon: one separates the time from the line, and three are the
    // indent of depth 1. Only the shape of the time is checked, not its value.
    EXPECT_TRUE(std::regex_match(info.detail,
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{1,3}:    Header analysis\n)")))
        << info.detail;
}

TEST_F(ZoneRouteInfoTest, ALongLineIsCutAt63999Characters)
{
    ZoneRouteInfo info;
    info.Log("%s", std::string(70000, 'a').c_str());
    // The cut applies to the text and the line feed is added after it: 63999 characters plus 1
    // make 64000.
    EXPECT_EQ(info.detail.size(), 63999u + 1);
}

// Numbers outside the list, such as 7 and -1, give "None" instead of reading past the table, and
// names that are not known read back as 0.
TEST_F(ZoneRouteInfoTest, RuleNamesReadBackIgnoringCaseAndUnknownsAreNone)
{
    const struct {
        int rule;
        const char* name;
    } names[] = {{0, "None"},    {1, "Mailing list"}, {2, "Sender"}, {3, "Recipient"},
                 {4, "Persona"}, {5, "Content"},      {6, "Junk"},   {7, "None"}, {-1, "None"}};
    for (const auto& n : names)
        EXPECT_EQ(RouteRuleName(n.rule), n.name) << n.rule;
    EXPECT_EQ(RouteRuleFromName("mailing LIST"), 1);
    EXPECT_EQ(RouteRuleFromName("junk"), 6);
    EXPECT_EQ(RouteRuleFromName("Route by Identity"), 0);
    EXPECT_EQ(RouteRuleFromName(""), 0);
}

// The second insert differs only in case and is dropped, so the lower-case "0000002a" remains. The
// joined text comes in sorted order, not in the order of insertion.
TEST_F(ZoneRouteInfoTest, FolderSetsIgnoreCaseAndKeepTheFirstSpelling)
{
    ZoneRouteInfo info;
    info.folder.insert("0000002a");
    info.folder.insert("0000002A");
    info.folder.insert("00000003");
    EXPECT_EQ(JoinZoneSet(info.folder), "00000003, 0000002a");
}

// ---- result header fields

class RouteHeadersTest : public ZoneRouteInfoTest {
protected:
    // Names zone 0x99 as Junk, which the records below spell "00000099", as eight hexadecimal
    // digits.
    struct JunkAt99 : testsupport::FakeZoneMgr {
        JunkAt99() : FakeZoneMgr({}) {}
        uint32_t GetJunkZone() override { return 0x99; }
    };
    // Copies the fields into a plain list of pairs, so one comparison covers names, values and
    // order and also catches a field that should not be there.
    Fields Headers(const ZoneRouteInfo& info)
    {
        HeaderFieldList headers;
        info.AddRouteHeaders(router, headers);
        return Fields(headers.begin(), headers.end());
    }
    void SetUp() override
    {
        // The base part runs first, so that the book and the router are set up with the parameters
        // already reset.
        ZoneRouteInfoTest::SetUp();
        book.Load(testsupport::MakeTempDir("routeheaders"), &zones, nullptr);
        router.Init(&book, nullptr, nullptr, nullptr);
    }

    routingtest::TestFolders folders;
    JunkAt99 zones;
    ZabMgr book;
    // The router points to the book, and the book was loaded with the zones. Declared last, it is
    // destroyed first and does not outlive either.
    ZoneRouter router;
};

// The persona field comes between sender and recipient, whatever order the sets were filled in. No
// field appears for content, whose set is empty here.
TEST_F(RouteHeadersTest, FieldsComeInOrderAndOnlyWhenTheirSetsHoldSomething)
{
    ZoneRouteInfo info;
    info.junkprob = 0.25;
    info.senderfolders = {"00000010", "00000011"};
    info.recipientfolders = {"00000011"};
    info.personafolders = {"00000012"};
    info.folder = {"00000011"};
    info.rulematch = RR_Recipient;
    EXPECT_EQ(Headers(info), (Fields{{"X-Pelbo-Junk-Probability", "0.25"},
                                     {"X-Pelbo-Folder-Sender", "00000010, 00000011"},
                                     {"X-Pelbo-Folder-Persona", "00000012"},
                                     {"X-Pelbo-Folder-Recipient", "00000011"},
                                     {"X-Pelbo-Folder-Reason", "Recipient"},
                                     {"X-Pelbo-Folder", "00000011"}}));
}

// With two candidates left there is no decision, so the stored rule is not given as a reason
// either. The probability field is written in any case.
TEST_F(RouteHeadersTest, TwoCandidatesGiveNoFolderAndNoReason)
{
    ZoneRouteInfo info;
    info.folder = {"00000010", "00000011"};
    info.rulematch = RR_Sender;
    EXPECT_EQ(Headers(info), (Fields{{"X-Pelbo-Junk-Probability", "-1"}}));
}

// The folder decides the reason here: Junk overrides a stored rule of none or sender.
TEST_F(RouteHeadersTest, TheJunkFolderIsGivenJunkAsReasonWhateverRuleIsStored)
{
    for (int rule : {RR_None, RR_Sender, RR_Junk}) {
        ZoneRouteInfo info;
        info.folder = {"00000099"};
        info.rulematch = rule;
        EXPECT_EQ(Headers(info), (Fields{{"X-Pelbo-Junk-Probability", "-1"},
                                         {"X-Pelbo-Folder-Reason", "Junk"},
                                         {"X-Pelbo-Folder", "00000099"}}))
            << rule;
    }
}

TEST_F(RouteHeadersTest, WithTheScoreScaleTheProbabilityIsAScore)
{
    LogarithmicFilterScore scale;
    // A second Init replaces the set-up made in SetUp, now with a score scale.
    router.Init(&book, nullptr, nullptr, &scale);
    for (double p : {-1.0, 0.0, 1.0}) {
        ZoneRouteInfo info;
        info.junkprob = p;
        // The expected value comes from the same scale, so this checks that the scale is applied
        // and how the number is written, not the scale's own figures.
        EXPECT_EQ(Headers(info).front().second, std::to_string(scale.ProbabilityToScore(p))) << p;
    }
    ZoneRouteInfo uncomputed;
    EXPECT_EQ(Headers(uncomputed).front().second, "0");
}

// ---- the "rbi" element

TEST_F(ZoneRouteInfoTest, AFreshRecordWritesOnlyTheAlwaysItems)
{
    ZoneRouteInfo info;
    xmlNodePtr node = info.ToXml();
    EXPECT_EQ(NodeText(node), "<rbi junkprob=\"-1\" junkminprob=\"-1\" rulematch=\"None\" "
                              "datetime=\"2009-03-07T14:05:09.5\" contentminprob=\"-1\"/>");
    xmlFreeNode(node);
}

// The detail text carries quotes, an ampersand, angle brackets, a line break and leading blanks,
// which must all survive the XML escaping. The probabilities need enough digits to read back as
// the same double.
TEST_F(ZoneRouteInfoTest, AStoredRecordReadsBackTheSame)
{
    ZoneRouteInfo info;
    info.junkprob = 0.0123456;
    info.junkminprob = 0.01;
    info.rulematch = RR_Content;
    info.folder = {"0000002A", "00000003"};
    info.Log("Header analysis");
    info.depth = 1;
    info.Log("From: \"A & B\" <ab@example.com>");
    info.messageid = "<m1@example.com>";
    info.datetime.milliseconds = 987;
    ContactRouteInfo plain;
    plain.MakePlain("x@example.com");
    plain.foundBy = "From";
    info.emaddrs.push_back(plain);
    info.contentminprob = 0.9;
    info.contents = {{true, "0000002A", 0.95}, {false, "00000003", 0.925}};

    xmlNodePtr node = info.ToXml();
    ZoneRouteInfo back;
    back.FromXml(node);
    // The element is freed before the checks, so the record read back must hold copies and no
    // pointers into the tree.
    xmlFreeNode(node);
    EXPECT_EQ(JoinZoneSet(back.folder), "00000003, 0000002A");
    EXPECT_EQ(back.rulematch, RR_Content);
    EXPECT_DOUBLE_EQ(back.junkprob, 0.0123456);
    EXPECT_DOUBLE_EQ(back.junkminprob, 0.01);
    EXPECT_DOUBLE_EQ(back.contentminprob, 0.9);
    EXPECT_EQ(back.detail, info.detail);
    EXPECT_EQ(back.messageid, info.messageid);
    EXPECT_EQ(back.datetime, info.datetime);
    ASSERT_EQ(back.emaddrs.size(), 1u);
    EXPECT_EQ(back.emaddrs[0].actualemail, "x@example.com");
    EXPECT_EQ(back.emaddrs[0].foundBy, "From");
    ASSERT_EQ(back.contents.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.contents[i].consider, info.contents[i].consider) << i;
        EXPECT_EQ(back.contents[i].folder, info.contents[i].folder) << i;
        EXPECT_DOUBLE_EQ(back.contents[i].prob, info.contents[i].prob) << i;
    }
}

TEST_F(ZoneRouteInfoTest, MissingItemsKeepTheFieldsAndAnUnknownRuleIsNone)
{
    InitXmlLibrary();
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "rbi");
    XmlSetAttrString(node, "rulematch", "Route by Identity");
    XmlSetAttrString(node, "datetime", "not a time");
    ZoneRouteInfo back;
    // Set to something other than none beforehand, so that the result proves the unknown name was
    // read and not ignored. An unreadable time, in contrast, leaves the clock's time in place.
    back.rulematch = RR_Sender;
    back.FromXml(node);
    xmlFreeNode(node);
    EXPECT_EQ(back.rulematch, RR_None);
    EXPECT_EQ(back.junkprob, -1);
    EXPECT_EQ(back.datetime, SeventhOfMarch());
    EXPECT_TRUE(back.folder.empty() && back.detail.empty() && back.emaddrs.empty() && back.contents.empty());
}

// The probabilities 0.9, 0.5 and 0.2 belong to B, C and A.
TEST_F(ZoneRouteInfoTest, ContentsSortHighestFirst)
{
    ZoneRouteInfo info;
    info.contents = {{true, "A", 0.2}, {true, "B", 0.9}, {true, "C", 0.5}};
    info.SortContents();
    std::string order;
    for (const ContentCandidate& c : info.contents)
        order += c.folder;
    EXPECT_EQ(order, "BCA");
}

} // namespace routeinfotest
