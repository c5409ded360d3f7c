// Display texts of byte counts, durations and transfer rates. Durations count
// 100-nanosecond units.
#pragma once

#include <cstdint>
#include <string>

// Whole number, one decimal and the UI unit text (12571 bytes, 12572 KB, 12573 MB,
// 12574 GB): 1536 gives "1.5" and the kilobyte text; up to 1024 bytes the count
// alone with the byte text.
std::string FormatSizeWithUnit(uint64_t bytes);
inline std::string FormatSizeWithUnit(uint32_t bytes) { return FormatSizeWithUnit(uint64_t(bytes)); }
// Whole kilobytes rounded up, grouped by ",", then " KB".
std::string FormatKilobytes(uint64_t bytes);
// The decimal digits grouped by "," in threes, whatever the regional settings.
std::string FormatGroupedNumber(uint64_t value);
// Kilobytes with one decimal and no unit, preceded by twice the shortfall to the
// width in blanks (digits are about twice as wide as a blank).
std::string FormatKilobytesPadded(uint64_t bytes, int width);
// "mm:ss", any part of a second counting as a whole one.
std::string FormatMinutesSeconds(uint64_t duration);
// "hh:mm:ss", after "<n> days " when longer than one day; any part of a second
// counts as a whole one.
std::string FormatDuration(uint64_t duration);
// "%.1f KB/sec" of the bytes per second.
std::string FormatRate(int64_t bytesPerSecond);
