/*
 * Compiles view expressions into postfix programs of 32-bit words and interprets them in two ways.
 * Evaluate runs a program on one row's values with a small fixed stack, and asks StartOfToday for
 * the day from which ages count. Analyse walks the same words without a row, stacking sets of
 * required and forbidden entries instead of truth values. The clock and a generation counter are
 * shared by all threads, while the computed day is cached per thread.
 */
#include "ui/views/ViewFilter.h"

#include "base/AbsDate.h"

#include <atomic>
#include <climits>

namespace viewfilter {

constexpr int64_t kDaySeconds = 86400;

std::function<time_t()> g_clock;
// Bumped by a new clock or a zone change; each thread's cached day compares it.
std::atomic<uint32_t> g_dayGeneration{1};

struct DayCache {
    // Differs from the counter's starting value of 1, so a thread's first call finds its cache
    // stale.
    uint32_t generation = 0;
    int64_t start = 0;  // the local day's first second
    int64_t next = 0;   // the next local day's first second
};
thread_local DayCache t_day;

time_t ReadClock() { return g_clock ? g_clock() : time(nullptr); }

// The first second of the local day that holds `seconds`.
int64_t LocalMidnight(int64_t seconds)
{
    // Going through the calendar fields gives midnight in local time; rounding down to a multiple
    // of 86400 would give it in UTC.
    const AbsDate local(time_t(seconds), AbsDate::LocalBias);
    const AbsDate midnight(local.GetYear(), local.GetMonth(), local.GetDay(), 0, 0, 0, AbsDate::LocalBias);
    return midnight.ToTimeT();
}

// An operand word as a bound: VIEW_NO_BOUND is open.
inline bool Open(uint32_t word) { return word == VIEW_NO_BOUND; }

} // namespace viewfilter

uint32_t ViewFilter::Flags::RowFlagBits() const
{
    // Entries 7 and 8, the size and date terms, lie past the loop's end. Flags 0 and 2 set give 1
    // | 4 = 5.
    uint32_t bits = 0;
    for (int n = 0; n < VIEW_FLAG_COUNT; ++n)
        if (entry[size_t(n)])
            bits |= 1u << n;
    return bits;
}

bool ViewFilter::Compile(const std::string& text, std::string* errorText)
{
    usesFlag.fill(false);
    std::vector<uint32_t> words;
    VIEWParser parser(text);
    const bool ok = parser.ParseInto(usesFlag, words, errorText);
    // Added even when parsing fails, so a compiled program is never empty. The difference matters
    // to Evaluate: an empty program passes the row, while a lone end word leaves no value on the
    // stack and rejects it.
    words.push_back(VIEWOP_END);
    program = std::move(words);
    return ok;
}

std::function<time_t()> ViewFilter::SetClock(std::function<time_t()> clock)
{
    std::function<time_t()> previous = std::move(viewfilter::g_clock);
    // The new clock is in place before the generation changes, so the recomputed day is taken from
    // it.
    viewfilter::g_clock = std::move(clock);
    DayChanged();
    return previous;
}

void ViewFilter::DayChanged() { ++viewfilter::g_dayGeneration; }

int64_t ViewFilter::StartOfToday()
{
    using namespace viewfilter;
    const int64_t now = ReadClock();
    DayCache& day = t_day;
    const uint32_t generation = g_dayGeneration.load(std::memory_order_relaxed);
    // The test against day.start catches a clock that was set back to before the cached day.
    if (day.generation != generation || now < day.start || now >= day.next) {
        day.start = LocalMidnight(now);
        // A day lasts 23 to 25 hours across a change of daylight time: the next
        // midnight is that of a moment 26 hours after this one.
        day.next = LocalMidnight(day.start + 26 * 3600);
        if (day.next <= now)  // the clock's range ends (2038): no caching
            day.next = now + 1;
        day.generation = generation;
    }
    return day.start;
}

bool ViewFilter::Evaluate(uint32_t flags, uint32_t lines, int64_t date, bool& mark) const
{
    using namespace viewfilter;
    mark = false;
    if (all || program.empty())
        return true;
    // The two arrays run in parallel: marked[i] tells whether a marked term helped to make
    // value[i] true. A false value never carries a mark.
    bool value[kStackDepth];
    bool marked[kStackDepth];
    int depth = 0;
    const uint32_t* word = program.data();
    const uint32_t* const end = word + program.size();
    // Every push and every operand read is checked: a program that is not the
    // compiler's matches nothing rather than run off its stack or its words.
    auto push = [&](bool v) {
        if (depth == kStackDepth)
            return false;
        value[depth] = v;
        marked[depth++] = false;
        return true;
    };
    for (; word < end && *word != VIEWOP_END; ++word) {
        const uint32_t op = *word;
        switch (op) {
        case VIEWOP_NOT:
            if (depth >= 1) {
                // Negation drops the mark, since the marked term is no longer what makes the
                // result true.
                value[depth - 1] = !value[depth - 1];
                marked[depth - 1] = false;
            }
            break;
        case VIEWOP_MARK:
            if (depth >= 1)
                marked[depth - 1] = value[depth - 1];
            break;
        case VIEWOP_AND:
        case VIEWOP_OR:
            if (depth >= 2) {
                const bool a = value[depth - 2], b = value[depth - 1];
                const bool result = op == VIEWOP_AND ? a && b : a || b;
                // A mark survives only through an operand that is itself true. For an OR of a true
                // unmarked term and a true marked one the result is marked; if the marked term is
                // false, it is not.
                const bool m = result && ((a && marked[depth - 2]) || (b && marked[depth - 1]));
                --depth;
                value[depth - 1] = result;
                marked[depth - 1] = m;
            }
            break;
        case VIEWOP_SIZE: {
            if (end - word < 4)  // the operands and the end word
                return false;
            const uint32_t lo = word[1], hi = word[2];
            // Stops on the second operand; the loop's own increment then moves to the next
            // operation.
            word += 2;
            // Both bounds are inclusive: 10 to 20 accepts 10 and 20.
            if (!push((Open(lo) || lines >= lo) && (Open(hi) || lines <= hi)))
                return false;
            break;
        }
        case VIEWOP_AGE: {
            if (end - word < 4)  // the operands and the end word
                return false;
            const uint32_t lo = word[1], hi = word[2];
            word += 2;
            const int64_t today = StartOfToday();
            // Ages are whole days back from today's midnight, with lo the oldest and hi the newest
            // day accepted. With lo 7 and hi 1, lower is today - 604800 and upper is today itself,
            // so the seven days before today match; hi 0 moves upper to today + 86400 and takes in
            // today as well.
            const int64_t lower = Open(lo) ? 0 : today - int64_t(lo) * kDaySeconds;
            const int64_t upper = Open(hi) ? int64_t(INT_MAX) : today - (int64_t(hi) - 1) * kDaySeconds;
            if (!push(lower <= date && date < upper))
                return false;
            break;
        }
        default:
            if (op >= VIEWOP_FLAG0 && op < VIEWOP_FLAG0 + VIEW_FLAG_COUNT) {
                if (!push((flags >> (op - VIEWOP_FLAG0)) & 1))
                    return false;
            }
            break;
        }
    }
    if (depth != 1)
        return false;
    mark = marked[0];
    return value[0];
}

bool ViewFilter::Analyse(const std::string& text, Flags& must, Flags& mustNot, ViewRange& sizeRange,
                         ViewRange& dateRange, bool& marked)
{
    must.ClearAll();
    mustNot.ClearAll();
    sizeRange.Reset();
    dateRange.Reset();
    marked = false;
    ViewFilter filter;
    if (!filter.Compile(text, nullptr))
        return false;
    // Only ever goes from true to false. The walk continues after that, so the parts are still
    // filled for an expression that is not simple.
    bool simple = true;
    // Each level describes one subexpression by the entries it requires and those it forbids; no
    // entry is in both sets of a level.
    Flags mustStack[kStackDepth];
    Flags mustNotStack[kStackDepth];
    int depth = 0;
    auto push = [&](int entry) {
        if (depth == kStackDepth) {
            simple = false;
            return;
        }
        // Levels are reused after an AND or OR has popped them, so old entries must be cleared.
        mustStack[depth].ClearAll();
        mustNotStack[depth].ClearAll();
        mustStack[depth++].Set(entry);
    };
    auto range = [&](ViewRange& r, const uint32_t* operands) {
        // Set directly: a range open on both sides is still a term of its own.
        if (r.present) {
            // A second range of the same kind cannot be represented; the first one is kept.
            simple = false;
        } else {
            r.present = true;
            r.low = operands[0];
            r.high = operands[1];
        }
    };
    const std::vector<uint32_t>& words = filter.program;
    for (size_t i = 0; i < words.size() && words[i] != VIEWOP_END; ++i) {
        // In postfix order a mark around the whole expression is the last word, so any word after
        // it shows that it covers only a part.
        if (marked)
            simple = false;
        const uint32_t op = words[i];
        switch (op) {
        case VIEWOP_NOT:
            if (depth >= 1) {
                int swapped = 0;
                Flags& m = mustStack[depth - 1];
                Flags& n = mustNotStack[depth - 1];
                for (size_t e = 0; e < m.entry.size(); ++e) {
                    // Counts the entries that are required or forbidden. Negating one term just
                    // moves it to the other set, but the negation of "A and B" is "not A or not
                    // B", which is no conjunction.
                    if (m.entry[e] != n.entry[e])
                        ++swapped;
                    std::swap(m.entry[e], n.entry[e]);
                }
                if (swapped > 1)
                    simple = false;
            }
            break;
        case VIEWOP_MARK:
            marked = true;
            break;
        case VIEWOP_OR:
        case VIEWOP_AND:
            // An OR is still merged like an AND below, so that the stack depth keeps step with the
            // program.
            if (op == VIEWOP_OR)
                simple = false;
            if (depth >= 2) {
                Flags& m = mustStack[depth - 2];
                Flags& n = mustNotStack[depth - 2];
                const Flags& m2 = mustStack[depth - 1];
                const Flags& n2 = mustNotStack[depth - 1];
                for (size_t e = 0; e < m.entry.size(); ++e) {
                    const bool mustEither = m.entry[e] || m2.entry[e];
                    const bool notEither = n.entry[e] || n2.entry[e];
                    const bool conflict = (m.entry[e] && n2.entry[e]) || (m2.entry[e] && n.entry[e]);
                    m.entry[e] = !conflict && mustEither;
                    n.entry[e] = !conflict && !mustEither && notEither;
                }
                --depth;
            }
            break;
        case VIEWOP_SIZE:
        case VIEWOP_AGE:
            if (i + 3 >= words.size())
                return false;
            range(op == VIEWOP_SIZE ? sizeRange : dateRange, &words[i + 1]);
            i += 2;
            // The bounds are already stored in the range; the stack entry only records that the
            // term exists, so that a later NOT can move it to the forbidden set.
            push(op == VIEWOP_SIZE ? kSizeEntry : kDateEntry);
            break;
        default:
            if (op >= VIEWOP_FLAG0 && op < VIEWOP_FLAG0 + VIEW_FLAG_COUNT)
                push(int(op - VIEWOP_FLAG0));
            break;
        }
    }
    if (depth == 1) {
        must = mustStack[0];
        mustNot = mustNotStack[0];
        // A negated range would mean everything outside its bounds, which one low and high pair
        // cannot express.
        if (mustNot.Get(kSizeEntry) || mustNot.Get(kDateEntry))
            simple = false;
    }
    return simple;
}

std::string ViewFilter::BuildText(const Flags& must, const Flags& mustNot, const ViewRange& sizeRange,
                                  const ViewRange& dateRange, bool mark)
{
    // The size and date entries of the two sets are not passed on; for those terms the builder
    // gets only the ranges.
    return BuildViewText(must.RowFlagBits(), mustNot.RowFlagBits(), sizeRange, dateRange, mark);
}
