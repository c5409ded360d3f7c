// The busy cursor for the lifetime of a local object during a long operation on the
// UI thread. Busy cursors nest: the normal cursor returns when the outermost ends.
#pragma once

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
