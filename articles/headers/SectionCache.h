// The section tables of recently touched group rows, kept in memory while new headers
// are merged, so that a post of thousands of parts rewrites its stored message once
// when it leaves the cache rather than once per part.
//
// The cache is first in, first out: a lookup does not move an entry. An entry that
// leaves (or the final flush) writes its table back to the folder's data file when it
// was changed; a write-back that fails keeps the entry, changed, where it was.
#pragma once

#include "content/MsgHeader.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class BlkFile;

// Subject key, author, Message-ID and References of a group row's head line.
struct SectionHeadStrings {
    std::string subject;
    std::string author;
    std::string msgId;
    std::string refs;
};

// The strings of one part: its subject, Message-ID and References (the header text,
// or the stored compact form of a loaded table).
struct SectionPartStrings {
    const char* subject = "";
    const char* msgId = "";
    const char* refs = "";
};

class SectionTable {
public:
    struct Slot {
        std::string subject;
        std::string msgId;
        std::string refs;
        XrefList locations;
        int32_t size = -1;  // -1: no part in this slot
    };

    // An empty table of the given number of slots; group names go into `names`.
    SectionTable(const SectionHeadStrings& head, uint32_t slots, NamePool& names);

    // A table read from a group row's stored message: the head line, then each section
    // line into the slot of its number (numbers past the slots are skipped). Null when
    // the message has no head line or its head counts more than 8,000 sections.
    static std::unique_ptr<SectionTable> Load(std::istream& in, NamePool& names);

    // 1: the part was there and the location is new; 2: nothing new; 3: the slot took
    // the part; 0: the index names no slot (nothing changes). changedOut is set when the
    // table changed and left alone otherwise; presentOut gets the present count.
    int AddPart(uint32_t index, const SectionPartStrings& part, int32_t size, const char* group, uint32_t server,
                uint64_t article, uint32_t& presentOut, uint8_t& changedOut);

    // Puts the part into its slot as it is (no head change); for a table whose group
    // row has just been written with that part.
    void SetPart(uint32_t index, const SectionPartStrings& part, int32_t size, const XrefList& location);

    // The head line, then a section line per present slot in slot order.
    void WriteBack(std::ostream& out);

    const SectionHeadStrings& GetHead() const { return m_head; }
    const XrefList& GetHeadLocations() const { return m_headLocations; }
    XrefList& GetHeadLocations() { return m_headLocations; }
    uint32_t GetSlotCount() const { return uint32_t(m_slots.size()); }
    const Slot& GetSlot(uint32_t i) const { return m_slots[i]; }
    uint32_t GetPresent() const { return m_present; }

private:
    SectionHeadStrings m_head;
    XrefList m_headLocations;
    std::vector<Slot> m_slots;
    uint32_t m_present = 0;
    NamePool& m_names;
};

struct SectionCacheEntry {
    uint32_t key = 0;  // first store block of the group row's message
    uint8_t changed = 0;
    std::unique_ptr<SectionTable> table;  // none until loaded
    SectionCacheEntry* next = nullptr;    // chain of the bucket, ascending keys
};

class SectionCache {
public:
    static constexpr uint32_t kMaxLimit = 10000;

    // Limit from [Online] HeaderCacheSize.
    SectionCache();
    explicit SectionCache(int32_t headerCacheSize);
    ~SectionCache();
    SectionCache(const SectionCache&) = delete;
    SectionCache& operator=(const SectionCache&) = delete;

    static uint32_t LimitFor(int32_t headerCacheSize);

    void SetDataFile(BlkFile* file) { m_file = file; }
    BlkFile* GetDataFile() const { return m_file; }

    // The entry of the key; a new one without a table when there is none (after
    // making room). The caller loads its table (LoadTable).
    SectionCacheEntry& Get(uint32_t key);
    // Reads the entry's table from the data file; false when the message has no head.
    bool LoadTable(SectionCacheEntry& entry);
    // An entry holding a new table whose slot partIndex holds the part; unchanged,
    // since its group row has just been written. An entry of the key that exists
    // already is written back (when changed) and takes the new table.
    SectionCacheEntry& Create(uint32_t key, const SectionHeadStrings& head, uint32_t slots, uint32_t partIndex,
                              const SectionPartStrings& part, int32_t size, const XrefList& location);
    // An entry of the key exists and has a table.
    bool Contains(uint32_t key) const;
    // Writes back every changed entry, then forgets all. A failure raises the store's
    // error and leaves every entry not yet written where it was.
    void FlushAll();

    uint32_t GetLimit() const { return m_limit; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return uint32_t(m_buckets.size()); }
    NamePool& GetNames() { return m_names; }

private:
    SectionCacheEntry* Find(uint32_t key) const;
    void MakeRoom();
    void WriteBack(SectionCacheEntry& entry);
    SectionCacheEntry& Insert(uint32_t key);
    void Unlink(SectionCacheEntry* entry);
    void Grow();

    BlkFile* m_file = nullptr;
    uint32_t m_limit;
    uint32_t m_count = 0;
    bool m_growthStopped = false;
    std::vector<SectionCacheEntry*> m_buckets;
    std::deque<std::unique_ptr<SectionCacheEntry>> m_order;  // oldest first
    NamePool m_names;
};
