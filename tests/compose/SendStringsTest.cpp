// The texts of the posting and sending tasks take exactly the arguments their callers pass.
#include "base/Format.h"
#include "base/UiStrings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// Each id is looked up and its conversions compared as one string, so number, order and kind of
// the arguments all count.
TEST(SendStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        // "sss" stands for three strings and "u" for one unsigned number.
        const char* conversions;
    } cases[] = {
        {10492, "s"}, {10493, "s"}, {10502, "s"}, {12051, "s"}, {12053, ""},  {12054, "u"}, {12055, "u"},
        {12223, "s"}, {12224, "sss"}, {12318, "s"}, {12319, "u"}, {12320, "u"}, {12321, "s"}, {12322, "ss"},
        {12323, "ss"}, {14975, "ss"}, {12328, ""}, {12338, ""}, {12498, ""}, {11988, "s"}, {13650, "s"}, {13651, "s"},
        {13652, "s"},
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        // An empty text has no conversions either, so rows expecting "" would pass without this.
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}
