// How a folder's old rows are purged. A folder's properties keep, for its unread rows
// and for its read or ignored rows, a header mode (rows without a body) and a body mode
// (rows with one), each with an age in days. The folder property pages offer the
// modes by these names, and the merge of new headers and the folder purge decide a
// row's fate through DecidePurgeFate, so that what the window says and what the
// engine does are one table.
#pragma once

#include <cstdint>

// Rows that hold only a header. The numbers are the stored values.
enum class HeaderPurgeMode : uint16_t {
    WhenUnavailable = 0,  // when the article is no longer on its servers, or its body is not available
    AfterAge = 1,         // when older than the header age
    AtOnce = 2,           // at the next purge
    Never = 3,
};

// Rows that hold a body. Any value above 3 keeps the row too.
enum class BodyPurgeMode : uint16_t {
    AfterAge = 0,   // the whole message, when older than the body age
    AtOnce = 1,     // the whole message, at the next purge
    StripBody = 2,  // the body goes, the header stays
    Never = 3,
};

constexpr uint16_t PurgeValue(HeaderPurgeMode mode) { return uint16_t(mode); }
constexpr uint16_t PurgeValue(BodyPurgeMode mode) { return uint16_t(mode); }

enum class PurgeFate { Keep, Delete, StripBody };

// The modes of one settings group (the unread rows, or the read and ignored rows),
// with their ages as dates: a row dated before a cutoff is older than the age.
struct PurgeGroupRules {
    uint16_t headerMode = 0, bodyMode = 0;  // stored values
    int64_t headerCutoff = 0, bodyCutoff = 0;  // seconds since 1970

    // The cutoffs of ages in days, counted back from now.
    static PurgeGroupRules FromAges(uint16_t headerMode, uint16_t headerAgeDays, uint16_t bodyMode,
                                    uint16_t bodyAgeDays, int64_t now);
};

// What is known of one row that may be purged (it is of a kind the folder purges and
// is not kept by hand).
struct PurgeRowFacts {
    bool hasBody = false;
    int64_t date = 0;  // seconds since 1970
    // No longer on its servers, or its body is not available.
    bool unavailable = false;
    // Its body may be stripped (mail and outgoing messages keep theirs).
    bool mayStripBody = false;
    // An ignored reply inside an ignored thread that does not end the thread: without
    // a body it goes whatever the modes say.
    bool ignoredReply = false;
    // Watched or marked for retrieval and never had a body: it waits for it.
    bool waitsForBody = false;
};

PurgeFate DecidePurgeFate(const PurgeGroupRules& rules, const PurgeRowFacts& row);
