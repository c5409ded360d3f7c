// The sections of a binary on one connection: while one part is received, the commands
// for the next two are already with the server. Against nnrpd the file arrives whole and
// exact with every part asked for once; against the scripted server, replies that come
// slowly, name another article, or never come because the connection closed between
// two commands sent back to back: no reply is taken for another command's, nothing is
// lost, and a retry starts at the first part that did not arrive.
#include "tests/articles/BodyRetrievalFixture.h"
#include "tests/articles/ScriptedNntpPeer.h"

#include "base/Format.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pipelinedfetchtest {

using bodyfixture::GroupArticle;

constexpr int32_t kPipelineDate = 1262304000;  // 2010-01-01

// A yEnc file of six posts of about 33 KB of text each, numbered 1 … 6.
struct SixParts {
    bodyfixture::EncodedFile file;
    std::vector<GroupArticle> articles;

    explicit SixParts(const std::string& dir)
    {
        file = bodyfixture::Uuenview(dir, "six.bin", 180000, "-y", 250, "Six", bodyfixture::NewsGroupFolder::kGroup,
                                     9);
        int32_t date = kPipelineDate;
        for (size_t part = 0; part < file.posts.size(); ++part) {
            articles.push_back({part + 1, Id(part + 1), ""});
            articles.back().text = bodyfixture::AsArticle(file.posts[part], Id(part + 1), date += 60);
        }
    }
    static std::string Id(size_t number) { return Format("<six.%zu@example.com>", number); }
    static std::vector<std::string> ByNumber(int first, int last)
    {
        std::vector<std::string> out;
        for (int n = first; n <= last; ++n)
            out.push_back("ARTICLE " + std::to_string(n));
        return out;
    }
    // The reply a server gives for the part by number.
    std::string ReplyOf(size_t number) const
    {
        return "220 " + std::to_string(number) + " " + Id(number) + "\r\n" +
               nntppeer::ScriptedNntpPeer::Wire(articles.at(number - 1).text) + ".\r\n";
    }
};

class PipelinedFetchTest : public bodyfixture::RetrievingFolder {
protected:
    void Fill()
    {
        parts = std::make_unique<SixParts>(dir);
        ASSERT_EQ(parts->articles.size(), 6u);
        FillGroup(parts->articles, true);
        for (const GroupArticle& article : parts->articles)
            peer.Add(article.number, article.msgId, article.text);
        row = RowOf(SixParts::Id(1));
        ASSERT_GE(row, 0);
    }
    bool Whole() { return State(row) == 1 && Decoded("six.bin") == parts->file.data; }
    // Waits for the connection's retry wait, lets the server serve again (a stopped
    // one restarted) and retries.
    void RetryOnceFailed(bool stopped)
    {
        ASSERT_TRUE(tasktest::PumpUntil([&] { return mgr->HasRetryingChannels(); }, 15000))
            << ::testing::PrintToString(recorder.log.Lines());
        EXPECT_EQ(State(row), ARS_Queued);
        peer.Release();
        if (stopped)
            peer.Restart();
        peer.Mark();
        mgr->Retry(ChannelKey());
    }

    std::unique_ptr<SixParts> parts;
    nntppeer::ScriptedNntpPeer peer{kGroup};
    int32_t row = -1;
};

TEST_F(PipelinedFetchTest, AgainstNnrpdEveryPartIsAskedForOnceAndTheFileIsExact)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    UseServer(nnrpd.Port(), false);
    EXPECT_EQ(Retrieve({row}), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Sent("ARTICLE"), SixParts::ByNumber(1, 6));
    EXPECT_TRUE(Whole()) << Decoded("six.bin").size();
    EXPECT_TRUE(TaskTempFilesGone());
}

// The first part held halfway: the commands for the second and third are waiting at the
// server before the first has ended. Then the server answers in small pieces with
// pauses.
TEST_F(PipelinedFetchTest, TheNextPartIsAskedForWhileOneIsReceivedAndSlowRepliesStayInStep)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    peer.Hold("ARTICLE 1", 20000);
    UseServer(peer.Port(), false);
    Queue({row});
    ASSERT_TRUE(tasktest::PumpUntil([&] { return peer.IsHolding(); }, 15000));
    EXPECT_TRUE(
        tasktest::PumpUntil([&] { return peer.SentWhileHolding() == "ARTICLE 2\r\nARTICLE 3\r\n"; }, 15000))
        << peer.SentWhileHolding();
    peer.Trickle(1500, 1);
    peer.Release();
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(peer.Commands("ARTICLE"), SixParts::ByNumber(1, 6));
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_TRUE(Whole()) << Decoded("six.bin").size();
}

// A reply that names another article than the one asked for. By number, it is read
// and thrown away and the part asked for by its Message-ID behind the command already
// sent ahead; asked for by Message-ID (sent ahead), the connection is out of step: it
// ends, and the retry asks again from that part. Neither stores another part's text
// in its place.
TEST_F(PipelinedFetchTest, AReplyNamingAnotherPartIsNeverTakenForTheOneAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    peer.ReplyOnce("ARTICLE 3", parts->ReplyOf(4));
    UseServer(peer.Port(), false);
    EXPECT_EQ(Retrieve({row}), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(peer.Commands("ARTICLE"), (std::vector<std::string>{"ARTICLE 1", "ARTICLE 2", "ARTICLE 3", "ARTICLE 4",
                                                                   "ARTICLE " + SixParts::Id(3), "ARTICLE 5",
                                                                   "ARTICLE 6"}));
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_TRUE(Whole()) << Decoded("six.bin").size();
}

TEST_F(PipelinedFetchTest, AReplyByMessageIdNamingAnotherPartEndsTheConnectionAndTheRetryAsksAgain)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    peer.ReplyOnce("ARTICLE " + SixParts::Id(3), parts->ReplyOf(4));
    UseServer(peer.Port(), true);
    Queue({row});
    RetryOnceFailed(false);
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> expected, again;
    for (int n = 3; n <= 6; ++n)
        expected.push_back("ARTICLE " + SixParts::Id(size_t(n)));
    // The failed connection's thread may still read the command sent ahead of the
    // stray reply.
    for (const auto& [connection, command] : peer.Journal())
        if (connection > 0 && command.rfind("ARTICLE", 0) == 0)
            again.push_back(command);
    EXPECT_EQ(again, expected);
    EXPECT_TRUE(HasLine("notify ", "sent a line that answers no command"))
        << ::testing::PrintToString(Lines("notify "));
    EXPECT_TRUE(Whole()) << Decoded("six.bin").size();
}

// A part the server does not have, answered while the commands for the next ones are
// with it already: the connection goes on with their replies, each part is asked for
// once on the one connection, and none is taken for another.
TEST_F(PipelinedFetchTest, APartMissingBetweenPartsAskedForAheadKeepsTheConnectionInStep)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    peer.ReplyOnce("ARTICLE 3", "430 no such article\r\n");
    UseServer(peer.Port(), false);
    Retrieve({row});
    EXPECT_EQ(peer.Connections(), 1);
    std::vector<std::string> asked = peer.Commands("ARTICLE");
    for (int n : {1, 2, 4, 5, 6})
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "ARTICLE " + std::to_string(n)), 1)
            << n << " " << ::testing::PrintToString(asked);
    EXPECT_FALSE(HasLine("notify ", "sent a line that answers no command"))
        << ::testing::PrintToString(Lines("notify "));
}

// The connection ends between commands sent back to back: after the server sent the
// second part whole it closes on the third command; or it is cut halfway through the
// second part while the third and fourth are asked for already. The retry asks for the first
// part that did not arrive and on from there, each once, and the file is exact.
struct CutCase {
    const char* name;
    bool cutMidPart;  // else: closed on the command for part 3
    int firstAgain;
};

class PipelinedCutTest : public PipelinedFetchTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PipelinedCutTest, TheRetryResumesAtTheFirstMissingPart)
{
    const CutCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Fill());
    if (c.cutMidPart)
        peer.Hold("ARTICLE 2", 15000);
    else
        peer.CloseOn("ARTICLE 3");
    UseServer(peer.Port(), false);
    Queue({row});
    if (c.cutMidPart) {
        ASSERT_TRUE(tasktest::PumpUntil(
            [&] { return peer.SentWhileHolding() == "ARTICLE 3\r\nARTICLE 4\r\n"; }, 15000))
            << peer.SentWhileHolding();
        peer.Stop();
    }
    RetryOnceFailed(c.cutMidPart);
    EXPECT_EQ(WaitForTask(), TaskBase::TR_SUCCEEDED);
    // The commands of the new connection (the cut one's thread may still read the
    // line that waited in its buffer).
    std::vector<std::string> again;
    for (const auto& [connection, command] : peer.Journal())
        if (connection > 0 && command.rfind("ARTICLE", 0) == 0)
            again.push_back(command);
    EXPECT_EQ(again, SixParts::ByNumber(c.firstAgain, 6));
    EXPECT_TRUE(Whole()) << Decoded("six.bin").size();
    EXPECT_TRUE(TaskTempFilesGone());
}

INSTANTIATE_TEST_SUITE_P(ClosedOrCut, PipelinedCutTest,
                         ::testing::Values(CutCase{"ClosedBetweenCommands", false, 3},
                                           CutCase{"CutWithTheNextAskedFor", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace pipelinedfetchtest
