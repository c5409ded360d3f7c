/*
 * Runs a filter set over messages one by one and turns its answers into an action and a folder
 * that exists. A run attaches to the set's shared document, fills its own always list and becomes
 * a follower, so a commit refills that list while the run lives. Mail passes through a second
 * layer that supplies the default folder and hands the result to the download, which confirms the
 * hit afterwards with FilterUsed. Two static objects hook this code into folder deletion and mail
 * checks at program start. The rest reads and writes filter settings as parameter text.
 */
#include "filters/FilterRuns.h"

#include "base/StartLog.h"
#include "base/XError.h"
#include "sessions/GetMail.h"
#include "store/FolderMgr.h"
#include "store/FolderOpsServices.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace filterruns {

// Folder 0 and a missing folder manager both count as a folder that is gone, so callers need no
// separate test before falling back.
bool FolderExists(FilterFolderId folder)
{
    FolderMgrX* manager = GetFolderMgr();
    return folder != 0 && manager && manager->FolderExists(folder);
}

FilterFolderId Inbox()
{
    FolderMgrX* manager = GetFolderMgr();
    return manager ? manager->GetSpecialFolder(SFR_Inbox) : 0;
}

// The folder manager's way to the filters of a folder it deletes.
class FolderFilterRemoval : public MsgFiltersInterface {
public:
    FolderFilterRemoval() { SetMsgFilters(this); }
    void RemoveFolderFilters(FolderId id) override
    {
        // The link lives for this one call, so the static object itself keeps neither filter set
        // loaded.
        FilterFolderLink link;
        link.DeleteFiltersOfFolder(id);
    }
};

// The constructor registers the object's own address, so it needs static lifetime.
FolderFilterRemoval g_folderFilterRemoval;

// Each mail check runs the mail filters with the account's folder as their default.
std::unique_ptr<MailFilterRun> MakeMailFilterRun(FolderId defaultFolder)
{
    return std::make_unique<MailFilterRunner>(defaultFolder);
}

struct MailFilterRunRegistration {
    MailFilterRunRegistration() { SetMailFilterRunFactory(&MakeMailFilterRun); }
} g_mailFilterRunRegistration;

} // namespace filterruns

using namespace filterruns;

DocKey FolderListKey(FilterFolderId folder) { return DocKey(DK_ArticleList, 0, folder, 0, 0, 0xFFFFFFFF, 0); }

// The cast relies on the document index creating a MsgFilters for every key of this kind.
MsgFiltersView::MsgFiltersView(int type) : m_doc(static_cast<MsgFilters*>(Attach(MsgFiltersKey(type)))) {}

MsgFiltersProc::MsgFiltersProc(int type, FilterFolderId alwaysFolder) : MsgFiltersView(type), m_alwaysFolder(alwaysFolder)
{
    // Until the set has committed twice, a run clears out the expired filters first.
    X().DeleteExpired(X().CommitCount() < 2);
    // The run is not a follower yet, so a commit made by the deletion above does not reach it;
    // filling afterwards takes in the result.
    X().FillAlwaysList(m_always, m_alwaysFolder);
    GetFilters().AddFollower(this);
}

MsgFiltersProc::~MsgFiltersProc()
{
    // Leaving comes first: the set calls followers under the lock this takes, so no commit, not
    // even one from the save below, can reach a run being destroyed.
    GetFilters().RemoveFollower(this);
    try {
        X().SaveIfDirty();
    } catch (const XError& e) {
        // An XError escaping a destructor would end the program, so a failed save is only logged.
        StartLog::Write(std::string("Filters: the renewed filters could not be saved: ") + e.what());
    }
}

void MsgFiltersProc::OnFiltersCommitted() { X().FillAlwaysList(m_always, m_alwaysFolder); }

void MsgFiltersProc::SetAlwaysFolder(FilterFolderId folder)
{
    // Stored before the fill, so that a commit on another thread refills the list for the new
    // folder too.
    m_alwaysFolder = folder;
    X().FillAlwaysList(m_always, folder);
}

UsenetMsgFiltersProc::UsenetMsgFiltersProc() : MsgFiltersProc(FILTER_SET_USENET, 0) {}

void UsenetMsgFiltersProc::SetFolder(FilterFolderId folder) { SetAlwaysFolder(folder); }

void UsenetMsgFiltersProc::Process(std::string_view subject, std::string_view author, std::string_view newsgroups,
                                   std::string_view messageId, uint32_t number, FilterDecision& decision)
{
    decision = X().RunUsenet(subject, author, newsgroups, messageId, number, m_alwaysFolder, m_always);
    decision.deleteFromServer = false;
    decision.folder = 0;
    decision.train = false;
    decision.checkJunk = false;
}

MailMsgFiltersProc::MailMsgFiltersProc(FilterFolderId defaultFolder)
    : MsgFiltersProc(FILTER_SET_MAIL, 0), m_defaultFolder(defaultFolder ? defaultFolder : Inbox())
{
}

bool MailMsgFiltersProc::Process(const MsgFields& fields, uint32_t number, FilterDecision& decision,
                                 DocKey* destination, std::vector<FilterMatch>* collector, uint32_t* matchedId)
{
    decision = X().RunMail(fields, number, m_always, collector, matchedId);
    const bool decided = decision.action != FilterDecision::kNoDecision;
    // Undecided mail still leaves with a usable decision, action 3 into the default folder; only
    // the return value tells it from a filter's choice.
    if (!decided) {
        decision = FilterDecision();
        decision.action = 3;
        decision.folder = m_defaultFolder;
    } else if (decision.action != 0 && !FolderExists(decision.folder)) {
        decision.folder = m_defaultFolder;
    }
    if (decision.action != 0) {
        // Checks the default folder as well, whether it came from no decision or replaced a lost
        // one. Action 0 needs no folder and leaves the destination key untouched.
        if (!FolderExists(decision.folder))
            throw XError(kNoDestinationCode, kNoDestinationMsg);
        if (destination)
            *destination = FolderListKey(decision.folder);
    }
    return decided;
}

void MailFilterRunner::Process(const MsgFields& fields, uint32_t size, MailFilterResult& result,
                               FolderId& destination)
{
    FilterDecision decision;
    std::vector<FilterMatch> matches;
    // The deciding filter's hit waits for FilterUsed: routing may still file the
    // message elsewhere.
    m_decidingFilter = 0;
    m_decided = m_run.Process(fields, size, decision, nullptr, &matches, &m_decidingFilter);
    result.matched = m_decided;
    result.priority = matches.empty() ? 0 : matches.front().priority;
    result.allowRouting = decision.checkJunk;
    result.checkJunk = decision.checkJunk;
    result.train = decision.train;
    result.matches.clear();
    // Priorities are raised to 0 before the unsigned conversion: -5 becomes 0 and not 4294967291.
    for (const FilterMatch& match : matches)
        result.matches.push_back(MailFilterMatch{match.text, int32_t(match.action),
                                                 uint32_t(std::max(match.priority, 0)), FolderId(match.folder)});
    result.action = decision.action;
    result.deleteFromServer = decision.deleteFromServer;
    FilterDecision::StatusOf(decision, result.storeMode, result.storeAsRead);
    destination = decision.action != 0 ? decision.folder : 0;
}

void MailFilterRunner::FilterUsed()
{
    if (!m_decided)
        return;
    // Cleared before renewing, so a second call for the same message does nothing. The renewal is
    // saved when the run ends.
    m_decided = false;
    m_run.X().RenewFilter(m_decidingFilter);
}

FilterFolderLink::FilterFolderLink() : m_usenet(FILTER_SET_USENET), m_mail(FILTER_SET_MAIL) {}

void FilterFolderLink::DeleteFiltersOfFolder(FilterFolderId folder)
{
    m_usenet.X().DeleteFiltersOfFolder(folder);
    m_mail.X().DeleteFiltersOfFolder(folder);
}

void FilterDefaults::Load(ParamId id)
{
    *this = FilterDefaults();
    // Set after the reset above, which would put the kill parameter back.
    param = id;
    const bool watch = id == PRM_EMailFilters_WatchDefaults;
    action = watch ? 3 : 1;
    priority = watch ? 600 : 400;
    folder = Inbox();
    const std::string text = GetParamString(id);
    char name[41] = {};
    unsigned values[11] = {};
    unsigned long long folderValue = 0;
    // The field name takes at most 40 characters; the folder is read wide and checked.
    const int n = std::sscanf(text.c_str(), "%40s %u %u %u %llu %u %u %u %u %u %u %u", name, &values[0], &values[1],
                              &values[2], &folderValue, &values[3], &values[4], &values[5], &values[6], &values[7],
                              &values[8], &values[9]);
    // The count tells how far the text could be read, and later fields keep their presets:
    // "Any-Sender 2 1" gives 3, setting name, paste mode and action only. An empty text changes
    // nothing.
    if (n >= 1)
        fieldName = name;
    if (n >= 2)
        pasteMode = int(values[0]);
    if (n >= 3)
        action = int(values[1]);
    if (n >= 4)
        extraMark = values[2] != 0;
    // A number beyond 32 bits becomes 0 instead of being cut to some other folder's id; the last
    // check then picks the Inbox.
    if (n >= 5)
        folder = folderValue <= UINT32_MAX ? FilterFolderId(folderValue) : 0;
    if (n >= 6)
        deleteFromServer = values[3] != 0;
    // Limited while still unsigned, so 4000000000 gives 1000 and cannot turn negative.
    if (n >= 7)
        priority = int(std::min(values[4], 1000u));
    if (n >= 8)
        expires = values[5] != 0;
    if (n >= 9)
        expiryDays = int(std::min(values[6], 2000u));
    if (n >= 10)
        renewOnHit = values[7] != 0;
    if (n >= 11)
        train = values[8] != 0;
    if (n >= 12)
        checkJunk = values[9] != 0;
    // The lower bound matters because large unsigned values turn negative as int: 4294967295
    // arrives as -1 and becomes 2.
    if (pasteMode < 0 || pasteMode > 3)
        pasteMode = 2;
    if (action < 0 || action > 5)
        action = 3;
    if (!FolderExists(folder))
        folder = Inbox();
}

void FilterDefaults::Save() const
{
    // A blank or an empty name would shift every number after it.
    std::string name = fieldName.substr(0, 40);
    // Load reads the name up to the first white space. The underscores stay when it is read back.
    for (char& c : name)
        if (c == ' ' || c == '\t')
            c = '_';
    if (name.empty())
        name = "Any-Sender";
    // Large enough for the longest line: 40 characters of name, eleven numbers of up to 10 digits
    // and eleven blanks make 161.
    char line[200];
    std::snprintf(line, sizeof line, "%s %u %u %u %lu %u %u %u %u %u %u %u", name.c_str(), unsigned(pasteMode),
                  unsigned(action), unsigned(extraMark), (unsigned long)folder, unsigned(deleteFromServer),
                  unsigned(priority), unsigned(expires), unsigned(expiryDays), unsigned(renewOnHit), unsigned(train),
                  unsigned(checkJunk));
    SetParamString(param, line);
}

uint32_t MailFilterNumber(uint64_t size, uint32_t countedLines)
{
    if (!GetParamInt(PRM_EMailFilters_EstimateLines))
        return countedLines;
    // At least 1, so a setting of 0 cannot divide by zero. With 80 characters per line, 4000 bytes
    // count as 50 lines; quotients beyond 32 bits stop at the maximum.
    const uint64_t perLine = uint64_t(std::max(1, GetParamInt(PRM_EMailFilters_CharsPerLine)));
    return uint32_t(std::min<uint64_t>(size / perLine, UINT32_MAX));
}

FilterListView LoadFilterListView(int type)
{
    FilterListView query;
    // The stored text holds only flags and folder, so the type comes from the caller.
    query.type = type;
    query.FromText(GetParamString(type == FILTER_SET_MAIL ? PRM_EMailFilters_View : PRM_Filters_View));
    return query;
}

void SaveFilterListView(const FilterListView& query)
{
    SetParamString(query.type == FILTER_SET_MAIL ? PRM_EMailFilters_View : PRM_Filters_View, query.ToText());
}
