/*
 * Checks how zone lists convert between ids and names, and how names are quoted and looked up.
 * Conversions run on a fake manager with fixed zones. Look-ups run on a second manager whose short
 * list holds names differing only in case or padding.
 */
#include "settings/RoutingServices.h"
#include "tests/support/ServiceDoubles.h"

#include <gtest/gtest.h>

TEST(ZoneList, ConvertsItemByItem)
{
    testsupport::FakeZoneMgr zones({{"00000001", "Inbox"}, {"0000000A", "Lists, old"}, {"0000000C", "Say \"hi\""}});
    EXPECT_EQ(GetZoneMgr(), &zones);
    // Mode 0 turns names into ids, 1 ids into names, and 2 looks nothing up. A trailing star stays
    // with its item, outside the quotes, and an item without a match is dropped together with its
    // star.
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
        EXPECT_EQ(ConvertZoneText(&zones, c.text, c.mode), c.result) << c.text;
    // Without a manager mode 0 can match nothing and gives an empty text, while mode 2 still
    // works.
    EXPECT_EQ(ConvertZoneText(nullptr, "Inbox", 0), "");
    EXPECT_EQ(ConvertZoneText(nullptr, "Inbox", 2), "Inbox");
}

TEST(ZoneList, NamesQuotedOnlyWhenAListWouldSplitThem)
{
    const char* names[] = {"Inbox", "Lists, old", "Say \"hi\"", "\"", "", "a,b,\"c\""};
    for (const char* name : names)
        EXPECT_EQ(UnquoteZoneName(QuoteZoneName(name)), name) << name;
    EXPECT_EQ(QuoteZoneName("Inbox"), "Inbox");
    EXPECT_EQ(QuoteZoneName("Lists, old"), "\"Lists, old\"");
    // The opening quote has no partner, so nothing is stripped.
    EXPECT_EQ(UnquoteZoneName("\"x"), "\"x");
}

namespace {
struct ListedZone : IZoneInfo {
    ListedZone(std::string id, std::string name) : id(std::move(id)), name(std::move(name)) {}
    std::string GetId() override { return id; }
    std::string GetName() override { return name; }
    std::string id, name;
};
// A manager that only lists its destinations: the look-ups are the interface's own.
struct ListedZoneMgr : NullZoneMgr {
    ZoneInfoList GetZones() override
    {
        ZoneInfoList list;
        // Order matters here: two names differ only in case and the first listed wins, so INBOX
        // gives 00000001, not 00000002.
        for (auto [id, name] : {std::pair{"0000000a", " Lists "}, std::pair{"00000001", "Inbox"},
                                std::pair{"00000002", "inbox"}, std::pair{"00000003", ""}})
            list.push_back(Ptr<IZoneInfo>(new ListedZone(id, name)));
        return list;
    }
};
} // namespace

TEST(ZoneList, LooksUpIdsAndNamesInTheListOfDestinations)
{
    ListedZoneMgr zones;
    struct Case {
        const char* name;
        const char* id;
    } byName[] = {{"\tINBOX\r\n", "00000001"}, {"lists", "0000000a"}, {"", "00000003"}, {"Work", ""}};
    for (const Case& c : byName)
        EXPECT_EQ(zones.GetZoneId(c.name), c.id) << c.name;
    // Ids match regardless of case but are not trimmed: 0000000A finds its zone, while a space
    // before 00000001 finds nothing.
    struct {
        const char* id;
        const char* name;
    } byId[] = {{"0000000A", " Lists "}, {" 00000001", ""}, {"00000002", "inbox"}, {"0000000B", ""}};
    for (const auto& c : byId)
        EXPECT_EQ(zones.GetZoneName(c.id), c.name) << c.id;
    // The empty last name still gets its separator, hence the trailing comma and space.
    EXPECT_EQ(zones.GetZones().JoinNames(), " Lists , Inbox, inbox, ");
    EXPECT_EQ(ZoneInfoList().JoinNames(), "");
    // A set converts in its byte-wise order.
    EXPECT_EQ(ZoneIdSetToNames(&zones, {"00000002", "0000000a*", "00000001", "x"}), "Inbox, inbox,  Lists *");
}
