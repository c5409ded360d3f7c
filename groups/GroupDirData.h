// The group directory: for every newsgroup that a configured news server offers,
// per server that carries it, the group's description there and the time the
// program first saw the group on that server. GroupDirData is the in-memory
// directory and its file groupdir.dat; GroupDir.h owns the one shared object.
//
// groupdir.dat is a partition file (kind "Gzor", version 1) of two partitions:
//   0: u32 N, then N record slots in ascending group-name order. A slot is
//      u16 E, the name, E entries {u32 uid, u32 firstSeen, description}; a record
//      without entries is an empty slot of no bytes.
//   1: N u32 offsets into partition 0, one per slot; an empty slot has the next
//      slot's offset.
// Strings are the store's counted strings (store/BinaryStream.h); names and
// descriptions read back cut to 511 characters.
//
// Group names are one group when they are equal after the code page's lower-casing;
// they are ordered by StrICmp, the program's case-blind collation.
#pragma once

#include "base/Arena.h"
#include "base/CritSect.h"
#include "groups/ServerIndex.h"
#include "platform/LargePages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class BinaryStreamWriter;
class RowMap;
class StringPool;
struct GroupIndex;
struct GroupRowRequest;
class PartitionFile;

struct GroupServerEntry {
    static constexpr uint32_t kUidMask = 0x1FFFFFFFu;
    static constexpr uint32_t kMatchMark = 0x80000000u;

    GroupServerEntry* next;
    const char* description;  // pooled; never null
    // Bits 0-28 the server's uid, 29-30 the merge state, 31 the row builder's mark.
    uint32_t packed;
    // Seconds since 1970; unsigned, so that times after 2038 order after earlier ones.
    uint32_t firstSeen;
    // The row builder's scratch number (an old row), under the directory lock only. It
    // fills what would otherwise be padding, so an entry stays 32 bytes.
    int32_t scratch = -1;

    uint32_t Uid() const { return packed & kUidMask; }
    int State() const { return int((packed >> 29) & 3); }
    void SetState(int state) { packed = (packed & ~(3u << 29)) | (uint32_t(state & 3) << 29); }
};

// Merge states of an entry during a retrieval of its server.
enum GroupMergeState {
    GMS_New = 0,          // added by the retrieval in progress
    GMS_Seen = 1,         // listed again by it
    GMS_Unconfirmed = 3,  // marked at its start and not listed since
};

struct GroupRecord {
    const char* name;           // as first read or listed; in the arena
    GroupServerEntry* entries;  // newest first

    GroupServerEntry* FindEntry(uint32_t uid) const;
    int EntryCount() const;
    // Updates the server's entry (a different pooled description replaces the old
    // one, else the entry counts as seen) or, unless descriptionsOnly, adds a new one
    // at the head. A null description is the pool's empty text for a new entry.
    void AddEntry(Arena& arena, uint32_t uid, const char* description, uint32_t firstSeen, bool descriptionsOnly,
                  const char* emptyText);
    // Writes the slot; false (nothing written) for a record without name or entries.
    bool Write(std::ostream& out, BinaryStreamWriter& strings) const;
};

class GroupDirData {
public:
    static constexpr const char* kFileName = "groupdir.dat";
    static constexpr const char* kTempName = "groupdir.tmp";
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kTableSize = 140071;  // NextHashSize gives 196613
    // A loaded directory fills megabytes at once: its arena chunks (one large page
    // each, less the chunk's header) and tables take large pages, which saves most
    // of the load's page faults.
    static constexpr size_t kNameChars = 512;       // read buffer: 511 characters
    static constexpr uint32_t kNameBytes = 1536;
    // The smallest slot with entries: u16, a string of one character, no entry.
    static constexpr uint32_t kSmallestSlot = 7;
    // The document hint the views get when the directory changed.
    static constexpr int32_t kChangedHint = 101;

    // Fills the server index the load checks entries against: the current news
    // servers unless a caller (a test) gives its own.
    using ServerSource = std::function<void(ServerIndex&)>;

    // groupdir.dat in the data directory; nothing is read.
    explicit GroupDirData(ServerSource servers = {});
    ~GroupDirData();
    GroupDirData(const GroupDirData&) = delete;
    GroupDirData& operator=(const GroupDirData&) = delete;

    // Reads the whole file once; a load that read it posts the change unless quiet.
    void Load(bool quiet);
    // Reads partition 1 once; a file whose offsets do not match its records, or whose
    // names are not in this program's order, is loaded and written anew.
    void LoadOffsets();
    void EnsureSorted();
    // Writes the whole file anew through groupdir.tmp.
    void Write();

    // Whether the group exists; the uids of the servers that carry it go to uids.
    // Before a load this reads the file itself.
    bool FindGroup(const char* name, std::set<uint32_t>* uids);
    // The record's name (the arena copy), or null when there is no record and
    // descriptionsOnly is set.
    const char* MergeGroup(uint32_t uid, const char* name, const char* description, uint32_t firstSeen,
                           bool descriptionsOnly);
    // Marks every entry of the server unconfirmed; the number of its groups.
    int CountAndMark(uint32_t uid);
    void FinishServer(uint32_t uid, bool removeUnconfirmed, int& total, int& added, int& removed, bool writeNow);
    bool IsEmpty();
    // Posts the change to the directory's document views (any thread).
    void PostChanged();

    // The running group-list retrievals: the last to end posts the write.
    void AddUser();
    void ReleaseUser();
    int Users();

    // State, for the threads that use the directory and for tests.
    bool IsLoaded();
    bool IsModified();
    bool IsDamaged();
    size_t GroupCount();
    // A copy of the records' names and entries in name order (under the lock).
    struct GroupCopy {
        std::string name;
        struct Entry {
            uint32_t uid;
            uint32_t firstSeen;
            std::string description;
        };
        std::vector<Entry> entries;
    };
    std::vector<GroupCopy> Snapshot();
    FCriticalSection& GetLock() { return m_lock; }

    // The rows of a directory view (GroupDirView.h), built under the lock from the
    // records in name order. The old row set gives the row map; superseded is asked at
    // each checkpoint and a true answer abandons the build (false returned, built and
    // rowMap then unusable).
    bool BuildRows(GroupRowRequest& request, const GroupIndex& old, GroupIndex& built, RowMap& rowMap,
                   const std::function<bool()>& superseded);
    // Under the lock: the records in name order (after EnsureSorted).
    const platform::LargeVector<GroupRecord*>& Sorted() const { return m_sorted; }
    PartitionFile& GetFile() { return *m_file; }

    // The bucket of a name: the ELF hash of its lower-cased copy.
    static uint32_t NameHash(const char* name);
    // Equal after lower-casing.
    static bool SameName(const char* a, const char* b);

private:
    struct Node {
        Node* next;
        uint32_t hash;
        GroupRecord record;
    };

    void LoadAll();
    GroupRecord* Lookup(const char* name, uint32_t hash) const;
    GroupRecord* Insert(const char* name, uint32_t hash, bool copyName);
    void Grow();
    template <class F>
    void ForEachRecord(F&& fn) const;
    // The row builder's steps (GroupDirRows.cpp).
    static int EntryPosition(const GroupRowRequest& request, const GroupServerEntry& entry);
    static size_t CountRows(GroupRowRequest& request, GroupRecord& record, size_t& entryCount);
    // False when the file's names are out of order (or unreadable mid-way).
    bool NamesInOrder();
    bool FindInFile(const char* name, std::set<uint32_t>* uids);
    void SetDamaged();

    FCriticalSection m_lock;
    std::unique_ptr<Arena> m_arena;
    // Every distinct description once, so that entries compare them by pointer.
    std::unique_ptr<StringPool> m_descriptions;
    const char* m_emptyText = nullptr;
    platform::LargeVector<Node*> m_buckets;
    size_t m_count = 0;
    bool m_growthStopped = false;
    platform::LargeVector<GroupRecord*> m_sorted;
    std::vector<uint32_t> m_offsets;
    bool m_loaded = false;
    bool m_sortStale = false;
    bool m_offsetsLoaded = false;
    bool m_modified = false;
    // The file read as damaged: a copy is set aside before it is rewritten.
    bool m_damaged = false;
    std::string m_damagedCopy;
    uint32_t m_damagedCopyError = 0;
    FCriticalSection m_usersLock;
    int m_users = 0;
    std::unique_ptr<PartitionFile> m_file;
    ServerSource m_servers;
};
