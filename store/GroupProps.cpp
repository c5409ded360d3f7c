/*
 * Reads, repairs, upgrades and writes a folder's property record: a fixed little-endian image, a
 * variable part with texts, header fields and news plan, and an HMAC-SHA1 code. Read starts from
 * the built-in defaults, lays the stored image over them, clamps it, takes the variable part,
 * compares the code and lets UpgradeLevel bring older levels forward. Write produces one layout
 * and first updates lengths and mirrored fields, so it changes the object it saves. The code's key
 * is shared by all records, guarded by a lock and loaded on first use.
 */
#include "store/GroupProps.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/StartLog.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/FileApi.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlTree.h"
#include "store/BinaryStream.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"
#include "store/PurgeModes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sstream>
#include <unistd.h>

const char* const GROUPPROPS_SAVE_TYPES = "[0-9]+ ace avi c[0-9]+ img mpg mp4 par par2 rar r[0-9]+ vob wma wmv zip";
// Records below level 36 end up with this list whatever they stored; see ReadVariablePart and
// UpgradeLevel.
const char* const GROUPPROPS_NZB_TYPES = "p[0-9][0-9] vol[0-9]+\\+[0-9]+\\.par2 nzb vob";

namespace groupprops {

constexpr uint32_t kMsgIntroFirst = 10895;
constexpr uint32_t kMsgAttachDir = 13517;
constexpr uint32_t kMsgSaveFailed = 11298;
constexpr XErrorCode kSaveFailedCode = MakeXErrorCode(2, 140, 2157);

// The longest variable part read from a stored record.
constexpr uint32_t kMaxVariablePart = 131072;
// The longest image of a later format that is still read as an image.
constexpr uint16_t kMaxImageSize = 10000;
// The layout of records that predate the size field's known values.
constexpr uint16_t kOldestSize = 194;
// Write puts zero bytes here and ReadVariablePart skips them from level 23 on, so both sides must
// use the same number.
constexpr size_t kReservedBytes = 15;

constexpr const char* kCodeKeyName = "PropsKey";
// The integrity key's built-in value: 22 characters, used with its zero byte.
constexpr const char* kDefaultCodeKey = "PelboFolderPropsRecord";

// Image sizes below the current one that are taken at their word. Any other smaller size is read
// as kOldestSize, which therefore needs no entry.
constexpr uint16_t kKnownSizes[] = {452, 468, 472, 500, 512, 528, 560, 604, 612, 638, 642,
                                    646, 648, 652, 654, 660, 664, 670, 680, 686, 694};

struct Field {
    // The value takes `size` bytes at `offset`, lowest byte first.
    uint16_t offset;
    uint8_t size;
    uint32_t value;
};

// The built-in default image, field by field (text fields apart).
constexpr Field kDefaults[] = {
    {0, 2, GROUPPROPS_IMAGE_SIZE}, {6, 2, 1}, {10, 2, 30}, {12, 2, 1}, {16, 2, 30}, {18, 2, 1}, {20, 2, 1},
    {22, 2, 1}, {36, 2, 1}, {38, 2, 1}, {40, 2, 1}, {42, 2, 1}, {44, 2, 1}, {46, 2, 1}, {48, 2, 1}, {50, 2, 1},
    {54, 2, 1}, {56, 2, 1}, {58, 2, 1}, {60, 1, 2}, {61, 1, 1}, {70, 1, 2}, {87, 2, 500}, {178, 2, 1},
    {180, 2, 1}, {182, 2, 1}, {184, 2, 1}, {186, 2, 1}, {188, 2, 1}, {190, 2, 3}, {192, 2, 50}, {194, 2, 1},
    {GP_LEVEL, 2, GROUPPROPS_LEVEL}, {462, 2, 30}, {466, 2, 30}, {472, 2, 1}, {474, 2, 1}, {476, 2, 1},
    {478, 2, 1}, {480, 2, 1}, {482, 2, 1}, {484, 2, 1}, {486, 2, 1}, {488, 2, 1}, {490, 2, 1}, {492, 2, 1},
    {494, 2, 1}, {496, 2, 1}, {498, 2, 1}, {500, 1, 2}, {508, 2, 1}, {510, 2, 1}, {513, 1, 1}, {514, 2, 1},
    {516, 1, 5}, {518, 2, 1}, {520, 2, 400}, {522, 2, 600}, {526, 2, 30}, {528, 2, 1}, {534, 2, 1},
    {538, 4, 500}, {550, 1, 1}, {553, 2, 1}, {560, 2, 1}, {562, 2, 1}, {564, 2, 1}, {570, 1, 1},
    {572, 4, 500000}, {586, 4, 500000}, {590, 2, 1}, {598, 1, 1}, {599, 1, 1}, {600, 1, 1}, {603, 1, 1},
    {604, 2, 1}, {606, 2, 1}, {608, 2, 1}, {610, 1, 1}, {611, 1, 1}, {612, 2, 1}, {614, 2, 1}, {622, 2, 1},
    {624, 2, 1}, {626, 2, 1}, {628, 2, 1}, {630, 2, 1}, {634, 2, 1}, {636, 2, 1}, {638, 2, 1}, {640, 2, 2},
    {646, 2, 1}, {650, 2, 1}, {654, 2, 1}, {666, 2, 5}, {668, 2, 1}, {GP_HAS_CODE, 2, 1},
    {GP_BUILD, 4, PROGRAM_BUILD}, {676, 4, 0x7FFFFFFF}, {680, 2, 1}, {686, 2, 1}, {688, 2, 1}, {690, 2, 1},
    {692, 2, 1},
};

// Fields repaired on reading: a value at or above `limit` (or, with `low`, below
// it) becomes `replacement`.
struct Clamp {
    uint16_t offset;
    uint8_t size;
    uint32_t limit;
    uint32_t replacement;
    // With 0 the lower bound never applies. The row {668, 2, 3, 1, 1} keeps 1 and 2 and turns 0 or
    // anything from 3 up into 1.
    uint32_t low = 0;
};

constexpr Clamp kFirstClamps[] = {
    {8, 2, 4, 0}, {10, 2, 32767, 30}, {14, 2, 4, 3}, {16, 2, 32767, 30}, {87, 2, 32767, 500},
    {538, 4, 1000000001, 500},
};

constexpr Clamp kLastClamps[] = {
    {190, 2, 4, 3},     {192, 2, 32767, 50}, {460, 2, 4, 0},  {462, 2, 32767, 30}, {464, 2, 4, 3},
    {466, 2, 32767, 30}, {514, 2, 3, 1},     {516, 1, 6, 5, 3}, {518, 2, 2, 1},    {520, 2, 1001, 400},
    {522, 2, 1001, 600}, {606, 2, 3, 0},     {658, 2, 3, 0},  {668, 2, 3, 1, 1},   {555, 1, 2, 0},
    {648, 2, 3, 0},     {592, 2, 3, 0},      {682, 2, 4, 0},
};

// The header fields that records before level 21 kept in a fixed area: the field id
// of each row, in row order.
constexpr int kLegacyHeaderRows[] = {0, 4, 5, 6, 8, 10, 12, 13, 14, 15, 16, 17, 19, 7};
// Fourteen two-byte flags, one for each row above, fill offsets 472 to 499.
constexpr uint16_t kLegacyFlags = 472;

constexpr ParamId kIntroParams[GROUPPROPS_INTRO_COUNT] = {
    PRM_Message_FollowUpString,     PRM_Message_MailReplyString,        PRM_Message_ForwardString,
    PRM_Message_MailReplyMailString, PRM_Message_ForwardMailString,     PRM_Message_ForwardQuotedSubject,
    PRM_Message_ForwardUnquotedSubject, PRM_Message_ForwardVerbatimSubject,
};

// Goes from the highest byte down, so the result depends neither on the machine's byte order nor
// on alignment: the bytes 2C 01 give 0x012C, which is 300.
uint32_t GetField(const uint8_t* image, uint16_t offset, uint8_t size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | image[offset + i];
    return v;
}

// The reverse of GetField: 300 in two bytes is stored as 2C 01. Bits that do not fit into `size`
// bytes are dropped.
void PutField(uint8_t* image, uint16_t offset, uint8_t size, uint32_t value)
{
    for (int i = 0; i < size; ++i)
        image[offset + i] = uint8_t(value >> (8 * i));
}

// The limit itself is already out of range: with a limit of 4, 3 stays and 4 is replaced.
void ApplyClamp(uint8_t* image, const Clamp& c)
{
    uint32_t v = GetField(image, c.offset, c.size);
    if (v >= c.limit || v < c.low)
        PutField(image, c.offset, c.size, c.replacement);
}

// Stored paths may use either separator, so both count as a leading one.
bool IsAbsolutePath(const std::string& path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// Passes every byte read from the stream below into `captured`, so that the
// record's code can be checked against exactly the bytes the reader consumed.
class CaptureStreamBuf : public std::streambuf {
public:
    // The source is borrowed and must outlive this buffer.
    explicit CaptureStreamBuf(std::streambuf* source) : m_source(source) {}

    std::string captured;

protected:
    // Only looks at the next byte. It is captured when uflow or xsgetn consumes it, so no byte is
    // recorded twice.
    int_type underflow() override { return m_source->sgetc(); }
    int_type uflow() override
    {
        int_type c = m_source->sbumpc();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            captured += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        // At the end of the data fewer bytes than asked for may arrive, and only those are
        // recorded.
        std::streamsize got = m_source->sgetn(s, n);
        captured.append(s, size_t(got));
        return got;
    }

private:
    std::streambuf* m_source;
};

// Guards both variables below, which CodeKey fills and ReloadCodeKey marks as stale.
std::mutex g_keyLock;
bool g_keyLoaded = false;
std::string g_key;

// The key text; the code is keyed with the text and its zero byte.
std::string CodeKey()
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    if (!g_keyLoaded) {
        // Read once and then kept. An empty setting counts as none, so the code always has a key
        // text.
        g_key = GetIniString("Debugging", kCodeKeyName, kDefaultCodeKey);
        if (g_key.empty())
            g_key = kDefaultCodeKey;
        g_keyLoaded = true;
    }
    return g_key;
}

void ComputeCode(const std::string& bytes, uint8_t code[GROUPPROPS_CODE_SIZE])
{
    std::string key = CodeKey();
    unsigned int length = 0;
    // HMAC-SHA1 delivers 20 bytes, so the caller's array must have room for them.
    HMAC(EVP_sha1(), key.c_str(), int(key.size() + 1), reinterpret_cast<const unsigned char*>(bytes.data()),
         bytes.size(), code, &length);
}

// Replaces the file as a whole through a private temporary file beside it; 0 or
// the system's error.
int ReplaceWhole(const std::string& path, const std::string& bytes)
{
    std::string target = platform::ToOsPath(path);
    std::string temp = target + ".XXXXXX";
    // The call replaces the six X characters in place, so temp then holds the real name. Lying in
    // the target's directory, the file can be renamed over the target in one step.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    size_t done = 0;
    // A write may take only part of the data or be interrupted by a signal. Both lead to another
    // round from the bytes already done.
    while (done < bytes.size() && !err) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            err = errno;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!err && fsync(fd) != 0)
        err = errno;
    // Closed in any case, but an earlier error is kept as the one to report.
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    // The rename is the last step that can fail, so after an error the old file is still as it was
    // and only the temporary one has to go.
    if (err) {
        unlink(temp.c_str());
        return err;
    }
    // Makes the rename itself last through a crash, as the new name is an entry of the directory.
    platform::SyncDirectoryOf(path);
    return 0;
}

// Leaves value as it was when fewer than two bytes are left.
bool ReadWord(std::istream& in, uint16_t& value)
{
    uint8_t b[2];
    if (!in.read(reinterpret_cast<char*>(b), 2))
        return false;
    value = uint16_t(b[0] | b[1] << 8);
    return true;
}

void WriteWord(std::ostream& out, uint16_t value)
{
    char b[2] = {char(value), char(value >> 8)};
    out.write(b, 2);
}

// The case-insensitive name order of the header-field list.
bool NameLess(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()) < 0; }

} // namespace groupprops

// Sorted and without repeats, so that comparing two sets ignores order and duplicates: "a b a"
// equals "b a".
PatternSet::PatternSet(const std::string& text) : m_patterns(SplitNumberList(text.c_str()))
{
    std::sort(m_patterns.begin(), m_patterns.end());
    m_patterns.erase(std::unique(m_patterns.begin(), m_patterns.end()), m_patterns.end());
}

bool PatternSet::operator==(const PatternSet& other) const { return m_patterns == other.m_patterns; }

// The block takes 14 bytes: four words, two single bytes and a four-byte size at offset 10. To
// writes the same layout.
SendFormat SendFormat::From(const uint8_t* b)
{
    SendFormat f;
    f.encoding = uint16_t(groupprops::GetField(b, 0, 2));
    f.second = uint16_t(groupprops::GetField(b, 2, 2));
    f.third = uint16_t(groupprops::GetField(b, 4, 2));
    f.noSplit = uint16_t(groupprops::GetField(b, 6, 2));
    f.text = b[8];
    f.switch9 = b[9];
    f.splitSize = groupprops::GetField(b, 10, 4);
    return f;
}

void SendFormat::To(uint8_t* b) const
{
    groupprops::PutField(b, 0, 2, encoding);
    groupprops::PutField(b, 2, 2, second);
    groupprops::PutField(b, 4, 2, third);
    groupprops::PutField(b, 6, 2, noSplit);
    b[8] = text;
    b[9] = switch9;
    groupprops::PutField(b, 10, 4, splitSize);
}

// The fields used as switches compare by zero or not zero, so a stored 1 and 2 count as equal; the
// other fields must match exactly.
bool SendFormatEqual(const uint8_t* a, const uint8_t* b)
{
    SendFormat x = SendFormat::From(a), y = SendFormat::From(b);
    return x.encoding == y.encoding && x.third == y.third && x.noSplit == y.noSplit && x.splitSize == y.splitSize &&
           (x.second != 0) == (y.second != 0) && (x.text != 0) == (y.text != 0) && (x.switch9 != 0) == (y.switch9 != 0);
}

// The block has 10 bytes: byte 0 must match exactly, byte 1 counts as a switch, and the two
// four-byte values behind them are compared bytewise.
bool FilingBlockEqual(const uint8_t* a, const uint8_t* b)
{
    return a[0] == b[0] && (a[1] != 0) == (b[1] != 0) && memcmp(a + 2, b + 2, 8) == 0;
}

// The name ignores case, as the order of the list does; the value does not.
bool HeaderFieldEntry::operator==(const HeaderFieldEntry& o) const
{
    return state == o.state && flags == o.flags && StrICmp(name.c_str(), o.name.c_str()) == 0 && value == o.value;
}

GroupPropsBase::GroupPropsBase() = default;

GroupPropsBase::GroupPropsBase(bool builtInDefaults)
{
    if (builtInDefaults)
        SetBuiltInDefaults();
}

// Works on a copy, so resolving the inherited values leaves the source as it is.
GroupPropsBase::GroupPropsBase(const GroupPropsBase& source, bool resolve) : GroupPropsBase(source)
{
    if (resolve)
        ResolveInherited();
}

// The four accessors do not check the offset: the caller must keep offset and field size within
// the image.
uint16_t GroupPropsBase::Get16(size_t offset) const { return uint16_t(groupprops::GetField(m_image, uint16_t(offset), 2)); }
uint32_t GroupPropsBase::Get32(size_t offset) const { return groupprops::GetField(m_image, uint16_t(offset), 4); }
void GroupPropsBase::Set16(size_t offset, uint16_t value) { groupprops::PutField(m_image, uint16_t(offset), 2, value); }
void GroupPropsBase::Set32(size_t offset, uint32_t value) { groupprops::PutField(m_image, uint16_t(offset), 4, value); }

// Ends at the first zero byte or at the field's size, so a text that fills its field without a
// zero byte is still read within bounds.
std::string GroupPropsBase::GetText(size_t offset, size_t size) const
{
    const char* text = reinterpret_cast<const char*>(m_image + offset);
    return std::string(text, strnlen(text, size));
}

// Clears the field first, so nothing of a longer old text remains, and cuts the new one to size -
// 1 bytes to keep a closing zero. A size of 4 holds "enu" exactly. The size must be at least 1.
void GroupPropsBase::SetText(size_t offset, size_t size, const std::string& text)
{
    memset(m_image + offset, 0, size);
    memcpy(m_image + offset, text.data(), std::min(text.size(), size - 1));
}

// Sets the image, the intro texts and both type lists. Header fields, folder name and news plan
// stay as they are.
void GroupPropsBase::SetBuiltInDefaults()
{
    // The table lists only fields that are not zero, so the rest must be cleared first.
    memset(m_image, 0, sizeof m_image);
    for (const groupprops::Field& f : groupprops::kDefaults)
        groupprops::PutField(m_image, f.offset, f.size, f.value);
    SetText(GP_LANGUAGE, 4, "enu");
    SetText(GP_ATTACH_DIR, 256, Resources::GetString(groupprops::kMsgAttachDir));
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        introStrings[i] = Resources::GetString(groupprops::kMsgIntroFirst + i);
    saveTypes = GROUPPROPS_SAVE_TYPES;
    nzbTypes = GROUPPROPS_NZB_TYPES;
}

// A binary search, which relies on headerFields staying in NameLess order. The pointer refers into
// the list and is valid until the list changes; null means not found.
const HeaderFieldEntry* GroupPropsBase::FindHeaderField(const std::string& name) const
{
    auto it = std::lower_bound(headerFields.begin(), headerFields.end(), name,
                               [](const HeaderFieldEntry& e, const std::string& n) { return groupprops::NameLess(e.name, n); });
    return it != headerFields.end() && StrICmp(it->name.c_str(), name.c_str()) == 0 ? &*it : nullptr;
}

// Inserts at the place that keeps the list sorted. A name already there in any case is refused, so
// the entry added first wins: after "Reply-To", "reply-to" returns false.
bool GroupPropsBase::AddHeaderField(const HeaderFieldEntry& entry)
{
    auto it = std::lower_bound(headerFields.begin(), headerFields.end(), entry.name,
                               [](const HeaderFieldEntry& e, const std::string& n) { return groupprops::NameLess(e.name, n); });
    if (it != headerFields.end() && StrICmp(it->name.c_str(), entry.name.c_str()) == 0)
        return false;
    headerFields.insert(it, entry);
    return true;
}

void GroupPropsBase::DropInheritedHeaderFields()
{
    std::erase_if(headerFields, [](const HeaderFieldEntry& e) { return e.state == HeaderFieldEntry::INHERITED; });
}

// Repairs values out of range. The level decides which fields are checked, because the same
// offsets serve other fields in older layouts.
void GroupPropsBase::ClampImage(int level)
{
    using namespace groupprops;
    for (const Clamp& c : kFirstClamps)
        ApplyClamp(m_image, c);
    // Group flags 0, 1 and 2 are kept; anything higher becomes 1.
    for (int g = 0; g < GROUPPROPS_GROUP_COUNT; ++g)
        if (GetGroupFlag(g) >= 3)
            SetGroupFlag(g, 1);
    if (level >= 19)
        for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
            ApplyClamp(m_image, {uint16_t(GP_IDENTITY_FLAGS + 2 * i), 2, 3, 1});
    if (level < 21) {
        for (int row = 0; row < 14; ++row)
            ApplyClamp(m_image, {uint16_t(kLegacyFlags + 2 * row), 2, 3, 1});
        ApplyClamp(m_image, {500, 1, 4, 1});
    } else {
        ApplyClamp(m_image, {GP_FILING2, 1, 4, 1});
        ApplyClamp(m_image, {GP_FILING1, 1, 4, 1});
        for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
            ApplyClamp(m_image, {uint16_t(GP_INTRO_FLAGS + 2 * i), 2, 3, 1});
    }
    for (const Clamp& c : kLastClamps)
        ApplyClamp(m_image, c);
    m_image[168] = m_image[451] = m_image[457] = 0;
}

// Reads the parts in the order of the record's level: up to level 22 name and news plan come
// first, later they follow the header fields. The image must be in place already, since it holds
// the count of header fields.
void GroupPropsBase::ReadVariablePart(std::istream& in, int level)
{
    BinaryStreamReader reader(in);
    auto readName = [&] {
        std::string name;
        if (reader.ReadStreamString(name))
            folderName = SanitizeFolderName(name);
        newsPlan.Read(in);
    };
    if (level <= 22)
        readName();
    if (level > 20) {
        if (level > 22)
            in.ignore(groupprops::kReservedBytes);
        for (std::string& intro : introStrings) {
            std::string text;
            // A text that cannot be read ends the loop, and the remaining intros keep the defaults
            // set before.
            if (!reader.ReadStreamString(text))
                break;
            intro = text;
        }
        uint16_t count = Get16(GP_HEADER_COUNT);
        for (uint16_t i = 0; i < count; ++i) {
            HeaderFieldEntry entry;
            uint16_t flags = 0;
            if (!groupprops::ReadWord(in, flags) || !reader.ReadStreamString(entry.name) ||
                !reader.ReadStreamString(entry.value))
                break;
            // The two low bits are older, coarser switches that stand for groups of the later
            // ones. Flags of 1 become 0x71 and, after the mask below, 0x70; flags of 3 end as
            // 0x7C.
            if (flags & 1)
                flags |= 0x70;
            if (flags & 2)
                flags |= 0x0C;
            entry.flags = flags & 0x7C;
            // The result is ignored on purpose of the list's rule: a repeated name is dropped and
            // the first one stays.
            AddHeaderField(entry);
        }
    }
    if (level > 22)
        readName();
    if (level > 29) {
        std::string text;
        if (reader.ReadStreamString(text))
            saveTypes = text;
    }
    if (level > 33) {
        std::string text;
        // Levels 34 and 35 stored a list that gives way to the built-in one; from level 36 on the
        // stored text is kept.
        if (reader.ReadStreamString(text))
            nzbTypes = level < 36 ? std::string(GROUPPROPS_NZB_TYPES) : text;
    }
}

// Each step fills in what its level added, and a record runs through all steps above its own
// level: one of level 15 starts at the step for 16. The order matters, since later steps read
// fields that earlier ones set. For a folder the values come from the defaults record, for the
// defaults themselves from program parameters or fixed values.
void GroupPropsBase::UpgradeLevel(int level, bool isDefaults, const GroupPropsBase* d)
{
    const bool fromD = !isDefaults && d;
    if (level < 3 && fromD)
        memcpy(m_image + GP_LANGUAGE, d->m_image + GP_LANGUAGE, 4);
    if (level < 4) {
        if (fromD) {
            memcpy(m_image + 500, d->m_image + 500, 8);
        } else if (isDefaults) {
            // Later steps build on this byte: for defaults with the parameter on, 1 is set here,
            // becomes 2 in the step for level 16 and is copied to both filing blocks in the step
            // for level 21.
            m_image[500] = GetParamBool(PRM_Message_SaveSentMessages) ? 1 : 0;
            m_image[501] = m_image[502] = m_image[503] = 0;
        }
    }
    if (level < 5) {
        Set16(GP_FILTERS_FLAG, 1);
        Set16(510, 1);
        if (fromD) {
            Set16(514, d->Get16(514));
            m_image[516] = d->m_image[516];
            m_image[517] = d->m_image[517];
            memcpy(m_image + 518, d->m_image + 518, 10);
            m_image[512] = d->m_image[512];
        } else if (isDefaults) {
            Set16(514, 1);
            m_image[516] = 5;
            m_image[517] = 0;
            Set16(518, 1);
            Set16(520, 400);
            Set16(522, 600);
            Set16(524, 0);
            Set16(526, 30);
            m_image[512] = 0;
        }
    }
    if (level < 7) {
        uint32_t start = fromD ? d->Get32(GP_LOCALE) : 0;
        std::string code = GetText(GP_LANGUAGE, 4);
        LocaleServices* locales = GetLocaleServices();
        // Looks up the locale of the stored language code, starting from the defaults' locale.
        // Without locale services that starting value is used as it is.
        uint32_t id = locales ? locales->FindLocaleByCode(code.c_str(), start) : start;
        Set32(GP_LOCALE, id);
        if (fromD && id != d->Get32(GP_LOCALE))
            Set16(528, 0);
    }
    if (level < 8 && isDefaults) {
        SendFormat f = SendFormat::From(m_image + GP_SEND_FORMAT_NEWS);
        // The parameters have the opposite sense of the fields, hence the exchanged 0 and 1. The
        // size is 63 times the number of lines, so 1000 lines give 63000.
        f.noSplit = GetParamBool(PRM_Attachment_PartitionMode) ? 0 : 1;
        f.text = GetParamBool(PRM_Attachment_TextMode) ? 0 : 1;
        f.splitSize = uint32_t(63 * GetParamInt(PRM_Attachment_PartitionLines));
        f.To(m_image + GP_SEND_FORMAT_NEWS);
    }
    if (level < 10)
        m_image[611] = 1;
    // The two-byte value moves to a four-byte field, which ClampImage had checked before it was
    // filled from here.
    if (level < 11)
        Set32(538, Get16(91));
    if (level < 12) {
        std::string dir = GetText(GP_ATTACH_DIR, 256);
        std::string current = CurrentDirectory();
        // A relative directory is tied to the current one unless that is the home path. This has
        // to come before the step for level 29, which sets the mode by whether the path is
        // absolute.
        if (!groupprops::IsAbsolutePath(dir) && StrICmp(current.c_str(), HomePath().c_str()) != 0)
            SetText(GP_ATTACH_DIR, 256, current + dir);
    }
    if (level < 16) {
        Set32(546, fromD ? d->Get32(546) : 0);
        if (m_image[500] == 1) {
            m_image[500] = 2;
            Set32(504, fromD ? d->Get32(504) : 0);
        }
    }
    if (level < 17) {
        m_image[550] = 1;
        m_image[551] = m_image[552] = 0;
    }
    if (level < 18) {
        Set16(553, 1);
        m_image[GP_VIEW_MODE] = 0;
        Set32(GP_VIEW_ID, 0);
    }
    if (level < 19) {
        for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i) {
            Set16(GP_IDENTITY_FLAGS + 2 * i, 1);
            Set32(GP_IDENTITY_REFS + 4 * i, 0);
        }
    }
    // Moves the filing settings from their old offsets into the two blocks of the newer layout.
    // The steps before must have filled offsets 500 to 507 and 546 by now.
    if (level < 21) {
        Set16(54, Get16(560));
        Set16(58, Get16(188));
        m_image[GP_FILING1] = m_image[500];
        m_image[GP_FILING1 + 1] = fromD ? d->m_image[502] : m_image[502];
        Set32(GP_FILING1 + 2, Get32(504));
        Set32(GP_FILING1 + 6, Get32(546));
        Set16(56, 1);
        // There was one setting for both blocks, so the second starts as a copy of the first.
        memcpy(m_image + GP_FILING2, m_image + GP_FILING1, 10);
        Set16(184, 1);
        m_image[513] = 1;
        for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i) {
            Set16(GP_INTRO_FLAGS + 2 * i, 1);
            introStrings[i] = GetParamString(groupprops::kIntroParams[i]);
        }
        // Header fields taken from the old area are already in the list; Write sets the count from
        // it.
        Set16(GP_HEADER_COUNT, 0);
    }
    if (level < 22)
        m_image[610] = 1;
    // Read has used these flags by now to pick the header rows, so they can be reset.
    if (level < 24)
        for (int row = 0; row < 14; ++row)
            Set16(groupprops::kLegacyFlags + 2 * row, 1);
    if (level < 28)
        Set16(646, 0);
    if (level < 29) {
        Set16(GP_ATTACH_DIR_MODE, groupprops::IsAbsolutePath(GetText(GP_ATTACH_DIR, 256)) ? 2 : 1);
        Set16(650, Get16(590));
    }
    // Any mode other than 0 becomes 1.
    if (level < 30)
        Set16(GP_AUTOSAVE_MODE, Get16(GP_AUTOSAVE_MODE) ? 1 : 0);
    if (level < 35)
        nzbTypes = GROUPPROPS_NZB_TYPES;
    if (level < 38 && m_image[594] && !m_image[597])
        m_image[597] = 1;
    // Set at the end; the conditions above test the level the record was read with, not this
    // field.
    Set16(GP_LEVEL, GROUPPROPS_LEVEL);
}

// Returns the position behind the record, or -1 when the stream cannot tell positions. A record
// that breaks off sets the stream's fail bit, while the object keeps usable values: defaults,
// overlaid by what was read.
std::streampos GroupPropsBase::Read(std::istream& in, bool isDefaults)
{
    using namespace groupprops;
    std::streampos start = in.tellg();
    SetBuiltInDefaults();
    GroupPropsBase defaults;
    // Fetched only for a folder's record, where UpgradeLevel takes values for missing fields from
    // it.
    if (!isDefaults)
        defaults.AssignDefaults();

    CaptureStreamBuf capture(in.rdbuf());
    std::istream src(&capture);
    uint64_t skipped = 0;
    auto finish = [&]() -> std::streampos {
        // Reading goes through a second stream on the same buffer, so its errors must be carried
        // over for the caller to see them.
        if (!src)
            in.setstate(src.eof() ? std::ios::failbit | std::ios::eofbit : std::ios::failbit);
        if (start == std::streampos(-1))
            return start;
        // Counted instead of asked, because the skipped bytes bypass the capture: a start of 100
        // with 700 captured and 50 skipped bytes gives 850.
        return start + std::streamoff(capture.captured.size() + skipped);
    };

    uint16_t size = 0;
    if (!ReadWord(src, size))
        return finish();
    // A size of 452 is listed and stands, 453 is not and is read as 194. Above the current image
    // size, anything up to kMaxImageSize is accepted as a later format.
    if (size < GROUPPROPS_IMAGE_SIZE ? std::find(std::begin(kKnownSizes), std::end(kKnownSizes), size) ==
                                           std::end(kKnownSizes)
                                     : size > kMaxImageSize)
        size = kOldestSize;
    // The size word is already consumed, so reading goes on at offset 2, and bytes 0 and 1 keep
    // the current size from the defaults. A shorter image leaves the defaults standing behind its
    // end.
    if (!src.read(reinterpret_cast<char*>(m_image) + 2, std::min<size_t>(size, GROUPPROPS_IMAGE_SIZE) - 2)) {
        // The failed read may have overwritten part of the image, so the defaults are set again.
        SetBuiltInDefaults();
        return finish();
    }
    // The surplus of a later format is passed over but still captured, as the code covers it.
    if (size > GROUPPROPS_IMAGE_SIZE)
        src.ignore(size - GROUPPROPS_IMAGE_SIZE);

    const int level = Get16(GP_LEVEL);
    const bool hasCode = level >= 33 || size >= 680;
    Set16(GP_HAS_CODE, hasCode ? 1 : 0);
    // Images of 194 and 452 bytes end before offset 460, so the purge settings there are copied
    // from offsets 8 and 14. This comes before ClampImage so that the copies are checked as well.
    if (size == kOldestSize || size == 452) {
        if (Get16(6) == 0)
            Set16(8, PurgeValue(HeaderPurgeMode::WhenUnavailable));
        if (Get16(12) == 0)
            Set16(14, PurgeValue(BodyPurgeMode::Never));
        memcpy(m_image + 460, m_image + 8, 4);
        memcpy(m_image + 464, m_image + 14, 4);
    }
    ClampImage(level);

    if (level < 21) {
        if (isDefaults) {
            PersonaServices* personas = GetPersonaServices();
            std::string fullName = GetParamString(PRM_Profile_FullName);
            std::string address = GetParamString(PRM_Profile_EMailAddress);
            std::string from = personas ? personas->MakeDisplayAddress(fullName, address)
                               : fullName.empty() ? address
                                                  : fullName + " <" + address + ">";
            // These come from the user's profile and are added before the rows of the stored area,
            // so they win when both have the same field. Without an address the first row stays
            // empty and is left out.
            const std::pair<int, std::string> rows[] = {{0, address.empty() ? std::string() : from},
                                                        {16, GetParamString(PRM_Profile_Organization)},
                                                        {17, GetParamString(PRM_Profile_ReplyTo)}};
            for (const auto& [id, value] : rows)
                if (!value.empty())
                    AddHeaderField({HeaderFieldEntry::OWN, 0x7C, HeaderFieldName(id), value});
        }
        // The area is a run of texts, each closed by a zero byte. If the stream ends early, the
        // bytes that arrived are used.
        if (uint16_t length = Get16(GP_FIRST_SECTION_LENGTH)) {
            std::string area(length, '\0');
            src.read(area.data(), length);
            area.resize(size_t(src.gcount()));
            size_t pos = 0;
            // From level 4 on another text stands before the rows and is passed over; the minimum
            // keeps the position inside the area when its zero byte is missing.
            if (level >= 4)
                pos = std::min(area.size(), strnlen(area.c_str(), area.size()) + 1);
            for (int row = 0; row < 14 && pos < area.size(); ++row) {
                std::string value(area.c_str() + pos, strnlen(area.c_str() + pos, area.size() - pos));
                // One more than the text, to pass its zero byte: in an area of "a", zero, "b",
                // zero the position goes from 0 to 2 to 4 and the loop ends.
                pos += value.size() + 1;
                int id = kLegacyHeaderRows[row];
                // The defaults take each row that has text. A folder takes a row when its flag is
                // 0, even with an empty text, provided the field allows it.
                bool take = isDefaults ? !value.empty()
                                       : HeaderFieldHasFlags(id, 2) && Get16(kLegacyFlags + 2 * row) == 0;
                if (take)
                    AddHeaderField({HeaderFieldEntry::OWN, 0x7C, HeaderFieldName(id), value});
            }
        }
        Set16(GP_FIRST_SECTION_LENGTH, 0);
    }

    bool codeRead = false;
    if (level > 12) {
        if (level < 23) {
            // Records below level 23 do not store the length of this part, so it is read straight
            // from the stream.
            ReadVariablePart(src, level);
        } else {
            // The stored length includes the code at the end; level 23 kept it at another offset.
            uint32_t region = level == 23 ? Get32(546) : Get32(GP_VAR_LENGTH);
            // A damaged length must not lead to a huge allocation, so at most kMaxVariablePart
            // bytes are kept.
            uint32_t n = std::min(region, kMaxVariablePart);
            std::string buffer(n, '\0');
            src.read(buffer.data(), n);
            buffer.resize(size_t(src.gcount()));
            if (region > n && src) {
                // Beyond the cap: skipped without keeping the bytes.
                std::istream rest(in.rdbuf());
                // Read past the capture, straight from the source: of a region of 131172 bytes,
                // 131072 are kept and 100 skipped here. The next record then still starts at the
                // right place.
                rest.ignore(std::streamsize(region - n));
                skipped = uint64_t(rest.gcount());
                if (!rest)
                    src.setstate(std::ios::eofbit | std::ios::failbit);
            } else if (hasCode && buffer.size() == region && region >= GROUPPROPS_CODE_SIZE) {
                // The code is the end of the region and must not be parsed as text. Its bytes
                // remain in the capture for the comparison below.
                buffer.resize(region - GROUPPROPS_CODE_SIZE);
                codeRead = true;
            }
            // Parsed from its own stream, so that a damaged text length cannot reach beyond the
            // region into the next record.
            std::istringstream part(buffer);
            ReadVariablePart(part, level);
        }
    }
    if (hasCode && level < 23) {
        char code[GROUPPROPS_CODE_SIZE];
        // Below level 23 the code follows directly behind the variable part.
        codeRead = bool(src.read(code, GROUPPROPS_CODE_SIZE));
    }
    // After a skip the capture lacks bytes that the code covers, so no comparison is possible.
    if (codeRead && skipped == 0) {
        const std::string& bytes = capture.captured;
        uint8_t expected[GROUPPROPS_CODE_SIZE];
        // The capture ends with the stored code, so the expected one is computed over everything
        // before it. A mismatch is logged and changes nothing in what was read.
        ComputeCode(bytes.substr(0, bytes.size() - GROUPPROPS_CODE_SIZE), expected);
        if (memcmp(expected, bytes.data() + bytes.size() - GROUPPROPS_CODE_SIZE, GROUPPROPS_CODE_SIZE) != 0)
            StartLog::Write(Format("Folder properties: the integrity code of a %u-byte record does not match; the "
                                   "record is used as read",
                                   unsigned(bytes.size())));
    }

    // For a level above the current one no step applies, and the call only sets the level field.
    if (level != GROUPPROPS_LEVEL)
        UpgradeLevel(level, isDefaults, isDefaults ? nullptr : &defaults);
    return finish();
}

// A missing or unreadable file is no error here: the built-in defaults stand.
void GroupPropsBase::LoadFromFile(const std::string& path, bool isDefaults)
{
    SetBuiltInDefaults();
    std::ifstream file(platform::ToOsPath(path), std::ios::binary);
    if (file)
        Read(file, isDefaults);
}

// Builds the variable part first, because the image needs its length and count, and the code needs
// both parts in their final form. Errors show only in the state of the stream.
void GroupPropsBase::Write(std::ostream& out)
{
    std::ostringstream var;
    BinaryStreamWriter writer(var);
    var.write(std::string(groupprops::kReservedBytes, '\0').data(), groupprops::kReservedBytes);
    for (const std::string& intro : introStrings)
        writer.WriteStreamString(intro);
    // The count is stored in two bytes, so entries beyond 65535 are not written.
    uint16_t count = uint16_t(std::min<size_t>(headerFields.size(), 0xFFFF));
    for (uint16_t i = 0; i < count; ++i) {
        groupprops::WriteWord(var, headerFields[i].flags);
        writer.WriteStreamString(headerFields[i].name);
        writer.WriteStreamString(headerFields[i].value);
    }
    Set16(GP_HEADER_COUNT, count);
    // The first section ends here, after the header fields and before the folder name, so its
    // length has to be taken at this point.
    Set16(GP_FIRST_SECTION_LENGTH, uint16_t(var.tellp()));
    writer.WriteStreamString(folderName);
    newsPlan.Write(var);
    writer.WriteStreamString(saveTypes);
    writer.WriteStreamString(nzbTypes);
    std::string bytes = var.str();
    // Counts the code as well, which is how Read takes the region's length.
    Set32(GP_VAR_LENGTH, uint32_t(bytes.size() + GROUPPROPS_CODE_SIZE));

    // Copies the first filing block back to the offsets where older layouts keep it, the reverse
    // of the step for level 21.
    m_image[500] = m_image[GP_FILING1];
    m_image[502] = m_image[GP_FILING1 + 1];
    Set32(504, Get32(GP_FILING1 + 2));
    Set32(546, Get32(GP_FILING1 + 6));
    Set16(GP_HAS_CODE, 1);
    Set32(GP_BUILD, PROGRAM_BUILD);
    Set32(676, 0x7FFFFFFF);

    // The image goes in front only now, as no field may change after it has been copied for the
    // code.
    bytes.insert(0, reinterpret_cast<const char*>(m_image), GROUPPROPS_IMAGE_SIZE);
    uint8_t code[GROUPPROPS_CODE_SIZE];
    groupprops::ComputeCode(bytes, code);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.write(reinterpret_cast<const char*>(code), GROUPPROPS_CODE_SIZE);
}

// The record is built in memory first, so a failure there is reported as EIO without the file
// being touched. Any failure throws XError with the path and the system's text.
void GroupPropsBase::SaveToFile(const std::string& path)
{
    std::ostringstream out;
    Write(out);
    int err = out ? groupprops::ReplaceWhole(path, out.str()) : EIO;
    if (err)
        throw XError(groupprops::kSaveFailedCode, groupprops::kMsgSaveFailed,
                     FormatMsg(groupprops::kMsgSaveFailed, path.c_str(), FormatSystemError(static_cast<unsigned long>(err)).c_str()));
}

// The next code computed reads the setting again; the old key text stays in place until then.
void GroupPropsBase::ReloadCodeKey()
{
    std::lock_guard<std::mutex> lock(groupprops::g_keyLock);
    groupprops::g_keyLoaded = false;
}
