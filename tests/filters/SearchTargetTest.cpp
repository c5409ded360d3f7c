/*
 * Checks how filter expressions are matched against the header fields of a message. Each test
 * fills a Usenet or mail target, parses an expression and evaluates it on that target; the targets
 * also cut their fields into words and hand them to a lookup, which is recorded here. Small tables
 * cover field names, whole-field matches and regular expressions, and one test covers the step
 * budget of the regex matcher. The last test runs stored messages through the same path, building
 * a phrase from each field's own words and expecting it to find that field. The regex budget and
 * the log environment are shared by the whole process, so the test that changes them puts them
 * back.
 */
#include "filters/FilterLanguage.h"
#include "filters/SearchTarget.h"

#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "content/MsgFields.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using TargetStrings = filtertest::KeywordStrings;

// Counts the words the target passes to the word index.
class RecordingLookup : public FilterWordLookup {
public:
    // Joins the words with single spaces in the order they arrive, so a test can compare the whole
    // stream as one string.
    void Lookup(const FilterWord& word) override { seen += std::string(seen.empty() ? "" : " ") + word.text; }
    std::string seen;
};

// Parses anew on each call, so nothing carries over between expressions. The type picks the field
// set the parser works with and is mail unless the caller says otherwise.
bool Eval(MsgFilterSearchTarget& target, const std::string& expr, int type = FILTER_SET_MAIL)
{
    FILTParser parser(type, expr);
    return parser.Evaluate(target, 0);
}

// Sends the log into a fresh temporary directory and switches on the file log alone. StartLog is
// given a pointer to this object, so it must stay alive until the previous environment is back.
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
    // The words arrive field by field in argument order. Brackets, dots, commas and @ separate
    // words, but $ belongs to one: "<abc$1@host>" gives "abc$1" and "host".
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
    // A leading = asks for the whole field. The subject counts as "hello world" once "Re:" is
    // skipped, so "=hello world" fits while "=world" leaves a word over; "={hello}" fails
    // likewise, as the regex must cover the full text. Without a field name it is enough that one
    // of the four fields fits.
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
    // The search is case sensitive: the lookup gets words in their original capitals, although
    // expressions match in either case.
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
    // The two subject forms see different texts. With = the reply prefixes are skipped, so "=Re
    // hello world" asks for a word that is no longer there; the plain regex "{^re: re:}" still
    // sees the field as it was sent.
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
    // The space between the sixty letters and the x makes the first pattern fail from every start.
    // Sixty letters split into ones and twos in more than two trillion ways, so a matcher that
    // tried each split would not finish. No lookup is passed, and the target can still be
    // evaluated.
    target.SetFields(nullptr, std::string(60, 'a') + " x", "", "", "");
    // The matcher cuts repeated states off, so the budget holds this pattern easily.
    EXPECT_FALSE(Eval(target, "subject: {(a|aa)+x}"));
    // The same loop without the x does match, so the false result above is not a pattern being
    // refused.
    EXPECT_TRUE(Eval(target, "subject: {(a|aa)+}"));
    // A budget too small for the search: no match, and the log says why, once.
    const size_t previousSteps = SetFilterRegexSteps(20);
    // The result is the same false as with the full budget; only the log tells the two cases
    // apart.
    EXPECT_FALSE(Eval(target, "subject: {(a|aa)+x}"));
    SetFilterRegexSteps(previousSteps);
    // Closed before the file is read back, so that what was logged is in it.
    StartLog::Close();
    StartLog::SetEnvironment(previous);
    std::ifstream in(environment.FilePath("pelbo.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    size_t lines = 0;
    for (size_t at = text.str().find("step limit"); at != std::string::npos; at = text.str().find("step limit", at + 1))
        ++lines;
    // Exactly one also means that the two searches within the normal budget logged nothing.
    EXPECT_EQ(lines, 1u) << text.str();
}

// Real messages: every header field of every message cuts into words that are runs of
// word characters, and the words of each field's value, as the paste dialog would make
// them into a phrase, find that field again.
TEST(SearchTargetTest, RealMessagesTokenizeAndFindTheirOwnFields)
{
    TargetStrings strings;
    const std::string dir = testsupport::SourceDir() + "/tests/display/data/email/";
    int messages = 0;
    int checked = 0;
    int withHeader = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::string text = testsupport::ReadFileText(dir + name);
        if (text.empty())
            continue;
        ++messages;
        MsgFields fields;
        std::string line, fieldName, value;
        std::istringstream in(text);
        // Stores the field gathered so far and starts afresh. A field can run over several lines,
        // so it is complete only when the next one begins or the header ends.
        auto flush = [&] {
            if (!fieldName.empty())
                fields.Add(fieldName, value);
            fieldName.clear();
            value.clear();
        };
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                break;
            // A folded line belongs to the field before it, and its first blank or tab becomes one
            // space: "a" followed by a line of tab and "b" gives "a b". Before the first field
            // there is nothing to extend, so the line goes on to the colon test.
            if ((line[0] == ' ' || line[0] == '\t') && !fieldName.empty()) {
                value += " " + line.substr(1);
                continue;
            }
            // Comes before the colon test, so a line that is no field still ends the previous one
            // and later folded lines are not added to it.
            flush();
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0)
                continue;
            fieldName = line.substr(0, colon);
            value = line.substr(colon + 1);
        }
        // The last field has no successor to store it, whether the loop met the blank line or the
        // end of the file.
        flush();
        if (fields.Count() == 0)
            continue;  // a body without a header
        ++withHeader;
        MailSearchTarget target(fields);
        RecordingLookup lookup;
        target.TokenizeAll(&lookup);
        for (const FilterWord& word : target.Words()) {
            ASSERT_GT(word.length, 0u) << name;
            // Scanning from the word's start must stop exactly at its length; a shorter result
            // would mean a separator inside the word.
            ASSERT_EQ(FilterWordEnd(std::string_view(word.text, word.length), 0), word.length)
                << name << ": " << word.text;
        }
        EXPECT_FALSE(lookup.seen.empty()) << name;
        // Goes by position rather than by name, so a field that occurs several times is checked
        // for each of its values.
        for (uint32_t sequence = 0; sequence < fields.Count(); ++sequence) {
            const std::string fieldValue = fields.ValueAt(sequence);
            const std::string words = TextToFilterWords(fieldValue);
            const std::string fieldName = fields.NameAt(sequence);
            // The name is written into an expression, so names with other characters than letters,
            // digits, - and _ are passed over. The cast is needed because isalnum is undefined for
            // negative values.
            bool plainName = !fieldName.empty();
            for (const char c : fieldName)
                plainName = plainName && (std::isalnum((unsigned char)c) || c == '-' || c == '_');
            std::string check;
            if (!plainName || words.empty() || !CheckFilterText(FILTER_SET_MAIL, fields.NameAt(sequence) + ": \"" + words + "\"", check))
                continue;
            // Quoted, the words are one phrase even where they hold keywords.
            std::string phrase;
            // TextToFilterWords puts keywords in quotes of their own, which would end the outer
            // quotes early: this "and" that becomes the phrase "this and that".
            for (const char c : words)
                if (c != '"')
                    phrase += c;
            EXPECT_TRUE(Eval(target, fields.NameAt(sequence) + ": \"" + phrase + "\"")) << name << " " << fields.NameAt(sequence);
            ++checked;
        }
    }
    // These lower bounds keep the test from passing on an empty directory or when the conditions
    // above skip nearly every field.
    EXPECT_GE(messages, 16);
    EXPECT_GE(withHeader, 15);
    EXPECT_GT(checked, 50);
}
