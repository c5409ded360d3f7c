// The runtime of the program's generated LALR(1) parsers. Each language's parser
// derives from Parser<STYPE> and gets its DoParse (the parse tables and the rules'
// actions) from a grammar file run through tools/langgen at build time.
#pragma once

#include "base/Scanner.h"

#include <cstdint>

// The parse tables of one grammar, as written by tools/langgen.
//
// States below s1 are ordinary; entering a state s >= s1 reduces by rule s - k at
// once. States below s0 have a default entry; the others only have token actions.
// Rule 0 accepts, rule 1 stands for a syntax error, the grammar's rules follow.
struct ParseTables {
    int16_t start;
    int16_t s0;
    int16_t s1;
    int16_t k;
    // Token actions of state s: from tokAct[tokIndex[s]] on, its tokens in descending
    // order up to a negative entry; the target of the i-th of them (from 1) is
    // ~tokAct[tokIndex[s] - i].
    const int16_t* tokIndex;
    const int16_t* tokAct;
    // Default entry of state s < s0: a rule to reduce by whatever the lookahead, or
    // ~i for the exception list at except[i]: {token, rule} pairs ending with a pair
    // whose token is negative and whose rule is the default.
    const int16_t* defAct;
    const int16_t* except;
    // Length of each rule and the index of its left-hand side's goto list in gotoTab:
    // the entry there is ~default target; after it, the from-states in descending
    // order up to a negative entry, the target of the i-th of them (from 1) being
    // ~gotoTab[index - i].
    const int16_t* ruleLen;
    const int16_t* ruleGoto;
    const int16_t* gotoTab;
};

class BaseParser {
public:
    // Message ids passed to OnError.
    static constexpr int kStackOverflow = 10002;
    static constexpr int kSyntaxError = 10003;
    static constexpr int kUnrecoverable = 10004;
    // The code of the errors the parsers raise.
    static constexpr XErrorCode kErrorCode = 0x0111018C;

    // A parser whose stacks hold `depth` states.
    explicit BaseParser(int depth);
    BaseParser(const BaseParser&) = delete;
    BaseParser& operator=(const BaseParser&) = delete;
    virtual ~BaseParser();

    // 0 when the input was accepted, 1 when the parse failed without raising.
    virtual int Parse(Scanner* scanner) { return DoParse(scanner); }
    // The generated parse routine.
    virtual int DoParse(Scanner* scanner) = 0;
    // Told of every stack overflow (10002), syntax error (10003) and unrecoverable
    // error (10004); true goes on. The base goes on after a syntax error, so that
    // error rules can recover, and raises XError for the others.
    virtual bool OnError(int code);

    int ErrorCount() const { return m_errors; }

protected:
    [[noreturn]] static void Raise(int code);

    int m_errors = 0;
    int m_lookahead = -1;
    int m_recover = 0;
    int16_t m_rule = 0;
    uint16_t m_state = 0;
    bool m_reset = true;
    int m_depth;
    uint16_t* m_ss;
    uint16_t* m_ssp;
};

template <class STYPE>
class Parser : public BaseParser {
public:
    explicit Parser(int depth) : BaseParser(depth), m_vs(new STYPE[depth + 2]()), m_vsp(m_vs) {}
    ~Parser() override { delete[] m_vs; }

protected:
    // The parse routine over a GScanner<STYPE>; `actions(rule)` runs the action of a
    // rule being reduced, with $$ in m_val and the rule's right-hand side values at
    // m_pvsp[1 - length] ... m_pvsp[0].
    template <class Actions>
    int Run(Scanner* scanner, const ParseTables& t, Actions&& actions);

    STYPE m_val{};
    STYPE* m_pvsp = nullptr;
    STYPE m_lval{};
    // Entry 0 is never used; one entry past the last keeps the stale value that an
    // empty rule starts from in range.
    STYPE* m_vs;
    STYPE* m_vsp;
};

template <class STYPE>
template <class Actions>
int Parser<STYPE>::Run(Scanner* scanner, const ParseTables& t, Actions&& actions)
{
    auto* source = static_cast<GScanner<STYPE>*>(scanner);
    auto readToken = [&] {
        m_lookahead = source->NextToken();
        if (m_lookahead < 0)
            m_lookahead = 0;
        m_lval = *source->TokenValue();
    };
    // The target of `token` in the token list at `index`, or -1.
    auto findToken = [&t](int index, int token) -> int {
        int at = index;
        while (t.tokAct[at] > token)
            ++at;
        return t.tokAct[at] == token ? ~t.tokAct[2 * index - at - 1] : -1;
    };

    if (m_reset) {
        m_errors = 0;
        m_recover = 0;
        m_ssp = m_ss;
        m_vsp = m_vs;
        m_state = uint16_t(t.start);
        m_lookahead = -1;
        m_reset = false;
    }

    for (;;) {
        // Push the current state and value.
        if (m_ssp >= m_ss + m_depth) {
            if (!OnError(kStackOverflow))
                return 1;
            Raise(kStackOverflow);
        }
        *++m_ssp = m_state;
        *++m_vsp = m_val;

    tryState:
        if (m_state >= t.s1) {
            m_rule = int16_t(m_state - t.k);
        } else {
            int index = t.tokIndex[m_state];
            if (t.tokAct[index] >= 0) {
                if (m_lookahead < 0)
                    readToken();
                int target = findToken(index, m_lookahead);
                if (target >= 0) {
                    m_state = uint16_t(target);
                    m_val = m_lval;
                    m_lookahead = -1;
                    if (m_recover > 0)
                        --m_recover;
                    continue;
                }
            }
            if (m_state >= t.s0) {
                m_rule = 1;
            } else {
                int entry = t.defAct[m_state];
                if (entry < 0) {
                    if (m_lookahead < 0)
                        readToken();
                    const int16_t* pair = t.except + ~entry;
                    while (pair[0] >= 0 && pair[0] != m_lookahead)
                        pair += 2;
                    entry = pair[1];
                }
                m_rule = int16_t(entry);
            }
        }

        if (m_rule != 1) {
            // Reduce.
            int length = t.ruleLen[m_rule];
            m_ssp -= length;
            m_pvsp = m_vsp;
            m_vsp -= length;
            m_val = m_vsp[1];
            if (m_rule == 0) {
                m_reset = true;
                return 0;
            }
            actions(int(m_rule));
            int index = t.ruleGoto[m_rule];
            int from = *m_ssp;
            int target = ~t.gotoTab[index];
            for (int at = index + 1; t.gotoTab[at] >= from; ++at) {
                if (t.gotoTab[at] == from) {
                    target = ~t.gotoTab[2 * index - at];
                    break;
                }
            }
            m_state = uint16_t(target);
            continue;
        }

        // Syntax error.
        if (m_recover == 3) {
            // No token was shifted since the last error: drop the lookahead and try
            // again, but never drop the end of the input.
            if (m_lookahead > 0) {
                m_lookahead = -1;
                goto tryState;
            }
        } else {
            if (m_recover != 0 && m_lookahead <= 0)
                return 1;
            if (m_recover == 0) {
                ++m_errors;
                if (!OnError(kSyntaxError))
                    return 1;
            }
            m_recover = 3;
            // Pop to a state that shifts the error token, and shift it.
            for (; m_ssp > m_ss; --m_ssp, --m_vsp) {
                int target = *m_ssp < t.s1 ? findToken(t.tokIndex[*m_ssp], 256) : -1;
                if (target >= 0) {
                    m_state = uint16_t(target);
                    m_val = m_lval;
                    break;
                }
            }
            if (m_ssp > m_ss)
                continue;
        }
        if (!OnError(kUnrecoverable))
            return 1;
        Raise(kUnrecoverable);
    }
}
