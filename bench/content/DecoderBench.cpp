// Transfer decoders: a 200 MB multi-part yEnc file (part and file CRCs) and 100 MB
// each of base64, quoted-printable and uuencode, end to end through DecodeToStream
// from memory into a null stream, and the decoding loops alone on lines in memory,
// each beside the floor: a naive byte loop in plain C doing the same work.
#include "content/MimeDecoder.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// No put area is ever set, so all output arrives at these two overrides. Both report success,
// which keeps the ostream in a good state while the bytes are dropped.
class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int c) override { return c; }
};

// Fills whole groups of eight bytes. If n is not a multiple of 8, the last n % 8 bytes stay zero.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string out(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t v = random();
        memcpy(&out[i], &v, 8);
    }
    return out;
}

// Builds the complete file of parts, each with its =ybegin, =ypart and =yend lines. 200 MB makes
// 274 parts: 273 of 768000 bytes and a last one of 51200.
std::string Yenc(size_t total)
{
    const size_t partSize = 768000, lineLength = 128;
    std::string data = RandomBytes(total, 1);
    // The CRC of the whole file is needed before the first part is written, since each part's
    // trailer carries it beside the part's own.
    Crc32 file;
    file.Update((const unsigned char*)data.data(), data.size());
    std::string out;
    // Line ends add about 1.6 percent and escapes about as much again, so the extra 5 percent
    // covers both.
    out.reserve(total + total / 20);
    size_t parts = (total + partSize - 1) / partSize;
    for (size_t p = 0; p < parts; ++p) {
        // begin and end are a half-open range counted from 0, while the =ypart line counts from 1
        // and includes its end: part 2 covers 768000 up to 1536000 here and is written as
        // begin=768001 end=1536000.
        size_t begin = p * partSize, end = std::min(total, begin + partSize);
        out += "=ybegin part=" + std::to_string(p + 1) + " total=" + std::to_string(parts) + " line=128 size=" +
               std::to_string(total) + " name=bench.bin\r\n";
        out += "=ypart begin=" + std::to_string(begin + 1) + " end=" + std::to_string(end) + "\r\n";
        Crc32 part;
        part.Update((const unsigned char*)data.data() + begin, end - begin);
        size_t column = 0;
        for (size_t i = begin; i < end; ++i) {
            // The sum wraps at 256. Byte 214 becomes 0, which may not appear as such, and goes out
            // as "=@" (0 + 64).
            unsigned char c = (unsigned char)(data[i] + 42);
            // Blanks and dots are escaped at the start of a line only; the other four values are
            // escaped wherever they occur.
            if (c == 0 || c == '\n' || c == '\r' || c == '=' || (column == 0 && (c == ' ' || c == '.'))) {
                out += '=';
                c = (unsigned char)(c + 64);
                // An escape takes two columns. The length is tested only after its second
                // character, so a pair is never split and a line can reach 129 characters.
                ++column;
            }
            out += char(c);
            if (++column >= lineLength) {
                out += "\r\n";
                column = 0;
            }
        }
        // Ends a partly filled last line, so that =yend starts on a line of its own.
        if (column)
            out += "\r\n";
        char tail[128];
        snprintf(tail, sizeof tail, "=yend size=%zu part=%zu pcrc32=%08x crc32=%08x\r\n", end - begin, p + 1,
                 part.Value(), file.Value());
        out += tail;
    }
    return out;
}

// Writes lines of 76 characters, each from 57 bytes. For 100 MB the data is 78643200 bytes, a
// multiple of three, so no '=' padding is needed.
std::string Base64(size_t total)
{
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data = RandomBytes(total * 3 / 4, 2), out;
    // Two line-end characters for every 76 is exactly one in 38.
    out.reserve(total + total / 38);
    for (size_t i = 0; i + 3 <= data.size(); i += 3) {
        // Three bytes are packed into 24 bits, then cut into four 6-bit indexes from the top down.
        uint32_t v = uint32_t((unsigned char)data[i]) << 16 | uint32_t((unsigned char)data[i + 1]) << 8 |
                     (unsigned char)data[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += a[v & 63];
        // i moves in steps of 3, so a remainder of 54 marks the 19th and last group of a line: 19
        // * 4 = 76 characters.
        if (i % 57 == 54)
            out += "\r\n";
    }
    return out + "\r\n";
}

// About 8 percent of the bytes are values from 0x80 up, written as "=XX"; the rest are plain
// lower-case letters. The text may stop in the middle of a line, so readers must cope with a last
// line that has no line end.
std::string QuotedPrintable(size_t total)
{
    std::mt19937 random(3);
    std::string out;
    out.reserve(total + 100);
    size_t column = 0;
    while (out.size() < total) {
        unsigned c = random() % 100 < 92 ? 'a' + random() % 26 : 0x80 + random() % 128;
        if (c >= 0x80) {
            static const char* hex = "0123456789ABCDEF";
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
            column += 3;
        } else {
            out += char(c);
            ++column;
        }
        // From column 72 an escape still leads to 75, and the '=' of the soft break makes 76.
        // Breaking at 73 or more keeps each line within that length and never splits an escape.
        if (column >= 73) {
            out += "=\r\n";
            column = 0;
        }
    }
    return out;
}

// Quoted-printable as most mail carries it: words of plain letters, one byte in about
// seventy escaped (an accented letter), lines of up to 76 characters, most ended by
// a soft line break, some by a hard one.
std::string QuotedPrintableText(size_t total)
{
    std::mt19937 random(6);
    std::string out;
    out.reserve(total + 100);
    size_t column = 0;
    while (out.size() < total) {
        std::string word;
        // A word has 2 to 9 letters. One letter in 70 is escaped, half the time as one byte (=E9)
        // and half as two (=C3=A4). The longest possible word is 9 * 6 = 54 characters, so it
        // always fits on a fresh line.
        for (unsigned k = 2 + random() % 8; k > 0; --k)
            word += random() % 70 ? std::string(1, char('a' + random() % 26)) : random() % 2 ? "=E9" : "=C3=A4";
        // The break goes before a word that would pass column 75, counting its blank. This leaves
        // the 76th place for the '=' of a soft break.
        if (column + word.size() + 1 > 75) {
            // Three breaks in four are soft, the fourth is hard.
            out += random() % 4 ? "=\r\n" : "\r\n";
            column = 0;
        }
        out += word;
        out += ' ';
        column += word.size() + 1;
    }
    return out;
}

// The dense case: every byte escaped (binary data, or text in a script outside
// ASCII), 25 escapes and a soft line break on each line.
std::string QuotedPrintableDense(size_t total)
{
    std::mt19937 random(7);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(total + 100);
    while (out.size() < total) {
        // 25 escapes take 75 characters and the '=' is the 76th, so 78 bytes of input with the
        // line end decode to 25.
        for (int k = 0; k < 25; ++k) {
            unsigned c = random() & 0xFF;
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        out += "=\r\n";
    }
    return out;
}

// Each full line holds 45 bytes in 63 characters: the count, 60 data characters and CR LF. That is
// where the 45 / 63 comes from. Bytes that don't fill a last line are left out, so every data line
// has the same length.
std::string Uuencode(size_t total)
{
    std::string data = RandomBytes(total * 45 / 63, 4), out = "begin 644 bench.bin\r\n";
    out.reserve(total + 100);
    for (size_t i = 0; i + 45 <= data.size(); i += 45) {
        // The count is written as 32 + 45 = 77, the letter M.
        out += 'M';
        for (size_t k = 0; k < 45; k += 3) {
            uint32_t v = uint32_t((unsigned char)data[i + k]) << 16 | uint32_t((unsigned char)data[i + k + 1]) << 8 |
                         (unsigned char)data[i + k + 2];
            for (int s = 18; s >= 0; s -= 6) {
                unsigned x = (v >> s) & 63;
                // Zero becomes a backquote instead of a blank. Readers that take (c - 32) & 63 get
                // 0 from either, since 96 - 32 = 64 and the mask clears it.
                out += char(x ? x + 32 : '`');
            }
        }
        out += "\r\n";
    }
    // The lone backquote is a line with count 0, which marks the end of the data.
    return out + "`\r\nend\r\n";
}

// The first call builds both texts, whichever is asked for, and they stay in memory for the life
// of the process.
const std::string& QpInput(int kind)
{
    static const std::string text = QuotedPrintableText(100u << 20), dense = QuotedPrintableDense(100u << 20);
    return kind == 1 ? text : dense;
}

// Maps the decoder's type number to its input: 8 yEnc, 3 base64, 2 quoted-printable, anything else
// uuencode. The first call builds all four, about 500 MB, even when a filter selects one
// benchmark. Call it before the timed loop, as the callers here do.
const std::string& Input(int type)
{
    static const std::string yenc = Yenc(200u << 20), b64 = Base64(100u << 20), qp = QuotedPrintable(100u << 20),
                             uu = Uuencode(100u << 20);
    return type == 8 ? yenc : type == 3 ? b64 : type == 2 ? qp : uu;
}

void EndToEnd(benchmark::State& state, int type)
{
    const std::string& in = Input(type);
    NullBuffer null;
    std::ostream out(&null);
    for (auto _ : state) {
        // Reset for each iteration, so that every pass reads the input from its start.
        size_t position = 0;
        bool ok = DecodeToStream(type, nullptr,
                                 [&](void* buffer, uint32_t n) -> uint32_t {
                                     // Never hands out more than is left. Once the input is used
                                     // up, take is 0, and returning 0 tells the reader that the
                                     // data has ended.
                                     size_t take = std::min<size_t>(n, in.size() - position);
                                     memcpy(buffer, in.data() + position, take);
                                     position += take;
                                     return uint32_t(take);
                                 },
                                 out);
        if (!ok)
            state.SkipWithError("decoding reported an error");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// The decoder alone: line by line on the text in memory.
void Loop(benchmark::State& state, int type)
{
    const std::string& in = Input(type);
    // Every line is decoded to the start of this buffer, over the one before. The generated lines
    // are all far shorter than 64 KB.
    std::vector<unsigned char> out(64 << 10);
    for (auto _ : state) {
        // A new decoder for each pass, so no state from the end of one pass reaches the start of
        // the next.
        MimeDecoderRef decoder(type, nullptr);
        const unsigned char* p = (const unsigned char*)in.data();
        const unsigned char* end = p + in.size();
        while (p < end) {
            const unsigned char* lf = (const unsigned char*)memchr(p, '\n', size_t(end - p));
            // The line keeps its LF. A last line without one runs to the end of the input.
            size_t n = lf ? size_t(lf - p) + 1 : size_t(end - p);
            benchmark::DoNotOptimize(decoder.Decode(p, n, out.data()));
            p += n;
        }
        // Finish comes before the error check, so that an error found only at the end of the data
        // would count too.
        decoder.Finish();
        if (decoder.HadError())
            state.SkipWithError("decoding reported an error");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// BENCHMARK registers functions that take only the state, so these wrappers supply the type
// number.
void BM_EndToEnd_Yenc(benchmark::State& s) { EndToEnd(s, 8); }
void BM_EndToEnd_Base64(benchmark::State& s) { EndToEnd(s, 3); }
void BM_EndToEnd_QuotedPrintable(benchmark::State& s) { EndToEnd(s, 2); }
void BM_EndToEnd_Uuencode(benchmark::State& s) { EndToEnd(s, 4); }
void BM_Loop_Yenc(benchmark::State& s) { Loop(s, 8); }
void BM_Loop_Base64(benchmark::State& s) { Loop(s, 3); }
void BM_Loop_QuotedPrintable(benchmark::State& s) { Loop(s, 2); }
void BM_Loop_Uuencode(benchmark::State& s) { Loop(s, 4); }
BENCHMARK(BM_EndToEnd_Yenc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd_Base64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd_QuotedPrintable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd_Uuencode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_Yenc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_Base64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_QuotedPrintable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop_Uuencode)->Unit(benchmark::kMillisecond);

// Each quoted-printable loop on each input, line by line: 0 the input above (one byte
// in about twelve escaped), 1 mail text (one in about seventy), 2 every byte escaped.
void BM_QpLoop(benchmark::State& state)
{
    // The two arguments come in the order of the ArgsProduct lists below: first the input, then
    // the loop.
    const int kind = int(state.range(0));
    const QpLoop loop = QpLoop(state.range(1));
    const std::string& in = kind == 0 ? Input(2) : QpInput(kind);
    // The check has to come before any decoding, and the return is needed because SkipWithError
    // only marks the run and does not leave the function.
    if (!QpLoopAvailable(loop)) {
        state.SkipWithError("this processor lacks the loop's instructions");
        return;
    }
    std::vector<unsigned char> out(64 << 10);
    for (auto _ : state) {
        const unsigned char* p = (const unsigned char*)in.data();
        const unsigned char* end = p + in.size();
        while (p < end) {
            const unsigned char* lf = (const unsigned char*)memchr(p, '\n', size_t(end - p));
            size_t n = lf ? size_t(lf - p) + 1 : size_t(end - p);
            // The loop is named outright here, so each one can be timed on the same lines.
            benchmark::DoNotOptimize(DecodeQuotedPrintable(loop, p, n, out.data(), false, false));
            p += n;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
// Three inputs times three loops registers nine benchmarks, with both arguments shown in the name.
BENCHMARK(BM_QpLoop)
    ->ArgNames({"input", "loop"})
    ->ArgsProduct({{0, 1, 2}, {int(QpLoop::Words), int(QpLoop::Shuffle32), int(QpLoop::Compress64)}})
    ->Unit(benchmark::kMillisecond);

// The floor: a naive yEnc byte loop (escape, subtract, byte-wise CRC-32) in plain C.
void BM_Floor_NaiveYencLoop(benchmark::State& state)
{
    const std::string& in = Input(8);
    static uint32_t table[256];
    // Builds the usual byte-wise table of the reflected CRC-32 polynomial, eight shift steps for
    // each byte value, before timing starts.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // Decoding never yields more bytes than it reads, so the input's size is enough.
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        uint32_t crc = 0xFFFFFFFFu;
        size_t o = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            unsigned char c = (unsigned char)in[i];
            // Raw CR and LF are only line ends, since data bytes with these values arrive escaped.
            if (c == '\r' || c == '\n')
                continue;
            // Undoes the escape first, then the shift by 42: "=@" gives 64 - 64 = 0, then 0 - 42
            // wraps to 214. The bounds test keeps an '=' at the very end from reading past the
            // input.
            if (c == '=' && i + 1 < in.size())
                c = (unsigned char)(in[++i] - 64);
            c = (unsigned char)(c - 42);
            crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
            out[o++] = c;
        }
        // The results go nowhere else, so this keeps the compiler from dropping the work. The
        // final inversion of a CRC is left out because the value is not compared.
        benchmark::DoNotOptimize(crc);
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Floor_NaiveYencLoop)->Unit(benchmark::kMillisecond);

// The floor of quoted-printable: byte by byte, "=XX" decoded, "=" CR LF dropped.
void NaiveQuotedPrintableLoop(benchmark::State& state, const std::string& in)
{
    std::vector<unsigned char> out(in.size());
    // Returns 0 to 15 for a digit of either case and -1 for anything else, which lets the caller
    // tell a malformed escape.
    auto hex = [](unsigned char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (auto _ : state) {
        const unsigned char* p = (const unsigned char*)in.data();
        size_t n = in.size(), o = 0;
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = p[i];
            // Both following characters must exist before they are looked at.
            if (c == '=' && i + 2 < n) {
                if (p[i + 1] == '\r' && p[i + 2] == '\n') {
                    // Two here and one from the loop's own step pass over all three characters.
                    i += 2;
                    continue;
                }
                int h = hex(p[i + 1]), l = hex(p[i + 2]);
                // "=E9" gives 14 << 4 | 9 = 233. If either digit is invalid, the '=' falls through
                // and is copied as it stands, and the next characters are handled on their own.
                if (h >= 0 && l >= 0) {
                    out[o++] = (unsigned char)(h << 4 | l);
                    i += 2;
                    continue;
                }
            }
            out[o++] = c;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
// These three use the same texts as inputs 0, 1 and 2 of BM_QpLoop, so the figures can be set side
// by side.
void BM_Floor_NaiveQuotedPrintableLoop(benchmark::State& s) { NaiveQuotedPrintableLoop(s, Input(2)); }
void BM_Floor_NaiveQuotedPrintableLoop_Text(benchmark::State& s) { NaiveQuotedPrintableLoop(s, QpInput(1)); }
void BM_Floor_NaiveQuotedPrintableLoop_Dense(benchmark::State& s) { NaiveQuotedPrintableLoop(s, QpInput(2)); }
BENCHMARK(BM_Floor_NaiveQuotedPrintableLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_NaiveQuotedPrintableLoop_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_NaiveQuotedPrintableLoop_Dense)->Unit(benchmark::kMillisecond);

// The floor of uuencode: each line's count, then groups of four characters.
void BM_Floor_NaiveUuencodeLoop(benchmark::State& state)
{
    const std::string& in = Input(4);
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        const unsigned char* p = (const unsigned char*)in.data();
        const unsigned char* end = p + in.size();
        size_t o = 0;
        // The generated input always starts with a begin line, so the search finds an LF.
        p = (const unsigned char*)memchr(p, '\n', size_t(end - p)) + 1;  // the begin line
        while (p < end) {
            // 'M' gives 77 - 32 = 45. The backquote line gives 64 & 63 = 0 and ends the loop
            // before the "end" line is read as data.
            size_t k = (p[0] - 32) & 63;
            if (k == 0)
                break;
            const unsigned char* c = p + 1;
            // d counts decoded bytes and c moves over the characters, so 45 bytes take 15 groups
            // and 60 characters. Whole groups are always written, which suits input whose counts
            // are multiples of three.
            for (size_t d = 0; d < k; d += 3, c += 4) {
                unsigned a = (c[0] - 32) & 63, b = (c[1] - 32) & 63, x = (c[2] - 32) & 63, y = (c[3] - 32) & 63;
                // Four 6-bit values make three bytes: 6 + 2 bits, 4 + 4 bits and 2 + 6 bits. The
                // casts drop the bits shifted out at the top.
                out[o++] = (unsigned char)(a << 2 | b >> 4);
                out[o++] = (unsigned char)(b << 4 | x >> 2);
                out[o++] = (unsigned char)(x << 6 | y);
            }
            // Moves past the CR and LF to the next line's count, stopping at the end of the input
            // if there is no LF.
            while (c < end && *c++ != '\n') {
            }
            p = c;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Floor_NaiveUuencodeLoop)->Unit(benchmark::kMillisecond);

} // namespace
