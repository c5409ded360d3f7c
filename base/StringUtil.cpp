/*
 * Offers small text helpers for cleaning, comparing, searching and shortening strings. TrimInPlace
 * and TrimTrailingChars write into the caller's buffer, while functions that return std::string
 * leave their input text alone. Case is handled in two ways: names and keys fold ASCII letters
 * only, whereas ToUpper, ToLower, CapitalizeWord and the case-blind search follow the active code
 * page. ReplaceAll, StrIStr and FindNoCaseFrom share one search routine, FindFrom, and both
 * MakeHostKey forms end in MakeSafeName. EllipsizeText carries state from call to call in the
 * caller's position variable.
 */
#include "base/StringUtil.h"

#include "base/Format.h"
#include "platform/CodePage.h"

#include <cstring>

namespace {

bool IsTrimChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
// The cast keeps bytes from 128 up from turning negative where char is signed.
char AnsiLower(char c) { return char(platform::AnsiToLower((unsigned char)c)); }

const char kEllipsis[] = ". . .";
constexpr size_t kEllipsisLength = sizeof(kEllipsis) - 1;

} // namespace

std::string Trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsTrimChar(text[begin]))
        ++begin;
    while (end > begin && IsTrimChar(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Returns a pointer past the leading blanks instead of moving the text, so the result may differ
// from the pointer passed in; a buffer that has to be freed needs its original pointer. The text
// must be writable and not null.
char* TrimInPlace(char* text)
{
    while (IsTrimChar(*text))
        ++text;
    char* end = text + strlen(text);
    while (end > text && IsTrimChar(end[-1]))
        --end;
    *end = 0;
    return text;
}

// Takes at most one quote from each end, and each end on its own, so an unpaired quote goes too.
// The second emptiness check matters for a text that is a single quote.
std::string Unquote(std::string_view text)
{
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    return std::string(text);
}

// Works in one pass, so the ampersands it adds are not escaped again; text that is already escaped
// does change, "&lt;" becoming "&amp;lt;".
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

size_t CountChar(std::string_view text, char c)
{
    size_t n = 0;
    for (char x : text)
        n += (x == c);
    return n;
}

const std::string& EmptyString()
{
    static const std::string empty;
    return empty;
}

std::string ToUpper(std::string_view text) { return platform::CodePage::Active().Upper(text); }

std::string ToLower(std::string_view text) { return platform::CodePage::Active().Lower(text); }

// Bytes outside A-Z and a-z must match exactly, whatever the active code page.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string CapitalizeWord(std::string_view text)
{
    std::string out = ToLower(text);
    if (!out.empty()) {
        // The first character, of however many bytes (case keeps its length).
        const platform::CodePage& page = platform::CodePage::Active();
        const size_t first = page.IsUtf8() ? page.CharSize(out.data(), out.size()) : 1;
        const std::string upper = page.Upper(std::string_view(out).substr(0, first));
        // Replaced only at equal length, so the bytes of the rest keep their places.
        if (upper.size() == first)
            out.replace(0, first, upper);
    }
    return out;
}

// An "x" goes in front unless the text starts with an ASCII letter: "3D Map" gives "x3d_map", and
// an empty text gives "x". Other characters become one underscore per byte.
std::string MakeXmlName(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 1);
    if (text.empty() || !IsAsciiAlpha(text[0]))
        out.push_back('x');
    for (char c : text) {
        if (IsAsciiAlnum(c) || c == '-' || c == '_')
            out.push_back(AsciiLower(c));
        else
            out.push_back('_');
    }
    return out;
}

bool IsUnsafeNameChar(char c)
{
    const unsigned char u = (unsigned char)c;
    // Catches NUL as well, which strchr below would otherwise find as the terminator of its set.
    if (u < 32 || u >= 127)
        return true;
    return strchr("\"()*+,/:<=>?|", c) != nullptr;
}

// Unsafe characters and backslashes are dropped, not replaced; blanks stay.
std::string MakeSafeName(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\\' && !IsUnsafeNameChar(c))
            out.push_back(AsciiLower(c));
    return out;
}

// A null or empty host counts as "localhost"; without a suffix the hyphen is left out too.
std::string MakeHostKey(const char* host, const char* suffix)
{
    if (!host || !*host)
        host = "localhost";
    if (!suffix || !*suffix)
        return MakeSafeName(host);
    return MakeSafeName(std::string(host) + "-" + suffix);
}

std::string MakeHostKey(const char* host, int number)
{
    if (!host || !*host)
        host = "localhost";
    return MakeSafeName(std::string(host) + "-" + std::to_string(number));
}

// Control characters become blanks so that words stay apart, while bytes from 128 up vanish: a tab
// between "a" and "b" gives "a b".
std::string MakePrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = (unsigned char)c;
        if (u >= 128)
            continue;
        out.push_back(u < 32 || u == 127 ? ' ' : c);
    }
    return out;
}

char* TrimTrailingChars(char* text, const char* set)
{
    char* end = text + strlen(text);
    while (end > text && strchr(set, end[-1]))
        --end;
    *end = 0;
    return text;
}

std::string ReplaceChar(std::string_view text, char c, char replacement)
{
    std::string out(text);
    for (char& x : out)
        if (x == c)
            x = replacement;
    return out;
}

namespace {

// Occurrence of the pattern at or after start: ignoring case through the code
// page's table, or exactly. npos when there is none.
size_t FindFrom(std::string_view text, std::string_view pattern, size_t start, bool ignoreCase)
{
    if (!ignoreCase)
        return text.find(pattern, start);
    // These checks come before the subtraction for the last start position, which would wrap
    // around if the pattern were longer than the text.
    if (text.empty() || start >= text.size() || pattern.size() > text.size() - start)
        return std::string_view::npos;
    const platform::CodePage& page = platform::CodePage::Active();
    if (page.IsUtf8()) {
        // Characters of several bytes fold as wholes; folding keeps every length, so
        // an offset in the folded text is one in the text.
        return page.Lower(text).find(page.Lower(pattern), start);
    }
    const size_t last = text.size() - pattern.size();
    for (size_t i = start; i <= last; ++i) {
        size_t k = 0;
        while (k < pattern.size() && AnsiLower(text[i + k]) == AnsiLower(pattern[k]))
            ++k;
        if (k == pattern.size())
            return i;
    }
    return std::string_view::npos;
}

} // namespace

// Searches the original text and goes on behind each match, so replacements are never searched
// themselves: replacing "aa" by "a" in "aaa" gives "aa". An empty pattern matches nothing and
// returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                       bool ignoreCase, bool* replaced)
{
    if (replaced)
        *replaced = false;
    size_t at = pattern.empty() ? std::string_view::npos : FindFrom(text, pattern, 0, ignoreCase);
    if (at == std::string_view::npos)
        return std::string(text);
    if (replaced)
        *replaced = true;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    while (at != std::string_view::npos) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + pattern.size();
        at = FindFrom(text, pattern, from, ignoreCase);
    }
    out.append(text.substr(from));
    return out;
}

const char* StrIStr(const char* text, const char* pattern)
{
    const ptrdiff_t at = FindNoCaseFrom(text, pattern, 0);
    return at < 0 ? nullptr : text + at;
}

// Both start and the result count from the beginning of the text. Gives -1 for a null argument,
// for no match and for a start at or past the end.
ptrdiff_t FindNoCaseFrom(const char* text, const char* pattern, size_t start)
{
    if (!text || !pattern)
        return -1;
    const size_t at = FindFrom(text, pattern, start, true);
    return at == std::string_view::npos ? -1 : ptrdiff_t(at);
}

// Texts that begin with a digit sort before the others and by value, so "9 x" comes before "10 x",
// and both before "abc". Equal values, such as "07" and "7", are decided by comparing the whole
// texts. Neither argument may be null.
int CompareNumberFirst(const char* a, const char* b)
{
    const bool numA = IsAsciiDigit(a[0]), numB = IsAsciiDigit(b[0]);
    if (numA != numB)
        return numA ? -1 : 1;
    if (numA) {
        // Leading digits as a value; values too large for 64 bits saturate.
        const unsigned long long va = strtoull(a, nullptr, 10), vb = strtoull(b, nullptr, 10);
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    const int r = StrICmp(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

const char* EllipsisMarker() { return kEllipsis; }

// Cuts words out of the middle and puts the marker there. The position is -1 at first; afterwards
// it holds the marker's offset, so that passing the result back with it cuts further: "alpha beta
// gamma delta" gives "alpha beta. . . delta" with position 10, then "alpha. . . delta" with 5. A
// text of five characters or fewer, once the old marker is out, returns without a new one and
// leaves the position as it was.
std::string EllipsizeText(std::string_view text, int& position)
{
    std::string t(text);
    if (position != -1 && position >= 0 && size_t(position) < t.size())
        t.erase(size_t(position), kEllipsisLength);
    const long n = long(t.size());
    if (n <= long(kEllipsisLength))
        return t;

    // Walks back out of the word in the middle and over the separators before it; left then
    // becomes the length of the part kept in front.
    long left = n / 2;
    if (IsAsciiAlnum(t[left]))
        while (left > 0 && IsAsciiAlnum(t[left]))
            --left;
    while (left > 0 && !IsAsciiAlnum(t[left]))
        --left;
    if (left > 0)
        left = std::min(n - 1, left + 1);

    // The same walk forwards to the start of the next word, then one step back to keep the
    // separator before it.
    long right = std::min(n - 1, n / 2 + 1);
    if (IsAsciiAlnum(t[right]))
        while (right < n - 1 && IsAsciiAlnum(t[right]))
            ++right;
    while (right < n - 1 && !IsAsciiAlnum(t[right]))
        ++right;
    if (right < n - 1)
        right = std::max(0L, right - 1);

    // At most one character would go, less than the marker adds, so the cut is widened by one on
    // each side.
    if (left + 1 >= right) {
        left = std::max(0L, left - 1);
        right = std::min(n - 1, right + 1);
    } else if (right - left > 10) {
        // A wide cut leaves room for one more character in front; a single word of 30 letters
        // keeps its first and last letters.
        left = left + 1;
    }

    position = int(left);
    return t.substr(0, size_t(left)) + kEllipsis + t.substr(size_t(right));
}
