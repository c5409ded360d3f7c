// The category dictionary: probabilities worked out by hand, the category changes
// that must reach every word, pruning, the range errors and the body's bytes.
#include "base/Format.h"
#include "routing/DictionaryEx.h"
#include "routing/ZoneFilterError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace dictionaryextest {

// Categories with their message counts, and words with their counts.
DictionaryEx Make(const std::vector<std::pair<std::string, uint32_t>>& categories,
                  const std::vector<std::pair<std::string, std::vector<uint32_t>>>& words)
{
    // The categories go in before the words because each count is stored by its category's index.
    // A word with more counts than there are categories would make AddWordCount throw.
    DictionaryEx d;
    for (const auto& [name, messages] : categories)
        d.messageCounts[d.AddCategory(name)] = messages;
    // The message counts were written straight into the vector, so the total is set by hand here;
    // Write puts it into the body.
    d.total = d.TotalMessages();
    for (const auto& [text, counts] : words)
        for (uint32_t i = 0; i < counts.size(); ++i)
            d.AddWordCount(text, i, counts[i]);
    return d;
}

// The expected values follow one formula. The category's share is its weighed count over its
// messages, the others' share is their counts over their messages, and the probability is the
// first share divided by the sum of both, held between 0.01 and 0.99. With messages {0, 4} and
// counts {1, 1} the first category has 1/1 against 1/4, so 1 / 1.25 = 0.8.
TEST(DictionaryEx, ProbabilitiesWorkedOutByHand)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> messages;
        std::vector<uint32_t> counts;
        // The index of the category whose own count is multiplied by the bias, or -1 for none. The
        // weight applies only while that category is computed, which is why {2/3, 0.5} does not
        // add up to 1.
        int biased;
        double bias;
        // The least weighed total that yields a probability; below it the result is -1. With bias
        // 2 and minimum 2, counts {1, 0} give 2 * 1 + 0 = 2 for the first category but 0 + 1 = 1
        // for the second, hence {0.99, -1}.
        uint32_t minimum;
        std::vector<double> expected;
    } cases[] = {
        {"seen only in the first", {10, 30}, {1, 0}, -1, 1.0, 1, {0.99, 0.01}},
        {"too rare for minimum 2", {10, 30}, {1, 0}, -1, 1.0, 2, {-1, -1}},
        {"no messages count as one", {0, 4}, {1, 1}, -1, 1.0, 1, {0.8, 0.2}},
        {"bias 2 on the first", {10, 10}, {1, 1}, 0, 2.0, 1, {2.0 / 3.0, 0.5}},
        {"the bias of a category that is not there", {10, 10}, {1, 1}, 5, 2.0, 1, {0.5, 0.5}},
        {"the weighed count reaches the minimum", {10, 10}, {1, 0}, 0, 2.0, 2, {0.99, -1}},
        {"no counts at all", {10, 10}, {0, 0}, -1, 1.0, 0, {0.01, 0.01}},
        {"equal shares of the messages", {10, 20, 10}, {1, 2, 1}, -1, 1.0, 1, {0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        // The names are running numbers, "0", "1" and so on. They must differ, as AddCategory
        // returns the existing index for a name it already has.
        std::vector<std::pair<std::string, uint32_t>> categories;
        for (uint32_t m : c.messages)
            categories.push_back({std::to_string(categories.size()), m});
        DictionaryEx d = Make(categories, {{"word", c.counts}});
        d.ComputeProbabilities(c.biased, c.bias, c.minimum);
        const DictionaryWordEx& w = d.at("word");
        ASSERT_EQ(w.probabilities.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(w.probabilities[i], c.expected[i], 1e-12) << c.what << " category " << i;

        // The one-category form agrees with the whole recompute.
        DictionaryWordEx single = w;
        const uint32_t all = d.TotalMessages();
        for (uint32_t i = 0; i < single.Categories(); ++i) {
            // The third argument is the number of messages outside the category, so its own count
            // is taken off the sum.
            single.ComputeProbability(i, d.messageCounts[i], all - d.messageCounts[i],
                                      int(i) == c.biased ? c.bias : 1.0, c.minimum);
            // Compared exactly, without a tolerance: both ways have to do the same arithmetic.
            EXPECT_EQ(single.probabilities[i], w.probabilities[i]) << c.what << " category " << i;
        }
    }
}

TEST(DictionaryEx, CategoriesComeAndGoInEveryWord)
{
    DictionaryEx d = Make({{"0000002B", 3}, {"00000010", 5}, {"00000011", 7}}, {{"a", {1, 2, 3}}, {"b", {0, 4, 0}}});
    d.tokenCounts = {30, 50, 70};
    // Names are matched without regard to case, so this returns the first category's index and
    // adds nothing.
    EXPECT_EQ(d.AddCategory("0000002b"), 0u);
    EXPECT_EQ(d.FindCategory("00000011"), 2);
    EXPECT_EQ(d.FindCategory("00000012"), -1);
    d.ComputeProbabilities(-1, 1.0, 1);
    // Copied before the removal, which takes the first entry out of the word's own list.
    const std::vector<double> aBefore = d.at("a").probabilities;

    d.RemoveCategory(0);
    EXPECT_EQ(d.names, (std::vector<std::string>{"00000010", "00000011"}));
    EXPECT_EQ(d.messageCounts, (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(d.tokenCounts, (std::vector<uint32_t>{50, 70}));
    // 3 + 5 + 7 = 15 messages, less the 3 of the removed category.
    EXPECT_EQ(d.total, 12u);
    EXPECT_EQ(d.at("a").counts, (std::vector<uint32_t>{2, 3}));
    // The remaining probabilities move down one place and are not worked out again. For the old
    // second category 2/5 against 4/10 gave 0.5; a recompute over the two that are left would give
    // about 0.48.
    EXPECT_EQ(d.at("a").probabilities, (std::vector<double>{aBefore[1], aBefore[2]}));
    EXPECT_EQ(d.at("b").counts, (std::vector<uint32_t>{4, 0}));

    // A new category: count 0 and probability -1 in every word.
    EXPECT_EQ(d.AddCategory("00000099"), 2u);
    EXPECT_EQ(d.at("b").counts, (std::vector<uint32_t>{4, 0, 0}));
    EXPECT_EQ(d.at("b").probabilities[2], -1);

    // Counts stop at 0; an absent word is not made.
    d.RemoveWordCount("b", 0, 9);
    d.RemoveWordCount("c", 0, 1);
    EXPECT_EQ(d.at("b").counts[0], 0u);
    EXPECT_EQ(d.count("c"), 0u);
    d.AddWordCount("c", 1, 4);
    // The first count makes the word with one entry for each of the three current categories, zero
    // except at the index given.
    EXPECT_EQ(d.at("c").counts, (std::vector<uint32_t>{0, 4, 0}));
}

// A word goes when its total is not above the threshold: the totals here are 0, 1, 2 and 3, so
// threshold 1 keeps "two" and "three". B and D have no messages and go at every threshold.
TEST(DictionaryEx, PruningDropsRareWordsThenEmptyCategories)
{
    struct Case {
        uint32_t threshold;
        const char* words;  // those kept
    } cases[] = {{1, "two three"}, {0, "one two three"}, {2, "three"}, {3, ""}};
    for (const Case& c : cases) {
        DictionaryEx d = Make({{"A", 2}, {"B", 0}, {"C", 1}, {"D", 0}},
                              {{"zero", {0, 0, 0, 0}}, {"one", {0, 1, 0, 0}}, {"two", {1, 0, 1, 0}},
                               {"three", {0, 0, 0, 3}}});
        d.Prune(c.threshold);
        std::string kept;
        for (const char* w : {"zero", "one", "two", "three"})
            if (d.count(w))
                kept += (kept.empty() ? "" : " ") + std::string(w);
        EXPECT_EQ(kept, c.words) << c.threshold;
        EXPECT_EQ(d.names, (std::vector<std::string>{"A", "C"})) << c.threshold;
        for (const auto& [text, word] : d)
            EXPECT_EQ(word.Categories(), 2u) << text;
        if (d.count("three")) {
            // All three counts of this word lay in D. It was kept on its total of 3 before D went,
            // so it stays with nothing but zeros; dropping categories first would have lost it.
            EXPECT_EQ(d.at("three").counts, (std::vector<uint32_t>{0, 0}));
        }
    }
    DictionaryEx empty;
    // With no words the minimum stays at the largest 32-bit value.
    EXPECT_EQ(empty.MinWordTotal(), 4294967295u);
    EXPECT_EQ(Make({{"A", 1}, {"B", 1}}, {{"x", {2, 3}}, {"y", {4, 0}}}).MinWordTotal(), 4u);
}

TEST(DictionaryEx, AnIndexOutsideTheCategoriesIsAnError)
{
    testsupport::ArchiveStrings strings;
    DictionaryEx d = Make({{"A", 1}, {"B", 1}, {"C", 1}}, {{"w", {1, 0, 0}}});
    const std::string expected = FormatMsg(13840, 3u, 3u);
    // Guards the later comparison: the text must exist and carry the number, or two empty messages
    // would compare equal.
    ASSERT_NE(expected.find('3'), std::string::npos) << expected;
    // Index 3 is the first one outside three categories. The list covers reading, removing, and
    // counting for both a present and an absent word.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { d.CheckCategory(3); }, [&] { d.GetCategoryName(7); }, [&] { d.RemoveCategory(3); },
             [&] { d.AddWordCount("w", 3, 1); }, [&] { d.AddWordCount("new", 3, 1); },
             [&] { d.RemoveWordCount("w", 3, 1); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const ZoneFilterError& e) {
            EXPECT_NE(std::string(e.what()).find("categories"), std::string::npos) << e.what();
        }
    }
    // The index is checked before the word is made, so the failed call left no entry behind.
    EXPECT_EQ(d.count("new"), 0u);
    try {
        d.CheckCategory(3);
    } catch (const ZoneFilterError& e) {
        EXPECT_EQ(e.what(), expected);
    }

    // A word with fewer counts than categories (a damaged file) fails the recompute.
    DictionaryWordEx damaged("bad");
    // Two counts against the dictionary's three categories; PutWord stores the word as it is.
    damaged.Allocate(2);
    d.PutWord(damaged);
    EXPECT_THROW(d.ComputeProbabilities(-1, 1.0, 1), ZoneFilterError);
}

TEST(DictionaryEx, TheBodyIsWrittenAndReadByteForByte)
{
    DictionaryEx d = Make({{"0000002A", 2}, {"00000003", 1}}, {{"hi", {1, 0}}, {"abc", {0, 258}}});
    d.tokenCounts = {7, 1};
    std::ostringstream out;
    d.Write(out);
    // Each piece carries its length because the text holds zero bytes. Numbers are four bytes,
    // lowest first: 258 is 0x0102 and appears as 02 01 00 00. The literals are split after \x08
    // and \x03 so that the hex digits which follow are not read as part of the escape.
    const std::string golden = std::string("\x03zf3", 4) +
                               std::string("\x02\0\0\0\x03\0\0\0", 8) +                  // n, total
                               std::string("\x02\0\0\0\x01\0\0\0", 8) +                  // messages
                               std::string("\x07\0\0\0\x01\0\0\0", 8) +                  // tokens
                               std::string("\x08" "0000002A\x08" "00000003", 18) +       // names
                               std::string("\x03" "abc\x02\0\0\0\0\0\0\0\x02\x01\0\0", 16) +  // words in byte order
                               std::string("\x02hi\x02\0\0\0\x01\0\0\0\0\0\0\0", 15);
    EXPECT_EQ(out.str(), golden);
    // FileSize leaves out four bytes, as many as the tag with its length byte takes: 73 of the 77.
    EXPECT_EQ(d.FileSize() + 4, golden.size());

    DictionaryEx back;
    std::istringstream in(golden);
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.names, d.names);
    EXPECT_EQ(back.messageCounts, d.messageCounts);
    EXPECT_EQ(back.tokenCounts, d.tokenCounts);
    EXPECT_EQ(back.total, 3u);
    EXPECT_EQ(back.at("abc").counts, (std::vector<uint32_t>{0, 258}));
    std::ostringstream again;
    back.Write(again);
    EXPECT_EQ(again.str(), golden);

    // The oldest layout: no total, no token counts, probabilities after the counts;
    // a record cut short is dropped, and an unknown tag reads nothing.
    const std::string old = std::string("\x03ZF1\x01\0\0\0\x05\0\0\0\x01X", 14) +
                            std::string("\x01w\x01\0\0\0\x04\0\0\0", 10) + std::string("\0\0\0\0\0\0\xe0\x3f", 8) +
                            std::string("\x01v\x01\0\0", 5);
    std::istringstream oldIn(old);
    // The same object is read into again, so the checks below also show that the earlier words and
    // categories are replaced and not added to.
    ASSERT_TRUE(back.Read(oldIn));
    EXPECT_EQ(back.names, (std::vector<std::string>{"X"}));
    EXPECT_EQ(back.messageCounts, (std::vector<uint32_t>{5}));
    // Only "w" is left: the record of "v" ends after three of the four bytes of its number of
    // counts.
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at("w").probabilities, (std::vector<double>{0.5}));
    // A word with fewer or more counts than categories gets one per category; a
    // count of categories beyond what the file holds is damage, not an allocation.
    const std::string uneven = std::string("\x03zf2\x02\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01" "A\x01" "B", 28) +
                               std::string("\x01u\x01\0\0\0\x04\0\0\0", 10) +
                               std::string("\x01v\x03\0\0\0\x01\0\0\0\x02\0\0\0\x03\0\0\0", 18);
    std::istringstream unevenIn(uneven);
    ASSERT_TRUE(back.Read(unevenIn));
    EXPECT_EQ(back.at("u").counts, (std::vector<uint32_t>{4, 0}));
    EXPECT_EQ(back.at("v").counts, (std::vector<uint32_t>{1, 2}));
    // Because reading evened out the counts, the recompute does not meet the mismatch that makes
    // it throw for a word put in by hand.
    EXPECT_NO_THROW(back.ComputeProbabilities(-1, 1.0, 1));
    // In turn: nothing at all, an unknown tag, a tag shorter than its length byte says, 0xFFFFFFFF
    // categories in a 16-byte body, and a name of length 5 with one byte left.
    for (const std::string& bad : {std::string(), std::string("\x03zf4", 4), std::string("\x02zf", 3),
                                   std::string("\x03zf3\xff\xff\xff\xff\0\0\0\0\x01\0\0\0", 16),
                                   std::string("\x03zf2\x01\0\0\0\x01\0\0\0\x01\0\0\0\x05" "A", 18)}) {
        std::istringstream badIn(bad);
        EXPECT_FALSE(back.Read(badIn));
        // The object held two categories from the read before; a failed read leaves it empty, not
        // with the old content.
        EXPECT_EQ(back.CategoryCount(), 0u);
    }
}

} // namespace dictionaryextest
