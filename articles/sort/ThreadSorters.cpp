// Threading: the tree of replies built from the references and the subjects, the
// thread sorters that order whole threads by a key of their members, and the run
// that lays the threads out row by row.
#include "articles/sort/ArticleSorters.h"

#include "articles/data/CompactRefs.h"
#include "articles/data/RowSets.h"
#include "base/Hash.h"
#include "content/MsgHeader.h"

#include <algorithm>
#include <cstring>

namespace articlesorters {

// The chained hash table of one threading run, from a 32-bit hash to a row: new
// entries go to the head of their chain, a lookup returns the first equal key, and
// growth (once the entries outnumber the buckets) rebuilds the chains by taking the
// old buckets in order and each chain from its head, so that entries meeting again in
// one chain come out reversed.
class HashRowMap {
public:
    // sizeHint sets the first number of buckets; entries only reserves storage, so 0 will do when
    // the number is not known.
    HashRowMap(uint32_t sizeHint, uint32_t entries) : m_buckets(NextHashSize(sizeHint), kNone)
    {
        m_entries.reserve(entries);
    }

    // Equal keys are all kept. If rows 3 and 8 share a key, Find gives 8, but after one Grow the
    // chain is reversed and it gives 3.
    void Insert(uint32_t key, uint32_t row)
    {
        m_entries.push_back({key, row, kNone});
        // Growth comes before Link, so Grow moves only the entries already chained and the new one
        // is then linked once, at the head.
        if (m_entries.size() > m_buckets.size() && !m_stopped)
            Grow();
        Link(uint32_t(m_entries.size() - 1));
    }
    // 0 when no entry has the key.
    uint32_t Find(uint32_t key) const
    {
        // Rows are numbered from 1 by the callers, which leaves 0 free to mean no row.
        for (uint32_t e = m_buckets[key % m_buckets.size()]; e != kNone; e = m_entries[e].next)
            if (m_entries[e].key == key)
                return m_entries[e].row;
        return 0;
    }

private:
    // Entry 0 is a real entry, so the end of a chain needs a value other than 0.
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Entry {
        uint32_t key, row, next;
    };

    void Link(uint32_t e)
    {
        uint32_t& head = m_buckets[m_entries[e].key % m_buckets.size()];
        m_entries[e].next = head;
        head = e;
    }
    void Grow()
    {
        uint32_t size = NextHashSize(uint32_t(std::min<uint64_t>(uint64_t(m_buckets.size()) * 2, UINT32_MAX)));
        // With no larger size to be had the map stops trying to grow; it still works, with longer
        // chains.
        if (size <= m_buckets.size()) {
            m_stopped = true;
            return;
        }
        // The new buckets must be in place before the first Link, which picks a bucket by the
        // current size.
        Indexes old(size, kNone);
        old.swap(m_buckets);
        for (uint32_t head : old)
            for (uint32_t e = head; e != kNone;) {
                // Read first, because Link overwrites the entry's next.
                uint32_t next = m_entries[e].next;
                Link(e);
                e = next;
            }
    }

    // Megabytes for a large folder, filled at once: whole huge pages.
    using Indexes = platform::LargeVector<uint32_t>;
    Indexes m_buckets;
    platform::LargeVector<Entry> m_entries;
    bool m_stopped = false;
};

constexpr uint32_t kMapSizeHint = 65000;
constexpr size_t kMaxCompactRefs = 465;

} // namespace articlesorters

using namespace articlesorters;

// --- ThreadTree ---

void ThreadTree::Reset(uint32_t count)
{
    // 0 means no reply, no sibling or no parent, which works because rows start at 1. The walks
    // rely on it to end.
    m_nodes.assign(count, Node{0, 0});
    m_parents.assign(count, 0);
}

// Keeps the replies of a parent in ascending date. The row must not be linked yet, as its sibling
// link is overwritten; its own replies come along untouched. A new reply dated 20 among 10, 20, 20
// goes before the first 20.
void ThreadTree::InsertReplyByDate(uint32_t parent, const ArticleRec* rows, uint32_t row, int32_t date)
{
    m_parents[row] = parent;
    uint32_t* link = &m_nodes[parent].firstReply;
    while (*link != 0 && rows[*link].GetDate() < date)
        link = &m_nodes[*link].nextSibling;
    m_nodes[row].nextSibling = *link;
    *link = row;
}

// Tells whether top is candidate or one of its ancestors. One walk climbs from candidate while the
// other searches down from top, a step each in turn, so the cost follows the shorter one. The
// stack is a shared member, so one tree cannot serve two threads at once.
bool ThreadTree::IsInSubtree(uint32_t candidate, uint32_t top) const
{
    if (candidate == top)
        return true;
    // Both walks are exact: whichever ends first answers.
    uint32_t up = candidate;
    m_stack.clear();
    // Starts at the first reply and leaves out top's own siblings, which lie outside the subtree.
    if (m_nodes[top].firstReply)
        m_stack.push_back(m_nodes[top].firstReply);
    for (;;) {
        up = m_parents[up];
        if (up == top)
            return true;
        if (up == 0)
            return false;
        if (m_stack.empty())
            return false;
        uint32_t node = m_stack.back();
        m_stack.pop_back();
        if (node == candidate)
            return true;
        if (m_nodes[node].nextSibling)
            m_stack.push_back(m_nodes[node].nextSibling);
        if (m_nodes[node].firstReply)
            m_stack.push_back(m_nodes[node].firstReply);
    }
}

// --- ReferenceIterator ---

ReferenceIterator::ReferenceIterator(RowHeaderReader* reader, const ArticleRec& record)
    : m_reader(reader), m_record(record)
{
}

// Gives the parent hash first and reads the stored head only if the caller asks for more and the
// row is flagged as having many references. A zero parent hash ends the iteration at once.
bool ReferenceIterator::Next(uint32_t& hash)
{
    if (m_step == 0) {
        hash = m_record.GetParentHash();
        m_step = hash == 0 ? 2 : 1;
        return hash != 0;
    }
    if (m_step == 1) {
        m_step = 2;
        if (m_record.HasFlag(ArticleRec::FlagManyRefs))
            LoadFurther();
    }
    if (m_at >= m_further.size())
        return false;
    hash = m_further[m_at++];
    return true;
}

// Reads the hashes as hexadecimal from offset 4, after a decimal count at offset 1: "#02 1a 2b"
// gives 26 and 43. If the head cannot be read the list stays empty and the parent hash is the only
// one offered.
void ReferenceIterator::LoadFurther()
{
    MsgHeader header;
    MsgLead lead;
    if (!m_reader || !m_reader->ReadRowHead(m_record, header, lead))
        return;
    std::string text = header.GetRefs();
    // A text starting with # is already in compact form and is only cut. Other texts are
    // converted, from a copy because text also takes the result.
    if (!text.empty() && text[0] == '#')
        text.resize(std::min(text.size(), kMaxCompactRefs));
    else
        BuildRefHashes(std::string(text), text, nullptr, false);
    // Keeps the offset of 4 below within the string or on its closing NUL.
    if (text.size() < 4)
        return;
    long count = std::clamp<long>(strtol(text.c_str() + 1, nullptr, 10), 0, kMaxRefHashes);
    const char* p = text.c_str() + 4;
    while (long(m_further.size()) < count) {
        char* end = nullptr;
        unsigned long h = strtoul(p, &end, 16);
        // No hexadecimal number is left, so the list ends short of its stated count.
        if (end == p)
            break;
        m_further.push_back(uint32_t(h));
        p = end;
    }
}

// --- Thread sorters ---

AlistSorterThread::AlistSorterThread(const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                                     const ThreadTree& tree, const SortOrder& order)
    : AlistSorter(rows), m_tree(tree), m_indexes(indexes), m_count(count), m_byNewest(order.ThreadsByNewest())
{
    // Without newest-row ordering m_newest stays empty, and ThreadLess compares the dates of the
    // roots instead.
    if (!m_byNewest)
        return;
    m_newest.assign(count, 0);
    ForEachRoot([&](uint32_t root) {
        int32_t newest = rows[root].GetDate();
        WalkPostOrder(root, [&](uint32_t row) { newest = std::max(newest, rows[row].GetDate()); });
        m_newest[root] = newest;
    });
}

// Visits replies before their parent and the root last: with replies 2 and 3 under root 1, and 4
// under 2, the order is 4, 2, 3, 1. The explicit stack keeps a deep thread from using up the call
// stack.
template <class Visit>
void AlistSorterThread::WalkPostOrder(uint32_t root, Visit visit) const
{
    struct Frame {
        uint32_t row, next;
    };
    std::vector<Frame> stack{{root, m_tree[root].firstReply}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next) {
            uint32_t child = top.next;
            // Must be advanced before the push, which may move the frames and leave top dangling.
            top.next = m_tree[child].nextSibling;
            stack.push_back({child, m_tree[child].firstReply});
        } else {
            visit(top.row);
            stack.pop_back();
        }
    }
}

// Relies on the ThreadRoot bits, so the sorters can be made only after the rows are linked.
template <class Work>
void AlistSorterThread::ForEachRoot(Work work) const
{
    for (uint32_t i = 1; i < m_count; ++i)
        if (m_rows[m_indexes[i]].HasListBit(liststate::ThreadRoot))
            work(m_indexes[i]);
}

// Settles threads whose keys are equal. Only roots have a value in m_newest; the entries of
// replies stay 0.
bool AlistSorterThread::ThreadLess(uint32_t a, uint32_t b) const
{
    return m_byNewest ? m_newest[a] < m_newest[b] : DateLess(a, b);
}

AlistSorterThreadStatus::AlistSorterThreadStatus(const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                                                 const ThreadTree& tree, const SortOrder& order)
    : AlistSorterThread(rows, count, indexes, tree, order), m_ranks(count, 0), m_ascending(order.IsAscending() == 1)
{
    // Sums up a whole thread: a mark 1 anywhere wins over a mark 2, and one unread row can make
    // the thread unread.
    ForEachRoot([&](uint32_t root) {
        int mark = 0;
        bool unread = false;
        WalkPostOrder(root, [&](uint32_t row) {
            int own = liststate::GetMark(rows[row]);
            if (own == 1)
                mark = 1;
            else if (own == 2 && mark == 0)
                mark = 2;
            // Tests the mark gathered so far, not the row's own, so the order of the walk matters:
            // an unread row visited after a mark 2 does not count unless a mark 1 was also seen.
            if (rows[row].HasListBit(liststate::UnreadShown) && mark != 2)
                unread = true;
        });
        // Unread weighs more than the mark: an unread thread without marks gets 1, a read thread
        // with mark 1 gets 16.
        m_ranks[root] = uint8_t((unread ? 0 : 16) + (mark == 1 ? 0 : mark == 2 ? 2 : 1));
    });
}

// Turns the rank comparison itself round for a descending order, besides the direction SortThreads
// gives to SortRootsFirst. Ties are not turned round here.
bool AlistSorterThreadStatus::Less(uint32_t a, uint32_t b) const
{
    if (m_ranks[a] == m_ranks[b])
        return ThreadLess(a, b);
    return m_ascending ? m_ranks[a] < m_ranks[b] : m_ranks[b] < m_ranks[a];
}

AlistSorterThreadSize::AlistSorterThreadSize(const ArticleRec* rows, uint32_t count, const uint32_t* indexes,
                                             const ThreadTree& tree, const SortOrder& order)
    : AlistSorterThread(rows, count, indexes, tree, order), m_sizes(count, 0)
{
    // A thread counts by its largest message, not by the sum: sizes 3000 and 9000 give 9000.
    ForEachRoot([&](uint32_t root) {
        uint32_t largest = 0;
        WalkPostOrder(root, [&](uint32_t row) { largest = std::max(largest, uint32_t(rows[row].GetSize())); });
        m_sizes[root] = largest;
    });
}

bool AlistSorterThreadSize::Less(uint32_t a, uint32_t b) const
{
    return m_sizes[a] != m_sizes[b] ? m_sizes[a] < m_sizes[b] : ThreadLess(a, b);
}

template <class T>
bool AlistSorterThreadStr<T>::Less(uint32_t a, uint32_t b) const
{
    // A row without a key compares as an empty text, ahead of the others.
    const char* ka = m_inner.GetKey(a) ? m_inner.GetKey(a) : "";
    const char* kb = m_inner.GetKey(b) ? m_inner.GetKey(b) : "";
    // Equal pointers mean equal texts, which saves the comparison.
    int c = ka == kb ? 0 : strcmp(ka, kb);
    return c != 0 ? c < 0 : ThreadLess(a, b);
}

// Less is defined in this source file, so the two forms in use are instantiated here.
template class AlistSorterThreadStr<AlistSorterSubject>;
template class AlistSorterThreadStr<AlistSorterAuthor>;

// --- Threading ---

ThreadingRun::ThreadingRun(ArticleRec* rows, uint32_t* indexes, uint32_t count, RowHeaderReader* reader)
    : m_rows(rows), m_indexes(indexes), m_count(count), m_reader(reader)
{
}

// The order of the steps is fixed: status sorting needs the marks, sorting needs the finished
// tree, and Layout then overwrites part of that tree. The mark map is read by row number but
// written back by list position, each less one.
void ThreadingRun::Run(const SortOrder& order, TriStateRowMap* markMap)
{
    if (markMap)
        for (uint32_t r = 1; r < m_count; ++r)
            liststate::SetMark(m_rows[r], markMap->Get(int(r - 1)));
    BuildTree();
    SortThreads(order);
    Layout();
    MarkThreadEnds(markMap);
}

// Sorting by date first lets the link passes meet older messages before newer ones, and leaves the
// list ready for an ascending date order.
void ThreadingRun::BuildTree()
{
    SortRowIndexes(m_indexes, m_count, AlistSorterDate(m_rows), true);
    m_tree.Reset(m_count);
    LinkByReferences();
    if (GetParamInt(PRM_Browser_SubjectThreading) == 0)
        return;
    LinkBySubjects();
}

void ThreadingRun::LinkByReferences()
{
    // The Message-ID map goes before the subjects' is made: a large folder's peak
    // would hold both.
    HashRowMap ids(kMapSizeHint, m_count);
    // All rows are entered before any is linked, since a reply may be dated earlier than its
    // parent.
    for (uint32_t r = 1; r < m_count; ++r)
        ids.Insert(uint32_t(m_rows[r].GetMsgIdHash()), r);

    bool newSubjectStartsThread = GetParamInt(PRM_Browser_NewSubjectStartsNewThread) != 0;
    for (uint32_t i = 1; i < m_count; ++i) {
        uint32_t h = m_indexes[i];
        uint32_t parent = 0, hash = 0;
        auto tryParent = [&](uint32_t candidate) {
            uint32_t t = ids.Find(candidate);
            // Refuses the row itself and its own descendants, which would close a loop. If A and B
            // name each other and A comes first, A goes under B; B then finds A below itself and
            // stays a root.
            if (t != 0 && !m_tree.IsInSubtree(t, h)) {
                parent = t;
                return true;
            }
            return false;
        };
        // Row h has the hashes from starts[h - 1] up to, not including, starts[h]. Rows without a
        // prepared list may need their head read.
        if (m_refLists && h <= m_refLists->count) {
            for (uint32_t at = m_refLists->starts[h - 1]; at < m_refLists->starts[h]; ++at)
                if (tryParent(m_refLists->hashes[at]))
                    break;
        } else {
            ReferenceIterator refs(m_reader, m_rows[h]);
            while (refs.Next(hash))
                if (tryParent(hash))
                    break;
        }
        // A reply with a changed subject becomes a root here if the setting asks for it;
        // LinkBySubjects may still attach it elsewhere.
        bool root = parent == 0 ||
                    (newSubjectStartsThread && m_rows[h].GetSubjectHash() != m_rows[parent].GetSubjectHash());
        m_rows[h].SetListBit(liststate::ThreadRoot, root);
        if (!root)
            m_tree.InsertReplyByDate(parent, m_rows, h, m_rows[h].GetDate());
    }
}

void ThreadingRun::LinkBySubjects()
{
    HashRowMap subjects(kMapSizeHint, 0);
    for (uint32_t i = 1; i < m_count; ++i) {
        uint32_t h = m_indexes[i];
        uint32_t subject = m_rows[h].GetSubjectHash();
        // Rows that are already replies must be passed over, as linking them again would break
        // their sibling chain.
        if (!m_rows[h].HasListBit(liststate::ThreadRoot) || subject == 0)
            continue;
        uint32_t t = subjects.Find(subject);
        if (t != 0 && !m_tree.IsInSubtree(t, h)) {
            m_rows[h].SetListBit(liststate::ThreadRoot, false);
            m_tree.InsertReplyByDate(t, m_rows, h, m_rows[h].GetDate());
        } else if (t == 0) {
            // Only the first root of a subject is entered. Of three such roots dated 10, 20 and
            // 30, the last two become direct replies of the first.
            subjects.Insert(subject, h);
        }
    }
}

void ThreadingRun::SortThreads(const SortOrder& order)
{
    bool ascending = order.IsAscending() == 1;
    std::unique_ptr<AlistSorter> sorter;
    switch (order.GetKey()) {
    case SortKey::Status:
        sorter = std::make_unique<AlistSorterThreadStatus>(m_rows, m_count, m_indexes, m_tree, order);
        break;
    case SortKey::Size:
        sorter = std::make_unique<AlistSorterThreadSize>(m_rows, m_count, m_indexes, m_tree, order);
        break;
    case SortKey::Subject:
        sorter = std::make_unique<AlistSorterThreadStr<AlistSorterSubject>>(m_reader, m_rows, m_count, m_indexes,
                                                                            m_tree, order, m_keyCache);
        break;
    case SortKey::Author:
        sorter = std::make_unique<AlistSorterThreadStr<AlistSorterAuthor>>(m_reader, m_rows, m_count, m_indexes,
                                                                           m_tree, order, m_keyCache);
        break;
    case SortKey::DateDel:
        sorter = std::make_unique<AlistSorterThreadDateDel>(m_reader, m_rows, m_count, order);
        break;
    default:
        // The date order of the tree's build stays for ascending dates.
        if (ascending)
            return;
        sorter = std::make_unique<AlistSorterThreadDate>(m_rows, m_count, m_indexes, m_tree, order);
        break;
    }
    // Only the order of the roots among themselves matters to Layout, which passes the replies
    // over and reaches them through the tree.
    SortRootsFirst(m_indexes, m_count, m_rows, *sorter, ascending);
}

// Numbers a thread's rows from position, each parent before its replies, and returns the next free
// position.
uint32_t ThreadingRun::LayoutThread(uint32_t root, uint32_t position)
{
    // Replies are laid out in list order with a reference to their parent's
    // effective mark, which a watched reply turns to watched.
    using Frame = LayoutFrame;
    std::vector<Frame>& stack = m_stack;
    stack.clear();
    auto enter = [&](uint32_t row, int depth, int parentMark) {
        int mark = liststate::GetMark(m_rows[row]);
        // A row's own mark 2 stays; otherwise a parent's mark, if it has one, replaces the row's.
        if (mark != 2 && parentMark != 0)
            mark = parentMark;
        uint32_t first = m_tree[row].firstReply;
        // From here on firstReply holds the row's list position, so the real first reply is saved
        // in the frame beforehand.
        m_tree[row].firstReply = position++;
        stack.push_back({row, depth, mark, first});
    };
    enter(root, 0, 0);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextReply) {
            uint32_t reply = top.nextReply;
            // Must precede enter, whose push may move the frames; the mark is handed over by value
            // for the same reason.
            top.nextReply = m_tree[reply].nextSibling;
            // Only the recorded depth is capped; deeper replies keep their place in the order.
            int depth = std::min(top.depth + 1, kMaxThreadDepth);
            enter(reply, depth, top.mark);
            continue;
        }
        Frame done = top;
        stack.pop_back();
        ArticleRec& rec = m_rows[done.row];
        rec.SetDepth(done.depth);
        liststate::SetMark(rec, done.mark);
        if (done.mark == 2)
            liststate::SetRetrievalMark(rec, 0);
        // The parent's mark changes before its later replies enter, so they inherit it. Replies
        // already finished do not; under a root MarkThreadEnds makes up for that.
        if (!stack.empty() && done.mark == 1 && stack.back().mark == 0)
            stack.back().mark = 1;
    }
    return position;
}

void ThreadingRun::Layout()
{
    uint32_t position = 1;
    for (uint32_t i = 1; i < m_count; ++i)
        if (m_rows[m_indexes[i]].HasListBit(liststate::ThreadRoot))
            position = LayoutThread(m_indexes[i], position);
    // Turns row-to-position into position-to-row: if row 5 was laid out third, m_indexes[3]
    // becomes 5. It needs a loop of its own because the first one still reads m_indexes, and it
    // relies on each row having been reached from a root.
    for (uint32_t r = 1; r < m_count; ++r)
        m_indexes[m_tree[r].firstReply] = r;
}

void ThreadingRun::MarkThreadEnds(TriStateRowMap* markMap)
{
    if (markMap)
        markMap->Init();
    int threadMark = 0;
    // Works on the final list, where a thread's rows are adjacent, so a root shows that the row
    // before it ended a thread.
    for (uint32_t p = 1; p < m_count; ++p) {
        ArticleRec& rec = m_rows[m_indexes[p]];
        int mark = liststate::GetMark(rec);
        if (rec.HasListBit(liststate::ThreadRoot)) {
            if (p > 1)
                m_rows[m_indexes[p - 1]].SetListBit(liststate::ThreadEnd, true);
            threadMark = mark;
        } else {
            // Clears a bit left from an earlier layout. Position 1 always holds a root, so p - 1
            // is a real row here.
            m_rows[m_indexes[p - 1]].SetListBit(liststate::ThreadEnd, false);
            // A root with mark 1 passes it to the whole thread, except to rows with mark 2.
            if (threadMark == 1 && mark != 2)
                mark = 1;
        }
        liststate::SetMark(rec, mark);
        if (markMap && mark != 0)
            markMap->Set(int(p - 1), mark);
    }
    // The last row has no root after it to set its bit.
    if (m_count > 1)
        m_rows[m_indexes[m_count - 1]].SetListBit(liststate::ThreadEnd, true);
}
