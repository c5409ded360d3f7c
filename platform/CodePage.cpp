/*
 * Converts text between the ANSI code pages, UTF-16 and UTF-8, and maps case, compares, counts and
 * cuts text in a page without splitting its characters. ForNumber builds each page once and keeps
 * it for the life of the process; the constructor fills its tables. Single-byte pages then work
 * from tables alone, double-byte pages convert through iconv under a lock, and UTF-8 is decoded
 * here, with Windows-1252 reading what is not valid UTF-8. The free Ansi functions go through the
 * active page, which is chosen on first use from the environment or the locale.
 */
#include "platform/CodePage.h"
#include "platform/CodeLetters.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>

static_assert(std::endian::native == std::endian::little, "UTF-16LE is handed to iconv as char16_t");

namespace platform {

namespace {

// Windows-1252 at 0x80-0x9F; the five bytes Windows leaves undefined map to the C1
// controls of the same value, as Windows maps them. 0x00-0x7F and 0xA0-0xFF are
// Latin-1.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ---- UTF-8 -----------------------------------------------------------------------

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // The Euro sign 0x20AC gives E2 82 AC: the top 4 bits, then 6, then 6.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ---- the registry of pages ---------------------------------------------------------

const char* IconvName(unsigned number)
{
    // 1252 and 65001 are missing because they are handled without iconv. IsSupported reads nullptr
    // as an unknown page, so a page added here becomes supported at once.
    switch (number) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
    }
}

// The bits of CodePage::m_word.
constexpr uint8_t kWordLetter = 1, kWordUpper = 2, kWordByItself = 4;

bool IsDoubleByte(unsigned number) { return number == 932 || number == 936 || number == 949 || number == 950; }

bool IsSupported(unsigned number) { return number == 1252 || number == 65001 || IconvName(number) != nullptr; }

} // namespace

// ---- iconv for the double-byte pages -------------------------------------------------

struct CodePage::Converter {
    // An iconv descriptor carries state between calls, so ToUtf16 and FromUtf16 hold this lock for
    // a whole conversion. One lock serves both directions.
    std::mutex lock;
    // The value iconv_open returns on failure; the destructor closes only what was opened.
    iconv_t toUtf16 = (iconv_t)-1;
    iconv_t fromUtf16 = (iconv_t)-1;

    ~Converter()
    {
        if (toUtf16 != (iconv_t)-1)
            iconv_close(toUtf16);
        if (fromUtf16 != (iconv_t)-1)
            iconv_close(fromUtf16);
    }

    // Runs one conversion; on a sequence that cannot be converted, `bad` is called with
    // the remaining input and returns how many input bytes to skip.
    template <class Bad>
    static void Run(iconv_t cd, const char* data, size_t size, std::string& out, Bad bad)
    {
        // Clears any state an earlier conversion left in the shared descriptor.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(data);
        size_t inLeft = size;
        char buffer[1024];
        // Each pass fills the buffer from its start and appends what came out. A full buffer
        // (E2BIG) is no error: the loop goes on where iconv stopped.
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
            // Kept before the append, which may allocate and change errno.
            int err = errno;
            out.append(buffer, size_t(o - buffer));
            if (r == size_t(-1) && err != E2BIG) {
                // The callback must return at least 1 and at most inLeft: with 0 the loop would
                // not end, and with more inLeft would wrap around.
                size_t skip = bad(in, inLeft, out);
                in += skip;
                inLeft -= skip;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }
};

// Every page starts from identity tables with ASCII case. Single-byte pages then get decoding,
// encoding, case and collation tables for the upper half, double-byte pages their lead bytes and a
// converter, and UTF-8 nothing more.
CodePage::CodePage(unsigned number) : m_number(number), m_singleByte(number != 65001 && !IsDoubleByte(number))
{
    for (int i = 0; i < 256; ++i) {
        m_lower[i] = m_upper[i] = (unsigned char)i;
        m_decode[i] = char16_t(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        m_lower[c] = (unsigned char)(c + 32);
        m_upper[c + 32] = (unsigned char)c;
    }
    for (int c = 0; c < 256; ++c) {
        const bool digit = c >= '0' && c <= '9', upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        m_word[c] = uint8_t((digit || upper || lower ? kWordLetter : 0) | (upper ? kWordUpper : 0));
    }

    if (!m_singleByte) {
        if (number == 932) {
            // In 932 the bytes between the two lead ranges are characters of one byte, the
            // half-width katakana among them.
            for (int c = 0x81; c <= 0x9F; ++c)
                m_lead[c] = true;
            for (int c = 0xE0; c <= 0xFC; ++c)
                m_lead[c] = true;
        } else if (number != 65001) {
            for (int c = 0x81; c <= 0xFE; ++c)
                m_lead[c] = true;
        }
        if (number != 65001) {
            m_converter = std::make_unique<Converter>();
            m_converter->toUtf16 = iconv_open("UTF-16LE", IconvName(number));
            m_converter->fromUtf16 = iconv_open(IconvName(number), "UTF-16LE");
        }
        // The encoding and collation tables are not filled for these pages, so the methods that
        // read them test m_singleByte first.
        return;
    }

    // Single-byte pages: the decoding table, the reverse table, then case and
    // collation tables derived from the Unicode characters.
    if (number == 1252) {
        for (int i = 0; i < 32; ++i)
            m_decode[0x80 + i] = k1252High[i];
    } else {
        // Asks iconv for one byte at a time, so the table also shows which bytes the page leaves
        // undefined.
        iconv_t cd = iconv_open("UTF-16LE", IconvName(number));
        for (int b = 0x80; b < 0x100; ++b) {
            char in = char(b);
            char16_t unit = 0;
            char* ip = &in;
            size_t inLeft = 1;
            char* op = reinterpret_cast<char*>(&unit);
            size_t outLeft = 2;
            // Each byte must be decoded on its own, without state from the one before.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // outLeft is 0 only when the byte gave a full UTF-16 unit; a call that succeeds but
            // writes nothing does not count.
            bool ok = cd != (iconv_t)-1 && iconv(cd, &ip, &inLeft, &op, &outLeft) != size_t(-1) && outLeft == 0;
            // Undefined bytes of 0x80-0x9F map to the C1 control of the same value, as
            // Windows maps them; others to the replacement character.
            m_decode[b] = ok ? unit : b < 0xA0 ? char16_t(b) : codeletters::kReplacement;
        }
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
    // Indexed by any UTF-16 unit. The zero fill means that the page has no byte for that unit.
    m_encode.reset(new uint8_t[0x10000]());
    // Runs downwards so that the lowest byte wins where two decode to the same character. Byte 0
    // is left out, since 0 already stands for no byte; FromUtf16 tells a real NUL apart by the
    // unit itself.
    for (int b = 0xFF; b > 0; --b)
        if (m_decode[b] != codeletters::kReplacement)
            m_encode[m_decode[b]] = uint8_t(b);
    for (int b = 0; b < 256; ++b) {
        char16_t u = m_decode[b];
        char16_t lo = codeletters::UniLower(u), up = codeletters::UniUpper(u);
        // The case changes only where the partner is in the page too. In 1252, 0xFF goes up to
        // U+0178, which is byte 0x9F; without a byte for the partner the character keeps its case.
        if (lo != u && m_encode[lo])
            m_lower[b] = m_encode[lo];
        if (up != u && m_encode[up])
            m_upper[b] = m_encode[up];
        // The folded character itself, which orders letters that share a base letter when the
        // primary weights tie.
        m_secondary[b] = lo;
        m_primary[b] = codeletters::Primary(lo);
        // Only the upper half is set here; the ASCII bits were set above for every page.
        if (b >= 0x80 && u != codeletters::kReplacement && codeletters::IsLetterOrDigit(u))
            m_word[b] = uint8_t(kWordLetter | (lo != u ? kWordUpper : 0) |
                                (codeletters::IsWordByItself(u) ? kWordByItself : 0));
    }
}

// Defined here, where Converter is a complete type and can be destroyed.
CodePage::~CodePage() = default;

const CodePage* CodePage::ForNumber(unsigned number)
{
    if (!IsSupported(number))
        return nullptr;
    // Pages are made once and never destroyed: other threads may hold them.
    static std::mutex lock;
    // Held by a pointer that is never freed, so pages can still be used while static objects are
    // destroyed at exit.
    static auto* pages = new std::map<unsigned, CodePage*>;
    std::lock_guard<std::mutex> guard(lock);
    CodePage*& page = (*pages)[number];
    // The page is built with the lock held, so the constructor must not call ForNumber, which
    // would wait for itself.
    if (!page)
        page = new CodePage(number);
    return page;
}

namespace {

// Windows-1252, which reads the bytes that start no UTF-8 character (text an earlier
// build stored): found once, not under the pages' lock at every such byte.
const CodePage& Windows1252()
{
    static const CodePage* const page = CodePage::ForNumber(1252);
    return *page;
}

} // namespace

namespace {

// Null until the first call of Active.
std::atomic<const CodePage*> g_activePage{nullptr};

const CodePage& ChooseActivePage()
{
    const char* env = getenv("PELBO_ACP");
    // An empty variable counts as unset and gives no message.
    if (env && *env) {
        char* end = nullptr;
        unsigned long n = strtoul(env, &end, 10);
        // The whole value must be a number: "1251x" and "70000" both lead to the message and the
        // locale's page.
        if (end && *end == 0 && n <= 65535) {
            if (const CodePage* page = CodePage::ForNumber(unsigned(n)))
                return *page;
        }
        fprintf(stderr, "pelbo: PELBO_ACP=%s is not a supported code page; using the locale's\n", env);
    }
    const CodePage* page = CodePage::ForNumber(LocaleAnsiCodePage());
    // UTF-8 is supported without iconv, so this last lookup never gives null.
    return page ? *page : *CodePage::ForNumber(65001);
}

// The code of a valid UTF-8 sequence of n bytes (Utf8SequenceSize).
uint32_t DecodeUtf8(const unsigned char* p, size_t n)
{
    switch (n) {
    case 1: return p[0];
    case 2: return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    case 3: return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    default: return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    }
}

// The upper or lower case of the valid UTF-8 character of n bytes at p, written to
// out (n bytes): the character itself when its partner takes another number of bytes.
void CaseOfUtf8Char(const unsigned char* p, size_t n, bool lower, char* out)
{
    memcpy(out, p, n);
    // One-byte characters are left to the callers' tables, and four-byte ones lie beyond what the
    // char16_t case functions take. Both stay as copied.
    if (n != 2 && n != 3)
        return;
    const uint32_t code = DecodeUtf8(p, n);
    const char16_t mapped = lower ? codeletters::UniLower(char16_t(code)) : codeletters::UniUpper(char16_t(code));
    // The result must fill exactly n bytes, as MapBytes works in place. Lowering C3 89 (0xC9)
    // gives 0xE9, written as C3 A9.
    if (mapped != code && n == 2 && mapped >= 0x80 && mapped < 0x800) {
        out[0] = char(0xC0 | (mapped >> 6));
        out[1] = char(0x80 | (mapped & 0x3F));
    } else if (mapped != code && n == 3 && mapped >= 0x800) {
        out[0] = char(0xE0 | (mapped >> 12));
        out[1] = char(0x80 | ((mapped >> 6) & 0x3F));
        out[2] = char(0x80 | (mapped & 0x3F));
    }
}

// The bytes of a valid UTF-8 character at p (0 when none starts there).
size_t Utf8SequenceSize(const unsigned char* p, size_t left)
{
    // Reads the first byte at once, so left must be at least 1.
    unsigned char c = p[0];
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so none of
    // them starts a character.
    size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    if (length > 1) {
        unsigned char second = p[1];
        // The second byte settles what the first leaves open: after E0 and F0 a low one makes an
        // overlong form, after ED a high one makes a surrogate (ED A0 80 would be U+D800), and
        // after F4 a high one passes U+10FFFF.
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second >= 0x90))
            return 0;
    }
    return length;
}

} // namespace

const CodePage& CodePage::Active()
{
    // The acquire pairs with the store of the pointer, so a thread that sees the page also sees
    // its finished tables.
    const CodePage* page = g_activePage.load(std::memory_order_acquire);
    if (page)
        return *page;
    static std::once_flag once;
    std::call_once(once, [] {
        const CodePage* chosen = &ChooseActivePage();
        const CodePage* expected = nullptr;
        // Fills the slot only while it is null, so a page that is already active stays.
        g_activePage.compare_exchange_strong(expected, chosen);
    });
    return *g_activePage.load(std::memory_order_acquire);
}

unsigned CodePage::SetActiveForTest(unsigned number)
{
    // Calling Active first makes the regular choice happen before it is replaced. The number
    // returned lets the caller restore the old page; an unsupported number changes nothing.
    unsigned previous = Active().Number();
    if (const CodePage* page = ForNumber(number))
        g_activePage.store(page, std::memory_order_release);
    return previous;
}

size_t CodePage::CharSize(const char* text, size_t left) const
{
    // 0 comes back only when nothing is left; otherwise the result is at least 1 and at most left,
    // which the loops of CutLength and CharCount rely on to end within the text.
    if (left == 0)
        return 0;
    const unsigned char c = (unsigned char)text[0];
    if (c < 0x80)
        return 1;
    if (m_number == 65001) {
        size_t n = Utf8SequenceSize((const unsigned char*)text, left);
        // A byte that starts no valid character counts as a character by itself.
        return n ? n : 1;
    }
    // A lead byte at the end or before a NUL stands alone, so a character never swallows the
    // terminator.
    return m_lead[c] && left >= 2 && text[1] != 0 ? 2 : 1;
}

// Gives the longest length within limit that ends between characters. It walks from the front
// because in a double-byte page a second byte can look like a lead byte. In UTF-8, 61 C3 A9 cut at
// 2 gives 1.
size_t CodePage::CutLength(std::string_view text, size_t limit) const
{
    if (text.size() <= limit)
        return text.size();
    if (m_singleByte)
        return limit;
    size_t at = 0;
    while (at < limit) {
        size_t n = CharSize(text.data() + at, text.size() - at);
        if (at + n > limit)
            break;
        at += n;
    }
    return at;
}

// Finds how much of the text can be used when it may stop in the middle of a character, as a block
// read from a stream can; the rest belongs before the next block.
size_t CodePage::CompleteLength(std::string_view text) const
{
    if (m_singleByte || text.empty())
        return text.size();
    const unsigned char* p = (const unsigned char*)text.data();
    const size_t n = text.size();
    if (m_number == 65001) {
        // Steps back over the trailing continuation bytes to the byte that should have started the
        // last character.
        size_t start = n;
        while (start > 0 && n - start < 4 && (p[start - 1] & 0xC0) == 0x80)
            --start;
        // Continuation bytes alone have no start to wait for, so the text is passed whole.
        if (start == 0)
            return n;
        --start;
        const unsigned char c = p[start];
        const size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        // Holds back only a true lead byte whose character needs more bytes than are there. For 61
        // E2 82 the lead is at 1, needs 3 and has 2, so the result is 1. Invalid bytes are not
        // held back, as more input would not complete them.
        return need > n - start && c >= 0xC2 && c <= 0xF4 ? start : n;
    }
    size_t at = 0;
    // Only a walk from the start tells whether the last byte is a lead or the second half of a
    // character.
    while (at < n) {
        if (m_lead[p[at]] && at + 1 == n)
            return at;
        at += m_lead[p[at]] ? 2 : 1;
    }
    return n;
}

size_t CodePage::CharCount(std::string_view text) const
{
    if (m_singleByte)
        return text.size();
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count)
        at += CharSize(text.data() + at, text.size() - at);
    return count;
}

unsigned CodePageOfCodeset(std::string_view codeset)
{
    // Compared without case, '-' and '_': "UTF-8", "utf8", "ISO_8859-1" ...
    std::string key;
    for (char c : codeset) {
        if (c == '-' || c == '_' || c == ' ')
            continue;
        key += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    // Sets that are no Windows page themselves get one for the same script: KOI8-R gives 1251 and
    // EUC-JP 932. "ansix3.41968" is the C locale's ANSI_X3.4-1968; plain ASCII goes to UTF-8,
    // which contains it.
    static const struct {
        const char* name;
        unsigned page;
    } kSets[] = {
        {"utf8", 65001},      {"ansix3.41968", 65001}, {"ascii", 65001},     {"usascii", 65001},
        {"iso88591", 1252},   {"iso885915", 1252},     {"cp1252", 1252},     {"windows1252", 1252},
        {"iso88592", 1250},   {"cp1250", 1250},        {"windows1250", 1250}, {"iso885916", 1250},
        {"iso88595", 1251},   {"koi8r", 1251},         {"koi8u", 1251},      {"cp1251", 1251},
        {"windows1251", 1251}, {"iso88597", 1253},     {"cp1253", 1253},     {"iso88599", 1254},
        {"cp1254", 1254},     {"iso88598", 1255},      {"cp1255", 1255},     {"iso88596", 1256},
        {"cp1256", 1256},     {"iso885913", 1257},     {"iso88594", 1257},   {"cp1257", 1257},
        {"cp1258", 1258},     {"tis620", 874},         {"cp874", 874},       {"eucjp", 932},
        {"shiftjis", 932},    {"sjis", 932},           {"cp932", 932},       {"gb2312", 936},
        {"gbk", 936},         {"gb18030", 936},        {"cp936", 936},       {"euckr", 949},
        {"cp949", 949},       {"big5", 950},           {"big5hkscs", 950},   {"cp950", 950},
    };
    for (const auto& set : kSets)
        if (key == set.name)
            return set.page;
    // 0 means an unknown name, on which LocaleAnsiCodePage goes on to its next source.
    return 0;
}

unsigned LocaleAnsiCodePage()
{
    // The locale is asked without setting it: the process locale stays the C locale's
    // for everything else the program does.
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr)) {
        // Looked up before the locale is freed, as the name may live in it.
        unsigned page = CodePageOfCodeset(nl_langinfo_l(CODESET, locale));
        freelocale(locale);
        if (page)
            return page;
    }
    // A locale that is not installed still names its set ("de_DE.UTF-8").
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value)
            continue;
        const char* dot = strchr(value, '.');
        if (!dot)
            break;
        std::string_view set(dot + 1);
        // Drops a modifier: "de_DE.ISO-8859-15@euro" leaves "ISO-8859-15".
        set = set.substr(0, set.find('@'));
        if (unsigned page = CodePageOfCodeset(set))
            return page;
        break;
    }
    return 65001;
}

std::string AnsiTruncate(std::string_view text, size_t limit)
{
    return std::string(text.substr(0, AnsiCutLength(text, limit)));
}

// Serves both Lower and Upper: table must be this page's m_lower or m_upper, and its address tells
// the direction. The result has as many bytes as the text.
std::string CodePage::MapBytes(std::string_view text, const unsigned char* table) const
{
    if (m_number == 65001 && !IsUtf8OrAscii(text)) {
        // Windows-1252 text of an earlier build: its case as it was read.
        const CodePage& page = Windows1252();
        // The table belongs to this page and knows only ASCII case, so the matching one of the
        // 1252 page takes its place. That page is single-byte, so the call goes no deeper.
        return page.MapBytes(text, table == m_lower ? page.m_lower : page.m_upper);
    }
    std::string out(text);
    if (m_number == 65001) {
        for (size_t i = 0; i < out.size();) {
            unsigned char c = (unsigned char)out[i];
            if (c < 0x80) {
                out[i++] = char(table[c]);
                continue;
            }
            size_t n = Utf8SequenceSize((const unsigned char*)out.data() + i, out.size() - i);
            if (n == 0) {
                ++i;
                continue;
            }
            CaseOfUtf8Char((const unsigned char*)out.data() + i, n, table == m_lower, out.data() + i);
            i += n;
        }
        return out;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = (unsigned char)out[i];
        // The second byte may have the value of an ASCII letter: in 932 the character 83 41 would
        // turn into another one if its 41 were lowered.
        if (m_lead[c])
            ++i;  // the second byte of a double-byte character stays
        else
            out[i] = char(table[c]);
    }
    return out;
}

// Needs left to be at least 1. The size returned is how far a scan for words moves on.
CodePage::WordChar CodePage::WordCharAt(const char* text, size_t left) const
{
    const unsigned char c = (unsigned char)text[0];
    auto fromBits = [](uint8_t bits, size_t size) {
        return WordChar{uint8_t(size), (bits & kWordLetter) != 0, (bits & kWordUpper) != 0,
                        (bits & kWordByItself) != 0};
    };
    if (c < 0x80 || m_singleByte)
        return fromBits(m_word[c], 1);
    if (m_number != 65001) {
        // A double-byte page is not decoded here: its characters count as letters.
        return WordChar{uint8_t(CharSize(text, left)), true, false, false};
    }
    const size_t n = Utf8SequenceSize((const unsigned char*)text, left);
    // Unlike MapBytes, which judges the whole text, this reads just the one stray byte as
    // Windows-1252 and goes on in UTF-8 after it.
    if (n == 0)
        return fromBits(Windows1252().m_word[c], 1);
    const uint32_t code = DecodeUtf8((const unsigned char*)text, n);
    const bool letter = codeletters::IsLetterOrDigit(code);
    // A letter is upper case when lowering changes it. Codes beyond 0xFFFF do not fit the case
    // function and count as having no case.
    return WordChar{uint8_t(n), letter, letter && code <= 0xFFFF && codeletters::UniLower(char16_t(code)) != code,
                    codeletters::IsWordByItself(code)};
}

// Writes the lower-case form to out and returns its size, which is also the number of bytes read.
// Needs left to be at least 1.
size_t CodePage::FoldCharAt(const char* text, size_t left, char out[4]) const
{
    const unsigned char c = (unsigned char)text[0];
    if (c < 0x80 || m_singleByte) {
        out[0] = char(m_lower[c]);
        return 1;
    }
    if (m_number != 65001) {
        const size_t n = CharSize(text, left);
        memcpy(out, text, n); // the second byte of a double-byte character stays
        return n;
    }
    const size_t n = Utf8SequenceSize((const unsigned char*)text, left);
    if (n == 0) {
        out[0] = char(Windows1252().m_lower[c]);
        return 1;
    }
    // Only a partner of the same size takes the character's place.
    CaseOfUtf8Char((const unsigned char*)text, n, true, out);
    return n;
}

// Both texts must have length bytes. Accents count here, unlike in the primary weights of
// CompareNoCase.
bool CodePage::EqualNoCase(const char* a, const char* b, size_t length) const
{
    size_t at = 0;
    while (at < length) {
        const unsigned char ca = (unsigned char)a[at], cb = (unsigned char)b[at];
        // Plain table lookup where both bytes are whole characters; if just one side is ASCII, the
        // folding below finds the difference.
        if ((ca < 0x80 && cb < 0x80) || m_singleByte) {
            if (m_lower[ca] != m_lower[cb])
                return false;
            ++at;
            continue;
        }
        char fa[4], fb[4];
        const size_t na = FoldCharAt(a + at, length - at, fa);
        const size_t nb = FoldCharAt(b + at, length - at, fb);
        // Equal sizes are checked first, so one step of na keeps both sides at the start of a
        // character.
        if (na != nb || memcmp(fa, fb, na) != 0)
            return false;
        at += na;
    }
    return true;
}

std::string CodePage::Lower(std::string_view text) const { return MapBytes(text, m_lower); }
std::string CodePage::Upper(std::string_view text) const { return MapBytes(text, m_upper); }

std::u16string CodePage::ToUtf16(std::string_view text) const
{
    if (m_number == 65001) {
        // Text an earlier build stored in Windows-1252 is no valid UTF-8: it reads as
        // it was written.
        if (!IsUtf8OrAscii(text))
            return Windows1252().ToUtf16(text);
        return Utf8ToUtf16(text);
    }
    std::u16string out;
    if (m_singleByte) {
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = m_decode[(unsigned char)text[i]];
        return out;
    }
    std::string bytes;
    {
        // The descriptor is shared by every thread that uses the page.
        std::lock_guard<std::mutex> guard(m_converter->lock);
        Converter::Run(m_converter->toUtf16, text.data(), text.size(), bytes, [](const char*, size_t, std::string& o) {
            // U+FFFD in little-endian order. Only one byte is skipped, so the byte after a bad
            // lead is read afresh.
            o.append("\xFD\xFF", 2);
            return size_t(1);
        });
    }
    out.resize(bytes.size() / 2);
    memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string CodePage::FromUtf16(std::u16string_view text) const
{
    if (m_number == 65001)
        return Utf16ToUtf8(text);
    std::string out;
    if (m_singleByte) {
        // Enough room, since no unit gives more than one byte; a surrogate pair gives one for two
        // and the end is trimmed.
        out.resize(text.size());
        size_t n = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t u = text[i];
            uint8_t b = m_encode[u];
            // 0 from the table means no such character, except for NUL, which is encoded as 0.
            if (b == 0 && u != 0) {
                b = '?';
                // Takes both halves of a pair, so one missing character gives one '?' and not two.
                if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1]))
                    ++i;
            }
            out[n++] = char(b);
        }
        out.resize(n);
        return out;
    }
    std::lock_guard<std::mutex> guard(m_converter->lock);
    Converter::Run(m_converter->fromUtf16, reinterpret_cast<const char*>(text.data()), text.size() * 2, out,
                   [](const char* rest, size_t left, std::string& o) {
                       o += '?';
                       char16_t u[2] = {0, 0};
                       // The input is whole 16-bit units, so at least two bytes remain. A pair is
                       // skipped as four bytes for its single '?'.
                       memcpy(u, rest, left >= 4 ? 4 : 2);
                       return left >= 4 && IsHigh(u[0]) && IsLow(u[1]) ? size_t(4) : size_t(2);
                   });
    return out;
}

std::string CodePage::ToUtf8(std::string_view text) const
{
    if (m_number == 65001) {
        if (!IsUtf8OrAscii(text))
            return Windows1252().ToUtf8(text);
        return std::string(text);
    }
    // Other pages go through UTF-16, so bytes they do not define arrive as U+FFFD.
    return Utf16ToUtf8(ToUtf16(text));
}

std::string CodePage::FromUtf8(std::string_view text) const
{
    if (m_number == 65001)
        // Bytes that are no valid UTF-8 become U+FFFD, as in every other page.
        return IsUtf8OrAscii(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
    return FromUtf16(Utf8ToUtf16(text));
}

// Three levels: the first differing primary weight decides, then the shorter text comes first,
// then the first accent difference. Texts that differ only in case give 0.
int CodePage::CompareSingleByte(std::string_view a, std::string_view b) const
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int secondary = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca == cb)
            continue;
        uint32_t pa = m_primary[ca], pb = m_primary[cb];
        if (pa != pb)
            return pa < pb ? -1 : 1;
        // Remembered but not returned, as a later primary difference outranks it. In 1252,
        // "resume" against "r\xE9sum\xE9" ties on every primary weight, and 0x65 below 0xE9 then
        // gives -1.
        if (secondary == 0 && m_secondary[ca] != m_secondary[cb])
            secondary = m_secondary[ca] < m_secondary[cb] ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return secondary;
}

int CodePage::CompareNoCase(std::string_view a, std::string_view b) const
{
    if (m_singleByte)
        return CompareSingleByte(a, b);
    int secondary = 0;
    if (m_number == 65001) {
        // A leading run of ASCII is compared in place: its bytes are its UTF-16 units
        // whether the rest reads as UTF-8 or as Windows-1252, and the rest converts on
        // its own to the units it has in the whole. Sorting a long list compares
        // mostly such text, and converting both sides every time cost far more.
        const size_t shorter = a.size() < b.size() ? a.size() : b.size();
        size_t i = 0;
        for (; i < shorter; ++i) {
            const unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
            if (ca >= 0x80 || cb >= 0x80)
                break;
            if (ca == cb)
                continue;
            char16_t la = codeletters::UniLower(ca), lb = codeletters::UniLower(cb);
            uint32_t pa = codeletters::Primary(la), pb = codeletters::Primary(lb);
            if (pa != pb)
                return pa < pb ? -1 : 1;
            if (secondary == 0 && la != lb)
                secondary = la < lb ? -1 : 1;
        }
        // Both sides lose the same number of characters, and an accent difference found so far
        // stays in secondary for the loop below.
        a.remove_prefix(i);
        b.remove_prefix(i);
        // One side was all ASCII and equal so far, so length decides before secondary, as in the
        // other paths.
        if (a.empty() || b.empty()) {
            if (a.size() != b.size())
                return a.empty() ? -1 : 1;
            return secondary;
        }
    }
    // From here the single-byte rules apply to UTF-16 units. Surrogate halves weigh as symbols, so
    // characters beyond the basic plane sort before digits and letters.
    std::u16string ua = ToUtf16(a), ub = ToUtf16(b);
    size_t n = ua.size() < ub.size() ? ua.size() : ub.size();
    for (size_t i = 0; i < n; ++i) {
        if (ua[i] == ub[i])
            continue;
        char16_t la = codeletters::UniLower(ua[i]), lb = codeletters::UniLower(ub[i]);
        uint32_t pa = codeletters::Primary(la), pb = codeletters::Primary(lb);
        if (pa != pb)
            return pa < pb ? -1 : 1;
        if (secondary == 0 && la != lb)
            secondary = la < lb ? -1 : 1;
    }
    if (ua.size() != ub.size())
        return ua.size() < ub.size() ? -1 : 1;
    return secondary;
}

// ---- free functions ------------------------------------------------------------------

unsigned AnsiCodePage() { return CodePage::Active().Number(); }

// Both pointers become string views, so they must not be null and must end in a NUL.
int AnsiCompareNoCase(const char* a, const char* b) { return CodePage::Active().CompareNoCase(a, b); }

std::u16string AnsiToUtf16(std::string_view text) { return CodePage::Active().ToUtf16(text); }
std::string Utf16ToAnsi(std::u16string_view text) { return CodePage::Active().FromUtf16(text); }
std::string AnsiToUtf8(std::string_view text) { return CodePage::Active().ToUtf8(text); }
std::string Utf8ToAnsi(std::string_view text) { return CodePage::Active().FromUtf8(text); }

// Reads strictly as UTF-8, without the Windows-1252 reading that CodePage::ToUtf16 applies first.
// Bad input never fails but gives U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Always enough: no character has more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    const unsigned char* p = (const unsigned char*)text.data();
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
            continue;
        }
        int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (c > 0xF4)
            len = 0;
        uint32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        int k = 1;
        // Stops at the first byte that does not continue the character or at the end of the text;
        // k then counts the bytes that belong together.
        for (; len && k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        bool ok = len && k == len;
        // Refuses overlong forms, surrogates and values past U+10FFFF. Two bytes need no test, as
        // leads below C2 were refused already.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out += codeletters::kReplacement;
            // Skips the lead with the continuation bytes read, but not the byte that broke the
            // sequence: E2 82 41 gives one U+FFFD and then 'A'.
            i += len && k > 1 ? size_t(k) : 1;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits left over: U+1F600 leaves 0xF600, whose top half 0x3D gives D83D
            // and whose low half 0x200 gives DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 | (cp >> 10));
            out += char16_t(0xDC00 | (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += size_t(len);
    }
    return out;
}

// True for empty text as well. One bad sequence makes the whole text invalid, on which the UTF-8
// page reads all of it as Windows-1252.
bool IsUtf8OrAscii(std::string_view text)
{
    const unsigned char* p = (const unsigned char*)text.data();
    size_t i = 0, n = text.size();
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t k = Utf8SequenceSize(p + i, n - i);
        if (k == 0)
            return false;
        i += k;
    }
    return true;
}

// Stricter than IsUtf8OrAscii: the text must also hold at least one character beyond ASCII, so
// empty and plain ASCII text give false, as nothing in them points to UTF-8.
bool IsUtf8Text(std::string_view text)
{
    bool beyondAscii = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                                                 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        // Overlong three- and four-byte forms, surrogates and values past U+10FFFF.
        const unsigned char second = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second >= 0x90))
            return false;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // Joins the halves again: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            // A half without its partner has no valid UTF-8 form; written as it is, it would make
            // IsUtf8OrAscii reject the whole result.
            AppendUtf8(out, codeletters::kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace platform
