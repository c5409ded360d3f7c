/*
 * Keeps the newsgroup directory as a chained hash table over an arena and moves it to and from its
 * partition file. A load fills the table and a name-ordered pointer list together; before that, a
 * look-up can binary-search the file through its offset table, which is checked once and rebuilt
 * by a load and rewrite when it does not fit. A server's retrieval marks its entries unconfirmed,
 * merges the listed groups, then finishes by counting and dropping. Methods that hold the
 * directory lock call others that take it again, so the lock must be re-entrant. A new record only
 * makes the order stale; the next sort restores it.
 */
#include "groups/GroupDirData.h"

#include "base/Format.h"
#include "base/Hash.h"
#include "base/StringPool.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "platform/DamagedFile.h"
#include "platform/SystemError.h"
#include "settings/ProgramPaths.h"
#include "store/BinaryStream.h"
#include "store/Document.h"
#include "store/FileArray.h"
#include "store/FileTransaction.h"
#include "store/PartitionFile.h"
#include "tasks/DocViewTaskMsg.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"

#include <wx/defs.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace groupdirdata {

// The directory's new file, left when a rewrite was killed.
const StaleTransactionName g_groupDirTemp(GroupDirData::kTempName);

// A rewrite of a damaged directory whose copy could not be set aside.
constexpr XErrorCode kDamagedKeptCode = MakeXErrorCode(16, 101, 1);
constexpr uint32_t kSetAsideMsg = 14921;
constexpr uint32_t kNotSetAsideMsg = 14922;

// The user hears of a damaged directory once per run, on the UI thread.
std::atomic<bool> g_damageTold{false};

// Waits in the main window's queue until the UI thread runs it. It owns copies of both paths,
// because a rewrite may have cleared the directory's m_damagedCopy by then.
class DamagedDirMsg : public TaskMsg {
public:
    DamagedDirMsg(std::string path, std::string copy, uint32_t error)
        : m_path(std::move(path)), m_copy(std::move(copy)), m_error(error)
    {
    }
    void Execute(TaskMgr*) override
    {
        // A non-zero error means that no copy could be made, so the box shows the system's error
        // text where it would otherwise name the copy.
        if (m_error)
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNotSetAsideMsg, m_path.c_str(),
                          FormatSystemError(m_error).c_str());
        else
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kSetAsideMsg, m_path.c_str(), m_copy.c_str());
    }

private:
    std::string m_path, m_copy;
    uint32_t m_error;
};

// Shifting puts the low byte first whatever the machine's own byte order: 0x01020304 is stored as
// 04 03 02 01.
inline void PutLE32(char* p, uint32_t v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}

// The bytes must be unsigned: a plain char of 0x80 or more could be sign-extended and set all the
// higher bits.
inline uint32_t GetLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A short read returns false and leaves value as it was, so the callers set it to 0 beforehand.
bool ReadU32(std::istream& in, uint32_t& value)
{
    unsigned char raw[4];
    if (!in.read(reinterpret_cast<char*>(raw), 4))
        return false;
    value = GetLE32(raw);
    return true;
}

// The two bytes are widened to 32 bits, so an entry count read here lies between 0 and 65535.
bool ReadU16(std::istream& in, uint32_t& value)
{
    unsigned char raw[2];
    if (!in.read(reinterpret_cast<char*>(raw), 2))
        return false;
    value = uint32_t(raw[0]) | uint32_t(raw[1]) << 8;
    return true;
}

// HashString of the lower-cased name; short names of a single-byte page are lowered
// on the stack.
uint32_t FoldedElfHash(const char* text)
{
    const platform::CodePage& page = platform::CodePage::Active();
    char lowered[1024];
    size_t n = 0;
    if (page.IsSingleByte()) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && n + 1 < sizeof lowered; ++p)
            lowered[n++] = char(page.ToLower(*p));
        // The loop ends at the terminator or at a full buffer, and this tells the two apart. A
        // name of 1023 bytes still fits with its terminator; one of 1024 goes to the general
        // lowering below, where nothing is cut off.
        if (!text[n]) {
            lowered[n] = '\0';
            return HashString(lowered);
        }
    }
    return HashString(page.Lower(text).c_str());
}

} // namespace groupdirdata

using namespace groupdirdata;

// GroupDir.cpp: queues the write of the shared directory on its thread.
void PostGroupDirWrite();

// ---- GroupRecord -------------------------------------------------------------------

GroupServerEntry* GroupRecord::FindEntry(uint32_t uid) const
{
    // Only the entry's side is masked by Uid(), so a uid with any of its top three bits set
    // matches nothing. Callers pass a plain uid or mask it first, as AddEntry does.
    for (GroupServerEntry* e = entries; e; e = e->next)
        if (e->Uid() == uid)
            return e;
    return nullptr;
}

int GroupRecord::EntryCount() const
{
    int n = 0;
    for (GroupServerEntry* e = entries; e; e = e->next)
        ++n;
    return n;
}

// Descriptions are compared by address, so the caller must pass a pooled string; equal text from
// elsewhere would count as a different description. New entries live in the arena and are not
// freed one by one.
void GroupRecord::AddEntry(Arena& arena, uint32_t uid, const char* description, uint32_t firstSeen,
                           bool descriptionsOnly, const char* emptyText)
{
    // The uid becomes the whole packed word of a new entry, so stray high bits would give it a
    // wrong merge state: 0x20000005 would start as seen, while the masked 5 starts as new.
    uid &= GroupServerEntry::kUidMask;
    if (GroupServerEntry* entry = FindEntry(uid)) {
        if (description && description != entry->description)
            entry->description = description;
        else
            entry->SetState(GMS_Seen);
        return;
    }
    if (descriptionsOnly)
        return;
    auto* entry = new (arena) GroupServerEntry;
    entry->next = entries;
    entry->packed = uid;  // state 0: new
    entry->description = description ? description : emptyText;
    entry->firstSeen = firstSeen;
    entries = entry;
}

bool GroupRecord::Write(std::ostream& out, BinaryStreamWriter& strings) const
{
    // Writing nothing is what makes an empty slot: the directory's Write records the offset
    // beforehand, so this record shares its offset with the next one.
    if (!name || !entries)
        return false;
    const int count = EntryCount();
    // The count goes out as two bytes, low byte first: 300 entries become 2C 01.
    const char head[2] = {char(count), char(count >> 8)};
    out.write(head, 2);
    strings.WriteStreamString(name);
    for (GroupServerEntry* e = entries; e; e = e->next) {
        char raw[8];
        PutLE32(raw, e->Uid());
        PutLE32(raw + 4, e->firstSeen);
        out.write(raw, 8);
        strings.WriteStreamString(e->description ? e->description : "");
    }
    return true;
}

// ---- GroupDirData ------------------------------------------------------------------

uint32_t GroupDirData::NameHash(const char* name) { return FoldedElfHash(name); }

// Walks both names in step. When one ends first, its terminator meets a non-zero byte and the
// comparison fails there, so neither pointer runs past its string.
bool GroupDirData::SameName(const char* a, const char* b)
{
    const platform::CodePage& page = platform::CodePage::Active();
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        if (*p != *q) {
            // A differing lead byte means a different double-byte character. Lower-casing applies
            // to single bytes only and must not make two such characters equal.
            if (page.IsLeadByte(*p) || page.ToLower(*p) != page.ToLower(*q))
                return false;
        } else if (!*p) {
            return true;
        } else if (page.IsLeadByte(*p) && p[1]) {
            // The second byte of a double-byte character must match as it is.
            ++p;
            ++q;
            if (*p != *q)
                return false;
        }
    }
}

GroupDirData::GroupDirData(ServerSource servers)
    : m_arena(std::make_unique<Arena>(Arena::kLargePageBlock, true)),
      m_buckets(NextHashSize(kTableSize), nullptr),
      m_file(std::make_unique<PartitionFile>(HomePath(kFileName), PartitionMagic("Gzor"), kVersion)),
      m_servers(std::move(servers))
{
    // The pool allocates from the same arena as the records. m_arena is declared before
    // m_descriptions, so it is destroyed after it.
    m_descriptions = std::make_unique<StringPool>(kTableSize, *m_arena);
    m_emptyText = m_descriptions->Intern("");
    if (!m_servers)
        m_servers = [](ServerIndex& index) { index.LoadNewsServers(); };
}

GroupDirData::~GroupDirData() = default;

// The full hash is compared before the names, which spares most of the slower comparisons within a
// bucket. This only works while NameHash and SameName lower-case alike: two spellings of one group
// with different hashes would not find each other.
GroupRecord* GroupDirData::Lookup(const char* name, uint32_t hash) const
{
    for (Node* n = m_buckets[hash % m_buckets.size()]; n; n = n->next)
        if (n->hash == hash && SameName(n->record.name, name))
            return &n->record;
    return nullptr;
}

// Does not look for an existing record, so callers check for a duplicate first. With copyName
// false the name must already be in the arena, because the record keeps the pointer.
GroupRecord* GroupDirData::Insert(const char* name, uint32_t hash, bool copyName)
{
    ++m_count;
    // The count is raised and the table grown before the bucket is chosen, so the node is linked
    // into the final table. Growth starts when there are more records than buckets.
    if (m_count > m_buckets.size() && !m_growthStopped)
        Grow();
    auto* node = new (*m_arena) Node;
    node->hash = hash;
    node->record.name = copyName ? m_arena->StrDup(name) : name;
    node->record.entries = nullptr;
    Node*& head = m_buckets[hash % m_buckets.size()];
    node->next = head;
    head = node;
    return &node->record;
}

// Doubles the table and relinks the existing nodes by their stored hashes. The nodes do not move,
// so the record pointers in m_sorted stay valid.
void GroupDirData::Grow()
{
    const uint32_t size = NextHashSize(uint32_t(std::min<size_t>(m_buckets.size() * 2, UINT32_MAX)));
    // When no larger size is to be had, growth stops for good. The table still works, with longer
    // chains, and the loops that call Grow can end.
    if (size <= m_buckets.size()) {
        m_growthStopped = true;
        return;
    }
    platform::LargeVector<Node*> buckets(size, nullptr);
    for (Node* head : m_buckets) {
        while (head) {
            Node* next = head->next;
            Node*& slot = buckets[head->hash % size];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
}

template <class F>
void GroupDirData::ForEachRecord(F&& fn) const
{
    for (Node* head : m_buckets)
        for (Node* n = head; n; n = n->next)
            fn(n->record);
}

// Acts only on the first sign of damage, so one load makes one copy however many faults it meets.
// A failed copy leaves its error behind, which makes Write try again before it replaces the file.
void GroupDirData::SetDamaged()
{
    if (m_damaged)
        return;
    m_damaged = true;
    m_damagedCopyError = platform::SetDamagedFileAside(m_file->GetPath(), &m_damagedCopy);
    if (m_damagedCopyError)
        m_damagedCopy.clear();
}

// The result is copied out under the lock and the messages are posted after this method has
// released it. quiet holds back only the change notice, not the message about damage.
void GroupDirData::Load(bool quiet)
{
    bool didLoad = false;
    bool damaged = false;
    std::string path, copy;
    uint32_t error = 0;
    {
        CritSectLock lock(m_lock);
        if (!m_loaded) {
            LoadAll();
            m_loaded = true;
            didLoad = true;
            damaged = m_damaged;
            path = m_file->GetPath();
            copy = m_damagedCopy;
            error = m_damagedCopyError;
        }
    }
    if (damaged && !g_damageTold.exchange(true))
        TaskMgr::Get()->PostToMainWindow(new DamagedDirMsg(path, copy, error));
    if (didLoad && !quiet)
        PostChanged();
}

// Reads slot by slot up to the partition's end and not up to N, since empty slots take no bytes.
// What was read before a fault is kept. The caller holds the lock.
void GroupDirData::LoadAll()
{
    IPartitionFileStream in(*m_file, 0);
    BinaryStreamReader reader(in);
    const uint32_t size = m_file->GetPartitionSize(0);
    uint32_t n = 0;
    if (m_file->HasUnreadableHeader())
        SetDamaged();
    // An empty partition is simply an empty directory; one with bytes but no whole count is
    // damaged.
    if (!ReadU32(in, n)) {
        if (size > 0)
            SetDamaged();
        return;
    }
    ServerIndex servers;
    m_servers(servers);
    // N comes from the file: it may only reserve what the partition can hold. More
    // slots than that is damage, unless partition 1 has an offset for each: groups
    // that lost every server are slots of no bytes.
    const uint32_t most = size / kSmallestSlot;
    // With a partition of 74 bytes, most is 10. An N of 12 then counts as damage unless partition
    // 1 holds exactly 12 whole offsets, as it does when some of the slots are empty.
    if (n > most && m_file->GetPartitionSize(1) / 4 != n)
        SetDamaged();
    m_sorted.clear();
    m_sorted.reserve(std::min(n, most));
    // The table takes the size it would grow to anyway before the records go in, so
    // that they are not moved to new buckets half-way.
    while (m_count + std::min(n, most) > m_buckets.size() && !m_growthStopped)
        Grow();
    char name[kNameChars];
    char description[kNameChars];
    bool inOrder = true;
    uint32_t slots = 0;
    for (;;) {
        const std::streamoff at = in.tellg();
        if (at >= std::streamoff(size))
            break;
        uint32_t entries = 0;
        if (!ReadU16(in, entries) || !reader.ReadStreamString(name, sizeof name, kNameBytes)) {
            SetDamaged();
            break;
        }
        GroupRecord record{m_arena->StrDup(name), nullptr};
        // tail points at the link to fill next, so each entry is appended in constant time without
        // a walk down the list.
        GroupServerEntry** tail = &record.entries;
        bool complete = true;
        for (uint32_t i = 0; i < entries; ++i) {
            unsigned char raw[8];
            if (!in.read(reinterpret_cast<char*>(raw), 8) ||
                !reader.ReadStreamString(description, sizeof description, kNameBytes)) {
                complete = false;
                break;
            }
            const uint32_t uid = GetLE32(raw) & GroupServerEntry::kUidMask;
            // Entries of servers no longer configured are dropped, as are repeats of a uid within
            // a group, which keeps the rule of one entry per server. Both have been read in full
            // by now, so the stream stands at the next entry.
            if (!servers.Contains(uid) || record.FindEntry(uid))
                continue;
            // Entries keep the file's order (newest first), so that reading and
            // writing again gives the same bytes.
            auto* entry = new (*m_arena) GroupServerEntry;
            entry->next = nullptr;
            entry->packed = uid;
            entry->description = m_descriptions->Intern(description);
            entry->firstSeen = GetLE32(raw + 4);
            *tail = entry;
            tail = &entry->next;
        }
        ++slots;
        const uint32_t hash = NameHash(record.name);
        // In a file in order, a second spelling of a name can only follow the first;
        // only a file out of order needs the table's look-up.
        bool duplicate = false;
        if (inOrder && !m_sorted.empty() && StrICmp(m_sorted.back()->name, record.name) >= 0)
            inOrder = false;
        // The counts differ when groups were merged into the table before the load. Such a group
        // may match any name in the file, so comparing with the previous name is not enough and
        // the table is asked.
        if (!inOrder || m_count != m_sorted.size())
            duplicate = Lookup(record.name, hash) != nullptr;
        else if (!m_sorted.empty())
            duplicate = SameName(m_sorted.back()->name, record.name);
        if (!duplicate) {
            GroupRecord* kept = Insert(record.name, hash, false);
            kept->entries = record.entries;
            m_sorted.push_back(kept);
        } else {
            inOrder = false;  // the next write drops the second spelling
        }
        // The cut-off record was inserted with the entries it had. Reading stops because the start
        // of the next slot is no longer known.
        if (!complete) {
            SetDamaged();
            break;
        }
    }
    if (slots > n)
        SetDamaged();
    // m_sorted holds only records read from the file, so it also needs rebuilding when the table
    // had others before.
    m_sortStale = !inOrder || m_sorted.size() != m_count;
    // What could not be read, or was not in order, is only set right by a rewrite.
    if (!inOrder || m_damaged)
        m_modified = true;
}

bool GroupDirData::NamesInOrder()
{
    IPartitionFileStream in(*m_file, 0);
    BinaryStreamReader reader(in);
    uint32_t n = 0;
    if (!ReadU32(in, n))
        return true;
    const uint32_t size = m_file->GetPartitionSize(0);
    char previous[kNameChars] = "";
    char name[kNameChars];
    char skipped[kNameChars];
    bool first = true;
    while (in.tellg() < std::streamoff(size)) {
        uint32_t entries = 0;
        if (!ReadU16(in, entries) || !reader.ReadStreamString(name, sizeof name, kNameBytes))
            return false;
        // Equal names are refused as well, since the order must be strictly ascending.
        if (!first && StrICmp(previous, name) >= 0)
            return false;
        first = false;
        memcpy(previous, name, sizeof name);
        // The names can only be reached by stepping over the entries: 8 bytes of uid and time,
        // then the description.
        for (uint32_t i = 0; i < entries; ++i)
            if (!in.ignore(8) || !reader.ReadStreamString(skipped, sizeof skipped, kNameBytes))
                return false;
    }
    return true;
}

void GroupDirData::LoadOffsets()
{
    CritSectLock lock(m_lock);
    if (m_offsetsLoaded)
        return;
    uint32_t n = 0;
    {
        unsigned char raw[4];
        if (m_file->GetPartitionSize(0) >= 4 && m_file->ReadPartition(0, 0, raw, 4))
            n = GetLE32(raw);
    }
    uint32_t m = m_file->GetPartitionSize(1) / 4;
    // Offsets are read only when there is one for each slot. A failed read sets m to 0, which no
    // longer equals n and so leads to the repair below.
    if (m == n && n > 0) {
        std::vector<unsigned char> raw(size_t(m) * 4);
        if (!m_file->ReadPartition(1, 0, raw.data(), m * 4)) {
            m = 0;
        } else {
            m_offsets.resize(m);
            for (uint32_t i = 0; i < m; ++i)
                m_offsets[i] = GetLE32(&raw[size_t(i) * 4]);
        }
    }
    // A file written by another build may order names by other rules; the binary
    // search needs this program's order.
    if (m != n || (n > 0 && !NamesInOrder())) {
        m_offsets.clear();
        Load(true);
        try {
            Write();
        } catch (const std::exception&) {
            // The look-up answers from the loaded table; `modified` stays set, so the
            // next write tries again.
            m_modified = true;
        }
    }
    // Also set when the rewrite failed. The table is loaded by then, and FindGroup asks it before
    // it would use the empty offsets.
    m_offsetsLoaded = true;
}

void GroupDirData::EnsureSorted()
{
    CritSectLock lock(m_lock);
    if (!m_sortStale)
        return;
    m_sorted.clear();
    m_sorted.reserve(m_count);
    // The list is rebuilt from the table, which holds every record, instead of merging new ones
    // into the old order.
    ForEachRecord([this](GroupRecord& record) { m_sorted.push_back(&record); });
    std::sort(m_sorted.begin(), m_sorted.end(),
              [](const GroupRecord* a, const GroupRecord* b) { return StrICmp(a->name, b->name) < 0; });
    m_sortStale = false;
}

void GroupDirData::Write()
{
    // Sorting and writing are one critical section: a merge between them would be
    // left out of the file while `modified` is cleared.
    CritSectLock lock(m_lock);
    EnsureSorted();
    // Only a copy that failed during the load is tried again. If it fails once more, the exception
    // leaves the damaged file in place and m_modified set.
    if (m_damaged && m_damagedCopyError) {
        // The damaged file goes aside before anything replaces it.
        m_damagedCopyError = platform::SetDamagedFileAside(m_file->GetPath(), &m_damagedCopy);
        if (m_damagedCopyError) {
            std::string text = FormatMsg(kWriteErrorMsg, m_file->GetPath().c_str(),
                                         FormatSystemError(m_damagedCopyError).c_str());
            throw XError(kDamagedKeptCode, kWriteErrorMsg, text);
        }
    }
    std::vector<uint32_t> offsets(m_sorted.size());
    PartitionFileCopyWriter writer(*m_file, nullptr, kTempName);
    {
        OPartitionFileStream out(writer, 0);
        BinaryStreamWriter strings(out);
        char raw[4];
        PutLE32(raw, uint32_t(m_sorted.size()));
        out.write(raw, 4);
        for (size_t i = 0; i < m_sorted.size(); ++i) {
            // The offset is taken before the slot is written. The count fills the first 4 bytes,
            // so slots of 30, 0 and 25 bytes get the offsets 4, 34 and 34.
            offsets[i] = uint32_t(out.tellp());
            m_sorted[i]->Write(out, strings);
        }
    }
    {
        OPartitionFileStream out(writer, 1);
        std::vector<char> raw(offsets.size() * 4);
        for (size_t i = 0; i < offsets.size(); ++i)
            PutLE32(&raw[i * 4], offsets[i]);
        out.write(raw.data(), std::streamsize(raw.size()));
    }
    // The members below change only after the commit. An exception up to here leaves m_modified
    // and the old offsets as they were, so a later write can try again.
    writer.Commit();
    // Only the file in place answers look-ups by offset.
    m_offsets.swap(offsets);
    m_offsetsLoaded = true;
    m_modified = false;
    m_damaged = false;
    m_damagedCopy.clear();
}

// The uids are added to the caller's set, which is not cleared first. uids may be null when only
// the group's existence matters.
bool GroupDirData::FindGroup(const char* name, std::set<uint32_t>* uids)
{
    if (!name || !*name)
        return false;
    CritSectLock lock(m_lock);
    if (m_loaded) {
        GroupRecord* record = Lookup(name, NameHash(name));
        if (record && uids)
            for (GroupServerEntry* e = record->entries; e; e = e->next)
                uids->insert(e->Uid());
        return record != nullptr;
    }
    LoadOffsets();
    if (m_loaded)  // the repair loaded everything
        return FindGroup(name, uids);
    return FindInFile(name, uids);
}

bool GroupDirData::FindInFile(const char* name, std::set<uint32_t>* uids)
{
    IPartitionFileStream in(*m_file, 0);
    BinaryStreamReader reader(in);
    char found[kNameChars];
    // The record at an offset compared with the key; a slot that cannot be read (an
    // empty slot at the end points at the end of the partition) is greater than
    // every name.
    auto compare = [&](uint32_t offset) {
        // A failed read at an earlier probe leaves the stream in an error state, in which seekg
        // would fail for good offsets too.
        in.clear();
        uint32_t entries = 0;
        if (!in.seekg(offset) || !ReadU16(in, entries) || !reader.ReadStreamString(found, sizeof found, kNameBytes))
            return -1;
        return StrICmp(name, found);
    };
    size_t lo = 0, hi = m_offsets.size();
    // The key can only lie in [lo, hi). With 5 slots the first probe is slot 2; a smaller key
    // leaves [0, 2) and slot 1 is next. An empty slot reads as the record after it, which keeps
    // the order intact.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = compare(m_offsets[mid]);
        if (c == 0) {
            in.clear();
            in.seekg(m_offsets[mid]);
            uint32_t entries = 0;
            ReadU16(in, entries);
            reader.ReadStreamString(found, sizeof found, kNameBytes);
            for (uint32_t i = 0; i < entries; ++i) {
                unsigned char raw[8];
                char description[kNameChars];
                // The group is already found, so an unreadable entry only ends the list of uids;
                // the answer stays true.
                if (!in.read(reinterpret_cast<char*>(raw), 8) ||
                    !reader.ReadStreamString(description, sizeof description, kNameBytes))
                    break;
                if (uids)
                    uids->insert(GetLE32(raw) & GroupServerEntry::kUidMask);
            }
            return true;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

// Called for each listed group between CountAndMark and FinishServer. It does not set m_modified;
// FinishServer does that once it sees a change. The returned name lives as long as the directory.
const char* GroupDirData::MergeGroup(uint32_t uid, const char* name, const char* description, uint32_t firstSeen,
                                     bool descriptionsOnly)
{
    if (!name)
        return nullptr;
    CritSectLock lock(m_lock);
    const uint32_t hash = NameHash(name);
    GroupRecord* record = Lookup(name, hash);
    if (!record) {
        if (descriptionsOnly)
            return nullptr;
        record = Insert(name, hash, true);
        // A new record has no place in the order yet, also when the retrieval fails
        // before it finishes the server.
        m_sortStale = true;
    }
    // Interning first gives equal texts one address, which AddEntry's pointer comparison depends
    // on.
    record->AddEntry(*m_arena, uid, m_descriptions->Intern(description), firstSeen, descriptionsOnly,
                     m_emptyText);
    return record->name;
}

// Must run before the server's groups are merged. Loaded entries carry state 0, the same as new
// ones, so without this pass FinishServer would count them all as added.
int GroupDirData::CountAndMark(uint32_t uid)
{
    CritSectLock lock(m_lock);
    int count = 0;
    ForEachRecord([&](GroupRecord& record) {
        if (GroupServerEntry* e = record.FindEntry(uid)) {
            e->SetState(GMS_Unconfirmed);
            ++count;
        }
    });
    return count;
}

// With 97 entries seen, 3 unconfirmed and 2 new, removal gives total 99, added 2, removed 3;
// without removal it gives total 102, added 2, removed 0. A group that loses its last entry keeps
// its record and is written as an empty slot.
void GroupDirData::FinishServer(uint32_t uid, bool removeUnconfirmed, int& total, int& added, int& removed,
                                bool writeNow)
{
    CritSectLock lock(m_lock);
    total = added = removed = 0;
    bool changed = false;
    ForEachRecord([&](GroupRecord& record) {
        // link is the address of the pointer that leads to the entry, so the first entry and later
        // ones are unlinked in the same way.
        for (GroupServerEntry** link = &record.entries; *link; link = &(*link)->next) {
            GroupServerEntry* e = *link;
            if (e->Uid() != uid)
                continue;
            switch (e->State()) {
            case GMS_Unconfirmed:
                if (removeUnconfirmed) {
                    *link = e->next;  // its memory stays in the arena
                    ++removed;
                    changed = true;
                } else {
                    ++total;
                }
                break;
            case GMS_New:
                ++total;
                ++added;
                changed = true;
                break;
            default:
                ++total;
                break;
            }
            break;  // one entry per server
        }
    });
    if (changed) {
        m_sortStale = true;
        m_modified = true;
        PostChanged();
    }
    // Writes even when nothing changed. An exception from Write passes to the caller, with the
    // three counts already set.
    if (writeNow)
        Write();
}

bool GroupDirData::IsEmpty()
{
    CritSectLock lock(m_lock);
    // Records are counted, not entries, so a group without servers still keeps the directory from
    // being empty.
    return m_count == 0;
}

void GroupDirData::PostChanged()
{
    TaskMgr::Get()->PostToMainWindow(new DocViewTaskMsg(DocKey(DK_GroupDir), 0, kChangedHint, 0, 0));
}

void GroupDirData::AddUser()
{
    CritSectLock lock(m_usersLock);
    ++m_users;
}

void GroupDirData::ReleaseUser()
{
    // This is the one place that holds both locks, m_usersLock first. Code that already holds
    // m_lock must not call the user methods, or two threads could wait for each other.
    CritSectLock users(m_usersLock);
    if (--m_users != 0)
        return;
    CritSectLock lock(m_lock);
    // The write is only queued here, so the thread that ends the last retrieval does not wait for
    // the file.
    if (m_modified)
        PostGroupDirWrite();
}

int GroupDirData::Users()
{
    CritSectLock lock(m_usersLock);
    return m_users;
}

bool GroupDirData::IsLoaded()
{
    CritSectLock lock(m_lock);
    return m_loaded;
}

bool GroupDirData::IsModified()
{
    CritSectLock lock(m_lock);
    return m_modified;
}

bool GroupDirData::IsDamaged()
{
    CritSectLock lock(m_lock);
    return m_damaged;
}

size_t GroupDirData::GroupCount()
{
    CritSectLock lock(m_lock);
    return m_count;
}

// Copies the texts too, so the result can be used after the lock is released. It does not load the
// file, and groups without servers appear with no entries.
std::vector<GroupDirData::GroupCopy> GroupDirData::Snapshot()
{
    CritSectLock lock(m_lock);
    EnsureSorted();
    std::vector<GroupCopy> copy;
    copy.reserve(m_sorted.size());
    for (const GroupRecord* record : m_sorted) {
        GroupCopy& group = copy.emplace_back();
        group.name = record->name;
        for (GroupServerEntry* e = record->entries; e; e = e->next)
            group.entries.push_back({e->Uid(), e->firstSeen, e->description});
    }
    return copy;
}
