/*
 * Guards a folder's loaded messages, hands them out by row number, and turns each change into a
 * notice for views and folder counts. Public calls mostly open an ArticleListLock, ask m_data, and
 * answer with a neutral value when nothing is loaded. Changes pile up in m_changes while the lock
 * is held and go out once the outermost scope has let go. Load lends the document's row sets to
 * the data, so renumbering must reach both. Views pair their opens and pins with the list, and
 * retrieval, update waiting and composing are reached through pointers registered at the end.
 */
#include "articles/ArticleList.h"

#include "articles/data/ArticleIdTable.h"
#include "articles/data/ArticleListData.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/ComposeServices.h"
#include "articles/headers/FolderUpdateWait.h"
#include "articles/views/UnreadToVisit.h"
#include "base/XError.h"
#include "content/Message.h"
#include "sessions/RetrievalParts.h"
#include "store/StoreStream.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "ui/dialogs/TipDlg.h"

#include <wx/thread.h>

#include <algorithm>
#include <atomic>

namespace articlelist {

// Ties the key kind DK_ArticleList to this class, so that a document asked for by such a key can
// be built without its caller knowing ArticleList.
class ArticleListIndexEntry : public DocIndexEntry {
public:
    ArticleListIndexEntry() : DocIndexEntry(DK_ArticleList) {}
    Document* CreateDocument(const DocKey& key) override { return new ArticleList(key); }
};

// Built during static initialisation; the object matters for its constructor, and nothing else
// here refers to it.
ArticleListIndexEntry g_indexEntry;
// Starts at 1 because token 0 stands for the plain list of a folder in MakeKey.
std::atomic<uint32_t> g_nextToken{1};

} // namespace articlelist

// fetch_add returns the value before the addition, so the first caller gets 1 and the next 2, and
// two threads cannot draw the same number without a lock.
uint32_t NewArticleListToken() { return articlelist::g_nextToken.fetch_add(1); }

// ---- Lock scopes --------------------------------------------------------------------

ArticleListLock::ArticleListLock(ArticleList& list) : m_list(list)
{
    // The lock comes first because m_changes is itself guarded by it.
    m_list.m_lock.Enter();
    m_list.m_changes.EnterScope();
}

ArticleListLock::~ArticleListLock()
{
    // The changes are taken while the lock is still held, then told after it is released. Told
    // under the lock, a view that waits for another thread could block a thread that needs this
    // list.
    std::vector<ArticleListChange> changes = m_list.m_changes.LeaveScope();
    m_list.m_lock.Leave();
    if (!changes.empty())
        ArticleListChanges::Deliver(&m_list, m_list.m_key, m_list.GetFolder(), changes);
}

void ArticleList::Post(ArticleListChange change)
{
    // Opens its own scope, so a caller without the lock has its single change delivered when this
    // returns, while a caller inside a scope has it joined to the rest.
    ArticleListLock lock(*this);
    m_changes.Add(std::move(change));
}

// ---- Lifecycle ----------------------------------------------------------------------

ArticleList::ArticleList(const DocKey& key) : m_key(key), m_folderView(std::make_unique<ArticleListFolderView>(*this)) {}

void ArticleListFolderView::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    // For this hint data carries the folder and value the new sort code. Other folders' changes
    // arrive here too and are passed over; -1 means that no row needs following through the sort.
    if (hint == FMH_SortOrder && FolderId(data) == m_list.GetFolder())
        m_list.Resort(value, -1);
}

// The explicit reset is needed. m_data is declared before m_rows, m_lock and m_changes, so by
// default it would be destroyed after them, while it holds pointers into m_rows and a callback
// that takes the lock.
ArticleList::~ArticleList()
{
    // The data's destructor saves a changed state; views are gone by now.
    m_data.reset();
}

DocKey ArticleList::MakeKey(FolderId folder, uint32_t token, int32_t number)
{
    // A number of -1 is stored as 0xFFFFFFFF, since key words are unsigned.
    return DocKey(DK_ArticleList, 0, folder, 0, token, uint32_t(number), 0);
}

void ArticleList::Open()
{
    // Must come before the lock. The merge takes this lock on its own thread to put its result in
    // place, so waiting with the lock held would keep the update from ever ending.
    WaitForUpdate();
    ArticleListLock lock(*this);
    if (m_openCount++ != 0)
        return;
    // The count is already 1 while Load runs, still under the lock, so a second opener on another
    // thread waits and then finds either loaded data or a count back at 0.
    try {
        Load();
    } catch (...) {
        // The next opener loads again.
        m_openCount = 0;
        // Load sets m_data before its later steps, so an error there would otherwise leave a half
        // prepared state that IsLoaded reports as loaded.
        m_data.reset();
        throw;
    }
}

void ArticleList::Close()
{
    std::unique_ptr<ArticleListData> data;
    {
        // Any changes that closing the data collects are told at the end of this scope, when
        // m_data is already null.
        ArticleListLock lock(*this);
        if (m_openCount == 0)
            return;
        if (--m_openCount != 0)
            return;
        data = std::move(m_data);
        // Saved and closed under the lock: the next opener must read what this wrote.
        data.reset();
    }
}

void ArticleList::Load()
{
    // The data gets plain pointers to these sets, not copies, so rows queued or sent later are
    // visible to it at once. When the data renumbers rows by itself it calls remapRows, which
    // moves the document's sets and tells the views.
    ArticleListDocSets sets;
    sets.queued = &m_rows.queued;
    sets.active = &m_rows.active;
    sets.secondSend = &m_rows.secondSend;
    sets.remapRows = [this](const RowMap& map) { RemapRows(map, false); };
    m_data = std::make_unique<ArticleListData>(this, sets, GetFolder());
    // A load on another thread ends here: the damage notice, the default order, the counts and the
    // properties registration belong to loads on the UI thread.
    if (!wxThread::IsMain())
        return;
    if (!m_data->GetDamagedCopy().empty()) {
        // Told once: the copy is made, and the state rewritten, only at the load
        // that found the damage.
        ArticleListChange change;
        change.kind = ArticleListChange::Damaged;
        change.text = m_data->GetDamagedCopy();
        Post(change);
    }
    if (m_data->HasNoSortOrder()) {
        GroupPropsBase props;
        m_data->GetGroupProps(props, true);
        // Newsgroups and mail folders start in their own default orders.
        ParamId param = props.HasNamedNewsPlan() ? PRM_Sort_GroupDefault : PRM_Sort_FolderDefault;
        // Codes 0 to 63 are taken as they are. A setting of -1 or 64 falls outside and becomes
        // kUnsortedSortCode, before the narrowing to 16 bits could turn it into another number.
        int32_t code = GetParamInt(param);
        ArticleListChange change;
        change.kind = ArticleListChange::SortCode;
        change.sortCode = uint16_t(code >= 0 && code < 64 ? code : articlelistdata::kUnsortedSortCode);
        Post(change);
    }
    // Still inside the lock scope of Open, so the counts reach the folder manager only after the
    // load is complete.
    UpdateFolderCounts(false);
    m_data->RegisterProps(false);
}

void ArticleList::Save()
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->Save();
}

void ArticleList::WaitForUpdate()
{
    if (m_updating && wxThread::IsMain())
        if (FolderUpdateWaiter* waiter = GetFolderUpdateWaiter())
            waiter->WaitForUpdate(GetFolder());
}

void ArticleList::EndUpdate()
{
    // Cleared before the waiter is told, so that whoever wakes and looks at the flag sees the
    // update as over.
    m_updating = false;
    if (FolderUpdateWaiter* waiter = GetFolderUpdateWaiter())
        waiter->Done(GetFolder());
}

// ---- Rows and messages --------------------------------------------------------------

int32_t ArticleList::GetRowCount()
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetRowCount() : 0;
}

ArticleRow ArticleList::GetRow(int32_t row, bool withHeader)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->MakeRow(row, withHeader) : EmptyRow();
}

ArticleRow ArticleList::GetThreadRow(const std::vector<int32_t>& threadRows, bool withHeader)
{
    ArticleListLock lock(*this);
    if (m_data)
        return m_data->MakeThreadRow(threadRows, withHeader);
    return EmptyRow();
}

std::unique_ptr<Message> ArticleList::GetMessage(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->CreateMessage(row) : nullptr;
}

bool ArticleList::GetOutgoingInfo(int32_t row, std::unique_ptr<Message>& message, bool flags[4])
{
    ArticleListLock lock(*this);
    if (!m_data || m_rows.secondSend.Test(row))
        return false;
    return m_data->GetOutgoingInfo(row, message, flags);
}

DocKey ArticleList::GetPosition(int32_t row)
{
    ArticleListLock lock(*this);
    uint32_t block = m_data ? m_data->GetStoreBlock(row) : 0;
    // Rows without a stored message have no block: the row names them instead, so
    // that two of them never share one message document.
    if (block == 0)
        block = kRowPositionTag | uint32_t(row);
    // Row 5 without a block gets 0x80000005 in word 3. Word 4 repeats the token of the list's own
    // key, and word 6 holds the row in either case.
    return DocKey(DK_Article, 0, GetFolder(), block, m_key[4], 0, uint32_t(row));
}

std::string ArticleList::GetFolderName() const
{
    FolderMgrX* mgr = GetFolderMgr();
    return mgr ? mgr->GetFolderName(GetFolder()) : std::string();
}

std::string ArticleList::GetFolderPath() const
{
    FolderMgrX* mgr = GetFolderMgr();
    return mgr ? mgr->GetFolderPath(GetFolder()) : std::string();
}

void ArticleList::GetGroupProps(GroupPropsBase& props, bool resolve)
{
    ArticleListLock lock(*this);
    if (m_data) {
        m_data->GetGroupProps(props, resolve);
        return;
    }
    // Without loaded data the folder's defaults are built afresh, then copied with the resolve
    // flag so that both paths answer in the form the caller asked for.
    GroupPropsBase defaults = BuildFolderProps(GetFolder());
    props = GroupPropsBase(defaults, resolve);
}

bool ArticleList::SetGroupProps(const GroupPropsBase& props, bool notify)
{
    ArticleListLock lock(*this);
    return m_data && m_data->SetGroupProps(props, notify);
}

bool ArticleList::GetPropsFlag()
{
    ArticleListLock lock(*this);
    if (!m_data)
        return true;
    // The stored properties may leave values to be inherited, so the switch is read from a
    // resolved copy.
    GroupPropsBase resolved(m_data->GetProps(), true);
    return resolved.GetDisplaySwitch();
}

uint32_t ArticleList::GetStoreBlock(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetStoreBlock(row) : 0;
}

bool ArticleList::IsThreadEnd(int32_t row)
{
    ArticleListLock lock(*this);
    // An unloaded list answers true, which ends a walk along a thread instead of letting it run
    // on.
    return !m_data || m_data->IsThreadEnd(row);
}

bool ArticleList::HasBody(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data && m_data->RowHasBody(row);
}

int32_t ArticleList::GetSize(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetSize(row) : 0;
}

std::string ArticleList::GetMsgIdText(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetMsgId(row) : std::string();
}

std::string ArticleList::GetFirstSectionSubject(int32_t row)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->GetFirstSectionSubject(row) : std::string();
}

void ArticleList::WriteRowReport(int32_t row, std::ostream& out)
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->WriteArticleRefs(row, m_data->MakeRow(row, true), out);
}

void ArticleList::WriteRowDump(int32_t row, std::ostream& out)
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->WriteDiagnosticReport(row, out);
}

void ArticleList::WriteNzbEntry(int32_t row, NzbWriter& writer)
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->WriteNzbEntry(row, writer);
}

bool ArticleList::GetPartCounts(int32_t row, uint32_t& parts, uint32_t& present, BitSet& known)
{
    ArticleListLock lock(*this);
    // Cleared before anything can fail, so a false answer comes with zero counts and an empty set.
    parts = present = 0;
    known.ClearAll();
    if (!m_data)
        return false;
    uint32_t count = 0;
    m_data->GetSectionNumbers(row, count, nullptr, &known);
    if (count == 0)
        return false;
    // Only numbers below the count are parts; a damaged line may name another.
    parts = std::min(count, articlelistdata::kMaxSections);
    // With a count of 4 and bits 0, 2 and 7 set, parts is 4 and present is 2. Bit 7 is not counted
    // but stays in known, so callers should test only bits below parts.
    for (uint32_t i = 0; i < parts; ++i)
        if (known.Test(int(i)))
            ++present;
    return true;
}

bool ArticleList::IsUnread(int32_t row)
{
    ArticleListLock lock(*this);
    if (!m_data)
        return false;
    FolderRowSets& sets = m_data->GetSets();
    // Mark 2 is the ignore mark: an ignored row may still be in the unread set but is not reported
    // as unread.
    return sets.unread.Contains(row) && sets.markMap.Get(row) != 2;
}

void ArticleList::ClearUnavailable(const BitSet& rows)
{
    ArticleListLock lock(*this);
    if (m_data)
        m_data->ClearUnavailable(rows);
}

// ---- Body retrieval -----------------------------------------------------------------

void ArticleList::QueueRetrieval(const BitSet& rows, const BitSet* expandRows, bool priorityRequest, bool markRead,
                                 int taskType, const BitSet& anyTypeRows, bool first)
{
    if (!m_data)
        return;
    // With no row left to fetch nothing else happens either, so asking again for rows already
    // stored or queued does not mark other messages read.
    BitSet candidates = m_data->FilterRetrievable(rows);
    if (candidates.IsEmpty())
        return;
    if (markRead) {
        GroupPropsBase props;
        m_data->GetGroupProps(props, true);
        // 0 turns the marking off. Any other value marks unread rows, and 2 makes the choice of
        // rows the special one that GetUnreadToMarkRead takes as true.
        uint16_t setting = props.GetMarkReadSetting();
        if (setting != 0) {
            BitSet unread = m_data->GetUnreadToMarkRead(setting == 2);
            m_data->SetReadRows(&unread, true);
            UpdateFolderCounts(false);
        }
    }
    BodyRetrieval* retrieval = GetBodyRetrieval();
    if (!retrieval)
        return;
    std::shared_ptr<BodyRetrievalList> work = retrieval->MakeList(*this, candidates, expandRows);
    if (!work)
        return;
    // Takes the rows of the work list, not the candidates, because expandRows can change which
    // rows are fetched. They are queued before the task starts, so a row that finishes quickly is
    // already there for ClearQueuedRows to take out.
    JoinQueuedSet(work->GetRows(), first);
    retrieval->StartBodyTask(m_key, work, BitSet(), priorityRequest, taskType, anyTypeRows, false, std::string(),
                             first);
}

void ArticleList::JoinQueuedSet(const BitSet& rows, bool active)
{
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        m_rows.Queue(row, active);
        NotifyRow(row, ALC_Status);
    }
}

void ArticleList::RetrieveBodies(const BitSet& rows, bool priorityRequest, int taskType, bool first)
{
    ArticleListLock lock(*this);
    QueueRetrieval(rows, nullptr, priorityRequest, false, taskType, BitSet(), first);
}

void ArticleList::RetrieveMarked(bool first)
{
    ArticleListLock lock(*this);
    if (!m_data)
        return;
    const QuadStateRowMap& marks = m_data->GetSets().retrievalMarks;
    BitSet marked = marks.GetMarked();
    // With first marks {1, 2} and second marks {2, 3}, rows 1, 2 and 3 are asked for, only row 3
    // has its group completed, and rows 2 and 3 may be of any type. The sets are computed before
    // the call, as queueing can change the data's state.
    BitSet secondOnly = BitSetSubtract(marks.Second().Bits(), marks.First().Bits());
    BitSet anyType = marks.Second().Bits();
    QueueRetrieval(marked, &secondOnly, false, true, 0, anyType, first);
}

bool ArticleList::HasQueuedRows(const BitSet* rows)
{
    ArticleListLock lock(*this);
    if (m_rows.queued.IsEmpty())
        return false;
    return !rows || !BitSetAnd(*rows, m_rows.queued).IsEmpty();
}

void ArticleList::CancelRetrieval(const BitSet& rows)
{
    // The lock covers only the intersection and is released before the cancel call, because a
    // running task may need it to finish. This method does not itself take the rows out of the
    // queued set.
    BitSet queued;
    {
        ArticleListLock lock(*this);
        queued = BitSetAnd(rows, m_rows.queued);
    }
    if (queued.IsEmpty())
        return;
    if (BodyRetrieval* retrieval = GetBodyRetrieval())
        retrieval->CancelBodies(m_key, queued);
}

bool ArticleList::ChooseLocale(const BitSet& rows)
{
    if (rows.IsEmpty())
        return false;
    uint32_t id = 0;
    // With several rows the id stays 0, so the choice is preset to the folder's own locale rather
    // than to one of the rows'.
    if (rows.Count() == 1)
        id = GetRow(BitSetIterator(rows).Next(), false).locale;
    GroupPropsBase props;
    GetGroupProps(props, false);
    if (!props.SelectLocale(id))
        return false;
    // Taken only after the user has chosen, so the list is not blocked while the question is open.
    // It may have been closed meanwhile, hence the new test of m_data.
    ArticleListLock lock(*this);
    if (!m_data)
        return false;
    // Rows keep the low byte of a locale's id; 0 is the folder's own.
    m_data->SetLocale(rows, uint8_t(id & 0xFF));
    return true;
}

void ArticleList::ClearQueuedRows(const BitSet& rows)
{
    // The sets are the list's: they change under its lock like every other use.
    ArticleListLock lock(*this);
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        // A row that was not queued has not changed, so its views are not told.
        if (!m_rows.Unqueue(row))
            continue;
        NotifyRow(row, ALC_Status);
    }
}

bool ArticleList::GetRetrievalParts(int32_t row, NamePool& pool, Arena& arena, RetrievalPartList& parts, int32_t& size,
                                    bool alsoWithBody)
{
    ArticleListLock lock(*this);
    return m_data && m_data->GetRetrievalParts(row, pool, arena, parts, size, alsoWithBody);
}

std::unique_ptr<StoreWriter> ArticleList::BuildSectionMessage(int32_t row, const RetrievalPartList& parts,
                                                              uint32_t& sections)
{
    return m_data ? m_data->BuildSectionMessage(row, parts, sections) : nullptr;
}

bool ArticleList::StoreRetrievedBody(int32_t row, const RetrievalPartList& parts, uint32_t storeBlock, bool keepRead,
                                     int32_t size)
{
    ArticleListLock lock(*this);
    if (!m_data)
        return false;
    bool deleted = false;
    // Kept aside so that views and counts are brought up to date even after a failure. In that
    // case deleted is still false and the section rows are announced.
    std::exception_ptr error;
    try {
        deleted = m_data->StoreRetrievedBody(row, parts, storeBlock, keepRead, size);
    } catch (...) {
        error = std::current_exception();
    }
    if (deleted) {
        // The joined parts' rows are gone and the others renumbered: the old row
        // numbers name nothing any more.
        NotifyAll();
        // Needed only in this branch, since NotifySectionRows hands on the counts itself.
        UpdateFolderCounts(false);
    } else {
        std::vector<int32_t> sectionRows;
        for (const RetrievalPart& part : parts.parts)
            sectionRows.push_back(part.row);
        // With at most one part the row stands for itself; with more, each part's own row is
        // announced.
        NotifySectionRows(row, sectionRows, parts.GetCount() <= 1);
    }
    if (error)
        std::rethrow_exception(error);
    return deleted;
}

Ptr<ArticleIdTable> ArticleList::BuildIdTable(PartGrouper* grouper, void* mergeContext)
{
    ArticleListLock lock(*this);
    return m_data ? m_data->BuildIdTable(grouper, mergeContext) : Ptr<ArticleIdTable>();
}

void ArticleList::NotifySectionRows(int32_t row, const std::vector<int32_t>& sectionRows, bool single)
{
    // The outer scope gathers the row notices and the counts into one delivery.
    ArticleListLock lock(*this);
    if (single) {
        NotifyRow(row, ALC_Status);
    } else {
        bool firstRow = true;
        // Negative numbers are parts without a row. For {-1, 7, 9} row 7 gets ALC_Status and row 9
        // ALC_State, so the first real row carries the status change even when it is not first in
        // the list.
        for (int32_t sectionRow : sectionRows) {
            if (sectionRow < 0)
                continue;
            NotifyRow(sectionRow, firstRow ? ALC_Status : ALC_State);
            firstRow = false;
        }
    }
    UpdateFolderCounts(false);
}

// ---- Marks ---------------------------------------------------------------------------

void ArticleList::SetWatch(const BitSet& rows, int currentMark, int kind, bool flip)
{
    int mark;
    if (kind == 1) {
        // Asking for the mark a row already has clears it: watch on a watched row gives 0, and
        // watch on an ignored row gives 1. Watching is never limited to a subthread.
        mark = currentMark == 1 ? 0 : 1;
        flip = false;
    } else {
        // The setting reverses the meaning of flip. With it on, a plain ignore (flip false) takes
        // only the subthread, and flip true takes the wider form.
        if (GetParamBool(PRM_Browser_IgnoreSubthread))
            flip = !flip;
        mark = currentMark == 2 ? 0 : 2;
    }
    SetMark(rows, mark, flip);
    // Shown only when the ignore mark was set on a subthread, not when it was cleared.
    if (mark == 2 && flip)
        ShowTipDlg(nullptr, TIP_KIND_INFO, int(kIgnoreSubthreadTip), int(kIgnoreSubthreadTip), kIgnoreSubthreadTip);
}

void ArticleList::MarkRows(const BitSet& rows, bool on, bool both, const BitSet* exceptions)
{
    ArticleListLock lock(*this);
    if (!m_data)
        return;
    // SetRetrievalMarks answers with the rows to announce, so the views are not told of the whole
    // request.
    NotifyRows(m_data->SetRetrievalMarks(rows, on, both, exceptions));
    UpdateFolderCounts(false);
}

// ---- Counts and changes -------------------------------------------------------------

void ArticleList::UpdateFolderCounts(bool force)
{
    ArticleListLock lock(*this);
    ArticleListChange change;
    change.kind = ArticleListChange::Counts;
    change.force = force;
    if (m_data) {
        // The order is fixed for the receiver: rows, unread rows, rows marked for retrieval.
        change.counts[0] = uint32_t(m_data->GetRowCount());
        change.counts[1] = m_data->GetUnreadCount();
        change.counts[2] = uint32_t(m_data->GetSets().retrievalMarks.CountMarked());
        // Every change of read state, bodies or rows ends here, so the folder pane's
        // next-unread walk can tell from this whether the folder has an unread body
        // without opening it.
        NoteUnreadWithBody(GetFolder(), m_data->CountUnreadWithBody());
    }
    m_changes.Add(std::move(change));
}

void ArticleList::NotifyRow(int32_t row, int32_t kind)
{
    ArticleListChange change;
    change.hint = ALH_Row;
    // The kind argument travels as the hint's value; the change's own kind field is another matter
    // and keeps its default.
    change.value = kind;
    change.data = row;
    Post(std::move(change));
}

void ArticleList::NotifyRows(const BitSet& rows)
{
    // Holds the scope open over the loop, so many rows make one delivery instead of one each.
    ArticleListLock lock(*this);
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        NotifyRow(row, ALC_State);
}

void ArticleList::NotifyAll()
{
    ArticleListChange change;
    change.hint = ALH_All;
    Post(std::move(change));
}

void ArticleList::RemapRows(const RowMap& map, bool flag)
{
    ArticleListLock lock(*this);
    // MapRowSets leaves the queued set out, so it is mapped here, and only once: a second pass
    // through the same map would move rows to wrong numbers.
    m_rows.queued = map.MapRows(m_rows.queued);
    MapRowSets(map, flag);
}

void ArticleList::MapRowSets(const RowMap& map, bool flag)
{
    ArticleListLock lock(*this);
    m_rows.MapAllButQueued(map);
    ArticleListChange change;
    change.hint = ALH_Renumbered;
    change.value = flag;
    // The map is copied because the views hear of it after the lock is released, possibly on
    // another thread, when the caller's map may be gone.
    change.map = std::make_shared<RowMap>(map);
    m_changes.Add(std::move(change));
}

void ArticleList::AfterRowsRemoved(const RowMap& map)
{
    ArticleListLock lock(*this);
    // Stops at the first row that moved, for example row 2 now numbered 1. A map that leaves each
    // row in place, or an empty one, sends no renumbering to the views.
    bool identity = true;
    for (int32_t i = 0; i < map.GetCount() && identity; ++i)
        identity = map.Get(i) == i;
    if (!identity)
        RemapRows(map, false);
    // Sorting is done only while a view pins the list, and after the remap, because a sort starts
    // from the new row numbers.
    if (IsPinned())
        ResortIfNeeded(-1);
    UpdateFolderCounts(false);
}

// ---- Views --------------------------------------------------------------------------

ArticleListView::ArticleListView(const DocKey& key, bool openNow, bool pin)
{
    Attach(key);
    if (pin) {
        GetArticleList()->Pin();
        m_pinning = true;
    }
    if (openNow)
        OpenList();
}

ArticleListView::~ArticleListView() { Leave(); }

void ArticleListView::Leave()
{
    ArticleList* list = GetArticleList();
    if (!list)
        return;
    // m_pinning is left set on purpose: AttachList reads it after leaving to pin the next list.
    if (m_pinning)
        list->Unpin();
    CloseList();
}

void ArticleListView::OpenList()
{
    ArticleList* list = GetArticleList();
    if (!list || m_opened)
        return;
    list->Open();
    // Set only after Open returned. If Open throws, the count was not raised, and the flag keeps
    // CloseList from giving back an open that belongs to someone else.
    m_opened = true;
}

void ArticleListView::CloseList()
{
    ArticleList* list = GetArticleList();
    if (!list || !m_opened)
        return;
    // Cleared first, so each successful open is matched by one Close even if closing raises an
    // error or calls back into this view.
    m_opened = false;
    list->Close();
}

void ArticleListView::AttachList(const DocKey& key, bool openNow)
{
    // Must run before Attach, which replaces the document that Leave still has to unpin and close.
    Leave();
    Attach(key);
    if (m_pinning)
        GetArticleList()->Pin();
    if (openNow)
        OpenList();
}

void ArticleListView::SetPinning(bool pin)
{
    // Pins are counted, so asking for the same state twice must not add a second one.
    if (pin == m_pinning)
        return;
    // Remembered even when no list is bound, so that the next AttachList pins.
    m_pinning = pin;
    if (ArticleList* list = GetArticleList())
        pin ? list->Pin() : list->Unpin();
}

void ArticleListView::SaveList()
{
    if (ArticleList* list = GetArticleList())
        list->Save();
}

void ArticleListView::GetGroupProps(GroupPropsBase& props)
{
    if (ArticleList* list = GetArticleList())
        list->GetGroupProps(props, true);
}

bool ArticleListView::GetPropsFlag()
{
    ArticleList* list = GetArticleList();
    return !list || list->GetPropsFlag();
}

int ArticleListView::GetViewEmptyAction()
{
    ArticleList* list = GetArticleList();
    // GetRowCount also answers 0 for a list that is not loaded, so such a list counts as empty
    // here.
    if (!list || list->GetRowCount() != 0)
        return 0;
    GroupPropsBase props;
    list->GetGroupProps(props, true);
    if (!props.HasNamedNewsPlan())
        return 0;
    return GetViewEmptyGroupAction();
}

void ArticleListView::ComposeInFolder(bool mail)
{
    ArticleList* list = GetArticleList();
    FolderComposer* composer = GetFolderComposer();
    if (list && composer)
        composer->ComposeInFolder(list->GetFolder(), mail);
}

namespace articlelist {
// These hold what other modules register. They are not owned here, are atomic because callers may
// be on any thread, and are null until set, which callers must test for.
std::atomic<FolderUpdateWaiter*> g_updateWaiter{nullptr};
std::atomic<BodyRetrieval*> g_bodyRetrieval{nullptr};
std::atomic<FolderComposer*> g_composer{nullptr};
} // namespace articlelist

FolderComposer* GetFolderComposer() { return articlelist::g_composer.load(); }

// Returns the one registered before, as the two setters below do, so that a caller can put it back
// later.
FolderComposer* SetFolderComposer(FolderComposer* composer) { return articlelist::g_composer.exchange(composer); }

BodyRetrieval* GetBodyRetrieval() { return articlelist::g_bodyRetrieval.load(); }

BodyRetrieval* SetBodyRetrieval(BodyRetrieval* retrieval) { return articlelist::g_bodyRetrieval.exchange(retrieval); }

FolderUpdateWaiter* GetFolderUpdateWaiter() { return articlelist::g_updateWaiter.load(); }

FolderUpdateWaiter* SetFolderUpdateWaiter(FolderUpdateWaiter* waiter) { return articlelist::g_updateWaiter.exchange(waiter); }
