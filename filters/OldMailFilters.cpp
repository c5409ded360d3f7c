// The mail filter set as the receiver of the old mail-filter file's definitions,
// which the mail-check scheduler converts once.
#include "filters/FilterLanguage.h"
#include "filters/FilterRecords.h"
#include "filters/FilterRuns.h"
#include "sessions/MailMgr.h"

namespace oldmailfilters {

// An old definition matched the pattern literally in the field; bit 1 asked for the
// whole value, bit 0 for the case as written.
std::string BuildFilterText(const std::string& field, const std::string& pattern, uint32_t flags)
{
    return MakeFieldRegexTerm(field, pattern, (flags & 2) != 0, (flags & 1) != 0);
}

class MailFilterSet : public OldMailFilterSink {
public:
    int CountMailFilters() override
    {
        MsgFiltersView view(FILTER_SET_MAIL);
        return view.X().Count();
    }
    void AddMailFilters(const std::vector<Filter>& definitions) override
    {
        std::vector<MsgFilter> filters;
        for (const Filter& definition : definitions) {
            MsgFilter filter;
            filter.priority = definition.priority;
            filter.action = 3;  // file into the folder
            filter.text = BuildFilterText(definition.field, definition.pattern, definition.flags);
            filter.expires = false;
            filter.expiryDays = 30;
            filter.renewOnHit = true;
            filter.folder = definition.folder;
            filter.train = true;
            filters.push_back(std::move(filter));
        }
        MsgFiltersView view(FILTER_SET_MAIL);
        view.X().AddFilters(filters);
    }
};

MailFilterSet g_set;
// The program links the filters whole, so the set is there before the scheduler
// starts.
const bool g_registered = (SetOldMailFilterSink(&g_set), true);

} // namespace oldmailfilters
