// HTTP response bodies through HttpStream as the socket hands them over (64 KiB
// reads): 100 MB with a Content-Length, and 100 MB chunked in 8 KiB chunks; beside
// them the floor, the same bytes copied by a plain loop into the same sink.
#include "sessions/HttpStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <string>
#include <vector>

namespace httpstreambench {

constexpr size_t kBody = 100u << 20;
constexpr size_t kRead = 64u << 10;
constexpr size_t kChunk = 8u << 10;

// A sink that keeps nothing: what is measured is the stream's own work.
class CountingBuf : public std::streambuf {
public:
    uint64_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += uint64_t(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        ++count;
        return traits_type::not_eof(c);
    }
};

const std::string& RawResponse()
{
    static const std::string text = [] {
        std::string out = "Content-Type: image/png\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
        out.append(kBody, 'x');
        return out;
    }();
    return text;
}

const std::string& ChunkedResponse()
{
    static const std::string text = [] {
        std::string out = "Content-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n";
        char size[32];
        snprintf(size, sizeof size, "%zx\r\n", kChunk);
        for (size_t n = 0; n < kBody; n += kChunk) {
            out += size;
            out.append(kChunk, 'y');
            out += "\r\n";
        }
        out += "0\r\n\r\n";
        return out;
    }();
    return text;
}

void Feed(benchmark::State& state, const std::string& response)
{
    for (auto _ : state) {
        CountingBuf buf;
        std::ostream sink(&buf);
        HttpStream stream(&sink, int64_t(kBody));
        for (size_t at = 0; at < response.size(); at += kRead)
            if (!stream.OnReceive(response.data() + at, std::min(kRead, response.size() - at)))
                break;
        if (!stream.IsDone() || buf.count != kBody)
            state.SkipWithError("the body did not come through whole");
    }
    state.SetBytesProcessed(int64_t(kBody) * int64_t(state.iterations()));
}

} // namespace httpstreambench

using namespace httpstreambench;

static void BM_HttpStreamRaw(benchmark::State& state) { Feed(state, RawResponse()); }
BENCHMARK(BM_HttpStreamRaw)->Unit(benchmark::kMillisecond);

static void BM_HttpStreamChunked8K(benchmark::State& state) { Feed(state, ChunkedResponse()); }
BENCHMARK(BM_HttpStreamChunked8K)->Unit(benchmark::kMillisecond);

// The floor: the body's bytes copied read by read through one buffer of the filter's
// size, as the stream copies them, into the same sink.
static void BM_PlainCopyLoop(benchmark::State& state)
{
    const std::string& response = RawResponse();
    std::vector<char> buffer(32768);
    for (auto _ : state) {
        CountingBuf buf;
        std::ostream sink(&buf);
        for (size_t at = 0; at < response.size(); at += buffer.size()) {
            size_t n = std::min(buffer.size(), response.size() - at);
            memcpy(buffer.data(), response.data() + at, n);
            benchmark::DoNotOptimize(buffer.data());
            sink.write(buffer.data(), std::streamsize(n));
        }
        benchmark::DoNotOptimize(buf.count);
    }
    state.SetBytesProcessed(int64_t(kBody) * int64_t(state.iterations()));
}
BENCHMARK(BM_PlainCopyLoop)->Unit(benchmark::kMillisecond);

