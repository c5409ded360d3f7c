// One segment of a file entry of an NZB file: an article that holds one part of the
// posted file.
#pragma once

#include <cstdint>

struct NzbSegment {
    int32_t number = 0;       // counted from 1
    uint32_t bytes = 0;
    const char* msgId = "";   // with its angle brackets
};

// The line count estimated for b bytes of an NZB file: 10 up to 400 bytes, then one
// line per 128 bytes more (the bytes per line of the encoding NZB posts use).
int32_t EstimateNzbLines(uint64_t bytes);
