/*
 * Checks that look-ups by uid and by position give the same answers with and without the direct
 * table, and that mask bits are given out until they run out. Entries go in with Add, BuildDirect
 * follows once they are in, and look-ups come last. AssignBits changes the index it is called on,
 * so the steps of the bit test build on each other and must keep their order.
 */
#include "groups/ServerIndex.h"

#include "base/BitSet.h"
#include "base/DateTime.h"
#include "sessions/ServerLists.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

ServerIndex IndexOf(std::initializer_list<uint32_t> uids)
{
    ServerIndex index;
    for (uint32_t uid : uids)
        index.Add(uid, "s" + std::to_string(uid), 0);
    index.BuildDirect();
    return index;
}

TEST(ServerIndexTest, LookUpsWorkWithAndWithoutTheDirectTable)
{
    struct Case {
        std::initializer_list<uint32_t> uids;
        bool direct;
    };
    // Positions follow the order of adding, not the size of the uid: in the first case 7 is at 0,
    // 3 at 1 and 9 at 2.
    const Case cases[] = {
        {{7, 3, 9}, true},
        {{1, 16384}, true},        // a span of 16384 values: 16383 apart
        {{1, 16385}, false},       // 16384 apart
        {{5, 0x1FFFFFFF}, false},  // uids far apart
    };
    for (const Case& c : cases) {
        ServerIndex index = IndexOf(c.uids);
        EXPECT_EQ(index.IsDirectBuilt(), c.direct) << *c.uids.begin();
        int position = 0;
        for (uint32_t uid : c.uids) {
            EXPECT_TRUE(index.Contains(uid));
            EXPECT_EQ(index.PositionOf(uid), position);
            EXPECT_EQ(index.UidAt(position), uid);
            EXPECT_EQ(index.GetName(uid), "s" + std::to_string(uid));
            ++position;
        }
        // Neighbours of the known uids and values outside the span are unknown.
        for (uint32_t uid : c.uids) {
            for (uint32_t other : {uid - 1, uid + 1}) {
                // A neighbour that is itself in the case would be found. For 7, 3 and 9 the probes
                // are 6, 8, 2, 4, 8 and 10.
                if (std::set<uint32_t>(c.uids).count(other))
                    continue;
                EXPECT_FALSE(index.Contains(other)) << other;
                EXPECT_EQ(index.PositionOf(other), -1);
                EXPECT_EQ(index.GetName(other), "");
            }
        }
        EXPECT_EQ(index.UidAt(-1), 0u);
        EXPECT_EQ(index.UidAt(index.Count()), 0u);
    }
}

TEST(ServerIndexTest, EmptyIndexKnowsNothing)
{
    ServerIndex index;
    index.BuildDirect();
    EXPECT_FALSE(index.IsDirectBuilt());
    EXPECT_FALSE(index.Contains(0));
    EXPECT_EQ(index.UidAt(0), 0u);
    // The limits of an empty index are inverted. Subtracted as unsigned values, 0 - UINT32_MAX is
    // 1, which looks like a short span, so emptiness has to be tested first.
    EXPECT_EQ(index.MinUid(), UINT32_MAX);
    EXPECT_EQ(index.MaxUid(), 0u);
    EXPECT_FALSE(index.IsEnabled(1));
}

TEST(ServerIndexTest, BitsAreHandedOutWhileTheyLast)
{
    ServerIndex index;
    // Uid n lands at position n - 1, so the disabled uid 2 is at position 1.
    for (uint32_t uid = 1; uid <= 31; ++uid)
        index.Add(uid, "s" + std::to_string(uid), 0, uid != 2);
    index.BuildDirect();
    EXPECT_FALSE(index.IsEnabled(2));
    EXPECT_TRUE(index.IsEnabled(3));

    // Thirty servers without bits need more than the 29 there are: the first
    // selected position stands in for the mask.
    BitSet thirty;
    for (int p = 1; p <= 30; ++p)
        thirty.Set(p);
    // Both outputs start with values that the refused call has to overwrite.
    uint32_t mask = 99;
    bool complete = true;
    EXPECT_FALSE(index.AssignBits(thirty, mask, complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(index.BitsGiven(), 0);

    // Positions 2 and 4, then 4 and 5: a server keeps its bit.
    BitSet some;
    some.Set(2);
    some.Set(4);
    EXPECT_TRUE(index.AssignBits(some, mask, complete));
    EXPECT_TRUE(complete);
    // Position 2 (uid 3) got 0x1 and position 4 (uid 5) got 0x2. In the next call position 4 keeps
    // 0x2 and position 5 (uid 6) takes 0x4.
    EXPECT_EQ(mask, 0x3u);
    BitSet more;
    more.Set(4);
    more.Set(5);
    EXPECT_TRUE(index.AssignBits(more, mask, complete));
    EXPECT_EQ(mask, 0x2u | 0x4u);
    EXPECT_EQ(index.BitsGiven(), 3);
    EXPECT_EQ(index.ServersText(0x7, true), "s3, s5, s6");
    EXPECT_EQ(index.ServersText(0x2, true), "s5");
    // With false the number is a position, not a mask: 4 names s5, while the mask 0x4 would name
    // s6.
    EXPECT_EQ(index.ServersText(4, false), "s5");
    EXPECT_EQ(index.ServersText(31, false), "");
    std::set<uint32_t> uids;
    index.CollectUids(0x5, true, uids);
    index.CollectUids(0, false, uids);
    EXPECT_EQ(uids, (std::set<uint32_t>{1, 3, 6}));

    // 26 bits are left: exactly enough for 26 more servers, none for the 27th.
    BitSet fits;
    int added = 0;
    for (int p = 6; p < 31 && added < 26; ++p, ++added)
        fits.Set(p);
    fits.Set(0);  // position 0 has no bit yet either: 26 in all
    EXPECT_EQ(fits.Count(), 26);
    EXPECT_TRUE(index.AssignBits(fits, mask, complete));
    EXPECT_EQ(index.BitsGiven(), 29);
    BitSet last;
    last.Set(1);
    EXPECT_FALSE(index.AssignBits(last, mask, complete));
    // This 1 is the server's position, not the bit 0x1 that s3 holds; the false result tells the
    // two apart.
    EXPECT_EQ(mask, 1u);

    // A copy starts without bits.
    ServerIndex copy(index);
    EXPECT_EQ(copy.BitsGiven(), 0);
    for (int p = 0; p < copy.Count(); ++p)
        EXPECT_EQ(copy.At(p).bit, 0u);
    EXPECT_EQ(copy.UidAt(30), 31u);
    EXPECT_TRUE(copy.IsDirectBuilt());
}

} // namespace


namespace {

TEST(ServerIndexTest, FilledFromANewsServerList)
{
    testsupport::ArchiveStrings strings;  // the month names of the stored dates
    NewsServers list;
    NewsServer first = list.AddServer("First", "news.example.org");
    NewsServer second = list.AddServer("Second", "news.example.net");
    NewsServer third = list.AddServer("Third", "news.example.com");
    second.SetEnabled(false);
    first.SetLastRetrievalDate(DateTime(2026, 12, 13, 18, 0, 0));
    third.SetLastRetrievalDate(DateTime(2040, 1, 1, 0, 0, 0));  // after 2038
    ServerIndex index(list);
    ASSERT_EQ(index.Count(), 3);
    EXPECT_EQ(index.At(0).name, "First");
    EXPECT_EQ(index.At(0).lastRetrieval, 1797184800u);
    EXPECT_EQ(index.At(1).lastRetrieval, 0u);  // never asked
    // Larger than 2147483647, so the time only fits 32 bits when they are unsigned.
    EXPECT_EQ(index.At(2).lastRetrieval, 2208988800u);
    EXPECT_FALSE(index.IsEnabled(second.GetUid()));
    EXPECT_TRUE(index.IsEnabled(third.GetUid()));
    // The constructor built the direct table itself; no BuildDirect call is made here.
    EXPECT_TRUE(index.IsDirectBuilt());
    EXPECT_EQ(index.PositionOf(third.GetUid()), 2);
}

} // namespace
