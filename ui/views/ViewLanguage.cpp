/*
 * Compiles view expressions into postfix programs and carries their keywords between the user's
 * language and the base language. One keyword table feeds two word maps, built together at the
 * first look-up, which serve both the scanner and the translation. ParseInto runs the parser over
 * the scanner, while Op, Flag and Range append words to the caller's vector and count the operands
 * still waiting for an operator. The scanner knows the user's words only, so an expression stored
 * in the base language must be translated before it is compiled. BuildViewText works in the other
 * direction, from flag masks and ranges to text.
 */
#include "ui/views/ViewLanguage.h"
#include "ui/views/ViewLanguage.y.h"

#include "base/LanguageWords.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "ui/Resources.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace viewlanguage {

constexpr ViewKeyword Keywords[] = {
    {'&', 7, WORD_AND},          {'|', 7, WORD_OR},           {'!', 7, WORD_NOT},
    {'+', 7, WORD_VIEW_MARK},    {FLAG, 0, WORD_VIEW_FLAG0},  {FLAG, 1, WORD_VIEW_FLAG0 + 1},
    {FLAG, 2, WORD_VIEW_FLAG0 + 2}, {FLAG, 3, WORD_VIEW_FLAG0 + 3}, {FLAG, 4, WORD_VIEW_FLAG0 + 4},
    {FLAG, 5, WORD_VIEW_FLAG0 + 5}, {FLAG, 6, WORD_VIEW_FLAG0 + 6},
};

// The keyword maps of the user's and the base language, keyed by the lowered word.
// A word given to two rows finds the later one.
struct KeywordMaps {
    KeywordMaps()
    {
        for (const ViewKeyword& row : Keywords) {
            for (int base = 0; base < 2; ++base) {
                const std::string word = Resources::GetStringFrom(row.msgId, base != 0);
                // A keyword with no string in this language gets no entry, so an empty word cannot
                // match it.
                if (!word.empty())
                    maps[base].insert_or_assign(ToLower(word), &row);
            }
        }
    }
    // Index 0 holds the user's language, index 1 the base language. The values point into the
    // static table, so a keyword already found outlives a reset of the maps.
    std::unordered_map<std::string, const ViewKeyword*> maps[2];
};

// Covers building and deleting the maps. A look-up searches them after the lock is released, so a
// reset must not run beside one.
std::mutex g_lock;
KeywordMaps* g_maps = nullptr;

const KeywordMaps& Maps()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // If building throws, g_maps stays null and the next look-up tries again.
    if (!g_maps)
        g_maps = new KeywordMaps();
    return *g_maps;
}

} // namespace viewlanguage

const ViewKeyword* FindViewKeyword(const std::string& word, bool base)
{
    const auto& map = viewlanguage::Maps().maps[base ? 1 : 0];
    auto it = map.find(ToLower(word));
    return it == map.end() ? nullptr : it->second;
}

void ResetViewKeywords()
{
    std::lock_guard<std::mutex> lock(viewlanguage::g_lock);
    delete viewlanguage::g_maps;
    viewlanguage::g_maps = nullptr;
}

// A value whose flag is false is ignored: Set(true, 5, false, 9) gives low 5 and an open high
// side.
void ViewRange::Set(bool hasLow, uint32_t lowValue, bool hasHigh, uint32_t highValue)
{
    present = hasLow || hasHigh;
    low = hasLow ? lowValue : VIEW_NO_BOUND;
    high = hasHigh ? highValue : VIEW_NO_BOUND;
}

bool ViewRange::IsOrdered(bool isAge) const
{
    // This test must come first, since an open side is stored as the largest number and would
    // distort the comparison. Equal limits pass; an age of <30,7> is in order, as is a size of
    // [7,30].
    if (!present || low == VIEW_NO_BOUND || high == VIEW_NO_BOUND)
        return true;
    return isAge ? low >= high : high >= low;
}

VIEWScanner::VIEWScanner(const std::string& text)
    // Text after a NUL is not part of the expression.
    : GScanner<VIEWSTYPE>(nullptr, 256), m_text(text.c_str()), m_stream(m_text)
{
    // The base class is constructed before m_stream exists, so it starts with a null input and
    // gets the stream here.
    SetInput(&m_stream);
}

int VIEWScanner::Number()
{
    // As strtoul reads it: a number beyond 32 bits is the largest one.
    uint64_t value = 0;
    for (const char* p = Text(); *p; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        // Checking after each digit keeps the 64-bit value from overflowing. 4294967296 becomes
        // 4294967295, which is VIEW_NO_BOUND, so as a bound it leaves that side open.
        if (value > VIEW_NO_BOUND) {
            value = VIEW_NO_BOUND;
            break;
        }
    }
    m_value = VIEWSTYPE(value);
    return NUMBER;
}

int VIEWScanner::Word()
{
    const ViewKeyword* keyword = FindViewKeyword(std::string(Text(), size_t(TextLength())), false);
    if (!keyword)
        return '?';
    m_value = keyword->value;
    return keyword->token;
}

bool VIEWParser::OnError(int code) { Raise(code); }

// `operands` is the net change in pending operands: -1 for an operator that takes two results and
// leaves one.
void VIEWParser::Op(uint32_t word, int operands)
{
    m_ops->push_back(word);
    m_pending += operands;
}

void VIEWParser::Flag(uint32_t flag)
{
    // Twenty pending operands pass and the next one throws before its word is stored. Order
    // matters more than length: a b AND c AND never has more than two pending.
    if (++m_pending > VIEW_OPERAND_LIMIT)
        throw XError(kErrorCode, int32_t(MSG_VIEW_TOO_COMPLEX));
    m_ops->push_back(VIEWOP_FLAG0 + flag);
    (*m_usesFlag)[flag] = true;
}

void VIEWParser::Range(uint32_t word, uint32_t first, uint32_t second)
{
    if (++m_pending > VIEW_OPERAND_LIMIT)
        throw XError(kErrorCode, int32_t(MSG_VIEW_TOO_COMPLEX));
    // Three words, but one operand. The bounds are raw numbers, so whoever reads the program must
    // step over them: a bound of 3 is not VIEWOP_AND.
    m_ops->insert(m_ops->end(), {word, first, second});
}

bool VIEWParser::ParseInto(std::array<bool, VIEW_FLAG_COUNT>& usesFlag, std::vector<uint32_t>& ops,
                           std::string* errorText)
{
    // Only the program is cleared. Flags are set to true and never back to false, so the caller
    // supplies `usesFlag` already cleared.
    ops.clear();
    m_pending = 0;
    m_usesFlag = &usesFlag;
    m_ops = &ops;
    bool ok = false;
    try {
        ok = Parse(&m_scanner) == 0;
    } catch (const XError& e) {
        if (errorText) {
            // The parser's own error codes share one syntax message; other errors, such as too
            // many operands, keep their own text.
            const int id = e.GetMsgId();
            *errorText = id == kSyntaxError || id == kStackOverflow || id == kUnrecoverable
                             ? Resources::GetString(MSG_VIEW_SYNTAX)
                             : e.GetText();
        }
    } catch (const std::exception& e) {
        if (errorText)
            *errorText = e.what();
    } catch (...) {
    }
    // The handlers swallow the exception, so a failed parse also gets here and drops the pointers
    // to the caller's objects.
    m_usesFlag = nullptr;
    m_ops = nullptr;
    return ok;
}

std::string TranslateViewWords(const std::string& text, bool toBase)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        if (!IsLanguageAlnum((unsigned char)text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsLanguageAlnum((unsigned char)text[end]))
            ++end;
        const std::string word = text.substr(i, end - i);
        // The word is looked up in the language being translated from, the opposite of the target.
        const ViewKeyword* keyword = FindViewKeyword(word, !toBase);
        // Numbers and unknown words are copied as they stand; a keyword takes the target string's
        // spelling, whatever its letter case was.
        out += keyword ? Resources::GetStringFrom(keyword->msgId, toBase) : word;
        i = end;
    }
    return out;
}

std::string TranslateViewText(const std::string& text, bool toBase)
{
    return Resources::IsBaseLanguage() ? text : TranslateViewWords(text, toBase);
}

// With setFlags 1, clearFlags 4 and a size from 10 upwards, the result is flag 0's word, AND, NOT,
// flag 2's word, AND, [10,*], with the words in the user's language.
std::string BuildViewText(uint32_t setFlags, uint32_t clearFlags, const ViewRange& sizeRange,
                          const ViewRange& ageRange, bool mark)
{
    std::string text;
    bool first = true;
    auto separate = [&] {
        if (!first)
            text += " " + Resources::GetString(WORD_AND) + " ";
        first = false;
    };
    auto bound = [](uint32_t value) {
        if (value == VIEW_NO_BOUND)
            return std::string("*");
        // The largest 32-bit value has ten digits, so 16 characters are enough.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
        return std::string(digits);
    };
    // The parentheses make the mark apply to the whole expression and not just its first term.
    if (mark)
        text += Resources::GetString(WORD_VIEW_MARK) + " (";
    for (int n = 0; n < VIEW_FLAG_COUNT; ++n) {
        const uint32_t bit = 1u << n;
        if (!((setFlags | clearFlags) & bit))
            continue;
        separate();
        // A flag set in both masks is written once, as negated.
        if (clearFlags & bit)
            text += Resources::GetString(WORD_NOT) + " ";
        text += Resources::GetString(WORD_VIEW_FLAG0 + uint32_t(n));
    }
    if (sizeRange.present) {
        separate();
        text += "[" + bound(sizeRange.low) + "," + bound(sizeRange.high) + "]";
    }
    if (ageRange.present) {
        separate();
        text += "<" + bound(ageRange.low) + "," + bound(ageRange.high) + ">";
    }
    if (mark)
        text += ")";
    return text;
}
