// The ANSI code page: the program's 8-bit text. It follows the user's locale (the
// character set of LC_ALL, LC_CTYPE or LANG): UTF-8 gives 65001, a single-byte or
// East Asian locale the Windows page of its script, and a locale that names no set
// (C, POSIX) 65001 too, since every boundary the program talks to (GTK, file names)
// is UTF-8. The environment variable PELBO_ACP names another page for tests
// (1250-1258, 874, 932, 936, 949, 950 or 65001). Windows-1252 runs on the program's
// own tables; the other pages are read through iconv. Nothing here depends on the C
// locale's character classes.
//
// Under 65001, text that is not valid UTF-8 is read as Windows-1252: that is what
// earlier builds stored (settings, folder rows, file names), and it keeps every byte
// a character instead of a replacement mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

size_t CodePageToWide(unsigned, bool, const char*, size_t, char16_t*, size_t);
size_t WideToCodePage(unsigned, const char16_t*, size_t, char*, size_t);

class CodePage {
public:
    // The active ANSI code page, chosen once from PELBO_ACP or else the locale (an
    // unknown PELBO_ACP number falls back to the locale's page).
    static const CodePage& Active();
    // Makes another page active (tests that check what a page does to the program's
    // text); returns the number of the page that was active. Caches built from the
    // page (the charset registry, the message locales) are the caller's to rebuild.
    static unsigned SetActiveForTest(unsigned number);
    // The code page of that number; null when it is not one of the supported pages.
    static const CodePage* ForNumber(unsigned number);

    unsigned Number() const { return m_number; }
    bool IsSingleByte() const { return m_singleByte; }
    // True for the first byte of a two-byte character (double-byte pages only).
    bool IsLeadByte(unsigned char c) const { return m_lead[c]; }
    bool IsUtf8() const { return m_number == 65001; }
    // The bytes of the character that starts at text[0] (1 to 4; 1 for a byte that
    // starts no valid character, and never more than `left`).
    size_t CharSize(const char* text, size_t left) const;
    // The longest prefix of the text of at most `limit` bytes that ends on a character
    // boundary: a cut there never splits a multi-byte character.
    size_t CutLength(std::string_view text, size_t limit) const;
    // The length of the text without a last character that was cut short (a text cut
    // by bytes elsewhere).
    size_t CompleteLength(std::string_view text) const;
    // The number of characters of the text (a byte that starts no valid character
    // counts as one).
    size_t CharCount(std::string_view text) const;

    // Case mapping of one byte; bytes without a case partner in the page (and every
    // byte of a multi-byte page outside ASCII) map to themselves. Lower and Upper map
    // whole UTF-8 characters too (the scripts the single-byte pages hold; a character
    // whose partner takes another number of bytes stays).
    unsigned char ToLower(unsigned char c) const { return m_lower[c]; }
    unsigned char ToUpper(unsigned char c) const { return m_upper[c]; }
    // Whole texts; the second byte of a double-byte character is never changed.
    std::string Lower(std::string_view text) const;
    std::string Upper(std::string_view text) const;

    // Words, as the filter and search languages cut texts into them and compare them.
    // A word is a run of letters and digits of any script the page holds; an ideograph
    // or kana is a word by itself. Under 65001 a byte that starts no valid character is
    // read as Windows-1252, as everywhere else; a double-byte page's characters beyond
    // ASCII all count as letters (the page is not decoded for this).
    struct WordChar {
        uint8_t size;   // bytes of the character (1 to 4, never more than `left`)
        bool letter;    // a letter or digit
        bool upper;     // a letter that has a lower case of its own
        bool byItself;  // an ideograph or kana: a word of its own
    };
    // The character that starts at text[0] (left > 0).
    WordChar WordCharAt(const char* text, size_t left) const;
    // The character that starts at text[0] in lower case, written to out (as many bytes
    // as the character takes: for text that is all valid UTF-8, or of a single-byte
    // page, the lower case of Lower, which never changes a character's size); returns
    // that size. One character at a time, so that a word's folded bytes never depend on
    // the text around it (Lower reads a text with any invalid UTF-8 as Windows-1252
    // throughout).
    size_t FoldCharAt(const char* text, size_t left, char out[4]) const;
    // Whether the first `length` bytes of a and b are the same characters but for case
    // (FoldCharAt).
    bool EqualNoCase(const char* a, const char* b, size_t length) const;

    // Conversions. Bytes that are not valid text become U+FFFD; characters the page
    // cannot hold become '?'.
    std::u16string ToUtf16(std::string_view text) const;
    std::string FromUtf16(std::u16string_view text) const;
    std::string ToUtf8(std::string_view text) const;
    std::string FromUtf8(std::string_view text) const;

    // Case-insensitive collation: letters sort by their base letter (accents and case
    // ignored) after digits and symbols; texts equal in that order are ordered by
    // their case-folded characters. The result is 0 only for texts that differ in case
    // alone, so the order is a strict weak order fit for sorting.
    int CompareNoCase(std::string_view a, std::string_view b) const;

    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

private:
    explicit CodePage(unsigned number);
    int CompareSingleByte(std::string_view a, std::string_view b) const;
    std::string MapBytes(std::string_view text, const unsigned char* table) const;

    struct Converter;
    friend size_t CodePageToWide(unsigned, bool, const char*, size_t, char16_t*, size_t);
    friend size_t WideToCodePage(unsigned, const char16_t*, size_t, char*, size_t);

    unsigned m_number;
    bool m_singleByte;
    bool m_lead[256] = {};
    unsigned char m_lower[256];
    unsigned char m_upper[256];
    uint8_t m_word[256];                     // WordChar bits of single bytes (kWord...)
    char16_t m_decode[256];                  // single-byte pages
    uint32_t m_primary[256];                 // single-byte pages: collation weight
    char16_t m_secondary[256];               // single-byte pages: folded character
    std::unique_ptr<uint8_t[]> m_encode;     // single-byte pages: UTF-16 unit -> byte (0 = none)
    std::unique_ptr<Converter> m_converter;  // double-byte pages: iconv
};

// The active code page's number and the shorthands the program calls most.
unsigned AnsiCodePage();
inline bool IsAnsiLeadByte(unsigned char c) { return CodePage::Active().IsLeadByte(c); }
// The code page of a locale's character set name (nl_langinfo(CODESET) or the part of
// a locale name after '.'): 0 when it names none of the ANSI pages.
unsigned CodePageOfCodeset(std::string_view codeset);
// The ANSI page of the user's locale (the environment's LC_ALL, LC_CTYPE, LANG).
unsigned LocaleAnsiCodePage();
// Character boundaries in the active page (see CodePage::CutLength and CharSize).
inline size_t AnsiCutLength(std::string_view text, size_t limit) { return CodePage::Active().CutLength(text, limit); }
inline size_t AnsiCharSize(const char* text, size_t left) { return CodePage::Active().CharSize(text, left); }
// The text cut to at most `limit` bytes on a character boundary.
std::string AnsiTruncate(std::string_view text, size_t limit);
inline unsigned char AnsiToLower(unsigned char c) { return CodePage::Active().ToLower(c); }
inline unsigned char AnsiToUpper(unsigned char c) { return CodePage::Active().ToUpper(c); }
int AnsiCompareNoCase(const char* a, const char* b);
// The value of a hexadecimal digit (either case, in any code page); -1 for any other
// character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// ---- any code page by number, as the charset layer asks for it --------------------
//
// These serve every code page a charset may name, not only the ANSI pages above:
// Windows-1252 runs on the program's own table, every other page goes through iconv
// (the page's iconv name, "CP%u" unless the page is known under another name).

// The largest number of bytes one character of the page takes: 1 for the known
// single-byte pages, 2 for 932, 936, 949, 950, 1361 and EUC-KR (51949), 3 for EUC-JP
// (51932), 4 for UTF-8 (65001) and GB18030 (54936); 0 for a page that is not known (not
// a valid page).
unsigned CodePageMaxCharSize(unsigned codePage);
// True for a lead byte of a double-byte page (never for other pages).
bool IsCodePageLeadByte(unsigned codePage, unsigned char c);
// Converts text of the page into at most `capacity` UTF-16 units. Bytes that are not
// valid text become U+FFFD, unless `failOnInvalid` is set: then the result is 0. The
// result is the number of units written (0 when the page is unknown or the output
// does not fit).
size_t CodePageToWide(unsigned codePage, bool failOnInvalid, const char* text, size_t length, char16_t* out,
                      size_t capacity);
// Converts UTF-16 text into at most `capacity` bytes of the page. A character the page
// cannot hold becomes '?' (there is no best-fit mapping). The result is the number of
// bytes written (0 when the page is unknown or the output does not fit).
size_t WideToCodePage(unsigned codePage, const char16_t* text, size_t count, char* out, size_t capacity);

// UTF-8 and UTF-16 between themselves; malformed sequences and lone surrogates
// become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// True for valid UTF-8 that holds at least one character beyond ASCII: 8-bit text that
// reads as UTF-8 (overlong forms, surrogates and values past U+10FFFF are not valid).
// Text in a single-byte page seldom passes, since its accented letters stand alone.
bool IsUtf8Text(std::string_view text);
// True for valid UTF-8, ASCII alone included.
bool IsUtf8OrAscii(std::string_view text);

} // namespace platform
