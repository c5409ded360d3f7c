// Copying, moving, deleting into the Trash and restoring messages between two
// folders. The target's index is read once, every copied record is appended to it in
// memory and the whole index is written back once at the end: one commit per
// transfer, however many messages it carries.
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/data/ArticleIdTable.h"
#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderStore.h"
#include "articles/folder/MessageRouting.h"
#include "articles/views/MoveUndoList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "content/Message.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "ui/ProgressDlg.h"
#include "ui/base/BusyCursor.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <memory>

namespace articletransfer {

// Moves message records between two folder files in three stages: decide which rows go, copy their
// stored blocks and collect the new records in memory, then rewrite the target's index and delete
// the source rows. TransferMessages does this for user commands with questions, routing and undo,
// MoveRowsByFilter for filter results without them, and ApplyRoutingCommand runs the routing
// command over rows without copying anything. The source is touched after the target's index is
// written, so a failure in the copy stage leaves the source rows in place. The installed routing
// object and the training request in force are shared through namespace variables.
std::atomic<MessageRouting*> g_routing{nullptr};
// The training command's move in force (UI thread only).
const MoveTrainingRequest* g_training = nullptr;

constexpr uint32_t kTargetFullError = 0x25C289F;
constexpr uint32_t kTargetFullMsg = 11334;
constexpr int kProgressHelp = 20259;
// Progress texts by mode: copy, move, delete to the Trash, restore, move back.
constexpr uint32_t kProgressText[5] = {10534, 10531, 10532, 10533, 10531};
constexpr uint32_t kDeletedOnly = 11125;
constexpr uint32_t kToTrashOnly = 11121;
constexpr uint32_t kMixedHead = 12003;
constexpr uint32_t kRoutingFailedTitle = 13198;
constexpr uint32_t kRoutingFailedRowsTitle = 13196;
constexpr uint32_t kRoutingProgressText = 13189;
constexpr uint32_t kCancelRemainingText = 13235;
// The duplicate questions: all duplicates (copy, move), some (copy, move).
constexpr uint32_t kAllDuplicates[2] = {11245, 11246};
constexpr uint32_t kSomeDuplicates[2] = {11247, 11248};

// Kind bits of the Trash mask.
constexpr uint32_t kKindHeaderOnly = 1;
constexpr uint32_t kKindGroup = 2;
constexpr uint32_t kKindMail = 4;
constexpr uint32_t kKindOutgoing = 8;

// The order of the tests decides the kind: an outgoing message without a body counts as outgoing,
// and mail without a body counts as header-only, not as mail. Each record gets exactly one bit, so
// the four counts of a delete add up without overlap.
uint32_t KindOf(const ArticleRec& record)
{
    if (record.IsOutgoing())
        return kKindOutgoing;
    if (!record.HasBody())
        return kKindHeaderOnly;
    if (record.IsMail())
        return kKindMail;
    return kKindGroup;
}

// Turns the single kind bit into its slot in the four counters: 1, 2, 4 and 8 become 0, 1, 2 and
// 3. It expects one bit, not a mask; any other value lands in slot 3.
int KindIndex(uint32_t kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == 4 ? 2 : 3; }

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// A progress window made by the transfer is hidden on every way out, also when an
// error passes, so the other windows are enabled again.
class OwnProgress {
public:
    // Uses the caller's window when one is given and leaves its showing and hiding to the caller.
    // Otherwise it makes its own, which exists even when not shown, so the code using it needs no
    // null test.
    OwnProgress(ProgressDlg* given, bool show)
    {
        if (given) {
            m_dlg = given;
            return;
        }
        m_own = std::make_unique<ProgressDlg>(MainWindow(), "DLG_COPYMOVEARTICLES", kProgressHelp, 0, false,
                                              std::string());
        m_dlg = m_own.get();
        if (show)
            m_dlg->Show();
    }
    ~OwnProgress()
    {
        if (m_own)
            m_own->Hide();
    }
    ProgressDlg* operator->() const { return m_dlg; }
    ProgressDlg* Get() const { return m_dlg; }

private:
    // Set only when the window was made here; the destructor uses this to tell it from a caller's
    // window, which it leaves alone.
    std::unique_ptr<ProgressDlg> m_own;
    ProgressDlg* m_dlg = nullptr;
};

FolderMgrX& Folders()
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        throw XError(0, -1, "The folder manager is not running.");
    return *folders;
}

// The routing command with its question after a failure: 0 copy the message, 1 skip
// it, 2 stop.
int RunRouting(ArticleList& source, const ArticleRec& record, int32_t row, ArticleList& target, int mode,
               bool single, int32_t remaining, uint32_t titleId, MoveRoutingState& state)
{
    // The pointer is loaded once and used for all retries of this row, so a routing object that is
    // being replaced must outlive a command still running. With none installed the result is 0 and
    // the transfer goes on as if the command had succeeded.
    MessageRouting* routing = g_routing.load();
    if (!routing)
        return 0;
    // An answer of 0 from the question goes round the loop and runs the command again for the same
    // row; 1 and 2 leave it and are passed on to the caller.
    while (routing->ZoneMessageCommand(source, record, row, target, mode, single, state) != 0) {
        int answer = AskCancelRemaining(remaining, titleId);
        if (answer != 0)
            return answer;
    }
    return 0;
}

// The header line a copied news message gets naming the group it came from: only
// when the source folder's plan names one.
std::string GroupLine(const GroupPropsBase& sourceProps, const ArticleRec& record)
{
    // Mail gets no line. When the properties say a plan is named but FindPlan returns null, the
    // line is still written, with an empty group name.
    if (record.IsMail() || !sourceProps.HasNamedNewsPlan())
        return std::string();
    const NewsPlan* plan = sourceProps.newsPlan.FindPlan();
    return "X-Pelbo-Group: " + (plan ? plan->groupName : std::string()) + "\r\n";
}

// The state of one move: the training command's choices when one is in force.
std::unique_ptr<MoveRoutingState> NewRoutingState()
{
    auto state = std::make_unique<MoveRoutingState>();
    if (g_training)
        state->training = g_training->training;
    return state;
}

} // namespace articletransfer

const MoveTrainingRequest* GetMoveTrainingRequest() { return articletransfer::g_training; }

// Keeps the address of the request, not a copy, so the request must outlive this object. The
// previous request is remembered so that scopes can nest; they have to end in reverse order for
// the right one to come back.
ScopedMoveTraining::ScopedMoveTraining(const MoveTrainingRequest& request) : m_previous(articletransfer::g_training)
{
    articletransfer::g_training = &request;
}

ScopedMoveTraining::~ScopedMoveTraining() { articletransfer::g_training = m_previous; }

MessageRouting* GetMessageRouting() { return articletransfer::g_routing.load(); }
// Swaps the object in atomically and returns the former one, so the caller can put it back or
// dispose of it. Ownership is not taken here.
MessageRouting* SetMessageRouting(MessageRouting* routing) { return articletransfer::g_routing.exchange(routing); }

// Maps the answer to the outcomes of RunRouting: Yes skips this message and goes on, No stops the
// whole transfer, and Cancel or closing the box gives 0, which means another try. With one message
// or none remaining there is nothing further to ask about, so it is skipped without a question.
int AskCancelRemaining(int32_t remaining, uint32_t titleId)
{
    if (remaining <= 1)
        return 1;
    switch (MessageBoxMsg(nullptr, wxYES_NO | wxCANCEL | wxICON_QUESTION, titleId,
                          articletransfer::kCancelRemainingText, int(remaining))) {
    case ID_RESULT_YES:
        return 1;
    case ID_RESULT_NO:
        return 2;
    default:
        return 0;
    }
}

// Because the mask works by kind, all messages of one kind share one fate and a single line can
// describe them. With mask 6, a count of 3 for bit 4 gives the to-Trash text with the folder name,
// while a count of 3 for bit 8 gives the deleted text. A count of zero gives an empty string,
// which the caller leaves out.
std::string FormatDeleteCountLine(uint32_t count, uint32_t kindBit, uint32_t trashMask, uint32_t deletedId,
                                  uint32_t toTrashId, const std::string& trashName)
{
    if (count == 0)
        return std::string();
    if (trashMask & kindBit)
        return FormatMsg(toTrashId, int(count), trashName.c_str());
    return FormatMsg(deletedId, int(count));
}

// Returns false when nothing was done because the user declined or the target takes none of the
// rows, and true otherwise, also after a cancel midway. Modes are 0 copy, 1 move, 2 delete, 3
// restore and 4 move back. When flags is given, the new rows take their marks from it instead of
// from this folder's sets.
bool ArticleListData::TransferMessages(const BitSet& rows, ArticleListData& target, int mode, bool alwaysAsk,
                                       bool confirm, uint32_t trashMask, ProgressDlg* progress, MoveUndoList* undo,
                                       const FolderRowSets* flags)
{
    using namespace articletransfer;
    EnsureFiles();
    target.EnsureFiles();
    FolderMgrX& folders = Folders();
    const int32_t selected = rows.Count();
    // The count includes the header record, so it is at least 1 even for an empty index. Row r is
    // records[r + 1]: with t = 11 the target has rows 0 to 9, and the first copy becomes row 10 at
    // records[11].
    const int32_t t = int32_t(target.GetCount() < 1 ? 1 : target.GetCount());
    std::vector<ArticleRec> records(static_cast<size_t>(t));
    records.reserve(size_t(t) + size_t(selected));
    records[0] = target.m_header;
    ReadIndexRecords(target, records.data() + 1, t - 1);

    // working holds the source rows still to be copied and done the source rows to delete at the
    // end, while created holds row numbers of the target. Mixing the two numberings would mark or
    // delete the wrong messages.
    BitSet working = rows;
    BitSet done = BitSet::EmptyLike(rows);
    BitSet created;

    GroupPropsBase sourceProps, targetProps;
    GetGroupProps(sourceProps, true);
    target.GetGroupProps(targetProps, true);
    const uint8_t sourceLocale = uint8_t(sourceProps.Get32(GP_LOCALE));
    const bool localeDiffers = sourceProps.Get32(GP_LOCALE) != targetProps.Get32(GP_LOCALE);

    std::unique_ptr<CopyArticleIdTable> ids;
    // Duplicates are looked for in a copy or move alone, and both folders need their list object
    // for the table. Without it no duplicates are counted and no question follows.
    if ((mode == 0 || mode == 1) && target.m_list && m_list) {
        ids = std::make_unique<CopyArticleIdTable>(target.m_list, uint32_t(t - 1), m_list);
        for (int32_t row = 0; row < t - 1; ++row)
            ids->Add(records[size_t(row) + 1], row);
    }

    uint32_t mailWithBody = 0;
    uint32_t duplicates = 0;
    BitSet duplicateRows;
    uint32_t kindCounts[4] = {};
    uint32_t toTrash = 0, deleted = 0;
    {
        BitSetIterator it(rows);
        for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
            ArticleRec record;
            if (!ReadRecord(row, record))
                continue;
            if (record.HasBody() && record.IsMail())
                ++mailWithBody;
            if (ids && ids->Contains(row, record)) {
                ++duplicates;
                duplicateRows.Set(row);
            }
            // A kind outside the Trash mask is deleted for good: its row leaves working and goes
            // straight into done, so it is removed at the end without a copy. With mask 4, three
            // mails and two group messages give toTrash 3 and deleted 2.
            if (mode == 2) {
                uint32_t kind = KindOf(record);
                ++kindCounts[KindIndex(kind)];
                if (trashMask & kind) {
                    ++toTrash;
                } else {
                    ++deleted;
                    working.Clear(row);
                    done.Set(row);
                }
            }
        }
    }

    const FolderId junk = folders.GetSpecialFolder(SFR_Junk);
    const FolderId trash = folders.GetSpecialFolder(SFR_Trash);
    const bool targetIsJunk = junk != 0 && target.m_id == junk;
    const bool targetIsTrash = trash != 0 && target.m_id == trash;
    // The Junk folder is refused when no selected row is mail with a body. This comes before the
    // questions, so the user is not asked about a transfer that cannot happen.
    if (targetIsJunk && mailWithBody == 0)
        return false;

    if (mode == 2 && confirm) {
        const bool askToTrash = alwaysAsk || GetParamBool(PRM_Confirm_DeleteArticleToTrash);
        const bool askDeleted = alwaysAsk || GetParamBool(PRM_Confirm_DeleteArticle);
        const std::string trashName = folders.GetSpecialFolderName(SFR_Trash);
        std::string text;
        if (toTrash == 0 && deleted > 0 && askDeleted) {
            text = FormatMsg(kDeletedOnly, int(deleted));
        } else if (deleted == 0 && toTrash > 0 && askToTrash) {
            text = FormatMsg(kToTrashOnly, int(toTrash), trashName.c_str());
        } else if (deleted > 0 && toTrash > 0 && (askToTrash || askDeleted)) {
            // With both fates in one delete, either of the two settings is enough to ask, and the
            // text lists the kinds present line by line. If the settings call for no question,
            // text stays empty and the delete goes on.
            struct Line {
                uint32_t bit, deletedId, toTrashId;
            };
            static constexpr Line kLines[] = {{kKindHeaderOnly, 12004, 12007},
                                              {kKindGroup, 12005, 12008},
                                              {kKindMail, 12010, 12009},
                                              {kKindOutgoing, 12201, 12202}};
            text = FormatMsg(kMixedHead);
            for (const Line& line : kLines) {
                std::string one = FormatDeleteCountLine(kindCounts[KindIndex(line.bit)], line.bit, trashMask,
                                                        line.deletedId, line.toTrashId, trashName);
                if (!one.empty())
                    text += "\n" + one;
            }
        }
        if (!text.empty() && !AskConfirm(text))
            return false;
    }

    // Into Junk, duplicates are copied without asking. Elsewhere No means different things: if all
    // rows are duplicates nothing is left and the transfer ends, otherwise just the duplicates
    // drop out. With 5 rows selected and 2 duplicates, No leaves 3 to copy, and on a move the 2
    // stay in the source because they do not enter done.
    if ((mode == 0 || mode == 1) && duplicates > 0) {
        const bool all = int32_t(duplicates) == selected;
        int answer = ID_RESULT_YES;
        if (!targetIsJunk) {
            answer = all ? MessageBoxMsg(nullptr, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, kAllDuplicates[mode])
                         : MessageBoxMsg(nullptr, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, 0,
                                         kSomeDuplicates[mode]);
        }
        if (answer == ID_RESULT_NO) {
            if (all)
                return false;
            working.Subtract(duplicateRows);
        } else if (answer != ID_RESULT_YES) {
            return false;
        }
    }

    const int32_t m = working.Count();
    // Checked before the first block is copied, so a full target costs no cleanup. The row limit
    // is compared with a count that includes the header: a limit of 100 with t = 98 leaves 2 free,
    // and a transfer of 3 throws.
    const int64_t freeRows = int64_t(target.m_rowLimit) - int64_t(t);
    if (freeRows < int64_t(m))
        throw XError(kTargetFullError, kTargetFullMsg,
                     FormatMsg(kTargetFullMsg, int(m), target.GetFolderName().c_str(), int(freeRows)));

    OwnProgress dlg(progress, m > 1);
    // When a delete sends nothing to the Trash, m is 0 and the copying is passed over; the rows in
    // done are still deleted below.
    if (m > 0) {
        // Rows given their flags come back as they were: nothing is marked read.
        const bool markRead = !flags && (targetIsJunk || (mode == 2 && GetParamBool(PRM_Trash_MarkDeletedRead)));
        const FolderRowSets& from = flags ? *flags : m_sets;
        // What a move or a delete into the Trash changes of the rows' flags, kept for
        // its undo: their flags here, keyed by their rows there.
        const bool keepFlags = undo && (mode == 1 || mode == 2);
        FolderRowSets before;
        MessageRouting* routing = g_routing.load();
        // Called for a move to a folder other than the Trash, not for Junk alone; the routing
        // object gets the target's id to tell which it is.
        if (mode == 1 && !targetIsTrash && routing)
            routing->NoteMoveToJunk(target.m_id);
        // The new flags are built in a copy, so an error while messages are being copied leaves
        // the target's own sets as they were.
        FolderRowSets newSets = target.m_sets;
        std::vector<uint32_t> copies;
        int32_t k = t;
        bool clearedAlert = false;
        BlkFile& sourceData = GetDataFile();
        BlkFile& targetData = target.GetDataFile();
        const uint32_t textId = kProgressText[mode >= 0 && mode <= 4 ? mode : 1];
        // The routing commands of the messages share one state; what they change in the
        // address book is undone with the move.
        std::unique_ptr<MoveRoutingState> routingState = NewRoutingState();
        // Frees the blocks copied so far. They are listed as soon as each copy returns, so a later
        // failure can find them all before an index refers to them.
        auto freeCopies = [&] {
            for (uint32_t block : copies)
                FreeStoredMessage(&targetData, block);
            targetData.Sync();
        };
        try {
            BitSetIterator it(working);
            int32_t position = 0;
            for (int row = it.Next(); row != BitSetIterator::End; row = it.Next(), ++position) {
                // Cancelling ends the loop but not the transfer: the rows copied so far are
                // committed and, on a move, removed from the source, while the others stay where
                // they are.
                if (dlg->IsCancelled())
                    break;
                ArticleRec record;
                if (!ReadRecord(row, record))
                    continue;
                const std::string subject = GetRowSubject(record);
                dlg->SetControlTextFitted(ProgressDlg::ID_TEXT,
                                          FormatMsg(textId, int(position + 1), int(m), subject.c_str()), 2);
                // Routing runs for a move and a move back, and before the message is copied, so a
                // skipped row leaves no block to free and stays in the source.
                if ((mode == 1 || mode == 4) && !targetIsTrash && m_list && target.m_list) {
                    int outcome = RunRouting(*m_list, record, row, *target.m_list, mode, m <= 1, m - position,
                                             kRoutingFailedTitle, *routingState);
                    if (outcome == 1)
                        continue;
                    if (outcome == 2)
                        break;
                }
                // A record with locale 0 has none of its own. When the folders differ, the
                // source's locale is written into the record so that it does not take on the
                // target's.
                if (record.GetLocale() == 0 && localeDiffers)
                    record.SetLocale(sourceLocale);
                // Done once per transfer, at the first mail that is not outgoing; the flag spares
                // the later rows the call.
                if (!clearedAlert && record.IsMail() && !record.IsOutgoing()) {
                    clearedAlert = true;
                    ClearNewMailAlert();
                }
                dlg->SetPosition(uint32_t(position));
                const std::string extra = GroupLine(sourceProps, record);
                const bool hasBody = record.HasBody();
                uint32_t block = CopyStoredMessage(&sourceData, record.GetStoreBlock(), extra, m_id, hasBody,
                                                   record.IsOutgoing(), &targetData, target.m_list);
                copies.push_back(block);
                record.SetStoreBlock(block);
                // k counts the header too, so the row number is one less. Skipped rows do not
                // advance k, which keeps the new rows without gaps.
                const int32_t newRow = k - 1;
                // With given flags, unread is taken as it stands. Otherwise a row stays unread
                // only if it was unread, is not being marked read and does not have mark 2; the
                // Remove clears a bit that might already stand at that number.
                if (flags ? from.unread.Contains(row)
                          : !markRead && m_sets.unread.Contains(row) && m_sets.markMap.Get(row) != 2)
                    newSets.unread.Add(newRow);
                else
                    newSets.unread.Remove(newRow);
                // Only a message whose body came along is one with a body here.
                if (hasBody)
                    newSets.body.Add(newRow);
                if (from.keep.Contains(row))
                    newSets.keep.Add(newRow);
                newSets.markMap.Set(newRow, from.markMap.Get(row));
                // Retrieval marks stay behind on a move; only the flags given back
                // bring them.
                if (flags)
                    newSets.retrievalMarks.Set(newRow, from.retrievalMarks.Get(row));
                // Records the source's flags as they were before markRead or mark 2 changed the
                // result, under the new row numbers, because the undo starts from the rows in the
                // target.
                if (keepFlags) {
                    if (m_sets.unread.Contains(row))
                        before.unread.Add(newRow);
                    if (m_sets.keep.Contains(row))
                        before.keep.Add(newRow);
                    before.markMap.Set(newRow, m_sets.markMap.Get(row));
                    before.retrievalMarks.Set(newRow, m_sets.retrievalMarks.Get(row));
                }
                records.push_back(record);
                // These two sets belong to the list object, not to newSets, so they change at once
                // and the error path has to clear them by hand.
                if (record.GetBodyState() == 6 && target.m_list) {
                    target.m_list->GetThirdSendSet().Set(newRow);
                    target.m_list->GetSelectionSet().Set(newRow);
                }
                done.Set(row);
                created.Set(newRow);
                ++k;
            }
            // The message data is synced before the index that names its blocks is written. The
            // other order could leave an index pointing at blocks not yet stored.
            targetData.Sync();
            // Rows coming back (a restore, an undone move) take their places in the
            // folder's order at its next sort, not the end of the list.
            if ((mode == 3 || mode == 4) && k > t)
                target.MarkRowsOutOfOrder();
            // The header is taken afresh, so changes made to it since the first read go into the
            // new index. The count includes the header: t = 11 and three copies give k = 14.
            records[0] = target.m_header;
            indexheader::SetCount(records[0], uint32_t(k));
            target.m_dirty = true;
            std::string errorText;
            // If nothing was copied, k equals t and the index is not rewritten.
            if (k > t && !RewriteIndex(target, records, &newSets, errorText))
                throw XError(articlelistdata::kWriteRecordsError, -1, errorText);
        } catch (...) {
            // The target names none of the copies: they go, and the source stays.
            if (target.m_list) {
                BitSetIterator sent(created);
                for (int row = sent.Next(); row != BitSetIterator::End; row = sent.Next()) {
                    target.m_list->GetThirdSendSet().Clear(row);
                    target.m_list->GetSelectionSet().Clear(row);
                }
            }
            freeCopies();
            throw;
        }
        target.RecountUnread();
        // Filed after the index is written, so a failed transfer leaves no undo entry. Modes 0 to
        // 2 are stored as 1 to 3; a restore and a move back are not recorded. The routing state's
        // undo actions are moved out here, so the state must not be used for them afterwards.
        if (undo && mode >= 0 && mode <= 2 && !created.IsEmpty() && target.m_list && m_list) {
            // A group of actions left empty is not filed.
            Ptr<IUndoableAction> actions;
            if (!routingState->undo.IsEmpty())
                actions = Ptr<IUndoableAction>(new UndoableActionGroup(std::move(routingState->undo)));
            undo->Push(mode + 1, m_list->GetDocKey(), target.m_list->GetDocKey(), created, actions,
                       keepFlags ? &before : nullptr);
        }
    }
    // The last step, since the target now holds the messages: an error in the deletion leaves
    // messages in both folders instead of losing them. A copy, mode 0, removes nothing. done
    // covers the rows copied and the rows deleted for good.
    if (mode >= 1 && mode <= 4 && !done.IsEmpty()) {
        BusyCursor busy;
        DeleteRows(done, true);
    }
    return true;
}

// Null rows stand for the whole folder. No undo entry is pushed, and the result is true also when
// the user stops partway.
bool ArticleListData::ApplyRoutingCommand(const BitSet* rows, ArticleListData& target, int mode,
                                          ProgressDlg* progress)
{
    using namespace articletransfer;
    const int32_t count = rows ? rows->Count() : GetRowCount();
    if (count == 0)
        return true;
    const FolderId trash = Folders().GetSpecialFolder(SFR_Trash);
    const bool targetIsTrash = trash != 0 && target.m_id == trash;
    OwnProgress dlg(progress, count > 1);
    // Declared outside the if because rows may point to it for the rest of the function.
    BitSet all;
    if (!rows) {
        all.SetAll(GetRowCount());
        rows = &all;
    }
    int32_t processed = 0;
    std::unique_ptr<MoveRoutingState> routingState = NewRoutingState();
    BitSetIterator it(*rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        int outcome = 0;
        ArticleRec record;
        if (!targetIsTrash && (mode == 1 || mode == 4) && ReadRecord(row, record) && m_list && target.m_list) {
            dlg->SetControlTextFitted(ProgressDlg::ID_TEXT,
                                      FormatMsg(kRoutingProgressText, int(processed + 1), int(count),
                                                GetRowSubject(record).c_str()),
                                      2);
            dlg->SetPosition(uint32_t(processed));
            outcome = RunRouting(*m_list, record, row, *target.m_list, mode, false, count - processed,
                                 kRoutingFailedRowsTitle, *routingState);
        }
        if (outcome == 1)
            continue;
        // Cancel is looked at after the row's command has run, so the row in hand is finished
        // before the loop ends.
        if (outcome == 2 || dlg->IsCancelled())
            break;
        ++processed;
    }
    return true;
}

// Costs a full index rewrite of the target for one row; several rows for the same target belong in
// one MoveRowsByFilter call.
void ArticleListData::MoveRowByFilter(int32_t row, const FilterMove& action, ArticleListData& target,
                                      bool removeRow)
{
    MoveRowsByFilter({{row, action}}, target, removeRow);
}

void ArticleListData::MoveRowsByFilter(const std::vector<std::pair<int32_t, FilterMove>>& moves,
                                       ArticleListData& target, bool removeRows)
{
    EnsureFiles();
    target.EnsureFiles();
    const int32_t t = int32_t(target.GetCount() < 1 ? 1 : target.GetCount());
    // Counts all requested moves, including rows that may turn out unreadable, and throws before
    // anything is copied. The free count in the message is held at 0 or above.
    if (int64_t(target.m_rowLimit) - int64_t(t) < int64_t(moves.size()))
        throw XError(articletransfer::kTargetFullError, articletransfer::kTargetFullMsg,
                     FormatMsg(articletransfer::kTargetFullMsg, int(moves.size()), target.GetFolderName().c_str(),
                               int(std::max<int64_t>(int64_t(target.m_rowLimit) - int64_t(t), 0))));
    std::vector<ArticleRec> records(static_cast<size_t>(t));
    records.reserve(size_t(t) + moves.size());
    ReadIndexRecords(target, records.data() + 1, t - 1);

    GroupPropsBase sourceProps, targetProps;
    GetGroupProps(sourceProps, true);
    target.GetGroupProps(targetProps, true);
    BlkFile& targetData = target.GetDataFile();
    FolderRowSets newSets = target.m_sets;
    std::vector<uint32_t> copies;
    BitSet moved;
    // One index rewrite of the target for all the rows: a failure frees every copy
    // and leaves the rows here.
    try {
        for (const auto& [row, action] : moves) {
            ArticleRec record;
            if (!ReadRecord(row, record))
                continue;
            if (record.GetLocale() == 0 && sourceProps.Get32(GP_LOCALE) != targetProps.Get32(GP_LOCALE))
                record.SetLocale(uint8_t(sourceProps.Get32(GP_LOCALE)));
            const std::string extra = articletransfer::GroupLine(sourceProps, record);
            const uint32_t block = CopyStoredMessage(&GetDataFile(), record.GetStoreBlock(), extra, m_id,
                                                     record.HasBody(), record.IsOutgoing(), &targetData, target.m_list);
            copies.push_back(block);
            record.SetStoreBlock(block);
            // Taken before the push, when the size still equals the count with the header: with 11
            // records the new row is 10.
            const int32_t newRow = int32_t(records.size()) - 1;
            records.push_back(record);
            // A nonzero mark from the filter replaces the row's own mark; 0 keeps it. In the same
            // way the filter can add the keep flag but not take it away.
            newSets.markMap.Set(newRow, action.mark != 0 ? action.mark : m_sets.markMap.Get(row));
            if (!action.markRead && m_sets.unread.Contains(row) && m_sets.markMap.Get(row) != 2)
                newSets.unread.Add(newRow);
            if (action.keep || m_sets.keep.Contains(row))
                newSets.keep.Add(newRow);
            if (record.HasBody())
                newSets.body.Add(newRow);
            moved.Set(row);
        }
        // No row could be read, so the target's index and the source are left untouched.
        if (copies.empty())
            return;
        targetData.Sync();
        records[0] = target.m_header;
        indexheader::SetCount(records[0], uint32_t(records.size()));
        target.m_dirty = true;
        std::string errorText;
        if (!RewriteIndex(target, records, &newSets, errorText))
            throw XError(articlelistdata::kWriteRecordsError, -1, errorText);
    } catch (...) {
        for (uint32_t block : copies)
            FreeStoredMessage(&targetData, block);
        targetData.Sync();
        throw;
    }
    target.RecountUnread();
    // Uses moved instead of the request list, so rows that could not be read are not deleted. With
    // removeRows false the originals stay here, and the caller has to deal with them.
    if (removeRows)
        DeleteRows(moved, true);
}
