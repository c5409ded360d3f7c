// Grammar files (.y): an LALR(1) automaton in the table form that Parser<STYPE>::Run
// reads, and the rules' actions as DoParse; token numbers go to a header.
//
//   %class NAME             the parser class whose DoParse is written
//   %token NAME [number]…   tokens; unnumbered ones count on from 258
//   %left / %right / %nonassoc SYMBOL…   precedence, weakest line first
//   %start NAME             the start symbol (default: the first rule's)
//   %expect N               the number of conflicts the grammar is known to have
//   %{ … %}                 code placed before the tables
//   %%
//   name : symbols [%prec SYMBOL] [{ action }] | … ;
//   %%
//   code placed after DoParse
//
// Symbols are names, character literals ('x') and `error` (token 256). An action
// sees its value as $$ (preset to $1) and the right-hand side as $1 … $n. Rules are
// numbered from 2 in the order written; 0 accepts and 1 stands for a syntax error.
// A state reduces by its most frequent rule whatever the lookahead unless the
// lookahead calls for another action, so actions run before a syntax error is seen.
// Shift/reduce conflicts shift and reduce/reduce conflicts take the earlier rule,
// unless precedence decides; their number must match %expect.

#include "Common.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace langgen {
namespace {

// A fixed-size bit set. Its users hold one bit per terminal, plus one spare bit that
// ComputeLookaheads needs for its marker.
class Bits {
public:
    // The size is rounded up to whole words, so 64 bits take one word and 65 take two. Set, Reset
    // and Test do no range check, and a default-built set has no words at all.
    explicit Bits(size_t size = 0) : m_words((size + 63) / 64) {}
    void Set(size_t i) { m_words[i / 64] |= uint64_t(1) << (i % 64); }
    void Reset(size_t i) { m_words[i / 64] &= ~(uint64_t(1) << (i % 64)); }
    bool Test(size_t i) const { return m_words[i / 64] >> (i % 64) & 1; }
    // Merges other into this set and tells whether a bit was added; the fixed-point loops below
    // stop when a whole pass adds nothing. Both sets must have the same size, since the word count
    // of this one drives the loop.
    bool Or(const Bits& other)
    {
        bool changed = false;
        for (size_t w = 0; w < m_words.size(); ++w) {
            uint64_t v = m_words[w] | other.m_words[w];
            changed |= v != m_words[w];
            m_words[w] = v;
        }
        return changed;
    }

private:
    std::vector<uint64_t> m_words;
};

enum Assoc { None, Left, Right, NonAssoc };

// The number is the code the scanner side uses and is separate from the position in
// Grammar::terminals, which is what the automaton works with. It stays -1 until the end of
// ReadGrammar for a token that was given none. A prec of 0 means no precedence, which is why the
// declared levels start at 1.
struct Terminal {
    std::string name;
    int number;
    int prec = 0;
    Assoc assoc = None;
};

// One alternative of a rule. Its position in Grammar::rules is the rule number used in the tables
// and in the generated switch, so the order of that vector must not change once it is filled.
struct Production {
    int lhs;              // nonterminal index
    std::vector<int> rhs; // symbols: terminals 0..T-1, nonterminals T + index
    // The token whose precedence the rule takes, or -1 for none.
    int precTerminal = -1;
    std::string action;
    int actionLine = 0;
    int line = 0;
};

// The grammar as the automaton sees it. Terminals and nonterminals share one number range: with 5
// terminals, symbols 0 to 4 are terminals and nonterminal 2 is symbol 7. Adding a terminal after
// ResolveGrammar has stored symbols would therefore shift the meaning of every nonterminal in the
// rules.
struct Grammar {
    std::string className;
    std::string prologue;
    int prologueLine = 0;
    int expect = 0;
    std::vector<Terminal> terminals;    // 0 is the end, 1 the error token
    std::vector<std::string> nonterminals; // 0 is $accept
    std::vector<Production> rules;      // 0 accepts, 1 is the syntax-error code
    std::vector<std::vector<int>> rulesOf; // productions of each nonterminal

    int T() const { return int(terminals.size()); }
    bool IsTerminal(int symbol) const { return symbol < T(); }
    std::string SymbolName(int symbol) const
    {
        return IsTerminal(symbol) ? terminals[size_t(symbol)].name : nonterminals[size_t(symbol - T())];
    }
    // Writes a rule for messages, with the dot before symbol number dot: for dot 1 the result
    // looks like "expr: expr . '+' expr". The loop runs one step past the last symbol so that a
    // dot at the end is shown too; the default -1 matches no position. Rule 1 has no left side and
    // must not be passed.
    std::string RuleText(int r, int dot = -1) const
    {
        const Production& p = rules[size_t(r)];
        std::string text = nonterminals[size_t(p.lhs)] + ":";
        for (size_t i = 0; i <= p.rhs.size(); ++i) {
            if (int(i) == dot)
                text += " .";
            if (i < p.rhs.size())
                text += " " + SymbolName(p.rhs[i]);
        }
        return text;
    }
};

// ---- reading ---------------------------------------------------------------------

struct RawSymbol {
    // Exactly one of name and character is set; character is -1 for a named symbol. Names stay
    // unresolved here because a rule may use a nonterminal whose own rules come later in the text.
    std::string name; // empty for a character literal
    int character = -1;
    size_t at;
};

// One alternative as written, before its names are looked up. The action is held only as a
// position, since its text can be translated only when the length of the right-hand side is known.
struct RawRule {
    std::string lhs;
    std::vector<RawSymbol> rhs;
    bool hasPrec = false;
    RawSymbol prec;
    size_t actionAt = 0;
    bool hasAction = false;
    size_t at;
};

// Expects at on the opening quote and leaves it after the closing one. The result is the
// character's code, which also serves as its token number.
int ReadCharLiteral(const SourceFile& file, size_t& at)
{
    const std::string& t = file.text;
    size_t start = at++;
    int c;
    if (at < t.size() && t[at] == '\\') {
        ++at;
        char e = at < t.size() ? t[at++] : 0;
        switch (e) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case '\\': c = '\\'; break;
        case '\'': c = '\''; break;
        default: file.FailAt(start, "unknown escape in a character literal");
        }
    } else {
        // The cast keeps bytes above 127 positive: 0xE9 gives 233, not a negative number that
        // would later pass for an unnumbered token. At the end of the text c becomes 0 and is
        // refused below; 0 is the number of the end token.
        c = at < t.size() ? static_cast<unsigned char>(t[at++]) : 0;
    }
    if (at >= t.size() || t[at] != '\'' || c == 0)
        file.FailAt(start, "bad character literal");
    ++at;
    return c;
}

// Fills the terminals, the precedences and the raw rules. The declarations come first, then the
// rules, and only after both does every token get its number, because character literals inside
// rules can still add terminals.
void ReadGrammar(const SourceFile& file, Grammar& g, std::vector<RawRule>& raw, std::string& startName)
{
    std::vector<Declaration> declarations;
    ReadDeclarations(file, declarations, g.prologue, g.prologueLine);
    g.terminals.push_back({"$end", 0});
    g.terminals.push_back({"error", 256});
    // Numbers that no token may claim. The set grows with each explicit number, so the automatic
    // numbering at the end can step around them.
    std::set<int> used{0, 256, 257};
    std::vector<std::pair<Terminal, int>> pending; // unnumbered tokens, with their line
    int level = 0;
    // The returned pointer points into g.terminals and is valid only until the next push_back
    // there, so it has to be fetched again after a terminal is added.
    auto findTerminal = [&](const std::string& name) -> Terminal* {
        for (Terminal& t : g.terminals)
            if (t.name == name)
                return &t;
        return nullptr;
    };
    for (const Declaration& d : declarations) {
        std::vector<std::string> words = SplitWords(d.rest);
        if (d.keyword == "class") {
            g.className = d.rest;
        } else if (d.keyword == "start") {
            startName = d.rest;
        } else if (d.keyword == "expect") {
            g.expect = std::stoi(d.rest);
        } else if (d.keyword == "token") {
            for (size_t i = 0; i < words.size(); ++i) {
                if (!IsIdentStart(words[i][0]) || findTerminal(words[i]))
                    Fail(file.path, d.line, "bad or repeated token " + words[i]);
                Terminal t{words[i], -1};
                // A word that starts with a digit belongs to the token before it. In "A 300 B C",
                // A gets 300, while B and C stay at -1 and later become 258 and 259.
                if (i + 1 < words.size() && isdigit(static_cast<unsigned char>(words[i + 1][0]))) {
                    t.number = std::stoi(words[++i]);
                    // The upper bound is the largest int16_t, the element type of the generated
                    // tables. The insert both tests for a repeated number and reserves it.
                    if (t.number < 258 || t.number > 32767 || !used.insert(t.number).second)
                        Fail(file.path, d.line, "token number " + words[i] + " is reserved or taken");
                }
                g.terminals.push_back(t);
            }
        } else if (d.keyword == "left" || d.keyword == "right" || d.keyword == "nonassoc") {
            // Levels count from 1 in the order of the lines, so a later line binds tighter than an
            // earlier one.
            ++level;
            Assoc assoc = d.keyword == "left" ? Left : d.keyword == "right" ? Right : NonAssoc;
            for (const std::string& w : words) {
                std::string name = w;
                if (w.size() >= 3 && w.front() == '\'' && w.back() == '\'') {
                    // The literal is decoded from a copy of the file whose text is just this word.
                    // The terminal's name is then rebuilt from the decoded character, so that an
                    // escaped spelling gives the same name that the rules part and ResolveGrammar
                    // build; all three must agree or the precedence would go to a different
                    // terminal.
                    size_t at = 0;
                    SourceFile one = file;
                    one.text = w;
                    int c = ReadCharLiteral(one, at);
                    name = "'" + std::string(1, char(c)) + "'";
                    if (!findTerminal(name))
                        g.terminals.push_back({name, c});
                } else if (!findTerminal(name)) {
                    // A name first met on a precedence line becomes a token here, so a %token line
                    // for it must come earlier; a later one is reported as repeated.
                    g.terminals.push_back({name, -1});
                }
                Terminal* t = findTerminal(name);
                // A symbol listed on two precedence lines keeps the level and associativity of the
                // last.
                t->prec = level;
                t->assoc = assoc;
            }
        } else {
            Fail(file.path, d.line, "unknown declaration: " + d.rest);
        }
    }
    if (g.className.empty())
        Fail(file.path, 1, "%class is missing");

    // The rules part.
    const std::string& t = file.text;
    size_t at = file.rulesStart;
    auto skipSpace = [&] { at = file.SkipSpace(at); };
    auto readName = [&] {
        size_t start = at;
        while (at < file.rulesEnd && IsIdentChar(t[at]))
            ++at;
        return t.substr(start, at - start);
    };
    auto readSymbol = [&](RawSymbol& s) {
        s.at = at;
        if (t[at] == '\'') {
            s.character = ReadCharLiteral(file, at);
        } else if (IsIdentStart(t[at])) {
            s.name = readName();
        } else {
            file.FailAt(at, "a symbol was expected");
        }
    };
    // Each pass reads one name with all its alternatives. The position at is shared by the lambdas
    // above, and each of them leaves it just after what it has read.
    for (;;) {
        skipSpace();
        if (at >= file.rulesEnd)
            break;
        if (!IsIdentStart(t[at]))
            file.FailAt(at, "a rule must start with a name");
        // Every alternative records the position of the rule's name, so messages about a rule
        // point at that name and not at the alternative itself.
        size_t ruleAt = at;
        std::string lhs = readName();
        skipSpace();
        if (at >= file.rulesEnd || t[at] != ':')
            file.FailAt(at, "':' expected after " + lhs);
        ++at;
        for (;;) {
            RawRule r;
            r.lhs = lhs;
            r.at = ruleAt;
            for (;;) {
                skipSpace();
                if (at >= file.rulesEnd)
                    file.FailAt(ruleAt, "the rule for " + lhs + " does not end with ';'");
                char c = t[at];
                if (c == '|' || c == ';')
                    break;
                // This test comes before the one for %prec, so %prec after an action is refused as
                // well; it has to stand before the action.
                if (r.hasAction)
                    file.FailAt(at, "an action must come last in its alternative");
                if (c == '{') {
                    r.hasAction = true;
                    r.actionAt = at;
                    // This pass needs only the end of the block. ResolveGrammar reads the same
                    // block again from actionAt and translates the $ references then.
                    std::string ignored;
                    at = ReadCodeBlock(file, at, ignored);
                } else if (t.compare(at, 5, "%prec") == 0) {
                    at += 5;
                    skipSpace();
                    r.hasPrec = true;
                    readSymbol(r.prec);
                } else {
                    RawSymbol s;
                    readSymbol(s);
                    r.rhs.push_back(s);
                }
            }
            // An alternative is stored even when nothing was read, which is how an empty
            // right-hand side is written: "list : | list item ;" gives an empty rule and then a
            // two-symbol one.
            raw.push_back(r);
            // Steps over the '|' or ';' in either case; after '|' the next alternative starts with
            // the same left side.
            if (t[at++] == ';')
                break;
        }
    }
    if (raw.empty())
        Fail(file.path, file.rulesLine, "no rules");

    // Character literals become terminals; unnumbered tokens get numbers.
    auto charTerminal = [&](int c) {
        std::string name = "'" + std::string(1, char(c)) + "'";
        if (!findTerminal(name))
            g.terminals.push_back({name, c});
    };
    for (const RawRule& r : raw) {
        for (const RawSymbol& s : r.rhs)
            if (s.character >= 0)
                charTerminal(s.character);
        if (r.hasPrec && r.prec.character >= 0)
            charTerminal(r.prec.character);
    }
    // Runs once the terminal list is complete. Character literals already carry their codes and
    // are skipped; with 258 and 260 taken by hand, the first two unnumbered tokens get 259 and
    // 261.
    int next = 258;
    for (Terminal& term : g.terminals) {
        if (term.number >= 0)
            continue;
        while (used.count(next))
            ++next;
        term.number = next;
        used.insert(next);
    }
}

// Turns the raw rules into numbered productions. All left sides are collected before any right
// side is looked up, so rules can refer to each other in any order, and rules for one name may
// stand in several places.
void ResolveGrammar(const SourceFile& file, Grammar& g, const std::vector<RawRule>& raw, std::string startName)
{
    // Takes index 0 so that the grammar's own nonterminals start at 1; the goto lists in
    // BuildTables rely on this.
    g.nonterminals.push_back("$accept");
    for (const RawRule& r : raw) {
        for (const Terminal& term : g.terminals)
            if (term.name == r.lhs)
                file.FailAt(r.at, r.lhs + " is a token and cannot have rules");
        if (std::find(g.nonterminals.begin(), g.nonterminals.end(), r.lhs) == g.nonterminals.end())
            g.nonterminals.push_back(r.lhs);
    }
    // Gives a symbol its number. Terminals come first, and a nonterminal is moved up by the number
    // of terminals, so that list must be final by now.
    auto symbolOf = [&](const RawSymbol& s) {
        std::string name = s.character >= 0 ? "'" + std::string(1, char(s.character)) + "'" : s.name;
        for (size_t i = 0; i < g.terminals.size(); ++i)
            if (g.terminals[i].name == name)
                return int(i);
        auto it = std::find(g.nonterminals.begin(), g.nonterminals.end(), name);
        if (it == g.nonterminals.end())
            file.FailAt(s.at, "undefined symbol " + name);
        return g.T() + int(it - g.nonterminals.begin());
    };
    if (startName.empty())
        startName = raw[0].lhs;
    auto start = std::find(g.nonterminals.begin(), g.nonterminals.end(), startName);
    if (start == g.nonterminals.end())
        Fail(file.path, 1, "the start symbol " + startName + " has no rules");

    Production accept, syntaxError;
    accept.lhs = 0;
    // The end token is part of the rule itself. The end therefore reaches the lookaheads through
    // FIRST, and the first state needs no lookahead of its own.
    accept.rhs = {g.T() + int(start - g.nonterminals.begin()), 0};
    // Rule 1 only holds its number. Its left side of -1 is not a valid index, so code that walks
    // over the rules has to step around it before using lhs.
    syntaxError.lhs = -1;
    g.rules.push_back(accept);
    g.rules.push_back(syntaxError);
    for (const RawRule& r : raw) {
        Production p;
        p.lhs = int(std::find(g.nonterminals.begin(), g.nonterminals.end(), r.lhs) - g.nonterminals.begin());
        p.line = file.LineAt(r.at);
        for (const RawSymbol& s : r.rhs) {
            int symbol = symbolOf(s);
            p.rhs.push_back(symbol);
            // The last token with a precedence wins, and tokens without one are passed over. An
            // explicit %prec below replaces the choice.
            if (g.IsTerminal(symbol) && g.terminals[size_t(symbol)].prec)
                p.precTerminal = symbol;
        }
        if (r.hasPrec) {
            int symbol = symbolOf(r.prec);
            if (!g.IsTerminal(symbol))
                file.FailAt(r.prec.at, "%prec needs a token");
            p.precTerminal = symbol;
        }
        if (r.hasAction) {
            p.actionLine = file.LineAt(r.actionAt);
            int length = int(p.rhs.size());
            // Replaces one $ reference and returns the position after it. The values are addressed
            // from the top of the stack: in a rule of three symbols $1 becomes yyvsp[-2] and $3
            // becomes yyvsp[0]. An empty rule has no valid $n, since n must lie between 1 and the
            // length.
            ReadCodeBlock(file, r.actionAt, p.action, [&](size_t at, std::string& out) {
                const std::string& t = file.text;
                if (t.compare(at, 2, "$$") == 0) {
                    out += "yyval";
                    return at + 2;
                }
                size_t end = at + 1;
                while (end < t.size() && isdigit(static_cast<unsigned char>(t[end])))
                    ++end;
                if (end == at + 1)
                    file.FailAt(at, "'$' must be followed by '$' or a number");
                int n = std::stoi(t.substr(at + 1, end - at - 1));
                if (n < 1 || n > length)
                    file.FailAt(at, "$" + std::to_string(n) + " is outside the rule");
                out += "yyvsp[" + std::to_string(n - length) + "]";
                return end;
            });
        }
        g.rules.push_back(p);
    }
    if (g.rules.size() > 32000)
        Fail(file.path, 1, "too many rules");
    // Rule 0 is listed under $accept; rule 1 is left out, so no closure ever brings it in.
    g.rulesOf.assign(g.nonterminals.size(), {});
    for (size_t r = 0; r < g.rules.size(); ++r)
        if (r != 1)
            g.rulesOf[size_t(g.rules[r].lhs)].push_back(int(r));
}

// ---- the automaton ---------------------------------------------------------------

struct Action {
    // Keys are positions in Grammar::terminals, not token numbers; BuildTables converts them. Once
    // BuildActions is done, a terminal is in at most one of shifts, reduces and errors.
    std::map<int, int> shifts;  // terminal -> state
    std::map<int, int> reduces; // terminal -> rule
    std::set<int> errors;       // terminals made errors by %nonassoc
    // Kept apart from reduces because a completed item may have no lookahead at all. That is the
    // case for rule 0 after the end was shifted, and BuildTables finds the accepting state by it.
    std::set<int> rules;        // every rule with a completed item
};

// Builds the LR(0) states, adds LALR(1) lookaheads to them and settles the conflicts. An item, a
// rule with a dot in it, is one integer, so moving the dot is adding 1. The file and the grammar
// are held by reference and must outlive the object.
class Lalr {
public:
    Lalr(const SourceFile& file, const Grammar& g) : m_file(file), m_g(g) {}

    // The order matters: the closures need the FIRST sets and the item numbers, lookaheads need
    // the finished states, and the actions need the finished lookaheads.
    void Build()
    {
        ComputeFirst();
        // A rule of n symbols takes n + 1 consecutive item numbers, one per dot position. Rule 0
        // has two symbols and takes items 0 to 2, the empty rule 1 takes item 3, and rule 2 starts
        // at 4.
        for (size_t r = 0, offset = 0; r < m_g.rules.size(); ++r) {
            m_offset.push_back(int(offset));
            for (size_t d = 0; d <= m_g.rules[r].rhs.size(); ++d) {
                m_itemRule.push_back(int(r));
                m_itemDot.push_back(int(d));
            }
            offset += m_g.rules[r].rhs.size() + 1;
        }
        BuildStates();
        ComputeLookaheads();
        BuildActions();
    }

    struct State {
        // Sorted item numbers. They identify the state: two states never have the same kernel.
        std::vector<int> kernel;
        std::vector<std::pair<int, int>> trans; // symbol -> state
        // In the same order as kernel; empty until ComputeLookaheads runs.
        std::vector<Bits> la;                   // per kernel item
    };

    std::vector<State> states;
    std::vector<Action> actions;
    int conflicts = 0;
    std::set<int> reducedRules;

private:
    int Item(int rule, int dot) const { return m_offset[size_t(rule)] + dot; }
    // The symbol after the dot, or -1.
    int Next(int item) const
    {
        const auto& rhs = m_g.rules[size_t(m_itemRule[size_t(item)])].rhs;
        size_t dot = size_t(m_itemDot[size_t(item)]);
        return dot < rhs.size() ? rhs[dot] : -1;
    }

    // Repeats over all rules until no FIRST set and no nullable flag changes. The rules may be
    // recursive, so one pass is not enough; the sets only grow, so the loop ends.
    void ComputeFirst()
    {
        size_t n = m_g.nonterminals.size();
        m_nullable.assign(n, false);
        m_first.assign(n, Bits(size_t(m_g.T() + 1)));
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t r = 0; r < m_g.rules.size(); ++r) {
                if (r == 1)
                    continue;
                const Production& p = m_g.rules[r];
                Bits first(size_t(m_g.T() + 1));
                bool nullable = FirstOf(p.rhs, 0, first);
                changed |= m_first[size_t(p.lhs)].Or(first);
                if (nullable && !m_nullable[size_t(p.lhs)])
                    m_nullable[size_t(p.lhs)] = changed = true;
            }
        }
    }

    // Adds FIRST(symbols[from…]) to `first`; true when they can derive the empty text.
    bool FirstOf(const std::vector<int>& symbols, size_t from, Bits& first) const
    {
        for (size_t i = from; i < symbols.size(); ++i) {
            int s = symbols[i];
            if (m_g.IsTerminal(s)) {
                first.Set(size_t(s));
                return false;
            }
            // A nonterminal adds its FIRST set, and the scan goes on to the next symbol only if it
            // can be empty. Falling off the end means that everything from the start position can
            // be empty.
            first.Or(m_first[size_t(s - m_g.T())]);
            if (!m_nullable[size_t(s - m_g.T())])
                return false;
        }
        return true;
    }

    // The plain closure, without lookaheads: each nonterminal after a dot adds its rules with the
    // dot in front. New items go to the end of the list being walked and so are expanded in turn;
    // the flags keep a recursive nonterminal from being added twice.
    std::vector<int> Closure0(const std::vector<int>& kernel) const
    {
        std::vector<int> items = kernel;
        std::vector<bool> added(m_g.nonterminals.size());
        for (size_t i = 0; i < items.size(); ++i) {
            int s = Next(items[i]);
            if (s < 0 || m_g.IsTerminal(s) || added[size_t(s - m_g.T())])
                continue;
            added[size_t(s - m_g.T())] = true;
            for (int r : m_g.rulesOf[size_t(s - m_g.T())])
                items.push_back(Item(r, 0));
        }
        return items;
    }

    void BuildStates()
    {
        std::map<std::vector<int>, int> known;
        states.push_back({{Item(0, 0)}, {}, {}});
        known[states[0].kernel] = 0;
        // The vector grows inside this loop, so states are reached by index; a reference would
        // dangle after push_back. State 0 is the start, and new states wait their turn at the end.
        for (size_t s = 0; s < states.size(); ++s) {
            std::map<int, std::vector<int>> moves;
            for (int item : Closure0(states[s].kernel)) {
                int symbol = Next(item);
                if (symbol >= 0)
                    moves[symbol].push_back(item + 1);
            }
            for (auto& [symbol, kernel] : moves) {
                // Sorting gives equal kernels equal keys in known, and ComputeLookaheads later
                // uses a binary search on the same order.
                std::sort(kernel.begin(), kernel.end());
                kernel.erase(std::unique(kernel.begin(), kernel.end()), kernel.end());
                // The number offered is the position the state would get if it is new. For a known
                // kernel the emplace changes nothing and yields the existing state's number.
                auto [it, added] = known.emplace(kernel, int(states.size()));
                if (added) {
                    states.push_back({kernel, {}, {}});
                    if (states.size() > 30000)
                        Fail(m_file.path, 1, "the grammar has too many states");
                }
                states[s].trans.push_back({symbol, it->second});
            }
        }
    }

    int Goto(int state, int symbol) const
    {
        for (const auto& [s, target] : states[size_t(state)].trans)
            if (s == symbol)
                return target;
        return -1;
    }

    // LR(1) closure: item -> lookaheads.
    std::map<int, Bits> Closure1(std::map<int, Bits> items) const
    {
        std::vector<int> work;
        for (const auto& entry : items)
            work.push_back(entry.first);
        // An item goes back on the list whenever its lookahead set grows, because the items
        // derived from it may then grow too. Sets are bounded and never shrink, so the list runs
        // empty.
        while (!work.empty()) {
            int item = work.back();
            work.pop_back();
            int s = Next(item);
            if (s < 0 || m_g.IsTerminal(s))
                continue;
            Bits la(size_t(m_g.T() + 1));
            const Production& p = m_g.rules[size_t(m_itemRule[size_t(item)])];
            // What can follow the nonterminal after the dot is FIRST of the rest of the rule. If
            // that rest can be empty, the item's own lookaheads follow as well: in "a: . b C" the
            // rules of b get C, in "a: . b" they get whatever follows a.
            if (FirstOf(p.rhs, size_t(m_itemDot[size_t(item)]) + 1, la))
                la.Or(items.at(item));
            for (int r : m_g.rulesOf[size_t(s - m_g.T())]) {
                int added = Item(r, 0);
                auto it = items.find(added);
                if (it == items.end()) {
                    items.emplace(added, la);
                    work.push_back(added);
                } else if (it->second.Or(la)) {
                    work.push_back(added);
                }
            }
        }
        return items;
    }

    // Finds lookaheads by asking, for each kernel item, what its closure passes on. The item is
    // closed with a marker bit as its only lookahead: real terminals that turn up are generated on
    // the spot, while a surviving marker means that the item's own lookaheads flow into the
    // target. The flows are then repeated until nothing changes.
    void ComputeLookaheads()
    {
        // One past the last terminal, which is why these sets have T + 1 bits. No FIRST set
        // contains it, so it can come only from the starting item.
        const size_t dummy = size_t(m_g.T());
        for (State& s : states)
            s.la.assign(s.kernel.size(), Bits(size_t(m_g.T() + 1)));
        std::vector<std::vector<std::vector<std::pair<int, int>>>> propagate(states.size());
        for (size_t s = 0; s < states.size(); ++s) {
            propagate[s].resize(states[s].kernel.size());
            for (size_t k = 0; k < states[s].kernel.size(); ++k) {
                Bits mark(size_t(m_g.T() + 1));
                mark.Set(dummy);
                for (const auto& [item, la] : Closure1({{states[s].kernel[k], mark}})) {
                    int symbol = Next(item);
                    if (symbol < 0)
                        continue;
                    int target = Goto(int(s), symbol);
                    const auto& kernel = states[size_t(target)].kernel;
                    // The target's kernel was built from this same closure, so item + 1 is certain
                    // to be there and the search needs no check; neither does the result of Goto.
                    size_t kk = size_t(std::lower_bound(kernel.begin(), kernel.end(), item + 1) - kernel.begin());
                    Bits spontaneous = la;
                    // The marker must not enter the real sets, where it would spread as if it were
                    // a lookahead.
                    spontaneous.Reset(dummy);
                    states[size_t(target)].la[kk].Or(spontaneous);
                    if (la.Test(dummy))
                        propagate[s][k].push_back({target, int(kk)});
                }
            }
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t s = 0; s < states.size(); ++s)
                for (size_t k = 0; k < states[s].kernel.size(); ++k)
                    for (const auto& [target, kk] : propagate[s][k])
                        changed |= states[size_t(target)].la[size_t(kk)].Or(states[s].la[k]);
        }
    }

    // Counts one conflict and adds the whole state to the report. The state number is that of the
    // automaton, not the one BuildTables gives out later. Counting is per state and terminal:
    // three rules competing for one terminal make two conflicts.
    void Conflict(size_t state, const std::string& what)
    {
        ++conflicts;
        std::string text = "state " + std::to_string(state) + ": " + what + "\n";
        for (int item : Closure0(states[state].kernel))
            text += "    " + m_g.RuleText(m_itemRule[size_t(item)], m_itemDot[size_t(item)]) + "\n";
        m_report += text;
    }

    // Settles reduce against reduce first, so that only the surviving rule is weighed against a
    // shift. A shift removed here stays in the state's trans; token actions must therefore be read
    // from actions.
    void BuildActions()
    {
        actions.resize(states.size());
        for (size_t s = 0; s < states.size(); ++s) {
            Action& a = actions[s];
            for (const auto& [symbol, target] : states[s].trans)
                if (m_g.IsTerminal(symbol))
                    a.shifts[symbol] = target;
            std::map<int, Bits> kernel;
            for (size_t k = 0; k < states[s].kernel.size(); ++k)
                kernel.emplace(states[s].kernel[k], states[s].la[k]);
            // The closure is needed and not just the kernel: an empty rule is complete with its
            // dot at 0, and such an item appears only here.
            for (const auto& [item, la] : Closure1(kernel)) {
                if (Next(item) >= 0)
                    continue;
                int rule = m_itemRule[size_t(item)];
                a.rules.insert(rule);
                for (int term = 0; term < m_g.T(); ++term) {
                    if (!la.Test(size_t(term)))
                        continue;
                    auto other = a.reduces.find(term);
                    if (other != a.reduces.end()) {
                        Conflict(s, "reduce/reduce conflict on " + m_g.terminals[size_t(term)].name + " between " +
                                        m_g.RuleText(other->second) + " and " + m_g.RuleText(rule));
                        other->second = std::min(other->second, rule);
                    } else {
                        a.reduces[term] = rule;
                    }
                }
            }
            // Shift/reduce: precedence decides, else shift.
            for (auto it = a.reduces.begin(); it != a.reduces.end();) {
                auto [term, rule] = *it;
                auto shift = a.shifts.find(term);
                if (shift == a.shifts.end()) {
                    ++it;
                    continue;
                }
                const Terminal& t = m_g.terminals[size_t(term)];
                int pt = m_g.rules[size_t(rule)].precTerminal;
                int rulePrec = pt >= 0 ? m_g.terminals[size_t(pt)].prec : 0;
                // Precedence decides only if both the token and the rule have one. Otherwise this
                // counts as a conflict and the shift stays.
                if (!t.prec || !rulePrec) {
                    Conflict(s, "shift/reduce conflict on " + t.name + " with " + m_g.RuleText(rule));
                    // With '+' on level 1 and '*' on level 2, both %left: after "e '*' e" a '+'
                    // reduces (2 > 1), after "e '+' e" a '*' shifts (1 < 2), and after "e '+' e"
                    // another '+' reduces because the levels are equal. None of these counts as a
                    // conflict.
                    it = a.reduces.erase(it);
                } else if (rulePrec > t.prec || (rulePrec == t.prec && t.assoc == Left)) {
                    a.shifts.erase(shift);
                    ++it;
                } else if (rulePrec == t.prec && t.assoc == NonAssoc) {
                    a.shifts.erase(shift);
                    // Neither action remains, but the terminal has to be remembered: the state's
                    // default reduction would otherwise take it.
                    a.errors.insert(term);
                    it = a.reduces.erase(it);
                } else {
                    // The token binds tighter, or the levels are equal and it is %right: the shift
                    // stays.
                    it = a.reduces.erase(it);
                }
            }
            for (const auto& entry : a.reduces)
                reducedRules.insert(entry.second);
        }
    }

public:
    std::string m_report;

private:
    const SourceFile& m_file;
    const Grammar& m_g;
    std::vector<int> m_offset, m_itemRule, m_itemDot;
    std::vector<bool> m_nullable;
    std::vector<Bits> m_first;
};

// ---- tables ----------------------------------------------------------------------

struct Tables {
    // State numbers below s0 have a default entry, those from s0 up to s1 have only token actions.
    // An entry of k or more is no state but a reduction by rule entry - k; k equals s1.
    int start = 0, s0 = 0, s1 = 0, k = 0;
    // The first two are indexed by state below s1, defAct by state below s0, and ruleLen and
    // ruleGoto by rule. The lists in tokAct, except and gotoTab are found through offsets stored
    // in the others.
    std::vector<int> tokIndex, tokAct, defAct, except, ruleLen, ruleGoto, gotoTab;
};

// Packs the automaton into flat arrays. First each state gets its default rule and exceptions,
// then its final number, and only then are the lists written, because they contain the numbers of
// other states.
void BuildTables(const SourceFile& file, const Grammar& g, Lalr& lalr, Tables& t)
{
    const size_t n = lalr.states.size();
    // Default entry of every state: its most frequent reduction, the others and the
    // %nonassoc errors as exceptions.
    std::vector<int> defaultRule(n, -1);
    std::vector<std::vector<std::pair<int, int>>> exceptions(n);
    std::vector<bool> hasGoto(n, false);
    for (size_t s = 0; s < n; ++s) {
        const Action& a = lalr.actions[s];
        std::map<int, int> counts;
        for (const auto& entry : a.reduces)
            ++counts[entry.second];
        int best = -1;
        // Rules come in ascending order and only a higher count replaces the choice, so a tie goes
        // to the earlier rule. With rule 4 on one token and rule 7 on two, 7 becomes the default
        // and 4 an exception.
        for (const auto& [rule, count] : counts)
            if (best < 0 || count > counts[best])
                best = rule;
        if (best < 0 && a.rules.count(0))
            best = 0; // the end was shifted: accept
        defaultRule[s] = best;
        // Without a default, a token that is not listed is an error anyway, so %nonassoc errors
        // need an entry only beside a default; rule 1 stands for them there.
        if (best >= 0) {
            for (const auto& [term, rule] : a.reduces)
                if (rule != best)
                    exceptions[s].push_back({g.terminals[size_t(term)].number, rule});
            for (int term : a.errors)
                exceptions[s].push_back({g.terminals[size_t(term)].number, 1});
        }
        for (const auto& [symbol, target] : lalr.states[s].trans)
            hasGoto[s] = hasGoto[s] || !g.IsTerminal(symbol);
    }

    // Number the states: those with a default entry, then those with only token
    // actions; a state that only reduces by one rule is entered as k + rule.
    std::vector<int> id(n, -1);
    std::vector<bool> virtualState(n, false);
    // Such a state decides nothing, so it can be folded into the entries that lead to it: with k =
    // 40, a shift into a state that only reduces by rule 5 is stored as 45. A state with gotos
    // must keep a real number, because the goto lists name it as their origin.
    for (size_t s = 0; s < n; ++s)
        virtualState[s] = s != 0 && defaultRule[s] >= 0 && exceptions[s].empty() && lalr.actions[s].shifts.empty() &&
                          !hasGoto[s];
    int next = 0;
    for (size_t s = 0; s < n; ++s)
        if (!virtualState[s] && defaultRule[s] >= 0)
            id[s] = next++;
    t.s0 = next;
    for (size_t s = 0; s < n; ++s)
        if (!virtualState[s] && defaultRule[s] < 0)
            id[s] = next++;
    t.s1 = t.k = next;
    for (size_t s = 0; s < n; ++s)
        if (virtualState[s])
            id[s] = t.k + defaultRule[s];
    // The largest entry is k plus the last rule number; it and its complement have to fit into
    // int16_t.
    if (t.k + int(g.rules.size()) > 32767)
        Fail(file.path, 1, "the grammar has too many states");
    t.start = id[0];

    std::vector<size_t> byId(size_t(t.s1));
    for (size_t s = 0; s < n; ++s)
        if (!virtualState[s])
            byId[size_t(id[s])] = s;

    // Index 0 serves as the empty list for states without token actions.
    t.tokAct.push_back(-1);
    t.tokIndex.assign(size_t(t.s1), 0);
    t.defAct.assign(size_t(t.s0), 0);
    for (int i = 0; i < t.s1; ++i) {
        size_t s = byId[size_t(i)];
        std::vector<std::pair<int, int>> list; // token, target
        for (const auto& [term, target] : lalr.actions[s].shifts)
            list.push_back({g.terminals[size_t(term)].number, id[size_t(target)]});
        // Descending by token, so a search can stop at the first entry below its token. The
        // negative value that follows each list ends it without a stored length.
        std::sort(list.rbegin(), list.rend());
        if (!list.empty()) {
            // Targets go in front of the tokens in mirrored order: the token at index + j has its
            // target at index - 1 - j. For 258 to state 5 and 259 to state 7 the table gets -6,
            // -8, 259, 258, and the index points at 259. Complemented targets are negative, so
            // they also end the list before them.
            for (size_t k = list.size(); k-- > 0;)
                t.tokAct.push_back(~list[k].second);
            t.tokIndex[size_t(i)] = int(t.tokAct.size());
            for (const auto& entry : list)
                t.tokAct.push_back(entry.first);
        }
        if (i < t.s0) {
            if (exceptions[s].empty()) {
                t.defAct[size_t(i)] = defaultRule[s];
            } else {
                // A negative entry is the complement of an offset into except; the complement
                // keeps offset 0 (stored as -1) apart from rule 0. The list holds pairs of token
                // and rule, and the pair with token -1 carries the default.
                t.defAct[size_t(i)] = ~int(t.except.size());
                for (const auto& [token, rule] : exceptions[s]) {
                    t.except.push_back(token);
                    t.except.push_back(rule);
                }
                t.except.push_back(-1);
                t.except.push_back(defaultRule[s]);
            }
        }
    }
    // Ends the last list, which has no following targets to do so.
    t.tokAct.push_back(-1);

    // Goto lists, one per nonterminal.
    std::vector<int> gotoIndex(g.nonterminals.size(), 0);
    // Index 0 stays a placeholder for nonterminals that no state moves on.
    t.gotoTab.push_back(-1);
    for (size_t nt = 1; nt < g.nonterminals.size(); ++nt) {
        std::vector<std::pair<int, int>> list; // from, target
        std::map<int, int> counts;
        for (size_t s = 0; s < n; ++s)
            for (const auto& [symbol, target] : lalr.states[s].trans)
                if (symbol == g.T() + int(nt)) {
                    list.push_back({id[s], id[size_t(target)]});
                    ++counts[id[size_t(target)]];
                }
        if (list.empty()) {
            std::fprintf(stderr, "%s: warning: %s is never used\n", file.path.c_str(), g.nonterminals[nt].c_str());
            continue;
        }
        // The most common target is stored once and without origins; only the other states are
        // listed. On a tie the target of the first state found stays.
        int best = list[0].second;
        for (const auto& [target, count] : counts)
            if (count > counts[best])
                best = target;
        std::vector<std::pair<int, int>> others;
        for (const auto& entry : list)
            if (entry.second != best)
                others.push_back(entry);
        std::sort(others.rbegin(), others.rend());
        // Same mirrored layout as tokAct, but with the default target at the index itself: the
        // origin at index + 1 + j has its target at index - 1 - j. For 2 to 9, 6 to 9 and 4 to 3
        // the table gets -4, -10, 4, and the index points at -10.
        for (size_t k = others.size(); k-- > 0;)
            t.gotoTab.push_back(~others[k].second);
        gotoIndex[nt] = int(t.gotoTab.size());
        t.gotoTab.push_back(~best);
        for (const auto& entry : others)
            t.gotoTab.push_back(entry.first);
    }
    t.gotoTab.push_back(-1);

    for (size_t r = 0; r < g.rules.size(); ++r) {
        t.ruleLen.push_back(int(g.rules[r].rhs.size()));
        // Rules 0 and 1 are never followed by a goto, so they get the placeholder.
        t.ruleGoto.push_back(r < 2 ? 0 : gotoIndex[size_t(g.rules[r].lhs)]);
        bool reduced = r == 0 || lalr.reducedRules.count(int(r));
        for (size_t s = 0; s < n && !reduced; ++s)
            reduced = defaultRule[s] == int(r);
        if (r >= 2 && !reduced)
            std::fprintf(stderr, "%s:%d: warning: the rule %s is never reduced\n", file.path.c_str(),
                         g.rules[r].line, g.RuleText(int(r)).c_str());
    }
    // Offsets into these three arrays are themselves stored as int16_t, so their length is limited
    // as well as their values.
    for (const auto* v : {&t.tokAct, &t.except, &t.gotoTab})
        if (v->size() > 32767)
            Fail(file.path, 1, "the parse tables are too large");
}

} // namespace

// Runs the stages in order, each working on the finished result of the one before, then writes the
// header with the token numbers and the source with the tables and DoParse.
void GenerateParser(const SourceFile& file, const std::string& outputPrefix)
{
    Grammar g;
    std::vector<RawRule> raw;
    std::string startName;
    ReadGrammar(file, g, raw, startName);
    ResolveGrammar(file, g, raw, startName);
    Lalr lalr(file, g);
    lalr.Build();
    // The count must match exactly: having fewer conflicts than %expect says is refused too, so
    // the number has to be updated when a conflict is removed.
    if (lalr.conflicts != g.expect) {
        std::fprintf(stderr, "%s", lalr.m_report.c_str());
        Fail(file.path, 1,
             std::to_string(lalr.conflicts) + " conflicts where %expect says " + std::to_string(g.expect));
    }
    Tables t;
    BuildTables(file, g, lalr, t);

    // Narrows without checking; the limits tested in ReadGrammar, ResolveGrammar and BuildTables
    // keep the values in range.
    auto as16 = [](const std::vector<int>& v) { return std::vector<int16_t>(v.begin(), v.end()); };
    std::string stem = outputPrefix.substr(outputPrefix.rfind('/') + 1);

    Output header(outputPrefix + ".h");
    header << "// Generated by langgen from " + file.path + "; edit that file instead.\n#pragma once\n\n";
    header << "// Token numbers of the grammar.\nenum : int {\n";
    // Starts after the end and error tokens. Character literals are left out because their names
    // begin with a quote; their numbers are their character codes.
    for (size_t i = 2; i < g.terminals.size(); ++i)
        if (IsIdentStart(g.terminals[i].name[0]))
            header << "    " + g.terminals[i].name + " = " + std::to_string(g.terminals[i].number) + ",\n";
    header << "};\n";
    header.Save();

    Output out(outputPrefix + ".cpp");
    out << "// Generated by langgen from " + file.path + "; edit that file instead.\n";
    if (!g.prologue.empty())
        out.Code(g.prologue, g.prologueLine, file.path);
    out << "#include \"base/Parser.h\"\n\n#include <cstdint>\n\nnamespace {\n\n";
    out.Array("int16_t", "kTokIndex", as16(t.tokIndex));
    out.Array("int16_t", "kTokAct", as16(t.tokAct));
    out.Array("int16_t", "kDefAct", as16(t.defAct));
    out.Array("int16_t", "kExcept", as16(t.except));
    out.Array("int16_t", "kRuleLen", as16(t.ruleLen));
    out.Array("int16_t", "kRuleGoto", as16(t.ruleGoto));
    out.Array("int16_t", "kGotoTab", as16(t.gotoTab));
    out << "\nconst ParseTables kTables = {" + std::to_string(t.start) + ", " + std::to_string(t.s0) + ", " +
               std::to_string(t.s1) + ", " + std::to_string(t.k) +
               ", kTokIndex, kTokAct, kDefAct, kExcept, kRuleLen, kRuleGoto, kGotoTab};\n\n} // namespace\n\n";
    out << "int " + g.className + "::DoParse(Scanner* scanner)\n{\n";
    out << "    return Run(scanner, kTables, [this](int rule) {\n";
    // In the generated code yyval is a reference, so an assignment to $$ lands in m_val, while
    // yyvsp is a copy of the stack pointer. The casts to void avoid warnings when no action uses
    // them.
    out << "        auto& yyval = m_val;\n        auto* yyvsp = m_pvsp;\n        (void)yyval;\n        (void)yyvsp;\n";
    out << "        switch (rule) {\n";
    for (size_t r = 2; r < g.rules.size(); ++r) {
        // A rule without an action gets no case and reaches the default branch, so its value stays
        // as it was preset.
        if (g.rules[r].action.empty())
            continue;
        // The case label is the rule's position in g.rules, the same number that indexes kRuleLen
        // and kRuleGoto. The braces give each action its own scope, so two actions can declare the
        // same name.
        out << "        case " + std::to_string(r) + ": { // " + g.RuleText(int(r)) + "\n";
        out.Code(g.rules[r].action, g.rules[r].actionLine, file.path);
        out << "        } break;\n";
    }
    out << "        default:\n            break;\n        }\n    });\n}\n";
    if (!file.epilogue.empty())
        out.Code(file.epilogue, file.epilogueLine, file.path);
    out.Save();
}

} // namespace langgen
