// Copying a stream in chunks (with the cancel flag a yield may set) and recovering a
// failed stream at the next line.
#include "ui/Idle.h"
#include "ui/StreamCopy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace streamcopytest {

// Keeps the size of every write.
class ChunkLog : public std::streambuf {
public:
    std::vector<std::streamsize> chunks;
    std::string bytes;

protected:
    // Returning n reports the whole block as written, which keeps the output stream good so that
    // copying goes on.
    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        chunks.push_back(n);
        bytes.append(data, size_t(n));
        return n;
    }
};

// The yield hook captures nothing, so it shares the counter and the cancel flag with the test
// through these globals.
bool g_cancel = false;
int g_yields = 0;
int g_cancelAfter = 0;

TEST(StreamCopyTest, CopiesInChunksUntilTheCountTheEndOrTheCancelFlag)
{
    std::string input(10000, '\0');
    // The pattern repeats every 251 bytes, which does not divide 4096: the second chunk starts
    // with value 80, not 0. A repeated or swapped chunk therefore shows up in the comparison.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = char(i % 251);
    struct Case {
        const char* what;
        size_t available;
        int64_t count;
        bool yield;
        int cancelAfter;  // the yield that sets the flag; 0 never
        std::vector<std::streamsize> chunks;
        int yields;
    } cases[] = {
        {"the whole count", 10000, 10000, false, 0, {4096, 4096, 1808}, 0},
        {"with yields", 10000, 10000, true, 0, {4096, 4096, 1808}, 3},
        {"a count short of the input", 10000, 5000, true, 0, {4096, 904}, 2},
        {"the input ends first", 6000, 10000, false, 0, {4096, 1904}, 0},
        {"an empty input", 0, 10000, true, 0, {}, 0},
        {"cancelled by the first yield", 10000, 10000, true, 1, {4096}, 1},
        {"cancelled by the second yield", 10000, 10000, true, 2, {4096, 4096}, 2},
    };
    const YieldHook previous = SetYieldHook([] {
        ++g_yields;
        if (g_yields == g_cancelAfter)
            g_cancel = true;
    });
    // A chunk holds at most 4096 bytes, so 10000 splits into 4096, 4096 and 1808, and 5000 into
    // 4096 and 904. There is one yield after each written chunk, so a cancel during the first
    // yield still leaves 4096 bytes copied.
    for (const Case& c : cases) {
        g_cancel = false;
        g_yields = 0;
        g_cancelAfter = c.cancelAfter;
        std::istringstream in(input.substr(0, c.available));
        ChunkLog log;
        std::ostream out(&log);
        CopyStreamBytes(out, in, c.yield, &g_cancel, c.count);
        EXPECT_EQ(c.chunks, log.chunks) << c.what;
        EXPECT_EQ(c.yields, g_yields) << c.what;
        EXPECT_EQ(input.substr(0, log.bytes.size()), log.bytes) << c.what;
    }
    // Puts the earlier hook back so that later tests do not run this one.
    SetYieldHook(previous);
    // Without a flag nothing stops it but the count.
    std::istringstream in(input);
    ChunkLog log;
    std::ostream out(&log);
    CopyStreamBytes(out, in, false, nullptr, 8192);
    EXPECT_EQ((std::vector<std::streamsize>{4096, 4096}), log.chunks);
}

TEST(StreamCopyTest, RecoversAFailedStreamAtTheNextLine)
{
    std::istringstream good("12 rest\nnext\n");
    int number = 0;
    good >> number;
    // Returns 0 and leaves the position alone, so the next word read is still "rest".
    EXPECT_EQ(0, RecoverStreamLine(good));
    std::string word;
    good >> word;
    EXPECT_EQ("rest", word) << "a good stream is not read";

    std::istringstream bad("x7 rest\nnext\n");
    bad >> number;
    ASSERT_TRUE(bad.fail());
    // Reading a number stops at the x without consuming it, so the skipped part is "x7 rest" plus
    // its line end, 8 characters. The getline below works only because the error state has been
    // cleared too.
    EXPECT_EQ(8, RecoverStreamLine(bad));
    std::getline(bad, word);
    EXPECT_EQ("next", word);

    std::istringstream last("abc");
    last >> number;
    EXPECT_EQ(3, RecoverStreamLine(last)) << "no line end: up to the end";
}

} // namespace streamcopytest
