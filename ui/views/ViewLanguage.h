// The view language: which rows of a message list a named view shows, as a boolean
// expression over seven row flags, the row's line count ([low,high]) and its age in
// days (<older,newer>), with '+' marking rows. Keywords are words of the user's
// language; expressions are stored in the base language and shown in the user's.
// A compiled expression is a postfix program of 32-bit words.
#pragma once

#include "base/Parser.h"

#include <array>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

// Program words.
enum ViewOp : uint32_t {
    VIEWOP_END = 0,
    VIEWOP_NOT = 1,
    VIEWOP_MARK = 2,
    VIEWOP_AND = 3,
    VIEWOP_OR = 4,
    VIEWOP_SIZE = 5,   // low, high follow (-1: no bound)
    VIEWOP_AGE = 6,    // older and newer limits in days follow (-1: no bound)
    VIEWOP_FLAG0 = 7,  // 7 + n: flag n
};
constexpr int VIEW_FLAG_COUNT = 7;
constexpr uint32_t VIEW_NO_BOUND = 0xFFFFFFFFu;
// More operands pending at once than the evaluator's stacks hold fail the compile.
constexpr int VIEW_OPERAND_LIMIT = 20;

// UI strings.
constexpr uint32_t MSG_VIEW_SYNTAX = 11282;
constexpr uint32_t MSG_VIEW_TOO_COMPLEX = 11283;
constexpr uint32_t WORD_VIEW_MARK = 11023;
constexpr uint32_t WORD_VIEW_FLAG0 = 11024;  // 11024 + n: flag n

// One row of the keyword table.
struct ViewKeyword {
    int token;       // the grammar token ('&', '|', '!', '+' or FLAG)
    uint32_t value;  // the flag number; 7 for the operators
    uint32_t msgId;
};

// The keyword of a word in the user's (base false) or the base language; null when
// the word is none. Letter case is ignored; the maps are built on first use.
const ViewKeyword* FindViewKeyword(const std::string& word, bool base);
// Tests: build the maps again from the current strings at the next look-up.
void ResetViewKeywords();

// A size or age range as the view dialogs see it; VIEW_NO_BOUND leaves a side open.
struct ViewRange {
    bool present = false;
    uint32_t low = VIEW_NO_BOUND;
    uint32_t high = VIEW_NO_BOUND;

    void Reset() { *this = ViewRange(); }
    void Set(bool hasLow, uint32_t lowValue, bool hasHigh, uint32_t highValue);
    bool HasLow() const { return present && low != VIEW_NO_BOUND; }
    bool HasHigh() const { return present && high != VIEW_NO_BOUND; }
    uint32_t Low() const { return HasLow() ? low : 0; }
    uint32_t High() const { return HasHigh() ? high : 0; }
    // Absent, open on a side, or in order (an age range counts downwards).
    bool IsOrdered(bool isAge) const;
};

using VIEWSTYPE = uint32_t;  // a NUMBER's value, a FLAG's number, or a bound

class VIEWScanner : public GScanner<VIEWSTYPE> {
public:
    explicit VIEWScanner(const std::string& text);
    int NextToken() override;

private:
    int Number();
    int Word();

    std::string m_text;
    std::istringstream m_stream;
};

class VIEWParser : public Parser<VIEWSTYPE> {
public:
    static constexpr int kDepth = 150;
    explicit VIEWParser(const std::string& text) : Parser<VIEWSTYPE>(kDepth), m_scanner(text) {}

    // Compiles the text: `ops` receives the program's words (after a failure, those
    // compiled before it; the caller ends the program) and `usesFlag` marks the flags
    // it tests. On failure `errorText`, when given, receives the reason.
    bool ParseInto(std::array<bool, VIEW_FLAG_COUNT>& usesFlag, std::vector<uint32_t>& ops,
                   std::string* errorText);
    int DoParse(Scanner* scanner) override;
    // The first error ends the parse.
    bool OnError(int code) override;

private:
    void Op(uint32_t word, int operands);
    void Flag(uint32_t flag);
    void Range(uint32_t word, uint32_t first, uint32_t second);

    VIEWScanner m_scanner;
    std::array<bool, VIEW_FLAG_COUNT>* m_usesFlag = nullptr;
    std::vector<uint32_t>* m_ops = nullptr;
    int m_pending = 0;
};

// The text with its keywords in the base language (toBase) or the user's language;
// unchanged when the user's language is the base language.
std::string TranslateViewText(const std::string& text, bool toBase);
inline std::string ViewTextToBase(const std::string& text) { return TranslateViewText(text, true); }
inline std::string ViewTextToLocal(const std::string& text) { return TranslateViewText(text, false); }
// The same translation whatever the languages are.
std::string TranslateViewWords(const std::string& text, bool toBase);

// The simple form of the view dialogs as text in the user's language: flags that must
// hold (setFlags bit n) or must not (clearFlags bit n), the ranges, and the mark.
std::string BuildViewText(uint32_t setFlags, uint32_t clearFlags, const ViewRange& sizeRange,
                          const ViewRange& ageRange, bool mark);
