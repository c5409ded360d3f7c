// The folder property record: how a folder's messages are retrieved, marked read,
// purged, filtered, shown, filed and saved, which identities and introduction lines
// replies use, how outgoing attachments are sent, and the folder's news plan.
//
// A record is a packed 694-byte image (little-endian fields at fixed offsets, some
// of them odd) plus members kept in a variable part behind it. Most settings belong
// to one of 26 property groups; each group has a 16-bit inheritance flag: 0 the
// folder's own values, 1 inherited from the record it is based on (a property
// scheme or the default record), 2 mixed (a record that merges several folders for
// one dialog).
//
// Stored form (the default record grpprops.dat, scheme files, the property block of
// a folder's index): the image, the variable part, then a 20-byte HMAC-SHA1 over both.
// The code shows that the record was written whole by this program; readers use a
// record whatever its code holds and only log a mismatch.
#pragma once

#include "store/NewsPlan.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class FontSpec;
class MsgFieldAccess;
class MsgLocale;
class SchemeSet;
struct OutgoingFormat;

constexpr size_t GROUPPROPS_IMAGE_SIZE = 694;
constexpr uint16_t GROUPPROPS_LEVEL = 38;
constexpr size_t GROUPPROPS_CODE_SIZE = 20;
constexpr int GROUPPROPS_GROUP_COUNT = 26;
constexpr int GROUPPROPS_INTRO_COUNT = 8;
constexpr int GROUPPROPS_IDENTITY_COUNT = 3;
// The scheme reference of a record whose folders use different schemes, and of a
// record whose caller names the folder.
constexpr uint32_t SCHEME_NOT_FIXED = 0x7FFFFFFF;

// Image offsets that code outside the record reads or writes.
enum GroupPropsOffset : uint16_t {
    GP_IDENTITY_FLAGS = 18,      // 3 x u16
    GP_IDENTITY_REFS = 24,       // 3 x u32 persona ids
    GP_INTRO_FLAGS = 36,         // 8 x u16
    GP_HEADER_COUNT = 52,
    GP_FILING2 = 60,             // filing block of the default record's roles 4 and 5
    GP_FILING1 = 70,             // filing block of roles 6 and 7
    GP_IDENTITY_NAME = 93,       // 76 bytes
    GP_VAR_LENGTH = 169,
    GP_SAMPLE_NEW_COUNT = 192,
    GP_VIEW_EMPTY_ACTION = 190,
    GP_ATTACH_DIR = 196,         // 256 bytes
    GP_LEVEL = 452,
    GP_LANGUAGE = 454,           // 4 bytes
    GP_FIRST_SECTION_LENGTH = 470,
    GP_FILTERS_FLAG = 508,
    GP_LOCALE = 530,
    GP_ICON = 542,
    GP_VIEW_MODE = 555,
    GP_VIEW_ID = 556,
    GP_SEND_FORMAT_NEWS = 562,   // 14 bytes
    GP_SEND_FORMAT_MAIL = 576,   // 14 bytes
    GP_AUTOSAVE_MODE = 592,
    GP_ATTACH_ERROR_MODE = 597,  // u8, ATTERRMODE: a file saved damaged is kept (0), kept with
                                 // its text replaced (1) or deleted (2)
    GP_TRAINING_SWITCH_FLAG = 612,
    GP_TRAINING_FLAG = 614,
    GP_TRAINING_VALUE = 616,
    GP_AUTO_PERSONA = 634,       // u16: the composition may switch the persona itself
    GP_AUTO_FILING = 636,        // u16: ... and the filing folder
    GP_SCHEME = 642,
    GP_ATTACH_DIR_MODE = 648,
    GP_ATTACH_SUBDIR = 652,
    GP_HAS_CODE = 670,
    GP_BUILD = 672,
    GP_DISPLAY_FLAG = 686,
    GP_DISPLAY_SWITCH = 688,
};

// The 14-byte send-format block of news (562) or mail (576) messages.
struct SendFormat {
    uint16_t encoding = 0;     // +0
    uint16_t second = 0;       // +2, used as a boolean
    uint16_t third = 0;        // +4
    uint16_t noSplit = 0;      // +6
    uint8_t text = 0;          // +8
    uint8_t switch9 = 0;       // +9
    uint32_t splitSize = 0;    // +10

    static SendFormat From(const uint8_t* block);
    void To(uint8_t* block) const;
};

// The compare steps of the send-format blocks (groups 11 and 12: +2, +8 and +9 as
// booleans) and of the 10-byte filing blocks (groups 4 and 5: the switch byte as a
// boolean, the mode byte and both folder ids).
bool SendFormatEqual(const uint8_t* a, const uint8_t* b);
bool FilingBlockEqual(const uint8_t* a, const uint8_t* b);

struct HeaderFieldEntry {
    enum STATE : uint32_t { INHERITED = 0, OWN = 1, OWN_AND_INHERITED = 2, REMOVED = 3 };

    uint32_t state = OWN;
    uint16_t flags = 0x7C;
    std::string name;
    std::string value;

    // State, flags, value and the name without case.
    bool operator==(const HeaderFieldEntry& other) const;
};

class GroupPropsBase {
public:
    // The values of the settings the property pages choose among (option-enum
    // controls); the offsets name where each is kept.
    // 2, 4: how new messages and bodies are marked read.
    enum MARKREAD : uint32_t {};
    // 620: how routing by identity treats a message already routed.
    enum RBIDUPMODE : uint32_t {};
    // 640, 656: whether images of HTML messages are fetched.
    enum HTMLIMAGEMODE : uint32_t {};
    // 190: what viewing an empty folder does.
    enum VIEWEMPTYGROUPACTION : uint32_t {};
    // 606, 658, 668: what the cross-post rule does with an article.
    enum XPOSTACTION : uint32_t { XPOST_KEEP = 0, XPOST_MARK_READ = 1, XPOST_DROP = 2 };
    // 592: which attachments are saved.
    enum AUTOSAVEMODE : uint32_t { AUTOSAVE_NONE = 0, AUTOSAVE_ALL = 1, AUTOSAVE_LISTED_TYPES = 2 };
    // 555: whether the folder keeps its own message view or the one of its icon kind.
    enum MSGVIEWMODE : uint32_t { MSGVIEW_OF_ICON_KIND = 0, MSGVIEW_OWN = 1 };

    // The members only; the image is all zeros until set.
    GroupPropsBase();
    // With builtInDefaults, SetBuiltInDefaults.
    explicit GroupPropsBase(bool builtInDefaults);
    // A copy, then ResolveInherited when resolve is set.
    GroupPropsBase(const GroupPropsBase& source, bool resolve);
    GroupPropsBase(const GroupPropsBase&) = default;
    GroupPropsBase& operator=(const GroupPropsBase&) = default;

    // Little-endian access to the image.
    uint8_t Get8(size_t offset) const { return m_image[offset]; }
    uint16_t Get16(size_t offset) const;
    uint32_t Get32(size_t offset) const;
    void Set8(size_t offset, uint8_t value) { m_image[offset] = value; }
    void Set16(size_t offset, uint16_t value);
    void Set32(size_t offset, uint32_t value);
    const uint8_t* Image() const { return m_image; }
    // A zero-terminated text field of the image.
    std::string GetText(size_t offset, size_t size) const;
    void SetText(size_t offset, size_t size, const std::string& text);

    // The built-in default image, intro strings, attachment types and directory.
    void SetBuiltInDefaults();
    // A copy of the default record (DefGroupProps).
    void AssignDefaults();

    // --- stored form ---

    // Reads one stored record, leaving the stream just behind it (behind its code
    // when it has one), and returns that position. isDefaults only for the default
    // record itself. Older and longer layouts are read as far as they go, fields out
    // of range are clamped and the record is brought up to the current level.
    std::streampos Read(std::istream& in, bool isDefaults);
    std::streampos ReadFrom(std::istream& in) { return Read(in, false); }
    // A missing or unreadable file leaves the built-in defaults.
    void LoadFromFile(const std::string& path, bool isDefaults);
    // Writes the image, the variable part and the code (refreshing the counts,
    // lengths and legacy copies of the image first).
    void Write(std::ostream& out);
    // Replaces the file as a whole; raises XError 11298 when it cannot be written.
    void SaveToFile(const std::string& path);
    // The integrity key is read once from the settings; tests read it again.
    static void ReloadCodeKey();

    // --- inheritance (the record operations) ---

    void GetInherited(GroupPropsBase& out) const;
    void ApplyInherited(const GroupPropsBase& source);
    void ResolveInherited();
    void ResolveForFolder(uint32_t folder);
    void CopyFrom(const GroupPropsBase& source, bool keepTrainingSwitch, bool dropScheme);
    void MergeSelection(const GroupPropsBase& other);
    void ApplyEdits(const GroupPropsBase& edited);
    void Flatten(GroupPropsBase& out) const;
    void CompareWithInherited(bool& someDiffer, bool& someEqual) const;
    void InheritAll();
    void DropRedundantOverrides();
    bool HasOverrides() const;
    // This record when the flag is 0, else the inherited record built into scratch.
    const GroupPropsBase& EffectiveGroup(uint16_t flag, GroupPropsBase& scratch) const;

    // Group flags by group number 0 to 25.
    uint16_t GetGroupFlag(int group) const;
    void SetGroupFlag(int group, uint16_t flag);
    // The group's flag counts as the folder's own setting.
    bool IsGroupOverridden(int group) const;
    bool GroupEquals(int group, const GroupPropsBase& other) const;
    void CopyGroup(int group, const GroupPropsBase& source);

    // --- effective values ---

    uint16_t GetMarkReadMode() const;
    uint16_t GetMarkReadSetting() const;
    void GetRetrieveSettings(bool& switchA, bool& switchB, uint16_t& count) const;
    void GetRetrieveLimit(bool& enabled, uint32_t& limit) const;
    bool GetPostingSwitch() const;
    bool GetDisplaySwitch() const;
    uint32_t GetIconNumber() const;
    bool FiltersOwn() const;
    bool HasNamedNewsPlan() const { return newsPlan.IsNamed(); }
    // The value of the entry named like the header field; empty when none.
    std::string GetHeaderFieldValue(int fieldId) const;
    const HeaderFieldEntry* FindHeaderField(const std::string& name) const;
    HeaderFieldEntry* FindHeaderField(const std::string& name)
    {
        return const_cast<HeaderFieldEntry*>(std::as_const(*this).FindHeaderField(name));
    }
    // Inserts in name order unless an entry of that name exists; false then.
    bool AddHeaderField(const HeaderFieldEntry& entry);
    void DropInheritedHeaderFields();

    // Locales and fonts through the message-locale table.
    const MsgLocale* GetLocale() const;
    const MsgLocale* ResolveLocale(uint32_t id) const;
    bool GetLocaleFont(FontSpec& out, int kind, uint32_t id) const;
    std::string GetLocaleText(uint32_t id) const;
    // The transfer encoding of a message of the locale id (the effective one for 0)
    // given the format record's explicit flag and encoding; fills the record's
    // MIME-headers switch with the locale's.
    uint32_t GetTransferEncoding(bool isMail, uint32_t id, OutgoingFormat& format) const;
    bool SelectLocale(uint32_t& id) const;

    // The directory attachments of this folder are saved to, with a trailing
    // separator. The folder's own subdirectory (addSubfolder with switch 652) is
    // always a proper subdirectory, whatever the folder's name.
    void GetAttachmentDir(std::string& path, bool create, bool addSubfolder, bool checkExisting) const;
    bool ShouldSaveAttachment(const std::string& fileName) const;
    // The file types saved as they arrive, as the folder resolves them: the mode
    // (AUTOSAVEMODE) and, for the listed types, the list.
    uint16_t GetAutoSaveTypes(std::string& types) const;

    // Outgoing messages: the format options of one message. The folder's mail or
    // news block, overridden by the message's "X-Pelbo-Format" field when it has one,
    // else written into it; unless the encoding is explicit, the transfer encoding
    // and MIME-headers switch are the message locale's (0: the folder's).
    OutgoingFormat GetOutgoingFormat(bool isMail, uint32_t messageLocale, MsgFieldAccess& fields) const;

    // The message view the folder opens with: its own (view mode 1) or the one the
    // folder manager keeps for its icon. Setting reports whether the own view changed.
    uint32_t GetMessageView() const;
    bool SetMessageView(uint32_t viewId);

    // New folders: the name (white space at both ends stored as '_'), an own icon
    // when not 0, and the news plan's group.
    void InitNewFolder(const std::string& name, uint32_t icon, bool isNewsgroup, const std::string& newsgroup);

    // --- in-memory members (stored in the variable part) ---

    std::string introStrings[GROUPPROPS_INTRO_COUNT];
    std::string folderName;
    NewsPlanSetting newsPlan;
    std::vector<HeaderFieldEntry> headerFields;  // in name order, names unique
    std::string saveTypes;
    std::string nzbTypes;
    const SchemeSet* baseScheme = nullptr;  // not owned, not stored

private:
    void ReadVariablePart(std::istream& in, int level);
    void UpgradeLevel(int level, bool isDefaults, const GroupPropsBase* defaults);
    void ClampImage(int level);

    uint8_t m_image[GROUPPROPS_IMAGE_SIZE] = {};
};

// A record with the built-in defaults named after the folder (message 11889 with the
// id when the folder has no name).
GroupPropsBase BuildFolderProps(uint32_t folder);

// The folder keeps its attachments in a subdirectory of its own.
bool UsesFolderAttachmentDir(const GroupPropsBase& props);
// That subdirectory when it exists: a real directory (not a link) directly below the
// attachment directory of the properties, without a trailing separator; empty
// otherwise. It is looked for without the fallback to the attachment directory
// itself, which holds other folders' attachments.
std::string FolderAttachmentDir(const GroupPropsBase& props);

// The question at exit whether to purge, empty the Trash and Junk folders and
// compress: the pressed button's id (5103 Yes, 5104 No, 5101 Cancel). No when there
// is nothing to do; Yes without asking when the question is switched off.
int AskExitCleanup();

// The built-in attachment types to save and NZB patterns.
extern const char* const GROUPPROPS_SAVE_TYPES;
extern const char* const GROUPPROPS_NZB_TYPES;

// Patterns split at blanks, commas and tabs; equal when they hold the same ones.
class PatternSet {
public:
    explicit PatternSet(const std::string& text);
    const std::vector<std::string>& Patterns() const { return m_patterns; }
    bool operator==(const PatternSet& other) const;

private:
    std::vector<std::string> m_patterns;  // sorted, unique
};
