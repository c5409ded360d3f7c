// A message scored against the categories of a dictionary whose word probabilities
// the test sets by hand (tokens are the tokenizer's, lower-cased).
#include "junk/reader/MessageReader.h"
#include "routing/DictionaryEx.h"
#include "routing/ZoneFilterError.h"
#include "routing/ZoneMessageClassifier.h"

#include <gtest/gtest.h>

#include <sstream>

namespace scoringtest {

// One entry of a test dictionary: a probability for each category, in the order of the message
// counts. A value of -1 marks a category with too little data for the word.
struct Word {
    std::string text;
    std::vector<double> probabilities;
};

DictionaryEx Make(const std::vector<uint32_t>& messages, const std::vector<Word>& words)
{
    DictionaryEx d;
    // Categories are named by their index, "0", "1" and so on, and each count is stored at the
    // index AddCategory returns.
    for (uint32_t m : messages)
        d.messageCounts[d.AddCategory(std::to_string(d.CategoryCount()))] = m;
    for (const Word& w : words) {
        DictionaryWordEx word(w.text);
        // The size is the word's own, not the dictionary's category count, so a test can store a
        // word that is too short, as the damaged dictionary below does.
        word.Allocate(uint32_t(w.probabilities.size()));
        word.probabilities = w.probabilities;
        d.PutWord(word);
    }
    return d;
}

struct Settings {
    bool useUnknown = false;
    double unknownProb = 0.5;
    uint32_t minimum = 1;
    uint32_t sigwords = 15;
};

std::vector<double> Score(const DictionaryEx& d, const std::string& body, Settings s = {})
{
    tokenDefinition text, binary;
    text.InitText(1, 64);
    binary.InitBinary(5, 64);
    std::istringstream in("Subject: note\n\n" + body + "\n");
    messageReader reader(&in, 0);
    zoneMessageClassifier scorer(&reader, &d, &text, &binary, s.useUnknown, s.unknownProb, s.minimum, s.sigwords);
    // 7.0 is neither a probability nor the -1 of an unrated category, so a slot that ComputeAll
    // leaves unwritten fails the comparison.
    std::vector<double> result(d.CategoryCount(), 7.0);
    scorer.ComputeAll(d.CategoryCount(), result.data());
    return result;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected, const char* what)
{
    // A size mismatch returns here, before the loop can index past the shorter vector.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-9) << what << " category " << i;
}

TEST(ZoneMessageClassifier, ScoresEveryCategoryAgainstTheOthers)
{
    // In the repeated-token case delta and beta give category 0 the products 0.9 * 0.2 = 0.18 for
    // and 0.1 * 0.8 = 0.08 against, so 0.18 / 0.26, about 0.69. Counting delta three times would
    // give about 0.995.
    const DictionaryEx d = Make({10, 10}, {{"alpha", {0.99, 0.01}},
                                           {"beta", {0.2, 0.5}},
                                           {"gamma", {0.8, 0.5}},
                                           {"delta", {0.9, 0.3}},
                                           {"rare", {-1, -1}}});
    Settings unknownAtHalf;
    unknownAtHalf.useUnknown = true;
    Settings oneWord;
    oneWord.sigwords = 1;
    Settings noWords;
    noWords.sigwords = 0;
    struct Case {
        const char* what;
        std::string body;
        Settings settings;
        std::vector<double> expected;
    } cases[] = {
        {"one decisive token", "alpha", {}, {0.99, 0.01}},
        {"nothing ranked", "unheard of rare", {}, {0.5, 0.5}},
        {"unknown words at 0.5 change nothing", "alpha unheard of rare", unknownAtHalf, {0.99, 0.01}},
        // 0.2 and 0.8 are equally significant; the byte-wise greater token counts.
        {"a tie goes to the greater token", "beta gamma", oneWord, {0.8, 0.5}},
        {"both tied tokens", "gamma beta", {}, {0.5, 0.5}},
        {"a repeated token counts once", "delta beta delta delta", {}, {0.18 / (0.18 + 0.08), 0.15 / (0.15 + 0.35)}},
        {"sigwords 0 ranks nothing", "alpha", noWords, {0.5, 0.5}},
    };
    for (const Case& c : cases)
        ExpectNear(Score(d, c.body, c.settings), c.expected, c.what);

    // An unknown word's own probability takes part when unknown words are used.
    Settings unknownLow;
    unknownLow.useUnknown = true;
    unknownLow.unknownProb = 0.1;
    // With one ranked token the score is 0.1 itself. Two unknown tokens together would give 0.01 /
    // (0.01 + 0.81), about 0.012.
    unknownLow.sigwords = 1;
    ExpectNear(Score(d, "rare", unknownLow), {0.1, 0.1}, "a word without enough data is unknown");
}

TEST(ZoneMessageClassifier, CategoriesWithoutEnoughMessagesAreNotRated)
{
    // The third category has 2 messages, below the minimum of 5, so it gets -1 although alpha has
    // a probability of 0.7 there. The other two keep their scores.
    const DictionaryEx three = Make({10, 10, 2}, {{"alpha", {0.99, 0.01, 0.7}}});
    Settings atLeastFive;
    atLeastFive.minimum = 5;
    ExpectNear(Score(three, "alpha", atLeastFive), {0.99, 0.01, -1}, "below minoccurrences");

    // A single category is not rated, and the message is not read.
    const DictionaryEx one = Make({10}, {{"alpha", {0.99}}});
    tokenDefinition text, binary;
    text.InitText(1, 64);
    binary.InitBinary(5, 64);
    std::istringstream in("Subject: note\n\nalpha\n");
    messageReader reader(&in, 0);
    zoneMessageClassifier scorer(&reader, &one, &text, &binary, false, 0.5, 1, 15);
    double p = 7;
    scorer.ComputeAll(1, &p);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(in.tellg(), 0);

    // A token set of the caller's own; a word short of the category is damage.
    EXPECT_NEAR(scorer.ComputeCategoryProbability({"alpha", "unheard"}, 0), 0.99, 1e-12);
    // The dictionary has two categories but alpha holds one probability: category 0 still scores,
    // and category 1 must throw instead of reading past the word's values.
    const DictionaryEx damaged = Make({10, 10}, {{"alpha", {0.99}}});
    zoneMessageClassifier onDamaged(&reader, &damaged, &text, &binary, false, 0.5, 1, 15);
    EXPECT_NEAR(onDamaged.ComputeCategoryProbability({"alpha"}, 0), 0.99, 1e-12);
    EXPECT_THROW(onDamaged.ComputeCategoryProbability({"alpha"}, 1), ZoneFilterError);
}

} // namespace scoringtest
