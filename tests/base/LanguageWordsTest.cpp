#include "base/LanguageWords.h"

#include <gtest/gtest.h>

// The languages' word characters: ASCII letters and digits and the Windows-1252
// letters, never punctuation, controls or the multiplication and division signs.
TEST(LanguageWordsTest, LettersAndDigitsOfTheCodePage)
{
    struct Case {
        unsigned char c;
        bool letter, alnum;
    } cases[] = {
        {'a', true, true},   {'Z', true, true},   {'0', false, true},  {'9', false, true},
        {'_', false, false}, {'@', false, false}, {'[', false, false}, {0, false, false},
        {0x8A, true, true},  {0x9F, true, true},  {0x8B, false, false}, {0xBF, false, false},
        {0xC0, true, true},  {0xD7, false, false}, {0xF7, false, false}, {0xFF, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLanguageLetter(c.c), c.letter) << int(c.c);
        EXPECT_EQ(IsLanguageAlnum(c.c), c.alnum) << int(c.c);
    }
    int letters = 0, alnums = 0;
    for (unsigned c = 0; c < 256; ++c) {
        letters += IsLanguageLetter(static_cast<unsigned char>(c));
        alnums += IsLanguageAlnum(static_cast<unsigned char>(c));
    }
    // 52 ASCII letters, 7 between 0x8A and 0x9F, 62 from 0xC0 up; ten digits more.
    EXPECT_EQ(letters, 121);
    EXPECT_EQ(alnums, 131);
}
