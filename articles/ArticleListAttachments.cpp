// Commands on the attachments of every selected message at once (save all, launch,
// delete the saved files) and the restore of rows of the Trash. Messages whose bodies
// are stored are handled at once; for the others a body retrieval is queued that
// carries the same action out as the bodies arrive.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/ui/ArticleOpDialogs.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "tasks/TaskMgr.h"
#include "ui/ProgressDlg.h"
#include "ui/base/BusyCursor.h"
#include "ui/lists/ListSet.h"

#include <atomic>
#include <wx/app.h>

namespace listattachments {

// Plain pointers that own nothing. The atomics cover the exchange of a pointer, not the life of
// the object, so whoever registers one must keep it alive until nobody can still be using it.
std::atomic<ArticleOpener*> g_opener{nullptr};
std::atomic<MessageTransfer*> g_transfer{nullptr};

constexpr int kProgressHelp = 20258;
constexpr uint32_t kProgressTitle = 10592;
constexpr uint32_t kProgressText = 10522;
constexpr uint32_t kAllLostOne = 11214;
constexpr uint32_t kAllLostSeveral = 11215;
constexpr uint32_t kSomeLost = 11216;

// Folder property bytes the attachment commands read.
constexpr size_t kSaveValue = 458;    // 16 bits
constexpr size_t kSaveOption = 594;
constexpr size_t kSaveDupMode = 596;
constexpr size_t kSaveErrorMode = 597;
// The folder's retrieval option: multi-part posts are fetched as one (default on).
constexpr size_t kGatherParts = 599;

// Action codes handed on to the body task, which carries the action out as the bodies arrive.
// RetrieveForAttachments itself looks only for the save code.
constexpr int kActionSave = 1;
constexpr int kActionLaunch = 2;

// Null when no opener is registered or the opener returns none; the loops over rows then skip that
// row.
std::unique_ptr<ArticleAttachmentOps> OpenRow(ArticleList& list, int32_t row)
{
    ArticleOpener* opener = g_opener.load();
    return opener ? opener->OpenArticle(list, row) : nullptr;
}

} // namespace listattachments

ArticleOpener* GetArticleOpener() { return listattachments::g_opener.load(); }
// Returns the opener registered before, so a caller can put it back later.
ArticleOpener* SetArticleOpener(ArticleOpener* opener) { return listattachments::g_opener.exchange(opener); }
MessageTransfer* GetMessageTransfer() { return listattachments::g_transfer.load(); }
MessageTransfer* SetMessageTransfer(MessageTransfer* transfer)
{
    return listattachments::g_transfer.exchange(transfer);
}

// The work list of the rows that lack their bodies; the rows whose bodies are stored
// come back in stored. expand is the folder's retrieval option. False when building
// the list was declined.
bool ArticleList::BuildAttachmentRetrieval(const BitSet& rows, bool expand, BitSet& stored,
                                           std::shared_ptr<BodyRetrievalList>& work)
{
    // Both results are cleared first, so the early returns leave no stale rows. True with a null
    // work list means there is nothing to retrieve, not that something failed. Both callers hold
    // the list's lock here.
    stored = BitSet();
    work.reset();
    if (!m_data)
        return true;
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        if (m_data->RowHasBody(row))
            stored.Set(row);
    const BitSet missing = m_data->FilterRetrievable(rows);
    BodyRetrieval* retrieval = GetBodyRetrieval();
    if (missing.IsEmpty() || !retrieval)
        return true;
    work = retrieval->MakeAttachmentList(*this, missing, expand);
    if (!work)
        return false;
    // The work list may include rows whose bodies are stored already. They are taken out of stored
    // so that no message is handled twice: with 3 and 5 stored and a work list of 5 and 8, only 3
    // stays for immediate handling.
    stored = BitSetSubtract(stored, work->GetRows());
    return true;
}

// Picks the free rows under the lock, releases it for the dialog, then locks again to split them
// into stored and missing. Stored ones are saved in the loop, the others queued at the end. False
// means no row was free, or nothing was saved or queued; a cancelled dialog or a declined work
// list gives true.
bool ArticleList::SaveAllAttachments(const BitSet& rows, bool withDialog, bool activate)
{
    ListSet set(m_key);
    int taken;
    {
        ArticleListLock lock(*this);
        // Rows already waiting in the queued set are left out, so they are not requested a second
        // time.
        BitSet free = BitSetSubtract(rows, m_rows.queued);
        taken = free.Count();
        if (taken == 0)
            return false;
        set.Attach(m_key, free);
    }
    GroupPropsBase props;
    GetGroupProps(props, true);
    std::string directory;
    bool saveOption = props.Get8(listattachments::kSaveOption) != 0;
    if (withDialog) {
        SaveAllAttachmentsDlg dialog(saveOption);
        if (dialog.RunModal() != ID_RESULT_OK)
            return true;
        directory = dialog.GetDirectory();
        saveOption = dialog.GetSaveOption();
    } else {
        props.GetAttachmentDir(directory, true, true, false);
    }

    std::shared_ptr<BodyRetrievalList> work;
    BitSet stored;
    {
        // The list was unlocked while the dialog was open, so the state of the bodies is looked up
        // only now, on the rows kept in the set.
        ArticleListLock lock(*this);
        if (!BuildAttachmentRetrieval(set.GetRows(), props.Get8(listattachments::kGatherParts) != 0, stored, work))
            return true;
        set.Attach(m_key, stored);
    }

    bool saved = false;
    if (!set.IsEmpty()) {
        wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        // The window goes (and the other windows come back) however the loop ends.
        ProgressDlg progress(main, "DLG_PROGRESS", listattachments::kProgressHelp, listattachments::kProgressTitle,
                             true, std::string());
        const bool several = taken > 1;
        if (several) {
            progress.SetRange(uint32_t(taken));
            progress.Show();
        }
        // Lives outside the loop: one carry, started from the folder's duplicate and error modes,
        // goes along with each message instead of a fresh one per message.
        AttachmentSaveCarry carry;
        carry.dupMode = props.Get8(listattachments::kSaveDupMode);
        carry.errorMode = props.Get8(listattachments::kSaveErrorMode);
        // Cancelling is checked once per message, before it is opened, and not within the saving
        // of a message.
        for (int row = set.PopNext(); row != ListSet::End && !progress.IsCancelled(); row = set.PopNext()) {
            const ArticleRow info = GetRow(row, true);
            const std::string subject = info.header->GetSubject();
            if (several)
                progress.SetControlTextFitted(ProgressDlg::ID_TEXT,
                                              FormatMsg(listattachments::kProgressText, subject.c_str()), 3);
            if (std::unique_ptr<ArticleAttachmentOps> article = listattachments::OpenRow(*this, row)) {
                AttachmentSaveRequest request;
                {
                    // The lock covers just this lookup and is released before the attachments are
                    // saved. The data is tested again because the list was unlocked in between.
                    ArticleListLock lock(*this);
                    request.locale = m_data ? m_data->GetLocale(row) : 0;
                }
                request.directory = directory;
                request.saveOption = saveOption;
                request.folderValue = props.Get16(listattachments::kSaveValue);
                request.subject = subject;
                const int answer = article->SaveAttachmentsTo(request, carry);
                // Done counts as a success and continue moves on to the next row. Any other answer
                // ends the whole command, so the retrieval below is not queued either.
                if (answer == ARTICLE_DONE)
                    saved = true;
                else if (answer != ARTICLE_CONTINUE)
                    return true;
            }
            if (several)
                progress.Advance(1);
        }
    }
    const bool queued =
        work && RetrieveForAttachments(work, listattachments::kActionSave, withDialog, directory, activate);
    return saved || queued;
}

bool ArticleList::LaunchAttachments(const BitSet& rows, bool alternative, bool activate)
{
    // Has to come before the free rows are worked out, since rows still in the queued set are
    // dropped from the request below.
    if (activate)
        CancelRetrieval(rows);
    GroupPropsBase props;
    GetGroupProps(props, true);
    ListSet set(m_key);
    std::shared_ptr<BodyRetrievalList> work;
    {
        ArticleListLock lock(*this);
        BitSet free = BitSetSubtract(rows, m_rows.queued);
        if (free.IsEmpty())
            return false;
        BitSet stored;
        if (!BuildAttachmentRetrieval(free, props.Get8(listattachments::kGatherParts) != 0, stored, work))
            return true;
        set.Attach(m_key, stored);
    }
    bool launched = false;
    // Counted before the loop takes rows out of the set. Only stored rows count: with three
    // selected and one stored, several is false.
    const bool several = set.GetCount() > 1;
    for (int row = set.PopNext(); row != ListSet::End; row = set.PopNext()) {
        std::unique_ptr<ArticleAttachmentOps> article = listattachments::OpenRow(*this, row);
        if (!article)
            continue;
        const int answer = article->LaunchAttachments(0, kAllSections, several, alternative, activate);
        if (answer == ARTICLE_DONE)
            launched = true;
        else if (answer != ARTICLE_CONTINUE)
            return true;
    }
    const bool queued =
        work && RetrieveForAttachments(work, listattachments::kActionLaunch, false, std::string(), activate);
    return launched || queued;
}

// Takes the lock itself, so callers have released theirs by then. True means the rows were marked
// or queued, false that the work list was null or empty.
bool ArticleList::RetrieveForAttachments(const std::shared_ptr<BodyRetrievalList>& work, int action,
                                         bool withDialog, const std::string& directory, bool activate)
{
    if (!work)
        return false;
    ArticleListLock lock(*this);
    const BitSet rows = work->GetRows();
    if (rows.IsEmpty())
        return false;
    // Marking needs both conditions. Offline with the parameter at 0, the rows are queued just as
    // they are online.
    if (!IsOnline() && GetParamInt(PRM_Online_AutoView) != 0) {
        // Offline the rows wait, marked, for the next retrieval of marked bodies;
        // rows marked for saving take attachments of any file type.
        MarkRows(rows, true, action == listattachments::kActionSave, nullptr);
        return true;
    }
    // The rows join the queued set before the task is started, under the same lock. Later save and
    // launch commands subtract that set from their selection.
    JoinQueuedSet(rows, activate);
    if (BodyRetrieval* retrieval = GetBodyRetrieval())
        retrieval->StartBodyTask(m_key, work, BitSet(), true, action, BitSet(), withDialog, directory, activate);
    return true;
}

// Unlike save and launch, this neither leaves out queued rows nor retrieves missing bodies; a row
// that cannot be opened is skipped.
void ArticleList::DeleteSavedFiles(const BitSet& rows)
{
    BusyCursor busy;
    ListSet set(m_key, rows);
    for (int row = set.PopNext(); row != ListSet::End; row = set.PopNext())
        if (std::unique_ptr<ArticleAttachmentOps> article = listattachments::OpenRow(*this, row))
            article->DeleteSavedFile(0, kAllSections);
}

// False only if the message could not be opened; true does not tell whether a folder was shown.
bool ArticleList::OpenAttachmentFolder(int32_t row)
{
    std::unique_ptr<ArticleAttachmentOps> article = listattachments::OpenRow(*this, row);
    if (!article)
        return false;
    article->OpenAttachmentFolder(0, kAllSections);
    return true;
}

// First sorts the selection into rows that can go back and rows whose former folder is gone, then
// asks if some are lost, and only then runs the batch. One lock spans all of it, as the row
// numbers gathered at the start are used up to the end.
void ArticleList::RestoreMessages(const BitSet& rows)
{
    ArticleListLock lock(*this);
    const int selected = rows.Count();
    if (selected == 0)
        return;
    RestoreBatch batch(*this, uint32_t(selected));
    BusyCursor busy;
    int lost = 0;
    FolderMgrX* folders = GetFolderMgr();
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        const FolderId former = GetRow(row, true).formerFolder;
        // A row naming no former folder is never lost. Without a folder manager, each row that
        // does name one counts as lost.
        if (former != 0 && !(folders && folders->FolderExists(former))) {
            ++lost;
            continue;
        }
        // Rows that name no former folder go together to folder -1.
        batch.AddRow(row, former != 0 ? former : FolderId(-1));
    }
    // The selection is not empty here, so equality means that every row is lost. The user is told,
    // and the batch is dropped without being run.
    if (lost == selected) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0,
                      selected == 1 ? listattachments::kAllLostOne : listattachments::kAllLostSeveral);
        return;
    }
    // Asked only when some rows are lost, with No as the default. Any answer but Yes returns
    // before the batch runs.
    if (lost > 0 &&
        MessageBoxMsg(nullptr, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, listattachments::kSomeLost, lost) !=
            ID_RESULT_YES)
        return;
    // Passes the number of rows added, not the number selected: with 5 selected and 2 lost, the
    // question names 2 and the batch runs with 3.
    batch.Run(uint32_t(selected - lost));
}
