// The cancel check of a long search: the search polls it now and then, and the find
// dialog answers whether the user has cancelled.
#pragma once

class FindMonitor {
public:
    virtual ~FindMonitor() = default;
    // True when the user has cancelled the running search. The find dialog also
    // shows itself as a cancel window here once a search runs long.
    virtual bool Poll() = 0;
    // Whether a cancel was asked for, without letting events run.
    virtual bool IsCancelled() const { return false; }
};
