#include "base/StartLog.h"
#include "base/XError.h"
#include "sessions/HeadersSink.h"
#include "sessions/HeadersTaskStream.h"
#include "tasks/TaskServices.h"
#include "tasks/net/ByteBuffer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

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
// blocks fed.
size_t Feed(HeadersTaskStream& stream, const std::vector<std::string>& blocks)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!stream.OnReceive(blocks[i].data(), blocks[i].size()))
            return i + 1;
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
            for (int how : {0, 1, 2}) {
                SCOPED_TRACE("mode " + std::to_string(t.mode) + (compressed ? " compressed" : " plain") + " split " +
                             std::to_string(how));
                // A phase that fed more bytes must not leave anything behind for
                // this one (the same stream serves all phases).
                sink.calls.clear();
                stream.BeginData(t.mode, compressed);
                std::vector<std::string> blocks = Split(bytes, how);
                // Plain data ends with its last block; inflated text may show its
                // end line before zlib has read the stream's trailer.
                size_t fed = Feed(stream, blocks);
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
