// The filter language: words and quoted phrases looked for in header fields, regular
// expressions in braces, a numeric range over the message's line count, field
// restrictions ("subject: ...") and the operators and, or and not (as characters or
// as the UI language's words). One parser reads it in three modes: evaluating an
// expression against a message's search target, collecting the words under which a
// filter is indexed, and checking an expression without evaluating it.
#pragma once

#include "base/Arena.h"
#include "base/Parser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MsgFilterSearchTarget;
class Regexp;

// One word of an expression or of a field's text. `text` is NUL-terminated.
struct FilterWord {
    const char* text;
    uint32_t length;
    bool hasUpper;
    bool prefix;
};

// Consecutive entries of a word vector.
struct FilterWordRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

// The scanner's tokens besides the operator characters (0 ends the text).
constexpr int FILT_FIELD = 'F';  // a field name followed by ':'
constexpr int FILT_REGEX = 'R';  // a regular expression between braces
constexpr int FILT_WORD = 'W';   // a run of word characters

// The error codes of the language's failures.
constexpr XErrorCode FILT_ERR_SYNTAX = 0x2360138;
constexpr XErrorCode FILT_ERR_SHORT_PREFIX = 0x23604C3;
constexpr XErrorCode FILT_ERR_NUMBER = 0x2360502;
constexpr XErrorCode FILT_ERR_OPEN_REGEX = 0x23680D1;
constexpr XErrorCode FILT_ERR_BAD_REGEX = 0x236051C;
constexpr XErrorCode FILT_ERR_FIELD = 0x236042A;

constexpr uint32_t MSG_FILTER_SYNTAX = 11262;
constexpr uint32_t MSG_FILTER_SHORT_PREFIX = 11263;
constexpr uint32_t MSG_FILTER_NUMBER = 11265;
constexpr uint32_t MSG_FILTER_OPEN_REGEX = 11267;
constexpr uint32_t MSG_FILTER_BAD_REGEX = 11268;
constexpr uint32_t MSG_FILTER_FIELD = 11269;
// What a check tells of a text that does not read, and where (character numbers
// from 1).
constexpr uint32_t MSG_FILTER_OPEN_PARENTHESIS = 21536;
constexpr uint32_t MSG_FILTER_STRAY_PARENTHESIS = 21537;
constexpr uint32_t MSG_FILTER_OPEN_QUOTE = 21538;
constexpr uint32_t MSG_FILTER_MISSING_OPERATOR = 21539;
constexpr uint32_t MSG_FILTER_INCOMPLETE = 21540;
constexpr uint32_t MSG_FILTER_UNEXPECTED = 21541;
constexpr uint32_t MSG_FILTER_EMPTY = 21542;

// Shortest word before a '*'.
constexpr size_t kFilterMinPrefix = 3;
// Backtracking steps one regular-expression search may take; past that the search
// counts as no match (a pattern such as (a|aa)+x would otherwise run for minutes).
constexpr size_t kFilterRegexSteps = 200000;
// The budget in force (tests lower it to reach it with a short text); returns the
// previous one.
size_t SetFilterRegexSteps(size_t steps);
size_t FilterRegexSteps();

// Filter sets: Usenet filters may only name Subject, From, Newsgroups and Message-ID.
enum FilterSetType { FILTER_SET_USENET = 0, FILTER_SET_MAIL = 1 };

// Words: runs of letters and digits of any script the ANSI page holds, and '$'; an
// ideograph or kana is a word by itself (CodePage::WordCharAt). The filters, the word
// index and the global search cut every text with these two.
// The size of the word character at text[0]; 0 when the character is no word
// character. upper: it is an upper-case letter; byItself: it makes a word alone.
size_t FilterWordCharSize(const char* text, size_t left, bool* upper = nullptr, bool* byItself = nullptr);
// The end of the word that starts at `at` (`at` itself when no word starts there);
// hasUpper: the word has an upper-case letter.
size_t FilterWordEnd(std::string_view text, size_t at, bool* hasUpper = nullptr);

// The keywords of the operators in the UI language and the base language, read once
// from the string tables. Tests that install other string tables call Reload.
class FILTScanStatics {
public:
    static const FILTScanStatics& Get();
    static void Reload();
    // '&', '|' or '!' when the word (any case) is an operator keyword of the UI
    // language (base = false) or of the base language (base = true); else 0.
    int Find(std::string_view word, bool base) const;
    // The keyword of '&', '|' or '!' in the language.
    const std::string& Keyword(int token, bool base) const;

private:
    FILTScanStatics();
    std::string m_words[2][3];  // as authored, [base][and, or, not]
};

// What a scanner token carries, and every grammar symbol's value.
struct FILTSTYPE {
    bool result;
    const uint32_t* words;  // index words: entries of the parse's word vector
    uint32_t wordCount;
    uint32_t first;         // a phrase: consecutive entries of the word vector
    uint32_t count;
    uint32_t flags;         // bit 0 whole field, bit 1 case-sensitive
    uint32_t word;          // a WORD's entry
    uint32_t number;
    const char* regex;
    const char* field;
};

constexpr uint32_t FILT_FLAG_WHOLE = 1;
constexpr uint32_t FILT_FLAG_CASE = 2;

class FILTScanner : public GScanner<FILTSTYPE> {
public:
    // syntaxMode true inside the parser; false cuts a field's value into words.
    FILTScanner(Arena& arena, std::vector<FilterWord>& words, std::string_view text, bool syntaxMode);
    int NextToken() override;

    // A text that ends inside double quotes is refused (the dialogs' check); the
    // filters' own runs read it to its end as before.
    void RefuseOpenQuote() { m_refuseOpenQuote = true; }
    // What a syntax error at the last token returned means, in the user's words.
    std::string DescribeSyntaxError() const;

private:
    uint32_t AddWord(size_t start, size_t end, bool hasUpper);
    int Token(int token, size_t start);
    // The character number (from 1) of the byte offset.
    uint32_t CharacterAt(size_t offset) const;

    Arena& m_arena;
    std::vector<FilterWord>& m_words;
    std::string_view m_text;
    size_t m_at = 0;
    bool m_syntax;
    bool m_quoted = false;
    bool m_refuseOpenQuote = false;
    size_t m_quoteStart = 0;
    // The last token returned and the one before it (-1: none yet), where the last
    // one starts, the parentheses still open and the first ')' that closed none.
    int m_token = -1;
    int m_previous = -1;
    size_t m_tokenStart = 0;
    std::vector<size_t> m_openParentheses;
    size_t m_strayClose = std::string_view::npos;
};

// An expression read once, kept to be evaluated against many messages: its terms in
// the order the parser reduces them, each followed by the operators that join it to
// what came before. The words, field names and compiled regular expressions are its
// own. A text that does not read gives a program that never holds (as evaluating the
// text itself would).
class FilterProgram {
public:
    FilterProgram();
    ~FilterProgram();
    FilterProgram(const FilterProgram&) = delete;
    FilterProgram& operator=(const FilterProgram&) = delete;

    static std::unique_ptr<FilterProgram> Compile(int type, std::string_view text);
    bool IsValid() const { return m_valid; }
    // Whether the expression holds for the target; `number` is the message's line
    // count, compared by ranges. Not for two threads at once (the regular
    // expressions keep their search state).
    bool Evaluate(MsgFilterSearchTarget& target, uint32_t number) const;

private:
    friend class FILTParser;
    enum Op : uint8_t { OP_PHRASE, OP_REGEX, OP_RANGE, OP_ANY, OP_NOT, OP_AND, OP_OR };
    struct Step {
        Op op;
        uint32_t flags;          // FILT_FLAG_*
        int fieldId;
        const char* fieldName;   // null: any field
        uint32_t a;              // phrase: first word; regex: index; range: low
        uint32_t b;              // phrase: word count; range: high
    };
    void Push(const Step& step);
    const char* Keep(const char* text);

    Arena m_arena;
    std::vector<Step> m_steps;
    std::vector<FilterWord> m_words;
    std::vector<std::unique_ptr<Regexp>> m_regexps;
    uint32_t m_depth = 0;     // the deepest the value stack gets
    uint32_t m_maxDepth = 0;
    bool m_valid = false;
};

class FILTParser : public Parser<FILTSTYPE> {
public:
    static constexpr int kDepth = 150;

    // Receives the index words of CollectWords.
    class Iterator {
    public:
        virtual ~Iterator() = default;
        virtual void Word(const char* text, bool prefix) = 0;
    };

    FILTParser(int type, std::string_view text);

    // Parses without evaluating; false with the reason when the text is not valid.
    bool Check(std::string& errorText);
    // Calls the iterator once per index word; true when the filter has none (it must
    // be evaluated for every message); false when the text does not parse.
    bool CollectWords(Iterator& iterator);
    // Whether the expression holds for the target; `number` is the message's line
    // count, compared by ranges. Runs that evaluate a text many times keep its
    // FilterProgram instead.
    bool Evaluate(MsgFilterSearchTarget& target, uint32_t number);
    // Reads the text into the program; false when it does not read.
    bool Compile(FilterProgram& program);

    int DoParse(Scanner* scanner) override;
    bool OnError(int code) override;

private:
    enum Mode { COMPILE = 0, COLLECT = 1, CHECK = 2 };

    bool RunMode(Mode mode, std::string* errorText);

    // The grammar's actions.
    void SetField(const char* name);
    void ClearField();
    bool PhraseTerm(FILTSTYPE& value);
    bool RegexTerm(FILTSTYPE& value);
    void MakePrefix(uint32_t word);
    uint32_t Number(uint32_t word);
    void LongestWord(FILTSTYPE& value);
    void JoinOr(FILTSTYPE& value, const FILTSTYPE& left, const FILTSTYPE& right);
    void JoinAnd(FILTSTYPE& value, const FILTSTYPE& left, const FILTSTYPE& right);
    void Accept(const FILTSTYPE& value);
    bool Not(bool value);
    bool AnyTerm();
    bool RangeTerm(uint32_t low, uint32_t high);

    int m_type;
    std::string m_text;
    Mode m_mode = CHECK;
    Arena m_arena;
    std::vector<FilterWord> m_words;
    FilterProgram* m_program = nullptr;  // receives the steps in COMPILE mode
    const char* m_fieldName = nullptr;
    int m_fieldId = -1;
    bool m_finalResult = false;
    const uint32_t* m_finalWords = nullptr;
    uint32_t m_finalCount = 0;
};

// The keyword conversions of stored filter texts: stored texts use the base
// language's operator words, the dialogs the UI language's. Unchanged when the UI
// uses the base archive.
std::string FilterTextToBase(const std::string& text);
std::string FilterTextToUI(const std::string& text);
// The conversion itself, whatever the UI language.
std::string ConvertFilterKeywords(const std::string& text, bool toBase);

// A header value as the words of a phrase term ("Re: Hello, World!" gives
// "Re Hello World"); words equal to a UI keyword come out between double quotes.
std::string TextToFilterWords(const std::string& text);

// Checks an expression for the dialogs; false with the text to show.
bool CheckFilterText(int type, const std::string& text, std::string& errorText);

// The term that matches the value literally in the field, e.g. subject: ={a\.b}.
std::string MakeFieldRegexTerm(const std::string& fieldName, const std::string& value, bool whole,
                               bool caseSensitive);
