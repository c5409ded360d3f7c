/*
 * Turns the text of a string table into an index of pointers into that same buffer. Parse reads
 * the lines twice: the first pass only counts entry lines and finds the id range, which decides
 * between a slot per id and a sorted list; the second unescapes each text where it lies and stores
 * its address. Find then reads whichever form was filled, and Lookup copies its result. The buffer
 * is changed by parsing, so it can't be parsed a second time and must stay in place while the
 * pointers are used.
 */
#include "base/StringTable.h"

#include "base/StringUtil.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

struct Line {
    char* begin;
    char* end;  // at the LF or the terminator
};

// The id of an entry line; false for any other line.
bool EntryId(const Line& line, uint32_t& id, char*& after)
{
    char* p = line.begin;
    while (p < line.end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    if (p == line.end || *p < '0' || *p > '9')
        return false;
    // Held in 64 bits so that the step past the 32-bit limit can be seen and clamped: 4294967296
    // becomes 4294967295 instead of wrapping to 0.
    uint64_t value = 0;
    for (; p < line.end && *p >= '0' && *p <= '9'; ++p)
        value = std::min<uint64_t>(value * 10 + uint64_t(*p - '0'), UINT32_MAX);  // saturates
    if (p == line.end || *p != ' ')
        return false;
    id = uint32_t(value);
    after = p + 1;
    return true;
}

template <class F>
void ForEachLine(char* text, F f)
{
    char* p = text;
    while (*p) {
        // The end of the line is found before the callback runs, because the second pass writes
        // NULs and unescaped line feeds into the line; searching afterwards would stop early.
        char* lf = strchr(p, '\n');
        char* end = lf ? lf : p + strlen(p);
        f(Line{p, end});
        if (!lf)
            break;
        p = lf + 1;
    }
}

} // namespace

// Writes over its own input: an escape never yields more characters than it takes, so the output
// can't overtake the reading position. Returns the new end and leaves the terminator to the
// caller.
char* StringTable::Unescape(char* begin, char* end)
{
    char* out = begin;
    for (char* p = begin; p < end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            *out++ = *p;
            continue;
        }
        char c = p[1];
        if (c == 'n') {
            *out++ = '\n';
            ++p;
        } else if (c == 'r') {
            *out++ = '\r';
            ++p;
        } else if (c == 't') {
            *out++ = '\t';
            ++p;
        } else if (c == 'x' || c == 'X') {
            int hi = p + 2 < end ? platform::HexDigitValue(p[2]) : -1;
            int lo = p + 3 < end ? platform::HexDigitValue(p[3]) : -1;
            if (hi < 0 || lo < 0) {
                *out++ = '\\';  // kept; reading goes on with the x
            } else {
                *out++ = char(hi * 16 + lo);
                // Three here and one from the loop pass the four characters of an escape such as
                // \x41, which gives "A".
                p += 3;
            }
        } else {
            *out++ = c;
            ++p;
        }
    }
    return out;
}

void StringTable::Parse(char* text)
{
    m_lowest = UINT32_MAX;
    m_entries = 0;
    m_slots.clear();
    m_sorted.clear();
    if (!text)
        return;

    size_t lines = 0;
    uint32_t highest = 0;
    ForEachLine(text, [&](const Line& line) {
        uint32_t id;
        char* after;
        if (!EntryId(line, id, after))
            return;
        ++lines;
        m_lowest = std::min(m_lowest, id);
        highest = std::max(highest, id);
    });
    if (lines == 0)
        return;
    // Computed in 64 bits, since ids 0 and 4294967295 together span 2^32 slots. Ids 10, 20 and
    // 100000 span 99991, more than both 65536 and 4 * 3, so they go to the sorted form.
    uint64_t span = uint64_t(highest) - m_lowest + 1;
    bool dense = span <= kMaxDenseSlots || span <= 4 * uint64_t(lines);
    if (dense)
        m_slots.assign(size_t(span), nullptr);

    ForEachLine(text, [&](const Line& line) {
        uint32_t id;
        char* after;
        if (!EntryId(line, id, after))
            return;
        char* first = static_cast<char*>(memchr(after, '"', size_t(line.end - after)));
        if (!first)
            return;
        // Searching back from the line's end lets the text hold quotes of its own. A line with a
        // single quote is skipped and leaves an earlier entry of that id standing.
        char* last = line.end - 1;
        while (last > first && *last != '"')
            --last;
        if (last == first)
            return;
        char* textEnd = Unescape(first + 1, last);
        *textEnd = 0;
        if (dense)
            m_slots[id - m_lowest] = first + 1;
        else
            m_sorted.emplace_back(id, first + 1);
    });
    if (dense) {
        m_entries = size_t(std::count_if(m_slots.begin(), m_slots.end(), [](const char* s) { return s != nullptr; }));
    } else {
        // Later lines replace earlier ones: keep the last of each id.
        std::stable_sort(m_sorted.begin(), m_sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The stable sort keeps equal ids in file order, so the last of each run is the latest
        // line.
        std::vector<std::pair<uint32_t, const char*>> unique;
        for (const auto& entry : m_sorted) {
            if (!unique.empty() && unique.back().first == entry.first)
                unique.back() = entry;
            else
                unique.push_back(entry);
        }
        m_sorted.swap(unique);
        m_entries = m_sorted.size();
    }
}

const char* StringTable::Find(uint32_t id) const
{
    // A dense table has at least one slot, so an empty slot vector means the sorted form or no
    // entries. Slots without a text hold null.
    if (!m_slots.empty()) {
        if (id < m_lowest || id - m_lowest >= m_slots.size())
            return nullptr;
        return m_slots[id - m_lowest];
    }
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), id,
                               [](const auto& entry, uint32_t key) { return entry.first < key; });
    return it != m_sorted.end() && it->first == id ? it->second : nullptr;
}

std::string StringTable::Lookup(uint32_t id) const
{
    const char* text = Find(id);
    return text ? std::string(text) : std::string();
}
