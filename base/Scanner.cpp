/*
 * Cuts a character stream into tokens by running an automaton from tables and keeping its longest
 * match. The token sits at the front of m_buf with lookahead behind it; a NUL ends it, and m_hold
 * keeps the character that the NUL replaced. The token is removed only when the next Match begins.
 * Input and Unput work at the boundary right after the token, so both must keep m_hold and the NUL
 * in step.
 */
#include "base/Scanner.h"

#include <cstring>

namespace {
// Raised when an action pushes back into a full buffer.
constexpr XErrorCode kPushBackCode = 0x011482FD;
} // namespace

Scanner::Scanner(std::istream* input, int capacity)
    : m_buf(new char[capacity + 1]), m_input(input), m_capacity(capacity), m_states(new uint16_t[capacity + 1])
{
    m_buf[0] = '\0';
}

Scanner::~Scanner()
{
    delete[] m_buf;
    delete[] m_states;
}

void Scanner::DropToken()
{
    m_pending = false;
    // The NUL covers a buffered character only when there is lookahead; that character must be
    // back in place before the move below.
    if (m_tokLen < m_buffered)
        m_buf[m_tokLen] = m_hold;
    if (m_tokLen == 0)
        return;
    for (const char* p = m_buf; (p = static_cast<const char*>(std::memchr(p, '\n', m_buf + m_tokLen - p))); ++p)
        ++m_line;
    m_previous = static_cast<unsigned char>(m_buf[m_tokLen - 1]);
    m_buffered -= m_tokLen;
    std::memmove(m_buf, m_buf + m_tokLen, m_buffered);
    m_tokLen = 0;
}

int Scanner::Match(const ScanTables& t)
{
    for (;;) {
        if (m_pending)
            DropToken();
        unsigned state = t.start[2 * m_startCondition + (m_previous == '\n')];
        m_states[0] = uint16_t(state);
        const unsigned jamBase = t.base[t.jam];
        int read = 0;
        // A state that shares the jam state's base can go no further, so the match ends without
        // waiting for another character from the stream.
        while (state != t.jam && t.base[state] != jamBase) {
            int c;
            if (read < m_buffered) {
                c = static_cast<unsigned char>(m_buf[read]);
            } else {
                c = m_eof || !m_input ? EOF : m_input->rdbuf()->sbumpc();
                if (c == EOF) {
                    m_eof = true;
                    if (read > 0)
                        break;
                    if (AtEnd()) {
                        m_buf[0] = '\0';
                        m_pending = true;
                        return 0;
                    }
                    // AtEnd supplied new input: the end mark is cleared and the read is tried
                    // again.
                    m_eof = false;
                    continue;
                }
                if (read == m_capacity)
                    throw XError(t.tooLongCode, 10000);
                m_buf[m_buffered++] = char(c);
            }
            for (;;) {
                unsigned index = t.base[state] + unsigned(c);
                if (index < t.tableSize && t.check[index] == state) {
                    state = t.next[index];
                    break;
                }
                if (state == t.jam)
                    break;
                state = t.def[state];
            }
            m_states[++read] = uint16_t(state);
        }

        // Back up to the longest accepting prefix.
        int end = read;
        // Equal neighbours in accept mean that the state accepts nothing.
        while (end > 0 && t.accept[m_states[end]] == t.accept[m_states[end] + 1])
            --end;
        if (end == 0) {
            // No rule matches the first character: drop it.
            m_tokLen = 1;
            // DropToken writes m_hold back at index 1, so it must equal what is there already.
            m_hold = m_buf[1];
            m_pending = true;
            continue;
        }
        unsigned entry = t.acceptList[t.accept[m_states[end]]];
        // An entry of 1029 is 2 * 512 + 5: action 5 with set 1. The token shrinks to the last
        // position whose state is in the set, and the characters after it are scanned again.
        if (unsigned set = entry >> 9) {
            const uint8_t* bits = t.tcSets + (set - 1) * t.tcStride;
            for (int at = end; at >= 0; --at) {
                unsigned s = m_states[at];
                if (bits[s >> 3] & (1u << (s & 7))) {
                    end = at;
                    break;
                }
            }
        }
        m_tokLen = end;
        m_hold = m_buf[end];
        m_buf[end] = '\0';
        m_pending = true;
        return int(entry & 0x1FF);
    }
}

int Scanner::Input()
{
    int c;
    // With token "ab" and "xyz" buffered, x is in m_hold: it is returned, "yz" moves down and y
    // becomes the held character.
    if (m_tokLen < m_buffered) {
        c = static_cast<unsigned char>(m_hold);
        --m_buffered;
        std::memmove(m_buf + m_tokLen, m_buf + m_tokLen + 1, m_buffered - m_tokLen);
        m_hold = m_buf[m_tokLen];
    } else {
        c = m_eof || !m_input ? EOF : m_input->rdbuf()->sbumpc();
        if (c == EOF) {
            m_eof = true;
            return kEndOfInput;
        }
    }
    m_buf[m_tokLen] = '\0';
    // The character never joins the token, so DropToken will not count this line feed.
    if (c == '\n')
        ++m_line;
    return c;
}

int Scanner::Unput(int c)
{
    if (m_buffered >= m_capacity)
        throw XError(kPushBackCode, 10001);
    if (m_tokLen < m_buffered)
        m_buf[m_tokLen] = m_hold;
    std::memmove(m_buf + m_tokLen + 1, m_buf + m_tokLen, m_buffered - m_tokLen);
    ++m_buffered;
    m_hold = char(c);
    m_buf[m_tokLen] = '\0';
    // The line feed is counted again when it is read again.
    if (c == '\n')
        --m_line;
    return c;
}
