// Finds the complete sets of message/partial fragments among a folder's rows and has
// each set joined into one message. Lives for one combine run, under the list's lock;
// as a view of the list it follows the rows that the joins renumber.
#pragma once

#include "articles/ArticleList.h"
#include "base/Arena.h"

#include <cstdint>
#include <vector>

class MsgCombiner : public ArticleListView {
public:
    static constexpr uint32_t kInitialBuckets = 1543;

    explicit MsgCombiner(ArticleList& list);
    ~MsgCombiner() override;

    // One fragment row: its set is named by the id (hash and text); number counts
    // from 0; the last fragment gives the set its total. A number the set holds
    // already is ignored.
    void AddFragment(int32_t row, int32_t idHash, const char* idText, uint32_t number, bool isLast);
    // Joins every set whose fragments 0 … total − 1 are all there, in number order;
    // the joins' results added.
    int32_t Finish();
    // Rows renumbered (hint 1): fragments follow their rows; a set that lost a row is
    // never joined.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    uint32_t GetSetCount() const { return m_count; }

private:
    struct Fragment {
        int32_t row;
        uint32_t number;
        Fragment* next;
    };
    struct FragmentSet {
        int32_t idHash;
        const char* id;
        Fragment* fragments;  // newest first
        uint32_t count;
        uint32_t total;  // 0 until the last fragment is seen
        FragmentSet* next;
    };

    void Grow();

    ArticleList& m_list;
    Arena m_arena;
    std::vector<FragmentSet*> m_buckets;
    uint32_t m_count = 0;
    bool m_growthStopped = false;
};

// Combines the fragments of the list of the key (opened for the run): what a run's
// set of folders with fragments does for each of them.
int32_t CombineListFragments(const DocKey& listKey);
