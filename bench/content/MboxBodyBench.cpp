// The body loop of the mbox import over 1 GB of message text into a stream that
// keeps nothing: 16 passes over 64 MB of typical mail lines with separators.
#include "content/LineCopier.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <istream>
#include <streambuf>
#include <string>

namespace mboxbodybench {

class NullBody : public MboxBodyStream {
public:
    void PutLine(const char*, size_t length) override { bytes += length; }
    void Finish() override {}
    size_t bytes = 0;
};

// Reads the text in place: the stream must not copy the 64 MB for every pass.
class MemoryBuf : public std::streambuf {
public:
    explicit MemoryBuf(const std::string& text)
    {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

std::string MakeMbox(size_t size)
{
    std::string text;
    text.reserve(size + 4096);
    const std::string line = "Some text of a typical mail body line, about seventy characters long.\n";
    while (text.size() < size) {
        text += "From a@example.org Sun Dec 13 18:00:00 2026\nSubject: s\n\n";
        for (int i = 0; i < 200; ++i)
            text += i % 25 == 24 ? "\n" : line;
        text += "\n";
    }
    return text;
}

void BM_CopyMboxBody(benchmark::State& state)
{
    static const std::string text = MakeMbox(64u << 20);
    size_t total = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 16; ++pass) {
            MemoryBuf buf(text);
            std::istream in(&buf);
            LineCopier reader(in);
            NullBody body;
            while (reader.ReadLine()) {
                // Step over the separator and the header as the import does.
                reader.Consume();
                while (reader.ReadLine() && !reader.IsEmptyLine())
                    reader.Consume();
                reader.Consume();
                reader.CopyMboxBody(body);
            }
            benchmark::DoNotOptimize(body.bytes);
            total += text.size();
        }
    }
    state.SetBytesProcessed(int64_t(total));
}
BENCHMARK(BM_CopyMboxBody)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The floor: the same lines found with memchr and handed to the same stream.
void BM_PlainLineLoop(benchmark::State& state)
{
    static const std::string text = MakeMbox(64u << 20);
    size_t total = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 16; ++pass) {
            NullBody body;
            const char* p = text.data();
            const char* end = p + text.size();
            while (p < end) {
                const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
                if (!nl)
                    nl = end;
                if (!(nl - p > 5 && memcmp(p, "From ", 5) == 0))
                    body.PutLine(p, size_t(nl - p));
                p = nl + 1;
            }
            benchmark::DoNotOptimize(body.bytes);
            total += text.size();
        }
    }
    state.SetBytesProcessed(int64_t(total));
}
BENCHMARK(BM_PlainLineLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace mboxbodybench
