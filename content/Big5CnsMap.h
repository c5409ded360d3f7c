// The correspondence of Big5 and CNS 11643 (planes 1 and 2), read from big5cns.map in
// the shared directory (or the built-in text when the file cannot be opened) the
// first time the ISO-2022 Chinese converter needs it.
//
// The file holds range lines "first-big5 last-big5 direction first-cns last-cns"
// (numbers in C notation; '#' or ';' starts a comment). A Big5 value is
// lead*256+trail, a CNS value plane*65536+row*256+column. Direction '-' maps both
// ways, '>' Big5 to CNS only, '<' CNS to Big5 only. The two ranges are paired index
// by index in the tables below, so a range may run from one row into the next. A line
// that does not give five fields, runs backwards, pairs ranges of different lengths
// or names a value outside the tables is ignored.
#pragma once

#include <cstdint>
#include <string>

class Big5CnsMap {
public:
    static constexpr long kBig5Entries = 14758;
    static constexpr long kCnsEntries = 17672;

    Big5CnsMap();
    // The process's map, read on first use.
    static const Big5CnsMap& Get();
    static const char* BuiltInText();

    // Applies one range line; false when it is ignored.
    bool ApplyLine(const char* line);
    // Applies every line of a text (lines end with LF; a line keeps its first 99
    // characters).
    void ReadText(const char* text);
    bool ReadFile(const std::string& path);

    // On success lead/trail hold the CNS row and column.
    bool Big5ToCns(int& plane, unsigned char& lead, unsigned char& trail) const;
    bool CnsToBig5(int plane, unsigned char row, unsigned char column, unsigned char& lead,
                   unsigned char& trail) const;

private:
    uint16_t m_big5ToCns[kBig5Entries];
    uint16_t m_cnsToBig5[kCnsEntries];
};
