/*
 * Turns a selection of article rows into an ordered list of items to retrieve and hands them out
 * one at a time. A builder, alive only during construction, walks the rows, gathers the parts of
 * multi-part posts into groups by subject key, and may ask the user what to do about incomplete
 * ones. Single rows go into the list first, then complete groups are merged in by row order. After
 * that, Prepare or SetServers supplies the servers, and GetNext moves a cursor along the list,
 * building each item's plan from those servers as it is reached. Renumbering and cancelling change
 * the same entries under the article list's lock, so an entry can become cancelled before the
 * cursor reaches it.
 */
#include "articles/bodies/RetrieveBodiesList.h"

#include "articles/bodies/RetrieveBodiesListX.h"
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "articles/headers/SubjectKey.h"
#include "base/Arena.h"
#include "base/ChainedHash.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/Message.h"
#include "content/MsgHeader.h"
#include "sessions/NewHeadersBuffer.h"
#include "sessions/RetrievalParts.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "ui/lists/ListSet.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace retrievelist {

std::mutex g_viewBinaryLock;
ViewBinaryPoster g_viewBinary;

// The form a Message-ID must have before it goes into a command: <...> with no
// blank, line end or angle bracket inside. Anything else (an NZB row may carry
// CR LF or spaces) could break the command line or make it another command.
bool IsSendableMsgId(const char* id)
{
    if (!id)
        return false;
    size_t n = std::strlen(id);
    // The shortest accepted form is three characters, such as <a>; an empty pair of brackets has
    // length 2 and is refused.
    if (n < 3 || id[0] != '<' || id[n - 1] != '>')
        return false;
    for (size_t i = 1; i + 1 < n; ++i) {
        switch (id[i]) {
        case '<':
        case '>':
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '\v':
        case '\f':
            return false;
        default:
            break;
        }
    }
    return true;
}

// Article numbers that stand for "no number": records keep 32-bit numbers, and an
// entry without one carries all ones.
bool IsNoArticleNumber(uint64_t article) { return article == UINT64_MAX || article == 0xFFFFFFFFu; }

ViewBinaryPoster GetViewBinaryPoster()
{
    std::lock_guard<std::mutex> guard(g_viewBinaryLock);
    // The poster is copied out under the lock, so the caller can run it after the lock is
    // released.
    return g_viewBinary;
}

}  // namespace retrievelist


// Appends at the tail without sorting, so rows must come in ascending order: AddGroups relies on
// that order when it merges. A negative size counts as 0 towards the largest item.
void RetrieveBodiesListX::AddRow(int32_t row, int32_t size)
{
    auto* entry = new (m_arena) RetrievalEntry;
    entry->row = row;
    if (m_last)
        m_last->next = entry;
    else
        m_first = entry;
    m_last = entry;
    ++m_count;
    m_largest = std::max(m_largest, uint32_t(std::max(size, 0)));
    m_rowBits.Set(row);
}

// Merges the groups into the chain of single rows. The groups must already be sorted by their
// first part's row. With single rows 2 and 9 and groups starting at 5 and 12, the chain becomes 2,
// 5, 9, 12. The part rows are copied into this list's arena because the groups themselves live in
// the builder's arena, which goes away with the builder.
void RetrieveBodiesListX::AddGroups(std::vector<RetrievalGroup*>& groups)
{
    ArticleListData* data = m_list.GetData();
    // Both the items and the groups are in row order, so one walk places them all.
    RetrievalEntry* before = nullptr;  // the item after which the next group goes
    for (RetrievalGroup* group : groups) {
        auto* entry = new (m_arena) RetrievalEntry;
        entry->groupSize = uint32_t(group->total);
        entry->partRows = static_cast<int32_t*>(m_arena.AllocAligned(sizeof(int32_t) * group->total, alignof(int32_t)));
        uint64_t size = 0;
        for (int32_t i = 0; i < group->total; ++i) {
            int32_t row = group->partRows[i];
            entry->partRows[i] = row;
            m_rowBits.Set(row);
            m_partRows.Set(row);
            if (data)
                size += uint32_t(std::max(data->GetSize(row), 0));
        }
        // The sizes of the parts are summed in 64 bits and capped, so a huge group cannot wrap
        // round to a small maximum.
        m_largest = uint32_t(std::max<uint64_t>(m_largest, std::min<uint64_t>(size, UINT32_MAX)));
        const int32_t first = entry->partRows[0];
        RetrievalEntry* next = before ? before->next : m_first;
        while (next && next->FirstRow() < first) {
            before = next;
            next = next->next;
        }
        entry->next = next;
        if (before)
            before->next = entry;
        else
            m_first = entry;
        // A group placed at the end becomes the new tail; otherwise a later AddRow would link
        // behind an inner entry and cut the chain.
        if (!next)
            m_last = entry;
        // The next group starts its search behind this one, so the walk never returns to the head,
        // and groups with the same first row keep their order.
        before = entry;
        ++m_count;
    }
}

// Builds a fresh plan for the item from the current rows and servers, replacing any earlier one.
// Returns false for a cancelled item, or when a part has no row or no retrieval data; a failed
// build leaves the plan null. The caller holds the article list's lock.
bool RetrieveBodiesListX::PrepareEntry(RetrievalEntry& entry, uint32_t& expectedLines)
{
    if (entry.cancelled)
        return false;
    delete entry.plan;
    entry.plan = new RetrievalPlan;
    RetrievalPlan& plan = *entry.plan;
    bool ok = true;
    int64_t lines = 0;
    if (entry.groupSize) {
        plan.parts.parts.resize(entry.groupSize);
        plan.parts.sections = true;
        for (uint32_t i = 0; i < entry.groupSize && ok; ++i) {
            RetrievalPartList scratch;
            int32_t size = 0;
            ok = entry.partRows[i] >= 0 &&
                 m_list.GetRetrievalParts(entry.partRows[i], m_names, plan.arena, scratch, size, true) &&
                 !scratch.parts.empty();
            if (ok) {
                lines += std::max(size, 0);
                // Each row of a group supplies one section, so the first part found for it goes
                // into the slot of that section and the order of partRows becomes the section
                // order.
                plan.parts.parts[i] = scratch.parts[0];
            }
        }
    } else {
        int32_t size = 0;
        ok = entry.row >= 0 && m_list.GetRetrievalParts(entry.row, m_names, plan.arena, plan.parts, size, false) &&
             plan.parts.GetCount() > 0;
        lines = std::max(size, 0);
    }
    if (!ok) {
        delete entry.plan;
        entry.plan = nullptr;
        return false;
    }
    plan.BuildMatrix(m_planMode, m_servers);
    // Twelve lines are added for each part on top of the sizes: sizes of 100 and 150 with a part
    // count of 2 give 250 + 24 = 274.
    lines += 12 * int64_t(plan.PartCount());
    expectedLines = uint32_t(std::min<int64_t>(lines, UINT32_MAX));
    return true;
}

// Follows a renumbering of the article list by mapping each stored row through the RowMap that
// data points to. Other hints, and a renumbering without a map, change nothing. Items whose rows
// are gone are marked cancelled and stay linked, so the cursor of GetNext remains valid.
void RetrieveBodiesListX::OnDocChange(int32_t hint, int32_t, intptr_t data)
{
    if (hint != ALH_Renumbered || !data)
        return;
    const RowMap& map = *reinterpret_cast<const RowMap*>(data);
    ArticleListLock lock(m_list);
    // A negative row already means no row and is passed through without a lookup.
    auto mapRow = [&](int32_t row) { return row < 0 ? row : map.Get(row); };
    for (RetrievalEntry* e = m_first; e; e = e->next) {
        if (e->plan)
            for (RetrievalPart& part : e->plan->parts.parts)
                part.row = mapRow(part.row);
        if (!e->groupSize) {
            e->row = mapRow(e->row);
            if (e->row < 0)
                e->cancelled = true;
            continue;
        }
        uint32_t left = 0;
        for (uint32_t i = 0; i < e->groupSize; ++i) {
            e->partRows[i] = mapRow(e->partRows[i]);
            if (e->partRows[i] >= 0)
                ++left;
        }
        if (left == e->groupSize)
            continue;
        if (left == 1 && e->partRows[0] >= 0) {
            // Only the first part is left: it goes on as a single row.
            e->row = e->partRows[0];
            e->groupSize = 0;
            continue;
        }
        // A group that has lost a part cannot be completed any more. Of the rows 4, 5 and 6,
        // losing 5 leaves two and cancels the item, while losing both 5 and 6 leaves the first
        // part and takes the branch above.
        e->cancelled = true;
    }
    m_partRows = map.MapRows(m_partRows);
}

// ---- Building ----------------------------------------------------------------------

namespace retrievelist {

// Works in two passes over shared state: the selected rows create groups and single items, then
// rows nearby may fill gaps in those groups. m_items counts what was asked for, a group counting
// once, and m_retrievable what can be had; when the two are equal, nothing is missing. An instance
// serves one Build, since neither the counters nor the groups are reset.
class RetrievalListBuilder {
public:
    explicit RetrievalListBuilder(ArticleList& list) : m_list(list), m_data(list.GetData())
    {
        m_buckets.assign(NextHashSize(65000), nullptr);
    }

    bool Build(RetrieveBodiesListX& x, const BitSet& rows, bool expand, const BitSet* expansionRows,
               BitSet* otherRows);

private:
    // 0 to fetch, 1 has its body, 2 taken by a group or skipped.
    int ProcessRow(int32_t row);
    RetrievalGroup* Find(const std::string& key, uint32_t hash) const;
    RetrievalGroup* Create(const std::string& key, uint32_t hash, int32_t total);

    ArticleList& m_list;
    ArticleListData* m_data;
    Arena m_arena;
    std::vector<RetrievalGroup*> m_buckets;
    std::vector<RetrievalGroup*> m_groups;  // in creation order
    // Cleared once the table fails to grow. Groups are still added after that, and the chains just
    // get longer.
    bool m_canGrow = true;
    uint32_t m_items = 0;
    uint32_t m_retrievable = 0;
    // True while the selected rows are walked. False during the search around them, when rows may
    // fill existing groups but not start new ones.
    bool m_creating = true;
};

RetrievalGroup* RetrievalListBuilder::Find(const std::string& key, uint32_t hash) const
{
    for (RetrievalGroup* g = m_buckets[hash % m_buckets.size()]; g; g = g->next)
        if (g->hash == hash && key == g->key)
            return g;
    return nullptr;
}

// Adds a group without looking for an existing one, so the caller must have tried Find first. The
// key is copied into the arena because the caller's string is temporary.
RetrievalGroup* RetrievalListBuilder::Create(const std::string& key, uint32_t hash, int32_t total)
{
    if (m_canGrow && m_groups.size() + 1 > m_buckets.size())
        m_canGrow = GrowChainedTable(m_buckets, [](const RetrievalGroup& g) { return g.hash; });
    auto* group = new (m_arena) RetrievalGroup;
    group->hash = hash;
    group->key = m_arena.StrDup(key.c_str(), key.size());
    group->total = total;
    group->partRows = static_cast<int32_t*>(m_arena.AllocAligned(sizeof(int32_t) * std::max(total, 1), alignof(int32_t)));
    // -1 marks a part for which no row has been found yet.
    std::fill(group->partRows, group->partRows + std::max(total, 1), -1);
    RetrievalGroup*& bucket = m_buckets[hash % m_buckets.size()];
    group->next = bucket;
    bucket = group;
    m_groups.push_back(group);
    return group;
}

// Sorts one row into its place and updates the counters for groups only; Build counts the single
// rows itself. A row that cannot be read answers 2 and is left out without being counted.
int RetrievalListBuilder::ProcessRow(int32_t row)
{
    ArticleRec record;
    if (!m_data || !m_data->ReadRecord(row, record))
        return 2;
    const int state = record.GetBodyState();
    if (state == 2 || state == 3)
        return 2;
    if (!record.HasSections()) {
        int32_t index = 0, total = 0;
        std::string key;
        if (ExtractSubjectKey(m_data->GetRowSubject(record), m_creating, !m_creating, index, total, key)) {
            const uint32_t hash = HashString(key.c_str());
            RetrievalGroup* group = Find(key, hash);
            if (!group && m_creating && total > 0) {
                group = Create(key, hash, total);
                ++m_items;
            }
            // While searching, a group that is already complete is left alone, so a second copy of
            // a part nearby neither replaces a row nor counts the group again.
            if (group && index >= 0 && (m_creating || !group->complete) &&
                group->SetPart(index, row, !record.HasBody()))
                ++m_retrievable;
            // A row with a subject key ends here even if no group took it, for instance when its
            // total is 0, so it does not turn into a single row.
            return 2;
        }
    }
    return record.HasBody() ? 1 : 0;
}

// Fills x from the rows and returns false when the user declines or nothing complete can be
// offered. Without expand, each row stands for itself and no group is formed. The caller holds the
// article list's lock.
bool RetrievalListBuilder::Build(RetrieveBodiesListX& x, const BitSet& rows, bool expand, const BitSet* expansionRows,
                                 BitSet* otherRows)
{
    std::optional<wxBusyCursor> busy;
    if (wxTheApp && wxTheApp->IsGUI() && wxIsMainThread())
        busy.emplace();

    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next()) {
        // With neither expansion nor otherRows, r stays 0: the row is listed without a check
        // whether its body is already stored.
        int r = 0;
        if (expand && (!expansionRows || expansionRows->Test(row)))
            r = ProcessRow(row);
        else if (otherRows)
            r = m_list.HasBody(row) ? 1 : 0;
        if (r == 2)
            continue;
        ++m_items;
        ++m_retrievable;
        if (r == 0) {
            x.AddRow(row, m_data ? m_data->GetSize(row) : 0);
            x.m_hasRowsToFetch = true;
        } else if (otherRows) {
            // A row that has its body counts as satisfied but is not put into the list; it is
            // reported through otherRows if the caller passed one.
            otherRows->Set(row);
        }
    }
    // Without expansion there are no groups, so the search, the questions and the merge below do
    // not apply.
    if (!expand)
        return true;

    if (!rows.IsEmpty() && !expansionRows) {
        // Missing parts are looked for around the rows, one row each way in turn.
        m_creating = false;
        const int32_t first = BitSetIterator(rows).Next();
        const int32_t last = m_data ? m_data->GetRowCount() - 1 : -1;
        int32_t forward = first, backward = first - 1;
        // Stops as soon as every item is retrievable, or when both ends of the list are reached.
        // With rows 10 and 11 selected, the order is 12, 9, 13, 8 and so on. Selected rows are
        // skipped going forward because the first pass has handled them; going backward none can
        // occur, as the start lies before the first one.
        while (m_items != m_retrievable) {
            while (forward <= last && rows.Test(forward))
                ++forward;
            if (forward > last && backward < 0)
                break;
            if (forward <= last)
                ProcessRow(forward++);
            if (m_items == m_retrievable)
                break;
            if (backward >= 0)
                ProcessRow(backward--);
        }
    }

    uint32_t partsTotal = 0, partsFound = 0;
    std::vector<RetrievalGroup*> take;
    bool takeNeedsBody = false;
    for (RetrievalGroup* group : m_groups) {
        partsTotal += uint32_t(group->total);
        partsFound += uint32_t(group->found);
        if (!group->complete)
            continue;
        // A complete group of several parts is taken even if all its bodies are stored, but then
        // it does not set m_hasRowsToFetch. A one-part group that has its body goes to otherRows
        // instead, like a single row.
        if (group->total > 1 || group->needsBody) {
            take.push_back(group);
            takeNeedsBody = takeNeedsBody || group->needsBody;
        } else if (otherRows) {
            otherRows->Set(group->partRows[0]);
        }
    }

    bool accepted = true;
    // Asked only when the caller gave no expansionRows; with them, incomplete groups are dropped
    // silently. Five items with three retrievable lead to the question, naming 2 of 5 as
    // incomplete. A single incomplete item, or none retrievable at all, gets a notice and counts
    // as declined.
    if (!expansionRows && m_items > 0 && m_items != m_retrievable) {
        if (m_items > 1 && m_retrievable > 0) {
            std::string text = m_retrievable == 1 ? Resources::GetString(kTextOneCompleteItem)
                                                  : FormatMsg(kMsgSomeCompleteItems, m_retrievable);
            accepted = MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, kMsgRetrieveCompleteOnly,
                                     m_items - m_retrievable, m_items, text.c_str()) == ID_RESULT_YES;
        } else {
            uint32_t id = partsFound != 0 && m_items == 1 ? kMsgRetrieveIncompleteGroup : kMsgRetrieveNoCompleteGroup;
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, id, partsFound, partsTotal);
            accepted = false;
        }
    }
    if (accepted && !take.empty()) {
        // AddGroups needs the groups ordered by first row, while m_groups is in creation order.
        // Part 0 exists in each of them, as groups are created only with a total above 0.
        std::stable_sort(take.begin(), take.end(), [](const RetrievalGroup* a, const RetrievalGroup* b) {
            return a->partRows[0] < b->partRows[0];
        });
        x.AddGroups(take);
        if (takeNeedsBody)
            x.m_hasRowsToFetch = true;
    }
    return accepted;
}

}  // namespace retrievelist

// ---- The handle ----------------------------------------------------------------------

RetrieveBodiesList::RetrieveBodiesList(ArticleList& list, const BitSet& rows, BitSet* otherRows, bool expand,
                                       const BitSet* expansionRows)
    : m_x(std::make_unique<RetrieveBodiesListX>(*this, list))
{
    ArticleListLock lock(list);
    retrievelist::RetrievalListBuilder builder(list);
    // A declined list may still hold the single rows added before the question, so callers must
    // test IsDeclined and not rely on IsEmpty.
    m_x->m_declined = !builder.Build(*m_x, rows, expand, expansionRows, otherRows);
    // The collected bits move into a row set tied to the list's key, which GetRows and
    // ClearQueuedMarks read from now on; the working bits are then emptied.
    m_x->m_rowSet = std::make_unique<ListSet>(list.GetDocKey(), m_x->m_rowBits);
    m_x->m_rowBits = BitSet();
}

RetrieveBodiesList::~RetrieveBodiesList() = default;

bool RetrieveBodiesList::IsEmpty() const { return m_x->m_count == 0; }
uint32_t RetrieveBodiesList::GetCount() const { return m_x->m_count; }
uint32_t RetrieveBodiesList::GetMaxLines() const { return m_x->m_largest; }
bool RetrieveBodiesList::IsDeclined() const { return m_x->m_declined; }
bool RetrieveBodiesList::HasRowsToFetch() const { return m_x->m_hasRowsToFetch; }
BitSet RetrieveBodiesList::GetRows() const { return m_x->m_rowSet->GetRows(); }

BitSet RetrieveBodiesList::GetPartRows() const
{
    // The copy is made under the lock because a renumbering replaces the set.
    ArticleListLock lock(m_x->m_list);
    return m_x->m_partRows;
}

DocKey RetrieveBodiesList::GetDocKey() const { return m_x->m_list.GetDocKey(); }
ArticleList* RetrieveBodiesList::GetArticleList() const { return &m_x->m_list; }

// Chooses the servers from the group's news plan; call it before GetNext, whose plans are built
// from them. Returns false when no server was selected. Without a plan, groupName is left empty
// and any earlier servers are replaced by none.
bool RetrieveBodiesList::Prepare(std::string& groupName)
{
    m_x->OpenList();
    GroupPropsBase props;
    m_x->GetGroupProps(props);
    groupName.clear();
    std::vector<BodyServer> servers;
    int mode = 0;
    bool tryAll = false;
    if (const NewsPlan* plan = props.newsPlan.FindPlan()) {
        groupName = plan->groupName;
        std::set<uint32_t> listing;
        if (!groupName.empty())
            GetServersOfGroup(groupName, listing);
        plan->SelectBodyServers(listing, servers);
        mode = plan->GetBodyMode();
        tryAll = plan->TryAllBodyServers();
    }
    // Must be read before the vector is moved from in the next line.
    const bool any = !servers.empty();
    SetServers(std::move(servers), mode, tryAll);
    return any;
}

// Takes effect for items prepared afterwards; plans that already exist are not rebuilt.
void RetrieveBodiesList::SetServers(std::vector<BodyServer> servers, int planMode, bool tryAllServers)
{
    ArticleListLock lock(m_x->m_list);
    m_x->m_servers = std::move(servers);
    m_x->m_planMode = planMode;
    m_x->m_tryAll = tryAllServers;
}

// Hands out the next item that can be prepared, passing over cancelled and unpreparable ones for
// good. The number is the position in the list, skipped items included: if the first item is
// cancelled, the second comes out as number 2. Returns false at the end with the output arguments
// untouched.
bool RetrieveBodiesList::GetNext(ItemRef& item, const ListSet* anyTypeRows, const ListSet* flagRows, bool& inAnyType,
                                 bool& inFlagRows, uint32_t& expectedLines, uint32_t& number)
{
    m_x->OpenList();
    ArticleListLock lock(m_x->m_list);
    RetrievalEntry* entry = nullptr;
    uint32_t lines = 0;
    for (;;) {
        // A null cursor means nothing has been handed out yet. At the end the cursor stays on the
        // last entry, so another call returns false again.
        RetrievalEntry* next = m_x->m_cursor ? m_x->m_cursor->next : m_x->m_first;
        if (!next)
            return false;
        m_x->m_cursor = next;
        ++m_x->m_handedOut;
        if (m_x->PrepareEntry(*next, lines)) {
            entry = next;
            break;
        }
    }
    const int32_t first = entry->FirstRow();
    // A group is judged by its first part alone; rows of its other parts in these sets have no
    // effect.
    inAnyType = anyTypeRows && anyTypeRows->Contains(first);
    inFlagRows = flagRows && flagRows->Contains(first);
    item = ItemRef(this, entry);
    expectedLines = lines;
    number = m_x->m_handedOut;
    return true;
}

uint32_t RetrieveBodiesList::CancelRows(const BitSet& rows)
{
    ArticleListLock lock(m_x->m_list);
    // Only the items not handed out yet: a handed-out item is the task's to cancel
    // (ItemRef::CancelIfIn), and one already finished must not count twice.
    uint32_t count = 0;
    for (RetrievalEntry* e = m_x->m_cursor ? m_x->m_cursor->next : m_x->m_first; e; e = e->next) {
        // Items already cancelled are passed over, so repeating a request does not count them
        // again.
        if (!e->cancelled && e->HasRowIn(rows)) {
            e->cancelled = true;
            ++count;
        }
    }
    return count;
}

void RetrieveBodiesList::ClearQueuedMarks()
{
    ArticleListLock lock(m_x->m_list);
    m_x->m_list.ClearQueuedRows(m_x->m_rowSet->GetRows());
}

// Takes a snapshot of all items, including cancelled and handed-out ones. Rows that a renumbering
// removed appear as negative numbers.
std::vector<RetrieveBodiesList::ItemInfo> RetrieveBodiesList::GetItems() const
{
    ArticleListLock lock(m_x->m_list);
    std::vector<ItemInfo> items;
    for (const RetrievalEntry* e = m_x->m_first; e; e = e->next) {
        ItemInfo info;
        info.group = e->groupSize != 0;
        info.cancelled = e->cancelled;
        if (info.group)
            info.rows.assign(e->partRows, e->partRows + e->groupSize);
        else
            info.rows.push_back(e->row);
        items.push_back(std::move(info));
    }
    return items;
}

// ---- Free functions ------------------------------------------------------------------

std::shared_ptr<RetrieveBodiesList> MakeRetrieveBodiesList(ArticleList& list, const BitSet& rows,
                                                           const BitSet* expansionRows)
{
    // No question can come up here: without expansionRows, Build returns before it, and with them
    // it skips the dialogs. A null result therefore means that there was nothing to list.
    auto work = std::make_shared<RetrieveBodiesList>(list, rows, nullptr, expansionRows != nullptr, expansionRows);
    if (work->IsDeclined() || work->IsEmpty())
        return nullptr;
    return work;
}

// Passes no expansionRows, so with expand set the user may be asked about incomplete groups, and a
// null result means the retrieval was declined.
std::shared_ptr<BodyRetrievalList> BodyRetrieval::MakeAttachmentList(ArticleList& list, const BitSet& rows,
                                                                   bool expand)
{
    auto work = std::make_shared<RetrieveBodiesList>(list, rows, nullptr, expand, nullptr);
    // An empty list is no refusal: the command still handles the stored rows.
    if (work->IsDeclined())
        return nullptr;
    return work;
}

ViewBinaryPoster SetViewBinaryPoster(ViewBinaryPoster poster)
{
    std::lock_guard<std::mutex> guard(retrievelist::g_viewBinaryLock);
    // The swap leaves the previous poster in the parameter, which is returned so that a caller can
    // put it back later.
    std::swap(poster, retrievelist::g_viewBinary);
    return poster;
}
