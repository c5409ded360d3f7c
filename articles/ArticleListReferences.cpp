// Finding a message again by the text that names it: in one folder, over the
// folders, and at last on the server by its Message-ID.
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/ui/ArticleOpDialogs.h"
#include "base/Format.h"
#include "base/XError.h"
#include "sessions/MsgTask.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"

namespace listreferences {

constexpr XErrorCode kNotFoundError = 0x21F8D68;
constexpr uint32_t kNotFoundMsg = 11323;
constexpr uint32_t kAskServerMsg = 11198;

} // namespace listreferences

std::string ArticleList::GetReferenceText(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetReferenceText(row) : std::string();
}

DocKey ArticleList::FindRow(const std::string& text)
{
    ArticleListLock lock(*this);
    if (!m_data || text.empty())
        return DocKey();
    // The sort has to come before the search, since a row number found earlier could name another
    // row afterwards. The -1 says there is no row to follow.
    ResortIfNeeded(-1);
    const int32_t row = m_data ? m_data->FindRowByReference(text) : -1;
    return row >= 0 ? GetPosition(row) : DocKey();
}

DocKey ArticleList::FindRowByLocation(const std::string& host, const std::string& group, uint64_t number,
                                      std::string* messageId)
{
    ArticleListLock lock(*this);
    if (!m_data || host.empty() || group.empty())
        return DocKey();
    ResortIfNeeded(-1);
    const int32_t row = m_data ? m_data->FindRowByLocation(host, group, number) : -1;
    if (row < 0)
        return DocKey();
    // The id is written only on a hit, so a miss leaves the caller's string as it was; null means
    // the caller doesn't want it.
    if (messageId)
        *messageId = m_data->GetMsgId(row);
    return GetPosition(row);
}

// Only asks whether a match exists, so unlike FindRow it needs no re-sort first.
bool ArticleList::HasMessage(const std::string& text)
{
    ArticleListLock lock(*this);
    return m_data && !text.empty() && m_data->FindRowByReference(text) >= 0;
}

std::vector<std::string> ArticleList::MakeCancelTexts(int32_t row)
{
    ArticleListLock lock(*this);
    // The bare "cancel" given without data is too short for CancelArticle to take an id from, so
    // it adds nothing there.
    return m_data ? m_data->MakeCancelTexts(row) : std::vector<std::string>{"cancel"};
}

DocKey FindRowInFolder(FolderId folder, const std::string& text)
{
    // The view lives only for this call, so the result is a key and not a pointer into the list.
    ArticleListView view(ArticleList::MakeKey(folder), true, false);
    ArticleList* list = view.GetArticleList();
    return list && view.HasOpened() ? list->FindRow(text) : DocKey();
}

DocKey FindMessageByLocation(const std::string& host, const std::string& group, uint64_t number, std::string* messageId)
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders || group.empty())
        return DocKey();
    std::vector<FolderId> ids;
    folders->FindFoldersByNewsgroup(group, ids);
    // The first folder with a match ends the search; folders that can't be opened are skipped.
    for (FolderId folder : ids) {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        ArticleList* list = view.GetArticleList();
        if (!list || !view.HasOpened())
            continue;
        DocKey found = list->FindRowByLocation(host, group, number, messageId);
        if (!found.IsEmpty())
            return found;
    }
    return DocKey();
}

// Searches from near to far: the folder in the key, then the other folders, then the server. A
// server fetch is only started here, so that path also returns an empty key. Throws XError when
// nothing was found and server search is switched off.
DocKey FindMessageByReference(const DocKey& folderKey, const std::string& text, bool mailOnly)
{
    using namespace listreferences;
    if (text.empty())
        return DocKey();
    const FolderId first = folderKey[2];
    if (first != 0 && GetFolderMessageCount(first) > 0) {
        DocKey found = FindRowInFolder(first, text);
        if (!found.IsEmpty())
            return found;
    }
    // A negative mode skips the folder search. Mail-only lookups use mode 1 whatever the setting
    // says; otherwise setting 0 gives -1, 1 gives 0, and other values give 2.
    int mode = 2;
    if (mailOnly) {
        mode = 1;
    } else {
        const int32_t scope = GetParamInt(PRM_URL_SearchGroup);
        mode = scope == 0 ? -1 : scope == 1 ? 0 : 2;
    }
    bool cancelled = false;
    FolderMgrX* folders = GetFolderMgr();
    if (mode >= 0 && folders) {
        MsgIdLookupProgress lookup(ArticleList::MakeKey(first), text, mode, &FindRowInFolder);
        folders->ForEachFolder([&lookup](FolderId folder) { lookup.FindInFolderStep(folder); });
        if (!lookup.GetFoundKey().IsEmpty())
            return lookup.GetFoundKey();
        cancelled = lookup.IsCancelled();
    }
    // A user who cancelled the lookup isn't asked about the server, and mail-only lookups never go
    // there.
    if (cancelled || mailOnly)
        return DocKey();
    if (!GetParamBool(PRM_URL_SearchServer))
        throw XError(kNotFoundError, int32_t(kNotFoundMsg), FormatMsg(kNotFoundMsg, text.c_str()));
    // Only a well-formed Message-ID goes to the server; the fetch refuses anything
    // else with its not-found box, unasked.
    if (!IsValidMessageIdForRetrieval(text) || ConfirmIfEnabled(PRM_URL_SearchServerPrompt, kAskServerMsg))
        StartMsgTask(text);
    return DocKey();
}
