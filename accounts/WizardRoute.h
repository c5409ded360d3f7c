// A wizard's route: its pages in the order they follow each other, each with the
// condition on the wizard's record under which it is shown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

template <class Data>
struct WizardRoute {
    int page;
    bool (*shown)(const Data&);
};

// The page after pageId as the record stands now: the first later row whose condition
// holds. 0 after the last page and for a page the table does not have (a row with page
// 0 ends the table).
template <class Data, size_t N>
int NextWizardPage(const WizardRoute<Data> (&routes)[N], int pageId, const Data& data)
{
    const WizardRoute<Data>* end = std::end(routes);
    const WizardRoute<Data>* row =
        std::find_if(std::begin(routes), end, [pageId](const WizardRoute<Data>& r) { return r.page == pageId; });
    if (row == end || row->page == 0)
        return 0;
    for (++row; row != end; ++row) {
        if (row->shown(data))
            return row->page;
    }
    return 0;
}
