// RFC 822 dates as they stand in Date fields, overview lines and mbox separators:
// [weekday ","] day month year hour ":" minute [":" second] [zone].
#pragma once

#include "base/AbsDate.h"

// False when the text is no such date. A missing or unknown zone is the local zone
// when [TimeZone] AssumeLocal is on, else UTC.
bool TryParseRfc822(const char* text, AbsDate& out);

// The date of the text, or the current time when it does not parse; `noDate` (when
// given) tells which, so that a caller can keep "no date" apart from "now". (It
// stands here rather than in the date class of base/: it reads the settings.)
AbsDate ParseRfc822(const char* text, bool* noDate = nullptr);

// The seconds since 1970 (UTC, within 0 ... INT32_MAX) of a date in the form nearly
// every server writes ("Sun, 13 Dec 2026 10:05:13 +0000"), without building the date:
// exactly ParseRfc822(text).ToTimeT() where it answers true. False for any other text,
// which ParseRfc822 reads.
bool Rfc822Seconds(const char* text, int32_t& seconds);

namespace rfc822date {
// The scanner's reading alone, which TryParseRfc822 uses for every text outside the
// common form (tests hold both readings against each other); the scanner's error on
// text it cannot read is raised.
bool ParseTokens(const char* text, AbsDate& out);
} // namespace rfc822date
