// Mail retrieval: the message list's reconciliation with UID file lines, the UID
// file's replacement under kill -9, and whole checks against Dovecot (POP3 and POP3S)
// and against a scripted server without UIDL, storing into a folder of the test's.
#include "sessions/GetMail.h"
#include "tests/sessions/GetMailFixture.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/Format.h"
#include "base/XError.h"
#include "content/Attachment.h"
#include "content/MsgFields.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tasks/TaskMgr.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/tasks/SocketTestSupport.h"

#include <gtest/gtest.h>
#include <wx/thread.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

namespace getmailtest {

// ---- the message list ----------------------------------------------------------------

PopMsgList ListOf(const std::vector<std::pair<uint32_t, std::string>>& sizesAndIds, uint64_t longBytes = 0)
{
    PopMsgList list;
    uint32_t n = 0;
    for (const auto& [size, id] : sizesAndIds) {
        ++n;
        std::string line = std::to_string(n) + " " + std::to_string(size);
        EXPECT_TRUE(list.AddListLine(line.c_str(), 1000, longBytes != 0, longBytes));
        EXPECT_TRUE(list.SetUidLine((std::to_string(n) + " " + id).c_str()));
    }
    list.BeginReconcile();
    return list;
}

TEST(PopMsgListTest, ListLinesBeyondTheCountOrNumberedZeroAreIgnoredAndLongOnesWantHeaders)
{
    PopMsgList list;
    EXPECT_TRUE(list.AddListLine("1 100", 3, true, 1024));
    EXPECT_FALSE(list.AddListLine("0 100", 3, true, 1024));
    EXPECT_FALSE(list.AddListLine("4 100", 3, true, 1024));
    EXPECT_FALSE(list.AddListLine("garbage", 3, true, 1024));
    EXPECT_FALSE(list.NeedsHeaders());
    EXPECT_TRUE(list.AddListLine("3 1025", 3, true, 1024));
    EXPECT_TRUE(list.NeedsHeaders());
    ASSERT_EQ(list.Messages().size(), 2u);
    EXPECT_EQ(list.Messages()[0].state, PopMsg::Retrieve);
    EXPECT_EQ(list.Messages()[1].state, PopMsg::Headers);
    // An id for a number the list does not hold changes nothing.
    EXPECT_FALSE(list.SetUidLine("2 abc"));
    EXPECT_TRUE(list.SetUidLine("3 abc def"));
    EXPECT_EQ(list.Messages()[1].uid, "abc def");
}

TEST(PopMsgListTest, UidLinesSetTheStatesTheirLettersAsk)
{
    const struct {
        const char* line;
        bool leave;
        bool tooLong;
        int match;  // -1 none
        int state;
    } cases[] = {
        {"ULid1", true, false, 0, PopMsg::Left},
        {"ULid1", false, false, 0, PopMsg::Delete},
        {"UDid1", true, false, 0, PopMsg::Delete},
        {"USid1", true, false, 0, PopMsg::Retrieve},  // no longer too long: retrieved whole now
        {"USid1", true, true, 0, PopMsg::StillLong},
        {"Lid1", true, false, 0, PopMsg::Left},       // without a prefix
        {"UQid1", true, false, -1, PopMsg::Retrieve},  // an unknown letter is skipped
        {"ULid9", true, false, -1, PopMsg::Retrieve},
        {"ULid", true, false, -1, PopMsg::Retrieve},   // ids match exactly
        {"", true, false, -1, PopMsg::Retrieve},
        {"U", true, false, -1, PopMsg::Retrieve},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        PopMsgList list = ListOf({{c.tooLong ? 5000u : 100u, "id1"}, {100, "id2"}}, 4096);
        EXPECT_EQ(list.ReconcileLine(c.line, c.leave), c.match);
        EXPECT_EQ(list.Messages()[0].state, c.state);
        EXPECT_EQ(list.Messages()[1].state, PopMsg::Retrieve);
    }
}

TEST(PopMsgListTest, SizedLinesMatchWithinTwoBytesOfTheBodySize)
{
    // "XL1234 <id>" against a message of the same id whose size less its header
    // bytes (1000) is the body size.
    for (uint32_t body : {1231u, 1232u, 1234u, 1236u, 1237u}) {
        SCOPED_TRACE(body);
        PopMsgList list = ListOf({{1000 + body, "<a@b>"}});
        list.Messages()[0].headerBytes = 1000;
        bool expected = body >= 1232 && body <= 1236;
        EXPECT_EQ(list.ReconcileLine("XL1234 <a@b>", true), expected ? 0 : -1);
    }
    // A header larger than the message counts as a body of 0.
    PopMsgList list = ListOf({{10, "<a@b>"}});
    list.Messages()[0].headerBytes = 50;
    EXPECT_EQ(list.ReconcileLine("XL2 <a@b>", true), 0);
}

TEST(PopMsgListTest, EqualIdsAreMatchedInListOrderFromWhereTheLastMatchEnded)
{
    // Message-ID mode: the same id three times with different sizes; the cursor
    // keeps its place, so repeated lines take the copies one after another.
    PopMsgList list = ListOf({{100, "<x>"}, {200, "<y>"}, {300, "<x>"}, {400, "<x>"}});
    EXPECT_EQ(list.ReconcileLine("XL100 <x>", true), 0);
    EXPECT_EQ(list.ReconcileLine("XL400 <x>", true), 3);
    // From after message 3 the walk wraps to the start.
    EXPECT_EQ(list.ReconcileLine("XD100 <x>", true), 0);
    EXPECT_EQ(list.Messages()[0].state, PopMsg::Delete);
    EXPECT_EQ(list.ReconcileLine("ULy", true), -1);
    EXPECT_EQ(list.ReconcileLine("XL200 <y>", true), 1);
    EXPECT_EQ(list.ReconcileLine("XL300 <x>", true), 2);
    EXPECT_EQ(list.CountToRetrieve(), 0);
}

TEST(PopMsgListTest, UidLinesAreWrittenInTheirFormat)
{
    PopMsg msg;
    msg.uid = "<m@x>";
    msg.size = 1500;
    msg.headerBytes = 300;
    const struct {
        int state;
        bool uidl;
        bool deleting;
        const char* line;
    } cases[] = {
        {PopMsg::Retrieve, true, false, "UL<m@x>\n"},
        {PopMsg::Retrieve, true, true, "UD<m@x>\n"},
        {PopMsg::Headers, true, false, "US<m@x>\n"},
        {PopMsg::StillLong, false, false, "XS1200 <m@x>\n"},
        {PopMsg::Left, false, false, "XL1200 <m@x>\n"},
        {PopMsg::Delete, true, false, "UD<m@x>\n"},
    };
    for (const auto& c : cases) {
        msg.state = c.state;
        EXPECT_EQ(PopMsgList::FormatUidLine(msg, c.uidl, c.deleting), c.line);
    }
}

// ---- the UID file under kill -9 ----------------------------------------------------------

std::string Version(int n)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "ULversion-" + std::to_string(n) + "-line-" + std::to_string(i) + "\n";
    return text;
}

TEST(UidFileTest, AKillWhileTheFileIsWrittenLeavesTheOldOrTheNewFile)
{
    std::string dir = testsupport::MakeTempDir("uidfile");
    std::string path = dir + "/mailuids1.dat";
    testsupport::WriteFileText(path, Version(0));
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            for (int n = 1;; ++n) {
                UidFileWriter writer(path);
                std::string text = Version(n);
                for (size_t at = 0; at < text.size(); at += 977)
                    writer.Write(text.substr(at, 977));
                if (!writer.Commit())
                    _exit(2);
                if (n == 1 && write(pipeFds[1], "x", 1) != 1)
                    _exit(3);
            }
        }
        close(pipeFds[1]);
        char c;
        ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
        close(pipeFds[0]);
        usleep(useconds_t(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string text = testsupport::ReadFileText(path);
        ASSERT_GT(text.size(), 20u);
        int n = std::atoi(text.c_str() + 10);
        EXPECT_EQ(text, Version(n)) << "round " << round;
        testsupport::WriteFileText(path, Version(0));
    }
    std::filesystem::remove_all(dir);
}


TEST_F(GetMailDovecotTest, ACheckStoresEveryMessageWithItsPartsAndDeletesThemFromTheServer)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "pop3s" : "pop3");
        OpenDataFile(false);
        std::filesystem::remove(GetMailTaskX::UidFilePath(1));
        dovecot.Deliver("1", Mail("<one@x>", "plain"));
        dovecot.Deliver("2", Mail("<two@x>", "mime",
                                  "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n",
                                  "--b\nContent-Type: text/plain\n\nText.\n--b\nContent-Type: application/octet-stream\n"
                                  "Content-Disposition: attachment; filename=\"a.bin\"\n"
                                  "Content-Transfer-Encoding: base64\n\nAAECAw==\n--b--\n"));
        SetPop({tls});
        ASSERT_EQ(Check(), TaskBase::TR_SUCCEEDED);
        std::vector<std::string> texts = StoredTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[0].find("Subject: plain\r\n"), std::string::npos);
        EXPECT_NE(texts[0].find("X-Pelbo-Received: from Test server (127.0.0.1); "), std::string::npos) << texts[0];
        EXPECT_NE(texts[1].find("Content-Disposition: attachment"), std::string::npos);
        EXPECT_EQ(Parts(g_folder->Stored()[1]), (std::vector<std::string>{"multipart/mixed ", "text/plain ", " a.bin"}));
        EXPECT_EQ(Commands("DELE"), (std::vector<std::string>{"DELE 1", "DELE 2"}));
        // Deleted with check-duplicates on: "D" lines.
        std::vector<std::string> uids = UidsInFile();
        ASSERT_EQ(uids.size(), 2u);
        EXPECT_EQ(uids[0].substr(0, 2), "UD");
        EXPECT_EQ(uids[1].substr(0, 2), "UD");
        {
            std::lock_guard<std::mutex> lock(g_reportLock);
            ASSERT_FALSE(g_reports.empty());
            EXPECT_EQ(g_reports.back().received, 2u);
            EXPECT_FALSE(g_reports.back().silent);
        }
        EXPECT_TRUE(HasLine("logwin", "received 2"));
        QuitSessions();
        EXPECT_TRUE(dovecot.Messages().empty());
        // An empty maildrop keeps the UID file and fetches nothing.
        std::string before = UidFile();
        ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
        EXPECT_TRUE(Commands("LIST").empty());
        EXPECT_EQ(UidFile(), before);
        QuitSessions();
    }
    std::lock_guard<std::mutex> lock(g_reportLock);
    EXPECT_EQ(g_ends.size(), 4u);
    EXPECT_EQ(g_ends.back(), std::make_pair(2u, 1u));
    // New mail raises the indicator; the empty checks lower it.
    EXPECT_EQ(g_haveMail, (std::vector<bool>{true, false, true, false}));
}

TEST_F(GetMailDovecotTest, MessagesLeftOnTheServerAreNotFetchedAgainAndGoWhenLeavingIsTurnedOff)
{
    dovecot.Deliver("1", Mail("<one@x>", "first"));
    dovecot.Deliver("2", Mail("<two@x>", "second"));
    SetPop({false, true});
    ASSERT_EQ(Check(1), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_TRUE(Commands("DELE").empty());
    std::vector<std::string> first = UidsInFile();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].substr(0, 2), "UL");
    EXPECT_EQ(first[1].substr(0, 2), "UL");

    // Again: nothing fetched, the same lines.
    ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_TRUE(Commands("RETR").empty());
    EXPECT_EQ(UidsInFile(), first);

    // A new one is fetched alone.
    QuitSessions();
    dovecot.Deliver("3", Mail("<three@x>", "third"));
    ASSERT_EQ(Check(3), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Commands("RETR"), std::vector<std::string>{"RETR 3"});
    EXPECT_EQ(UidsInFile().size(), 3u);

    // Leaving turned off: the known ones are deleted without being fetched.
    SetPop({false, false});
    ASSERT_EQ(Check(4), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Commands("RETR").empty());
    EXPECT_EQ(Commands("DELE"), (std::vector<std::string>{"DELE 1", "DELE 2", "DELE 3"}));
    std::vector<std::string> last = UidsInFile();
    ASSERT_EQ(last.size(), 3u);
    for (const std::string& line : last)
        EXPECT_EQ(line.substr(0, 2), "UD");
    QuitSessions();
    EXPECT_TRUE(dovecot.Messages().empty());
    EXPECT_EQ(g_folder->Stored().size(), 3u);
}

TEST_F(GetMailDovecotTest, TwoSiteModeDeletesOnlyMessagesReadElsewhere)
{
    dovecot.Deliver("1", Mail("<read@x>", "read", "Status: RO\n"));
    dovecot.Deliver("2", Mail("<new@x>", "new"));
    SetPop({false, true, true});
    ASSERT_EQ(Check(), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_EQ(Commands("DELE"), std::vector<std::string>{"DELE 1"});
    std::vector<std::string> uids = UidsInFile();
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_EQ(uids[0].substr(0, 2), "UD");
    EXPECT_EQ(uids[1].substr(0, 2), "UL");
    QuitSessions();
    EXPECT_EQ(dovecot.Messages().size(), 1u);
}

TEST_F(GetMailDovecotTest, ALongMessageIsFetchedInPartOnceAndNeverDeleted)
{
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += "Line " + std::to_string(i) + " of a long message, long enough to pass the limit.\n";
    dovecot.Deliver("1", Mail("<long@x>", "long", std::string(), body));
    dovecot.Deliver("2", Mail("<short@x>", "short"));
    SetPop({false, false, false, true, 2, 5});
    ASSERT_EQ(Check(1), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Commands("TOP"), std::vector<std::string>{"TOP 1 5"});
    EXPECT_EQ(Commands("DELE"), std::vector<std::string>{"DELE 2"});
    std::vector<std::string> texts = StoredTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Line 4 of"), std::string::npos);
    EXPECT_EQ(texts[0].find("Line 5 of"), std::string::npos);
    EXPECT_NE(texts[0].find("[The rest of this message is still on the server"), std::string::npos);
    std::vector<std::string> uids = UidsInFile();
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_EQ(uids[0].substr(0, 2), "US");
    EXPECT_EQ(uids[1].substr(0, 2), "UD");

    ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Commands("TOP").empty());
    EXPECT_TRUE(Commands("RETR").empty());
    EXPECT_TRUE(Commands("DELE").empty());
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_EQ(UidsInFile()[0], uids[0]);
    QuitSessions();
    EXPECT_EQ(dovecot.Messages().size(), 1u);
}

TEST_F(GetMailDovecotTest, AFailedStoreWriteSendsNoDeleAndWritesNoLine)
{
    OpenDataFile(true);
    dovecot.Deliver("1", Mail("<one@x>", "first"));
    SetPop({});
    EXPECT_EQ(Check(), TaskBase::TR_FAILED);
    EXPECT_TRUE(Commands("DELE").empty());
    EXPECT_TRUE(g_folder->Stored().empty());
    EXPECT_EQ(UidFile(), "");
    QuitSessions();
    EXPECT_EQ(dovecot.Messages().size(), 1u);
    // Once the store works again the message arrives.
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    OpenDataFile(false);
    ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(g_folder->Stored().size(), 1u);
    EXPECT_EQ(Commands("DELE"), std::vector<std::string>{"DELE 1"});
}

TEST_F(GetMailDovecotTest, ForgedProgramFieldsAreDroppedBeforeFiltersAndStore)
{
    SetParamInt(PRM_EMailFilters_EstimateLines, 1);
    SetParamInt(PRM_EMailFilters_CharsPerLine, 10);
    dovecot.Deliver("1", Mail("<forged@x>", "forged",
                              "X-Pelbo-Received: from elsewhere; Mon, 1 Jan 2001 00:00:00 +0000\n"
                              "X-Pelbo-Folder: Trash\n  continued\nX-LogDate: 1\nX-LogOffset: 2\nX-Other: kept\n"));
    SetPop({});
    const int32_t mail = GetParamInt(PRM_JunkStats_Mail), unclassified = GetParamInt(PRM_JunkStats_Unclassified);
    const int32_t filtered = GetParamInt(PRM_JunkStats_Filter);
    ASSERT_EQ(Check(), TaskBase::TR_SUCCEEDED);
    // No filter decided and the router makes no decision.
    EXPECT_EQ(GetParamInt(PRM_JunkStats_Mail), mail + 1);
    EXPECT_EQ(GetParamInt(PRM_JunkStats_Unclassified), unclassified + 1);
    EXPECT_EQ(GetParamInt(PRM_JunkStats_Filter), filtered);
    std::vector<std::string> texts = StoredTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("elsewhere"), std::string::npos);
    EXPECT_EQ(texts[0].find("X-Pelbo-Folder"), std::string::npos);
    EXPECT_EQ(texts[0].find("continued"), std::string::npos);
    EXPECT_EQ(texts[0].find("X-LogDate"), std::string::npos);
    EXPECT_EQ(texts[0].find("X-LogOffset"), std::string::npos);
    EXPECT_NE(texts[0].find("X-Other: kept\r\n"), std::string::npos);
    EXPECT_NE(texts[0].find("X-Pelbo-Received: from Test server"), std::string::npos);
    std::lock_guard<std::mutex> lock(seen.mutex);
    ASSERT_EQ(seen.fields.size(), 1u);
    EXPECT_EQ(seen.fields[0].find("X-Pelbo"), std::string::npos);
    EXPECT_EQ(seen.fields[0].find("X-Log"), std::string::npos);
    EXPECT_NE(seen.fields[0].find("X-Other"), std::string::npos);
    // The filters test the body's estimated lines: size / 10 less the header's.
    ASSERT_EQ(seen.numbers.size(), 1u);
    EXPECT_GT(seen.numbers[0], 0u);
    EXPECT_LT(seen.numbers[0], 40u);
}

// The loopback throughput figure: 1,000 messages of 50 KB in one check. Run by hand
// (--gtest_also_run_disabled_tests); the time goes to the test's output.
// PELBO_BENCH_FLUSH=0 turns the store's syncs off, to show what they cost.
TEST_F(GetMailDovecotTest, DISABLED_Throughput1000Messages50KB)
{
    std::string body;
    while (body.size() < 50 * 1024)
        body += "A line of text of a fifty kilobyte message, repeated to its size....\n";
    for (int i = 0; i < 1000; ++i)
        dovecot.Deliver(std::to_string(i), Mail("<" + std::to_string(i) + "@x>", "n" + std::to_string(i), "", body));
    SetPop({});
    if (const char* flush = std::getenv("PELBO_BENCH_FLUSH"))
        params.Set(PRM_Misc_FlushFileBuffers, std::atoi(flush));
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(new GetMailTask(1, 1, false), 600000), TaskBase::TR_SUCCEEDED);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(g_folder->Stored().size(), 1000u);
    std::printf("1000 x 50 KB from Dovecot: %.2f s\n", seconds);
}

// ---- a server without UIDL -----------------------------------------------------------------

// A maildrop of the test's messages. UIDL answers with "uid<n>" unless refused; RETR
// and TOP answer with the message (TOP cuts the body to its line count); DELE is
// acknowledged and, as in POP3, carried out only at QUIT. With dropAfterDele the
// connection is cut once, right after that message's DELE was acknowledged.
struct DropScript {
    std::vector<std::string> messages;
    bool uidl = false;
    unsigned dropAfterDele = 0;
    // RETR of this message gets no answer until the test lets it go.
    unsigned stallRetr = 0;
    // RETR of this message never ends: lines keep coming until the client goes.
    unsigned endlessRetr = 0;
    // Told of each DELE before it is acknowledged.
    std::function<void(unsigned)> onDele;
    // The size LIST gives the endless message (0: its own); with one, the lines come
    // at a steady pace, so that they flow for as long as the bound below.
    uint32_t endlessListed = 0;
    mutable std::atomic<bool> flowing{false};
    mutable std::atomic<bool> stalled{false};
    mutable std::atomic<bool> release{false};
    mutable std::mutex mutex;
    mutable std::vector<bool> gone;
    mutable bool dropped = false;  // once

    void operator()(ScriptServer& server, int index, int fd) const
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gone.resize(messages.size());
        }
        std::vector<bool> deleted(messages.size());
        sockettest::WriteText(fd, "+OK ready\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
            std::lock_guard<std::mutex> lock(mutex);
            std::vector<size_t> here;
            for (size_t i = 0; i < messages.size(); ++i)
                if (!gone[i])
                    here.push_back(i);
            unsigned n = 0, lines = 0;
            auto message = [&](unsigned number) -> const std::string* {
                return number >= 1 && number <= here.size() ? &messages[here[number - 1]] : nullptr;
            };
            if (line.rfind("USER ", 0) == 0 || line.rfind("PASS ", 0) == 0) {
                sockettest::WriteText(fd, "+OK\r\n");
            } else if (line == "STAT") {
                sockettest::WriteText(fd, "+OK " + std::to_string(here.size()) + " 0\r\n");
            } else if (line == "LIST") {
                std::string reply = "+OK\r\n";
                for (size_t i = 0; i < here.size(); ++i)
                    reply += std::to_string(i + 1) + " " +
                             std::to_string(here[i] + 1 == endlessRetr && endlessListed ? endlessListed
                                                                                        : messages[here[i]].size()) +
                             "\r\n";
                sockettest::WriteText(fd, reply + ".\r\n");
            } else if (line == "UIDL" && uidl) {
                std::string reply = "+OK\r\n";
                for (size_t i = 0; i < here.size(); ++i)
                    reply += std::to_string(i + 1) + " uid" + std::to_string(here[i] + 1) + "\r\n";
                sockettest::WriteText(fd, reply + ".\r\n");
            } else if (std::sscanf(line.c_str(), "TOP %u %u", &n, &lines) == 2 && message(n)) {
                const std::string& m = *message(n);
                size_t end = m.find("\r\n\r\n") + 4;
                for (unsigned i = 0; i < lines && end < m.size(); ++i)
                    end = m.find("\r\n", end) + 2;
                sockettest::WriteText(fd, "+OK\r\n" + m.substr(0, end) + ".\r\n");
            } else if (std::sscanf(line.c_str(), "RETR %u", &n) == 1 && n == stallRetr) {
                stalled = true;
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!release && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
            } else if (std::sscanf(line.c_str(), "RETR %u", &n) == 1 && n == endlessRetr) {
                std::string block = "+OK\r\n";
                for (int i = 0; i < 64; ++i)
                    block += "This line repeats for as long as the client keeps reading it.\r\n";
                // Bounded all the same: 64 MiB or 20 seconds.
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                for (size_t sent = 0; sent < (64u << 20) && std::chrono::steady_clock::now() < until;
                     sent += block.size()) {
                    if (!sockettest::WriteText(fd, block))
                        return;
                    flowing = true;
                    block.erase(0, block.rfind("+OK\r\n", 0) == 0 ? 5 : 0);
                    if (endlessListed)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return;
            } else if (std::sscanf(line.c_str(), "RETR %u", &n) == 1 && message(n)) {
                sockettest::WriteText(fd, "+OK\r\n" + *message(n) + ".\r\n");
            } else if (std::sscanf(line.c_str(), "DELE %u", &n) == 1 && message(n)) {
                if (onDele)
                    onDele(n);
                deleted[here[n - 1]] = true;
                sockettest::WriteText(fd, "+OK\r\n");
                if (n == dropAfterDele && !dropped) {
                    dropped = true;
                    return;
                }
            } else if (line == "QUIT") {
                for (size_t i = 0; i < deleted.size(); ++i)
                    if (deleted[i])
                        gone[i] = true;
                sockettest::WriteText(fd, "+OK bye\r\n");
                return;
            } else {
                sockettest::WriteText(fd, "-ERR no\r\n");
            }
        }
    }
};

class GetMailScriptTest : public GetMailFixture {
protected:
    void SetPop(uint16_t port, bool leave)
    {
        TestServer pop;
        pop.settings = Loopback(port);
        pop.settings.userName = "mrose";
        pop.settings.savePassword = true;
        pop.settings.password = "x";
        pop.extra = [leave](ServerProps& props) { static_cast<PopServerProps&>(props).leaveOnServer = leave; };
        SetServer(SK_POP, pop);
    }
};

TEST_F(GetMailScriptTest, HeadersAreReadForIdsAndTheFileGetsSizedLines)
{
    DropScript script;
    script.messages = {"Message-ID: <a@x>\r\nSubject: a\r\n\r\nbody a\r\n",
                       "Subject: b\r\nmessage-id:   <b@x>\r\n\r\nbody b\r\nmore\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), true);

    ASSERT_EQ(Check(1), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Commands("UIDL"), std::vector<std::string>{"UIDL"});
    EXPECT_EQ(Commands("TOP"), (std::vector<std::string>{"TOP 1 1", "TOP 2 1"}));
    EXPECT_EQ(Commands("RETR"), (std::vector<std::string>{"RETR 1", "RETR 2"}));
    // Sizes less the header bytes: 41 - 31 and 49 - 33.
    EXPECT_EQ(UidFile(), "XL10 <a@x>\nXL16 <b@x>\n");
    EXPECT_EQ(g_folder->Stored().size(), 2u);

    // The next check matches both within their sizes and fetches nothing.
    ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Commands("UIDL").empty());  // the file's "X" decides
    EXPECT_EQ(Commands("TOP").size(), 2u);
    EXPECT_TRUE(Commands("RETR").empty());
    EXPECT_EQ(UidFile(), "XL10 <a@x>\nXL16 <b@x>\n");
    EXPECT_EQ(g_folder->Stored().size(), 2u);
}

// A message that never ends stops the check once it runs past what the list gave by
// more than the margin: an error naming the server, nothing stored, no DELE.
TEST_F(GetMailScriptTest, AMessageFarLongerThanItsListedSizeStopsTheCheckWithoutDele)
{
    params.Set(PRM_Online_Retry, 0);
    EXPECT_EQ(PopRetrieveLimit(100), 100u + (1u << 20));
    EXPECT_EQ(PopRetrieveLimit(4u << 20), 8u << 20);
    DropScript script;
    script.uidl = true;
    script.endlessRetr = 1;
    script.messages = {"Subject: a\r\n\r\nshort\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), false);
    EXPECT_EQ(Check(1), TaskBase::TR_FAILED);
    EXPECT_EQ(Commands("RETR"), std::vector<std::string>{"RETR 1"});
    EXPECT_TRUE(Commands("DELE").empty());
    EXPECT_EQ(g_folder->Stored().size(), 0u);
    EXPECT_TRUE(HasLine("errorlog", FormatMsg(10530, "127.0.0.1", (unsigned long long)PopRetrieveLimit(
                                                                       uint32_t(script.messages[0].size())))));
}

// The folders file a check's messages in one append batch, and the server is told to
// delete a message only after a commit that followed its store.
TEST_F(GetMailScriptTest, AMessageIsDeletedOnlyAfterItsFolderCommittedIt)
{
    DropScript script;
    script.uidl = true;
    script.messages = {"Subject: a\r\n\r\nbody a\r\n", "Subject: b\r\n\r\nbody b\r\n",
                       "Subject: c\r\n\r\nbody c\r\n"};
    script.onDele = [](unsigned n) { g_folder->Event("DELE " + std::to_string(n)); };
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), false);

    ASSERT_EQ(Check(1), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> events = g_folder->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "begin");
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1);
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(std::count(events.begin(), events.end(), "store"), 3);
    // Each message's store, then a commit, then its DELE.
    int stores = 0, committed = 0;
    unsigned deletes = 0;
    for (const std::string& e : events) {
        if (e == "store")
            ++stores;
        else if (e == "commit")
            committed = stores;
        else if (e.rfind("DELE ", 0) == 0) {
            EXPECT_LE(std::stoi(e.substr(5)), committed) << e;
            ++deletes;
        }
    }
    EXPECT_EQ(deletes, 3u);
    EXPECT_EQ(Commands("DELE"), (std::vector<std::string>{"DELE 1", "DELE 2", "DELE 3"}));
}

// A message listed as large that never ends: Stop ends the check, and shutting the
// task manager down ends everything, each within a second while the lines still flow;
// nothing is stored and nothing deleted.
TEST_F(GetMailScriptTest, AnEndlessMessageIsEndedByStopAndShutDownWithinASecond)
{
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "shut-down" : "stop");
        DropScript script;
        script.uidl = true;
        script.endlessRetr = 1;
        script.endlessListed = 1u << 30;
        script.messages = {"Subject: a\r\n\r\nshort\r\n"};
        ScriptServer server([&](int index, int fd) { script(server, index, fd); });
        SetPop(server.Port(), false);
        recorder.log.Clear();
        auto* task = new GetMailTask(1, 1, false);
        uint32_t id = task->GetId();
        std::string end = RecordPrefix(task);
        QueueTask(task);
        ASSERT_TRUE(PumpUntil([&] { return script.flowing.load(); }, 15000));
        // Well inside the message: more than a buffer's worth has gone out.
        PumpFor(100);
        auto start = std::chrono::steady_clock::now();
        if (shutDown) {
            StopTaskMgr();
            StartTaskMgr();
        } else {
            mgr->Cancel(id, false);
            EXPECT_TRUE(WaitForRecord(end, 5000));
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        if (!shutDown) {
            EXPECT_EQ(Lines(end)[0].substr(end.size(), 1), std::to_string(TaskBase::TR_CANCELLED));
        }
        EXPECT_TRUE(Commands("DELE").empty());
        EXPECT_EQ(g_folder->Stored().size(), 0u);
    }
}

// The connection is cut after the first DELE, which goes (with the second) only once
// both messages are stored and committed: the job gives up, but the UID file it wrote
// replaces the old one, so the next check deletes both without fetching them again.
// The UID log is the owner's alone.
TEST_F(GetMailScriptTest, AJobThatGivesUpKeepsItsLinesAndTheNextCheckDeletesWithoutFetching)
{
    params.Set(PRM_Online_Retry, 0);
    SetParamInt(PRM_Debugging_LogMailUids, 1);
    DropScript script;
    script.uidl = true;
    script.dropAfterDele = 1;
    script.messages = {"Subject: a\r\n\r\nbody a\r\n", "Subject: b\r\n\r\nbody b\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), false);
    testsupport::WriteFileText(GetMailTaskX::UidFilePath(1), "ULgone\n");

    EXPECT_EQ(Check(1), TaskBase::TR_FAILED);
    EXPECT_EQ(Commands("RETR"), (std::vector<std::string>{"RETR 1", "RETR 2"}));
    // (The second DELE may have gone before the cut was seen.)
    ASSERT_FALSE(Commands("DELE").empty());
    EXPECT_EQ(Commands("DELE")[0], "DELE 1");
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_EQ(UidFile(), "UDuid1\nUDuid2\n");
    {
        std::lock_guard<std::mutex> lock(g_reportLock);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_TRUE(g_reports[0].silent);
        EXPECT_EQ(g_reports[0].received, 2u);
    }
    EXPECT_FALSE(HasLine("logwin", "received 2"));

    ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(Commands("RETR").empty());
    EXPECT_EQ(Commands("DELE"), (std::vector<std::string>{"DELE 1", "DELE 2"}));
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_EQ(UidFile(), "UDuid1\nUDuid2\n");

    struct stat info {};
    std::string log = m_home + "/mailuids1.log";
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string text = testsupport::ReadFileText(log);
    EXPECT_NE(text.find("read uidfile UDuid1"), std::string::npos);
    EXPECT_NE(text.find("save uid UDuid2"), std::string::npos);
    EXPECT_NE(text.find("STOP"), std::string::npos);
}

// The same cut with retrying on: the job starts again on a new connection, reads the
// lines the first attempt left and deletes the first message without fetching it.
TEST_F(GetMailScriptTest, ARetriedJobStartsOverFromTheLinesItWrote)
{
    params.Set(PRM_Online_Retry, 1);
    DropScript script;
    script.uidl = true;
    script.dropAfterDele = 1;
    script.messages = {"Subject: a\r\n\r\nbody a\r\n", "Subject: b\r\n\r\nbody b\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), false);

    recorder.log.Clear();
    auto* task = new GetMailTask(1, 1, false);
    std::string end = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
    QueueTask(task);
    // The channels' clock stands still: the retry's wait is passed by hand.
    bool advanced = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!advanced && HasLine("logwin", "Trying again")) {
                advanced = true;
                clock.Advance(60000);
            }
            Tick();
            return !Lines(end).empty();
        },
        30000));
    ASSERT_TRUE(WaitForRecord(end, 0));
    EXPECT_EQ(Lines(end)[0].substr(end.size(), 1), "0");
    EXPECT_EQ(Commands("STAT").size(), 2u);
    // The first attempt had stored both and deleted the first when the connection
    // went; the second deletes both without fetching them.
    EXPECT_EQ(Commands("RETR"), (std::vector<std::string>{"RETR 1", "RETR 2"}));
    std::vector<std::string> deletes = Commands("DELE");
    ASSERT_GE(deletes.size(), 3u);
    EXPECT_EQ(deletes[0], "DELE 1");
    EXPECT_EQ(std::vector<std::string>(deletes.end() - 2, deletes.end()),
              (std::vector<std::string>{"DELE 1", "DELE 2"}));
    EXPECT_EQ(g_folder->Stored().size(), 2u);
    EXPECT_EQ(UidFile(), "UDuid1\nUDuid2\n");
    std::lock_guard<std::mutex> lock(g_reportLock);
    // Only the attempt that ended reports.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_FALSE(g_reports[0].silent);
}

// A check cancelled while a message is under way: the lines written so far replace the
// UID file, and nothing is reported.
TEST_F(GetMailScriptTest, ACancelledCheckKeepsTheLinesOfWhatItStored)
{
    DropScript script;
    script.uidl = true;
    script.stallRetr = 2;
    script.messages = {"Subject: a\r\n\r\nbody a\r\n", "Subject: b\r\n\r\nbody b\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), true);

    recorder.log.Clear();
    auto* task = new GetMailTask(1, 1, false);
    std::string end = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
    QueueTask(task);
    ASSERT_TRUE(PumpUntil([&] { return script.stalled.load(); }, 15000));
    RunOnBackground([task](TaskMgr*) { task->RequestCancel(); });
    ASSERT_TRUE(WaitForRecord(end));
    script.release = true;
    EXPECT_EQ(Lines(end)[0].substr(end.size(), 1), "2");
    EXPECT_EQ(UidFile(), "ULuid1\n");
    EXPECT_EQ(g_folder->Stored().size(), 1u);
    std::lock_guard<std::mutex> lock(g_reportLock);
    EXPECT_TRUE(g_reports.empty());
}

// The program shut down while a check waits for its second message: the task goes
// without its End. The UID file may name the first message only once its row is
// committed, so a folder that commits sees the file replaced after its commit, and
// one whose commit fails leaves the file as it was. Either way the next check brings
// every message that is not in the folder.
TEST_F(GetMailScriptTest, AShutDownDuringACheckNamesOnlyCommittedMessagesInTheUidFile)
{
    struct Case {
        const char* name;
        bool commitFails;
        std::vector<std::string> nextRetrs;  // what the next check fetches
    };
    const Case cases[] = {
        {"the rows are committed", false, {"RETR 2"}},
        {"the commit fails", true, {"RETR 1", "RETR 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDataFile(false);
        std::filesystem::remove(GetMailTaskX::UidFilePath(1));
        DropScript script;
        script.uidl = true;
        script.stallRetr = 2;
        script.messages = {"Subject: a\r\n\r\nbody a\r\n", "Subject: b\r\n\r\nbody b\r\n"};
        ScriptServer server([&](int index, int fd) { script(server, index, fd); });
        SetPop(server.Port(), true);
        std::string uidsAtEnd = "(none)";
        g_folder->onEnd = [&] {
            uidsAtEnd = HasUidFile() ? UidFile() : std::string();
            if (c.commitFails)
                throw XError(0, -1, "the folder is closed");
        };

        recorder.log.Clear();
        QueueTask(new GetMailTask(1, 1, false));
        ASSERT_TRUE(PumpUntil([&] { return script.stalled.load(); }, 15000));
        ASSERT_EQ(g_folder->Stored().size(), 1u);
        StopTaskMgr();
        StartTaskMgr();
        script.release = true;
        // The rows' end came before any line was kept.
        EXPECT_EQ(uidsAtEnd, "");
        EXPECT_EQ(HasUidFile() ? UidFile() : std::string(), c.commitFails ? "" : "ULuid1\n");

        g_folder->onEnd = nullptr;
        script.stallRetr = 0;
        ASSERT_EQ(Check(2), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(Commands("RETR"), c.nextRetrs);
        EXPECT_EQ(UidFile(), "ULuid1\nULuid2\n");
        EXPECT_EQ(g_folder->Stored().size(), 1u + c.nextRetrs.size());
    }
}

// Fragments stored during a check are combined on the UI thread before the check
// reports.
struct FakeFragments : MailFragmentCollector {
    FragmentFolderSet* GetFolders() override { return nullptr; }
    bool HasSections() const override { return true; }
    void CombineAll() override
    {
        std::lock_guard<std::mutex> lock(g_reportLock);
        combined.push_back({wxThread::IsMain(), g_reports.size()});
    }
    static std::vector<std::pair<bool, size_t>> combined;  // on the UI thread, reports before
};
std::vector<std::pair<bool, size_t>> FakeFragments::combined;
std::unique_ptr<MailFragmentCollector> MakeFakeFragments() { return std::make_unique<FakeFragments>(); }

TEST_F(GetMailScriptTest, StoredFragmentsAreCombinedOnTheUiThreadBeforeTheReport)
{
    DropScript script;
    script.uidl = true;
    script.messages = {"Subject: a\r\n\r\nbody a\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), true);
    FakeFragments::combined.clear();
    SetMailFragmentCollectorFactory(&MakeFakeFragments);
    EXPECT_EQ(Check(1), TaskBase::TR_SUCCEEDED);
    std::lock_guard<std::mutex> lock(g_reportLock);
    EXPECT_EQ(FakeFragments::combined, (std::vector<std::pair<bool, size_t>>{{true, 0}}));
    EXPECT_EQ(g_reports.size(), 1u);
}

// Each task routes with a router made for it when it was built; a destination the
// router names files the message there. The router reads the whole message from its
// stream, and the message is still stored whole after it did.
struct RoutedTo42 : MsgRouter {
    FolderId RouteMessage(const MailRouteQuery& query, MailRouteFigures&) override
    {
        std::lock_guard<std::mutex> lock(g_routeLock);
        std::string text((std::istreambuf_iterator<char>(*query.stream)), std::istreambuf_iterator<char>());
        texts.push_back(text);
        return 0x42;
    }
    static inline int made = 0;
    static inline std::vector<std::string> texts;
};
std::unique_ptr<MsgRouter> MakeRoutedTo42()
{
    ++RoutedTo42::made;
    return std::make_unique<RoutedTo42>();
}

TEST_F(GetMailScriptTest, TheRegisteredRouterChoosesTheFolder)
{
    DropScript script;
    script.uidl = true;
    script.messages = {"Subject: a\r\n\r\nbody a\r\n", "Subject: b\r\n\r\nbody b\r\n"};
    ScriptServer server([&](int index, int fd) { script(server, index, fd); });
    SetPop(server.Port(), true);
    RoutedTo42::made = 0;
    RoutedTo42::texts.clear();
    SetZoneMsgRouterFactory(&MakeRoutedTo42);
    EXPECT_EQ(Check(1), TaskBase::TR_SUCCEEDED);
    std::lock_guard<std::mutex> lock(g_routeLock);
    EXPECT_EQ(RoutedTo42::made, 1);
    ASSERT_EQ(RoutedTo42::texts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(RoutedTo42::texts[i].find(script.messages[i].substr(0, 10)), std::string::npos) << i;
        EXPECT_NE(RoutedTo42::texts[i].find(i == 0 ? "body a" : "body b"), std::string::npos) << i;
    }
    EXPECT_EQ(std::count(g_opened.begin(), g_opened.end(), FolderId(0x42)), 2);
    EXPECT_EQ(g_folder->Stored().size(), 2u);
}

} // namespace getmailtest
