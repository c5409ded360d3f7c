// The freedesktop side of "which program opens mailto: links and .nzb files": desktop
// entries under $XDG_DATA_HOME/applications and the desktop's defaults, which
// xdg-mime reads and writes (mimeapps.list). Every outside program runs from an
// argument vector with a time limit, never through a shell.
#pragma once

#include "platform/ProgramLaunch.h"

#include <string>

namespace platform {

// What a run of a helper program gave: its exit status (-1 when it could not start,
// was killed or ran out of time) and what it wrote to its standard output.
struct HelperResult {
    int status = -1;
    std::string output;
    bool timedOut = false;
};
// Runs the program and waits at most timeoutMs for it to end (it is killed after
// that); its standard output is kept up to 64 KiB, its error output is dropped.
HelperResult RunHelperProgram(const CommandArgs& command, int timeoutMs);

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
// "x-scheme-handler/<scheme>", through "xdg-mime query default"; empty when none.
// status is xdg-mime's exit status (-1: it did not run or took too long).
std::string QueryDesktopDefault(const std::string& mimeType, int* status);
// Makes the desktop id the default for the type ("xdg-mime default"); xdg-mime's
// exit status.
int SetDesktopDefault(const std::string& desktopId, const std::string& mimeType);
// Refreshes the MIME cache of a folder of desktop entries ("update-desktop-database"),
// when that program is installed.
void UpdateDesktopDatabase(const std::string& osFolder);

} // namespace platform
