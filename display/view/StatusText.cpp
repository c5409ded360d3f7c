// The texts of the status block that stands for a message body not in the store.
#include "display/view/ArticlePaneHost.h"

#include "articles/ArticleList.h"
#include "articles/ArticleRow.h"
#include "base/AbsDate.h"
#include "base/BitSet.h"
#include "base/Format.h"
#include "settings/Params.h"
#include "tasks/TaskMgr.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace statustext {

constexpr uint32_t kLinesMsg = 10726;
constexpr uint32_t kManyLinesMsg = 10727;
// From here on the index record keeps a count rounded, so it is shown as a bound.
constexpr uint32_t kManyLines = 2000000;
// These two enclose the list of missing parts: the first takes the present and total counts, the
// second closes the sentence after the ranges.
constexpr uint32_t kPartsPresentMsg = 12206;
constexpr uint32_t kPartsMissingEndMsg = 13216;
constexpr uint32_t kNotRetrievedMsg = 10720;
constexpr uint32_t kMarkedMsg = 10721;
constexpr uint32_t kNotRetrievedOfflineMsg = 10722;
constexpr uint32_t kMarkedOfflineMsg = 10723;
constexpr uint32_t kUnavailableMsg = 10648;
constexpr uint32_t kQueuedMsg = 10649;

} // namespace statustext

bool LacksStoredBody(int state)
{
    // Each state accepted here has a text in WriteStatusText; a state added to one needs adding to
    // the other, or the block would lack its explanation.
    return state == 0 || state == 2 || state == 3 || state == ARS_Marked || state == ARS_Queued;
}

std::vector<std::pair<std::string, std::string>> ShortHeaderFields(const ArticleRow& row)
{
    std::string lines;
    // A negative size is raised to 0 first. Cast directly, -1 would become 4294967295 and be shown
    // as a very large count.
    FormatLineCount(lines, uint32_t(std::max(0, row.size)));
    return {
        {"Subject", row.header->GetSubject()},
        {"From", row.header->GetAuthor()},
        {"Date", AbsDate(time_t(row.date)).FormatRfc822()},
        {"Lines", lines},
    };
}

void WriteStatusText(std::ostream& out, int state, ArticleList* list, int32_t row)
{
    using namespace statustext;
    if (state == 3 && list) {
        uint32_t parts = 0, present = 0;
        BitSet known;
        // If the counts cannot be had, this part is left out and the general text below still
        // follows, since state 3 is handled there as well.
        if (list->GetPartCounts(row, parts, present, known)) {
            out << FormatMsg(kPartsPresentMsg, int(present), int(parts));
            WriteMissingParts(out, parts, known);
            out << FormatMsg(kPartsMissingEndMsg);
        }
    }
    if (state == 0 || state == 3 || state == ARS_Marked) {
        // Offline with AutoView on, the body comes by itself once the program is online.
        const bool later = !IsOnline() && GetParamBool(PRM_Online_AutoView);
        if (state == ARS_Marked)
            out << FormatMsg(later ? kMarkedOfflineMsg : kMarkedMsg);
        else
            out << FormatMsg(later ? kNotRetrievedOfflineMsg : kNotRetrievedMsg);
    } else if (state == 2) {
        out << FormatMsg(kUnavailableMsg);
    } else if (state == ARS_Queued) {
        out << FormatMsg(kQueuedMsg);
    }
}

void FormatLineCount(std::string& out, uint32_t lines)
{
    // The previous content is replaced, not extended. 1999999 is shown as a plain count, 2000000
    // already as a bound.
    out = FormatMsg(lines >= statustext::kManyLines ? statustext::kManyLinesMsg : statustext::kLinesMsg, unsigned(lines));
}

void WritePartRange(std::ostream& out, bool first, uint32_t from, uint32_t to)
{
    if (!first)
        out << ", ";
    // A run of one part has equal ends and is written as a single number.
    out << from;
    if (from < to)
        out << '-' << to;
}

void WriteMissingParts(std::ostream& out, uint32_t parts, const BitSet& known)
{
    bool first = true;
    bool open = false;
    uint32_t from = 0, to = 0;
    // Parts count from 1 but their bits from 0. With 8 parts of which 1, 4 and 5 are known, 2
    // opens a run and 3 extends it; 6 does not follow 3, so "2-3" is written and a new run starts,
    // giving "2-3, 6-8".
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
    // The last run has no later part to close it, so it is written here; if nothing is missing, no
    // run is open and the output stays empty.
    if (open)
        WritePartRange(out, first, from, to);
}
