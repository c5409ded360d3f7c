// Figures of the machine and the process for diagnostics: the memory status from
// /proc/meminfo, the kernel version from uname, and the heap's usage.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct MemoryStatus {
    uint32_t load = 0;        // percent of physical memory in use
    uint64_t totalPhys = 0;   // bytes
    uint64_t availPhys = 0;
    uint64_t totalPage = 0;   // physical memory and swap together, as a commit limit
    uint64_t availPage = 0;
};

// False (and zeros) when /proc/meminfo cannot be read.
bool GetMemoryStatus(MemoryStatus& status);
// Reads the figures from the text of a meminfo file.
MemoryStatus ParseMemInfo(const std::string& text);
// The process's address-space limit (RLIMIT_AS) in bytes; 0 when it has none.
uint64_t AddressSpaceLimit();

struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;        // the kernel's patch level
    std::string description;   // the kernel's version string
};

OsVersion GetOsVersion();

// The heap's size (bytes taken from the system) and its number of chunks, each cut
// to 32 bits.
void GetHeapStatistics(uint32_t& size, uint32_t& count);

} // namespace platform
