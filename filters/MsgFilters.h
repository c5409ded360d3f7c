// A filter set as a document: created when the first view of {20368, type} attaches,
// it loads the set. After every committed change, once the set's lock is released,
// the filter runs refresh at once on the committing thread, and the views hear of the
// change (hint 1) on the UI thread: directly when the UI thread committed it, through
// the UI thread's queue otherwise.
#pragma once

#include "filters/FilterEngine.h"
#include "store/Document.h"

#include <memory>
#include <mutex>
#include <set>

// A filter run that follows the set's changes on the committing thread.
class FilterRunFollower {
public:
    virtual ~FilterRunFollower() = default;
    virtual void OnFiltersCommitted() = 0;
};

class MsgFilters : public Document {
public:
    explicit MsgFilters(int type);
    ~MsgFilters() override;

    static constexpr int kChangeCommitted = 1;
    static constexpr int MaxFilters() { return 50000; }

    int GetType() const { return m_x->Type(); }
    MsgFiltersX& X() { return *m_x; }
    // The windows refuse to add filters to a full set.
    bool IsFull() { return m_x->Count() >= MaxFilters(); }

    void AddFollower(FilterRunFollower* follower);
    void RemoveFollower(FilterRunFollower* follower);

private:
    void OnCommitted();

    std::unique_ptr<MsgFiltersX> m_x;
    std::mutex m_followersLock;  // taken before the set's lock, never inside it
    std::set<FilterRunFollower*> m_followers;
};

// The key of a filter set's document.
DocKey MsgFiltersKey(int type);
