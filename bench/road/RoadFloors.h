// The plain fetches the road benchmarks measure the program against.
#pragma once

#include <cstdint>

namespace binaryroad {

// One connection to the news server on loopback: GROUP, then the ARTICLE commands of
// first … last, the replies read back to back until the last article's end, nothing
// decoded or kept. With ahead 0 every command goes at once; otherwise at most that
// many go beyond the article being received. The bytes read, or -1 on a failure.
int64_t FetchPipelined(uint16_t port, const char* group, int first, int last, int ahead = 0);

} // namespace binaryroad
