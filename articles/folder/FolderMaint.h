// Purge and compress of one folder, run by its article list under the list's lock.
//
// A compress replaces the data file before it rewrites the index; until both are
// done the old data file is kept as "%08lX.BDA". A BDA found later means a compress
// was interrupted: ResolveInterruptedCompress, run before the folder's records are
// used, decides which data file the index belongs to.
#pragma once

class FolderStore;
class ProgressWindow;

// Removes messages, or only their bodies, by the folder's purge rules. The progress
// runs to the number of records. True when records were removed.
bool Purge(FolderStore& store, ProgressWindow& progress);

// Copies every stored message into a new data file without free blocks. A cancelled
// compress changes nothing; a failed one raises XError and leaves both files as they
// were. The progress runs to the bytes in use divided by 512.
void Compress(FolderStore& store, ProgressWindow& progress);

enum class CompressRecovery {
    None,         // no leftover backup
    Completed,    // the index belongs to the new data file: the backup is dropped
    Restored,     // the index belongs to the old data file: it is put back
    NeedsRepair,  // neither file matches the index: both are kept for a repair
};
CompressRecovery ResolveInterruptedCompress(FolderStore& store);
// The same, raising XError 11305 (the data file is damaged) when the folder needs a
// repair before its records can be trusted.
void RequireConsistentData(FolderStore& store);
