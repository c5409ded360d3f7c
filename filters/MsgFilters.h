// A filter set as a document: created when the first view of {20368, type} attaches,
// it loads the set; its views hear of every committed change (hint 1) on the thread
// that committed it, after the set's lock was released.
#pragma once

#include "filters/FilterEngine.h"
#include "store/Document.h"

#include <memory>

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

private:
    std::unique_ptr<MsgFiltersX> m_x;
};

// The key of a filter set's document.
DocKey MsgFiltersKey(int type);
