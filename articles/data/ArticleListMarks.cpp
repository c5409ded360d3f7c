// The per-row state a folder keeps beside its index records: read and unread, watch
// and ignore marks over threads and subthreads, kept rows, retrieval marks, and the
// folder's message view with the display rows it gives a list window.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/views/ThreadDisplayState.h"
#include "settings/Params.h"
#include "store/FolderServices.h"
#include "ui/views/ViewFilter.h"

#include <algorithm>
#include <unordered_set>

namespace articlelistmarks {

// 60,000 bytes over 1875 records makes 32 bytes a record.
constexpr int32_t kDisplayBatch = 1875;  // records: 60,000 bytes

// The view of an id; a view showing every row when no manager keeps views.
ViewFilter LookUpView(uint32_t id)
{
    // A null filter for the id falls back to the show-all view too, so callers never have to test
    // for a missing view. They get a copy of their own.
    MsgViewMgrInterface* views = GetMsgViewMgr();
    const ViewFilter* view = views ? views->GetViewFilter(id) : nullptr;
    return view ? *view : ViewFilter(true);
}

// An empty program counts as showing everything. Callers ask this before MatchesView, so a view
// without criteria hides no row.
bool ShowsEveryRow(const ViewFilter& view) { return view.all || view.program.empty(); }

// SetMark keeps such rows from gaining retrieval marks, and MatchesView offers the same test to
// views as criterion 6.
bool IsIncomplete(const ArticleRec& rec) { return rec.IsPartial() || rec.GetBodyState() == 3; }

} // namespace articlelistmarks

using namespace articlelistmarks;

// True only when the unread count moved. A row out of range, one already in the wanted state and
// an ignored row all give false, though for the ignored row the unread bit has still changed.
bool ArticleListData::SetRead(int32_t row, bool read)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    bool changed = read ? m_sets.unread.Remove(row) : m_sets.unread.Add(row);
    if (!changed)
        return false;
    // Set before the test for ignored rows, because their bit has changed as well and needs saving
    // even though the count stays put.
    m_dirty = true;
    // An ignored row never counts as unread.
    if (m_sets.markMap.Get(row) == 2)
        return false;
    // The count stops at zero instead of going below it.
    if (read)
        m_unreadCount = m_unreadCount > 0 ? m_unreadCount - 1 : 0;
    else
        ++m_unreadCount;
    MarkChanged();
    return true;
}

// A null set means every row. The result holds the rows for which SetRead gave true, so ignored
// rows whose bit flipped are neither returned nor announced.
BitSet ArticleListData::SetReadRows(const BitSet* rows, bool read)
{
    BitSet changed;
    auto one = [&](int32_t row) {
        if (SetRead(row, read))
            changed.Set(row);
    };
    if (rows) {
        BitSetIterator next(*rows);
        for (int row = next.Next(); row != BitSetIterator::End && row < GetRowCount(); row = next.Next())
            one(row);
    } else {
        for (int32_t row = 0; row < GetRowCount(); ++row)
            one(row);
    }
    // Each row on its own: a hint for the whole list would rebuild every view once
    // per row.
    if (m_list) {
        BitSetIterator told(changed);
        for (int row = told.Next(); row != BitSetIterator::End; row = told.Next())
            m_list->NotifyRow(row, ALC_State);
    }
    return changed;
}

// Unread rows, less the watched ones and those carrying a retrieval mark; leaveBodyRows also
// spares the rows in the body set. It only works out the set and changes no state.
BitSet ArticleListData::GetUnreadToMarkRead(bool leaveBodyRows)
{
    BitSet rows = BitSetSubtract(m_sets.unread.Bits(), m_sets.markMap.First().Bits());
    rows.Subtract(m_sets.retrievalMarks.GetMarked());
    if (leaveBodyRows)
        rows.Subtract(m_sets.body.Bits());
    return rows;
}

// Ignored rows are taken out first. What is left is tried row by row, and the first match ends the
// search.
bool ArticleListData::HasUnreadInView(bool onlyBodyRows)
{
    BitSet rows = BitSetSubtract(m_sets.unread.Bits(), m_sets.markMap.Second().Bits());
    if (onlyBodyRows)
        rows = BitSetAnd(rows, m_sets.body.Bits());
    ViewFilter view = LookUpView(GetViewId());
    bool all = ShowsEveryRow(view);
    // With no view criteria and no body test the set alone gives the answer, so no record is read.
    if (all && !onlyBodyRows)
        return !rows.IsEmpty();
    BitSetIterator next(rows);
    for (int row = next.Next(); row != BitSetIterator::End && row < GetRowCount(); row = next.Next()) {
        ArticleRec rec;
        if (!ReadRecord(row, rec))
            continue;
        if (onlyBodyRows && !rec.HasBody())
            continue;
        // MatchesView needs somewhere to put its second answer; only the return value counts here.
        bool result = false;
        if (all || MatchesView(row, rec, view, result))
            return true;
    }
    return false;
}

// The body set and the record must agree. The set is asked first, so a row outside it costs no
// record read.
bool ArticleListData::IsBodyMarked(int32_t row)
{
    ArticleRec rec;
    return m_sets.body.Contains(row) && ReadRecord(row, rec) && rec.HasBody();
}

BitSet ArticleListData::SetKeep(const BitSet& rows, bool keep)
{
    m_dirty = true;
    return m_sets.keep.Apply(rows, keep);
}

// Setting and clearing differ: a mark is set only on rows whose record can be read and lacks a
// body, while clearing takes every given row. secondKind has no effect when clearing.
BitSet ArticleListData::SetRetrievalMarks(const BitSet& rows, bool mark, bool secondKind, const BitSet* exceptions)
{
    if (!m_index)
        return BitSet();
    m_dirty = true;
    MarkChanged();
    BitSet mask = rows;
    if (mark) {
        // The walk goes over the caller's set while bits are cleared in the copy, so the iterator
        // never runs over a set that is changing.
        BitSetIterator next(rows);
        for (int row = next.Next(); row != BitSetIterator::End; row = next.Next()) {
            ArticleRec rec;
            if (!ReadRecord(row, rec) || !rec.LacksBody())
                mask.Clear(row);
        }
    }
    // Exceptions are cut down to the mask, so a row dropped above can't come back through them.
    BitSet except;
    if (exceptions)
        except = BitSetAnd(*exceptions, mask);
    return m_sets.retrievalMarks.SetMany(mask, mark, mark && secondKind, exceptions ? &except : nullptr);
}

// Each selected row grows into a group: its whole thread, or with subthreadOnly the row and the
// replies below it. The groups are gathered first and marked afterwards, so every lookup of an old
// mark sees the state before the call. The result joins the rows changed by the marks with those
// changed by the retrieval marks that follow.
BitSet ArticleListData::SetMark(const BitSet& rows, int mark, bool subthreadOnly)
{
    if (!m_index)
        return BitSet();
    m_dirty = true;
    const int32_t n = GetRowCount();
    ListDataHeaderReader reader(*this);
    // An unreadable record becomes a freshly initialised one, so the walks up and down the thread
    // carry on past it.
    auto read = [&](int32_t row) {
        ArticleRec rec;
        if (!ReadRecord(row, rec))
            rec.Init();
        return rec;
    };
    auto isRoot = [](const ArticleRec& rec) { return rec.HasListBit(liststate::ThreadRoot); };
    auto isEnd = [](const ArticleRec& rec) { return rec.HasListBit(liststate::ThreadEnd); };
    auto refersTo = [&](const ArticleRec& rec, const std::unordered_set<uint32_t>& hashes) {
        ReferenceIterator refs(&reader, rec);
        for (uint32_t hash = 0; refs.Next(hash);)
            if (hashes.count(hash))
                return true;
        return false;
    };

    // The affected rows by the mark they get: a cleared subthread takes the mark of
    // the enclosing part of its own thread, never that of another selected row.
    BitSet affected, incomplete, byMark[3];
    // The last row covered by the previous group. Selected rows up to it are skipped: if row 5
    // brought in rows 5 to 9, a selected row 7 does no more work.
    int32_t last = -1;
    BitSetIterator next(rows);
    for (int32_t r = next.Next(); r != BitSetIterator::End && r < n; r = next.Next()) {
        if (r <= last)
            continue;
        BitSet group;
        int target = mark;
        ArticleRec f = read(r);
        if (IsIncomplete(f))
            incomplete.Set(r);
        if (!isRoot(f)) {
            if (!subthreadOnly) {
                // Walk up to the thread's root, taking in each row passed. The rows below r are
                // added by the last branch further down.
                for (int32_t k = r - 1; k >= 0; --k) {
                    ArticleRec rec = read(k);
                    group.Set(k);
                    if (IsIncomplete(rec))
                        incomplete.Set(k);
                    if (isRoot(rec))
                        break;
                }
            } else if (mark == 0) {
                // Climb through the referenced rows while they share this row's mark. Say root 10
                // has mark 1, 11 has mark 2 and its reply 12 has mark 2: clearing 12 climbs to 11,
                // meets mark 1 at 10, and rows 11 and 12 both get mark 1. If the climb reaches the
                // root without a difference, the target stays 0 and the whole thread is cleared.
                int own = m_sets.markMap.Get(r);
                for (int32_t k = r - 1; k >= 0; --k) {
                    ArticleRec rec = read(k);
                    if (refersTo(f, {uint32_t(rec.GetMsgIdHash())})) {
                        int theirs = m_sets.markMap.Get(k);
                        if (theirs != own) {
                            target = theirs;
                            break;
                        }
                        // The group now starts at this higher row. Changing r is harmless to the
                        // outer loop, which takes its next value from the iterator.
                        r = k;
                        f = rec;
                    }
                    if (isRoot(rec))
                        break;
                }
            }
        }
        if (isEnd(f)) {
            last = r;
        } else if (subthreadOnly && !isRoot(f)) {
            // The set grows with each reply found, so a reply to a reply belongs too. The first
            // row that refers to none of them ends the subthread.
            std::unordered_set<uint32_t> hashes{uint32_t(f.GetMsgIdHash())};
            last = n - 1;
            for (int32_t i = r + 1; i < n; ++i) {
                ArticleRec rec = read(i);
                if (IsIncomplete(rec))
                    incomplete.Set(i);
                if (!refersTo(rec, hashes)) {
                    last = i - 1;
                    break;
                }
                group.Set(i);
                hashes.insert(uint32_t(rec.GetMsgIdHash()));
                if (isEnd(rec)) {
                    last = i;
                    break;
                }
            }
        } else {
            // Without an end bit further down, the group runs to the last row.
            last = n - 1;
            for (int32_t j = r + 1; j < n; ++j) {
                ArticleRec rec = read(j);
                group.Set(j);
                if (IsIncomplete(rec))
                    incomplete.Set(j);
                if (isEnd(rec)) {
                    last = j;
                    break;
                }
            }
        }
        group.Set(r);
        affected |= group;
        byMark[std::clamp(target, 0, 2)] |= group;
    }

    // Copied before the marks change, since afterwards nothing would tell which rows had been
    // watched.
    BitSet watchedBefore = m_sets.markMap.First().Bits();
    BitSet changed;
    for (int m = 0; m < 3; ++m)
        if (!byMark[m].IsEmpty())
            changed |= m_sets.markMap.SetMany(byMark[m], m);
    // Limited to the affected rows, so retrieval marks elsewhere in the folder stay as they are.
    // Mark 1 sets them; marks 0 and 2 clear them, also on rows that were watched until now.
    BitSet retrieval = BitSetOr(m_sets.markMap.GetMarked(), watchedBefore);
    retrieval = BitSetAnd(retrieval, affected);
    if (mark == 1)
        retrieval.Subtract(incomplete);
    changed |= SetRetrievalMarks(retrieval, mark == 1, false, nullptr);
    // Moving rows in or out of the ignored state changes which ones count as unread, so the total
    // is worked out afresh rather than stepped as in SetRead.
    MarkChanged();
    RecountUnread();
    return changed;
}

uint32_t ArticleListData::GetViewId() const { return m_props.GetMessageView(); }

bool ArticleListData::SetViewId(uint32_t id)
{
    bool changed = m_props.SetMessageView(id);
    if (changed)
        m_dirty = true;
    return changed;
}

bool ArticleListData::MatchesView(int32_t row, const ArticleRec& record, const ViewFilter& view, bool& result)
{
    // Only the criteria the view reads are worked out.
    uint32_t flags = 0;
    // Bit n stands for criterion n, and value runs only if the view uses it. A read row with a
    // body gives flags 3 in a view using 0 and 1, but 1 in a view using only 0.
    auto set = [&](int criterion, auto value) {
        if (view.UsesFlag(criterion) && value())
            flags |= 1u << criterion;
    };
    set(0, [&] { return !m_sets.unread.Contains(row); });
    set(1, [&] { return record.HasBody(); });
    set(2, [&] { return m_sets.markMap.Get(row) == 1; });
    set(3, [&] { return m_sets.markMap.Get(row) == 2; });
    set(4, [&] { return m_sets.keep.Contains(row); });
    set(5, [&] { return m_sets.retrievalMarks.IsMarked(row); });
    set(6, [&] { return IsIncomplete(record); });
    // Two answers come back: the return value says whether the row matches, while result is a
    // separate one that BuildDisplayRows hands on to the display state.
    result = false;
    return view.Evaluate(flags, uint32_t(record.GetSize()), record.GetDate(), result);
}

// The record is read first, so an unreadable row matches no view, not even one that shows every
// row.
bool ArticleListData::RowMatchesView(int32_t row, uint32_t viewId)
{
    ArticleRec rec;
    if (!ReadRecord(row, rec))
        return false;
    bool result = false;
    ViewFilter view = LookUpView(viewId);
    return ShowsEveryRow(view) || MatchesView(row, rec, view, result);
}

// With rows given, that set alone decides what is visible and the view is not evaluated, so result
// stays false. With null, the view decides.
void ArticleListData::BuildDisplayRows(uint32_t viewId, const BitSet* rows, ThreadDisplayState& state)
{
    ViewFilter view = LookUpView(viewId);
    const bool all = ShowsEveryRow(view);
    const int32_t collapse = GetParamInt(PRM_Browser_CollapseThreads);
    const int32_t n = GetRowCount();
    state.Resize(uint32_t(n));
    // Holds no more than one batch: 4000 rows are read as 1875, 1875 and 250.
    std::vector<ArticleRec> batch(size_t(std::min(std::max(n, 1), kDisplayBatch)));
    bool previousEnd = true;
    for (int32_t at = 0; at < n; at += kDisplayBatch) {
        int32_t k = std::min(n - at, kDisplayBatch);
        // Row 0 is record 1 in the index file, hence the offset. After a failed read the whole
        // batch is initialised, or the rows would show records left from the batch before.
        if (!GetIndexFile().Read(at + 1, batch.data(), k))
            for (int32_t i = 0; i < k; ++i)
                batch[size_t(i)].Init();
        for (int32_t i = 0; i < k; ++i) {
            const int32_t row = at + i;
            const ArticleRec& rec = batch[size_t(i)];
            bool unread = m_sets.unread.Contains(row) && m_sets.markMap.Get(row) != 2;
            // 0 opens every thread, 2 the unread rows, 3 the unread rows with a body; other values
            // leave all closed. Ignored rows count as read here.
            bool expanded = collapse == 0 ? true
                            : collapse == 2 ? unread
                            : collapse == 3 ? unread && rec.HasBody()
                                            : false;
            bool visible = true, result = false;
            if (rows)
                visible = rows->Test(row);
            else if (!all)
                visible = MatchesView(row, rec, view, result);
            // A row after an end starts a thread even without the root bit, and the last row
            // always ends one, so every start has its end. previousEnd lives outside the batch
            // loop because a thread may cross from one batch into the next.
            bool start = rec.HasListBit(liststate::ThreadRoot) || previousEnd;
            bool end = rec.HasListBit(liststate::ThreadEnd) || row == n - 1;
            state.SetRowFlags(uint32_t(row), start, end, unread, expanded, visible, result);
            previousEnd = end;
        }
    }
}

// The row flags must be in place before Rebuild runs.
void ArticleListData::ApplyView(uint32_t viewId, ThreadDisplayState& state)
{
    BuildDisplayRows(viewId, nullptr, state);
    state.Rebuild();
}

void ArticleListData::ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet& rows, bool keepStates,
                                      ThreadDisplayState& state, std::vector<int32_t>& lineMap,
                                      const RowMap& positions, const ThreadDisplayState& old)
{
    ApplyViewToRows(keepShown, viewId, &rows, keepStates, state, lineMap, positions, old);
}

// Same first step as ApplyView, but the new state is then merged with the old one through
// positions instead of being rebuilt alone. A null rows lets the view choose the visible rows.
void ArticleListData::ApplyViewToRows(bool keepShown, uint32_t viewId, const BitSet* rows, bool keepStates,
                                      ThreadDisplayState& state, std::vector<int32_t>& lineMap,
                                      const RowMap& positions, const ThreadDisplayState& old)
{
    BuildDisplayRows(viewId, rows, state);
    state.MergeFrom(keepShown, keepStates, lineMap, positions, old);
}
