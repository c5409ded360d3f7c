// The program's regular expressions: a pattern compiled into a small node program
// and searched for in 8-bit, NUL-terminated text, recording where each parenthesised
// group matched.
//
// Syntax: alternatives separated by '|'; pieces are atoms optionally followed by '*',
// '+' or '?'; atoms are '^' (start of text), '$' (end of text), '.' (any byte), a
// class "[...]" (with '^' negating, ranges x-y, and ']' or '-' as members right after
// the opening), a group "(...)", or a run of literal characters. A repeat operator
// applies to the whole preceding atom, and a run of literal characters is one atom:
// "ab*" repeats the pair "ab"; write "a(b)*" to repeat the b alone. In literals and
// classes '\' with n, r or t is newline, carriage return or tab, and with any other
// character that character itself.
//
// Matching is greedy and backtracking; the first match (leftmost, then by the order
// of alternatives and greediness) wins. Classes step over double-byte characters of
// the ANSI code page. One object is used by one thread at a time.
#pragma once

#include "base/Arena.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class Regexp {
public:
    // Groups 1 to 9 plus the whole match (entry 0).
    static constexpr int kSlots = 10;

    // An empty expression, not yet compiled. Without recordGroups every group is
    // group 1, any number of groups is allowed and only the whole match is recorded.
    explicit Regexp(bool recordGroups = true);
    // Compiles the pattern at once; IsCompiled tells whether that worked.
    Regexp(const char* pattern, bool recordGroups = true);
    Regexp(const Regexp&) = delete;
    Regexp& operator=(const Regexp&) = delete;
    ~Regexp();

    // Discards any earlier program, then compiles. False for a null pattern or a
    // syntax error, which leaves the expression uncompiled.
    bool Compile(const char* pattern);
    bool IsCompiled() const { return m_compiled; }

    // Searches the text for the first match; true when found, with the offsets set.
    // False for a null text or an uncompiled expression, and when the search used up
    // its step budget (StepLimitReached then tells).
    bool Match(const char* text);

    // A bound on the backtracking steps of one Match (0, the default: none). Text from
    // outside can make a search long however the states are cut off; with a budget
    // such a search ends early and counts as finding nothing.
    void SetStepLimit(size_t steps) { m_stepLimit = steps; }
    bool StepLimitReached() const { return m_limitReached; }

    // Byte offsets of group n (0 = the whole match) in the text of the last
    // successful Match; -1 for a group that took no part in it.
    int32_t MatchStart(int n) const { return n >= 0 && n < kSlots ? m_start[n] : -1; }
    int32_t MatchEnd(int n) const { return n >= 0 && n < kSlots ? m_end[n] : -1; }
    int32_t MatchLength(int n) const { return MatchEnd(n) - MatchStart(n); }

private:
    struct MatchState;

    // Compiling.
    unsigned char* Reg(bool paren, int* flags);
    unsigned char* Branch(int* flags);
    unsigned char* Piece(int* flags);
    unsigned char* Atom(int* flags);
    unsigned char* Class(int* flags);
    unsigned char* Literal(int* flags);
    unsigned char* Node(unsigned char op);
    void EmitByte(unsigned char b);
    void EmitTable(const unsigned char* table);
    void Insert(unsigned char op, unsigned char* operand);
    void Tail(unsigned char* p, unsigned char* target);
    void OpTail(unsigned char* p, unsigned char* target);
    bool Fail();
    void FindShortcuts(int flags);

    // Matching.
    bool Search(const char* text);
    bool Try(const char* at);

    Arena m_arena;
    bool m_recordGroups;
    bool m_compiled = false;
    size_t m_stepLimit = 0;
    bool m_limitReached = false;
    int32_t m_start[kSlots];
    int32_t m_end[kSlots];
    unsigned char m_firstChar = 0;
    bool m_anchored = false;
    const char* m_must = nullptr;
    size_t m_mustLength = 0;
    unsigned char* m_program = nullptr;
    size_t m_programSize = 0;

    // Compile state. During the sizing pass m_emit is null and only m_size counts.
    const char* m_parse = nullptr;
    int m_nextGroup = 0;
    unsigned char* m_emit = nullptr;
    size_t m_size = 0;
    bool m_error = false;

    // Match state, kept between matches so that its buffers are reused.
    const char* m_text = nullptr;
    std::unique_ptr<MatchState> m_state;
};
