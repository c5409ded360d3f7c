/*
 * Checks how names and addresses are quoted, unquoted and encoded for header fields. The first two
 * tests call the string functions directly, with one row or line for each rule. The others hand an
 * address list to ADRSParser, which reports what it finds to a handler: FmtAdrsHandler rebuilds
 * the list with encoded words, and CopyAddressHandler holds on to the parts of an address.
 * CharsetEnv is the ground for the encoding test, which needs a charset for its 8-bit names.
 */
#include "base/Address.h"
#include "content/AddressQuoting.h"
#include "content/MimeMapRef.h"
#include "tests/content/CharsetEnv.h"

#include <gtest/gtest.h>

namespace addressquotingtest {

TEST(AddressQuotingTest, QuoteModes)
{
    // Mode 0 quotes only for characters such as a comma, '|' or DEL, and leaves spaces, tabs and
    // 8-bit letters bare. Mode 1 quotes a plain name too, and mode 2 also quotes for '/', '=', '?'
    // and 8-bit letters.
    struct Case {
        const char* text;
        int mode;
        const char* quoted;
    } cases[] = {
        {"Doe, John", 0, "\"Doe, John\""},
        {"John Doe", 0, "John Doe"},
        {"John Doe", 1, "\"John Doe\""},
        {"a\tb", 0, "a\tb"},
        {"Jos\xE9", 0, "Jos\xE9"},
        {"Jos\xE9", 1, "\"Jos\xE9\""},
        {"Jos\xE9", 2, "\"Jos\xE9\""},
        {"a/b", 0, "a/b"},
        {"a/b", 2, "\"a/b\""},
        {"x=y?", 2, "\"x=y?\""},
        {"a|b", 0, "\"a|b\""},
        {"\"Doe, John\"", 0, "\"Doe, John\""},    // already quoted: quoted once
        {"back\\slash", 0, "\"backslash\""},      // unquoted first, then quoted
        {"say \\\"hi\\\", ok", 0, "\"say \\\"hi\\\", ok\""},
        {"x\x7Fy", 0, "\"x\x7Fy\""},
        // A line break never stands in the result, not even escaped.
        {"a\r\nBcc: x@y", 0, "\"aBcc: x@y\""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.quoted, QuoteString(c.text, c.mode)) << c.text << " mode " << c.mode;
}

TEST(AddressQuotingTest, UnquoteAndAngleAddresses)
{
    EXPECT_EQ("a b", UnquoteString("\"a b\""));
    // A lone quote has no partner to be removed with, so it stays, while a backslash at the very
    // end is dropped.
    EXPECT_EQ("\"", UnquoteString("\""));
    EXPECT_EQ("a\"b", UnquoteString("a\\\"b"));
    EXPECT_EQ("ab", UnquoteString("ab\\"));
    EXPECT_EQ("<john@example.org>", MakeAngleAddress("", "john", "example.org"));
    EXPECT_EQ("<john>", MakeAngleAddress("", "john", ""));
    // The route goes in front unchanged, and a local part with a space gets quotes of its own.
    EXPECT_EQ("<@a,@b:\"john doe\"@x>", MakeAngleAddress("@a,@b:", "john doe", "x"));
}

class FmtAdrsTest : public CharsetEnv {
protected:
    std::string Encode(const std::string& list)
    {
        MimeMapRef context;
        context.SetLocaleCharset(LocaleCharset("cp1252,ascii,latin1"), false, nullptr, false);
        FmtAdrsHandler handler(list, context);
        ADRSParser parser;
        // A list the parser refuses comes back as it was given.
        return parser.Parse(list.c_str(), &handler) ? handler.GetResult() : list;
    }
};

TEST_F(FmtAdrsTest, EncodesOnlyNamesAndComments)
{
    const std::string ascii = "John Doe <john@example.org>, \"Doe, Jane\" <jane@example.org>, x@y (Comment)";
    EXPECT_EQ(ascii, Encode(ascii));
    // Only the name becomes an encoded word, its byte E9 written as =E9. The address beside it and
    // the plain second one stay as they are.
    EXPECT_EQ("=?iso-8859-1?Q?Jos=E9?= <jose@example.org>, a@b", Encode("Jos\xE9 <jose@example.org>, a@b"));
    EXPECT_EQ("x@y (=?iso-8859-1?Q?Jos=E9?=)", Encode("x@y (Jos\xE9)"));
}

TEST(CopyAddressHandlerTest, KeepsTheLastAddress)
{
    CopyAddressHandler handler;
    ADRSParser parser;
    ASSERT_TRUE(parser.Parse("a@b, Jane <jane@example.org>", &handler));
    // The handler is called for both addresses, and the second replaces what the first left.
    EXPECT_EQ("jane", handler.GetLocalPart());
    EXPECT_EQ("example.org", handler.GetDomain());
    EXPECT_EQ("Jane", handler.GetDisplayName());
}

} // namespace addressquotingtest
