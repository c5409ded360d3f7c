// The plain fetches the road benchmarks measure the program against.
#pragma once

#include <cstdint>

namespace binaryroad {

// One connection to the news server on loopback: GROUP, then every ARTICLE command of
// first … last sent at once, the replies read back to back until the last article's
// end, nothing decoded or kept. The bytes read, or -1 on a failure.
int64_t FetchPipelined(uint16_t port, const char* group, int first, int last);

} // namespace binaryroad
