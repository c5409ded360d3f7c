// The texts of the status block that stands for a message body not in the store.
#include "display/view/ArticlePaneHost.h"

#include "base/BitSet.h"
#include "base/Format.h"

#include <ostream>
#include <string>

namespace statustext {

constexpr uint32_t kLinesMsg = 10726;
constexpr uint32_t kManyLinesMsg = 10727;
// From here on the index record keeps a count rounded, so it is shown as a bound.
constexpr uint32_t kManyLines = 2000000;

} // namespace statustext

void FormatLineCount(std::string& out, uint32_t lines)
{
    out = FormatMsg(lines >= statustext::kManyLines ? statustext::kManyLinesMsg : statustext::kLinesMsg, unsigned(lines));
}

void WritePartRange(std::ostream& out, bool first, uint32_t from, uint32_t to)
{
    if (!first)
        out << ", ";
    out << from;
    if (from < to)
        out << '-' << to;
}

void WriteMissingParts(std::ostream& out, uint32_t parts, const BitSet& known)
{
    bool first = true;
    bool open = false;
    uint32_t from = 0, to = 0;
    for (uint32_t i = 1; i <= parts; ++i) {
        if (known.Test(int(i - 1)))
            continue;
        if (open && i == to + 1) {
            to = i;
            continue;
        }
        if (open) {
            WritePartRange(out, first, from, to);
            first = false;
        }
        from = to = i;
        open = true;
    }
    if (open)
        WritePartRange(out, first, from, to);
}
