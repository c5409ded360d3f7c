// Milliseconds since an arbitrary fixed point (the system's start), as a 32-bit
// count that wraps after about 49.7 days; callers compare ticks by unsigned
// difference.
#pragma once

#include <cstdint>

namespace platform {

uint32_t GetTickCount();

} // namespace platform
