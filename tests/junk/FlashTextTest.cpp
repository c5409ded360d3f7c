/*
 * Tests the text extractor for Flash animations on small SWF fixtures, alone and behind the
 * message reader. A fixture's bytes go into an in-memory source, the extractor pulls them one at a
 * time, and the strings it hands back are compared with tables. Damaged copies are made by parsing
 * the tag headers here, independently of the extractor, and then cutting the data or patching a
 * length. An extractor is given its source first, drained until it answers false, and reset before
 * it meets another source. The verbose switch is process-wide, so the test that turns it on turns
 * it off again.
 */
#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"
#include "junk/reader/FlashText.h"
#include "junk/reader/MessageReader.h"
#include "tests/junk/ReaderSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

using StringList = std::vector<std::string>;

std::string Fixture(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/junk/data/swf/" + name);
}

// A Flash part's decoded bytes, as the message reader hands them out.
class ByteSource : public messageReader {
public:
    // Copied as unsigned char so that a byte such as 0xFF is handed out as 255 and cannot be taken
    // for the -1 that marks the end.
    explicit ByteSource(const std::string& data) : m_data(data.begin(), data.end()) {}
    int NextByte() override
    {
        if (m_position < m_data.size())
            return m_data[m_position++];
        // Reads past the end are counted rather than refused, so a test can tell an extractor that
        // stops at the first -1 from one that keeps asking.
        ++readsAfterEnd;
        return -1;
    }
    bool Consumed() const { return m_position == m_data.size(); }
    int readsAfterEnd = 0;

private:
    std::vector<unsigned char> m_data;
    size_t m_position = 0;
};

// Drains the source through an extractor the caller owns, which lets a test run two sources
// through the same one.
StringList Strings(flashTextExtractor& x, ByteSource& source)
{
    x.SetSource(&source);
    StringList out;
    std::string s;
    while (x.NextString(s))
        out.push_back(s);
    // The end must be stable: asking once more after the first false has to give false again.
    EXPECT_FALSE(x.NextString(s));
    // Ends this part's state before the caller's source goes away or another one is set.
    x.Reset();
    return out;
}

StringList Strings(const std::string& data, ByteSource** keep = nullptr)
{
    // The last source stays for the caller to look at.
    static std::unique_ptr<ByteSource> last;
    // This destroys the source of the previous call, so a pointer obtained through keep is good
    // only until the next call of this overload.
    last = std::make_unique<ByteSource>(data);
    if (keep)
        *keep = last.get();
    flashTextExtractor x;
    return Strings(x, *last);
}

// Where each tag header of an SWF lies: offset, header size, code and length.
struct TagAt {
    size_t at, headerSize;
    uint32_t code, length;
};

// Walks the tag headers of an uncompressed SWF without looking into the tag bodies. The end tag,
// code 0, is part of the result.
std::vector<TagAt> Tags(const std::string& swf)
{
    std::vector<TagAt> tags;
    // The frame rectangle follows the eight-byte file header; its top five bits give the width in
    // bits of each of its four fields.
    const unsigned nbits = static_cast<unsigned char>(swf.at(8)) >> 3;
    // The rectangle is rounded up to whole bytes, and four bytes of frame rate and frame count
    // follow it. With nbits 15 it takes (5 + 60 + 7) / 8 = 9 bytes, so the first tag is at 8 + 9 +
    // 4 = 21.
    size_t at = 8 + (5 + 4 * nbits + 7) / 8 + 4;
    while (at + 2 <= swf.size()) {
        // A tag header is a little-endian 16-bit word with the code in the upper ten bits and the
        // length in the lower six. Code 10 with length 5 is 10 * 64 + 5 = 0x285, stored as 85 02.
        uint32_t v = static_cast<unsigned char>(swf[at]) | static_cast<unsigned char>(swf[at + 1]) << 8;
        TagAt t{at, 2, v >> 6, v & 63};
        // A length of 63 is a marker, not a size: the real length follows in four little-endian
        // bytes, read here from the highest down. A header cut inside them makes at() throw.
        if (t.length == 63) {
            t.headerSize = 6;
            t.length = 0;
            for (int i = 3; i >= 0; --i)
                t.length = t.length << 8 | static_cast<unsigned char>(swf.at(at + 2 + i));
        }
        tags.push_back(t);
        if (t.code == 0)
            break;
        at += t.headerSize + t.length;
    }
    return tags;
}

// The SWF with one tag's declared length changed (the bytes stay).
std::string WithLength(std::string swf, const TagAt& t, uint32_t length)
{
    // A short header can hold at most 62, since 63 would turn it into the long form and make the
    // parser take four body bytes for a length.
    if (t.headerSize == 2) {
        uint32_t v = t.code << 6 | std::min<uint32_t>(length, 62);
        swf[t.at] = char(v & 0xFF);
        swf[t.at + 1] = char(v >> 8);
    } else {
        for (int i = 0; i < 4; ++i)
            swf[t.at + 2 + i] = char(length >> (8 * i));
    }
    return swf;
}

// The order matters: the external parser gets the files in this order and its expected output is
// compared as one text.
const char* const kFixtures[] = {"empty.swf",   "font_info_text.swf", "text2_colours.swf",     "edit_text.swf",
                                 "get_url.swf", "font2.swf",          "two_font_infos.swf", "unknown_font_info.swf",
                                 "compressed.swf"};

} // namespace

TEST(JunkFlashText, FixturesAreWellFormedForAnotherParser)
{
    // Checks the fixtures themselves with an independent parser, so that a failure in the later
    // tests points at the extractor and not at a malformed file.
    std::vector<std::string> argv{"/usr/bin/python3", testsupport::SourceDir() + "/tests/junk/data/swf/check_swf.py"};
    for (const char* name : kFixtures)
        argv.push_back(testsupport::SourceDir() + "/tests/junk/data/swf/" + name);
    std::string out;
    ASSERT_TRUE(readertest::RunCapture(argv, out)) << out << "(package python3-yaswfp)";
    EXPECT_EQ("empty.swf FWS \n"
              "font_info_text.swf FWS DefineFont DefineFontInfo DefineText\n"
              "text2_colours.swf FWS DefineFont DefineFontInfo DefineFont DefineFontInfo DefineText2 DefineText2\n"
              "edit_text.swf FWS DefineEditText DefineEditText\n"
              "get_url.swf FWS DoAction FrameLabel\n"
              "font2.swf FWS DefineFont2 DefineText DefineText DefineFont DefineText\n"
              "two_font_infos.swf FWS DefineFont DefineFontInfo DefineFontInfo DefineText\n"
              "unknown_font_info.swf FWS DefineFontInfo FrameLabel\n"
              "compressed.swf CWS FrameLabel\n",
              out);
}

TEST(JunkFlashText, TextsOfEachKindOfTag)
{
    struct Case {
        const char* file;
        // Wide text contains NUL bytes, so such an expectation is built with an explicit length;
        // from a plain literal it would end at the first NUL.
        StringList strings;
        std::string verbose;
    } cases[] = {
        {"empty.swf", {}, ""},
        // Wide codes without a charset flag: high and low byte of each glyph's code.
        {"font_info_text.swf", {"Arial", std::string("\0H\0iN-\0i", 8)}, ""},
        // Unicode and Shift-JIS fonts through their interpreters.
        {"text2_colours.swf", {"Mincho", "Gothic", "OK UCS-4E2D ", "SJIS-KB1A"}, ""},
        {"edit_text.swf", {"greeting", "Buy now", "empty"}, ""},
        {"get_url.swf", {"http://example.com/buy", "_blank", "offer"}, ""},
        // Glyphs of fonts without codes give nothing.
        {"font2.swf",
         {"Verdana", "", "", ""},
         "Flash DefineText glyph index 0 exceeds font size of 0.\n"
         "Flash DefineText item references undefined font ID 9\n"
         "Flash DefineText glyph index 1 exceeds font size of 0.\n"},
        {"two_font_infos.swf", {"First", "Second", "ab"}, ""},  // the first table stays
        {"unknown_font_info.swf", {"Ghost", "after"}, "DefineFontInfo for font ID 7 without previous DefineFont.\n"},
        {"compressed.swf",
         {},
         "Invalid signature in Flash animation file.\nInvalid header in Flash application file.\n"},
    };
    for (const Case& c : cases) {
        ByteSource* source = nullptr;
        // This walk keeps its source, and the check that it was fully consumed has to come before
        // the next walk replaces it.
        EXPECT_EQ(c.strings, Strings(Fixture(c.file), &source)) << c.file;
        EXPECT_TRUE(source->Consumed()) << c.file;
        // Verbose: the exact lines on standard error; quiet otherwise.
        SetJunkFilterVerbose(true);
        testing::internal::CaptureStderr();
        Strings(Fixture(c.file));
        std::string err = testing::internal::GetCapturedStderr();
        // Switched off before the third walk, which must give no output for the same faults.
        SetJunkFilterVerbose(false);
        EXPECT_EQ(c.verbose, err) << c.file;
        testing::internal::CaptureStderr();
        Strings(Fixture(c.file));
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.file;
    }
    // Data that does not start as a Flash file gives no strings at all, not even an empty one.
    EXPECT_EQ(StringList{}, Strings("GIF89a not flash at all"));
}

TEST(JunkFlashText, FontsDoNotOutliveTheirPart)
{
    // The text alone, without the font tags before it.
    const std::string full = Fixture("font_info_text.swf");
    // Everything before the first tag is copied as it is, so the file length in the header still
    // gives the size of the full file.
    std::string textOnly = full.substr(0, Tags(full)[0].at);
    // Leaves out codes 10 and 13, the font and its code table, and keeps the text that refers to
    // them.
    for (const TagAt& t : Tags(full))
        if (t.code != 10 && t.code != 13)
            textOnly += full.substr(t.at, t.headerSize + t.length);
    flashTextExtractor x;
    ByteSource first(full), second(textOnly);
    // The same extractor reads both sources. The first gives the font name and the text; in the
    // second the text has lost its font and must come out empty, which it would not if the fonts
    // of the first part were still known.
    EXPECT_EQ(2u, Strings(x, first).size());
    EXPECT_EQ(StringList{""}, Strings(x, second));

    flashTextExtractor lonely;
    std::string s;
    // Asking for a string without a source must throw; a normal return is the failure.
    try {
        lonely.NextString(s);
        ADD_FAILURE();
    } catch (const AnnoyFilterError& e) {
        EXPECT_STREQ("mf!=NULL", e.what());
    }
}

TEST(JunkFlashText, CutOrLyingDataEndsTheWalk)
{
    // Every fixture cut at every byte, and every tag with lengths too small: each walk
    // ends soon, asks for nothing after the end and consumes the whole part.
    // The time is the thread's processor time: a loaded machine that preempts the
    // test does not count.
    auto cpuNow = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    // One walk under three limits: little processor time, at most one read past the end even
    // though Strings asks once more after the end, and no bytes left over.
    auto check = [&](const std::string& data, const std::string& what) {
        auto start = cpuNow();
        ByteSource source(data);
        flashTextExtractor x;
        Strings(x, source);
        auto took = cpuNow() - start;
        EXPECT_LT(took, std::chrono::milliseconds(10)) << what;
        EXPECT_LE(source.readsAfterEnd, 1) << what;
        EXPECT_TRUE(source.Consumed()) << what;
    };
    size_t walks = 0;
    for (const char* name : kFixtures) {
        const std::string swf = Fixture(name);
        // Starts with the empty prefix and stops one byte short of the whole file, which the table
        // test covers.
        for (size_t n = 0; n < swf.size(); ++n, ++walks)
            check(swf.substr(0, n), std::string(name) + " cut at " + std::to_string(n));
        // Tag headers can be found and patched only in uncompressed data.
        if (swf.compare(0, 3, "FWS") != 0)
            continue;
        for (const TagAt& t : Tags(swf)) {
            // For a length of 7 this tries 0, 1, 3, 3 and 6. The conditional keeps an empty tag
            // from wrapping around to a huge unsigned value.
            for (uint32_t length : {0u, 1u, 3u, t.length / 2, t.length ? t.length - 1 : 0}) {
                // Only lengths that are too small are wanted here, so an empty tag gives no walk.
                if (length >= t.length)
                    continue;
                ++walks;
                check(WithLength(swf, t, length), std::string(name) + " tag at " + std::to_string(t.at) +
                                                      " length " + std::to_string(length));
            }
        }
    }
    // Guards against the loops silently doing nothing, for example with empty fixtures.
    EXPECT_GT(walks, 900u);
}

TEST(JunkFlashText, FlashPartsOfAMessage)
{
    // The fixture travels as the base64 body of a multipart message, so the transfer decoding and
    // the extractor are tested together.
    const std::string b64 = readertest::Base64(Fixture("get_url.swf"), true);
    for (const char* type : {"application/x-shockwave-flash", "image/vnd.rn-realflash"}) {
        const std::string message = std::string("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: ") +
                                    type + "\nContent-Transfer-Encoding: base64\n\n" + b64 +
                                    "\n--b\nContent-Type: text/plain\n\nafter\n--b--\n";
        StringList lines = readertest::Lines(message);
        // Finding "after" as well shows that the reader returns to the next part when the Flash
        // data ends.
        for (const char* s : {"http://example.com/buy", "_blank", "offer", "after"})
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), s)) << type << ": " << s;
        StringList tokens = readertest::Tokens(message);
        EXPECT_NE(tokens.end(), std::find(tokens.begin(), tokens.end(), "example")) << type;
        // With fewer than two tokens the unsigned index wraps around and at() throws, so the test
        // fails instead of reading out of bounds.
        EXPECT_EQ("after", tokens.at(tokens.size() - 2)) << type;  // then the closing line's "b"
    }
}
