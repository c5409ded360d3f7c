// The junk filter's file and decoders: saving a 100,000-word dictionary (with its
// flush to the disk), loading and recomputing it, the base64 and quoted-printable
// decoders byte by byte, and the multi-byte rewriting of UTF-8 and EUC text. Run it
// with PELBO_BENCH_DIR on the disk that holds the data directory (default /tmp).
#include "junk/AnnoyFilter.h"
#include "junk/reader/MbcsDecoders.h"
#include "junk/reader/MimeDecoders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <unistd.h>

namespace junkbench {

// Times the junk filter's saving, loading and decoding, and sets plain loops beside the save and
// the two MIME decoders as a floor to compare with. Test data comes from generators with fixed
// seeds and is built before the timed loops, so a decoder and its floor work on the same text. The
// dictionary benchmarks share Fill, then write files named with the process id and unlink them
// afterwards. The MIME benchmarks report throughput in decoded bytes, the line decoders in input
// bytes.
std::string Dir()
{
    const char* dir = std::getenv("PELBO_BENCH_DIR");
    return dir ? dir : "/tmp";
}

void Fill(AnnoyFilter& f, int words)
{
    dictionary& d = f.GetDictionary();
    std::mt19937 rng(1);
    for (int i = 0; i < words; ++i) {
        std::string text;
        int n = 3 + rng() % 10;
        for (int k = 0; k < n; ++k)
            text += char('a' + rng() % 26);
        // The index makes each key unique: the random part holds letters only, so two words can't
        // match unless their numbers do. The dictionary thus gains exactly the requested number of
        // entries, even when the letters repeat.
        dictionaryWord& w = d.Entry(text + std::to_string(i));
        w.text = text + std::to_string(i);
        w.n[0] = rng() % 100;
        w.n[1] = rng() % 100;
        w.timestamp = 1700000000u + rng() % 100000;
    }
    d.nMailMessages = 5000;
    d.nJunkMessages = 5000;
    // Comes last, since the word counts and both message totals have to be in place before
    // probabilities are worked out from them.
    f.RecomputeProbabilities();
}

void SaveDictionary(benchmark::State& state)
{
    std::string path = Dir() + "/bench-junk-" + std::to_string(getpid()) + ".zf";
    AnnoyFilter f;
    Fill(f, 100000);
    for (auto _ : state) {
        // Set again in each iteration, so that a save does not depend on the changed state the
        // previous one left.
        f.SetChanged(true);
        if (!f.SaveDictionary(path))
            state.SkipWithError("save failed");
    }
    unlink(path.c_str());
}
BENCHMARK(SaveDictionary)->Unit(benchmark::kMillisecond);

// The floor: the same number of bytes written to a temporary file, flushed to the
// disk and renamed, in a few lines of plain C.
void SaveFloor(benchmark::State& state)
{
    std::string path = Dir() + "/bench-junk-floor-" + std::to_string(getpid()) + ".zf";
    // 3,100,040 bytes: 31 for each of the 100,000 words and 40 more.
    std::string bytes(100000 * 31 + 40, 'x');
    for (auto _ : state) {
        std::string temp = path + ".tmp";
        FILE* f = std::fopen(temp.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        // fflush only hands the buffered bytes to the kernel; fsync then waits for the disk, which
        // is the cost to be measured. Both must come before the rename.
        fsync(fileno(f));
        std::fclose(f);
        std::rename(temp.c_str(), path.c_str());
    }
    unlink(path.c_str());
}
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond);

void LoadDictionary(benchmark::State& state)
{
    std::string path = Dir() + "/bench-junk-load-" + std::to_string(getpid()) + ".zf";
    {
        // The scope destroys the filter that wrote the file before timing starts.
        AnnoyFilter f;
        Fill(f, 100000);
        f.SetChanged(true);
        f.SaveDictionary(path);
    }
    for (auto _ : state) {
        // A new filter each time, so every load starts empty; its construction and destruction are
        // timed too.
        AnnoyFilter f;
        if (!f.LoadDictionary(path))
            state.SkipWithError("load failed");
    }
    unlink(path.c_str());
}
BENCHMARK(LoadDictionary)->Unit(benchmark::kMillisecond);

std::string Base64Text(size_t bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(2);
    std::string text;
    // Whole groups of four, so no padding is needed: 8,388,608 bytes asked for give 11,184,808
    // characters, which decode to 8,388,606 bytes.
    size_t chars = bytes / 3 * 4;
    for (size_t i = 0; i < chars; ++i) {
        text += kAlphabet[rng() % 64];
        if (i % 76 == 75)
            text += "\r\n";
    }
    return text;
}

void Base64Decoder(benchmark::State& state)
{
    const std::string text = Base64Text(8 << 20);
    int64_t out = 0;
    for (auto _ : state) {
        // Each pass reads its stream to the end, so the next needs a new stream and decoder.
        std::istringstream in(text);
        base64MIMEdecoder d;
        d.Activate(&in, nullptr, "");
        int64_t n = 0;
        // A decoded zero byte is data; only a negative value ends the loop.
        while (d.NextDecodedChar() >= 0)
            ++n;
        out += n;
    }
    state.SetBytesProcessed(out);
}
BENCHMARK(Base64Decoder)->Unit(benchmark::kMillisecond);

// The floor: the same text decoded by a plain table loop over one array.
void Base64Floor(benchmark::State& state)
{
    const std::string text = Base64Text(8 << 20);
    unsigned char table[256];
    // Bit 0x80 marks bytes outside the alphabet. The values 0 to 63 never have it, so one test
    // skips the CR and LF.
    for (int i = 0; i < 256; ++i)
        table[i] = 0x80;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    std::string out(text.size(), '\0');
    int64_t total = 0;
    for (auto _ : state) {
        size_t n = 0, k = 0;
        unsigned v[4];
        for (unsigned char c : text) {
            if (table[c] & 0x80)
                continue;
            v[k++] = table[c];
            if (k == 4) {
                // Four 6-bit values make three bytes, and char() drops the surplus high bits.
                // "TWFu" gives 19, 22, 5, 46: 76 | 1 is 77 'M', 352 | 1 cut to 8 bits is 97 'a',
                // 320 | 46 cut is 110 'n'.
                out[n++] = char(v[0] << 2 | v[1] >> 4);
                out[n++] = char(v[1] << 4 | v[2] >> 2);
                out[n++] = char(v[2] << 6 | v[3]);
                k = 0;
            }
        }
        benchmark::DoNotOptimize(out.data());
        total += int64_t(n);
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(Base64Floor)->Unit(benchmark::kMillisecond);

std::string QuotedPrintableText()
{
    std::mt19937 rng(4);
    std::string text;
    // Mostly ASCII text with some Latin-1 letters, as mail is quoted-printable.
    while (text.size() < (8u << 20)) {
        for (int i = 0; i < 70; ++i) {
            // Nine in ten are printable ASCII, 32 to 126; the rest are 160 to 255 and always need
            // escaping.
            unsigned c = rng() % 10 ? 32 + rng() % 95 : 160 + rng() % 96;
            if (c >= 127 || c == '=') {
                char hex[4];
                snprintf(hex, sizeof hex, "=%02X", c);
                text += hex;
            } else {
                text += char(c);
            }
        }
        // Half the lines end in a soft break, which decodes to nothing, the others in a real line
        // end.
        text += rng() % 2 ? "=\r\n" : "\r\n";
    }
    return text;
}

void QuotedPrintableDecoder(benchmark::State& state)
{
    const std::string text = QuotedPrintableText();
    int64_t out = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        quotedPrintableMIMEdecoder d;
        d.Activate(&in, nullptr, "");
        int64_t n = 0;
        while (d.NextDecodedChar() >= 0)
            ++n;
        out += n;
    }
    state.SetBytesProcessed(out);
}
BENCHMARK(QuotedPrintableDecoder)->Unit(benchmark::kMillisecond);

// The floor: the same text decoded by a plain loop over one array.
void QuotedPrintableFloor(benchmark::State& state)
{
    const std::string text = QuotedPrintableText();
    std::string out(text.size(), '\0');
    // Takes upper-case digits only, which is what "%02X" writes.
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    int64_t total = 0;
    for (auto _ : state) {
        size_t n = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r')
                continue;
            if (c != '=') {
                out[n++] = c;
                continue;
            }
            // A soft break: skipping two lands on the LF, and the loop's own step passes it.
            // Looking ahead unchecked relies on the generator putting two characters after every
            // '='.
            if (text[i + 1] == '\r') {
                i += 2;
                continue;
            }
            // "=E9" gives 14 * 16 + 9 = 233.
            out[n++] = char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        }
        benchmark::DoNotOptimize(out.data());
        total += int64_t(n);
    }
    state.SetBytesProcessed(total);
}
BENCHMARK(QuotedPrintableFloor)->Unit(benchmark::kMillisecond);

template <class Decoder, class Interpreter>
void DecodeLines(benchmark::State& state, const std::string& unit)
{
    std::string line;
    // Whole units are appended, so no multi-byte character is cut. Units of 12 and 8 bytes both
    // end at 72.
    while (line.size() < 70)
        line += unit;
    std::vector<std::string> lines(100000, line);
    Decoder decoder;
    Interpreter interpreter;
    // The interpreter is given a pointer, so the decoder is declared first and outlives it.
    interpreter.SetDecoder(&decoder);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& l : lines)
            benchmark::DoNotOptimize(interpreter.DecodeLine(l));
        bytes += int64_t(lines.size() * line.size());
    }
    state.SetBytesProcessed(bytes);
}

void DecodeLineUtf8(benchmark::State& state)
{
    // Mixes ASCII with characters of two and three bytes, so the decoder meets several sequence
    // lengths in each line.
    DecodeLines<UTF_8_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>(state, "caf\xC3\xA9 \xE4\xB8\xAD\xD0\x96 ");
}
BENCHMARK(DecodeLineUtf8)->Unit(benchmark::kMillisecond);

void DecodeLineEuc(benchmark::State& state)
{
    DecodeLines<EUC_MBCSdecoder, GB2312_MBCSinterpreter>(state, "ab \xB0\xA1\xB0\xA2 ");
}
BENCHMARK(DecodeLineEuc)->Unit(benchmark::kMillisecond);

} // namespace junkbench
