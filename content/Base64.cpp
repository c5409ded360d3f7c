/*
 * Encodes bytes as standard Base64, in one run or in CR LF lines, and decodes short values back.
 * EncodeBase64To is the core: on x86-64 it picks a vector kernel by what the processor supports,
 * lets it take whole groups of three from the front, and carries on in a scalar loop from the byte
 * count the kernel returned. Padding is written only there, so a kernel may stop early but must
 * return a multiple of three. The line encoder has a kernel for full lines and hands the rest to
 * EncodeBase64To. Vector tables are built once, in function statics.
 */
#include "content/Base64.h"

#include <algorithm>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding sign '=' gives -1 like any other foreign character, so a decoder has to test for it
// before it skips negative values.
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

#if defined(__x86_64__)
namespace base64 {

// 24 input bytes become 32 characters in one AVX2 step: the bytes of each group of
// three are spread over four 6-bit values, and each value moves into the alphabet by
// the offset of its range (A-Z, a-z, 0-9, '+', '/'), the offsets taken from
// kBase64Alphabet itself.
__attribute__((target("avx2"))) size_t EncodeBlocksAvx2(const unsigned char* p, size_t count, char* out)
{
    // The first load reads 28 bytes although only 24 are encoded, so a shorter input is left
    // wholly to the caller.
    if (count < 28)
        return 0;
    // What to add to a 6-bit value to get its character, indexed by the range number worked out
    // below. The table stands twice because the byte shuffle looks up within each 128-bit half.
    // Entries 14 and 15 stay zero, as range numbers end at 13.
    struct Offsets {
        int8_t values[32] = {};
        Offsets()
        {
            for (int half = 0; half < 32; half += 16) {
                values[half + 0] = int8_t(kBase64Alphabet[0] - 0);
                values[half + 1] = int8_t(kBase64Alphabet[26] - 26);
                for (int k = 2; k <= 11; ++k)
                    values[half + k] = int8_t(kBase64Alphabet[52] - 52);
                values[half + 12] = int8_t(kBase64Alphabet[62] - 62);
                values[half + 13] = int8_t(kBase64Alphabet[63] - 63);
            }
        }
    };
    static const Offsets offsets;
    const __m256i lut = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets.values));
    const __m256i spread = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 14, 15, 13, 14, 11, 12,
                                           10, 11, 8, 9, 7, 8, 5, 6, 4, 5);
    // The first load skips the 4 bytes before the data; later ones read 4 bytes back.
    __m256i in =
        _mm256_maskload_epi32(reinterpret_cast<const int*>(p - 4),
                              _mm256_set_epi32(int(0x80000000), int(0x80000000), int(0x80000000), int(0x80000000),
                                               int(0x80000000), int(0x80000000), int(0x80000000), 0));
    size_t done = 0;
    for (;;) {
        // Each group becomes bytes 1, 0, 2, 1, so that each 16-bit word holds two neighbouring
        // values whole. The high multiply then shifts the first and third value down into the low
        // byte of their words, the low multiply shifts the second and fourth up into the high
        // byte, and the OR joins them in output order.
        __m256i v = _mm256_shuffle_epi8(in, spread);
        __m256i hi =
            _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
        __m256i lo =
            _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
        v = _mm256_or_si256(hi, lo);
        // Values up to 51 saturate to 0 and 52 to 63 become 1 to 12; subtracting the compare's -1
        // adds one for values above 25. So 0-25 give 0, 26-51 give 1, the digits 2-11, '+' 12 and
        // '/' 13. Value 52 gives 2, whose offset -4 makes it '0'.
        __m256i range = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
        range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(v, _mm256_set1_epi8(25)));
        v = _mm256_add_epi8(v, _mm256_shuffle_epi8(lut, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
        done += 24;
        out += 32;
        // The next load starts 4 bytes before the unread data, which puts 12 data bytes into each
        // 128-bit half, where the shuffle can reach them. The bytes left over here go to the
        // caller's scalar loop.
        if (count - done < 32)
            break;
        in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done - 4));
    }
    return done;
}

// The byte permute and the multishift, written with an all-ones mask: the plain forms
// pass an undefined register that GCC 12 warns about.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Permute(__m512i index, __m512i table)
{
    return _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, table);
}
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Text(__m512i spreadIndex, __m512i shifts,
                                                                        __m512i alphabet, __m512i in)
{
    // The multishift yields eight bits for each value, the upper two belonging to its neighbours.
    // They need no masking, since the permute uses only the low six bits of an index into 64
    // bytes.
    return Permute(_mm512_maskz_multishift_epi64_epi8(~__mmask64(0), shifts, Permute(spreadIndex, in)), alphabet);
}

// 48 input bytes become 64 characters: each group of three is spread over a 32-bit
// lane as bytes 1, 0, 2, 1, from which one multishift picks the four 6-bit values at
// bits 10, 4, 22 and 16, and the values index kBase64Alphabet itself, held in one
// register. A short last block is read and written through masks, whole groups only;
// the bytes taken.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t EncodeBlocksAvx512(const unsigned char* p, size_t count,
                                                                                  char* out)
{
    alignas(64) static const struct Spread {
        unsigned char index[64];
        Spread()
        {
            for (int k = 0; k < 16; ++k) {
                index[4 * k + 0] = (unsigned char)(3 * k + 1);
                index[4 * k + 1] = (unsigned char)(3 * k);
                index[4 * k + 2] = (unsigned char)(3 * k + 2);
                index[4 * k + 3] = (unsigned char)(3 * k + 1);
            }
        }
    } spread;
    const __m512i spreadIndex = _mm512_load_si512(spread.index);
    // Shift counts, lowest byte first: 10, 4, 22, 16, then the same plus 32, because the
    // multishift works on 64-bit lanes that hold two groups each.
    const __m512i shifts = _mm512_set1_epi64(0x3036242a1016040aLL);
    const __m512i alphabet = _mm512_loadu_si512(kBase64Alphabet);
    size_t done = 0;
    while (done < count / 3 * 3) {
        const size_t take = std::min<size_t>(48, count / 3 * 3 - done);
        // Masked-out bytes are not touched in memory, so a short block may end right at the end of
        // the input.
        const __m512i in = _mm512_maskz_loadu_epi8(_cvtu64_mask64((uint64_t(1) << take) - 1), p + done);
        const __m512i text = Text(spreadIndex, shifts, alphabet, in);
        // A full block has its own store because its mask would need a shift by 64, which is
        // undefined. The largest short block, 45 bytes, makes 60 characters.
        if (take == 48)
            _mm512_storeu_si512(out, text);
        else
            _mm512_mask_storeu_epi8(out, _cvtu64_mask64((uint64_t(1) << (take / 3 * 4)) - 1), text);
        done += take;
        out += take / 3 * 4;
    }
    return done;
}

// Whole lines: the first 48 bytes of each in one step, the other 9 in a second whose
// store also writes the CR LF.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t EncodeLinesAvx512(const unsigned char* p,
                                                                                 size_t lines, char* out)
{
    alignas(64) static const struct Tables {
        unsigned char spread[64];
        char lineEnd[64] = {};
        Tables()
        {
            for (int k = 0; k < 16; ++k) {
                spread[4 * k + 0] = (unsigned char)(3 * k + 1);
                spread[4 * k + 1] = (unsigned char)(3 * k);
                spread[4 * k + 2] = (unsigned char)(3 * k + 2);
                spread[4 * k + 3] = (unsigned char)(3 * k + 1);
            }
            // The last 9 bytes of a line make 12 characters, so the line end sits right behind
            // them at 12 and 13.
            lineEnd[12] = '\r';
            lineEnd[13] = '\n';
        }
    } tables;
    const __m512i spreadIndex = _mm512_load_si512(tables.spread);
    const __m512i lineEnd = _mm512_load_si512(tables.lineEnd);
    const __m512i shifts = _mm512_set1_epi64(0x3036242a1016040aLL);
    const __m512i alphabet = _mm512_loadu_si512(kBase64Alphabet);
    const __mmask64 head = _cvtu64_mask64((uint64_t(1) << 48) - 1), tail = _cvtu64_mask64((uint64_t(1) << 9) - 1),
                    tailText = _cvtu64_mask64((uint64_t(1) << 12) - 1),
                    tailOut = _cvtu64_mask64((uint64_t(1) << 14) - 1);
    // A line of 57 bytes becomes 64 + 12 characters and the CR LF, 78 in all. The second store is
    // masked to 14 bytes, so the last line writes nothing past its own end.
    for (size_t line = 0; line < lines; ++line, p += 57, out += 78) {
        const __m512i a = _mm512_maskz_loadu_epi8(head, p);
        const __m512i b = _mm512_maskz_loadu_epi8(tail, p + 48);
        const __m512i textA = Text(spreadIndex, shifts, alphabet, a);
        const __m512i textB = Text(spreadIndex, shifts, alphabet, b);
        _mm512_storeu_si512(out, textA);
        _mm512_mask_storeu_epi8(out + 64, tailOut, _mm512_mask_blend_epi8(tailText, lineEnd, textB));
    }
    return lines * 57;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

} // namespace base64
#endif

std::vector<Base64BlockKernel> Base64BlockKernels()
{
    std::vector<Base64BlockKernel> kernels;
#if defined(__x86_64__)
    if (base64::HasAvx512())
        kernels.push_back({"avx512", base64::EncodeBlocksAvx512});
    if (base64::HasAvx2())
        kernels.push_back({"avx2", base64::EncodeBlocksAvx2});
#endif
    return kernels;
}

size_t EncodeBase64To(const void* data, size_t count, char* out)
{
    const char* const kAlphabet = kBase64Alphabet;
    const auto* p = static_cast<const unsigned char*>(data);
    char* const start = out;
    size_t i = 0;
#if defined(__x86_64__)
    // Below these counts the kernels would take nothing. Every three bytes taken have made four
    // characters, which is how far the output moves on.
    if (count >= 3 && base64::HasAvx512()) {
        i = base64::EncodeBlocksAvx512(p, count, out);
        out += i / 3 * 4;
    } else if (count >= 28 && base64::HasAvx2()) {
        i = base64::EncodeBlocksAvx2(p, count, out);
        out += i / 3 * 4;
    }
#endif
    for (; i + 3 <= count; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
        out += 4;
    }
    // One byte left fills two characters, two bytes fill three, the missing low bits being zero.
    // The byte 0x4D gives the values 19 and 16, thus "TQ=="; 0x4D 0x61 gives "TWE=".
    if (count - i == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = out[3] = '=';
        out += 4;
    } else if (count - i == 2) {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = '=';
        out += 4;
    }
    return size_t(out - start);
}

size_t EncodeBase64Lines(const void* data, size_t count, char* out)
{
    const auto* p = static_cast<const unsigned char*>(data);
    char* const start = out;
    size_t done = 0;
#if defined(__x86_64__)
    if (count >= 57 && base64::HasAvx512()) {
        done = base64::EncodeLinesAvx512(p, count / 57, out);
        out += done / 57 * 78;
    }
#endif
    // Takes what the vector step left, or everything without it. As 57 is a multiple of three,
    // padding can occur in the last line only. No input gives no line at all: 60 bytes give lines
    // of 78 and 6 characters, line ends included.
    for (; done < count; done += std::min<size_t>(57, count - done)) {
        out += EncodeBase64To(p + done, std::min<size_t>(57, count - done), out);
        *out++ = '\r';
        *out++ = '\n';
    }
    return size_t(out - start);
}

std::string EncodeBase64(const void* data, size_t count)
{
    std::string out((count + 2) / 3 * 4, '\0');
    EncodeBase64To(data, count, out.data());
    return out;
}

std::string EncodeBase64(const std::string& text) { return EncodeBase64(text.data(), text.size()); }

// Collects six bits per character and emits a byte whenever eight are there. Bits already emitted
// stay in the accumulator until they are shifted out at the top, hence the mask. For "TWE=" the
// first two values leave 4 bits over after 0x4D, the third completes 0x61, and the last 2 bits are
// dropped, as any incomplete byte at the end is.
std::string DecodeBase64Text(const std::string& text)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        if (c == '=')
            break;
        int v = Base64Value(c);
        if (v < 0)
            continue;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}
