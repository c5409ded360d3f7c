// A received message routed as the mail retrieval routes it: the destination, the
// fields set into the message in order, the training a deciding filter asks for, and
// the record handed to the routing log (a recording double).
#include "tests/routing/RoutingTestSupport.h"

#include "base/Path.h"
#include "content/MsgFields.h"
#include "routing/RouteLogSink.h"
#include "routing/ZoneMsgRouter.h"
#include "settings/Params.h"
#include "settings/XmlNodeObj.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <sstream>
#include <string>
#include <vector>

namespace msgroutertest {

using namespace routingtest;

// Installs itself as the route log sink for its own lifetime and puts the former sink back when
// destroyed. Where two of them are nested, the inner one has to go first, or the sink restored
// last would be the wrong one.
class RecordingLog : public RouteLogSink {
public:
    RecordingLog() : m_previous(SetRouteLogSink(this)) {}
    ~RecordingLog() override { SetRouteLogSink(m_previous); }
    // Returns a new node that the caller owns. xmlAddChild hands the "rbi" element over to that
    // node, so freeing the node frees both. No "folder" attribute is set here: the one that
    // AddRecord and the tests read is added by the code under test.
    xmlNodePtr BuildRouteLogRecord(int rule, const ZoneRouteInfo& info, const std::vector<MailFilterMatch>& matches,
                                   const MsgFields*) override
    {
        rules.push_back(rule);
        filterCounts.push_back(matches.size());
        xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "routeinfo");
        xmlAddChild(node, info.ToXml());
        return node;
    }
    // Copies the folder name out of the record and keeps no pointer to it, so the record may be
    // freed as soon as this returns.
    void AddRecord(xmlNodePtr record, std::string& day, uint32_t& position) override
    {
        appended.push_back(XmlGetAttrString(record, "folder"));
        day = "2009-03-07";
        // The largest 32-bit position. It must appear in the log tag as 4294967295; a conversion
        // to a signed type on the way would give -1.
        position = 4294967295u;
    }
    std::vector<int> rules;
    std::vector<size_t> filterCounts;
    std::vector<std::string> appended;  // each record's "folder" attribute

private:
    // Declared after the vectors, so they are already constructed when the initializer passes this
    // object to SetRouteLogSink.
    RouteLogSink* m_previous;
};

// What the mail filters said: a filter decided, asks for the junk check, for training,
// and its folder (the default folder when none decided).
struct Filter {
    bool decides = false;
    bool junkCheck = false;
    bool train = false;
    FolderId folder = 0;
};

class ZoneMsgRouterTest : public RouterFixture {
protected:
    struct Routed {
        FolderId folder = 0;
        ZoneRouteInfo info;
        MsgFields fields;
    };
    // Routes one message through a fresh ZoneMsgRouter built on the fixture's router and settings.
    // The filter's folder is passed on even when the filter did not decide, and a match is listed
    // only when it did. With withFields false the router gets a null field list, and r.fields
    // stays as it was.
    void Route(Routed& r, const std::string& message, Filter filter = {}, bool withFields = true,
               xmlNodePtr* logNode = nullptr)
    {
        std::istringstream in(message);
        ZoneMsgRouter msgRouter(router, cfg);
        std::vector<MailFilterMatch> matches;
        if (filter.decides)
            matches.push_back(MailFilterMatch{"from contains x", 3, 5, filter.folder});
        r.folder = msgRouter.RouteMessage(filter.decides, filter.decides, filter.junkCheck, filter.train,
                                          filter.folder, matches, !filter.decides, nullptr, in,
                                          withFields ? &r.fields : nullptr, r.info, true, logNode);
    }
    // The fields' names in the order they were set, from the first X-Pelbo one.
    static std::vector<std::string> RouteFieldNames(const MsgFields& fields)
    {
        std::vector<std::string> names;
        // Looks at the first 64 fields only; a message with more would need a higher bound here.
        for (uint32_t i = 0; i < 64; ++i) {
            std::string name = fields.NameAt(i);
            if (name.rfind("X-Pelbo-", 0) == 0)
                names.push_back(name);
        }
        return names;
    }

    TestFolders folders;
    RecordingLog log;
};

// The sender alone leaves two candidates, 00000010 and 00000011. The recipient settles it, so the
// reason is "Recipient" and the folder 00000010. The probability of 0.25 stays below the minimum
// of 0.5 and does not interfere.
TEST_F(ZoneMsgRouterTest, TheDecisionFilesTheMessageAndStampsItInOrder)
{
    junk->probability = 0.25;
    Routed r;
    Route(r, MailText("bob2@example.com", "erin@example.com"));
    EXPECT_EQ(r.folder, FolderId(0x10));
    EXPECT_EQ(RouteFieldNames(r.fields),
              (std::vector<std::string>{"X-Pelbo-Junk-Probability", "X-Pelbo-Folder-Sender", "X-Pelbo-Folder-Recipient",
                                        "X-Pelbo-Folder-Reason", "X-Pelbo-Folder", "X-Pelbo-Log-Tag"}));
    EXPECT_EQ(r.fields.GetByName("X-Pelbo-Folder-Sender"), "00000010, 00000011");
    EXPECT_EQ(r.fields.GetByName("X-Pelbo-Folder-Reason"), "Recipient");
    EXPECT_EQ(r.fields.GetByName("X-Pelbo-Folder"), "00000010");
    // The tag is the day and the position that AddRecord returned, joined by a dot, so it can only
    // be set after the record has been appended.
    EXPECT_EQ(r.fields.GetByName("X-Pelbo-Log-Tag"), "2009-03-07.4294967295");
    EXPECT_EQ(log.rules, (std::vector<int>{RLR_Rbi}));
}

// Where the filter's decision stands, the call returns 0 and not the filter's folder 0x13; the log
// rule is what tells this from the case where nothing decided. A junk check overrides the filter
// only when the probability reaches the minimum: 0.9 files into 0x99, while 0.2 and the uncomputed
// -1 do not.
TEST_F(ZoneMsgRouterTest, TheRouteAndItsLogRuleFollowWhoDecided)
{
    const struct {
        const char* what;
        const char* from;
        double junkprob;
        Filter filter;
        FolderId folder;
        int rule;
    } cases[] = {
        {"junk by its probability", "x@spam.example", 0.9, {}, 0x99, RLR_JunkFilter},
        {"nothing decided, no filter", "x@spam.example", 0.1, {}, 0, RLR_None},
        {"a deciding filter's junk check", "alice@work.example", 0.9, {true, true, false, 0x13}, 0x99,
         RLR_JunkFilter},
        {"a deciding filter without the junk check", "x@spam.example", 0.9, {true, false, false, 0x13}, 0,
         RLR_EmailFilters},
        {"a junk check without a probability", "x@spam.example", -1, {true, true, false, 0x13}, 0, RLR_EmailFilters},
        {"a junk check below the minimum", "x@spam.example", 0.2, {true, true, false, 0x13}, 0, RLR_EmailFilters},
    };
    for (const auto& c : cases) {
        junk->probability = c.junkprob;
        // The log lives as long as the test, so without this each row would also see the rules of
        // the rows before it.
        log.rules.clear();
        Routed r;
        Route(r, MailText(c.from, "nobody@else.example"), c.filter);
        EXPECT_EQ(r.folder, c.folder) << c.what;
        EXPECT_EQ(log.rules, (std::vector<int>{c.rule})) << c.what;
    }
}

TEST_F(ZoneMsgRouterTest, AJunkCheckWithoutAJunkFilterNeverFilesIntoJunk)
{
    // Sets the router up again with the same address book but no junk filter, which leaves the
    // probability at -1.
    router.Init(&book, nullptr, nullptr, nullptr);
    Routed r;
    Route(r, MailText("x@spam.example", "nobody@else.example"), Filter{true, true, false, 0x13});
    EXPECT_EQ(r.folder, FolderId(0));
    EXPECT_EQ(r.fields.GetByName("X-Pelbo-Junk-Probability"), "-1");
}

TEST_F(ZoneMsgRouterTest, ADecidingFilterThatTrainsTeachesTheJunkFilterAndItsFolder)
{
    EnableContent();
    junk->probability = 0.1;
    // Reads the counters anew on each call, so the same lambda serves before and after training.
    auto count = [&](int category) {
        const dictionary& words = junk->GetDictionary();
        return category == dictionaryWord::Junk ? words.nJunkMessages : words.nMailMessages;
    };
    const int32_t junkBefore = count(dictionaryWord::Junk), mailBefore = count(dictionaryWord::Mail);
    // Confirms that folder 0x13 has no content category yet; otherwise finding one at the end
    // would not prove that the training made it.
    ASSERT_EQ(content.FindCategory("00000013"), -1);

    Routed toJunk;
    // Training towards the Junk folder 0x99 counts the message as junk; training towards 0x13
    // below counts the same message as mail and creates a category for that folder.
    Route(toJunk, MailText("x@spam.example", "nobody@else.example"), Filter{true, false, true, 0x99});
    EXPECT_EQ(count(dictionaryWord::Junk), junkBefore + 1);
    EXPECT_EQ(content.FindCategory("00000099"), -1);  // the Junk folder is no content category

    Routed toOther;
    Route(toOther, MailText("x@spam.example", "nobody@else.example"), Filter{true, false, true, 0x13});
    EXPECT_EQ(count(dictionaryWord::Mail), mailBefore + 1);
    EXPECT_GE(content.FindCategory("00000013"), 0);
}

// The caller passes no field list, so there is nowhere to put the log tag, yet the record is still
// appended and the folder is still decided.
TEST_F(ZoneMsgRouterTest, WithoutFieldsNothingIsWrittenButTheLogStillGetsItsRecord)
{
    junk->probability = 0.25;
    Routed r;
    Route(r, MailText("alice@work.example", "nobody@else.example"), {}, false);
    EXPECT_EQ(r.folder, FolderId(0x10));
    EXPECT_EQ(RouteFieldNames(r.fields), std::vector<std::string>{});
    EXPECT_EQ(log.appended.size(), 1u);
}

TEST_F(ZoneMsgRouterTest, ALogNodeIsMadeEvenWithLoggingOffAndNamesTheFiltersFolderWhenNothingDecided)
{
    SetParamBool(PRM_EMailFilters_LogEnable, false);
    junk->probability = 0.1;
    Routed r;
    xmlNodePtr node = nullptr;
    // The filter decided nothing but names 0x13. With logging off, asking for the node is enough
    // to have one built, and it carries that folder's name, "Other".
    Route(r, MailText("x@spam.example", "nobody@else.example"), Filter{false, false, false, 0x13}, true, &node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(XmlGetAttrString(node, "folder"), "Other");
    EXPECT_NE(XmlFindChild(node, "rbi"), nullptr);
    // The node was handed to the caller and never reached AddRecord, so the test has to free it.
    xmlFreeNode(node);
    EXPECT_TRUE(log.appended.empty());
    EXPECT_EQ(r.fields.GetByName("X-Pelbo-Log-Tag"), "");
}

TEST_F(ZoneMsgRouterTest, TheTaskFormReportsTheFiguresTheStatisticsNeed)
{
    SetZoneRouter(&router, &cfg);
    std::unique_ptr<MsgRouter> made = NewZoneMsgRouter();
    // The registration is cleared before the new router is used: routing below works without it,
    // while a further NewZoneMsgRouter call returns null.
    SetZoneRouter(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(NewZoneMsgRouter(), nullptr);

    junk->probability = 0.75;
    std::istringstream in(MailText("alice@work.example", "nobody@else.example"));
    MsgFields fields;
    MailRouteQuery query;
    query.stream = &in;
    query.fields = &fields;
    query.train = true;
    query.writeLog = true;
    MailRouteFigures figures;
    EXPECT_EQ(made->RouteMessage(query, figures), FolderId(0x10));
    EXPECT_EQ(figures.junkprob, 0.75);
    EXPECT_EQ(figures.junkminprob, 0.5);
    EXPECT_EQ(figures.destination, FolderId(0x10));
}

// Re-filtering judges stored mail through the same decision, without training, and
// reads at most [Rbi] MaxAnalyzeLength bytes of the message.
TEST_F(ZoneMsgRouterTest, RefilteringAsksTheDecisionForTheJunkFigures)
{
    RouterJunkAnalysis analysis;
    double probability = 0, minimum = 0;
    // With no zone router registered, the analysis has nothing to ask and returns false.
    EXPECT_FALSE(analysis.Analyze(MailText("x@spam.example", "nobody@else.example"), probability, minimum));

    SetZoneRouter(&router, &cfg);
    // Makes the junk filter train on whatever it judges, so the zero message counts checked below
    // show that re-filtering suppresses training.
    junk->cfg.SetTrainAlways(true);
    junk->probability = 0.7;
    SetParamInt(PRM_Rbi_MaxAnalyzeLength, 60);
    const std::string text = MailText("x@spam.example", "nobody@else.example", "", std::string(500, 'w'));
    const bool judged = analysis.Analyze(text, probability, minimum);
    // The registration is global, so it is cleared before the checks and the result is kept in a
    // variable until then.
    SetZoneRouter(nullptr, nullptr);
    EXPECT_TRUE(judged);
    EXPECT_EQ(probability, 0.7);
    EXPECT_EQ(minimum, 0.5);
    EXPECT_EQ(junk->lastText, text.substr(0, 60));
    EXPECT_EQ(junk->GetDictionary().nJunkMessages + junk->GetDictionary().nMailMessages, 0);

    // A probability of -1 means that none was computed, and the analysis then reports failure
    // although a router is registered.
    junk->probability = -1;
    SetZoneRouter(&router, &cfg);
    EXPECT_FALSE(analysis.Analyze(text, probability, minimum));
    SetZoneRouter(nullptr, nullptr);
}

} // namespace msgroutertest
