// Sort codes: normalising stored codes, finding orders, sort-menu commands and
// column-header clicks with the [Sort] parameters that steer them.
#include "articles/sort/SortOrder.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

namespace sortordertest {

class SortOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (ParamId id : kSaved)
            m_saved.push_back(GetParamInt(id));
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kSaved); ++i)
            SetParamInt(kSaved[i], m_saved[i]);
    }

    static constexpr ParamId kSaved[] = {PRM_Sort_ColumnDefault, PRM_Sort_Subject, PRM_Sort_SubjectDefault,
                                         PRM_Sort_GroupDefault, PRM_Sort_FolderDefault};
    std::vector<int32_t> m_saved;
};

TEST_F(SortOrderTest, StoredCodesOutsideTheTableOrOnUnusedRowsMeanCode60)
{
    struct Case {
        int32_t code, expected;
    } cases[] = {{64, 60}, {100, 60}, {-1, 60}, {0, 60}, {9, 60}, {63, 60}, {5, 5}, {13, 13}, {51, 51}, {1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SortOrder(c.code).GetCode(), c.expected) << c.code;

    // Exactly 32 codes are orders of their own; each of them survives the round trip
    // through Find with its own fields.
    int orders = 0;
    for (int code = 0; code < 64; ++code) {
        SortOrder order(code);
        if (order.GetCode() != code)
            continue;
        ++orders;
        SortOrder found = SortOrder::Find(order.GetKey(), order.IsAscending(), order.IsThreaded(),
                                          order.GetThreadsByRoot());
        EXPECT_EQ(found.GetCode(), code);
    }
    EXPECT_EQ(orders, 32);
}

TEST_F(SortOrderTest, FindTakesTheFirstRowAndFallsBackToTheDefault)
{
    EXPECT_EQ(SortOrder::Find(SortKey::Status, 1, true, 0).GetCode(), 5);   // an alias row
    EXPECT_EQ(SortOrder::Find(SortKey::Date, 1, true, 0).GetCode(), 12);
    EXPECT_EQ(SortOrder::Find(SortKey::Subject, 1, true, 0).GetCode(), 60);  // no such order
    EXPECT_EQ(SortOrder(60).WithThreaded(false).GetCode(), 51);
    EXPECT_EQ(SortOrder(51).WithKey(SortKey::Size).GetCode(), 53);
    EXPECT_EQ(SortOrder(13).WithAscending(1).GetCode(), 12);
}

TEST_F(SortOrderTest, MenuCommandsKeepTheRootVariantWhereTheKeyHasOne)
{
    struct Case {
        int32_t command, current, expected;
    } cases[] = {
        {11710, 6, 5},    // threaded ascending status keeps variant 0
        {11710, 60, 1},
        {11729, 6, 13},   // a descending threaded row keeps its own variant
        {11729, 60, 13},
        {11708, 6, 7},    // flat status takes the variant too
        {11727, 60, 60},  // code 12 is an alias, never chosen by command
        {11727, 13, 12},
        {11719, 13, 26},  // subject has no variant
        {99999, 60, 51},  // unknown command: flat ascending date
        {99999, 6, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortOrder::FromCommand(c.command, c.current), c.expected) << c.command << " from " << c.current;
}

TEST_F(SortOrderTest, ColumnClicks)
{
    const int32_t subject = SortOrder::CommandIdOfColumn(2);
    const int32_t date = SortOrder::CommandIdOfColumn(4);
    EXPECT_EQ(subject, 11717);
    EXPECT_EQ(date, 11725);  // the date column is Date's, never DateDel's
    EXPECT_EQ(SortOrder::CommandIdOfColumn(9), 11725);

    SetParamInt(PRM_Sort_ColumnDefault, 0);  // keep direction, threading and variant
    EXPECT_EQ(SortOrder::ForColumnClick(subject, 13, false), 27);
    EXPECT_EQ(SortOrder::ForColumnClick(date, 55, false), 51);  // from DateDel flat ascending

    SetParamInt(PRM_Sort_ColumnDefault, 2);  // the key's default order
    EXPECT_EQ(SortOrder::ForColumnClick(subject, 13, false), 49);

    SetParamInt(PRM_Sort_ColumnDefault, 1);  // the order last used for the column
    SortOrder(58).RememberForColumn();
    EXPECT_EQ(GetParamInt(PRM_Sort_Subject), 58);
    EXPECT_EQ(SortOrder::ForColumnClick(subject, 60, false), 58);

    // The current key's column: toggle turns the direction, threading stays.
    struct Case {
        int32_t current;
        bool toggle;
        int32_t expected;
    } same[] = {{60, true, 57}, {57, true, 60}, {60, false, 60}, {13, true, 12}, {12, false, 12}, {51, true, 52}};
    for (const Case& c : same)
        EXPECT_EQ(SortOrder::ForColumnClick(date, c.current, c.toggle), c.expected) << c.current;
}

TEST_F(SortOrderTest, PerKeyValues)
{
    EXPECT_EQ(SortOrder(55).GetColumn(), 4);
    EXPECT_EQ(SortOrder(55).GetDateColumnLabelId(), 10458);
    EXPECT_EQ(SortOrder(60).GetDateColumnLabelId(), 10457);
    EXPECT_EQ(SortOrder(1).GetColumnLabelId(), 11593);
    EXPECT_TRUE(SortOrder(13).ThreadsByNewest());
    EXPECT_TRUE(SortOrder(6).ThreadsByNewest());
    EXPECT_FALSE(SortOrder(57).ThreadsByNewest());
    EXPECT_FALSE(SortOrder(15).ThreadsByNewest());  // flat

    SetParamInt(PRM_Sort_GroupDefault, 27);
    SetParamInt(PRM_Sort_FolderDefault, 11);  // a placeholder
    EXPECT_EQ(SortOrder::GroupDefaultCode(), 27);
    EXPECT_EQ(SortOrder::FolderDefaultCode(), 60);
}

} // namespace sortordertest
