/*
 * Parses one yEnc control line into a slot per keyword and checks that the keywords its kind
 * requires are there. Parse picks the kind's row for prefix, shortest length and required bits,
 * then scans word=value pairs, using FindKeyword to choose the slot and ReadNumber to convert its
 * text. Get reads those slots, so its answers belong to the last line whose prefix was accepted.
 */
#include "store/YencLine.h"

#include "base/StringUtil.h"
#include "platform/CodePage.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

namespace yencline {

struct KeywordInfo {
    const char* name;
    int base;  // 0 for the name, read as text
};
// Indexed by YencLine::Keyword, so the order must match that enum. Names stay lower case because
// FindKeyword folds only the word from the line.
const KeywordInfo kKeywords[] = {
    {"line", 10}, {"size", 10}, {"name", 0}, {"part", 10}, {"total", 10},
    {"begin", 10}, {"end", 10}, {"pcrc32", 16}, {"crc32", 16},
};

struct KindInfo {
    const char* prefix;
    size_t shortest;
    unsigned required;  // bit per keyword
};
constexpr unsigned Bit(YencLine::Keyword k) { return 1u << k; }
// Indexed by the kind passed to Parse. The last two rows share a prefix, so only the caller's kind
// decides whether a part number is required.
const KindInfo kKinds[] = {
    {"=ybegin ", 26, Bit(YencLine::Line) | Bit(YencLine::Size) | Bit(YencLine::Name)},
    {"=ypart ", 20, Bit(YencLine::Begin) | Bit(YencLine::End)},
    {"=yend ", 12, Bit(YencLine::Size)},
    {"=yend ", 19, Bit(YencLine::Size) | Bit(YencLine::Part)},
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The whole text as an unsigned number in the base; false for any other character
// or a value beyond 64 bits.
bool ReadNumber(std::string_view text, int base, uint64_t& value)
{
    value = 0;
    for (char c : text) {
        int digit = platform::HexDigitValue(c);
        // Tests before multiplying, so nothing wraps: in base 10, 1844674407370955161 may take a
        // final 5 but not a 6.
        if (digit < 0 || digit >= base || value > (std::numeric_limits<uint64_t>::max() - uint64_t(digit)) / uint64_t(base))
            return false;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    return true;
}

int FindKeyword(std::string_view word)
{
    for (int i = 0; i < YencLine::Other; ++i) {
        const char* name = kKeywords[i].name;
        if (strlen(name) != word.size())
            continue;
        bool same = true;
        for (size_t j = 0; j < word.size() && same; ++j)
            same = tolower((unsigned char)word[j]) == name[j];
        if (same)
            return i;
    }
    return YencLine::Other;
}

} // namespace yencline

bool YencLine::Get(int keyword, uint64_t& value) const
{
    if (!Has(keyword))
        return false;
    value = m_slots[keyword].value;
    return true;
}

bool YencLine::Parse(int kind, const char* line, size_t length)
{
    if (kind < 0 || kind > PartEndLine)
        return false;
    const yencline::KindInfo& info = yencline::kKinds[kind];
    size_t prefixLength = strlen(info.prefix);
    if (length < info.shortest || memcmp(line, info.prefix, prefixLength) != 0)
        return false;
    // A line refused above keeps the previous slots; one refused later has already overwritten
    // them.
    for (Slot& slot : m_slots)
        slot = Slot();

    std::string_view rest(line + prefixLength, length - prefixLength);
    if (rest.size() > 1 && line[length - 2] == '\r')
        rest.remove_suffix(2);
    // The text ends at a NUL byte, as a C text would.
    rest = rest.substr(0, rest.find('\0'));

    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && yencline::IsBlankOrTab(rest[at]))
            ++at;
        size_t wordStart = at;
        while (at < rest.size() && rest[at] != '=' && !yencline::IsBlankOrTab(rest[at]))
            ++at;
        if (at == rest.size())
            break;
        std::string_view word = rest.substr(wordStart, at - wordStart);
        // Blanks may stand before the '=' but not after it: "size= 5" stores 0 and skips the 5 as
        // a stray word.
        while (at < rest.size() && yencline::IsBlankOrTab(rest[at]))
            ++at;
        if (at == rest.size() || rest[at] != '=')
            continue;  // a word without '=' is ignored
        ++at;
        int keyword = yencline::FindKeyword(word);
        // Unknown keywords share the Other slot, and a repeated keyword keeps its last value.
        Slot& slot = m_slots[keyword];
        slot.present = true;
        // The name runs to the end of the text, blanks and '=' included, so a keyword after it
        // becomes part of the name.
        if (keyword == Name) {
            m_name.assign(rest.substr(at));
            break;
        }
        // A line feed left at the end (a line without its carriage return) ends the
        // value like a blank.
        size_t valueStart = at;
        while (at < rest.size() && !yencline::IsBlankOrTab(rest[at]) && rest[at] != '\n')
            ++at;
        std::string_view value = rest.substr(valueStart, at - valueStart);
        slot.value = 0;
        if (!value.empty() && keyword != Other &&
            !yencline::ReadNumber(value, yencline::kKeywords[keyword].base, slot.value))
            return false;
    }
    // Presence alone counts here: "size=" passes with the value 0.
    for (int k = 0; k < KeywordCount; ++k) {
        if ((info.required & (1u << k)) && !m_slots[k].present)
            return false;
    }
    return true;
}
