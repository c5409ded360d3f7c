#include "compose/send/MsgView.h"

#include "articles/data/ArticleRec.h"
#include "articles/folder/OutboxMgr.h"
#include "base/AbsDate.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "compose/send/Outbox.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"

#include <ctime>
#include <memory>

namespace msgview {

constexpr int kHeldState = 4;
constexpr int kWaitingState = 6;
constexpr int kPriorityPost = 4;
constexpr uint32_t kSentMailQuestion = 11133;
constexpr uint32_t kPostedNewsQuestion = 11134;
constexpr uint32_t kPostedNotMailedQuestion = 11135;
constexpr uint32_t kMailedNotPostedQuestion = 11136;
constexpr uint32_t kVerbSave = 11629;
constexpr uint32_t kVerbSend = 11630;

SentMailLogger g_sentMailLogger = nullptr;

// The row's stored message as a new sent row of the target list (the same record,
// with the time of the send); -1 when it cannot be read or the target is not open.
int32_t StoreSentCopy(ArticleList& source, int32_t row, ArticleList& target, int64_t time)
{
    ArticleRec record;
    BlkFile* from = nullptr;
    uint32_t block = 0;
    {
        ArticleListLock lock(source);
        ArticleListData* data = source.GetData();
        if (!data || !data->ReadRecord(row, record))
            return -1;
        from = &data->GetDataFile();
        block = record.GetStoreBlock();
    }
    ArticleListLock lock(target);
    ArticleListData* data = target.GetData();
    if (!data || !block)
        return -1;
    BlkFile& to = data->GetDataFile();
    uint32_t copy = CopyStoredMessage(from, block, std::string(), 0, false, false, &to, &target);
    // The store reaches the disk before the index names the copy.
    to.Sync();
    record.SetDate(time);
    record.SetStatus(5);
    return target.AddMessage(-1, copy, record, record.GetSize());
}

// The stored message takes the Date it was delivered with: a message sent after a
// refused attempt keeps no Date of that attempt, so the copy the user keeps is the
// message as it went out.
void DateAsDelivered(ArticleList& list, int32_t row, int64_t time)
{
    std::unique_ptr<Message> message = list.GetMessage(row);
    if (!message || !message->IsStored())
        return;
    const int32_t bias = GetParamBool(PRM_Message_GMTDates2) ? 0 : AbsDate::LocalBias;
    ArticleListLock lock(list);
    message->SetStoredField("Date", AbsDate(time_t(time), bias).FormatRfc822());
}

// The drafts folder of a message's folder properties for its kind (mail or news),
// else the program's; 0 when there is none.
FolderId DraftFolder(Message& message)
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        return 0;
    const bool mail = message.IsMail();
    MsgFields fields = message.GetFields();
    MessageProps props(fields, true, false);
    const FolderId named = props.GetProps().Get32(mail ? GP_FILING2 + 6 : GP_FILING1 + 6);
    return folders->FolderOrSpecial(mail ? SFR_DraftFiling2 : SFR_DraftFiling1, named);
}

void RemoveRow(ArticleList& list, int32_t row)
{
    {
        ArticleListLock lock(list);
        ArticleListData* data = list.GetData();
        if (!data)
            return;
        BitSet rows;
        rows.Set(row);
        data->DeleteRows(rows, true);
    }
    list.UpdateFolderCounts(false);
}

} // namespace msgview

SentMailLogger SetSentMailLogger(SentMailLogger logger)
{
    SentMailLogger old = msgview::g_sentMailLogger;
    msgview::g_sentMailLogger = logger;
    return old;
}

MsgView::MsgView(Message* message, ArticleList* list, int32_t row)
    : ArticleListView(list ? list->GetDocKey() : DocKey(), list != nullptr, false), m_message(message), m_row(row),
      m_markValue(false)
{
    Mark();
}

MsgView::MsgView(std::unique_ptr<Message> message, ArticleList* list, int32_t row, const bool flags[4])
    : m_message(message.get()), m_ownedMessage(std::move(message)), m_row(list ? row : -1), m_markValue(true)
{
    // A message never stored is bound to no list.
    if (list)
        AttachList(list->GetDocKey(), true);
    if (flags)
        for (int i = 0; i < 4; ++i)
            m_flags[i] = flags[i];
    Mark();
}

MsgView::~MsgView() { Unmark(); }

void MsgView::Mark()
{
    if (ArticleList* list = GetArticleList(); list && m_row >= 0) {
        list->SetSendState(m_row, m_markValue);
        m_marked = true;
    }
}

bool MsgView::Store(bool changed, StoreMode mode, bool priority)
{
    if (!m_message)
        return false;
    ArticleList* own = m_row >= 0 ? GetArticleList() : nullptr;
    if (own) {
        // A message that has gone already (or whose news or mail part has) is asked
        // about first: No stores it as a new message beside the old one.
        const bool mail = m_message->IsMail();
        const bool posted = m_flags[2], mailed = m_flags[3];
        uint32_t question = 0;
        if (mail ? mailed : posted && (!changed || mailed))
            question = mail ? msgview::kSentMailQuestion : msgview::kPostedNewsQuestion;
        else if (!mail && changed && posted && !mailed)
            question = msgview::kPostedNotMailedQuestion;
        else if (!mail && changed && mailed && !posted)
            question = msgview::kMailedNotPostedQuestion;
        if (question) {
            const std::string verb =
                Resources::GetString(mode == StoreMode::Save ? msgview::kVerbSave : msgview::kVerbSend);
            const int answer = MessageBoxMsg(nullptr, wxYES_NO | wxCANCEL | wxICON_QUESTION, 0, question, verb.c_str());
            if (answer == ID_RESULT_CANCEL)
                return false;
            if (answer == ID_RESULT_NO)
                own = nullptr;
        }
    }
    // Queued messages wait in the Outbox; a draft stays in its own folder, and a new
    // one goes to the drafts folder its folder's properties name for its kind.
    ArticleList* target = mode == StoreMode::Save ? own : nullptr;
    std::unique_ptr<ArticleListView> drafts;
    if (!target && mode == StoreMode::Save) {
        const FolderId folder = msgview::DraftFolder(*m_message);
        if (folder) {
            drafts = std::make_unique<ArticleListView>(ArticleList::MakeKey(folder), true, false);
            if (drafts->HasOpened())
                target = drafts->GetArticleList();
        }
    }
    // Without a drafts folder a draft waits, unqueued, in the Outbox.
    if (!target) {
        GetOutboxMgr().Open();
        target = GetOutboxMgr().GetList();
    }
    if (!target)
        return false;
    MsgFields& fields = m_message->GetFields();
    const AbsDate now = GetParamBool(PRM_Message_GMTDates2) ? AbsDate(std::time(nullptr), 0) : AbsDate::Now();
    fields.Set(MsgField::Date, now.FormatRfc822(), 4);
    const uint16_t rowFlags = changed ? uint16_t(ArticleRec::FlagPartial) : uint16_t(0);
    // A stored row at the list's end is offered for sending (state 6) unless it is a
    // draft (state 4).
    const int rowState = mode == StoreMode::Save ? msgview::kHeldState : msgview::kWaitingState;
    // The new row first: a failed store leaves the old one where it was.
    int32_t row = m_message->StoreComposed(fields, target, -1, rowFlags, rowState, uint32_t(std::time(nullptr)));
    if (row < 0)
        return false;
    ArticleList* previous = m_row >= 0 ? GetArticleList() : nullptr;
    const int32_t old = m_row;
    Unmark();
    m_row = -1;
    if (own) {
        msgview::RemoveRow(*own, old);
        if (own == target && old < row)
            --row;
    }
    // After No to the question the old row stays, no longer this view's.
    if (previous != target)
        AttachList(target->GetDocKey(), true);
    m_row = row;
    for (bool& flag : m_flags)
        flag = false;
    m_flags[1] = changed;
    Mark();
    if (mode == StoreMode::SendNow) {
        int sendPriority = 0;
        if (priority)
            sendPriority = kSendPriorityHigh;
        else if (GetParamBool(PRM_Online_DoPriorityPosts) && m_message->GetParts().GetCount() <= 1)
            sendPriority = msgview::kPriorityPost;
        // The tasks mark the row as being sent themselves.
        Unmark();
        QueueSendRow(*target, m_row, sendPriority);
    }
    return true;
}

void MsgView::Unmark()
{
    ArticleList* list = GetArticleList();
    if (list && m_row >= 0 && m_marked) {
        list->ClearSendState(m_row);
        m_marked = false;
    }
}

bool MsgView::IsRow(FolderId folder, int32_t row) const
{
    ArticleList* list = GetArticleList();
    return list && m_row >= 0 && row >= 0 && list->GetFolder() == folder && m_row == row;
}

void MsgView::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    ArticleListView::OnDocChange(hint, value, data);
    if (hint == ALH_Renumbered && data && m_row >= 0)
        m_row = reinterpret_cast<const RowMap*>(data)->Get(m_row);
}

bool MsgView::OnSent(int kind, bool mail, int64_t time, Message* message, MsgFields& fields, MessageProps& props)
{
    (void)message;
    m_marked = false;
    ArticleList* list = GetArticleList();
    if (!list || m_row < 0)
        return false;
    if (time == 0)
        time = int64_t(std::time(nullptr));
    // A failed transport leaves the row waiting, whatever else is due.
    if (list->UpdateOutgoing(m_row, kind, mail, time) || kind != 0)
        return false;
    msgview::DateAsDelivered(*list, m_row, time);

    FolderMgrX* folders = GetFolderMgr();
    FolderId filing = 0;
    if (props.FilingMode() == 1)
        filing = list->GetFolder();
    else if (props.FilingMode() == 2 && folders && folders->FolderExists(props.FilingFolder()))
        filing = props.FilingFolder();

    if (filing && filing != list->GetFolder()) {
        ArticleListView target(ArticleList::MakeKey(filing), true, false);
        ArticleList* targetList = target.GetArticleList();
        // Filed elsewhere only once the copy is stored: a copy that fails keeps the
        // message in the Outbox.
        if (!targetList || !target.HasOpened() || msgview::StoreSentCopy(*list, m_row, *targetList, time) < 0)
            return false;
    }
    if (filing != list->GetFolder()) {
        msgview::RemoveRow(*list, m_row);
        m_row = -1;
    }
    if (IsEmailKind(props.GetLine().kind) && msgview::g_sentMailLogger)
        msgview::g_sentMailLogger(filing, filing && folders ? folders->GetFolderPath(filing) : std::string(), fields);
    return true;
}
