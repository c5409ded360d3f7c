// The store's files have exact names ("folders.dat", "grpprops.dat", "%08lX.IDX",
// "%08lX.DAT", the old store's "GROUPS.DAT", "GROUPS.IDX" and "RANGES.DAT"), and
// file names are case-sensitive here. A data directory copied from a system that
// ignores case may hold other spellings ("FOLDERS.DAT", "0000002a.idx"); opening the
// exact name would then create an empty file beside the real one. So, before the
// folder manager opens anything, such files get their exact names.
#pragma once

#include <string>

// The exact spelling of a store file name that differs from it at most in case;
// empty for any other name.
std::string ExactStoreFileName(const std::string& name);

// Renames each store file of the directory that is spelled otherwise to its exact
// name, unless a file of that name is there already (or another spelling of it took
// the name first, in name order). Returns the number of files renamed.
int NormalizeStoreFileNames(const std::string& directory);
