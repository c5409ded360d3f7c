// Syncs a file that is still being written, on a thread of its own, so that the sync
// that closes the file waits only for what was written since the last of these.
// Disks that keep written data in a cache (virtual disks among them) take a cache
// flush in proportion to what the cache holds: a file of hundreds of megabytes synced
// once at its end makes its writer wait for all of it.
//
// The first error a sync meets is kept for Finish: the system reports a failed
// write-back once per open file, so the owner's own closing sync would not see it.
#pragma once

#include "platform/FileApi.h"

#include <cstdint>
#include <memory>

namespace platform {

class FileSyncer {
public:
    // The file stays the caller's and must stay open until Finish (or destruction).
    explicit FileSyncer(FileHandle file);
    ~FileSyncer();
    FileSyncer(const FileSyncer&) = delete;
    FileSyncer& operator=(const FileSyncer&) = delete;

    // Asks for a sync of what has been written so far and returns at once. Asked
    // while one runs, one more follows it; asks beyond that are one and the same.
    void Request();
    // Waits for the syncs asked for and ends the thread: 0, or the first error a
    // sync met. Later requests are ignored.
    uint32_t Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
