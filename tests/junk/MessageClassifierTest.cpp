/*
 * Tests how a message's tokens are ranked and combined into a junk probability, and the report of
 * that ranking. Known words are written straight into the filter's dictionary, a message is built
 * around a body, and the result is compared with a value worked out by hand. The combined value is
 * P / (P + Q), where P is the product of the ranked probabilities and Q the product of their
 * complements. Classifying must leave the dictionary and its changed state as they were.
 */
#include "junk/AnnoyFilter.h"
#include "tests/junk/ReaderSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace classifiertest {

struct Known {
    std::string token;
    double p;  // -1: in the dictionary without enough data
    uint32_t mail;
    uint32_t junk;
};

// Bypasses training, so a test can fix a probability that need not follow from the counts. The
// text has to repeat the key, since both name the same word.
void Put(AnnoyFilter& f, const std::vector<Known>& words)
{
    dictionary& d = f.GetDictionary();
    for (const Known& k : words) {
        dictionaryWord& w = d.words[k.token];
        w.text = k.token;
        w.junkProbability = k.p;
        w.n[dictionaryWord::Mail] = k.mail;
        w.n[dictionaryWord::Junk] = k.junk;
    }
}

double Classify(AnnoyFilter& f, const std::string& message)
{
    // A stream is used up by one pass, so each classification gets its own.
    std::istringstream in(message);
    return f.Classify(in);
}

// The header's tokens ("subject", "hello") are unknown and take part only where
// unknown words are used.
std::string Message(const std::string& body)
{
    return "Subject: hello\n\n" + body + "\n";
}

// Many distinct tokens of one probability: "<prefix>a", "<prefix>b" ... (letters, so
// that none is dropped as a number).
void PutMany(std::vector<Known>& words, std::string& body, const std::string& prefix, int count, double p)
{
    // Writes i in base 26 with letters, lowest digit first, so that the tokens are distinct: with
    // the prefix "jj", 0 gives "jjz", 1 gives "jjbz" and 27 gives "jjbbz".
    for (int i = 0; i < count; ++i) {
        std::string t = prefix;
        for (int v = i; v; v /= 26)
            t += char('a' + v % 26);
        t += 'z';
        words.push_back({t, p, 1, 1});
        body += t + " ";
    }
}


TEST(MessageClassifier, ProbabilityVectors)
{
    std::vector<Known> manyWords;
    std::string manyBody;
    // 401 tokens of 0.99 and 400 of 0.01: both products underflow to 0.
    PutMany(manyWords, manyBody, "jj", 401, 0.99);
    // The 400 pairs of 0.99 and 0.01 cancel out and one 0.99 remains, so the exact answer is 0.99.
    // The plain products are near 1e-800, far below what a double can hold.
    PutMany(manyWords, manyBody, "mm", 400, 0.01);

    struct Case {
        const char* name;
        std::vector<Known> words;
        std::string body;
        // The limit on ranked tokens, with 0 for no limit. Of 0.9, 0.9 and 0.2 a limit of 2 keeps
        // the two farthest from 0.5: 0.81 / (0.81 + 0.01). Without a limit it is 0.162 / (0.162 +
        // 0.008).
        int sigwords;
        bool useUnknown;
        double unknownProb;
        // A value of -1 means that no token could be ranked; such a message must not count as
        // junk.
        double expected;
    } cases[] = {
        {"three known", {{"abc", 0.99, 0, 12}, {"aab", 0.99, 1, 3}, {"aaa", 0.01, 4, 0}}, "abc aab aaa", 15, false, 0.5,
         0.99},
        {"all unknown", {}, "nothing here is known", 15, false, 0.5, -1},
        {"known without data is unknown", {{"abc", -1, 1, 0}}, "abc", 15, false, 0.5, -1},
        {"unknown words used at 0.5", {}, "nothing here is known", 15, true, 0.5, 0.5},
        {"unknown words used at 0.2", {}, "zzz", 1, true, 0.2, 0.2},
        // 0.25 and 0.75 are equally significant: the byte-wise greater token ranks first.
        {"tie takes the greater token", {{"mmm", 0.25, 3, 1}, {"nnn", 0.75, 1, 3}}, "mmm nnn", 1, false, 0.5, 0.75},
        {"tie the other way", {{"mmm", 0.75, 1, 3}, {"nnn", 0.25, 3, 1}}, "nnn mmm", 1, false, 0.5, 0.25},
        {"a repeated token counts once", {{"aaa", 0.99, 0, 9}, {"bbb", 0.01, 9, 0}}, "aaa aaa AAA bbb", 15, false, 0.5,
         0.5},
        {"sigwords keeps the most significant", {{"aaa", 0.9, 0, 9}, {"bbb", 0.9, 0, 9}, {"ccc", 0.2, 4, 1}},
         "aaa bbb ccc", 2, false, 0.5, 0.81 / 0.82},
        {"sigwords 0 uses every ranked token", {{"aaa", 0.9, 0, 9}, {"bbb", 0.9, 0, 9}, {"ccc", 0.2, 4, 1}},
         "aaa bbb ccc", 0, false, 0.5, 0.162 / 0.17},
        {"products that underflow", manyWords, manyBody, 0, false, 0.5, 0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnoyFilter f;
        f.cfg.SetSigWords(c.sigwords);
        f.cfg.SetUseUnknownWords(c.useUnknown);
        f.cfg.SetUnknownWordProb(c.unknownProb);
        f.cfg.SetMinJunkProb(0.9);
        Put(f, c.words);
        const double p = Classify(f, Message(c.body));
        EXPECT_NEAR(c.expected, p, 1e-9);
        std::istringstream again(Message(c.body));
        EXPECT_EQ(c.expected >= 0.9, f.IsJunk(again));
        EXPECT_FALSE(f.IsChanged());
        // Looking up unknown tokens must not add them to the dictionary.
        EXPECT_EQ(c.words.size(), f.GetDictionary().words.size());
    }

    // Unknown tokens, too, are ranked once however often and in whatever case they
    // come, and each distinct one is ranked.
    AnnoyFilter f;
    f.cfg.SetSigWords(0);
    f.cfg.SetUseUnknownWords(true);
    f.cfg.SetUnknownWordProb(0.2);
    Put(f, {{"aaa", 0.9, 0, 9}});
    const double once = Classify(f, Message("aaa zzz yyy"));
    // Compared exactly and not within a tolerance: the same set of tokens must be multiplied in
    // the same order wherever they stand in the message.
    EXPECT_EQ(Classify(f, Message("zzz aaa ZZZ zzz yyy aaa")), once);
    // One more token of 0.2 has to lower the result. With "subject" and "hello" also at 0.2, it is
    // about 0.034 with "zzz" and about 0.123 without.
    EXPECT_LT(once, Classify(f, Message("aaa yyy")));
}

TEST(MessageClassifier, RankingReport)
{
    // These give P = 0.99 * 0.99 * 0.01 = 0.009801 and Q = 0.01 * 0.01 * 0.99 = 0.000099, hence
    // 0.99 in the report's last line.
    const std::vector<Known> words = {{"abc", 0.99, 0, 12}, {"aab", 0.99, 1, 3}, {"aaa", 0.01, 4, 0}};
    const std::string lines =
        // Equal significance: the byte-wise greater token first.
        "        1           0.99  abc       (0, 12)\n"
        "        2           0.99  aab       (1, 3)\n"
        "        3           0.01  aaa       (4, 0)\n"
        "      JunkProb=0.99 P=0.009801 Q=9.9e-05\n";
    const std::string header = "      Rank  Probability   Token (MailFreq, JunkFreq) \n";
    struct Case {
        const char* name;
        bool verbose;
        bool stream;
        std::string body;
        bool useUnknown;
        // The report is compared as a whole, so column widths and number formats count. For two
        // unknown tokens at 0.3 it shows 0.09 / (0.09 + 0.49) = 0.15517.
        std::string expected;
    } cases[] = {
        {"verbose", true, true, "abc aab aaa abc", false, header + lines},
        {"quiet: no header", false, true, "abc aab aaa", false, lines},
        {"no stream: nothing", true, false, "abc aab aaa", false, ""},
        {"nothing ranked: header only", true, true, "unknown", false, header},
        {"unknown token shown with no counts", false, true, "", true,
         "        1            0.3  subject       (0, 0)\n"
         "        2            0.3  hello       (0, 0)\n"
         "      JunkProb=0.15517 P=0.09 Q=0.49\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readertest::VerboseCapture capture;  // the process-wide stream the engine must put back
        SetJunkFilterVerbose(c.verbose);
        AnnoyFilter f;
        f.cfg.SetUseUnknownWords(c.useUnknown);
        f.cfg.SetUnknownWordProb(0.3);
        Put(f, words);
        std::ostringstream report;
        report << std::fixed;  // the report's numbers do not depend on the stream's settings
        if (c.stream)
            f.SetDiagnosticStream(&report);
        Classify(f, Message(c.body));
        EXPECT_EQ(c.expected, report.str());
        // The ranking belongs in the filter's own stream, and none of it may leak into the
        // process-wide one.
        EXPECT_EQ("", capture.Text());
    }
}

} // namespace classifiertest
