// Scanner files (.l): regular expressions to a deterministic automaton whose
// compressed tables drive Scanner::Match, and the rules' actions as NextToken.
//
//   %class NAME           the scanner class whose NextToken is written
//   %errorcode 0x…        the XError code raised for a token that outgrows the buffer
//   %s NAME… / %x NAME…   inclusive / exclusive start conditions, numbered from 1
//   %{ … %}               code placed before the tables
//   name  regex           a named expression, used as {name}
//   %%
//   [<COND,…>|<*>][^]regex[/trailing] { action }   or   regex  statement;
//   %%
//   code placed after NextToken
//
// Expressions: "text", [class] and [^class], ., \n \t \r \f \v \a \b \xHH \ooo,
// (…), |, *, +, ?, {n}, {n,}, {n,m}, {name}; a leading ^ matches only after a line
// feed (or at the start), r/s matches r when s follows, r$ is r/\n. The longest
// match wins, then the earliest rule. An action that does not return goes on
// scanning; Text(), TextLength(), Input(), Unput() and BEGIN(cond) serve actions.

#include "Common.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <set>

namespace langgen {
namespace {

using CharSet = std::bitset<256>;

// A pattern becomes a tree of these. Only Chars holds a character set; a quoted word is a Cat
// chain of one-character sets. The children are shared pointers because a named expression used in
// several rules is parsed once and its tree reused, so a finished node must not be changed.
struct Node {
    enum Kind { Chars, Cat, Alt, Star, Plus, Opt, Repeat, Empty } kind;
    CharSet chars;
    std::shared_ptr<Node> a, b;
    int min = 0, max = 0; // Repeat; max -1 means no limit
};
using NodeP = std::shared_ptr<Node>;

NodeP Make(Node::Kind kind, NodeP a = nullptr, NodeP b = nullptr)
{
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
}

// One rule as read from the file. Its position in ScannerSpec::rules is its priority and, plus
// one, its case number in NextToken, so the order of the file has to be kept.
struct Rule {
    int line;
    std::set<int> conditions; // empty: the inclusive ones; -1: all
    bool bol = false;
    NodeP pattern, trailing;
    std::string action;
    int actionLine;
};

// Recursive descent parser, from the loosest binding down: ParseAlt, ParseCat, ParsePostfix,
// ParseAtom. The flag `top` is true only outside parentheses and named expressions, where '/' and
// a final '$' have their special meaning. The two maps and the set are references that the caller
// keeps alive and shares across rules.
class RegexParser {
public:
    RegexParser(const SourceFile& file, int line, const std::map<std::string, std::string>& definitions,
                std::map<std::string, NodeP>& parsed, std::set<std::string>& active)
        : m_file(file), m_line(line), m_definitions(definitions), m_parsed(parsed), m_active(active)
    {
    }

    // A whole rule pattern: [^] r [/s | $].
    void ParseRule(const std::string& text, Rule& rule)
    {
        m_text = text;
        m_at = 0;
        // The anchor counts only as the very first character of the rule; further on, '^' falls
        // through to ParseAtom and stands for itself.
        if (Peek() == '^') {
            rule.bol = true;
            ++m_at;
        }
        // With `top` set, ParseAlt stops at '/' or at a '$' that ends the text and leaves it
        // unread, so the tests below can tell which of the two followed.
        rule.pattern = ParseAlt(true);
        if (m_at < m_text.size() && m_text[m_at] == '/') {
            ++m_at;
            rule.trailing = ParseAlt(true);
        } else if (m_at < m_text.size() && m_text[m_at] == '$') {
            ++m_at;
            rule.trailing = Make(Node::Chars);
            rule.trailing->chars.set('\n');
        }
        // Text is left over when the parser met something it does not consume, such as an
        // unmatched ')', a second '/', or a '$' after a trailing part. Without this test the rest
        // of the pattern would be dropped silently.
        if (m_at != m_text.size())
            Error("unexpected '" + std::string(1, m_text[m_at]) + "' in the expression");
    }

    // Used for the text of a named expression. It parses with `top` off, so '/', '$' and a leading
    // '^' are ordinary characters there.
    NodeP ParseWhole(const std::string& text)
    {
        m_text = text;
        m_at = 0;
        NodeP n = ParseAlt(false);
        if (m_at != m_text.size())
            Error("unexpected '" + std::string(1, m_text[m_at]) + "' in the expression");
        return n;
    }

private:
    [[noreturn]] void Error(const std::string& message) { Fail(m_file.path, m_line, message); }
    // Going through unsigned char keeps bytes from 128 up positive, so that byte 0xFF is not
    // mistaken for the -1 that marks the end.
    int Peek() const { return m_at < m_text.size() ? static_cast<unsigned char>(m_text[m_at]) : -1; }

    // Builds a left-leaning tree: a|b|c becomes Alt(Alt(a, b), c). An empty side, as in (a|),
    // comes back from ParseCat as an Empty node.
    NodeP ParseAlt(bool top)
    {
        NodeP n = ParseCat(top);
        while (Peek() == '|') {
            ++m_at;
            n = Make(Node::Alt, n, ParseCat(top));
        }
        return n;
    }

    // Joins items until the end, '|' or ')', none of which it consumes; the caller decides whether
    // that character belongs there.
    NodeP ParseCat(bool top)
    {
        NodeP n;
        for (;;) {
            int c = Peek();
            if (c < 0 || c == '|' || c == ')')
                break;
            if (top && c == '/')
                break;
            // A '$' is the end-of-line mark only as the last character of the rule. In a$b it is a
            // plain dollar sign.
            if (top && c == '$' && m_at + 1 == m_text.size())
                break;
            NodeP item = ParsePostfix(top);
            n = n ? Make(Node::Cat, n, item) : item;
        }
        return n ? n : Make(Node::Empty);
    }

    // Wraps one atom in as many operators as follow it, the innermost first: a+? becomes
    // Opt(Plus(a)).
    NodeP ParsePostfix(bool top)
    {
        NodeP n = ParseAtom(top);
        for (;;) {
            int c = Peek();
            if (c == '*' || c == '+' || c == '?') {
                ++m_at;
                n = Make(c == '*' ? Node::Star : c == '+' ? Node::Plus : Node::Opt, n);
            } else if (c == '{' && m_at + 1 < m_text.size() && isdigit(static_cast<unsigned char>(m_text[m_at + 1]))) {
                size_t close = m_text.find('}', m_at);
                if (close == std::string::npos)
                    Error("repetition without '}'");
                std::string inside = m_text.substr(m_at + 1, close - m_at - 1);
                auto r = Make(Node::Repeat, n);
                size_t comma = inside.find(',');
                r->min = std::stoi(inside.substr(0, comma));
                // Three forms: {3} gives min 3 and max 3, {3,} gives max -1, and {3,5} gives min 3
                // and max 5.
                r->max = comma == std::string::npos ? r->min
                         : comma + 1 == inside.size() ? -1
                                                      : std::stoi(inside.substr(comma + 1));
                if (r->max != -1 && r->max < r->min)
                    Error("repetition {" + inside + "} counts down");
                m_at = close + 1;
                n = r;
            } else {
                return n;
            }
        }
    }

    // Returns the byte value and moves past the whole escape. It serves plain text, quoted strings
    // and classes, so an escape means the same in all three.
    int ParseEscape()
    {
        // m_text[m_at] is the character after the backslash.
        if (m_at >= m_text.size())
            Error("a backslash ends the expression");
        char c = m_text[m_at++];
        auto digits = [&](int base, int most) {
            int value = 0, count = 0;
            while (count < most && m_at < m_text.size()) {
                char d = static_cast<char>(tolower(static_cast<unsigned char>(m_text[m_at])));
                int v = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : 99;
                if (v >= base)
                    break;
                value = value * base + v;
                ++m_at;
                ++count;
            }
            // Values above 255 are refused because a CharSet has 256 bits: \101 gives 65, while
            // \400 would give 256.
            if (count == 0 || value > 255)
                Error("bad numeric escape");
            return value;
        };
        switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'f': return '\f';
        case 'v': return '\v';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'x': return digits(16, 2);
        default:
            if (c >= '0' && c <= '7') {
                // Step back so that the first octal digit, already taken into c, is counted among
                // the up to three that digits() reads.
                --m_at;
                return digits(8, 3);
            }
            return static_cast<unsigned char>(c);
        }
    }

    // Reads one operand. ParseCat has already seen that a character is there, so stepping over it
    // at once is in range.
    NodeP ParseAtom(bool top)
    {
        int c = Peek();
        ++m_at;
        auto single = [](int ch) {
            auto n = Make(Node::Chars);
            n->chars.set(size_t(ch));
            return n;
        };
        switch (c) {
        case '(': {
            // Inside parentheses `top` is off, so '/' and '$' are literal there and trailing
            // context cannot start within a group.
            NodeP n = ParseAlt(false);
            if (Peek() != ')')
                Error("'(' without ')'");
            ++m_at;
            return n;
        }
        case '[': return ParseClass();
        case '.': {
            auto n = Make(Node::Chars);
            // Every byte except the line feed; a carriage return is included.
            n->chars.set();
            n->chars.reset('\n');
            return n;
        }
        case '\\': return single(ParseEscape());
        case '"': {
            NodeP n;
            for (;;) {
                if (m_at >= m_text.size())
                    Error("unterminated string in the expression");
                int ch = static_cast<unsigned char>(m_text[m_at++]);
                if (ch == '"')
                    break;
                if (ch == '\\')
                    ch = ParseEscape();
                n = n ? Make(Node::Cat, n, single(ch)) : single(ch);
            }
            // An empty string "" matches nothing and gives an Empty node, so callers never get a
            // null pattern.
            return n ? n : Make(Node::Empty);
        }
        case '{': {
            size_t close = m_text.find('}', m_at);
            if (close == std::string::npos)
                Error("'{' without '}'");
            std::string name = m_text.substr(m_at, close - m_at);
            m_at = close + 1;
            return Named(name);
        }
        case '*':
        case '+':
        case '?':
        case '|':
        case ')': Error("misplaced '" + std::string(1, char(c)) + "'");
        case '/':
            if (top)
                Error("misplaced '/'");
            return single(c);
        default: return single(c);
        }
    }

    // Returns the tree of a named expression, parsing it on first use. The result goes in as one
    // unit, as if in parentheses: with ab defined as a|b, {ab}c means (a|b)c. Because parsing
    // waits for a use, definitions may stand in any order, and a mistake inside one is reported at
    // the line of the rule that first needs it.
    NodeP Named(const std::string& name)
    {
        auto done = m_parsed.find(name);
        if (done != m_parsed.end())
            return done->second;
        auto def = m_definitions.find(name);
        if (def == m_definitions.end())
            Error("no expression is named {" + name + "}");
        // The set holds the names now being expanded. Meeting one of them again means a cycle,
        // direct or through other names, which would otherwise recurse without end.
        if (!m_active.insert(name).second)
            Error("{" + name + "} refers to itself");
        // A separate parser is needed since each has a single text and position; this one still
        // stands in the middle of the outer expression. The shared maps and set carry the results
        // and the cycle check across.
        RegexParser inner(m_file, m_line, m_definitions, m_parsed, m_active);
        NodeP n = inner.ParseWhole(def->second);
        m_active.erase(name);
        m_parsed[name] = n;
        return n;
    }

    // Reads up to the closing ']', the '[' being already consumed. A ']' in first place, also
    // after '^', is a member, and the pattern scan in ReadScannerFile follows the same rule; the
    // two must agree or a rule would be cut at the wrong blank.
    NodeP ParseClass()
    {
        auto n = Make(Node::Chars);
        bool negate = Peek() == '^';
        if (negate)
            ++m_at;
        bool first = true;
        for (;;) {
            if (m_at >= m_text.size())
                Error("'[' without ']'");
            int c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == ']' && !first)
                break;
            first = false;
            if (c == '\\')
                c = ParseEscape();
            int last = c;
            // A '-' makes a range only when something other than ']' follows it, so [a-] holds 'a'
            // and '-'. Either end of a range may be an escape.
            if (Peek() == '-' && m_at + 1 < m_text.size() && m_text[m_at + 1] != ']') {
                ++m_at;
                last = static_cast<unsigned char>(m_text[m_at++]);
                if (last == '\\')
                    last = ParseEscape();
                if (last < c)
                    Error("character range runs backwards");
            }
            for (int ch = c; ch <= last; ++ch)
                n->chars.set(size_t(ch));
        }
        if (negate)
            n->chars.flip();
        return n;
    }

    const SourceFile& m_file;
    int m_line;
    const std::map<std::string, std::string>& m_definitions;
    std::map<std::string, NodeP>& m_parsed;
    std::set<std::string>& m_active;
    std::string m_text;
    size_t m_at = 0;
};

// Thompson automaton.
struct NState {
    std::vector<int> eps;
    CharSet chars;
    int to = -1;       // target of the character edge
    int accepts = -1;  // rule index
    int marker = -1;   // end of the main part of a rule with trailing context
};

// Turns pattern trees into states joined by empty moves. States are named by index, not by
// reference, because New can reallocate the vector while a pattern is being built.
class Nfa {
public:
    std::vector<NState> states;

    int New()
    {
        states.emplace_back();
        return int(states.size() - 1);
    }

    // Returns the entry and exit state of the fragment for n. The exit has no outgoing moves yet,
    // so the caller can link it onward without affecting the inside. Each call makes new states,
    // which is what lets one shared tree be built many times.
    std::pair<int, int> Build(const NodeP& n)
    {
        switch (n->kind) {
        case Node::Chars: {
            int s = New(), e = New();
            states[s].chars = n->chars;
            states[s].to = e;
            return {s, e};
        }
        case Node::Empty: {
            int s = New();
            return {s, s};
        }
        case Node::Cat: {
            auto a = Build(n->a);
            auto b = Build(n->b);
            states[a.second].eps.push_back(b.first);
            return {a.first, b.second};
        }
        case Node::Alt: {
            auto a = Build(n->a);
            auto b = Build(n->b);
            int s = New(), e = New();
            states[s].eps = {a.first, b.first};
            states[a.second].eps.push_back(e);
            states[b.second].eps.push_back(e);
            return {s, e};
        }
        case Node::Star:
        case Node::Plus:
        case Node::Opt: {
            auto a = Build(n->a);
            int s = New(), e = New();
            states[s].eps.push_back(a.first);
            states[a.second].eps.push_back(e);
            // The three operators differ in two empty moves: the skip from s to e, which Plus
            // lacks, and the loop back to the operand, which Opt lacks.
            if (n->kind != Node::Plus)
                states[s].eps.push_back(e);
            if (n->kind != Node::Opt)
                states[a.second].eps.push_back(a.first);
            return {s, e};
        }
        // A repetition is written out as copies of its operand. For x{2,4} that is two required
        // copies, then two more that can each be skipped by a move to `end`. For x{2,} it is two
        // copies followed by x*. Large counts therefore cost that many copies in states.
        case Node::Repeat: {
            int s = New(), e = s;
            for (int i = 0; i < n->min; ++i) {
                auto a = Build(n->a);
                states[e].eps.push_back(a.first);
                e = a.second;
            }
            if (n->max < 0) {
                auto star = Make(Node::Star, n->a);
                auto a = Build(star);
                states[e].eps.push_back(a.first);
                e = a.second;
            } else {
                int end = New();
                for (int i = n->min; i < n->max; ++i) {
                    states[e].eps.push_back(end);
                    auto a = Build(n->a);
                    states[e].eps.push_back(a.first);
                    e = a.second;
                }
                states[e].eps.push_back(end);
                e = end;
            }
            return {s, e};
        }
        }
        return {-1, -1};
    }

    // Adds every state reachable by empty moves alone. The result is sorted because it serves as a
    // map key in BuildTables, where equal sets must compare equal, and as input to a binary
    // search. The starting states must be distinct, as repeats among them are kept.
    std::vector<int> Closure(std::vector<int> set) const
    {
        std::vector<char> seen(states.size());
        std::vector<int> work = set;
        for (int s : set)
            seen[s] = 1;
        while (!work.empty()) {
            int s = work.back();
            work.pop_back();
            for (int t : states[s].eps) {
                if (!seen[t]) {
                    seen[t] = 1;
                    set.push_back(t);
                    work.push_back(t);
                }
            }
        }
        std::sort(set.begin(), set.end());
        return set;
    }
};

// What ReadScannerFile hands to BuildTables and GenerateScanner. `conditions` and `exclusive` run
// in parallel and grow together; the index in them is the number of the condition, with INITIAL as
// 0.
struct ScannerSpec {
    std::string className;
    std::string errorCode;
    std::vector<std::string> conditions{"INITIAL"};
    std::vector<bool> exclusive{false};
    std::string prologue;
    int prologueLine = 0;
    std::vector<Rule> rules;
};

// Reads the declarations first, since rules refer to conditions and named expressions, then the
// rules in order. An error ends the tool through Fail, so the code after a check can rely on it.
void ReadScannerFile(const SourceFile& file, ScannerSpec& spec)
{
    std::vector<Declaration> declarations;
    ReadDeclarations(file, declarations, spec.prologue, spec.prologueLine);
    std::map<std::string, std::string> definitions;
    for (const Declaration& d : declarations) {
        if (d.keyword == "class") {
            spec.className = d.rest;
        } else if (d.keyword == "errorcode") {
            spec.errorCode = d.rest;
        } else if (d.keyword == "s" || d.keyword == "x") {
            for (const std::string& name : SplitWords(d.rest)) {
                if (std::find(spec.conditions.begin(), spec.conditions.end(), name) != spec.conditions.end())
                    Fail(file.path, d.line, "start condition " + name + " is declared twice");
                spec.conditions.push_back(name);
                spec.exclusive.push_back(d.keyword == "x");
            }
        } else if (d.keyword.empty() && IsIdentStart(d.rest[0])) {
            size_t end = 0;
            while (end < d.rest.size() && IsIdentChar(d.rest[end]))
                ++end;
            std::string value = d.rest.substr(end);
            // When only blanks follow the name, the search gives npos and the erase empties the
            // string, which the next test reports.
            value.erase(0, value.find_first_not_of(" \t"));
            if (value.empty())
                Fail(file.path, d.line, "the named expression " + d.rest.substr(0, end) + " is empty");
            definitions[d.rest.substr(0, end)] = value;
        } else {
            Fail(file.path, d.line, "unknown declaration: " + d.rest);
        }
    }
    if (spec.className.empty())
        Fail(file.path, 1, "%class is missing");
    if (spec.errorCode.empty())
        Fail(file.path, 1, "%errorcode is missing");

    // Both live across all rules, so an expression used by many of them is parsed once.
    std::map<std::string, NodeP> parsed;
    std::set<std::string> active;
    const std::string& t = file.text;
    size_t at = file.rulesStart;
    while ((at = file.SkipSpace(at)) < file.rulesEnd) {
        Rule rule;
        rule.line = file.LineAt(at);
        // A '<' at the start of a rule opens a condition list, so a pattern that begins with that
        // character has to quote or escape it.
        if (t[at] == '<') {
            size_t close = t.find('>', at);
            if (close == std::string::npos)
                file.FailAt(at, "'<' without '>'");
            std::string list = t.substr(at + 1, close - at - 1);
            std::replace(list.begin(), list.end(), ',', ' ');
            for (const std::string& name : SplitWords(list)) {
                if (name == "*") {
                    rule.conditions.insert(-1);
                    continue;
                }
                auto it = std::find(spec.conditions.begin(), spec.conditions.end(), name);
                if (it == spec.conditions.end())
                    file.FailAt(at, "unknown start condition " + name);
                rule.conditions.insert(int(it - spec.conditions.begin()));
            }
            at = close + 1;
        }
        // The pattern ends at the first blank outside quotes and brackets.
        size_t start = at;
        bool quoted = false, bracket = false;
        while (at < file.rulesEnd) {
            char c = t[at];
            // An escaped character is stepped over in pairs, so that an escaped quote, bracket or
            // blank neither ends the pattern nor changes the state of the scan.
            if (c == '\\' && at + 1 < file.rulesEnd) {
                at += 2;
                continue;
            }
            if (!quoted && !bracket && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
                break;
            // Reached only inside quotes or brackets, as a line feed elsewhere ended the loop
            // above. Stopping here keeps an unclosed quote from swallowing the rules that follow.
            if (c == '\n')
                file.FailAt(at, "the expression runs past the end of its line");
            if (c == '"' && !bracket) {
                quoted = !quoted;
            } else if (c == '[' && !quoted && !bracket) {
                bracket = true;
                if (at + 1 < file.rulesEnd && t[at + 1] == '^')
                    ++at;
                if (at + 1 < file.rulesEnd && t[at + 1] == ']')
                    ++at; // a leading ']' is a member
            } else if (c == ']' && bracket) {
                bracket = false;
            }
            ++at;
        }
        RegexParser parser(file, rule.line, definitions, parsed, active);
        parser.ParseRule(t.substr(start, at - start), rule);
        while (at < file.rulesEnd && (t[at] == ' ' || t[at] == '\t'))
            ++at;
        rule.actionLine = file.LineAt(at);
        if (at < file.rulesEnd && t[at] == '{') {
            at = ReadCodeBlock(file, at, rule.action);
        } else {
            size_t end = t.find('\n', at);
            // An action without braces runs to the end of its line, or to the end of the rules
            // part if that comes first.
            end = end == std::string::npos || end > file.rulesEnd ? file.rulesEnd : end;
            rule.action = t.substr(at, end - at);
            if (rule.action.find_first_not_of(" \t\r") == std::string::npos)
                file.FailAt(at, "a rule needs an action (\";\" for none)");
            at = end;
        }
        spec.rules.push_back(std::move(rule));
    }
    if (spec.rules.empty())
        Fail(file.path, file.rulesLine, "no rules");
    // The accept entries keep the rule number plus one in nine bits, whose largest value is 511.
    if (spec.rules.size() > 511)
        Fail(file.path, file.rulesLine, "more than 511 rules");
}

// The arrays as they are written out. For state s and character c, the cell at base[s] + c belongs
// to s only if `check` holds s there, and `next` is then the new state; otherwise the row of
// def[s] applies. The entries of s in acceptList run from accept[s] up to accept[s + 1].
struct Tables {
    std::vector<uint16_t> start, base, def, next, check, accept, acceptList;
    std::vector<uint8_t> tcSets;
    uint32_t tcStride = 1;
    uint16_t jam = 0;
};

// Works in four steps: one automaton for all rules, the subset construction with a state for each
// reachable set, the accept and trailing-context data, and the packing of the rows. State numbers
// are fixed by the second step and used as they are by the others.
void BuildTables(const SourceFile& file, const ScannerSpec& spec, Tables& out)
{
    Nfa nfa;
    std::vector<int> ruleStart;
    std::vector<int> markerRule; // trailing-context set of each rule, or -1
    int tcCount = 0;
    for (size_t r = 0; r < spec.rules.size(); ++r) {
        const Rule& rule = spec.rules[r];
        auto main = nfa.Build(rule.pattern);
        int end = main.second;
        markerRule.push_back(-1);
        if (rule.trailing) {
            // The marker state sits between the main and the trailing part. A set that contains it
            // is one where the main part can end, which is recorded later in tcSets.
            int marker = nfa.New();
            nfa.states[end].eps.push_back(marker);
            nfa.states[marker].marker = tcCount;
            markerRule.back() = tcCount++;
            auto tail = nfa.Build(rule.trailing);
            nfa.states[marker].eps.push_back(tail.first);
            end = tail.second;
        }
        int final = nfa.New();
        nfa.states[end].eps.push_back(final);
        nfa.states[final].accepts = int(r);
        ruleStart.push_back(main.first);
        // If the final state can be reached without reading a character, the rule could match
        // without moving on, and NextToken's loop might then never advance.
        std::vector<int> first = nfa.Closure({main.first});
        if (std::binary_search(first.begin(), first.end(), final))
            Fail(file.path, rule.line, "the rule matches the empty text");
    }

    std::map<std::vector<int>, int> index;
    std::vector<std::vector<int>> sets;
    auto stateOf = [&](const std::vector<int>& set) {
        auto [it, added] = index.emplace(set, int(sets.size()));
        if (added)
            sets.push_back(set);
        return it->second;
    };
    // This must be the first call, so that the empty set becomes state 0. The packing below treats
    // 0 both as "no transition" and as "no default".
    stateOf({}); // the jam state
    int emptyStart = -1;
    for (size_t c = 0; c < spec.conditions.size(); ++c) {
        // Two start states for each condition: condition c has its own at 2 * c, and at 2 * c + 1
        // the one for the beginning of a line. Rules with '^' join only the second, the others
        // both.
        for (int bol = 0; bol < 2; ++bol) {
            std::vector<int> starts;
            for (size_t r = 0; r < spec.rules.size(); ++r) {
                const Rule& rule = spec.rules[r];
                bool active = rule.conditions.count(-1) || rule.conditions.count(int(c)) ||
                              (rule.conditions.empty() && !spec.exclusive[c]);
                if (active && (bol || !rule.bol))
                    starts.push_back(ruleStart[r]);
            }
            if (starts.empty()) {
                // No rule is active: a start state of its own that drops every character.
                if (emptyStart < 0) {
                    // Added past the index on purpose: an empty set looked up through stateOf
                    // still has to give state 0. All conditions without active rules share this
                    // one state.
                    emptyStart = int(sets.size());
                    sets.emplace_back();
                }
                out.start.push_back(uint16_t(emptyStart));
                continue;
            }
            out.start.push_back(uint16_t(stateOf(nfa.Closure(starts))));
        }
    }

    std::vector<std::array<uint16_t, 256>> trans;
    // `sets` grows while this loop runs, as stateOf appends each new set; the loop ends when no
    // row leads to a set that has not been handled.
    for (size_t s = 0; s < sets.size(); ++s) {
        std::array<uint16_t, 256> row{};
        std::map<std::vector<int>, uint16_t> moves;
        if (!sets[s].empty()) {
            for (int c = 0; c < 256; ++c) {
                std::vector<int> to;
                for (int n : sets[s])
                    if (nfa.states[n].to >= 0 && nfa.states[n].chars.test(size_t(c)))
                        to.push_back(nfa.states[n].to);
                if (to.empty())
                    continue;
                // Many characters lead to the same targets, so the closure is worked out once for
                // each distinct list in this row.
                auto known = moves.find(to);
                if (known == moves.end())
                    known = moves.emplace(to, uint16_t(stateOf(nfa.Closure(to)))).first;
                row[size_t(c)] = known->second;
            }
        }
        trans.push_back(row);
        // Tested after each row, since one row can add up to 256 states. Numbers must stay below
        // 0xFFFF, which marks a free cell in `check`.
        if (sets.size() >= 0xFFFF)
            Fail(file.path, 1, "the automaton has too many states");
    }
    const size_t n = sets.size();

    // Accepting entries and trailing-context sets.
    out.tcStride = uint32_t((n + 7) / 8);
    // One bit for each state in each set, with at least one set so that the array is not empty.
    // With 20 states the stride is 3, and state 10 of set 1 is bit 2 of byte 1 * 3 + 10 / 8 = 4.
    out.tcSets.assign(size_t(std::max(tcCount, 1)) * out.tcStride, 0);
    for (size_t s = 0; s < n; ++s) {
        out.accept.push_back(uint16_t(out.acceptList.size()));
        int best = -1;
        for (int st : sets[s]) {
            const NState& ns = nfa.states[size_t(st)];
            // When several rules accept in the same state, the lowest index wins, which is the
            // earliest rule in the file.
            if (ns.accepts >= 0 && (best < 0 || ns.accepts < best))
                best = ns.accepts;
            if (ns.marker >= 0)
                out.tcSets[size_t(ns.marker) * out.tcStride + s / 8] |= uint8_t(1u << (s % 8));
        }
        // The low nine bits hold the rule number plus one, the bits above them the
        // trailing-context set plus one, or 0 for none. Rule index 4 with set 1 gives 5 | (2 << 9)
        // = 1029.
        if (best >= 0)
            out.acceptList.push_back(uint16_t((best + 1) | ((markerRule[size_t(best)] + 1) << 9)));
    }
    // One closing entry beyond the last state, so that accept[s + 1] exists for every state.
    out.accept.push_back(uint16_t(out.acceptList.size()));

    // Comb-pack the rows. A state may take an earlier state's row as its default and
    // store only where it differs.
    out.base.assign(n, 0);
    out.def.assign(n, 0);
    // States that lead nowhere end a match without reading on; a start state always
    // reads a character, so that one no rule matches is dropped.
    std::vector<bool> dead(n, true);
    for (size_t s = 0; s < n; ++s)
        for (int c = 0; c < 256; ++c)
            if (trans[s][size_t(c)] != 0)
                dead[s] = false;
    for (uint16_t s : out.start)
        dead[s] = false;
    std::vector<size_t> placed;
    for (size_t s = 1; s < n; ++s) {
        if (dead[s])
            continue;
        auto differences = [&](size_t d) {
            int count = 0;
            for (int c = 0; c < 256; ++c)
                count += trans[s][size_t(c)] != (d ? trans[d][size_t(c)] : 0);
            return count;
        };
        // Starting from 0 means the row is stored in full, only its nonzero transitions counting.
        // An earlier row replaces it only if that leaves strictly fewer cells to store.
        size_t best = 0;
        int bestCount = differences(0);
        for (size_t d : placed) {
            int count = differences(d);
            if (count < bestCount) {
                best = d;
                bestCount = count;
            }
        }
        // Cells where the default has a transition and this state has none are stored too, with 0
        // in `next`; otherwise the default's transition would be taken by mistake.
        std::vector<int> columns;
        for (int c = 0; c < 256; ++c)
            if (trans[s][size_t(c)] != (best ? trans[best][size_t(c)] : 0))
                columns.push_back(c);
        size_t b = 0;
        // First fit: the lowest offset at which all needed cells are free. If 'a' (97) and 'b'
        // (98) are needed and cell 97 is taken, offset 0 fails and offset 1 tries cells 98 and 99.
        // Cells past the end count as free, so the search always ends.
        for (;; ++b) {
            bool fits = true;
            for (int c : columns)
                if (b + size_t(c) < out.check.size() && out.check[b + size_t(c)] != 0xFFFF) {
                    fits = false;
                    break;
                }
            if (fits)
                break;
        }
        for (int c : columns) {
            if (b + size_t(c) >= out.check.size()) {
                out.check.resize(b + size_t(c) + 1, 0xFFFF);
                out.next.resize(b + size_t(c) + 1, 0);
            }
            out.check[b + size_t(c)] = uint16_t(s);
            out.next[b + size_t(c)] = trans[s][size_t(c)];
        }
        out.base[s] = uint16_t(columns.empty() ? 0 : b);
        out.def[s] = uint16_t(best);
        // This keeps every default just one step away: a row used as a default has 0 as its own.
        if (best == 0)
            placed.push_back(s); // only rows without a default serve as defaults
    }
    if (out.check.empty()) {
        out.check.push_back(0xFFFF);
        out.next.push_back(0);
    }
    // Keeps all offsets, and the base past the table set below, within 16 bits.
    if (out.check.size() >= 0xFFFF)
        Fail(file.path, 1, "the scanner tables are too large");
    // The jam state and the states that lead nowhere share a base past the table.
    for (size_t s = 0; s < n; ++s)
        if (dead[s] || s == 0)
            out.base[s] = uint16_t(out.check.size());
    out.jam = 0;
}

} // namespace

// Reading and table building come first, so a file they reject stops the tool before any output is
// saved.
void GenerateScanner(const SourceFile& file, const std::string& outputPrefix)
{
    ScannerSpec spec;
    ReadScannerFile(file, spec);
    Tables t;
    BuildTables(file, spec, t);

    Output out(outputPrefix + ".cpp");
    out << "// Generated by langgen from " + file.path + "; edit that file instead.\n";
    if (!spec.prologue.empty())
        out.Code(spec.prologue, spec.prologueLine, file.path);
    out << "#include \"base/Scanner.h\"\n\n#include <cstdint>\n\nnamespace {\n\n";
    out << "enum : int {";
    // Conditions become constants under their own names, so actions can write BEGIN(NAME). The
    // numbers are the indexes that BuildTables used for the start states.
    for (size_t c = 0; c < spec.conditions.size(); ++c)
        out << std::string(c ? ", " : " ") + spec.conditions[c] + " = " + std::to_string(c);
    out << " };\n\n";
    out.Array("uint16_t", "kStart", t.start);
    out.Array("uint16_t", "kBase", t.base);
    out.Array("uint16_t", "kDef", t.def);
    out.Array("uint16_t", "kNext", t.next);
    out.Array("uint16_t", "kCheck", t.check);
    out.Array("uint16_t", "kAccept", t.accept);
    out.Array("uint16_t", "kAcceptList", t.acceptList);
    out.Array("uint8_t", "kTcSets", t.tcSets);
    // The initialisers go by position, so their order has to follow the members of ScanTables in
    // base/Scanner.h.
    out << "\nconst ScanTables kTables = {kStart, kBase, kDef, kNext, kCheck, " + std::to_string(t.check.size()) +
               ", " + std::to_string(t.jam) + ", kAccept, kAcceptList, kTcSets, " + std::to_string(t.tcStride) +
               ", " + spec.errorCode + "};\n\n} // namespace\n\n";
    out << "#define BEGIN(condition) SetStartCondition(condition)\n\n";
    // The generated loop is what makes an action without a return go on scanning: its break leaves
    // only the switch, and the next pass calls Match again.
    out << "int " + spec.className + "::NextToken()\n{\n    for (;;) {\n        switch (Match(kTables)) {\n";
    out << "        case 0:\n            return 0;\n";
    for (size_t r = 0; r < spec.rules.size(); ++r) {
        // r + 1 matches the rule number stored in acceptList, leaving 0 for the case that returns
        // 0. The braces give each action its own scope, so that actions can declare variables.
        out << "        case " + std::to_string(r + 1) + ": {\n";
        out.Code(spec.rules[r].action, spec.rules[r].actionLine, file.path);
        out << "        } break;\n";
    }
    // BEGIN is removed before the trailing code, so it works in actions only; code placed after
    // NextToken has to call SetStartCondition itself.
    out << "        }\n    }\n}\n\n#undef BEGIN\n";
    if (!file.epilogue.empty())
        out.Code(file.epilogue, file.epilogueLine, file.path);
    out.Save();
}

} // namespace langgen
