// The message formatter end to end: composed messages (text, files, stored messages,
// cancels) turned into articles, compared byte for byte with reviewed fixtures where
// the layout matters, and decoded independently by Python's base64, binascii, zlib and
// email modules where the encodings matter. Time, boundaries and Message-IDs come
// from a filled pass record, so every run gives the same bytes.
#include "compose/format/MsgFormatter.h"

#include "base/XError.h"
#include "content/Attachment.h"
#include "content/BodyStreams.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "content/MsgProps.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/ShippedLocales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

namespace msgformattertest {

using identitytest::Crlf;

// One finished article of a pass. The subject and size are what NextArticle reported, and the text
// is every byte then read through the stream, header included.
struct Article {
    std::string subject;
    uint32_t size = 0;
    std::string text;
};

// Stored messages a composition attaches, by locator.
class StoredMessages : public AttachedMessageServices {
public:
    // Constructing the object installs it as the service the formatter looks stored messages up
    // in, and destroying it puts the former one back. A test must therefore keep it alive until
    // its last Format call, and two of them must be destroyed in reverse order.
    StoredMessages() : m_previous(SetAttachedMessageServices(this)) {}
    ~StoredMessages() override { SetAttachedMessageServices(m_previous); }

    std::string GetLocator(ArticleList*, uint32_t) override { return {}; }
    bool Exists(const std::string& locator) override { return articles.count(locator) != 0; }
    // Exists is asked before the map is indexed, since operator[] would insert an empty article
    // for an unknown locator and Exists would then report it as present. An unknown locator gives
    // -1.
    int64_t GetArticleLength(const std::string& locator) override
    {
        return Exists(locator) ? int64_t(articles[locator].size()) : -1;
    }
    std::string GetSubject(const std::string& locator) override { return "stored " + locator; }
    std::string GetAuthor(const std::string&) override { return {}; }
    std::string GetDate(const std::string&) override { return {}; }
    // The string stream holds its own copy of the text, so it stays readable if the map changes
    // afterwards. An unknown locator gives a null stream.
    std::unique_ptr<std::istream> OpenArticle(const std::string& locator) override
    {
        if (!Exists(locator))
            return nullptr;
        return std::make_unique<std::istringstream>(articles[locator]);
    }

    std::map<std::string, std::string> articles;

private:
    AttachedMessageServices* m_previous;
};

// A test calls Compose, adds parts with AttachFile or AttachStored, runs Format, and judges the
// articles with ExpectFixture, Check or its own searches. Compose has to come first: it replaces
// the message that the attach methods append to and forgets the data of files written for the
// previous message.
class MsgFormatterTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        // Dates in GMT, so that the fixtures do not depend on the machine's zone.
        StartWith("[Message]\nGMTDates2=1\n");
        // With filled set, the formatter takes its time, boundaries and Message-IDs from this
        // record instead of making up new ones, which is what lets the fixtures be compared byte
        // for byte.
        pass.filled = true;
        pass.time = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
        pass.mixedBoundary = "--=_mixed.KWZQRTVNXP";
        pass.digestBoundary = "--=_digest.KWZQRTVNXP";
        // The IDs are handed out in order: the first article of a split text carries gen1, the
        // second gen2. Forty leaves room for more articles than the tests expect.
        for (int i = 1; i <= 40; ++i)
            pass.messageIds.push_back("<gen" + std::to_string(i) + "@example.test>");
    }

    // A message being composed: header lines "Name: value" separated by LF.
    Message& Compose(bool mail, const std::string& headers, const std::string& body, const std::string& format)
    {
        // Each header line must contain ": ", because the result of find is used unchecked. For
        // "Subject: Hello" the colon is at 7, so the name is the first 7 characters and the value
        // starts at 9.
        Ptr<MsgFields> fields(new MsgFields);
        std::istringstream lines(headers);
        for (std::string line; std::getline(lines, line);) {
            size_t colon = line.find(": ");
            fields->SetByName(line.substr(0, colon), line.substr(colon + 2), 0);
        }
        if (!format.empty())
            fields->SetByName("X-Pelbo-Format", format, 0);
        // The message takes the place of the previous one, so a reference returned by an earlier
        // Compose is dangling from here on.
        m_message = std::make_unique<Message>(mail, fields, Ptr<std::string>(new std::string(body)), 0);
        m_files.clear();
        return *m_message;
    }

    std::string WriteFile(const std::string& name, const std::string& data)
    {
        // The data is kept in the order of writing, because Check passes it on as file0, file1 and
        // so on. Files have to be written in the order they are attached.
        m_files.push_back(data);
        std::string path = PathOf(name);
        testsupport::WriteFileText(path, data);
        return path;
    }

    void AttachFile(const std::string& path, const std::string& type = "application/octet-stream")
    {
        m_message->GetParts().Append(
            Attachment(PART_DATA, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, path, "", type, ""));
    }

    void AttachStored(const std::string& locator)
    {
        // The argument that holds a path for a data part holds the locator here. It must be a key
        // of the StoredMessages object that is installed when Format runs.
        m_message->GetParts().Append(
            Attachment(PART_MESSAGE, 0, 0, 0, 0, 0, DISP_ATTACHMENT, 0, false, locator, "", "message/rfc822", ""));
    }

    // Runs one whole pass and collects its articles. Without a record of its own the pass uses the
    // fixture's, and what the formatter stores there, such as partialId, is still there for the
    // test and for the next Format.
    std::vector<Article> Format(bool asMail = false, FormatterPass* record = nullptr)
    {
        MsgFields copy = m_message->GetFields();
        MessageProps props(copy, false, false);
        MsgFormatter formatter(m_message.get());
        formatter.Begin(props, asMail, false, record ? *record : pass);
        std::vector<Article> articles;
        Article a;
        while (formatter.NextArticle(a.subject, a.size)) {
            // Each article gets a new stream, since one that has reached its end stays in that
            // state. The article is read to its end before NextArticle is called again.
            IMsgStream in(formatter);
            a.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            articles.push_back(a);
            // Stops a formatter that would keep producing articles, so that the test fails on the
            // count instead of running forever.
            if (articles.size() > 200)
                break;
        }
        return articles;
    }

    static std::string Fixture(const std::string& name)
    {
        return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/compose/fixtures/formatter/" + name);
    }

    // The articles one after the other as the fixtures hold them: a line
    // "=== subject" before each, the bytes as they are.
    static std::string Joined(const std::vector<Article>& articles)
    {
        // Nothing is added after an article's text, so a missing or doubled final line end shows
        // up as a difference from the fixture.
        std::string all;
        for (const Article& a : articles)
            all += "=== " + a.subject + "\n" + a.text;
        return all;
    }

    void ExpectFixture(const std::vector<Article>& articles, const std::string& name)
    {
        const std::string actual = Joined(articles);
        // When the variable is set, to whatever value, the fixture is rewritten before it is read,
        // so the comparison below then holds by construction. The new file must be read over by
        // hand before it is kept.
        if (getenv("PELBO_WRITE_FIXTURES"))
            testsupport::WriteFileText(testsupport::SourceDir() + "/tests/compose/fixtures/formatter/" + name,
                                       actual);
        EXPECT_EQ(actual, Fixture(name)) << name;
    }

    // Runs the independent checker over the articles; its output, "ok" when all held.
    std::string Check(const std::string& mode, const std::vector<Article>& articles,
                      const std::string& original = std::string())
    {
        // The checker is given a directory: the articles as article0, article1 and so on, the
        // attached data as file0, file1 and so on, and the unsplit article as original when there
        // is one. A new directory per call keeps files of an earlier check out of it.
        std::string dir = testsupport::MakeTempDir("fmtcheck");
        for (size_t i = 0; i < articles.size(); ++i)
            testsupport::WriteFileText(dir + "/article" + std::to_string(i), articles[i].text);
        for (size_t i = 0; i < m_files.size(); ++i)
            testsupport::WriteFileText(dir + "/file" + std::to_string(i), m_files[i]);
        if (!original.empty())
            testsupport::WriteFileText(dir + "/original", original);
        // Error output is joined to the normal output, so a Python traceback appears in the failed
        // comparison.
        std::string command = "python3 " + testsupport::SourceDir() +
                              "/tests/compose/fixtures/formatter/check.py " + mode + " " + dir + " 2>&1";
        std::string output;
        // The verdict is the printed text alone; the exit status is not looked at. If the command
        // cannot be started the output stays empty, which differs from the "ok" line the callers
        // expect.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            pclose(pipe);
        }
        return output;
    }

    static const char* kNewsHeaders;
    FormatterPass pass;
    testsupport::ArchiveStrings strings;
    std::unique_ptr<Message> m_message;
    std::vector<std::string> m_files;  // the data of the attached files, in order
};

// The message has a Message-ID of its own so that tests can tell it from the generated ones. In a
// split text it identifies the whole message, while the articles carry gen1, gen2 and so on.
const char* MsgFormatterTest::kNewsHeaders =
    "From: Ann <ann@example.test>\nNewsgroups: alt.test  misc.test\nSubject: Hello\n"
    "Message-ID: <own@example.test>";

// Options: MIME, uuencode or yEnc; file name in subject; split; separate text; split
// size; explicit 8bit text.
std::string Options(int binary, int nameInSubject, int split, int separate, uint32_t size)
{
    // Options(2, 1, 1, 0, 1024) gives 2 1 0 1 0 1024 0 1 1 0 "*" 0: the split flag is the fourth
    // value and the size the sixth. Tests that need another value in a fixed place write the whole
    // string themselves.
    return std::to_string(binary) + " " + std::to_string(nameInSubject) + " 0 " + std::to_string(split) + " " +
           std::to_string(separate) + " " + std::to_string(size) + " 0 1 1 0 \"*\" 0";
}

// The number in each line makes a lost, repeated or misplaced line visible. With the prefix "line
// " a line is 52 bytes up to number 9 and 53 from 10 on, so 60 lines make 3170 bytes.
std::string Lines(int count, const std::string& prefix)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + " the quick brown fox jumps over the lazy dog\r\n";
    return text;
}

// A linear congruential generator in wrapping 32-bit arithmetic, so a seed gives the same bytes on
// every platform. Bits 16 to 23 are used because the lowest bits of such a generator repeat after
// a short period. Changing the constants or the shift changes the bytes held in the fixtures.
std::string Bytes(size_t n, uint32_t seed)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = char(seed >> 16);
    }
    return data;
}

TEST_F(MsgFormatterTest, TextOnlyIsOneArticleWithPlainTextFields)
{
    Compose(false, kNewsHeaders, "Line one\r\n.\r\n..two dots\r\nlast\r\n", Options(0, 0, 0, 0, 1024));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 1u);
    // A message that fits in one article keeps its subject as typed; the counter appears only when
    // there are several.
    EXPECT_EQ(articles[0].subject, "Hello");
    ExpectFixture(articles, "text-only.txt");
    // A line of one dot goes out as two, a line beginning with two as three.
    EXPECT_NE(articles[0].text.find("\r\n..\r\n...two dots\r\n"), std::string::npos);
}

// Header text that the locale writes as 8-bit text goes out in the charset the body
// declares, as the reader reads it; a value that charset cannot hold goes as encoded
// words. A news server takes 8-bit header text only as UTF-8, so a post in another
// charset writes its values as words in that charset. Every value reads back as typed.
TEST_F(MsgFormatterTest, HeaderTextIsInTheCharsetTheBodyDeclares)
{
    testsupport::ShippedLocales locales(65001);
    const std::string eightBit = "0 0 0 0 0 1024 0 1 1 0 \"*\" 0";
    // Differs from eightBit only in the tenth value, which asks for encoded words even where 8-bit
    // text would do.
    const std::string mimeWords = "0 0 0 0 0 1024 0 1 1 1 \"*\" 0";
    const std::string jorg = "J\xC3\xB6rg M\xC3\xBCller <j@example.test>";
    const std::string jorgLatin1 = "J\xF6rg M\xFCller <j@example.test>";
    // Typed values are UTF-8. Literals such as "\x9F" "e" are split because a hexadecimal escape
    // takes in every hex digit after it, and the letter e would become part of the number. The
    // format member is a reference, so the strings it names must outlive the table.
    const struct {
        const char* what;
        bool mail;
        const std::string& format;
        std::string body, subject, from;
        // The charset expected in Content-Type, which depends on the body and not on the header.
        // The euro sign does not exist in iso-8859-1, so the body with a price needs iso-8859-15,
        // where the sign is the byte 0xA4.
        std::string charset;
        // The bytes on the wire; empty: encoded words (in wordsCharset when given).
        std::string subjectBytes, fromBytes;
        // Left empty where the test does not fix which charset the encoded words name; they must
        // still decode to the typed text.
        std::string wordsCharset;
    } cases[] = {
        {"mail: Latin-1 text, Latin-1 subject", true, eightBit, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n",
         "Gr\xC3\xBC\xC3\x9F" "e", jorg, "iso-8859-1", "Gr\xFC\xDF" "e", jorgLatin1, ""},
        {"mail: Latin-1 text, Cyrillic subject", true, eightBit, "K\xC3\xB6ln\r\n",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", jorg, "iso-8859-1", "", jorgLatin1, ""},
        {"mail: Latin-9 text with the euro", true, eightBit, "Preis: 5 \xE2\x82\xAC\r\n",
         "Caf\xC3\xA9 \xC3\xA0 5 \xE2\x82\xAC", "Ann <ann@example.test>", "iso-8859-15", "Caf\xE9 \xE0 5 \xA4",
         "Ann <ann@example.test>", ""},
        {"news: Latin-1 text, Latin-1 subject", false, eightBit, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n",
         "Gr\xC3\xBC\xC3\x9F" "e", jorg, "iso-8859-1", "", "", "iso-8859-1"},
        {"news: ASCII text, Latin subject", false, eightBit, "Hello\r\n", "Gr\xC3\xBC\xC3\x9F" "e", jorg,
         "us-ascii", "", "", ""},
        {"news: UTF-8 text", false, eightBit, "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x99\x82\r\n",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x99\x82", jorg, "utf-8",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x99\x82", jorg, ""},
        {"news: MIME headers", false, mimeWords, "Gr\xC3\xBC\xC3\x9F" "e\r\n", "Gr\xC3\xBC\xC3\x9F" "e", jorg,
         "iso-8859-1", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Compose(c.mail,
                "From: " + c.from + (c.mail ? "\nTo: bob@example.test" : "\nNewsgroups: alt.test") +
                    "\nSubject: " + c.subject,
                c.body, c.format);
        auto articles = Format(c.mail);
        ASSERT_EQ(articles.size(), 1u);
        // A line end before the first field too, so that every field is found alike.
        const std::string text = "\r\n" + articles[0].text;
        auto field = [&text](const std::string& name) {
            const size_t at = text.find("\r\n" + name + ": ");
            if (at == std::string::npos)
                return std::string("<none>");
            std::string value;
            for (size_t line = at + 2;;) {
                const size_t end = text.find("\r\n", line);
                value += text.substr(line, end - line);
                line = end + 2;
                if (text[line] != ' ' && text[line] != '\t')
                    break;
            }
            return value.substr(name.size() + 2);
        };
        EXPECT_NE(text.find("Content-Type: text/plain; charset=" + c.charset + "\r\n"), std::string::npos) << text;
        // The two fields are judged separately because one article can mix both forms: with
        // Latin-1 text and a Cyrillic subject, Subject goes out as encoded words while From stays
        // Latin-1 bytes.
        for (const auto& [name, typed, bytes] : {std::tuple{"Subject", c.subject, c.subjectBytes},
                                                 std::tuple{"From", c.from, c.fromBytes}}) {
            const std::string value = field(name);
            if (bytes.empty()) {
                EXPECT_NE(value.find("=?"), std::string::npos) << name << ": " << value;
                // Encoded words must be pure ASCII. Without this check, a value with one encoded
                // word and raw 8-bit bytes beside it could pass the search for "=?".
                EXPECT_TRUE(std::all_of(value.begin(), value.end(), [](char b) { return (b & 0x80) == 0; }))
                    << name << ": " << value;
                EXPECT_EQ(DecodeHeaderWords(value), typed) << name;
                if (!c.wordsCharset.empty()) {
                    EXPECT_NE(value.find("=?" + c.wordsCharset + "?"), std::string::npos) << name << ": " << value;
                }
            } else {
                EXPECT_EQ(value, bytes) << name;
                EXPECT_EQ(DecodeCharsetText(value, c.charset), typed) << name;
            }
        }
    }
}

TEST_F(MsgFormatterTest, SmallReadsGiveTheSameBytes)
{
    Compose(false, kNewsHeaders, "Line one\r\n.\r\n..two dots\r\nlast\r\n", Options(0, 0, 0, 0, 1024));
    const std::string whole = Format()[0].text;
    // Reads of 1, 2 and 3 bytes make line ends and doubled dots fall across two calls, so whatever
    // the formatter has pending must survive from one Read to the next. The buffer below must hold
    // the largest of these sizes.
    for (size_t piece : {1, 2, 3}) {
        MsgFields copy = m_message->GetFields();
        MessageProps props(copy, false, false);
        MsgFormatter formatter(m_message.get());
        formatter.Begin(props, false, false, pass);
        std::string subject, text;
        uint32_t size;
        ASSERT_TRUE(formatter.NextArticle(subject, size));
        char buffer[3];
        // The allowance of 10 bytes past the expected length ends the loop if Read does not return
        // 0, and still lets surplus bytes reach the comparison.
        for (size_t n; (n = formatter.Read(buffer, piece)) > 0 && text.size() < whole.size() + 10;)
            text.append(buffer, n);
        EXPECT_EQ(text, whole) << piece;
    }
}

TEST_F(MsgFormatterTest, TextAndTwoFilesAsMimeParts)
{
    Compose(false, kNewsHeaders, "See the files.\r\n", Options(0, 0, 0, 0, 1024));
    AttachFile(WriteFile("one.bin", Bytes(200, 1)));
    AttachFile(WriteFile("two.bin", Bytes(100, 2)));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 1u);
    ExpectFixture(articles, "mime-two-files.txt");
    // The fixture fixes the layout, and the checker, which also has the original data of both
    // files, covers the encoding.
    EXPECT_EQ(Check("mime", articles), "ok\n");
}

TEST_F(MsgFormatterTest, TextAndTwoFilesUuencodedCarryNoMimeFields)
{
    Compose(false, kNewsHeaders, "See the files.\r\n", Options(1, 0, 0, 0, 1024));
    AttachFile(WriteFile("one.bin", Bytes(200, 1)));
    AttachFile(WriteFile("two.bin", Bytes(100, 2)));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 1u);
    ExpectFixture(articles, "uu-two-files.txt");
    EXPECT_EQ(articles[0].text.find("MIME-Version"), std::string::npos);
    EXPECT_EQ(articles[0].text.find("Content-"), std::string::npos);
    EXPECT_EQ(Check("uu", articles), "ok\n");
}

TEST_F(MsgFormatterTest, YencSplitNumbersTwelveArticlesAndNamesTheFile)
{
    // (1024 - 470) / 2 * 128 / 130 = 272 bytes of the file per article.
    Compose(false, kNewsHeaders, "", Options(2, 1, 1, 0, 1024));
    // That is 2997 bytes: eleven full parts of 272 and a twelfth of 5, so the last article tests a
    // short part.
    AttachFile(WriteFile("pic \"x\".bin", Bytes(272 * 11 + 5, 3)));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 12u);
    // Each quote in the file name becomes a space, since the subject puts the name in quotes
    // itself: pic "x".bin turns into pic, two spaces, x, a space and .bin. The counter is padded
    // to the width of the total, hence 01.
    EXPECT_EQ(articles[0].subject, "Hello - \"pic  x .bin\" (01/12) 2.9k yEnc");
    EXPECT_EQ(articles[11].subject, "Hello - \"pic  x .bin\" (12/12) 2.9k yEnc");
    ExpectFixture({articles[0], articles[11]}, "yenc-first-and-last.txt");
    EXPECT_EQ(Check("yenc", articles), "ok\n");
}

TEST_F(MsgFormatterTest, YencSplitStartsTheSecondFileInANewArticle)
{
    Compose(false, kNewsHeaders, "Two files.\r\n", Options(2, 0, 1, 0, 1024));
    // At 272 bytes a part, 600 bytes split into 272, 272 and 56, and the 300 of the next file into
    // 272 and 28.
    AttachFile(WriteFile("a.bin", Bytes(600, 4)));  // 3 parts
    AttachFile(WriteFile("b.bin", Bytes(300, 5)));  // 2 parts
    auto articles = Format();
    ASSERT_EQ(articles.size(), 5u);
    for (size_t i = 0; i < articles.size(); ++i)
        EXPECT_EQ(articles[i].subject, "Hello (" + std::to_string(i + 1) + "/5)");
    EXPECT_NE(articles[0].text.find("Two files.\r\n"), std::string::npos);
    // The counter in the subject runs through the whole message, but the yEnc part numbers start
    // again with each file, so the fourth article holds part 1 of 2.
    EXPECT_NE(articles[3].text.find("=ybegin part=1 total=2 line=128 size=300 name=b.bin"), std::string::npos);
    // The text goes only with the first article.
    for (size_t i = 1; i < articles.size(); ++i)
        EXPECT_EQ(articles[i].text.find("Two files."), std::string::npos) << i;
    EXPECT_EQ(Check("yenc", articles), "ok\n");
}

TEST_F(MsgFormatterTest, LongMimeTextGoesOutAsPartialMessages)
{
    const std::string body = Lines(60, "line ");
    // With the split flag at 0 the size of 1024 has no effect: 3170 bytes of text stay in one
    // article. It serves as the original that the split articles must add up to.
    Compose(false, kNewsHeaders, body, Options(0, 0, 0, 0, 1024));
    auto whole = Format();
    ASSERT_EQ(whole.size(), 1u);

    Compose(false, kNewsHeaders, body, Options(0, 0, 1, 0, 1024));
    auto articles = Format();
    ASSERT_GE(articles.size(), 3u);
    ExpectFixture({articles[0], articles[1]}, "partial-first-two.txt");
    const std::string& first = articles[0].text;
    EXPECT_NE(first.find("Message-ID: <gen1@example.test>\r\n"), std::string::npos);
    // The enclosed header follows the article's own, with the message's Message-ID.
    EXPECT_NE(first.find("\r\n\r\nMessage-ID: <own@example.test>\r\nContent-Type: text/plain"),
              std::string::npos);
    // The pass record's time is 22:13:20; the second article is dated one second later.
    EXPECT_NE(articles[1].text.find("Date: Tue, 14 Nov 2023 22:13:21 +0000\r\n"), std::string::npos);
    EXPECT_NE(articles[1].text.find("Message-ID: <gen2@example.test>\r\n"), std::string::npos);
    EXPECT_NE(articles[1].text.find("Content-Type: message/partial; id=\"<own@example.test>\"; number=2; total=" +
                                    std::to_string(articles.size())),
              std::string::npos);
    // The formatter writes the ID that ties the articles together back into the record, where a
    // later pass finds it.
    EXPECT_EQ(pass.partialId, "<own@example.test>");
    EXPECT_EQ(Check("partial", articles, whole[0].text), "ok\n");
}

// A split by size ends an article after the first line end at or past the size, also
// inside the lines of a base64 or uuencoded file, and these go on where they stopped.
TEST_F(MsgFormatterTest, EncodedFilesSplitAfterTheLineThatReachesTheSize)
{
    Compose(false, kNewsHeaders, "See the file.\r\n", Options(0, 0, 1, 0, 1024));
    // 3000 bytes make 53 base64 lines, 4106 characters with their line ends, so a split at 1024
    // has to cut inside the encoded file several times.
    AttachFile(WriteFile("one.bin", Bytes(3000, 7)));
    auto partial = Format();
    ASSERT_GE(partial.size(), 4u);
    Compose(false, kNewsHeaders, "See the file.\r\n", Options(0, 0, 0, 0, 1024));
    AttachFile(WriteFile("one.bin", Bytes(3000, 7)));
    auto whole = Format();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(Check("partial", partial, whole[0].text), "ok\n");

    Compose(false, kNewsHeaders, "See the file.\r\n", Options(1, 0, 1, 0, 1024));
    // 2500 bytes make 56 uuencoded lines of at most 45 bytes each, about 3500 characters, enough
    // for at least three articles.
    AttachFile(WriteFile("two.bin", Bytes(2500, 8)));
    auto uu = Format();
    ASSERT_GE(uu.size(), 3u);
    // The begin line is in the first article; the bodies of the others go on with it.
    std::vector<Article> bodies = uu;
    // Removes the header up to and including the first empty line, so that the encoded lines
    // follow on directly from the article before. The first article keeps its header, and the copy
    // leaves uu whole for the fixture below.
    for (size_t i = 1; i < bodies.size(); ++i)
        bodies[i].text.erase(0, bodies[i].text.find("\r\n\r\n") + 4);
    EXPECT_EQ(Check("uu", bodies), "ok\n");

    std::vector<Article> both = partial;
    both.insert(both.end(), uu.begin(), uu.end());
    ExpectFixture(both, "split-base64-and-uu.txt");
}

TEST_F(MsgFormatterTest, StoredMessageWithoutFinalLineEndSplitsIntoWholeLines)
{
    StoredMessages stored;
    // The 80 numbered lines alone are 4390 bytes, enough for at least four articles. The end adds
    // two special cases: a line that begins with a dot, and a last line without a line end, which
    // the article has to supply.
    std::string raw = "From: b@example.test\r\nSubject: kept\r\n\r\n" + Lines(80, "stored ") + ".dot line\r\nno end";
    stored.articles["m1"] = raw;
    Compose(false, kNewsHeaders, "", Options(0, 0, 1, 0, 0));  // size 0: 1024
    AttachStored("m1");
    auto articles = Format();
    ASSERT_GE(articles.size(), 4u);
    for (const Article& a : articles) {
        EXPECT_EQ(a.text.substr(a.text.size() - 2), "\r\n");
        EXPECT_LT(a.text.size(), 1024u + 400u + 200u);  // the header, then at most a line past the size
    }
    Compose(false, kNewsHeaders, "", Options(0, 0, 0, 0, 0));
    AttachStored("m1");
    auto whole = Format();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(Check("partial", articles, whole[0].text), "ok\n");
}

TEST_F(MsgFormatterTest, AttachedMessagesGoTogetherIntoADigest)
{
    StoredMessages stored;
    stored.articles["m1"] = "From: b@example.test\r\nSubject: first\r\n\r\nbody one\r\n";
    stored.articles["m2"] = "From: c@example.test\r\nSubject: second\r\n\r\n.body two\r\n";
    // The same values as Options(0, 0, 0, 0, 1024) except for the seventh, which is 1 here and
    // gathers the attached messages into a digest.
    Compose(false, kNewsHeaders, "Two messages.\r\n", "0 0 0 0 0 1024 1 1 1 0 \"*\" 0");
    AttachStored("m1");
    AttachStored("m2");
    auto articles = Format();
    ASSERT_EQ(articles.size(), 1u);
    ExpectFixture(articles, "digest.txt");
    EXPECT_EQ(Check("digest", articles), "ok\n");
}

TEST_F(MsgFormatterTest, SeparateTextGoesAheadAsArticleZero)
{
    Compose(false, kNewsHeaders, "The text.\r\n", Options(0, 0, 0, 1, 1024));
    AttachFile(WriteFile("one.bin", Bytes(50, 6)));
    AttachFile(WriteFile("two.bin", Bytes(60, 7)));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 2u);
    // The text article is number 0 and is not counted in the total, so the single article with
    // both files is 1 of 1.
    EXPECT_EQ(articles[0].subject, "Hello (0/1)");
    EXPECT_EQ(articles[1].subject, "Hello (1/1)");
    ExpectFixture(articles, "separate-text.txt");
    EXPECT_EQ(articles[1].text.find("The text."), std::string::npos);
    // Only the second article is checked, as it is the one that holds the files.
    EXPECT_EQ(Check("mime", {articles[1]}), "ok\n");
}

TEST_F(MsgFormatterTest, CancelGoesOutOncePerMessageId)
{
    // The IDs are separated once by a space and once by a TAB, and both must be taken as
    // separators. Each article then names a single ID in its Control field and repeats the same
    // body.
    Compose(false,
            "From: Ann <ann@example.test>\nNewsgroups: alt.test\nSubject: cmsg cancel\n"
            "Control: cancel <a@x> <b@x>\t<c@x>",
            "cancel\r\n", Options(0, 0, 0, 0, 1024));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 3u);
    const char* ids[] = {"<a@x>", "<b@x>", "<c@x>"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(articles[i].text.find(std::string("Control: cancel ") + ids[i] + "\r\n"), std::string::npos);
        EXPECT_NE(articles[i].text.find("\r\n\r\ncancel\r\n"), std::string::npos);
        EXPECT_EQ(articles[i].subject, "cmsg cancel (" + std::to_string(i + 1) + "/3)");
    }
}

TEST_F(MsgFormatterTest, EmptyMessageWithSplitIsOneArticle)
{
    // There is nothing to split here, but the message must still give an article: its header, the
    // empty line, and a subject without a counter.
    Compose(false, kNewsHeaders, "", Options(0, 0, 1, 0, 1024));
    auto articles = Format();
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_EQ(articles[0].subject, "Hello");
    EXPECT_NE(articles[0].text.find("\r\n\r\n"), std::string::npos);
}

TEST_F(MsgFormatterTest, ASecondPassWithTheRecordGivesTheSameBytes)
{
    Compose(false, kNewsHeaders, Lines(60, "line "), Options(0, 0, 1, 0, 1024));
    FormatterPass record;  // empty: the first pass makes everything up
    auto first = Format(false, &record);
    ASSERT_GE(first.size(), 3u);
    EXPECT_TRUE(record.filled);
    EXPECT_NE(record.time, 0u);
    // Each article has drawn one Message-ID, and the second pass must reuse them in the same
    // order.
    EXPECT_EQ(record.messageIds.size(), first.size());
    EXPECT_EQ(record.partialId, "<own@example.test>");
    auto second = Format(false, &record);
    EXPECT_EQ(Joined(second), Joined(first));
    // The subject field is numbered once, whatever the pass.
    for (const Article& a : second) {
        // The position is that of the line end before the field, so the line itself starts 2
        // further on, and the same 2 are taken off its length.
        size_t at = a.text.find("\r\nSubject: ");
        ASSERT_NE(at, std::string::npos);
        std::string line = a.text.substr(at + 2, a.text.find("\r\n", at + 2) - at - 2);
        EXPECT_EQ(line, "Subject: " + a.subject);
        // The first and the last opening bracket are the same one, so the counter was added once
        // and not again in the second pass.
        EXPECT_EQ(a.subject.find('('), a.subject.rfind('('));
    }
    // The counter must not reach the message's own fields, or the next pass would start from a
    // subject that is already numbered.
    EXPECT_EQ(m_message->GetFields().Get(MsgField::Subject), "Hello");
}

TEST_F(MsgFormatterTest, AMissingFileFailsTheMessage)
{
    Compose(false, kNewsHeaders, "text\r\n", Options(0, 0, 0, 0, 1024));
    // PathOf only builds the path; no file is written there.
    AttachFile(PathOf("gone.bin"));
    MsgFields copy = m_message->GetFields();
    MessageProps props(copy, false, false);
    MsgFormatter formatter(m_message.get());
    try {
        // The error is expected from Begin itself, before NextArticle has given out any article.
        formatter.Begin(props, false, false, pass);
        FAIL() << "no error";
    } catch (const XError& error) {
        EXPECT_NE(std::string(error.what()).find("gone.bin"), std::string::npos) << error.what();
    }
}

// The stream over the formatter refills 4096 bytes at a time and keeps 32 of the
// bytes already read for putting back.
TEST_F(MsgFormatterTest, StreamPutsBackThirtyTwoCharactersAfterARefill)
{
    // 200 lines make 9890 bytes of body, so the text spans more than two buffers of 4096.
    Compose(false, kNewsHeaders, Lines(200, "l"), Options(0, 0, 0, 0, 1024));
    auto whole = Format();
    ASSERT_EQ(whole.size(), 1u);
    const std::string& text = whole[0].text;
    ASSERT_GT(text.size(), 5000u);

    MsgFields copy = m_message->GetFields();
    MessageProps props(copy, false, false);
    MsgFormatter formatter(m_message.get());
    formatter.Begin(props, false, false, pass);
    std::string subject;
    uint32_t size;
    ASSERT_TRUE(formatter.NextArticle(subject, size));
    IMsgStream stream(formatter);
    std::string first(4096, '\0');
    // Takes exactly one buffer, which leaves nothing unread, so the next get has to refill.
    stream.read(first.data(), 4096);
    ASSERT_EQ(first, text.substr(0, 4096));
    EXPECT_EQ(stream.get(), text[4096]);  // a refill
    // The 33 steps are the character just read and the 32 kept from before the refill. They lead
    // from position 4097 back to 4064, and one more step must fail.
    for (int i = 0; i < 33; ++i)
        ASSERT_TRUE(stream.unget()) << i;
    EXPECT_FALSE(stream.unget());
    // The failed unget sets the stream's bad bit, and get would return EOF until it is cleared.
    // The position is still 4064, which is 4096 - 32.
    stream.clear();
    EXPECT_EQ(stream.get(), text[4096 - 32]);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. The read starts at 4065, one past the character just taken, and must cross the
    // refills without loss or repetition.
    std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, text.substr(4096 - 31));
    EXPECT_EQ(stream.get(), EOF);
}

} // namespace msgformattertest
