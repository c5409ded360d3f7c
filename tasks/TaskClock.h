// The clock that channels measure failures and retry waits with: milliseconds of the
// monotonic clock. Tests put a clock of their own in its place, so that waits of
// minutes pass at once.
#pragma once

#include <cstdint>

namespace taskclock {

int64_t NowMs();
// Null restores the monotonic clock. The source must be callable from any thread.
using Source = int64_t (*)();
void SetSource(Source source);

} // namespace taskclock
