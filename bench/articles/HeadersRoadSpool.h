// The news server of the header road benchmarks: INN's nnrpd on loopback serving one
// generated group of 200,000 articles from a spool built once and kept.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace headersroadbench {

constexpr const char* kGroup = "local.test.group0";
// A group of the same server that holds no article.
constexpr const char* kEmptyGroup = "local.test.group1";
constexpr uint64_t kArticles = 200000;

// The port of the server for the whole program run: nnrpd on the kept spool, or one
// already running on it at PELBO_HEADERS_ROAD_PORT (the comparison script's, which
// the other newsreaders use too); 0 with the reason when there is none.
uint16_t ServerPort(std::string& why);
// The same for a benchmark: 0 once the benchmark is skipped with the reason.
uint16_t ServerPortOrSkip(benchmark::State& state);

} // namespace headersroadbench
