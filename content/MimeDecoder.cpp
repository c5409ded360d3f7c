#include "content/MimeDecoder.h"

#include "base/Format.h"
#include "base/Stopwatch.h"
#include "content/MimeMap.h"
#include "store/StoreStream.h"
#include "store/YencLine.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <zlib.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// ---- eight bytes at a time -----------------------------------------------------------
// The decoding loops read a 64-bit word and take the common case (no byte that needs
// handling) for all eight bytes at once; only a word holding such a byte goes on
// byte by byte, from that byte.

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t Load64(const unsigned char* p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

inline void Store64(unsigned char* p, uint64_t w) { memcpy(p, &w, 8); }

// The high bit of every byte of w equal to b. Exact up to the first such byte, which
// is all the loops use (bytes above it may show a false mark).
inline uint64_t BytesEqual(uint64_t w, unsigned char b)
{
    uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighBits;
}

// The number of bytes before the first marked one (the words are little-endian in
// memory order).
inline size_t BytesBefore(uint64_t marks)
{
    if constexpr (std::endian::native == std::endian::little)
        return size_t(std::countr_zero(marks)) / 8;
    else
        return size_t(std::countl_zero(marks)) / 8;
}

// Every byte minus b, modulo 256, without borrows between bytes (b < 0x80).
inline uint64_t SubtractFromBytes(uint64_t w, unsigned char b)
{
    return ((w | kHighBits) - kOnes * b) ^ (~w & kHighBits);
}

template <size_t N>
bool StartsWith(const unsigned char* s, size_t n, const char (&prefix)[N])
{
    return n >= N - 1 && memcmp(s, prefix, N - 1) == 0;
}

// The line's length without its line end (CR LF, or a bare LF).
size_t BodyLength(const unsigned char* s, size_t n)
{
    if (n > 0 && s[n - 1] == '\n')
        return n >= 2 && s[n - 2] == '\r' ? n - 2 : n - 1;
    return n;
}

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
// For each set of escapes among eight bytes (a bit per byte), the positions of the
// bytes that remain, in order; the rest of the row is 0x80, which the shuffle reads
// as zero.
struct CompactTable {
    alignas(8) unsigned char keep[256][8];
    CompactTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int j = 0; j < 8; ++j)
                if (!(mask >> j & 1))
                    keep[mask][k++] = (unsigned char)j;
            for (; k < 8; ++k)
                keep[mask][k] = 0x80;
        }
    }
};
const CompactTable kCompact;

bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}

// Writes the sixteen bytes at out without those whose bit is set in drop, in order,
// and gives how many it kept. The stores reach sixteen bytes past out whatever is
// kept: the callers' output always has that room.
__attribute__((target("ssse3,popcnt"))) inline size_t StoreSqueezed(__m128i bytes, unsigned drop, unsigned char* out)
{
    unsigned lo = drop & 0xFF, hi = drop >> 8;
    __m128i order = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.keep[lo])),
        _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.keep[hi])), _mm_set1_epi8(8)));
    __m128i packed = _mm_shuffle_epi8(bytes, order);
    size_t first = 8 - size_t(_mm_popcnt_u32(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + first), _mm_unpackhi_epi64(packed, packed));
    return 16 - size_t(_mm_popcnt_u32(drop));
}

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
inline void QpStep(const unsigned char* in, size_t n, unsigned char* out, size_t& i, size_t& o,
                   bool underscoreBlank, bool keepSoftBreaks)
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
size_t DecodeQpWords(const unsigned char* in, size_t n, unsigned char* out, bool underscoreBlank,
                     bool keepSoftBreaks)
{
    size_t o = 0, i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            uint64_t w = Load64(in + i);
            uint64_t marks = BytesEqual(w, '=');
            if (underscoreBlank)
                marks |= BytesEqual(w, '_');
            Store64(out + o, w);  // o <= i: never past the bytes the input fills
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
        const __m256i soft = _mm256_and_si256(
            eq, _mm256_and_si256(_mm256_cmpeq_epi8(v1, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(v2, _mm256_set1_epi8('\n'))));
        const __m256i escapes = _mm256_andnot_si256(soft, _mm256_and_si256(eq, _mm256_and_si256(ok1, ok2)));
        // The shift is of 16-bit lanes; the mask keeps each byte's own four bits.
        const __m256i value =
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(h1, 4), _mm256_set1_epi8(char(0xF0))), h2);
        __m256i bytes = _mm256_blendv_epi8(v, value, escapes);
        if (underscoreBlank) {
            // The '=' marks one and two bytes on (across the halves): the digits of an
            // escape, where '_' stays.
            const __m256i before = _mm256_permute2x128_si256(eq, eq, 0x08);
            const __m256i digits = _mm256_or_si256(_mm256_alignr_epi8(eq, before, 15), _mm256_alignr_epi8(eq, before, 14));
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
PELBO_COMPRESS_TARGET size_t DecodeQpBlocks(const unsigned char* in, size_t n, unsigned char* out,
                                            bool underscoreBlank, bool keepSoftBreaks)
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
    return QpLoopAvailable(QpLoop::Compress64) ? QpLoop::Compress64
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
        uint32_t x = (w - 0x20202020u) & 0x3F3F3F3Fu;  // no borrows when every byte is >= ' '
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

#if defined(__x86_64__)
// Sixteen bytes a round with the escapes taken out in the registers: every byte less
// 42, a byte after '=' less 64 more, and the '=' bytes squeezed out by a shuffle, so
// a round costs the same with or without escapes. Stops (leaving i and o at the
// round's start) at the rounds it cannot take whole: '=' as the round's last byte,
// whose partner lies in the next round, and "==", where the second is data.
__attribute__((target("ssse3,popcnt"))) void DecodeYencRounds(const unsigned char* in, size_t n, unsigned char* out,
                                                             size_t& i, size_t& o)
{
    const __m128i escape = _mm_set1_epi8('='), offset = _mm_set1_epi8(42), escaped = _mm_set1_epi8(64);
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i marks = _mm_cmpeq_epi8(v, escape);
        unsigned m = unsigned(_mm_movemask_epi8(marks));
        if (m & (0x8000u | m << 1))
            return;
        __m128i bytes = _mm_sub_epi8(_mm_sub_epi8(v, offset), _mm_and_si128(_mm_slli_si128(marks, 1), escaped));
        if (!m) {
            // o <= i: the stores never pass the input bytes already read.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), bytes);
            i += 16;
            o += 16;
            continue;
        }
        o += StoreSqueezed(bytes, m, out + o);
        i += 16;
    }
}
#endif

// One yEnc data line without its line end: every byte is its value plus 42, an
// escaped one ('=' then the byte) its value plus 106. A lone '=' at the end gives
// nothing and sets dangling.
size_t DecodeYencData(const unsigned char* in, size_t n, unsigned char* out, bool& dangling)
{
    size_t o = 0, i = 0;
#if defined(__x86_64__)
    const bool shuffle = HasByteShuffle();
#endif
    for (;;) {
        bool atEscape = false;
#if defined(__x86_64__)
        if (shuffle)
            DecodeYencRounds(in, n, out, i, o);
        // Thirty-two bytes a round in the vector registers every x86-64 processor
        // has; a round that meets an escape keeps the bytes before it.
        const __m128i escape = _mm_set1_epi8('='), offset = _mm_set1_epi8(42);
        while (i + 32 <= n) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
            uint32_t escapes = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, escape))) |
                               uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, escape))) << 16;
            // o <= i: the stores never pass the input bytes already read.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_sub_epi8(a, offset));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), _mm_sub_epi8(b, offset));
            if (escapes) {
                size_t k = size_t(std::countr_zero(escapes));
                i += k;
                o += k;
                atEscape = true;
                break;
            }
            i += 32;
            o += 32;
        }
#endif
        if (!atEscape) {
            // Two words per round while neither holds an escape.
            while (i + 16 <= n) {
                uint64_t a = Load64(in + i), b = Load64(in + i + 8);
                uint64_t escapes = BytesEqual(a, '=') | BytesEqual(b, '=');
                // o <= i: the stores never pass the input bytes already read.
                Store64(out + o, SubtractFromBytes(a, 42));
                if (escapes)
                    break;
                Store64(out + o + 8, SubtractFromBytes(b, 42));
                i += 16;
                o += 16;
            }
            while (i + 8 <= n) {
                uint64_t w = Load64(in + i);
                uint64_t escapes = BytesEqual(w, '=');
                Store64(out + o, SubtractFromBytes(w, 42));
                if (escapes) {
                    size_t k = BytesBefore(escapes);
                    i += k;
                    o += k;
                    break;
                }
                i += 8;
                o += 8;
            }
            // Fewer than eight bytes left, or an escape at i.
            while (i < n && in[i] != '=')
                out[o++] = (unsigned char)(in[i++] - 42);
            if (i >= n)
                return o;
        }
        if (i + 1 >= n) {
            dangling = true;
            return o;
        }
        out[o++] = (unsigned char)(in[i + 1] - 106);
        i += 2;
    }
}

// The CRC-32 of decoded data, summed in blocks: zlib's crc32 runs several times
// faster over a few kilobytes than over one line, so lines are gathered while
// they are still in the cache and summed a block at a time.
class BlockCrc {
public:
    BlockCrc() : m_block(kBlock) {}
    void Add(const unsigned char* data, size_t n)
    {
        if (m_used + n > kBlock)
            Flush();
        if (n >= kBlock) {
            m_crc.Update(data, n);
            return;
        }
        memcpy(m_block.data() + m_used, data, n);
        m_used += n;
    }
    uint32_t Value()
    {
        Flush();
        return m_crc.Value();
    }
    void Reset()
    {
        m_used = 0;
        m_crc.Reset();
    }

private:
    static constexpr size_t kBlock = 16384;
    void Flush()
    {
        if (m_used)
            m_crc.Update(m_block.data(), m_used);
        m_used = 0;
    }
    std::vector<unsigned char> m_block;
    size_t m_used = 0;
    Crc32 m_crc;
};

// The largest file whose parts are placed: a size above it (=ybegin size= comes from
// outside, up to 64 bits) is decoded one part after the other, as nothing else would
// fit a file's offsets without wrapping.
constexpr uint64_t kMaxPlacedFile = uint64_t(1) << 40;

class YencDecoder : public MimeDecoderX {
public:
    using MimeDecoderX::MimeDecoderX;
    void PlaceOutput(bool joined) override
    {
        m_placing = true;
        m_joined = joined;
    }
    PlacedLayout PlacedFile() const override
    {
        PlacedLayout layout;
        if (!m_placing || !m_multipart)
            return layout;
        layout.placed = true;
        if (LonePart()) {
            // One part given alone is that part, as it came: its bytes from the start.
            layout.from = m_parts.empty() ? 0 : m_parts.front().b - 1;
            layout.size = m_placedEnd > layout.from ? m_placedEnd - layout.from : 0;
        } else {
            layout.size = m_size;
        }
        return layout;
    }
    void Finish() override
    {
        JudgeParts();
        if (m_state == kDone)
            return;
        if (m_state == kData || m_state == kPartEnd || m_state == kSingleEnd || m_state == kPart)
            Fault(DecodeFault::NoEnd, m_multipart ? m_beginLines : 0);
        else if (m_parts.empty() && m_decoded < m_size)
            Fault(DecodeFault::FileShort, 0, m_size - m_decoded, m_size);
        else
            SetError();
    }
    // Data that held one part of a multi-part file and nothing else is judged as that
    // part: its data, size, place inside the file and CRC, not whether the file is
    // whole.
    bool IsDamaged() const override
    {
        if (!LonePart())
            return HadError();
        return !Faults().empty() || m_otherError;
    }
    std::vector<DecodeFault> Faults() const override
    {
        std::vector<DecodeFault> faults = MimeDecoderX::Faults();
        if (LonePart())
            faults.erase(std::remove_if(faults.begin(), faults.end(),
                                        [](const DecodeFault& f) {
                                            return f.kind == DecodeFault::Gap || f.kind == DecodeFault::FileShort;
                                        }),
                         faults.end());
        return faults;
    }
    size_t DecodeBytes(const unsigned char* in, size_t length, unsigned char* out) override
    {
        if (length <= 2)
            return 0;
        size_t body = BodyLength(in, length);
        const char* line = reinterpret_cast<const char*>(in);
        switch (m_state) {
        case kBegin: OnBegin(line, body); return 0;
        case kPart: OnPart(line, body); return 0;
        case kData: return OnData(in, body, out);
        case kSingleEnd: OnSingleEnd(line, body); return 0;
        case kPartEnd: OnPartEnd(line, body); return 0;
        default: return 0;
        }
    }

protected:
    uint64_t PlaceOfOutput(uint64_t given) const override { return Sequential() ? given : m_outputPlace; }

private:
    enum { kBegin = 0, kPart = 1, kData = 2, kSingleEnd = 3, kPartEnd = 4, kDone = 5 };

    // An error with what it was; without a kind it is an error the verdict does not
    // name (and that a lone part is not excused).
    void Fault(DecodeFault::Kind kind, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0)
    {
        SetError(DecodeFault{kind, a, b, c, d});
    }
    void OtherError()
    {
        m_otherError = true;
        SetError();
    }
    void Fail()
    {
        OtherError();
        m_state = kDone;
    }
    // One =ybegin of a multi-part file seen, and it was not the whole file.
    bool LonePart() const { return m_multipart && m_beginLines == 1 && m_lonePartPossible && !m_joined; }
    // Placed parts stand where they say whatever came before them: which bytes are
    // missing, and which parts repeat others, is known once every part is in.
    bool Sequential() const { return !m_placing || !m_multipart; }

    void OnBegin(const char* line, size_t body)
    {
        if (!m_parser.Parse(YencLine::BeginLine, line, body))
            return;
        ++m_beginLines;
        uint64_t lineValue = m_parser.GetValue(YencLine::Line);
        if (lineValue == 0 || lineValue > 0x7FFFFFFF) {
            Fail();
            return;
        }
        m_lineLength = lineValue;
        m_size = m_parser.GetValue(YencLine::Size);
        // Placed, the file is the size its first part names: a part that names
        // another is damaged, and the file does not change its size for it.
        if (m_beginLines > 1 && !Sequential() && m_size != m_firstSize) {
            OtherError();
            m_size = m_firstSize;
        }
        bool hasPart = m_parser.Has(YencLine::Part);
        uint64_t part = m_parser.GetValue(YencLine::Part);
        int64_t total = m_parser.Has(YencLine::Total) ? int64_t(std::min<uint64_t>(m_parser.GetValue(YencLine::Total),
                                                                                  INT64_MAX))
                                                       : -1;
        m_part = part;
        if (m_beginLines == 1) {
            m_multipart = hasPart;
            if (m_size > kMaxPlacedFile)
                m_placing = false;
            if (m_multipart) {
                // A part other than the first: the parts before it are missing, unless
                // the data is that one part alone.
                if (part != 1 && Sequential())
                    SetError();
                m_total = total;
            } else {
                m_end = m_size;
            }
        } else if (!m_multipart || (m_total >= 0 && part > uint64_t(m_total)) || total != m_total) {
            Fail();
        } else if (part != m_beginLines && Sequential()) {
            SetError();
        }
        if (m_beginLines == 1)
            m_firstSize = m_size;
        if (m_state != kDone)
            m_state = m_multipart ? kPart : m_size == 0 ? kSingleEnd : kData;
    }

    void OnPart(const char* line, size_t body)
    {
        if (!m_parser.Parse(YencLine::PartLine, line, body)) {
            OtherError();
            m_state = kBegin;
            return;
        }
        uint64_t b = m_parser.GetValue(YencLine::Begin), e = m_parser.GetValue(YencLine::End);
        if (e > m_size)
            Fault(DecodeFault::PastSize, m_part, m_size);
        else if (b > e + 1)
            OtherError();
        if (Sequential()) {
            // A part that does not begin where the data so far ends: which bytes are
            // missing, and which parts stand in the wrong place, is known only once
            // every part is in (JudgeParts).
            if (b != m_decoded + 1)
                SetError();
        } else if (b == 0) {
            OtherError(); // a part with no place in the file
        }
        m_current = -1;
        if (b >= 1 && b <= e && b <= m_size) {
            m_current = ptrdiff_t(m_parts.size());
            m_parts.push_back({m_part, b, std::min(e, m_size), m_decoded + 1});
            Cover(b, std::min(e, m_size));
        }
        // Placed, a part's data goes where it says, and never past the file's size; a
        // part that has no place there gives nothing.
        m_place = b >= 1 && b <= m_size && b <= e + 1 ? b - 1 : m_size;
        // A lone part is one whose place in the file is its own: the first part seen
        // begins where its =ypart line says, anywhere inside the file.
        if (m_beginLines == 1)
            m_lonePartPossible = e <= m_size;
        m_partSize = e + 1 >= b ? e + 1 - b : 0;
        m_partStart = m_decoded;
        m_end = m_decoded + m_partSize;
        FoldPart();
        m_state = m_partSize == 0 ? kPartEnd : kData;
    }

    size_t OnData(const unsigned char* in, size_t body, unsigned char* out)
    {
        if (body > 12 && in[0] == '=' && in[1] == 'y' &&
            m_parser.Parse(m_multipart ? YencLine::PartEndLine : YencLine::EndLine, reinterpret_cast<const char*>(in),
                           body)) {
            // The data ended early: the part holds fewer bytes than its =ypart says.
            Fault(DecodeFault::PartSize, m_multipart ? m_part : 1, m_decoded - m_partStart,
                  m_multipart ? m_partSize : m_size);
            m_state = m_multipart && (m_total < 0 || m_beginLines != uint64_t(m_total)) ? kBegin : kDone;
            return 0;
        }
        const uint64_t partNo = m_multipart ? m_part : 1;
        // A line longer than the =ybegin line's length is no damage: posters let an
        // escape pair run past it, and escape a TAB or SPACE at both ends of a line
        // after the line was cut, so that good lines run one or two longer; what a
        // line brings is judged by the part's size and CRC.
        bool dangling = false;
        size_t o = DecodeYencData(in, body, out, dangling);
        if (dangling)
            Fault(DecodeFault::Data, partNo);  // '=' at the very end gives nothing
        // The file CRC takes each part's CRC when the part ends.
        m_partCrc.Add(out, o);
        m_partBytes += o;
        const uint64_t inPart = m_decoded - m_partStart;
        m_decoded += o;
        if (m_decoded > m_end)
            Fault(DecodeFault::PartSize, partNo, m_decoded - m_partStart, m_multipart ? m_partSize : m_size);
        if (m_decoded == m_end)
            m_state = m_multipart ? kPartEnd : kSingleEnd;
        else if (m_decoded < m_end && body + 1 < m_lineLength)
            Fault(DecodeFault::Data, partNo);
        // Nothing is given out past the size the =ybegin line names, whatever the
        // parts claim: a file never grows past it.
        if (!Sequential()) {
            m_outputPlace = m_place + inPart;
            const uint64_t room = m_outputPlace < m_size ? m_size - m_outputPlace : 0;
            if (o > room)
                o = size_t(room);
            m_placedEnd = std::max(m_placedEnd, m_outputPlace + o);
            return o;
        }
        const uint64_t room = m_written < m_size ? m_size - m_written : 0;
        if (o > room)
            o = size_t(room);
        m_written += o;
        return o;
    }

    // The parts as they came: the bytes of the file each says it holds (b to e), and
    // where its data went when it was written in the order it came (from `at`); its
    // CRC and length once it ended.
    struct ReceivedPart {
        uint64_t part, b, e, at;
        bool ended = false;
        uint32_t crc = 0;
        uint64_t bytes = 0;
    };

    // Names what the parts left wrong. Written in the order they came, the parts that
    // stand where they belong are the longest run, in arrival order, of parts that
    // each begin past the end of the one before; every other part came out of order.
    // One whose bytes an earlier part brought already repeats them, any other stands
    // in the place of other bytes. Placed, every part stands where it says: one that
    // covers bytes an earlier part brought repeats them. Bytes that no part brought
    // are missing, named with the parts that should have brought them. A reply to one
    // part that brings another is so told as that part out of order and the bytes
    // really missing, not as every byte between them.
    void JudgeParts()
    {
        if (m_partsJudged)
            return;
        m_partsJudged = true;
        if (m_parts.empty())
            return;
        const size_t n = m_parts.size();
        size_t told = 0; // only the first few faults are kept: the search stops there
        if (Sequential()) {
            std::vector<size_t> tails; // of each length, the chain ending soonest
            std::vector<ptrdiff_t> before(n, -1);
            for (size_t i = 0; i < n; ++i) {
                // The longest chain whose end lies before this part's first byte.
                size_t lo = 0, hi = tails.size();
                while (lo < hi) {
                    size_t mid = (lo + hi) / 2;
                    if (m_parts[tails[mid]].e < m_parts[i].b)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                before[i] = lo == 0 ? -1 : ptrdiff_t(tails[lo - 1]);
                if (lo == tails.size())
                    tails.push_back(i);
                else if (m_parts[i].e < m_parts[tails[lo]].e)
                    tails[lo] = i;
            }
            std::vector<bool> inPlace(n, false);
            for (ptrdiff_t i = tails.empty() ? -1 : ptrdiff_t(tails.back()); i >= 0; i = before[size_t(i)])
                inPlace[size_t(i)] = true;
            for (size_t i = 0; i < n && told < kMaxFaults; ++i) {
                if (inPlace[i])
                    continue;
                ++told;
                const ReceivedPart& p = m_parts[i];
                uint64_t repeatFrom = 0, repeatTo = 0;
                if (FirstRepeat(i, repeatFrom, repeatTo))
                    Fault(DecodeFault::Overlap, p.part, repeatFrom, repeatTo);
                else
                    Fault(DecodeFault::OutOfOrder, p.part, p.at, p.at + (p.e - p.b));
            }
        } else {
            // The bytes brought so far, in arrival order: each part is checked against
            // them at once, however many parts the data holds.
            Spans brought;
            uint64_t count = 0;
            for (size_t i = 0; i < n && told < kMaxFaults; ++i) {
                const ReceivedPart& p = m_parts[i];
                uint64_t repeatFrom = 0, repeatTo = 0;
                if (i > 0 && FirstBrought(brought, p.b, p.e, repeatFrom, repeatTo)) {
                    ++told;
                    Fault(DecodeFault::Overlap, p.part, repeatFrom, repeatTo);
                }
                Cover(brought, count, p.b, p.e);
            }
        }
        // The bytes no part brought, from the file's start to its end.
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [this](size_t x, size_t y) { return m_parts[x].b < m_parts[y].b; });
        uint64_t covered = 0;   // every byte up to here was brought
        uint64_t coveredBy = 0; // the part that brought the last of them (0: none yet)
        for (size_t i : order) {
            const ReceivedPart& p = m_parts[i];
            if (p.b > covered + 1 && told++ < kMaxFaults) {
                // The parts between the one before and this one, when their numbers
                // say which: part numbers come from outside and may not.
                const uint64_t first = coveredBy + 1;
                if (p.part > first)
                    Fault(DecodeFault::Gap, first, covered + 1, p.b - 1, p.part - 1);
                else
                    Fault(DecodeFault::Gap, 0, covered + 1, p.b - 1);
            }
            if (p.e > covered) {
                covered = p.e;
                coveredBy = p.part;
            }
        }
        // Past the last byte a part brought: the parts after it, when the file is
        // known to have more; else the file ends short.
        if (covered < m_size && told < kMaxFaults) {
            if (m_total >= 0 && uint64_t(m_total) > coveredBy)
                Fault(DecodeFault::Gap, coveredBy + 1, covered + 1, m_size, uint64_t(m_total));
            else if (m_total < 0)
                Fault(DecodeFault::Gap, coveredBy + 1, covered + 1, m_size, 0);
            else
                Fault(DecodeFault::FileShort, 0, m_size - covered, m_size);
        }
    }

    // The bytes brought: first to last, merged.
    using Spans = std::map<uint64_t, uint64_t>;

    // Counts bytes b to e as brought (placed, the file is whole once every byte is).
    void Cover(uint64_t b, uint64_t e) { Cover(m_spans, m_coveredBytes, b, e); }
    static void Cover(Spans& spans, uint64_t& count, uint64_t b, uint64_t e)
    {
        auto next = spans.upper_bound(b);
        if (next != spans.begin()) {
            auto before = std::prev(next);
            if (before->second + 1 >= b) {
                if (before->second >= e)
                    return;
                b = before->first;
                count -= before->second - before->first + 1;
                e = std::max(e, before->second);
                spans.erase(before);
            }
        }
        while (next != spans.end() && next->first <= e + 1) {
            e = std::max(e, next->second);
            count -= next->second - next->first + 1;
            next = spans.erase(next);
        }
        spans.emplace(b, e);
        count += e - b + 1;
    }

    // The first run of bytes b to e that the spans hold already.
    static bool FirstBrought(const Spans& spans, uint64_t b, uint64_t e, uint64_t& from, uint64_t& to)
    {
        auto next = spans.upper_bound(b);
        if (next != spans.begin() && std::prev(next)->second >= b) {
            from = b;
            to = std::min(e, std::prev(next)->second);
            return true;
        }
        if (next != spans.end() && next->first <= e) {
            from = next->first;
            to = std::min(e, next->second);
            return true;
        }
        return false;
    }

    // The first of part i's bytes that an earlier part brought.
    bool FirstRepeat(size_t i, uint64_t& from, uint64_t& to) const
    {
        const ReceivedPart& p = m_parts[i];
        for (size_t j = 0; j < i; ++j) {
            const uint64_t lo = std::max(p.b, m_parts[j].b), hi = std::min(p.e, m_parts[j].e);
            if (lo <= hi) {
                from = lo;
                to = hi;
                return true;
            }
        }
        return false;
    }

    // Adds the bytes decoded since the last fold to the file CRC.
    void FoldPart()
    {
        if (m_partBytes)
            m_fileCrc.Append(m_partCrc.Value(), m_partBytes);
        m_partCrc.Reset();
        m_partBytes = 0;
    }

    // The CRC of the placed file: the parts' CRCs in the order of their places, when
    // they cover the file byte for byte (else the gaps and repeats tell what is wrong).
    bool PlacedFileCrc(uint32_t& crc) const
    {
        std::vector<const ReceivedPart*> order;
        for (const ReceivedPart& p : m_parts)
            order.push_back(&p);
        std::sort(order.begin(), order.end(), [](const ReceivedPart* x, const ReceivedPart* y) { return x->b < y->b; });
        Crc32 file;
        uint64_t next = 1;
        for (const ReceivedPart* p : order) {
            if (!p->ended || p->b != next || p->bytes != p->e - p->b + 1)
                return false;
            file.Append(p->crc, p->bytes);
            next = p->e + 1;
        }
        if (next != m_size + 1)
            return false;
        crc = file.Value();
        return true;
    }

    void OnSingleEnd(const char* line, size_t body)
    {
        FoldPart();
        m_state = kDone;
        if (!m_parser.Parse(YencLine::EndLine, line, body)) {
            Fault(DecodeFault::NoEnd, 0);
            return;
        }
        if (m_parser.GetValue(YencLine::Size) != m_size || m_decoded != m_size) {
            Fault(DecodeFault::PartSize, 1, m_decoded, m_size);
            return;
        }
        if (m_parser.Has(YencLine::Crc32) && m_parser.GetValue(YencLine::Crc32) != m_fileCrc.Value())
            Fault(DecodeFault::FileCrc);
    }

    void OnPartEnd(const char* line, size_t body)
    {
        bool parsed = m_parser.Parse(YencLine::PartEndLine, line, body);
        if (!parsed)
            Fault(DecodeFault::NoEnd, m_part);
        else if (m_parser.GetValue(YencLine::Size) != m_partSize)
            Fault(DecodeFault::PartSize, m_part, m_decoded - m_partStart, m_parser.GetValue(YencLine::Size));
        else if (m_parser.GetValue(YencLine::Part) != (Sequential() ? m_beginLines : m_part))
            SetError();
        if (parsed && m_parser.Has(YencLine::Pcrc32) && m_parser.GetValue(YencLine::Pcrc32) != m_partCrc.Value())
            Fault(DecodeFault::PartCrc, m_part);
        if (m_current >= 0) {
            ReceivedPart& p = m_parts[size_t(m_current)];
            p.ended = true;
            p.crc = m_partCrc.Value();
            p.bytes = m_partBytes;
        }
        FoldPart();
        // Placed, the file is whole when its parts have brought every byte, in
        // whatever order and with whatever repeats; else when the parts are counted.
        const bool whole =
            Sequential() ? (m_total < 0 && m_size == m_decoded) || (m_total >= 0 && m_beginLines == uint64_t(m_total))
                         : m_coveredBytes >= m_size;
        if (whole) {
            m_state = kDone;
            m_lonePartPossible = false;
            // The file's CRC is the whole file's: a part given alone is not judged by it.
            // Placed, the parts' CRCs are taken in the order of their places.
            uint32_t crc = m_fileCrc.Value();
            const bool known = Sequential() || PlacedFileCrc(crc);
            if (parsed && known && m_parser.Has(YencLine::Crc32) && m_parser.GetValue(YencLine::Crc32) != crc)
                Fault(DecodeFault::FileCrc);
        } else {
            m_state = kBegin;
        }
    }

    YencLine m_parser;
    int m_state = kBegin;
    uint64_t m_lineLength = 0;
    bool m_multipart = false;
    uint64_t m_size = 0;
    uint64_t m_firstSize = 0; // the first =ybegin's size: every part names the same file
    int64_t m_total = -1;
    uint64_t m_beginLines = 0;
    uint64_t m_part = 0;        // the latest =ybegin's part number
    uint64_t m_decoded = 0;
    uint64_t m_written = 0;     // bytes given out: never more than the size
    uint64_t m_end = 0;
    uint64_t m_partSize = 0;
    uint64_t m_partStart = 0;   // m_decoded when the current part began
    uint64_t m_partBytes = 0;  // decoded since the part CRC was last folded into the file CRC
    bool m_lonePartPossible = false;
    bool m_otherError = false;
    std::vector<ReceivedPart> m_parts;
    Spans m_spans; // the bytes the parts brought
    uint64_t m_coveredBytes = 0;
    ptrdiff_t m_current = -1; // the current part's entry in m_parts (-1: none)
    bool m_partsJudged = false;
    bool m_placing = false;
    bool m_joined = false;
    uint64_t m_place = 0;       // placed: where the current part's data begins in the file
    uint64_t m_outputPlace = 0; // placed: where the last data line's bytes went
    uint64_t m_placedEnd = 0;   // placed: the end of the bytes given
    Crc32 m_fileCrc;
    BlockCrc m_partCrc;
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
    const __m512i k64bytes = _mm512_set_epi64(0x1c6e41596LL, 0x154442bd4LL, 0x1c6e41596LL, 0x154442bd4LL,
                                              0x1c6e41596LL, 0x154442bd4LL, 0x1c6e41596LL, 0x154442bd4LL);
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
    static const bool has = HasCarrylessMultiply() && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("vpclmulqdq");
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
constexpr uint32_t kMsgFaultData = 14979;       // part
constexpr uint32_t kMsgFaultPartCrc = 14980;    // part
constexpr uint32_t kMsgFaultFileCrc = 14981;
constexpr uint32_t kMsgFaultPartSize = 14982;   // part, bytes held, bytes given
constexpr uint32_t kMsgFaultGap = 14983;        // first byte, last byte, part
constexpr uint32_t kMsgFaultGapParts = 14965;   // first byte, last byte, first part, last part
constexpr uint32_t kMsgFaultGapOn = 14966;      // first byte, last byte, first part
constexpr uint32_t kMsgFaultGapBytes = 14967;   // first byte, last byte
constexpr uint32_t kMsgFaultOverlap = 14984;    // part, first byte, last byte
constexpr uint32_t kMsgFaultPastSize = 14985;   // part, size
constexpr uint32_t kMsgFaultPartEnd = 14986;    // part
constexpr uint32_t kMsgFaultFileEnd = 14987;
constexpr uint32_t kMsgFaultShort = 14988;      // bytes missing, size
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
    case DecodeFault::NoEnd:
        return f.a ? FormatMsg(kMsgFaultPartEnd, n(f.a).c_str()) : FormatMsg(kMsgFaultFileEnd);
    case DecodeFault::FileShort: return FormatMsg(kMsgFaultShort, n(f.b).c_str(), n(f.c).c_str());
    case DecodeFault::OutOfOrder:
        return FormatMsg(kMsgFaultOutOfOrder, n(f.a).c_str(), n(f.b).c_str(), n(f.c).c_str());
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
    case 8: return new mimedecoder::YencDecoder(map);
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

bool DecodeToStream(int type, MimeMap* map, const PartSource& source, std::ostream& out,
                    const DecodeOptions& options)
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
    size_t held = 0;  // bytes of a partial line at the start of the area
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
            writer.Write(input, held);  // a full area without a line end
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
