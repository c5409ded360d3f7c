// The runtime of the program's generated scanners: a longest-match engine over a
// character stream. Each language's scanner derives from GScanner<STYPE> and gets
// its NextToken (the automaton tables and the rules' actions) from a scanner file
// run through tools/langgen at build time.
#pragma once

#include "base/XError.h"

#include <cstdint>
#include <istream>

// The automaton of one scanner, as written by tools/langgen.
struct ScanTables {
    // Start state by start condition and whether the previous character was a line
    // feed: start[2 * condition + (previous == '\n')].
    const uint16_t* start;
    // A state's transitions: for a character c (0-255), when check[base[s] + c] is s
    // the next state is next[base[s] + c]; otherwise the transition is that of the
    // state def[s]. The jam state has no transitions and ends every match; a state
    // whose base equals the jam state's leads nowhere else either.
    const uint16_t* base;
    const uint16_t* def;
    const uint16_t* next;
    const uint16_t* check;
    uint32_t tableSize;
    uint16_t jam;
    // Accepting entries of state s: acceptList[accept[s]] up to acceptList[accept[s+1]];
    // the first one wins. An entry is the action number in its low 9 bits and, above
    // them, a trailing-context set number plus one (0: no trailing context).
    const uint16_t* accept;
    const uint16_t* acceptList;
    // Trailing-context sets: bit s of set k is bit s % 8 of tcSets[k * tcStride + s / 8].
    const uint8_t* tcSets;
    uint32_t tcStride;
    // The error code raised when a token outgrows the scanner's buffer.
    XErrorCode tooLongCode;
};

class Scanner {
public:
    static constexpr int kEndOfInput = 257;

    // Scans `input` (not owned; may be null for no input) with a token buffer of
    // `capacity` characters.
    Scanner(std::istream* input, int capacity);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    virtual ~Scanner();

    // The next token: 0 at the end, 1-255 for characters returned as themselves,
    // 257 and up for the tokens of the language.
    virtual int NextToken() = 0;
    // Asked when the stream is exhausted before a token began; true (the base) means
    // that no more input follows, false that the derived scanner gave new input.
    virtual bool AtEnd() { return true; }

    // For actions that read the rest of a token themselves: the next raw character
    // (pushed-back and buffered ones first), or kEndOfInput.
    int Input();
    // Pushes one character back in front of the rest of the input. Raises message
    // 10001 when the buffer is full.
    int Unput(int c);

    // The text of the last token, NUL-terminated, valid until the next NextToken.
    const char* Text() const { return m_buf; }
    int TextLength() const { return m_tokLen; }
    int LineNumber() const { return m_line; }
    int StartCondition() const { return m_startCondition; }
    void SetStartCondition(int condition) { m_startCondition = condition; }

protected:
    void SetInput(std::istream* input) { m_input = input; }
    // One match of the automaton: the action number of the longest match (its text
    // in Text()), or 0 when the input has ended. Characters that no rule matches are
    // dropped. Raises message 10000 when a match would outgrow the buffer.
    int Match(const ScanTables& tables);

private:
    void DropToken();

    bool m_eof = false;
    bool m_pending = true;
    int m_line = 1;
    int m_startCondition = 0;
    int m_tokLen = 0;
    char* m_buf;
    std::istream* m_input;
    char m_hold = 0;
    int m_previous = '\n';
    int m_buffered = 0;
    int m_capacity;
    uint16_t* m_states;
};

// A scanner whose tokens carry a value of the language's type.
template <class STYPE>
class GScanner : public Scanner {
public:
    using Scanner::Scanner;
    using ValueType = STYPE;
    virtual STYPE* TokenValue() { return &m_value; }

protected:
    STYPE m_value{};
};
