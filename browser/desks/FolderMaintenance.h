// Two maintenance runs over many folders at once, each behind a progress window:
// purging the old messages of the folders on desks (or of the folders selected in a
// cabinet) and compressing the folders' data files. Both run as menu commands
// (Action > Purge Desks, Compress All Folders) and at exit when the exit's choices
// ask for them; both refuse to start while tasks are pending. UI thread only.
#pragma once

#include "base/BitSet.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <functional>
#include <vector>

class DeskTable;

// One compression run's sizes, in 512-byte units.
struct CompressCandidate {
    FolderId folder = 0;
    uint64_t used = 0;
    uint64_t compressed = 0;
};
struct CompressCandidates {
    uint64_t total = 0;  // every folder's data file
    uint64_t work = 0;   // the candidates' bytes in use
    uint64_t after = 0;  // the sizes after compression
    std::vector<CompressCandidate> candidates;

    // A folder's three byte counts: length, in use, length after compaction.
    void Add(FolderId folder, uint64_t length, uint64_t used, uint64_t compact);
    uint64_t Saved() const { return total < after ? 1 : total - after; }
    uint32_t Percent() const;
};

void PurgeSelectedRows(DeskTable& table, const BitSet& rows);
// Interactive: the desks are chosen in a dialog (remembered in [Groups] PurgeDesks);
// otherwise the exit's desks of [Purging] PurgeOnExitDesks.
void PurgeDesks(bool interactive);
void PurgeRows(DeskTable& table, const BitSet& rows, bool interactive);

void CompressAllFolders(bool interactive);
void CompressListedFolders(const std::vector<FolderId>& folders);
// Null folders: every folder of the folder tree.
void CompressFolders(const std::vector<FolderId>* folders, bool interactive);

// Compresses the candidates: automatic runs only from [Purging] CompressPercent on,
// interactive ones after the question; smallest first while the free space lasts.
void RunCompress(CompressCandidates& stats, bool interactive);

// The free space (in 512-byte units) of the volume of the data directory, read again
// before each folder; 0 when it cannot be read. Tests replace it.
using FreeSpaceFn = std::function<uint64_t()>;
FreeSpaceFn SetMaintenanceFreeSpace(FreeSpaceFn fn);
