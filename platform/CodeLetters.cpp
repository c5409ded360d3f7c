// A small, locale-free case and letter model of the scripts the ANSI pages hold: the
// code pages build their case tables and collation weights from it.
#include "platform/CodeLetters.h"

namespace platform::codeletters {

// Works block by block, since each script keeps its upper and lower case a fixed distance apart,
// with single cases for the pairs that do not fit. A character no block covers comes back
// unchanged.
char16_t UniLower(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    // 0xD7 is the multiplication sign, which sits among the capitals and has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 32);
    if (c >= 0x100 && c <= 0x17F) {
        // These five break the pair pattern of the block and stay as they are, so the parity test
        // below must not see them.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (c == 0x178)
            return 0xFF;
        // Pairs lie side by side. Mostly the capital is the even code (0x100 gives 0x101), but in
        // these two runs it is the odd one (0x139 gives 0x13A).
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool isUpper = oddUpper ? (c & 1) : !(c & 1);
        return isUpper ? char16_t(c + 1) : c;
    }
    switch (c) {
    case 0x191: return 0x192;
    case 0x1A0: return 0x1A1;
    case 0x1AF: return 0x1B0;
    case 0x386: return 0x3AC;
    case 0x38C: return 0x3CC;
    case 0x38E: return 0x3CD;
    case 0x38F: return 0x3CE;
    case 0x490: return 0x491;
    default: break;
    }
    if (c >= 0x388 && c <= 0x38A)
        return char16_t(c + 0x25);
    // 0x3A2 is left out: it holds no letter, and 0x20 above it lies the final sigma.
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 0x20);
    return c;
}

// Mirrors UniLower block by block, but is not a strict inverse: final sigma 0x3C2 goes up to
// 0x3A3, which goes down to 0x3C3.
char16_t UniUpper(char16_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x178)
            return c;
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool isUpper = oddUpper ? (c & 1) : !(c & 1);
        return isUpper ? c : char16_t(c - 1);
    }
    switch (c) {
    case 0x192: return 0x191;
    case 0x1A1: return 0x1A0;
    case 0x1B0: return 0x1AF;
    case 0x3AC: return 0x386;
    case 0x3CC: return 0x38C;
    case 0x3CD: return 0x38E;
    case 0x3CE: return 0x38F;
    case 0x3C2: return 0x3A3;  // final sigma
    case 0x491: return 0x490;
    default: break;
    }
    if (c >= 0x3AD && c <= 0x3AF)
        return char16_t(c - 0x25);
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB))
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    return c;
}

bool IsSymbol(char16_t c)
{
    // Blanks and control characters count as symbols too.
    if (c < 0x80)
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    // The two ordinal indicators and the micro sign are letters among the Latin-1 signs.
    if (c < 0xC0)
        return c != 0xAA && c != 0xB5 && c != 0xBA;
    if (c == 0xD7 || c == 0xF7)
        return true;
    // Surrogate halves are symbols here, so code that works unit by unit never takes one for a
    // letter.
    return (c >= 0x2B0 && c <= 0x36F) || (c >= 0x37E && c <= 0x385 && c != 0x37F) || c == 0x387 ||
           (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xD800 && c <= 0xDFFF) ||
           (c >= 0xFE30 && c <= 0xFE6F) || c >= 0xFFF0 || c == kReplacement;
}

bool IsLetterOrDigit(char32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF65)  // the full-width forms: letters and digits only
        return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
    // The byte order mark 0xFEFF lies outside the ranges of IsSymbol and is ruled out here.
    if (c <= 0xFFFF)
        return c != 0xFEFF && !IsSymbol(char16_t(c));
    return c <= 0x10FFFF && !(c >= 0x1F000 && c <= 0x1FFFF);
}

bool IsWordByItself(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) ||  // hiragana, katakana
           (c >= 0x31F0 && c <= 0x31FF) ||  // katakana phonetic extensions
           (c >= 0x3400 && c <= 0x4DBF) ||  // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
           (c >= 0xFF66 && c <= 0xFF9F) ||  // half-width katakana
           (c >= 0x20000 && c <= 0x3FFFF);  // the supplementary ideographic planes
}

// The base letter of a lower-case Latin letter with a diacritic.
char16_t BaseLetter(char16_t c)
{
    // One letter for each code from 0xE0: 0xE9 is index 9, an 'e'. The '-' holds the place of the
    // division sign 0xF7.
    static const char kLatin1[] = "aaaaaaaceeeeiiiidnooooo-ouuuuyty";
    static const char kExtA[] =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuu"
        "uuuuuuuuwwyyyzzzzzzs";
    // 32 and 128 letters plus the closing zero; a letter lost or added would shift all those after
    // it.
    static_assert(sizeof kLatin1 == 33 && sizeof kExtA == 129);
    if (c == 0xDF)
        return 's';
    if (c >= 0xE0 && c <= 0xFF)
        return char16_t(kLatin1[c - 0xE0]);
    if (c >= 0x100 && c <= 0x17F)
        return char16_t(kExtA[c - 0x100]);
    switch (c) {
    case 0x192: return 'f';
    case 0x1A1: return 'o';
    case 0x1B0: return 'u';
    default: return c;
    }
}

// Collation weight of a case-folded character: symbols (by code), then digits, then
// letters by base letter.
uint32_t Primary(char16_t folded)
{
    // The class sits above the low 16 bits, so any digit outweighs any symbol: '-' weighs 0x2D,
    // '5' 0x10035, and 'e' and 0xE9 both 0x20065. Capitals must be folded before the call, or they
    // get a weight of their own.
    if (folded >= '0' && folded <= '9')
        return (1u << 16) | folded;
    if (IsSymbol(folded))
        return folded;
    return (2u << 16) | BaseLetter(folded);
}

} // namespace platform::codeletters
