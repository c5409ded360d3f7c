// Address-list parsing: single entries, short lists and one very long list.
#include "base/Address.h"

#include <benchmark/benchmark.h>

namespace {

class CountingHandler : public AddressHandler {
public:
    void OnAddress(const std::string&, const std::string& localPart, const std::string&, const std::string&,
                   const std::string&, int, int) override
    {
        // An entry with an empty local part is not counted, so it later shows up as missing.
        count += !localPart.empty();
    }
    int64_t count = 0;
};

void ParseRepeatedly(benchmark::State& state, const char* text, int entries)
{
    CountingHandler handler;
    for (auto _ : state) {
        ADRSParser parser;
        if (!parser.Parse(text, &handler))
            state.SkipWithError("parse failed");
    }
    // The one handler counts across all iterations, so the total must be iterations times entries:
    // 10 passes over the three-entry list must give 30.
    if (handler.count != int64_t(state.iterations()) * entries)
        state.SkipWithError("entries missing");
    state.SetItemsProcessed(handler.count);
}

void BM_OneEntry(benchmark::State& state) { ParseRepeatedly(state, "Name <a@b.c>", 1); }

void BM_ThreeEntryList(benchmark::State& state)
{
    ParseRepeatedly(state, "Name <a@b.c>, x@y.z (Xavier), \"Quinn, Q.\" <q@r.s>", 3);
}

void BM_MillionEntryList(benchmark::State& state)
{
    std::string text;
    // Only the first entry goes without the leading comma, so the text starts with an address.
    for (int i = 0; i < 1000000; ++i)
        text += i ? ", Name <a@b.c>" : "Name <a@b.c>";
    ParseRepeatedly(state, text.c_str(), 1000000);
}

} // namespace

BENCHMARK(BM_OneEntry);
BENCHMARK(BM_ThreeEntryList);
BENCHMARK(BM_MillionEntryList)->Unit(benchmark::kMillisecond);
// Parser and handler are locals of ParseRepeatedly, so the threads share no count and each checks
// its own.
BENCHMARK(BM_ThreeEntryList)->Threads(4);
