// The filters as a refilter of a folder asks them: the Usenet filters for the rows
// that hold only a header, the mail filters (with the Inbox as their default folder)
// for stored messages. Registered with the article lists as the program starts.
#include "articles/folder/Refilter.h"
#include "base/XError.h"
#include "filters/FilterRuns.h"

#include <memory>

namespace refilterrunner {

class FolderRefilterRun : public RefilterRun {
public:
    explicit FolderRefilterRun(FolderId folder) : m_mail(0) { m_usenet.SetFolder(folder); }

    void ProcessHeader(std::string_view subject, std::string_view author, std::string_view messageId, uint32_t size,
                       RefilterDecision& decision) override
    {
        FilterDecision result;
        m_usenet.Process(subject, author, std::string_view(), messageId, size, result);
        decision = RefilterDecision();
        decision.code = result.action;
        decision.keep = result.extraMark;
    }

    bool ProcessMessage(const MsgFields& fields, uint32_t size, RefilterDecision& decision) override
    {
        decision = RefilterDecision();
        FilterDecision result;
        DocKey destination;
        try {
            if (!m_mail.Process(fields, size, result, &destination))
                return false;
        } catch (const XError& error) {
            // Neither the filter's folder nor the Inbox exists: nowhere to file it.
            if (error.GetCode() != kNoDestinationCode)
                throw;
            return false;
        }
        decision.code = result.action;
        decision.keep = result.extraMark;
        decision.checkJunk = result.checkJunk;
        decision.target = result.action != 0 ? FolderId(destination[2]) : 0;
        return true;
    }

private:
    UsenetMsgFiltersProc m_usenet;
    MailMsgFiltersProc m_mail;
};

// The program links the filters folder whole, so the maker is in place before the
// first refilter.
const bool g_registered =
    (SetRefilterRunMaker([](FolderId folder) -> std::unique_ptr<RefilterRun> {
         return std::make_unique<FolderRefilterRun>(folder);
     }),
     true);

} // namespace refilterrunner
