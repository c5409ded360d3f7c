// The texts authored in resources/strings for the ids the foundation uses: each is
// present and, where it is a format, takes exactly the arguments its callers pass.
#include "base/Format.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(AuthoredStrings, FormatsTakeTheirCallersArguments)
{
    testsupport::ArchiveStrings strings;
    struct Case {
        uint32_t id;
        const char* conversions;
    } cases[] = {
        {10000, ""}, {10001, ""}, {10002, ""}, {10004, ""}, {10005, ""}, {10006, ""}, {10007, ""},
        {10072, ""}, {11768, ""}, {11770, "d"},  // FormatMsg(11770, heap error number)
        {11138, "s"},                            // LaunchProgram: the command line
        {12571, ""}, {12572, ""}, {12573, ""}, {12574, ""},
        {11566, ""}, {11567, ""}, {11568, ""},   // product names, used as "%s" arguments
    };
    for (const auto& c : cases) {
        std::string text = Resources::GetString(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
    EXPECT_EQ(XError(0x022585A5, 11768).GetText(), Resources::GetString(11768));
    EXPECT_EQ(FormatByteSize(1536, true, 0), "1.5" + Resources::GetString(12572));
}
