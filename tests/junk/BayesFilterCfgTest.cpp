/*
 * Checks the junk filter's settings element from two sides: the raw attribute texts read with
 * ReadAttr, and the typed getters that parse them. CheckDefaults compares a fresh element with the
 * kDefaults table, first in the locale the tests run in and then under one with a decimal comma.
 * The other tests store awkward texts, take attributes away or pass a bad enum value, and look at
 * what the getters return.
 */
#include "junk/AnnoyFilterError.h"
#include "junk/BayesFilterCfg.h"
#include "settings/XmlError.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <clocale>
#include <libxml/tree.h>

namespace {

// The destructor sets null rather than an earlier handler, so two captures must not overlap.
// Create one just before the reads whose reports matter.
struct ErrorCapture {
    ErrorCapture() { SetXmlErrorFunc(&errors); }
    ~ErrorCapture() { SetXmlErrorFunc(nullptr); }
    XmlErrorHandler errors;
};

const std::pair<const char*, const char*> kDefaults[] = {
    {"probcalctype", "msgcount"}, {"sigwords", "15"},          {"useunknownwords", "false"},
    {"unknownwordprob", "0.5"},   {"mailbias", "1"},           {"countmultiple", "false"},
    {"minoccurrences", "1"},      {"minjunkprob", "0.01"},     {"prunesize", "1000000"},
    {"trainonerror", "true"},     {"trainalways", "true"},     {"trainspeedlimitms", "1500"},
    {"savespeedlimitms", "2000"}, {"prunespeedlimitms", "3000"}, {"verbose", "false"},
};

// The count and the check by name work together: 15 attributes in all, with each of the 15 tabled
// names readable, leave no room for an extra one.
void CheckDefaults(BayesFilterCfg& cfg)
{
    int count = 0;
    for (xmlAttrPtr a = cfg.GetNode()->properties; a; a = a->next)
        ++count;
    EXPECT_EQ(15, count);
    for (const auto& [name, text] : kDefaults) {
        std::string value;
        EXPECT_TRUE(cfg.ReadAttr(name, value)) << name;
        EXPECT_EQ(text, value) << name;
    }
}

} // namespace

TEST(BayesFilterCfg, DefaultsAreTheFifteenTexts)
{
    BayesFilterCfg cfg;
    EXPECT_STREQ("bayesfiltercfg", reinterpret_cast<const char*>(cfg.GetNode()->name));
    CheckDefaults(cfg);
    EXPECT_EQ(15, cfg.SigWords());
    EXPECT_DOUBLE_EQ(0.01, cfg.MinJunkProb());
    EXPECT_EQ(1000000u, cfg.PruneSize());
    EXPECT_TRUE(cfg.TrainAlways());
    EXPECT_FALSE(cfg.IsVerbose());
}

TEST(BayesFilterCfg, TextsDoNotDependOnTheProcessLocale)
{
    // A locale with a decimal comma, where printf would write "0,5".
    testsupport::ScopedGermanLocale german;
    ASSERT_TRUE(german.Ok()) << "no German locale";
    char point[8];
    std::snprintf(point, sizeof point, "%.1f", 0.5);
    EXPECT_STREQ("0,5", point);  // the locale is really in force
    {
        BayesFilterCfg cfg;
        CheckDefaults(cfg);
        cfg.SetMailBias(1.25);
        std::string text;
        cfg.ReadAttr("mailbias", text);
        EXPECT_EQ("1.25", text);
        EXPECT_DOUBLE_EQ(1.25, cfg.MailBias());
        cfg.SetAttr("minjunkprob", "0.25");
        EXPECT_DOUBLE_EQ(0.25, cfg.MinJunkProb());
    }
}

TEST(BayesFilterCfg, WrappedElementsKeepTheirValuesAndReadAsTabled)
{
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "bayesfiltercfg");
    // The name differs in case from the table's "sigwords" but must count as the same attribute,
    // or the element would end up with 16.
    xmlNewProp(node, BAD_CAST "SigWords", BAD_CAST "25");
    BayesFilterCfg cfg(node);
    EXPECT_EQ(25, cfg.SigWords());
    int count = 0;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        ++count;
    EXPECT_EQ(15, count);  // the 14 others added, "SigWords" kept as it was

    struct BoolCase {
        const char* text;
        bool value;
    } bools[] = {{"YES", true}, {"0", false}, {"7", true}, {"abc", false}, {"True", true}, {"no", false}};
    for (const BoolCase& c : bools) {
        cfg.SetAttr("useunknownwords", c.text);
        EXPECT_EQ(c.value, cfg.UseUnknownWords()) << c.text;
    }
    // Integers are read from the front: leading blanks are skipped, reading stops at the first
    // character that does not fit, a text without digits gives 0 rather than the default 15, and
    // too large a value is held at INT32_MAX.
    struct IntCase {
        const char* text;
        int32_t value;
    } ints[] = {{"12abc", 12}, {"  -3", -3}, {"x", 0}, {"99999999999", INT32_MAX}};
    for (const IntCase& c : ints) {
        cfg.SetAttr("sigwords", c.text);
        EXPECT_EQ(c.value, cfg.SigWords()) << c.text;
    }
    // The unsigned getter wraps a negative text: -1 becomes 2^32 - 1 = 4294967295.
    cfg.SetAttr("prunesize", "-1");
    EXPECT_EQ(4294967295u, cfg.PruneSize());
    cfg.SetAttr("mailbias", "2.5e0junk");
    EXPECT_DOUBLE_EQ(2.5, cfg.MailBias());
    cfg.SetAttr("mailbias", "abc");
    EXPECT_DOUBLE_EQ(1.0, cfg.MailBias());  // unreadable: the default
}

TEST(BayesFilterCfg, AMissingAttributeIsReported)
{
    BayesFilterCfg cfg;
    cfg.RemoveAttr("mailbias");
    cfg.RemoveAttr("sigwords");
    ErrorCapture capture;
    // A missing real number reads as its default 1.0, while the missing integer below reads as 0
    // and not as its default 15.
    EXPECT_DOUBLE_EQ(1.0, cfg.MailBias());
    EXPECT_NE(std::string::npos, capture.errors.GetText().find("Accessing uninitialized member MailBias"));
    EXPECT_EQ(0, cfg.SigWords());
    EXPECT_NE(std::string::npos, capture.errors.GetText().find("Accessing uninitialized member SigWords"));
    // SetNode completes the element again.
    cfg.SetNode(cfg.Detach());
    EXPECT_EQ(15, cfg.SigWords());
}

TEST(BayesFilterCfg, ProbCalcTypeIsChecked)
{
    BayesFilterCfg cfg;
    try {
        // 2 is out of range, and the setter must throw before it stores anything: the text read
        // afterwards is still "msgcount".
        cfg.SetProbCalcType(static_cast<ProbCalcType>(2));
        FAIL() << "no error";
    } catch (const AnnoyFilterError& e) {
        EXPECT_STREQ("0 <= (int)t && (int) t < DIM(GapszProbCalcType)", e.what());
    }
    std::string text;
    cfg.ReadAttr("probcalctype", text);
    EXPECT_EQ("msgcount", text);
    cfg.SetProbCalcType(wordcount);
    cfg.ReadAttr("probcalctype", text);
    EXPECT_EQ("wordcount", text);
    EXPECT_TRUE(cfg.IsModified());
}
