#include "store/NewsPlan.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string Bytes(const NewsPlanSetting& setting)
{
    std::ostringstream out;
    setting.Write(out);
    return out.str();
}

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
    EXPECT_EQ(bytes.substr(6, 16), std::string("\x01\x01\x01\x00\x00\x01\x02\x00\x00\x00\x02\x00\x01\x00\x01\x00", 16));
    std::istringstream in(bytes);
    NewsPlanSetting back;
    back.newsgroupMark = 1;
    back.Read(in);
    EXPECT_TRUE(back == setting);
    EXPECT_TRUE(back.IsNamed());
    EXPECT_EQ(in.tellg(), std::streamoff(bytes.size()));
}

TEST(NewsPlan, ReadingKeepsTheFirstPlanOnly)
{
    NewsPlanSetting two;
    two.plans = {OwnPlan(), NewsPlan()};
    std::string bytes = Bytes(two);
    // Written with one plan; say two and append a second one.
    bytes[4] = 2;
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
    std::istringstream none(std::string("\x01\x00\x01\x00\x00\x00", 6));
    NewsPlanSetting back;
    back.Read(none);
    EXPECT_EQ(back.newsgroupMark, 0);
    ASSERT_EQ(back.plans.size(), 1u);
    EXPECT_EQ(back.plans[0].state, 1);

    std::istringstream other(std::string("\x02\x00\x01\x00\x00\x00", 6));
    NewsPlanSetting kept;
    kept.SetPlan(OwnPlan());
    kept.Read(other);
    EXPECT_EQ(kept.newsgroupMark, 1);
    EXPECT_EQ(kept.plans[0].groupName, "alt.test");
}

TEST(NewsPlan, OutOfRangeModesReadAsZero)
{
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
    source.GetPlan().groupName = "other.group";

    inherited.FillInherited(source);  // state 1: takes the settings, not the name
    EXPECT_TRUE(inherited.GetPlan().SettingsEqual(OwnPlan()));
    EXPECT_EQ(inherited.GetPlan().groupName, "");
    EXPECT_EQ(inherited.GetPlan().state, 1);

    bool differs = false, same = false;
    own.Compare(source, differs, same);
    EXPECT_TRUE(same);
    EXPECT_FALSE(differs);
    own.MakeInheritedIfSame(source);
    EXPECT_FALSE(own.HasOwnPlan());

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
    NewsPlanSetting edited;
    edited.SetPlan(OwnPlan());
    edited.newsgroupMark = 0;
    target.ApplyEdited(edited, NewsPlanSetting());
    EXPECT_EQ(target.newsgroupMark, 0);
    EXPECT_TRUE(target.HasOwnPlan());
    EXPECT_TRUE(target.GetPlan().SettingsEqual(OwnPlan()));
}

} // namespace
