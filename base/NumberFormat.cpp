#include "base/NumberFormat.h"

#include "base/Format.h"
#include "base/UiStrings.h"

#include <cinttypes>

namespace numformat {

constexpr uint32_t kBytesText = 12571;

// The whole part and the one decimal of bytes >> shift, rounded on the hundredths.
void WholeAndDecimal(uint64_t bytes, unsigned shift, uint64_t& whole, uint64_t& decimal)
{
    whole = bytes >> shift;
    uint64_t mask = (uint64_t(1) << shift) - 1;
    uint64_t hundredths = ((bytes & mask) * 100) >> shift;
    if (hundredths % 10 >= 5) {
        if (hundredths >= 90) {
            hundredths = 0;
            ++whole;
        } else {
            hundredths += 10;
        }
    }
    decimal = hundredths / 10;
}

// Whole seconds of a duration, any part of a second counting as one more.
uint64_t SecondsRoundedUp(uint64_t duration)
{
    uint64_t ms = duration / 10000;
    return ms / 1000 + (ms % 1000 != 0);
}

} // namespace numformat

std::string FormatSizeWithUnit(uint64_t bytes)
{
    unsigned shift = 0;
    if (bytes > 1073741824)
        shift = 30;
    else if (bytes > 1048576)
        shift = 20;
    else if (bytes > 1024)
        shift = 10;
    if (shift == 0)
        return Format("%" PRIu64 "%s", bytes, Resources::GetString(numformat::kBytesText).c_str());
    uint64_t whole, decimal;
    numformat::WholeAndDecimal(bytes, shift, whole, decimal);
    std::string unit = Resources::GetString(numformat::kBytesText + shift / 10);
    return Format("%" PRIu64 ".%" PRIu64 "%s", whole, decimal, unit.c_str());
}

std::string FormatGroupedNumber(uint64_t value)
{
    std::string text = Format("%" PRIu64, value);
    for (size_t at = text.size() >= 3 ? text.size() - 3 : 0; at > 0; at = at >= 3 ? at - 3 : 0)
        text.insert(at, 1, ',');
    return text;
}

std::string FormatKilobytes(uint64_t bytes)
{
    // In 64 bits: a count near 2^64 rounds up to 2^54 kilobytes, not to 0.
    uint64_t kilobytes = (bytes >> 10) + ((bytes & 1023) != 0);
    return FormatGroupedNumber(kilobytes) + " KB";
}

std::string FormatKilobytesPadded(uint64_t bytes, int width)
{
    uint64_t whole, decimal;
    numformat::WholeAndDecimal(bytes, 10, whole, decimal);
    std::string text = Format("%" PRIu64 ".%" PRIu64, whole, decimal);
    int shortfall = width - int(text.size());
    if (shortfall > 0)
        text.insert(0, size_t(2 * shortfall), ' ');
    return text;
}

std::string FormatMinutesSeconds(uint64_t duration)
{
    // Rounded up before the split, so 59.5 seconds give 01:00, never 00:60.
    uint64_t s = numformat::SecondsRoundedUp(duration);
    return Format("%02" PRIu64 ":%02" PRIu64, s / 60, s % 60);
}

std::string FormatDuration(uint64_t duration)
{
    uint64_t whole = duration / 10000 / 1000;
    std::string text;
    uint64_t s = numformat::SecondsRoundedUp(duration);
    // The day count goes by whole seconds: exactly one day is 24:00:00.
    if (whole > 86400) {
        text = Format("%" PRIu64 " days ", whole / 86400);
        s -= whole / 86400 * 86400;
    }
    return text + Format("%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s % 3600 / 60, s % 60);
}

std::string FormatRate(int64_t bytesPerSecond) { return Format("%.1f KB/sec", double(bytesPerSecond) / 1024); }
