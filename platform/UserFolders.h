// The user's special folders, as the program asks for them by the folder numbers it
// uses on Windows: application data is $XDG_DATA_HOME (default ~/.local/share), the
// documents folder is the home directory, the desktop is the XDG desktop folder
// (XDG_DESKTOP_DIR of user-dirs.dirs, default ~/Desktop). Other numbers name no
// folder here.
#pragma once

#include <string>

namespace platform {

enum SpecialFolderId : int {
    kFolderDesktop = 0x0000,
    kFolderDocuments = 0x0005,
    kFolderDesktopDirectory = 0x0010,
    kFolderAppData = 0x001A,
    kFolderProgramFiles = 0x0026,
};

// The user's home directory (HOME, else the password database) as a system path
// without a trailing separator; empty when unknown.
std::string UserHomeDirectory();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (a system path).
std::string UserConfigDirectory();

// The user's own folder for temporary files, $TMPDIR (default /tmp) + "/pelbo-<uid>",
// as ANSI text without a trailing separator. It is created 0700 when missing; empty
// when it cannot be made or is not a folder that only this user can reach.
std::string UserTempDirectory();

// The folder as ANSI text without a trailing separator; empty when the number names no
// folder here, or when create is set and the folder is missing and cannot be made
// (missing folders are created 0700).
std::string SpecialFolderPath(int folder, bool create);

// Creates one directory; 0, or the errno value (EEXIST when something exists there).
uint32_t MakeDirectory(const std::string& ansiPath, unsigned mode);

} // namespace platform
