// What the whole benchmark process has spent, for benchmarks that run work on
// threads of their own besides the measuring one.
#pragma once

#include <sys/resource.h>

namespace benchsupport {

// User and system time of every thread of the process, in seconds.
inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The user time alone: the work of the program's own code, without what the kernel
// does for it (writing files, receiving, page faults).
inline double ProcessUserSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
}

} // namespace benchsupport
