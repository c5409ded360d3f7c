/*
 * Scans, checks, compiles and runs filter expressions, and translates their AND, OR and NOT words
 * between the UI and base languages. FILTScanner cuts the text into tokens, and FILTParser acts on
 * them according to its mode: CHECK reports errors, COLLECT gathers words to search for, and
 * COMPILE emits steps into a FilterProgram. The program copies all it needs, so it outlives the
 * parser, and Evaluate runs its steps on a small stack of truth values. The keyword conversion
 * uses the same field and word helpers as the scanner, and the two must keep splitting text alike.
 */
#include "filters/FilterLanguage.h"

#include "base/Format.h"
#include "base/LanguageWords.h"
#include "base/Regexp.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "filters/SearchTarget.h"
#include "platform/CodePage.h"
#include "ui/Resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace filterlang {

// The size of the character at `at`.
size_t CharSizeAt(std::string_view text, size_t at)
{
    return platform::AnsiCharSize(text.data() + at, text.size() - at);
}

// The length of a field name (letters, digits, '-' and '_') starting at `at` when a
// ':' follows it; 0 otherwise.
size_t FieldNameLength(std::string_view text, size_t at)
{
    const platform::CodePage& page = platform::CodePage::Active();
    size_t end = at;
    while (end < text.size()) {
        if (text[end] == '-' || text[end] == '_') {
            ++end;
            continue;
        }
        const platform::CodePage::WordChar c = page.WordCharAt(text.data() + end, text.size() - end);
        if (!c.letter)
            break;
        end += c.size;
    }
    // The colon is not counted, so callers step over n + 1 bytes. "Subject: x" gives 7, "a b:"
    // gives 0 at its start because a space ends the name, and a lone ":" gives 0 because the name
    // is empty.
    return end > at && end < text.size() && text[end] == ':' ? end - at : 0;
}

// Every instance ever made stays alive: a scanner may still hold the old one while a
// test reloads the tables. Only tests reload, so they are few.
std::vector<std::unique_ptr<FILTScanStatics>>& Instances()
{
    static std::vector<std::unique_ptr<FILTScanStatics>> instances;
    return instances;
}

// The current instance, read without a lock: the scanner asks for it for every word.
std::atomic<const FILTScanStatics*> g_current{nullptr};

// A local static is built at first use, so the lock and the instance list work whatever order
// other static objects are constructed in.
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

// The order AND, OR, NOT is shared by these two arrays, TokenSlot and the second index of m_words;
// change them together.
constexpr unsigned kKeywordIds[3] = {WORD_AND, WORD_OR, WORD_NOT};
constexpr int kKeywordTokens[3] = {'&', '|', '!'};

// Any token other than '&' and '|' lands in the NOT slot, so callers must pass one of the three
// keyword tokens.
int TokenSlot(int token) { return token == '&' ? 0 : token == '|' ? 1 : 2; }

std::atomic<size_t> g_regexSteps{kFilterRegexSteps};

} // namespace filterlang

// Returns the former limit so that a caller can put it back.
size_t SetFilterRegexSteps(size_t steps) { return filterlang::g_regexSteps.exchange(steps); }

size_t FilterRegexSteps() { return filterlang::g_regexSteps.load(); }

// Returns 0 when no word character starts here. At least one byte must be readable, because
// text[0] is looked at before left is used. '$' counts as a word character whatever the code page
// says. Both output pointers may be null.
size_t FilterWordCharSize(const char* text, size_t left, bool* upper, bool* byItself)
{
    if (text[0] == '$') {
        if (upper)
            *upper = false;
        if (byItself)
            *byItself = false;
        return 1;
    }
    const platform::CodePage::WordChar c = platform::CodePage::Active().WordCharAt(text, left);
    if (upper)
        *upper = c.upper;
    if (byItself)
        *byItself = c.byItself;
    return c.letter ? c.size : 0;
}

// Returns at itself when no word starts there, which callers use as the test for a non-word
// character. For "abc" followed by an ideograph, the first call stops after "abc" and a call from
// there returns the end of the ideograph alone.
size_t FilterWordEnd(std::string_view text, size_t at, bool* hasUpper)
{
    const size_t start = at;
    bool anyUpper = false;
    while (at < text.size()) {
        bool upper = false, byItself = false;
        const size_t n = FilterWordCharSize(text.data() + at, text.size() - at, &upper, &byItself);
        // An ideograph or kana ends the word before it and is a word of its own.
        if (n == 0 || (byItself && at > start))
            break;
        anyUpper = anyUpper || upper;
        at += n;
        if (byItself)
            break;
    }
    if (hasUpper)
        *hasUpper = anyUpper;
    return at;
}

FILTScanStatics::FILTScanStatics()
{
    // The first index is the bool that Find and Keyword take: 0 holds the UI language's words, 1
    // the base language's.
    for (int base = 0; base < 2; ++base) {
        for (int i = 0; i < 3; ++i) {
            m_words[base][i] = Resources::GetStringFrom(filterlang::kKeywordIds[i], base != 0);
        }
    }
}

const FILTScanStatics& FILTScanStatics::Get()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the filled tables. The second test, under the lock, keeps two threads that arrive
    // together from both building an instance.
    if (const FILTScanStatics* current = filterlang::g_current.load(std::memory_order_acquire))
        return *current;
    std::lock_guard<std::mutex> hold(filterlang::InstanceLock());
    if (!filterlang::g_current.load(std::memory_order_relaxed)) {
        filterlang::Instances().emplace_back(new FILTScanStatics());
        filterlang::g_current.store(filterlang::Instances().back().get(), std::memory_order_release);
    }
    return *filterlang::g_current.load(std::memory_order_relaxed);
}

void FILTScanStatics::Reload()
{
    std::lock_guard<std::mutex> hold(filterlang::InstanceLock());
    filterlang::Instances().emplace_back(new FILTScanStatics());
    // Growth of the vector moves the owning pointers but not the instances, so the published
    // address and references handed out earlier stay valid.
    filterlang::g_current.store(filterlang::Instances().back().get(), std::memory_order_release);
}

int FILTScanStatics::Find(std::string_view word, bool base) const
{
    for (int i = 0; i < 3; ++i) {
        const std::string& keyword = m_words[base][i];
        // An empty keyword never matches, and the lengths are compared first because EqualNoCase
        // is given a single length for both texts.
        if (!keyword.empty() && keyword.size() == word.size() &&
            platform::CodePage::Active().EqualNoCase(word.data(), keyword.data(), word.size()))
            return filterlang::kKeywordTokens[i];
    }
    return 0;
}

const std::string& FILTScanStatics::Keyword(int token, bool base) const
{
    return m_words[base][filterlang::TokenSlot(token)];
}

FILTScanner::FILTScanner(Arena& arena, std::vector<FilterWord>& words, std::string_view text, bool syntaxMode)
    : GScanner<FILTSTYPE>(nullptr, 1), m_arena(arena), m_words(words), m_text(text), m_syntax(syntaxMode)
{
}

// Words are handed on as indexes, since m_words may move its elements as it grows. The text itself
// is copied into the arena and stays readable until the arena is reset.
uint32_t FILTScanner::AddWord(size_t start, size_t end, bool hasUpper)
{
    FilterWord word;
    word.text = m_arena.StrDup(m_text.data() + start, end - start);
    word.length = uint32_t(end - start);
    word.hasUpper = hasUpper;
    word.prefix = false;
    m_words.push_back(word);
    return uint32_t(m_words.size() - 1);
}

// Keeps what DescribeSyntaxError needs later: the last two tokens, where the current one starts,
// and the parentheses still open. In "(a))" the first ')' empties the stack and the second is
// recorded as stray at offset 3; later stray ones do not replace it.
int FILTScanner::Token(int token, size_t start)
{
    m_previous = m_token;
    m_token = token;
    m_tokenStart = start;
    if (token == '(') {
        m_openParentheses.push_back(start);
    } else if (token == ')') {
        if (!m_openParentheses.empty())
            m_openParentheses.pop_back();
        else if (m_strayClose == std::string_view::npos)
            m_strayClose = start;
    }
    return token;
}

int FILTScanner::NextToken()
{
    const std::string_view t = m_text;
    // The loop consumes everything that cannot start a word and returns from inside for operators
    // and regular expressions. It is left at a word character or at the end of the text. Without
    // syntax mode, every non-word character is merely skipped.
    while (m_at < t.size() && !FilterWordCharSize(t.data() + m_at, t.size() - m_at)) {
        const char c = t[m_at];
        if (!m_syntax || (unsigned char)c >= 0x80) {
            // Whole characters are skipped: a word never starts inside one.
            m_at += filterlang::CharSizeAt(t, m_at);
            continue;
        }
        // Quotes give no token of their own; they switch a state in which operators are skipped as
        // separators and words are not tested as fields or keywords. A quoted "a & b" therefore
        // yields just the words a and b.
        if (c == '"') {
            m_quoted = !m_quoted;
            if (m_quoted)
                m_quoteStart = m_at;
            ++m_at;
            continue;
        }
        if (m_quoted) {
            ++m_at;
            continue;
        }
        // strchr also finds the terminating zero of the list, hence the extra test for a zero byte
        // in the text. The character serves as its own token code.
        if (std::strchr("&|![],()*=%", c) && c != '\0')
            return Token(c, m_at++);
        if (c == '{') {
            const size_t open = m_at;
            std::string pattern;
            size_t at = m_at + 1;
            for (;;) {
                if (at >= t.size())
                    throw XError(FILT_ERR_OPEN_REGEX, int32_t(MSG_FILTER_OPEN_REGEX),
                                 FormatMsgStr(MSG_FILTER_OPEN_REGEX, std::string(t.substr(open)).c_str()));
                const char r = t[at];
                if (r == '}')
                    break;
                // A backslash and the character after it are taken as a pair, so an escaped brace
                // does not end the pattern. Only the escape of '}' is dropped; other pairs go to
                // Regexp whole: {a\}b\d} gives the pattern a}b\d.
                if (r == '\\' && at + 1 < t.size()) {
                    if (t[at + 1] != '}')
                        pattern += r;
                    pattern += t[at + 1];
                    at += 2;
                    continue;
                }
                pattern += r;
                ++at;
            }
            // The position moves past the brace, but the token starts at the opening one, so
            // messages point to the beginning of the expression.
            m_at = at + 1;
            m_value.regex = m_arena.StrDup(pattern.c_str(), pattern.size());
            return Token(FILT_REGEX, open);
        }
        ++m_at;
    }
    if (m_at >= t.size()) {
        if (m_quoted && m_refuseOpenQuote)
            throw XError(FILT_ERR_SYNTAX, int32_t(MSG_FILTER_OPEN_QUOTE),
                         FormatMsgStr(MSG_FILTER_OPEN_QUOTE, unsigned(CharacterAt(m_quoteStart))));
        return Token(0, t.size());
    }

    // Fields are tried before keywords, so a keyword directly followed by a colon is read as a
    // field name, not as an operator.
    if (m_syntax && !m_quoted) {
        if (const size_t n = filterlang::FieldNameLength(t, m_at)) {
            m_value.field = m_arena.StrDup(t.data() + m_at, n);
            const size_t start = m_at;
            m_at += n + 1;
            return Token(FILT_FIELD, start);
        }
    }
    const size_t start = m_at;
    bool hasUpper = false;
    m_at = FilterWordEnd(t, m_at, &hasUpper);
    // Quoted words skip this lookup. TextToFilterWords and ConvertFilterKeywords rely on that when
    // they quote a word to keep it from becoming an operator.
    if (m_syntax && !m_quoted) {
        if (const int token = FILTScanStatics::Get().Find(t.substr(start, m_at - start), false))
            return Token(token, start);
    }
    m_value.word = AddWord(start, m_at, hasUpper);
    return Token(FILT_WORD, start);
}

// Positions in messages count characters from 1, not bytes: offset 0 gives 1, and after two
// double-byte characters offset 4 gives 3.
uint32_t FILTScanner::CharacterAt(size_t offset) const
{
    return uint32_t(platform::CodePage::Active().CharCount(m_text.substr(0, std::min(offset, m_text.size())))) + 1;
}

// Picks the most specific message, and the order of the tests decides it. Token 0 is the end of
// the text, where an unclosed parenthesis is a better explanation than an incomplete expression.
// It must be called while the scanner still stands at the failing token.
std::string FILTScanner::DescribeSyntaxError() const
{
    if (m_token == 0) {
        if (m_previous < 0)
            return Resources::GetString(MSG_FILTER_EMPTY);
        if (!m_openParentheses.empty())
            return FormatMsgStr(MSG_FILTER_OPEN_PARENTHESIS, unsigned(CharacterAt(m_openParentheses.back())));
        return FormatMsgStr(MSG_FILTER_INCOMPLETE, unsigned(CharacterAt(m_tokenStart)));
    }
    const unsigned at = CharacterAt(m_tokenStart);
    // The offset is compared too, so a ')' that closes an open parenthesis but is misplaced, as in
    // "()", falls through to the general message.
    if (m_token == ')' && m_strayClose == m_tokenStart)
        return FormatMsgStr(MSG_FILTER_STRAY_PARENTHESIS, at);
    // Two items side by side: what ends one, then what starts another. (A word after
    // a word only lengthens the phrase, and '*' after a word marks a prefix.)
    const bool endsItem = m_previous == FILT_WORD || m_previous == FILT_REGEX || m_previous == ')' ||
                          m_previous == ']' || m_previous == '*';
    const bool startsItem = m_token == FILT_WORD || m_token == FILT_FIELD || m_token == FILT_REGEX ||
                            m_token == '(' || m_token == '[' || m_token == '!' || m_token == '*' ||
                            m_token == '%' || m_token == '=';
    // If parsing stops at the '(' of "a (b)", the previous token is a word and this one starts an
    // item, so the message asks for an operator at character 3.
    if (endsItem && startsItem)
        return FormatMsgStr(MSG_FILTER_MISSING_OPERATOR, at);
    // The text from there, a few characters of it, never cut inside a character.
    constexpr size_t kShown = 30;
    const std::string_view rest = m_text.substr(m_tokenStart);
    std::string shown(rest.substr(0, platform::AnsiCutLength(rest, kShown)));
    if (shown.size() < rest.size())
        shown += "...";
    return FormatMsgStr(MSG_FILTER_UNEXPECTED, at, shown.c_str());
}

FILTParser::FILTParser(int type, std::string_view text) : Parser<FILTSTYPE>(kDepth), m_type(type), m_text(text), m_arena(4000) {}

// Turns the parser's error code into an exception with the code as its message id, by which
// RunMode tells these errors from those raised by terms.
bool FILTParser::OnError(int code) { throw XError(FILT_ERR_SYNTAX, int32_t(code)); }

// Starts from a clean state, parses once, and turns exceptions into a false result with an
// optional text. The arena is not reset afterwards, because callers still read m_words and
// m_finalWords, which depend on it; they reset it when done.
bool FILTParser::RunMode(Mode mode, std::string* errorText)
{
    m_mode = mode;
    // The arena and m_words are cleared together, since each word's text points into the arena.
    m_arena.Reset();
    m_words.clear();
    m_fieldName = nullptr;
    m_fieldId = -1;
    m_finalResult = false;
    m_finalWords = nullptr;
    m_finalCount = 0;
    m_reset = true;
    m_val = FILTSTYPE{};
    bool ok = false;
    FILTScanner scanner(m_arena, m_words, m_text, true);
    // A text typed into a dialog must close its quotes; stored filters read on.
    if (mode == CHECK)
        scanner.RefuseOpenQuote();
    try {
        ok = Parse(&scanner) == 0;
    } catch (const XError& e) {
        if (errorText) {
            const int id = e.GetMsgId();
            if (id == kSyntaxError)
                *errorText = scanner.DescribeSyntaxError();
            else if (id == kStackOverflow || id == kUnrecoverable)
                *errorText = Resources::GetString(MSG_FILTER_SYNTAX);
            else
                *errorText = e.GetText();
        }
    } catch (const std::exception& e) {
        if (errorText)
            *errorText = e.what();
    }
    // The name can point into the arena, which the callers are about to reset.
    m_fieldName = nullptr;
    return ok;
}

bool FILTParser::Check(std::string& errorText) { return RunMode(CHECK, &errorText); }

// True means the text parsed but offers no words to search for. False covers both a text that does
// not parse and one whose words went to the iterator. The iterator must copy any text it wants to
// keep, as the arena is reset before the return.
bool FILTParser::CollectWords(Iterator& iterator)
{
    if (!RunMode(COLLECT, nullptr))
        return false;
    for (uint32_t i = 0; i < m_finalCount; ++i) {
        const FilterWord& word = m_words[m_finalWords[i]];
        iterator.Word(word.text, word.prefix);
    }
    const bool none = m_finalCount == 0;
    m_arena.Reset();
    m_words.clear();
    return none;
}

bool FILTParser::Evaluate(MsgFilterSearchTarget& target, uint32_t number)
{
    FilterProgram program;
    return Compile(program) && program.Evaluate(target, number);
}

// Expects a fresh program, because steps are appended and nothing here removes earlier ones. The
// parser's arena can be reset at once since the program holds its own copies. A depth of 1 means
// the steps leave exactly one value, the answer.
bool FILTParser::Compile(FilterProgram& program)
{
    m_program = &program;
    const bool ok = RunMode(COMPILE, nullptr);
    m_program = nullptr;
    m_arena.Reset();
    m_words.clear();
    program.m_valid = ok && program.m_depth == 1;
    return program.m_valid;
}

FilterProgram::FilterProgram() : m_arena(1024) {}

FilterProgram::~FilterProgram() = default;

// The result is never null: a text that does not compile gives a program whose Evaluate returns
// false.
std::unique_ptr<FilterProgram> FilterProgram::Compile(int type, std::string_view text)
{
    auto program = std::make_unique<FilterProgram>();
    FILTParser(type, text).Compile(*program);
    return program;
}

const char* FilterProgram::Keep(const char* text) { return text ? m_arena.StrDup(text) : nullptr; }

// Steps arrive in postfix order, operands before their operator. The steps a, b, AND, c, OR bring
// the depth to 1, 2, 1, 2, 1, so the maximum of 2 is the stack size Evaluate needs.
void FilterProgram::Push(const Step& step)
{
    m_steps.push_back(step);
    // Terms push a value; not leaves the count as it is; and, or take two and give one.
    if (step.op == OP_AND || step.op == OP_OR)
        --m_depth;
    else if (step.op != OP_NOT)
        ++m_depth;
    m_maxDepth = std::max(m_maxDepth, m_depth);
}

bool FilterProgram::Evaluate(MsgFilterSearchTarget& target, uint32_t number) const
{
    if (!m_valid)
        return false;
    // Every term is evaluated, as the parser did, so that a term's failure makes the
    // whole expression fail whatever the operators around it.
    constexpr uint32_t kSmall = 32;
    bool small[kSmall];
    std::vector<bool> large;
    // Up to 32 levels fit in the local array; deeper programs use the vector. Nothing checks
    // bounds while the steps run, so m_maxDepth has to be exact.
    if (m_maxDepth > kSmall)
        large.resize(m_maxDepth);
    auto at = [&](uint32_t i) -> bool { return m_maxDepth > kSmall ? bool(large[i]) : small[i]; };
    auto set = [&](uint32_t i, bool value) {
        if (m_maxDepth > kSmall)
            large[i] = value;
        else
            small[i] = value;
    };
    uint32_t top = 0;
    try {
        for (const Step& s : m_steps) {
            switch (s.op) {
            case OP_PHRASE:
                set(top++, target.MatchPhrase(s.fieldName, s.fieldId, &m_words[s.a], s.b, (s.flags & FILT_FLAG_WHOLE) != 0,
                                              (s.flags & FILT_FLAG_CASE) != 0));
                break;
            case OP_REGEX: {
                Regexp& regexp = *m_regexps[s.a];
                // The limit is read on each run, so a change by SetFilterRegexSteps also reaches
                // programs compiled earlier.
                regexp.SetStepLimit(FilterRegexSteps());
                set(top++, target.MatchRegex(s.fieldName, s.fieldId, regexp, (s.flags & FILT_FLAG_WHOLE) != 0,
                                             (s.flags & FILT_FLAG_CASE) != 0));
                break;
            }
            case OP_RANGE:
                set(top++, number >= s.a && number <= s.b);
                break;
            case OP_ANY:
                set(top++, true);
                break;
            case OP_NOT:
                set(top - 1, !at(top - 1));
                break;
            case OP_AND:
                // After the decrement, top is the right operand and top - 1 the left, which the
                // result replaces.
                --top;
                set(top - 1, at(top - 1) && at(top));
                break;
            case OP_OR:
                --top;
                set(top - 1, at(top - 1) || at(top));
                break;
            }
        }
    } catch (const XError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return top == 1 && at(0);
}

void FILTParser::SetField(const char* name)
{
    if (platform::AnsiCompareNoCase(name, "author") == 0) {
        m_fieldName = "From";
        m_fieldId = MsgField::From;
    } else {
        m_fieldName = name;
        m_fieldId = MsgField::FindId(name);
    }
    // The limit on fields applies only when a text is checked; a stored filter naming another
    // field still compiles.
    if (m_mode == CHECK && m_type == FILTER_SET_USENET && m_fieldId != MsgField::Subject &&
        m_fieldId != MsgField::From && m_fieldId != MsgField::Newsgroups && m_fieldId != MsgField::MessageId)
        throw XError(FILT_ERR_FIELD, int32_t(MSG_FILTER_FIELD), FormatMsgStr(MSG_FILTER_FIELD, name));
}

void FILTParser::ClearField()
{
    m_fieldName = nullptr;
    m_fieldId = -1;
}

// Copies the phrase into the program. The step is built before the words are added, so its index
// is that of the first word to come. The returned false is no verdict, as matching happens only
// when the program runs.
bool FILTParser::PhraseTerm(FILTSTYPE& value)
{
    if (m_mode != COMPILE)
        return false;
    FilterProgram& p = *m_program;
    FilterProgram::Step step{FilterProgram::OP_PHRASE, value.flags, m_fieldId, p.Keep(m_fieldName),
                             uint32_t(p.m_words.size()), value.count};
    for (uint32_t i = value.first; i < value.first + value.count; ++i) {
        FilterWord word = m_words[i];
        word.text = p.m_arena.StrDup(word.text, word.length);
        p.m_words.push_back(word);
    }
    p.Push(step);
    return false;
}

// In CHECK mode the pattern is compiled just to report a bad one and is then dropped. Without the
// case flag it is lowercased first, but the message quotes the pattern as typed.
bool FILTParser::RegexTerm(FILTSTYPE& value)
{
    if (m_mode == COLLECT)
        return false;
    const bool caseSensitive = (value.flags & FILT_FLAG_CASE) != 0;
    const std::string pattern = caseSensitive ? std::string(value.regex) : platform::CodePage::Active().Lower(value.regex);
    auto regexp = std::make_unique<Regexp>(false);
    if (!regexp->Compile(pattern.c_str()))
        throw XError(FILT_ERR_BAD_REGEX, int32_t(MSG_FILTER_BAD_REGEX), FormatMsgStr(MSG_FILTER_BAD_REGEX, value.regex));
    if (m_mode != COMPILE)
        return false;
    FilterProgram& p = *m_program;
    // The step takes the current size as its index, so the expression must be added right after
    // it.
    p.Push({FilterProgram::OP_REGEX, value.flags, m_fieldId, p.Keep(m_fieldName), uint32_t(p.m_regexps.size()), 0});
    p.m_regexps.push_back(std::move(regexp));
    return false;
}

bool FILTParser::Not(bool value)
{
    if (m_mode == COMPILE)
        m_program->Push({FilterProgram::OP_NOT, 0, -1, nullptr, 0, 0});
    return !value;
}

bool FILTParser::AnyTerm()
{
    if (m_mode == COMPILE)
        m_program->Push({FilterProgram::OP_ANY, 0, -1, nullptr, 0, 0});
    return true;
}

// Both ends belong to the range, and a reversed pair is not swapped: from 10 to 5 matches no
// number.
bool FILTParser::RangeTerm(uint32_t low, uint32_t high)
{
    if (m_mode == COMPILE)
        m_program->Push({FilterProgram::OP_RANGE, 0, -1, nullptr, low, high});
    return false;
}

// Changes the word in place, so it has to run before PhraseTerm copies the words into the program.
// The minimum is counted in characters, not bytes.
void FILTParser::MakePrefix(uint32_t word)
{
    FilterWord& entry = m_words[word];
    if (platform::CodePage::Active().CharCount(std::string_view(entry.text, entry.length)) < kFilterMinPrefix)
        throw XError(FILT_ERR_SHORT_PREFIX, int32_t(MSG_FILTER_SHORT_PREFIX),
                     FormatMsgStr(MSG_FILTER_SHORT_PREFIX, entry.text, int(kFilterMinPrefix)));
    entry.prefix = true;
}

uint32_t FILTParser::Number(uint32_t word)
{
    const FilterWord& entry = m_words[word];
    uint64_t value = 0;
    bool ok = entry.length > 0;
    for (uint32_t i = 0; ok && i < entry.length; ++i) {
        const char c = entry.text[i];
        ok = c >= '0' && c <= '9';
        // The 64-bit value cannot overflow, because the loop stops as soon as it passes 32 bits:
        // 4294967295 is accepted and 4294967296 refused. A non-digit makes a meaningless value,
        // but ok is already false by then.
        value = value * 10 + uint64_t(c - '0');
        // A number beyond 32 bits cannot be a line count: refuse it rather than wrap.
        ok = ok && value <= 0xFFFFFFFFu;
    }
    if (!ok)
        throw XError(FILT_ERR_NUMBER, int32_t(MSG_FILTER_NUMBER), FormatMsgStr(MSG_FILTER_NUMBER, entry.text));
    return uint32_t(value);
}

// One word is enough to find candidates for a phrase, and the longest is taken. Lengths are in
// bytes and a tie keeps the earlier word: of "red apple trees" it picks apple. The phrase must
// hold at least one word.
void FILTParser::LongestWord(FILTSTYPE& value)
{
    value.wordCount = 0;
    if (m_mode != COLLECT)
        return;
    uint32_t best = value.first;
    for (uint32_t i = value.first + 1; i < value.first + value.count; ++i) {
        if (m_words[i].length > m_words[best].length)
            best = i;
    }
    auto* list = static_cast<uint32_t*>(m_arena.AllocAligned(sizeof(uint32_t), alignof(uint32_t)));
    *list = best;
    value.words = list;
    value.wordCount = 1;
}

// Either side may be the one that matches, so the words of both are needed: {a} and {b, c} give
// {a, b, c}. If one side has no words, a match could come without any listed word, so the result
// is empty too.
void FILTParser::JoinOr(FILTSTYPE& value, const FILTSTYPE& left, const FILTSTYPE& right)
{
    if (m_mode == COMPILE)
        m_program->Push({FilterProgram::OP_OR, 0, -1, nullptr, 0, 0});
    if (m_mode != COLLECT || left.wordCount == 0 || right.wordCount == 0) {
        value.wordCount = 0;
        return;
    }
    const uint32_t count = left.wordCount + right.wordCount;
    auto* list = static_cast<uint32_t*>(m_arena.AllocAligned(count * sizeof(uint32_t), alignof(uint32_t)));
    std::memcpy(list, left.words, left.wordCount * sizeof(uint32_t));
    std::memcpy(list + left.wordCount, right.words, right.wordCount * sizeof(uint32_t));
    value.words = list;
    value.wordCount = count;
}

// Both sides must match, so the words of one side suffice. Between two single words the longer
// wins, a side without words yields to the other, and otherwise the shorter list is taken: {a, b,
// c} with {d} gives {d}. Ties keep the left side.
void FILTParser::JoinAnd(FILTSTYPE& value, const FILTSTYPE& left, const FILTSTYPE& right)
{
    const FILTSTYPE* chosen;
    if (m_mode == COMPILE)
        m_program->Push({FilterProgram::OP_AND, 0, -1, nullptr, 0, 0});
    if (m_mode != COLLECT) {
        value.wordCount = 0;
        return;
    }
    if (left.wordCount == 1 && right.wordCount == 1)
        chosen = m_words[right.words[0]].length > m_words[left.words[0]].length ? &right : &left;
    else if (left.wordCount == 0)
        chosen = &right;
    else if (right.wordCount == 0)
        chosen = &left;
    else
        chosen = right.wordCount < left.wordCount ? &right : &left;
    value.words = chosen->words;
    value.wordCount = chosen->wordCount;
}

// Saves the result of the whole expression in members, because the parser's values are out of
// reach once Parse has returned.
void FILTParser::Accept(const FILTSTYPE& value)
{
    m_finalResult = value.result;
    m_finalWords = value.words;
    m_finalCount = value.wordCount;
}

// Translates only bare words; quoted text, regular expressions and field names are copied as they
// are. A word that is a keyword only in the target language is quoted, or it would turn into an
// operator. With UND in the UI and AND in the base language, Hund UND and becomes Hund AND "and".
std::string ConvertFilterKeywords(const std::string& text, bool toBase)
{
    const FILTScanStatics& keywords = FILTScanStatics::Get();
    const bool source = !toBase;  // the language the words come from: base when converting to the UI
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            const size_t close = text.find('"', at + 1);
            const size_t end = close == std::string::npos ? text.size() : close + 1;
            out.append(text, at, end - at);
            at = end;
            continue;
        }
        if (c == '{') {
            size_t end = at + 1;
            while (end < text.size() && text[end] != '}') {
                // Skips the escaped character, as the scanner does, so that both find the same
                // closing brace.
                if (text[end] == '\\' && end + 1 < text.size())
                    ++end;
                ++end;
            }
            end = end < text.size() ? end + 1 : end;
            out.append(text, at, end - at);
            at = end;
            continue;
        }
        if (const size_t n = filterlang::FieldNameLength(text, at)) {
            out.append(text, at, n + 1);
            at += n + 1;
            continue;
        }
        const size_t end = FilterWordEnd(text, at);
        if (end == at) {
            const size_t n = filterlang::CharSizeAt(text, at);
            out.append(text, at, n);
            at += n;
            continue;
        }
        const std::string word = text.substr(at, end - at);
        if (const int token = keywords.Find(word, source))
            out += keywords.Keyword(token, !source);
        else if (keywords.Find(word, !source))
            out += Format("\"%.500s\"", word.c_str());
        else
            out += word;
        at = end;
    }
    return out;
}

std::string FilterTextToBase(const std::string& text)
{
    return Resources::IsBaseLanguage() ? text : ConvertFilterKeywords(text, true);
}

std::string FilterTextToUI(const std::string& text)
{
    return Resources::IsBaseLanguage() ? text : ConvertFilterKeywords(text, false);
}

// Makes an expression from free text. Runs of separators shrink to one space and the UI language's
// keywords are quoted, so with OR as a keyword, a, (or) b becomes a "or" b.
std::string TextToFilterWords(const std::string& text)
{
    static constexpr const char* kSeparators = " \t&|![],()*=\":{}\\%";
    const FILTScanStatics& keywords = FILTScanStatics::Get();
    std::string out;
    bool separated = false;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (std::strchr(kSeparators, c) && c != '\0') {
            separated = true;
            ++at;
            continue;
        }
        // The space is written only when more text follows, and not before the first, so the
        // result has none at either end.
        if (separated && !out.empty())
            out += ' ';
        separated = false;
        const size_t end = FilterWordEnd(text, at);
        if (end == at) {
            const size_t n = filterlang::CharSizeAt(text, at);
            out.append(text, at, n);
            at += n;
            continue;
        }
        const std::string word = text.substr(at, end - at);
        if (keywords.Find(word, false))
            out += "\"" + word + "\"";
        else
            out += word;
        at = end;
    }
    return out;
}

bool CheckFilterText(int type, const std::string& text, std::string& errorText)
{
    FILTParser parser(type, text);
    return parser.Check(errorText);
}

// Builds a term that finds the value literally, by escaping the characters special to expressions.
// Subject with the value a.b and whole set gives Subject: ={a\.b}.
std::string MakeFieldRegexTerm(const std::string& fieldName, const std::string& value, bool whole, bool caseSensitive)
{
    std::string term = fieldName + ": ";
    if (whole)
        term += '=';
    if (caseSensitive)
        term += '%';
    term += '{';
    for (const char c : value) {
        if (std::strchr("{}()[]|^$?+*.-\\", c) && c != '\0')
            term += '\\';
        term += c;
    }
    term += '}';
    return term;
}
