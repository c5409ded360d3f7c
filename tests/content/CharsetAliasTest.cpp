// The names a charset answers to: every alias of a shipped code file (the glibc iconv
// names, the IANA registry's and those real mail writes, such as "sjis", "big5_tw" and
// "eucgb2312_cn") decodes an encoded word to the same text as the charset's own name.
#include "base/Format.h"
#include "content/Base64.h"
#include "content/MimeMapRef.h"
#include "platform/CodePage.h"
#include "tests/content/CharsetEnv.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct CodFileNames {
    std::string file;
    std::vector<std::string> names;  // the Charset line's, its MIME name first
};

std::vector<CodFileNames> ShippedNames(const std::string& dir)
{
    std::vector<CodFileNames> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".cod")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Charset:", 0) != 0)
                continue;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            CodFileNames names{entry.path().filename().string(), SplitCharsetTokens(line.substr(8))};
            out.push_back(names);
            break;
        }
    }
    return out;
}

// A word of the charset's script: the first sample its glibc converter carries whole.
bool KnownWord(const std::string& charset, std::string& text, std::string& bytes)
{
    static const char* const kSamples[] = {
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",          // 日本語
        "\xE4\xB8\xAD\xE6\x96\x87",                      // 中文
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",          // 한국어
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // Привет
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",  // Ελληνικά
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",              // שלום
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",      // مرحبا
        "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2",          // ไทย
        "\xC4\x84\xC4\x8D\xC4\x99",                      // Ąčę
        "\xC4\x9E\xC3\xBC\xC5\x9F",                      // Ğüş
        "\xC3\x86r\xC3\xB8sk\xC3\xB8""bing",             // Ærøskøbing
        "\xC3\x85ngstr\xC3\xB6m",                        // Ångström
        "Vi\xE1\xBB\x87t",                               // Việt
    };
    for (const char* sample : kSamples)
        if (Iconv("UTF-8", charset.c_str(), sample, bytes) && bytes != sample) {
            // As glibc reads the bytes back (Windows-1258 keeps a Vietnamese letter as
            // its base letter and a combining mark).
            return Iconv(charset.c_str(), "UTF-8", bytes, text);
        }
    return false;
}

class CharsetAliasTest : public CharsetEnv {
protected:
    CharsetAliasTest() : CharsetEnv(65001) {}
};

TEST_F(CharsetAliasTest, EveryAliasDecodesAsItsCharset)
{
    const std::vector<CodFileNames> files = ShippedNames(ShippedShared());
    ASSERT_GE(files.size(), 30u);
    size_t checked = 0;
    for (const CodFileNames& file : files) {
        ASSERT_FALSE(file.names.empty()) << file.file;
        std::string text, bytes;
        ASSERT_TRUE(KnownWord(file.names.front(), text, bytes)) << file.file;
        const std::string word = "?B?" + EncodeBase64(bytes) + "?=";
        EXPECT_EQ(DecodeHeaderWords("=?" + file.names.front() + word), text) << file.file;
        for (const std::string& alias : file.names) {
            EXPECT_EQ(GetCharsetMgr().FindByMimeName(alias), GetCharsetMgr().FindByMimeName(file.names.front()))
                << alias;
            EXPECT_EQ(DecodeHeaderWords("=?" + alias + word), text) << file.file << ": " << alias;
            ++checked;
        }
    }
    EXPECT_GE(checked, 300u);
    // The names real mail was seen with, each of its charset.
    struct Seen {
        const char* alias;
        const char* canonical;
    };
    for (Seen s : {Seen{"sjis", "shift_jis"}, Seen{"x-sjis", "shift_jis"}, Seen{"big5_tw", "big5"},
                   Seen{"big5-hkscs", "big5"}, Seen{"eucgb2312_cn", "gb2312"}, Seen{"euc-cn", "gb2312"},
                   Seen{"x-euc-jp", "euc-jp"}, Seen{"ks_c_5601-1987", "euc-kr"}, Seen{"cp936", "gbk"},
                   Seen{"cp949", "euc-kr"}, Seen{"cp1251", "windows-1251"}}) {
        Charset* charset = GetCharsetMgr().FindByMimeName(s.alias);
        EXPECT_FALSE(charset->IsNone()) << s.alias;
        EXPECT_EQ(charset, GetCharsetMgr().FindByMimeName(s.canonical)) << s.alias;
    }
}

// UTF-16 and UTF-32 words, as glibc writes them (with its byte-order mark, or in a
// fixed order) and labelled with or without the order: every character of every
// script comes back, an emoji included, in B and Q words alike.
TEST_F(CharsetAliasTest, Utf16AndUtf32WordsDecodeLikeAnyOtherCharset)
{
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
                             "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 "
                             "\xF0\x9F\x99\x82";
    const struct {
        const char* label;  // as the word names it
        const char* form;   // as glibc writes it
    } cases[] = {
        {"utf-16", "UTF-16"},     {"UTF-16", "UTF-16BE"},  {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
        {"utf-16be", "UTF-16BE"}, {"ucs-2", "UTF-16"},     {"utf-32", "UTF-32"},   {"utf-32", "UTF-32LE"},
        {"utf-32le", "UTF-32LE"}, {"UTF-32BE", "UTF-32BE"}, {"utf-32", "UTF-32BE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " written as " + c.form);
        std::string bytes;
        ASSERT_TRUE(Iconv("UTF-8", c.form, text, bytes));
        EXPECT_EQ(DecodeHeaderWords("Subject =?" + std::string(c.label) + "?B?" + EncodeBase64(bytes) + "?= end"),
                  "Subject " + text + " end");
        std::string q;
        for (unsigned char b : bytes)
            q += Format("=%02X", b);
        EXPECT_EQ(DecodeHeaderWords("=?" + std::string(c.label) + "?Q?" + q + "?="), text);
    }
    // A word cut inside a unit keeps the whole units before it.
    std::string bytes;
    ASSERT_TRUE(Iconv("UTF-8", "UTF-16LE", "ab", bytes));
    EXPECT_EQ(DecodeHeaderWords("=?utf-16le?B?" + EncodeBase64(bytes.substr(0, 3)) + "?="), "a");
}

} // namespace
