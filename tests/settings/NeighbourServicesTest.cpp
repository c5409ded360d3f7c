/*
 * Checks the conversion of text to contact types and the registration of service doubles.
 */
#include "settings/AddressBookServices.h"
#include "tests/support/ServiceDoubles.h"

#include <gtest/gtest.h>

TEST(NeighbourServices, ContactTypes)
{
    struct Case {
        const char* text;
        ContactType type;
    } cases[] = {
        {"contact", CONTACT_TYPE_CONTACT},
        {"InboundMailingList", CONTACT_TYPE_INBOUND_MAILING_LIST},
        {"outboundmailinglist", CONTACT_TYPE_OUTBOUND_MAILING_LIST},
        {"ROUTE", CONTACT_TYPE_ROUTE},
        {"unknown", CONTACT_TYPE_UNKNOWN},
        {"", CONTACT_TYPE_CONTACT},
        {"routes", CONTACT_TYPE_CONTACT},
    };
    // Case is ignored, but the whole word must match: "routes" and the empty text fall back to the
    // contact type. Only the word "unknown" gives the unknown type.
    for (const Case& c : cases)
        EXPECT_EQ(ContactTypeFromString(c.text), c.type) << c.text;
}

TEST(NeighbourServices, RegistrationLastsWhileTheDoubleLives)
{
    // Holds only if no earlier test left a double registered; the inner block ends both lifetimes.
    EXPECT_EQ(GetZabMgr(), nullptr);
    {
        testsupport::FakeZabMgr zab;
        testsupport::FakeZoneFilter zones({"00000001"});
        EXPECT_EQ(GetZabMgr(), &zab);
        EXPECT_EQ(GetZoneFilter(), &zones);
    }
    EXPECT_EQ(GetZabMgr(), nullptr);
    EXPECT_EQ(GetZoneFilter(), nullptr);
}
