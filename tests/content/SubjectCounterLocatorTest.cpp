/*
 * Builds a locator from a subject and a part total, then formats other part numbers into it. The
 * tag nearest the end with that total is rewritten, -1 puts a star there, and a subject without
 * such a tag comes back unchanged.
 */
#include "content/SubjectCounterLocator.h"

#include <gtest/gtest.h>

namespace {

// Without a maker set by a test, the locator is the shortener's part-tag search.
TEST(SubjectCounterLocator, FindsTheRightmostTagOfTheTotal)
{
    struct Case {
        const char* subject;
        uint32_t total;
        int32_t n;
        const char* result;
    } cases[] = {
        {"movie.mkv (1/5)", 5, -1, "movie.mkv (*/5)"},
        {"[2/5] - \"a.rar\" (2/5)", 5, 3, "[2/5] - \"a.rar\" (3/5)"},
        {"set (1/3) file.bin {4 of 40}", 40, 12, "set (1/3) file.bin {12 of 40}"},
        {"movie.mkv (1/5]", 5, -1, "movie.mkv (1/5]"},
        {"movie.mkv (1/5)", 6, 2, "movie.mkv (1/5)"},
    };
    for (const auto& c : cases) {
        auto locator = MakeSubjectCounterLocator(c.subject, c.total);
        ASSERT_NE(locator, nullptr);
        EXPECT_EQ(locator->Format(c.n), c.result) << c.subject;
    }
}

} // namespace
