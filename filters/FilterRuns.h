// What other subsystems use of a filter set: runs that decide for the headers of one
// retrieval or the messages of one download, the link that deletes the filters of a
// deleted folder, and the stored defaults of new mail filters.
#pragma once

#include "filters/MsgFilters.h"
#include "sessions/MailTaskStream.h"
#include "settings/Params.h"
#include "store/Document.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

class MsgFields;

// Keeps a filter set loaded while it lives.
class MsgFiltersView : public View {
public:
    explicit MsgFiltersView(int type);
    MsgFilters& GetFilters() { return *m_doc; }
    MsgFiltersX& X() { return m_doc->X(); }

private:
    MsgFilters* m_doc;
};

// A filter run: the first runs after the set is loaded delete the expired filters;
// renewals made during the run are written when it ends.
class MsgFiltersProc : public MsgFiltersView, public FilterRunFollower {
public:
    MsgFiltersProc(int type, FilterFolderId alwaysFolder);
    ~MsgFiltersProc() override;
    // A committed change, on the thread that committed it: the always list is filled
    // again for the run's folder, so a filter switched off or added meanwhile loses or
    // takes its effect at once. (The document's notice on the UI thread is not for
    // runs.)
    void OnFiltersCommitted() override;

protected:
    void SetAlwaysFolder(FilterFolderId folder);
    AlwaysList m_always;  // filled and read under the set's lock
    std::atomic<FilterFolderId> m_alwaysFolder;
};

class UsenetMsgFiltersProc : public MsgFiltersProc {
public:
    UsenetMsgFiltersProc();
    // The newsgroup's folder; set before the first header.
    void SetFolder(FilterFolderId folder);
    // Decides for one header; `number` is the article's line count. A Usenet decision
    // carries only the action (7 when no filter decided) and extraMark.
    void Process(std::string_view subject, std::string_view author, std::string_view newsgroups,
                 std::string_view messageId, uint32_t number, FilterDecision& decision);
};

// The error of a mail decision whose folder and default folder are both gone.
constexpr XErrorCode kNoDestinationCode = 0x2438C2B;
constexpr int32_t kNoDestinationMsg = 11336;

class MailMsgFiltersProc : public MsgFiltersProc {
public:
    // The folder messages go to when no filter decides (0: the Inbox).
    explicit MailMsgFiltersProc(FilterFolderId defaultFolder);
    // Decides for one message (`number`: its line count); true when a filter decided.
    // Without a decision the message is filed into the default folder. A filing
    // decision gives the destination's article-list key; a folder that is gone is
    // replaced by the default folder, and XError kNoDestinationCode is raised when
    // that is gone too.
    bool Process(const MsgFields& fields, uint32_t number, FilterDecision& decision, DocKey* destination,
                 std::vector<FilterMatch>* collector = nullptr, uint32_t* matchedId = nullptr);
    FilterFolderId GetDefaultFolder() const { return m_defaultFolder; }

private:
    FilterFolderId m_defaultFolder;
};

// The mail filters as a mail download's streams ask them: one run for the check.
class MailFilterRunner : public MailFilterRun {
public:
    explicit MailFilterRunner(FilterFolderId defaultFolder) : m_run(defaultFolder) {}
    // size: the message's line count, counted or estimated by the stream.
    void Process(const MsgFields& fields, uint32_t size, MailFilterResult& result, FolderId& destination) override;
    // Renews the filter that decided the last message (its hit counts only now).
    void FilterUsed() override;

private:
    MailMsgFiltersProc m_run;
    bool m_decided = false;
    uint32_t m_decidingFilter = 0;
};

// Deletes the filters bound to a folder that is being deleted, in both sets.
class FilterFolderLink {
public:
    FilterFolderLink();
    void DeleteFiltersOfFolder(FilterFolderId folder);

private:
    MsgFiltersView m_usenet;
    MsgFiltersView m_mail;
};

// The starting values of a new mail filter, kept in [EMailFilters] KillDefaults (526)
// or WatchDefaults (527).
struct FilterDefaults {
    ParamId param = PRM_EMailFilters_KillDefaults;
    std::string fieldName = "Any-Sender";
    int pasteMode = 1;
    int action = 1;
    bool extraMark = false;
    FilterFolderId folder = 0;
    bool deleteFromServer = false;
    int priority = 400;
    bool expires = false;
    int expiryDays = 30;
    bool renewOnHit = true;
    bool train = true;
    bool checkJunk = false;

    // The presets, then the values the parameter supplies, clamped.
    void Load(ParamId id);
    void Save() const;
};

// The article-list document key of a folder.
DocKey FolderListKey(FilterFolderId folder);

// The number a mail run compares ranges with: the message's line count, or, with
// [EMailFilters] EstimateLines on, its size divided by CharsPerLine.
uint32_t MailFilterNumber(uint64_t size, uint32_t countedLines);

// A filter window's query as stored in [Filters] View (Usenet) or [EMailFilters] View
// (mail).
FilterListView LoadFilterListView(int type);
void SaveFilterListView(const FilterListView& query);
