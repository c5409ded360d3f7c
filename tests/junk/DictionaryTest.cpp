#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <sstream>

namespace {

dictionaryWord Word(const std::string& text, uint32_t mail, uint32_t junk)
{
    dictionaryWord w(text);
    w.n[dictionaryWord::Mail] = mail;
    w.n[dictionaryWord::Junk] = junk;
    return w;
}

} // namespace

TEST(JunkDictionary, WordProbabilities)
{
    struct Case {
        uint32_t m, j, totalMail, totalJunk;
        double bias;
        uint32_t minOcc;
        double expect;
    } cases[] = {
        {0, 1, 0, 1, 1, 1, 0.99},    // junk only; a 0 mail total counts as 1
        {1, 0, 1, 0, 1, 1, 0.01},    // mail only
        {5, 5, 10, 10, 1, 1, 0.5},   // balanced against the totals
        {1, 1, 1, 1, 1, 3, -1},      // 1 + 1 < 3: too rare
        {1, 1, 1, 1, 2, 3, 0.5},     // 2 + 1 = 3: computed
        {1, 1, 2, 1, 2, 3, 0.5},
        {1, 2, 4, 4, 2, 1, 0.5},     // the bias weighs mail: 2 x 1/4 against 2/4
        {0, 0, 5, 5, 1, 0, 0.01},    // 0 / 0: not a number, taken as 0.01
        {3, 1, 10, 10, 1, 1, 0.25},
        {1, 30, 10, 10, 1, 1, 1 / 1.1}, // each side capped at 1
    };
    for (const Case& c : cases) {
        dictionaryWord w = Word("w", c.m, c.j);
        w.ComputeProbability(c.totalMail, c.totalJunk, c.bias, c.minOcc);
        EXPECT_DOUBLE_EQ(c.expect, w.junkProbability) << c.m << "/" << c.j << " bias " << c.bias;
    }
}

// Counted after a round of probabilities, a word keeps that round's probability until
// the next round, as if every word had been computed when the round began; words added
// keep the probability they came with.
TEST(JunkDictionary, AWordCountedAfterARoundKeepsItsProbabilityUntilTheNext)
{
    dictionary d;
    d.Add(Word("cheap", 1, 3), dictionaryWord::Junk);
    d.ComputeProbabilities(10, 10, 1, 1);
    const dictionaryWord& cheap = d.words.at("cheap");
    dictionaryWord expected = Word("cheap", 1, 3);
    expected.ComputeProbability(10, 10, 1, 1);
    d.Add(Word("cheap", 5, 0), dictionaryWord::Mail);
    d.Add(Word("fresh", 0, 4), dictionaryWord::Junk);
    EXPECT_EQ(d.Probability(cheap), expected.junkProbability);
    EXPECT_EQ(d.Probability(d.words.at("fresh")), -1);

    d.ComputeProbabilities(10, 20, 1, 1);
    expected = Word("cheap", 6, 3);
    expected.ComputeProbability(10, 20, 1, 1);
    EXPECT_EQ(d.Probability(cheap), expected.junkProbability);
    expected = Word("fresh", 0, 4);
    expected.ComputeProbability(10, 20, 1, 1);
    EXPECT_EQ(d.Probability(d.words.at("fresh")), expected.junkProbability);
}

TEST(JunkDictionary, CountsAndCategories)
{
    dictionaryWord w = Word("x", 0, 2);
    w.RemoveCount(dictionaryWord::Junk, 5);
    EXPECT_EQ(0u, w.n[dictionaryWord::Junk]);
    w.AddCount(dictionaryWord::Mail, 3);
    EXPECT_EQ(3u, w.ResetCount(dictionaryWord::Junk));
    EXPECT_THROW(w.AddCount(2, 1), AnnoyFilterError);
    EXPECT_EQ("mail", dictionaryWord::CategoryName(0));
    EXPECT_EQ("junk", dictionaryWord::CategoryName(1));
    EXPECT_EQ("unknown", dictionaryWord::CategoryName(7));

    dictionary d;
    EXPECT_EQ(29u, d.BinarySize());
    std::deque<dictionaryWord> oldest(1);
    EXPECT_EQ(0xFFFFFFFFu, d.OldestWords(oldest));
    EXPECT_EQ(1u, oldest.size());  // left as it was

    try {
        d.Add(Word("a", 1, 0), 2);
        FAIL();
    } catch (const AnnoyFilterError& e) {
        EXPECT_STREQ("cat == dictionaryWord::Mail || cat == dictionaryWord::Junk", e.what());
    }
    EXPECT_EQ(0u, d.Size());

    d.Add(Word("b", 0, 1), dictionaryWord::Junk);
    d.Add(Word("a", 1, 0), dictionaryWord::Mail);
    d.Add(Word("b", 0, 2), dictionaryWord::Junk);
    d.Remove(Word("zz", 0, 1), dictionaryWord::Junk);  // absent: ignored
    EXPECT_EQ(2u, d.Size());
    EXPECT_EQ(3u, d.words["b"].n[dictionaryWord::Junk]);
    EXPECT_EQ(29u + 22 + 22, d.BinarySize());

    // Resetting a category keeps the words and the totals.
    d.nJunkMessages = 4;
    uint32_t before = uint32_t(time(nullptr));
    d.ResetCategory(dictionaryWord::Junk);
    EXPECT_EQ(2u, d.Size());
    EXPECT_EQ(4u, d.nJunkMessages);
    EXPECT_EQ(0u, d.words["b"].n[dictionaryWord::Junk]);
    EXPECT_GE(d.words["b"].timestamp, before);

    // Oldest words: every word of the smallest stamp, in byte order.
    d.words["a"].timestamp = 5;
    d.words["b"].timestamp = 5;
    d.Entry("\xE9t\xE9").timestamp = 9;
    d.words["c"] = Word("c", 1, 1);
    d.words["c"].timestamp = 7;
    std::deque<dictionaryWord> out;
    EXPECT_EQ(5u, d.OldestWords(out));
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ("a", out[0].text);
    EXPECT_EQ("b", out[1].text);
    // Byte-wise order: a byte above 0x7F sorts after the ASCII letters.
    EXPECT_EQ("\xE9t\xE9", d.words.rbegin()->first);
}

TEST(JunkDictionary, CopiesKeepTheirWordsWhenTheOriginalGoes)
{
    // A copy holds none of the original's words, and its index and byte total follow
    // a mass erase and the words added after it.
    auto original = std::make_unique<dictionaryWordMap>();
    for (int i = 0; i < 3000; ++i)
        (*original)["w" + std::to_string(i)].n[dictionaryWord::Mail] = uint32_t(i);
    dictionaryWordMap copied(*original);
    dictionaryWordMap assigned;
    assigned["stale"].n[dictionaryWord::Junk] = 1;
    assigned = *original;
    original.reset();
    for (dictionaryWordMap* m : {&copied, &assigned}) {
        ASSERT_EQ(3000u, m->size());
        EXPECT_EQ(0u, m->count("stale"));
        std::vector<dictionaryWordMap::iterator> gone;
        for (auto it = m->begin(); it != m->end(); ++it)
            if (it->second.n[dictionaryWord::Mail] % 2)
                gone.push_back(it);
        m->EraseAll(gone);
        for (int i = 0; i < 3000; i += 2)
            (*m)["n" + std::to_string(i)].n[dictionaryWord::Junk] = uint32_t(i);
        ASSERT_EQ(3000u, m->size());
        for (int i = 0; i < 3000; ++i) {
            const auto old = m->find("w" + std::to_string(i));
            EXPECT_EQ(i % 2 == 0, old != m->end()) << i;
            if (old != m->end()) {
                EXPECT_EQ(uint32_t(i), old->second.n[dictionaryWord::Mail]);
            }
        }
        // 1,500 old and 1,500 new words of 2 to 5 bytes, 21 bytes more each.
        EXPECT_EQ(2u * (5 * 23 + 45 * 24 + 450 * 25 + 1000 * 26), m->RecordBytesTotal());
    }
}
