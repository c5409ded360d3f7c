// Posting out-box messages to INN's nnrpd on loopback: single and split messages, the
// server's refusals, and a connection cut in the middle of a split post.
#include "compose/send/PostArticleTask.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "content/MimeMapRef.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "sessions/NewHeadersBuffer.h"
#include "tests/compose/SendTestSupport.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/ShippedLocales.h"
#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>

namespace posttasktest {

using namespace sessiontest;
using namespace tasktest;
using sendtest::Compose;
using sockettest::NnrpdServer;

class UsableServers : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server >= 1 && server <= 3; }
};

// An article as nnrpd spooled it: its header fields by name (the first of each).
std::map<std::string, std::string> Fields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // nnrpd may put a batch line before the article.
    if (text.rfind("#!", 0) == 0)
        at = text.find('\n') + 1;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        size_t colon = line.find(": ");
        if (colon != std::string::npos && !fields.count(line.substr(0, colon)))
            fields[line.substr(0, colon)] = line.substr(colon + 2);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return fields;
}

// Formatter options: yEnc, split parts of `size` bytes.
const char* const kSplitFormat = "2 0 0 1 0 1024 0 1 1 0 \"*\" 0";

class PostArticleTaskTest : public SessionFixture {
protected:
    void SetUp() override
    {
        if (!NnrpdServer::IsInstalled())
            GTEST_FAIL() << "INN's nnrpd is not installed (Debian package inn2)";
        SessionFixture::SetUp();
        NnrpdServer::Options options;
        options.posting = true;
        options.active = "alt.test 0000000000 0000000001 y\nmisc.test 0000000000 0000000001 y\n";
        nnrpd.Start(options);
        // nnrpd takes posts only to groups with an overview.
        nnrpd.AddOverview({"alt.test", "misc.test"});
        UseServers({nnrpd.Port()});
        m_previousServers = SetNewsServerServices(&m_usable);
        m_savedDefaults.AssignDefaults();
        UsePlan({1});
        params.Set(PRM_Online_Retry, 1);
        params.Set(PRM_Online_RetryMethod, 0);
        params.Set(PRM_Online_RetryFixedPeriod, 0);
        params.Set(PRM_Groups_PostMustCarryAll, 0);
        m_dir = testsupport::MakeTempDir("posttask");
    }
    void TearDown() override
    {
        if (!mgr)
            return;
        SessionFixture::TearDown();
        SetGroupServersLookup(nullptr);
        SetDefaultGroupProps(m_savedDefaults);
        SetNewsServerServices(m_previousServers);
    }

    void UsePlan(const std::vector<uint32_t>& servers)
    {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        NewsPlan plan = defaults.newsPlan.GetPlan();
        plan.headerServers.clear();
        plan.postLikeHeaders = true;
        for (uint32_t uid : servers)
            plan.headerServers.push_back({uid, true});
        defaults.newsPlan.SetPlan(plan);
        SetDefaultGroupProps(defaults);
    }
    void UseServers(const std::vector<uint16_t>& ports)
    {
        int number = 1;
        for (uint16_t port : ports) {
            TestServer settings;
            settings.settings = Loopback(port);
            SetServer(SK_NNTP, settings, number++);
        }
    }
    // A message with two files that the formatter posts as five yEnc articles.
    std::unique_ptr<Message> SplitMessage(const std::string& groups = "alt.test")
    {
        std::unique_ptr<Message> message =
            Compose(false, "From: Ann <ann@example.test>\nNewsgroups: " + groups + "\nSubject: Five", "Two files.\r\n",
                    kSplitFormat);
        for (auto [name, size] : {std::pair<const char*, size_t>{"a.bin", 600}, {"b.bin", 300}}) {
            std::string data(size, '\0');
            for (size_t i = 0; i < size; ++i)
                data[i] = char(i * 7 + size);
            std::string path = m_dir + "/" + name;
            testsupport::WriteFileText(path, data);
            message->GetParts().Append(
                Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, path, "", "application/octet-stream", ""));
        }
        return message;
    }
    int Post(std::unique_ptr<Message> message, int ms = 30000)
    {
        return Run(new PostArticleTask(std::move(message), nullptr, -1, false, 0), ms);
    }

    NnrpdServer nnrpd;
    sendtest::RecordedRows rows;
    UsableServers m_usable;
    NewsServerServices* m_previousServers = nullptr;
    GroupPropsBase m_savedDefaults;
    std::string m_dir;
};

TEST_F(PostArticleTaskTest, ASingleArticleArrivesOnceAndIsFiled)
{
    EXPECT_EQ(Post(Compose(false,
                           "From: Ann <ann@example.test>\nNewsgroups: alt.test\nSubject: Hello there\n"
                           "Message-ID: <single@example.test>",
                           "One line.\r\n.dot line\r\n")),
              TaskBase::TR_SUCCEEDED);
    std::vector<std::string> spooled = nnrpd.Spooled();
    ASSERT_EQ(spooled.size(), 1u);
    auto fields = Fields(spooled[0]);
    EXPECT_EQ(fields["Subject"], "Hello there");
    EXPECT_EQ(fields["Message-ID"], "<single@example.test>");
    EXPECT_EQ(fields["Newsgroups"], "alt.test");
    // The dot-stuffing is undone by the server: the line arrives as written.
    EXPECT_NE(spooled[0].find("\n.dot line"), std::string::npos);
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"0 news"});
    EXPECT_TRUE(HasLine("", "Posted Hello there"));
    EXPECT_TRUE(HasLine("", "1 article posted"));
    // The row's view goes with the task, once its result is handed on.
    EXPECT_TRUE(PumpUntil([&] { return rows.Alive() == 0; }));
}

TEST_F(PostArticleTaskTest, ACancelOfAThreePartPostGoesOutAsOneCancelPerMessageId)
{
    // What the message list's Cancel Article makes of a row combined from three parts.
    EXPECT_EQ(Post(Compose(false,
                           "From: Ann <ann@example.test>\nNewsgroups: alt.test\nSubject: Cancel \"Three\"\n"
                           "Control: cancel <p1@example.test> <p2@example.test> <p3@example.test>",
                           "")),
              TaskBase::TR_SUCCEEDED);
    std::vector<std::string> spooled = nnrpd.Spooled();
    ASSERT_EQ(spooled.size(), 3u);
    std::set<std::string> controls;
    for (const std::string& article : spooled) {
        auto fields = Fields(article);
        controls.insert(fields["Control"]);
        EXPECT_EQ(fields["Newsgroups"], "alt.test");
        EXPECT_EQ(fields["From"], "Ann <ann@example.test>");
        EXPECT_EQ(fields["Subject"].rfind("Cancel \"Three\"", 0), 0u) << fields["Subject"];
    }
    EXPECT_EQ(controls, (std::set<std::string>{"cancel <p1@example.test>", "cancel <p2@example.test>",
                                               "cancel <p3@example.test>"}));
}

TEST_F(PostArticleTaskTest, AFivePartPostArrivesOnceInOrderOverOneConnection)
{
    EXPECT_EQ(Post(SplitMessage()), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> spooled = nnrpd.Spooled();
    ASSERT_EQ(spooled.size(), 5u);
    std::set<std::string> ids;
    for (size_t i = 0; i < spooled.size(); ++i) {
        auto fields = Fields(spooled[i]);
        EXPECT_EQ(fields["Subject"], "Five (" + std::to_string(i + 1) + "/5)");
        ids.insert(fields["Message-ID"]);
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"0 news"});
    EXPECT_TRUE(HasLine("", "5 articles posted"));
}

TEST_F(PostArticleTaskTest, ACutDuringTheThirdArticleResumesWithoutPostingTheFirstTwoAgain)
{
    NnrpdServer second;
    NnrpdServer::Options options;
    options.posting = true;
    options.active = "alt.test 0000000000 0000000001 y\n";
    second.Start(options);
    second.AddOverview({"alt.test"});
    sendtest::CuttingRelay relay(second.Port(), "POST", 3, 200);
    // Server 2 of the plan, reached through the relay (server 1 keeps its connection).
    TestServer relayed;
    relayed.settings = Loopback(relay.Port());
    SetServer(SK_NNTP, relayed, 2);
    UsePlan({2});

    auto* task = new PostArticleTask(SplitMessage(), nullptr, -1, false, 0);
    EXPECT_EQ(Run(task, 60000), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(relay.HasCut());
    EXPECT_GE(relay.Connections(), 2);
    std::vector<std::string> spooled = second.Spooled();
    ASSERT_EQ(spooled.size(), 5u);
    std::vector<std::string> ids;
    for (size_t i = 0; i < spooled.size(); ++i) {
        auto fields = Fields(spooled[i]);
        EXPECT_EQ(fields["Subject"], "Five (" + std::to_string(i + 1) + "/5)") << i;
        ids.push_back(fields["Message-ID"]);
    }
    // Every article once: no id twice.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 5u);
    // Articles 1 and 2 went out once, before the cut; the catch-up dropped them.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(CountLines("logwin", Format("Posted Five (%d/5)", i)), 1u) << i;
    EXPECT_EQ(CountLines("logwin", "<POST"), 6u);  // 1, 2, 3 cut, 3, 4, 5
    // Article 3 went out again with the Message-ID it had when it was cut.
    std::string cut = relay.CutConnectionText();
    size_t third = cut.find("Subject: Five (3/5)");
    ASSERT_NE(third, std::string::npos) << "the cut came after article 3's header";
    size_t idAt = cut.rfind("\r\nPOST\r\n", third);
    idAt = cut.find("Message-ID: ", idAt);
    ASSERT_NE(idAt, std::string::npos);
    EXPECT_EQ(cut.substr(idAt + 12, cut.find("\r\n", idAt) - idAt - 12), ids[2]);
    // Article 2 was sent on the cut connection with the id the server has (article 1
    // carries none of ours: the server gives it one).
    EXPECT_NE(cut.find("Message-ID: " + ids[1]), std::string::npos);
    EXPECT_EQ(rows.Outcomes().back(), "0 news");
}

TEST_F(PostArticleTaskTest, RefusalsAndMissingFieldsFailWithTheirTextsAndTheRowStaysQueued)
{
    // An unknown group: nnrpd refuses the article with 441 and its own text.
    EXPECT_EQ(Post(Compose(false, "From: a@example.test\nNewsgroups: no.such.group\nSubject: Nowhere", "x\r\n")),
              TaskBase::TR_FAILED);
    EXPECT_TRUE(nnrpd.Spooled().empty());
    EXPECT_TRUE(HasLine("logwin", "Test server refused the article for no.such.group: No valid newsgroups"));
    EXPECT_EQ(rows.Outcomes(), std::vector<std::string>{"1 news"});

    // A server that lets us read but not post answers POST with 440.
    NnrpdServer readOnly;
    NnrpdServer::Options options;
    options.active = "alt.test 0000000000 0000000001 y\n";
    readOnly.Start(options);
    TestServer server;
    server.settings = Loopback(readOnly.Port());
    SetServer(SK_NNTP, server, 2);
    UsePlan({2});
    EXPECT_EQ(Post(Compose(false, "From: a@example.test\nNewsgroups: alt.test\nSubject: Read only", "x\r\n")),
              TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("logwin", "Test server does not allow posting."));
    EXPECT_EQ(rows.Outcomes(), (std::vector<std::string>{"1 news", "1 news"}));
    UsePlan({1});

    struct Case {
        const char* headers;
        std::string error;
    } cases[] = {
        {"From: a@example.test\nSubject: No groups", Resources::GetString(12053)},
        {"Newsgroups: alt.test\nSubject: No sender", Resources::GetString(12338)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        EXPECT_EQ(Post(Compose(false, c.headers, "x\r\n")), TaskBase::TR_FAILED);
        EXPECT_TRUE(HasLine("", c.error));
    }
    // Nothing was handed back for a task that never ran: the row stays as it was.
    EXPECT_EQ(rows.Outcomes().size(), 2u);
    EXPECT_TRUE(nnrpd.Spooled().empty());
}

// The news server's reply to POST or to the article's end, once; after it the server
// takes the article. 44x and 5xx are permanent: the article goes to the server once
// and the task ends with the server's words, the row queued. Other replies are
// retried; an article the server took (240, then the connection closed) is never
// posted again. The server counts what it was sent and what it took.
TEST_F(PostArticleTaskTest, APermanentReplyIsFinalATemporaryOneRetriedAndNothingIsPostedTwice)
{
    struct Case {
        const char* toPost;     // the reply to POST (empty: 340)
        const char* toArticle;  // the reply to the article's end (empty: 240)
        bool closeAfter;        // the connection goes right after that reply
        bool permanent;
    } cases[] = {
        {"", "", false, false},
        {"", "441 Posting failed: duplicate", false, true},
        {"", "503 Program fault, command not performed", false, true},
        {"", "400 Service temporarily unavailable", false, false},
        {"", "403 Internal fault, try later", false, false},
        {"", "240 Article received", true, false},
        {"502 Permission denied", "", false, true},
        {"400 Going down", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.toPost) + " / " + c.toArticle);
        std::atomic<int> posts{0}, taken{0}, replied{0};
        channeltest::ScriptServer server([&](int index, int fd) {
            sockettest::WriteText(fd, "200 news.test ready\r\n");
            std::string line;
            while (server.ReadLine(index, fd, line)) {
                if (line == "QUIT") {
                    sockettest::WriteText(fd, "205 bye\r\n");
                    return;
                }
                if (line != "POST") {
                    sockettest::WriteText(fd, line == "MODE READER" ? "200 reader\r\n" : "500 what?\r\n");
                    continue;
                }
                ++posts;
                const bool scripted = replied.fetch_add(1) == 0;
                if (scripted && *c.toPost) {
                    sockettest::WriteText(fd, std::string(c.toPost) + "\r\n");
                    continue;
                }
                sockettest::WriteText(fd, "340 send it\r\n");
                while (server.ReadLine(index, fd, line) && line != ".") {
                }
                if (scripted && *c.toArticle) {
                    sockettest::WriteText(fd, std::string(c.toArticle) + "\r\n");
                    if (c.toArticle[0] == '2')
                        ++taken;
                    if (c.closeAfter)
                        return;
                    continue;
                }
                ++taken;
                sockettest::WriteText(fd, "240 article received\r\n");
            }
        });
        TestServer settings;
        settings.settings = Loopback(server.Port());
        SetServer(SK_NNTP, settings, 3);
        UsePlan({3});
        recorder.log.Clear();
        const int result = Post(Compose(false, "From: a@example.test\nNewsgroups: alt.test\nSubject: Once", "x\r\n"));
        if (c.permanent) {
            EXPECT_EQ(result, TaskBase::TR_FAILED);
            EXPECT_EQ(posts.load(), 1);
            EXPECT_EQ(taken.load(), 0);
            const char* reply = *c.toPost ? c.toPost : c.toArticle;
            const std::string words = c.toPost[0] == '5' || c.toArticle[0]
                                          ? std::string("Test server refused the article for alt.test: ") + (reply + 4)
                                          : std::string();
            EXPECT_TRUE(HasLine("logwin", words)) << words;
            EXPECT_FALSE(HasLine("logwin", "Trying again"));
            EXPECT_EQ(rows.Outcomes().back(), "1 news");
        } else {
            EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
            EXPECT_EQ(taken.load(), 1);
            EXPECT_EQ(posts.load(), (*c.toPost || *c.toArticle) && !c.closeAfter ? 2 : 1);
            EXPECT_EQ(rows.Outcomes().back(), "0 news");
        }
    }
    UsePlan({1});
}

TEST_F(PostArticleTaskTest, TheServerIsTheFirstOfThePlanThatCarriesTheGroups)
{
    // Server 1 carries alt.test, server 2 misc.test; the plan lists 1, 2.
    SetGroupServersLookup([](const std::string& group, std::set<uint32_t>& servers) {
        if (group == "alt.test")
            servers.insert(1);
        if (group == "misc.test")
            servers.insert(2);
        if (group == "far.test" || group == "farther.test")
            servers.insert(5);  // not in the plan
    });
    UsePlan({1, 2});
    struct Case {
        const char* groups;
        int mustCarryAll;
        uint32_t server;  // 0: none
        uint32_t error;
    } cases[] = {
        {"misc.test", 0, 2, 0},
        {"misc.test , alt.test\tother.test", 0, 1, 0},  // three groups; either server will do: the first
        {"misc.test,alt.test", 1, 0, 13651},            // no one server carries both
        {"alt.test", 0, 1, 0},
        {"nowhere.test", 0, 1, 0},                      // the directory knows none: the plan decides
        {"alt.test", 1, 1, 0},
        {"far.test", 0, 0, 11988},
        {"far.test farther.test", 0, 0, 13650},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        std::string error;
        EXPECT_EQ(ChoosePostServer(PostArticleTask::SplitNewsgroups(c.groups), c.groups,
                                   defaults.newsPlan.FindPlan(), c.mustCarryAll != 0, error),
                  c.server);
        EXPECT_EQ(error, c.error ? FormatMsg(c.error, c.groups) : std::string());
    }
    EXPECT_EQ(PostArticleTask::SplitNewsgroups("a.b, c.d\te.f,,g.h "),
              (std::vector<std::string>{"a.b", "c.d", "e.f", "g.h"}));
}

} // namespace posttasktest

namespace posttasktest {

// A post in scripts no 8-bit charset holds together arrives at the news server in
// UTF-8 and reads back from its spool exactly as written: subject, body and the name
// of its file.
TEST_F(PostArticleTaskTest, EveryCharacterSurvivesThePostAndTheReadBack)
{
    testsupport::ShippedLocales locales(65001);
    const std::string& text = sendtest::kManyScripts;
    const std::string fileName = text + ".txt";
    testsupport::WriteFileText(m_dir + "/" + fileName, "Datei: " + text + "\r\n");
    std::unique_ptr<Message> message =
        Compose(false, "From: Ann <ann@example.test>\nNewsgroups: alt.test\nSubject: " + text +
                           "\nMessage-ID: <scripts@example.test>",
                "Text: " + text + "\r\n");
    message->GetParts().Append(Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false,
                                          m_dir + "/" + fileName, "", "text/plain", ""));
    ASSERT_EQ(Post(std::move(message)), TaskBase::TR_SUCCEEDED);
    // The text and the file may go as articles of their own: every one carries the
    // subject, and together they hold the text and the file's name.
    const std::vector<std::string> spooled = nnrpd.Spooled();
    ASSERT_GE(spooled.size(), 1u);
    std::string texts;
    std::vector<std::string> names;
    for (std::string article : spooled) {
        auto fields = Fields(article);
        EXPECT_EQ(fields["Subject"].find("=3F"), std::string::npos) << fields["Subject"];
        EXPECT_NE(DecodeHeaderWords(fields["Subject"]).find(text), std::string::npos) << fields["Subject"];
        if (article.rfind("#!", 0) == 0)
            article.erase(0, article.find('\n') + 1);
        // The spool keeps LF line ends; a server sends CR LF.
        std::string crlf;
        for (char c : article) {
            if (c == '\n' && (crlf.empty() || crlf.back() != '\r'))
                crlf += '\r';
            crlf += c;
        }
        const sendtest::ReadBack back = sendtest::ReadBackMessage(crlf);
        texts += back.text;
        names.insert(names.end(), back.fileNames.begin(), back.fileNames.end());
    }
    EXPECT_NE(texts.find("Text: " + text), std::string::npos) << texts;
    // The file's name as written: a MIME name read back, or the uuencoded file's
    // "begin" line, which the body retrieval reads the name from.
    const bool named = std::find(names.begin(), names.end(), fileName) != names.end() ||
                       std::any_of(spooled.begin(), spooled.end(), [&](const std::string& article) {
                           return article.find("\nbegin 644 " + fileName + "\n") != std::string::npos;
                       });
    EXPECT_TRUE(named) << texts;
}

} // namespace posttasktest
