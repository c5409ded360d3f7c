#include "base/Regexp.h"

#include "platform/CodePage.h"

#include <cstring>
#include <unordered_set>
#include <vector>

// The compiled program: the marker byte, then nodes. A node is its opcode, a 16-bit
// offset to the next node (high byte first, 0 for none, pointing backwards for
// BACK) and its operand: the literal text with its NUL for EXACTLY, a pointer to a
// 256-byte membership table for ANYOF and ANYBUT, the one simple node they repeat for
// STAR and PLUS.
namespace {

enum : unsigned char {
    END = 0,      // end of the program: success
    BOL = 1,      // start of the text
    EOL = 2,      // end of the text
    ANY = 3,      // any one byte
    ANYOF = 4,    // a character whose first byte is in the table
    ANYBUT = 5,   // a character whose first byte is not in the table
    BRANCH = 6,   // one alternative; a chain of them is tried in order
    BACK = 7,     // nothing; links a loop backwards
    EXACTLY = 8,  // the literal text
    NOTHING = 9,  // the empty string
    STAR = 10,    // the operand 0 or more times, greedily
    PLUS = 11,    // the operand 1 or more times, greedily
    OPEN = 20,    // OPEN + n: start of group n
    CLOSE = 30,   // CLOSE + n: end of group n
};

constexpr unsigned char kMagic = 0x9C;
constexpr size_t kMaxProgram = 32767;
constexpr size_t kHeader = 3;
constexpr size_t kTableOperand = sizeof(const unsigned char*);

// Compile flags of a piece of the pattern.
constexpr int kWorst = 0;
constexpr int kHasWidth = 1;  // never matches the empty string
constexpr int kSimple = 2;    // matches exactly one character
constexpr int kSpStart = 4;   // starts with a piece repeated by '*' or '?'

// What the sizing pass hands out in place of nodes; its offset stays 0.
unsigned char g_dummy[kHeader] = {};

inline unsigned char Op(const unsigned char* p) { return p[0]; }
inline const unsigned char* Operand(const unsigned char* p) { return p + kHeader; }
inline unsigned char* Operand(unsigned char* p) { return p + kHeader; }

template <class P>
P Next(P p)
{
    size_t offset = (size_t(p[1]) << 8) | p[2];
    if (offset == 0)
        return nullptr;
    return Op(p) == BACK ? p - offset : p + offset;
}

inline const unsigned char* Table(const unsigned char* node)
{
    const unsigned char* table;
    std::memcpy(&table, Operand(node), sizeof table);
    return table;
}

inline bool IsRepeat(char c) { return c == '*' || c == '+' || c == '?'; }

// Characters that end a run of literal characters.
inline bool EndsLiteral(char c) { return c == '\0' || std::strchr("$()*+.?[^|", c) != nullptr; }

// The character an escape stands for.
inline unsigned char Unescape(char c)
{
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return static_cast<unsigned char>(c);
    }
}

inline size_t NodeSize(const unsigned char* p)
{
    switch (Op(p)) {
    case EXACTLY: return kHeader + std::strlen(reinterpret_cast<const char*>(Operand(p))) + 1;
    case ANYOF:
    case ANYBUT: return kHeader + kTableOperand;
    default: return kHeader;  // STAR and PLUS: their operand is the node that follows
    }
}

// A search state is the node reached and the input position. Whether the rest of the
// program matches from a state depends on nothing else, and the search stops at its
// first success, so a state reached a second time has already failed. Once a match has
// backtracked this often the states of the branching nodes are remembered and such
// repeats are cut off, which keeps hostile patterns and texts from taking exponential
// time without changing any result.
constexpr size_t kMemoAfterSteps = 10000;
constexpr size_t kMaxMemoBits = size_t(1) << 27;

} // namespace

struct Regexp::MatchState {
    enum Kind : unsigned char { kBranch, kRepeat };

    struct Choice {
        Kind kind;
        unsigned char nextChar;        // repeat: a try needs this next byte (0: any)
        size_t min;                    // repeat: fewest repetitions
        size_t count;                  // repeat: repetitions of the last try
        const unsigned char* node;     // branch: the next alternative; repeat: the node after
        const char* input;             // where the branch or repeat began
        size_t trail;                  // trail length to return to
        size_t bounds;                 // repeat: start of its character bounds, or SIZE_MAX
    };

    struct Mark {
        unsigned char op;
        const char* input;
    };

    std::vector<Choice> choices;
    std::vector<Mark> trail;           // groups opened and closed on the current path
    std::vector<const char*> bounds;   // character starts of repeats over double-byte text
    const char* end = nullptr;         // where the successful run ended
    size_t steps = 0;

    // The remembered states (see kMemoAfterSteps).
    bool memoOn = false;
    std::vector<int32_t> memoIndex;    // program offset -> index of a branching node, or -1
    size_t memoWidth = 0;              // text length + 1
    std::vector<uint64_t> memoBits;
    std::unordered_set<uint64_t> memoSet;  // when the bit map would be too large
    bool useSet = false;

    void Reset()
    {
        steps = 0;
        memoOn = false;
    }

    // Gives back what an unusually long match made the buffers grow to.
    void Trim()
    {
        constexpr size_t kKeep = 4096;
        if (choices.capacity() > kKeep)
            std::vector<Choice>().swap(choices);
        if (trail.capacity() > kKeep)
            std::vector<Mark>().swap(trail);
        if (bounds.capacity() > kKeep)
            std::vector<const char*>().swap(bounds);
        if (memoOn) {
            std::vector<uint64_t>().swap(memoBits);
            std::unordered_set<uint64_t>().swap(memoSet);
        }
    }
};

Regexp::Regexp(bool recordGroups) : m_arena(2048), m_recordGroups(recordGroups)
{
    std::fill(m_start, m_start + kSlots, -1);
    std::fill(m_end, m_end + kSlots, -1);
}

Regexp::Regexp(const char* pattern, bool recordGroups) : m_arena(30000), m_recordGroups(recordGroups)
{
    std::fill(m_start, m_start + kSlots, -1);
    std::fill(m_end, m_end + kSlots, -1);
    Compile(pattern);
}

Regexp::~Regexp() = default;

// ---- Compiling ----

bool Regexp::Compile(const char* pattern)
{
    m_compiled = false;
    m_program = nullptr;
    m_programSize = 0;
    m_firstChar = 0;
    m_anchored = false;
    m_must = nullptr;
    m_mustLength = 0;
    m_arena.FreeAll();
    if (!pattern)
        return false;

    // First pass: syntax and size only.
    int flags = 0;
    m_parse = pattern;
    m_nextGroup = 1;
    m_emit = nullptr;
    m_size = 0;
    m_error = false;
    EmitByte(kMagic);
    if (!Reg(false, &flags) || m_error || m_size >= kMaxProgram)
        return false;

    // Second pass: the program itself.
    m_programSize = m_size;
    m_program = static_cast<unsigned char*>(m_arena.Alloc(m_size));
    m_parse = pattern;
    m_nextGroup = 1;
    m_emit = m_program;
    EmitByte(kMagic);
    if (!Reg(false, &flags) || m_error) {
        m_arena.FreeAll();
        m_program = nullptr;
        return false;
    }
    m_emit = nullptr;
    FindShortcuts(flags);
    m_compiled = true;
    return true;
}

bool Regexp::Fail()
{
    m_error = true;
    return false;
}

void Regexp::FindShortcuts(int flags)
{
    const unsigned char* scan = m_program + 1;  // the first BRANCH
    if (Op(Next(scan)) != END)
        return;  // more than one alternative at the top
    scan = Operand(scan);
    if (Op(scan) == EXACTLY)
        m_firstChar = *Operand(scan);
    else if (Op(scan) == BOL)
        m_anchored = true;
    // A pattern that begins with something optional would be tried everywhere; a
    // literal text it must contain rules out most texts at once.
    if (flags & kSpStart) {
        for (; scan; scan = Next(scan)) {
            if (Op(scan) != EXACTLY)
                continue;
            const char* text = reinterpret_cast<const char*>(Operand(scan));
            size_t length = std::strlen(text);
            if (length >= m_mustLength) {
                m_must = text;
                m_mustLength = length;
            }
        }
    }
}

// Alternatives, at the top or inside parentheses (whose '(' is consumed).
unsigned char* Regexp::Reg(bool paren, int* flags)
{
    *flags = kHasWidth;
    unsigned char* ret = nullptr;
    int group = 0;
    if (paren) {
        if (m_recordGroups) {
            if (m_nextGroup >= kSlots)
                return Fail(), nullptr;
            group = m_nextGroup++;
        } else {
            group = 1;
        }
        ret = Node(static_cast<unsigned char>(OPEN + group));
    }

    int branchFlags;
    unsigned char* br = Branch(&branchFlags);
    if (!br)
        return nullptr;
    if (ret)
        Tail(ret, br);
    else
        ret = br;
    if (!(branchFlags & kHasWidth))
        *flags &= ~kHasWidth;
    *flags |= branchFlags & kSpStart;
    while (*m_parse == '|') {
        ++m_parse;
        br = Branch(&branchFlags);
        if (!br)
            return nullptr;
        Tail(ret, br);
        if (!(branchFlags & kHasWidth))
            *flags &= ~kHasWidth;
        *flags |= branchFlags & kSpStart;
    }

    unsigned char* ender = Node(static_cast<unsigned char>(paren ? CLOSE + group : END));
    Tail(ret, ender);
    for (unsigned char* b = ret; b; b = Next(b))
        OpTail(b, ender);

    if (paren) {
        if (*m_parse != ')')
            return Fail(), nullptr;  // unclosed group
        ++m_parse;
    } else if (*m_parse != '\0') {
        return Fail(), nullptr;  // a ')' without its '('
    }
    return ret;
}

// One alternative: a BRANCH node and its pieces.
unsigned char* Regexp::Branch(int* flags)
{
    *flags = kWorst;
    unsigned char* ret = Node(BRANCH);
    unsigned char* chain = nullptr;
    while (*m_parse != '\0' && *m_parse != '|' && *m_parse != ')') {
        int pieceFlags;
        unsigned char* latest = Piece(&pieceFlags);
        if (!latest)
            return nullptr;
        *flags |= pieceFlags & kHasWidth;
        if (!chain)
            *flags |= pieceFlags & kSpStart;
        else
            Tail(chain, latest);
        chain = latest;
    }
    if (!chain)
        Node(NOTHING);
    return ret;
}

// An atom with its repeat operator.
unsigned char* Regexp::Piece(int* flags)
{
    int atomFlags;
    unsigned char* ret = Atom(&atomFlags);
    if (!ret)
        return nullptr;
    char op = *m_parse;
    if (!IsRepeat(op)) {
        *flags = atomFlags;
        return ret;
    }
    if (!(atomFlags & kHasWidth) && op != '?')
        return Fail(), nullptr;  // the repeated atom could match the empty string
    *flags = op != '+' ? (kWorst | kSpStart) : (kWorst | kHasWidth);

    if (op == '*' && (atomFlags & kSimple)) {
        Insert(STAR, ret);
    } else if (op == '*') {
        // x* as (x&|), where & jumps back to the alternative.
        Insert(BRANCH, ret);
        OpTail(ret, Node(BACK));
        OpTail(ret, ret);
        Tail(ret, Node(BRANCH));
        Tail(ret, Node(NOTHING));
    } else if (op == '+' && (atomFlags & kSimple)) {
        Insert(PLUS, ret);
    } else if (op == '+') {
        // x+ as x(&|), where & jumps back to x.
        unsigned char* next = Node(BRANCH);
        Tail(ret, next);
        Tail(Node(BACK), ret);
        Tail(next, Node(BRANCH));
        Tail(ret, Node(NOTHING));
    } else {
        // x? as (x|).
        Insert(BRANCH, ret);
        Tail(ret, Node(BRANCH));
        unsigned char* next = Node(NOTHING);
        Tail(ret, next);
        OpTail(ret, next);
    }
    ++m_parse;
    if (IsRepeat(*m_parse))
        return Fail(), nullptr;  // a repeat operator after another
    return ret;
}

unsigned char* Regexp::Atom(int* flags)
{
    *flags = kWorst;
    unsigned char* ret;
    switch (*m_parse++) {
    case '^':
        ret = Node(BOL);
        break;
    case '$':
        ret = Node(EOL);
        break;
    case '.':
        ret = Node(ANY);
        *flags |= kHasWidth | kSimple;
        break;
    case '[':
        ret = Class(flags);
        break;
    case '(': {
        // Groups nest by recursion; a pattern too large for a program stops here
        // before it can nest deeply.
        if (m_size >= kMaxProgram)
            return Fail(), nullptr;
        int groupFlags;
        ret = Reg(true, &groupFlags);
        if (!ret)
            return nullptr;
        *flags |= groupFlags & (kHasWidth | kSpStart);
        break;
    }
    case '*':
    case '+':
    case '?':
        return Fail(), nullptr;  // a repeat operator with nothing before it
    default:
        --m_parse;
        ret = Literal(flags);
        break;
    }
    return ret;
}

unsigned char* Regexp::Literal(int* flags)
{
    unsigned char* ret = Node(EXACTLY);
    size_t length = 0;
    while (!EndsLiteral(*m_parse)) {
        char c = *m_parse++;
        if (c == '\\') {
            if (*m_parse == '\0')
                return Fail(), nullptr;  // a '\' at the end
            EmitByte(Unescape(*m_parse++));
        } else {
            EmitByte(static_cast<unsigned char>(c));
        }
        ++length;
    }
    EmitByte('\0');
    *flags |= kHasWidth;
    if (length == 1)
        *flags |= kSimple;
    return ret;
}

// A class after its '['.
unsigned char* Regexp::Class(int* flags)
{
    unsigned char* table = nullptr;
    if (m_emit) {
        table = static_cast<unsigned char*>(m_arena.Alloc(256));
        std::memset(table, 0, 256);
    }
    auto add = [table](unsigned first, unsigned last) {
        if (table)
            std::memset(table + first, 1, last - first + 1);
    };
    // One member character, escapes decoded; false for a '\' at the end.
    auto member = [this](unsigned* c) {
        char ch = *m_parse++;
        if (ch == '\\') {
            if (*m_parse == '\0')
                return false;
            ch = static_cast<char>(Unescape(*m_parse++));
        }
        *c = static_cast<unsigned char>(ch);
        return true;
    };

    unsigned char op = ANYOF;
    if (*m_parse == '^') {
        op = ANYBUT;
        ++m_parse;
    }
    unsigned char* ret = Node(op);
    unsigned last = 0;
    if (*m_parse == ']' || *m_parse == '-') {
        last = static_cast<unsigned char>(*m_parse++);
        add(last, last);
    }
    while (*m_parse != '\0' && *m_parse != ']') {
        unsigned c;
        if (*m_parse == '-') {
            ++m_parse;
            if (*m_parse == ']' || *m_parse == '\0') {
                add('-', '-');
                continue;
            }
            if (!member(&c))
                return Fail(), nullptr;
            if (c < last)
                return Fail(), nullptr;  // an inverted range
            add(last, c);
        } else {
            if (!member(&c))
                return Fail(), nullptr;
            add(c, c);
        }
        last = c;
    }
    if (*m_parse != ']')
        return Fail(), nullptr;  // an unclosed class
    ++m_parse;
    EmitTable(table);
    *flags |= kHasWidth | kSimple;
    return ret;
}

unsigned char* Regexp::Node(unsigned char op)
{
    if (!m_emit) {
        m_size += kHeader;
        return g_dummy;
    }
    unsigned char* ret = m_emit;
    *m_emit++ = op;
    *m_emit++ = 0;
    *m_emit++ = 0;
    return ret;
}

void Regexp::EmitByte(unsigned char b)
{
    if (!m_emit)
        ++m_size;
    else
        *m_emit++ = b;
}

void Regexp::EmitTable(const unsigned char* table)
{
    if (!m_emit) {
        m_size += kTableOperand;
        return;
    }
    std::memcpy(m_emit, &table, kTableOperand);
    m_emit += kTableOperand;
}

// Puts a node in front of the operand, moving the operand up.
void Regexp::Insert(unsigned char op, unsigned char* operand)
{
    if (!m_emit) {
        m_size += kHeader;
        return;
    }
    std::memmove(operand + kHeader, operand, m_emit - operand);
    m_emit += kHeader;
    operand[0] = op;
    operand[1] = 0;
    operand[2] = 0;
}

// Links the last node of the chain at p to the target.
void Regexp::Tail(unsigned char* p, unsigned char* target)
{
    if (!m_emit)
        return;
    unsigned char* scan = p;
    for (unsigned char* next; (next = Next(scan)) != nullptr;)
        scan = next;
    size_t offset = Op(scan) == BACK ? scan - target : target - scan;
    scan[1] = static_cast<unsigned char>(offset >> 8);
    scan[2] = static_cast<unsigned char>(offset);
}

// Tail on the operand of a BRANCH; nothing for other nodes.
void Regexp::OpTail(unsigned char* p, unsigned char* target)
{
    if (!m_emit || !p || Op(p) != BRANCH)
        return;
    Tail(Operand(p), target);
}

// ---- Matching ----

bool Regexp::Match(const char* text)
{
    if (!text || !m_compiled || !m_program || m_program[0] != kMagic)
        return false;
    if (m_must && !std::strstr(text, m_must))
        return false;
    if (!m_state)
        m_state = std::make_unique<MatchState>();
    m_state->Reset();
    m_limitReached = false;
    m_text = text;
    bool found = Search(text);
    m_state->Trim();
    return found;
}

bool Regexp::Search(const char* text)
{
    if (m_anchored)
        return Try(text);
    if (m_firstChar) {
        for (const char* s = std::strchr(text, m_firstChar); s; s = std::strchr(s + 1, m_firstChar)) {
            if (Try(s))
                return true;
            if (m_limitReached)
                return false;
        }
        return false;
    }
    for (const char* s = text;; ++s) {
        if (Try(s))
            return true;
        if (*s == '\0' || m_limitReached)
            return false;
    }
}

namespace {

// Bytes of the character at s: a lead byte followed by a second byte makes two.
inline size_t CharLength(const platform::CodePage& page, const char* s)
{
    return page.IsLeadByte(static_cast<unsigned char>(*s)) && s[1] != '\0' ? 2 : 1;
}

} // namespace

bool Regexp::Try(const char* at)
{
    MatchState& st = *m_state;
    const platform::CodePage& page = platform::CodePage::Active();
    const bool singleByte = page.IsSingleByte();

    m_start[0] = m_end[0] = -1;
    if (m_recordGroups) {
        std::fill(m_start, m_start + kSlots, -1);
        std::fill(m_end, m_end + kSlots, -1);
    }
    st.choices.clear();
    st.trail.clear();
    st.bounds.clear();

    // True when the state was seen before in this match (and so has failed); marks it.
    auto visited = [&](const unsigned char* node, const char* input) {
        if (!st.memoOn)
            return false;
        int32_t index = st.memoIndex[node - m_program];
        if (index < 0)
            return false;
        uint64_t bit = uint64_t(index) * st.memoWidth + uint64_t(input - m_text);
        if (st.useSet)
            return !st.memoSet.insert(bit).second;
        uint64_t& word = st.memoBits[bit >> 6];
        uint64_t mask = uint64_t(1) << (bit & 63);
        bool seen = word & mask;
        word |= mask;
        return seen;
    };
    auto startMemo = [&]() {
        st.memoOn = true;
        st.memoIndex.assign(m_programSize, -1);
        int32_t count = 0;
        for (const unsigned char* p = m_program + 1; p < m_program + m_programSize; p += NodeSize(p)) {
            if (Op(p) == BRANCH && st.memoIndex[p - m_program] < 0)
                st.memoIndex[p - m_program] = count++;
            if (Op(p) == STAR || Op(p) == PLUS) {
                const unsigned char* next = Next(p);
                if (next && st.memoIndex[next - m_program] < 0)
                    st.memoIndex[next - m_program] = count++;
            }
        }
        st.memoWidth = std::strlen(m_text) + 1;
        uint64_t bits = uint64_t(count) * st.memoWidth;
        st.useSet = bits > kMaxMemoBits;
        st.memoSet.clear();
        if (st.useSet)
            st.memoBits.clear();
        else
            st.memoBits.assign((bits + 63) / 64, 0);
    };

    const unsigned char* scan = m_program + 1;
    const char* in = at;
    for (;;) {
        // Forward, node by node, until the program ends or a node fails.
        bool ok = true;
        while (ok) {
            if (!scan) {
                ok = false;
                break;
            }
            const unsigned char* next = Next(scan);
            switch (unsigned char op = Op(scan)) {
            case BOL:
                ok = in == m_text;
                break;
            case EOL:
                ok = *in == '\0';
                break;
            case ANY:
                if ((ok = *in != '\0'))
                    ++in;
                break;
            case EXACTLY: {
                const char* literal = reinterpret_cast<const char*>(Operand(scan));
                if (*literal != *in) {
                    ok = false;
                    break;
                }
                size_t length = std::strlen(literal);
                if (length > 1 && std::strncmp(literal, in, length) != 0) {
                    ok = false;
                    break;
                }
                in += length;
                break;
            }
            case ANYOF:
            case ANYBUT:
                if (*in == '\0' || Table(scan)[static_cast<unsigned char>(*in)] != (op == ANYOF)) {
                    ok = false;
                    break;
                }
                in += singleByte ? 1 : CharLength(page, in);
                break;
            case NOTHING:
            case BACK:
                break;
            case BRANCH:
                if (Op(next) != BRANCH) {
                    next = Operand(scan);  // only one alternative: no choice to make
                    break;
                }
                if (visited(scan, in)) {
                    ok = false;
                    break;
                }
                st.choices.push_back({MatchState::kBranch, 0, 0, 0, next, in, st.trail.size(), 0});
                next = Operand(scan);
                break;
            case STAR:
            case PLUS: {
                // Count the operand's matches in a row, then try the rest with that
                // many, one less and so on: the tries are made by backtracking into
                // the choice pushed here.
                const unsigned char* item = Operand(scan);
                size_t count = 0;
                size_t bounds = SIZE_MAX;
                const char* s = in;
                switch (Op(item)) {
                case ANY:
                    count = std::strlen(s);
                    break;
                case EXACTLY: {
                    char c = static_cast<char>(*Operand(item));
                    while (*s == c)
                        ++s;
                    count = s - in;
                    break;
                }
                case ANYOF:
                case ANYBUT: {
                    const unsigned char* table = Table(item);
                    unsigned char member = Op(item) == ANYOF;
                    if (singleByte) {
                        while (*s != '\0' && table[static_cast<unsigned char>(*s)] == member)
                            ++s;
                        count = s - in;
                    } else {
                        // Remember where each character starts, so that a step back
                        // gives up one whole character.
                        bounds = st.bounds.size();
                        st.bounds.push_back(s);
                        while (*s != '\0' && table[static_cast<unsigned char>(*s)] == member) {
                            s += CharLength(page, s);
                            st.bounds.push_back(s);
                        }
                        count = st.bounds.size() - bounds - 1;
                    }
                    break;
                }
                default:
                    break;
                }
                unsigned char nextChar = next && Op(next) == EXACTLY ? *Operand(next) : 0;
                st.choices.push_back({MatchState::kRepeat, nextChar, size_t(op == STAR ? 0 : 1), count + 1, next, in,
                                      st.trail.size(), bounds});
                ok = false;
                break;
            }
            case END:
                st.end = in;
                goto success;
            default:
                if ((op > OPEN && op < OPEN + kSlots) || (op > CLOSE && op < CLOSE + kSlots)) {
                    if (m_recordGroups)
                        st.trail.push_back({op, in});
                } else {
                    ok = false;
                }
                break;
            }
            if (ok)
                scan = next;
        }

        // Backtrack to the latest choice with a try left.
        for (;;) {
            if (st.choices.empty())
                return false;
            if (++st.steps == kMemoAfterSteps)
                startMemo();
            if (m_stepLimit && st.steps > m_stepLimit) {
                m_limitReached = true;
                return false;
            }
            MatchState::Choice& c = st.choices.back();
            st.trail.resize(c.trail);
            if (c.kind == MatchState::kBranch) {
                const unsigned char* alternative = c.node;
                in = c.input;
                const unsigned char* following = Next(alternative);
                if (following && Op(following) == BRANCH)
                    c.node = following;
                else
                    st.choices.pop_back();
                scan = Operand(alternative);
                break;
            }
            if (c.count <= c.min) {
                if (c.bounds != SIZE_MAX)
                    st.bounds.resize(c.bounds);
                st.choices.pop_back();
                continue;
            }
            --c.count;
            in = c.bounds != SIZE_MAX ? st.bounds[c.bounds + c.count] : c.input + c.count;
            if (c.nextChar && static_cast<unsigned char>(*in) != c.nextChar)
                continue;
            // An alternative marks its own state when the run reaches it; marking it
            // here as well would make it look tried already.
            if (c.node && !(Op(c.node) == BRANCH && Op(Next(c.node)) == BRANCH) && visited(c.node, in))
                continue;
            scan = c.node;
            break;
        }
    }

success:
    // The innermost record of a group wins: on the way back from a successful
    // recursive match, the last repetition of a group is the first to set it.
    if (m_recordGroups) {
        for (auto it = st.trail.rbegin(); it != st.trail.rend(); ++it) {
            int32_t offset = static_cast<int32_t>(it->input - m_text);
            if (it->op > CLOSE) {
                int n = it->op - CLOSE;
                if (m_end[n] == -1)
                    m_end[n] = offset;
            } else {
                int n = it->op - OPEN;
                if (m_start[n] == -1)
                    m_start[n] = offset;
            }
        }
    }
    m_start[0] = static_cast<int32_t>(at - m_text);
    m_end[0] = static_cast<int32_t>(st.end - m_text);
    return true;
}
