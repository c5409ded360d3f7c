// New desk UIDs and bookmark target texts.
#include "browser/DeskIds.h"

#include <gtest/gtest.h>

namespace browsertest {
namespace {

TEST(DeskIds, NewUid)
{
    struct Case {
        std::set<uint32_t> used;
        uint32_t uid;
    };
    // An empty set gives 1, and otherwise the number after the largest is taken, as 6 after 5.
    // Above 4294967295 there is no 32-bit number left, so a free lower one is found: 6 beside 7,
    // or the gap 4 in 1, 2, 3, 5.
    const Case cases[] = {
        {{}, 1},
        {{5}, 6},
        {{1, 4294967295u}, 2},
        {{3, 4294967295u}, 2},
        {{1, 2, 3, 5, 4294967295u}, 4},
        {{7, 4294967295u}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewDeskUid(c.used), c.uid);
}

TEST(DeskIds, TargetTexts)
{
    EXPECT_EQ(FormatDeskTarget(7, 42, "abc"), "d7,42,abc");
    EXPECT_EQ(FormatDeskTarget(4294967295u, 4294967295u, ""), "d4294967295,4294967295,");
    struct Case {
        const char* text;
        bool valid, hasDesk;
        uint32_t desk;
        FolderId folder;
        const char* message;
    };
    // The desk part with its "d" is optional, and so is the comma after the folder. Everything
    // behind that comma is the message, further commas included, as in "a,b".
    const Case cases[] = {
        {"d7,42,abc", true, true, 7, 42, "abc"},
        {"d7,42,a,b", true, true, 7, 42, "a,b"},
        {"42,", true, false, 0, 42, ""},
        {"42", true, false, 0, 42, ""},
        {"d7", false, false, 0, 0, ""},       // a desk alone names nothing
        {"d7,", false, true, 7, 0, ""},
        {"", false, false, 0, 0, ""},
        {"dx,42,", false, false, 0, 0, ""},
        {"d7,4x,", false, true, 7, 0, ""},
        {"d7,99999999999,", false, true, 7, 0, ""},
    };
    for (const Case& c : cases) {
        const DeskTargetParts parts = SplitDeskTarget(c.text);
        EXPECT_EQ(parts.valid, c.valid) << c.text;
        // For a rejected text only the valid flag is compared; the remaining columns of such rows
        // are not checked.
        if (!c.valid)
            continue;
        EXPECT_EQ(parts.hasDesk, c.hasDesk) << c.text;
        EXPECT_EQ(parts.deskUid, c.desk) << c.text;
        EXPECT_EQ(parts.folder, c.folder) << c.text;
        EXPECT_EQ(parts.messageText, c.message) << c.text;
    }
}

} // namespace
} // namespace browsertest
