// Header retrieval: the task and its machine against scripted news servers, with a
// new-headers buffer of the test's own that keeps what reached it; the queueing of
// tasks; the folder update that every final pass ends.
#include "sessions/HeadersTask.h"
#include "tests/sessions/SessionTestSupport.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"
#include "tasks/TaskMgr.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <cinttypes>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace channeltest;
using namespace sessiontest;
using namespace tasktest;

// Names of their own: the folder's test files are compiled together.
namespace headerstasktest {

constexpr FolderId kFolder = 0x51;
const char kGroup[] = "local.test";

struct Range {
    uint64_t low, high;
    bool operator==(const Range&) const = default;
};

// What the buffer was told, and how it answers: wanted ranges clipped to the GROUP
// range like a buffer of a folder without history (an empty range when first > last),
// split into chunks; the numbers pass narrows them to the listed numbers.
struct BufferScript {
    // ---- set by the test
    std::vector<uint32_t> planServers{1};
    std::string group = kGroup;
    bool numbersPass = false;
    int32_t dateLimit = 0;
    uint64_t chunkSize = 0;  // 0: one chunk
    std::function<void()> onEndMerge;
    std::function<void()> onFinish;

    // ---- kept by the buffer (under the lock)
    mutable std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::string> overview;
    std::vector<std::string> xhdr[5];
    std::vector<std::string> references;
    std::atomic<uint64_t> lastNumber{0};
    // The last number when a pass stopped: a retry resumes after it.
    std::atomic<uint64_t> stoppedAt{0};
    std::atomic<int> merges{0}, finishes{0};

    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    size_t Count(const std::string& call) const
    {
        auto all = Calls();
        return size_t(std::count(all.begin(), all.end(), call));
    }
    std::vector<std::string> Overview() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return overview;
    }
};

class FakeBuffer : public NewHeadersBuffer {
public:
    explicit FakeBuffer(std::shared_ptr<BufferScript> script) : m_script(std::move(script)) {}

    void Begin() override { m_script->Add("begin"); }
    bool IsPlanDisabled() override { return false; }
    NewsPlan GetNewsPlan() override
    {
        NewsPlan plan;
        plan.groupName = m_script->group;
        plan.useGroupDir = false;
        plan.headerMode = NewsPlan::HEADERS_EVERY_SERVER;
        for (uint32_t uid : m_script->planServers)
            plan.headerServers.push_back({uid, true});
        return plan;
    }
    bool BeginNewHeaders(uint32_t server, const std::string& group, uint64_t count, uint64_t first, uint64_t last,
                         bool) override
    {
        m_script->Add(Format("begin server %u %s %" PRIu64 " %" PRIu64 " %" PRIu64, server, group.c_str(), count,
                             first, last));
        m_wanted.clear();
        if (first <= last && count != 0)
            SetWanted(first, last);
        m_toFetch = std::min<uint64_t>(count, Total());
        m_available.clear();
        return m_script->numbersPass;
    }
    void GetRange(uint64_t& toFetch, int32_t& dateLimit) override
    {
        toFetch = m_toFetch;
        dateLimit = m_script->dateLimit;
    }
    void SetRetrieveRange(uint64_t low, uint64_t high) override
    {
        m_script->Add(Format("retrieve %" PRIu64 "-%" PRIu64, low, high));
        SetWanted(low, high);
        m_toFetch = std::min(m_toFetch, Total());
    }
    void GetChunkRange(uint64_t& first, uint64_t& last) override
    {
        if (m_cursor < m_wanted.size()) {
            first = m_wanted[m_cursor].low;
            last = m_wanted[m_cursor].high;
        }
    }
    bool HasMoreChunks() override { return m_cursor + 1 < m_wanted.size(); }
    bool AdvanceChunk() override
    {
        if (m_cursor + 1 < m_wanted.size()) {
            ++m_cursor;
            return true;
        }
        m_cursor = 0;
        return false;
    }
    void AddNumberLine(char* text) override { m_available.push_back(std::strtoull(text, nullptr, 10)); }
    uint64_t EndNumbers() override
    {
        // Adjacent numbers join into one range, as in a range list.
        std::vector<Range> kept;
        for (uint64_t n : m_available)
            for (const Range& r : m_wanted)
                if (n >= r.low && n <= r.high) {
                    if (!kept.empty() && kept.back().high + 1 == n)
                        kept.back().high = n;
                    else
                        kept.push_back({n, n});
                }
        m_wanted = kept;
        m_cursor = 0;
        m_script->Add(Format("numbers %" PRIu64, Total()));
        return Total();
    }
    void AddOverviewLine(char* text) override
    {
        uint64_t n = std::strtoull(text, nullptr, 10);
        if (n == 0)
            return;
        std::lock_guard<std::mutex> guard(m_script->lock);
        m_script->overview.push_back(text);
        m_script->lastNumber = n;
    }
    void AddXhdrField(uint32_t field, char* text) override
    {
        std::lock_guard<std::mutex> guard(m_script->lock);
        m_script->xhdr[field].push_back(text);
    }
    void AddXhdrReferences(char* text) override
    {
        std::lock_guard<std::mutex> guard(m_script->lock);
        m_script->references.push_back(text);
        m_script->lastNumber = std::strtoull(text, nullptr, 10);
    }
    void StartXhdrSpool() override { m_script->Add("spool"); }
    void OnPassStopped(uint32_t mode) override
    {
        m_script->Add(Format("stopped %u", mode));
        if (mode != 1)
            return;
        // Resume above the last number received.
        uint64_t last = m_script->lastNumber;
        m_script->stoppedAt = last;
        std::vector<Range> rest;
        for (const Range& r : m_wanted)
            if (r.high > last)
                rest.push_back({std::max(r.low, last + 1), r.high});
        m_wanted = rest;
        m_cursor = 0;
    }
    void EndNewHeaders() override { m_script->Add("end server"); }
    void MarkInterrupted() override { m_script->Add("interrupted"); }
    void GetFolderForUpdate() override { m_script->Add("for update"); }
    bool EndMerge() override
    {
        ++m_script->merges;
        if (m_script->onEndMerge)
            m_script->onEndMerge();
        return true;
    }
    void FinishOnUi() override
    {
        ++m_script->finishes;
        // Like the list's finishing step: the update ends on every path.
        struct Ender {
            ~Ender()
            {
                if (auto end = GetHeadersTaskServices().endFolderUpdate)
                    end(kFolder);
            }
        } ender;
        if (m_script->onFinish)
            m_script->onFinish();
    }
    NewHeadersStats GetStats() override
    {
        std::lock_guard<std::mutex> guard(m_script->lock);
        return NewHeadersStats{uint32_t(m_script->overview.size() + m_script->references.size()), 0, 0, 0};
    }

private:
    void SetWanted(uint64_t low, uint64_t high)
    {
        m_wanted.clear();
        m_cursor = 0;
        uint64_t size = m_script->chunkSize;
        for (uint64_t at = low; at <= high;) {
            uint64_t end = size == 0 || high - at < size ? high : at + size - 1;
            m_wanted.push_back({at, end});
            if (end == high)
                break;
            at = end + 1;
        }
    }
    uint64_t Total() const
    {
        uint64_t total = 0;
        for (const Range& r : m_wanted)
            total += r.high - r.low + 1;
        return total;
    }

    std::shared_ptr<BufferScript> m_script;
    std::vector<Range> m_wanted;
    std::vector<uint64_t> m_available;
    size_t m_cursor = 0;
    uint64_t m_toFetch = 0;
};

class AllServersUsable : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t) override { return true; }
};

// An overview line of article n.
std::string OverviewLine(uint64_t n)
{
    return Format("%" PRIu64 "\tSubject %" PRIu64 "\tauthor@example.com\tMon, 01 Mar 2010 12:00:00 +0000\t<%" PRIu64
                  "@example.com>\t\t1000\t10",
                  n, n, n);
}

std::string OverviewData(uint64_t first, uint64_t last)
{
    std::string data;
    for (uint64_t n = first; n <= last; ++n)
        data += OverviewLine(n) + "\r\n";
    return data;
}

// zlib format, as the server's compressed data phases come.
std::string Deflate(const std::string& text, bool finish = true)
{
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    std::string out(text.size() + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(size_t(z.total_out));
    deflateEnd(&z);
    return out;
}

// Whether a condition comes true within the time (for the servers' threads).
bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Answers one command of a news connection by writing to fd; false ends the
// connection.
using NewsHandler = std::function<bool(int index, int fd, const std::string& command)>;

void ServeNews(ScriptServer& server, int index, int fd, const NewsHandler& handler)
{
    sockettest::WriteText(fd, "200 scripted news\r\n");
    std::string line;
    while (server.ReadLine(index, fd, line)) {
        if (line == "MODE READER") {
            sockettest::WriteText(fd, "200 reader\r\n");
        } else if (line == "QUIT") {
            sockettest::WriteText(fd, "205 bye\r\n");
            return;
        } else if (!handler(index, fd, line)) {
            return;
        }
    }
}

// The usual answers: compression refused, the group with articles first..last, XOVER
// of any range inside it.
bool DefaultReply(int fd, const std::string& command, uint64_t count, uint64_t first, uint64_t last)
{
    uint64_t a = 0, b = 0;
    if (command == "XFEATURE COMPRESS GZIP TERMINATOR")
        return sockettest::WriteText(fd, "500 no\r\n");
    if (command.rfind("GROUP ", 0) == 0)
        return sockettest::WriteText(fd, Format("211 %" PRIu64 " %" PRIu64 " %" PRIu64 " %s\r\n", count, first, last,
                                                command.substr(6).c_str()));
    if (std::sscanf(command.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) == 2)
        return sockettest::WriteText(fd, "224 overview\r\n" + OverviewData(a, b) + ".\r\n");
    return sockettest::WriteText(fd, "500 what?\r\n");
}

class HeadersTaskTest : public SessionFixture {
protected:
    void SetUp() override
    {
        // The search's detail lines reach the log window (read when the manager starts).
        params.Set(PRM_Debugging_VerboseLog, 1);
        SessionFixture::SetUp();
        m_previousUsable = SetNewsServerServices(&m_usable);
        HeadersTaskServices services;
        services.makeBuffer = [this](TaskBase*, FolderId, uint32_t) {
            return std::make_unique<FakeBuffer>(script);
        };
        services.beginFolderUpdate = [this](FolderId folder) {
            EXPECT_EQ(folder, kFolder);
            ++begins;
        };
        services.endFolderUpdate = [this](FolderId folder) {
            EXPECT_EQ(folder, kFolder);
            ++ends;
        };
        m_previousServices = SetHeadersTaskServices(services);
        // Failures are retried at once (at the next idle check the test gives).
        params.Set(PRM_Online_RetryMethod, 0);
        params.Set(PRM_Online_RetryFixedPeriod, 0);
    }
    void TearDown() override
    {
        SessionFixture::TearDown();
        SetHeadersTaskServices(m_previousServices);
        SetNewsServerServices(m_previousUsable);
    }

    void SetNews(uint16_t port, int number = 1, std::function<void(NntpServerProps&)> more = {}, int channels = 1)
    {
        TestServer server;
        server.settings = Loopback(port);
        server.settings.maxChannels = channels;
        server.settings.name = Format("news%d", number);
        server.extra = [more](ServerProps& props) {
            if (more)
                more(static_cast<NntpServerProps&>(props));
        };
        SetServer(SK_NNTP, server, number);
    }
    HeadersTask* NewTask(uint32_t kind = RK_NewHeaders)
    {
        return new HeadersTask(HeadersTask::OrderOf(kFolder), kFolder, kind, 0);
    }
    // The commands the server received, without the session's own.
    static std::vector<std::string> Commands(const ScriptServer& server, int index = -1)
    {
        std::vector<std::string> out;
        for (const std::string& line : server.Lines()) {
            size_t colon = line.find(": ");
            std::string command = line.substr(colon + 2);
            if (command == "MODE READER" || command == "QUIT" || command == "XFEATURE COMPRESS GZIP TERMINATOR")
                continue;
            if (index < 0 || std::stoi(line.substr(0, colon)) == index)
                out.push_back(command);
        }
        return out;
    }
    // The update began and ended once, and the finishing step ran after one merge.
    void ExpectOneUpdate()
    {
        EXPECT_TRUE(PumpUntil([&] { return ends.load() == 1; })) << "the update did not end";
        EXPECT_EQ(begins.load(), 1);
        EXPECT_EQ(script->merges.load(), 1);
    }

    std::shared_ptr<BufferScript> script = std::make_shared<BufferScript>();
    std::atomic<int> begins{0}, ends{0};

private:
    AllServersUsable m_usable;
    NewsServerServices* m_previousUsable = nullptr;
    HeadersTaskServices m_previousServices;
};

// ---- the main road, plain and compressed

TEST_F(HeadersTaskTest, XoverFetchesEveryChunkThenMergesAndReportsOnceInTheFinalPass)
{
    script->chunkSize = 2;
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) { return DefaultReply(fd, c, 5, 1, 5); });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Commands(server), (std::vector<std::string>{"GROUP local.test", "XOVER 1-2", "XOVER 3-4", "XOVER 5-5"}));
    EXPECT_EQ(script->Overview().size(), 5u);
    EXPECT_EQ(script->Overview()[4], OverviewLine(5));
    EXPECT_EQ(script->Calls(), (std::vector<std::string>{"begin", "begin server 1 local.test 5 1 5", "end server",
                                                          "for update"}));
    ExpectOneUpdate();
    EXPECT_EQ(script->finishes.load(), 1);
    EXPECT_EQ(CountLines("logwin", ": 5 new, 0 joined, 0 already present, 0 filtered"), 1u);
    EXPECT_TRUE(HasLine("tasklog", "New 5, joined 0, already present 0, filtered 0"));
}

TEST_F(HeadersTaskTest, AnUpdateBeginThatWaitsForTheEndOutlivesTheTask)
{
    // A shown folder's update begins in a wait that runs the UI thread's events until
    // the update has ended: the task ends and is deleted inside that wait (its buffer,
    // holding the script, goes with it). An ASan build sees any touch of it after.
    bool goneInBegin = false;
    HeadersTaskServices services = GetHeadersTaskServices();
    services.beginFolderUpdate = [&](FolderId) {
        ++begins;
        goneInBegin = PumpUntil([&] { return ends.load() == 1 && script.use_count() == 1; });
    };
    SetHeadersTaskServices(services);
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) { return DefaultReply(fd, c, 5, 1, 5); });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(goneInBegin) << "the task did not end within the begin's wait";
    ExpectOneUpdate();
}

TEST_F(HeadersTaskTest, CompressedXoverGivesTheSameRowsAsPlainXover)
{
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) {
            if (c == "XFEATURE COMPRESS GZIP TERMINATOR")
                return sockettest::WriteText(fd, "290 feature enabled\r\n");
            if (c == "XOVER 1-300")
                return sockettest::WriteText(fd, "224 compressed [COMPRESS=GZIP]\r\n" +
                                                     Deflate(OverviewData(1, 300) + ".\r\n"));
            return DefaultReply(fd, c, 300, 1, 300);
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(CountLines("logwin", "   <XFEATURE COMPRESS GZIP TERMINATOR"), 1u);
    std::vector<std::string> plain;
    for (uint64_t n = 1; n <= 300; ++n)
        plain.push_back(OverviewLine(n));
    EXPECT_EQ(script->Overview(), plain);
    ExpectOneUpdate();
}

// ---- failures of the data phase: a new connection goes on after the last number

class RetryTest : public HeadersTaskTest {
protected:
    // The first connection's XOVER breaks off after four of ten lines; the second
    // connection must ask only for the rest.
    void RunBrokenXover(bool corrupt)
    {
        BufferScript* s = script.get();
        ScriptServer server([&](int index, int fd) {
            ServeNews(server, index, fd, [&](int index, int fd, const std::string& c) {
                if (corrupt && c == "XFEATURE COMPRESS GZIP TERMINATOR")
                    return sockettest::WriteText(fd, "290 feature enabled\r\n");
                if (index == 0 && c == "XOVER 1-10") {
                    std::string part = OverviewData(1, 4);
                    sockettest::WriteText(fd, "224 overview\r\n" + (corrupt ? Deflate(part, false) : part));
                    WaitFor([&] { return s->lastNumber.load() == 4; });
                    if (corrupt) {
                        // A block of the reserved type: the data cannot be inflated.
                        sockettest::WriteText(fd, std::string("\x07\x00\x00\x00", 4));
                        WaitFor([&] { return s->Count("stopped 1") == 1; });
                    } else {
                        sockettest::ResetConnection(fd);
                    }
                    return false;
                }
                if (corrupt && c == "XOVER 5-10")
                    return sockettest::WriteText(fd, "224 overview\r\n" + Deflate(OverviewData(5, 10) + ".\r\n"));
                return DefaultReply(fd, c, 10, 1, 10);
            });
        });
        SetNews(server.Port());
        EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(Commands(server, 1), (std::vector<std::string>{"GROUP local.test", "XOVER 5-10"}));
        EXPECT_EQ(script->Overview().size(), 10u);
        EXPECT_EQ(script->Count("stopped 1"), 1u);
        // The buffer began the server once: the retry goes on with the same pass.
        EXPECT_EQ(script->Count("begin server 1 local.test 10 1 10"), 1u);
        ExpectOneUpdate();
    }
};

TEST_F(RetryTest, ARetryAfterADroppedXoverAsksOnlyForTheNumbersAfterTheLastOne) { RunBrokenXover(false); }

TEST_F(RetryTest, CorruptCompressedDataIsRetriedOnANewConnectionAfterTheLastNumber)
{
    RunBrokenXover(true);
    EXPECT_TRUE(HasLine("logwin", "The compressed data from the server is damaged"));
}

// ---- overview chunks: the next chunk's command goes out while a reply comes in

// The XOVER commands among `commands` follow each other without a gap or an overlap
// from `from` to `to`, none longer than `most`; answers how many there were.
size_t ExpectChunksFollowEachOther(const std::vector<std::string>& commands, uint64_t from, uint64_t to,
                                   uint64_t most)
{
    uint64_t next = from;
    size_t count = 0;
    for (const std::string& command : commands) {
        uint64_t a = 0, b = 0;
        if (std::sscanf(command.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) != 2)
            continue;
        EXPECT_EQ(a, next) << command;
        EXPECT_LE(b - a + 1, most) << command;
        next = b + 1;
        ++count;
    }
    EXPECT_EQ(next, to + 1);
    return count;
}

// A news server that allows commands sent ahead: an XOVER's reply begins, then the
// server looks for a command sent behind it (reading it into its queue) before the
// reply goes on. `answer` writes the reply of XOVER a-b; its `ahead` reads the next
// command within a second (empty when none came).
struct AheadServer {
    using Ahead = std::function<std::string()>;
    using Answer = std::function<bool(int index, int fd, uint64_t a, uint64_t b, const Ahead& ahead)>;

    static void Serve(ScriptServer& server, int index, int fd, uint64_t count, uint64_t first, uint64_t last,
                      const Answer& answer, const std::function<int(int index)>& aheadWaitMs = {})
    {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::deque<std::string> queue;
        // How long a connection looks for a command sent ahead (a second by default).
        Ahead ahead = [&] {
            pollfd p{fd, POLLIN, 0};
            std::string line;
            if (poll(&p, 1, aheadWaitMs ? aheadWaitMs(index) : 1000) != 1 || !server.ReadLine(index, fd, line))
                return std::string();
            queue.push_back(line);
            return line;
        };
        for (;;) {
            std::string line;
            if (!queue.empty()) {
                line = queue.front();
                queue.pop_front();
            } else if (!server.ReadLine(index, fd, line)) {
                return;
            }
            uint64_t a = 0, b = 0;
            bool more = true;
            if (line == "MODE READER")
                more = sockettest::WriteText(fd, "200 reader\r\n");
            else if (line == "QUIT")
                more = !sockettest::WriteText(fd, "205 bye\r\n");
            else if (std::sscanf(line.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) == 2)
                more = answer(index, fd, a, b, ahead);
            else
                more = DefaultReply(fd, line, count, first, last);
            if (!more)
                return;
        }
    }
    // The usual reply, slowly: its first line, the command sent ahead looked for,
    // then the lines in two pieces a little apart.
    static bool SlowReply(int fd, uint64_t a, uint64_t b, const Ahead& ahead, std::atomic<int>& aheadSeen)
    {
        sockettest::WriteText(fd, "224 overview\r\n");
        if (!ahead().empty())
            ++aheadSeen;
        uint64_t mid = a + (b - a) / 2;
        sockettest::WriteText(fd, OverviewData(a, mid));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        return sockettest::WriteText(fd, (mid < b ? OverviewData(mid + 1, b) : std::string()) + ".\r\n");
    }
};

class PipelineTest : public HeadersTaskTest {
protected:
    void SetUp() override
    {
        HeadersTaskTest::SetUp();
        HeadersTask::SetChunkSizesForTest(3, 12);
    }
    void TearDown() override
    {
        HeadersTask::SetChunkSizesForTest(HeadersTask::kFirstChunk, HeadersTask::kMaxChunk);
        HeadersTaskTest::TearDown();
    }
    // The numbers of the overview lines that reached the buffer, in order.
    std::vector<uint64_t> Numbers() const
    {
        std::vector<uint64_t> out;
        for (const std::string& line : script->Overview())
            out.push_back(std::stoull(line));
        return out;
    }
    static std::vector<uint64_t> Span(uint64_t a, uint64_t b, std::set<uint64_t> without = {})
    {
        std::vector<uint64_t> out;
        for (uint64_t n = a; n <= b; ++n)
            if (!without.count(n))
                out.push_back(n);
        return out;
    }
    // The XOVER ranges of a connection, checked to follow each other from `from` to
    // `to`; answers how many there were.
    static size_t ExpectContiguousXovers(const ScriptServer& server, int index, uint64_t from, uint64_t to)
    {
        return ExpectChunksFollowEachOther(Commands(server, index), from, to, 12);
    }
};

TEST_F(PipelineTest, EachChunksCommandGoesOutWhileTheReplyBeforeItComesAndNothingIsLost)
{
    std::atomic<int> aheadSeen{0};
    ScriptServer server([&](int index, int fd) {
        AheadServer::Serve(server, index, fd, 100, 1, 100, [&](int, int fd, uint64_t a, uint64_t b, auto& ahead) {
            return AheadServer::SlowReply(fd, a, b, ahead, aheadSeen);
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Numbers(), Span(1, 100));
    EXPECT_EQ(Commands(server)[1], "XOVER 1-3");
    size_t xovers = ExpectContiguousXovers(server, 0, 1, 100);
    // Every command but the first was there before the reply in front of it ended.
    EXPECT_GT(xovers, 8u);
    EXPECT_EQ(size_t(aheadSeen.load()), xovers - 1);
    EXPECT_EQ(server.Connections(), 1);
    ExpectOneUpdate();
}

TEST_F(PipelineTest, AnEmptyChunkIsPassedOverAndTheRestFetched)
{
    // The server holds nothing from 10 to 40: a chunk there has no articles (423).
    std::atomic<int> aheadSeen{0};
    ScriptServer server([&](int index, int fd) {
        AheadServer::Serve(server, index, fd, 30, 1, 60, [&](int, int fd, uint64_t a, uint64_t b, auto& ahead) {
            if (a >= 10 && b <= 40)
                return sockettest::WriteText(fd, "423 no articles in that range\r\n");
            sockettest::WriteText(fd, "224 overview\r\n");
            if (!ahead().empty())
                ++aheadSeen;
            std::string data;
            for (uint64_t n = a; n <= b; ++n)
                if (n < 10 || n > 40)
                    data += OverviewLine(n) + "\r\n";
            return sockettest::WriteText(fd, data + ".\r\n");
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Numbers(), Span(1, 60, [] {
                  std::set<uint64_t> gap;
                  for (uint64_t n = 10; n <= 40; ++n)
                      gap.insert(n);
                  return gap;
              }()));
    ExpectContiguousXovers(server, 0, 1, 60);
    EXPECT_EQ(script->Count("spool"), 0u);
    ExpectOneUpdate();
}

TEST_F(PipelineTest, ChunksGrowOnlyAsFarAsTheirRepliesFitTheByteBudget)
{
    // Replies wait for the client, so chunks double up to the most (64) unless the
    // budget of 1000 bytes stops them: the lines here run to 89-92 bytes each.
    HeadersTask::SetChunkSizesForTest(4, 64, 1000);
    std::atomic<int> aheadSeen{0};
    ScriptServer server([&](int index, int fd) {
        AheadServer::Serve(server, index, fd, 300, 1, 300, [&](int, int fd, uint64_t a, uint64_t b, auto& ahead) {
            sockettest::WriteText(fd, "224 overview\r\n");
            if (!ahead().empty())
                ++aheadSeen;
            return sockettest::WriteText(fd, OverviewData(a, b) + ".\r\n");
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Numbers(), Span(1, 300));
    const std::vector<std::string> commands = Commands(server);
    EXPECT_EQ(commands[1], "XOVER 1-4");
    // 1000 / 89 bytes: none of more than 11 lines after the first reply was measured.
    size_t xovers = ExpectChunksFollowEachOther(commands, 1, 300, 11);
    EXPECT_EQ(size_t(aheadSeen.load()), xovers - 1);
    ExpectOneUpdate();
}

// The first connection misbehaves in its first chunk's reply, once it has read the
// command sent behind it; the second connection serves every command. Table: what
// the first does after its reply line, and the first number the retry asks for.
TEST_F(PipelineTest, AReplyOutOfTurnOrACloseBetweenCommandsIsRetriedFromTheFirstMissingNumber)
{
    using Misbehave = std::function<bool(int fd, uint64_t a, uint64_t b, uint64_t c, uint64_t d)>;
    struct Case {
        const char* name;
        Misbehave misbehave;  // a-b asked for, c-d the command behind
        uint64_t resumeAt;
        bool outOfTurn;
    };
    const Case cases[] = {
        {"the reply of the command behind, in place of its own",
         [](int fd, uint64_t, uint64_t, uint64_t c, uint64_t d) {
             return sockettest::WriteText(fd, OverviewData(c, d) + ".\r\n");
         },
         1, true},
        {"two lines of its own, then those of the command behind",
         [](int fd, uint64_t a, uint64_t, uint64_t c, uint64_t d) {
             return sockettest::WriteText(fd, OverviewData(a, a + 1) + OverviewData(c, d) + ".\r\n");
         },
         3, true},
        {"its whole reply, then a close before the command behind is answered",
         [this](int fd, uint64_t a, uint64_t b, uint64_t, uint64_t) {
             sockettest::WriteText(fd, OverviewData(a, b) + ".\r\n");
             WaitFor([&] { return script->lastNumber.load() == b; });
             sockettest::ResetConnection(fd);
             return false;
         },
         4, false},
    };
    // One server for every case: the first XOVER of each case misbehaves (on the
    // connection the case finds, maybe the one the case before left idle).
    std::atomic<bool> armed{false};
    std::atomic<int> misbehaved{-1};
    std::atomic<const Case*> current{nullptr};
    std::atomic<int> aheadSeen{0};
    ScriptServer server([&](int index, int fd) {
        AheadServer::Serve(
            server, index, fd, 40, 1, 40,
            [&](int index, int fd, uint64_t a, uint64_t b, auto& ahead) {
                if (!armed.exchange(false))
                    return AheadServer::SlowReply(fd, a, b, ahead, aheadSeen);
                misbehaved = index;
                sockettest::WriteText(fd, "224 overview\r\n");
                uint64_t c = 0, d = 0;
                EXPECT_EQ(std::sscanf(ahead().c_str(), "XOVER %" SCNu64 "-%" SCNu64, &c, &d), 2);
                if (!current.load()->misbehave(fd, a, b, c, d))
                    return false;
                // A client that took the reply for its command would now wait for more.
                std::string line;
                return server.ReadLine(index, fd, line) && false;
            },
            // The retry after a reply out of turn sends one command at a time: its
            // connection waits only briefly for one sent ahead.
            [&](int index) { return index == misbehaved.load() + 1 ? 100 : 1000; });
    });
    SetNews(server.Port());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<BufferScript>();
        recorder.log.Clear();
        begins = 0;
        ends = 0;
        current = &test;
        armed = true;
        EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
        // Every number once, in order: nothing of a wrong reply was taken.
        EXPECT_EQ(Numbers(), Span(1, 40));
        // One new connection after the one that misbehaved, going on from the first
        // missing number.
        EXPECT_EQ(server.Connections(), misbehaved.load() + 2);
        ExpectContiguousXovers(server, misbehaved.load() + 1, test.resumeAt, 40);
        EXPECT_EQ(script->Count("stopped 1"), 1u);
        EXPECT_EQ(HasLine("logwin", "answered a command with the reply of a later one"), test.outOfTurn);
        EXPECT_EQ(script->Count("begin server 1 local.test 40 1 40"), 1u);
        ExpectOneUpdate();
    }
}

// A server that answers every command sent ahead out of turn: the reply of the
// command behind in place of its own. The connection that met it is ended, and the
// retry on the server sends one command at a time, which the server answers in turn:
// every number arrives once, and no command went ahead on the new connection.
TEST_F(PipelineTest, AfterAReplyOutOfTurnTheRetrySendsOneCommandAtATime)
{
    HeadersTask::SetChunkSizesForTest(20, 40);
    std::mutex lock;
    std::map<int, int> outOfTurn, inTurn;  // by connection
    ScriptServer server([&](int index, int fd) {
        AheadServer::Serve(
            server, index, fd, 60, 1, 60,
            [&](int index, int fd, uint64_t a, uint64_t b, auto& ahead) {
                sockettest::WriteText(fd, "224 overview\r\n");
                uint64_t c = 0, d = 0;
                if (std::sscanf(ahead().c_str(), "XOVER %" SCNu64 "-%" SCNu64, &c, &d) == 2) {
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        ++outOfTurn[index];
                    }
                    sockettest::WriteText(fd, OverviewData(c, d) + ".\r\n");
                    // A client that took the reply for its command would wait for more.
                    std::string line;
                    return server.ReadLine(index, fd, line) && false;
                }
                {
                    std::lock_guard<std::mutex> guard(lock);
                    ++inTurn[index];
                }
                return sockettest::WriteText(fd, OverviewData(a, b) + ".\r\n");
            },
            [](int) { return 150; });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Numbers(), Span(1, 60));
    EXPECT_EQ(server.Connections(), 2);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(outOfTurn, (std::map<int, int>{{0, 1}}));
    EXPECT_GE(inTurn[1], 2);
    ExpectChunksFollowEachOther(Commands(server, 1), 1, 60, 40);
    EXPECT_TRUE(HasLine("logwin", "answered a command with the reply of a later one"));
    ExpectOneUpdate();
}

// ---- a range announced far past what the group holds

// The server's GROUP reply announces up to 2^63 numbers. The overview walk ends once
// the headers the server said the group holds have come, or once a long run of
// numbers brought none (empty replies or 423), with a message naming the server's
// answer; the numbers asked for stay a few chunks past that.
TEST_F(HeadersTaskTest, AHugeAnnouncedRangeEndsWithAMessageNamingTheServersAnswer)
{
    constexpr uint64_t kChunk = 1000000;
    HeadersTask::SetChunkSizesForTest(kChunk, kChunk);
    struct Case {
        const char* name;
        uint64_t count, first, last;  // the GROUP reply
        uint64_t held;                // the articles first .. first + held - 1 exist
        bool refuse;                  // an empty chunk is answered 423, else by an empty reply
        const char* said;
    } cases[] = {
        {"the announced count comes early", 5, 1, INT64_MAX, 5, false,
         "news1 announced the group local.test with 5 articles, numbers 1 to 9223372036854775807, and 5 headers "
         "have come; the numbers from "},
        {"the numbers after the first few stay empty", INT64_MAX, 1, INT64_MAX, 5, false,
         "news1 announced the group local.test with 9223372036854775807 articles, numbers 1 to 9223372036854775807, "
         "but sent no header for the last "},
        {"no number brings anything", INT64_MAX, 1ull << 62, INT64_MAX, 0, true,
         "news1 announced the group local.test with 9223372036854775807 articles, numbers 4611686018427387904 to "
         "9223372036854775807, but sent no header for the last "},
    };
    std::mutex lock;
    const Case* current = nullptr;
    uint64_t asked = 0;  // numbers asked for
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& command) {
            uint64_t a = 0, b = 0;
            std::lock_guard<std::mutex> guard(lock);
            if (command.rfind("GROUP ", 0) == 0)
                return DefaultReply(fd, command, current->count, current->first, current->last);
            if (std::sscanf(command.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) != 2)
                return DefaultReply(fd, command, 0, 0, 0);
            asked += b - a + 1;
            const uint64_t heldLast = current->first + current->held - 1;
            if (current->held == 0 || a > heldLast)
                return sockettest::WriteText(fd, current->refuse ? "423 none\r\n" : "224 overview\r\n.\r\n");
            return sockettest::WriteText(fd, "224 overview\r\n" + OverviewData(a, std::min(b, heldLast)) + ".\r\n");
        });
    });
    SetNews(server.Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = std::make_shared<BufferScript>();
        recorder.log.Clear();
        {
            std::lock_guard<std::mutex> guard(lock);
            current = &c;
            asked = 0;
        }
        begins = 0;
        ends = 0;
        EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
        EXPECT_EQ(script->Overview().size(), c.held);
        EXPECT_EQ(CountLines("errorlog", c.said), 1u) << ::testing::PrintToString(Lines("errorlog"));
        std::lock_guard<std::mutex> guard(lock);
        // Past the run that ends the walk, at most the chunk in hand and the one ahead.
        EXPECT_LE(asked, HeadersTask::kEmptyRunNumbers + 2 * kChunk);
        EXPECT_GE(asked, c.count <= c.held ? 1u : HeadersTask::kEmptyRunNumbers);
        ExpectOneUpdate();
    }
    HeadersTask::SetChunkSizesForTest(HeadersTask::kFirstChunk, HeadersTask::kMaxChunk);
}

// ---- refused commands

// ---- two connections: a server that allows two shares the chunks between them

class ShareTest : public PipelineTest {
protected:
    static constexpr uint64_t kLast = 400;
    // The XOVER ranges each connection asked for.
    std::vector<Range> Xovers(const ScriptServer& server, int index) const
    {
        std::vector<Range> out;
        for (const std::string& command : Commands(server, index)) {
            uint64_t a = 0, b = 0;
            if (std::sscanf(command.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) == 2)
                out.push_back({a, b});
        }
        return out;
    }
    // The server builds each reply for a few milliseconds, as a real one does; the
    // first connection's first reply waits until the second connection is there.
    bool Build(const ScriptServer& server, int index, std::atomic<bool>& waited)
    {
        if (index == 0 && !waited.exchange(true))
            WaitFor([&] { return server.Connections() >= 2; }, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        return true;
    }
    // Every number once and in order, and which connections asked for chunks.
    void ExpectEveryNumberInOrder() { EXPECT_EQ(Numbers(), Span(1, kLast)); }
};

TEST_F(ShareTest, TheChunksGoOverBothConnectionsAndReachTheBufferOnceInOrder)
{
    std::atomic<bool> waited{false};
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int index, int fd, const std::string& c) {
            if (c.rfind("XOVER", 0) == 0)
                Build(server, index, waited);
            return DefaultReply(fd, c, kLast, 1, kLast);
        });
    });
    SetNews(server.Port(), 1, {}, 2);
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    ExpectEveryNumberInOrder();
    EXPECT_EQ(server.Connections(), 2);
    std::vector<Range> main = Xovers(server, 0), helper = Xovers(server, 1);
    EXPECT_GT(main.size(), 2u);
    EXPECT_GT(helper.size(), 2u);
    // The second connection selected the group first, and neither asked a number twice.
    EXPECT_EQ(Commands(server, 1)[0], "GROUP local.test");
    std::vector<Range> all = main;
    all.insert(all.end(), helper.begin(), helper.end());
    std::sort(all.begin(), all.end(), [](const Range& x, const Range& y) { return x.low < y.low; });
    uint64_t next = 1;
    for (const Range& r : all) {
        EXPECT_EQ(r.low, next);
        next = r.high + 1;
    }
    EXPECT_EQ(next, kLast + 1);
    EXPECT_EQ(script->Count("stopped 1"), 0u);
    ExpectOneUpdate();
}

// Both connections keep the next chunk's command on the wire: each server finds the
// command behind the one it answers before that reply ends. Table: how the servers
// answer; every number reaches the buffer once and in order whatever the timing.
TEST_F(ShareTest, BothConnectionsSendTheNextCommandWhileAReplyComesIn)
{
    enum Answer { kAtOnce, kSlowly, kTwoInOneWrite };
    struct Case {
        const char* name;
        Answer answer;
    };
    const Case cases[] = {
        {"each reply at once", kAtOnce},
        {"each reply slowly, in pieces", kSlowly},
        // The reply of the command behind follows its own in the same read.
        {"the reply of the command behind in the same write as its own", kTwoInOneWrite},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<BufferScript>();
        recorder.log.Clear();
        begins = 0;
        ends = 0;
        std::atomic<bool> waited{false};
        std::atomic<int> aheadSeen[2] = {0, 0};
        // Per connection: the chunks whose reply went out with the one before them.
        std::map<int, std::set<uint64_t>> answered;
        std::mutex answeredLock;
        ScriptServer server([&](int index, int fd) {
            AheadServer::Serve(
                server, index, fd, kLast, 1, kLast, [&](int index, int fd, uint64_t a, uint64_t b, auto& ahead) {
                    {
                        std::lock_guard<std::mutex> guard(answeredLock);
                        if (answered[index].erase(a))
                            return true;
                    }
                    Build(server, index, waited);
                    if (test.answer == kSlowly)
                        return AheadServer::SlowReply(fd, a, b, ahead, aheadSeen[index % 2]);
                    sockettest::WriteText(fd, "224 overview\r\n");
                    const std::string behind = ahead();
                    uint64_t c = 0, d = 0;
                    const bool hasBehind =
                        std::sscanf(behind.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &c, &d) == 2;
                    if (hasBehind)
                        ++aheadSeen[index % 2];
                    std::string data = OverviewData(a, b) + ".\r\n";
                    if (test.answer == kTwoInOneWrite && hasBehind) {
                        data += "224 overview\r\n" + OverviewData(c, d) + ".\r\n";
                        std::lock_guard<std::mutex> guard(answeredLock);
                        answered[index].insert(c);
                    }
                    return sockettest::WriteText(fd, data);
                });
        });
        SetNews(server.Port(), 1, {}, 2);
        EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
        ExpectEveryNumberInOrder();
        EXPECT_EQ(server.Connections(), 2);
        EXPECT_EQ(script->Count("stopped 1"), 0u);
        EXPECT_FALSE(HasLine("logwin", "answered a command with the reply of a later one"));
        // Each reply of a connection found the next command behind it, but the last
        // one or two (none left to ask). Two replies in one write look for one command.
        const size_t perLook = test.answer == kTwoInOneWrite ? 2 : 1;
        for (int index = 0; index < 2; ++index) {
            const size_t xovers = Xovers(server, index).size();
            EXPECT_GT(xovers, 4u) << index;
            EXPECT_GE(perLook * size_t(aheadSeen[index].load()) + 2, xovers) << index;
        }
        ExpectOneUpdate();
    }
}

// The second connection misbehaves in its second chunk, once it has read the command
// sent behind it; every chunk it had not handed on, the one sent ahead too, is asked
// again on the first, which goes on without a retry.
TEST_F(ShareTest, TheSecondConnectionsChunksGoBackToTheFirstWhenItFails)
{
    struct Case {
        const char* name;
        // a-b asked for, c-d the command behind (0-0 when none came); answers whether
        // the server goes on.
        std::function<bool(int fd, uint64_t a, uint64_t b, uint64_t c, uint64_t d)> misbehave;
        // The reply of a-b reached the task whole, so only c-d goes back.
        bool firstKept;
    };
    const Case cases[] = {
        {"closed in the middle of a reply",
         [](int fd, uint64_t a, uint64_t b, uint64_t, uint64_t) {
             sockettest::WriteText(fd, OverviewData(a, a + (b - a) / 2));
             sockettest::ResetConnection(fd);
             return false;
         },
         false},
        {"a reply with the lines of the range behind it",
         [](int fd, uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
             return sockettest::WriteText(fd, OverviewData(a, b) + OverviewData(c, d) + ".\r\n");
         },
         false},
        {"its whole reply, then a close before the command behind is answered",
         [](int fd, uint64_t a, uint64_t b, uint64_t, uint64_t) {
             sockettest::WriteText(fd, OverviewData(a, b) + ".\r\n");
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             sockettest::ResetConnection(fd);
             return false;
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<BufferScript>();
        recorder.log.Clear();
        begins = 0;
        ends = 0;
        std::atomic<bool> waited{false};
        std::atomic<int> helperXovers{0};
        std::atomic<int> aheadSeen{0};
        std::atomic<uint64_t> lostLow{0}, lostHigh{0}, behindLow{0}, behindHigh{0};
        ScriptServer server([&](int index, int fd) {
            AheadServer::Serve(
                server, index, fd, kLast, 1, kLast, [&](int index, int fd, uint64_t a, uint64_t b, auto& ahead) {
                    Build(server, index, waited);
                    if (index != 1 || ++helperXovers != 2)
                        return AheadServer::SlowReply(fd, a, b, ahead, aheadSeen);
                    lostLow = a;
                    lostHigh = b;
                    sockettest::WriteText(fd, "224 overview\r\n");
                    uint64_t c = 0, d = 0;
                    EXPECT_EQ(std::sscanf(ahead().c_str(), "XOVER %" SCNu64 "-%" SCNu64, &c, &d), 2);
                    behindLow = c;
                    behindHigh = d;
                    if (!test.misbehave(fd, a, b, c, d))
                        return false;
                    // A client that took the reply for its command would wait for more.
                    std::string line;
                    return server.ReadLine(index, fd, line) && false;
                });
        });
        SetNews(server.Port(), 1, {}, 2);
        EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
        ExpectEveryNumberInOrder();
        ASSERT_NE(lostLow.load(), 0u);
        ASSERT_NE(behindLow.load(), 0u);
        // The chunks it held were asked again on the first connection, each once, and
        // the first never started again.
        const std::vector<Range> main = Xovers(server, 0);
        EXPECT_EQ(std::count(main.begin(), main.end(), Range{lostLow.load(), lostHigh.load()}),
                  test.firstKept ? 0 : 1);
        EXPECT_EQ(std::count(main.begin(), main.end(), Range{behindLow.load(), behindHigh.load()}), 1);
        EXPECT_EQ(script->Count("stopped 1"), 0u);
        EXPECT_EQ(Xovers(server, 1).size(), 3u);
        // The failed channel connects again on its own, without the task's chunks.
        for (int index = 2; index < server.Connections(); ++index)
            EXPECT_TRUE(Xovers(server, index).empty()) << index;
        ExpectOneUpdate();
    }
}

// The second connection's XOVER is refused: the chunk goes back to the first
// connection, and the first connection's refusal decides about XOVER itself.
TEST_F(ShareTest, ARefusalOnTheSecondConnectionGivesItsChunkBack)
{
    std::atomic<bool> waited{false};
    std::atomic<int> helperXovers{0};
    std::atomic<uint64_t> lostLow{0}, lostHigh{0};
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int index, int fd, const std::string& c) {
            uint64_t a = 0, b = 0;
            if (std::sscanf(c.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) == 2) {
                Build(server, index, waited);
                if (index == 1 && ++helperXovers == 2) {
                    lostLow = a;
                    lostHigh = b;
                    return sockettest::WriteText(fd, "503 program fault\r\n");
                }
            }
            return DefaultReply(fd, c, kLast, 1, kLast);
        });
    });
    SetNews(server.Port(), 1, {}, 2);
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    ExpectEveryNumberInOrder();
    ASSERT_NE(lostLow.load(), 0u);
    std::vector<Range> main = Xovers(server, 0);
    EXPECT_EQ(std::count(main.begin(), main.end(), Range{lostLow.load(), lostHigh.load()}), 1);
    EXPECT_EQ(script->Count("stopped 1"), 0u);
    // Nothing went ahead of a refused command: the connection stays in step.
    EXPECT_EQ(Xovers(server, 1).size(), 2u);
    EXPECT_EQ(script->Count("spool"), 0u);
    ExpectOneUpdate();
}

// The first connection misbehaves in its third chunk once the second works beside it;
// the retry starts again from the first number missing then, the second connection's
// chunks that were not handed on included. Table: what the first does after its
// reply line, and the numbers the buffer may hold when it stops (a-b asked for, c-d
// the command sent behind it).
TEST_F(ShareTest, AFailureOnTheFirstIsRetriedFromTheFirstMissingNumber)
{
    struct Taken {
        uint64_t least, most;
    };
    struct Case {
        const char* name;
        std::function<Taken(ScriptServer& server, int fd, uint64_t a, uint64_t b)> misbehave;
        bool outOfTurn;
    };
    const Case cases[] = {
        {"two lines of its own, then those of a later range",
         [](ScriptServer& server, int fd, uint64_t a, uint64_t b) {
             sockettest::WriteText(fd, OverviewData(a, a + 1) + OverviewData(b + 1, b + 2) + ".\r\n");
             // A client that took the reply for its command would wait for more.
             std::string line;
             server.ReadLine(0, fd, line);
             server.ReadLine(0, fd, line);
             return Taken{a + 1, a + 1};
         },
         true},
        {"its whole reply, then a close before the command behind is answered",
         [this](ScriptServer& server, int fd, uint64_t a, uint64_t b) {
             std::string behind;
             EXPECT_TRUE(server.ReadLine(0, fd, behind));
             uint64_t c = 0, d = 0;
             EXPECT_EQ(std::sscanf(behind.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &c, &d), 2);
             sockettest::WriteText(fd, OverviewData(a, b) + ".\r\n");
             WaitFor([&] { return script->lastNumber.load() >= b; });
             sockettest::ResetConnection(fd);
             // The second connection's chunks between the two may have come in.
             return Taken{b, c - 1};
         },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<BufferScript>();
        recorder.log.Clear();
        begins = 0;
        ends = 0;
        std::atomic<bool> waited{false};
        std::atomic<int> mainXovers{0};
        // Written by the server's thread: read after the task, with nothing between
        // the threads but the connection.
        std::atomic<uint64_t> least{0}, most{0};
        ScriptServer server([&](int index, int fd) {
            ServeNews(server, index, fd, [&](int index, int fd, const std::string& c) {
                uint64_t a = 0, b = 0;
                if (std::sscanf(c.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) == 2) {
                    Build(server, index, waited);
                    if (index == 0 && ++mainXovers == 3) {
                        sockettest::WriteText(fd, "224 overview\r\n");
                        const Taken taken = test.misbehave(server, fd, a, b);
                        least = taken.least;
                        most = taken.most;
                        return false;
                    }
                }
                return DefaultReply(fd, c, kLast, 1, kLast);
            });
        });
        SetNews(server.Port(), 1, {}, 2);
        EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
        ExpectEveryNumberInOrder();
        EXPECT_EQ(script->Count("stopped 1"), 1u);
        if (test.outOfTurn) {
            EXPECT_TRUE(HasLine("logwin", "answered a command with the reply of a later one"));
        }
        EXPECT_GE(script->stoppedAt.load(), least.load());
        EXPECT_LE(script->stoppedAt.load(), most.load());
        // The first XOVER after the retry asks for the first number missing then.
        uint64_t first = UINT64_MAX;
        for (int index = 2; index < server.Connections(); ++index)
            for (const Range& r : Xovers(server, index))
                first = std::min(first, r.low);
        EXPECT_EQ(first, script->stoppedAt.load() + 1);
        ExpectOneUpdate();
    }
}

// A server that takes one connection only refuses the second: the first fetches all.
TEST_F(ShareTest, AServerThatRefusesASecondConnectionLeavesTheFetchToTheFirst)
{
    std::atomic<bool> waited{false};
    ScriptServer server([&](int index, int fd) {
        if (index > 0) {
            sockettest::WriteText(fd, "400 too many connections\r\n");
            return;
        }
        ServeNews(server, index, fd, [&](int index, int fd, const std::string& c) {
            if (c.rfind("XOVER", 0) == 0)
                Build(server, index, waited);
            return DefaultReply(fd, c, kLast, 1, kLast);
        });
    });
    SetNews(server.Port(), 1, {}, 2);
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    ExpectEveryNumberInOrder();
    ExpectContiguousXovers(server, 0, 1, kLast);
    EXPECT_EQ(script->Count("stopped 1"), 0u);
    ExpectOneUpdate();
}

TEST_F(HeadersTaskTest, ARefusedXoverIsReplacedByTheSixXhdrPassesOverEveryChunk)
{
    script->chunkSize = 2;
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) {
            uint64_t a = 0, b = 0;
            char field[32];
            if (c.rfind("XOVER", 0) == 0)
                return sockettest::WriteText(fd, "500 XOVER not supported\r\n");
            if (std::sscanf(c.c_str(), "XHDR %31s %" SCNu64 "-%" SCNu64, field, &a, &b) == 3) {
                std::string data = "221 header follows\r\n";
                for (uint64_t n = a; n <= b; ++n)
                    data += Format("%" PRIu64 " %s-%" PRIu64 "\r\n", n, field, n);
                return sockettest::WriteText(fd, data + ".\r\n");
            }
            return DefaultReply(fd, c, 3, 1, 3);
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> expected{"GROUP local.test", "XOVER 1-2"};
    for (const char* field : {"SUBJECT", "FROM", "LINES", "DATE", "MESSAGE-ID", "REFERENCES"})
        for (const char* range : {"1-2", "3-3"})
            expected.push_back(Format("XHDR %s %s", field, range));
    EXPECT_EQ(Commands(server), expected);
    EXPECT_EQ(script->Count("spool"), 1u);
    std::lock_guard<std::mutex> guard(script->lock);
    EXPECT_EQ(script->xhdr[HeadersSink::kSubject], (std::vector<std::string>{"1 SUBJECT-1", "2 SUBJECT-2", "3 SUBJECT-3"}));
    EXPECT_EQ(script->xhdr[HeadersSink::kMessageId].size(), 3u);
    EXPECT_EQ(script->references, (std::vector<std::string>{"1 REFERENCES-1", "2 REFERENCES-2", "3 REFERENCES-3"}));
}

TEST_F(HeadersTaskTest, ARefusedListgroupIsReplacedByXhdrLinesOverTheGroupRange)
{
    script->numbersPass = true;
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) {
            if (c.rfind("LISTGROUP", 0) == 0)
                return sockettest::WriteText(fd, "500 no LISTGROUP\r\n");
            if (c == "XHDR LINES 1-6")
                return sockettest::WriteText(fd, "221 lines\r\n2 10\r\n5 12\r\n.\r\n");
            return DefaultReply(fd, c, 6, 1, 6);
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    // The numbers pass leaves two ranges: one command each.
    EXPECT_EQ(Commands(server), (std::vector<std::string>{"GROUP local.test", "LISTGROUP local.test", "XHDR LINES 1-6",
                                                           "XOVER 2-2", "XOVER 5-5"}));
    EXPECT_EQ(script->Count("numbers 2"), 1u);
}

TEST_F(HeadersTaskTest, ARefusedXhdrPassEndsTheServersPassWithWhatArrived)
{
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) {
            if (c.rfind("XOVER", 0) == 0 || c.rfind("XHDR FROM", 0) == 0)
                return sockettest::WriteText(fd, "502 not for you\r\n");
            if (c == "XHDR SUBJECT 1-2")
                return sockettest::WriteText(fd, "221 subjects\r\n1 a\r\n2 b\r\n.\r\n");
            return DefaultReply(fd, c, 2, 1, 2);
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Commands(server),
              (std::vector<std::string>{"GROUP local.test", "XOVER 1-2", "XHDR SUBJECT 1-2", "XHDR FROM 1-2"}));
    EXPECT_TRUE(HasLine("logwin", "502 not for you"));
    EXPECT_EQ(script->Count("end server"), 1u);
    ExpectOneUpdate();
}

// ---- the GROUP reply

TEST_F(HeadersTaskTest, GroupRepliesDecideWhetherAnythingIsFetched)
{
    struct Case {
        const char* reply;
        int result;
        bool fetches;
    } cases[] = {
        {"211 5", TaskBase::TR_FAILED, false},  // numbers missing
        {"211 5 1", TaskBase::TR_FAILED, false},
        {"211 x 1 5", TaskBase::TR_FAILED, false},
        {"211 1 1 99999999999999999999", TaskBase::TR_FAILED, false},  // more than 64 bits
        {"211 0 5 4 local.test", TaskBase::TR_SUCCEEDED, false},        // empty: first above last
        {"211 0 0 0 local.test", TaskBase::TR_SUCCEEDED, false},
        {"211 3 18446744073709551613 18446744073709551615 local.test", TaskBase::TR_SUCCEEDED, true},
    };
    params.Set(PRM_Online_Retry, 0);
    std::mutex lock;
    const Case* current = nullptr;
    std::vector<std::string> commands;
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& command) {
            std::lock_guard<std::mutex> guard(lock);
            commands.push_back(command);
            if (command.rfind("GROUP ", 0) == 0)
                return sockettest::WriteText(fd, std::string(current->reply) + "\r\n");
            if (command.rfind("XOVER", 0) == 0)
                return sockettest::WriteText(fd, "224 overview\r\n.\r\n");
            return DefaultReply(fd, command, 0, 0, 0);
        });
    });
    SetNews(server.Port());
    int expectedEnds = 0;
    for (const Case& c : cases) {
        script = std::make_shared<BufferScript>();
        recorder.log.Clear();
        {
            std::lock_guard<std::mutex> guard(lock);
            current = &c;
            commands.clear();
        }
        EXPECT_EQ(Run(NewTask()), c.result) << c.reply;
        bool fetched = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const std::string& command : commands)
                fetched = fetched || command.rfind("XOVER", 0) == 0;
        }
        EXPECT_EQ(fetched, c.fetches) << c.reply;
        if (c.result == TaskBase::TR_FAILED) {
            EXPECT_TRUE(HasLine("errorlog", "The server reported an error: " + std::string(c.reply))) << c.reply;
            EXPECT_EQ(script->merges.load(), 0) << c.reply;
        } else {
            if (!c.fetches) {
                EXPECT_TRUE(HasLine("logwin", "No new headers on news1 for")) << c.reply;
            }
            // The final pass still runs and ends the update.
            ++expectedEnds;
            EXPECT_TRUE(PumpUntil([&] { return ends.load() == expectedEnds; })) << c.reply;
            EXPECT_EQ(script->merges.load(), 1) << c.reply;
        }
        if (c.fetches) {
            EXPECT_TRUE(HasLine("logwin", "   <XOVER 18446744073709551613-18446744073709551615"));
        }
    }
    EXPECT_EQ(begins.load(), expectedEnds);
}

TEST_F(HeadersTaskTest, AGroupTheServerDoesNotCarryFailsTheTaskWhenNoServerAnswered)
{
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) {
            if (c.rfind("GROUP ", 0) == 0)
                return sockettest::WriteText(fd, "411 no such group\r\n");
            return DefaultReply(fd, c, 0, 0, 0);
        });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("errorlog", "The server news1 does not carry the newsgroup local.test."));
    EXPECT_EQ(script->merges.load(), 0);
    EXPECT_EQ(begins.load(), 0);
}

// ---- the binary search over dates

class BinSearchTest : public HeadersTaskTest {
protected:
    static constexpr int32_t kBase = 1262304000;  // 2010-01-01
    // Article n was posted n minutes after kBase.
    static int32_t DateOf(uint64_t n) { return kBase + int32_t(n) * 60; }
    static std::string DateLine(uint64_t reported, uint64_t n)
    {
        return Format("%" PRIu64 " %s\r\n", reported, AbsDate(time_t(DateOf(n)), 0).FormatRfc822().c_str());
    }
    // Serves a group 1..10000; probes are answered by probe(number, window low, window
    // high, fd).
    void Serve(std::function<bool(uint64_t, uint64_t, uint64_t, int)> probe)
    {
        m_server = std::make_unique<ScriptServer>([this, probe](int index, int fd) {
            ServeNews(*m_server, index, fd, [&](int, int fd, const std::string& c) {
                uint64_t a = 0, b = 0;
                if (std::sscanf(c.c_str(), "XHDR DATE %" SCNu64 " %" SCNu64, &a, &b) == 2)
                    return probe(a, a, b, fd);
                if (std::sscanf(c.c_str(), "XHDR DATE %" SCNu64, &a) == 1 && c.find('-') == std::string::npos)
                    return probe(a, 0, 0, fd);
                return DefaultReply(fd, c, 10000, 1, 10000);
            });
        });
        SetNews(m_server->Port());
    }
    std::vector<std::string> Probes() const
    {
        std::vector<std::string> out;
        for (const std::string& c : Commands(*m_server))
            if (c.rfind("XHDR DATE", 0) == 0)
                out.push_back(c);
        return out;
    }
    // The range the XOVER chunks fetched, as one command would ask for it (chunks that
    // do not follow each other show as such).
    std::string Fetch() const
    {
        uint64_t low = 0, next = 0;
        for (const std::string& c : Commands(*m_server)) {
            uint64_t a = 0, b = 0;
            if (std::sscanf(c.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &a, &b) != 2)
                continue;
            if (next != 0 && a != next)
                return "chunks apart at " + c;
            if (next == 0)
                low = a;
            next = b + 1;
        }
        return next == 0 ? std::string() : Format("XOVER %" PRIu64 "-%" PRIu64, low, next - 1);
    }

    std::unique_ptr<ScriptServer> m_server;
};

TEST_F(BinSearchTest, TheSearchHalvesTheRangeUntilAtMostTheMinimumIsLeft)
{
    script->dateLimit = DateOf(7000);
    Serve([](uint64_t n, uint64_t, uint64_t, int fd) {
        return sockettest::WriteText(fd, "221 dates\r\n" + DateLine(n, n) + ".\r\n");
    });
    EXPECT_EQ(Run(NewTask(RK_SampleDays)), TaskBase::TR_SUCCEEDED);
    std::vector<std::string> probes = Probes();
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes[0], "XHDR DATE 5001");
    EXPECT_LE(probes.size(), 7u);
    // The window is at most 256 wide and holds article 7000; everything from its
    // start on is fetched.
    uint64_t low = 0;
    ASSERT_EQ(std::sscanf(Fetch().c_str(), "XOVER %" SCNu64 "-10000", &low), 1) << Fetch();
    EXPECT_LE(low, 7000u);
    EXPECT_GE(low + 256, 7000u);
    EXPECT_EQ(script->Count(Format("retrieve %" PRIu64 "-10000", low)), 1u);
    EXPECT_TRUE(HasLine("logwin", "BinSearch cur=5001 +/- 0 actual=5001 want="));
    EXPECT_TRUE(HasLine("logwin", Format("BinSearch done low=%" PRIu64 " high=10000 total=10000 new=%" PRIu64, low,
                                         10000 - low + 1)));
}

TEST_F(BinSearchTest, AnEmptyProbeWidensToTheWindowAndASecondEmptyOneEndsTheSearch)
{
    script->dateLimit = DateOf(7000);
    Serve([](uint64_t, uint64_t, uint64_t, int fd) { return sockettest::WriteText(fd, "221 dates\r\n.\r\n"); });
    EXPECT_EQ(Run(NewTask(RK_SampleDays)), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Probes(), (std::vector<std::string>{"XHDR DATE 5001", "XHDR DATE 4991 5011"}));
    EXPECT_EQ(Fetch(), "XOVER 1-10000");
}

TEST_F(BinSearchTest, AProbeNumberOutsideTheOpenRangeEndsTheSearch)
{
    script->dateLimit = DateOf(7000);
    Serve([](uint64_t n, uint64_t, uint64_t, int fd) {
        return sockettest::WriteText(fd, "221 dates\r\n" + DateLine(n + 1000000, 1) + ".\r\n");
    });
    EXPECT_EQ(Run(NewTask(RK_SampleDays)), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Probes().size(), 1u);
    EXPECT_EQ(Fetch(), "XOVER 1-10000");
}

TEST_F(BinSearchTest, ASearchThatMakesNoProgressEndsAfterSixtyFourProbes)
{
    script->dateLimit = DateOf(7000);
    // Always the group's first article, older than the limit: the range never narrows.
    Serve([](uint64_t, uint64_t, uint64_t, int fd) {
        return sockettest::WriteText(fd, "221 dates\r\n" + DateLine(1, 1) + ".\r\n");
    });
    EXPECT_EQ(Run(NewTask(RK_SampleDays)), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Probes().size(), 64u);
    EXPECT_EQ(Fetch(), "XOVER 1-10000");
}

TEST_F(BinSearchTest, ARefusedProbeFetchesTheRangeTheBufferWorkedOut)
{
    script->dateLimit = DateOf(7000);
    Serve([](uint64_t, uint64_t, uint64_t, int fd) { return sockettest::WriteText(fd, "501 syntax\r\n"); });
    EXPECT_EQ(Run(NewTask(RK_SampleDays)), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(Probes().size(), 1u);
    EXPECT_EQ(Fetch(), "XOVER 1-10000");
}

// ---- several servers, cancelling

TEST_F(HeadersTaskTest, CancellingDuringTheSecondServerSkipsTheThirdAndMergesWhatArrived)
{
    script->planServers = {1, 2, 3};
    std::atomic<bool> released{false};
    BufferScript* s = script.get();
    std::unique_ptr<ScriptServer> servers[3];
    for (int i = 0; i < 3; ++i) {
        servers[i] = std::make_unique<ScriptServer>([&, i](int index, int fd) {
            ServeNews(*servers[i], index, fd, [&, i](int, int fd, const std::string& c) {
                if (i == 1 && c == "XOVER 1-10") {
                    sockettest::WriteText(fd, "224 overview\r\n" + OverviewData(1, 3));
                    // The rest never comes: the test cancels meanwhile.
                    WaitFor([&] { return released.load(); });
                    return false;
                }
                return DefaultReply(fd, c, 10, 1, 10);
            });
        });
        SetNews(servers[i]->Port(), i + 1);
    }
    HeadersTask* task = NewTask();
    uint32_t id = task->GetId();
    std::thread canceller([&] {
        // From the moment the second server's lines arrived.
        if (WaitFor([&] { return s->Overview().size() == 13; }))
            mgr->Cancel(id, false);
        WaitFor([&] { return s->merges.load() == 1; });
        released = true;
    });
    int result = Run(task);
    canceller.join();
    EXPECT_EQ(result, TaskBase::TR_CANCELLED);
    EXPECT_EQ(servers[2]->Connections(), 0);
    EXPECT_EQ(script->Count("interrupted"), 1u);
    EXPECT_EQ(script->Count("end server"), 2u);
    EXPECT_EQ(script->Overview().size(), 13u);
    ExpectOneUpdate();
}

// An overview reply that never ends: lines keep coming (the range asked for, over and
// over) as long as the client reads. Stop ends the task, and shutting the task
// manager down ends everything, each within a second while the data still flows.
TEST_F(HeadersTaskTest, AnEndlessOverviewReplyIsEndedByStopAndShutDownWithinASecond)
{
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "shut-down" : "stop");
        std::atomic<bool> flowing{false};
        ScriptServer server([&](int index, int fd) {
            ServeNews(server, index, fd, [&](int, int fd, const std::string& c) {
                if (c.rfind("XOVER ", 0) != 0)
                    return DefaultReply(fd, c, 10, 1, 10);
                if (!sockettest::WriteText(fd, "224 overview\r\n"))
                    return false;
                // Bounded all the same: 20 seconds.
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until) {
                    if (!sockettest::WriteText(fd, OverviewData(1, 10) + OverviewData(1, 10)))
                        return false;
                    flowing = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return false;
            });
        });
        SetNews(server.Port());
        HeadersTask* task = NewTask();
        uint32_t id = task->GetId();
        std::string record = RecordPrefix(task);
        QueueTask(task);
        ASSERT_TRUE(PumpUntil([&] { return flowing.load() && script->Overview().size() > 100; }, 15000));
        auto start = std::chrono::steady_clock::now();
        if (shutDown) {
            StopTaskMgr();
            StartTaskMgr();
        } else {
            mgr->Cancel(id, false);
            EXPECT_TRUE(WaitForRecord(record, 5000));
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        if (!shutDown) {
            EXPECT_EQ(Lines(record)[0].substr(record.size(), 1), std::to_string(TaskBase::TR_CANCELLED));
        }
    }
}

// An overview reply must make progress within the reply time-out (a second here, on
// the real clock): whole lines that come slower than that in all, but each within it,
// are read to the end; single bytes trickling in keep nothing alive.
TEST_F(HeadersTaskTest, AnOverviewReplyMustMakeProgressWithinTheReplyTimeOut)
{
    params.Set(PRM_Online_Retry, 0);
    params.Set(PRM_Timing_ResponseTimeout, 1);
    struct Case {
        const char* name;
        bool lines;  // a whole line every 400 ms, or a byte every 100 ms
        int result;
    } cases[] = {
        {"a line at a time", true, TaskBase::TR_SUCCEEDED},
        {"a byte at a time", false, TaskBase::TR_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's server has cut its connection: the next task must not be
        // given that channel before it has seen the cut.
        ASSERT_TRUE(PumpUntil([&] {
            const int state = ChannelState(SK_NNTP);
            return state == -1 || state == TaskChannel::CS_FINISHED;
        }));
        script = std::make_shared<BufferScript>();
        ScriptServer server([&](int index, int fd) {
            ServeNews(server, index, fd, [&](int, int fd, const std::string& command) {
                if (command.rfind("XOVER ", 0) != 0)
                    return DefaultReply(fd, command, 5, 1, 5);
                sockettest::WriteText(fd, "224 overview\r\n" + OverviewData(1, 1));
                std::string rest = OverviewData(2, 5) + ".\r\n";
                size_t step = c.lines ? OverviewLine(2).size() + 2 : 1;
                // Bounded all the same: 20 seconds.
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                for (size_t at = 0; at < rest.size() && std::chrono::steady_clock::now() < until;) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.lines ? 400 : 100));
                    size_t n = c.lines ? rest.find('\n', at) + 1 - at : step;
                    if (!sockettest::WriteText(fd, rest.substr(at, n)))
                        return false;
                    at += n;
                }
                return true;
            });
        });
        SetNews(server.Port());
        recorder.log.Clear();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(NewTask()), c.result);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.lines) {
            EXPECT_EQ(script->Overview().size(), 5u);
        } else {
            // A trickle that kept the reply alive would take over 8 s for the second
            // line alone; the time-out ends it after about a second (plus the log-in).
            EXPECT_LT(seconds, 6.0);
            EXPECT_TRUE(HasLine("errorlog", FormatMsg(10507))) << "no time-out reported";
        }
    }
}

// ---- the folder update ends on every path

TEST_F(HeadersTaskTest, AFinishingStepThatThrowsStillEndsTheUpdateWhenTheTaskGoes)
{
    script->onFinish = [] { throw std::runtime_error("finishing failed"); };
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) { return DefaultReply(fd, c, 1, 1, 1); });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_FAILED);
    ExpectOneUpdate();
    EXPECT_EQ(script->finishes.load(), 1);
}

TEST_F(HeadersTaskTest, AMergeThatRaisesStillReachesTheFinishingStep)
{
    script->onEndMerge = [] { throw std::runtime_error("record file unreadable"); };
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) { return DefaultReply(fd, c, 1, 1, 1); });
    });
    SetNews(server.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_FAILED);
    EXPECT_TRUE(HasLine("errorlog", "record file unreadable"));
    EXPECT_EQ(script->finishes.load(), 1);
    ExpectOneUpdate();
}

TEST_F(HeadersTaskTest, AShutDownWhileTheMergeRunsEndsTheUpdate)
{
    std::atomic<bool> entered{false}, release{false};
    script->onEndMerge = [&] {
        entered = true;
        WaitFor([&] { return release.load(); });
    };
    ScriptServer server([&](int index, int fd) {
        ServeNews(server, index, fd, [&](int, int fd, const std::string& c) { return DefaultReply(fd, c, 1, 1, 1); });
    });
    SetNews(server.Port());
    QueueTask(NewTask());
    ASSERT_TRUE(PumpUntil([&] { return entered.load() && begins.load() == 1; }, 15000));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    StopTaskMgr();
    releaser.join();
    PumpFor(20);
    EXPECT_EQ(ends.load(), 1);
    EXPECT_EQ(script->finishes.load(), 0);
    StartTaskMgr();
}

// ---- compression decision

TEST(HeadersCompression, OnlyTheProvidersListedGroupsWaitForTheReplysWord)
{
    struct Case {
        bool on, rule;
        const char* prefix;
        const char* group;
        const char* reply;
        bool wanted;
    } cases[] = {
        {false, true, "", "alt.test", "224 [COMPRESS=GZIP]", false},
        {true, true, "", "alt.test", "224", true},  // no provider: every group alike
        {true, false, "provider.", "provider.test", "224", true},
        {true, true, "provider.", "provider.test", "224", false},
        {true, true, "provider.", "PROVIDER.Test", "224 data [COMPRESS=GZIP]", true},
        {true, true, "provider.", "provider.testing", "224", true},
        {true, true, "provider.", "provider.web", "224", false},
        {true, true, "provider.", "other.test", "224", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeadersStateMachine::CompressionWanted(c.on, c.rule, c.prefix, c.group, c.reply), c.wanted)
            << c.prefix << c.group << " " << c.reply;
}

// ---- queueing

void ResetFolderMgr()
{
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
            folders->Destroy();
}

class QueueHeadersTest : public HeadersTaskTest {
protected:
    void SetUp() override
    {
        HeadersTaskTest::SetUp();
        ResetFolderMgr();
        GetFolderMgr()->MarkLoaded();
        CritSectLock lock(GetFolderMgr()->GetLock());
        for (FolderId id : {kNewsA, kNewsB, kNewsC, kPlain1, kPlain2}) {
            FolderRec rec;
            rec.id = id;
            rec.name = Format("Folder %u", id);
            rec.isNewsgroup = id < kPlain1;
            rec.newsgroup = rec.isNewsgroup ? "local.test" : "";
            rec.state = FOLDER_LOADED;
            GetFolderMgr()->InsertRecord(rec);
        }
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(request.MessageId());
            EXPECT_EQ(request.style, 260);
            EXPECT_EQ(request.title, request.text);
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        // The queued tasks end (their servers are unknown here) before the next test.
        EXPECT_TRUE(PumpUntil([&] {
            Tick();
            return !HasHeadersTask(kNewsA) && !HasHeadersTask(kNewsB) && !HasHeadersTask(kNewsC);
        }, 15000));
        SetMessageBoxHook(m_previousHook);
        ResetFolderMgr();
        HeadersTaskTest::TearDown();
    }

    static constexpr FolderId kNewsA = 0x61, kNewsB = 0x62, kNewsC = 0x63, kPlain1 = 0x71, kPlain2 = 0x72;
    std::vector<long> boxes;

private:
    MessageBoxHook m_previousHook;
};

TEST_F(QueueHeadersTest, EachNewsgroupFolderIsQueuedOnceAndEveryRefusalHasItsOwnBox)
{
    // Holds the tasks in the queue while the table runs.
    auto latch = std::make_unique<BackgroundLatch>();
    struct Case {
        std::vector<FolderId> folders;
        uint32_t queued;
        std::vector<long> boxes;
    } cases[] = {
        {{}, 0, {11970}},
        {{kNewsA, kNewsB}, 2, {}},
        {{kPlain1, kPlain2}, 0, {11983}},
        {{kNewsA, kNewsB, kPlain1}, 0, {11971}},
        {{kNewsA, kNewsC}, 1, {}},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(QueueHeadersTasks(RK_NewHeaders, c.folders, 2), c.queued) << c.folders.size();
        EXPECT_EQ(boxes, c.boxes) << c.folders.size();
    }
    EXPECT_TRUE(HasHeadersTask(kNewsA));
    EXPECT_TRUE(HasHeadersTask(kNewsC));
    EXPECT_FALSE(HasHeadersTask(kPlain1));
    latch.reset();
}

// ---- against INN's nnrpd: its own answers to XOVER, XHDR, LISTGROUP and the probes

class InnHeadersTest : public HeadersTaskTest {
protected:
    static constexpr uint64_t kCount = 300;
    static constexpr int32_t kBase = 1262304000;  // 2010-01-01
    static constexpr const char* kInnGroup = "local.test.group0";
    static int32_t DateOf(uint64_t n) { return kBase + int32_t(n) * 60; }
    static std::string Subject(uint64_t n) { return Format("Article %" PRIu64 " of the test", n); }

    void SetUp() override
    {
        HeadersTaskTest::SetUp();
        if (!sockettest::NnrpdServer::IsInstalled())
            GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
        script->group = kInnGroup;
        nnrpd.Start();
    }
    // Articles 1..kCount but the missing ones, each replying to the one before.
    void Store(const std::set<uint64_t>& missing = {})
    {
        std::vector<std::pair<uint64_t, std::string>> articles;
        for (uint64_t n = 1; n <= kCount; ++n) {
            if (missing.count(n))
                continue;
            std::string text = Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\n"
                                      "Newsgroups: %s\nSubject: %s\nDate: %s\nMessage-ID: <%" PRIu64
                                      ".test@example.com>\n",
                                      kInnGroup, Subject(n).c_str(),
                                      AbsDate(time_t(DateOf(n)), 0).FormatRfc822().c_str(), n);
            if (n > 1)
                text += Format("References: <%" PRIu64 ".test@example.com>\n", n - 1);
            text += "Lines: 1\n\nBody of the article.\n";
            articles.emplace_back(n, text);
        }
        nnrpd.StoreArticles(kInnGroup, articles);
    }
    // The subject field of each overview line that reached the buffer, by number.
    std::map<uint64_t, std::string> OverviewSubjects() const
    {
        std::map<uint64_t, std::string> out;
        for (const std::string& line : script->Overview()) {
            size_t tab = line.find('\t');
            size_t next = line.find('\t', tab + 1);
            out[std::stoull(line)] = line.substr(tab + 1, next - tab - 1);
        }
        return out;
    }
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines("logwin"))
            if (size_t at = line.find("]    <"); at != std::string::npos)
                out.push_back(line.substr(at + 6));
        return out;
    }

    sockettest::NnrpdServer nnrpd;
};

TEST_F(InnHeadersTest, XoverBringsEveryArticleOfTheGroup)
{
    Store();
    SetNews(nnrpd.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    std::map<uint64_t, std::string> subjects = OverviewSubjects();
    ASSERT_EQ(subjects.size(), kCount);
    for (uint64_t n = 1; n <= kCount; ++n)
        EXPECT_EQ(subjects[n], Subject(n)) << n;
    EXPECT_EQ(script->Count(Format("begin server 1 %s %" PRIu64 " 1 %" PRIu64, kInnGroup, kCount, kCount)), 1u);
    ExpectOneUpdate();
}

TEST_F(InnHeadersTest, SmallChunksSentAheadBringEveryArticleOnce)
{
    struct SizesBack {
        ~SizesBack() { HeadersTask::SetChunkSizesForTest(HeadersTask::kFirstChunk, HeadersTask::kMaxChunk); }
    } back;
    HeadersTask::SetChunkSizesForTest(7, 40);
    // A hole of thirty numbers: some chunks find nothing there.
    std::set<uint64_t> missing;
    for (uint64_t n = 50; n < 80; ++n)
        missing.insert(n);
    Store(missing);
    SetNews(nnrpd.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    std::map<uint64_t, std::string> subjects = OverviewSubjects();
    EXPECT_EQ(subjects.size(), kCount - missing.size());
    EXPECT_EQ(script->Overview().size(), subjects.size()) << "an article came twice";
    for (uint64_t n = 1; n <= kCount; ++n)
        if (!missing.count(n)) {
            EXPECT_EQ(subjects[n], Subject(n)) << n;
        }
    // The chunks follow each other from the first number to the last.
    size_t chunks = ExpectChunksFollowEachOther(Sent(), 1, kCount, 40);
    EXPECT_GT(chunks, 7u);
    ExpectOneUpdate();
}

// The same group over one connection and over two: the same rows in the same order.
TEST_F(InnHeadersTest, TwoConnectionsBringTheSameRowsAsOne)
{
    struct SizesBack {
        ~SizesBack() { HeadersTask::SetChunkSizesForTest(HeadersTask::kFirstChunk, HeadersTask::kMaxChunk); }
    } back;
    HeadersTask::SetChunkSizesForTest(2, 4);
    std::set<uint64_t> missing;
    for (uint64_t n = 50; n < 80; ++n)
        missing.insert(n);
    Store(missing);
    // Between the program and nnrpd: the first connection's first XOVER goes on once
    // the second connection is there (nnrpd answers this small group faster than a
    // connection starts).
    std::atomic<bool> held{false};
    ScriptServer proxy([&](int index, int fd) {
        int up = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = sockettest::LoopbackAddress(nnrpd.Port());
        if (connect(up, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(up);
            return;
        }
        std::string pending;
        char data[65536];
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
            if (poll(p, 2, 500) <= 0)
                break;
            if (p[0].revents) {
                ssize_t n = read(fd, data, sizeof data);
                if (n <= 0)
                    break;
                pending.assign(data, size_t(n));
                if (index == 0 && pending.find("XOVER") != std::string::npos && !held.exchange(true))
                    WaitFor([&] { return proxy.Connections() >= 2; }, 3000);
                if (!sockettest::WriteAll(up, pending.data(), pending.size()))
                    break;
            }
            if (p[1].revents) {
                ssize_t n = read(up, data, sizeof data);
                if (n <= 0 || !sockettest::WriteAll(fd, data, size_t(n)))
                    break;
            }
        }
        close(up);
    });
    SetNews(proxy.Port(), 1, {}, 2);
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(proxy.Connections(), 2);
    const std::vector<std::string> two = script->Overview();
    // The second connection selected the group and asked for chunks of its own.
    std::vector<std::string> sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Format("GROUP %s", kInnGroup)), 2);
    EXPECT_GT(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("XOVER", 0) == 0; }),
              2);
    EXPECT_EQ(script->Count("stopped 1"), 0u);
    ExpectOneUpdate();

    // One connection (new: the first run's are closed when the server changes).
    script = std::make_shared<BufferScript>();
    script->group = kInnGroup;
    begins = 0;
    ends = 0;
    SetNews(nnrpd.Port());
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(script->Overview().size(), kCount - missing.size());
    EXPECT_EQ(two, script->Overview());
    ExpectOneUpdate();
}

TEST_F(InnHeadersTest, AnXhdrOnlyServerGivesTheSameFieldsInSixPasses)
{
    Store();
    SetNews(nnrpd.Port(), 1, [](NntpServerProps& news) { news.xhdrOnly = true; });
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    std::lock_guard<std::mutex> guard(script->lock);
    ASSERT_EQ(script->xhdr[HeadersSink::kSubject].size(), kCount);
    ASSERT_EQ(script->references.size(), kCount);
    EXPECT_EQ(script->xhdr[HeadersSink::kSubject][6], "7 " + Subject(7));
    EXPECT_EQ(script->xhdr[HeadersSink::kMessageId][6], "7 <7.test@example.com>");
    EXPECT_EQ(script->references[6], "7 <6.test@example.com>");
    EXPECT_TRUE(script->overview.empty());
}

TEST_F(InnHeadersTest, ANumbersPassListsTheArticlesThatAreThere)
{
    Store({10, 11, 12});
    SetNews(nnrpd.Port());
    script->numbersPass = true;
    EXPECT_EQ(Run(NewTask()), TaskBase::TR_SUCCEEDED);
    EXPECT_EQ(script->Count(Format("numbers %" PRIu64, kCount - 3)), 1u);
    // The three missing numbers split the wanted range in two.
    std::vector<std::string> sent = Sent();
    std::vector<std::string> fetches;
    for (const std::string& command : sent)
        if (command.rfind("LISTGROUP", 0) == 0 || command.rfind("XOVER", 0) == 0)
            fetches.push_back(command);
    EXPECT_EQ(fetches, (std::vector<std::string>{Format("LISTGROUP %s", kInnGroup), "XOVER 1-9", "XOVER 13-300"}));
    EXPECT_EQ(OverviewSubjects().size(), kCount - 3);
}

// The date search against nnrpd: a probe of a present article narrows the range; a
// probe of a missing one gets no line, and nnrpd refuses the window form that follows
// (501), which gives the search up. Either way every article from the limit on arrives.
TEST_F(InnHeadersTest, TheDateSearchFindsWhereTheWantedArticlesStart)
{
    struct Case {
        std::set<uint64_t> missing;
        std::vector<std::string> probes;
        const char* fetch;
    } cases[] = {
        {{}, {"XHDR DATE 151"}, "XOVER 151-300"},
        {{151}, {"XHDR DATE 151", "XHDR DATE 141 161"}, "XOVER 1-300"},
    };
    SetNews(nnrpd.Port());
    int runs = 0;
    for (const Case& c : cases) {
        script = std::make_shared<BufferScript>();
        script->group = kInnGroup;
        script->dateLimit = DateOf(220);
        recorder.log.Clear();
        Store(c.missing);
        EXPECT_EQ(Run(NewTask(RK_SampleDays)), TaskBase::TR_SUCCEEDED);
        std::vector<std::string> probes, fetches;
        for (const std::string& command : Sent()) {
            if (command.rfind("XHDR DATE", 0) == 0)
                probes.push_back(command);
            if (command.rfind("XOVER", 0) == 0)
                fetches.push_back(command);
        }
        EXPECT_EQ(probes, c.probes) << c.missing.size();
        EXPECT_EQ(fetches, std::vector<std::string>{c.fetch}) << c.missing.size();
        std::map<uint64_t, std::string> subjects = OverviewSubjects();
        for (uint64_t n = 220; n <= kCount; ++n)
            EXPECT_EQ(subjects.count(n), 1u) << n;
        ++runs;
        EXPECT_TRUE(PumpUntil([&] { return ends.load() == runs; }));
    }
}

// Timed, not run by default (storing and indexing the articles takes a while):
// --gtest_also_run_disabled_tests --gtest_filter='*TwoHundredThousand*'.
TEST_F(InnHeadersTest, DISABLED_TwoHundredThousandHeadersFromTheServer)
{
    constexpr uint64_t kMany = 200000;
    std::vector<std::pair<uint64_t, std::string>> articles;
    articles.reserve(kMany);
    for (uint64_t n = 1; n <= kMany; ++n)
        articles.emplace_back(n, Format("Path: pelbo.test!not-for-mail\nFrom: Poster <poster@example.com>\n"
                                        "Newsgroups: %s\nSubject: %s\nDate: %s\nMessage-ID: <%" PRIu64
                                        ".test@example.com>\nLines: 1\n\nBody.\n",
                                        kInnGroup, Subject(n).c_str(),
                                        AbsDate(time_t(DateOf(n % 100000)), 0).FormatRfc822().c_str(), n));
    auto stored = std::chrono::steady_clock::now();
    nnrpd.StoreArticles(kInnGroup, articles);
    auto start = std::chrono::steady_clock::now();
    SetNews(nnrpd.Port());
    EXPECT_EQ(Run(NewTask(), 600000), TaskBase::TR_SUCCEEDED);
    auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(script->Overview().size(), kMany);
    std::printf("  storing %lld ms, getting the headers %lld ms\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(start - stored).count(),
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

// ---- texts

TEST(HeadersTaskTexts, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {11970, ""}, {11983, ""}, {11971, ""},
        {11984, "s"}, {11985, "s"}, {11986, "s"}, {11987, "s"},  // folder path
        {11989, "s"}, {11990, "s"},                              // folder name
        {11988, "s"},                                            // group
        {10499, "ss"},                                           // server, group
        {10488, "ss"}, {11991, "ss"}, {10512, "ss"}, {10501, "s"},
        // Progress texts: the pass total stays "%llu" for the stream to fill in.
        {10516, "ss"}, {10517, "ss"}, {10514, "ss"}, {10515, "ss"}, {11628, "ss"},
        {10513, "lluss"},                                        // group count, server, folder
        {13880, "sss"}, {12208, "sss"}, {12209, "sss"},          // date, server, folder
        {11992, "s"}, {11996, "s"},
        {11995, "lulululu"},                                     // the four counters
        {10489, "slulululu"},                                    // folder, the four counters
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace headerstasktest
