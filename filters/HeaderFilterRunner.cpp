// The Usenet filters as a header retrieval's new-headers buffer asks them: one run per
// retrieval, made through the maker registered here.
#include "articles/headers/NewHeadersServices.h"
#include "filters/FilterRuns.h"

#include <memory>

namespace headerfilterrunner {

class UsenetHeaderFilterRun : public HeaderFilterRun {
public:
    void SetFolder(FolderId folder) override { m_run.SetFolder(folder); }
    void Process(std::string_view subject, std::string_view author, std::string_view newsgroups,
                 std::string_view messageId, uint32_t size, int& action, bool& extraMark) override
    {
        FilterDecision decision;
        m_run.Process(subject, author, newsgroups, messageId, size, decision);
        action = decision.action;
        extraMark = decision.extraMark;
    }

private:
    UsenetMsgFiltersProc m_run;
};

// The program links the filters folder whole, so every program with filters has the
// maker installed before its first header task.
const bool g_registered =
    (SetHeaderFilterRunMaker([]() -> std::unique_ptr<HeaderFilterRun> { return std::make_unique<UsenetHeaderFilterRun>(); }),
     true);

} // namespace headerfilterrunner
