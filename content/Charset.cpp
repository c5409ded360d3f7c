/*
 * Describes character sets and converts text between their bytes and UTF-16. Table charsets point
 * each of their 256 byte values at an entry of one shared CharTable; an entry holds the Unicode
 * code, a dense index and marks for the charset numbers that can encode it. Decoding follows the
 * pointer to the code, while encoding finds the entry and uses its index in a reverse table built
 * on first use. The shared table must therefore be filled before any reverse table is requested.
 * Wide Unicode charsets compute their conversions instead, and the base class supplies the answers
 * of a charset that converts nothing.
 */
#include "content/Charset.h"

#include "base/Hash.h"
#include "platform/CodePage.h"
#include "settings/Params.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace charsetmodel {

// Windows-1252 at 0x80-0x9F; the five undefined bytes stand for themselves.
constexpr uint16_t kAscii1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A minimum, not the final count: the constructor passes it through NextHashSize.
constexpr uint32_t kInitialBuckets = 2099;

// Folds A to Z alone, whatever the locale, so charset names compare alike on every system.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

} // namespace charsetmodel

bool SameCharsetName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (charsetmodel::LowerAscii(a[i]) != charsetmodel::LowerAscii(b[i]))
            return false;
    return true;
}

// Runs of separators yield no empty tokens: "a, ,b" gives "a" and "b", and a text of separators
// gives an empty list.
std::vector<std::string> SplitCharsetTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && charsetmodel::IsSeparator(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !charsetmodel::IsSeparator(text[i]))
            ++i;
        if (i > start)
            tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

// The comparison is exact, case included; of equal items the first one's position is returned, and
// -1 means none.
int ChoiceItems::Find(const std::string& text) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == text)
            return int(i);
    return -1;
}

int ChoiceItems::FindData(uintptr_t data) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].data == data)
            return int(i);
    return -1;
}

// ---- CharTable ------------------------------------------------------------------------

CharTable::CharTable()
{
    // Codes below 256 need no hashing, and their index equals their code. Marks 1 and 2 are the
    // numbers of the UTF-7 and UTF-8 charsets below, which can encode every character here.
    for (int c = 0; c < 256; ++c) {
        m_direct[c].code = uint16_t(c);
        m_direct[c].index = uint16_t(c);
        m_direct[c].Set(1);
        m_direct[c].Set(2);
    }
    // Stands for any character without an entry. Its index is that of '?', so encoding it gives
    // whatever byte the target charset has for '?'.
    m_unmapped.code = '?';
    m_unmapped.index = '?';
    m_unmapped.Set(0);
    m_bucketCount = NextHashSize(charsetmodel::kInitialBuckets);
    m_buckets.assign(m_bucketCount, nullptr);
}

CharTable::~CharTable() = default;

// Relinks the existing nodes instead of copying them, because charsets hold pointers to the
// entries inside. When no larger size is to be had, growth stops for good and the chains simply
// get longer.
void CharTable::Grow()
{
    uint32_t size = NextHashSize(m_bucketCount * 2);
    if (size <= m_bucketCount) {
        m_growthStopped = true;
        return;
    }
    std::vector<Node*> buckets(size, nullptr);
    for (Node* head : m_buckets) {
        while (head) {
            // Saved first, since linking the node into its new bucket overwrites its next pointer.
            Node* next = head->next;
            Node*& slot = buckets[head->entry.code % size];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
    m_bucketCount = size;
}

// Finds or creates the entry for a code and, if encodable, marks it for the given charset number.
// Code 0xFFFF means "no character" and returns the shared unmapped entry before any mark is set on
// it.
CharEntry* CharTable::GetOrAdd(uint16_t code, int number, bool encodable)
{
    if (code == 0xFFFF)
        return &m_unmapped;
    CharEntry* entry = nullptr;
    if (code < 256) {
        entry = &m_direct[code];
    } else {
        for (Node* n = m_buckets[code % m_bucketCount]; n; n = n->next)
            if (n->entry.code == code) {
                entry = &n->entry;
                break;
            }
        if (!entry) {
            Node* node = new (m_arena) Node{};
            node->entry.code = code;
            // Indexes are handed out in order of creation, which keeps the reverse tables dense.
            node->entry.index = uint16_t(m_nextIndex++);
            node->entry.Set(1);
            node->entry.Set(2);
            Node*& slot = m_buckets[code % m_bucketCount];
            node->next = slot;
            slot = node;
            entry = &node->entry;
            // Grows once there is more than one entry per bucket on average. The entry pointer
            // stays valid, as Grow does not move nodes.
            if (++m_entryCount > m_bucketCount && !m_growthStopped)
                Grow();
        }
    }
    if (encodable)
        entry->Set(number);
    return entry;
}

// Unlike GetOrAdd this adds nothing: an unknown code gives the unmapped entry, so the result is
// never null.
const CharEntry* CharTable::Lookup(uint16_t code) const
{
    if (code < 256)
        return &m_direct[code];
    for (const Node* n = m_buckets[code % m_bucketCount]; n; n = n->next)
        if (n->entry.code == code)
            return &n->entry;
    return &m_unmapped;
}

// ---- Charset --------------------------------------------------------------------------

bool Charset::MatchesAlias(std::string_view name) const
{
    // A charset without a MIME name matches no name at all.
    if (m_mimeName.empty())
        return false;
    for (const std::string& token : SplitCharsetTokens(m_aliases))
        if (SameCharsetName(token, name))
            return true;
    return false;
}

// The first token becomes the MIME name: "us-ascii,iso646-us" gives "us-ascii". The full text
// stays as the alias list, so the MIME name matches as an alias too. A text without tokens leaves
// the earlier MIME name in place.
void Charset::SetAliasList(std::string text)
{
    std::vector<std::string> tokens = SplitCharsetTokens(text);
    if (!tokens.empty())
        m_mimeName = tokens[0];
    m_aliases = std::move(text);
    m_isUsAscii = SameCharsetName(m_mimeName, "us-ascii");
}

void Charset::SetCodePageText(std::string text)
{
    m_codePageText = std::move(text);
    // -1 means no code page, and it stays so unless the whole text is a valid number. Signs and
    // blanks are refused up front because strtoul would accept them, turning "-1" into a huge
    // value.
    m_codePage = -1;
    if (m_codePageText.empty() || m_codePageText[0] == '-' || m_codePageText[0] == '+' ||
        m_codePageText[0] == ' ' || m_codePageText[0] == '\t')
        return;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success. Base 0 takes C notation, so
    // "1252" and "0x4E4" give the same page.
    errno = 0;
    unsigned long value = strtoul(m_codePageText.c_str(), &end, 0);
    if (end && *end == 0 && errno == 0 && value <= 0x7FFFFFFF)
        m_codePage = int32_t(value);
}

void Charset::Init(CharsetMgrX&) {}
void Charset::MarkUsedBytes(std::istream&, UsedBytes) const {}
int Charset::CountMappable(const Charset&, const UsedBytes) const { return 0; }
void Charset::FillMappable(const Charset&, UsedBytes out) const { memset(out, 0, 256); }
bool Charset::AllMapTo7Bit(const UsedBytes, const Charset&) const { return true; }
bool Charset::IsAllAscii(const UsedBytes) const { return true; }
// The none charset converts nothing: its text passes unchanged rather than leaving
// the destination unwritten.
void Charset::Translate(const Charset&, const unsigned char* src, size_t len, unsigned char* dst) const
{
    // memmove allows src and dst to be the same buffer.
    if (len)
        memmove(dst, src, len);
}
size_t Charset::ToWide(const unsigned char*, size_t, bool, char16_t*) const { return 0; }
size_t Charset::ToNarrow(const char16_t*, size_t, bool, unsigned char*) const { return 0; }
const CharsetList* Charset::FindOutboundList(std::string_view) const { return nullptr; }
bool Charset::FindInboundCharset(std::string_view, Charset*&) const { return false; }
void Charset::FillListControls(ChoiceItems&, ChoiceItems&, ChoiceItems&) const {}
void Charset::FillCharsetChoice(ChoiceItems&, const Charset*, bool) const {}
void Charset::FillEncodableList(ChoiceItems&, const UsedBytes) const {}
bool Charset::IsCompatible(const Charset&) const { return false; }
bool Charset::IsUnicodeCapable(bool) const { return false; }
bool Charset::AllUsedMapped(const UsedBytes) const { return false; }

// ---- TableCharset ---------------------------------------------------------------------

TableCharset::TableCharset(CharTable& table, std::string name, std::string description, std::string aliases,
                           int32_t number)
    : m_table(table), m_hasTable(true)
{
    m_name = std::move(name);
    m_description = std::move(description);
    SetAliasList(std::move(aliases));
    m_number = number;
    // Every byte starts at the unmapped entry, so the methods below can follow the pointers
    // without testing for null.
    for (auto& e : m_entries)
        e = table.Unmapped();
}

TableCharset::TableCharset(CharTable& table, int32_t number) : m_table(table), m_hasTable(false)
{
    m_number = number;
    for (auto& e : m_entries)
        e = table.Unmapped();
}

// Sets a mark for each byte value met and clears none, so the caller zeroes the array first and
// may add up several streams.
void TableCharset::MarkUsedBytes(std::istream& in, UsedBytes used) const
{
    std::streambuf* buf = in.rdbuf();
    if (!buf)
        return;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof())
            break;
        used[c & 0xFF] = 1;
        // The trail byte of a double-byte character is no character of its own.
        if (m_multiByte && platform::IsCodePageLeadByte(unsigned(m_codePage), (unsigned char)c) &&
            buf->sbumpc() == std::char_traits<char>::eof())
            break;
    }
    // Reading the buffer directly bypasses the stream's state, so the end is recorded by hand.
    in.setstate(std::ios::eofbit);
}

// Counts distinct byte values, not occurrences: for "aab" the result is at most 2.
int TableCharset::CountMappable(const Charset& other, const UsedBytes used) const
{
    int count = 0;
    for (int b = 0; b < 256; ++b)
        if (used[b] && m_entries[b]->Has(other.GetNumber()))
            ++count;
    return count;
}

void TableCharset::FillMappable(const Charset& other, UsedBytes out) const
{
    for (int b = 0; b < 256; ++b)
        out[b] = m_entries[b]->Has(other.GetNumber()) ? 1 : 0;
}

bool TableCharset::AllMapTo7Bit(const UsedBytes used, const Charset& other) const
{
    const unsigned char* reverse = other.GetReverseTable();
    if (!reverse)
        return false;
    // A character the other charset lacks reads as '?' (0x3F) and so passes as 7-bit; this test
    // does not tell whether anything is lost.
    for (int b = 0; b < 256; ++b)
        if (used[b] && reverse[m_entries[b]->index] >= 0x80)
            return false;
    return true;
}

bool TableCharset::IsAllAscii(const UsedBytes used) const
{
    // Tests the Unicode code, not the byte: byte 0x80 of the ASCII charset below decodes to 0x20AC
    // and fails.
    for (int b = 0; b < 256; ++b)
        if (used[b] && m_entries[b]->code > 0x7F)
            return false;
    return true;
}

void TableCharset::Translate(const Charset& other, const unsigned char* src, size_t len, unsigned char* dst) const
{
    const unsigned char* reverse = other.GetReverseTable();
    if (!reverse) {
        memset(dst, '?', len);
        return;
    }
    // Byte to byte through one 256-entry table, built per call: the two lookups
    // folded into one keep the loop at memory speed.
    unsigned char direct[256];
    for (int b = 0; b < 256; ++b)
        direct[b] = reverse[m_entries[b]->index];
    for (size_t i = 0; i < len; ++i)
        dst[i] = direct[src[i]];
}

// dst needs room for len units. By table, each byte gives one unit; a charset without a code page
// gives 0 units otherwise.
size_t TableCharset::ToWide(const unsigned char* src, size_t len, bool useTable, char16_t* dst) const
{
    if (useTable) {
        for (size_t i = 0; i < len; ++i)
            dst[i] = m_entries[src[i]]->code;
        return len;
    }
    if (m_codePage < 0)
        return 0;
    if (m_codePage == 65001) {
        // The program's own text under a UTF-8 ANSI page: read without iconv (every
        // message shown passes here), and as the ANSI page reads it, so that a draft an
        // earlier build kept in Windows-1252 goes out as it was written.
        const std::u16string wide =
            platform::CodePage::ForNumber(65001)->ToUtf16(std::string_view(reinterpret_cast<const char*>(src), len));
        // UTF-8 does not need more UTF-16 units than it has bytes (a four-byte character takes
        // two), but the limit protects dst in any case.
        const size_t n = std::min(wide.size(), len);
        std::copy_n(wide.data(), n, dst);
        return n;
    }
    return platform::CodePageToWide(unsigned(m_codePage), false, reinterpret_cast<const char*>(src), len, dst, len);
}

// By table, dst receives at most count bytes; by code page up to 4 * count, so callers must allow
// for the larger size.
size_t TableCharset::ToNarrow(const char16_t* src, size_t count, bool useTable, unsigned char* dst) const
{
    if (useTable) {
        const unsigned char* reverse = GetReverseTable();
        size_t n = 0;
        for (size_t i = 0; i < count; ++i) {
            char16_t u = src[i];
            // A character beyond the BMP is no table's: one '?' for its pair.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
                // Skipping the low half keeps the pair from giving two question marks.
                dst[n++] = '?';
                ++i;
                continue;
            }
            // The direct entries need no search; their index is their code.
            dst[n++] = reverse[u < 256 ? u : m_table.Lookup(u)->index];
        }
        return n;
    }
    if (m_codePage < 0)
        return 0;
    if (m_codePage == 65001) {
        const std::string narrow = platform::Utf16ToUtf8(std::u16string_view(src, count));
        const size_t n = std::min(narrow.size(), 4 * count);
        memcpy(dst, narrow.data(), n);
        return n;
    }
    return platform::WideToCodePage(unsigned(m_codePage), src, count, reinterpret_cast<char*>(dst), 4 * count);
}

// Maps entry index to byte, with '?' where this charset has none. It is sized from the shared
// table at the first call and then kept, so all entries must exist by then. When two bytes share a
// character, the higher byte wins.
const unsigned char* TableCharset::GetReverseTable() const
{
    if (!m_reverse) {
        uint32_t n = m_table.Count();
        std::unique_ptr<unsigned char[]> reverse(new unsigned char[n]);
        memset(reverse.get(), '?', n);
        for (int b = 0; b < 256; ++b) {
            const CharEntry* e = m_entries[b];
            if (e->Has(m_number) && e->code != 0xFFFF)
                reverse[e->index] = (unsigned char)b;
        }
        m_reverse = std::move(reverse);
    }
    return m_reverse.get();
}

// Two different charsets are compatible if both can go through Unicode, by table or by code page.
bool TableCharset::IsCompatible(const Charset& other) const
{
    return other.GetNumber() == m_number || (IsUnicodeCapable(true) && other.IsUnicodeCapable(true));
}

bool TableCharset::IsUnicodeCapable(bool allowTable) const { return m_codePageValid || (m_hasTable && allowTable); }

bool TableCharset::AllUsedMapped(const UsedBytes used) const
{
    for (int b = 0; b < 256; ++b)
        if (used[b] && m_entries[b]->code == 0xFFFF)
            return false;
    return true;
}

// ---- the built-in charsets ------------------------------------------------------------------

AsciiCharset::AsciiCharset(CharTable& table) : TableCharset(table, "ascii", "ASCII", "us-ascii,iso646-us", 0)
{
    // The lower half alone is encodable. Bytes from 0x80 up are readable as Windows-1252, but with
    // no mark for number 0 they become '?' when text is written as ASCII.
    for (int b = 0; b < 0x80; ++b)
        m_entries[b] = table.GetOrAdd(uint16_t(b), 0, true);
    for (int b = 0x80; b < 0xA0; ++b)
        m_entries[b] = table.GetOrAdd(charsetmodel::kAscii1252High[b - 0x80], 0, false);
    for (int b = 0xA0; b < 0x100; ++b)
        m_entries[b] = table.GetOrAdd(uint16_t(b), 0, false);
}

Utf7Charset::Utf7Charset()
{
    m_name = "UTF7";
    m_description = "Unicode UTF-7";
    SetAliasList(GetParamString(PRM_Mime_UnicodeUTF7Charsets));
    // Must stay equal to the mark CharTable sets on its entries, or they would no longer count as
    // encodable here; the same holds for 2 in the next charset.
    m_number = 1;
}

Utf8Charset::Utf8Charset()
{
    m_name = "UTF8";
    m_description = "Unicode UTF-8";
    SetAliasList(GetParamString(PRM_Mime_UnicodeUTF8Charsets));
    m_number = 2;
}

WideUnicodeCharset::WideUnicodeCharset(int32_t number, std::string name, std::string aliases, int unitSize,
                                       Order order)
    : m_unitSize(unitSize), m_order(order)
{
    // Built before the name is moved from.
    m_description = "Unicode " + name;
    m_name = std::move(name);
    SetAliasList(std::move(aliases));
    m_number = number;
}

// The mark's length is reported even when the byte order is fixed, so the mark is skipped as text,
// but the fixed order then stands whatever the mark says.
WideUnicodeCharset::Order WideUnicodeCharset::OrderOf(const unsigned char* s, size_t len, size_t& markLength) const
{
    markLength = 0;
    if (m_unitSize == 2 && len >= 2 && ((s[0] == 0xFE && s[1] == 0xFF) || (s[0] == 0xFF && s[1] == 0xFE))) {
        markLength = 2;
        if (m_order == kByMark)
            return s[0] == 0xFF ? kLittle : kBig;
    }
    if (m_unitSize == 4 && len >= 4 && ((s[0] == 0 && s[1] == 0 && s[2] == 0xFE && s[3] == 0xFF) ||
                                        (s[0] == 0xFF && s[1] == 0xFE && s[2] == 0 && s[3] == 0))) {
        markLength = 4;
        if (m_order == kByMark)
            return s[0] == 0xFF ? kLittle : kBig;
    }
    if (m_order != kByMark)
        return m_order;
    // No mark: the high-order byte of the units of one script varies least (zero for
    // Latin text, 0x04 for Cyrillic, 0x30 for kana); a tie reads big-endian.
    bool first[256] = {}, last[256] = {};
    int firstKinds = 0, lastKinds = 0;
    const size_t unit = size_t(m_unitSize);
    // Counts the distinct first and last bytes of the units in at most the first 128 bytes.
    // Little-endian UTF-16 "Hi!" is 48 00 69 00 21 00: three kinds of first byte, one of last,
    // hence little-endian.
    for (size_t i = 0; i + unit <= std::min<size_t>(len, 128); i += unit) {
        firstKinds += !std::exchange(first[s[i]], true);
        lastKinds += !std::exchange(last[s[i + unit - 1]], true);
    }
    return lastKinds < firstKinds ? kLittle : kBig;
}

// Decodes whole units and reports in used how many bytes it took. A high surrogate in the last
// whole unit is left untaken, as are stray bytes too few for a unit.
size_t WideUnicodeCharset::DecodeUnits(const unsigned char* s, size_t len, Order order, char16_t* dst,
                                       size_t& used) const
{
    const bool little = order == kLittle;
    size_t count = 0, i = 0;
    if (m_unitSize == 2) {
        for (; i + 2 <= len; i += 2) {
            const char16_t unit = little ? char16_t(s[i] | s[i + 1] << 8) : char16_t(s[i] << 8 | s[i + 1]);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 == len - (len % 2))
                break;  // its pair comes with the next piece
            dst[count++] = unit;
        }
    } else {
        for (; i + 4 <= len; i += 4) {
            const uint32_t code = little ? uint32_t(s[i]) | uint32_t(s[i + 1]) << 8 | uint32_t(s[i + 2]) << 16 |
                                               uint32_t(s[i + 3]) << 24
                                         : uint32_t(s[i]) << 24 | uint32_t(s[i + 1]) << 16 | uint32_t(s[i + 2]) << 8 |
                                               uint32_t(s[i + 3]);
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                dst[count++] = 0xFFFD;
            } else if (code > 0xFFFF) {
                // For 0x1F600 the offset is 0xF600: its upper bits give 0xD83D and its low ten
                // bits 0xDE00.
                dst[count++] = char16_t(0xD800 + ((code - 0x10000) >> 10));
                dst[count++] = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                dst[count++] = char16_t(code);
            }
        }
    }
    used = i;
    return count;
}

size_t WideUnicodeCharset::ToWide(const unsigned char* src, size_t len, bool, char16_t* dst) const
{
    size_t mark = 0, used = 0;
    const Order order = OrderOf(src, len, mark);
    // A high surrogate left at the end has no pair: it is no character.
    size_t count = DecodeUnits(src + mark, len - mark, order, dst, used);
    // A whole unit still left over is the unpaired surrogate, replaced by U+FFFD; an incomplete
    // unit is dropped. Little-endian 41 00 3D D8 gives 'A' and U+FFFD.
    if (mark + used + size_t(m_unitSize) <= len)
        dst[count++] = 0xFFFD;
    return count;
}

size_t WideUnicodeCharset::ToNarrow(const char16_t* src, size_t count, bool, unsigned char* dst) const
{
    // A charset whose order depends on a mark writes big-endian, and no mark is added. dst needs
    // count * m_unitSize bytes.
    const bool little = m_order == kLittle;
    size_t n = 0;
    auto put = [&](uint32_t value) {
        for (int k = 0; k < m_unitSize; ++k) {
            const int shift = little ? 8 * k : 8 * (m_unitSize - 1 - k);
            dst[n++] = (unsigned char)(value >> shift);
        }
    };
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = src[i];
        // Four-byte units join a surrogate pair into one code, consuming both halves; two-byte
        // units write the halves as they are.
        if (m_unitSize == 4 && code >= 0xD800 && code <= 0xDBFF && i + 1 < count && src[i + 1] >= 0xDC00 &&
            src[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(src[++i]) - 0xDC00);
        put(code);
    }
    return n;
}

Iso2022Charset::Iso2022Charset(CharTable& table, int32_t number, std::string name, std::string description,
                               std::string aliases, std::vector<int32_t> codePages)
    : m_codePages(std::move(codePages))
{
    m_name = std::move(name);
    m_description = std::move(description);
    SetAliasList(std::move(aliases));
    m_number = number;
    // Bytes 14, 15 and 27 are shift out, shift in and escape, which ISO-2022 uses to switch
    // character sets, so they cannot stand for text.
    for (int b = 0; b < 0x80; ++b)
        if (b != 14 && b != 15 && b != 27)
            table.GetOrAdd(uint16_t(b), number, true);
}

bool Iso2022Charset::IsCompatible(const Charset& other) const
{
    for (int32_t cp : m_codePages) {
        // A zero ends the list early; code pages after it are not compared.
        if (cp == 0)
            break;
        if (cp == other.GetCodePage())
            return true;
    }
    return false;
}
