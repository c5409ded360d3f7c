// The numbered UI string table of a resource archive ("strings.xsr"), parsed in
// place in the caller's buffer, which must outlive the table.
//
// Grammar: lines ended by LF. An entry line is an unsigned decimal id (leading blanks
// and tabs skipped) followed directly by one blank; its text runs from the first
// double quote after the id to the last double quote of the line. Escapes: \n, \r,
// \t, \xHH (two hex digits; otherwise the backslash stays), a backslash before any
// other character gives that character, a backslash at the very end stays. A later
// line with the same id replaces an earlier one; other lines are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class StringTable {
public:
    // Parses the NUL-terminated text in place (texts are unescaped and cut inside it).
    void Parse(char* text);

    // The text of the id; empty when it has none.
    std::string Lookup(uint32_t id) const;
    // The same without a copy; null when the id has no entry.
    const char* Find(uint32_t id) const;

    bool IsEmpty() const { return m_entries == 0; }
    size_t EntryCount() const { return m_entries; }
    uint32_t LowestId() const { return m_lowest; }
    // Slots of the dense table: highest − lowest + 1, or 0 when the ids are spread
    // so widely that the table keeps its entries sorted instead.
    size_t SlotCount() const { return m_slots.size(); }

    // Above this many slots (and four per entry) the table turns sparse: a stray id far
    // from the others must not cost gigabytes.
    static constexpr size_t kMaxDenseSlots = 65536;

private:
    static char* Unescape(char* begin, char* end);

    uint32_t m_lowest = UINT32_MAX;
    size_t m_entries = 0;
    std::vector<const char*> m_slots;                        // dense form
    std::vector<std::pair<uint32_t, const char*>> m_sorted;  // sparse form
};
