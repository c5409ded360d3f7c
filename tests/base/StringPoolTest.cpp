/*
 * Checks that a string pool hands out one stable copy per distinct text, and that a splitter cuts
 * a buffer into fields in place. The pool gets its memory from an arena declared before it, so the
 * arena is destroyed last. The tests compare pointers, not only texts, to show that a repeated
 * text gives the earlier copy, also after the hash table has grown.
 */
#include "base/Arena.h"
#include "base/Hash.h"
#include "base/StringPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TEST(StringPoolTest, EqualTextsShareOneCopyAndCollidingTextsStayApart)
{
    Arena arena;
    StringPool pool(1, arena);
    std::string text = "Re: the same subject";
    const char* first = pool.Intern(text.c_str());
    EXPECT_NE(first, text.c_str());
    EXPECT_STREQ(first, text.c_str());
    // The temporary has the same text at another address, so the pool must compare contents and
    // not pointers.
    EXPECT_EQ(pool.Intern(std::string(text).c_str()), first);

    // "B0" and "A@" have the same hash.
    ASSERT_EQ(HashString("B0"), HashString("A@"));
    // Equal hashes put both texts in one bucket, so only a comparison of the texts keeps them
    // apart.
    const char* b = pool.Intern("B0");
    const char* a = pool.Intern("A@");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "A@");
    EXPECT_EQ(pool.Intern("B0"), b);
    EXPECT_EQ(pool.Intern("A@"), a);
    EXPECT_EQ(pool.GetCount(), 3u);
}

TEST(StringPoolTest, NullAndEmptyTexts)
{
    Arena arena;
    StringPool pool(10, arena);
    EXPECT_EQ(pool.Intern(nullptr), nullptr);
    const char* empty = pool.Intern("");
    std::string other;
    EXPECT_EQ(pool.Intern(other.c_str()), empty);
    EXPECT_STREQ(empty, "");
    // The empty text gets one shared address without being counted or taking arena memory.
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_EQ(arena.ChunkCount(), 0u);
}

TEST(StringPoolTest, TableGrowsToTheNextPrimeWhenTheCountPassesTheBuckets)
{
    Arena arena;
    StringPool pool(1, arena);
    EXPECT_EQ(pool.GetBucketCount(), 53u);
    std::vector<const char*> pooled;
    // 53 texts in 53 buckets do not grow the table yet; the 54th does.
    for (int i = 0; i < 53; ++i)
        pooled.push_back(pool.Intern(("text " + std::to_string(i)).c_str()));
    EXPECT_EQ(pool.GetBucketCount(), 53u);
    pooled.push_back(pool.Intern("text 53"));
    EXPECT_EQ(pool.GetBucketCount(), 193u);
    // Every text is still found after the move, as the same copy.
    for (int i = 0; i < 54; ++i)
        EXPECT_EQ(pool.Intern(("text " + std::to_string(i)).c_str()), pooled[size_t(i)]) << i;
}

TEST(StringPoolTest, GrowthStopsAtTheLargestPrimeAndTextsStayFindable)
{
    Arena arena(1 << 20);
    StringPool pool(1572869, arena);
    EXPECT_EQ(pool.GetBucketCount(), 1572869u);
    std::vector<const char*> pooled;
    char text[16];
    // Ten more texts than buckets: the condition that took the small table from 53 to 193 must
    // leave this one as it is.
    const uint32_t total = 1572869 + 10;
    for (uint32_t i = 0; i < total; ++i) {
        snprintf(text, sizeof text, "%u", i);
        pooled.push_back(pool.Intern(text));
    }
    EXPECT_EQ(pool.GetBucketCount(), 1572869u);
    EXPECT_EQ(pool.GetCount(), total);
    for (uint32_t i : {0u, 777u, 1572868u, 1572869u, total - 1}) {
        snprintf(text, sizeof text, "%u", i);
        EXPECT_EQ(pool.Intern(text), pooled[i]) << i;
    }
    EXPECT_EQ(pool.GetCount(), total);
}

TEST(InplaceSplitterTest, FieldsEmptyFieldsAndTheEnd)
{
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"no separator", ',', {"no separator"}},
        {"", ',', {""}},
        {",", ',', {"", ""}},
        {"text|plain||txt,text|1|0", '|', {"text", "plain", "", "txt,text", "1", "0"}},
    };
    for (const Case& c : cases) {
        // The splitter writes into its text, so each case works on a copy, with the closing NUL
        // included.
        std::vector<char> buffer(c.text, c.text + strlen(c.text) + 1);
        InplaceSplitter splitter(buffer.data(), c.separator);
        for (const std::string& field : c.fields)
            EXPECT_EQ(splitter.Next(), field) << c.text;
        // Past the last field Next keeps returning an empty text, so its result alone does not
        // tell the end from an empty field.
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(splitter.Next(), "") << c.text;
        // The fields were cut in place: the buffer holds them separated by NULs.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\0'), std::ptrdiff_t(c.fields.size())) << c.text;
    }
}
