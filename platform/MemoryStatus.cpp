/*
 * Turns system figures into plain numbers for diagnostics. The memory status is read from
 * /proc/meminfo and parsed apart from the reading, so the parser works on whatever text it is
 * given; the address-space limit, kernel version and heap usage are asked of the C library
 * directly. The functions share no state.
 */
#include "platform/MemoryStatus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#ifdef __SANITIZE_ADDRESS__
// The sanitizer runtime's own figure (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <sstream>
#include <sys/resource.h>
#include <sys/utsname.h>

namespace platform {

MemoryStatus ParseMemInfo(const std::string& text)
{
    uint64_t total = 0, avail = 0, free = 0, swapTotal = 0, swapFree = 0;
    bool haveAvail = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        char key[64];
        unsigned long long kb = 0;
        if (sscanf(line.c_str(), "%63[^:]: %llu", key, &kb) != 2)
            continue;
        uint64_t bytes = uint64_t(kb) * 1024;
        if (!strcmp(key, "MemTotal"))
            total = bytes;
        else if (!strcmp(key, "MemAvailable"))
            avail = bytes, haveAvail = true;
        else if (!strcmp(key, "MemFree"))
            free = bytes;
        else if (!strcmp(key, "SwapTotal"))
            swapTotal = bytes;
        else if (!strcmp(key, "SwapFree"))
            swapFree = bytes;
    }
    MemoryStatus s;
    s.totalPhys = total;
    // The flag tells a reported zero from a missing entry, for which MemFree stands in.
    s.availPhys = haveAvail ? avail : free;
    // Without this cap the unsigned subtraction for the load could wrap.
    if (s.availPhys > total)
        s.availPhys = total;
    s.totalPage = total + swapTotal;
    s.availPage = s.availPhys + swapFree;
    // Rounds down: 16 GiB with 4 GiB available gives 75. A zero total gives 0 rather than a
    // division by zero.
    s.load = total ? uint32_t((total - s.availPhys) * 100 / total) : 0;
    return s;
}

bool GetMemoryStatus(MemoryStatus& status)
{
    std::ifstream file("/proc/meminfo");
    if (!file) {
        status = MemoryStatus();
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    status = ParseMemInfo(text.str());
    return true;
}

uint64_t AddressSpaceLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(limit.rlim_cur);
}

OsVersion GetOsVersion()
{
    OsVersion v;
    utsname u;
    if (uname(&u) != 0)
        return v;
    unsigned a = 0, b = 0, c = 0;
    // A release of "6.1.0-13-amd64" gives 6, 1 and 0; numbers that are absent stay 0.
    sscanf(u.release, "%u.%u.%u", &a, &b, &c);
    v.major = a;
    v.minor = b;
    v.build = c;
    v.description = u.version;
    return v;
}

void GetHeapStatistics(uint32_t& size, uint32_t& count)
{
    struct mallinfo2 mi = mallinfo2();
    uint64_t bytes = uint64_t(mi.arena) + uint64_t(mi.hblkhd);
    uint64_t chunks = uint64_t(mi.ordblks) + uint64_t(mi.hblks);
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer's allocator serves every block; the C library's own
    // figures stay empty.
    bytes = __sanitizer_get_current_allocated_bytes();
#endif
    // Sizes past 32 bits stick at the maximum: 5 GiB reads as 0xFFFFFFFF, not as 1 GiB.
    size = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
    count = chunks > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(chunks);
}

} // namespace platform
