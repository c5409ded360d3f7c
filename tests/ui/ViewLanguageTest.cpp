/*
 * Compiles filter texts into postfix number programs with VIEWParser and compares the programs,
 * flags and error messages, then checks word translation and the text built from flag masks and
 * ranges. The fixture swaps in a string provider whose user words are French and base words
 * English, so a result shows which word set was consulted. Filter texts here are therefore in
 * French unless a test is about the base words.
 */
#include "ui/views/ViewLanguage.h"

#include "base/LanguageWords.h"
#include "base/UiStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// English base words and French user words.
class TwoLanguages : public Resources::StringProvider {
public:
    std::string GetStringFrom(uint32_t id, bool base) const override
    {
        static const std::map<uint32_t, std::pair<const char*, const char*>> words = {
            {11020, {"and", "et"}},          {11021, {"or", "ou"}},         {11022, {"not", "non"}},
            {11023, {"mark", "marque"}},     {11024, {"read", "lu"}},       {11025, {"retrieved", "recu"}},
            {11026, {"watched", "suivi"}},   {11027, {"ignored", "ignore"}}, {11028, {"kept", "garde"}},
            {11029, {"marked", "coche"}},    {11030, {"unavailable", "absent"}},
            {11282, {"Syntax error.", "Erreur."}}, {11283, {"Too many terms.", "Trop de termes."}},
        };
        auto it = words.find(id);
        // An id outside the table yields an empty string; otherwise base picks the English word of
        // the pair.
        return it == words.end() ? std::string() : (base ? it->second.first : it->second.second);
    }
};

class ViewLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = Resources::SetStringProvider(&m_words);
        ResetViewKeywords();
    }
    void TearDown() override
    {
        // The provider is a member of the fixture, so the earlier one must be back before the
        // fixture is destroyed, or a dangling pointer would stay installed. The keywords are reset
        // after the swap, as in SetUp.
        Resources::SetStringProvider(m_previous);
        ResetViewKeywords();
    }

    struct Compiled {
        bool ok;
        std::vector<uint32_t> ops;
        // Indexed by flag number, which is the flag's program word minus 7: "garde" compiles to 11
        // and sets entry 4.
        std::array<bool, VIEW_FLAG_COUNT> uses{};
        std::string error;
    };
    Compiled Compile(const std::string& text)
    {
        Compiled c;
        VIEWParser parser(text);
        c.ok = parser.ParseInto(c.uses, c.ops, &c.error);
        return c;
    }

private:
    TwoLanguages m_words;
    const Resources::StringProvider* m_previous = nullptr;
};

using Ops = std::vector<uint32_t>;
constexpr uint32_t Open = VIEW_NO_BOUND;

TEST_F(ViewLanguageTest, ExpressionsCompileToPostfixPrograms)
{
    // Operators follow their operands: 1 is not, 2 mark, 3 and, 4 or. "lu | recu & suivi" gives 7
    // 8 9 3 4, so the and is applied before the or. Words 5 and 6 each carry two bounds, and a
    // bound too big for 32 bits becomes Open.
    struct Case {
        const char* text;
        Ops ops;
    } cases[] = {
        {"", {}},
        {"()", {}},
        {"lu", {7}},
        {"LU", {7}},
        {"! lu & garde", {7, 1, 11, 3}},
        {"non lu et garde", {7, 1, 11, 3}},
        {"lu | recu & suivi", {7, 8, 9, 3, 4}},
        {"lu & recu | suivi", {7, 8, 3, 9, 4}},
        {"+ (lu | garde)", {7, 11, 4, 2}},
        {"! + lu", {7, 2, 1}},
        {"[10,*]", {5, 10, Open}},
        {"[*,*] ou <7,*>", {5, Open, Open, 6, 7, Open, 4}},
        {"<0,0>", {6, 0, 0}},
        {"[99999999999,1]", {5, Open, 1}},
        {"absent\tou\tcoche", {13, 12, 4}},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(c.text);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.ops, c.ops) << c.text;
    }
    // A negated flag counts as used too.
    const Compiled r = Compile("lu et non garde");
    EXPECT_TRUE(r.uses[0] && r.uses[4]);
    EXPECT_FALSE(r.uses[1] || r.uses[2] || r.uses[3] || r.uses[5] || r.uses[6]);
}

TEST_F(ViewLanguageTest, BrokenExpressionsFailWithTheirMessage)
{
    for (const char* text : {"lu garde", "[5]", "[-5,3]", "read", "lu & ", "(lu", "lu ? garde", "5lu", "%s%n"}) {
        const Compiled r = Compile(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.error, "Erreur.") << text;
    }
    // What compiled before the error stays, ended.
    EXPECT_EQ(Compile("lu & garde garde").ops, (Ops{7, 11, 3}));
    // Deep bracketing fails even around a single term; only the failure is checked, not its
    // message.
    EXPECT_FALSE(Compile(std::string(200, '(') + "lu" + std::string(200, ')')).ok);
}

TEST_F(ViewLanguageTest, TwentyPendingOperandsAndNoMore)
{
    // Builds "lu & (lu & (lu))" for three terms. Each left operand waits until its bracket closes,
    // so the number of terms is the number of values pending at once.
    auto nested = [](int terms) {
        std::string text;
        for (int i = 1; i < terms; ++i)
            text += "lu & (";
        text += "lu";
        text.append(size_t(terms - 1), ')');
        return text;
    };
    EXPECT_TRUE(Compile(nested(20)).ok);
    const Compiled r = Compile(nested(21));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Trop de termes.");
    // Operands that are combined as they come never pile up.
    std::string flat = "lu";
    for (int i = 0; i < 40; ++i)
        flat += " & garde";
    EXPECT_TRUE(Compile(flat).ok);
}

TEST_F(ViewLanguageTest, TranslationBetweenLanguages)
{
    // "Kept" is no user word, so it passes through unchanged, capital included.
    EXPECT_EQ(TranslateViewWords("non lu et (garde ou <7,*>) & Kept", true), "not read and (kept or <7,*>) & Kept");
    EXPECT_EQ(TranslateViewWords("not read and [1,2]", false), "non lu et [1,2]");
    EXPECT_EQ(TranslateViewWords(TranslateViewWords("marque (lu ou absent)", true), false), "marque (lu ou absent)");
    // A base word is unknown while the user's language differs.
    EXPECT_FALSE(Compile("read").ok);
}

TEST_F(ViewLanguageTest, SimpleFormBuildsItsText)
{
    ViewRange size, age, none;
    size.Set(true, 10, false, 0);
    age.Set(false, 0, true, 30);
    // The first mask holds required flags, the second excluded ones. Terms come out by flag
    // number, so excluded bit 0 precedes required bit 4.
    EXPECT_EQ(BuildViewText(1u << 4, 1u << 0, size, age, true), "marque (non lu et garde et [10,*] et <*,30>)");
    EXPECT_EQ(BuildViewText(0, 0, none, none, false), "");
    // The size range is passed in the age position here, hence the angle brackets in the result.
    const std::string text = BuildViewText(1u << 2, 1u << 6, none, size, false);
    EXPECT_EQ(text, "suivi et non absent et <10,*>");
    EXPECT_TRUE(Compile(text).ok);

    // An open upper bound counts as ordered. With both bounds set, as in 5 to 3, true accepts the
    // descending order that false rejects.
    EXPECT_TRUE(size.IsOrdered(false));
    ViewRange r;
    r.Set(true, 5, true, 3);
    EXPECT_FALSE(r.IsOrdered(false));
    EXPECT_TRUE(r.IsOrdered(true));
    EXPECT_EQ(r.Low(), 5u);
    r.Reset();
    EXPECT_FALSE(r.HasLow());
    EXPECT_EQ(r.High(), 0u);
}

} // namespace
