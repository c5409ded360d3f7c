#include "filters/FilterLanguage.h"
#include "filters/SearchTarget.h"

#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "content/MsgFields.h"
#include "tests/filters/FilterTestStrings.h"
#include "tests/support/TestSupport.h"
#include "base/Format.h"
#include "base/StringTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using filtertest::KeywordStrings;

std::string CheckError(int type, const std::string& text)
{
    std::string error;
    if (CheckFilterText(type, text, error))
        return "ok";
    return error;
}

bool EvalUsenet(const std::string& expr, const std::string& subject, const std::string& author = "",
                const std::string& groups = "", const std::string& id = "", uint32_t lines = 0)
{
    UsenetSearchTarget target;
    target.SetFields(nullptr, subject, author, groups, id);
    FILTParser parser(FILTER_SET_USENET, expr);
    return parser.Evaluate(target, lines);
}

class Collector : public FILTParser::Iterator {
public:
    void Word(const char* text, bool prefix) override { words += std::string(words.empty() ? "" : " ") + text + (prefix ? "*" : ""); }
    std::string words;
};

std::string IndexWords(const std::string& expr)
{
    Collector collector;
    FILTParser parser(FILTER_SET_MAIL, expr);
    const bool none = parser.CollectWords(collector);
    if (none && !collector.words.empty())
        return "inconsistent";
    return none ? "-" : collector.words;
}

} // namespace

TEST(FilterLanguageTest, OperatorsBindNotThenAndThenOr)
{
    KeywordStrings strings;
    struct Case {
        const char* expr;
        const char* subject;
        bool expected;
    } cases[] = {
        {"a | b & c", "a", true},     // a | (b & c), not (a | b) & c
        {"a | b & c", "b", false},
        {"a | b & c", "b c", true},
        {"!a & b", "x", false},       // (!a) & b, not !(a & b)
        {"!a & b", "b", true},
        {"!a & b", "a b", false},
        {"a or b and c", "a", true},  // the keywords bind as the characters do
        {"not a and b", "x", false},
        {"hello world", "say hello world", true},   // one phrase: consecutive words
        {"hello world", "world hello", false},
        {"hello & world", "world hello", true},
        {"\"a & b\"", "a b", true},                // inside quotes: the phrase a b
        {"\"a & b\"", "a", false},
        {"\"not\"", "do not", true},               // a quoted keyword is a word
        {"(a | x) & (b | y)", "y x", true},
        {"*", "", true},
        {"!*", "anything", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalUsenet(c.expr, c.subject), c.expected) << c.expr << " on " << c.subject;
}

TEST(FilterLanguageTest, ErrorsComeBackAsTheirTexts)
{
    KeywordStrings strings;
    struct Case {
        int type;
        const char* expr;
        const char* expected;
    } cases[] = {
        {FILTER_SET_MAIL, "", "E21542"},
        {FILTER_SET_MAIL, "  ", "E21542"},
        {FILTER_SET_MAIL, "a )", "E21537 @3"},
        {FILTER_SET_MAIL, "a {b}", "E21539 @3"},
        {FILTER_SET_MAIL, "a b {c}", "E21539 @5"},
        {FILTER_SET_MAIL, "{a} {b}", "E21539 @5"},
        {FILTER_SET_MAIL, "subject: !a", "E21541 @10 <!a>"},
        {FILTER_SET_MAIL, "subject: [1, 2]", "E21541 @10 <[1, 2]>"},
        {FILTER_SET_MAIL, "subject: from: a", "E21541 @10 <from: a>"},
        {FILTER_SET_MAIL, "a &", "E21540 @4"},
        {FILTER_SET_MAIL, "subject:", "E21540 @9"},
        {FILTER_SET_MAIL, "()", "E21541 @2 <)>"},
        {FILTER_SET_MAIL, "subject: (!a | {b})", "ok"},
        {FILTER_SET_MAIL, "subject: (a & (b | c))", "ok"},
        {FILTER_SET_MAIL, "ab*", "E11263 <ab> 3"},
        {FILTER_SET_MAIL, "abc*", "ok"},
        {FILTER_SET_MAIL, "[10, *]", "ok"},
        {FILTER_SET_MAIL, "[*, *]", "ok"},
        {FILTER_SET_MAIL, "[1a, 5]", "E11265 <1a>"},
        {FILTER_SET_MAIL, "[1, 99999999999]", "E11265 <99999999999>"},
        {FILTER_SET_MAIL, "{abc", "E11267 <{abc>"},
        {FILTER_SET_MAIL, "x & {50% %n %s}", "ok"},
        {FILTER_SET_MAIL, "x & {50% %n %s", "E11267 <{50% %n %s>"},  // '%' comes back as it was
        {FILTER_SET_MAIL, "{a\\}", "E11267 <{a\\}>"},
        {FILTER_SET_MAIL, "{(a}", "E11268 <(a>"},
        {FILTER_SET_MAIL, "%%={a}", "ok"},
        {FILTER_SET_USENET, "to: hello", "E11269 <to>"},
        {FILTER_SET_MAIL, "to: hello", "ok"},
        {FILTER_SET_USENET, "subject: a | author: b | From: c | newsgroups: d | message-id: e", "ok"},
        {FILTER_SET_USENET, "x-my_field: a", "E11269 <x-my_field>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckError(c.type, c.expr), c.expected) << c.expr;
    // Deeper than the parser's stacks.
    EXPECT_EQ(CheckError(FILTER_SET_MAIL, std::string(200, '(') + "a" + std::string(200, ')')), "E11262");
}

// A text that does not read says what is wrong and at which character (counted in
// characters, whatever their bytes): an unclosed parenthesis or quote where it
// opened, a stray one where it stands, two terms side by side where the operator is
// missing. The dialogs refuse an unclosed quote; a stored filter still reads to the end.
TEST(FilterLanguageTest, ASyntaxErrorSaysWhatAndWhere)
{
    KeywordStrings strings;
    testsupport::ScopedAnsiCodePage utf8(65001);
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three characters
    std::string longJapanese;
    for (int i = 0; i < 10; ++i)
        longJapanese += japanese;
    struct Case {
        std::string expr;
        std::string expected;
    } cases[] = {
        {"(subject:coffee", "E21536 @1"},
        {"a & (b | (c)", "E21536 @5"},
        {"(a)) | b", "E21537 @4"},
        {"\"coffee", "E21538 @1"},
        {"subject: \"a b\" & \"c", "E21538 @18"},
        {"coffee subject: tea", "E21539 @8"},
        {"(a) (b)", "E21539 @5"},
        {"coffee !tea", "E21539 @8"},
        {"\xD0\xBA\xD0\xBE\xD1\x84\xD0\xB5 )", "E21537 @6"},                 // Cyrillic
        {"\xF0\x9F\x98\x80 (a", "E21536 @3"},  // an emoji, no word, counted as one character
        {"\"" + japanese, "E21538 @1"},
        // A prefix word needs three characters, not three bytes.
        {"\xD0\xBF\xD1\x80*", "E11263 <\xD0\xBF\xD1\x80> 3"},
        {"\xD0\xBF\xD1\x80\xD0\xB8*", "ok"},
        {japanese + " | subject: [" + japanese + "]", "E21541 @16 <[" + japanese + "]>"},
        // The text shown stops after 30 bytes, between two characters.
        {"subject: [" + longJapanese, "E21541 @10 <[" + longJapanese.substr(0, 27) + "...>"},
        {"\"coffee\" & (a | b)", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckError(FILTER_SET_MAIL, c.expr), c.expected) << c.expr;
    // Filters stored with an open quote keep matching as they always did.
    EXPECT_TRUE(EvalUsenet("\"hello world", "say hello world"));
    EXPECT_FALSE(EvalUsenet("\"hello world", "world hello"));
}

TEST(FilterLanguageTest, WordsMatchByCaseAndPrefix)
{
    KeywordStrings strings;
    struct Case {
        const char* expr;
        const char* subject;
        bool expected;
    } cases[] = {
        {"Test", "Test", true},  {"Test", "test", false}, {"Test", "TEST", false},
        {"test", "TEST", true},  {"test", "test", true},  {"%test", "test", true},
        {"%test", "Test", false}, {"abc*", "abcdef", true}, {"abc*", "abc", true},
        {"abc*", "ab", false},   {"abc*", "xabc", false},  {"abc* def", "abcx def", true},
        {"test", "testing", false}, {"$5", "win $5 now", true},
        {"{te.t}", "A TEST", true}, {"%{te.t}", "A TEST", false}, {"%{TE.T}", "A TEST", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalUsenet(c.expr, c.subject), c.expected) << c.expr << " on " << c.subject;
}

TEST(FilterLanguageTest, RangesCompareTheLineCount)
{
    KeywordStrings strings;
    struct Case {
        const char* expr;
        uint32_t lines;
        bool expected;
    } cases[] = {
        {"[10, *]", 9, false}, {"[10, *]", 10, true}, {"[10, *]", 4294967295u, true},
        {"[*, *]", 0, true},   {"[*, 5]", 5, true},   {"[*, 5]", 6, false},
        {"[3, 3]", 3, true},   {"[5, 3]", 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalUsenet(c.expr, "", "", "", "", c.lines), c.expected) << c.expr << " " << c.lines;
}

TEST(FilterLanguageTest, IndexWordsFollowTheListRules)
{
    KeywordStrings strings;
    struct Case {
        const char* expr;
        const char* words;  // "-": none, evaluate for every message
    } cases[] = {
        {"cat & (dog | mouse)", "cat"},
        {"(dog | mouse) & dog", "dog"},
        {"(dog | mouse) & (ant | bee)", "dog mouse"},
        {"(dog | mouse | elk) & (ant | bee)", "ant bee"},
        {"cat | *", "-"},
        {"!cat", "-"},
        {"big cats", "cats"},
        {"bigger cats", "bigger"},
        {"cat & horse", "horse"},
        {"horse & mouse", "horse"},
        {"cat | dog", "cat dog"},
        {"cat & !dog", "cat"},
        {"{cat} | dog", "-"},
        {"[1, 5] & dog", "dog"},
        {"subject: (sheep* | goat)", "sheep* goat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndexWords(c.expr), c.words) << c.expr;
    // A text that does not parse calls nothing and answers false.
    Collector collector;
    FILTParser parser(FILTER_SET_MAIL, "a )");
    EXPECT_FALSE(parser.CollectWords(collector));
    EXPECT_EQ(collector.words, "");
}

TEST(FilterLanguageTest, KeywordsConvertBetweenTheUiAndTheBaseLanguage)
{
    KeywordStrings strings("und", "oder", "nicht");
    struct Case {
        const char* ui;
        const char* base;
    } cases[] = {
        {"a und b oder nicht c", "a and b or not c"},
        {"A UND b", "A and b"},
        {"\"und\" \"a und b\"", "\"und\" \"a und b\""},    // quoted parts are copied as they are
        {"{und|oder}", "{und|oder}"},                      // so are regular expressions
        {"{a\\}und} und x", "{a\\}und} and x"},
        {"und: oder", "und: or"},                          // and field names
        {"a & b | !c", "a & b | !c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertFilterKeywords(c.ui, true), c.base) << c.ui;
    // A word that is a keyword of the target language only keeps being a word.
    EXPECT_EQ(ConvertFilterKeywords("cats and dogs und mice", true), "cats \"and\" dogs and mice");
    EXPECT_EQ(ConvertFilterKeywords("cats and dogs und mice", false), "cats und dogs \"und\" mice");
    // Round trip of a stored text through the dialogs' language.
    const std::string stored = "subject: (hello or world) and not {x+} or \"and\"";
    const std::string ui = ConvertFilterKeywords(stored, false);
    EXPECT_EQ(ui, "subject: (hello oder world) und nicht {x+} oder \"and\"");
    EXPECT_EQ(ConvertFilterKeywords(ui, true), stored);
    // The UI text reads as the stored one does.
    EXPECT_TRUE(EvalUsenet(ui, "hello"));
    EXPECT_FALSE(EvalUsenet(ui, "hello x"));
}

TEST(FilterLanguageTest, HeaderValuesBecomePhraseWords)
{
    KeywordStrings strings("und", "oder", "nicht");
    struct Case {
        const char* value;
        const char* words;
    } cases[] = {
        {"Re: Hello, World!", "Re Hello World"},
        {"  {a}  (b) ", "a b"},
        {"Tom und Jerry", "Tom \"und\" Jerry"},
        {"a.b", "a.b"},  // other characters are copied
        {"x - y", "x - y"},
        {"", ""},
        {"%%%", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToFilterWords(c.value), c.words) << c.value;
}

TEST(FilterLanguageTest, FieldRegexTermsMatchTheValueLiterally)
{
    KeywordStrings strings;
    EXPECT_EQ(MakeFieldRegexTerm("Subject", "a.b", true, true), "Subject: =%{a\\.b}");
    EXPECT_EQ(MakeFieldRegexTerm("Subject", "x", true, false), "Subject: ={x}");
    EXPECT_EQ(MakeFieldRegexTerm("Subject", "x", false, true), "Subject: %{x}");
    EXPECT_EQ(MakeFieldRegexTerm("From", "{}()[]|^$?+*.-\\", false, false),
              "From: {\\{\\}\\(\\)\\[\\]\\|\\^\\$\\?\\+\\*\\.\\-\\\\}");
    const std::string value = "[x] (1+2)*3 {z} a\\b $9.99 ^-|?";
    for (bool whole : {false, true}) {
        MsgFields fields;
        fields.Set(MsgField::Subject, value);
        MailSearchTarget target(fields);
        target.TokenizeAll(nullptr);
        FILTParser parser(FILTER_SET_MAIL, MakeFieldRegexTerm("Subject", value, whole, true));
        EXPECT_TRUE(parser.Evaluate(target, 0)) << whole;
        MsgFields longer;
        longer.Set(MsgField::Subject, "x" + value);
        MailSearchTarget other(longer);
        other.TokenizeAll(nullptr);
        FILTParser again(FILTER_SET_MAIL, MakeFieldRegexTerm("Subject", value, whole, true));
        EXPECT_EQ(again.Evaluate(other, 0), !whole) << whole;
    }
}

// The authored error texts take exactly the arguments the language passes: the word
// and the number 3 for a short prefix, one text for the others.
TEST(FilterLanguageTest, AuthoredErrorTextsTakeTheirArguments)
{
    testsupport::ArchiveStrings archive;
    const struct {
        uint32_t id;
        const char* conversions;
    } cases[] = {{11262, ""},  {11263, "sd"}, {11265, "s"}, {11267, "s"}, {11268, "s"},  {11269, "s"},
                 {21536, "u"}, {21537, "u"},  {21538, "u"}, {21539, "u"}, {21540, "u"}, {21541, "us"},
                 {21542, ""}};
    for (const auto& c : cases) {
        const std::string text = archive.Table().Lookup(c.id);
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id;
    }
}

// A run reads each filter once and evaluates it against every header: a program kept
// across messages must answer each one as a fresh reading of the text does.
TEST(FilterLanguageTest, AProgramReadOnceAnswersEveryMessageAsAFreshReading)
{
    KeywordStrings strings;
    // 40 nested terms: the value stack goes past its small fixed size.
    std::string deep = "hello";
    for (int i = 0; i < 40; ++i)
        deep = "!x" + std::to_string(i) + " & (" + deep + ")";
    const struct {
        std::string expr;
        bool valid;
    } exprs[] = {
        {"subject: {^re:} | [5, 10] & !author: spam", true},
        {"subject: (hello | %World) & author: =jo", true},
        {"hel* & !subject: ={bye}", true},
        {"(a | x) & (b | y) | [*, 2]", true},
        {deep, true},
        {"subject: {unclosed", false},   // never reads: never holds
        {"hello world )", false},
    };
    struct Header {
        const char* subject;
        const char* author;
        uint32_t lines;
    } headers[] = {
        {"Re: hello", "jo", 7},     {"hello World", "Jo", 3},  {"bye", "spam", 6},    {"y x", "a", 1},
        {"help me", "spam", 20},    {"World hello", "jo", 12}, {"re: a b", "x", 0},   {"hello", "", 100},
        {"hello x3", "jo", 5},
    };
    for (const auto& [expr, valid] : exprs) {
        const std::unique_ptr<FilterProgram> program = FilterProgram::Compile(FILTER_SET_USENET, expr);
        int held = 0;
        for (const Header& h : headers) {
            UsenetSearchTarget target;
            target.SetFields(nullptr, h.subject, h.author, "", "");
            const bool fresh = EvalUsenet(expr, h.subject, h.author, "", "", h.lines);
            EXPECT_EQ(program->Evaluate(target, h.lines), fresh) << expr << " on " << h.subject;
            held += fresh;
        }
        EXPECT_EQ(program->IsValid(), valid) << expr;
        if (!program->IsValid()) {
            EXPECT_EQ(held, 0) << expr;
        }
    }
    // The answers themselves, so that both readings cannot be wrong together.
    UsenetSearchTarget target;
    target.SetFields(nullptr, "Re: hello", "spam", "", "");
    EXPECT_TRUE(FilterProgram::Compile(FILTER_SET_USENET, exprs[0].expr)->Evaluate(target, 20));
    target.SetFields(nullptr, "hello", "spam", "", "");
    EXPECT_FALSE(FilterProgram::Compile(FILTER_SET_USENET, exprs[0].expr)->Evaluate(target, 6));
    target.SetFields(nullptr, "hello", "jo", "", "");
    EXPECT_TRUE(FilterProgram::Compile(FILTER_SET_USENET, exprs[0].expr)->Evaluate(target, 6));
    EXPECT_FALSE(FilterProgram::Compile(FILTER_SET_USENET, exprs[0].expr)->Evaluate(target, 11));
    EXPECT_TRUE(FilterProgram::Compile(FILTER_SET_USENET, deep)->Evaluate(target, 0));
    target.SetFields(nullptr, "hello x3", "spam", "", "");
    EXPECT_FALSE(FilterProgram::Compile(FILTER_SET_USENET, deep)->Evaluate(target, 0));
}
