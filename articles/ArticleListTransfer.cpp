// The entry points through which messages leave a folder: deleting (into the Trash
// or for good), moving and copying into another folder, routing, dropping bodies
// and removing one row. Each checks which rows may take part, asks what the user
// asked to be asked, and locks the source list before the target list.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/views/MoveUndoList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/lists/ListSet.h"

namespace listtransfer {

constexpr uint32_t kDeleteQuestion = 11125;
// Passed as questionId, this id also picks the by-filter confirmation setting in DeleteMessages,
// so it selects more than a text.
constexpr uint32_t kFilterDeleteQuestion = 11274;
constexpr uint32_t kDeleteBodiesQuestion = 11120;
constexpr int kCannotDeleteAll = 20536;
constexpr int kCannotDeleteSome = 20537;
constexpr int kCannotMoveAll = 20538;
constexpr int kCannotMoveSome = 20539;

// The rows a task is working on: bodies being fetched, messages being sent.
BitSet BusyRows(ArticleList& list)
{
    BitSet busy = list.GetQueuedSet();
    busy |= list.GetFirstSendSet();
    busy |= list.GetSecondSendSet();
    return busy;
}

// The blocked-rows tip: false when the operation is to stop.
bool PassBlocked(const BitSet& rows, const BitSet& blocked, const char* allLayout, int allId,
                 const char* someLayout, int someId)
{
    // The callers cut blocked down to rows first, so equal counts mean that nothing is left to
    // work on. With 3 rows and 3 blocked the tip ends the operation; with 1 blocked the user may
    // go on with the other 2. The blocked rows are not removed here: each caller subtracts them
    // itself.
    if (blocked.IsEmpty())
        return true;
    if (blocked.Count() >= rows.Count()) {
        RunTipDlgSimple(nullptr, allLayout, allId);
        return false;
    }
    return RunTipDlgSimple(nullptr, someLayout, someId) != ID_RESULT_CANCEL;
}

// One object without state serves both interfaces, so the same address is registered in two
// places.
class ListTransfer : public MessageTransfer, public MoveUndoOperations {
public:
    bool MoveMessages(ArticleList& source, const BitSet& rows, const DocKey& target, int mode, bool alwaysAsk,
                      bool confirm, uint32_t trashMask, ProgressDlg* progress) override
    {
        return source.MoveMessages(rows, target, mode, alwaysAsk, confirm, trashMask, progress, nullptr);
    }
    // The undo of a copy removes exactly the copies it made, kept or not: it asks
    // nothing and sends nothing to the Trash.
    void DeleteMessages(ArticleList& list, const BitSet& rows) override
    {
        ArticleListLock lock(list);
        if (ArticleListData* data = list.GetData()) {
            BitSet doomed = rows;
            // Rows being fetched or sent are dropped silently, without the tip that PassBlocked
            // would show.
            doomed.Subtract(BusyRows(list));
            if (data->DeleteRows(doomed, true))
                list.UpdateFolderCounts(false);
        }
    }
    void MoveMessagesBack(ArticleList& list, const BitSet& rows, const DocKey& source,
                          const FolderRowSets* flags) override
    {
        // The folder id, part 2 of the key, is all that is used of source. Mode 4 is not 0, so
        // busy rows are still held back, and it has the target sorted again at once.
        list.MoveMessages(rows, ArticleList::MakeKey(source[2]), 4, false, false, 0, nullptr, nullptr, flags);
    }
};

ListTransfer& Transfer()
{
    // Created at the first call and kept until the program ends, so the registered pointers stay
    // valid and can be compared when uninstalling.
    static ListTransfer transfer;
    return transfer;
}

} // namespace listtransfer

void InstallMessageTransfer()
{
    SetMessageTransfer(&listtransfer::Transfer());
    SetMoveUndoOperations(&listtransfer::Transfer());
}

void UninstallMessageTransfer()
{
    // Cleared only while it is still ours, so that a handler registered later by other code
    // survives.
    if (GetMessageTransfer() == &listtransfer::Transfer())
        SetMessageTransfer(nullptr);
    // The current operations are learned by swapping them out. If they belong to someone else they
    // are put back, with nothing registered for the moment between.
    MoveUndoOperations* previous = SetMoveUndoOperations(nullptr);
    if (previous != &listtransfer::Transfer())
        SetMoveUndoOperations(previous);
}

// Rows pass three stages: blocked ones are taken out, then the trash mask decides between a move
// into the Trash and deletion for good, and only the second asks its question here.
bool ArticleList::DeleteMessages(const BitSet& rows, bool useTrashRules, bool invertTrashRules, bool alwaysAsk,
                                 bool confirm, uint32_t questionId, MoveUndoList* undo)
{
    using namespace listtransfer;
    // Declared before the lock, so that the lock is released before the view closes.
    ArticleListView view(m_key, true, false);
    ArticleListLock lock(*this);
    if (!m_data || rows.IsEmpty())
        return false;
    FolderMgrX* folders = GetFolderMgr();
    bool isTrash = false;
    // A mask that stays 0 means deletion for good. Without useTrashRules isTrash stays false too,
    // which later affects the confirmation setting.
    uint32_t mask = 0;
    if (useTrashRules && folders)
        mask = folders->GetTrashSaveMask(GetFolder(), invertTrashRules, isTrash);

    // Busy and kept rows both block, but only those asked for count. With rows 2, 3, 5, busy 3 and
    // kept 5 and 9, blocked becomes 3 and 5, and row 2 is left.
    BitSet blocked = BusyRows(*this);
    blocked |= m_data->GetSets().keep.Bits();
    blocked &= rows;
    if (!PassBlocked(rows, blocked, "DLG_CANNOTDELETEMSGSALL", kCannotDeleteAll, "DLG_CANNOTDELETEMSGSSOME",
                     kCannotDeleteSome))
        return false;
    BitSet left = rows;
    left.Subtract(blocked);
    // The set follows the rows while the question is open and other code renumbers.
    ListSet set(m_key, left);
    if (set.IsEmpty())
        return false;

    // No question is asked on this path; alwaysAsk and confirm travel with the move. MoveMessages
    // locks this list again while it is held here, so the lock must allow the same thread to take
    // it twice.
    if (mask != 0 && folders) {
        MoveMessages(set.GetRows(), folders->GetSpecialFolderKey(SFR_Trash), 2, alwaysAsk, confirm, mask, nullptr,
                     undo);
        return true;
    }
    const uint32_t question = questionId != 0 ? questionId : kDeleteQuestion;
    // The filter question wins over isTrash. With questionId 0 in the Trash the text is the
    // ordinary one, 11125, but the Trash setting decides whether it appears.
    const ParamId param = question == kFilterDeleteQuestion ? PRM_Confirm_DeleteArticleByFilter
                          : isTrash                         ? PRM_Confirm_DeleteTrashMessages
                                                            : PRM_Confirm_DeleteArticle;
    // Without confirm nothing is asked, whatever alwaysAsk says; with it, alwaysAsk overrides a
    // setting that is off.
    if (confirm && (alwaysAsk || GetParamBool(param)) && !AskConfirm(FormatMsg(question, set.GetCount())))
        return false;
    // Data and rows are read anew after the question: the numbers in left may be out of date by
    // now, those in set are not.
    if (m_data && m_data->DeleteRows(set.GetRows(), false))
        UpdateFolderCounts(false);
    return true;
}

bool ArticleList::MoveMessages(const BitSet& rows, const DocKey& targetKey, int mode, bool alwaysAsk, bool confirm,
                               uint32_t trashMask, ProgressDlg* progress, MoveUndoList* undo,
                               const FolderRowSets* flags)
{
    using namespace listtransfer;
    // Rows naming no folder (a restore of rows that never had one) stay where they are.
    FolderMgrX* folders = GetFolderMgr();
    const FolderId target = targetKey[2];
    // Refusing the list's own folder also keeps the two locks below on two different lists.
    if (rows.IsEmpty() || target == GetFolder() || !folders || !folders->FolderExists(target))
        return false;
    ArticleListView sourceView(m_key, true, false);
    ArticleListLock lock(*this);
    ArticleListView targetView(ArticleList::MakeKey(target), true, false);
    ArticleList* targetList = targetView.GetArticleList();
    if (!m_data || !targetList)
        return false;

    BitSet transfer = rows;
    // In mode 0 busy rows go along with the rest and no tip is shown.
    if (mode != 0) {
        BitSet blocked = BusyRows(*this);
        blocked &= rows;
        if (!PassBlocked(rows, blocked, "DLG_CANNOTMOVEMSGSALL", kCannotMoveAll, "DLG_CANNOTMOVEMSGSSOME",
                         kCannotMoveSome))
            return false;
        transfer.Subtract(blocked);
    }
    bool changed = false;
    {
        ArticleListLock targetLock(*targetList);
        // Both data pointers are tested again, because the tip may have been open and the target
        // was not locked until now.
        if (!targetList->GetData() || !m_data)
            return false;
        changed = m_data->TransferMessages(transfer, *targetList->GetData(), mode, alwaysAsk, confirm, trashMask,
                                           progress, undo, flags);
        if (changed) {
            UpdateFolderCounts(false);
            targetList->UpdateFolderCounts(false);
            targetList->NotifyAll();
            // Rows coming back are sorted into their places at once, so that the
            // folder shows them there also when it opens again later.
            if (targetList->IsPinned() || mode == 3 || mode == 4)
                targetList->ResortIfNeeded(-1);
        }
    }
    return changed;
}

// Rows and mode go to the data object as they are, and its result is returned; busy rows, folder
// counts and views are not handled at this level.
bool ArticleList::ApplyRoutingCommand(const BitSet* rows, const DocKey& targetKey, int mode, ProgressDlg* progress)
{
    FolderMgrX* folders = GetFolderMgr();
    const FolderId target = targetKey[2];
    if (!folders || !folders->FolderExists(target))
        return false;
    ArticleListView sourceView(m_key, true, false);
    ArticleListLock lock(*this);
    ArticleListView targetView(ArticleList::MakeKey(target), true, false);
    ArticleList* targetList = targetView.GetArticleList();
    if (!m_data || !targetList)
        return false;
    ArticleListLock targetLock(*targetList);
    if (!targetList->GetData())
        return false;
    return m_data->ApplyRoutingCommand(rows, *targetList->GetData(), mode, progress);
}

void ArticleList::DeleteBodies(const BitSet& rows)
{
    // The question is asked before the list is locked, so the rows are kept in a ListSet meanwhile
    // and read from it only under the lock.
    ListSet set(m_key, rows);
    if (set.IsEmpty())
        return;
    if (!ConfirmIfEnabled(PRM_Confirm_DeleteArticleBody, listtransfer::kDeleteBodiesQuestion))
        return;
    ArticleListLock lock(*this);
    if (!m_data)
        return;
    // A copy, so that the iterator walks a fixed set while bodies are stripped and views are
    // notified.
    const BitSet doomed = set.GetRows();
    BitSetIterator it(doomed);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        if (m_data->StripBodyIfAllowed(row))
            NotifyRow(row, ALC_Status);
    // Once after the loop rather than for each row.
    m_data->SyncData();
}

bool ArticleList::DeleteRow(int32_t row)
{
    ArticleListLock lock(*this);
    // A negative row has no place in a bit set, so it is refused before Set.
    if (!m_data || row < 0)
        return false;
    BitSet one;
    one.Set(row);
    if (!m_data->DeleteRows(one, true))
        return false;
    UpdateFolderCounts(false);
    return true;
}
