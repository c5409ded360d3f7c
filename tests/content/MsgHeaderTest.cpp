/*
 * Checks the text form of message headers and their location lists, mostly against literal lines,
 * so that a change in the stored format fails on an exact byte. Columns are compressed against the
 * same column of an earlier record, and group names against an earlier location list, so reading
 * needs the same predecessor that writing had. The first test walks the whole path, from a short
 * line to two full lines that build on it and back again. The later ones take single steps: column
 * codes, line splitting, location parsing and the optional lead block.
 */
#include "content/MsgHeader.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace msgheadertest {

// CompressColumn ends the column with a tab, and that tab is part of the returned string. Expand
// takes the column without it, so callers must drop the last byte between the two.
std::string Compress(const char* previous, const char* current)
{
    std::ostringstream out;
    MsgHeader::CompressColumn(previous, current, out);
    return out.str();
}

std::string Expand(const char* previous, const char* text)
{
    std::ostringstream out;
    MsgHeader::ExpandColumn(previous, text, out);
    return out.str();
}

std::string WriteLocations(XrefList& list, const XrefList* previous = nullptr)
{
    std::ostringstream out;
    list.Write(previous, out);
    return out.str();
}

// The joined message of two parts of alt.test, both on server 3.
TEST(MsgHeaderTest, JoinedMessageLinesByteForByte)
{
    const std::string shortLine = "Lake trip 2004 (1/2)\tposter\t<k7q2.1>\t\t2\t$alt.test #3 1200\r\n";
    const std::string full0 = "0\t0\t|\t|\t|\t\t1\t4096\t$@0 #3 1200\r\n";
    // The part's subject shares its first 16 bytes, "Lake trip 2004 (", with the short line, so
    // ||16| copies them and 2/2) follows; ||6| does the same for "<k7q2." in the message id. The
    // $@0 stands for alt.test, entry 0 of the first list.
    const std::string full1 = "1\t0\t||16|2/2)\t|\t||6|2>\t\t1\t5120\t$@0 #3 1201\r\n";

    std::ostringstream out;
    XrefList first(3, "alt.test", 1200);
    EXPECT_EQ(int64_t(shortLine.size()),
              MsgHeader::WriteShort("Lake trip 2004 (1/2)", "poster", "<k7q2.1>", "", 2, first, out));
    // The full lines are compressed against a record, not against the strings, so the short line
    // is parsed before anything else goes into out.
    std::istringstream shortIn(out.str());
    MsgHeader shortRec(shortIn, 0);
    EXPECT_EQ(int64_t(full0.size()), MsgHeader::WriteFullAfter(shortRec, &first, 0, "Lake trip 2004 (1/2)", "poster",
                                                                "<k7q2.1>", "", 4096, first, out));
    XrefList second(3, "alt.test", 1201);
    MsgHeader::WriteFullAfter(shortRec, &first, 1, "Lake trip 2004 (2/2)", "poster", "<k7q2.2>", "", 5120, second,
                              out);
    EXPECT_EQ(shortLine + full0 + full1, out.str());

    // Read back.
    std::istringstream in(out.str());
    MsgHeader head(in, 0);
    EXPECT_STREQ("Lake trip 2004 (1/2)", head.GetSubject());
    EXPECT_EQ(2u, head.GetSections());
    EXPECT_TRUE(head.HasSections());
    EXPECT_TRUE(head.HasStrings());
    NamePool pool;
    std::string servers = head.GetServers();
    XrefList locations(servers.data(), "", 0, &pool);
    ASSERT_EQ(1u, locations.GetCount());

    MsgHeader section;
    // Each Read takes one full line and restores its bars from head and its $@0 from locations, so
    // both must come from the short line.
    ASSERT_TRUE(section.Read(head, locations, in, 0));
    EXPECT_EQ(0u, section.GetSectionNumber());
    EXPECT_EQ(4096u, section.GetSectionSize());
    EXPECT_STREQ("Lake trip 2004 (1/2)", section.GetSubject());
    ASSERT_TRUE(section.Read(head, locations, in, 0));
    EXPECT_EQ(1u, section.GetSectionNumber());
    EXPECT_EQ(5120u, section.GetSectionSize());
    EXPECT_STREQ("Lake trip 2004 (2/2)", section.GetSubject());
    EXPECT_STREQ("poster", section.GetAuthor());
    EXPECT_STREQ("<k7q2.2>", section.GetMsgId());
    EXPECT_STREQ("$alt.test #3 1201", section.GetServers());
    std::string text = section.GetServers();
    XrefList parsed(text.data(), "", 0);
    ASSERT_EQ(1u, parsed.GetCount());
    EXPECT_EQ(3u, parsed.GetEntry(0).GetServer());
    EXPECT_STREQ("alt.test", parsed.GetEntry(0).GetGroup());
    EXPECT_EQ(1201u, parsed.GetEntry(0).GetArticle());
    EXPECT_FALSE(section.Read(head, locations, in, 0));
}

// A code is |offset|length| into the previous value: an empty offset means 0, an empty length
// means up to the end, and a lone bar is the whole value. With previous abcdefghij, |2|6| copies
// cdefgh. Literal bars and backslashes are escaped with a backslash, but copied runs count raw
// bytes, which is why x\y|z needs no escapes when ||| copies it.
TEST(MsgHeaderTest, ColumnCompressionRoundTrips)
{
    const struct {
        const char* previous;
        const char* current;
        const char* written;
    } cases[] = {
        {"poster", "poster (home)", "||| (home)\t"},
        {"abcdefghij", "cdefghij", "|2||\t"},
        {"abcdefghij", "cdefgh!", "|2|6|!\t"},
        {"", "a|b", "a\\|b\t"},
        {"ab", "ab", "|\t"},
        {"a", "a", "a\t"},  // a one-byte code is not shorter than one byte
        {"abc", "", "\t"},
        {"x\\y|z", "x\\y|z!", "|||!\t"},
        {"", "back\\slash", "back\\\\slash\t"},
        {"Lake trip 2004 (1/2)", "Lake trip 2004 (2/2)", "||16|2/2)\t"},
        // Equal runs: the lowest offset wins.
        {"abcdefgXabcdefg", "abcdefg!", "||7|!\t"},
        // A code is written only when it is shorter than the bytes it stands for.
        {"0123456789abcdefgh", "abcdef", "abcdef\t"},
        {"0123456789abcdefgh", "abcdefg", "|10|7|\t"},
        {"0123456789abcdefgh", "abcdefgh", "|10||\t"},
        {"0123456789abcdefgh", "xx0123", "xx0123\t"},
        {"0123456789abcdefgh", "xx01234", "xx||5|\t"},
    };
    // In the limit rows, |10|6| would take six bytes for the six of abcdef, so the literal stays,
    // while |10|7| saves one byte on abcdefg.
    for (const auto& c : cases) {
        std::string written = Compress(c.previous, c.current);
        EXPECT_EQ(c.written, written) << c.previous << " / " << c.current;
        written.pop_back();
        EXPECT_EQ(c.current, Expand(c.previous, written.c_str())) << c.previous << " / " << c.current;
    }
}

// Texts of a few letters repeat their runs everywhere: whatever runs the compression
// picks, expanding gives the text back, and no column grows past its escaped bytes.
TEST(MsgHeaderTest, SeededColumnsRoundTrip)
{
    std::mt19937 random(20261215);
    const std::string alphabet = "ab|\\c ";
    for (int round = 0; round < 3000; ++round) {
        std::string previous, current;
        for (size_t n = random() % 60; n > 0; --n)
            previous += alphabet[random() % alphabet.size()];
        const size_t length = random() % 80;
        while (current.size() < length) {
            if (!previous.empty() && random() % 2)
                current += previous.substr(random() % previous.size(), random() % 20);
            else
                current += alphabet[random() % alphabet.size()];
        }
        std::string written = Compress(previous.c_str(), current.c_str());
        ASSERT_EQ(written.back(), '\t');
        written.pop_back();
        // The upper limit is a column written without codes: its bytes plus one backslash for each
        // bar or backslash, so a|b counts 4. The tab is already gone from written.
        const size_t escaped = current.size() + size_t(std::count_if(current.begin(), current.end(), [](char c) {
                                                       return c == '|' || c == '\\';
                                                   }));
        EXPECT_LE(written.size(), escaped) << previous << " / " << current;
        EXPECT_EQ(current, Expand(previous.c_str(), written.c_str())) << previous << " / " << current;
    }
}

// The table includes codes that compression does not write, and each must still give a defined
// text from abcde. In |2|99| the copy stops at the end and gives cde, while |-1|2|x skips the copy
// but still appends x.
TEST(MsgHeaderTest, ExpansionOfOddCodes)
{
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"|9|0|", ""},         // offset outside the previous value
        {"|2|99|", "cde"},     // more than is left: the rest
        {"|-1|2|x", "x"},      // a negative offset copies nothing, reading goes on
        {"a|1|", "a"},         // no third bar: the column ends
        {"a\\", "a\\"},        // a trailing backslash stands for itself
        {"|", "abcde"},
        {"||2|.", "ab."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expanded, Expand("abcde", c.text)) << c.text;
}

TEST(MsgHeaderTest, LinesAndColumns)
{
    MsgHeader rec;
    // The CR alone makes this a record with empty columns, whereas a bare LF is refused with the
    // same false as an empty stream.
    std::istringstream crlf("\r\n");
    EXPECT_TRUE(rec.ReadShort(crlf, 0));
    EXPECT_STREQ("", rec.GetSubject());
    EXPECT_FALSE(rec.HasStrings());

    std::istringstream lf("\n");
    EXPECT_FALSE(rec.ReadShort(lf, 0));
    std::istringstream none("");
    EXPECT_FALSE(rec.ReadShort(none, 0));

    // Twelve columns keep eleven; a small hint grows the buffer.
    std::string twelve;
    // Each value equals its column index, so the last kept column is dumped as 10: 10, and a
    // search for 11 would find the dropped twelfth one.
    for (int i = 0; i < 12; ++i)
        twelve += std::to_string(i) + (i < 11 ? "\t" : "\n");
    std::istringstream many(twelve + "s\ta\t<m>\tr\n");
    MsgHeader full;
    XrefList empty;
    ASSERT_TRUE(full.Read(rec, empty, many, 4));
    std::ostringstream dump;
    full.Dump(dump);
    EXPECT_NE(std::string::npos, dump.str().find("10: 10\r\n"));
    EXPECT_EQ(std::string::npos, dump.str().find("11"));

    // Four columns: no sections column. A CR ends the text that is split.
    ASSERT_TRUE(rec.ReadShort(many, 0));
    EXPECT_TRUE(rec.HasStrings());
    EXPECT_FALSE(rec.HasSections());
    EXPECT_EQ(0u, rec.GetSections());
    std::istringstream cr("s\ra\tb\t<m>\t\t1\n");
    ASSERT_TRUE(rec.ReadShort(cr, 0));
    EXPECT_STREQ("s", rec.GetSubject());
    EXPECT_FALSE(rec.HasStrings());

    // Old records carry the old group as a seventh column.
    std::istringstream old("s\ta\t<m>\t\t0\t$ #2 77\tgroup.old\r\n");
    ASSERT_TRUE(rec.ReadShort(old, 0));
    EXPECT_STREQ("group.old", rec.GetOldGroup());
}

TEST(MsgHeaderTest, ServerValuesCannotBreakTheLine)
{
    std::ostringstream out;
    XrefList none;
    // Tab, CR and LF each turn into one space, so CR LF leaves two. Left alone, they would start a
    // new column or a new record.
    MsgHeader::WriteShort("a\tb\r\nc", "x", "<m>", "", 0, none, out);
    EXPECT_EQ("a b  c\tx\t<m>\t\t0\t\r\n", out.str());
    EXPECT_EQ("a b\tx\t<m>\tr\t3\r\n", MsgHeader::FormatLine("a\nb", "x", "<m>", "r", 3));
}

TEST(XrefListTest, WritingGroupsTheirEntries)
{
    XrefList list;
    EXPECT_TRUE(list.Add(3, "g1", 10));
    EXPECT_TRUE(list.Add(3, "g2", 20));
    EXPECT_TRUE(list.Add(4, "g1", 30));
    EXPECT_FALSE(list.Add(4, "g1", 30));
    // Each group is written once, at the place of its first entry, with its servers gathered
    // behind it: the third entry moves ahead of g2. The repeated Add was refused and leaves no
    // trace.
    EXPECT_EQ("$g1 #3 10 #4 30 $g2 #3 20", WriteLocations(list));
    XrefList previous(9, "g2", 1);
    EXPECT_EQ("$g1 #3 10 #4 30 $@0 #3 20", WriteLocations(list, &previous));

    // Article numbers are 64-bit; a sixth entry moves the list to the heap.
    XrefList big;
    // These article numbers lie above 4294967295, the 32-bit limit, so a truncated one would show
    // in the text.
    for (uint32_t s = 1; s <= 6; ++s)
        big.Add(s, "g", 5000000000ull + s);
    EXPECT_FALSE(big.IsInline());
    EXPECT_EQ(6u, big.GetCount());
    EXPECT_EQ("$g #1 5000000001 #2 5000000002 #3 5000000003 #4 5000000004 #5 5000000005 #6 5000000006",
              WriteLocations(big));
    XrefList copy;
    copy = big;
    EXPECT_EQ(6u, copy.GetCapacity());
    EXPECT_EQ(5000000006ull, copy.GetEntry(5).GetArticle());

    std::ostringstream expanded;
    XrefList::ExpandText(&previous, "$@0 #1 2 $@7 #1 3", expanded);
    EXPECT_EQ("$g2 #1 2 $unknown #1 3", expanded.str());
}

TEST(XrefListTest, ParsingLocationTexts)
{
    // This parameter supplies the server when the text is a bare 0. It is global, so it is saved
    // here, set to 0 to make that case yield nothing, and put back below.
    const int32_t oldServer = GetParamInt(PRM_Servers_OldNNTPServerUid);
    SetParamInt(PRM_Servers_OldNNTPServerUid, 0);
    struct Case {
        const char* text;
        uint32_t article;
        std::vector<std::string> entries;  // "server group article"
    };
    // A text starting with $ names groups, servers and articles itself; an empty group name falls
    // back to the argument g, and entries with server 0 or article 0 are dropped. A bare number
    // such as 7 is a server, combined with group g and the article argument 12.
    const Case cases[] = {
        {"$ #2 77", 0, {"2 g 77"}},
        {"$g #0 5 #1 0", 0, {}},
        {"$a.b #3 10 #4 11 $c #5 12", 0, {"3 a.b 10", "4 a.b 11", "5 c 12"}},
        {"7", 12, {"7 g 12"}},
        {"0", 12, {}},
        {"", 0xFFFFFFFF, {}},
        {"", 0, {}},
        {"$x 5 #2 9", 0, {"2 x 9"}},  // an article before any server is skipped
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        NamePool pool;
        XrefList list(text.data(), "g", c.article, &pool);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            const XrefEntry& e = list.GetEntry(i);
            got.push_back(std::to_string(e.GetServer()) + " " + e.GetGroup() + " " + std::to_string(e.GetArticle()));
        }
        EXPECT_EQ(c.entries, got) << c.text;
    }
    SetParamInt(PRM_Servers_OldNNTPServerUid, 42);
    std::string zero = "0";
    XrefList fallback(zero.data(), "g", 12);
    ASSERT_EQ(1u, fallback.GetCount());
    EXPECT_EQ(42u, fallback.GetEntry(0).GetServer());
    SetParamInt(PRM_Servers_OldNNTPServerUid, oldServer);

    // Interned names outlive the text.
    NamePool pool;
    // This list is read after text and parsed are gone, so its group name must live in the pool,
    // which is declared outside the block.
    XrefList interned;
    {
        std::string text = "$alt.test #3 1";
        XrefList parsed(text.data(), "", 0);
        interned = XrefList::CopyInterned(parsed, pool);
    }
    EXPECT_STREQ("alt.test", interned.GetEntry(0).GetGroup());
    EXPECT_EQ(5u, interned.GetCapacity());
}

TEST(MsgHeaderTest, LeadBlockAndLineHelpers)
{
    // Numbers are stored low byte first: 0x00 0x19 is 0x1900, or 6400. Bytes not set here stay
    // zero, so 0x10 at offset 18 reads as 16. In the flags byte, 5 has bits 0 and 2 set.
    std::string lead(32, '\0');
    lead[0] = char(0x00);
    lead[1] = char(0x19);  // 6400
    lead[6] = 8;            // capacity hint
    lead[16] = 5;           // flags 1, 0, 1
    lead[18] = 0x10;        // time 16
    lead[22] = 0x2A;        // former folder 42
    // Joining onto a std::string keeps the zero bytes of the block. The second line shows that
    // reading stops right after the header line.
    std::istringstream in(lead + "s\ta\t<m>\t\t0\t\r\nrest\n");
    MsgHeader header;
    MsgLead values;
    EXPECT_TRUE(ReadMsgHead(in, &header, &values));
    EXPECT_STREQ("<m>", header.GetMsgId());
    EXPECT_TRUE(values.flags[0]);
    EXPECT_FALSE(values.flags[1]);
    EXPECT_TRUE(values.flags[2]);
    EXPECT_EQ(16u, values.time);
    EXPECT_EQ(42u, values.formerFolder);
    std::ostringstream copied;
    CopyLine(in, copied);
    EXPECT_EQ("rest\n", copied.str());

    // Without a lead block the stream starts over and the values stay.
    std::istringstream plain("s\ta\t<p>\t\t0\t\r\nnext\n");
    MsgLead untouched;
    untouched.time = 7;
    EXPECT_FALSE(ReadMsgHead(plain, &header, &untouched));
    EXPECT_STREQ("<p>", header.GetMsgId());
    EXPECT_EQ(7u, untouched.time);
    std::istringstream two("one\ntwo\n");
    EXPECT_EQ(4, SkipLine(two));
}

} // namespace msgheadertest
