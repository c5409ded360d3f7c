#include "content/EncodingControls.h"
#include "content/EncodingMgr.h"
#include "content/HeaderParams.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "tests/content/CharsetEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace encodingmgrtest {

using namespace EncodingMgr;

TEST(EncodingNamesTest, TransferEncodingsReadAndWritten)
{
    struct Case {
        const char* name;
        CTE cte;
    } cases[] = {
        {"7bit", 0},   {"8BIT", 1},          {"Quoted-Printable", 2}, {"base64", 3},
        {"-", 4},      {"X-UUENCODE", 5},    {"yenc", 8},             {"YEnc", 8},
        {"binary", 1}, {"", 1},              {"uuencoded", 1},
        {"x-uue", 5},  {"UUE", 5},           {"uuencode", 5},         {"x-uuencoded", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cte, ParseCte(c.name)) << c.name;
    const char* written[] = {"7bit", "8bit", "quoted-printable", "base64", "uuencoded", "uuencoded", "", "", "yEnc"};
    for (CTE cte = 0; cte < 9; ++cte)
        EXPECT_EQ(written[cte], CteName(cte)) << cte;
    EXPECT_EQ("", CteName(9));
    EXPECT_EQ("", CteName(-1));
    EXPECT_EQ(0, ParseDisposition("ATTACHMENT"));
    EXPECT_EQ(1, ParseDisposition("inline"));
    EXPECT_EQ(1, ParseDisposition("form-data"));
    EXPECT_TRUE(IsInlineBinary(4) && IsInlineBinary(8));
    EXPECT_FALSE(IsInlineBinary(5) || IsInlineBinary(3));
}

TEST(EncodingNamesTest, SizeArithmetic)
{
    EXPECT_EQ(78000, EncodedSize(57000, 0));  // 76000 characters and 1000 line ends
    EXPECT_EQ(5700, DecodedSize(7800, 3));
    EXPECT_EQ(4500, DecodedSize(6300, 4));
    EXPECT_EQ(4500, DecodedSize(6300, 5));
    EXPECT_EQ(6300, DecodedSize(6300, 8));
    EXPECT_EQ(5700, DecodedSize(7800, 6));
    EXPECT_EQ(45 * 4 / 3 * 100 + 300, EncodedSize(4500, 1));
    EXPECT_EQ(12800 + 200, EncodedSize(12800, 2));
    // Sizes past 4 GB do not wrap.
    EXPECT_EQ(int64_t(6) * 1000000000 * 57 / 78, DecodedSize(int64_t(6) * 1000000000, 3));
    EXPECT_EQ(4, CteForFormat(1));
    EXPECT_EQ(8, CteForFormat(2));
    EXPECT_EQ(3, CteForFormat(0));
    EXPECT_EQ(2, CteForFormatOr(0, 2));
    EXPECT_EQ(8, CteForFormatOr(2, 2));
    EXPECT_TRUE(IsNonMimeFormat(1) && IsNonMimeFormat(2) && !IsNonMimeFormat(0));
    EXPECT_EQ(130, EncodedLineLength(2));
    EXPECT_EQ(128, BytesPerLine(2));
}

TEST(EncodingNamesTest, LineCountTexts)
{
    testsupport::ScopedStrings strings({{10694, "%d lines"}, {10695, "%d to %d lines"}});
    EXPECT_EQ("100 lines", FormatLineCount(7800, 0));
    EXPECT_EQ("100 lines", FormatLineCount(6300, 1));
    // yEnc: the line count lies between that of the whole and of half the lines.
    EXPECT_EQ("100 to 198 lines", FormatLineCount(25800, 2));
}

TEST(EncodingNamesTest, MimeTypes)
{
    EXPECT_EQ(0, MimeMainTypeIndex("TEXT/plain"));
    EXPECT_EQ(6, MimeMainTypeIndex("multipart"));
    EXPECT_EQ(7, MimeMainTypeIndex("font/woff"));
    EXPECT_EQ(5, MimeMainTypeIndex("message/partial"));
    EXPECT_EQ(5, MultipartSubtypeIndex("message/partial"));
    EXPECT_EQ(2, MultipartSubtypeIndex("multipart/Alternative"));
    EXPECT_EQ(8, MultipartSubtypeIndex("multipart"));
    EXPECT_EQ(8, MultipartSubtypeIndex("multipart/report"));
    EXPECT_TRUE(IsTextType("text/html"));
    EXPECT_FALSE(IsTextType("texts/html"));
    EXPECT_EQ("plain", GetSubtype("text/plain"));
    EXPECT_EQ("", GetSubtype("text"));
    EXPECT_TRUE(IsOctetStream("Application/Octet-Stream"));
    EXPECT_FALSE(IsOctetStream("application/octet-stream; name=x"));
}

TEST(EncodingNamesTest, MessagePartialFragments)
{
    MsgFields fields;
    int index = -7;
    bool last = false;
    std::string id;
    EXPECT_FALSE(IsMessagePartial(fields, &index, &last, &id));
    EXPECT_EQ(-7, index);
    fields.Add("Content-Type", "message/partial; number=2; total=2; id=\"x\"");
    ASSERT_TRUE(IsMessagePartial(fields, &index, &last, &id));
    EXPECT_EQ(1, index);
    EXPECT_TRUE(last);
    EXPECT_EQ("x", id);
    MsgFields second;
    second.Add("content-type", "Message/Partial; number=2; id=y");
    ASSERT_TRUE(IsMessagePartial(second, &index, &last));
    EXPECT_FALSE(last);
    MsgFields other;
    other.Add("Content-Type", "text/plain; number=2");
    EXPECT_FALSE(IsMessagePartial(other, &index, &last, &id));
}

TEST(HeaderParamsTest, ValuesAndParameters)
{
    const HeaderParams type("text/plain; charset=us-ascii;\tName=\"a b.txt\"");
    EXPECT_EQ("text/plain", type.GetValue());
    ASSERT_EQ(2u, type.GetParams().size());
    EXPECT_EQ("Name", type.GetParams()[1].first);  // the case it was written in
    EXPECT_EQ("a b.txt", type.Get("name"));
    EXPECT_EQ("us-ascii", type.Get("CHARSET"));
    EXPECT_FALSE(type.Has("format"));
    EXPECT_EQ("", type.Get("format"));

    const HeaderParams escaped(R"(attachment; filename="say \"hi\".txt")");
    EXPECT_EQ("attachment", escaped.GetValue());
    EXPECT_EQ("say \"hi\".txt", escaped.Get("filename"));

    struct Case {
        const char* text;
        const char* value;
        size_t params;
    } cases[] = {
        {"x; =y", "x", 0},               // an empty name stops
        {"x; a=1; b", "x", 1},           // a name at the end is dropped
        {"x; a=\"open", "x", 1},         // an unclosed quote runs to the end
        {"x;a = 1 ;b=2", "x", 2},
        {"", "", 0},
        {";a=1", "", 1},
    };
    for (const Case& c : cases) {
        const HeaderParams p(c.text);
        EXPECT_EQ(c.value, p.GetValue()) << c.text;
        EXPECT_EQ(c.params, p.GetParams().size()) << c.text;
    }
    EXPECT_EQ("open", HeaderParams("x; a=\"open").Get("a"));
    EXPECT_EQ("1", HeaderParams("x;a = 1 ;b=2").Get("a"));
}

// RFC 2231 parameters as current mail programs write them; the charset registry
// decodes their text into the Western page.
class ExtendedParamsTest : public CharsetEnv {};

TEST_F(ExtendedParamsTest, NamesFromExtendedParameters)
{
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        // One section with charset and language.
        {"attachment; filename*=utf-8''%E2%82%AC%20rates.pdf", "\x80 rates.pdf"},
        {"attachment; filename*=UTF-8'en-us'caf%C3%A9.txt", "caf\xE9.txt"},
        {"attachment; filename*=iso-8859-1''Gr%FC%DFe.doc", "Gr\xFC\xDF" "e.doc"},
        // Numbered sections, encoded and plain, out of order.
        {"attachment; filename*1*=%20rates.pdf; filename*0*=utf-8''%E2%82%AC", "\x80 rates.pdf"},
        {"attachment; filename*0*=utf-8''Quarterly%20report%20; filename*1=\"for the board.pdf\"",
         "Quarterly report for the board.pdf"},
        {"attachment; filename*0=\"long na\"; filename*1=\"me.txt\"", "long name.txt"},
        // The extended form holds over the sender's ASCII stand-in.
        {"attachment; filename=\"rates.pdf\"; filename*=utf-8''%E2%82%AC%20rates.pdf", "\x80 rates.pdf"},
        {"attachment; filename=\"same.txt\"; filename*=us-ascii''same.txt", "same.txt"},
        // No charset: the bytes as they are; a broken escape stays.
        {"attachment; filename*=''100%25%zz.txt", "100%%zz.txt"},
        // A gap in the sections ends the value; without section 0 nothing is named.
        {"attachment; filename*0=a; filename*2=c", "a"},
        {"attachment; filename*1=b", ""},
        // Escaped line ends and NUL never reach the name.
        {"attachment; filename*=us-ascii''a%0D%0Ab%00.txt", "a  b .txt"},
        // Unknown charset: the bytes as they stand.
        {"attachment; filename*=x-unknown''abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderParams(c.text).Get("filename"), c.name) << c.text;

    // Content-Type names too, and a name that is only extended is still there.
    const HeaderParams type("application/pdf; name*=utf-8''%E2%82%AC.pdf");
    EXPECT_TRUE(type.Has("name"));
    EXPECT_EQ(type.Get("NAME"), "\x80.pdf");
    EXPECT_EQ(type.GetParams().size(), 1u);  // as written
    // Shift_JIS in a file name: no Japanese locale, so the Western page's '?', one for
    // each character (never a byte's worth of Western letters).
    EXPECT_EQ(HeaderParams("attachment; filename*=shift_jis''%95%5C%8E%A6.txt").Get("filename"), "??.txt");
}

// Under UTF-8 a file name keeps every character the sender wrote, in any charset.
class ExtendedParamsUtf8Test : public CharsetEnv {
protected:
    ExtendedParamsUtf8Test() : CharsetEnv(65001) {}
};

TEST_F(ExtendedParamsUtf8Test, NamesKeepEveryCharacter)
{
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"attachment; filename*=utf-8''%E2%82%AC%20rates.pdf", "\xE2\x82\xAC rates.pdf"},
        {"attachment; filename*=iso-8859-1''Gr%FC%DFe.doc", "Gr\xC3\xBC\xC3\x9F" "e.doc"},
        {"attachment; filename*=shift_jis''%95%5C%8E%A6.txt", "\xE8\xA1\xA8\xE7\xA4\xBA.txt"},
        {"attachment; filename*=koi8-r''%F0%D2%C9%D7%C5%D4.txt", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
        {"attachment; filename*=utf-8''%F0%9F%98%80.png", "\xF0\x9F\x98\x80.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderParams(c.text).Get("filename"), c.name) << c.text;
}

// The rows of the three choices, with their texts from the built archive.
TEST(EncodingNamesTest, ChoiceRows)
{
    testsupport::ArchiveStrings strings;
    auto rows = [&](EnumItemTable table) {
        std::string text;
        for (size_t i = 0; i < table.count; ++i)
            text += std::to_string(table.items[i].value) + "=" + strings.GetStringFrom(table.items[i].id, false) + ";";
        return text;
    };
    EXPECT_EQ("1=8-bit;2=Quoted-printable;3=Base64;", rows(EncodingItems(0)));
    EXPECT_EQ("3=Base64;", rows(EncodingItems(1)));
    EXPECT_EQ(rows(EncodingItems(0)), rows(EncodingItems(2)));
    EXPECT_EQ("0=Attachment;1=Inline;2=Default;", rows(DispositionItems(0)));
    EXPECT_EQ("0=Attachment;2=Default;", rows(DispositionItems(1)));
    EXPECT_EQ(rows(DispositionItems(1)), rows(DispositionItems(2)));

    // yEnc is offered for e-mail only when the setting allows it.
    const int32_t saved = GetParamInt(PRM_EMail_AllowYencFormat);
    SetParamInt(PRM_EMail_AllowYencFormat, 0);
    EXPECT_EQ("0=MIME;1=UUEncode;", rows(MsgFmtItems(true)));
    EXPECT_EQ("0=MIME;1=UUEncode;2=yEnc;", rows(MsgFmtItems(false)));
    SetParamInt(PRM_EMail_AllowYencFormat, 1);
    EXPECT_EQ("0=MIME;1=UUEncode;2=yEnc;", rows(MsgFmtItems(true)));
    SetParamInt(PRM_EMail_AllowYencFormat, saved);
}

} // namespace encodingmgrtest
