#include "settings/RoutingServices.h"
#include "tests/support/ServiceDoubles.h"

#include <gtest/gtest.h>

TEST(ZoneList, ConvertsItemByItem)
{
    testsupport::FakeZoneMgr zones({{"00000001", "Inbox"}, {"0000000A", "Lists, old"}, {"0000000C", "Say \"hi\""}});
    EXPECT_EQ(GetZoneMgr(), &zones);
    struct Case {
        const char* text;
        int mode;
        const char* result;
    } cases[] = {
        {"Inbox*, Nowhere, \"Lists, old\"", 0, "00000001*, 0000000A"},
        {" inbox ,\"Say \"\"hi\"\"\"*", 0, "00000001, 0000000C*"},
        {"Nowhere*, ", 0, ""},
        {"0000000A*, DEADBEEF, 00000001", 1, "\"Lists, old\"*, Inbox"},
        {"0000000C", 1, "\"Say \"\"hi\"\"\""},
        // Unchanged: the quotes as written, the empty items dropped.
        {"\"a, b\"*,, c", 2, "\"a, b\"*, c"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertZoneList(&zones, c.text, c.mode), c.result) << c.text;
    EXPECT_EQ(ConvertZoneList(nullptr, "Inbox", 0), "");
    EXPECT_EQ(ConvertZoneList(nullptr, "Inbox", 2), "Inbox");
}

TEST(ZoneList, NamesQuotedOnlyWhenAListWouldSplitThem)
{
    const char* names[] = {"Inbox", "Lists, old", "Say \"hi\"", "\"", "", "a,b,\"c\""};
    for (const char* name : names)
        EXPECT_EQ(UnquoteZoneName(QuoteZoneName(name)), name) << name;
    EXPECT_EQ(QuoteZoneName("Inbox"), "Inbox");
    EXPECT_EQ(QuoteZoneName("Lists, old"), "\"Lists, old\"");
    EXPECT_EQ(UnquoteZoneName("\"x"), "\"x");
}
