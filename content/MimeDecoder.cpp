#include "content/MimeDecoder.h"

#include "base/Format.h"
#include "base/Stopwatch.h"
#include "content/DecoderBytes.h"
#include "content/MimeMap.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

namespace mimedecoder {

constexpr size_t kArea = 4096;
constexpr uint32_t kYieldMs = 250;

DecodeYieldHook g_yield = nullptr;

// Hex digit values, -1 for any other byte.
struct HexTable {
    signed char value[256];
    HexTable()
    {
        memset(value, -1, sizeof value);
        for (int i = 0; i < 10; ++i)
            value['0' + i] = (signed char)i;
        for (int i = 0; i < 6; ++i)
            value['A' + i] = value['a' + i] = (signed char)(10 + i);
    }
};
const HexTable kHex;

// ---- the decoders ------------------------------------------------------------------

class RawDecoder : public MimeDecoderX {
public:
    using MimeDecoderX::MimeDecoderX;
    size_t DecodeBytes(const unsigned char* in, size_t n, unsigned char* out) override
    {
        if (n)
            memcpy(out, in, n);
        return n;
    }
};

class SentDecoder : public MimeDecoderX {
public:
    explicit SentDecoder(MimeMap* map) : MimeDecoderX(map) { m_marksEndLines = true; }
    size_t DecodeBytes(const unsigned char* in, size_t n, unsigned char* out) override
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = SentCharMap(in[i]);
        return n;
    }
};

#if defined(__x86_64__)
// Copies n <= 16 bytes with at most two overlapping stores of a width.
inline void CopyShort(unsigned char* to, const unsigned char* from, size_t n)
{
    if (n >= 8) {
        const uint64_t head = Load64(from), last = Load64(from + n - 8);
        Store64(to, head);
        Store64(to + n - 8, last);
    } else if (n >= 4) {
        uint32_t head, last;
        memcpy(&head, from, 4);
        memcpy(&last, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &last, 4);
    } else {
        for (size_t k = 0; k < n; ++k)
            to[k] = from[k];
    }
}

#endif

// One step of the plain rule at in[i]: a byte, or an '=' with what follows it. An
// '=' among the last two bytes is kept with the byte after it; "=" CR LF is a soft
// line break; "=" and two hex digits of either case is their byte; any other "=XY" is
// kept as it stands (its X and Y are not read again, so a '_' there stays).
inline void QpStep(const unsigned char* in, size_t n, unsigned char* out, size_t& i, size_t& o, bool underscoreBlank,
                   bool keepSoftBreaks)
{
    unsigned char c = in[i];
    if (c != '=') {
        out[o++] = c == '_' && underscoreBlank ? ' ' : c;
        ++i;
        return;
    }
    size_t left = n - i;
    if (left == 1) {
        out[o++] = '=';
        ++i;
    } else if (left == 2) {
        out[o++] = '=';
        out[o++] = in[i + 1];
        i += 2;
    } else if (in[i + 1] == '\r' && in[i + 2] == '\n') {
        if (keepSoftBreaks) {
            out[o++] = '\r';
            out[o++] = '\n';
        }
        i += 3;
    } else {
        int high = kHex.value[in[i + 1]], low = kHex.value[in[i + 2]];
        if ((high | low) >= 0) {
            out[o++] = (unsigned char)(high << 4 | low);
        } else {
            memcpy(out + o, in + i, 3);
            o += 3;
        }
        i += 3;
    }
}

// The loop every processor runs: words without '=' (and without '_' where it means a
// blank) copied whole, the rest step by step.
size_t DecodeQpWords(const unsigned char* in, size_t n, unsigned char* out, bool underscoreBlank, bool keepSoftBreaks)
{
    size_t o = 0, i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            uint64_t w = Load64(in + i);
            uint64_t marks = BytesEqual(w, '=');
            if (underscoreBlank)
                marks |= BytesEqual(w, '_');
            Store64(out + o, w); // o <= i: never past the bytes the input fills
            if (!marks) {
                i += 8;
                o += 8;
                continue;
            }
            size_t k = BytesBefore(marks);
            i += k;
            o += k;
            break;
        }
        if (i >= n)
            break;
        QpStep(in, n, out, i, o, underscoreBlank, keepSoftBreaks);
    }
    return o;
}

#if defined(__x86_64__)
#define PELBO_AVX2_TARGET __attribute__((target("avx2,popcnt")))

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}

// The values of the hex digits among 32 bytes, either case, and where they are: a
// digit is below 10 after '0' is taken off; a letter below 6 after 'a' is taken off
// its lower-case form (a byte above 0x7F is neither).
PELBO_AVX2_TARGET inline __m256i HexDigits(__m256i v, __m256i& isHex)
{
    const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
    const __m256i l = _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    isHex = _mm256_or_si256(isDigit, _mm256_cmpeq_epi8(_mm256_min_epu8(l, _mm256_set1_epi8(5)), l));
    return _mm256_blendv_epi8(_mm256_add_epi8(l, _mm256_set1_epi8(10)), d, isDigit);
}

// Thirty-two bytes a round, every escape of the round at once: the two bytes after
// each position come from loads one and two bytes further on, so an escape's digits
// are beside its '=', and the bytes that remain are packed by a shuffle of each half.
// A round whose '=' has its digits in the next one ends before it (the next round
// starts there); a round where an '=' lies within two bytes after another, whose
// meaning depends on the ones before, goes by the plain rule.
PELBO_AVX2_TARGET size_t DecodeQpRounds(const unsigned char* in, size_t n, unsigned char* out, bool underscoreBlank,
                                        bool keepSoftBreaks)
{
    size_t i = 0, o = 0;
    while (i < n) {
        const size_t rem = n - i;
        // The line's last bytes, too few for a round with its digits' loads, go word by
        // word (a copy into a padded area would stall each load on the bytes stored).
        if (rem < 34)
            return o + DecodeQpWords(in + i, rem, out + o, underscoreBlank, keepSoftBreaks);
        const unsigned char* p = in + i;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
        const __m256i eq = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('='));
        const uint32_t m = uint32_t(_mm256_movemask_epi8(eq));
        if (m & (m << 1 | m << 2)) {
            // Copies of the positions: the loop's own stay in registers.
            size_t at = i, to = o;
            while (at < i + 32)
                QpStep(in, n, out, at, to, underscoreBlank, keepSoftBreaks);
            i = at;
            o = to;
            continue;
        }
        // 1: an escape begins at byte 30, 2: at byte 31 (both at once went above).
        const uint32_t late = m >> 30;
        const size_t take = 32 - size_t(late & 1) * 2 - size_t(late >> 1);
        __m256i ok1, ok2;
        const __m256i h1 = HexDigits(v1, ok1), h2 = HexDigits(v2, ok2);
        const __m256i soft = _mm256_and_si256(eq, _mm256_and_si256(_mm256_cmpeq_epi8(v1, _mm256_set1_epi8('\r')),
                                                                   _mm256_cmpeq_epi8(v2, _mm256_set1_epi8('\n'))));
        const __m256i escapes = _mm256_andnot_si256(soft, _mm256_and_si256(eq, _mm256_and_si256(ok1, ok2)));
        // The shift is of 16-bit lanes; the mask keeps each byte's own four bits.
        const __m256i value =
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(h1, 4), _mm256_set1_epi8(char(0xF0))), h2);
        __m256i bytes = _mm256_blendv_epi8(v, value, escapes);
        if (underscoreBlank) {
            // The '=' marks one and two bytes on (across the halves): the digits of an
            // escape, where '_' stays.
            const __m256i before = _mm256_permute2x128_si256(eq, eq, 0x08);
            const __m256i digits =
                _mm256_or_si256(_mm256_alignr_epi8(eq, before, 15), _mm256_alignr_epi8(eq, before, 14));
            const __m256i u = _mm256_andnot_si256(digits, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('_')));
            bytes = _mm256_blendv_epi8(bytes, _mm256_set1_epi8(' '), u);
        }
        const uint32_t e = uint32_t(_mm256_movemask_epi8(escapes)), s = uint32_t(_mm256_movemask_epi8(soft));
        const uint32_t keep =
            uint32_t((1ull << take) - 1) & ~(e << 1 | e << 2 | (keepSoftBreaks ? s : s | s << 1 | s << 2));
        const uint32_t drop = ~keep;
        const __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
        // o <= i and i + 32 <= n: the stores stay within the output.
        o += StoreSqueezed(low, drop & 0xFFFF, out + o);
        o += StoreSqueezed(high, drop >> 16, out + o);
        i += take;
    }
    return o;
}
#endif

#if defined(__x86_64__)
#define PELBO_COMPRESS_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

bool HasByteCompress()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return has;
}

// Hex digit values of the 128 ASCII bytes, 0x80 for every other one; looked up by a
// byte's low seven bits, so a byte with its high bit set must be refused apart.
struct HexTable128 {
    alignas(64) unsigned char value[128];
    HexTable128()
    {
        for (int c = 0; c < 128; ++c)
            value[c] = kHex.value[c] < 0 ? 0x80 : (unsigned char)kHex.value[c];
    }
};
const HexTable128 kHex128;

// The low `count` bits (all of them from 64 on).
PELBO_COMPRESS_TARGET inline uint64_t LowBits(size_t count)
{
    return count >= 64 ? ~0ull : _bzhi_u64(~0ull, unsigned(count));
}

// Sixty-four bytes a block, every escape of the block at once: the two bytes after
// each position come from loads one and two bytes further on, so an escape's digits
// are beside its '=' without moving bytes across the register, and the bytes that
// remain are packed by one compress. Bytes past the input read as zero, which is no
// digit and no line end: an '=' in the last two bytes comes out as it stands. A block
// whose '=' has its digits in the next one ends before it (the next block starts
// there); a block where an '=' lies within two bytes after another, whose meaning
// depends on the ones before, goes by the plain rule.
PELBO_COMPRESS_TARGET size_t DecodeQpBlocks(const unsigned char* in, size_t n, unsigned char* out, bool underscoreBlank,
                                            bool keepSoftBreaks)
{
    const __m512i low = _mm512_load_si512(kHex128.value), high = _mm512_load_si512(kHex128.value + 64);
    const __m512i equals = _mm512_set1_epi8('='), cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n'),
                  underscore = _mm512_set1_epi8('_'), blank = _mm512_set1_epi8(' '),
                  topBit = _mm512_set1_epi8(char(0x80)), highNibble = _mm512_set1_epi8(char(0xF0));
    size_t i = 0, o = 0;
    while (i < n) {
        const size_t rem = n - i, width = rem < 64 ? rem : 64;
        // Plain loads while the input lasts past the block's last digits; masked ones
        // (which never touch bytes past the input) at its end.
        __m512i v, v1, v2;
        if (rem >= 66) {
            v = _mm512_loadu_si512(in + i);
            v1 = _mm512_loadu_si512(in + i + 1);
            v2 = _mm512_loadu_si512(in + i + 2);
        } else {
            v = _mm512_maskz_loadu_epi8(LowBits(width), in + i);
            v1 = _mm512_maskz_loadu_epi8(LowBits(rem - 1), in + i + 1);
            v2 = _mm512_maskz_loadu_epi8(rem >= 2 ? LowBits(rem - 2) : 0, in + i + (rem >= 2 ? 2 : 1));
        }
        uint64_t m = _mm512_cmpeq_epi8_mask(v, equals);
        if (m & (m << 1 | m << 2)) {
            // Copies of the positions: the loop's own stay in registers.
            size_t at = i, to = o;
            while (at < i + width)
                QpStep(in, n, out, at, to, underscoreBlank, keepSoftBreaks);
            i = at;
            o = to;
            continue;
        }
        // 1: an escape begins at byte 62, 2: at byte 63 (both at once went above).
        const uint64_t late = rem > 64 ? m >> 62 : 0;
        const size_t take = width - size_t(late & 1) * 2 - size_t(late >> 1);
        const uint64_t taken = LowBits(take);
        m &= taken;
        // Done whether or not the block holds an '=': a branch on it would be
        // mispredicted in text with an escape every few dozen bytes.
        const __m512i h1 = _mm512_permutex2var_epi8(low, v1, high), h2 = _mm512_permutex2var_epi8(low, v2, high);
        // 0xFE: the three operands or-ed; a digit's value has no top bit, a byte that
        // is no digit (or lies above 0x7F) has.
        const uint64_t bad =
            _mm512_test_epi8_mask(_mm512_ternarylogic_epi32(h1, h2, _mm512_or_si512(v1, v2), 0xFE), topBit);
        const uint64_t soft = m & _mm512_cmpeq_epi8_mask(v1, cr) & _mm512_cmpeq_epi8_mask(v2, lf);
        const uint64_t escapes = m & ~soft & ~bad;
        // 0xEA: (first & second) | third. The shift is of 16-bit lanes; the mask keeps
        // each byte's own four bits.
        const __m512i value = _mm512_ternarylogic_epi32(_mm512_slli_epi16(h1, 4), highNibble, h2, 0xEA);
        __m512i bytes = _mm512_mask_mov_epi8(v, escapes, value);
        if (underscoreBlank)
            bytes = _mm512_mask_mov_epi8(bytes, _mm512_mask_cmpeq_epi8_mask(~(m << 1 | m << 2), v, underscore), blank);
        const uint64_t keep =
            taken & ~(escapes << 1 | escapes << 2 | (keepSoftBreaks ? soft : soft | soft << 1 | soft << 2));
        const size_t count = size_t(_mm_popcnt_u64(keep));
        _mm512_mask_storeu_epi8(out + o, LowBits(count), _mm512_maskz_compress_epi8(keep, bytes));
        i += take;
        o += count;
    }
    return o;
}
#endif

} // namespace mimedecoder

bool QpLoopAvailable(QpLoop loop)
{
    switch (loop) {
    case QpLoop::Words: return true;
#if defined(__x86_64__)
    case QpLoop::Shuffle32: return mimedecoder::HasAvx2();
    case QpLoop::Compress64: return mimedecoder::HasByteCompress();
#endif
    default: return false;
    }
}

QpLoop BestQpLoop()
{
    return QpLoopAvailable(QpLoop::Compress64)  ? QpLoop::Compress64
           : QpLoopAvailable(QpLoop::Shuffle32) ? QpLoop::Shuffle32
                                                : QpLoop::Words;
}

size_t DecodeQuotedPrintable(QpLoop loop, const unsigned char* in, size_t n, unsigned char* out, bool keepSoftBreaks,
                             bool underscoreBlank)
{
#if defined(__x86_64__)
    if (loop == QpLoop::Compress64)
        return mimedecoder::DecodeQpBlocks(in, n, out, underscoreBlank, keepSoftBreaks);
    if (loop == QpLoop::Shuffle32)
        return mimedecoder::DecodeQpRounds(in, n, out, underscoreBlank, keepSoftBreaks);
#endif
    return mimedecoder::DecodeQpWords(in, n, out, underscoreBlank, keepSoftBreaks);
}

namespace mimedecoder {

class QPDecoder : public MimeDecoderX {
public:
    QPDecoder(MimeMap* map, bool keepSoftBreaks, bool underscoreBlank)
        : MimeDecoderX(map), m_loop(BestQpLoop()), m_keepSoftBreaks(keepSoftBreaks), m_underscoreBlank(underscoreBlank)
    {
    }
    size_t DecodeBytes(const unsigned char* in, size_t n, unsigned char* out) override
    {
        return DecodeQuotedPrintable(m_loop, in, n, out, m_keepSoftBreaks, m_underscoreBlank);
    }

private:
    QpLoop m_loop;
    bool m_keepSoftBreaks;
    bool m_underscoreBlank;
};

struct Base64Table {
    signed char value[256];
    Base64Table()
    {
        memset(value, -1, sizeof value);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            value[(unsigned char)alphabet[i]] = (signed char)i;
        value[(unsigned char)'='] = -2;
        for (unsigned char c : {' ', '\t', '\r', '\n'})
            value[c] = -3;
    }
};
const Base64Table kBase64;

class Base64Decoder : public MimeDecoderX {
public:
    using MimeDecoderX::MimeDecoderX;
    size_t DecodedLimit(size_t length) const override { return length + 2; }
    size_t DecodeBytes(const unsigned char* in, size_t n, unsigned char* out) override
    {
        if (m_finished && n > 2) {
            SetError();
            return 0;
        }
        size_t o = 0, i = 0;
        for (;;) {
            // Whole groups of four valid characters, the common case, in one step.
            if (m_pos == 0) {
                while (i + 4 <= n) {
                    int a = kBase64.value[in[i]], b = kBase64.value[in[i + 1]], c = kBase64.value[in[i + 2]],
                        d = kBase64.value[in[i + 3]];
                    if ((a | b | c | d) < 0)
                        break;
                    uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
                    out[o] = (unsigned char)(v >> 16);
                    out[o + 1] = (unsigned char)(v >> 8);
                    out[o + 2] = (unsigned char)v;
                    o += 3;
                    i += 4;
                }
            }
            if (i >= n)
                return o;
            unsigned char ch = in[i++];
            int v = kBase64.value[ch];
            if (v == -3)
                continue;
            if (m_pos < 2) {
                if (v < 0) {
                    SetError();
                    v = 0;
                }
            } else if (v == -1) {
                SetError();
                v = 0;
            }
            m_held[m_pos++] = v;
            if (m_pos < 4)
                continue;
            m_pos = 0;
            int a = m_held[0], b = m_held[1], c = m_held[2], d = m_held[3];
            bool padC = c == -2, padD = d == -2;
            if (padC && !padD)
                SetError();
            int cs = padC ? -4 : c, ds = padD ? -4 : d;
            out[o++] = (unsigned char)(a * 4 + b / 16);
            if (!(padC && padD))
                out[o++] = (unsigned char)((b * 16 + cs / 4) & 0xFF);
            if (!padD)
                out[o++] = (unsigned char)((cs * 64 + ds) & 0xFF);
            if (padC || padD) {
                m_finished = true;
                return o;
            }
        }
    }

private:
    bool m_finished = false;
    int m_pos = 0;
    int m_held[4] = {};
};

// The six bits of a uuencode character (' ' to 'a', so '`' stands for 0 like ' '),
// -1 for any other byte.
struct UuTable {
    signed char value[256];
    UuTable()
    {
        memset(value, -1, sizeof value);
        for (int c = 32; c <= 97; ++c)
            value[c] = (signed char)((c - 32) % 64);
    }
};
const UuTable kUu;

// The bytes of a word (each byte's high bit) outside the uuencode characters ' ' to
// 'a': a byte below ' ' borrows into its high bit, one above 'a' carries into it
// (bytes with the high bit set are caught by either). Exact for whether any is.
template <class Word>
Word UuOutside(Word w)
{
    constexpr Word ones = Word(kOnes);
    return ((w - ones * ' ') & ~w) | ((w + ones * (127 - 'a')) | w);
}

// k bytes from the characters of a line (4 for every 3 bytes begun): a character's six
// bits are its value less 32, taken modulo 64 ('`' is 0 like ' '). False when a
// character is out of range; the output is then of no use.
#if defined(__x86_64__)
// Sixteen characters (twelve bytes) a round while a whole round's store stays within
// the k bytes: the six-bit values joined pairwise by multiply-adds into twelve and
// then twenty-four bits, and each group's three bytes put in order by a shuffle.
// Returns false when a character lies outside ' ' to 'a'.
__attribute__((target("ssse3"))) bool DecodeUuRounds(const unsigned char* chars, size_t k, unsigned char* out,
                                                     size_t& o, size_t& p)
{
    const __m128i blank = _mm_set1_epi8(' '), range = _mm_set1_epi8('a' - ' '), six = _mm_set1_epi8(0x3F),
                  pairs = _mm_set1_epi32(0x01400140), quads = _mm_set1_epi32(0x00011000),
                  order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i bad = _mm_setzero_si128();
    for (; o + 16 <= k; o += 12, p += 16) {
        __m128i x = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + p)), blank);
        bad = _mm_or_si128(bad, _mm_xor_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, range), x), _mm_set1_epi8(-1)));
        __m128i joined = _mm_madd_epi16(_mm_maddubs_epi16(_mm_and_si128(x, six), pairs), quads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(joined, order));
    }
    return _mm_movemask_epi8(bad) == 0;
}
#endif

bool DecodeUuChars(const unsigned char* chars, size_t k, unsigned char* out)
{
    size_t o = 0, p = 0;
    uint64_t outside = 0;
#if defined(__x86_64__)
    if (k >= 16 && HasByteShuffle() && !DecodeUuRounds(chars, k, out, o, p))
        outside = kHighBits;
#endif
    auto group = [&] {
        uint32_t w = uint32_t(chars[p]) | uint32_t(chars[p + 1]) << 8 | uint32_t(chars[p + 2]) << 16 |
                     uint32_t(chars[p + 3]) << 24;
        outside |= UuOutside(w);
        uint32_t x = (w - 0x20202020u) & 0x3F3F3F3Fu; // no borrows when every byte is >= ' '
        p += 4;
        return (x & 0x3F) << 18 | (x & 0x3F00) << 4 | (x & 0x3F0000) >> 10 | x >> 24;
    };
    if constexpr (std::endian::native == std::endian::little) {
        // Eight characters (two groups, six bytes) a step: the six-bit values of a
        // word joined pairwise into twelve and then twenty-four bits, each group's
        // bytes turned into their order in memory. The store writes two bytes past
        // the six, which the output holds (it is as long as the line).
        constexpr uint64_t k6 = 0x003F003F003F003Full, k12 = 0x00000FFF00000FFFull;
        for (; o + 6 <= k; o += 6, p += 8) {
            uint64_t w = Load64(chars + p);
            outside |= UuOutside(w);
            uint64_t x = (w - kOnes * ' ') & (kOnes * 0x3F);
            uint64_t t = (x & k6) << 6 | ((x >> 8) & k6);
            uint64_t u = (t & k12) << 12 | ((t >> 16) & k12);
            uint64_t first = __builtin_bswap32(uint32_t(u)) >> 8, second = __builtin_bswap32(uint32_t(u >> 32)) >> 8;
            Store64(out + o, first | second << 24);
        }
    }
    for (; o + 3 <= k; o += 3) {
        uint32_t v = group();
        out[o] = (unsigned char)(v >> 16);
        out[o + 1] = (unsigned char)(v >> 8);
        out[o + 2] = (unsigned char)v;
    }
    if (o < k) {
        uint32_t v = group();
        for (int q = 0; o < k; ++q)
            out[o++] = (unsigned char)(v >> (16 - 8 * q));
    }
    return (outside & kHighBits) == 0;
}

class UUDecoder : public MimeDecoderX {
public:
    using MimeDecoderX::MimeDecoderX;
    void Finish() override
    {
        if (m_state != 2)
            SetError(DecodeFault{DecodeFault::NoEnd, 0, 0, 0});
    }
    size_t DecodeBytes(const unsigned char* in, size_t length, unsigned char* out) override
    {
        // The rules count a line with a two-byte line end; a line that ends with a
        // bare LF is measured as if it had CR LF, so no data character is lost.
        size_t body = BodyLength(in, length);
        size_t n = body + 2;
        if (length <= 2 && body == length)
            return 0;
        if (body == 0)
            return 0;
        if (m_state == 0) {
            if (n >= 10 && StartsWith(in, body, "begin ")) {
                std::string line(reinterpret_cast<const char*>(in), body);
                unsigned mode = 0;
                int offset = 0;
                if (sscanf(line.c_str(), "begin %o %n", &mode, &offset) == 1 && offset > 0 && size_t(offset) < n)
                    m_state = 1;
            }
            return 0;
        }
        if (m_state == 2)
            return 0;
        if (n >= 5 && StartsWith(in, body, "end")) {
            m_state = 2;
            return 0;
        }
        if (IsMarker(in, body, n))
            return 0;
        unsigned char f = in[0];
        if (f < 32 || f > 97)
            return 0;
        size_t k = (f - 32) % 64;
        size_t e = 4 * ((k + 2) / 3) + 3;
        size_t s = (4 * k + 2) / 3 + 3;
        bool data = (k <= 45 && (n == e || n == e + 1 || n + 1 == e)) || (k > 0 && k < 45 && n == s);
        if (!data && k > 0 && k < 45 && n == 63 && body >= 61) {
            data = true;
            for (size_t p = e - 2; p <= 60; ++p)
                if (in[p] != ' ') {
                    data = false;
                    break;
                }
        }
        if (!data || k == 0)
            return 0;
        // The characters after the length byte, blank-padded to a whole group; a line
        // of full length is read where it lies.
        size_t count = e - 3;
        const unsigned char* chars = in + 1;
        unsigned char padded[64];
        if (n < e) {
            size_t have = n - 3;
            for (size_t p = 0; p < count; ++p)
                padded[p] = p < have && 1 + p < body ? in[1 + p] : ' ';
            chars = padded;
        }
        if (DecodeUuChars(chars, k, out))
            return k;
        // A character out of range: an error, and read as zero.
        size_t o = 0;
        for (size_t p = 0; o < k; p += 4) {
            int v[4] = {kUu.value[chars[p]], kUu.value[chars[p + 1]], kUu.value[chars[p + 2]], kUu.value[chars[p + 3]]};
            if ((v[0] | v[1] | v[2] | v[3]) < 0) {
                SetError();
                for (int& x : v)
                    x = std::max(x, 0);
            }
            uint32_t group = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
            if (o + 3 <= k) {
                out[o] = (unsigned char)(group >> 16);
                out[o + 1] = (unsigned char)(group >> 8);
                out[o + 2] = (unsigned char)group;
                o += 3;
            } else {
                for (int q = 0; o < k; ++q)
                    out[o++] = (unsigned char)(group >> (16 - 8 * q));
            }
        }
        return o;
    }

private:
    // Cut marks, section headings, checksum and test lines, and lines that begin
    // with a blank (the line of the 64 characters in order among them). Each kind
    // is known by its first byte, so most data lines pass after one look.
    static bool IsMarker(const unsigned char* in, size_t body, size_t n)
    {
        switch (in[0]) {
        case 'B':
        case 'E':
            return ((n > 6 && StartsWith(in, body, "BEGIN")) || (n >= 5 && StartsWith(in, body, "END"))) &&
                   (memmem(in, body, "cut", 3) || memmem(in, body, "CUT", 3));
        case 's':
            return (n >= 10 && StartsWith(in, body, "section ")) || (n > 13 && StartsWith(in, body, "sum -r/size "));
        case '[': return n > 11 && in[n - 3] == ']';
        case 'T': return n > 34 && StartsWith(in, body, "The following line should contain");
        case ' ':
        case '\t': return true;
        default: return false;
        }
    }

    int m_state = 0;
};

} // namespace mimedecoder

// ---- CRC-32 ------------------------------------------------------------------------

void Crc32::Update(unsigned char b)
{
    // zlib's crc32 works on the finished value; ours keeps the running register.
    m_value = ~uint32_t(crc32(~m_value, &b, 1));
}

namespace mimedecoder {

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes at a time into four 128-bit lanes; the
// constants are x^544, x^480 (four lanes apart) and x^160, x^96 (one lane apart)
// modulo the polynomial, bit-reflected and shifted left by one. What is left (one
// lane and a short tail) goes through the table. Returns the bytes it did not take.
#define PELBO_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
PELBO_CLMUL_TARGET inline __m128i LoadLane(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
PELBO_CLMUL_TARGET inline __m128i FoldLane(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Four lanes 16 bytes apart folded into one, the 16-byte steps that follow, and the
// table for the lane itself; the bytes left for the caller.
PELBO_CLMUL_TARGET inline size_t FoldLanesCrc32(uint32_t& crc, __m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                                const unsigned char*& data, size_t length)
{
    const __m128i k1lane = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    x1 = FoldLane(x1, k1lane, x2);
    x1 = FoldLane(x1, k1lane, x3);
    x1 = FoldLane(x1, k1lane, x4);
    while (length >= 16) {
        x1 = FoldLane(x1, k1lane, LoadLane(data));
        data += 16;
        length -= 16;
    }
    alignas(16) unsigned char lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x1);
    crc = ~uint32_t(crc32(0xFFFFFFFFul, lane, 16));
    return length;
}

PELBO_CLMUL_TARGET size_t FoldCrc32(uint32_t& crc, const unsigned char*& data, size_t length)
{
    const __m128i k4lanes = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    __m128i x1 = _mm_xor_si128(LoadLane(data), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = LoadLane(data + 16), x3 = LoadLane(data + 32), x4 = LoadLane(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        x1 = FoldLane(x1, k4lanes, LoadLane(data));
        x2 = FoldLane(x2, k4lanes, LoadLane(data + 16));
        x3 = FoldLane(x3, k4lanes, LoadLane(data + 32));
        x4 = FoldLane(x4, k4lanes, LoadLane(data + 48));
        data += 64;
        length -= 64;
    }
    return FoldLanesCrc32(crc, x1, x2, x3, x4, data, length);
}

// The same over 64-byte registers, four of them: 256 bytes a step, folded 2,048 bits
// ahead (x^2080 and x^2016), then 512 bits (x^544 and x^480) down to one register
// whose four lanes end as above.
#define PELBO_WIDE_CLMUL_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))
PELBO_WIDE_CLMUL_TARGET inline __m512i FoldWide(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);
}

PELBO_WIDE_CLMUL_TARGET size_t FoldCrc32Wide(uint32_t& crc, const unsigned char*& data, size_t length)
{
    const __m512i k256bytes = _mm512_set_epi64(0x1322d1430LL, 0x11542778aLL, 0x1322d1430LL, 0x11542778aLL,
                                               0x1322d1430LL, 0x11542778aLL, 0x1322d1430LL, 0x11542778aLL);
    const __m512i k64bytes = _mm512_set_epi64(0x1c6e41596LL, 0x154442bd4LL, 0x1c6e41596LL, 0x154442bd4LL, 0x1c6e41596LL,
                                              0x154442bd4LL, 0x1c6e41596LL, 0x154442bd4LL);
    __m512i y1 = _mm512_xor_si512(_mm512_loadu_si512(data), _mm512_castsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i y2 = _mm512_loadu_si512(data + 64), y3 = _mm512_loadu_si512(data + 128),
            y4 = _mm512_loadu_si512(data + 192);
    data += 256;
    length -= 256;
    while (length >= 256) {
        y1 = FoldWide(y1, k256bytes, _mm512_loadu_si512(data));
        y2 = FoldWide(y2, k256bytes, _mm512_loadu_si512(data + 64));
        y3 = FoldWide(y3, k256bytes, _mm512_loadu_si512(data + 128));
        y4 = FoldWide(y4, k256bytes, _mm512_loadu_si512(data + 192));
        data += 256;
        length -= 256;
    }
    y1 = FoldWide(y1, k64bytes, y2);
    y1 = FoldWide(y1, k64bytes, y3);
    y1 = FoldWide(y1, k64bytes, y4);
    // (The masked extracts: the plain ones pass an undefined register GCC 12 warns about.)
    return FoldLanesCrc32(crc, _mm512_maskz_extracti32x4_epi32(0xF, y1, 0), _mm512_maskz_extracti32x4_epi32(0xF, y1, 1),
                          _mm512_maskz_extracti32x4_epi32(0xF, y1, 2), _mm512_maskz_extracti32x4_epi32(0xF, y1, 3),
                          data, length);
}

#undef PELBO_WIDE_CLMUL_TARGET
#undef PELBO_CLMUL_TARGET

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasWideCarrylessMultiply()
{
    static const bool has =
        HasCarrylessMultiply() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}
#endif

} // namespace mimedecoder

void Crc32::Update(const unsigned char* data, size_t length)
{
#if defined(__x86_64__)
    if (length >= 256 && mimedecoder::HasWideCarrylessMultiply())
        length = mimedecoder::FoldCrc32Wide(m_value, data, length);
    else if (length >= 64 && mimedecoder::HasCarrylessMultiply())
        length = mimedecoder::FoldCrc32(m_value, data, length);
#endif
    while (length > 0) {
        uInt n = length > (1u << 30) ? (1u << 30) : uInt(length);
        m_value = ~uint32_t(crc32(~m_value, data, n));
        data += n;
        length -= n;
    }
}

void Crc32::Append(uint32_t next, uint64_t length)
{
    m_value = ~uint32_t(crc32_combine64(~m_value, next, z_off64_t(length)));
}

bool IsFromLine(const unsigned char* line, size_t length)
{
    return length > 7 && memcmp(line, "From ", 5) == 0 && memchr(line + 5, ':', length - 5) != nullptr;
}

// ---- MimeDecoderX ------------------------------------------------------------------------

void MimeDecoderX::SetError(const DecodeFault& fault)
{
    m_error = true;
    if (m_faults.size() < kMaxFaults)
        m_faults.push_back(fault);
}

namespace mimedecoder {

// The texts of the faults (DecodeFault's numbers as their arguments).
constexpr uint32_t kMsgFaultData = 14979;    // part
constexpr uint32_t kMsgFaultPartCrc = 14980; // part
constexpr uint32_t kMsgFaultFileCrc = 14981;
constexpr uint32_t kMsgFaultPartSize = 14982; // part, bytes held, bytes given
constexpr uint32_t kMsgFaultGap = 14983;      // first byte, last byte, part
constexpr uint32_t kMsgFaultGapParts = 14965; // first byte, last byte, first part, last part
constexpr uint32_t kMsgFaultGapOn = 14966;    // first byte, last byte, first part
constexpr uint32_t kMsgFaultGapBytes = 14967; // first byte, last byte
constexpr uint32_t kMsgFaultOverlap = 14984;  // part, first byte, last byte
constexpr uint32_t kMsgFaultPastSize = 14985; // part, size
constexpr uint32_t kMsgFaultPartEnd = 14986;  // part
constexpr uint32_t kMsgFaultFileEnd = 14987;
constexpr uint32_t kMsgFaultShort = 14988; // bytes missing, size
constexpr uint32_t kMsgFaultAny = 14989;
constexpr uint32_t kMsgFaultOutOfOrder = 14994; // part, first byte, last byte

std::string FaultText(const DecodeFault& f)
{
    auto n = [](uint64_t v) { return std::to_string(v); };
    switch (f.kind) {
    case DecodeFault::Data: return FormatMsg(kMsgFaultData, n(f.a).c_str());
    case DecodeFault::PartCrc: return FormatMsg(kMsgFaultPartCrc, n(f.a).c_str());
    case DecodeFault::FileCrc: return FormatMsg(kMsgFaultFileCrc);
    case DecodeFault::PartSize: return FormatMsg(kMsgFaultPartSize, n(f.a).c_str(), n(f.b).c_str(), n(f.c).c_str());
    case DecodeFault::Gap:
        if (f.a == 0)
            return FormatMsg(kMsgFaultGapBytes, n(f.b).c_str(), n(f.c).c_str());
        if (f.d == 0)
            return FormatMsg(kMsgFaultGapOn, n(f.b).c_str(), n(f.c).c_str(), n(f.a).c_str());
        if (f.d == f.a)
            return FormatMsg(kMsgFaultGap, n(f.b).c_str(), n(f.c).c_str(), n(f.a).c_str());
        return FormatMsg(kMsgFaultGapParts, n(f.b).c_str(), n(f.c).c_str(), n(f.a).c_str(), n(f.d).c_str());
    case DecodeFault::Overlap: return FormatMsg(kMsgFaultOverlap, n(f.a).c_str(), n(f.b).c_str(), n(f.c).c_str());
    case DecodeFault::PastSize: return FormatMsg(kMsgFaultPastSize, n(f.a).c_str(), n(f.b).c_str());
    case DecodeFault::NoEnd: return f.a ? FormatMsg(kMsgFaultPartEnd, n(f.a).c_str()) : FormatMsg(kMsgFaultFileEnd);
    case DecodeFault::FileShort: return FormatMsg(kMsgFaultShort, n(f.b).c_str(), n(f.c).c_str());
    case DecodeFault::OutOfOrder: return FormatMsg(kMsgFaultOutOfOrder, n(f.a).c_str(), n(f.b).c_str(), n(f.c).c_str());
    }
    return FormatMsg(kMsgFaultAny);
}

} // namespace mimedecoder

std::string DescribeDecodeFaults(const std::vector<DecodeFault>& faults)
{
    if (faults.empty())
        return FormatMsg(mimedecoder::kMsgFaultAny);
    std::string text;
    for (const DecodeFault& fault : faults) {
        if (!text.empty())
            text += "; ";
        text += mimedecoder::FaultText(fault);
    }
    return text;
}

MimeDecoderX* MimeDecoderX::Create(int type, MimeMap* map, bool option1, bool option2)
{
    switch (type) {
    case 2: return new mimedecoder::QPDecoder(map, option1, option2);
    case 3: return new mimedecoder::Base64Decoder(map);
    case 4:
    case 5: return new mimedecoder::UUDecoder(map);
    case 7: return new mimedecoder::SentDecoder(map);
    case 8: return mimedecoder::NewYencDecoder(map);
    default: return new mimedecoder::RawDecoder(map);
    }
}

size_t MimeDecoderX::MaxOutput(size_t length) const
{
    size_t n = m_pending + DecodedLimit(length);
    return m_map ? m_map->MaxDecodedBytes(n) : n;
}

size_t MimeDecoderX::Decode(const unsigned char* input, size_t length, unsigned char* output)
{
    if (!m_map) {
        // Nothing waits without a map: the bytes are those of this line.
        const size_t written = DecodeBytes(input, length, output);
        m_lastOffset = PlaceOfOutput(m_given);
        m_given += written;
        return written;
    }
    size_t need = m_pending + DecodedLimit(length);
    if (need > m_buffer.size()) {
        std::vector<unsigned char> bigger(need);
        std::copy(m_buffer.begin(), m_buffer.begin() + ptrdiff_t(m_pending), bigger.begin());
        m_buffer.swap(bigger);
    }
    size_t available = m_pending + DecodeBytes(input, length, m_buffer.data() + m_pending);
    size_t consumed = 0;
    size_t written = m_map->Decode(m_buffer.data(), available, output, consumed);
    if (consumed > available)
        consumed = available;
    m_pending = available - consumed;
    if (m_pending)
        memmove(m_buffer.data(), m_buffer.data() + consumed, m_pending);
    m_lastOffset = m_given;
    m_given += written;
    return written;
}

// ---- DecodeToStream ------------------------------------------------------------------------

void RunDecodeYield()
{
    if (DecodeYieldHook hook = mimedecoder::g_yield)
        hook();
}

DecodeYieldHook SetDecodeYieldHook(DecodeYieldHook hook)
{
    DecodeYieldHook previous = mimedecoder::g_yield;
    mimedecoder::g_yield = hook;
    return previous;
}

PartSource StoreReaderSource(StoreReader& reader)
{
    return [&reader](void* buffer, uint32_t n) { return reader.Read(buffer, n); };
}

namespace mimedecoder {

class ChunkWriter {
public:
    ChunkWriter(MimeDecoderX& decoder, std::ostream& out, bool quoteFrom, bool placed)
        : m_decoder(decoder), m_out(out), m_quoteFrom(quoteFrom), m_placed(placed)
    {
    }
    void Write(const unsigned char* chunk, size_t n)
    {
        // Sized for what the map can make of the pending and the new bytes: never a
        // fixed area a double-byte conversion could overrun.
        m_output.resize(std::max<size_t>(m_decoder.MaxOutput(n), kArea));
        size_t written = m_decoder.Decode(chunk, n, m_output.data());
        if (written == 0)
            return;
        // Placed bytes go where the decoder says; the stream's put position moves only
        // with a jump (a part missing before them, or one that came out of order).
        if (m_placed && m_decoder.OutputOffset() != m_position) {
            m_position = m_decoder.OutputOffset();
            m_out.seekp(std::streamoff(m_position));
        }
        if (m_quoteFrom && IsFromLine(m_output.data(), written))
            m_out.put('>');
        m_out.write(reinterpret_cast<const char*>(m_output.data()), std::streamsize(written));
        m_position += written;
        m_lastWasLf = m_output[written - 1] == '\n';
        m_any = true;
    }
    bool EndedWithLf() const { return !m_any || m_lastWasLf; }

private:
    MimeDecoderX& m_decoder;
    std::ostream& m_out;
    bool m_quoteFrom;
    bool m_placed;
    uint64_t m_position = 0; // placed: where the stream's next byte goes
    std::vector<unsigned char> m_output;
    bool m_lastWasLf = false;
    bool m_any = false;
};

} // namespace mimedecoder

bool DecodeToStream(int type, MimeMap* map, const PartSource& source, std::ostream& out, const DecodeOptions& options)
{
    using namespace mimedecoder;
    std::unique_ptr<MimeDecoderX> decoder(MimeDecoderX::Create(type, map, false, false));
    bool marks = decoder->MarksEndLines();
    // Only bytes that pass no map have places in a file.
    const bool placed = options.placeOutput && !map;
    if (placed)
        decoder->PlaceOutput(false);
    ChunkWriter writer(*decoder, out, options.quoteFrom, placed);
    unsigned char input[kArea];
    size_t held = 0; // bytes of a partial line at the start of the area
    uint64_t limit = options.limit;
    Stopwatch watch(true);
    for (;;) {
        uint32_t want = uint32_t(std::min<uint64_t>(kArea - held, limit));
        uint32_t got = want ? source(input + held, want) : 0;
        if (got == 0)
            break;
        limit -= got;
        size_t end = held + got, start = 0;
        if (marks) {
            for (size_t i = held; i < end; ++i)
                if (IsLineEnd(input[i], true)) {
                    writer.Write(input + start, i + 1 - start);
                    start = i + 1;
                }
        } else {
            // Only LF ends a line: find each with memchr rather than byte by byte.
            for (size_t i = held; i < end;) {
                const void* lf = memchr(input + i, '\n', end - i);
                if (!lf)
                    break;
                i = size_t(static_cast<const unsigned char*>(lf) - input) + 1;
                writer.Write(input + start, i - start);
                start = i;
            }
        }
        held = end - start;
        if (held == kArea) {
            writer.Write(input, held); // a full area without a line end
            held = 0;
        } else if (held && start) {
            memmove(input, input + start, held);
        }
        if (options.keepAlive && watch.Elapsed() >= kYieldMs) {
            if (g_yield)
                g_yield();
            watch.Restart();
        }
        if (options.cancel && *options.cancel)
            return !decoder->HadError();
    }
    if (held)
        writer.Write(input, held);
    decoder->Finish();
    if (options.verdict) {
        options.verdict->damaged = decoder->IsDamaged();
        options.verdict->faults = options.verdict->damaged ? decoder->Faults() : std::vector<DecodeFault>();
        options.verdict->layout = placed ? decoder->PlacedFile() : PlacedLayout();
    }
    if (options.endWithLineBreak && !writer.EndedWithLf())
        out.write("\r\n", 2);
    return !decoder->HadError();
}
