// Integer parameter reads, the program's most frequent settings access.
#include "settings/Params.h"
#include "settings/ParamsStatics.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetParamInt(benchmark::State& state)
{
    if (state.thread_index() == 0)
        BindParams();
    int64_t sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += GetParamInt(PRM_Online_RetryMaxDuration));
    state.SetItemsProcessed(state.iterations());
}
// 1,000,000 reads per thread, alone and from two threads at once.
BENCHMARK(BM_GetParamInt)->Iterations(1000000)->Threads(1)->Threads(2)->UseRealTime();

void BM_GetParamString(benchmark::State& state)
{
    if (state.thread_index() == 0)
        BindParams();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetParamString(PRM_Online_RetryPeriodExponent));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetParamString)->Iterations(1000000)->Threads(1)->Threads(2)->UseRealTime();

} // namespace
