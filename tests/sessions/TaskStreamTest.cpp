/*
 * Feeds chosen byte blocks to a TaskStream and compares the lines it hands to OnLine, and its
 * answer whether more data is wanted, with the expected ones. A recording subclass keeps each line
 * or piece; further subclasses and settings vary the end line, the chunking and the start log. The
 * second half takes TaskStream itself as the reference for DataEndFinder, which must find the same
 * end and the same line count however the text is split into two blocks. The log test changes
 * global settings and has to put them back.
 */
#include "base/StartLog.h"
#include "sessions/TaskStream.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// One line or piece as the stream handed it on.
struct Piece {
    std::string text;
    // True on the last piece of a line; a line that fits into one piece has it set at once.
    bool complete;
    // True on the second and later pieces of an overlong line.
    bool continued;
    char terminator;
    bool operator==(const Piece&) const = default;
};

// Used by GoogleTest when a comparison fails. The text is cut to 20 characters because a piece can
// hold thousands, and the terminator is shown as a number because it is a control character.
std::ostream& operator<<(std::ostream& out, const Piece& p)
{
    return out << "{" << p.text.size() << " chars \"" << p.text.substr(0, 20) << "\" complete=" << p.complete
               << " continued=" << p.continued << " term=" << int(p.terminator) << "}";
}

class RecordingStream : public TaskStream {
public:
    explicit RecordingStream(bool option = false) : TaskStream(option) {}
    void OnLine(const char* text, bool complete, bool continued, char terminator) override
    {
        // The text is NUL-terminated and its length is the stream's line length.
        EXPECT_EQ(std::strlen(text), GetLineLength());
        pieces.push_back({std::string(text, GetLineLength()), complete, continued, terminator});
    }
    // The empty check matters: without it an unset endLine would equal the first empty line and
    // end the data there.
    bool IsEndLine(const char* text, bool, bool) override { return !endLine.empty() && endLine == text; }

    std::vector<Piece> pieces;
    std::string endLine;
};

Piece Line(const std::string& text, char terminator = '\n') { return {text, true, false, terminator}; }

// One run of a fresh stream: the blocks go in one after the other, and the pieces of all of them
// are compared together.
struct StreamCase {
    const char* name;
    std::vector<std::string> blocks;  // received one after the other
    // Handed to the stream's constructor; with it the bytes 0x01, 0x02 and 0x03 end a line too.
    bool option;
    bool endsData;                    // the last OnReceive answers false
    std::vector<Piece> expected;
};

// A dot at a line start is dropped when more text follows, so "..x" arrives as ".x", while a line
// of just one dot ends the data. Both rules must hold when a block boundary falls between the dot,
// the CR and the LF.
TEST(TaskStreamTest, SplitsReceivedBlocksIntoLines)
{
    const StreamCase cases[] = {
        {"end line first", {".\r\n"}, false, true, {}},
        {"dot-stuffed dot", {"text\r\n..\r\n.\r\n"}, false, true, {Line("text"), Line(".")}},
        {"leading dot before text dropped", {".abc\r\n..x\r\n.\r\n"}, false, true, {Line("abc"), Line(".x")}},
        {"CR inside a line dropped", {"a\rb\r\n"}, false, false, {Line("ab")}},
        {"end split across blocks", {"one\r\n", ".", "\r\n"}, false, true, {Line("one")}},
        {"end split after LF", {"one\r\n.\r", "\nignored\r\n"}, false, true, {Line("one")}},
        {"line continued in next block", {"hel", "lo\n", "world\n.\n"}, false, true, {Line("hello"), Line("world")}},
        {"bytes after the end are not looked at", {"a\n.\nb\n"}, false, true, {Line("a")}},
        {"0x02 ends a line under the option", {"a\x02" "b\x01.\x03"}, true, true, {Line("a", '\x02'), Line("b", '\x01')}},
        {"0x02 is text without the option", {"a\x02" "b\n"}, false, false, {Line("a\x02" "b")}},
        {"empty lines", {"\n\nx\n"}, false, false, {Line(""), Line(""), Line("x")}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStream stream(c.option);
        bool result = true;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            result = stream.OnReceive(c.blocks[i].data(), c.blocks[i].size());
            if (i + 1 < c.blocks.size()) {
                // Only the last block may end the data; a false answer before it would mean an end
                // line was seen too early.
                EXPECT_TRUE(result);
            }
        }
        EXPECT_EQ(result, !c.endsData);
        EXPECT_EQ(stream.pieces, c.expected);
        // Each expected piece in this table is a whole line, so pieces and lines agree in number.
        // The end line is not counted.
        EXPECT_EQ(stream.GetLineCount(), c.expected.size());
    }
}

TEST(TaskStreamTest, CutsOverlongLinesIntoPieces)
{
    struct LongCase {
        size_t length;
        std::vector<size_t> pieces;
    };
    // A piece holds at most 8189 characters: 20000 gives 8189 + 8189 + 3622, 8189 still fits into
    // one piece, and 8190 leaves a second piece of one character.
    const LongCase cases[] = {{20000, {8189, 8189, 3622}}, {8189, {8189}}, {8190, {8189, 1}}};
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.length);
        RecordingStream stream;
        // A dot at the start of a later piece is an ordinary character.
        std::string line(c.length, 'x');
        // Puts the dot first in the second piece. For length 8190 that piece is a lone dot with a
        // line end behind it, which must neither be dropped nor end the data. The length check
        // keeps the 8189 case from writing behind the string's last character.
        if (c.length > TaskStream::kMaxLineChars)
            line[TaskStream::kMaxLineChars] = '.';
        std::string data = line + "\r\nnext\r\n";
        EXPECT_TRUE(stream.OnReceive(data.data(), data.size()));
        ASSERT_EQ(stream.pieces.size(), c.pieces.size() + 1);
        std::string joined;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const Piece& p = stream.pieces[i];
            EXPECT_EQ(p.text.size(), c.pieces[i]);
            EXPECT_EQ(p.complete, i + 1 == c.pieces.size());
            EXPECT_EQ(p.continued, i > 0);
            // Pieces cut off for length carry '\n' as well, so only the complete flag tells
            // whether the line really ended.
            EXPECT_EQ(p.terminator, '\n');
            joined += p.text;
        }
        EXPECT_EQ(joined, line);
        EXPECT_EQ(stream.pieces.back(), Line("next"));
        // Counts lines, not pieces: the overlong one and "next".
        EXPECT_EQ(stream.GetLineCount(), 2u);
    }
}

TEST(TaskStreamTest, PlainModeKeepsDotsAndNeverEnds)
{
    RecordingStream stream;
    std::string data = ".\r\n..two\r\nthree\r\n.\n";
    // The dots stay and a lone dot is an ordinary line, but the CR before the LF is still dropped.
    EXPECT_TRUE(stream.ConsumePlain(data.data(), data.size()));
    EXPECT_EQ(stream.pieces, (std::vector<Piece>{Line("."), Line("..two"), Line("three"), Line(".")}));
    // Fed lines count, take no dot rules and leave the continued flag alone.
    stream.FeedLine(".", 1);
    EXPECT_EQ(stream.pieces.back(), Line("."));
    EXPECT_EQ(stream.GetLineCount(), 5u);
}

TEST(TaskStreamTest, AnAcceptedEndLineStopsWithoutHandingItOn)
{
    RecordingStream stream;
    stream.endLine = "stop";
    std::string data = "a\nstop\nb\n";
    // "stop" is accepted by IsEndLine, so neither it nor the "b" behind it reaches OnLine.
    EXPECT_FALSE(stream.OnReceive(data.data(), data.size()));
    EXPECT_EQ(stream.pieces, (std::vector<Piece>{Line("a")}));
    // A new data phase starts at a line start again.
    stream.Reset();
    stream.pieces.clear();
    std::string next = ".\n";
    EXPECT_FALSE(stream.OnReceive(next.data(), next.size()));
    EXPECT_TRUE(stream.pieces.empty());
    // Reset has cleared the count that "a" raised, and the dot line adds nothing.
    EXPECT_EQ(stream.GetLineCount(), 0u);
}

// A stream whose chunker hands out three bytes at a time and ends the data phase
// after the chunk that holds "!".
class SmallChunks : public RecordingStream {
public:
    // Each call must move data and length past the chunk it hands out, or the stream would get the
    // same bytes again. At the end of the input the chunk is empty and the answer is still true,
    // as it holds no "!".
    bool NextChunk(const char*& data, size_t& length, const char*& chunk, size_t& chunkLength) override
    {
        chunk = data;
        chunkLength = length < 3 ? length : 3;
        data += chunkLength;
        length -= chunkLength;
        ++calls;
        return std::string(chunk, chunkLength).find('!') == std::string::npos;
    }
    int calls = 0;
};

TEST(TaskStreamTest, ChunksOfADerivedStreamAreSplitInOrder)
{
    SmallChunks stream;
    std::string data = "abcd\nef\n";
    EXPECT_TRUE(stream.OnReceive(data.data(), data.size()));
    EXPECT_EQ(stream.pieces, (std::vector<Piece>{Line("abcd"), Line("ef")}));
    EXPECT_EQ(stream.calls, 4);  // 3 + 3 + 2 bytes, then the empty chunk
    std::string last = "gh\n!ij\nkl\n";
    // The chunks are "gh", LF as one and "!ij" as the next. The second one answers false, so no
    // line after "gh" is handed on.
    EXPECT_FALSE(stream.OnReceive(last.data(), last.size()));
    EXPECT_EQ(stream.pieces.back(), Line("gh"));
}

// Sends the start log into a temporary directory and turns on its file log switch alone.
class LogInDir : public StartLog::Environment {
public:
    std::string FilePath(const char* name) const override { return dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return which == StartLog::Switch::FileLog; }
    std::string VersionText() const override { return "test"; }
    std::string dir = testsupport::MakeTempDir("streamlog");
};

TEST(TaskStreamTest, TheStartLogCountsTheLinesEachBlockCompleted)
{
    LogInDir environment;
    // The environment is a local object that the log now points to, so the previous one has to be
    // set again before this test returns.
    const StartLog::Environment* previous = StartLog::SetEnvironment(&environment);
    int32_t previousSwitch = GetParamInt(PRM_Debugging_WinsockLog);
    RecordingStream stream;
    // The first block completes "a" and "b", the second "cc" and "d", the third nothing: 2, 2, 0.
    // An unfinished line counts for the block that ends it.
    std::string blocks[] = {"a\nb\nc", "c\nd\n", "e"};
    // Closed log, then open without the switch: nothing is written.
    stream.OnReceive(blocks[0].data(), blocks[0].size());
    StartLog::Open();
    // The log is open now but the parameter is off. Exactly three counts at the end prove that
    // neither this block nor the one before Open was logged.
    SetParamInt(PRM_Debugging_WinsockLog, 0);
    stream.OnReceive(blocks[0].data(), blocks[0].size());
    SetParamInt(PRM_Debugging_WinsockLog, 1);
    for (const std::string& b : blocks)
        stream.OnReceive(b.data(), b.size());
    StartLog::Close();
    SetParamInt(PRM_Debugging_WinsockLog, previousSwitch);
    StartLog::SetEnvironment(previous);

    std::string log = testsupport::ReadFileText(environment.dir + "/pelbo.log");
    std::vector<std::string> counts;
    // The number starts 11 characters on, the length of "TASK Lines ", and runs to the end of the
    // log line.
    for (size_t at = log.find("TASK Lines "); at != std::string::npos; at = log.find("TASK Lines ", at + 1))
        counts.push_back(log.substr(at + 11, log.find_first_of("\r\n", at) - at - 11));
    EXPECT_EQ(counts, (std::vector<std::string>{"2", "2", "0"}));
}

// ---- DataEndFinder

// Where the stream itself ends a data phase (fed byte by byte): the bytes up to and
// including the end line, the lines before it, and the offset behind the last of
// them; length and no end when the text has no end line.
struct StreamEnd {
    size_t taken;
    bool ended;
    uint64_t lines;
    // SIZE_MAX as long as no line before the end line has ended.
    size_t lastLineEnd;
};

StreamEnd EndByStream(const std::string& text)
{
    TaskStream stream;
    StreamEnd end{text.size(), false, 0, SIZE_MAX};
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t before = stream.GetLineCount();
        const bool more = stream.Consume(text.data() + i, 1, false);
        if (stream.GetLineCount() != before)
            end.lastLineEnd = i + 1;
        if (!more) {
            end.taken = i + 1;
            end.ended = true;
            break;
        }
    }
    end.lines = stream.GetLineCount();
    return end;
}

// The finder over the text received in two blocks split at split.
StreamEnd EndByFinder(const std::string& text, size_t split)
{
    // One finder serves both blocks, because it has to remember across the split whether it stands
    // at a line start, behind a dot or behind a CR.
    DataEndFinder finder;
    StreamEnd end{0, false, 0, SIZE_MAX};
    for (const auto& [from, to] : {std::pair<size_t, size_t>{0, split}, {split, text.size()}}) {
        // An empty half is not passed on, and nothing is read after the end line, as the stream
        // would stop there too.
        if (end.ended || from == to)
            continue;
        size_t last = SIZE_MAX;
        // Take sets last only if a line ended in this block, and counts it from the block's start;
        // hence the check and the added from below.
        end.taken += finder.Take(text.data() + from, to - from, end.lines, end.ended, &last);
        if (last != SIZE_MAX)
            end.lastLineEnd = from + last;
    }
    return end;
}

// Texts from a few bytes that matter to a line end: long runs of ordinary bytes
// between them, so that whole blocks and their edges are crossed.
std::string RandomText(uint32_t seed, size_t length)
{
    // The seed fixes the sequence, so a failing text comes up again in the next run.
    std::mt19937 random(seed);
    // Dot and LF stand twice to make them twice as likely as CR.
    const char special[] = {'\n', '\r', '.', '.', '\n'};
    std::string text;
    while (text.size() < length) {
        // One draw decides everything: three times in seven a special byte, otherwise a run of 0
        // to 39 equal letters.
        const uint32_t r = random();
        if (r % 7 < 3)
            text += special[(r >> 8) % sizeof special];
        else
            text.append((r >> 8) % 40, char('a' + r % 26));
    }
    // The last run can overshoot the wanted length.
    return text.substr(0, length);
}

TEST(DataEndFinderTest, FindsTheEndAndTheLinesWhereTheStreamDoes)
{
    std::vector<std::string> texts = {
        ".\r\n",
        "line\r\n.\r\n",
        "line\n.\n",
        "a\r\n..\r\n..b\r\n.\r\nafter the end\r\n",
        "\r\n\r\n.\r\r\n",
        "x\n\r.\r\n",
        "x\n.y\n.\rz\n.\n",
        "no end here\r\n.. stuffed\r\n",
        "a\rb\r\n.",
        std::string(100, 'q') + "\r\n" + std::string(33, 'w') + "\n.\r\n",
    };
    for (uint32_t seed = 1; seed <= 40; ++seed)
        texts.push_back(RandomText(seed, 150));
    for (const std::string& text : texts) {
        const StreamEnd expected = EndByStream(text);
        // Includes both ends, where one block is empty, and so also tries the splits between dot,
        // CR and LF.
        for (size_t split = 0; split <= text.size(); ++split) {
            const StreamEnd found = EndByFinder(text, split);
            SCOPED_TRACE(::testing::PrintToString(text) + " split at " + std::to_string(split));
            EXPECT_EQ(found.ended, expected.ended);
            EXPECT_EQ(found.taken, expected.taken);
            EXPECT_EQ(found.lines, expected.lines);
            EXPECT_EQ(found.lastLineEnd, expected.lastLineEnd);
            // Stops at the first mismatch; the remaining splits would mostly repeat it.
            if (HasFailure())
                return;
        }
    }
}

// Line by line, an empty line is told apart (the end of a header) from the dot line
// that ends the data.
TEST(DataEndFinderTest, TellsEmptyLinesFromTheEndLine)
{
    const std::string text = "Subject: x\r\n\r\n..\r\nbody\r\n.\r\n";
    DataEndFinder finder;
    std::vector<std::string> seen;
    for (size_t at = 0; at < text.size();) {
        bool lineEnded = false, blank = false, ended = false;
        // Returns the bytes of the line with its line end, which the loop needs to move on. The
        // flags are declared inside the loop, so each call starts with them false.
        const size_t n = finder.NextLine(text.data() + at, text.size() - at, lineEnded, blank, ended);
        seen.push_back(text.substr(at, n) + (blank ? "(blank)" : "") + (ended ? "(end)" : ""));
        at += n;
        if (ended)
            break;
    }
    // The text is cut from the input itself, so "..\r\n" keeps both dots; it is neither blank nor
    // the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"Subject: x\r\n", "\r\n(blank)", "..\r\n", "body\r\n",
                                              ".\r\n(end)"}));
}

} // namespace
