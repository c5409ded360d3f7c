/*
 * Converts characters between Big5 and planes 1 and 2 of CNS 11643 through two arrays, one for
 * each direction. Both codes are first turned into dense indexes without the gaps between valid
 * bytes, so a range of characters is a run of consecutive slots and a lookup is one array access.
 * The arrays are filled once, on the first Get, from a text of range lines: the shared directory's
 * file if it opens, else the built-in text. After that they are only read.
 */
#include "content/Big5CnsMap.h"

#include "platform/OsPath.h"
#include "settings/ProgramPaths.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace big5cns {

// Read when the shared directory has no big5cns.map.
const char kBuiltInMap[] =
    "0xA140 0xA1F5 - 0x012121 0x012256\n"
    "0xA1F6 0xA1F6 - 0x012258 0x012258\n"
    "0xA1F7 0xA1F7 - 0x012257 0x012257\n"
    "0xA1F8 0xA2AE - 0x012259 0x01234E\n"
    "0xA2AF 0xA3BF - 0x012421 0x012570\n"
    "0xA3C0 0xA3E0 - 0x014221 0x014241\n"
    "0xA440 0xACFD - 0x014421 0x015322\n"
    "0xACFE 0xACFE - 0x015753 0x015753\n"
    "0xAD40 0xAFCF - 0x015323 0x015752\n"
    "0xAFD0 0xBBC7 - 0x015754 0x016B4F\n"
    "0xBBC8 0xBE51 - 0x016B51 0x016F5B\n"
    "0xBE52 0xBE52 - 0x016B50 0x016B50\n"
    "0xBE53 0xC1AA - 0x016F5C 0x017534\n"
    "0xC1AB 0xC2CA - 0x017536 0x017736\n"
    "0xC2CB 0xC2CB - 0x017535 0x017535\n"
    "0xC2CC 0xC360 - 0x017737 0x01782C\n"
    "0xC361 0xC3B8 - 0x01782E 0x017863\n"
    "0xC3B9 0xC3B9 - 0x017865 0x017865\n"
    "0xC3BA 0xC3BA - 0x017864 0x017864\n"
    "0xC3BB 0xC455 - 0x017866 0x017961\n"
    "0xC456 0xC456 - 0x01782D 0x01782D\n"
    "0xC457 0xC67E - 0x017962 0x017D4B\n"
    "0xC6A1 0xC6BE - 0x012621 0x01263E\n"
    "0xC940 0xC949 - 0x022121 0x02212A\n"
    "0xC94A 0xC94A > 0x024442 0x024442\n"
    "0xC94B 0xC96B - 0x02212B 0x02214B\n"
    "0xC96C 0xC9BD - 0x02214D 0x02217C\n"
    "0xC9BE 0xC9BE - 0x02214C 0x02214C\n"
    "0xC9BF 0xC9EC - 0x02217D 0x02224C\n"
    "0xC9ED 0xCAF6 - 0x02224E 0x022438\n"
    "0xCAF7 0xCAF7 - 0x02224D 0x02224D\n"
    "0xCAF8 0xD779 - 0x022439 0x02387D\n"
    "0xD77A 0xD77A - 0x023F6A 0x023F6A\n"
    "0xD77B 0xDBA6 - 0x02387E 0x023F69\n"
    "0xDBA7 0xDDFB - 0x023F6B 0x024423\n"
    "0xDDFC 0xDDFC > 0x024176 0x024176\n"
    "0xDDFD 0xE8A2 - 0x024424 0x02554A\n"
    "0xE8A3 0xE975 - 0x02554C 0x025721\n"
    "0xE976 0xEB5A - 0x025723 0x025A27\n"
    "0xEB5B 0xEBF0 - 0x025A29 0x025B3E\n"
    "0xEBF1 0xEBF1 - 0x02554B 0x02554B\n"
    "0xEBF2 0xECDD - 0x025B3F 0x025C69\n"
    "0xECDE 0xECDE - 0x025722 0x025722\n"
    "0xECDF 0xEDA9 - 0x025C6A 0x025D73\n"
    "0xEDAA 0xEEEA - 0x025D75 0x026038\n"
    "0xEEEB 0xEEEB - 0x02642F 0x02642F\n"
    "0xEEEC 0xF055 - 0x026039 0x026242\n"
    "0xF056 0xF056 - 0x025D74 0x025D74\n"
    "0xF057 0xF0CA - 0x026243 0x026336\n"
    "0xF0CB 0xF0CB - 0x025A28 0x025A28\n"
    "0xF0CC 0xF162 - 0x026337 0x02642E\n"
    "0xF163 0xF16A - 0x026430 0x026437\n"
    "0xF16B 0xF16B - 0x026761 0x026761\n"
    "0xF16C 0xF267 - 0x026438 0x026572\n"
    "0xF268 0xF268 - 0x026934 0x026934\n"
    "0xF269 0xF2C2 - 0x026573 0x02664C\n"
    "0xF2C3 0xF374 - 0x02664E 0x026760\n"
    "0xF375 0xF465 - 0x026762 0x026933\n"
    "0xF466 0xF4B4 - 0x026935 0x026961\n"
    "0xF4B5 0xF4B5 - 0x02664D 0x02664D\n"
    "0xF4B6 0xF4FC - 0x026962 0x026A4A\n"
    "0xF4FD 0xF662 - 0x026A4C 0x026C51\n"
    "0xF663 0xF663 - 0x026A4B 0x026A4B\n"
    "0xF664 0xF976 - 0x026C52 0x027165\n"
    "0xF977 0xF9C3 - 0x027167 0x027233\n"
    "0xF9C4 0xF9C4 - 0x027166 0x027166\n"
    "0xF9C5 0xF9C5 - 0x027234 0x027234\n"
    "0xF9C6 0xF9C6 - 0x027240 0x027240\n"
    "0xF9C7 0xF9D1 - 0x027235 0x02723F\n"
    "0xF9D2 0xF9D5 - 0x027241 0x027244\n";

// Includes the closing NUL, so 99 characters of a line count.
constexpr int kLineBuffer = 100;

// A lead byte has 157 trail bytes: 63 from 0x40 to 0x7E, then 94 from 0xA1 to 0xFE. The constants
// make 0xA140 index 0, 0xA17E 62, 0xA1A1 63 and 0xA240 157. Bytes outside these ranges give -1; an
// index beyond the table is held at its last slot.
long Big5Index(long value)
{
    long lead = value >> 8, trail = value & 0xFF;
    if (lead < 0xA1 || lead > 0xFE || trail < 0x40 || trail > 0xFE || (trail > 0x7E && trail < 0xA1))
        return -1;
    long index = lead * 157 + trail - 25375 + (trail <= 0xA0 ? 34 : 0);
    return index < Big5CnsMap::kBig5Entries ? index : Big5CnsMap::kBig5Entries - 1;
}

// A plane has 94 rows of 94 columns, 8836 places, so 0x012121 is index 0 and 0x022121 is 8836. The
// value carries plane, row and column in one byte each.
long CnsIndex(long value)
{
    long plane = value >> 16, row = (value >> 8) & 0xFF, column = value & 0xFF;
    if (plane < 1 || plane > 2 || row < 0x21 || row > 0x7E || column < 0x21 || column > 0x7E)
        return -1;
    long index = plane * 8836 + row * 94 + column - 11971;
    return index < Big5CnsMap::kCnsEntries ? index : Big5CnsMap::kCnsEntries - 1;
}

} // namespace big5cns

// 0xFFFF marks a character without a counterpart. No index computed here comes near it, so it
// can't be taken for a mapping.
Big5CnsMap::Big5CnsMap()
{
    for (auto& v : m_big5ToCns)
        v = 0xFFFF;
    for (auto& v : m_cnsToBig5)
        v = 0xFFFF;
}

// Reads one line "first last direction first last", Big5 before CNS, with '#' or ';' starting a
// comment. The numbers take a 0x prefix for hexadecimal. All checks come before the first store,
// so a line that gives false, a blank one too, leaves the map as it was.
bool Big5CnsMap::ApplyLine(const char* line)
{
    char text[big5cns::kLineBuffer];
    snprintf(text, sizeof text, "%s", line);
    if (char* comment = strpbrk(text, "#;"))
        *comment = 0;
    long b1 = 0, b2 = 0, c1 = 0, c2 = 0;
    char direction[2] = {};
    if (sscanf(text, "%li %li %1s %li %li", &b1, &b2, direction, &c1, &c2) != 5)
        return false;
    if (direction[0] != '-' && direction[0] != '>' && direction[0] != '<')
        return false;
    long i1 = big5cns::Big5Index(b1), i2 = big5cns::Big5Index(b2);
    long j1 = big5cns::CnsIndex(c1), j2 = big5cns::CnsIndex(c2);
    // Both ranges must hold equally many characters, or the pairs would drift apart. For
    // 0xA140-0xA1F5 and 0x012121-0x012256 both differences are 147.
    if (i1 < 0 || i2 < 0 || j1 < 0 || j2 < 0 || i2 < i1 || j2 < j1 || i2 - i1 != j2 - j1)
        return false;
    // '-' fills both directions, '>' only Big5 to CNS, '<' only the way back. One-way lines serve
    // duplicates: 0xC94A goes to 0x024442, which itself goes back to 0xDE5C. Where lines overlap,
    // the later one wins.
    for (long k = 0; k <= i2 - i1; ++k) {
        if (direction[0] != '<')
            m_big5ToCns[i1 + k] = uint16_t(j1 + k);
        if (direction[0] != '>')
            m_cnsToBig5[j1 + k] = uint16_t(i1 + k);
    }
    return true;
}

// Lines that don't parse are skipped without stopping the rest. An overlong line is cut for
// parsing, but the text still advances by its full length, so its tail isn't read as another line.
void Big5CnsMap::ReadText(const char* text)
{
    while (*text) {
        const char* end = strchr(text, '\n');
        size_t n = end ? size_t(end - text) : strlen(text);
        std::string line(text, n < size_t(big5cns::kLineBuffer - 1) ? n : size_t(big5cns::kLineBuffer - 1));
        ApplyLine(line.c_str());
        text += n;
        if (*text == '\n')
            ++text;
    }
}

// True means that the file could be opened, whatever its lines held.
bool Big5CnsMap::ReadFile(const std::string& path)
{
    FILE* f = fopen(platform::ToOsPath(path).c_str(), "rb");
    if (!f)
        return false;
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        all.append(buffer, n);
    fclose(f);
    // A NUL in the file ends the text.
    ReadText(all.c_str());
    return true;
}

// Threads that come during the first call wait until the map is filled; later reads need no lock.
// The map is never deleted, so the reference stays good until the program ends.
const Big5CnsMap& Big5CnsMap::Get()
{
    static std::once_flag once;
    static Big5CnsMap* map = nullptr;
    std::call_once(once, [] {
        map = new Big5CnsMap;
        if (!map->ReadFile(SharedPath("big5cns.map")))
            map->ReadText(big5cns::kBuiltInMap);
    });
    return *map;
}

const char* Big5CnsMap::BuiltInText() { return big5cns::kBuiltInMap; }

// The index is split again into plane, row and column: 0xA440 is slot 471, which holds 3290,
// giving plane 1, 0x44, 0x21. When false is returned, the arguments keep their values.
bool Big5CnsMap::Big5ToCns(int& plane, unsigned char& lead, unsigned char& trail) const
{
    long index = big5cns::Big5Index(long(lead) << 8 | trail);
    if (index < 0 || m_big5ToCns[index] == 0xFFFF)
        return false;
    unsigned cns = m_big5ToCns[index];
    plane = int(cns / 8836 + 1);
    lead = (unsigned char)((cns % 8836) / 94 + 0x21);
    trail = (unsigned char)(cns % 94 + 0x21);
    return true;
}

bool Big5CnsMap::CnsToBig5(int plane, unsigned char row, unsigned char column, unsigned char& lead,
                           unsigned char& trail) const
{
    long index = big5cns::CnsIndex(long(plane) << 16 | long(row) << 8 | column);
    if (index < 0 || m_cnsToBig5[index] == 0xFFFF)
        return false;
    unsigned big5 = m_cnsToBig5[index];
    lead = (unsigned char)(big5 / 157 + 0xA1);
    unsigned rest = big5 % 157;
    // Undoes the trail byte's gap: remainders 0 to 62 become 0x40 to 0x7E, and 63 to 156 become
    // 0xA1 to 0xFE.
    trail = (unsigned char)(rest < 63 ? rest + 0x40 : rest + 0x62);
    return true;
}
