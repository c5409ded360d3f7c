/*
 * Keeps article number ranges per server and group and moves them to and from a stream in a fixed
 * little-endian layout. Writing puts version, count and a 28-byte block ahead of the entries, and
 * reading must take them in the same order. Lookups go through the entries from the front and use
 * the first match, and Set falls back to Append when there is none.
 */
#include "articles/data/KeyedNameList.h"

#include "base/Format.h"
#include "store/BinaryStream.h"
#include "store/FolderMgr.h"

namespace keyednamelist {

// Built byte by byte, so the result does not depend on the machine's byte order: 34 12 gives
// 0x1234. On a short read v is unchanged.
bool Read16(std::istream& in, uint16_t& v)
{
    unsigned char b[2];
    if (!in.read(reinterpret_cast<char*>(b), 2))
        return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool Read32(std::istream& in, uint32_t& v)
{
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    // Each byte is widened to unsigned before the shift, as a high byte shifted by 24 would not
    // fit a signed int.
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

void Put16(std::ostream& out, uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

void Put32(std::ostream& out, uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}

} // namespace keyednamelist

bool KeyedNameEntry::Matches(uint32_t otherServer, const std::string& otherGroup) const
{
    return server == otherServer && StrICmp(group.c_str(), otherGroup.c_str()) == 0;
}

bool KeyedNameEntry::Read(std::istream& in)
{
    if (!keyednamelist::Read32(in, server)) {
        server = 0;
        return false;
    }
    char name[kFolderNameMaxChars + 1];
    if (!BinaryStreamReader(in).ReadStreamString(name, sizeof name, kFolderNameMaxBytes))
        return false;
    group = name;
    return numbers.Load(in);
}

void KeyedNameEntry::Write(std::ostream& out) const
{
    keyednamelist::Put32(out, server);
    BinaryStreamWriter(out).WriteStreamString(group);
    numbers.Save(out);
}

void KeyedNameList::Read(std::istream& in)
{
    uint16_t version = 0;
    uint16_t count = 0;
    if (!keyednamelist::Read16(in, version) || !keyednamelist::Read16(in, count) || version > kVersion)
        return;
    // Only the current version has the 28-byte block; its first four bytes are the date and the
    // rest is skipped.
    if (version == kVersion) {
        char block[28];
        if (!in.read(block, sizeof block))
            return;
        m_newestDate = uint32_t(uint8_t(block[0])) | uint32_t(uint8_t(block[1])) << 8 |
                       uint32_t(uint8_t(block[2])) << 16 | uint32_t(uint8_t(block[3])) << 24;
    } else {
        m_newestDate = 0;
    }
    for (uint16_t i = 0; i < count; ++i) {
        // The entry is read in place at the end of the list, so one cut short stays there with the
        // fields it got.
        m_entries.emplace_back();
        if (!m_entries.back().Read(in))
            return;
    }
}

void KeyedNameList::Write(std::ostream& out) const
{
    keyednamelist::Put16(out, kVersion);
    keyednamelist::Put16(out, uint16_t(m_entries.size()));
    keyednamelist::Put32(out, m_newestDate);
    // Fills the block to the 28 bytes Read expects: 4 for the date and these 24.
    out.write(std::string(24, '\0').data(), 24);
    for (const KeyedNameEntry& entry : m_entries)
        entry.Write(out);
}

RangeList KeyedNameList::Get(uint32_t server, const std::string& group) const
{
    for (const KeyedNameEntry& entry : m_entries)
        if (entry.Matches(server, group))
            return entry.numbers;
    return RangeList();
}

void KeyedNameList::Set(uint32_t server, const std::string& group, const RangeList& numbers)
{
    for (KeyedNameEntry& entry : m_entries)
        if (entry.Matches(server, group)) {
            entry.numbers = numbers;
            return;
        }
    Append(server, group, numbers);
}

// Numbers of a matching entry are replaced, not united, and entries the other list lacks stay as
// they are.
void KeyedNameList::Merge(const KeyedNameList& other)
{
    if (other.m_newestDate != 0)
        m_newestDate = other.m_newestDate;
    for (const KeyedNameEntry& entry : other.m_entries)
        Set(entry.server, entry.group, entry.numbers);
}

// A second entry for the same server and group stays hidden from Get, which returns the first.
void KeyedNameList::Append(uint32_t server, const std::string& group, const RangeList& numbers)
{
    m_entries.push_back(KeyedNameEntry{server, group, numbers});
}
