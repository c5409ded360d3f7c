#include "content/CharsetLocales.h"
#include "content/MimeMapRef.h"
#include "tests/content/CharsetEnv.h"

namespace {

class ContextTest : public CharsetEnv {
protected:
    // The Western locale: cp1252 shown, lists "latin1" (ascii, iso-8859-1,
    // iso-8859-15, UTF-8).
    void Western(MimeMapRef& context, Charset* preferred = nullptr, bool listFirst = false, const char* list = "latin1")
    {
        context.SetLocaleCharset(LocaleCharset(std::string("cp1252,ascii,") + list), false, preferred, listFirst);
    }
    std::string Header(const std::string& text, bool phrase, const char* list = "latin1")
    {
        MimeMapRef context;
        Western(context, nullptr, false, list);
        return context.EncodeHeader(text, phrase);
    }
};

TEST_F(ContextTest, EncodeHeaderWords)
{
    EXPECT_EQ(Header("Caf\xE9", false), "=?iso-8859-1?Q?Caf=E9?=");
    EXPECT_EQ(Header("a.b, \xE9", true), "=?iso-8859-1?Q?a=2Eb=2C_=E9?=");
    EXPECT_EQ(Header("a.b, \xE9", false), "=?iso-8859-1?Q?a.b,_=E9?=");
    EXPECT_EQ(Header("x_y=?\xE9", false), "=?iso-8859-1?Q?x=5Fy=3D=3F=E9?=");
    EXPECT_EQ(Header("plain ascii, only", true), "plain ascii, only");
    // 40 bytes that all need encoding: words of 19, 19 and 2 bytes.
    std::string forty(40, '\xE9');
    std::string word19 = "=?iso-8859-1?Q?";
    for (int i = 0; i < 19; ++i)
        word19 += "=E9";
    word19 += "?=";
    EXPECT_EQ(Header(forty, false), word19 + "\r\n " + word19 + "\r\n =?iso-8859-1?Q?=E9=E9?=");
    EXPECT_EQ(word19.size(), 74u);
    // The euro sign is in ISO-8859-15, not in ISO-8859-1.
    EXPECT_EQ(Header("\x80", false), "=?iso-8859-15?Q?=A4?=");
    // UTF-8 sequences are never split between words.
    MimeMapRef utf8;
    utf8.SetLocaleCharset(LocaleCharset("cp1252,ascii,utf8list"), false, GetCharsetMgr().GetUtf8(), false);
    std::string encoded = utf8.EncodeHeader(std::string(30, '\xE9'), false);
    EXPECT_EQ(encoded.substr(0, 10), "=?utf-8?Q?");
    for (size_t start = 0; start != std::string::npos;) {
        size_t end = encoded.find("?=", start + 10);
        std::string word = encoded.substr(start, end - start);
        EXPECT_EQ((word.size() - 10) % 6, 0u) << word;  // whole "=C3=A9" pairs
        EXPECT_LE(end + 2 - start, 75u);
        start = encoded.find("=?", end + 2);
    }
}

TEST_F(ContextTest, DecodeHeaderWords)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        // The examples of RFC 2047, section 8.
        {"(=?ISO-8859-1?Q?a?=)", "(a)"},
        {"(=?ISO-8859-1?Q?a?= b)", "(a b)"},
        {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
        {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
        {"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
        {"(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
        {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)"},
        {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
        {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", "Andr\xE9 Pirard <PIRARD@vm1.ulg.ac.be>"},
        {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
         "If you can read this you understand the example."},
        // What Python's email package writes.
        {"=?iso-8859-1?q?Caf=E9_au_lait?=", "Caf\xE9 au lait"},
        {"=?utf-8?b?Q2Fmw6kg4oKs?=", "Caf\xE9 \x80"},
        {"=?utf-8?b?bmHDr3Zl?= text", "na\xEFve text"},
        // Not words: copied unchanged.
        {"=?iso-8859-1?Q?no end", "=?iso-8859-1?Q?no end"},
        {"=?iso-8859-1?X?abc?=", "=?iso-8859-1?X?abc?="},
        {"a =?x?Q?b?= c", "a b c"},
        {"plain = text ?= ends in =?", "plain = text ?= ends in =?"},
        {"", ""},
        // A decoded line break never makes a second header line.
        {"=?us-ascii?Q?x=0D=0ABcc:_someone@example?=", "x  Bcc: someone@example"},
        {"=?us-ascii?B?eA0KQmNjOiB5AA==?=", "x  Bcc: y "},
        // Japanese into the Western page: the characters it lacks are '?'.
        {"=?iso-2022-jp?B?GyRCJEIbKEI=?=", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHeaderWords(c.in), c.out) << c.in;
}

// Whether a value needs the decoder: a high byte or a "=?" anywhere, also across the
// sixteen-character blocks the check reads, never a lone '=' or '?'.
TEST_F(ContextTest, PlainHeaderTextIsPlainASCIIWithoutAnEncodedWordStart)
{
    for (size_t length : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(33), size_t(70)}) {
        EXPECT_TRUE(IsPlainHeaderText(std::string(length, 'a'))) << length;
        for (size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text[at] = '\x80';
            EXPECT_FALSE(IsPlainHeaderText(text)) << length << " " << at;
            text[at] = '\xFF';
            EXPECT_FALSE(IsPlainHeaderText(text)) << length << " " << at;
            text[at] = '=';
            EXPECT_TRUE(IsPlainHeaderText(text)) << length << " " << at;
            if (at + 1 < length) {
                text[at + 1] = '?';
                EXPECT_FALSE(IsPlainHeaderText(text)) << length << " " << at;
                text[at] = '?';
                text[at + 1] = '=';
                EXPECT_TRUE(IsPlainHeaderText(text)) << length << " " << at;
            }
        }
    }
    EXPECT_TRUE(IsPlainHeaderText(""));
}

TEST_F(ContextTest, ChooseCharset)
{
    CharsetMgrX& r = GetCharsetMgr();
    Charset* latin1 = r.FindByName("iso-8859-1", false);
    Charset* latin9 = r.FindByName("iso-8859-15", false);
    MimeMapRef context;

    // ASCII text: the list starts with ASCII.
    Western(context);
    context.ResetUsed();
    context.MarkUsed("hello");
    EXPECT_TRUE(context.ChooseCharset());
    EXPECT_EQ(context.GetCharsetName(), "us-ascii");
    EXPECT_TRUE(context.Is7Bit());

    // A preferred charset (list not first) that lacks one character is still taken.
    Western(context, latin1, false);
    context.ResetUsed();
    context.MarkUsed("\xE9\x80");
    EXPECT_FALSE(context.ChooseCharset());
    EXPECT_EQ(context.Message(), latin1);
    EXPECT_EQ(context.GetUnmappableChars(), " \x80");

    // With the list first, ISO-8859-15 carries both.
    Western(context, latin1, true);
    context.ResetUsed();
    context.MarkUsed("\xE9\x80");
    EXPECT_TRUE(context.ChooseCharset());
    EXPECT_EQ(context.Message(), latin9);

    // No list charset carries everything: the first with the highest count.
    Western(context, nullptr, false, "latin1old");  // ascii, iso-8859-1
    context.ResetUsed();
    context.MarkUsed("a\xE9\x80");
    EXPECT_FALSE(context.ChooseCharset());
    EXPECT_EQ(context.Message(), latin1);
    EXPECT_EQ(context.GetUnmappableChars(), " \x80");
    EXPECT_FALSE(context.Is7Bit());
    EXPECT_EQ(context.Encode((const unsigned char*)"a\xE9\x80", 3), "a\xE9?");

    // An unknown declared charset leaves the local charset (no conversion).
    LocaleCharset western("cp1252,ascii,latin1");
    EXPECT_FALSE(context.SetCharsetByName(western, "x-unknown"));
    EXPECT_EQ(context.Message(), western.local);
    EXPECT_TRUE(context.SetCharsetByName(western, "ISO-8859-1"));
    EXPECT_FALSE(context.SetCharsetByName(western, "koi8-r"));  // known, but not shown by cp1252
    EXPECT_EQ(context.GetCharsetName(), "koi8-r");
    EXPECT_EQ(context.MaxDecodedLength(998), 998u);

    context.Reset();
    EXPECT_TRUE(context.IsNone());
    EXPECT_EQ(context.Encode((const unsigned char*)"\xE9x", 2), "\xE9x");

    // The entity converter of the HTML display.
    Western(context);
    auto converter = CreateEntityConverter(context);
    EXPECT_EQ(converter->Convert(0x20AC), 0x80);
    EXPECT_EQ(converter->Convert(0xE9), 0xE9);
    EXPECT_EQ(converter->Convert(0x263A), '?');
    EXPECT_EQ(converter->Convert(0x1F600), '?');
}

} // namespace
