/*
 * Turns the ages of a settings group into cutoff dates and picks the fate of one row from them.
 * Whether the row has a body decides which mode applies: a row with one never reaches the header
 * modes.
 */
#include "store/PurgeModes.h"

PurgeGroupRules PurgeGroupRules::FromAges(uint16_t headerMode, uint16_t headerAgeDays, uint16_t bodyMode,
                                          uint16_t bodyAgeDays, int64_t now)
{
    constexpr int64_t kDay = 86400;
    // With now at 1,000,000 and a header age of 3 days, the cutoff is 1,000,000 - 259,200 =
    // 740,800.
    return PurgeGroupRules{headerMode, bodyMode, now - kDay * headerAgeDays, now - kDay * bodyAgeDays};
}

PurgeFate DecidePurgeFate(const PurgeGroupRules& rules, const PurgeRowFacts& row)
{
    if (row.ignoredReply && !row.hasBody)
        return PurgeFate::Delete;
    if (row.hasBody) {
        switch (BodyPurgeMode(rules.bodyMode)) {
        // Strictly before: a row dated exactly at the cutoff is kept.
        case BodyPurgeMode::AfterAge: return row.date < rules.bodyCutoff ? PurgeFate::Delete : PurgeFate::Keep;
        case BodyPurgeMode::AtOnce: return PurgeFate::Delete;
        case BodyPurgeMode::StripBody: return row.mayStripBody ? PurgeFate::StripBody : PurgeFate::Keep;
        default: return PurgeFate::Keep;
        }
    }
    bool purge = false;
    switch (HeaderPurgeMode(rules.headerMode)) {
    case HeaderPurgeMode::WhenUnavailable: purge = row.unavailable; break;
    case HeaderPurgeMode::AfterAge: purge = row.date < rules.headerCutoff; break;
    case HeaderPurgeMode::AtOnce: purge = true; break;
    default: break;
    }
    // A watched or marked header that never had its body waits for it.
    return purge && !row.waitsForBody ? PurgeFate::Delete : PurgeFate::Keep;
}
