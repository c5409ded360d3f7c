// Conversion speed of the MIME maps on 100 MB of message text, decoded in 64 KB
// pieces as a stream reader feeds them.
#include "content/CharsetMgr.h"
#include "content/MimeMap.h"
#include "settings/ProgramPaths.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The total is an exact multiple of the piece, 1600 pieces of 65536 bytes. The floor loop below
// relies on this, since it reads a full piece every time without checking for the end of the text.
constexpr size_t kTotal = 100u << 20;
constexpr size_t kPiece = 64u << 10;

// The static's initialiser runs once, on the first call, and later calls return the same registry.
// Both directories are set before GetCharsetMgr is called, so keep that order.
CharsetMgrX& Registry()
{
    static CharsetMgrX* registry = [] {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/pelbo-bench-XXXXXX";
        if (mkdtemp(dir))
            SetHomeDirectory(std::string(dir) + "/");
        // The code files lie at the top of the build tree.
        SetSharedDirectory(ProgramDirPath() + "../");
        return &GetCharsetMgr();
    }();
    return *registry;
}

// 100 MB of text: words of the given bytes, blanks and CR LF line ends.
std::string Text(const std::vector<std::string>& letters)
{
    // The fixed seed gives the same text on every run, which keeps timings comparable.
    std::mt19937 random(5);
    std::string piece;
    while (piece.size() < kPiece * 4) {
        for (int w = 0; w < 10; ++w) {
            int len = 2 + int(random() % 8);
            for (int i = 0; i < len; ++i)
                piece += letters[random() % letters.size()];
            piece += ' ';
        }
        piece += "\r\n";
    }
    std::string text;
    // The loop overshoots kTotal by less than one piece, so this reserve rules out a reallocation.
    text.reserve(kTotal + piece.size());
    while (text.size() < kTotal)
        text += piece;
    text.resize(kTotal);
    return text;
}

void RunDecode(benchmark::State& state, MimeMap& map, const std::string& text)
{
    // The 16 spare bytes leave room for an incomplete letter carried over from the piece before.
    std::vector<unsigned char> out(map.MaxDecodedBytes(kPiece + 16));
    for (auto _ : state) {
        size_t carried = 0;
        std::vector<unsigned char> pending;
        for (size_t at = 0; at < text.size(); at += kPiece) {
            size_t n = std::min(kPiece, text.size() - at);
            const unsigned char* src = (const unsigned char*)text.data() + at;
            // With nothing carried, the piece is decoded straight from the text. Otherwise it is
            // appended to the leftover bytes and decoded from there. If a piece ends after two
            // bytes of a three-byte letter, carried is 2 and the next input is 65538 bytes long.
            if (carried) {
                pending.insert(pending.end(), src, src + n);
                src = pending.data();
                n = pending.size();
            }
            size_t consumed = 0;
            benchmark::DoNotOptimize(map.Decode(src, n, out.data(), consumed));
            carried = n - consumed;
            // The tail is copied out before pending changes, because src may point into pending
            // itself. When all was consumed the tail is empty, and the swap clears the old bytes.
            std::vector<unsigned char> tail(src + consumed, src + n);
            pending.swap(tail);
        }
        benchmark::ClobberMemory();
    }
    // Throughput counts the encoded input, not the decoded output.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_NullMap_Cp1252(benchmark::State& state)
{
    Charset* cp1252 = Registry().FindByName("cp1252", true);
    std::unique_ptr<MimeMap> map(MimeMap::Create(*cp1252, *cp1252, true));
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const std::string text = Text({"a", "e", "\xE9", "s", "t", "\x80"});
    RunDecode(state, *map, text);
}
BENCHMARK(BM_NullMap_Cp1252)->Unit(benchmark::kMillisecond);

void BM_TableMap_Koi8ToCp1251(benchmark::State& state)
{
    CharsetMgrX& r = Registry();
    std::unique_ptr<MimeMap> map(MimeMap::Create(*r.FindByName("cp1251", true), *r.FindByName("koi8", false), true));
    static const std::string text = Text({"\xC1", "\xC2", "\xD7", "\xE7", "\xCF", "a", "\xF1"});
    RunDecode(state, *map, text);
}
BENCHMARK(BM_TableMap_Koi8ToCp1251)->Unit(benchmark::kMillisecond);

void BM_Utf8ToCp1252(benchmark::State& state)
{
    Charset* cp1252 = Registry().FindByName("cp1252", true);
    std::unique_ptr<MimeMap> map(MimeMap::Create(*cp1252, *Registry().GetUtf8(), cp1252->UseTable()));
    // Letters of one, two and three bytes, so a 64 KB cut can fall inside a letter and exercise
    // the carrying in RunDecode.
    static const std::string text = Text({"a", "e", "\xC3\xA9", "s", "t", "\xE2\x82\xAC", "\xC3\xBC"});
    RunDecode(state, *map, text);
}
BENCHMARK(BM_Utf8ToCp1252)->Unit(benchmark::kMillisecond);

// The floor: the same table work in a few lines of plain C.
void BM_Floor_TableLoop(benchmark::State& state)
{
    static const std::string text = Text({"\xC1", "\xC2", "a"});
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = (unsigned char)(255 - i);
    std::vector<unsigned char> out(kPiece);
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kPiece)
            for (size_t i = 0; i < kPiece; ++i)
                out[i] = table[(unsigned char)text[at + i]];
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Floor_TableLoop)->Unit(benchmark::kMillisecond);

} // namespace
