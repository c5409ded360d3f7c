#include "tests/base/TestLanguages.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct CalcRun {
    int result = -1;
    int thrown = 0; // message id of an XError that escaped
    std::vector<long> results;
    int recovered = 0;
    std::vector<int> codes;
};

CalcRun Calc(const std::string& text, int depth = 150, bool stopAtFirstError = false)
{
    std::istringstream in(text);
    CalcScanner scanner(&in);
    CalcParser parser(depth);
    parser.stopAtFirstError = stopAtFirstError;
    CalcRun run;
    try {
        run.result = parser.Parse(&scanner);
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), BaseParser::kErrorCode);
        run.thrown = e.GetMsgId();
    }
    run.results = parser.results;
    run.recovered = parser.recovered;
    run.codes = parser.codes;
    return run;
}

} // namespace

TEST(Parser, ReducesWithPrecedenceAndActions)
{
    CalcRun r = Calc("1+2*3; 2*(1+2); -2*3-1; 7-2-1;");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.results, (std::vector<long>{7, 6, -7, 4}));
    EXPECT_TRUE(r.codes.empty());
    EXPECT_EQ(Calc("").result, 0); // the empty list
}

TEST(Parser, ErrorRuleRecoversAndDiscardsTokens)
{
    // The error at the second '+' pops to the list, shifts the error token, then
    // drops "+ 2 3" until ';' can be shifted.
    CalcRun r = Calc("1; 1 + + 2 3; 4;");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.results, (std::vector<long>{1, 4}));
    EXPECT_EQ(r.recovered, 1);
    EXPECT_EQ(r.codes, (std::vector<int>{10003}));

    CalcRun twice = Calc(")1; 2; *;");
    EXPECT_EQ(twice.results, (std::vector<long>{2}));
    EXPECT_EQ(twice.recovered, 2);
    EXPECT_EQ(twice.codes, (std::vector<int>{10003, 10003}));
}

TEST(Parser, UnrecoverableErrorRaises10004AfterEarlierActions)
{
    // The end of the input cannot be dropped while recovering.
    CalcRun r = Calc("5; 1+2");
    EXPECT_EQ(r.thrown, 10004);
    EXPECT_EQ(r.results, (std::vector<long>{5}));
    EXPECT_EQ(r.codes, (std::vector<int>{10003, 10004}));

    // A parser that stops at the first error returns 1 without raising.
    CalcRun stopped = Calc("5; 1+;", 150, true);
    EXPECT_EQ(stopped.result, 1);
    EXPECT_EQ(stopped.thrown, 0);
    EXPECT_EQ(stopped.results, (std::vector<long>{5}));
    EXPECT_EQ(stopped.codes, (std::vector<int>{10003}));

    // An error at the end while a recovery is still under way fails quietly.
    CalcRun quiet = Calc("+;1");
    EXPECT_EQ(quiet.result, 1);
    EXPECT_EQ(quiet.thrown, 0);
}

TEST(Parser, StackOverflowRaises10002)
{
    std::string deep(40, '(');
    deep += "1" + std::string(40, ')') + ";";
    EXPECT_EQ(Calc(deep, 100).results, (std::vector<long>{1}));
    CalcRun r = Calc(deep, 30);
    EXPECT_EQ(r.thrown, 10002);
    EXPECT_EQ(r.codes, (std::vector<int>{10002}));
}

TEST(Parser, AParserParsesAgainAfterAnAcceptedParse)
{
    CalcParser parser;
    std::istringstream a("1;"), b("2;3;");
    CalcScanner sa(&a), sb(&b);
    EXPECT_EQ(parser.Parse(&sa), 0);
    EXPECT_EQ(parser.Parse(&sb), 0);
    EXPECT_EQ(parser.results, (std::vector<long>{1, 2, 3}));
}
