/*
 * Turns a post's subject into a key shared by its parts and stores the hash of that text in an
 * index record. ComputeSubjectKey cuts trailing blanks, passes over reply prefixes, lets
 * ParsePartCounter look for a counter in the rest, has MakeSubjectKey put "*" for the part number,
 * and hashes the collapsed result. ExtractSubjectKey takes the same route for a row but keeps the
 * prefixes and hashes nothing. Counter offsets count from the start of the text that was parsed,
 * so the key must be built from that same text.
 */
#include "articles/headers/SubjectKey.h"

#include "articles/data/ArticleRec.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "content/ReplyPrefixes.h"
#include "settings/Params.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace subjectkey {

enum CharClass : uint8_t { None = 0, Letter = 1, Digit = 2, Punct = 3, Blank = 4 };

// Over Windows-1252 codes.
struct ClassTable {
    CharClass cls[256] = {};
    ClassTable()
    {
        auto range = [&](int a, int b, CharClass c) {
            for (int i = a; i <= b; ++i)
                cls[i] = c;
        };
        range('A', 'Z', Letter);
        range('a', 'z', Letter);
        for (int c : {138, 140, 142, 154, 156, 158, 159})
            cls[c] = Letter;
        range(192, 214, Letter);
        range(216, 246, Letter);
        range(248, 255, Letter);
        range('0', '9', Digit);
        range(33, 47, Punct);
        range(58, 64, Punct);
        range(91, 96, Punct);
        range(123, 127, Punct);
        range(146, 153, Punct);
        cls[155] = Punct;
        range(161, 191, Punct);
        cls[215] = Punct;
        cls[247] = Punct;
        for (int c : {9, 10, 13, 32})
            cls[c] = Blank;
    }
};

CharClass ClassOf(char c)
{
    static const ClassTable table;
    return table.cls[uint8_t(c)];
}

bool IsAlnum(char c) { return ClassOf(c) == Letter || ClassOf(c) == Digit; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters passed over between a file name's stem and its point.
bool IsNameSeparator(char c) { return c && strchr(" \t_$~!#%&-{}@`'()+=;[].", c) != nullptr; }

// A run of digits as a number that saturates: a part number or total of any length
// never wraps into a small value that would pass for a counter.
int ReadNumber(std::string_view s, size_t& pos)
{
    int64_t value = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        // The value before each step is at most 2147483647, so ten times it plus a digit fits in
        // 64 bits. "4294967297" ends as 2147483647, where wrapping to 32 bits would have given 1.
        value = std::min<int64_t>(value * 10 + (s[pos] - '0'), INT32_MAX);
        ++pos;
    }
    return int(value);
}

struct Slot {
    bool used = false;
    int part = 0;
    int total = 0;
    size_t numberOffset = 0;
    size_t numberLength = 0;
    size_t open = 0;   // the opening bracket
    size_t close = 0;  // the closing bracket
};

} // namespace subjectkey

bool HasFileNameTag(std::string_view text, size_t begin, size_t end)
{
    using namespace subjectkey;
    for (size_t p = begin; p < end && p < text.size(); ++p) {
        char c = text[p];
        if (c == '.' && p > begin) {
            // Steps back over separators to the stem: in "photo).jpg" the point is at 6, q stops
            // at 5 and text[4] is "o".
            size_t q = p;
            while (q > begin && IsNameSeparator(text[q - 1]))
                --q;
            if (q > begin && IsAlnum(text[q - 1])) {
                // Counts the run after the point, reading past end if it goes on there, so a long
                // word is not taken for a short extension. "jpg" gives 3 and passes, "12345" gives
                // 5 and does not; "1.5" has the right shape and passes too.
                size_t n = 0;
                while (p + 1 + n < text.size() && IsAlnum(text[p + 1 + n]))
                    ++n;
                if (n >= 1 && n <= 4)
                    return true;
            }
        } else if ((c == 'y' || c == 'Y') && (p == begin || ClassOf(text[p - 1]) == Punct || ClassOf(text[p - 1]) == Blank) &&
                   p + 4 <= text.size() && StrNICmp(text.data() + p, "yenc", 4) == 0) {
            // The word must also end here: "yEnc" at the end of the text or before "(" passes,
            // "yEncoded" does not.
            char after = p + 4 < text.size() ? text[p + 4] : '\0';
            if (!after || ClassOf(after) == Punct || ClassOf(after) == Blank)
                return true;
        }
    }
    return false;
}

namespace subjectkey {

// Where the next "(" or "[" from pos is; the text's size when none is.
size_t NextOpening(std::string_view s, size_t pos)
{
#if defined(__SSE2__)
    // Sixteen characters at a time: every subject received is searched, and most
    // hold no bracket at all.
    const __m128i round = _mm_set1_epi8('('), square = _mm_set1_epi8('[');
    for (; pos + 16 <= s.size(); pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, round), _mm_cmpeq_epi8(v, square)));
        // Bit n of the mask stands for byte n, so the lowest set bit is the nearest bracket:
        // brackets at bytes 3 and 7 give mask 136, which has 3 trailing zeros.
        if (mask != 0)
            return pos + size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; pos < s.size(); ++pos)
        if (s[pos] == '(' || s[pos] == '[')
            return pos;
    return s.size();
}

} // namespace subjectkey

bool ParsePartCounter(std::string_view s, bool allowPartZero, bool allowSinglePart, PartCounter& out)
{
    using namespace subjectkey;
    // Indexed by form: 0 for "(3/12)", 1 for "(3 of 12)", 2 for "[3/12]", 3 for "[3 of 12]".
    // Numbers parted by blanks alone, as in "(3 12)", go with the slash forms. A later counter of
    // a form replaces an earlier one.
    Slot slots[4];
    size_t pos = 0;
    while ((pos = NextOpening(s, pos)) < s.size()) {
        const char c = s[pos];
        size_t open = pos;
        int form = c == '(' ? 0 : 2;
        char closing = c == '(' ? ')' : ']';
        size_t p = pos + 1;
        pos = open + 1;  // where a failed attempt resumes
        if (p >= s.size() || !IsDigit(s[p]))
            continue;
        size_t numberOffset = p;
        int part = ReadNumber(s, p);
        size_t numberLength = p - numberOffset;
        size_t spaces = p;
        while (p < s.size() && s[p] == ' ')
            ++p;
        bool separated = p > spaces;
        if (p < s.size() && s[p] == '/') {
            ++p;
            separated = true;
        } else if (s.compare(p, 2, "of") == 0) {
            p += 2;
            ++form;
            separated = true;
        }
        if (!separated)
            continue;
        while (p < s.size() && s[p] == ' ')
            ++p;
        if (p >= s.size() || !IsDigit(s[p]))
            continue;
        int total = ReadNumber(s, p);
        if (p >= s.size() || s[p] != closing)
            continue;
        // A complete counter is passed over whole, even one dropped by the next test, such as
        // "(5/3)" or "(1/0)".
        pos = p + 1;
        if (total < 1 || part > total)
            continue;
        slots[form] = Slot{true, part, total, numberOffset, numberLength, open, p};
    }
    // Slash forms are preferred to "of" forms, and round brackets to square ones within each. The
    // first form present decides alone: with "(1/9000) [1/5]" the total above 8000 refuses the
    // subject, and the square counter is not tried.
    for (int form : {0, 2, 1, 3}) {
        const Slot& slot = slots[form];
        if (!slot.used)
            continue;
        if ((slot.part == 0 && !allowPartZero) || (slot.total == 1 && !allowSinglePart) || slot.total > 8000)
            return false;
        if (GetParamInt(PRM_Attachment_RequireFilenameWithTag) != 0 && !HasFileNameTag(s, 0, slot.open) &&
            !HasFileNameTag(s, slot.close + 1, s.size()))
            return false;
        // Part 0, where the caller allows it, gives index -1.
        out.partIndex = slot.part - 1;
        out.total = slot.total;
        out.numberOffset = int32_t(slot.numberOffset);
        out.numberLength = int32_t(slot.numberLength);
        return true;
    }
    return false;
}

std::string MakeSubjectKey(std::string_view subject, int32_t numberOffset, int32_t numberLength)
{
    std::string key;
    key.reserve(subject.size());
    key.append(subject.substr(0, size_t(numberOffset)));
    key += '*';
    key.append(subject.substr(size_t(numberOffset + numberLength)));
    return key;
}

std::string_view CollapseSubject(std::string_view text, std::string& buffer)
{
    // Most subjects have single blanks between words and none at the ends: they are
    // their own collapsed form.
    bool asIs = text.empty() || (text.front() != ' ' && text.back() != ' ');
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time: no tab, CR or LF, and no blank before a blank.
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    // The second load starts one byte later, hence 17 bytes for a step of 16: each blank is
    // compared with the character after it, across block borders too.
    for (; asIs && i + 17 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
        const __m128i controls =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        const __m128i doubled = _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space));
        asIs = _mm_movemask_epi8(_mm_or_si128(controls, doubled)) == 0;
    }
#endif
    // Takes the characters that no block covered. Reading text[i + 1] stays inside because the
    // text is known not to end in a space.
    for (; asIs && i < text.size(); ++i)
        asIs = subjectkey::ClassOf(text[i]) != subjectkey::Blank ||
               (text[i] == ' ' && subjectkey::ClassOf(text[i + 1]) != subjectkey::Blank);
    if (asIs)
        return text;
    // From here the result lives in the buffer: text must not point into it, and the returned view
    // lasts until the buffer next changes.
    buffer.clear();
    bool blank = false;
    for (char c : text) {
        if (subjectkey::ClassOf(c) == subjectkey::Blank) {
            // A run of blanks is only noted, and written as one space when another word follows,
            // so leading and trailing runs vanish.
            blank = !buffer.empty();
            continue;
        }
        if (blank)
            buffer += ' ';
        blank = false;
        buffer += c;
    }
    return buffer;
}

uint32_t CollapseAndHashSubject(std::string_view text)
{
    std::string buffer;
    const std::string_view collapsed = CollapseSubject(text, buffer);
    return uint32_t(HashStringPrime(collapsed.data(), collapsed.size()));
}

void CutTrailingBlanks(std::string& text)
{
    // An all-blank text gives npos and is emptied. CR and LF are not cut here.
    size_t end = text.find_last_not_of(" \t");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

bool ComputeSubjectKey(std::string& subject, ArticleRec& record, PartCounter* counter, size_t* prefixLength,
                       std::string* key, const std::string_view* msgId)
{
    // The subject's hash, and the Message-ID's beside it when given: two chains of
    // the hash walked side by side.
    thread_local std::string collapsedBuffer;
    auto setHashes = [&](std::string_view text) {
        std::string_view texts[2] = {CollapseSubject(text, collapsedBuffer), msgId ? *msgId : std::string_view()};
        int32_t hashes[2];
        HashStringPrimes(texts, msgId ? 2 : 1, hashes);
        record.SetSubjectHash(uint32_t(hashes[0]));
        if (msgId)
            record.SetMsgIdHash(hashes[1]);
    };
    // Comes first because it changes the caller's string: rest is a view into it, and the prefix
    // length is measured on it.
    CutTrailingBlanks(subject);
    bool reply = HasReplyPrefix(subject.c_str());
    record.SetFlag(ArticleRec::FlagReplySubject, reply);
    size_t skipped = reply ? size_t(SkipReplyPrefixes(subject.c_str()) - subject.c_str()) : 0;
    if (prefixLength)
        *prefixLength = skipped;
    const std::string_view rest = std::string_view(subject).substr(skipped);
    PartCounter found;
    if (ParsePartCounter(rest, false, false, found) && (counter || found.partIndex == 0)) {
        std::string subjectKey = MakeSubjectKey(rest, found.numberOffset, found.numberLength);
        setHashes(subjectKey);
        if (key)
            *key = subjectKey;
        if (counter)
            *counter = found;
        return counter != nullptr;
    }
    setHashes(rest);
    return false;
}

bool ExtractSubjectKey(const std::string& subject, bool allowPartZero, bool allowSinglePart, int32_t& partIndex,
                       int32_t& total, std::string& key)
{
    std::string text = subject;
    CutTrailingBlanks(text);
    PartCounter found;
    if (!ParsePartCounter(text, allowPartZero, allowSinglePart, found))
        return false;
    partIndex = found.partIndex;
    total = found.total;
    key = MakeSubjectKey(text, found.numberOffset, found.numberLength);
    return true;
}
