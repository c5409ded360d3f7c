// The filter engine: one filter set in memory with its word index, the changes the
// filter windows make to it, and the decision for one incoming header or message.
//
// Every operation holds the set's lock for its whole length (the lock is re-entrant:
// operations call each other). The notice of a committed change goes out from the
// document after the lock is released (MsgFilters.h).
#pragma once

#include "base/CritSect.h"
#include "base/Hash.h"
#include "filters/FilterFiles.h"
#include "filters/FilterLanguage.h"
#include "filters/FilterRecords.h"
#include "filters/SearchTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class BitSet;
class MsgFields;

// A table keyed by a 32-bit key: buckets of chains sorted by key, the bucket count
// grown to the next hash size whenever the nodes outnumber the buckets. Iteration
// goes bucket by bucket, each chain in key order.
template <class T>
class FilterHashTable {
public:
    explicit FilterHashTable(uint32_t requested) : m_buckets(NextHashSize(requested)) {}

    size_t Count() const { return m_count; }
    T* Find(uint32_t key)
    {
        Chain& chain = m_buckets[key % m_buckets.size()];
        auto at = LowerBound(chain, key);
        return at != chain.end() && at->first == key ? &at->second : nullptr;
    }
    // Inserts the node when the key has none; returns the key's node.
    T& Insert(uint32_t key, T value)
    {
        Chain& chain = m_buckets[key % m_buckets.size()];
        auto at = LowerBound(chain, key);
        if (at != chain.end() && at->first == key)
            return at->second;
        at = chain.insert(at, {key, std::move(value)});
        if (++m_count > m_buckets.size() && !m_growthStopped && Grow())
            return *Find(key);
        return at->second;
    }
    bool Remove(uint32_t key)
    {
        Chain& chain = m_buckets[key % m_buckets.size()];
        auto at = LowerBound(chain, key);
        if (at == chain.end() || at->first != key)
            return false;
        chain.erase(at);
        --m_count;
        return true;
    }
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (Chain& chain : m_buckets)
            for (auto& [key, value] : chain)
                visit(key, value);
    }
    void Clear()
    {
        for (Chain& chain : m_buckets)
            chain.clear();
        m_count = 0;
    }

private:
    using Chain = std::vector<std::pair<uint32_t, T>>;
    static typename Chain::iterator LowerBound(Chain& chain, uint32_t key)
    {
        auto at = chain.begin();
        while (at != chain.end() && at->first < key)
            ++at;
        return at;
    }
    bool Grow()
    {
        const uint32_t size = NextHashSize(uint32_t(m_buckets.size()) * 2);
        if (size <= m_buckets.size()) {
            m_growthStopped = true;
            return false;
        }
        std::vector<Chain> old(size);
        old.swap(m_buckets);
        for (Chain& chain : old)
            for (auto& node : chain) {
                Chain& target = m_buckets[node.first % m_buckets.size()];
                target.insert(LowerBound(target, node.first), std::move(node));
            }
        return true;
    }

    std::vector<Chain> m_buckets;
    size_t m_count = 0;
    bool m_growthStopped = false;
};

// Bucket request of the filter and word tables.
constexpr uint32_t kFilterTableSize = 15991;

// The word index: for every word key the ids of the filters indexed under it. Lists
// are read on first use and written back by Flush.
class FilterWordTable {
public:
    // Receives the ids a looked-up word names.
    class LookupIterator {
    public:
        virtual ~LookupIterator() = default;
        virtual void Found(uint32_t id) = 0;
    };

    FilterWordTable(int type, std::unique_ptr<BlkFile> lists, const std::vector<WordRec>& records);
    ~FilterWordTable();

    size_t KeyCount() const { return m_table.Count(); }
    // Raises XError kFilterWordLimitCode when the key's list is full.
    void AddWord(std::string_view word, uint32_t id, bool prefix);
    void RemoveWord(std::string_view word, uint32_t id, bool prefix);
    // Whether the id could be added under the word without passing the limit.
    bool HasRoom(std::string_view word, uint32_t id, bool prefix);
    // The ids under the word's key and, for a word over three characters, under the
    // key of its first three (where prefix words are indexed).
    void Lookup(std::string_view word, LookupIterator& iterator);
    // Writes every changed list, drops emptied keys, syncs the list file and rewrites
    // the word index when keys came or went; true when the index was written.
    bool Flush();

private:
    struct VNode {
        uint32_t block = 0;
        std::unique_ptr<FilterIdList> list;  // null until first used
    };
    FilterIdList& ListOf(VNode& node);

    int m_type;
    std::unique_ptr<BlkFile> m_lists;
    FilterHashTable<VNode> m_table{kFilterTableSize};
    bool m_dirty = false;
};

// What a filter run decides for one message. Action 7: no filter decided.
struct FilterDecision {
    static constexpr int kNoDecision = 7;
    int action = kNoDecision;
    bool extraMark = false;
    bool deleteFromServer = false;
    FilterFolderId folder = 0;
    bool train = false;
    bool checkJunk = false;

    // The status a filed message gets (0 keeps its own) and whether it replaces the
    // message's status: action 1 gives 0 and replaces, 2 gives 2 and replaces, 5 gives
    // 1 without replacing, any other 0 without replacing.
    static void StatusOf(const FilterDecision& decision, int& status, bool& replaces);
};

// One matching filter, listed when a caller collects every match.
struct FilterMatch {
    std::string text;
    int action = 0;
    int priority = 0;
    FilterFolderId folder = 0;
};

// The filters without index words that a run evaluates for every message, with
// copies of their texts. Filled and read under the set's lock.
struct AlwaysList {
    struct Entry {
        FilterRec rec;
        std::string text;
        uint32_t id = 0;
        std::shared_ptr<const FilterProgram> program;  // the text, read once
    };
    std::vector<Entry> entries;
    // Set when the engine filled or refreshed the list: the entries are then in
    // decision order and runs need not sort them.
    bool ordered = false;
};

// The filters of a window's list in list order (filter ids).
using MsgFilterIndex = std::vector<uint32_t>;

// Which attributes ModifyFilters changes, in the order of MsgFilter's attributes.
enum MsgFilterChange : uint32_t {
    FC_DISABLED = 1 << 0,
    FC_PRIORITY = 1 << 1,
    FC_ACTION = 1 << 2,
    FC_EXTRAMARK = 1 << 3,
    FC_SCOPE = 1 << 4,
    FC_TEXT = 1 << 5,
    FC_EXPIRES = 1 << 6,
    FC_EXPIRYDAYS = 1 << 7,
    FC_RENEW = 1 << 8,
    FC_DELETE = 1 << 9,
    FC_FOLDER = 1 << 10,
    FC_TRAIN = 1 << 11,
    FC_CHECKJUNK = 1 << 12,
};

class MsgFiltersX {
public:
    // Loads the set from its files; an empty word index with filters is rebuilt from
    // the filter texts.
    explicit MsgFiltersX(int type);
    ~MsgFiltersX();
    MsgFiltersX(const MsgFiltersX&) = delete;
    MsgFiltersX& operator=(const MsgFiltersX&) = delete;

    int Type() const { return m_type; }
    FCriticalSection& Lock() { return m_lock; }

    int Count();
    // The filter's attributes and text; an id without a filter gives the text
    // "INVALID FILTER" with action 2.
    MsgFilter GetFilter(uint32_t id);
    // Adds the filter and returns its id. Raises XError kFilterWordLimitCode, with
    // nothing written, when a word's list is full.
    uint32_t AddFilter(const MsgFilter& filter);
    // Adds the filters in order and returns their ids, with one commit for all of
    // them (the indexes are replaced once, not once per filter). A full word list
    // stops before the filter it concerns: the ones before it are committed, then
    // XError kFilterWordLimitCode is raised.
    std::vector<uint32_t> AddFilters(const std::vector<MsgFilter>& filters);
    // The selected positions of the index; ids without a filter are skipped.
    void DeleteFilters(const MsgFilterIndex& index, const BitSet& selection);
    // Changes the attributes flagged in `changes` (MsgFilterChange) of the selected
    // filters. A full word list stops the change before the filter it concerns.
    void ModifyFilters(const MsgFilterIndex& index, const BitSet& selection, const MsgFilter& filter,
                       uint32_t changes);
    // The next position from `start` whose filter's text holds the search text (any
    // case); -1 when none or when `cancel` says so.
    int FindNext(const std::string& searchText, const MsgFilterIndex& index, int start,
                 const std::function<bool()>& cancel);

    FilterDecision RunUsenet(std::string_view subject, std::string_view author, std::string_view newsgroups,
                             std::string_view messageId, uint32_t number, FilterFolderId folder,
                             const AlwaysList& always);
    FilterDecision RunMail(const MsgFields& fields, uint32_t number, const AlwaysList& always,
                           std::vector<FilterMatch>* collector, uint32_t* matchedId);

    // The filters the query lists, in its order (2 for mail, 0 for Usenet queries
    // with SHOW_SCOPED, else 1); every filter's view position becomes its place in
    // the list, -1 when not listed.
    MsgFilterIndex BuildView(const FilterListView& query);
    // The same; moved[i] receives the new place of the old list's i-th filter, -1
    // when it is gone or no longer listed.
    MsgFilterIndex BuildViewKeepSelection(const MsgFilterIndex& old, std::vector<int>& moved,
                                          const FilterListView& query);
    // The filter's place in the last list built; -1 when not listed or not a filter.
    int ViewPosition(uint32_t id);

    // Moves the expiry day forward after a hit; written by the next commit or
    // SaveIfDirty.
    void RenewFilter(uint32_t id);
    void DeleteExpired(bool run);
    void DeleteFiltersOfFolder(FilterFolderId folder);
    void SaveIfDirty();
    void FillAlwaysList(AlwaysList& list, FilterFolderId folder);
    // Fresh texts for the entries whose filters still exist; the others leave.
    void RefreshAlwaysList(AlwaysList& list);

    // Called after every commit, outside the lock (the document's notice).
    void SetCommitHook(std::function<void()> hook) { m_commitHook = std::move(hook); }
    // How many commits the set has made (its document's update count).
    int CommitCount() const { return m_commits; }

private:
    class Filterer;
    class Scope;
    struct VNode {
        FilterRec rec;
        int viewPosition = -1;
    };

    int32_t TodayOffset() const;
    void Commit();
    void DeleteIds(const std::vector<uint32_t>& ids);
    bool CheckRoom(const std::string& text, uint32_t id);
    bool EnterWords(const std::string& text, uint32_t id, bool add);
    // The filter's text, read from the text file once and kept until it changes.
    const std::string& TextOf(uint32_t id);
    // The filter's expression read once and kept: read again when the text given is
    // not the one it was read from (a changed text, or an always list's text not yet
    // refreshed) or when the operator keywords were reloaded.
    const std::shared_ptr<const FilterProgram>& ProgramOf(uint32_t id, const std::string& text);
    static void SortAlwaysList(AlwaysList& list);
    FilterDecision Decide(Filterer& filterer, uint32_t number, std::vector<FilterMatch>* collector,
                          uint32_t* matchedId);

    int m_type;
    FCriticalSection m_lock;
    std::unique_ptr<FilterDatFile> m_texts;
    FilterHashTable<VNode> m_table{kFilterTableSize};
    std::unique_ptr<FilterWordTable> m_words;
    std::unordered_map<uint32_t, std::string> m_textCache;
    struct CachedProgram {
        std::string text;
        const FILTScanStatics* keywords = nullptr;
        std::shared_ptr<const FilterProgram> program;
    };
    std::unordered_map<uint32_t, CachedProgram> m_programs;
    bool m_dirty = false;
    int m_depth = 0;             // operations in progress on the locking thread
    bool m_pendingNotice = false;
    std::atomic<int> m_commits{0};
    std::function<void()> m_commitHook;
};
