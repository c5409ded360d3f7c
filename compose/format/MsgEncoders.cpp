/*
 * Turns the pieces of an outgoing message (headers, text, signature, attachments) into output
 * blocks that a caller pulls with Next until it returns null. Binary encoders read ahead in large
 * chunks, cut them into source lines and return many encoded lines per call, with m_lineBatch set
 * for such a block. The yEnc encoder runs a phase machine over parts: header, data lines, trailer,
 * then a pause until IsPartFull lets the next part start. Its line coding is done by one of
 * several kernels chosen by CPU, which must produce the same bytes. Text runs through two stages,
 * a line wrapper that converts the charset and an inner encoder for the transfer encoding.
 * Returned pointers lead into the encoder's own buffers, so a block must be used before the next
 * call.
 */
#include "compose/format/MsgEncoders.h"

#include "base/Format.h"
#include "base/XError.h"
#include "content/Base64.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "settings/Params.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace msgencoders {

constexpr uint32_t kShortFileMsg = 11310;
constexpr char kUuZero = '`';

// Reads up to `count` bytes; a stream that fails counts as ended.
size_t ReadSome(std::istream* in, char* data, size_t count)
{
    // Reading goes straight to the stream buffer, so the stream's state flags are neither checked
    // nor set; a result of 0 is the one sign of the end.
    if (!in || !in->rdbuf())
        return 0;
    try {
        std::streamsize n = in->rdbuf()->sgetn(data, std::streamsize(count));
        return n > 0 ? size_t(n) : 0;
    } catch (...) {
        return 0;
    }
}

// Takes values 0 to 63. Zero becomes a backquote because v + 32 would give a space, which is
// easily lost at a line end.
inline char UuChar(unsigned v) { return v ? char(v + 32) : kUuZero; }

// Bytes whose yEnc output (byte + 42) would be NUL, LF, CR or '=': always escaped.
inline bool YencCritical(unsigned char out) { return out == 0 || out == '\n' || out == '\r' || out == '='; }
// TAB and space: escaped at the first and last position of a line and as a part's last byte.
inline bool YencBlank(unsigned char out) { return out == '\t' || out == ' '; }

// The next input byte of a line at output position `written`.
inline void YencByte(const unsigned char* in, size_t& i, size_t n, bool partEnds, char* out, size_t& written)
{
    unsigned char o = (unsigned char)(in[i++] + 42);
    if (YencCritical(o) || (YencBlank(o) && (written == 0 || written == 127 || (partEnds && i == n)))) {
        out[written++] = '=';
        o = (unsigned char)(o + 64);
    }
    out[written++] = char(o);
}

// Copies the encoded block `enc` of `count` bytes with an escape pair for each bit of
// `mask`; the characters written.
inline size_t YencEscapeRuns(const unsigned char* enc, size_t count, uint32_t mask, char* out)
{
    // With count 16 and bits 1 and 4 set, byte 0 is copied, byte 1 escaped, bytes 2 and 3 copied,
    // byte 4 escaped and bytes 5 to 15 copied: 18 characters. Runs are copied at their exact
    // length, so nothing is written past the result.
    size_t from = 0;
    char* o = out;
    while (mask) {
        size_t at = size_t(__builtin_ctz(mask));
        memcpy(o, enc + from, at - from);
        o += at - from;
        o[0] = '=';
        o[1] = char(enc[at] + 64);
        o += 2;
        from = at + 1;
        mask &= mask - 1;
    }
    memcpy(o, enc + from, count - from);
    return size_t(o - out) + count - from;
}

} // namespace msgencoders

// Whole blocks of 16 bytes (SSE2, every x86-64) away from the line's first and last
// positions and from the part's last byte, where TAB and space are escaped too: inside
// a block only the four critical values are.
size_t EncodeYencLinePortable(const unsigned char* in, size_t n, bool partEnds, char* out, size_t& used)
{
    using namespace msgencoders;
    // Encodes one line without its line end; `used` returns the input bytes taken, which are fewer
    // than the characters written when there were escapes. partEnds says that in[n - 1] is the
    // last byte of the part, not merely of the buffer.
    size_t i = 0, written = 0;
#if defined(__x86_64__)
    const __m128i add = _mm_set1_epi8(42), nul = _mm_setzero_si128(), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r'), eq = _mm_set1_epi8('=');
    while (written < 128 && i < n) {
        // Position 0 goes through YencByte, and asking for more than 16 bytes keeps the last input
        // byte out of a block, as it may need the blank escape.
        if (written > 0 && n - i > 16) {
            __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), add);
            __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eq)));
            uint32_t mask = uint32_t(_mm_movemask_epi8(hit));
            size_t total = 16 + size_t(__builtin_popcount(mask));
            // The block must end by position 126, so that position 127 is left to YencByte. A
            // block with too many escapes is not split here: its bytes go singly until one fits
            // again or the line is full.
            if (written + total <= 127) {
                if (mask == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), v);
                } else {
                    alignas(16) unsigned char enc[16];
                    _mm_store_si128(reinterpret_cast<__m128i*>(enc), v);
                    YencEscapeRuns(enc, 16, mask, out + written);
                }
                written += total;
                i += 16;
                continue;
            }
        }
        YencByte(in, i, n, partEnds, out, written);
    }
#else
    while (written < 128 && i < n)
        YencByte(in, i, n, partEnds, out, written);
#endif
    used = i;
    return written;
}

namespace msgencoders {

#if defined(__x86_64__)

// Blocks of 32 bytes; the last block of a line is cut where the line's 127th position
// is reached, so only the line's first and last characters go byte by byte.
__attribute__((target("avx2,bmi,popcnt"))) size_t YencLineAvx2(const unsigned char* in, size_t n, bool partEnds,
                                                               char* out, size_t& used)
{
    // Stores are 32 bytes wide whatever the run's length and can reach 159 bytes from the line's
    // start, so `out` needs slack well past the finished line. The caller's next line overwrites
    // the excess.
    size_t i = 0, written = 0;
    const __m256i add = _mm256_set1_epi8(42), nul = _mm256_setzero_si256(), lf = _mm256_set1_epi8('\n'),
                  cr = _mm256_set1_epi8('\r'), eq = _mm256_set1_epi8('=');
    // Twice the block's size, because a 32-byte load may start as late as enc + 32, after an
    // escape in the last byte.
    alignas(32) unsigned char enc[64] = {};
    while (written < 128 && i < n) {
        if (written > 0 && written < 127 && n - i > 32) {
            const size_t room = 127 - written;
            __m256i v = _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), add);
            __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, nul), _mm256_cmpeq_epi8(v, lf)),
                                          _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, eq)));
            const uint32_t all = uint32_t(_mm256_movemask_epi8(hit));
            size_t take = room < 32 ? room : 32;
            uint32_t mask = take == 32 ? all : all & ((1u << take) - 1);
            // Drops bytes from the end until the rest and their escapes fit. With room for 10 and
            // escapes at bytes 3 and 9, ten bytes would need 12 characters; nine need exactly 10,
            // and byte 9 waits for the next step.
            while (take > 0 && take + size_t(_mm_popcnt_u32(mask)) > room) {
                --take;
                mask = all & ((1u << take) - 1);
            }
            // Happens with room for one character and a byte that needs two. YencByte then fills
            // positions 126 and 127 and the line is complete.
            if (take == 0) {
                YencByte(in, i, n, partEnds, out, written);
                continue;
            }
            char* o = out + written;
            if (mask == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
            } else {
                // Runs between escapes are copied 32 bytes at a time; what a copy writes
                // past its run is overwritten by the next one. The runs are encoded again
                // from the input where 64 bytes of it lie ahead: reading back the block
                // just stored would stall on every escape.
                size_t from = 0;
                // `from` can reach 32 and each load reads 32 bytes from there, hence the 64 bytes
                // that must lie ahead.
                if (n - i >= 64) {
                    const unsigned char* src = in + i;
                    while (mask) {
                        size_t at = size_t(_tzcnt_u32(mask));
                        _mm256_storeu_si256(
                            reinterpret_cast<__m256i*>(o),
                            _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + from)), add));
                        o += at - from;
                        o[0] = '=';
                        o[1] = char(src[at] + 42 + 64);
                        o += 2;
                        from = at + 1;
                        mask &= mask - 1;
                    }
                    _mm256_storeu_si256(
                        reinterpret_cast<__m256i*>(o),
                        _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + from)), add));
                } else {
                    _mm256_store_si256(reinterpret_cast<__m256i*>(enc), v);
                    while (mask) {
                        size_t at = size_t(_tzcnt_u32(mask));
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(enc + from)));
                        o += at - from;
                        o[0] = '=';
                        o[1] = char(enc[at] + 64);
                        o += 2;
                        from = at + 1;
                        mask &= mask - 1;
                    }
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(enc + from)));
                }
            }
            // The mask is rebuilt from `all` because the loops above clear its bits as they go.
            const size_t total = take + size_t(_mm_popcnt_u32(take == 32 ? all : all & ((1u << take) - 1)));
            written += total;
            i += take;
            continue;
        }
        YencByte(in, i, n, partEnds, out, written);
    }
    used = i;
    return written;
}

// Blocks of 32 bytes without a branch on their escapes: each byte is given a slot
// pair ('=' and the byte), the mask keeps the '=' of the bytes that need one, and
// compressing by it writes the block's output in one store. Where the block would run
// past the line's 127th position, the mask's data positions tell how many bytes fit.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))) size_t
YencLineAvx512(const unsigned char* in, size_t n, bool partEnds, char* out, size_t& used)
{
    constexpr uint64_t kDataSlots = 0xAAAAAAAAAAAAAAAAull;
    constexpr uint64_t kEscapeSlots = 0x5555555555555555ull;
    size_t i = 0, written = 0;
    // The first character goes by itself, as a blank must be escaped there; the blocks below then
    // test for the four critical values alone.
    if (n > 0)
        YencByte(in, i, n, partEnds, out, written);
    alignas(64) static const struct Pairs {
        unsigned char index[64];
        Pairs()
        {
            // Slot 2j takes the '=' (the second table), slot 2j+1 the block's byte j.
            for (int j = 0; j < 32; ++j) {
                index[2 * j] = 64;
                index[2 * j + 1] = (unsigned char)j;
            }
        }
    } pairs;
    const __m512i pairIndex = _mm512_load_si512(pairs.index);
    const __m512i equals = _mm512_set1_epi8('=');
    const __m256i add = _mm256_set1_epi8(42), shift = _mm256_set1_epi8(64), lf = _mm256_set1_epi8('\n'),
                  cr = _mm256_set1_epi8('\r'), eq = _mm256_set1_epi8('=');
    // More than 32 bytes must remain, so the part's last byte falls to the byte loop at the end,
    // which knows partEnds.
    while (written < 127 && n - i > 32) {
        const size_t room = 127 - written;
        __m256i v = _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)), add);
        const __mmask32 escapes = _mm256_testn_epi8_mask(v, v) | _mm256_cmpeq_epi8_mask(v, lf) |
                                  _mm256_cmpeq_epi8_mask(v, cr) | _mm256_cmpeq_epi8_mask(v, eq);
        v = _mm256_mask_add_epi8(v, escapes, v, shift);
        // Spreads escape bit j to slot 2j and keeps each data slot 2j + 1. An escape at byte 1
        // alone gives the low four bits 1110: byte 0, then "=" and byte 1.
        const uint64_t keep = _pdep_u64(uint64_t(escapes), kEscapeSlots) | kDataSlots;
        size_t take = 32;
        size_t count = 32 + size_t(_mm_popcnt_u32(escapes));
        uint64_t slots = keep;
        // Here room is below 64, since count is at most 64, so the shift by room is defined.
        if (count > room) {
            // The bytes whose data position lies before the room's end fit.
            const uint64_t data = _pext_u64(kDataSlots, keep);
            // Example with room 3 and an escape at byte 1: the output is byte 0, "=", byte 1, so
            // two data positions fit, take is 2 and count 3. With the escape at byte 2, the "="
            // would be third and its byte outside; take is again 2 but count 2, and the pair goes
            // to the byte loop whole.
            take = size_t(_mm_popcnt_u64(data & ((uint64_t(1) << room) - 1)));
            if (take == 0)
                break;
            slots = keep & ((uint64_t(1) << (2 * take)) - 1);
            count = size_t(_mm_popcnt_u64(slots));
        }
        const __m512i both = _mm512_permutex2var_epi8(_mm512_castsi256_si512(v), pairIndex, equals);
        // The store is masked to count characters, so unlike the AVX2 kernel it writes nothing
        // past them. A full 64 is treated apart because shifting a 64-bit value by 64 is
        // undefined.
        _mm512_mask_storeu_epi8(out + written, _cvtu64_mask64(count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1),
                                _mm512_maskz_compress_epi8(_cvtu64_mask64(slots), both));
        written += count;
        i += take;
        // A cut block means the line is at its end; the loop below adds what is left, up to and
        // including position 127.
        if (take < 32)
            break;
    }
    while (written < 128 && i < n)
        YencByte(in, i, n, partEnds, out, written);
    used = i;
    return written;
}

bool HasAvx2()
{
    // Tests each extension named in the kernel's target attribute, since running the kernel
    // without one of them would be an illegal instruction. The answer is kept after the first
    // call. A change to the attribute needs the same change here.
    static const bool has =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
                            __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    return has;
}
#endif

} // namespace msgencoders

std::vector<YencLineKernel> YencLineKernels()
{
    // Lists the kernels this CPU can run, in the order in which EncodeYencLine prefers them; the
    // portable one is present on every machine, so the list is not empty.
    std::vector<YencLineKernel> kernels;
#if defined(__x86_64__)
    if (msgencoders::HasAvx512())
        kernels.push_back({"avx512", msgencoders::YencLineAvx512});
    if (msgencoders::HasAvx2())
        kernels.push_back({"avx2", msgencoders::YencLineAvx2});
#endif
    kernels.push_back({"portable", EncodeYencLinePortable});
    return kernels;
}

size_t EncodeYencLine(const unsigned char* in, size_t n, bool partEnds, char* out, size_t& used)
{
#if defined(__x86_64__)
    if (msgencoders::HasAvx512())
        return msgencoders::YencLineAvx512(in, n, partEnds, out, used);
    if (msgencoders::HasAvx2())
        return msgencoders::YencLineAvx2(in, n, partEnds, out, used);
#endif
    return EncodeYencLinePortable(in, n, partEnds, out, used);
}

// A CR, LF or NUL in a file name would end its header or begin line early and start
// another of the sender's choosing.
std::string OneLineFileName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return out;
}

// ---- simple encoders ---------------------------------------------------------------------

const char* StrEncoder::Next(size_t& length)
{
    // Hands out the text once. An empty text ends at once instead of giving a block of length 0.
    if (m_delivered || m_text.empty()) {
        length = 0;
        return nullptr;
    }
    m_delivered = true;
    length = m_text.size();
    return m_text.data();
}

FieldsEncoder::FieldsEncoder(MsgFields& fields, MimeMapRef* map) : StrEncoder("\r\n")
{
    // The fields are written out here in full, so later changes to them do not reach the output.
    // An identity map is passed as null. The CR LF given to StrEncoder is the empty line that
    // closes the headers.
    std::ostringstream out;
    fields.WriteAllEncoded(out, map && !map->IsIdentity() ? map : nullptr);
    m_block = out.str();
}

const char* FieldsEncoder::Next(size_t& length)
{
    // The header block comes first, then the empty line from StrEncoder. Without any header text
    // the empty line is still delivered, in the same call.
    if (!m_blockDelivered) {
        m_blockDelivered = true;
        if (!m_block.empty()) {
            length = m_block.size();
            return m_block.data();
        }
    }
    return StrEncoder::Next(length);
}

const char* RawEncoder::Next(size_t& length)
{
    length = msgencoders::ReadSome(m_source.Get(), m_buffer, kBlock);
    return length ? m_buffer : nullptr;
}

const char* RawLineEncoder::Next(size_t& length)
{
    if (!m_source) {
        length = 0;
        return nullptr;
    }
    // Asks the wrapper directly instead of reading the stream, so each block is one line with its
    // CR LF, or a piece without it where a long line goes on.
    return m_source->Wrapper().GetLine(length);
}

// ---- binary encoders ---------------------------------------------------------------------

BinEncoder::BinEncoder(Ptr<std::istream> source, size_t chunk)
    : m_owned(std::move(source)), m_source(m_owned.Get()), m_chunk(chunk), m_ahead(new unsigned char[kAheadBytes]),
      m_output(new char[kBatchBytes + kYencLineRoom])
{
}

// Borrows the source: the caller must keep the stream alive as long as the encoder. The output
// buffer has room for one yEnc line beyond the batch size, because a batch is checked for fullness
// before a line is added, not after.
BinEncoder::BinEncoder(std::istream* source, size_t chunk)
    : m_source(source), m_chunk(chunk), m_ahead(new unsigned char[kAheadBytes]),
      m_output(new char[kBatchBytes + kYencLineRoom])
{
}

size_t BinEncoder::Read(unsigned char* data, size_t count)
{
    // A short read inside the data would end a line early: a base64 line whose length
    // is no multiple of 3 pads in the middle of the part.
    size_t done = 0;
    while (done < count) {
        size_t n = msgencoders::ReadSome(m_source, reinterpret_cast<char*>(data) + done, count - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

const char* BinEncoder::Next(size_t& length)
{
    m_lineBatch = false;
    if (m_aheadPos == m_aheadCount) {
        m_aheadPos = 0;
        // The request is a whole multiple of m_chunk, and Read comes back short only at the end of
        // the data. So just the last line of the source can be shorter than the others.
        m_aheadCount = Read(m_ahead.get(), m_chunk * (kAheadBytes / m_chunk));
        if (m_aheadCount == 0) {
            length = 0;
            return nullptr;
        }
    }
    const size_t n = std::min(m_chunk * kBatchLines, m_aheadCount - m_aheadPos);
    length = EncodeLines(m_ahead.get() + m_aheadPos, n, m_output.get());
    m_aheadPos += n;
    m_lineBatch = true;
    return m_output.get();
}

size_t BinEncoder::EncodeLines(const unsigned char* data, size_t count, char* out)
{
    char* const start = out;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(m_chunk, count - done);
        out += EncodeLine(data + done, n, out);
        done += n;
    }
    return size_t(out - start);
}

size_t Base64Encoder::EncodeLine(const unsigned char* data, size_t count, char* out)
{
    return EncodeBase64Lines(data, count, out);
}

size_t Base64Encoder::EncodeLines(const unsigned char* data, size_t count, char* out)
{
    // Passes the whole batch on in one call instead of going through EncodeLine line by line.
    return EncodeBase64Lines(data, count, out);
}

// 45 source bytes give 60 characters a line, and the length character is then "M" (45 + 32 = 77).
// The precisions bound the begin line whatever the mode setting and the name contain.
UUEncoder::UUEncoder(Ptr<std::istream> source, const std::string& name) : BinEncoder(std::move(source), 45)
{
    std::string mode = GetParamString(PRM_Attachment_FileMode);
    std::string file = OneLineFileName(name);
    m_text = FormatStr("\r\nbegin %.20s %.450s\r\n", mode.c_str(), file.c_str());
}

const char* UUEncoder::Next(size_t& length)
{
    m_lineBatch = false;
    // Phase 0 gives the begin line, phase 1 the data and, once that runs out, the closing lines;
    // after that every call returns null. An empty source still yields a complete begin and end.
    switch (m_phase) {
    case 0:
        m_phase = 1;
        length = m_text.size();
        return m_text.data();
    case 1:
        if (const char* line = BinEncoder::Next(length))
            return line;
        m_phase = 2;
        // A zero-length line, then "end".
        m_text = "`\r\nend\r\n";
        length = m_text.size();
        return m_text.data();
    default: length = 0; return nullptr;
    }
}

size_t UUEncoder::EncodeLine(const unsigned char* data, size_t count, char* out)
{
    using msgencoders::UuChar;
    char* o = out;
    *o++ = UuChar(unsigned(count));
    // The bytes 67, 97, 116 ("Cat") become 16, 54, 5, 52 and so "0V%T", after "#" for the length
    // 3. A short last group is filled up with zero bytes; the length character tells the decoder
    // how many are real.
    for (size_t i = 0; i < count; i += 3) {
        unsigned b0 = data[i];
        unsigned b1 = i + 1 < count ? data[i + 1] : 0;
        unsigned b2 = i + 2 < count ? data[i + 2] : 0;
        *o++ = UuChar(b0 >> 2);
        *o++ = UuChar(((b0 << 4) | (b1 >> 4)) & 63);
        *o++ = UuChar(((b1 << 2) | (b2 >> 6)) & 63);
        *o++ = UuChar(b2 & 63);
    }
    *o++ = '\r';
    *o++ = '\n';
    return size_t(o - out);
}

// ---- yEnc ---------------------------------------------------------------------------------

YencEncoder::YencEncoder(Ptr<std::istream> source, const std::string& name, uint32_t size, bool multiPart,
                         uint32_t bytesPerPart)
    : BinEncoder(std::move(source), kLineLength), m_name(OneLineFileName(name)), m_size(size), m_multiPart(multiPart),
      m_bytesPerPart(std::max<uint32_t>(1, bytesPerPart)), m_buffer(new unsigned char[kAheadBytes])
{
    // A single part has its header made here and no ypart line. For several parts the count is
    // rounded up in 64 bits: 1000 bytes at 400 a part give 1399 / 400 = 3.
    if (!m_multiPart) {
        m_partSize = m_size;
        m_text = FormatStr("\r\n=ybegin line=%u size=%" PRIu32 " name=%.400s\r\n", unsigned(kLineLength), m_size,
                           m_name.c_str());
        return;
    }
    // An empty file is still one part (one article).
    m_partCount = std::max<uint32_t>(1, uint32_t((uint64_t(m_size) + m_bytesPerPart - 1) / m_bytesPerPart));
    StartPart();
}

void YencEncoder::StartPart()
{
    // Starts the part's own checksum afresh but leaves m_fileCrc and the input buffer alone: the
    // buffer may already hold bytes of this part, read ahead during the one before.
    m_partCrc.Reset();
    // With 1000 bytes at 400 a part, index 2 begins at 800 and has 200 bytes, announced as
    // begin=801 end=1000, since the header counts from 1. The comparison with m_size keeps the
    // subtraction from wrapping for an empty file.
    uint32_t begin = uint32_t(uint64_t(m_partIndex) * m_bytesPerPart);
    m_partSize = begin < m_size ? std::min(m_bytesPerPart, m_size - begin) : 0;
    m_partDone = 0;
    m_text = FormatStr("\r\n=ybegin part=%" PRIu32 " total=%" PRIu32 " line=%u size=%" PRIu32
                       " name=%.400s\r\n=ypart begin=%" PRIu32 " end=%" PRIu32 "\r\n",
                       m_partIndex + 1, m_partCount, unsigned(kLineLength), m_size, m_name.c_str(), begin + 1,
                       begin + m_partSize);
}

void YencEncoder::CrcConsumed()
{
    // Checksums the source bytes between m_crcPos and m_inputPos in one go, not line by line. It
    // must run before the buffer is moved and before the part's checksum is read or reset.
    if (m_inputPos > m_crcPos)
        m_partCrc.Update(m_buffer.get() + m_crcPos, m_inputPos - m_crcPos);
    m_crcPos = m_inputPos;
}

void YencEncoder::MakeTrailer()
{
    if (!m_multiPart) {
        m_text = FormatStr("=yend size=%" PRIu32 " crc32=%08" PRIx32 "\r\n", m_partSize, m_partCrc.Value());
        return;
    }
    // The file's checksum is built from the parts' checksums and sizes, without going over the
    // data again. It must be joined before StartPart resets m_partCrc.
    m_fileCrc.Append(m_partCrc.Value(), m_partSize);
    // Raised before it is printed, so the number counts from 1 and matches the part's header. It
    // also serves as the index of the next part, and on reaching m_partCount it adds the whole
    // file's checksum to the last trailer.
    ++m_partIndex;
    m_text = FormatStr("=yend size=%" PRIu32 " part=%" PRIu32 " pcrc32=%08" PRIx32, m_partSize, m_partIndex,
                       m_partCrc.Value());
    if (m_partIndex >= m_partCount)
        m_text += FormatStr(" crc32=%08" PRIx32, m_fileCrc.Value());
    m_text += "\r\n";
}

const char* YencEncoder::Next(size_t& length)
{
    using namespace msgencoders;
    length = 0;
    m_lineBatch = false;
    // Phase 0: header waiting; 1: data; 2: trailer delivered; 3: the caller has taken note of the
    // part's end. In phase 2 the result stays null until IsPartFull moves on to phase 3, which
    // keeps the next part's header out of the current article.
    switch (m_phase) {
    case 0:
        m_phase = 1;
        length = m_text.size();
        return m_text.data();
    case 3:
        if (m_multiPart && m_partIndex < m_partCount) {
            StartPart();
            m_phase = 1;
            length = m_text.size();
            return m_text.data();
        }
        return nullptr;
    case 1: break;
    default: return nullptr;
    }

    // Lines up to the batch size or the part's end; the trailer comes alone.
    char* const start = m_output.get();
    char* out = start;
    while (m_partDone < m_partSize && out < start + kBatchBytes) {
        // A line takes at most 128 bytes: keep that much and a block in hand, moving
        // the rest of the buffer to its start before reading more.
        const size_t want = std::min<size_t>(kLineLength + 32, m_partSize - m_partDone);
        if (m_inputCount - m_inputPos < want) {
            // The checksum has to take the used bytes before memmove overwrites them; both
            // positions then restart at 0.
            CrcConsumed();
            size_t left = m_inputCount - m_inputPos;
            memmove(m_buffer.get(), m_buffer.get() + m_inputPos, left);
            m_inputPos = m_crcPos = 0;
            m_inputCount = left;
            while (m_inputCount < want) {
                size_t got = Read(m_buffer.get() + m_inputCount, kAheadBytes - m_inputCount);
                if (got == 0)
                    break;
                m_inputCount += got;
            }
            if (m_inputCount == 0) {
                // The lines before go out first; the file ends short on the next call.
                if (out > start)
                    break;
                // Fewer bytes came than the announced size, so the header already sent would be
                // untrue. Bytes beyond the announced size are simply not read into the output.
                throw XError(MakeXErrorCode(2, 160, 1), int32_t(kShortFileMsg),
                             FormatMsg(kShortFileMsg, m_name.c_str()));
            }
        }
        const size_t rest = m_partSize - m_partDone;
        const size_t avail = m_inputCount - m_inputPos;
        size_t used = 0;
        // The input is cut at the part's end, as the buffer may hold bytes of the next part.
        // partEnds is true just when all the part's remaining bytes are in hand, so that the last
        // byte passed is really the part's last.
        out += EncodeYencLine(m_buffer.get() + m_inputPos, std::min(avail, rest), rest <= avail, out, used);
        *out++ = '\r';
        *out++ = '\n';
        m_inputPos += used;
        m_partDone += uint32_t(used);
    }
    // Brings the checksum up to the part's last byte before MakeTrailer prints it, and leaves
    // m_crcPos at the next part's first byte.
    if (m_partDone == m_partSize)
        CrcConsumed();
    if (out > start) {
        m_lineBatch = true;
        length = size_t(out - start);
        return start;
    }
    // Reached when the part had no bytes left on entry, which for an empty file is right after the
    // header.
    m_phase = 2;
    MakeTrailer();
    length = m_text.size();
    return m_text.data();
}

bool YencEncoder::IsPartFull(uint32_t, uint32_t)
{
    // True once for each part that has a successor. With three parts m_partIndex is 1, 2 and 3
    // after the trailers, so the first two give true and the last false. The call changes the
    // phase, so it is more than a query; the arguments are not used.
    if (m_phase == 2 && m_multiPart && m_partIndex < m_partCount) {
        m_phase = 3;
        return true;
    }
    return false;
}

// ---- text ---------------------------------------------------------------------------------

QPEncoder::QPEncoder(std::istream* source) : m_wrapper(source, true, false, true, false, nullptr) {}

// The wrapper does the encoding itself and ends broken lines with a soft "=". It is given no map,
// so the source must already be in the message's charset.
const char* QPEncoder::Next(size_t& length) { return m_wrapper.GetLine(length); }

TextEncoder::TextEncoder(std::istream* source, int transferEncoding, MimeMapRef* map, bool wrapAllowed)
{
    // For text from the editor: the source is borrowed and the bytes 1, 2 and 3 end lines too.
    Init(source, transferEncoding, map, wrapAllowed, true);
}

TextEncoder::TextEncoder(Ptr<std::istream> source, int transferEncoding, MimeMapRef* map) : m_owned(std::move(source))
{
    // For a source the encoder owns: lines are not wrapped at the wrap column and the editor's
    // marks count as ordinary bytes.
    Init(m_owned.Get(), transferEncoding, map, false, false);
}

void TextEncoder::Init(std::istream* source, int transferEncoding, MimeMapRef* map, bool wrapAllowed, bool editorBreaks)
{
    // Encodings 0 and 1 send bytes as they are, so overlong lines must be cut here. For
    // quoted-printable (2) and base64 (3) the inner encoder makes its own short lines; a long line
    // passes the first stage in pieces with no line end between them.
    const bool plain = transferEncoding == 0 || transferEncoding == 1;
    const bool wrap = wrapAllowed && (plain || GetParamInt(PRM_Message_WrapQP) != 0);
    m_lines = std::make_unique<LineWrapperStream>(source, wrap, plain, false, editorBreaks, map);
    // The inner encoder reads from m_lines by plain pointer, so m_lines has to outlive it. Text is
    // converted by the map in the first stage and encoded in the second, not the other way round.
    if (transferEncoding == 2)
        m_inner.reset(new QPEncoder(m_lines.get()));
    else if (transferEncoding == 3)
        m_inner.reset(new Base64Encoder(static_cast<std::istream*>(m_lines.get())));
    else
        m_inner.reset(new RawLineEncoder(m_lines.get()));
}

const char* TextEncoder::Next(size_t& length) { return m_inner->Next(length); }

SignatureEncoder::SignatureEncoder(const std::string& text, int transferEncoding, MimeMapRef* map)
    : m_signature(text), m_stream(m_signature), m_text(&m_stream, transferEncoding, map, false)
{
}

const char* SignatureEncoder::Next(size_t& length) { return m_text.Next(length); }

int DecodeBase64(const char* text, size_t length, std::string& out)
{
    // Decodes into a separate string and assigns `out` last, so `text` may point into `out`. The
    // buffer is sized for the largest possible result and then cut to the bytes really decoded,
    // whose number is returned.
    MimeDecoderRef decoder(3, nullptr);
    std::string decoded(decoder.MaxOutput(length) + 4, '\0');
    size_t n = decoder.Decode(reinterpret_cast<const unsigned char*>(text), length,
                              reinterpret_cast<unsigned char*>(decoded.data()));
    decoded.resize(n);
    out = std::move(decoded);
    return int(n);
}
