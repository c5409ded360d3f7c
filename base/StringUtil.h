// Small helpers over 8-bit ANSI text: trimming and unquoting, HTML escaping, case
// changes, names made safe for XML or file names, case-insensitive search and
// replace, a numbers-first comparison and the shortening of labels with an
// ellipsis. Case changes and case-insensitive matching use the ANSI code page's
// own tables; character classes are the plain ASCII ones (bytes from 128 on are
// neither letters, digits nor printable unless a function says otherwise).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Calls block(at) for each sixteen characters of a text of length characters from its
// start; the last call, at length - 16, takes the tail over characters seen already, so
// a block's work must allow a character twice. Gives the count covered: length, or 0
// for a text shorter than sixteen, which the caller takes one character at a time.
template <class Size, class Block>
Size ForEachSixteen(Size length, Block&& block)
{
    if (length < 16)
        return 0;
    Size at = 0;
    for (; at + 16 <= length; at += 16)
        block(at);
    if (at < length)
        block(length - 16);
    return length;
}

// Without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string Trim(std::string_view text);
// Cuts the text in place after its last character that is none of those four;
// returns a pointer to its first such character.
char* TrimInPlace(char* text);
// Without one leading and one trailing double quote, each only when present.
std::string Unquote(std::string_view text);
// "<", ">", "&" and the double quote as entities; the apostrophe stays.
std::string EscapeHtml(std::string_view text);
size_t CountChar(std::string_view text, char c);
// One process-wide empty string.
const std::string& EmptyString();

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
// Equal when only ASCII letter case differs (protocol words: encodings, parameter
// names); other bytes compare as they are, whatever the code page.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
// First character upper case, the others lower case.
std::string CapitalizeWord(std::string_view text);

// A name usable as an XML element or attribute name.
std::string MakeXmlName(std::string_view text);
bool IsUnsafeNameChar(char c);
// Lower-cased, without backslashes and without unsafe name characters.
std::string MakeSafeName(std::string_view text);
// MakeSafeName of "host-suffix" (or of the host alone without a suffix); a null or
// empty host counts as "localhost".
std::string MakeHostKey(const char* host, const char* suffix);
std::string MakeHostKey(const char* host, int number);
// Bytes from 128 on dropped, other unprintable characters made blanks.
std::string MakePrintable(std::string_view text);

// Cuts the text in place after its last character that is not in the set.
char* TrimTrailingChars(char* text, const char* set);
std::string ReplaceChar(std::string_view text, char c, char replacement);
// Every occurrence of the pattern replaced, left to right; replacements are not
// searched again. An empty pattern changes nothing. *replaced tells whether
// anything was replaced.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                       bool ignoreCase, bool* replaced = nullptr);

// The first occurrence of the pattern ignoring case, or null. An empty text never
// matches; an empty pattern matches at the start of any other text.
const char* StrIStr(const char* text, const char* pattern);
inline char* StrIStr(char* text, const char* pattern)
{
    return const_cast<char*>(StrIStr(static_cast<const char*>(text), pattern));
}
// Index of the first occurrence ignoring case at or after start, or -1.
ptrdiff_t FindNoCaseFrom(const char* text, const char* pattern, size_t start);

// Texts that begin with a digit come first, by the value of their leading digits;
// the rest, and numbers of equal value, compare ignoring case. -1, 0 or 1.
int CompareNumberFirst(const char* a, const char* b);

// ". . ."
const char* EllipsisMarker();
// Shortens the text around its middle with the marker. position is -1 for a text
// without a marker; otherwise the marker that the previous call put there is
// removed first. position becomes where the new marker stands. A label calls it
// repeatedly while its text is too wide, each call removing a word or two more.
std::string EllipsizeText(std::string_view text, int& position);
