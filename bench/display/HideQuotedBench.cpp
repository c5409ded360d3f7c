// The plain display's quoted-text filter over a 10 MB message body, half of it quoted
// in blocks of 1 to 100 lines between paragraphs of reply text, with the default
// parameters (every block of two lines and more hidden behind one marker line).
#include "display/view/HideQuoted.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace hidequotedbench {

std::string HalfQuotedBody(size_t size)
{
    std::string body;
    body.reserve(size + 8192);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const std::string quoted = "> Somebody wrote this line earlier and it is quoted back here again.\r\n";
    const std::string reply = "A reply line of about the same length as the quoted lines above.\r\n";
    while (body.size() < size) {
        uint32_t lines = 1 + next(100);
        for (uint32_t i = 0; i < lines; ++i)
            body += quoted;
        body += "\r\n";
        for (uint32_t i = 0; i < lines; ++i)
            body += reply;
        body += "\r\n";
    }
    return body;
}

void HideQuoted10MB(benchmark::State& state)
{
    const std::string body = HalfQuotedBody(10u << 20);
    for (auto _ : state) {
        TextBuf text;
        {
            HideQuotedStream out(true, text);
            // The message formatter writes a line or a few at a time.
            for (size_t at = 0; at < body.size(); at += 4096)
                out.write(body.data() + at, std::streamsize(std::min<size_t>(4096, body.size() - at)));
            out.Finish();
        }
        benchmark::DoNotOptimize(text.GetLength());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(HideQuoted10MB)->Unit(benchmark::kMillisecond);

} // namespace hidequotedbench
