#include "tests/base/TestLanguages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace {

struct Token {
    int code;
    std::string text;
    bool operator==(const Token&) const = default;
};

void PrintTo(const Token& t, std::ostream* os) { *os << "{" << t.code << ", \"" << t.text << "\"}"; }

std::vector<Token> Scan(const std::string& text, int capacity = 32)
{
    std::istringstream in(text);
    TestScanner scanner(&in, capacity);
    std::vector<Token> tokens;
    for (int code; (code = scanner.NextToken()) != 0;)
        tokens.push_back({code, code == T_STRING || code == T_PAREN ? scanner.quote : scanner.Text()});
    return tokens;
}

} // namespace

TEST(Scanner, TokenBoundaries)
{
    struct Case {
        const char* text;
        std::vector<Token> tokens;
    } cases[] = {
        // The longest match wins, then the earliest rule.
        {"if iffy", {{T_IF, "if"}, {T_WORD, "iffy"}}},
        {"ab12cd", {{T_WORD, "ab"}, {T_NUM, "12"}, {T_WORD, "cd"}}},
        // "<<" could still become "<<=": the scanner reads on, then backs up.
        {"<<=<<x<", {{T_SHLEQ, "<<="}, {'<', "<"}, {'<', "<"}, {T_WORD, "x"}, {'<', "<"}}},
        // Characters that no rule matches are dropped.
        {"a$b", {{T_WORD, "a"}, {T_WORD, "b"}}},
        // "#word" is a directive only at the start of a line.
        {"#def x#def\n#if", {{T_DIRECTIVE, "#def"}, {T_WORD, "x"}, {'#', "#"}, {T_WORD, "def"}, {T_DIRECTIVE, "#if"}}},
        // Trailing context: the '>' alone is the token, the word follows.
        {">d>1", {{T_GTFIELD, ">"}, {T_WORD, "d"}, {'>', ">"}, {T_NUM, "1"}}},
        // An exclusive start condition.
        {"\"a \\\"b\\\\\" if", {{T_STRING, "a \"b\\"}, {T_IF, "if"}}},
        // An action reads the rest of its token itself.
        {"(a very long text well past the buffer's thirty-two characters) x",
         {{T_PAREN, "a very long text well past the buffer's thirty-two characters"}, {T_WORD, "x"}}},
        {"(unclosed", {{T_PAREN, "unclosed"}}},
        // An action pushes characters back in front of the rest.
        {"@cd", {{T_WORD, "abcd"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(Scanner, EndOfInputAsksAtEndAndMoreInputMayFollow)
{
    std::istringstream empty("");
    TestScanner scanner(&empty, 8);
    EXPECT_EQ(scanner.NextToken(), 0);
    EXPECT_EQ(scanner.atEndCalls, 1);
    EXPECT_EQ(scanner.NextToken(), 0);

    std::istringstream first("ab");
    TestScanner joined(&first, 8);
    joined.more = "cd 12";
    EXPECT_EQ(joined.NextToken(), T_WORD);
    EXPECT_STREQ(joined.Text(), "ab");
    EXPECT_EQ(joined.NextToken(), T_WORD);
    EXPECT_STREQ(joined.Text(), "cd");
    EXPECT_EQ(joined.NextToken(), T_NUM);
    EXPECT_EQ(joined.NextToken(), 0);
    EXPECT_EQ(joined.atEndCalls, 2);

    TestScanner none(nullptr, 8);
    EXPECT_EQ(none.NextToken(), 0);
}

TEST(Scanner, LineNumbersCountConsumedLineFeeds)
{
    std::istringstream in("a\nb\n\nc");
    TestScanner scanner(&in, 8);
    std::vector<std::pair<std::string, int>> seen;
    while (scanner.NextToken() != 0)
        seen.push_back({scanner.Text(), scanner.LineNumber()});
    // A token's line is known once the text before it has been dropped.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"c", 4}}));
}

TEST(Scanner, TokenLongerThanTheBufferRaises10000)
{
    EXPECT_EQ(Scan("1234", 4), (std::vector<Token>{{T_NUM, "1234"}})); // ends at the end of input
    try {
        Scan("12345", 4);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 10000);
        EXPECT_EQ(e.GetCode(), 0x01001001u); // the scanner file's own code
    }
}

TEST(Scanner, PushBackIntoAFullBufferRaises10001)
{
    std::istringstream in("ab%");
    TestScanner scanner(&in, 8);
    EXPECT_EQ(scanner.NextToken(), T_WORD);
    try {
        scanner.NextToken();
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 10001);
        EXPECT_EQ(e.GetCode(), 0x011482FDu);
    }
    // Exactly the buffer's capacity was pushed back.
    std::istringstream refill("");
    TestScanner counter(&refill, 3);
    int pushed = 0;
    try {
        for (;; ++pushed)
            counter.Unput('z');
    } catch (const XError&) {
    }
    EXPECT_EQ(pushed, 3);
    EXPECT_EQ(counter.NextToken(), T_WORD);
    EXPECT_STREQ(counter.Text(), "zzz");
}
