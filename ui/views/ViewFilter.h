// A compiled view: the postfix program of a view expression, run for each row of a
// message list on the row's flags, line count and date. A filter with `all` set lets
// every row pass (no view chosen). Analyse recognises the expressions simple enough
// for the view editor's check boxes and two ranges.
//
// A filter is used by one thread at a time.
#pragma once

#include "ui/views/ViewLanguage.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class ViewFilter {
public:
    // The value stack's depth; the compiler refuses programs that need more.
    static constexpr int kStackDepth = VIEW_OPERAND_LIMIT;
    // Entries of Flags beside the seven row flags.
    static constexpr int kSizeEntry = 7;
    static constexpr int kDateEntry = 8;

    // Nine entries: the seven row flags, the size (line-count) term and the date term.
    struct Flags {
        std::array<uint8_t, 9> entry{};

        bool Get(int n) const { return entry[size_t(n)] != 0; }
        void Set(int n, bool value = true) { entry[size_t(n)] = value; }
        void ClearAll() { entry.fill(0); }
        // Bit n for each of the row flags 0-6 that is set.
        uint32_t RowFlagBits() const;
    };

    ViewFilter() = default;
    explicit ViewFilter(bool matchAll) : all(matchAll) {}

    bool all = false;
    std::array<bool, VIEW_FLAG_COUNT> usesFlag{};
    // Empty until compiled (no program: every row passes); once compiled, the words
    // end with VIEWOP_END.
    std::vector<uint32_t> program;

    // Compiles the text (in the user's language) and replaces the program with its
    // words followed by VIEWOP_END; a failed compile keeps what compiled before the
    // error. The result is the parser's.
    bool Compile(const std::string& text, std::string* errorText);
    // Whether the program reads row flag i; lists compute only those flags.
    bool UsesFlag(int i) const { return i >= 0 && i < VIEW_FLAG_COUNT && usesFlag[size_t(i)]; }

    // Runs the program on one row: `flags` bit n is row flag n, `lines` the row's line
    // count, `date` its date in seconds since 1970. A row matches when exactly one
    // value is left and it is true; `mark` receives that value's mark. A malformed
    // program (too deep, operands missing at the end) matches nothing, unmarked.
    bool Evaluate(uint32_t flags, uint32_t lines, int64_t date, bool& mark) const;

    // Whether the text is a conjunction of row flags, each required or forbidden, with
    // at most one line-count and one age range, none negated, and no mark other than
    // one around the whole; fills the parts. A text that does not compile is not
    // simple, with everything cleared.
    static bool Analyse(const std::string& text, Flags& must, Flags& mustNot, ViewRange& sizeRange,
                        ViewRange& dateRange, bool& marked);
    // The text of the simple form (the view language's builder).
    static std::string BuildText(const Flags& must, const Flags& mustNot, const ViewRange& sizeRange,
                                 const ViewRange& dateRange, bool mark);

    // The start of the current local day in seconds since 1970, as the age terms count
    // days from it. Kept per thread and recomputed once the clock passes the next
    // local midnight.
    static int64_t StartOfToday();
    // The clock it reads (seconds since 1970; time() by default). Returns the previous
    // clock; tests put it back. Setting a clock, or a change of the time zone
    // announced with DayChanged, makes every thread recompute the day.
    static std::function<time_t()> SetClock(std::function<time_t()> clock);
    static void DayChanged();
};
