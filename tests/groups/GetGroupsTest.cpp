// Group-list retrieval against INN's nnrpd on loopback (its active, active.times and
// newsgroups files written by the test) and against scripted servers for the replies
// nnrpd does not give.
#include "groups/GetGroups.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskThread.h"
#include "tests/support/ScopedProgramPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

namespace {

class GetGroupsTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        m_dir = testsupport::MakeTempDir("getgroups");
        SetHomeDirectory(m_dir + "/");
        // The directory knows server 1 as configured.
        m_factory = GroupDirHolder::Instance().SetFactory([] {
            return std::make_unique<GroupDirData>([](ServerIndex& index) {
                index.Add(1, "Test server", 0);
                index.BuildDirect();
            });
        });
        // The master list holds server 1, whose retrieval date the machine sets.
        UnloadServerLists();
        NewsServerMgrX::CopyServers(m_savedServers);
        params.Set(PRM_Uids_NextNntpServerUid, 1);
        NewsServers list;
        NewsServer server = list.AddServer("Test server", "127.0.0.1");
        ASSERT_EQ(server.GetUid(), 1u);
        NewsServerMgrX::ReplaceServers(list);
    }
    void TearDown() override
    {
        EXPECT_TRUE(PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
        TaskMgr::Get()->GetGroupDirThread().Stop();
        GroupDirHolder::Instance().SetFactory(m_factory);
        NewsServerMgrX::ReplaceServers(m_savedServers);
        UnloadServerLists();
        SessionFixture::TearDown();
    }

    void UseServer(uint16_t port)
    {
        TestServer server;
        server.settings = Loopback(port);
        SetServer(SK_NNTP, server);
    }
    // A retrieval of server 1: the full list, or the new groups since the server's
    // last retrieval.
    int Retrieve(bool newGroupsOnly, bool descriptions)
    {
        NewsServers list;
        NewsServerMgrX::CopyServers(list);
        DateTime since = list.GetItemByUid(1).GetLastRetrievalDate();
        int result = Run(new GetGroupsTask(ServerKey(SK_NNTP, 1), "Test server", newGroupsOnly, descriptions, since));
        // The task's end releases the directory; the last user posts its write.
        EXPECT_TRUE(PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
        return result;
    }
    // What groupdir.dat holds: name → description of server 1 ("-" without entry).
    std::map<std::string, std::string> Stored()
    {
        GroupDirData fresh([](ServerIndex& index) {
            index.Add(1, "Test server", 0);
            index.BuildDirect();
        });
        fresh.Load(true);
        std::map<std::string, std::string> out;
        for (const GroupDirData::GroupCopy& group : fresh.Snapshot())
            for (const auto& entry : group.entries)
                if (entry.uid == 1)
                    out[group.name] = entry.description;
        return out;
    }
    size_t Sent(const std::string& command) const { return CountLines("logwin", "   <" + command); }
    std::vector<std::string> SentStarting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines("logwin")) {
            size_t at = line.find("   <" + prefix);
            if (at != std::string::npos)
                out.push_back(line.substr(at + 4));
        }
        return out;
    }
    static std::string Active(const std::vector<std::string>& names)
    {
        std::string text;
        for (const std::string& name : names)
            text += name + " 0000000000 0000000001 y\n";
        return text;
    }
    static std::string Times(const std::vector<std::string>& names, long when)
    {
        std::string text;
        for (const std::string& name : names)
            text += name + " " + std::to_string(when) + " test@pelbo.test\n";
        return text;
    }
    static std::vector<std::string> Numbered(const std::string& stem, int from, int count)
    {
        std::vector<std::string> out;
        for (int i = from; i < from + count; ++i)
            out.push_back(Format("%s%04d", stem.c_str(), i));
        return out;
    }

    std::string m_dir;
    NewsServers m_savedServers;
    GroupDirHolder::Factory m_factory;
    testsupport::ScopedProgramPaths m_paths;
};

TEST_F(GetGroupsTest, AFullListWithDescriptionsFillsTheDirectoryFile)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.active = Active({"alt.tabs", "comp.plain", "misc.none", "rec.nodesc"});
    options.newsgroups = "alt.tabs\tOne\ttwo\tthree\n"
                         "comp.plain\tPlain words here\n"
                         "misc.none\t  NO DESCRIPTION.\n";
    nnrpd.Start(options);
    UseServer(nnrpd.Port());
    time_t before = time(nullptr);

    ASSERT_EQ(Retrieve(false, true), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Sent("LIST"), 2u);  // LIST and LIST NEWSGROUPS
    EXPECT_EQ(Sent("LIST NEWSGROUPS"), 1u);
    ASSERT_TRUE(PumpUntil([&] { return testsupport::FileExists(m_dir + "/groupdir.dat"); }, 10000));
    std::map<std::string, std::string> stored = Stored();
    std::map<std::string, std::string> expected{{"alt.tabs", "One two three"},
                                                {"comp.plain", "Plain words here"},
                                                {"misc.none", "."},
                                                {"rec.nodesc", ""}};
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(HasLine("logwin", "Newsgroups of Test server: 4 in all, 4 new, 0 removed"));

    // The retrieval's time became the server's last retrieval (stored in UTC).
    NewsServers list;
    NewsServerMgrX::CopyServers(list);
    NewsServer server = list.GetItemByUid(1);
    ASSERT_TRUE(server.HasLastRetrievalDate());
    int32_t stamp = AbsDate(server.GetLastRetrievalDate(), 0).ToTimeT();
    EXPECT_GE(stamp, int32_t(before));
    EXPECT_LE(stamp, int32_t(time(nullptr)));
}

// NEWGROUPS against nnrpd, which lists a group as new only when it has overview data
// and was created at or after the date asked for (active.times, in whole seconds).
TEST_F(GetGroupsTest, NewGroupsFromNnrpdBringOnlyTheNewOnesWithTheirDescriptions)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    const long monthAgo = long(time(nullptr)) - 30 * 86400;
    std::vector<std::string> active = Numbered("old.group", 0, 1000);
    std::string activeTimes = Times(active, monthAgo);
    auto describe = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += name + "\tAbout " + name + "\n";
        return text;
    };
    std::string newsgroups = describe(active);
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.active = Active(active);
    options.activeTimes = activeTimes;
    options.newsgroups = newsgroups;
    nnrpd.Start(options);
    UseServer(nnrpd.Port());
    ASSERT_EQ(Retrieve(false, true), TaskBase::TR_SUCCEEDED);
    ASSERT_EQ(Stored().size(), 1000u);
    auto lastRetrieval = [] {
        NewsServers list;
        NewsServerMgrX::CopyServers(list);
        return long(AbsDate(list.GetItemByUid(1).GetLastRetrievalDate(), 0).ToTimeT());
    };

    // One group leaves the server: NEWGROUPS keeps its entry.
    active.erase(active.begin() + 7);
    struct Case {
        int added;
        size_t perGroup;  // "LIST NEWSGROUPS name" commands
        size_t whole;     // "LIST NEWSGROUPS" alone
    };
    // 3 × 100 / 1003 = 0 is below the threshold 1: one request per group; no new group:
    // no request; 20 × 100 / 1023 = 1 is not below it: one request for all.
    const Case cases[] = {{3, 3, 0}, {0, 0, 0}, {20, 0, 1}};
    int from = 0;
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        const std::vector<std::string> added = Numbered("new.group", from, c.added);
        from += c.added;
        // Created a second after the last retrieval: listed by this retrieval, and no
        // longer by the next, which asks from a later second.
        const long created = lastRetrieval() + 1;
        nnrpd.AddOverview(added);
        active.insert(active.end(), added.begin(), added.end());
        activeTimes += Times(added, created);
        newsgroups += describe(added);
        nnrpd.WriteGroups(Active(active), activeTimes, newsgroups);
        if (first) {
            // The groups of the first case must be older than this retrieval's second.
            ASSERT_TRUE(PumpUntil([&] { return long(time(nullptr)) >= created + 1; }, 5000));
            first = false;
        }
        recorder.log.Clear();
        const size_t before = Stored().size();
        ASSERT_EQ(Retrieve(true, true), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(SentStarting("NEWGROUPS ").size(), 1u);
        EXPECT_EQ(SentStarting("LIST NEWSGROUPS ").size(), c.perGroup);
        EXPECT_EQ(Sent("LIST NEWSGROUPS") - SentStarting("LIST NEWSGROUPS ").size(), c.whole);
        std::map<std::string, std::string> stored = Stored();
        EXPECT_EQ(stored.size(), before + size_t(c.added));
        EXPECT_EQ(stored.count("old.group0007"), 1u);
        for (const std::string& name : added)
            EXPECT_EQ(stored[name], "About " + name);
    }

    // A full list removes the entry of the group the server dropped.
    ASSERT_EQ(Retrieve(false, false), TaskBase::TR_SUCCEEDED);
    const std::map<std::string, std::string> stored = Stored();
    EXPECT_EQ(stored.count("old.group0007"), 0u);
    EXPECT_EQ(stored.size(), 999u + 23u);
}

// A provider-sized list arrives whole: no line is lost or split where the socket's
// reads end. The time from queueing to the written file is printed (the bench build
// has no test servers, so the end-to-end figure is taken here).
TEST_F(GetGroupsTest, AListOf200000GroupsArrivesWhole)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    constexpr int kCount = 200000;
    const std::vector<std::string> names = Numbered("alt.binaries.provider.sized.group", 0, kCount);
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.active = Active(names);
    nnrpd.Start(options);
    UseServer(nnrpd.Port());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Retrieve(false, false), TaskBase::TR_SUCCEEDED);
    // The file may be there before the list is (the directory makes it when it
    // opens): the list is there once a fresh load reads every group.
    auto freshDirectory = [] {
        return std::make_unique<GroupDirData>([](ServerIndex& index) {
            index.Add(1, "Test server", 0);
            index.BuildDirect();
        });
    };
    std::unique_ptr<GroupDirData> fresh;
    const auto deadline = start + std::chrono::seconds(120);
    do {
        PumpUntil([] { return false; }, 200);
        if (!testsupport::FileExists(m_dir + "/groupdir.dat"))
            continue;
        fresh = freshDirectory();
        fresh->Load(true);
    } while ((!fresh || fresh->GroupCount() < size_t(kCount)) && std::chrono::steady_clock::now() < deadline);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("  LIST of %d groups from nnrpd, queued to file written: %.2f s\n", kCount, seconds);
    EXPECT_TRUE(HasLine("logwin", Format("Newsgroups of Test server: %d in all, %d new, 0 removed", kCount, kCount)));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GroupCount(), size_t(kCount));
    for (const std::string& name : names) {
        std::set<uint32_t> uids;
        if (!fresh->FindGroup(name.c_str(), &uids) || uids != std::set<uint32_t>{1}) {
            ADD_FAILURE() << name << " is missing";
            break;
        }
    }
}

// Two retrievals queued together overlap as users of the directory: the first to end
// writes nothing, the last writes the file with the groups of both.
TEST_F(GetGroupsTest, TwoOverlappingRetrievalsWriteTheFileOnceAfterTheLast)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    int lists = 0;
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
            if (line == "MODE READER") {
                sockettest::WriteText(fd, "200 reader\r\n");
            } else if (line == "LIST") {
                std::unique_lock<std::mutex> guard(lock);
                // The second list waits until the test has looked at the file.
                const int number = ++lists;
                if (number == 2)
                    released.wait_for(guard, std::chrono::seconds(10), [&] { return release; });
                sockettest::WriteText(fd, "215 list\r\nalt.list" + std::to_string(number) + " 5 1 y\r\n.\r\n");
            } else if (line == "QUIT") {
                sockettest::WriteText(fd, "205 bye\r\n");
            } else {
                sockettest::WriteText(fd, "500 what?\r\n");
            }
        }
    });
    UseServer(server.Port());
    auto* first = new GetGroupsTask(ServerKey(SK_NNTP, 1), "Test server", false, false, DateTime());
    auto* second = new GetGroupsTask(ServerKey(SK_NNTP, 1), "Test server", false, false, DateTime());
    const std::string firstEnded = Format("tasklog %u ", first->GetId());
    QueueTask(first);
    QueueTask(second);
    auto drainGroupDirThread = [] {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        PostToGroupDirThread(new CallMsg([ran](TaskMgr*) { *ran = true; }));
        return PumpUntil([&] { return ran->load(); }, 10000);
    };
    auto listsSent = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return lists;
    };
    // The first has ended and gone; the second is inside its list.
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            return !Lines(firstEnded).empty() && listsSent() == 2 && GroupDirHolder::Instance().UseCount() == 1;
        },
        15000));
    ASSERT_TRUE(drainGroupDirThread());
    EXPECT_TRUE(Stored().empty());  // the first retrieval's group is not written yet

    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            return GroupDirHolder::Instance().UseCount() == 0;
        },
        15000));
    ASSERT_TRUE(drainGroupDirThread());
    const std::map<std::string, std::string> stored = Stored();
    EXPECT_EQ(stored.size(), 1u);  // the second full list removed the first's group
    EXPECT_TRUE(stored.count("alt.list2"));
}

TEST_F(GetGroupsTest, NewGroupsBringOnlyTheNewOnesAndOnlyAFullListRemoves)
{
    // A scripted server whose lists the test changes between retrievals.
    std::mutex lock;
    std::vector<std::string> all = Numbered("old.group", 0, 1000);
    std::vector<std::string> fresh;
    auto list = [&](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += name + " 5 1 y\r\n";
        return text + ".\r\n";
    };
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
            std::lock_guard<std::mutex> guard(lock);
            if (line == "MODE READER")
                sockettest::WriteText(fd, "200 reader\r\n");
            else if (line == "LIST")
                sockettest::WriteText(fd, "215 list\r\n" + list(all));
            else if (line.rfind("NEWGROUPS ", 0) == 0)
                sockettest::WriteText(fd, "231 new\r\n" + list(fresh));
            else if (line == "LIST NEWSGROUPS") {
                std::string text = "215 descriptions\r\n";
                for (const std::string& name : all)
                    text += name + "\tAbout " + name + "\r\n";
                sockettest::WriteText(fd, text + ".\r\n");
            } else if (line.rfind("LIST NEWSGROUPS ", 0) == 0)
                sockettest::WriteText(fd, "215 descriptions\r\n" + line.substr(16) + "\tAbout " + line.substr(16) +
                                              "\r\n.\r\n");
            else if (line == "QUIT")
                sockettest::WriteText(fd, "205 bye\r\n");
            else
                sockettest::WriteText(fd, "500 what?\r\n");
        }
    });
    UseServer(server.Port());
    ASSERT_EQ(Retrieve(false, false), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Stored().size(), 1000u);
    EXPECT_EQ(Sent("LIST NEWSGROUPS"), 0u);

    struct Case {
        int added;
        size_t perGroup;  // "LIST NEWSGROUPS name" commands
        size_t whole;     // "LIST NEWSGROUPS" alone
    };
    // 3 × 100 / 1003 = 0 is below the threshold 1: one request per group; 20 × 100 /
    // 1023 = 1 is not: one request for all; no new group: no request.
    const Case cases[] = {{3, 3, 0}, {20, 0, 1}, {0, 0, 0}};
    {
        // One group leaves the server: NEWGROUPS keeps its entry.
        std::lock_guard<std::mutex> guard(lock);
        all.erase(std::find(all.begin(), all.end(), "old.group0007"));
    }
    int from = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        std::vector<std::string> added = Numbered("new.group", from, c.added);
        from += c.added;
        {
            std::lock_guard<std::mutex> guard(lock);
            fresh = added;
            all.insert(all.end(), added.begin(), added.end());
        }
        recorder.log.Clear();
        size_t before = Stored().size();

        ASSERT_EQ(Retrieve(true, true), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(SentStarting("NEWGROUPS ").size(), 1u);
        EXPECT_EQ(SentStarting("LIST NEWSGROUPS ").size(), c.perGroup);
        EXPECT_EQ(Sent("LIST NEWSGROUPS") - SentStarting("LIST NEWSGROUPS ").size(), c.whole);
        std::map<std::string, std::string> stored = Stored();
        EXPECT_EQ(stored.size(), before + size_t(c.added));
        EXPECT_EQ(stored.count("old.group0007"), 1u);
        for (const std::string& name : added)
            EXPECT_EQ(stored[name], "About " + name);
    }

    // A full list removes the entry of the group the server dropped.
    ASSERT_EQ(Retrieve(false, false), TaskBase::TR_SUCCEEDED);
    std::map<std::string, std::string> stored = Stored();
    EXPECT_EQ(stored.count("old.group0007"), 0u);
    EXPECT_EQ(stored.size(), 999u + 23u);
}

TEST_F(GetGroupsTest, ScriptedServerRefusingTheShortYearAndSendingUnsafeNames)
{
    std::vector<std::string> perGroup;
    ScriptServer server([&](int index, int fd) {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        while (server.ReadLine(index, fd, line)) {
            if (line == "MODE READER")
                sockettest::WriteText(fd, "200 reader\r\n");
            else if (line.rfind("NEWGROUPS ", 0) == 0 && line.size() == std::string("NEWGROUPS yyMMdd HHmmss GMT").size())
                sockettest::WriteText(fd, "501 four-digit years please\r\n");
            else if (line.rfind("NEWGROUPS ", 0) == 0)
                sockettest::WriteText(fd, std::string("231 new groups follow\r\n") +
                                          std::string("alt.ok 5 1 y\r\n") +
                                          // Longer than the line buffer: dropped whole.
                                          "alt.long" + std::string(9000, 'x') + " 5 1 y\r\n" +
                                          "alt.after 5 1 y\r\n"
                                          "alt.star* 5 1 y\r\n"
                                          "alt.cr\rx 5 1 y\r\n"
                                          "alt.ctl\x01x 5 1 y\r\n"
                                          "alt.one 5 1 y\r\n"
                                          "alt.three 5 1 y\r\n"
                                          ".\r\n");
            else if (line == "LIST NEWSGROUPS alt.ok")
                sockettest::WriteText(fd, "215 list\r\nalt.ok\tFine\r\n.\r\n");
            else if (line == "LIST NEWSGROUPS alt.one")
                sockettest::WriteText(fd, "100 a help text?\r\n");
            else if (line == "LIST NEWSGROUPS alt.three")
                sockettest::WriteText(fd, "340 what now\r\n");
            else if (line == "QUIT")
                sockettest::WriteText(fd, "205 bye\r\n");
            else
                sockettest::WriteText(fd, "500 what?\r\n");
        }
    });
    UseServer(server.Port());
    // A server that was asked before: descriptions one by one for few new groups.
    params.Set(PRM_Groups_ListSingleThreshold, 101);
    int result = Run(new GetGroupsTask(ServerKey(SK_NNTP, 1), "Test server", true, true, DateTime(2026, 1, 2, 3, 4, 5)));
    EXPECT_EQ(result, TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));

    std::vector<std::string> newgroups, descriptions;
    for (std::string line : server.Lines()) {
        line.erase(0, line.find(": ") + 2);  // the connection's index
        EXPECT_EQ(line.find_first_of("\r\n\x01*"), std::string::npos) << line;
        if (line.rfind("NEWGROUPS", 0) == 0)
            newgroups.push_back(line);
        if (line.rfind("LIST NEWSGROUPS", 0) == 0)
            descriptions.push_back(line);
    }
    EXPECT_EQ(newgroups, (std::vector<std::string>{"NEWGROUPS 260102 030405 GMT", "NEWGROUPS 20260102 030405 GMT"}));
    // The wildmat and the control character never reach a command; the line reader
    // has taken the carriage return out of its name already.
    EXPECT_EQ(descriptions, (std::vector<std::string>{"LIST NEWSGROUPS alt.ok", "LIST NEWSGROUPS alt.after",
                                                      "LIST NEWSGROUPS alt.crx",
                                                      "LIST NEWSGROUPS alt.one", "LIST NEWSGROUPS alt.three"}));
    std::map<std::string, std::string> stored = Stored();
    EXPECT_EQ(stored["alt.ok"], "Fine");
    EXPECT_EQ(stored["alt.one"], "");
    EXPECT_EQ(stored.count("alt.star*"), 1u);
    // Neither the over-long line nor a piece of it became a group.
    EXPECT_EQ(stored.size(), 7u);
    for (const auto& [name, description] : stored)
        EXPECT_EQ(name.find("alt.long"), std::string::npos);
}

TEST(GetGroupsParserTest, DescriptionsAndCommandSafeNames)
{
    struct Case {
        const char* rest;
        const char* description;
    };
    const Case cases[] = {
        {"\t  NO DESCRIPTION.", "."},
        {"no description", ""},
        {"No Description here", "here"},
        {"No descriptions", "s"},
        {"\tOne\ttwo", "One two"},
        {"", ""},
        {"  \t ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGroupsStateMachine::CleanDescription(c.rest), c.description) << c.rest;
    EXPECT_EQ(GetGroupsStateMachine::CleanDescription(std::string(600, 'x').c_str()).size(), 511u);

    for (const char* name : {"alt.test", "a+b.c-d_e", "x"})
        EXPECT_TRUE(GetGroupsStateMachine::IsCommandSafeGroupName(name)) << name;
    for (const char* name : {"", "a*", "a?", "a[b]", "a\\b", "a!b", "a,b", "a b", "a\rb", "a\tb", "caf\xe9"})
        EXPECT_FALSE(GetGroupsStateMachine::IsCommandSafeGroupName(name)) << name;
}

} // namespace

namespace {

TEST(GetGroupsTexts, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {10473, "slu"},  // server name, lines so far
        {11831, "s"}, {11832, "s"}, {11848, "s"}, {11849, "s"},
        {11851, "sddd"},  // server name, total, new, removed
        {11843, ""}, {11845, ""}, {11878, ""},
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace
