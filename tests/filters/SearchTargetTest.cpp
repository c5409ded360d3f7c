#include "filters/FilterLanguage.h"
#include "filters/SearchTarget.h"

#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "content/MsgFields.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using TargetStrings = filtertest::KeywordStrings;

// Counts the words the target passes to the word index.
class RecordingLookup : public FilterWordLookup {
public:
    void Lookup(const FilterWord& word) override { seen += std::string(seen.empty() ? "" : " ") + word.text; }
    std::string seen;
};

bool Eval(MsgFilterSearchTarget& target, const std::string& expr, int type = FILTER_SET_MAIL)
{
    FILTParser parser(type, expr);
    return parser.Evaluate(target, 0);
}

class StepLogEnvironment : public StartLog::Environment {
public:
    StepLogEnvironment() : dir(testsupport::MakeTempDir("filterlog")) {}
    std::string FilePath(const char* name) const override { return dir + "/" + name; }
    bool IsOn(StartLog::Switch which) const override { return which == StartLog::Switch::FileLog; }
    std::string VersionText() const override { return "test"; }
    std::string dir;
};

} // namespace

TEST(SearchTargetTest, UsenetTargetKnowsFourFields)
{
    TargetStrings strings;
    UsenetSearchTarget target;
    RecordingLookup lookup;
    target.SetFields(&lookup, "Re: Hello world", "Jo Smith <jo@example.com>", "comp.lang.c,alt.test",
                     "<abc$1@host>");
    EXPECT_EQ(lookup.seen, "Re Hello world Jo Smith jo example com comp lang c alt test abc$1 host");
    struct Case {
        const char* expr;
        bool expected;
    } cases[] = {
        {"to: hello", false},  // no To field in a Usenet header, whatever the text
        {"subject: hello", true},
        {"subject: smith", false},
        {"author: smith", true},
        {"from: smith", true},
        {"FROM: {jo@example}", true},
        {"newsgroups: comp* & newsgroups: {^comp\\.lang}", true},
        {"message-id: abc$1", true},
        {"smith", true},  // no field: all four
        {"subject: =hello world", true},  // the reply prefix is skipped for a whole subject
        {"subject: =world", false},
        {"author: =smith", false},
        {"subject: ={hello world}", true},
        {"subject: ={hello}", false},
        {"={hello world}", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(target, c.expr, FILTER_SET_USENET), c.expected) << c.expr;
}

TEST(SearchTargetTest, MailTargetLooksInTheNamedFields)
{
    TargetStrings strings;
    MsgFields fields;
    fields.Set(MsgField::From, "Ann Smith <ann@a.example>");
    fields.Set(MsgField::To, "Bob Jones <bob@b.example>");
    fields.Set(MsgField::Subject, "Re: Re: hello world");
    fields.SetByName("Reply-To", "Carol Brown <carol@c.example>", 0);
    fields.SetByName("X-Mailer", "Frobnicator 2", 0);
    MailSearchTarget target(fields);
    RecordingLookup lookup;
    target.TokenizeAll(&lookup);
    EXPECT_NE(lookup.seen.find("Frobnicator"), std::string::npos);
    struct Case {
        const char* expr;
        bool expected;
    } cases[] = {
        {"to: jones", true},
        {"to: smith", false},
        {"any-sender: smith", true},   // From
        {"any-sender: brown", true},   // Reply-To
        {"any-sender: jones", false},  // To is a recipient
        {"any-sender: frobnicator", false},
        {"any-recipient: jones", true},
        {"any-recipient: smith", false},
        {"any-header: frobnicator", true},
        {"x-mailer: frobnicator", true},
        {"x-other: frobnicator", false},
        {"frobnicator 2", true},
        {"subject: =hello world", true},
        {"subject: =Re hello world", false},
        {"subject: ={hello world}", true},
        {"subject: {^re: re:}", true},
        {"author: ann", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(target, c.expr), c.expected) << c.expr;
}

TEST(SearchTargetTest, ARegexOverItsBudgetIsNoMatchWithOneLogLine)
{
    TargetStrings strings;
    StepLogEnvironment environment;
    const StartLog::Environment* previous = StartLog::SetEnvironment(&environment);
    StartLog::Open();
    UsenetSearchTarget target;
    target.SetFields(nullptr, std::string(60, 'a') + " x", "", "", "");
    // The matcher cuts repeated states off, so the budget holds this pattern easily.
    EXPECT_FALSE(Eval(target, "subject: {(a|aa)+x}"));
    EXPECT_TRUE(Eval(target, "subject: {(a|aa)+}"));
    // A budget too small for the search: no match, and the log says why, once.
    const size_t previousSteps = SetFilterRegexSteps(20);
    EXPECT_FALSE(Eval(target, "subject: {(a|aa)+x}"));
    SetFilterRegexSteps(previousSteps);
    StartLog::Close();
    StartLog::SetEnvironment(previous);
    std::ifstream in(environment.FilePath("pelbo.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    size_t lines = 0;
    for (size_t at = text.str().find("step limit"); at != std::string::npos; at = text.str().find("step limit", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << text.str();
}
