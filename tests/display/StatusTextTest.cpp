/*
 * Checks the small texts that go into a message's status block. Missing parts are written as runs
 * from a set of known ones, and line counts switch format at a limit. The last test compares the
 * conversions in the authored strings with the arguments their callers pass, since a mismatch
 * would break the formatting at run time.
 */
#include "display/view/ArticlePaneHost.h"

#include "base/BitSet.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

TEST(StatusText, MissingPartsAreWrittenAsRuns)
{
    struct Case {
        uint32_t parts;
        std::vector<int> known;  // part numbers present
        const char* text;
    } cases[] = {
        {8, {1, 5, 6, 8}, "2-4, 7"},
        {8, {1, 2, 3, 4, 6, 7, 8}, "5"},
        {3, {}, "1-3"},
        {4, {2, 3}, "1, 4"},
        {5, {1, 2, 3, 4, 5}, ""},
        {1, {}, "1"},
    };
    for (const Case& c : cases) {
        BitSet known;
        // Bits count from 0, parts from 1: part 5 sets bit 4.
        for (int part : c.known)
            known.Set(part - 1);
        std::ostringstream out;
        WriteMissingParts(out, c.parts, known);
        EXPECT_EQ(out.str(), c.text) << c.parts;
    }
}

TEST(StatusText, LineCountsFromTwoMillionUseTheBoundText)
{
    testsupport::ScopedStrings strings({{10726, "%u"}, {10727, "at least %u"}});
    std::string text;
    // One below the limit still takes the plain format; 2000000 itself already takes the other.
    FormatLineCount(text, 1999999);
    EXPECT_EQ(text, "1999999");
    FormatLineCount(text, 2000000);
    EXPECT_EQ(text, "at least 2000000");
}

TEST(StatusText, AuthoredFormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        // One letter for each conversion, in order, so "dd" means two %d.
        const char* conversions;
    } cases[] = {
        {10648, ""}, {10649, ""}, {10720, ""}, {10721, ""}, {10722, ""}, {10723, ""},
        {10726, "u"}, {10727, "u"},  // FormatLineCount: the line count
        {12206, "dd"},               // parts present, parts in all
        {13216, ""},
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}
