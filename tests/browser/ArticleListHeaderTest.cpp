/*
 * Checks two static calculations of the list header without creating a window: the arrow's
 * measurements for a given height, and the sort code that follows a click on a column. Sort codes
 * are compared through a helper that reduces them to key and direction.
 */
#include "browser/list/ArticleListHeaderWin.h"

#include "articles/sort/SortOrder.h"
#include "browser/list/ArticleListPane.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(ArticleListHeader, ArrowMetrics)
{
    // The half rounds down and the top is half of that rounded up: height 31 gives 15 and 8, while
    // 16 and 17 share one result.
    struct Case {
        int height, half, top, side;
    } cases[] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {7, 3, 2, 3}, {16, 8, 4, 9}, {17, 8, 4, 9}, {20, 10, 5, 12}, {31, 15, 8, 17},
    };
    for (const auto& c : cases) {
        const auto arrow = ArticleListHeaderWin::ArrowMetrics(c.height);
        EXPECT_EQ(arrow.half, c.half) << c.height;
        EXPECT_EQ(arrow.top, c.top) << c.height;
        EXPECT_EQ(arrow.side, c.side) << c.height;
    }
}

using KeyDir = std::pair<SortKey, int32_t>;

// The direction becomes 1 for ascending, 0 for descending; whether the order is threaded is not
// compared.
KeyDir Of(int32_t code)
{
    SortOrder order(code);
    return {order.GetKey(), order.IsAscending()};
}

TEST(ArticleListHeader, TrashDateColumnCyclesThroughDateAndDeletionDate)
{
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        int32_t code = SortOrder::Find(SortKey::Date, 0, threaded, 0).GetCode();
        ASSERT_EQ(Of(code), KeyDir(SortKey::Date, 0));
        // Each result is the next click's input, so the sequence matters; the fourth click returns
        // to the starting order.
        const std::vector<KeyDir> expected = {
            {SortKey::DateDel, 1}, {SortKey::DateDel, 0}, {SortKey::Date, 1}, {SortKey::Date, 0}};
        for (const KeyDir& next : expected) {
            code = ArticleListHeaderWin::ClickedOrder(ArticleListPane::ColDate, code, true);
            EXPECT_EQ(Of(code), next);
        }
    }
    // Elsewhere the date column only reverses the date order.
    int32_t code = SortOrder::Find(SortKey::Date, 0, false, 0).GetCode();
    code = ArticleListHeaderWin::ClickedOrder(ArticleListPane::ColDate, code, false);
    EXPECT_EQ(Of(code), KeyDir(SortKey::Date, 1));
    code = ArticleListHeaderWin::ClickedOrder(ArticleListPane::ColDate, code, false);
    EXPECT_EQ(Of(code), KeyDir(SortKey::Date, 0));
    // Another column sorts by its key.
    EXPECT_EQ(Of(ArticleListHeaderWin::ClickedOrder(ArticleListPane::ColSubject, code, true)).first, SortKey::Subject);
}

} // namespace
