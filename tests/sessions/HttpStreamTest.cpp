// The two HTTP response receivers over tables of responses, each fed whole and again
// in pieces of every size from 1 to 7 bytes: a receiver that keeps state across
// pieces wrongly shows it as a different outcome for some piece size.
#include "sessions/HttpStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace httpstreamtest {

// A snapshot of what an HttpStream reports once feeding ends. FeedHttp fills one from a real
// stream and Outcome builds the expected one, so a single comparison covers the body, both counts
// and the flags together.
struct HttpOutcome {
    std::string body;  // what reached the sink
    std::string contentType;
    // Bytes written to the sink, at most the limit. A body of 25 bytes under a limit of 10 gives
    // stored 10 and received 25.
    int64_t stored = 0;
    // Body bytes only: headers, chunk size lines and trailers don't count, so chunks of 4 and 5
    // give 9.
    int64_t received = 0;
    bool keepAlive = true;
    bool done = false;
    bool chunked = false;

    // Compares every member. A new field joins the comparison by itself, but both FeedHttp and
    // Outcome must then set it, or its default is what gets compared.
    bool operator==(const HttpOutcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of HttpOutcome. The body is cut to 40 bytes but its full size is printed.
std::ostream& operator<<(std::ostream& out, const HttpOutcome& o)
{
    return out << "body=\"" << o.body.substr(0, 40) << "\" (" << o.body.size() << ") type=" << o.contentType
               << " stored=" << o.stored << " received=" << o.received << " keepAlive=" << o.keepAlive
               << " done=" << o.done << " chunked=" << o.chunked;
}

// piece 0: the whole response in one call.
HttpOutcome FeedHttp(const std::string& response, int64_t limit, size_t piece)
{
    // Declared before the stream, which gets its address, so that it is destroyed after it.
    std::ostringstream sink;
    HttpStream stream(&sink, limit);
    HttpOutcome o;
    if (piece == 0)
        piece = response.size() ? response.size() : 1;
    for (size_t at = 0; at < response.size(); at += piece) {
        // The last piece may be shorter: 10 bytes in pieces of 4 go in as 4, 4 and 2.
        size_t n = std::min(piece, response.size() - at);
        bool more = stream.OnReceive(response.data() + at, n);
        // Checked after every piece, not just at the end: the return value asks for more exactly
        // as long as the response isn't done.
        EXPECT_EQ(more, !stream.IsDone());
        // The socket stops at a declined piece: what follows is never handed over.
        if (!more)
            break;
    }
    o.body = sink.str();
    o.contentType = stream.GetContentType();
    o.stored = stream.GetStoredCount();
    o.received = stream.GetReceivedCount();
    o.keepAlive = stream.IsKeepAlive();
    o.done = stream.IsDone();
    o.chunked = stream.IsChunked();
    EXPECT_GE(o.received, 0);
    EXPECT_GE(o.stored, 0);
    // The limit can only hold bytes back from the sink, so stored may fall behind received but
    // never pass it.
    EXPECT_LE(o.stored, o.received);
    return o;
}

struct HttpCase {
    const char* name;
    std::string response;
    int64_t limit;
    HttpOutcome expected;
};

// Builds an expected outcome. The stored count isn't a parameter: it follows from the body, which
// is given here as already cut at the limit.
HttpOutcome Outcome(std::string body, std::string type, int64_t received, bool keepAlive, bool done, bool chunked)
{
    HttpOutcome o;
    // Has to come before the move below, after which the size of body is unspecified.
    o.stored = int64_t(body.size());
    o.body = std::move(body);
    o.contentType = std::move(type);
    o.received = received;
    o.keepAlive = keepAlive;
    o.done = done;
    o.chunked = chunked;
    return o;
}

// The type expected when no Content-Type line was accepted, which includes one with no blank after
// its colon.
const char* const kOctets = "application/octet-stream";

std::vector<HttpCase> HttpCases()
{
    // Responses begin directly with header lines, without a status line. Where done is false, the
    // data ran out before the end of the body was known. In the chunked case with limit 8, the
    // first chunk stores 6 bytes and the second only 2 of its 6, while received reaches 12. In the
    // last case 2 + 0x7ffffffffffffffe is exactly 2^63, one more than int64_t can hold.
    return {
        {"length then more bytes than it", "Content-Length: 5\r\n\r\nabcdefghij", 100,
         Outcome("abcde", kOctets, 5, true, true, false)},
        {"chunks of 4, 5 and 0", "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", 100,
         Outcome("abcdefghi", kOctets, 9, true, true, true)},
        {"chunked without the final empty line", "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n", 100,
         Outcome("abcd", kOctets, 4, true, false, true)},
        {"chunk extensions and a trailer", "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-T: 1\r\n\r\n",
         100, Outcome("abc", kOctets, 3, true, true, true)},
        {"name and value in other cases", "transfer-encoding: CHUNKED\r\n\r\n2\r\nab\r\n0\r\n\r\n", 100,
         Outcome("ab", kOctets, 2, true, true, true)},
        // Only the whole value counts: another coding first is not understood, so
        // the body is taken as it stands until the close.
        {"another coding before chunked", "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\nab", 100,
         Outcome("2\r\nab", kOctets, 5, true, false, false)},
        {"content type without a blank", "Content-Type:image/gif\r\nContent-Length: 1\r\n\r\nx", 100,
         Outcome("x", kOctets, 1, true, true, false)},
        {"content type trimmed", "Content-Type:   image/png \t\r\nContent-Length: 2\r\n\r\nxy", 100,
         Outcome("xy", "image/png", 2, true, true, false)},
        {"connection close in any case, no length",
         "Connection: CLOSE\r\nContent-Type: image/gif\r\n\r\nGIF89a...", 100,
         Outcome("GIF89a...", "image/gif", 9, false, false, false)},
        {"a length of 0 is done at the empty line", "Content-Length: 0\r\nConnection: close\r\n\r\n", 100,
         Outcome("", kOctets, 0, false, true, false)},
        {"headers after a complete response are not read",
         "Content-Length: 0\r\n\r\nContent-Type: text/html\r\n\r\n", 100, Outcome("", kOctets, 0, true, true, false)},
        {"body cut at the limit, read to its end", "Content-Length: 25\r\n\r\n0123456789abcdefghijklmno", 10,
         Outcome("0123456789", kOctets, 25, true, true, false)},
        {"chunked body cut at the limit", "Transfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n6\r\n6789ab\r\n0\r\n\r\n", 8,
         Outcome("01234567", kOctets, 12, true, true, true)},
        {"lone line feeds", "Content-Length: 3\nContent-Type: image/jpeg\n\nabc", 100,
         Outcome("abc", "image/jpeg", 3, true, true, false)},
        {"a header line without a blank is ignored", "Content-Length:5\r\nX\r\n\r\nabc", 100,
         Outcome("abc", kOctets, 3, true, false, false)},
        // Counts beyond 2^31 stay positive; beyond 2^63 the body runs until the close.
        {"a 3 GB length", "Content-Length: 3000000000\r\n\r\nabcdef", 100, Outcome("abcdef", kOctets, 6, true, false, false)},
        {"a length beyond 64 bits", "Content-Length: 99999999999999999999999\r\n\r\nabc", 100,
         Outcome("abc", kOctets, 3, true, false, false)},
        {"a chunk size of sixteen f", "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabcdef", 100,
         Outcome("abcdef", kOctets, 6, true, false, true)},
        {"chunk sizes that sum beyond 2^63",
         "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n7ffffffffffffffe\r\nxyz", 100,
         Outcome("abxyz", kOctets, 5, true, false, true)},
    };
}

TEST(HttpStreamTest, EveryResponseGivesTheSameOutcomeWholeAndInPieces)
{
    for (const HttpCase& c : HttpCases()) {
        // Size 0 is the whole response, the reference for the others. Size 1 splits every CR from
        // its LF and every header name and chunk size in the middle.
        for (size_t piece = 0; piece <= 7; ++piece) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            EXPECT_EQ(FeedHttp(c.response, c.limit, piece), c.expected);
        }
    }
}

TEST(HttpStreamTest, HugeCountsNeverMakeANegativeTake)
{
    std::ostringstream sink;
    // The limit is 1 MiB, which is 16 of the 64 KiB blocks fed below; the other 24 are counted but
    // not stored.
    HttpStream stream(&sink, 1 << 20);
    std::string head = "Content-Length: 3000000000\r\n\r\n";
    ASSERT_TRUE(stream.OnReceive(head.data(), head.size()));
    // 3000000000 is above 2147483647, so a count narrowed to a signed 32-bit value would turn
    // negative here.
    EXPECT_EQ(stream.GetExpectedCount(), 3000000000LL);
    std::string block(1 << 16, 'x');
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(stream.OnReceive(block.data(), block.size()));
    // 40 blocks of 65536 are 2621440 bytes, still short of the announced length, which is why
    // every call above had to ask for more.
    EXPECT_EQ(stream.GetReceivedCount(), 40LL << 16);
    EXPECT_EQ(stream.GetStoredCount(), 1 << 20);
    EXPECT_EQ(sink.str().size(), size_t(1) << 20);

    // The received count starts again from 0, as the last check shows: one block gives 65536, not
    // 2621440 more.
    stream.Reset();
    head = "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n";
    ASSERT_TRUE(stream.OnReceive(head.data(), head.size()));
    // Sixteen f digits don't fit a signed 64-bit count, so the chunk is treated as having no known
    // end.
    EXPECT_EQ(stream.GetExpectedCount(), HttpStream::kUntilClose);
    ASSERT_TRUE(stream.OnReceive(block.data(), block.size()));
    EXPECT_EQ(stream.GetReceivedCount(), 1 << 16);
}

TEST(HttpStreamTest, ThreeMegabytesAreReadToTheEndAndCutAtTheImageLimit)
{
    constexpr int64_t kLimit = 2097152;
    // 3145728 bytes against a limit of 2097152: the last 1048576 are read and dropped.
    constexpr size_t kSize = 3 * 1024 * 1024;
    std::string body(kSize, '\0');
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats. The body thus
    // holds zeros, CRs and LFs, and a lost or shifted byte shows in the comparison.
    for (size_t i = 0; i < kSize; ++i)
        body[i] = char(i * 7);
    std::string response = "Content-Type: image/png\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n" + body;
    for (size_t piece : {size_t(0), size_t(1500), size_t(65536)}) {
        SCOPED_TRACE(piece);
        HttpOutcome o = FeedHttp(response, kLimit, piece);
        EXPECT_TRUE(o.done);
        EXPECT_EQ(o.stored, kLimit);
        EXPECT_EQ(o.received, int64_t(kSize));
        EXPECT_EQ(o.body, body.substr(0, kLimit));
    }
}

TEST(HttpStreamTest, ResetForgetsTheLastResponse)
{
    std::ostringstream sink;
    HttpStream stream(&sink, 100);
    // A response whose headers are cut off, then a new request's whole response.
    std::string first = "Connection: close\r\nContent-Type: text/html\r\nTransfer-Enc";
    ASSERT_TRUE(stream.OnReceive(first.data(), first.size()));
    // Must also drop the unfinished line. If "Transfer-Enc" stayed buffered, the next
    // "Content-Length: 2" would be glued to it and the length lost.
    stream.Reset();
    std::string second = "Content-Length: 2\r\n\r\nok";
    // False means done: the two body bytes complete the announced length.
    EXPECT_FALSE(stream.OnReceive(second.data(), second.size()));
    EXPECT_TRUE(stream.IsKeepAlive());
    EXPECT_FALSE(stream.IsChunked());
    EXPECT_EQ(stream.GetContentType(), "application/octet-stream");
    EXPECT_EQ(sink.str(), "ok");
}

// An empty location stands for none found; done means that the empty line ending the headers was
// seen.
struct RedirCase {
    const char* name;
    std::string response;
    std::string location;
    bool done;
};

TEST(HttpRedirStreamTest, TheLastLocationCutAtItsLineEnd)
{
    // With the whole response in one piece, the body holding a second Location arrives in the same
    // call as the headers, so the receiver itself has to stop at the empty line.
    const RedirCase cases[] = {
        {"two blanks before the URL", "Location:  http://b.test/i.gif\r\n\r\n", "http://b.test/i.gif", true},
        {"name in lower case", "location: /x.png\r\n\r\n", "/x.png", true},
        {"no blank after the name", "Location:http://b.test/\r\n\r\n", "", true},
        {"a later one wins", "Location: /a\r\nServer: x\r\nLOCATION: /b\r\n\r\n", "/b", true},
        {"a lone line feed", "Location: /lf\nContent-Length: 3\n\nabc", "/lf", true},
        {"trailing blanks are the URL's", "Location: /sp \r\n\r\n", "/sp ", true},
        {"nothing after the blanks", "Location:   \r\n\r\n", "", true},
        {"a longer name", "Locations: /no\r\nX-Location: /no\r\n\r\n", "", true},
        {"the body is never read", "Location: /a\r\n\r\nLocation: /b\r\n\r\n", "/a", true},
        {"no empty line yet", "Location: /a\r\n", "/a", false},
    };
    for (const RedirCase& c : cases) {
        for (size_t piece = 0; piece <= 7; ++piece) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            HttpRedirStream stream;
            size_t step = piece ? piece : c.response.size();
            bool more = true;
            // Stops at the first declined piece, as FeedHttp does.
            for (size_t at = 0; at < c.response.size() && more; at += step)
                more = stream.OnReceive(c.response.data() + at, std::min(step, c.response.size() - at));
            // Checked even when the headers are unfinished: a location counts as soon as its own
            // line has ended.
            EXPECT_EQ(stream.GetLocation(), c.location);
            EXPECT_EQ(stream.IsDone(), c.done);
            EXPECT_EQ(more, !c.done);
        }
    }
}

} // namespace httpstreamtest
