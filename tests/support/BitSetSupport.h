// Row sets written and read as lists of row numbers in tests.
#pragma once

#include "base/BitSet.h"

#include <initializer_list>
#include <vector>

namespace testsupport {

inline BitSet BitSetOf(std::initializer_list<int> rows)
{
    BitSet set;
    for (int row : rows)
        set.Set(row);
    return set;
}

// The members in rising order.
inline std::vector<int> Members(const BitSet& set)
{
    std::vector<int> out;
    BitSetIterator it(set);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        out.push_back(row);
    return out;
}

} // namespace testsupport
