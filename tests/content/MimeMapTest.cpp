/*
 * Checks the conversions between local and message charsets, mostly against iconv as an
 * independent reference and otherwise against fixed byte strings. The fixture looks up a charset
 * pair, lets MimeMap::Create choose the map and runs whole strings through it; Iso2022Test adds a
 * supply of Japanese characters and covers the escape-sequence charsets. A map can carry state
 * from one call to the next and can leave the end of its input unconsumed, so several tests use a
 * new map where earlier input would disturb the result. The last test covers the choice of map,
 * the 7-bit answers and the length limits.
 */
#include "content/Big5CnsMap.h"
#include "content/MimeMap.h"
#include "tests/content/CharsetEnv.h"

#include <memory>
#include <random>

namespace {

class MimeMapTest : public CharsetEnv {
protected:
    // Decodes the whole text in one call; the unconsumed tail is reported.
    static std::string Decode(MimeMap& map, const std::string& in, size_t* consumed = nullptr)
    {
        // Decode is not told how large the buffer is, so MaxDecodedBytes has to be a true upper
        // bound for the input length.
        std::string out(map.MaxDecodedBytes(in.size()) + 1, '\0');
        size_t used = 0;
        size_t n = map.Decode((const unsigned char*)in.data(), in.size(), (unsigned char*)out.data(), used);
        // The buffer is cut to the bytes really written, so comparisons don't see the unused rest.
        out.resize(n);
        if (consumed)
            *consumed = used;
        return out;
    }
    static std::string Encode(MimeMap& map, const std::string& in)
    {
        SimpleMimeWriter w;
        map.Encode((const unsigned char*)in.data(), in.size(), w);
        return w.Text();
    }
    std::unique_ptr<MimeMap> Map(const char* local, const char* message)
    {
        Charset* l = GetCharsetMgr().FindByName(local, true);
        // An unknown name gives a charset that answers IsNone, not a null pointer. The message
        // charset is looked up with false first and with true only if that finds none, while the
        // local one is looked up with true alone.
        Charset* m = GetCharsetMgr().FindByName(message, false);
        if (m->IsNone())
            m = GetCharsetMgr().FindByName(message, true);
        // The caller owns the created map. Whether tables are used follows the local charset's own
        // setting.
        return std::unique_ptr<MimeMap>(MimeMap::Create(*l, *m, l->UseTable()));
    }
    static std::string Utf16(std::u16string_view units)
    {
        // The units are copied as they lie in memory, which matches the name UTF-16LE on a
        // little-endian machine.
        return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    }
};

// Every byte of every shipped table charset reads and writes as iconv says.
TEST_F(MimeMapTest, TableCharsetsAgreeWithIconv)
{
    struct Pair {
        const char* name;
        const char* iconv;
    };
    // The first name is looked up in the charset manager, the second is what iconv calls the same
    // charset.
    const Pair pairs[] = {{"cp1250", "CP1250"},         {"cp1251", "CP1251"},         {"cp1252", "CP1252"},
                          {"koi8", "KOI8-R"},           {"iso-8859-1", "ISO-8859-1"}, {"iso-8859-15", "ISO-8859-15"},
                          {"iso-8859-2", "ISO-8859-2"}, {"iso-8859-5", "ISO-8859-5"}, {"norwegian", "NS_4551-1"},
                          {"swedish", "SEN_850200_B"}};
    for (const Pair& p : pairs) {
        auto* c = dynamic_cast<TableCharset*>(GetCharsetMgr().FindByName(p.name, false));
        ASSERT_NE(c, nullptr) << p.name;
        ASSERT_TRUE(c->UseTable()) << p.name;
        for (int b = 0; b < 256; ++b) {
            std::string wide;
            // A byte counts as defined only if iconv turns it into exactly one 16-bit unit.
            bool defined = Iconv(p.iconv, "UTF-16LE", std::string(1, char(b)), wide) && wide.size() == 2;
            const CharEntry* e = c->Entry((unsigned char)b);
            if (!defined) {
                // For a byte that iconv does not know, the entry must not claim to belong to this
                // charset.
                EXPECT_FALSE(e->Has(c->GetNumber())) << p.name << " byte " << b;
                continue;
            }
            // The low byte comes first: AC 20 gives U+20AC. The casts to unsigned char keep a byte
            // such as AC from being sign-extended over the high half.
            char16_t u = char16_t((unsigned char)wide[0] | (unsigned char)wide[1] << 8);
            EXPECT_EQ(e->code, u) << p.name << " byte " << b;
            unsigned char back[4];
            // The way back must give the very byte the character came from, not merely some byte
            // that reads the same.
            ASSERT_EQ(c->ToNarrow(&u, 1, true, back), 1u);
            EXPECT_EQ(back[0], b) << p.name << " U+" << std::hex << int(u);
        }
    }
}

// Byte-to-byte maps between two table charsets give iconv's byte or '?', on random
// text of every byte value.
TEST_F(MimeMapTest, TableMapsAgreeWithIconv)
{
    struct Case {
        const char* local;
        const char* message;
        const char* iconvLocal;
        const char* iconvMessage;
    };
    const Case cases[] = {{"cp1251", "koi8", "CP1251", "KOI8-R"},
                          {"cp1252", "iso-8859-15", "CP1252", "ISO-8859-15"},
                          {"cp1250", "iso-8859-2", "CP1250", "ISO-8859-2"}};
    // The fixed seed gives the same text on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        auto map = Map(c.local, c.message);
        // A map of another class could give the same bytes, so the class is checked before the
        // text.
        ASSERT_NE(dynamic_cast<TableMimeMap*>(map.get()), nullptr);
        std::string text(4096, '\0');
        for (char& ch : text)
            ch = char(random() & 0xFF);
        for (bool decode : {true, false}) {
            // Decoding goes from the message charset to the local one, and encoding the other way
            // round.
            const char* from = decode ? c.iconvMessage : c.iconvLocal;
            const char* to = decode ? c.iconvLocal : c.iconvMessage;
            std::string expected;
            for (char ch : text) {
                std::string one;
                // Each byte is converted on its own, so one that has no counterpart turns into a
                // single "?" and does not stop the rest of the text.
                expected += Iconv(from, to, std::string(1, ch), one) && one.size() == 1 ? one : "?";
            }
            std::string got = decode ? Decode(*map, text) : Encode(*map, text);
            EXPECT_EQ(got, expected) << c.local << " " << c.message << (decode ? " decode" : " encode");
        }
    }
}

TEST_F(MimeMapTest, Utf8AndUtf7AgreeWithIconv)
{
    // Random characters of the BMP (no surrogates), half of them Latin.
    std::mt19937 random(11);
    std::u16string units;
    for (int i = 0; i < 3000; ++i) {
        // The Latin half covers U+0020 to U+01FF, the other U+0080 to U+D77F, which stays below
        // the surrogates at U+D800.
        char16_t u = (random() & 1) ? char16_t(0x20 + random() % 0x1E0) : char16_t(0x80 + random() % 0xD700);
        units += u;
        // A line end after every 60 characters makes 50 of them, so the UTF-7 text has to go in
        // and out of its encoded runs around them.
        if (i % 60 == 59)
            units += u"\r\n";
    }
    std::string expected;  // the characters in CP1252, '?' where it has none
    for (char16_t u : units) {
        std::string one;
        expected += Iconv("UTF-16LE", "CP1252", Utf16(std::u16string(1, u)), one) ? one : "?";
    }
    std::string utf8, utf7;
    ASSERT_TRUE(Iconv("UTF-16LE", "UTF-8", Utf16(units), utf8));
    ASSERT_TRUE(Iconv("UTF-16LE", "UTF-7", Utf16(units), utf7));
    auto map8 = Map("cp1252", "UTF8");
    auto map7 = Map("cp1252", "UTF7");
    EXPECT_EQ(Decode(*map8, utf8), expected);
    EXPECT_EQ(Decode(*map7, utf7), expected);

    // Encoding every CP1252 character: iconv reads our output back unchanged.
    std::string local;
    // Byte 0 is left out, and the check with iconv leaves out the bytes that CP1252 does not
    // define.
    for (int b = 1; b < 256; ++b) {
        std::string one;
        if (Iconv("CP1252", "UTF-8", std::string(1, char(b)), one))
            local += char(b);
    }
    // Written twice, the text also passes from its highest byte back to its lowest, not just
    // upwards.
    local += local;
    for (auto* map : {map8.get(), map7.get()}) {
        std::string encoded = Encode(*map, local), back;
        ASSERT_TRUE(Iconv(map == map8.get() ? "UTF-8" : "UTF-7", "CP1252", encoded, back));
        EXPECT_EQ(back, local);
    }
}

TEST_F(MimeMapTest, Utf7Examples)
{
    auto map = Map("cp1252", "UTF7");
    auto* utf7 = static_cast<Utf7MimeMap*>(map.get());
    struct Case {
        const char* in;
        std::u16string units;
    };
    // A "-" that ends a run is swallowed, so of the two after "+Jjo" one remains as text. Any
    // other ending character, such as the "." after "+ImIDkQ", is kept, and "+-" stands for a
    // plain plus sign.
    const Case cases[] = {
        {"Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!"},
        {"A+ImIDkQ.", u"A\u2262\u0391."},
        {"+ZeVnLIqe-", u"\u65E5\u672C\u8A9E"},
        {"1 +- 1", u"1 + 1"},
    };
    for (const Case& c : cases) {
        // An open run is remembered between calls, so each example gets a new map.
        Utf7MimeMap fresh(*GetCharsetMgr().GetAscii(), true);
        char16_t out[64];
        size_t consumed = 0;
        size_t n = fresh.DecodeWide((const unsigned char*)c.in, strlen(c.in), out, consumed);
        EXPECT_EQ(std::u16string(out, n), c.units) << c.in;
        EXPECT_EQ(consumed, strlen(c.in)) << c.in;
    }
    SimpleMimeWriter w;
    const char16_t smile[] = u"\u263A+~a";
    // Each call closes the run it opened, so three calls give three separate pieces. The tilde is
    // written encoded: 00 7E split into groups of six bits, filled up with zeros, gives "AH4".
    utf7->EncodeWide(smile, 1, w);
    utf7->EncodeWide(smile + 1, 1, w);
    utf7->EncodeWide(smile + 2, 1, w);
    EXPECT_EQ(w.Text(), "+Jjo-+-+AH4-");

    // A run split between two pieces.
    Utf7MimeMap pieces(*GetCharsetMgr().GetAscii(), true);
    char16_t out[16];
    size_t consumed = 0;
    EXPECT_EQ(pieces.DecodeWide((const unsigned char*)"+AGE", 4, out, consumed), 0u);
    // Only the "+" is consumed and the map remembers that a run is open. "AGE" is left, so the
    // caller must offer it again at the head of the next piece.
    EXPECT_EQ(consumed, 1u);
    // Eight base64 characters carry 48 bits, which is exactly three units: 0061, 0062 and 0063.
    EXPECT_EQ(pieces.DecodeWide((const unsigned char*)"AGEAYgBj", 8, out, consumed), 3u);
    EXPECT_EQ(consumed, 8u);
    EXPECT_EQ(std::u16string(out, 3), u"abc");
    // The run carried over ends with the next piece's '-': no stray '+'.
    EXPECT_EQ(pieces.DecodeWide((const unsigned char*)"-x", 2, out, consumed), 1u);
    EXPECT_EQ(out[0], 'x');
}

TEST_F(MimeMapTest, MalformedUtf8)
{
    auto map = Map("cp1252", "UTF8");
    struct Case {
        std::string in;
        std::string out;
        size_t consumed;
    };
    // A sequence cut off by the end of the input is left unconsumed, because its remaining bytes
    // may still come. Cut off by another character it is malformed, and each of its bytes gives
    // one "?": F0 9F before "a" makes two. A well-formed character that CP1252 lacks gives a
    // single "?" for the whole sequence. The literal "\xE9" "ab" is written in two parts because a
    // hex escape would take in the letters as further digits.
    const Case cases[] = {
        {"caf\xE9\r\nnext", "caf?\r\nnext", 10},        // stray Latin-1 byte keeps the line end
        {"a\xC3\xA9", "a\xE9", 3},                      // well-formed
        {"a\xE2\x82", "a", 1},                          // truncated at the end: waits
        {"a\xC3", "a", 1},
        {"\xE2\x82\xAC", "\x80", 3},                    // U+20AC
        {"\xF0\x9F\x98\x80!", "?!", 5},                 // beyond the BMP: one '?'
        {"\x80\xBFx", "??x", 3},                        // bare continuation bytes
        {"\xE9" "ab", "?ab", 3},
        {"\xF0\x9F\x98", "", 0},
        {"\xF0\x9F" "a", "??a", 3},
        {"\xE4\xB8\x80", "?", 3},                       // a character CP1252 lacks
    };
    // One map serves all cases, since an unconsumed tail stays with the caller and does not reach
    // the next case.
    for (const Case& c : cases) {
        size_t consumed = 0;
        EXPECT_EQ(Decode(*map, c.in, &consumed), c.out) << c.in;
        EXPECT_EQ(consumed, c.consumed) << c.in;
    }
}

class Iso2022Test : public MimeMapTest {
protected:
    // All JIS X 0208 characters as Shift_JIS pairs.
    static std::vector<std::string> JisCharacters()
    {
        std::vector<std::string> chars;
        // Rows and columns both run from 21 to 7E, 94 by 94 positions. Each is wrapped in the
        // escapes that switch to JIS X 0208 and back to ASCII, and positions that iconv rejects
        // are left out.
        for (int r = 0x21; r <= 0x7E; ++r)
            for (int c = 0x21; c <= 0x7E; ++c) {
                std::string iso = std::string("\x1B$B") + char(r) + char(c) + "\x1B(B", sjis;
                if (Iconv("ISO-2022-JP", "SHIFT_JIS", iso, sjis) && sjis.size() == 2)
                    chars.push_back(sjis);
            }
        return chars;
    }
};

TEST_F(Iso2022Test, JapaneseAgreesWithIconv)
{
    std::vector<std::string> chars = JisCharacters();
    // Without this check an iconv that knows neither charset would leave the list empty, and the
    // comparison would have next to nothing to compare.
    ASSERT_GT(chars.size(), 6000u);
    std::mt19937 random(3);
    std::string sjis;
    for (size_t i = 0; i < chars.size(); ++i) {
        sjis += chars[i];
        // About one character in five is followed by a letter, which forces a switch to ASCII and
        // back in the middle of a line.
        if (random() % 5 == 0)
            sjis += char('a' + random() % 26);
        if (i % 40 == 39)
            sjis += "\r\n";
    }
    std::string expected;
    ASSERT_TRUE(Iconv("SHIFT_JIS", "ISO-2022-JP", sjis, expected));
    Iso2022jpMimeMap map(*GetCharsetMgr().GetAscii(), true);
    EXPECT_EQ(Encode(map, sjis), expected);
    // Reading back uses a second map, so nothing left over from encoding can affect it.
    Iso2022jpMimeMap reader(*GetCharsetMgr().GetAscii(), true);
    EXPECT_EQ(Decode(reader, expected), sjis);
}

// In JIS-Roman the backslash position holds the yen sign, which comes out as the full-width pair
// 81 8F, and the tilde position holds an overline, which comes out as "?". The backslash after the
// line end still reads as yen, since no escape has switched the set back.
TEST_F(Iso2022Test, JapaneseEdgeCases)
{
    Iso2022jpMimeMap map(*GetCharsetMgr().GetAscii(), true);
    EXPECT_EQ(Decode(map, "\x1B$B\x30\x21\x1B(B"), "\x88\x9F");
    // A line end returns to G0, which stays JIS-Roman.
    EXPECT_EQ(Decode(map, "\x1B(J\\~a\r\n\\"), "\x81\x8F?a\r\n\x81\x8F");
    // ESC ( B as the last three bytes is left for the next piece.
    size_t consumed = 0;
    Iso2022jpMimeMap tail(*GetCharsetMgr().GetAscii(), true);
    EXPECT_EQ(Decode(tail, "x\x1B(B", &consumed), "x");
    // Only the "x" is consumed; the three bytes of the escape go back to the caller.
    EXPECT_EQ(consumed, 1u);
    // Half-width GA with its voiced mark becomes the full-width pair 0x25 0x2C.
    EXPECT_EQ(Encode(map, "\xB6\xDE"), "\x1B$B\x25\x2C\x1B(B");
    // CA with the semi-voiced mark DF is joined in the same way into the pair 25 51.
    EXPECT_EQ(Encode(map, "\xCA\xDF"), "\x1B$B\x25\x51\x1B(B");  // half-width PA
    // Every byte of a crafted stream fits the map's worst case.
    std::string crafted;
    for (int i = 0; i < 1000; ++i)
        crafted += "\x1B(J\\";
    Iso2022jpMimeMap big(*GetCharsetMgr().GetAscii(), true);
    std::string out = Decode(big, crafted);
    // Each group of four input bytes ends in a JIS-Roman yen sign that takes two bytes, so 1000
    // groups give 2000.
    EXPECT_EQ(out.size(), 2000u);
    EXPECT_LE(out.size(), big.MaxDecodedBytes(crafted.size()));
}

TEST_F(Iso2022Test, ChineseGbAgreesWithIconv)
{
    Iso2022gbMimeMap map(*GetCharsetMgr().GetAscii(), true);
    // The escape names the set, 0E shifts into it and 0F shifts back before the "x". The pair C4
    // E3 is sent without its high bits, as 44 63.
    EXPECT_EQ(Encode(map, "\xC4\xE3x"), "\x1B$)A\x0E\x44\x63\x0Fx");
    std::string gb;
    // The steps of 3 and 5 take a sample of the rows and columns; iconv then sorts out the
    // unassigned pairs.
    for (int r = 0xB0; r <= 0xF7; r += 3)
        for (int c = 0xA1; c <= 0xFE; c += 5) {
            std::string one = std::string(1, char(r)) + char(c), check;
            if (Iconv("GB2312", "UTF-8", one, check))
                gb += one;
        }
    std::string all = gb + "ab\r\n", expected;
    ASSERT_TRUE(Iconv("GB2312", "ISO-2022-CN", all, expected));
    // The map has already encoded a text above, yet it has to start this one with the escape
    // again, as iconv does.
    EXPECT_EQ(Encode(map, all), expected);
    EXPECT_EQ(Decode(map, expected), all);
}

TEST_F(Iso2022Test, Big5CnsAgreesWithEucTw)
{
    // The table's own choices where glibc differs: the symbols of row A1 (placed or
    // ordered otherwise), the control pictures A3C0-A3E0 and the radicals C6A1-C6BE
    // (glibc's EUC-TW has none), the two one-way lines C94A and DDFC, and five
    // characters Big5 holds twice, which glibc maps onto their other copy.
    auto tableOwn = [](int code) {
        return (code >> 8) == 0xA1 || (code >= 0xA3C0 && code <= 0xA3E0) || (code >= 0xC6A1 && code <= 0xC6BE) ||
               code == 0xC94A || code == 0xDDFC || code == 0xA2CC || code == 0xA2CE || code == 0xC255 ||
               code == 0xD6CC || code == 0xDADF;
    };
    const Big5CnsMap& map = Big5CnsMap::Get();
    int checked = 0;
    for (int lead = 0xA1; lead <= 0xF9; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // Trail bytes lie in 40 to 7E and A1 to FE; the gap between them is skipped.
            if ((trail > 0x7E && trail < 0xA1) || tableOwn(lead << 8 | trail))
                continue;
            int plane = 0;
            // Row and column go in as the Big5 bytes and come back as the CNS position, so the
            // later checks must use lead and trail for the original pair.
            unsigned char row = (unsigned char)lead, column = (unsigned char)trail;
            if (!map.Big5ToCns(plane, row, column))
                continue;
            std::string tw, big5 = std::string(1, char(lead)) + char(trail);
            ASSERT_TRUE(Iconv("BIG5", "EUC-TW", big5, tw)) << std::hex << lead << " " << trail;
            // EUC-TW writes plane 1 as two bytes with the high bit set. For plane 2 it puts 8E A2
            // in front, so a result in another plane would fail the comparison.
            std::string expected = plane == 1 ? std::string{char(row | 0x80), char(column | 0x80)}
                                              : std::string{char(0x8E), char(0xA2), char(row | 0x80), char(column | 0x80)};
            ASSERT_EQ(tw, expected) << std::hex << lead << " " << trail;
            // Both ways.
            unsigned char l = 0, t = 0;
            ASSERT_TRUE(map.CnsToBig5(plane, row, column, l, t));
            ASSERT_EQ(l << 8 | t, lead << 8 | trail);
            ++checked;
        }
    // 89 leads with 157 trails each make 13973 pairs. The limit ensures that nearly all of them
    // were compared and not passed over as unmapped.
    EXPECT_GT(checked, 13000);

    Iso2022big5MimeMap cn(*GetCharsetMgr().GetAscii(), true);
    std::string big5 = "\xA4\x40\xC9\x40x\r\n", back;  // planes 1 and 2
    std::string encoded = Encode(cn, big5);
    // Plane 1 is designated once and shifted in with 0E. Plane 2 has its own designation, and ESC
    // N in front of a character takes just that one from it, so 0F is needed only before the "x".
    EXPECT_EQ(encoded, "\x1B$)G\x0E\x44\x21\x1B$*H\x1BN\x21\x21\x0Fx\r\n");
    ASSERT_TRUE(Iconv("ISO-2022-CN", "BIG5", encoded, back)) << encoded;
    EXPECT_EQ(back, big5);
    EXPECT_EQ(Decode(cn, encoded), big5);
    // A lead without its trail goes out alone; the line end after it is kept.
    EXPECT_EQ(Encode(cn, "\xA4\r\n"), "\xA4\r\n");
}

TEST_F(MimeMapTest, MapChoiceAndSevenBit)
{
    CharsetMgrX& r = GetCharsetMgr();
    Charset* cp1252 = r.FindByName("cp1252", true);
    struct Case {
        const char* message;
        bool useTable;
        const char* type;
    };
    // The first cast that fits gives the name, so a derived class has to be tried before its base.
    auto typeOf = [](MimeMap* m) -> std::string {
        if (dynamic_cast<NullMimeMap*>(m))
            return "null";
        if (dynamic_cast<TableMimeMap*>(m))
            return "table";
        if (dynamic_cast<TableUnicodeMimeMap*>(m))
            return "tableunicode";
        if (dynamic_cast<Utf7MimeMap*>(m))
            return "utf7";
        if (dynamic_cast<Utf8MimeMap*>(m))
            return "utf8";
        if (dynamic_cast<Iso2022jpMimeMap*>(m))
            return "jp";
        if (dynamic_cast<Iso2022MimeMap*>(m))
            return "iso";
        return "?";
    };
    // The same message charset gives a table map or one that goes through Unicode, depending on
    // useTable, while ASCII gets a table map even without it.
    const Case cases[] = {{"cp1252", true, "null"},         {"iso-8859-1", true, "table"},
                          {"iso-8859-1", false, "tableunicode"}, {"ascii", false, "table"},
                          {"UTF7", true, "utf7"},           {"UTF8", true, "utf8"},
                          {"iso-2022-jp", true, "iso"}};
    for (const Case& c : cases) {
        Charset* message = r.FindByName(c.message, false);
        // A name that is not found is replaced by cp1252 itself, so local and message charset are
        // then the same object.
        std::unique_ptr<MimeMap> m(MimeMap::Create(*cp1252, message->IsNone() ? *cp1252 : *message, c.useTable));
        EXPECT_EQ(typeOf(m.get()), c.type) << c.message;
    }
    // The local charset matters as well: with cp932 on the local side the Japanese map is chosen.
    std::unique_ptr<MimeMap> jp(MimeMap::Create(*r.FindByName("cp932", true), *r.GetCharset(3), true));
    EXPECT_EQ(typeOf(jp.get()), "jp");

    UsedBytes used = {};
    used['a'] = 1;
    NullMimeMap null;
    EXPECT_TRUE(null.Is7Bit(used));
    // The set of used bytes only grows, so all the questions below are asked for "a" together with
    // E9.
    used[0xE9] = 1;
    EXPECT_FALSE(null.Is7Bit(used));
    EXPECT_FALSE(Map("cp1252", "iso-8859-1")->Is7Bit(used));
    EXPECT_FALSE(Map("cp1252", "UTF8")->Is7Bit(used));
    // UTF-7 writes E9 in encoded form, so its output stays 7-bit where the other maps let a high
    // byte through.
    EXPECT_TRUE(Map("cp1252", "UTF7")->Is7Bit(used));
    // ASCII reads Windows-1252 but writes 7-bit only.
    auto ascii = Map("cp1252", "ascii");
    EXPECT_EQ(Encode(*ascii, "a\x80\xE9"), "a??");
    EXPECT_EQ(Decode(*ascii, "a\x80\xE9"), "a\x80\xE9");
    EXPECT_EQ(r.GetAscii()->MaxDecodedLength(998), 998u);
    // The expected lengths agree with 998 divided by 3, 5 and 8 and rounded up: 333, 200 and 125.
    EXPECT_EQ(r.GetUtf8()->MaxDecodedLength(998), 333u);
    EXPECT_EQ(r.GetUtf7()->MaxDecodedLength(998), 200u);
    EXPECT_EQ(r.GetCharset(3)->MaxDecodedLength(998), 125u);
}

} // namespace
