// Encoder kernels of outgoing articles: yEnc with its part and file CRCs, base64 lines,
// the CRC alone, each from memory through the encoder's Next as the formatter pulls
// it, beside the floor (the same work as a plain byte loop in C); and unique ids.
#include "compose/format/MsgEncoders.h"
#include "compose/send/UniqueId.h"
#include "content/Base64.h"
#include "content/MimeDecoder.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <istream>
#include <random>
#include <streambuf>
#include <string>
#include <zlib.h>

namespace {

// Times the yEnc, base64, quoted-printable and CRC code over data held in memory, and the making
// of unique ids. The binary benchmarks share one 64 MiB block of pseudo-random bytes, built on
// first use and then only read; encoders get it through a fresh stream each iteration and are
// pulled until they give no more, while the kernels and floors read it directly. Throughput is
// counted in source bytes, not encoded ones, so an encoder and its floor can be compared.
constexpr size_t kFileSize = 64u << 20;

const std::string& Data()
{
    // The fixed seed gives the same bytes on every run, so timings of different builds compare.
    // The size is a multiple of 8, so the loop leaves no tail of zeros.
    static const std::string data = [] {
        std::mt19937_64 random(3);
        std::string out(kFileSize, '\0');
        for (size_t i = 0; i + 8 <= out.size(); i += 8) {
            uint64_t v = random();
            memcpy(&out[i], &v, 8);
        }
        return out;
    }();
    return data;
}

// An input stream over bytes in memory, without a copy.
class MemoryStream : public std::istream {
public:
    // The base is constructed before m_buf exists, so it starts with no buffer, which sets badbit.
    // The rdbuf call in the body attaches the buffer and also clears that state; without it every
    // read would fail.
    MemoryStream(const char* data, size_t size) : std::istream(nullptr)
    {
        m_buf.Set(data, size);
        rdbuf(&m_buf);
    }

private:
    // Only the get area is set and no virtual function is overridden: reading past the last byte
    // gives end of file, and seeking fails. The const_cast is there because setg takes char*. The
    // bytes are not copied, so they must outlive the stream.
    struct Buf : std::streambuf {
        void Set(const char* data, size_t size)
        {
            char* p = const_cast<char*>(data);
            setg(p, p, p + size);
        }
    } m_buf;
};

// A stream is used up by one pass, so each encoder needs a new one.
Ptr<std::istream> Source() { return Ptr<std::istream>(new MemoryStream(Data().data(), Data().size())); }

// Pulls pieces until Next returns null and gives the sum of their lengths. For yEnc, null does not
// have to mean the end of the file, as the caller then asks IsPartFull whether to go on.
size_t DrainEncoder(MsgEncoder& encoder)
{
    size_t total = 0, length = 0;
    while (const char* piece = encoder.Next(length)) {
        benchmark::DoNotOptimize(piece);
        total += length;
    }
    return total;
}

void BM_YencEncoderParts(benchmark::State& state)
{
    // Parts as a 750 kB split gives them.
    const uint32_t bytesPerPart = ((750000 - 470) / 2) * 128 / 130;
    // Builds the block now, so that the first timed iteration does not pay for it.
    Data();
    for (auto _ : state) {
        // bytesPerPart comes to 368,999 (749,530 / 2 = 374,765, times 128 / 130, rounded down),
        // far less than the file's 67,108,864 bytes, so the loop below has to go round for further
        // parts.
        YencEncoder encoder(Source(), "file.bin", uint32_t(kFileSize), true, bytesPerPart);
        size_t total = 0;
        do
            total += DrainEncoder(encoder);
        while (encoder.IsPartFull(0, 0));
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_YencEncoderParts)->Unit(benchmark::kMillisecond);

// The floor: one byte at a time with the escaping rules, and zlib's CRC over the file.
void BM_YencFloorC(benchmark::State& state)
{
    const unsigned char* in = (const unsigned char*)Data().data();
    // Static because a buffer of this size, over 128 MiB, would overflow the stack.
    static char out[kFileSize * 2 + kFileSize / 64];
    for (auto _ : state) {
        size_t o = 0, col = 0;
        for (size_t i = 0; i < kFileSize; ++i) {
            unsigned char c = (unsigned char)(in[i] + 42);
            // The test is on the byte after adding 42: input 19 becomes 61, the equals sign, and
            // goes out as '=' followed by 61 + 64 = 125. Tab and space are escaped only at a
            // line's first or last column or at the end of the file.
            if (c == 0 || c == '\n' || c == '\r' || c == '=' ||
                ((c == '\t' || c == ' ') && (col == 0 || col == 127 || i + 1 == kFileSize))) {
                out[o++] = '=';
                ++col;
                c = (unsigned char)(c + 64);
            }
            out[o++] = char(c);
            // An escape at column 127 takes col to 129, past 128, so a test for equality would
            // miss that line break.
            if (++col >= 128) {
                out[o++] = '\r';
                out[o++] = '\n';
                col = 0;
            }
        }
        benchmark::DoNotOptimize(o);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(crc32(0, in, uInt(kFileSize)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_YencFloorC)->Unit(benchmark::kMillisecond);

void BM_Base64Encoder(benchmark::State& state)
{
    Data();
    for (auto _ : state) {
        Base64Encoder encoder(Source());
        benchmark::DoNotOptimize(DrainEncoder(encoder));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Base64Encoder)->Unit(benchmark::kMillisecond);

// The kernel alone: 57-byte lines from memory into one buffer.
void BM_Base64Lines(benchmark::State& state)
{
    const char* in = Data().data();
    // 57 bytes are 19 groups of three, giving 76 characters without padding, plus CR and LF: 78
    // per line.
    static char out[kFileSize / 57 * 78 + 100];
    for (auto _ : state) {
        char* o = out;
        for (size_t i = 0; i + 57 <= kFileSize; i += 57) {
            o += EncodeBase64To(in + i, 57, o);
            *o++ = '\r';
            *o++ = '\n';
        }
        benchmark::DoNotOptimize(o);
    }
    // Whole lines only: 1,177,348 of them cover 67,108,836 bytes, and the last 28 are not encoded.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize / 57 * 57));
}
BENCHMARK(BM_Base64Lines)->Unit(benchmark::kMillisecond);

// The floor: the alphabet looked up 6 bits at a time, a line every 57 bytes.
void BM_Base64FloorC(benchmark::State& state)
{
    const auto* in = (const unsigned char*)Data().data();
    static char out[kFileSize / 57 * 78 + 100];
    for (auto _ : state) {
        char* o = out;
        for (size_t i = 0; i + 57 <= kFileSize; i += 57) {
            for (size_t k = 0; k < 57; k += 3) {
                // Three bytes become four 6-bit indexes: 1, 2, 3 give 0, 16, 8 and 3.
                const unsigned char* p = in + i + k;
                *o++ = kBase64Alphabet[p[0] >> 2];
                *o++ = kBase64Alphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
                *o++ = kBase64Alphabet[((p[1] & 15) << 2) | (p[2] >> 6)];
                *o++ = kBase64Alphabet[p[2] & 63];
            }
            *o++ = '\r';
            *o++ = '\n';
        }
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize / 57 * 57));
}
BENCHMARK(BM_Base64FloorC)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state)
{
    const auto* in = (const unsigned char*)Data().data();
    for (auto _ : state) {
        Crc32 crc;
        crc.Update(in, kFileSize);
        benchmark::DoNotOptimize(crc.Value());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_Crc32ZlibFloor(benchmark::State& state)
{
    const auto* in = (const unsigned char*)Data().data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, in, uInt(kFileSize)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_Crc32ZlibFloor)->Unit(benchmark::kMillisecond);

// Text through the two line wrappers of quoted-printable body text: 16 MB of lines of
// words with 8-bit letters and equals signs.
void BM_QuotedPrintableText(benchmark::State& state)
{
    static const std::string text = [] {
        std::string out;
        std::mt19937 random(5);
        // "\xFC" is kept apart from "ber" because b and e are hex digits and would be read as part
        // of the escape.
        const char* const words[] = {"the", "caf\xE9", "a=b", "message", "F", "\xFC" "ber", "line", "wrapping"};
        while (out.size() < (16u << 20)) {
            std::string line;
            while (line.size() < 90)
                line += std::string(words[random() % 8]) + " ";
            // Each line is 90 to 98 characters and ends in a space, so the encoder meets both
            // overlong lines and trailing blanks.
            out += line + "\r\n";
        }
        return out;
    }();
    for (auto _ : state) {
        // Declared before the encoder, so it is destroyed after it.
        MemoryStream in(text.data(), text.size());
        TextEncoder encoder(&in, 2, nullptr, true);
        benchmark::DoNotOptimize(DrainEncoder(encoder));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_QuotedPrintableText)->Unit(benchmark::kMillisecond);

void BM_MakeUniqueId(benchmark::State& state)
{
    // Each call gets the next second, so no time value repeats within a run.
    uint32_t time = 1700000000;
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeUniqueId(time++));
}
BENCHMARK(BM_MakeUniqueId)->Iterations(100000);

} // namespace
