// Small languages that exercise the scanner and parser runtime.
#pragma once

#include "base/Parser.h"

#include <sstream>
#include <string>
#include <vector>

// Tokens of TestScan.l.
enum TestToken : int {
    T_IF = 300,
    T_WORD,
    T_NUM,
    T_SHLEQ,
    T_DIRECTIVE,
    T_GTFIELD,
    T_STRING,
    T_PAREN,
};

class TestScanner : public GScanner<int> {
public:
    TestScanner(std::istream* input, int capacity) : GScanner<int>(input, capacity) {}
    int NextToken() override;
    bool AtEnd() override
    {
        ++atEndCalls;
        if (more.empty())
            return true;
        m_next.str(more);
        more.clear();
        SetInput(&m_next);
        return false;
    }

    std::string quote;      // content of the last T_STRING
    int atEndCalls = 0;
    std::string more;       // handed out once when the input ends

private:
    std::istringstream m_next;
};

class CalcScanner : public GScanner<long> {
public:
    CalcScanner(std::istream* input, int capacity = 64) : GScanner<long>(input, capacity) {}
    int NextToken() override;
};

class CalcParser : public Parser<long> {
public:
    explicit CalcParser(int depth = 150) : Parser<long>(depth) {}
    int DoParse(Scanner* scanner) override;
    bool OnError(int code) override
    {
        codes.push_back(code);
        return stopAtFirstError ? false : Parser<long>::OnError(code);
    }

    std::vector<long> results;   // one per line
    int recovered = 0;           // lines that ended in an error
    std::vector<int> codes;      // passed to OnError
    bool stopAtFirstError = false;
};
