/*
 * Checks the server plan of a newsgroup and the setting that wraps it: the bytes they write and
 * read back, the steps by which one setting inherits from, merges with or is applied to another,
 * the upkeep of the server lists, and the choice of servers for headers, bodies and posts. Most
 * tests start from one of two plan builders and change only the fields in question. The choice of
 * servers depends on a services object installed for the whole process, so a test that replaces it
 * has to put the former one back.
 */
#include "store/NewsPlan.h"

#include "store/PropsServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// The result holds zero bytes, so it has to be compared as a std::string with its length and never
// as a C string.
std::string Bytes(const NewsPlanSetting& setting)
{
    std::ostringstream out;
    setting.Write(out);
    return out.str();
}

// A plan in state 0, one that is set for itself, where a default plan is in state 1. The three
// lists differ in length and content, so a mix-up between them shows in the bytes and in
// comparisons.
NewsPlan OwnPlan()
{
    NewsPlan plan;
    plan.state = 0;
    plan.groupName = "alt.test";
    plan.useGroupDir = false;
    plan.headerMode = NewsPlan::HEADERS_EVERY_SERVER;
    plan.bodiesLikeHeaders = false;
    plan.tryAllBodyServers = false;
    plan.bodyMode = NewsPlan::BODIES_KNOWN_THEN_LISTED;
    plan.postLikeHeaders = false;
    plan.headerServers = {{0x01020304, true}, {2, false}};
    plan.bodyServers = {{2, true}};
    plan.postServers = {{5, false}};
    return plan;
}

TEST(NewsPlan, DefaultSettingHasItsStoredBytes)
{
    // The length is passed because the literal contains zeros: without it the string would end
    // after the first byte. The parts are 6 bytes for the setting, 16 for the plan header and 5
    // for the empty name.
    const std::string expected("\x01\x00\x00\x00\x01\x00"                                  // version 1, no group, one plan
                               "\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"  // plan header
                               "\x01\x00\x00\x00\x00",                                      // empty name
                               6 + 16 + 5);
    EXPECT_EQ(Bytes(NewsPlanSetting()), expected);
}

TEST(NewsPlan, OwnPlanRoundTrips)
{
    NewsPlanSetting setting;
    setting.SetPlan(OwnPlan());
    setting.SetGroupName(true, "alt.test");
    const std::string bytes = Bytes(setting);
    // Skips the 6 bytes of the setting. The last six bytes of the header, 02 00 01 00 01 00, match
    // the sizes of the header, body and post lists as 16-bit little-endian numbers: two, one and
    // one.
    EXPECT_EQ(bytes.substr(6, 16), std::string("\x01\x01\x01\x00\x00\x01\x02\x00\x00\x00\x02\x00\x01\x00\x01\x00", 16));
    std::istringstream in(bytes);
    NewsPlanSetting back;
    // Set beforehand so that the named state found below has to come from the bytes read.
    back.newsgroupMark = 1;
    back.Read(in);
    EXPECT_TRUE(back == setting);
    EXPECT_TRUE(back.IsNamed());
    // Read must stop exactly behind its own bytes, because other data can follow in the same
    // stream. Had it read past the end, the stream would have failed and tellg would give -1.
    EXPECT_EQ(in.tellg(), std::streamoff(bytes.size()));
}

TEST(NewsPlan, ReadingKeepsTheFirstPlanOnly)
{
    NewsPlanSetting two;
    two.plans = {OwnPlan(), NewsPlan()};
    std::string bytes = Bytes(two);
    // Written with one plan; say two and append a second one.
    bytes[4] = 2;
    // The surplus plan has to be read and dropped, not left in the stream. Only then does the next
    // read start at the word "after".
    std::ostringstream second;
    NewsPlan().Write(second);
    bytes += second.str() + "after";
    std::istringstream in(bytes);
    NewsPlanSetting back;
    back.Read(in);
    ASSERT_EQ(back.plans.size(), 1u);
    EXPECT_EQ(back.plans[0].groupName, "alt.test");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "after");
}

TEST(NewsPlan, NoPlanOrAnotherVersion)
{
    // A record of version 1 with a plan count of zero. The reader still ends up with one plan in
    // state 1, so plans[0] exists even then.
    std::istringstream none(std::string("\x01\x00\x01\x00\x00\x00", 6));
    NewsPlanSetting back;
    back.Read(none);
    // The stored word and the mark run opposite ways: 1 in the bytes gives mark 0, while a default
    // setting, whose mark is 1, writes 0.
    EXPECT_EQ(back.newsgroupMark, 0);
    ASSERT_EQ(back.plans.size(), 1u);
    EXPECT_EQ(back.plans[0].state, 1);

    // The same bytes with version 2. A reader that went on regardless would turn the mark to 0 and
    // lose the plan, but the setting must keep both.
    std::istringstream other(std::string("\x02\x00\x01\x00\x00\x00", 6));
    NewsPlanSetting kept;
    kept.SetPlan(OwnPlan());
    kept.Read(other);
    EXPECT_EQ(kept.newsgroupMark, 1);
    EXPECT_EQ(kept.plans[0].groupName, "alt.test");
}

TEST(NewsPlan, OutOfRangeModesReadAsZero)
{
    // Offset 6 skips the setting's own bytes, and 2 and 6 are the places of the modes within the
    // plan header. The values lie one above those the round trip stores there, 1 and 2.
    NewsPlanSetting setting;
    std::string bytes = Bytes(setting);
    bytes[6 + 2] = 2;  // header mode
    bytes[6 + 6] = 3;  // body mode
    std::istringstream in(bytes);
    NewsPlanSetting back;
    back.Read(in);
    EXPECT_EQ(back.plans[0].headerMode, NewsPlan::HEADERS_FIRST_SERVER);
    EXPECT_EQ(back.plans[0].bodyMode, NewsPlan::BODIES_KNOWN_LOCATIONS);
}

// The setting's steps of the property record, each in its two outcomes.
TEST(NewsPlan, SettingSteps)
{
    NewsPlanSetting own, inherited, source;
    own.SetPlan(OwnPlan());
    source.SetPlan(OwnPlan());
    // Only the group name now differs from the own plan. The comparison steps below have to ignore
    // it.
    source.GetPlan().groupName = "other.group";

    inherited.FillInherited(source);  // state 1: takes the settings, not the name
    EXPECT_TRUE(inherited.GetPlan().SettingsEqual(OwnPlan()));
    EXPECT_EQ(inherited.GetPlan().groupName, "");
    EXPECT_EQ(inherited.GetPlan().state, 1);

    // The names "alt.test" and "other.group" differ, yet the result is the same, since only the
    // settings count. For that reason the next step gives up the own plan in favour of the
    // inherited one.
    bool differs = false, same = false;
    own.Compare(source, differs, same);
    EXPECT_TRUE(same);
    EXPECT_FALSE(differs);
    own.MakeInheritedIfSame(source);
    EXPECT_FALSE(own.HasOwnPlan());

    // Merging an own plan (state 0) with an inherited one (state 1) gives state 2, mixed. The
    // marks merge separately: 1 with 1 stays 1, and 1 with 0 becomes 2.
    NewsPlanSetting merged;
    merged.SetPlan(OwnPlan());
    NewsPlanSetting other;
    merged.MergeSelection(other);
    EXPECT_EQ(merged.GetPlan().state, 2);
    EXPECT_EQ(merged.newsgroupMark, 1);
    other.newsgroupMark = 0;
    merged.MergeSelection(other);
    EXPECT_EQ(merged.newsgroupMark, 2);

    NewsPlanSetting target;
    target.ApplyEdited(merged, source);  // mixed values leave the folder's plan alone
    EXPECT_EQ(target.newsgroupMark, 1);
    EXPECT_EQ(target.GetPlan().state, 1);
    // Here neither the plan nor the mark is mixed, so both replace what the target had.
    NewsPlanSetting edited;
    edited.SetPlan(OwnPlan());
    edited.newsgroupMark = 0;
    target.ApplyEdited(edited, NewsPlanSetting());
    EXPECT_EQ(target.newsgroupMark, 0);
    EXPECT_TRUE(target.HasOwnPlan());
    EXPECT_TRUE(target.GetPlan().SettingsEqual(OwnPlan()));
}

// Configured servers in position order, as the newsgroups layer's index gives them.
struct PlanTestIndex {
    std::vector<uint32_t> uids;
    bool Contains(uint32_t uid) const { return std::find(uids.begin(), uids.end(), uid) != uids.end(); }
    int Count() const { return int(uids.size()); }
    // Does no range check: the position must lie between 0 and Count() - 1.
    uint32_t UidAt(int position) const { return uids[size_t(position)]; }
};

// Entries that stay keep their order and their tick, and of a repeated server the first entry
// wins. With 9, 4 and 7 configured, the header list loses 3 and the second 7, and 4 is added at
// the end without a tick. An empty list becomes all configured servers in position order, none
// ticked.
TEST(NewsPlan, NormalisingDropsDeletedServersAndAppendsNewOnesUnchecked)
{
    NewsPlan plan = OwnPlan();
    plan.headerServers = {{7, true}, {3, false}, {9, true}, {7, false}};  // 3 deleted, 7 twice
    plan.bodyServers = {{9, true}};
    plan.postServers = {};
    const PlanTestIndex index{{9, 4, 7}};

    EXPECT_EQ(plan.GetHeaderServerList(index), (std::vector<PlanServer>{{7, true}, {9, true}, {4, false}}));
    EXPECT_EQ(plan.GetBodyServerList(index), (std::vector<PlanServer>{{9, true}, {4, false}, {7, false}}));
    EXPECT_EQ(plan.GetPostServerList(index), (std::vector<PlanServer>{{9, false}, {4, false}, {7, false}}));
    // With this flag the plan's own body list no longer counts, and the body getter answers with
    // the normalised header list.
    plan.bodiesLikeHeaders = true;
    EXPECT_EQ(plan.GetBodyServerList(index), plan.GetHeaderServerList(index));

    plan.bodiesLikeHeaders = false;
    plan.NormaliseServerLists(index);
    EXPECT_EQ(plan.headerServers, (std::vector<PlanServer>{{7, true}, {9, true}, {4, false}}));
    EXPECT_EQ(plan.bodyServers, (std::vector<PlanServer>{{9, true}, {4, false}, {7, false}}));
    EXPECT_EQ(plan.postServers, (std::vector<PlanServer>{{9, false}, {4, false}, {7, false}}));
    EXPECT_TRUE(NewsPlan::NormaliseServerList(plan.headerServers, PlanTestIndex{}).empty());
}

// The configured news servers: those in the set exist and are enabled.
class UsableServers : public NewsServerServices {
public:
    // Installs itself for its lifetime, so it must outlive the selection calls that rely on it.
    // Nested instances have to end in reverse order, because each one puts back what it found.
    explicit UsableServers(std::set<uint32_t> usable) : m_usable(std::move(usable))
    {
        m_previous = SetNewsServerServices(this);
    }
    ~UsableServers() override { SetNewsServerServices(m_previous); }
    bool IsNewsServerUsable(uint32_t server) override { return m_usable.count(server) != 0; }

private:
    std::set<uint32_t> m_usable;
    // What was installed before, possibly null, handed back by the destructor.
    NewsServerServices* m_previous = nullptr;
};

// The disabled and the deleted server look alike to the selection, as both are simply missing from
// the usable set. The unchecked one is usable in the header test, so there only its missing tick
// can rule it out.
constexpr uint32_t kServerA = 1, kServerB = 2, kServerOff = 3, kServerGone = 4, kServerUnchecked = 5;

// The three entries that must be skipped stand first, so choosing the first server means finding A
// in fourth place and not taking the head of the list. Bodies and posts follow the header list by
// default.
NewsPlan SelectionPlan()
{
    NewsPlan plan;
    plan.groupName = "alt.test";
    plan.headerServers = {{kServerGone, true}, {kServerOff, true}, {kServerUnchecked, false}, {kServerA, true},
                          {kServerB, true}};
    return plan;
}

TEST(NewsPlan, HeaderAndPostSelection)
{
    UsableServers usable({kServerA, kServerB, kServerUnchecked});
    struct Case {
        const char* what;
        bool useGroupDir;
        bool named;
        NewsPlan::HEADERMODE mode;
        // The servers whose directory lists the group. An empty set rules no server out, but a set
        // that names servers restricts the choice to them.
        std::set<uint32_t> listing;
        std::vector<uint32_t> headers;
        std::vector<uint32_t> posts;
    };
    // With B listed, A is passed over even though it comes first. With only the disabled server
    // listed nothing is left, and there is no fallback to A or B. The header mode limits headers
    // alone: in the third case headers stop at A, while posts get A and B.
    const Case cases[] = {
        {"listed on B", true, true, NewsPlan::HEADERS_FIRST_SERVER, {kServerB}, {kServerB}, {kServerB}},
        {"listed on B, every server", true, true, NewsPlan::HEADERS_EVERY_SERVER, {kServerB}, {kServerB}, {kServerB}},
        {"listed nowhere", true, true, NewsPlan::HEADERS_FIRST_SERVER, {}, {kServerA}, {kServerA, kServerB}},
        {"listed nowhere, every server", true, true, NewsPlan::HEADERS_EVERY_SERVER, {}, {kServerA, kServerB},
         {kServerA, kServerB}},
        {"listed only on the disabled one", true, true, NewsPlan::HEADERS_EVERY_SERVER, {kServerOff}, {}, {}},
        {"no group name: only posting qualifies", true, false, NewsPlan::HEADERS_EVERY_SERVER, {}, {},
         {kServerA, kServerB}},
        {"directory not consulted", false, false, NewsPlan::HEADERS_FIRST_SERVER, {kServerB}, {kServerA},
         {kServerA, kServerB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewsPlan plan = SelectionPlan();
        plan.useGroupDir = c.useGroupDir;
        plan.headerMode = c.mode;
        if (!c.named)
            plan.groupName.clear();
        std::vector<uint32_t> headers, posts;
        plan.SelectHeaderServers(c.listing, headers);
        plan.SelectPostServers(c.listing, posts);
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(posts, c.posts);
    }

    // A posting list of its own is used only when the plan says so.
    NewsPlan plan = SelectionPlan();
    // While posts follow the headers this list has no effect and the result is A and B. Once it
    // counts, A drops out because it is unticked here.
    plan.postServers = {{kServerB, true}, {kServerA, false}};
    std::vector<uint32_t> posts;
    plan.SelectPostServers({}, posts);
    EXPECT_EQ(posts, (std::vector<uint32_t>{kServerA, kServerB}));
    plan.postLikeHeaders = false;
    // The vector still holds A and B from the call before.
    posts.clear();
    plan.SelectPostServers({}, posts);
    EXPECT_EQ(posts, std::vector<uint32_t>{kServerB});
}

TEST(NewsPlan, NothingIsUsableWithoutTheServerLists)
{
    // Selection asks the installed services whether a server is usable, and with none installed
    // each server counts as unusable. The former pointer goes back right after the two calls, so
    // later tests find it again.
    NewsServerServices* previous = SetNewsServerServices(nullptr);
    std::vector<uint32_t> headers;
    std::vector<BodyServer> bodies;
    SelectionPlan().SelectHeaderServers({}, headers);
    SelectionPlan().SelectBodyServers({}, bodies);
    SetNewsServerServices(previous);
    EXPECT_TRUE(headers.empty());
    EXPECT_TRUE(bodies.empty());
}

TEST(NewsPlan, BodySelectionCodes)
{
    UsableServers usable({kServerA, kServerB});
    struct Case {
        const char* what;
        bool useGroupDir;
        bool named;
        std::set<uint32_t> listing;
        std::vector<BodyServer> want;
    };
    // The number beside each server is 2 if the directory lists the group there or gives no
    // answer, 1 if it lists the group only elsewhere, and 0 if the group has no name. Servers keep
    // the order of the list whatever their number, so A with 1 still precedes B with 2.
    const Case cases[] = {
        {"listed on B", true, true, {kServerB}, {{kServerA, 1}, {kServerB, 2}}},
        {"empty listing set", true, true, {}, {{kServerA, 2}, {kServerB, 2}}},
        {"directory not consulted", false, true, {kServerB}, {{kServerA, 2}, {kServerB, 2}}},
        {"no group name", true, false, {kServerB}, {{kServerA, 0}, {kServerB, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewsPlan plan = SelectionPlan();
        plan.useGroupDir = c.useGroupDir;
        if (!c.named)
            plan.groupName.clear();
        std::vector<BodyServer> bodies;
        plan.SelectBodyServers(c.listing, bodies);
        EXPECT_EQ(bodies, c.want);
    }

    // A body list of its own, with the header mode's stop not applying.
    NewsPlan plan = SelectionPlan();
    // The order now comes from the body list: B leads with 1 although only A is listed. Both are
    // returned, while the default header mode would have stopped at one.
    plan.bodiesLikeHeaders = false;
    plan.bodyServers = {{kServerB, true}, {kServerA, true}};
    std::vector<BodyServer> bodies;
    plan.SelectBodyServers({kServerA}, bodies);
    EXPECT_EQ(bodies, (std::vector<BodyServer>{{kServerB, 1}, {kServerA, 2}}));
}

// A server that is already in a list is moved and takes the new tick; it does not appear twice.
// The body list is edited only when it is separate, with the place and tick given for headers.
// Shared posting stays shared as long as both pairs of arguments agree. Otherwise the plan gets
// its own posting list, and postLikeHeaders turns false.
TEST(NewsPlan, AddingAServer)
{
    const auto F = NewsPlan::PRIORITY_FRONT;
    const auto E = NewsPlan::PRIORITY_END;
    struct Case {
        const char* what;
        bool bodiesLikeHeaders;
        bool postLikeHeaders;
        NewsPlan::PRIORITY headerPlace;
        bool headerChecked;
        NewsPlan::PRIORITY postPlace;
        bool postChecked;
        std::vector<PlanServer> headers, bodies, posts;
        bool postLikeAfter;
    };
    // Before: headers [1 on, 2 off], bodies [2 on], posts [2 off]; server 2 is added again.
    const Case cases[] = {
        {"same arguments, shared lists: only the header list", true, true, F, true, F, true,
         {{2, true}, {1, true}}, {{2, true}}, {{2, false}}, true},
        {"same arguments, own body list", false, true, E, false, E, false,
         {{1, true}, {2, false}}, {{2, false}}, {{2, false}}, true},
        {"posting differs: posting list copied from headers", true, true, F, true, E, false,
         {{2, true}, {1, true}}, {{2, true}}, {{1, true}, {2, false}}, false},
        {"own posting list is always edited", true, false, E, true, F, true,
         {{1, true}, {2, true}}, {{2, true}}, {{2, true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewsPlan plan;
        plan.bodiesLikeHeaders = c.bodiesLikeHeaders;
        plan.postLikeHeaders = c.postLikeHeaders;
        plan.headerServers = {{1, true}, {2, false}};
        plan.bodyServers = {{2, true}};
        plan.postServers = {{2, false}};
        plan.AddServer(2, c.headerPlace, c.headerChecked, c.postPlace, c.postChecked);
        EXPECT_EQ(plan.headerServers, c.headers);
        EXPECT_EQ(plan.bodyServers, c.bodies);
        EXPECT_EQ(plan.postServers, c.posts);
        EXPECT_EQ(plan.postLikeHeaders, c.postLikeAfter);
    }
}

} // namespace

// Works from a plain list of server numbers. Server 7 is gone and is dropped, while 3 and 1 keep
// their order and ticks, and 5 is added behind them. The body list loses its only entry and so
// takes the order of the argument: 1, 5, 3.
TEST(NewsPlan, SyncServersDropsGoneServersAndAppendsMissingOnesUnticked)
{
    NewsPlan plan;
    plan.headerServers = {{3, true}, {7, true}, {1, false}};
    plan.bodyServers = {{7, true}};
    plan.postServers = {};
    plan.SyncServers({1, 5, 3});
    EXPECT_EQ(plan.headerServers, (std::vector<PlanServer>{{3, true}, {1, false}, {5, false}}));
    EXPECT_EQ(plan.bodyServers, (std::vector<PlanServer>{{1, false}, {5, false}, {3, false}}));
    EXPECT_EQ(plan.postServers, (std::vector<PlanServer>{{1, false}, {5, false}, {3, false}}));
}
