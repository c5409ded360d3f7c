/*
 * Converts message text between a mail or news charset and the local charset, both ways.
 * MimeMap::Create picks a map for a pair of charsets; some maps work byte for byte, others go
 * through UTF-16, where Encode and Decode of the base wrap EncodeWide and DecodeWide. Encoded
 * bytes go to a MimeWriter. Decoding works in pieces: each Decode reports in consumed how many
 * bytes it used, and the caller must offer the rest again with the next piece. The UTF-7,
 * UTF-16/32 and ISO-2022 maps also keep state between pieces, so one map must see one message's
 * pieces in order.
 */
#include "content/MimeMap.h"

#include "content/Base64.h"
#include "content/Big5CnsMap.h"
#include "content/CharsetMgr.h"
#include "platform/CodePage.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mimemap {

constexpr unsigned char kSO = 14, kSI = 15, kESC = 27;

const char* const kBase64 = kBase64Alphabet;

// Written as themselves in UTF-7.
bool IsDirect(char16_t u)
{
    // Characters refused here go into a Base64 run. '+' has to be refused because it opens such a
    // run, and EncodeWide writes a lone one as "+-".
    if (u == '\t' || u == '\n' || u == '\r' || u == ' ')
        return true;
    return u > 0x20 && u < 0x7F && u != '+' && u != '\\' && u != '~';
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Half-width katakana 0xA1-0xDF as full-width Shift_JIS (JIS X 0201 to JIS X 0208).
constexpr uint16_t kHalfToFull[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,
};

void SjisToJis(unsigned char& s1, unsigned char& s2)
{
    unsigned a = s1, b = s2;
    // Two JIS rows share one Shift_JIS lead byte; a trail below 0x9F means the odd row, hence the
    // minus one. For 0x82 0xA0: 2 * (0x82 - 0x70) = 0x24 and 0xA0 - 0x7E = 0x22. For 0x81 0x42: 2
    // * 0x11 - 1 = 0x21 and 0x42 - 0x1F = 0x23.
    unsigned j1 = 2 * (a - (a >= 0xA0 ? 0xB0 : 0x70)) - (b < 0x9F ? 1 : 0);
    // Shift_JIS trails skip 0x7F, so those above the gap lose one more (0x20) than those below it
    // (0x1F).
    unsigned j2 = b - (b >= 0x9F ? 0x7E : b <= 0x7F ? 0x1F : 0x20);
    s1 = (unsigned char)j1;
    s2 = (unsigned char)j2;
}

} // namespace mimemap

namespace mimemap {

// An ISO-2022 map into a Japanese or Chinese page, for a UTF-8 local charset: the
// message is decoded into the page's bytes by the direct map (its escape and shift
// states and JIS conversions) and those into UTF-8; encoding goes the other way.
class PagedUtf8MimeMap : public MimeMap {
public:
    // Takes ownership of inner, which must have been built for the same page: its bytes are
    // converted with m_page.
    PagedUtf8MimeMap(unsigned page, MimeMap* inner) : m_page(page), m_inner(inner) {}
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override
    {
        const std::u16string wide =
            platform::CodePage::ForNumber(65001)->ToUtf16(std::string_view(reinterpret_cast<const char*>(local), length));
        m_bytes.resize(4 * wide.size() + 1);
        const size_t n = wide.empty() ? 0 : platform::WideToCodePage(m_page, wide.data(), wide.size(), m_bytes.data(), m_bytes.size());
        m_inner->Encode(reinterpret_cast<const unsigned char*>(m_bytes.data()), n, writer);
    }
    // dst must have room for MaxDecodedBytes(length) bytes, as the UTF-8 text is copied there
    // unchecked. consumed comes straight from the inner map, which holds back a double-byte pair
    // cut at the end of the piece, so the page conversion below sees whole pairs.
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) override
    {
        m_bytes.resize(m_inner->MaxDecodedBytes(length) + 1);
        const size_t n = m_inner->Decode(message, length, reinterpret_cast<unsigned char*>(m_bytes.data()), consumed);
        // A page byte gives at most one UTF-16 unit, so n units are enough; the extra one keeps
        // the buffer from being empty when n is 0.
        m_wide.resize(n + 1);
        const size_t units = n ? platform::CodePageToWide(m_page, false, m_bytes.data(), n, m_wide.data(), m_wide.size()) : 0;
        const std::string utf8 = platform::Utf16ToUtf8(std::u16string_view(m_wide.data(), units));
        memcpy(dst, utf8.data(), utf8.size());
        return utf8.size();
    }
    bool Is7Bit(const UsedBytes used) const override { return m_inner->Is7Bit(used); }
    // A page's byte becomes at most three UTF-8 bytes (a half-width katakana).
    size_t MaxDecodedBytes(size_t n) const override { return 3 * m_inner->MaxDecodedBytes(n); }

private:
    unsigned m_page;
    std::unique_ptr<MimeMap> m_inner;
    // Working buffers for the page's bytes and the UTF-16 text, kept as members so that their
    // memory is reused from call to call. Nothing in them carries over in meaning.
    std::string m_bytes;
    std::vector<char16_t> m_wide;
};

// An unlabelled (US-ASCII) message read into UTF-8 text: 8-bit bytes that form UTF-8,
// as many mail and news programs write them, are taken as UTF-8; any other 8-bit
// bytes read as Windows-1252 does (the ASCII table's high half), as they did before.
// A character cut at the end of a piece is left for the next piece.
class UnlabelledUtf8MimeMap : public MimeMap {
public:
    // Keeps a reference to the message charset, which therefore has to outlive the map.
    explicit UnlabelledUtf8MimeMap(const Charset& message) : m_message(message) {}
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override
    {
        writer.PutBytes(local, length);
    }
    // The choice between UTF-8 and the table is made afresh for each piece, so one piece may be
    // read as UTF-8 and another through the table.
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) override
    {
        const std::string_view text(reinterpret_cast<const char*>(message), length);
        const platform::CodePage& utf8 = *platform::CodePage::ForNumber(65001);
        const size_t whole = utf8.CompleteLength(text);
        // An unfinished UTF-8 character is at most three bytes long, so a longer tail means the
        // bytes are not UTF-8 and the piece goes to the table. With a piece ending in E2 82, whole
        // stops before E2 and those two bytes are left for the next call.
        if (platform::IsUtf8OrAscii(text.substr(0, whole)) && length - whole < 4) {
            if (whole)
                memmove(dst, message, whole);
            // Less than length when a character is cut; the caller has to put the remaining bytes
            // in front of the next piece.
            consumed = whole;
            return whole;
        }
        m_wide.resize(length + 1);
        const size_t units = m_message.ToWide(message, length, true, m_wide.data());
        const std::string out = platform::Utf16ToUtf8(std::u16string_view(m_wide.data(), units));
        memcpy(dst, out.data(), out.size());
        // The table reads single bytes, so nothing can be cut in half and the whole piece is used.
        consumed = length;
        return out.size();
    }
    bool Is7Bit(const UsedBytes used) const override
    {
        for (int b = 0x80; b < 256; ++b)
            if (used[b])
                return false;
        return true;
    }
    // The worst case is a single byte that becomes three in UTF-8: the euro sign, 0x80 in
    // Windows-1252, is E2 82 AC.
    size_t MaxDecodedBytes(size_t n) const override { return 3 * n; }

private:
    const Charset& m_message;
    std::vector<char16_t> m_wide;
};

// The registry's charset of the page, or null.
const Charset* CharsetOfPage(int32_t page)
{
    CharsetMgrX& registry = GetCharsetMgr();
    for (int i = 0; i < registry.Count(); ++i)
        if (registry.GetCharset(i)->GetCodePage() == page)
            return registry.GetCharset(i);
    return nullptr;
}

} // namespace mimemap

// Returns a new map that the caller owns. The tests run from special to general, and their order
// matters: identical charsets are copied before anything else is asked, and UTF-16 and UTF-32 are
// taken out before the charset number is looked at.
MimeMap* MimeMap::Create(const Charset& local, const Charset& message, bool useTable)
{
    if (&local == &message)
        return new NullMimeMap;
    if (const auto* wide = dynamic_cast<const WideUnicodeCharset*>(&message))
        return new WideUnicodeMimeMap(local, useTable, *wide);
    // The cast to unsigned sends a negative number down the same path as those above 4, so the
    // switch below sees 0 to 4 only.
    uint32_t number = uint32_t(message.GetNumber());
    // A message charset without a byte table of its own (a double-byte code page such
    // as Shift_JIS) can only be read through its code page: byte by byte its lead and
    // trail bytes would each become a character of the local table.
    if (number > 4)
        return useTable && (message.IsNone() || message.UseTable())
                   ? static_cast<MimeMap*>(new TableMimeMap(local, message))
                   : new TableUnicodeMimeMap(local, message);
    switch (number) {
    case 0:
        // With UTF-8 as the local charset a byte-to-byte table cannot work, as one 8-bit character
        // needs several bytes; for other local charsets the table does.
        if (local.GetCodePage() == 65001)
            return new mimemap::UnlabelledUtf8MimeMap(message);
        return new TableMimeMap(local, message);
    case 1: return new Utf7MimeMap(local, useTable);
    case 2: return new Utf8MimeMap(local, useTable);
    default: break;
    }
    if (local.GetCodePage() == 65001) {
        // UTF-8 text: through the page the ISO-2022 set is read into.
        const int32_t page = number == 3 ? 932 : 936;
        // If the registry has no charset for the page, control falls through to the switch below,
        // where 65001 reaches the plain Iso2022MimeMap: ASCII text is still read, and double-byte
        // characters become '?'.
        if (const Charset* paged = mimemap::CharsetOfPage(page)) {
            MimeMap* inner = number == 3 ? static_cast<MimeMap*>(new Iso2022jpMimeMap(*paged, false))
                                         : new Iso2022gbMimeMap(*paged, false);
            return new mimemap::PagedUtf8MimeMap(unsigned(page), inner);
        }
    }
    // The local page decides which double-byte sets can be turned into local bytes: 932 takes the
    // Japanese map, 936 the GB one and 950 the Big5 one. For other pages each double-byte
    // character is read as a single '?'.
    switch (local.GetCodePage()) {
    case 932: return new Iso2022jpMimeMap(local, useTable);
    case 936: return new Iso2022gbMimeMap(local, useTable);
    case 950: return new Iso2022big5MimeMap(local, useTable);
    default: return new Iso2022MimeMap(local, useTable);
    }
}

// ---- byte maps -------------------------------------------------------------------------

void NullMimeMap::Encode(const unsigned char* local, size_t length, MimeWriter& writer)
{
    writer.PutBytes(local, length);
}

size_t NullMimeMap::Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed)
{
    // memmove allows dst to overlap the message, and the test keeps null pointers away from it
    // when there is nothing to copy.
    if (length)
        memmove(dst, message, length);
    consumed = length;
    return length;
}

bool NullMimeMap::Is7Bit(const UsedBytes used) const
{
    for (int b = 0x80; b < 256; ++b)
        if (used[b])
            return false;
    return true;
}

// The table gives one byte for each byte, so the output has the length of the input and the buffer
// needs no slack.
void TableMimeMap::Encode(const unsigned char* local, size_t length, MimeWriter& writer)
{
    m_buffer.resize(length);
    m_local.Translate(m_message, local, length, m_buffer.data());
    writer.PutBytes(m_buffer.data(), length);
}

size_t TableMimeMap::Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed)
{
    m_message.Translate(m_local, message, length, dst);
    consumed = length;
    return length;
}

bool TableMimeMap::Is7Bit(const UsedBytes used) const { return m_local.AllMapTo7Bit(used, m_message); }

// ---- through UTF-16 --------------------------------------------------------------------

void UnicodeMimeMap::MakeRoom(size_t n)
{
    // The old contents are dropped and freed before the resize, so growing neither copies stale
    // units nor holds two buffers at once. Anything in m_wide is lost whenever it grows; the
    // buffer never shrinks.
    if (m_wide.size() < n + 1) {
        m_wide.clear();
        m_wide.shrink_to_fit();
        m_wide.resize(n + 1);
    }
}

void UnicodeMimeMap::Encode(const unsigned char* local, size_t length, MimeWriter& writer)
{
    MakeRoom(length);
    size_t count = m_local.ToWide(local, length, m_useTable, m_wide.data());
    EncodeWide(m_wide.data(), count, writer);
}

// The subclass's DecodeWide sets consumed, and whatever it holds back is left out of the local
// text too. m_wide has one unit of room per message byte, so a DecodeWide must not write more
// units than the bytes it reads.
size_t UnicodeMimeMap::Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed)
{
    MakeRoom(length);
    size_t count = DecodeWide(message, length, m_wide.data(), consumed);
    return m_local.ToNarrow(m_wide.data(), count, m_useTable, dst);
}

void TableUnicodeMimeMap::EncodeWide(const char16_t* units, size_t count, MimeWriter& writer)
{
    m_narrow.resize(4 * count + 1);
    size_t n = m_message.ToNarrow(units, count, m_message.UseTable(), m_narrow.data());
    writer.PutBytes(m_narrow.data(), n);
}

size_t TableUnicodeMimeMap::DecodeWide(const unsigned char* message, size_t length, char16_t* units,
                                       size_t& consumed)
{
    consumed = length;
    return m_message.ToWide(message, length, m_message.UseTable(), units);
}

// ---- UTF-16 and UTF-32 ------------------------------------------------------------------

void WideUnicodeMimeMap::EncodeWide(const char16_t* units, size_t count, MimeWriter& writer)
{
    std::vector<unsigned char> bytes(4 * count + 1);
    writer.PutBytes(bytes.data(), m_message.ToNarrow(units, count, false, bytes.data()));
}

size_t WideUnicodeMimeMap::DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed)
{
    size_t mark = 0;
    // The byte order is settled once per map, from the first piece that holds a whole unit, and
    // kept in m_order for the later pieces. mark is nonzero only in that call, so later pieces are
    // decoded from their first byte.
    if (!m_started) {
        // The first whole unit settles the order; until one has come nothing is used.
        if (length < size_t(m_message.UnitSize())) {
            consumed = 0;
            return 0;
        }
        m_order = m_message.OrderOf(message, length, mark);
        m_started = true;
    }
    size_t used = 0;
    const size_t count = m_message.DecodeUnits(message + mark, length - mark, m_order, units, used);
    // The bytes skipped as the mark count as used, otherwise the caller would offer them again and
    // they would be read as text.
    consumed = mark + used;
    return count;
}

// ---- UTF-7 -----------------------------------------------------------------------------

void Utf7MimeMap::EncodeWide(const char16_t* units, size_t count, MimeWriter& writer)
{
    size_t i = 0;
    while (i < count) {
        if (mimemap::IsDirect(units[i])) {
            writer.Put((unsigned char)units[i]);
            ++i;
            continue;
        }
        writer.Reserve(5);
        // The run must fit the room left: '+', three characters per unit at most,
        // and '-'. It always takes at least the unit that started it.
        int32_t k = (writer.Room() - 2) / 3;
        // The run starts with one unit whatever k is, so the outer loop moves on each time. A
        // stretch longer than k is closed with '-' and goes on as a new run.
        size_t end = i + 1;
        while (end < count && !mimemap::IsDirect(units[end]) && int32_t(end - i) < k)
            ++end;
        writer.PutChar('+');
        // A run of just one '+' gets no Base64, which leaves "+-". A '+' next to other encoded
        // units is put into the Base64 like them.
        if (!(end == i + 1 && units[i] == '+')) {
            uint32_t bits = 0;
            int held = 0;
            for (size_t j = i; j < end; ++j) {
                // At most 4 bits are left from the unit before, so bits never holds more than 20
                // and the 32-bit shift loses nothing. The mask after the inner loop drops what has
                // been written.
                bits = (bits << 16) | units[j];
                held += 16;
                while (held >= 6) {
                    held -= 6;
                    writer.PutChar(mimemap::kBase64[(bits >> held) & 0x3F]);
                }
                bits &= (1u << held) - 1;
            }
            // The last 2 or 4 bits are filled up with zeros on the right to make a whole Base64
            // character.
            if (held > 0)
                writer.PutChar(mimemap::kBase64[(bits << (6 - held)) & 0x3F]);
        }
        writer.PutChar('-');
        i = end;
    }
    writer.Flush();
}

size_t Utf7MimeMap::DecodeWide(const unsigned char* s, size_t n, char16_t* units, size_t& consumed)
{
    size_t i = 0, count = 0;
    // m_inBase64 says the last piece ended inside a run. This piece then starts with Base64 and
    // has no '+' in front, so the search for one is skipped the first time round.
    bool continuing = m_inBase64;
    while (i < n) {
        if (!continuing) {
            if (s[i] != '+') {
                units[count++] = s[i++];
                continue;
            }
            ++i;
        }
        size_t j = i;
        while (j < n && ::Base64Value(s[j]) >= 0)
            ++j;
        // If the Base64 characters reach the end of the piece, the run may go on in the next one.
        // This has to be set before the exits below.
        m_inBase64 = j == n;
        if (j == i) {
            if (j == n)
                break;  // the '+' is consumed; its run follows in the next piece
            // "+-" is '+'. A run carried over from the last piece that ends at once
            // has been written already: nothing is added for it.
            if (!continuing)
                units[count++] = '+';
            continuing = false;
            if (s[j] == '-')
                ++j;
            i = j;
            continue;
        }
        continuing = false;
        // Eight Base64 characters are 48 bits, exactly three units, so a run can be cut after any
        // such group without keeping spare bits between calls.
        while (j - i >= 8) {
            uint64_t bits = 0;
            for (int k = 0; k < 8; ++k)
                bits = (bits << 6) | uint64_t(::Base64Value(s[i + size_t(k)]));
            units[count++] = char16_t(bits >> 32);
            units[count++] = char16_t(bits >> 16);
            units[count++] = char16_t(bits);
            i += 8;
        }
        // Up to seven characters stay unconsumed here, because without the next piece it isn't
        // known whether they end the run. They come back at the start of the next piece, with
        // m_inBase64 set.
        if (j == n) {
            consumed = i;
            return count;
        }
        size_t rest = j - i;
        // At the true end of a run, 6 characters are 36 bits, two units and 4 bits of padding, and
        // 3 are 18 bits, one unit and 2 of padding; the shifts drop the padding. Other remainders
        // add nothing.
        if (rest == 6 || rest == 3) {
            uint64_t bits = 0;
            for (size_t k = 0; k < rest; ++k)
                bits = (bits << 6) | uint64_t(::Base64Value(s[i + k]));
            if (rest == 6) {
                units[count++] = char16_t(bits >> 20);
                units[count++] = char16_t(bits >> 4);
            } else {
                units[count++] = char16_t(bits >> 2);
            }
        }
        i = j;
        // The '-' that closes a run is swallowed. Any other character that ends it is kept and
        // read as direct text.
        if (s[i] == '-')
            ++i;
    }
    consumed = i;
    return count;
}

// ---- UTF-8 -----------------------------------------------------------------------------

void Utf8MimeMap::EncodeWide(const char16_t* units, size_t count, MimeWriter& writer)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned u = units[i];
        if (u <= 0x7F) {
            writer.Put((unsigned char)u);
        } else if (u <= 0x7FF) {
            writer.Reserve(2);
            writer.PutChar((unsigned char)(0xC0 | (u >> 6)));
            writer.PutChar((unsigned char)(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A surrogate pair is one character of four bytes (an emoji), never two
            // three-byte halves.
            const uint32_t cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(units[++i]) - 0xDC00);
            writer.Reserve(4);
            writer.PutChar((unsigned char)(0xF0 | (cp >> 18)));
            writer.PutChar((unsigned char)(0x80 | ((cp >> 12) & 0x3F)));
            writer.PutChar((unsigned char)(0x80 | ((cp >> 6) & 0x3F)));
            writer.PutChar((unsigned char)(0x80 | (cp & 0x3F)));
        } else {
            writer.Reserve(3);
            writer.PutChar((unsigned char)(0xE0 | (u >> 12)));
            writer.PutChar((unsigned char)(0x80 | ((u >> 6) & 0x3F)));
            writer.PutChar((unsigned char)(0x80 | (u & 0x3F)));
        }
    }
    writer.Flush();
}

size_t Utf8MimeMap::DecodeWide(const unsigned char* s, size_t n, char16_t* units, size_t& consumed)
{
    size_t i = 0, count = 0;
    while (i < n) {
        unsigned b = s[i];
        if (b < 0x80) {
            units[count++] = char16_t(b);
            ++i;
            continue;
        }
        // A bare continuation byte, or a lead byte whose next bytes are not
        // continuation bytes, is one unknown character: a stray Latin-1 byte never
        // swallows the bytes after it (a line end above all).
        if (b < 0xC0) {
            units[count++] = '?';
            ++i;
            continue;
        }
        // Lead bytes of the old five- and six-byte forms are measured as well, so that such a
        // sequence is passed over whole and gives one '?' instead of one for each byte.
        size_t more = b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
        size_t have = n - i - 1;
        bool broken = false;
        // The bytes already here are checked before asking whether the sequence is complete, so a
        // stray lead near the end of a piece is not held back in vain. E9 0D 0A gives '?' and then
        // the line end.
        for (size_t k = 1; k <= more && k <= have; ++k)
            if (!mimemap::IsContinuation(s[i + k])) {
                broken = true;
                break;
            }
        if (broken) {
            units[count++] = '?';
            ++i;
            continue;
        }
        if (have < more)
            break;  // the rest of the sequence comes with the next piece
        // From here on all the sequence's bytes are present, so the indexing stays inside the
        // piece. Units never outnumber bytes: two or three bytes give one unit, and four give at
        // most two.
        if (more == 1)
            units[count++] = char16_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
        else if (more == 2)
            units[count++] = char16_t(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
        else if (uint32_t cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                               (s[i + 3] & 0x3Fu);
                 more == 3 && cp >= 0x10000 && cp <= 0x10FFFF) {
            // Beyond the BMP (emoji among them): a surrogate pair, two units for four bytes.
            units[count++] = char16_t(0xD800 | ((cp - 0x10000) >> 10));
            units[count++] = char16_t(0xDC00 | ((cp - 0x10000) & 0x3FF));
        } else
            units[count++] = '?';
        i += more + 1;
    }
    consumed = i;
    return count;
}

// ---- ISO-2022 --------------------------------------------------------------------------

void Iso2022MimeMap::ResetState()
{
    m_current = m_g0 = iso2022::kAscii;
    m_g1 = m_g2 = m_g3 = iso2022::kOtherDouble;
    m_shiftedOut = m_singleShift = false;
}

// A line end cancels shifts but keeps the designations. The current set returns to G0, which is
// not necessarily ASCII: it is the last set named by an ESC ( sequence.
void Iso2022MimeMap::ResetLine()
{
    m_current = m_g0;
    m_shiftedOut = false;
    m_singleShift = false;
}

void Iso2022MimeMap::EndSingleShift()
{
    if (m_singleShift) {
        m_singleShift = false;
        // A single shift can come in the middle of shifted-out text, so the return is to G1 or G0
        // depending on m_shiftedOut.
        m_current = m_shiftedOut ? m_g1 : m_g0;
    }
}

// Reads a shift or escape at s[i] and updates the sets. Returns the number of bytes it took, 0 if
// the sequence may be cut and the caller must wait for more, or -1 if the byte is text. On 0 and
// -1 no state has changed, so the bytes can safely be offered again.
int Iso2022MimeMap::Control(const unsigned char* s, size_t n, size_t i)
{
    unsigned char b = s[i];
    size_t left = n - i;
    if (b == mimemap::kSI) {
        m_current = m_g0;
        m_shiftedOut = false;
        return 1;
    }
    if (b == mimemap::kSO) {
        m_current = m_g1;
        m_shiftedOut = true;
        return 1;
    }
    if (b != mimemap::kESC)
        return -1;
    if (left < 2)
        return 0;
    unsigned char c = s[i + 1];
    if (c == 'N' || c == 'O') {
        m_current = c == 'N' ? m_g2 : m_g3;
        // m_shiftedOut is left alone, as EndSingleShift needs it to find the way back after one
        // character.
        m_singleShift = true;
        return 2;
    }
    if (c != '(' && c != '$') {
        m_current = iso2022::kOtherSingle;
        m_shiftedOut = false;
        m_singleShift = false;
        // Only the ESC is taken. The bytes after it are read in the unknown single-byte set, as
        // '?', until a line end, a shift or a known escape.
        return 1;
    }
    if (left < 4)
        return 0;
    unsigned char d = s[i + 2], e = s[i + 3];
    if (c == '(') {
        m_g0 = d == 'J' || d == 'H' ? iso2022::kJisRoman : d == 'B' ? iso2022::kAscii : iso2022::kOtherSingle;
        m_current = m_g0;
        m_shiftedOut = false;
        return 3;
    }
    if (d == 'B') {
        // The set goes into G1 with m_shiftedOut on, not into G0, so G0 still holds the
        // single-byte set to which SI or a line end returns.
        m_g1 = m_current = iso2022::kJis0208;
        m_shiftedOut = true;
        return 3;
    }
    if (d == '(') {
        m_g1 = e == 'G' ? iso2022::kCnsPlane1 : e == 'H' ? iso2022::kCnsPlane2 : iso2022::kOtherDouble;
        m_shiftedOut = true;
        m_current = m_g1;
    } else if (d == ')') {
        // ESC $ ) only names G1, and the text moves to it with a later SO; ESC $ ( above switches
        // at once. In the same way ESC $ * only names G2, which is reached through ESC N.
        m_g1 = e == 'A' ? iso2022::kGb2312 : e == 'G' ? iso2022::kCnsPlane1 : iso2022::kOtherDouble;
    } else if (d == '*') {
        m_g2 = e == 'H' ? iso2022::kCnsPlane2 : iso2022::kOtherDouble;
    }
    return 4;
}

void Iso2022MimeMap::EncodeWide(const char16_t* units, size_t count, MimeWriter& writer)
{
    for (size_t i = 0; i < count; ++i) {
        char16_t u = units[i];
        // SO, SI and ESC are replaced although they are 7-bit, because a reader would take them
        // for shifts and misread the text after them.
        bool bad = u > 0x7F || u == mimemap::kSO || u == mimemap::kSI || u == mimemap::kESC;
        writer.Put(bad ? '?' : (unsigned char)u);
    }
    writer.Flush();
}

size_t Iso2022MimeMap::DecodeWide(const unsigned char* s, size_t n, char16_t* units, size_t& consumed)
{
    size_t i = 0, count = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b == '\r' || b == '\n') {
            ResetLine();
            units[count++] = b;
            ++i;
            continue;
        }
        int control = Control(s, n, i);
        if (control == 0)
            break;
        if (control > 0) {
            i += size_t(control);
            continue;
        }
        if (m_current == iso2022::kJisRoman) {
            units[count++] = b == '\\' ? char16_t(0xA5) : b == '~' ? char16_t(0xFE4A) : char16_t(b);
        } else if (m_current == iso2022::kAscii) {
            units[count++] = b;
        } else if (iso2022::IsDoubleByte(m_current)) {
            // Half a pair is left unconsumed, and the single shift is ended only after this test,
            // so the next piece finds the state still in force.
            if (n - i < 2)
                break;
            EndSingleShift();
            units[count++] = '?';
            // Skips the first byte of the pair; the ++i shared by the branches skips the second,
            // so the pair gives one '?'.
            ++i;
        } else {
            units[count++] = '?';
        }
        ++i;
    }
    consumed = i;
    return count;
}

size_t Iso2022xMimeMap::Decode(const unsigned char* s, size_t n, unsigned char* dst, size_t& consumed)
{
    size_t i = 0, out = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b == '\r' || b == '\n') {
            ResetLine();
            dst[out++] = b;
            ++i;
            continue;
        }
        int control = Control(s, n, i);
        if (control == 0)
            break;
        if (control > 0) {
            i += size_t(control);
            continue;
        }
        // m_mask keeps the sets this map can turn into local bytes; c is 0 for any other. The last
        // two branches then use m_current itself to learn the set's width, so an unsupported pair
        // gives one '?' and the reading stays in step.
        uint32_t c = m_current & m_mask;
        if (c == iso2022::kJisRoman) {
            if (b == '\\') {
                // The backslash position of JIS Roman is the yen sign, written as the full-width
                // yen of Shift_JIS, 0x818F. One byte becomes two here, so the output can be longer
                // than the input.
                dst[out++] = 0x81;
                dst[out++] = 0x8F;
            } else {
                dst[out++] = b == '~' ? '?' : b;
            }
            ++i;
        } else if (iso2022::IsDoubleByte(c)) {
            if (n - i < 2)
                break;
            unsigned char first = b, second = s[i + 1];
            // This has to come before EndSingleShift: the Big5 version reads m_current to learn
            // the plane, and ending the shift changes it. A second byte of 0 coming back means
            // that only the first is to be written.
            ToLocalPair(first, second);
            dst[out++] = first;
            if (second)
                dst[out++] = second;
            EndSingleShift();
            i += 2;
        } else if (c == iso2022::kAscii) {
            dst[out++] = b < 0x80 ? b : '?';
            ++i;
        } else if (!iso2022::IsDoubleByte(m_current)) {
            dst[out++] = '?';
            ++i;
        } else {
            if (n - i < 2)
                break;
            EndSingleShift();
            dst[out++] = '?';
            i += 2;
        }
    }
    consumed = i;
    return out;
}

// The reverse of SjisToJis. For 0x24 0x22: (0x25 >> 1) + 0x70 = 0x82, and the even row gives 0x22
// + 0x7E = 0xA0. In odd rows, columns above 0x5F get one more, to step over the trail 0x7F.
void Iso2022jpMimeMap::ToLocalPair(unsigned char& first, unsigned char& second) const
{
    unsigned j1 = first, j2 = second;
    unsigned s1 = ((j1 + 1) >> 1) + (j1 >= 0x5F ? 0xB0 : 0x70);
    unsigned s2 = (j1 & 1) ? (j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20) : j2 + 0x7E;
    first = (unsigned char)s1;
    second = (unsigned char)s2;
}

// Makes set current before n bytes of text are written. When the room is short, the line is first
// brought back to ASCII and flushed; m_current is then ASCII, so the escape is written again for
// the new line. The inner call asks for ASCII, which skips the room test, so it goes one level
// deep. A new escape costs three bytes, the difference between n + 2 and n + 5.
void Iso2022jpMimeMap::SwitchTo(MimeWriter& writer, uint32_t set, const char* escape, int n)
{
    if (set != iso2022::kAscii && writer.Room() < (set == m_current ? n + 2 : n + 5)) {
        SwitchTo(writer, iso2022::kAscii, "(B", 0);
        writer.Flush();
    }
    if (set != m_current) {
        m_current = set;
        writer.PutChar(mimemap::kESC);
        writer.PutString(escape);
    }
}

void Iso2022jpMimeMap::Encode(const unsigned char* s, size_t n, MimeWriter& writer)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i++];
        if (b == '\r' || b == '\n') {
            // The line goes back to ASCII before its end is written, since a reader drops shifts
            // there.
            SwitchTo(writer, iso2022::kAscii, "(B", 1);
            writer.Put(b);
        } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
            unsigned char trail = i < n ? s[i++] : 0;
            if (trail >= 0x40 && trail <= 0xFC) {
                mimemap::SjisToJis(b, trail);
                SwitchTo(writer, iso2022::kJis0208, "$B", 2);
            }
            writer.PutChar(b);
            if (trail)
                writer.PutChar(trail);
        } else if (b >= 0xA1 && b <= 0xDF) {
            // Half-width katakana are written as full-width JIS X 0208. A voicing mark that
            // follows is a byte of its own in the local text and is merged into the letter where a
            // combined form exists; otherwise it stays and is converted as the next character.
            uint16_t full = mimemap::kHalfToFull[b - 0xA1];
            unsigned char mark = i < n ? s[i] : 0;
            if (mark == 0xDE && ((b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE) || b == 0xB3)) {
                unsigned trail = full & 0xFF;
                // The voiced letter normally follows the plain one in the table: 0xB6 0xDE is
                // 0x834A + 1 = 0x834B. 0xB3 is the exception, as its voiced form 0x8394 lies
                // elsewhere.
                if (full == 0x8345)
                    full = 0x8394;
                else if ((trail >= 0x4A && trail <= 0x67) || (trail >= 0x6E && trail <= 0x7A))
                    ++full;
                ++i;
            } else if (mark == 0xDF && b >= 0xCA && b <= 0xCE) {
                unsigned trail = full & 0xFF;
                if (trail >= 0x6E && trail <= 0x7A)
                    full = uint16_t(full + 2);
                ++i;
            }
            unsigned char s1 = (unsigned char)(full >> 8), s2 = (unsigned char)full;
            mimemap::SjisToJis(s1, s2);
            SwitchTo(writer, iso2022::kJis0208, "$B", 2);
            writer.PutChar(s1);
            writer.PutChar(s2);
        } else {
            SwitchTo(writer, iso2022::kAscii, "(B", 1);
            writer.Put(b);
        }
    }
    // Text ends in ASCII, so what follows it is not read as pairs and the next Encode finds
    // m_current matching the output.
    SwitchTo(writer, iso2022::kAscii, "(B", 0);
    writer.Flush();
}

void Iso2022CnMimeMap::ShiftIn(MimeWriter& writer)
{
    if (m_shiftedOut) {
        m_shiftedOut = false;
        writer.PutChar(mimemap::kSI);
    }
}

void Iso2022CnMimeMap::DesignateAndShiftOut(MimeWriter& writer, uint32_t set, const char* escape)
{
    // Two bytes for the pair, four more for ESC and the three-character escape if the set is new,
    // and one for SO if not yet shifted out. The first character of a text needs 7, and the
    // following ones 2.
    int need = (set == m_g1 ? 2 : 6) + (m_shiftedOut ? 0 : 1);
    if (writer.Room() < need) {
        // SI has to go out before the flush so that the line does not end shifted out. It also
        // clears m_shiftedOut, which makes the code below write a new SO.
        ShiftIn(writer);
        writer.Flush();
    }
    if (set != m_g1) {
        m_g1 = set;
        writer.PutChar(mimemap::kESC);
        writer.PutString(escape);
    }
    if (!m_shiftedOut) {
        m_shiftedOut = true;
        writer.PutChar(mimemap::kSO);
    }
}

void Iso2022CnMimeMap::SingleShift2(MimeWriter& writer, uint32_t set, const char* escape)
{
    // ESC N and the pair take 4 bytes, and naming the set takes 4 more. ESC N covers one character
    // only, so it is repeated for each, while the name is written when the set changes.
    int need = set == m_g2 ? 4 : 8;
    if (writer.Room() < need) {
        ShiftIn(writer);
        writer.Flush();
    }
    if (set != m_g2) {
        m_g2 = set;
        writer.PutChar(mimemap::kESC);
        writer.PutString(escape);
    }
    writer.PutChar(mimemap::kESC);
    writer.PutChar('N');
}

void Iso2022CnMimeMap::PutSingle(MimeWriter& writer, unsigned char b)
{
    // Without the SI a reader in shifted-out text would take this byte for half of a pair.
    ShiftIn(writer);
    writer.Reserve(2);
    writer.PutChar(b);
}

void Iso2022gbMimeMap::ToLocalPair(unsigned char& first, unsigned char& second) const
{
    // GB2312 in the local page is the same code with the high bit set: 0x30 0x21 becomes 0xB0
    // 0xA1.
    first = (unsigned char)(first + 0x80);
    second = (unsigned char)(second + 0x80);
}

void Iso2022gbMimeMap::Encode(const unsigned char* s, size_t n, MimeWriter& writer)
{
    // Each call starts from a clean state, so the first pair names its set and shifts out again.
    // With the ShiftIn at the end, the output of a call can be read without what came before.
    ResetState();
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i++];
        if (b >= 0xA1 && b <= 0xFE) {
            unsigned char trail = i < n ? s[i++] : 0;
            if (trail >= 0xA1 && trail <= 0xFE) {
                b = (unsigned char)(b - 0x80);
                trail = (unsigned char)(trail - 0x80);
                DesignateAndShiftOut(writer, iso2022::kGb2312, "$)A");
            }
            writer.PutChar(b);
            if (trail)
                writer.PutChar(trail);
        } else {
            PutSingle(writer, b);
        }
    }
    ShiftIn(writer);
    writer.Flush();
}

Iso2022big5MimeMap::Iso2022big5MimeMap(const Charset& local, bool useTable)
    : Iso2022CnMimeMap(local, useTable, 0xC01), m_map(Big5CnsMap::Get())
{
}

void Iso2022big5MimeMap::ToLocalPair(unsigned char& first, unsigned char& second) const
{
    // Valid only while the pair's set is still current. The plane is needed because the same two
    // bytes mean different characters in planes 1 and 2.
    int plane = m_current == iso2022::kCnsPlane1 ? 1 : 2;
    unsigned char lead, trail;
    if (m_map.CnsToBig5(plane, first, second, lead, trail)) {
        first = lead;
        second = trail;
    } else {
        first = '?';
        second = 0;
    }
}

void Iso2022big5MimeMap::Encode(const unsigned char* s, size_t n, MimeWriter& writer)
{
    ResetState();
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i++];
        unsigned char trail = i < n ? s[i] : 0;
        if (b >= 0xA1 && b <= 0xFE && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) {
            ++i;
            {
                int plane = 0;
                unsigned char row = b, column = trail;
                // Replaces row and column in place and sets the plane. A character with no CNS
                // code becomes a single '?', and its trail, already stepped over, does not turn up
                // as text.
                if (!m_map.Big5ToCns(plane, row, column)) {
                    PutSingle(writer, '?');
                    continue;
                }
                // Plane 1 is written as a shifted-out run, where further characters cost two bytes
                // each. Plane 2 goes one character at a time through ESC N, which leaves a plane 1
                // run open around it.
                if (plane == 1)
                    DesignateAndShiftOut(writer, iso2022::kCnsPlane1, "$)G");
                else
                    SingleShift2(writer, iso2022::kCnsPlane2, "$*H");
                writer.PutChar(row);
                writer.PutChar(column);
            }
        } else {
            // A lead without a valid trail goes out alone; the byte after it stays
            // a character of its own (a line end after a stray lead is kept).
            PutSingle(writer, b);
        }
    }
    ShiftIn(writer);
    writer.Flush();
}
