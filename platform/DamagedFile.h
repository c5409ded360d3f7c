// Setting a damaged file aside. A file that reads as damaged is never replaced,
// emptied or shrunk before a copy of it as it stands is kept beside it:
// "<name>.damaged-<yyyymmdd-hhmmss>" (local time, mode 0600; "-2", "-3" ... are
// added when that name is taken). Each copy also makes a note for the start log,
// which sits above this layer: the log takes the notes made before it opened and
// receives the later ones as they are made.
//
// Paths are the program's ANSI text (converted by ToOsPath).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

// Copies the file aside and syncs the copy. Returns 0 with the copy's path in *copy,
// or the errno of the call that failed (no copy is left behind then).
uint32_t SetDamagedFileAside(const std::string& path, std::string* copy);
// The name the copy gets at the given time, before any "-2" for a taken name.
std::string DamagedCopyName(const std::string& path, time_t when);

// The note each copy makes: "Damaged file <path> set aside as <copy>".
std::string DamagedFileNote(const std::string& path, const std::string& copy);

// Receives a note as it is made; returns false when it cannot take it now, which
// keeps the note for TakeDamagedFileNotes. Called without any lock held.
using DamagedFileListener = bool (*)(const std::string& note);
DamagedFileListener SetDamagedFileListener(DamagedFileListener listener);
// The notes no listener has taken yet, oldest first; the list is emptied.
std::vector<std::string> TakeDamagedFileNotes();

} // namespace platform
