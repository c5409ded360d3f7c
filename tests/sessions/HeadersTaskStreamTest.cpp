#include "base/StartLog.h"
#include "base/XError.h"
#include "sessions/HeadersSink.h"
#include "sessions/HeadersTask.h"
#include "sessions/HeadersTaskStream.h"
#include "tasks/TaskServices.h"
#include "tasks/net/ByteBuffer.h"
#include "tests/support/TestSupport.h"
#include "tests/tasks/SocketTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records what reaches the new-headers buffer, one entry per call.
class RecordingSink : public HeadersSink {
public:
    void AddNumberLine(char* text) override { calls.push_back("N " + std::string(text)); }
    void AddOverviewLine(char* text) override { calls.push_back("O " + std::string(text)); }
    void AddXhdrField(uint32_t field, char* text) override
    {
        calls.push_back("F" + std::to_string(field) + " " + std::string(text));
    }
    void AddXhdrReferences(char* text) override { calls.push_back("R " + std::string(text)); }
    bool HasMoreChunks() override { return chunksLeft > 0; }
    bool AdvanceChunk() override
    {
        if (chunksLeft == 0)
            return false;
        --chunksLeft;
        return true;
    }
    uint64_t EndNumbers() override { return toFetch; }

    std::vector<std::string> calls;
    int chunksLeft = 0;
    uint64_t toFetch = 0;
};

class RecordingStatus : public HeadersStatus {
public:
    void Log(uint32_t level, const std::string& text) override { logs.push_back({level, text}); }
    void SetProgress(int percentage) override { progress.push_back(percentage); }

    std::vector<std::pair<uint32_t, std::string>> logs;
    std::vector<int> progress;
};

std::string Deflate(const std::string& text, int level = 6)
{
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                        uLong(text.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

// Splits the bytes into blocks: 0 = whole, 1 = single bytes, else random sizes of
// 1..64 KiB from the seed.
std::vector<std::string> Split(const std::string& bytes, int how, unsigned seed = 7)
{
    std::vector<std::string> blocks;
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> sizes(1, 65536);
    for (size_t at = 0; at < bytes.size();) {
        size_t n = how == 0 ? bytes.size() : how == 1 ? 1 : sizes(random);
        n = std::min(n, bytes.size() - at);
        blocks.push_back(bytes.substr(at, n));
        at += n;
    }
    return blocks;
}

// Feeds the blocks until the stream says the data phase is over; the number of
// blocks fed. throughRoom: as a plain socket hands them, each received into the
// stream's own room.
size_t Feed(HeadersTaskStream& stream, const std::vector<std::string>& blocks, bool throughRoom = false)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        bool more;
        if (throughRoom) {
            size_t size = 0;
            char* room = stream.ReceiveRoom(size);
            EXPECT_TRUE(room != nullptr && size >= blocks[i].size());
            if (!room || size < blocks[i].size())
                return 0;
            memcpy(room, blocks[i].data(), blocks[i].size());
            more = stream.ReceivedInRoom(blocks[i].size());
        } else {
            more = stream.OnReceive(blocks[i].data(), blocks[i].size());
        }
        if (!more)
            return i + 1;
    }
    return blocks.size() + 1;
}

// A server's replies as the fixture captured them (CR LF, dot-stuffing, the end
// line), one per header mode, and what the buffer must receive for each.
struct Transcript {
    uint32_t mode;
    std::string data;
    std::vector<std::string> expected;
};

std::vector<Transcript> Transcripts()
{
    // Overview lines padded so that the text spans several random blocks and more
    // than one inflate output buffer.
    std::string over, longSubject(9000, 's');
    std::vector<std::string> overCalls;
    for (int n = 3000; n < 3400; ++n) {
        std::string line = std::to_string(n) + "\tRe: part " + std::to_string(n) + (n == 3100 ? longSubject : "") +
                           "\tA <a@example.com>\tSun, 13 Dec 2026 10:00:00 +0000\t<" + std::to_string(n) +
                           "@example.com>\t<1@example.com>\t" + std::to_string(900 + n) + "\t" +
                           std::to_string(n % 40) + "\tXref: news.example.com alt.test:" + std::to_string(n);
        over += line + "\r\n";
        overCalls.push_back("O " + line);
    }
    // A dot-stuffed line and a line that only looks like the end line in another mode.
    over += "..leading dot\r\n";
    overCalls.push_back("O .leading dot");
    return {
        {0, "3000\r\n3001 x\r\n3005\r\n123 .\r\n.\r\n", {"N 3000", "N 3001 x", "N 3005", "N 123 ."}},
        {1, over + ".\r\n", overCalls},
        {2, "3000 Re: part\r\n3001 (none)\r\n.\r\n", {"F0 3000 Re: part", "F0 3001 (none)"}},
        {3, "3000 A <a@example.com>\r\n.\r\n", {"F1 3000 A <a@example.com>"}},
        {4, "3000 12\r\n.\r\n", {"F2 3000 12"}},
        {5, "3000 Sun, 13 Dec 2026 10:00:00 +0000\r\n.\r\n", {"F3 3000 Sun, 13 Dec 2026 10:00:00 +0000"}},
        {6, "3000 <3000@example.com>\r\n.\r\n", {"F4 3000 <3000@example.com>"}},
        {7, "3000 <1@example.com> <2@example.com>\r\n.\r\n", {"R 3000 <1@example.com> <2@example.com>"}},
    };
}

TEST(HeadersTaskStreamTest, EveryModeGivesTheSameLinesInEveryBlockSplitPlainAndCompressed)
{
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    for (const Transcript& t : Transcripts()) {
        for (bool compressed : {false, true}) {
            // The bytes behind the end must never reach the buffer.
            std::string bytes = compressed ? Deflate(t.data) : t.data;
            for (int how : {0, 1, 2, 3}) {
                SCOPED_TRACE("mode " + std::to_string(t.mode) + (compressed ? " compressed" : " plain") + " split " +
                             std::to_string(how));
                // A phase that fed more bytes must not leave anything behind for
                // this one (the same stream serves all phases).
                sink.calls.clear();
                stream.BeginData(t.mode, compressed);
                // 3: random blocks of another seed, received into the stream's own
                // room as a plain socket hands them.
                std::vector<std::string> blocks = how == 3 ? Split(bytes, 2, 11) : Split(bytes, how);
                // Plain data ends with its last block; inflated text may show its
                // end line before zlib has read the stream's trailer.
                size_t fed = Feed(stream, blocks, how == 3);
                if (compressed) {
                    EXPECT_LE(fed, blocks.size());
                } else {
                    EXPECT_EQ(fed, blocks.size());
                }
                EXPECT_EQ(sink.calls, t.expected);
            }
        }
    }
}

// A small group as stored on INN's nnrpd: one thread with References, replies
// from several authors over several days, and a few articles on their own. Gaps in
// the numbers (105, 110, 111, 118) are articles the server does not have.
struct StoredArticle {
    uint64_t number;
    const char* subject;
    const char* from;
    int32_t date;  // seconds since 1970, UTC
    const char* messageId;
    int parent;  // index of the article replied to, -1 for none
    int lines;   // body lines
};

constexpr const char* kCaptureGroup = "local.test.group0";
constexpr int32_t kDay = 86400;
constexpr int32_t kStart = 1793520000;  // 2026-11-01 08:00:00 UTC

const std::vector<StoredArticle>& StoredArticles()
{
    static const std::vector<StoredArticle> articles = {
        {101, "Route planning for the spring meet", "Ada Lind <ada@lind.example>", kStart, "<meet-1@lind.example>", -1, 4},
        {102, "Re: Route planning for the spring meet", "Bo Stenberg <bo@north.example>", kStart + 3600,
         "<r1.bo@north.example>", 0, 7},
        {103, "Re: Route planning for the spring meet", "carla@south.example (Carla Ruiz)", kStart + 5400,
         "<9931.carla@south.example>", 1, 2},
        {104, "Wanted: spare tyre levers", "Dev Okafor <dev@okafor.example>", kStart + 2 * kDay + 77,
         "<levers.1@okafor.example>", -1, 1},
        {106, "Re: Route planning for the spring meet", "Ada Lind <ada@lind.example>", kStart + kDay + 60,
         "<meet-2@lind.example>", 2, 12},
        {107, "Re: Wanted: spare tyre levers", "Bo Stenberg <bo@north.example>", kStart + 2 * kDay + 4000,
         "<r2.bo@north.example>", 3, 3},
        {108, "Re: Route planning for the spring meet", "Eve Marsh <eve@marsh.example>", kStart + kDay + 7200,
         "<e.1001@marsh.example>", 1, 5},
        {109, "Club night moved to Thursday", "Committee <committee@club.example>", kStart + 3 * kDay,
         "<notice.7@club.example>", -1, 9},
        {112, "Re: Route planning for the spring meet", "carla@south.example (Carla Ruiz)", kStart + kDay + 9000,
         "<9945.carla@south.example>", 4, 1},
        {113, "Re: Club night moved to Thursday", "Dev Okafor <dev@okafor.example>", kStart + 3 * kDay + 1800,
         "<night.2@okafor.example>", 7, 2},
        {114, "Photos from last weekend (3 attached)", "Eve Marsh <eve@marsh.example>", kStart + 4 * kDay + 50,
         "<e.1010@marsh.example>", -1, 11},
        {115, "Re: Route planning for the spring meet", "Bo Stenberg <bo@north.example>", kStart + 4 * kDay + 600,
         "<r3.bo@north.example>", 8, 4},
        {116, "Re: Photos from last weekend (3 attached)", "Ada Lind <ada@lind.example>", kStart + 4 * kDay + 3000,
         "<meet-3@lind.example>", 10, 2},
        {117, "Re: Route planning for the spring meet", "Fin Gallagher <fin@gallagher.example>",
         kStart + 5 * kDay + 11, "<fg-20261106@gallagher.example>", 11, 6},
        {119, "Re: Wanted: spare tyre levers", "Fin Gallagher <fin@gallagher.example>", kStart + 5 * kDay + 900,
         "<fg-20261106b@gallagher.example>", 5, 1},
        {120, "Re: Route planning for the spring meet", "Ada Lind <ada@lind.example>", kStart + 6 * kDay,
         "<meet-4@lind.example>", 13, 3},
        {121, "Tyre pressure for gravel?", "Gus Brandt <gus@brandt.example>", kStart + 6 * kDay + 1234,
         "<q.gravel@brandt.example>", -1, 8},
        {122, "Re: Tyre pressure for gravel?", "Eve Marsh <eve@marsh.example>", kStart + 6 * kDay + 5000,
         "<e.1022@marsh.example>", 16, 5},
        {123, "Re: Route planning for the spring meet", "carla@south.example (Carla Ruiz)", kStart + 7 * kDay + 42,
         "<9990.carla@south.example>", 15, 2},
        {124, "Re: Tyre pressure for gravel?", "Gus Brandt <gus@brandt.example>", kStart + 7 * kDay + 3600,
         "<q.gravel.2@brandt.example>", 17, 1},
    };
    return articles;
}

std::string DateText(int32_t date)
{
    time_t t = date;
    struct tm tm {};
    gmtime_r(&t, &tm);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return text;
}

// The References of an article: its ancestors' Message-IDs, the thread's top first.
std::string ReferencesOf(const StoredArticle& article)
{
    std::vector<std::string> ids;
    for (int at = article.parent; at >= 0; at = StoredArticles()[size_t(at)].parent)
        ids.insert(ids.begin(), StoredArticles()[size_t(at)].messageId);
    std::string text;
    for (const std::string& id : ids)
        text += (text.empty() ? "" : " ") + id;
    return text;
}

std::string ArticleText(const StoredArticle& a)
{
    std::string text = "Path: pelbo.test!not-for-mail\nFrom: " + std::string(a.from) + "\nNewsgroups: " +
                       kCaptureGroup + "\nSubject: " + a.subject + "\nDate: " + DateText(a.date) +
                       "\nMessage-ID: " + a.messageId + "\n";
    if (a.parent >= 0)
        text += "References: " + ReferencesOf(a) + "\n";
    text += "Lines: " + std::to_string(a.lines) + "\n\n";
    for (int n = 0; n < a.lines; ++n)
        text += "Body line " + std::to_string(n + 1) + " of " + a.messageId + ".\n";
    return text;
}

// The probe of the binary search by date asks for this article.
constexpr uint64_t kProbeNumber = 112;

// Captured replies, each the server's status line and, for multi-line replies,
// its data with the end line, byte for byte.
struct CapturedCommand {
    const char* file;
    std::string command;
    bool multiLine;
};

std::vector<CapturedCommand> CapturedCommands()
{
    std::string range = " 101-124";
    return {
        {"group.nntp", std::string("GROUP ") + kCaptureGroup, false},
        {"listgroup.nntp", std::string("LISTGROUP ") + kCaptureGroup, true},
        {"xover.nntp", "XOVER" + range, true},
        {"xhdr-subject.nntp", "XHDR SUBJECT" + range, true},
        {"xhdr-from.nntp", "XHDR FROM" + range, true},
        {"xhdr-lines.nntp", "XHDR LINES" + range, true},
        {"xhdr-date.nntp", "XHDR DATE" + range, true},
        {"xhdr-message-id.nntp", "XHDR MESSAGE-ID" + range, true},
        {"xhdr-references.nntp", "XHDR REFERENCES" + range, true},
        {"xhdr-date-probe.nntp", "XHDR DATE " + std::to_string(kProbeNumber), true},
    };
}

std::string TranscriptDir() { return testsupport::SourceDir() + "/tests/sessions/fixtures/headers/"; }

// Reads one reply as sent: the status line, and for a multi-line reply (a 2xx
// status) everything up to and including the end line.
std::string ReadReply(int fd, bool multiLine)
{
    std::string reply;
    char c;
    auto ends = [&](const std::string& tail) {
        return reply.size() >= tail.size() && reply.compare(reply.size() - tail.size(), tail.size(), tail) == 0;
    };
    while (!ends("\r\n") && read(fd, &c, 1) == 1)
        reply += c;
    if (!multiLine || reply.empty() || reply[0] != '2')
        return reply;
    size_t status = reply.size();
    while (!(reply.size() - status == 3 && ends(".\r\n")) && !ends("\r\n.\r\n") && read(fd, &c, 1) == 1)
        reply += c;
    return reply;
}

// Run once by hand to capture the transcripts from the news server (the committed
// files are what the tests read):
//   test_sessions --gtest_also_run_disabled_tests --gtest_filter='*CaptureTranscripts*'
TEST(HeadersTaskStreamTest, DISABLED_CaptureTranscriptsFromTheNewsServer)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    nnrpd.Start();
    std::vector<std::pair<uint64_t, std::string>> stored;
    for (const StoredArticle& a : StoredArticles())
        stored.emplace_back(a.number, ArticleText(a));
    nnrpd.StoreArticles(kCaptureGroup, stored);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nnrpd.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string greeting = ReadReply(fd, false);
    ASSERT_EQ(greeting.substr(0, 1), "2") << greeting;
    mkdir(TranscriptDir().c_str(), 0755);
    for (const CapturedCommand& c : CapturedCommands()) {
        ASSERT_TRUE(sockettest::WriteText(fd, c.command + "\r\n"));
        std::string reply = ReadReply(fd, c.multiLine);
        ASSERT_EQ(reply.substr(0, 1), "2") << c.command << ": " << reply;
        testsupport::WriteFileText(TranscriptDir() + c.file, reply);
    }
    sockettest::WriteText(fd, "QUIT\r\n");
    close(fd);
}

// Splits a captured reply into its status line and its data.
std::pair<std::string, std::string> ReadTranscript(const std::string& file)
{
    std::string reply = testsupport::ReadFileText(TranscriptDir() + file);
    size_t end = reply.find("\r\n");
    EXPECT_NE(end, std::string::npos) << file;
    if (end == std::string::npos)
        return {reply, std::string()};
    return {reply.substr(0, end), reply.substr(end + 2)};
}

std::vector<std::string> Fields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        size_t next = line.find(separator, at);
        fields.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            return fields;
        at = next + 1;
    }
}

TEST(HeadersTaskStreamTest, TheGroupRepliesNameTheStoredArticles)
{
    // "211 count low high group": the count and the high mark are the stored
    // articles'; the low mark is at most the first stored number (nnrpd may report
    // a lower one than the active file's).
    const std::vector<StoredArticle>& articles = StoredArticles();
    for (const char* file : {"group.nntp", "listgroup.nntp"}) {
        SCOPED_TRACE(file);
        std::vector<std::string> fields = Fields(ReadTranscript(file).first, ' ');
        ASSERT_GE(fields.size(), 5u);
        EXPECT_EQ(fields[0], "211");
        EXPECT_EQ(fields[1], std::to_string(articles.size()));
        EXPECT_LE(std::stoull(fields[2]), articles.front().number);
        EXPECT_EQ(fields[3], std::to_string(articles.back().number));
        EXPECT_EQ(fields[4], kCaptureGroup);
    }
}

// Every captured data phase through the stream, plain and compressed, in every
// block split: the buffer gets the same calls each time, and they carry what the
// stored articles hold.
TEST(HeadersTaskStreamTest, CapturedTranscriptsGiveTheStoredArticlesInEverySplit)
{
    const std::vector<StoredArticle>& articles = StoredArticles();
    auto each = [&](auto line) {
        std::vector<std::string> calls;
        for (const StoredArticle& a : articles)
            calls.push_back(line(a));
        return calls;
    };
    auto n = [](const StoredArticle& a) { return std::to_string(a.number) + " "; };
    struct Case {
        const char* file;
        uint32_t mode;
        // Empty for the overview, whose lines are checked field by field.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"listgroup.nntp", HeadersTaskStream::kNumbers,
         each([](const StoredArticle& a) { return "N " + std::to_string(a.number); })},
        // The number pass may also run on XHDR LINES: the line passes whole.
        {"xhdr-lines.nntp", HeadersTaskStream::kNumbers,
         each([&](const StoredArticle& a) { return "N " + n(a) + std::to_string(a.lines); })},
        {"xover.nntp", HeadersTaskStream::kOverview, {}},
        {"xhdr-subject.nntp", HeadersTaskStream::kSubject,
         each([&](const StoredArticle& a) { return "F0 " + n(a) + a.subject; })},
        {"xhdr-from.nntp", HeadersTaskStream::kFrom,
         each([&](const StoredArticle& a) { return "F1 " + n(a) + a.from; })},
        {"xhdr-lines.nntp", HeadersTaskStream::kLines,
         each([&](const StoredArticle& a) { return "F2 " + n(a) + std::to_string(a.lines); })},
        {"xhdr-date.nntp", HeadersTaskStream::kDate,
         each([&](const StoredArticle& a) { return "F3 " + n(a) + DateText(a.date); })},
        {"xhdr-message-id.nntp", HeadersTaskStream::kMessageId,
         each([&](const StoredArticle& a) { return "F4 " + n(a) + a.messageId; })},
        // An article without References has an empty field after its number.
        {"xhdr-references.nntp", HeadersTaskStream::kReferences, each([&](const StoredArticle& a) {
             return "R " + n(a) + ReferencesOf(a);
         })},
    };
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    for (const Case& c : cases) {
        std::string data = ReadTranscript(c.file).second;
        std::vector<std::string> first;
        for (bool compressed : {false, true}) {
            std::string bytes = compressed ? Deflate(data) : data;
            for (int how : {0, 1, 2}) {
                SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode) +
                             (compressed ? " compressed" : " plain") + " split " + std::to_string(how));
                sink.calls.clear();
                stream.BeginData(c.mode, compressed);
                std::vector<std::string> blocks = Split(bytes, how, 17 + unsigned(how));
                size_t fed = Feed(stream, blocks);
                EXPECT_LE(fed, blocks.size()) << "the end line ends the phase";
                if (first.empty())
                    first = sink.calls;
                else
                    EXPECT_EQ(sink.calls, first);
            }
        }
        SCOPED_TRACE(c.file);
        if (!c.expected.empty()) {
            EXPECT_EQ(first, c.expected);
            continue;
        }
        // Overview: number, subject, from, date, Message-ID, References, bytes,
        // lines, then the Xref field.
        ASSERT_EQ(first.size(), articles.size());
        for (size_t i = 0; i < articles.size(); ++i) {
            const StoredArticle& a = articles[i];
            ASSERT_EQ(first[i].substr(0, 2), "O ");
            std::vector<std::string> fields = Fields(first[i].substr(2), '\t');
            ASSERT_GE(fields.size(), 9u) << first[i];
            EXPECT_EQ(fields[0], std::to_string(a.number));
            EXPECT_EQ(fields[1], a.subject);
            EXPECT_EQ(fields[2], a.from);
            EXPECT_EQ(fields[3], DateText(a.date));
            EXPECT_EQ(fields[4], a.messageId);
            EXPECT_EQ(fields[5], ReferencesOf(a));
            EXPECT_GT(std::stoul(fields[6]), ArticleText(a).size() / 2) << "bytes";
            EXPECT_EQ(fields[7], std::to_string(a.lines));
            EXPECT_NE(fields[8].find(std::string(kCaptureGroup) + ":" + std::to_string(a.number)),
                      std::string::npos)
                << fields[8];
        }
    }

    // The probe of the search by date: its article's number and date.
    std::string probe = ReadTranscript("xhdr-date-probe.nntp").second;
    const StoredArticle* probed = nullptr;
    for (const StoredArticle& a : articles)
        if (a.number == kProbeNumber)
            probed = &a;
    ASSERT_NE(probed, nullptr);
    for (bool compressed : {false, true}) {
        std::string bytes = compressed ? Deflate(probe) : probe;
        for (int how : {0, 1, 2}) {
            SCOPED_TRACE(std::string("probe") + (compressed ? " compressed" : " plain") + " split " +
                         std::to_string(how));
            sink.calls.clear();
            stream.BeginData(HeadersTaskStream::kProbe, compressed);
            std::vector<std::string> blocks = Split(bytes, how, 5);
            EXPECT_LE(Feed(stream, blocks), blocks.size());
            EXPECT_EQ(stream.GetProbeNumber(), probed->number);
            EXPECT_EQ(stream.GetProbeDate(), probed->date);
            EXPECT_TRUE(sink.calls.empty());
        }
    }
}

TEST(HeadersTaskStreamTest, ALongOverviewLineArrivesOnceWhole)
{
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    std::string line = "77\t" + std::string(20000, 'x');
    for (bool compressed : {false, true}) {
        sink.calls.clear();
        stream.BeginData(HeadersTaskStream::kOverview, compressed);
        std::string text = line + "\r\n78\tshort\r\n.\r\n";
        std::string bytes = compressed ? Deflate(text) : text;
        std::vector<std::string> blocks = Split(bytes, 2, 3);
        EXPECT_LE(Feed(stream, blocks), blocks.size()) << "the phase has ended";
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"O " + line, "O 78\tshort"})) << compressed;
    }
}

// A NUL (or another control character but TAB) inside a field becomes a blank:
// the author, date, Message-ID and References after it all arrive in their places,
// also when the line comes in pieces and compressed.
TEST(HeadersTaskStreamTest, ControlCharactersInAnOverviewFieldBecomeBlanksAndNoFieldMoves)
{
    static const char kLine[] = "9\tSub\0ject\x01\tA. Author <a@b>\tMon, 1 Jan 2024 10:00:00 +0000\t<m\x7f@id>\t<r@id>\t100\t5\r\n";
    std::string sent = std::string(kLine, sizeof kLine - 1) + "10\tnext\r\n.\r\n";
    std::string expected = "O 9\tSub ject \tA. Author <a@b>\tMon, 1 Jan 2024 10:00:00 +0000\t<m @id>\t<r@id>\t100\t5";
    for (bool compressed : {false, true}) {
        for (size_t size : {size_t(1), size_t(7), sent.size()}) {
            RecordingSink sink;
            HeadersTaskStream stream(&sink);
            stream.BeginData(HeadersTaskStream::kOverview, compressed);
            std::string bytes = compressed ? Deflate(sent) : sent;
            std::vector<std::string> blocks;
            for (size_t at = 0; at < bytes.size(); at += size)
                blocks.push_back(bytes.substr(at, size));
            EXPECT_LE(Feed(stream, blocks), blocks.size());
            EXPECT_EQ(sink.calls, (std::vector<std::string>{expected, "O 10\tnext"})) << compressed << " " << size;
        }
    }
}

// Every byte value at every place of a long field, whole lines at once: the controls
// (and DEL) become blanks wherever they stand in a line, 8-bit characters and TAB stay.
TEST(HeadersTaskStreamTest, EachByteValueAtEachPlaceOfALineIsKeptOrBlanked)
{
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    std::string sent, expected;
    std::vector<std::string> want;
    for (int value = 1; value < 256; ++value) {
        if (value == '\r' || value == '\n')
            continue;
        const char c = char(value);
        const bool blanked = (value < 0x20 && value != '\t') || value == 0x7F;
        for (size_t at = 0; at < 40; at += value % 7 + 1) {
            std::string subject(40, 's');
            subject[at] = c;
            std::string line = std::to_string(value) + "\t" + subject + "\tAuthor";
            sent += line + "\r\n";
            if (blanked)
                subject[at] = ' ';
            want.push_back("O " + std::to_string(value) + "\t" + subject + "\tAuthor");
        }
    }
    sent += std::string(1, '\0') + "\tNUL first\r\n.\r\n";
    want.push_back("O  \tNUL first");
    stream.BeginData(HeadersTaskStream::kOverview, false);
    Feed(stream, {sent});
    EXPECT_EQ(sink.calls, want);
}

// Controls in the last characters of lines of every length around the 16-character
// blocks the lines are checked in, and in lines shorter than one block.
TEST(HeadersTaskStreamTest, ControlsAtTheEndOfLinesOfAnyLengthBecomeBlanks)
{
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    std::string sent;
    std::vector<std::string> want;
    for (size_t length = 4; length <= 50; ++length)
        for (size_t fromEnd : {size_t(1), size_t(2), size_t(15)}) {
            if (fromEnd > length - 3)
                continue;
            std::string line = "7\t" + std::string(length - 2, 'x');
            line[length - fromEnd] = '\x01';
            sent += line + "\r\n";
            line[length - fromEnd] = ' ';
            want.push_back("O " + line);
        }
    sent += ".\r\n";
    stream.BeginData(HeadersTaskStream::kOverview, false);
    Feed(stream, {sent});
    EXPECT_EQ(sink.calls, want);
}

TEST(HeadersTaskStreamTest, TheOverviewEndLineIsDigitsABlankAndOneCharacter)
{
    struct Case {
        const char* line;
        bool ends;
    };
    const Case cases[] = {
        {"123 .", true}, {"0 x", true},    {"123 ..", false}, {" .", false},  {"123 ", false},
        {"12a .", false}, {"123  ", true}, {"123", false},    {"", false},    {"123\t.", false},
    };
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    for (const Case& c : cases) {
        for (uint32_t mode : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(c.line) + " mode " + std::to_string(mode));
            sink.calls.clear();
            stream.BeginData(mode, false);
            std::string text = std::string(c.line) + "\r\n9 after\r\n";
            bool more = stream.OnReceive(text.data(), text.size());
            bool ends = c.ends && mode == 1;
            EXPECT_EQ(more, !ends);
            std::string prefix = mode == 0 ? "N " : mode == 1 ? "O " : "F0 ";
            std::vector<std::string> expected;
            if (!ends) {
                expected = {prefix + c.line, prefix + "9 after"};
            }
            EXPECT_EQ(sink.calls, expected);
        }
    }
    // The end line's form as the tail of a long line is no end line.
    sink.calls.clear();
    stream.BeginData(1, false);
    std::string text = std::string(8189, '1') + "12 .\r\n";
    EXPECT_TRUE(stream.OnReceive(text.data(), text.size()));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].size(), 2 + 8193u);
}

TEST(HeadersTaskStreamTest, AZlibStreamEndingInsideABlockEndsThePhase)
{
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    // No end line inside the compressed text: the end of the zlib stream ends the
    // phase, and what follows it in the block is dropped.
    std::string bytes = Deflate("1\tone\r\n2\ttwo\r\n") + "3\tplain after\r\n.\r\n";
    for (int how : {0, 1}) {
        sink.calls.clear();
        stream.BeginData(1, true);
        std::vector<std::string> blocks = Split(bytes, how);
        size_t fed = Feed(stream, blocks);
        if (how == 0) {
            EXPECT_EQ(fed, 1u);
        } else {
            EXPECT_EQ(fed, bytes.size() - std::string("3\tplain after\r\n.\r\n").size());
        }
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"O 1\tone", "O 2\ttwo"}));
    }
}

TEST(HeadersTaskStreamTest, ALargeInflatedBlockComesInFullOutputBuffers)
{
    // 150,000 bytes of lines of 100 characters (with CR LF).
    std::string text;
    std::vector<std::string> expected;
    for (int n = 0; text.size() < 150000; ++n) {
        std::string line = std::to_string(100000 + n) + "\t" + std::string(91, char('a' + n % 26));
        text += line + "\r\n";
        expected.push_back("O " + line);
    }
    ASSERT_EQ(text.size(), 150000u);
    std::string bytes = Deflate(text);

    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    stream.BeginData(1, true);
    const char* data = bytes.data();
    size_t length = bytes.size();
    std::vector<size_t> chunks;
    std::string inflated;
    for (;;) {
        const char* chunk = nullptr;
        size_t chunkLength = 0;
        bool more = stream.NextChunk(data, length, chunk, chunkLength);
        chunks.push_back(chunkLength);
        inflated.append(chunk, chunkLength);
        if (!more || chunkLength == 0)
            break;
    }
    EXPECT_EQ(chunks, (std::vector<size_t>{65536, 65536, 18928}));
    EXPECT_EQ(inflated, text);
    EXPECT_EQ(length, 0u);

    // Through the receive loop the lines are split as if they came in one piece.
    stream.BeginData(1, true);
    EXPECT_FALSE(stream.OnReceive(bytes.data(), bytes.size())) << "the zlib stream ended";
    EXPECT_EQ(sink.calls, expected);
}

TEST(HeadersTaskStreamTest, BadCompressedDataRaisesTheMatchingError)
{
    std::string good = Deflate("1\tone\r\n.\r\n");
    std::string corrupt = good;
    corrupt[0] = 0x78;
    corrupt[1] = 0x00;  // fails the header check
    std::string garbage = good.substr(0, 2) + std::string(40, '\xff');
    // A stream made with a preset dictionary.
    std::string dict = "dictionary words";
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()), uInt(dict.size())), Z_OK);
    std::string plain = "1\tdictionary words\r\n";
    std::string withDict(256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(withDict.data());
    z.avail_out = uInt(withDict.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    withDict.resize(size_t(z.total_out));
    deflateEnd(&z);

    struct Case {
        const char* name;
        std::string bytes;
        int32_t msgId;
    };
    const Case cases[] = {
        {"header check", corrupt, 13873},
        {"corrupt block", garbage, 13873},
        {"preset dictionary", withDict, 13872},
    };
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stream.BeginData(1, true);
        try {
            stream.OnReceive(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), c.msgId);
            EXPECT_EQ(e.GetCode(), 0x02760371u);
            EXPECT_NE(e.GetText().find(c.msgId == 13873 ? "-3" : "2"), std::string::npos) << e.GetText();
        }
    }
    // The stream is usable again for the next phase.
    sink.calls.clear();
    stream.BeginData(1, true);
    EXPECT_FALSE(stream.OnReceive(good.data(), good.size()));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"O 1\tone"}));
}

TEST(HeadersTaskStreamTest, ALineOverOneMebibyteIsDroppedWithOneLogLineAndBoundedMemory)
{
    RecordingSink sink;
    RecordingStatus status;
    HeadersTaskStream stream(&sink);
    stream.SetStatus(&status);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        sink.calls.clear();
        status.logs.clear();
        stream.BeginData(1, compressed);
        // 2 MiB without a line end, then ordinary lines.
        std::string text = std::string(2 * 1024 * 1024, 'x') + "\r\n5\tnext\r\n.\r\n";
        std::string bytes = compressed ? Deflate(text, 9) : text;
        uint32_t most = 0;
        for (const std::string& block : Split(bytes, 2, 11)) {
            if (!stream.OnReceive(block.data(), block.size()))
                break;
            most = std::max(most, stream.GetAccumulatorCapacity());
        }
        EXPECT_LE(most, HeadersTaskStream::kMaxLine + HeadersTaskStream::kMaxLine / 2 + 8192);
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"O 5\tnext"}));
        int drops = 0;
        for (const auto& log : status.logs)
            if (log.second.find("2097152") != std::string::npos) {
                ++drops;
                EXPECT_EQ(log.first, uint32_t(TLF_LOGWIN));
            }
        EXPECT_EQ(drops, 1);
        EXPECT_EQ(stream.GetAccumulatorCapacity(), 0u);
    }
    // A line at the limit is still handed on whole.
    sink.calls.clear();
    stream.BeginData(1, false);
    std::string exact = std::string(HeadersTaskStream::kMaxLine, 'y');
    std::string text = exact + "\r\n.\r\n";
    EXPECT_FALSE(stream.OnReceive(text.data(), text.size()));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0], "O " + exact);
}

TEST(HeadersTaskStreamTest, AnUnfinishedLineDoesNotReachTheNextPhase)
{
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    stream.BeginData(1, false);
    std::string cut = std::string(10000, 'c');
    EXPECT_TRUE(stream.OnReceive(cut.data(), cut.size()));
    stream.BeginData(0, false);
    std::string next = "42\r\n.\r\n";
    EXPECT_FALSE(stream.OnReceive(next.data(), next.size()));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"N 42"}));
}

// An overview chunk's phase hands on the lines of its own numbers only. Table: the
// chunk 3-5, whether a command went behind it and whether its lines are dropped (a
// chunk before it went back); a line above the chunk then tells of a reply out of turn.
TEST(HeadersTaskStreamTest, AnOverviewChunkTakesItsOwnNumbersAndTellsOfALaterReply)
{
    struct Case {
        const char* name;
        bool ahead, dropped;
        const char* lines;
        std::vector<std::string> handed;
        bool outOfTurn;
    };
    const Case cases[] = {
        {"nothing behind: other numbers are dropped", false, false, "2\ta\r\n3\tb\r\n5\tc\r\n7\td\r\n.\r\n",
         {"O 3\tb", "O 5\tc"}, false},
        {"a command behind: a number above is a later reply", true, false, "3\tb\r\n5\tc\r\n7\td\r\n.\r\n",
         {"O 3\tb", "O 5\tc"}, true},
        {"a command behind: a number below is no later reply", true, false, "2\ta\r\n4\tb\r\n.\r\n",
         {"O 4\tb"}, false},
        {"dropped: nothing is handed on", true, true, "3\tb\r\n4\tc\r\n.\r\n", {}, false},
        {"dropped: a number above is still a later reply", true, true, "3\tb\r\n9\tc\r\n.\r\n", {}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingSink sink;
        HeadersTaskStream stream(&sink);
        stream.BeginData(HeadersTaskStream::kOverview, false);
        stream.SetChunkRange(3, 5);
        stream.SetChunkAhead(test.ahead);
        if (test.dropped)
            stream.SetChunkDropped();
        const std::string data = test.lines;
        EXPECT_FALSE(stream.OnReceive(data.data(), data.size()));
        EXPECT_EQ(sink.calls, test.handed);
        EXPECT_EQ(stream.IsOutOfTurn(), test.outOfTurn);
    }
}

// The second connection's collector holds its chunk's lines and leaves the bytes
// behind the reply's end to the socket: the reply of the command sent ahead.
TEST(HeadersTaskStreamTest, TheChunkCollectorLeavesTheNextReplyToTheSocket)
{
    HeadersChunkCollector collector;
    collector.Begin(3, 5, 64);
    const std::string next = "224 overview\r\n6\tf\r\n";
    const std::string data = "3\ta\r\n..4\tb\r\n.\r\n" + next;
    EXPECT_FALSE(collector.OnReceive(data.data(), data.size()));
    EXPECT_FALSE(collector.IsOutOfStep());
    EXPECT_EQ(collector.UnusedTail(), next.size());
    // Each line ends in a NUL; the doubled dot of the second is undone.
    EXPECT_EQ(collector.Take(), std::string("3\ta\0.4\tb\0", 9));
}

// Subjects in other scripts reach the held reply byte for byte, wherever a read of
// the socket ends, also inside a character.
TEST(HeadersTaskStreamTest, TheChunkCollectorKeepsEveryCharacterAtEverySplit)
{
    const std::string lines[] = {"3\tКурс программирования", "4\t会議の議事録", "5\tparty \xF0\x9F\x8E\x89 time"};
    std::string data, held;
    for (const std::string& line : lines) {
        data += line + "\r\n";
        held += line + std::string(1, '\0');
    }
    data += ".\r\n";
    for (size_t split = 1; split < data.size(); ++split) {
        SCOPED_TRACE(split);
        HeadersChunkCollector collector;
        collector.Begin(3, 5, 64);
        EXPECT_TRUE(collector.OnReceive(data.data(), split));
        EXPECT_FALSE(collector.OnReceive(data.data() + split, data.size() - split));
        EXPECT_FALSE(collector.IsOutOfStep());
        EXPECT_EQ(collector.Take(), held);
    }
}

TEST(HeadersTaskStreamTest, OnlyTheFirstProbeLineCounts)
{
    struct Case {
        const char* name;
        std::string reply;
        uint64_t number;
        int32_t date;
    };
    const Case cases[] = {
        {"several lines", "500 Sun, 13 Dec 2026 10:00:00 +0000\r\n501 Mon, 14 Dec 2026 10:00:00 +0000\r\n.\r\n", 500,
         1797156000},
        {"no lines", ".\r\n", 0, 0},
        {"no date, then a date", "500 (none)\r\n501 Mon, 14 Dec 2026 10:00:00 +0000\r\n.\r\n", 500, 0},
        {"a line without a blank, then a date", "500\r\n501 Mon, 14 Dec 2026 10:00:00 +0000\r\n.\r\n", 501,
         1797242400},
    };
    RecordingSink sink;
    RecordingStatus status;
    HeadersTaskStream stream(&sink);
    stream.SetStatus(&status);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stream.BeginData(HeadersTaskStream::kProbe, false);
        EXPECT_FALSE(stream.OnReceive(c.reply.data(), c.reply.size()));
        EXPECT_EQ(stream.GetProbeDate(), c.date);
        if (c.date != 0) {
            EXPECT_EQ(stream.GetProbeNumber(), c.number);
        }
    }
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(status.progress.empty()) << "probes show no progress";
}

TEST(HeadersTaskStreamTest, ProgressCountsLinesAgainstThePassTotal)
{
    RecordingSink sink;
    RecordingStatus status;
    HeadersTaskStream stream(&sink);
    stream.SetStatus(&status);

    // A pass total of 0 is shown as 1; with a group count of 0 mode 0 stays at 0 %.
    stream.BeginData(0, false);
    stream.SetProgressTexts("Numbers of %I64u articles", "Alternate %I64u", 0, 0, false);
    EXPECT_EQ(stream.GetPassTotal(), 1u);
    EXPECT_EQ(stream.GetStatusText(), "Numbers of 1 articles");
    ASSERT_EQ(status.logs.size(), 1u);
    EXPECT_EQ(status.logs[0].first, uint32_t(TLF_STATUS | TLF_LOGWIN | TLF_MONITOR));
    std::string numbers = "1\r\n2\r\n3\r\n";
    stream.OnReceive(numbers.data(), numbers.size());
    EXPECT_EQ(status.progress, (std::vector<int>{0}));
    EXPECT_EQ(status.logs.size(), 1u) << "lines refresh no status text";

    // Mode 4 is the third XHDR pass: 50 of 100 lines show (50 + 200) / 600 = 42 %.
    status.progress.clear();
    stream.BeginData(HeadersTaskStream::kLines, false);
    stream.SetProgressTexts("A %I64u", "B %I64u", 100, 500, true);
    EXPECT_EQ(stream.GetStatusText(), "B 100");
    std::string lines;
    for (int n = 0; n < 50; ++n)
        lines += std::to_string(n) + " 10\r\n";
    stream.OnReceive(lines.data(), lines.size());
    ASSERT_FALSE(status.progress.empty());
    EXPECT_EQ(status.progress.back(), 42);
    // Each change is reported once.
    for (size_t i = 1; i < status.progress.size(); ++i)
        EXPECT_NE(status.progress[i], status.progress[i - 1]);

    // Chunks: the lines of earlier chunks of the pass count on.
    status.progress.clear();
    sink.chunksLeft = 1;
    stream.BeginData(1, false);
    stream.SetProgressTexts("X %I64u", "", 40, 0, false);
    std::string ten;
    for (int n = 0; n < 10; ++n)
        ten += std::to_string(n) + "\tx\r\n";
    stream.OnReceive(ten.data(), ten.size());
    EXPECT_EQ(status.progress.back(), 25);
    EXPECT_TRUE(stream.HasMoreChunks());
    EXPECT_TRUE(stream.AdvanceChunk());
    stream.BeginData(1, false);
    stream.OnReceive(ten.data(), ten.size());
    EXPECT_EQ(status.progress.back(), 50);
    EXPECT_FALSE(stream.AdvanceChunk());

    // The end of the number pass sets the total to fetch.
    sink.toFetch = 0;
    EXPECT_FALSE(stream.EndNumbers());
    sink.toFetch = 250;
    EXPECT_TRUE(stream.EndNumbers());
    EXPECT_EQ(stream.GetStatusText(), "X 250");
}

// The data log shows each inflate call with its counts and the inflated bytes.
class InflateLogEnvironment : public StartLog::Environment {
public:
    InflateLogEnvironment() : dir(testsupport::MakeTempDir("inflatelog")) {}
    std::string FilePath(const char* name) const override { return dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return which != StartLog::Switch::AppendLog; }
    std::string VersionText() const override { return "test"; }
    std::string dir;
};

TEST(HeadersTaskStreamTest, TheDataLogShowsEachInflateCall)
{
    InflateLogEnvironment environment;
    const StartLog::Environment* previous = StartLog::SetEnvironment(&environment);
    StartLog::Open();
    RecordingSink sink;
    HeadersTaskStream stream(&sink);
    std::string text = "1 logged\r\n.\r\n";
    std::string bytes = Deflate(text);
    stream.BeginData(1, true);
    EXPECT_FALSE(stream.OnReceive(bytes.data(), bytes.size()));
    StartLog::Close();
    StartLog::SetEnvironment(previous);
    std::ifstream in(environment.FilePath("data.log"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string log = s.str();
    std::string begin = "BEGIN inflate result=1 srcin=" + std::to_string(bytes.size()) +
                        " srcout=0 dst=" + std::to_string(text.size()) + "]\r\n" + text;
    EXPECT_NE(log.find(begin), std::string::npos) << log;
    EXPECT_NE(log.find("END inflate]"), std::string::npos) << log;
}

TEST(ByteBufferTest, GrowsByHalfAgainAndRefusesA32BitOverflow)
{
    ByteBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    buffer.Append("abcd", 4);
    EXPECT_EQ(buffer.GetCapacity(), 6u);
    buffer.Append("ef", 2);
    EXPECT_EQ(buffer.GetCapacity(), 6u);
    buffer.Append("g", 1);
    EXPECT_EQ(buffer.GetCapacity(), 10u);
    EXPECT_EQ(std::string(buffer.GetData(), buffer.GetLength()), "abcdefg");
    EXPECT_THROW(buffer.Append("x", UINT32_MAX), XError);
    EXPECT_EQ(std::string(buffer.GetData(), buffer.GetLength()), "abcdefg");
}

}  // namespace
