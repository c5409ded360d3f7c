// Getting new headers end to end: the header task on a channel to INN's nnrpd, the
// folder's new-headers buffer and the merge into the folder's list.
#include "articles/ArticleList.h"
#include "articles/headers/NewArticlesBuf.h"
#include "base/Format.h"
#include "sessions/HeadersTask.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "tests/articles/NewsFolderSupport.h"
#include "tests/articles/SortFixture.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ScopedProgramPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace headersretrievaltest {

using namespace sessiontest;

constexpr FolderId kFolder = 0x3C;
constexpr const char* kGroup = "local.test.group0";
constexpr int32_t kBase = 1262304000;  // 2010-01-01

// A Date field as a server hands it out. The test writes it with names of its own: the
// program's names come from the UI strings, which are not the subject here.
std::string DateField(int32_t seconds)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = seconds;
    struct tm tm {};
    gmtime_r(&t, &tm);
    return Format("%s, %02d %s %d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

class UsableServers : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t) override { return true; }
};

class HeadersRetrievalTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SetHomeDirectory(testsupport::MakeTempDir("headers-retrieval") + "/");
        params.Set(PRM_Misc_DATFileLargeBlocks, 1);
        SessionFixture::SetUp();
        if (!sockettest::NnrpdServer::IsInstalled())
            GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
        m_installed = true;
        sortfixture::ResetFolderMgrWith({kFolder});
        m_previousUsable = SetNewsServerServices(&m_usable);
        m_previousServices = SetHeadersTaskServices(newsfoldertest::RealBufferServices(
            [this](FolderId) { ++begins; }, [this](FolderId) { ++ends; }));
        m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        newsfoldertest::PlanGroupOnServer1(List(), kGroup, false);
        nnrpd.Start();
    }
    void TearDown() override
    {
        SessionFixture::TearDown();
        if (!m_installed)
            return;
        m_view.reset();
        SetHeadersTaskServices(m_previousServices);
        SetNewsServerServices(m_previousUsable);
        sortfixture::ResetFolderMgr();
    }

    ArticleList& List() { return *m_view->GetArticleList(); }

    // Articles 1..count, each a reply to the one before.
    void Store(uint64_t count)
    {
        std::vector<std::pair<uint64_t, std::string>> articles;
        for (uint64_t n = 1; n <= count; ++n) {
            std::string text = Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\n"
                                      "Newsgroups: %s\nSubject: %s\nDate: %s\nMessage-ID: <%" PRIu64
                                      ".test@example.com>\n",
                                      kGroup, n == 1 ? "Thread" : "Re: Thread",
                                      DateField(kBase + int32_t(n) * 60).c_str(), n);
            if (n > 1)
                text += Format("References: <%" PRIu64 ".test@example.com>\n", n - 1);
            text += "Lines: 1\n\nBody.\n";
            articles.emplace_back(n, text);
        }
        nnrpd.StoreArticles(kGroup, articles);
    }
    // Runs one Get Headers and waits until the folder's list has taken the result.
    int GetHeaders()
    {
        int result = Run(new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, RK_NewHeaders, 0));
        EXPECT_TRUE(tasktest::PumpUntil([&] { return !List().IsUpdating() && !HasHeadersTask(kFolder); }, 15000));
        return result;
    }
    std::vector<std::string> Fetches() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines("logwin"))
            if (size_t at = line.find("    <XOVER"); at != std::string::npos)
                out.push_back(line.substr(at + 5));
        return out;
    }
    // Message-ID and depth of each row in display order.
    std::vector<std::pair<std::string, int32_t>> Rows()
    {
        std::vector<std::pair<std::string, int32_t>> rows;
        int32_t count = List().GetRowCount();
        for (int32_t i = 0; i < count; ++i) {
            ArticleRow row = List().GetRow(i, true);
            rows.emplace_back(row.header->GetMsgId(), row.depth);
        }
        return rows;
    }

    sockettest::NnrpdServer nnrpd;
    std::atomic<int> begins{0}, ends{0};

private:
    testsupport::ScopedProgramPaths m_paths;
    UsableServers m_usable;
    NewsServerServices* m_previousUsable = nullptr;
    HeadersTaskServices m_previousServices;
    std::unique_ptr<ArticleListView> m_view;
    bool m_installed = false;
};

TEST_F(HeadersRetrievalTest, GetHeadersFetchesEveryHeaderThreadedAndASecondRunOnlyTheNewOnes)
{
    SetServer(SK_NNTP, TestServer{Loopback(nnrpd.Port()), {}});
    Store(30);
    EXPECT_EQ(GetHeaders(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Fetches(), std::vector<std::string>{"XOVER 1-30"});
    std::vector<std::pair<std::string, int32_t>> rows = Rows();
    ASSERT_EQ(rows.size(), 30u);
    // One thread: the first article at its top, every reply below it.
    EXPECT_EQ(rows[0], (std::pair<std::string, int32_t>{"<1.test@example.com>", 0}));
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i].second, 0) << rows[i].first;

    // nnrpd reads its group list when a connection starts: the next run connects anew.
    mgr->Cancel(0, true);
    EXPECT_TRUE(tasktest::PumpUntil([&] { return ChannelState(SK_NNTP) == -1; }));
    recorder.log.Clear();
    Store(40);
    EXPECT_EQ(GetHeaders(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Fetches(), std::vector<std::string>{"XOVER 31-40"});
    rows = Rows();
    ASSERT_EQ(rows.size(), 40u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i].second, 0) << rows[i].first;
    EXPECT_EQ(begins.load(), 2);
}

// A server without XOVER: the six XHDR passes give the same threaded rows.
TEST_F(HeadersRetrievalTest, AnXhdrOnlyServerGivesTheSameRowsAsXover)
{
    TestServer server{Loopback(nnrpd.Port()), [](ServerProps& props) {
                          static_cast<NntpServerProps&>(props).xhdrOnly = true;
                      }};
    SetServer(SK_NNTP, server);
    Store(30);
    EXPECT_EQ(GetHeaders(), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Fetches().empty());
    EXPECT_TRUE(HasLine("logwin", "    <XHDR REFERENCES 1-30"));
    std::vector<std::pair<std::string, int32_t>> rows = Rows();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0], (std::pair<std::string, int32_t>{"<1.test@example.com>", 0}));
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i].second, 0) << rows[i].first;
}

// A first fetch limited by date searches for where the articles of the last days
// start and fetches only those.
TEST_F(HeadersRetrievalTest, AFirstSampleOfDaysFetchesOnlyTheArticlesOfThoseDays)
{
    SetServer(SK_NNTP, TestServer{Loopback(nnrpd.Port()), {}});
    params.Set(PRM_Groups_SampleDays, 2);
    // 600 articles an hour apart up to now: the last two days hold about 48 of them.
    const int32_t now = int32_t(time(nullptr));
    std::vector<std::pair<uint64_t, std::string>> articles;
    for (uint64_t n = 1; n <= 600; ++n)
        articles.emplace_back(n, Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\n"
                                        "Newsgroups: %s\nSubject: Article %" PRIu64 "\nDate: %s\nMessage-ID: <%" PRIu64
                                        ".test@example.com>\nLines: 1\n\nBody.\n",
                                        kGroup, n, DateField(now - int32_t(600 - n) * 3600).c_str(),
                                        n));
    nnrpd.StoreArticles(kGroup, articles);
    int result = Run(new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, RK_SampleDays, 0));
    EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(tasktest::PumpUntil([&] { return !List().IsUpdating() && !HasHeadersTask(kFolder); }, 15000));
    EXPECT_TRUE(HasLine("logwin", "    <XHDR DATE 301"));
    // The date limit is the start of yesterday: between 25 and 48 hours of articles
    // arrive; the older ones of the fetched range are dropped by date.
    int32_t rows = List().GetRowCount();
    EXPECT_GE(rows, 25);
    EXPECT_LE(rows, 49);
    std::vector<std::string> fetches = Fetches();
    ASSERT_EQ(fetches.size(), 1u);
    uint64_t low = 0;
    ASSERT_EQ(std::sscanf(fetches[0].c_str(), "XOVER %" SCNu64 "-600", &low), 1) << fetches[0];
    EXPECT_GT(low, 600u - 49 - 256);
}

// Timed, not run by default (storing and indexing the articles for the server takes
// about a minute): --gtest_also_run_disabled_tests --gtest_filter='*TwoHundredThousand*'.
TEST_F(HeadersRetrievalTest, DISABLED_TwoHundredThousandHeadersIntoAnEmptyFolder)
{
    SetServer(SK_NNTP, TestServer{Loopback(nnrpd.Port()), {}});
    constexpr uint64_t kMany = 200000;
    std::vector<std::pair<uint64_t, std::string>> articles;
    articles.reserve(kMany);
    for (uint64_t n = 1; n <= kMany; ++n)
        articles.emplace_back(n, Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\n"
                                        "Newsgroups: %s\nSubject: Article %" PRIu64 "\nDate: %s\nMessage-ID: <%" PRIu64
                                        ".test@example.com>\nLines: 1\n\nBody.\n",
                                        kGroup, n, DateField(kBase + int32_t(n) * 60).c_str(),
                                        n));
    nnrpd.StoreArticles(kGroup, articles);
    auto start = std::chrono::steady_clock::now();
    int result = Run(new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, RK_AllHeaders, 0), 600000);
    EXPECT_TRUE(tasktest::PumpUntil([&] { return !List().IsUpdating() && !HasHeadersTask(kFolder); }, 600000));
    auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(List().GetRowCount(), int32_t(kMany));
    std::printf("  Get Headers of %llu articles: %lld ms\n", (unsigned long long)kMany,
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

} // namespace headersretrievaltest
