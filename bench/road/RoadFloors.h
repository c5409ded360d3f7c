// The plain fetches the road benchmarks measure the program against.
#pragma once

#include <cstdint>

namespace binaryroad {

// One connection to the news server on loopback: GROUP, then the ARTICLE commands of
// first … last, the replies read back to back until the last article's end, nothing
// decoded or kept. With ahead 0 every command goes at once; otherwise at most that
// many go beyond the article being received. The bytes read, or -1 on a failure.
// With `out` open, every byte received is also written to it as it comes, and synced
// at the end: the floor of a fetch that saves what it fetched.
int64_t FetchPipelined(uint16_t port, const char* group, int first, int last, int ahead = 0, int out = -1);

} // namespace binaryroad
