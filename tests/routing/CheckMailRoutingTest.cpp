// Check Mail with routing: the real retrieval task fetches crafted messages from
// Dovecot and routes each through the router registered at the task's router maker,
// over the test's address book, a junk filter that judges by the message's words and
// a recording routing log. Each message is filed into its folder or Junk with the
// routing fields in order; forged routing fields never survive; a classifier that
// fails leaves its message and the later ones on the server.
#include "tests/routing/RoutingTestSupport.h"
#include "tests/sessions/GetMailFixture.h"

#include "routing/FilterAnalysisInfo.h"
#include "routing/RouteLogSink.h"
#include "routing/ZoneMsgRouter.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

namespace checkmailrouting {

using namespace routingtest;

// Junk when the message speaks of a casino; a message that says "explode" breaks the
// classification.
class WordJunkFilter : public AnnoyFilter {
public:
    WordJunkFilter()
    {
        cfg.SetMinJunkProb(0.5);
        cfg.SetTrainAlways(false);
        cfg.SetVerbose(false);
    }
    double Classify(std::istream& message) override
    {
        std::string text((std::istreambuf_iterator<char>(message)), std::istreambuf_iterator<char>());
        if (text.find("explode") != std::string::npos)
            throw AnnoyFilterError("classification failed");
        return text.find("casino") != std::string::npos ? 0.99 : 0.01;
    }
};

class TagLog : public RouteLogSink {
public:
    TagLog() : m_previous(SetRouteLogSink(this)) {}
    ~TagLog() override { SetRouteLogSink(m_previous); }
    xmlNodePtr BuildRouteLogRecord(int rule, const ZoneRouteInfo& info, const std::vector<MailFilterMatch>&,
                                   const MsgFields*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        rules.push_back(rule);
        ids.push_back(info.messageid);
        return xmlNewNode(nullptr, BAD_CAST "routeinfo");
    }
    void AddRecord(xmlNodePtr, std::string& day, uint32_t& position) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        day = "2026-12-15";
        position = uint32_t(1000 * ++appended);
    }
    std::mutex mutex;
    std::vector<int> rules;
    std::vector<std::string> ids;
    int appended = 0;

private:
    RouteLogSink* m_previous;
};

// Puts the statistics back as they were.
class ScopedJunkStats {
public:
    ScopedJunkStats()
    {
        for (ParamId id : kCounts)
            m_counts.push_back(GetParamInt(id));
        m_start = GetParamString(PRM_JunkStats_StartDate);
    }
    ~ScopedJunkStats()
    {
        for (size_t i = 0; i < std::size(kCounts); ++i)
            SetParamInt(kCounts[i], m_counts[i]);
        SetParamString(PRM_JunkStats_StartDate, m_start);
    }

private:
    static constexpr ParamId kCounts[] = {
        PRM_JunkStats_Filter,       PRM_JunkStats_Rbi,          PRM_JunkStats_FalsePosAvoided,
        PRM_JunkStats_Junk,         PRM_JunkStats_JunkFalsePos, PRM_JunkStats_JunkFalseNeg,
        PRM_JunkStats_Unclassified, PRM_JunkStats_Mail};
    std::vector<int32_t> m_counts;
    std::string m_start;
};

// One body row of the statistics page.
std::string StatisticsRow(const std::string& label, int count, const char* percent)
{
    return label + "</td><td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">" + std::to_string(count) +
           "</td><td width=\"60\" bgcolor=\"#FFFFFF\" align=\"right\">" + percent + "</td>";
}

class CheckMailRoutingTest : public getmailtest::GetMailDovecotTest {
protected:
    void SetUp() override
    {
        GetMailDovecotTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_dir = testsupport::MakeTempDir("checkmailbook");
        testsupport::WriteFileText(m_dir + "/contact.xml", Book());
        book.Load(m_dir, &zones, &personas);
        router.Init(&book, &junk, nullptr, nullptr);
        cfg.SetZoneContentAnalysis(false);
        SetZoneRouter(&router, &cfg);
        SetZoneMsgRouterFactory(&NewZoneMsgRouter);
    }
    void TearDown() override
    {
        SetZoneRouter(nullptr, nullptr);
        GetMailDovecotTest::TearDown();
    }
    static std::string Crafted(const std::string& id, const std::string& from, const std::string& to,
                               const std::string& extra, const std::string& body)
    {
        return "From: " + from + "\nTo: " + to + "\nSubject: " + id + "\nMessage-ID: <" + id +
               "@x>\nDate: Mon, 14 Dec 2026 00:00:00 +0000\n" + extra + "\n" + body + "\n";
    }
    // The stored message's routing fields, "name: value", in the order stored.
    static std::vector<std::string> RouteFields(const std::string& stored)
    {
        std::vector<std::string> fields;
        const size_t end = stored.find("\r\n\r\n");
        std::istringstream header(stored.substr(0, end));
        for (std::string line; std::getline(header, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("X-Pelbo-", 0) == 0 && line.rfind("X-Pelbo-Received", 0) != 0)
                fields.push_back(line);
        }
        return fields;
    }

    TestFolders folders;
    TestZones zones;
    TestPersonas personas;
    ZabMgr book;
    WordJunkFilter junk;
    RouterCfg cfg;
    ZoneRouter router;
    TagLog log;
    std::string m_dir;
};

TEST_F(CheckMailRoutingTest, EachMessageIsFiledByWhatRoutingFoundAndStampedInOrder)
{
    dovecot.Deliver("1", Crafted("known", "Alice <alice@work.example>", "me@example.net", "", "Minutes attached."));
    dovecot.Deliver("2", Crafted("junk", "x@spam.example", "me@example.net", "", "Win at the casino now."));
    dovecot.Deliver("3", Crafted("forged", "x@spam.example", "list@lists.example",
                                 "X-Pelbo-Folder: 00000013\nX-Pelbo-Train-Legitimate: 99\n", "List news."));
    dovecot.Deliver("4", Crafted("stranger", "y@else.example", "me@example.net", "", "Hello."));
    SetPop({});
    ScopedJunkStats keptStats;
    FilterAnalysisInfo statistics;
    statistics.Reset();
    const int32_t junkStat = GetParamInt(PRM_JunkStats_Junk), rbi = GetParamInt(PRM_JunkStats_Rbi);
    const int32_t avoided = GetParamInt(PRM_JunkStats_FalsePosAvoided);
    ASSERT_EQ(Check(), TaskBase::TR_SUCCEEDED);

    std::vector<std::string> texts = StoredTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(RouteFields(texts[0]),
              (std::vector<std::string>{"X-Pelbo-Log-Tag: 2026-12-15.1000", "X-Pelbo-Junk-Probability: 0.01",
                                        "X-Pelbo-Folder-Sender: 00000010", "X-Pelbo-Folder-Reason: Sender",
                                        "X-Pelbo-Folder: 00000010"}));
    EXPECT_EQ(RouteFields(texts[1]),
              (std::vector<std::string>{"X-Pelbo-Log-Tag: 2026-12-15.2000", "X-Pelbo-Junk-Probability: 0.99",
                                        "X-Pelbo-Folder-Reason: Junk", "X-Pelbo-Folder: 00000099"}));
    // The forged fields are gone; only routing's own stand. (The log tag, a field of the
    // message table, is written with the program's received line, before the others.)
    EXPECT_EQ(RouteFields(texts[2]),
              (std::vector<std::string>{"X-Pelbo-Log-Tag: 2026-12-15.3000", "X-Pelbo-Junk-Probability: 0.01",
                                        "X-Pelbo-Folder-Reason: Mailing list", "X-Pelbo-Folder: 00000012"}));
    EXPECT_EQ(RouteFields(texts[3]), (std::vector<std::string>{"X-Pelbo-Log-Tag: 2026-12-15.4000",
                                                               "X-Pelbo-Junk-Probability: 0.01"}));
    {
        std::lock_guard<std::mutex> lock(getmailtest::g_routeLock);
        // The account's folder (the task opens it first), then each routing destination;
        // the stranger stays in the account's folder.
        EXPECT_EQ(getmailtest::g_opened, (std::vector<FolderId>{0, 0x10, 0x99, 0x12}));
    }
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.rules, (std::vector<int>{RLR_Rbi, RLR_JunkFilter, RLR_Rbi, RLR_None}));
        EXPECT_EQ(log.ids, (std::vector<std::string>{"<known@x>", "<junk@x>", "<forged@x>", "<stranger@x>"}));
    }
    EXPECT_EQ(GetParamInt(PRM_JunkStats_Junk), junkStat + 1);
    EXPECT_EQ(GetParamInt(PRM_JunkStats_Rbi), rbi + 2);
    EXPECT_EQ(GetParamInt(PRM_JunkStats_FalsePosAvoided), avoided);
    // The statistics page shows what this check counted.
    const std::string page = BuildRoutingStatisticsHtml(statistics);
    for (const std::string& row :
         {StatisticsRow("Route by Email Filter", 0, "0.0%"), StatisticsRow("Route by Identity", 2, "50.0%"),
          StatisticsRow("Route to Junk", 1, "25.0%"), StatisticsRow("Route to Default Folder", 1, "25.0%"),
          StatisticsRow("Total Email Received", 4, "100.0%"), StatisticsRow("Accurate Classifications", 4, "100.0%")})
        EXPECT_NE(page.find(row), std::string::npos) << row;
    EXPECT_EQ(page.find("were avoided"), std::string::npos);
    QuitSessions();
    EXPECT_TRUE(dovecot.Messages().empty());
}

TEST_F(CheckMailRoutingTest, AFailingClassifierLeavesItsMessageAndTheLaterOnesOnTheServer)
{
    dovecot.Deliver("1", Crafted("first", "alice@work.example", "me@example.net", "", "Fine."));
    dovecot.Deliver("2", Crafted("second", "x@spam.example", "me@example.net", "", "It will explode."));
    dovecot.Deliver("3", Crafted("third", "y@else.example", "me@example.net", "", "Fine too."));
    SetPop({});
    EXPECT_EQ(Check(), TaskBase::TR_FAILED);
    std::vector<std::string> texts = StoredTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Subject: first"), std::string::npos);
    for (const std::string& command : Commands("DELE"))
        EXPECT_EQ(command, "DELE 1");
    QuitSessions();
    EXPECT_GE(dovecot.Messages().size(), 2u);
}

// Folders that share the fixture's data file but answer with their own id; Work
// (00000010) asks for routed mail read. Each message's folder and read state are kept.
struct StoredAs {
    FolderId folder;
    bool read;
    bool operator==(const StoredAs&) const = default;
    friend void PrintTo(const StoredAs& s, std::ostream* out) { *out << std::hex << s.folder << (s.read ? " read" : " unread"); }
};
std::mutex g_storedLock;
std::vector<StoredAs> g_storedAs;

class ReadMarkingFolder : public MailFolderList {
public:
    explicit ReadMarkingFolder(FolderId id) : m_id(id) {}
    FolderId GetFolderId() const override { return m_id; }
    bool GetFolderSettings(BodyFolderSettings& settings) override { return getmailtest::g_folder->GetFolderSettings(settings); }
    bool MarksRoutedMailRead() override { return m_id == 0x10; }
    std::string PrepareMessage(const MsgFields& fields, int kind, FragmentFolderSet* fragments, int storeMode,
                               bool storeAsRead, bool remaining, MailRecord& record, BlkFile*& dataFile) override
    {
        {
            std::lock_guard<std::mutex> lock(g_storedLock);
            g_storedAs.push_back({m_id, storeAsRead});
        }
        return getmailtest::g_folder->PrepareMessage(fields, kind, fragments, storeMode, storeAsRead, remaining,
                                                     record, dataFile);
    }
    int32_t AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t bodyLines) override
    {
        return getmailtest::g_folder->AddMessage(position, streamId, record, bodyLines);
    }

private:
    FolderId m_id;
};

std::shared_ptr<MailFolderList> OpenReadMarkingFolder(FolderId id) { return std::make_shared<ReadMarkingFolder>(id); }

// A mail filter that files messages whose subject begins with "filter" into Other
// (00000013) with the priority the subject names after it ("filter-900"), the others
// into its default folder, Family (00000011), and hears which messages' decisions
// were used.
std::vector<std::string> g_usedFilters;
class SubjectFilter : public MailFilterRun {
public:
    void Process(const MsgFields& fields, uint32_t, MailFilterResult& result, FolderId& destination) override
    {
        m_subject = fields.GetByName("Subject");
        destination = 0x11;
        if (m_subject.rfind("filter-", 0) != 0)
            return;
        result.matched = true;
        result.priority = std::stoi(m_subject.substr(7));
        result.allowRouting = result.checkJunk = false;
        result.matches = {MailFilterMatch{"subject: filter", 3, uint32_t(result.priority), 0x13}};
        destination = 0x13;
    }
    void FilterUsed() override
    {
        std::lock_guard<std::mutex> lock(g_storedLock);
        g_usedFilters.push_back(m_subject);
    }

private:
    std::string m_subject;
};
std::unique_ptr<MailFilterRun> MakeSubjectFilter(FolderId) { return std::make_unique<SubjectFilter>(); }

// Routing's folder is stored read where that folder asks for it, other folders' mail
// stays unread; the filter that decided hears it was used only where no routing
// destination replaced its folder (a filter below RBIPriority yields to routing, one
// at or above it without the junk check keeps its folder).
TEST_F(CheckMailRoutingTest, RoutedReadMarksAndTheFilterThatWasUsed)
{
    const int32_t rbiPriority = GetParamInt(PRM_EMailFilters_RBIPriority);
    SetParamInt(PRM_EMailFilters_RBIPriority, 500);
    MailFilterRunFactory filters = SetMailFilterRunFactory(&MakeSubjectFilter);
    MailFolderOpener opener = SetMailFolderOpener(&OpenReadMarkingFolder);
    {
        std::lock_guard<std::mutex> lock(g_storedLock);
        g_storedAs.clear();
        g_usedFilters.clear();
    }
    dovecot.Deliver("1", Crafted("filter-100", "alice@work.example", "me@example.net", "", "Routed over a filter."));
    dovecot.Deliver("2", Crafted("filter-900", "alice@work.example", "me@example.net", "", "The filter decides."));
    dovecot.Deliver("3", Crafted("filter-100", "y@else.example", "me@example.net", "", "Nobody routes this."));
    dovecot.Deliver("4", Crafted("list", "x@spam.example", "list@lists.example", "", "List news."));
    dovecot.Deliver("5", Crafted("plain", "y@else.example", "me@example.net", "", "Hello."));
    SetPop({});
    const int result = Check();
    SetMailFilterRunFactory(filters);
    SetMailFolderOpener(opener);
    SetParamInt(PRM_EMailFilters_RBIPriority, rbiPriority);
    ASSERT_EQ(result, TaskBase::TR_SUCCEEDED);

    std::lock_guard<std::mutex> lock(g_storedLock);
    EXPECT_EQ(g_storedAs, (std::vector<StoredAs>{{0x10, true}, {0x13, false}, {0x13, false}, {0x12, false}, {0x11, false}}));
    EXPECT_EQ(g_usedFilters, (std::vector<std::string>{"filter-900", "filter-100"}));
}

} // namespace checkmailrouting
