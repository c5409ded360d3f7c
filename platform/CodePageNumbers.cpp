// Conversions to and from any code page by number, through one pair of iconv
// descriptors a page; 1252 goes through the program's own table.
#include "platform/CodePage.h"

#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Order matters: only a high unit followed by a low one counts. D83D DE00 is a pair, while DE00
// D83D is two lone surrogates.
bool IsSurrogatePair(char16_t high, char16_t low)
{
    return high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
}

// This list is the gate for single-byte pages. A number missing here gets size 0 from
// CodePageMaxCharSize, and both conversions then refuse it before iconv is asked.
bool IsKnownSingleBytePage(unsigned cp)
{
    static const unsigned kPages[] = {437,   720,   737,   775,   850,   852,   855,   857,   858,   860,   861,
                                      862,   863,   864,   865,   866,   869,   874,   1250,  1251,  1252,  1253,
                                      1254,  1255,  1256,  1257,  1258,  10000, 10007, 20127, 20866, 21866, 28591,
                                      28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28603,
                                      28604, 28605, 28606};
    for (unsigned p : kPages)
        if (p == cp)
            return true;
    return false;
}

std::string IconvNameOf(unsigned cp)
{
    switch (cp) {
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28600: return "ISO-8859-10";
    case 28603: return "ISO-8859-13";
    case 28604: return "ISO-8859-14";
    case 28605: return "ISO-8859-15";
    case 28606: return "ISO-8859-16";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: break;
    }
    // The ISO 8859 part number is the distance from 28590, so 28592 gives ISO-8859-2.
    if (cp >= 28591 && cp <= 28599)
        return "ISO-8859-" + std::to_string(cp - 28590);
    return "CP" + std::to_string(cp);
}

// One pair of iconv descriptors per page, made on first use and kept for the life of
// the process (other threads may be converting).
struct PagePair {
    // An iconv descriptor carries conversion state between calls, so one thread at a time may use
    // this pair.
    std::mutex lock;
    // The value iconv_open returns on failure. Each direction is tested separately, so a page may
    // convert one way and not the other.
    iconv_t toWide = (iconv_t)-1;
    iconv_t fromWide = (iconv_t)-1;
};

// The static lock covers only the look-up and the opening; conversions take the pair's own lock,
// so different pages can convert at the same time. Neither map nor pairs are ever freed, which
// keeps the returned pointer valid without the lock. A failed open is remembered and not tried
// again.
PagePair* PairFor(unsigned cp)
{
    static std::mutex lock;
    static auto* pairs = new std::map<unsigned, PagePair*>;
    std::lock_guard<std::mutex> guard(lock);
    PagePair*& pair = (*pairs)[cp];
    if (!pair) {
        pair = new PagePair;
        std::string name = IconvNameOf(cp);
        // Naming the byte order keeps iconv from writing a byte order mark, which would otherwise
        // count as a first unit.
        pair->toWide = iconv_open("UTF-16LE", name.c_str());
        pair->fromWide = iconv_open(name.c_str(), "UTF-16LE");
    }
    return pair;
}

} // namespace

unsigned CodePageMaxCharSize(unsigned codePage)
{
    if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361 ||
        codePage == 51949)
        return 2;
    if (codePage == 51932)  // JIS X 0212 characters take three bytes
        return 3;
    if (codePage == 65001 || codePage == 54936)
        return 4;
    return IsKnownSingleBytePage(codePage) ? 1 : 0;
}

// EUC-JP, GB18030 and UTF-8 give false for every byte although their characters may take several,
// so false does not prove a single-byte character.
bool IsCodePageLeadByte(unsigned codePage, unsigned char c)
{
    switch (codePage) {
    // The gap from A0 to DF holds the single-byte katakana of this page.
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    case 1361: return (c >= 0x84 && c <= 0xD3) || (c >= 0xD8 && c <= 0xDE) || (c >= 0xE0 && c <= 0xF9);
    case 51949: return c >= 0xA1 && c <= 0xFE;
    default: return false;
    }
}

// The page is converted whole into a buffer and copied only once it is known to fit, so out stays
// untouched when the result is 0. Empty text gives 0 as well; a caller that must tell it from
// failure has to check the length first.
size_t CodePageToWide(unsigned codePage, bool failOnInvalid, const char* text, size_t length, char16_t* out,
                      size_t capacity)
{
    if (CodePageMaxCharSize(codePage) == 0)
        return 0;
    if (codePage == 1252) {
        // Each byte of 1252 becomes exactly one unit, so the length is already the size needed.
        if (length > capacity)
            return 0;
        const CodePage* page = CodePage::ForNumber(1252);
        for (size_t i = 0; i < length; ++i)
            out[i] = page->m_decode[(unsigned char)text[i]];
        return length;
    }
    PagePair* pair = PairFor(codePage);
    if (pair->toWide == (iconv_t)-1)
        return 0;
    std::string bytes;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(pair->lock);
        CodePage::Converter::Run(pair->toWide, text, length, bytes, [&](const char*, size_t, std::string& o) {
            failed = true;
            // U+FFFD in little-endian order, matching the UTF-16LE output around it.
            o.append("\xFD\xFF", 2);
            return size_t(1);
        });
    }
    size_t units = bytes.size() / 2;
    // Tested after the whole run: one invalid byte anywhere rejects the text under failOnInvalid.
    if ((failed && failOnInvalid) || units > capacity)
        return 0;
    memcpy(out, bytes.data(), units * 2);
    return units;
}

size_t WideToCodePage(unsigned codePage, const char16_t* text, size_t count, char* out, size_t capacity)
{
    if (CodePageMaxCharSize(codePage) == 0)
        return 0;
    std::string bytes;
    if (codePage == 1252) {
        bytes = CodePage::ForNumber(1252)->FromUtf16(std::u16string_view(text, count));
    } else {
        PagePair* pair = PairFor(codePage);
        if (pair->fromWide == (iconv_t)-1)
            return 0;
        // Held to the end of this branch, since the descriptor is in use throughout Run.
        std::lock_guard<std::mutex> guard(pair->lock);
        CodePage::Converter::Run(pair->fromWide, reinterpret_cast<const char*>(text), count * 2, bytes,
                                 [](const char* rest, size_t left, std::string& o) {
                                     o += '?';
                                     char16_t u[2] = {0, 0};
                                     // The bytes are copied into units because a char pointer
                                     // promises no alignment for char16_t.
                                     memcpy(u, rest, left >= 4 ? 4 : left >= 2 ? 2 : 0);
                                     // A surrogate pair is one character and so gives one '?' for
                                     // its four bytes; a lone surrogate or any other unit gives
                                     // one for two.
                                     return left >= 4 && IsSurrogatePair(u[0], u[1]) ? size_t(4)
                                            : left >= 2                               ? size_t(2)
                                                                                      : left;
                                 });
    }
    if (bytes.size() > capacity)
        return 0;
    memcpy(out, bytes.data(), bytes.size());
    return bytes.size();
}

} // namespace platform
