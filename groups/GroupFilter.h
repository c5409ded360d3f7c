// The group search language: words, prefix words ("comp*"), quoted phrases and the
// operators & | ! with parentheses; words side by side are joined by an implicit
// and. A query compiles into word terms, each a small pattern searched for in a text,
// and a postfix program over the terms' results.
#pragma once

#include "base/Parser.h"

#include <cstdint>
#include <string>
#include <vector>

// One term: its pattern ('$' stands for one character that is neither a letter nor a
// digit) and its state while a text is fed to it.
struct GroupTerm {
    std::string pattern;
    bool matched = false;
    // Bit i of `state`: the text fed so far ends with the pattern's first i + 1
    // characters. `fits[c]` has bit i set when character c fits pattern position i.
    // Patterns longer than 64 characters are searched for in the whole text instead.
    uint64_t state = 0;
    std::vector<uint64_t> fits;
};

struct GroupExpnItem {
    enum Kind { TERM = 0, OPERATOR = 1 };
    int kind;
    int value;  // the term's index, or '!', '&' or '|'
};

class GroupExpnAnalyzer {
public:
    void Clear();
    // The text is already lower-case; a prefix term matches words that begin with it.
    int AddTerm(const std::string& text, bool prefix);
    void AddItem(int kind, int value);
    // Whether the text (a group name or a description) satisfies the query. Not for
    // several threads at once: each thread works on its own copy.
    bool Match(const std::string& text) { return Match(text.c_str()); }
    bool Match(const char* text);

    const std::vector<GroupTerm>& Terms() const { return m_terms; }
    const std::vector<GroupExpnItem>& Program() const { return m_program; }

private:
    bool Feed(unsigned char c);  // true once every term matched
    static constexpr size_t kBitPattern = 64;

    std::vector<GroupTerm> m_terms;
    std::vector<GroupExpnItem> m_program;
    std::vector<char> m_stack;
    std::string m_framed;  // the text being matched, for the long patterns
};

using GFLTSTYPE = int;  // a WORD's term index

class GFLTScanner : public GScanner<GFLTSTYPE> {
public:
    explicit GFLTScanner(GroupExpnAnalyzer& analyzer) : GScanner<GFLTSTYPE>(nullptr, 1), m_analyzer(analyzer) {}
    // Keeps the text lowered by the code page's rules and scans from its start.
    void SetText(const std::string& text);
    int NextToken() override;

private:
    GroupExpnAnalyzer& m_analyzer;
    std::string m_text;
    size_t m_at = 0;
};

class GFLTParser : public Parser<GFLTSTYPE> {
public:
    static constexpr int kDepth = 150;
    explicit GFLTParser(GroupExpnAnalyzer& analyzer)
        : Parser<GFLTSTYPE>(kDepth), m_analyzer(analyzer), m_scanner(analyzer)
    {
    }
    // Clears the analyzer and compiles the text into it. False on failure, with the
    // reason in `errorText` (after a failure the analyzer must not be used).
    bool ParseInto(const std::string& text, std::string& errorText);
    int DoParse(Scanner* scanner) override;
    // The first error ends the parse.
    bool OnError(int code) override;

private:
    void Append(int kind, int value) { m_analyzer.AddItem(kind, value); }

    GroupExpnAnalyzer& m_analyzer;
    GFLTScanner m_scanner;
};

// The message shown for a query that does not compile.
constexpr unsigned MSG_GROUP_QUERY_ERROR = 11262;
