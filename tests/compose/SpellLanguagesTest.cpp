/*
 * Tests which Hunspell dictionaries in a folder are offered as spelling languages, and the mapping
 * between dictionary names and three-letter codes.
 */
#include "compose/SpellLanguages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SpellLanguagesTest, OfferedDictionariesAndTheirCodes)
{
    auto languages = InstalledSpellLanguages(testsupport::SourceDir() + "/tests/compose/fixtures/hunspell");
    // Dictionaries without a code here (hyphenation, unknown languages) are not offered.
    std::vector<std::pair<std::string, std::string>> expected = {{"German", "deu"}, {"English (US)", "enu"}};
    EXPECT_EQ(languages, expected);
    EXPECT_EQ(SpellCodeForDictionary("en_GB"), "eng");
    EXPECT_EQ(SpellCodeForDictionary("xx_YY"), "");
    // Codes match in either case, and an unknown code or name gives an empty string, not a
    // fallback.
    EXPECT_EQ(DictionaryForSpellCode("ENU"), "en_US");
    EXPECT_EQ(DictionaryForSpellCode("zzz"), "");
    EXPECT_TRUE(InstalledSpellLanguages("/nonexistent-folder").empty());
}

} // namespace
