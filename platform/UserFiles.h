// Files the user names by path anywhere on the system (signature texts, for one):
// whether such a file can be used, a bounded read of its head, and writing it back
// whole without undoing what the user arranged around it (a symbolic link stays a
// link to the same file, the file keeps its mode).
//
// Paths are the program's ANSI text (converted by ToOsPath). Error codes are errno
// values, 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class UserFileAccess {
    Writable,  // a readable file the program may also write
    ReadOnly,  // a readable file the program may not write
    Missing,   // nothing there, a directory, or a file the program cannot read
};

// Symbolic links are followed.
UserFileAccess GetUserFileAccess(const std::string& path);

// Reads at most maxBytes from the start of the file into out. False with *error set
// when the file cannot be opened or read.
bool ReadUserFileHead(const std::string& path, size_t maxBytes, std::string& out, uint32_t* error);

// Replaces the content of an existing file (platform/FileReplace.h): the bytes go
// into a temporary file beside the file the path resolves to, which gets the old
// file's mode, is synced and renamed over that file; then the folder is synced. The
// result is the errno of the call that failed: the file is then unchanged and no
// temporary file remains.
uint32_t RewriteUserFile(const std::string& path, std::string_view data);

} // namespace platform
