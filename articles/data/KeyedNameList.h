// What a newsgroup folder has seen of each news server: per (server number, group
// name) the article numbers it holds from there, and the date of the newest article
// of its last retrieval. Stored with the folder state:
//   u16 2, u16 entry count, u32 newest date, 24 zero bytes, then per entry
//   u32 server, the group name as a counted string, the numbers' range block.
#pragma once

#include "base/RangeList.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

struct KeyedNameEntry {
    uint32_t server = 0;
    std::string group;
    RangeList numbers;

    // Same server, names equal but for case.
    bool Matches(uint32_t otherServer, const std::string& otherGroup) const;
    // False when the stream ends or is damaged; the entry keeps what it got.
    bool Read(std::istream& in);
    void Write(std::ostream& out) const;
};

class KeyedNameList {
public:
    static constexpr uint16_t kVersion = 2;

    // Appends the stored entries behind those already in the list. A list of a newer
    // version is left alone; a short stream keeps the entries read so far.
    void Read(std::istream& in);
    void Write(std::ostream& out) const;

    // A copy of the matching entry's numbers; empty without one.
    RangeList Get(uint32_t server, const std::string& group) const;
    // Replaces the matching entry's numbers (its name keeps its case), or appends.
    void Set(uint32_t server, const std::string& group, const RangeList& numbers);
    // Takes the other list's newest date unless it is 0, then sets each of its entries.
    void Merge(const KeyedNameList& other);
    // Appends without looking for a match.
    void Append(uint32_t server, const std::string& group, const RangeList& numbers);

    uint32_t GetNewestDate() const { return m_newestDate; }
    void SetNewestDate(uint32_t date) { m_newestDate = date; }
    const std::vector<KeyedNameEntry>& Entries() const { return m_entries; }

private:
    uint32_t m_newestDate = 0;
    std::vector<KeyedNameEntry> m_entries;
};
