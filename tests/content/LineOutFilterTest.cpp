/*
 * Sends text through a LineOutFilter and compares the lines, raw bytes and positions that come
 * out. Recorder stands at the receiving end: it notes each hook call and can switch raw mode or
 * throw from inside a hook. Feed runs one Case through a new Recorder, in one write or in small
 * pieces, and splits the noted events at the sync, so the table test can demand the same Outcome
 * for each split. The other tests drive a Recorder directly to check the output position, a
 * throwing handler and Clear.
 */
#include "content/LineOutFilter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lineoutfiltertest {

// Records what the filter hands over: "L:" lines ended by a line feed, "P:" lines
// without one, and the raw bytes gathered in one string (their chunking depends on
// how the input was split, so only their sum is compared).
class Recorder : public LineOutFilter {
public:
    std::vector<std::string> events;
    std::string raw;
    // Raw mode starts after a line equal to this (the empty line after a header).
    std::string rawAfter;
    // Raw mode ends after this many raw bytes (-1: never).
    int64_t rawBudget = -1;
    // OnLine throws at the line equal to this.
    std::string throwAt;

protected:
    // The text arrives with its line end included and a NUL after it, so rawAfter and throwAt must
    // spell out the line feed. The throw comes before push_back, which keeps a failed line out of
    // events. SetRaw is called from within the hook, so the bytes behind this line in the same
    // write already go to OnRawData.
    void OnLine(char* text, int32_t length, bool endedInLf) override
    {
        std::string line(text, size_t(length));
        EXPECT_EQ(text[length], '\0');
        if (!throwAt.empty() && line == throwAt)
            throw std::runtime_error("handler failed");
        events.push_back((endedInLf ? "L:" : "P:") + line);
        if (!rawAfter.empty() && line == rawAfter)
            SetRaw(true);
    }
    // The return value tells the filter how many bytes were taken; the rest goes back to line
    // splitting once raw mode is off. With a budget of 10 and "raw1\nraw2\nafter\nlast" in one
    // piece, 10 bytes are taken, the budget falls to 0, and "after\n" arrives as a line.
    int32_t OnRawData(const char* bytes, int32_t length) override
    {
        int32_t take = length;
        if (rawBudget >= 0 && take > rawBudget)
            take = int32_t(rawBudget);
        raw.append(bytes, size_t(take));
        if (rawBudget >= 0) {
            rawBudget -= take;
            if (rawBudget == 0)
                SetRaw(false);
        }
        return take;
    }
};

struct Outcome {
    std::vector<std::string> beforeSync;
    std::vector<std::string> afterSync;
    std::string raw;
};

struct Case {
    const char* name;
    std::string input;
    std::string rawAfter;
    int64_t rawBudget;
    std::vector<std::string> beforeSync;  // events before sync
    std::vector<std::string> afterSync;   // events sync adds
    std::string raw;
};

// A piece of 0 stands for one write of the whole input; other values are the size of each write.
Outcome Feed(const Case& c, size_t piece)
{
    Recorder filter;
    filter.rawAfter = c.rawAfter;
    filter.rawBudget = c.rawBudget;
    if (piece == 0) {
        // Whole, through an ordinary stream, then the lines that are complete.
        std::ostream out(&filter);
        out.write(c.input.data(), std::streamsize(c.input.size()));
        // An empty write hands over the complete lines but leaves an unfinished one pending, which
        // the sync below then brings out.
        filter.WriteAndFlush("", 0);
    } else {
        for (size_t at = 0; at < c.input.size(); at += piece)
            filter.WriteAndFlush(c.input.data() + at, std::streamsize(std::min(piece, c.input.size() - at)));
    }
    Outcome outcome;
    outcome.beforeSync = filter.events;
    filter.pubsync();
    // Events are only appended, so those past the count saved before the sync are the ones it
    // added.
    outcome.afterSync.assign(filter.events.begin() + std::ptrdiff_t(outcome.beforeSync.size()), filter.events.end());
    outcome.raw = filter.raw;
    return outcome;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

} // namespace lineoutfiltertest

using namespace lineoutfiltertest;

TEST(LineOutFilterTest, LinesAndRawDataAreTheSameHoweverTheInputIsSplit)
{
    // 30000 + 1 + 2767 makes 32768 bytes, exactly a full line.
    const std::string blankAt30000 = Repeat('x', 30000) + " " + Repeat('y', 2767);
    // The long cases turn on the limit of 32768 bytes. Of 40000 bytes without a blank, 32768 go
    // out and 7232 stay pending. A cut at a blank leaves that blank at the head of the next line,
    // so the pending part of blankAt30000 is 2768 bytes. A blank in the first byte can't serve as
    // a cut, as nothing would stand before it.
    const Case cases[] = {
        {"a CR LF b: the b waits for sync", "a\r\nb", "", -1, {"L:a\r\n"}, {"P:b"}, ""},
        {"lone LF, empty lines, a CR inside a line", "\n\r\nx\ry\n", "", -1, {"L:\n", "L:\r\n", "L:x\ry\n"}, {}, ""},
        {"40000 bytes without a blank: one full line, the rest pending", Repeat('z', 40000), "", -1,
         {"P:" + Repeat('z', 32768)}, {"P:" + Repeat('z', 40000 - 32768)}, ""},
        {"a full line is cut before its last blank", blankAt30000, "", -1, {"P:" + Repeat('x', 30000)},
         {"P: " + Repeat('y', 2767)}, ""},
        {"a blank in the first byte alone does not cut", " " + Repeat('q', 32767) + "\n", "", -1,
         {"P: " + Repeat('q', 32767), "L:\n"}, {}, ""},
        {"a tab cuts as a blank does", Repeat('a', 100) + "\t" + Repeat('b', 32667) + "tail\n", "", -1,
         {"P:" + Repeat('a', 100), "L:\t" + Repeat('b', 32667) + "tail\n"}, {}, ""},
        {"raw mode after the header: no more lines, the rest of the write is raw", "H: 1\r\n\r\nbody\nmore\n\n",
         "\r\n", -1, {"L:H: 1\r\n", "L:\r\n"}, {}, "body\nmore\n\n"},
        {"raw mode that ends after its budget goes back to lines", "A\n\nraw1\nraw2\nafter\nlast", "\n", 10,
         {"L:A\n", "L:\n", "L:after\n"}, {"P:last"}, "raw1\nraw2\n"},
        {"nothing written", "", "", -1, {}, {}, ""},
    };
    for (const Case& c : cases) {
        // Pieces of one byte also put CR and LF into separate writes, and pieces up to 7 move the
        // cuts through the short inputs.
        for (size_t piece = 0; piece <= 7; ++piece) {
            const Outcome got = Feed(c, piece);
            EXPECT_EQ(got.beforeSync, c.beforeSync) << c.name << ", pieces of " << piece;
            EXPECT_EQ(got.afterSync, c.afterSync) << c.name << ", pieces of " << piece;
            EXPECT_EQ(got.raw, c.raw) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(LineOutFilterTest, TheOutputPositionCountsHandedAndPendingBytes)
{
    Recorder filter;
    std::ostream out(&filter);
    out.write("0123456789", 10);
    EXPECT_EQ(out.tellp(), std::streampos(10));
    EXPECT_TRUE(filter.events.empty());
    out.write("\nab", 3);
    filter.WriteAndFlush("", 0);
    EXPECT_EQ(filter.events.size(), 1u);
    // The ten digits and the line feed are handed over, which makes 11; tellp adds the two pending
    // bytes "ab" and gives 13.
    EXPECT_EQ(filter.Emitted(), 11);
    EXPECT_EQ(out.tellp(), std::streampos(13));
    // Only "where am I" is answered.
    EXPECT_EQ(filter.pubseekoff(1, std::ios_base::cur, std::ios_base::out), std::streampos(-1));
    EXPECT_EQ(filter.pubseekoff(0, std::ios_base::beg, std::ios_base::out), std::streampos(-1));
    EXPECT_EQ(filter.pubseekpos(0, std::ios_base::out), std::streampos(-1));
}

TEST(LineOutFilterTest, AHandlerThatThrowsClosesTheFilter)
{
    Recorder filter;
    filter.throwAt = "two\n";
    // All three lines come in one write, and the throw at the second also keeps "three" from being
    // handed over.
    EXPECT_THROW(filter.WriteAndFlush("one\ntwo\nthree\n", 14), std::runtime_error);
    EXPECT_EQ(filter.events, std::vector<std::string>{"L:one\n"});
    EXPECT_TRUE(filter.IsClosed());
    // Nothing more is taken: the stream fails, no line is handed over twice.
    std::ostream out(&filter);
    out << "four\n" << std::flush;
    EXPECT_TRUE(out.bad());
    // On a closed filter a direct write neither throws nor hands over a line, and Clear does not
    // open it again.
    filter.WriteAndFlush("five\n", 5);
    filter.Clear();
    EXPECT_EQ(filter.events, std::vector<std::string>{"L:one\n"});
    EXPECT_EQ(out.tellp(), std::streampos(-1));
}

TEST(LineOutFilterTest, ClearDropsPendingBytesAndLeavesRawMode)
{
    Recorder filter;
    filter.rawAfter = "\n";
    filter.WriteAndFlush("a\n\nraw", 6);
    EXPECT_EQ(filter.raw, "raw");
    filter.WriteAndFlush("partial", 7);
    filter.raw.clear();
    filter.rawAfter.clear();
    filter.Clear();
    // Were raw mode still on, these bytes would land in raw, which has to be empty at the end. The
    // Clear after them must drop them, or the last event would read "pendingline".
    filter.WriteAndFlush("pending", 7);
    filter.Clear();
    filter.WriteAndFlush("line\n", 5);
    EXPECT_EQ(filter.raw, "");
    EXPECT_EQ(filter.events.back(), "L:line\n");
}
