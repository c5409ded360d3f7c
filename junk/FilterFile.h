// The file writes the Bayesian filters share: a whole-file replacement
// (platform/FileReplace.h: a temporary file of its own flushed to the disk, renamed
// over the file, the folder synced), and the copy kept of a file that read as
// damaged before the first save replaces it.
#pragma once

#include <string>

// False when any step fails; the old file is then untouched and the temporary file
// gone.
bool ReplaceFilterFile(const std::string& path, const std::string& bytes);
// Removes the temporaries saves killed before their rename left behind (and the
// "<file>.tmp" of earlier runs; the file is whole either way). Called when the file
// is opened, under its mutex.
void RemoveStaleFilterTemp(const std::string& path);

// When damagedPath names the path and the file is still there: copies it aside
// (copy: its new name). False when the copy could not be made, and the save must not
// go on; otherwise damagedPath is cleared.
bool SetDamagedFilterFileAside(std::string& damagedPath, const std::string& path, std::string& copy);
// At start-up: the file that read as damaged (damagedPath) is copied aside and then
// removed, so that the filter starts empty and its next save makes a new file. True
// with the copy's name in copy when it did; false, the file untouched, when nothing
// read as damaged or the copy could not be made.
bool MoveDamagedFilterFileAside(std::string& damagedPath, std::string& copy);
