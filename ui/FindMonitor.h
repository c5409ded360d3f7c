// The cancel check of a long search: the search polls it now and then, and the find
// dialog answers whether the user has cancelled.
#pragma once

class FindMonitor {
public:
    virtual ~FindMonitor() = default;
    // True when the user has cancelled the running search.
    virtual bool Poll() = 0;
};
