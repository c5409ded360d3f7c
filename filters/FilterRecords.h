// The records of the filter files: the 16-byte filter record of the filter index, the
// 8-byte word record of the word index, the stored filter text, the word key and the
// day numbers of expiry. Stored formats are little-endian at fixed offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using FilterFolderId = uint32_t;

// The file names of the two filter sets (Usenet 0, mail 1).
struct FilterFileNames {
    const char* index;
    const char* texts;
    const char* newIndex;
    const char* wordIndex;
    const char* wordLists;
    const char* newWordIndex;
};
const FilterFileNames& GetFilterFileNames(int type);

// Block sizes of the two block files.
constexpr uint32_t kFilterTextBlockSize = 256;
constexpr uint32_t kWordListBlockSize = 128;
// Ids a word list holds at most.
constexpr uint32_t kMaxFiltersPerWord = 50000;
constexpr uint32_t kFilterWordLimitCode = 0x26100ED;

// A filter as callers see it.
struct MsgFilter {
    enum ACTION : int { ACTION_KILL = 0 };
    // What of a header field a filter made from a message pastes: the display name,
    // the address, the whole text or the address's domain.
    enum PASTEMODE : int { PASTE_NAME = 0, PASTE_ADDRESS = 1, PASTE_WHOLE = 2, PASTE_DOMAIN = 3 };
    bool disabled = false;
    int priority = 0;
    int action = 0;
    bool extraMark = false;
    int scope = 0;
    std::string text;
    bool expires = false;
    int expiryDays = 0;
    int daysLeft = 0;
    bool renewOnHit = false;
    bool deleteFromServer = false;
    FilterFolderId folder = 0;
    bool train = true;
    bool checkJunk = false;

    // Kill filters have the actions 0-2, watch filters the others.
    bool IsWatch() const { return action < 0 || action > 2; }
};

// The action files the message somewhere other than the Trash or the Junk folder.
bool HasRealDestination(int action, FilterFolderId folder, FilterFolderId trash, FilterFolderId junk);
// The same with the folder manager's Trash and Junk folders.
bool HasRealDestination(int action, FilterFolderId folder);

// Days since 1995-01-01 of the local date; expiry days are kept modulo 8192.
int32_t FilterDayNumber(int year, int month, int day);
int32_t FilterToday();
// The expiry day's distance from today as a signed 13-bit number (-4096..4095):
// expiry days are stored modulo 8192, so they are compared modulo 8192 as well.
int32_t ExpiryDelta(uint32_t expiryDay, int32_t todayOffset);

// A filter window's query: which actions, scopes and folder it lists.
struct FilterListView {
    enum : uint32_t {
        SHOW_ACTIONS = 0x3F,        // bit n: action n
        SHOW_ALL_GROUPS = 0x40,     // Usenet: scope 0
        SHOW_THIS_GROUP = 0x80,     // Usenet: scope 1 limited to the query's folder
        SHOW_SCOPED = 0x100,        // Usenet: scope 1 of every folder
        SHOW_MARKED = 0x200,        // every filter with extraMark
        ONLY_DELETING = 0x400,      // mail: only filters that delete from the server
    };
    int type = 0;
    uint32_t flags = 0xFFFF;
    FilterFolderId folder = 0;  // 0: any

    // "%u %lu": flags and folder; a text with SHOW_THIS_GROUP clears SHOW_SCOPED.
    void FromText(const std::string& text);
    std::string ToText() const;
};

struct FilterRec {
    uint32_t id = 0;
    FilterFolderId folder = 0;
    uint16_t rule = 0;    // action 0-2, scope 3, disabled 4, priority 5-14, expires 15
    uint16_t expiry = 0;  // expiryDay 0-12, noIndexWords 13, extraMark 14, renewOnHit 15
    uint16_t mail = 0;    // expiryDays 0-10, deleteFromServer 11, train 12, checkJunk 13
    uint16_t version = 0;

    static constexpr size_t kSize = 16;
    void Write(uint8_t out[kSize]) const;
    static FilterRec Read(const uint8_t in[kSize]);

    int Action() const { return rule & 7; }
    int Scope() const { return rule >> 3 & 1; }
    bool Disabled() const { return rule >> 4 & 1; }
    int Priority() const { return rule >> 5 & 1023; }
    bool Expires() const { return rule >> 15 & 1; }
    uint32_t ExpiryDay() const { return expiry & 8191; }
    bool NoIndexWords() const { return expiry >> 13 & 1; }
    bool ExtraMark() const { return expiry >> 14 & 1; }
    bool RenewOnHit() const { return expiry >> 15 & 1; }
    int ExpiryDays() const { return mail & 2047; }
    bool DeleteFromServer() const { return mail >> 11 & 1; }
    // Records of the older version carry neither bit: they train and do not check.
    bool Train() const { return version == 0 || (mail >> 12 & 1); }
    bool CheckJunk() const { return version != 0 && (mail >> 13 & 1); }

    static FilterRec FromMsgFilter(int type, const MsgFilter& filter, uint32_t id, int32_t todayOffset,
                                   bool noIndexWords);
    // The attributes; the text is the caller's to fill.
    MsgFilter ToMsgFilter(int32_t todayOffset) const;
    // Which attributes Update changes.
    enum Change : uint32_t {
        CH_ACTION = 1, CH_EXTRAMARK = 2, CH_SCOPE = 4, CH_DISABLED = 8, CH_PRIORITY = 16, CH_EXPIRES = 32,
        CH_RENEW = 64, CH_EXPIRYDAYS = 128, CH_DELETE = 256, CH_FOLDER = 512, CH_TRAIN = 1024, CH_CHECKJUNK = 2048,
    };
    void Update(const MsgFilter& filter, uint32_t changes, int32_t todayOffset, bool noIndexWords, bool realDestination);

    bool IsActiveFor(FilterFolderId folder) const;
    bool IsAlwaysCandidate(FilterFolderId folder) const { return NoIndexWords() && IsActiveFor(folder); }
    bool IsExpired(int32_t todayOffset) const;
    int DaysLeft(int32_t todayOffset) const;
    bool Renew(int32_t todayOffset);
    bool IsBoundToFolder(int type, FilterFolderId folder) const;
    // Whether a window with the query lists the filter.
    bool MatchesQuery(const FilterListView& query) const;
};

struct WordRec {
    uint32_t block = 0;
    uint32_t key = 0;
    static constexpr size_t kSize = 8;
    void Write(uint8_t out[kSize]) const;
    static WordRec Read(const uint8_t in[kSize]);
};

// The word index's key of an index word: the ELF hash of its lower-cased text, of the
// first three characters only for a prefix word. The text is lower-cased character by
// character in the ANSI page (CodePage::FoldCharAt), as the filter language compares
// words: a word in either case has one key, in any script, and ASCII and single-byte
// words keep the keys they always had.
uint32_t WordKey(std::string_view word, bool prefix);
// The bytes of the word's first three characters: what the key of a prefix word covers.
size_t WordPrefixLength(std::string_view word);

// A stored filter text: u32 0, u32 8, the text (with the base language's keywords).
std::string EncodeFilterText(std::string_view baseText);
// The text of a stored record; a record shorter than 8 bytes or not starting with a
// zero u32 is an older text whose braces and '%' outside quotes are quoted.
std::string DecodeFilterText(std::string_view record);
