// What the group directory's tests share.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace groupdirtest {

// A retrieval of the server that lists exactly these groups (first seen at 100):
// the server's other groups are removed.
template <class Dir>
void Retrieve(Dir& dir, uint32_t uid, std::initializer_list<const char*> names, bool removeUnconfirmed = true)
{
    dir.CountAndMark(uid);
    for (const char* name : names)
        dir.MergeGroup(uid, name, nullptr, 100, false);
    int total, added, removed;
    dir.FinishServer(uid, removeUnconfirmed, total, added, removed, false);
}

} // namespace groupdirtest
