/*
 * Tests the helpers that pick values out of mail header lines, recognise executable file names and
 * lowercase Latin-1 text. The tables pair a line and a lowercase name with the expected result and
 * output. The output string starts with a marker, which shows whether a failed lookup leaves it
 * alone.
 */
#include "junk/reader/HeaderText.h"

#include <gtest/gtest.h>

// The name must be followed directly by the colon, so "Content-Typex" does not match. The value
// ends at a semicolon and is lowercased as Latin-1: 0xC4 becomes 0xE4, while the multiplication
// sign 0xD7 stays.
TEST(HeaderText, FieldValues)
{
    struct Case {
        std::string line, name;
        bool result;
        std::string value;
    } cases[] = {
        {"Content-Transfer-Encoding:   BASE64", "content-transfer-encoding", true, "base64"},
        {"Content-Transfer-Encoding", "content-transfer-encoding", false, "untouched"},
        {"Content-Transfer-Encoding:", "content-transfer-encoding", true, ""},
        {"Content-Typex: a", "content-type", false, "untouched"},
        {"Content-Type: Text/HTML; charset=x", "content-type", true, "text/html"},
        {"Content-Type:\tmultipart/mixed;boundary=x", "content-type", true, "multipart/mixed"},
        {"X: \xC4\xD7", "x", true, "\xE4\xD7"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(c.result, HeaderFieldValue(c.line, c.name, out)) << c.line;
        EXPECT_EQ(c.value, out) << c.line;
    }
}

// Unlike a field value, a parameter keeps its case. The name may match the tail of a longer one,
// as "name" does in "filename".
TEST(HeaderText, ParameterValues)
{
    struct Case {
        std::string line, name;
        bool result;
        std::string value;
    } cases[] = {
        {"Content-Type: multipart/mixed; boundary=\"AbC\"", "boundary", true, "AbC"},
        {"Content-Type: multipart/mixed; boundary=AbC;x", "boundary", true, "AbC"},
        {"Content-Disposition: attachment; filename=Report.PDF", "name", true, "Report.PDF"},
        {"X-Name: y; name=z", "name", false, "untouched"},
        {"Content-Type: a; boundary=\"open", "boundary", false, "untouched"},
        {"Content-Type: a; boundary=", "boundary", false, "untouched"},
        {"Content-Type: a; BOUNDARY=   ", "boundary", true, ""},
        {"boundary", "boundary", false, "untouched"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(c.result, HeaderParameterValue(c.line, c.name, out)) << c.line;
        EXPECT_EQ(c.value, out) << c.line;
    }
}

TEST(HeaderText, ExecutableNamesAndLatin1Case)
{
    for (const char* yes : {"Invoice.PDF.EXE", "a.scr", "x.Bat", "y.lnk", "z.pif", "w.com"})
        EXPECT_TRUE(IsExecutableFileName(yes)) << yes;
    for (const char* no : {".exe", "exe", "a.ex", "a.exe ", "a.pdf", ""})
        EXPECT_FALSE(IsExecutableFileName(no)) << no;
    // The literal is split because a hex escape takes in all hex digits that follow, and the "A"
    // would join 0xDF. The characters "@" and "[" are the neighbours of A and Z and must stay.
    std::string s = "\xC0\xC9\xCE\xD7\xDE\xDF" "AZaz@[";
    LowercaseLatin1(s);
    EXPECT_EQ("\xE0\xE9\xEE\xD7\xFE\xDF" "azaz@[", s);
}
