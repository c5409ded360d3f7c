/*
 * Packs filter settings and index words into fixed-size little-endian byte records and unpacks
 * them again. A MsgFilter becomes three packed 16-bit fields in FromMsgFilter, is changed in place
 * by Update and comes back through ToMsgFilter. Expiry days are kept modulo 8192, so the
 * conversions and expiry tests need today's day number from the caller. Word keys are hashes of
 * folded characters, and filter texts are stored behind a small header that tells them from texts
 * in the older plain form.
 */
#include "filters/FilterRecords.h"

#include "base/CalendarDate.h"
#include "platform/CodePage.h"
#include "store/FileTransaction.h"
#include "store/FolderMgr.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace filterrecords {

// The new index files of both filter sets, left when a rewrite was killed.
const StaleTransactionName g_filterTemps[] = {
    StaleTransactionName(GetFilterFileNames(0).newIndex), StaleTransactionName(GetFilterFileNames(0).newWordIndex),
    StaleTransactionName(GetFilterFileNames(1).newIndex), StaleTransactionName(GetFilterFileNames(1).newWordIndex)};

void Put16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// Each byte is widened before its shift; a top byte of 128 or more shifted by 24 as an int would
// overflow.
uint32_t Get32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

// The mask is given unshifted. A value wider than the mask loses its high bits instead of spilling
// into the neighbouring fields.
void SetBits(uint16_t& word, int shift, uint16_t mask, uint32_t value)
{
    word = uint16_t((word & ~(mask << shift)) | ((value & mask) << shift));
}

// Day numbers live in 13 bits.
uint16_t StoredDay(int32_t todayOffset, int expiryDays) { return uint16_t(uint32_t(todayOffset + expiryDays) & 8191); }

} // namespace filterrecords

using namespace filterrecords;

// The tables are function-local statics, so the references stay valid for the whole run and the
// call also works while this file's globals are being initialised. Any type but 1 gets the Usenet
// names.
const FilterFileNames& GetFilterFileNames(int type)
{
    static const FilterFileNames usenet = {"FILTERS.IDX", "FILTERS.DAT", "FILTIDX.TMP",
                                           "WORDS.IDX",   "WORDS.DAT",   "WORDSIDX.TMP"};
    static const FilterFileNames mail = {"MFILTERS.IDX", "MFILTERS.DAT", "MFILTIDX.TMP",
                                         "MWORDS.IDX",   "MWORDS.DAT",   "MWORDIDX.TMP"};
    return type == 1 ? mail : usenet;
}

bool HasRealDestination(int action, FilterFolderId folder, FilterFolderId trash, FilterFolderId junk)
{
    return action != 0 && folder != trash && folder != junk;
}

bool HasRealDestination(int action, FilterFolderId folder)
{
    if (action == 0)
        return false;
    // Without a folder manager, trash and junk cannot be told apart from other folders, so any
    // filter with an action counts as having a destination.
    FolderMgrX* manager = GetFolderMgr();
    if (!manager)
        return true;
    return HasRealDestination(action, folder, manager->GetSpecialFolder(SFR_Trash), manager->GetSpecialFolder(SFR_Junk));
}

// Day 0 is 1 January 1995, so 2 January 1995 is day 1.
int32_t FilterDayNumber(int year, int month, int day) { return ToJulianDay(year, month, day) - ToJulianDay(1995, 1, 1); }

// Uses local time, so the day changes at local midnight.
int32_t FilterToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FilterDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Signed distance from today to a stored day, across the 13-bit wrap. With today 8190 and 5 days
// to go, the stored day is 8195 & 8191 = 3, and (3 - 8190) & 8191 gives 5 again. Results of 4096
// and up stand for past days: 8191 becomes -1. It holds only for days less than 4096 away from
// today.
int32_t ExpiryDelta(uint32_t expiryDay, int32_t todayOffset)
{
    const int32_t delta = int32_t((expiryDay - uint32_t(todayOffset)) & 8191);
    return delta >= 4096 ? delta - 8192 : delta;
}

// Fields go to fixed offsets byte by byte, so the stored form does not depend on struct layout or
// byte order. Read must use the same offsets.
void FilterRec::Write(uint8_t out[kSize]) const
{
    Put32(out, id);
    Put32(out + 4, folder);
    Put16(out + 8, rule);
    Put16(out + 10, expiry);
    Put16(out + 12, mail);
    Put16(out + 14, version);
}

FilterRec FilterRec::Read(const uint8_t in[kSize])
{
    FilterRec r;
    r.id = Get32(in);
    r.folder = Get32(in + 4);
    r.rule = Get16(in + 8);
    r.expiry = Get16(in + 10);
    r.mail = Get16(in + 12);
    r.version = Get16(in + 14);
    return r;
}

FilterRec FilterRec::FromMsgFilter(int type, const MsgFilter& f, uint32_t id, int32_t todayOffset, bool noIndexWords)
{
    FilterRec r;
    r.id = id;
    if (type == 1) {
        SetBits(r.mail, 11, 1, f.deleteFromServer);
        SetBits(r.mail, 12, 1, f.train);
        SetBits(r.mail, 13, 1, f.checkJunk);
    } else {
        SetBits(r.rule, 3, 1, uint32_t(f.scope));
    }
    r.folder = f.folder;
    SetBits(r.rule, 0, 7, uint32_t(f.action));
    // Tested on the three bits that are stored, so the mark is never set on a record whose action
    // reads back as 0.
    SetBits(r.expiry, 14, 1, (f.action & 7) != 0 && f.extraMark);
    SetBits(r.rule, 4, 1, f.disabled);
    SetBits(r.rule, 5, 1023, uint32_t(f.priority));
    SetBits(r.expiry, 13, 1, noIndexWords);
    SetBits(r.rule, 15, 1, f.expires);
    SetBits(r.expiry, 15, 1, f.renewOnHit);
    // The period has 11 bits. Its maximum of 2047 also stays below the 4096 at which ExpiryDelta
    // would take a future day for a past one.
    const int days = f.expiryDays & 2047;
    SetBits(r.mail, 0, 2047, uint32_t(days));
    // The same 13 bits hold an absolute day when the filter expires and a plain number of days
    // when it does not.
    SetBits(r.expiry, 0, 8191, f.expires ? StoredDay(todayOffset, days) : uint32_t(days));
    r.version = 1;
    return r;
}

MsgFilter FilterRec::ToMsgFilter(int32_t todayOffset) const
{
    MsgFilter f;
    const int32_t remaining = std::max(0, ExpiryDelta(ExpiryDay(), todayOffset));
    f.disabled = Disabled();
    f.priority = Priority();
    f.action = Action();
    f.extraMark = ExtraMark();
    f.scope = Scope();
    f.expires = Expires();
    // A renewing filter shows its full period, an expiring one the days left, and any other the
    // plain number kept in the day bits.
    f.expiryDays = RenewOnHit() ? ExpiryDays() : Expires() ? remaining : int(ExpiryDay());
    f.daysLeft = remaining;
    f.renewOnHit = RenewOnHit();
    f.deleteFromServer = DeleteFromServer();
    f.folder = folder;
    f.train = Train();
    f.checkJunk = CheckJunk();
    return f;
}

// Changes only the fields named in `changes`, except the version, the mark of a filter without
// action and the index-word bit. The order matters: the action is stored before the mark is
// decided, and the expires bit before the day bits, whose meaning depends on it.
void FilterRec::Update(const MsgFilter& f, uint32_t changes, int32_t todayOffset, bool noIndexWords,
                       bool realDestination)
{
    // Read before the version is raised, because what these two return can depend on it.
    const bool oldTrain = Train();
    const bool oldCheck = CheckJunk();
    version = 1;
    // A record of the older version gets the bits its reading implied.
    SetBits(mail, 12, 1, oldTrain);
    SetBits(mail, 13, 1, oldCheck);
    if (changes & CH_ACTION)
        SetBits(rule, 0, 7, uint32_t(f.action));
    if (Action() == 0)
        SetBits(expiry, 14, 1, 0);
    else if (changes & CH_EXTRAMARK)
        SetBits(expiry, 14, 1, f.extraMark);
    if (changes & CH_SCOPE)
        SetBits(rule, 3, 1, uint32_t(f.scope));
    if (changes & CH_DISABLED)
        SetBits(rule, 4, 1, f.disabled);
    if (changes & CH_PRIORITY)
        SetBits(rule, 5, 1023, uint32_t(f.priority));
    if (changes & CH_EXPIRES)
        SetBits(rule, 15, 1, f.expires);
    if (changes & CH_RENEW)
        SetBits(expiry, 15, 1, f.renewOnHit);
    if (changes & CH_EXPIRYDAYS) {
        const int days = f.expiryDays & 2047;
        SetBits(mail, 0, 2047, uint32_t(days));
        // Expires() already reflects a CH_EXPIRES change made in this same call.
        SetBits(expiry, 0, 8191, Expires() ? StoredDay(todayOffset, days) : uint32_t(days));
    } else if ((changes & CH_RENEW) && ExpiryDays() == 0) {
        // Renewal needs a period. A record without one takes the days it has left; with a period
        // of 0, Renew would store today and the filter would be expired at once.
        SetBits(mail, 0, 2047, uint32_t(std::max(0, ExpiryDelta(ExpiryDay(), todayOffset))));
    }
    if (changes & CH_DELETE)
        SetBits(mail, 11, 1, f.deleteFromServer);
    if (changes & CH_FOLDER)
        folder = f.folder;
    if (changes & CH_TRAIN)
        SetBits(mail, 12, 1, realDestination && f.train);
    if (changes & CH_CHECKJUNK)
        SetBits(mail, 13, 1, realDestination && f.checkJunk);
    SetBits(expiry, 13, 1, noIndexWords);
}

bool FilterRec::IsActiveFor(FilterFolderId f) const
{
    if (Disabled())
        return false;
    // A scoped filter applies only in its own folder; folder 0 asks without regard to folder.
    return !(Scope() == 1 && f != 0 && f != folder);
}

// The expiry day itself already counts as expired.
bool FilterRec::IsExpired(int32_t todayOffset) const { return Expires() && ExpiryDelta(ExpiryDay(), todayOffset) <= 0; }

int FilterRec::DaysLeft(int32_t todayOffset) const { return std::max(0, ExpiryDelta(ExpiryDay(), todayOffset)); }

// Returns true when the record was changed and needs storing. With a period of 30, a hit on day
// 120 moves the expiry to day 150.
bool FilterRec::Renew(int32_t todayOffset)
{
    if (!Expires() || !RenewOnHit())
        return false;
    SetBits(expiry, 0, 8191, StoredDay(todayOffset, ExpiryDays()));
    return true;
}

bool FilterRec::IsBoundToFolder(int type, FilterFolderId f) const
{
    return type == 0 ? Scope() == 1 && folder == f : Action() != 0 && folder == f;
}

bool FilterRec::MatchesQuery(const FilterListView& query) const
{
    const uint32_t flags = query.flags;
    if (query.type == 0) {
        if (Scope() == 0 ? !(flags & FilterListView::SHOW_ALL_GROUPS)
                         : !(flags & FilterListView::SHOW_SCOPED) &&
                               !((flags & FilterListView::SHOW_THIS_GROUP) && folder == query.folder))
            return false;
    } else {
        if (query.folder != 0 && query.folder != folder)
            return false;
        if ((flags & FilterListView::ONLY_DELETING) && !DeleteFromServer())
            return false;
    }
    // A marked filter is shown whatever its action; only the scope and folder tests above can
    // still exclude it.
    if ((flags & FilterListView::SHOW_MARKED) && ExtraMark())
        return true;
    // These actions have no flag of their own, so they are always listed. For the rest, the flag
    // bit's number is the action: action 2 tests the value 4.
    const int action = Action();
    if (action >= 6 || (query.type == 1 && action == 4))
        return true;
    return (flags >> action & 1) != 0;
}

// Parts that are missing or unreadable keep their present values, so "5" changes only the flags. A
// folder number beyond 32 bits becomes 0.
void FilterListView::FromText(const std::string& text)
{
    unsigned f = flags;
    unsigned long long id = folder;
    const int n = std::sscanf(text.c_str(), "%u %llu", &f, &id);
    if (n >= 1)
        flags = f;
    if (n >= 2)
        folder = id <= UINT32_MAX ? FilterFolderId(id) : 0;
    if (flags & SHOW_THIS_GROUP)
        flags &= ~uint32_t(SHOW_SCOPED);
}

std::string FilterListView::ToText() const
{
    char text[40];
    std::snprintf(text, sizeof text, "%u %lu", unsigned(flags), (unsigned long)folder);
    return text;
}

void WordRec::Write(uint8_t out[kSize]) const
{
    Put32(out, block);
    Put32(out + 4, key);
}

WordRec WordRec::Read(const uint8_t in[kSize])
{
    WordRec r;
    r.block = Get32(in);
    r.key = Get32(in + 4);
    return r;
}

// Counts characters, not bytes, so a multibyte character is never cut. A shorter word gives its
// whole length.
size_t WordPrefixLength(std::string_view word)
{
    const platform::CodePage& page = platform::CodePage::Active();
    size_t at = 0;
    for (int n = 0; n < 3 && at < word.size(); ++n)
        at += page.CharSize(word.data() + at, word.size() - at);
    return at;
}

// The ELF hash over folded characters. A prefix is hashed by its first three characters only, so
// "hello" as a prefix gets the key of "hel". Different words can share a key.
uint32_t WordKey(std::string_view word, bool prefix)
{
    if (prefix)
        word = word.substr(0, WordPrefixLength(word));
    const platform::CodePage& page = platform::CodePage::Active();
    uint32_t h = 0;
    for (size_t at = 0; at < word.size();) {
        char folded[4];
        const size_t n = page.FoldCharAt(word.data() + at, word.size() - at, folded);
        for (size_t k = 0; k < n; ++k) {
            // Folded bytes 0x61 and 0x62 give 0x610 + 0x62 = 0x672. The top four bits are mixed
            // back in and cleared, so keys stay below 2^28.
            h = (h << 4) + (unsigned char)folded[k];
            const uint32_t g = h & 0xF0000000u;
            if (g)
                h ^= g >> 24;
            h &= ~g;
        }
        at += n;
    }
    return h;
}

// The header is four zero bytes and then the text's offset, 8, in little-endian order.
std::string EncodeFilterText(std::string_view baseText)
{
    std::string record(8, '\0');
    record[4] = 8;
    record.append(baseText);
    return record;
}

std::string DecodeFilterText(std::string_view record)
{
    // Four leading zero bytes mark a record with a header. The offset is clamped to the size,
    // since substr throws beyond the end; such a record gives an empty text.
    if (record.size() >= 8 && Get32(reinterpret_cast<const uint8_t*>(record.data())) == 0) {
        const uint32_t offset = Get32(reinterpret_cast<const uint8_t*>(record.data()) + 4);
        return std::string(record.substr(std::min<size_t>(offset, record.size())));
    }
    std::string text;
    bool quoted = false;
    for (const char c : record) {
        if (c == '"')
            quoted = !quoted;
        // In a text without header these characters are literal, so they are quoted unless already
        // inside quotes: a{b becomes a"{"b. Left bare, a brace would be read as the bounds of a
        // regular expression.
        if (!quoted && (c == '{' || c == '}' || c == '%')) {
            text += '"';
            text += c;
            text += '"';
        } else {
            text += c;
        }
    }
    return text;
}
