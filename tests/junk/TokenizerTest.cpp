/*
 * Checks how mail text is cut into tokens, by feeding whole messages through the Tokens helper and
 * comparing the token lists. Headers and body come out as one stream, so the helpers isolate the
 * part under test: BodyTokens drops the tokens of a fixed header, and the binary test subtracts
 * what an empty part yields. The last test instead drives a messageTokenizer by hand, where
 * definitions and a reader must be attached before tokens can be asked for.
 */
#include "junk/AnnoyFilterError.h"
#include "junk/reader/MessageReader.h"
#include "junk/reader/Tokenizer.h"
#include "tests/junk/ReaderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using readertest::Tokens;
using readertest::VerboseCapture;

namespace {

using TokenList = std::vector<std::string>;

// Tokens of one body line of a plain message.
TokenList BodyTokens(const std::string& line)
{
    TokenList all = Tokens("Subject: s\n\n" + line + "\n");
    return TokenList(all.begin() + 2, all.end());  // "subject", "s"
}

// A message whose body is a base64 application part holding these bytes.
std::string ApplicationPart(const std::string& bytes)
{
    const std::string b64 = readertest::Base64(bytes, false);
    // The text part with "after" follows the binary one, so the tokens of the tested bytes have
    // known neighbours on both sides.
    return "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/octet-stream\n"
           "Content-Transfer-Encoding: base64\n\n" + b64 + "\n--b\nContent-Type: text/plain\n\nafter\n--b--\n";
}

} // namespace

TEST(JunkTokenizer, TextTokens)
{
    struct Case {
        // Read the rows as rules. Digits and hyphens alone give nothing ("100", "-5", "1-2-3"),
        // but "$100" stays because of its dollar sign. Hyphens and apostrophes survive only inside
        // a token, so "ok'-" becomes "ok". Accented Latin-1 letters are lower-cased like ASCII
        // ones, while 0xD7 and 0xF7 separate tokens.
        std::string line;
        TokenList tokens;
    } cases[] = {
        {"Don't buy-it NOW, 100% FREE!!!", {"don't", "buy-it", "now", "free"}},
        {"12-", {"12"}},  // the removed hyphen was counted: not digits alone
        {"12", {}},
        {"-5", {}},
        {"1-2-3 --", {}},
        {"$100", {"$100"}},
        {"'quoted'", {"quoted"}},
        {"it's -- ok'-", {"it's", "ok"}},
        {"\xC9T\xC9 na\xEFve \xD7x\xF7y \xDE\xDF", {"\xE9t\xE9", "na\xEFve", "x", "y", "\xFE\xDF"}},
        {"under_score a.b@c.d", {"under", "score", "a", "b", "c", "d"}},
        {" GB2312-D6D0  GB2312-CEC4 ", {"gb2312-d6d0", "gb2312-cec4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tokens, BodyTokens(c.line)) << c.line;
    // The longest text token kept here has 64 characters. One letter more and the whole run is
    // dropped, not cut to length, so only "b" remains in the second check.
    const std::string letters64(64, 'a');
    EXPECT_EQ((TokenList{letters64}), BodyTokens(letters64));
    EXPECT_EQ((TokenList{"b"}), BodyTokens(letters64 + "a b"));  // 65 letters are too many
    // Pseudo-words of rewritten parts: one token per ideograph, one per Korean word.
    TokenList tokens = Tokens("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                              "Content-Type: text/plain; charset=gb2312\n\n\xD6\xD0\xCE\xC4\n"
                              "--b\nContent-Type: text/plain; charset=euc-kr\n\n\xB0\xA1\xB0\xA2\n--b--\n");
    TokenList rewritten;
    // The headers and boundaries yield tokens too, so only the pseudo-words are picked out. The
    // bytes D6 D0 CE C4 give two tokens, while B0 A1 B0 A2 stay joined in one.
    for (const std::string& t : tokens)
        if (t.rfind("gb2312-", 0) == 0 || t.rfind("kr-", 0) == 0)
            rewritten.push_back(t);
    EXPECT_EQ((TokenList{"gb2312-d6d0", "gb2312-cec4", "kr-b0a1kr-b0a2"}), rewritten);
}

TEST(JunkTokenizer, HtmlCommentsInsideAndAcrossTokens)
{
    struct Case {
        // A comment is removed only once an <html> tag has been seen and until a closing tag ends
        // that state. On one line the halves then join to "viagra"; when the comment spans a line
        // end they stay apart as "v" and "iagra". "<html >" counts as the tag, "<htmlx>" does not.
        std::string body;
        TokenList tokens;
    } cases[] = {
        {"V<!-- x -->IAGRA", {"v", "x", "iagra"}},                              // no HTML seen
        {"<html>\nV<!-- x -->IAGRA", {"html", "viagra"}},
        {"<HTML>\nV<!-- x\nmore y -->IAGRA z", {"html", "v", "iagra", "z"}},  // across lines
        {"<html >\n<!-- a -->word", {"html", "word"}},
        {"<htmlx>\nV<!-- x -->IAGRA", {"htmlx", "v", "x", "iagra"}},
        {"<html>\n</html>\nV<!-- x -->IAGRA", {"html", "html", "v", "x", "iagra"}},
        {"<html>\n</HTML>z\nV<!-- x -->IAGRA", {"html", "html", "z", "v", "x", "iagra"}},
        {"<html>\n</html \nV<!-- x -->IAGRA", {"html", "html", "viagra"}},  // not a closing tag
        {"<html><font color=red>r<!---->ed</font>", {"html", "font", "color", "red", "red", "font"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tokens, BodyTokens(c.body)) << c.body;
}

TEST(JunkTokenizer, UnterminatedHtmlIsReportedWhenTheNextMessageStarts)
{
    // The first message ends with both the tag and a comment open. The second begins with the
    // empty line that sets off its "From " line, which is what triggers the report.
    const std::string first = "From a\nSubject: one\n\n<html>\nx <!-- open\n";
    const std::string second = "\nFrom b\nSubject: two\n\n<html> y\n";
    {
        VerboseCapture verbose;
        EXPECT_EQ((TokenList{"from", "a", "subject", "one", "html", "x", "from", "b", "subject", "two", "html", "y"}),
                  Tokens(first + second));
        EXPECT_EQ("From b\n    <HTML> tag unterminated at end of message.\n"
                  "    HTML comment unterminated at end of message.\n",
                  verbose.Text());
    }
    {
        VerboseCapture verbose;
        Tokens(first);  // the last message of a stream gives none
        EXPECT_EQ("", verbose.Text());
    }
    // The comment does not reach into the next message.
    EXPECT_EQ((TokenList{"from", "a", "html", "from", "b", "z"}),
              Tokens("From a\n\n<html><!-- open\n\nFrom b\n\nz\n"));
}

TEST(JunkTokenizer, BinaryRuns)
{
    // The array contains zero bytes, so the case below builds its string from an explicit length;
    // sizeof less one leaves out only the closing terminator.
    static const char kExe[] = "MZ\x90\0PE\0\0kernel32.dll\0GetProcAddress\x01";
    const std::string q64(64, 'Q'), r65(65, 'R');
    struct Case {
        // Runs shorter than five characters vanish: "dll", and "ab-cd", which splits at the
        // hyphen. Five characters without a letter, as in "1_2_3", vanish too. The underscore
        // belongs to a token here, unlike in text, and accented letters break one.
        std::string bytes;
        TokenList tokens;
    } cases[] = {
        {std::string(kExe, sizeof kExe - 1), {"kernel32", "getprocaddress"}},
        {"12345 123456 1_2_3 abcde_ ab-cd 'quoted' x\xC9t\xC9x Hello", {"abcde_", "quoted", "hello"}},
        {q64 + " " + r65, {std::string(64, 'q')}},
        {"tail_run", {"tail_run"}},  // ended by the end of the part
    };
    // Around the part: the tokens of the same message with an empty part.
    const TokenList empty = Tokens(ApplicationPart(""));
    // Everything up to and including "base64" from the encoding header comes before the part's
    // bytes; the remaining tokens come after them. This relies on that header word being a token
    // of its own.
    const size_t head = std::find(empty.begin(), empty.end(), "base64") - empty.begin() + 1;
    const size_t tail = empty.size() - head;
    for (const Case& c : cases) {
        TokenList tokens = Tokens(ApplicationPart(c.bytes));
        // This must stop the test on failure, since the iterator arithmetic below would leave the
        // vector if there were fewer tokens than the frame has.
        ASSERT_GE(tokens.size(), head + tail) << c.bytes;
        EXPECT_EQ(TokenList(empty.begin() + head, empty.end()), TokenList(tokens.end() - tail, tokens.end()));
        EXPECT_EQ(c.tokens, TokenList(tokens.begin() + head, tokens.end() - tail)) << c.bytes;
    }
}

TEST(JunkTokenizer, DefinitionsAndWiring)
{
    tokenDefinition text, binary;
    // Zero for both limits gives the widest range, 1 to 65535.
    text.InitText(0, 0);
    EXPECT_EQ(1u, text.minLength);
    EXPECT_EQ(65535u, text.maxLength);
    text.InitText(2, 3);
    EXPECT_FALSE(text.LengthOk(1));
    EXPECT_TRUE(text.LengthOk(3));
    EXPECT_FALSE(text.LengthOk(4));
    binary.InitBinary(5, 64);
    int tokenChars = 0;
    for (int c = 0; c < 256; ++c)
        tokenChars += text.IsTokenChar(c);
    // The range 0xC0-0xFF has 64 codes, less two makes 62, so the sum is 52 + 10 + 3 + 62 = 127.
    EXPECT_EQ(26 * 2 + 10 + 3 + 62, tokenChars);  // letters, digits, - ' $, 0xC0-0xFF but 0xD7 and 0xF7
    EXPECT_FALSE(binary.IsTokenChar(0xC9));
    EXPECT_TRUE(binary.IsCountedChar('_'));
    for (int bad : {-1, 256})
        EXPECT_THROW(text.IsTokenChar(bad), AnnoyFilterError);

    messageTokenizer tokenizer;
    std::string token;
    EXPECT_THROW(tokenizer.NextToken(token), AnnoyFilterError);
    EXPECT_THROW(tokenizer.ReportDiagnostic("x"), AnnoyFilterError);
    std::istringstream in("Subject: word\n");
    messageReader reader(&in, 7);
    tokenizer.Attach(&reader);
    try {
        // The text definition is checked before the binary one, so with neither set the message
        // names td; once td is set, the same call names btd.
        tokenizer.SetTokenDefinitions(64, 1, 64, 5);
        ADD_FAILURE();
    } catch (const AnnoyFilterError& e) {
        EXPECT_STREQ("td!=NULL", e.what());
    }
    tokenizer.td = &text;
    try {
        tokenizer.SetTokenDefinitions(64, 1, 64, 5);
        ADD_FAILURE();
    } catch (const AnnoyFilterError& e) {
        EXPECT_STREQ("btd!=NULL", e.what());
    }
    tokenizer.btd = &binary;
    // The text maximum comes before the text minimum, the reverse of InitText. The new maximum of
    // 10 also matters below: under the earlier limit of 3 neither "subject" nor "word" would come
    // out.
    tokenizer.SetTokenDefinitions(10, 0, 0, 6);
    EXPECT_EQ(10u, text.maxLength);
    EXPECT_EQ(2u, text.minLength);  // 0 keeps the value
    EXPECT_EQ(6u, binary.minLength);
    EXPECT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ("subject", token);
    EXPECT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ("word", token);
    EXPECT_FALSE(tokenizer.NextToken(token));
    EXPECT_FALSE(tokenizer.NextToken(token));  // and so on
    EXPECT_EQ(7, reader.Tag());
}
