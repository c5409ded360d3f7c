// The freedesktop side of "which program opens mailto: links and .nzb files": desktop
// entries under $XDG_DATA_HOME/applications and the desktop's defaults
// (mimeapps.list). The defaults are asked and set in-process through GIO, which reads
// and writes the same files as xdg-mime and answers at once: the window's thread
// never waits for a helper program here.
#pragma once

#include <string>

namespace platform {

// Whether a program of that name is on the PATH (and may be run).
bool IsProgramOnPath(const std::string& name);

// $XDG_DATA_HOME/applications ($HOME/.local/share/applications when unset), as a
// system path.
std::string UserApplicationsDirectory();

// One argument of an Exec line: a word with a reserved character (blank, quote,
// '$', '\' ...) in double quotes with '"', '`', '$' and '\' escaped by a backslash,
// else the bare word; then escaped again as the key's string value (each '\'
// doubled) and every '%' doubled, so that a desktop reads the word back unchanged.
// The text is ANSI; the result is UTF-8, as desktop entries are.
std::string DesktopExecArgument(const std::string& ansiWord);

// Replaces the file with the bytes when it is missing or differs, as a whole
// (platform/FileReplace.h: a link stays a link, an old file keeps its mode, a new one
// is 0644); false when the folder or the file could not be written.
// changed tells whether anything was written.
bool WriteFileWhenChanged(const std::string& osPath, const std::string& bytes, bool* changed = nullptr);

// The desktop's default application (its desktop id) for a MIME type or a
// "x-scheme-handler/<scheme>": the installed entry named for the type in a
// mimeapps.list, else the first installed one listed for it; empty when none. A
// program that only handles a parent type (a text editor for an XML-based type) does
// not count. status is 0 (the question is always asked: -1 for an empty type).
std::string QueryDesktopDefault(const std::string& mimeType, int* status);
// Makes the desktop id the default for the type in $XDG_CONFIG_HOME/mimeapps.list;
// 0 when done, else a GIO error code (-1: no installed entry has that id).
int SetDesktopDefault(const std::string& desktopId, const std::string& mimeType);
// Puts the bytes under $XDG_DATA_HOME/applications/<desktopId> when they differ
// (WriteFileWhenChanged). A written entry is known to this process's desktop
// look-ups when the call returns, and the folder's MIME cache is refreshed in the
// background (UpdateDesktopDatabase). False when the file could not be written.
bool InstallDesktopEntry(const std::string& desktopId, const std::string& bytes, bool* changed = nullptr);
// Starts "update-desktop-database" on a folder of desktop entries without waiting for
// it (nothing happens when it is not installed).
void UpdateDesktopDatabase(const std::string& osFolder);

} // namespace platform
