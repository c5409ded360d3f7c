/*
 * Holds parsed section tables in memory, each under the first store block of its message, and
 * writes changed ones back when they are evicted or flushed. SectionTable turns the stored head
 * and section lines into numbered slots and back again. SectionCache finds entries through hash
 * chains of plain pointers, while m_order owns them and fixes the order of eviction. A caller gets
 * an entry, loads its table if it has none, and changes it through AddPart, whose changed mark
 * decides whether WriteBack touches the file. The data file must be set before anything is loaded
 * or written.
 */
#include "articles/headers/SectionCache.h"

#include "articles/data/CompactRefs.h"
#include "base/Hash.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

constexpr uint32_t kMaxSlots = 8000;

// Whether the stored message starts with a lead block (32 bytes before its head line).
bool HasLead(BlkFile* file, uint32_t block)
{
    // The probe opens a stream of its own, so a caller's later read or write starts from a clean
    // position.
    IStreamStore in(file, block);
    MsgHeader head;
    return ReadMsgHead(in, &head);
}

} // namespace

SectionTable::SectionTable(const SectionHeadStrings& head, uint32_t slots, NamePool& names)
    : m_head(head), m_slots(slots), m_names(names)
{
}

std::unique_ptr<SectionTable> SectionTable::Load(std::istream& in, NamePool& names)
{
    MsgHeader head;
    if (!head.ReadShort(in, 0))
        return nullptr;
    // A post has at most 8,000 parts; a larger count is damaged data, not a table.
    if (head.GetSections() > kMaxSlots)
        return nullptr;
    auto table = std::make_unique<SectionTable>(
        SectionHeadStrings{head.GetSubject(), head.GetAuthor(), head.GetMsgId(), head.GetRefs()},
        head.GetSections(), names);
    std::string servers = head.GetServers();
    table->m_headLocations = XrefList(servers.data(), head.GetOldGroup(), 0, &names);
    MsgHeader line;
    // Each line is read against the head and its locations, so both must be set before the loop.
    // Reading ends at the first line that fails.
    while (line.Read(head, table->m_headLocations, in, 0)) {
        uint32_t number = line.GetSectionNumber();
        if (number >= table->m_slots.size())
            continue;
        Slot& slot = table->m_slots[number];
        // A number that occurs twice is counted once, and the later line replaces the earlier.
        if (slot.size < 0)
            ++table->m_present;
        slot.subject = line.GetSubject();
        slot.msgId = line.GetMsgId();
        slot.refs = line.GetRefs();
        // A negative size marks an empty slot, so a larger value is capped instead of wrapping
        // round to a negative one.
        slot.size = int32_t(std::min<uint32_t>(line.GetSectionSize(), INT32_MAX));
        std::string text = line.GetServers();
        slot.locations = XrefList(text.data(), head.GetOldGroup(), line.GetArticleNumber(), &names);
    }
    return table;
}

int SectionTable::AddPart(uint32_t index, const SectionPartStrings& part, int32_t size, const char* group,
                          uint32_t server, uint64_t article, uint32_t& presentOut, uint8_t& changedOut)
{
    if (index >= m_slots.size()) {
        presentOut = m_present;
        return 0;
    }
    const char* name = m_names.Intern(group ? group : "");
    // Part 0 also speaks for the whole post: the head takes its Message-ID and gathers its
    // locations. This can mark the table changed even when the slot itself has nothing new.
    if (index == 0) {
        bool changed = false;
        if (m_head.msgId != part.msgId) {
            m_head.msgId = part.msgId;
            changed = true;
        }
        if (m_headLocations.Add(server, name, article))
            changed = true;
        if (changed)
            changedOut = 1;
    }
    Slot& slot = m_slots[index];
    int answer;
    // A part already present keeps its strings and size and can only gain a location. Offering the
    // same part and location twice to an empty slot answers 3, then 2.
    if (slot.size >= 0) {
        if (slot.locations.Add(server, name, article)) {
            changedOut = 1;
            answer = 1;
        } else {
            answer = 2;
        }
    } else {
        slot.subject = part.subject;
        slot.msgId = part.msgId;
        slot.refs = part.refs;
        // Zero is the least a filled slot may hold; a negative size would make it look empty and
        // be left out by WriteBack.
        slot.size = std::max(size, 0);
        slot.locations = XrefList(server, name, article);
        ++m_present;
        changedOut = 1;
        answer = 3;
    }
    presentOut = m_present;
    return answer;
}

void SectionTable::SetPart(uint32_t index, const SectionPartStrings& part, int32_t size, const XrefList& location)
{
    if (index >= m_slots.size())
        return;
    Slot& slot = m_slots[index];
    // Overwriting a filled slot leaves the count as it is.
    if (slot.size < 0)
        ++m_present;
    slot.subject = part.subject;
    slot.msgId = part.msgId;
    slot.refs = part.refs;
    slot.size = std::max(size, 0);
    slot.locations = XrefList::CopyInterned(location, m_names);
}

void SectionTable::WriteBack(std::ostream& out)
{
    MsgHeader::WriteShort(m_head.subject.c_str(), m_head.author.c_str(), m_head.msgId.c_str(), m_head.refs.c_str(),
                          uint32_t(m_slots.size()), m_headLocations, out);
    // Empty slots get no line, but the head carries the full slot count. With 5 slots and only 0
    // and 3 filled, two lines go out under those numbers, and Load rebuilds the same gaps.
    for (uint32_t i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        if (slot.size < 0)
            continue;
        // A part added from its header carries References as sent; a table loaded
        // from the store already holds the compact text, which has no identifiers
        // left to hash and is written as it is.
        std::string refs = slot.refs;
        if (refs.find('<') != std::string::npos)
            BuildRefHashes(slot.refs, refs, nullptr, true);
        MsgHeader::WriteFull(m_head.subject.c_str(), m_head.author.c_str(), m_head.msgId.c_str(), &m_headLocations,
                             i, slot.subject.c_str(), m_head.author.c_str(), slot.msgId.c_str(), refs.c_str(),
                             uint32_t(slot.size), slot.locations, out);
    }
}

SectionCache::SectionCache() : SectionCache(GetParamInt(PRM_Online_HeaderCacheSize)) {}

// The bucket count is worked out from m_limit, which is declared before m_buckets and therefore
// already set.
SectionCache::SectionCache(int32_t headerCacheSize)
    : m_limit(LimitFor(headerCacheSize)), m_buckets(NextHashSize(m_limit * 2), nullptr)
{
}

// Destruction writes nothing back: changes not yet flushed are lost, so FlushAll has to come
// first.
SectionCache::~SectionCache() = default;

uint32_t SectionCache::LimitFor(int32_t headerCacheSize)
{
    // A setting of 0 or less gives 1, and 50000 gives 10000.
    return uint32_t(std::max<int32_t>(1, std::min<int32_t>(headerCacheSize, int32_t(kMaxLimit))));
}

SectionCacheEntry* SectionCache::Find(uint32_t key) const
{
    // Chains run in ascending key order, so the search can stop early: in 5, 9, 20, a search for
    // 12 ends at 20.
    for (SectionCacheEntry* e = m_buckets[key % m_buckets.size()]; e && e->key <= key; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

bool SectionCache::Contains(uint32_t key) const
{
    const SectionCacheEntry* e = Find(key);
    return e && e->table;
}

void SectionCache::WriteBack(SectionCacheEntry& entry)
{
    if (!entry.changed || !entry.table)
        return;
    // A message with a lead block keeps it: only the lines after it are rewritten.
    const bool lead = HasLead(m_file, entry.key);
    StoreWriter writer;
    if (lead)
        writer.OpenAppend(m_file, entry.key, 32);
    else
        writer.OpenReplace(m_file, entry.key);
    {
        // The inner block flushes and closes the stream before the writer commits. The changed
        // mark is cleared only after the commit, so an error on the way leaves the entry due for
        // another write.
        OStreamStore out(writer);
        entry.table->WriteBack(out);
        out.flush();
    }
    writer.Commit();
    entry.changed = 0;
}

void SectionCache::Unlink(SectionCacheEntry* entry)
{
    SectionCacheEntry** link = &m_buckets[entry->key % m_buckets.size()];
    // The entry must be in this chain, as the walk has no test for its end. Its owner in m_order
    // is dropped by the caller afterwards, since freeing it first would leave the chain pointing
    // at freed memory.
    while (*link != entry)
        link = &(*link)->next;
    *link = entry->next;
    --m_count;
}

void SectionCache::MakeRoom()
{
    // Stops one below the limit, leaving room for the entry about to be inserted.
    while (m_count >= m_limit && !m_order.empty()) {
        SectionCacheEntry* oldest = m_order.front().get();
        WriteBack(*oldest);  // raises, leaving the entry in place
        Unlink(oldest);
        m_order.pop_front();
    }
}

void SectionCache::Grow()
{
    uint32_t size = NextHashSize(uint32_t(m_buckets.size()) * 2);
    // The same size back means there is no larger one; the table then stays as it is for good.
    if (size == m_buckets.size()) {
        m_growthStopped = true;
        return;
    }
    std::vector<SectionCacheEntry*> buckets(size, nullptr);
    for (SectionCacheEntry* head : m_buckets) {
        while (head) {
            SectionCacheEntry* e = head;
            // The old chain is followed before e->next is overwritten below.
            head = head->next;
            SectionCacheEntry** link = &buckets[e->key % size];
            // Refiling keeps the keys ascending, which the early stop in Find depends on.
            while (*link && (*link)->key < e->key)
                link = &(*link)->next;
            e->next = *link;
            *link = e;
        }
    }
    m_buckets.swap(buckets);
}

SectionCacheEntry& SectionCache::Insert(uint32_t key)
{
    auto entry = std::make_unique<SectionCacheEntry>();
    entry->key = key;
    ++m_count;
    // Growth comes before the link is looked up, because it replaces the bucket array.
    if (m_count > m_buckets.size() && !m_growthStopped)
        Grow();
    SectionCacheEntry** link = &m_buckets[key % m_buckets.size()];
    while (*link && (*link)->key < key)
        link = &(*link)->next;
    entry->next = *link;
    *link = entry.get();
    // Only ownership moves here; the entry's address stays the same, so the pointer just put in
    // the chain remains good.
    m_order.push_back(std::move(entry));
    return *m_order.back();
}

SectionCacheEntry& SectionCache::Get(uint32_t key)
{
    if (SectionCacheEntry* e = Find(key))
        return *e;
    // Room is made before the insertion, so the new entry can't be the one evicted. References
    // handed out earlier may end here, as an evicted entry is freed.
    MakeRoom();
    return Insert(key);
}

bool SectionCache::LoadTable(SectionCacheEntry& entry)
{
    // Reading skips the 32 bytes of a lead block. A table the entry already held is dropped
    // without being written, and a failed load leaves none, so Contains then answers false.
    IStreamStore in(m_file, entry.key, HasLead(m_file, entry.key) ? 32 : 0);
    entry.table = SectionTable::Load(in, m_names);
    return entry.table != nullptr;
}

SectionCacheEntry& SectionCache::Create(uint32_t key, const SectionHeadStrings& head, uint32_t slots,
                                        uint32_t partIndex, const SectionPartStrings& part, int32_t size,
                                        const XrefList& location)
{
    SectionCacheEntry* entry = Find(key);
    if (entry) {
        // An existing entry keeps its place in the eviction order; taking a new table doesn't make
        // it younger.
        WriteBack(*entry);
    } else {
        MakeRoom();
        entry = &Insert(key);
    }
    auto table = std::make_unique<SectionTable>(head, slots, m_names);
    table->SetPart(partIndex, part, size, location);
    entry->table = std::move(table);
    entry->changed = 0;
    return *entry;
}

void SectionCache::FlushAll()
{
    // If a write raises, nothing has been forgotten yet and the entries already written are marked
    // unchanged, so a second call writes only the rest.
    for (auto& entry : m_order)
        WriteBack(*entry);
    m_order.clear();
    // The chains point at entries just freed, so they must be emptied too.
    std::fill(m_buckets.begin(), m_buckets.end(), nullptr);
    m_count = 0;
}
