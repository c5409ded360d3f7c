// The directories every file of the program is named from: the data (home)
// directory, the shared directory and the program's own directory. Each is held with
// a trailing separator; a file name is appended unchanged.
//
// Until the start-up settles them, all three are the program's directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string HomePath(std::string_view name = {});
std::string SharedPath(std::string_view name = {});
std::string ProgramDirPath(std::string_view name = {});
// The program file's full path.
std::string ProgramFilePath();

// Set by the start-up (and by the data-directory move). A separator is added to a
// directory that lacks one.
void SetHomeDirectory(std::string_view directory);
void SetSharedDirectory(std::string_view directory);
// Also makes the file's directory the program directory.
void SetProgramFilePath(std::string_view path);

// The longest home directory (with its separator) the program accepts: file names
// built from it must fit the program's path buffers.
constexpr size_t kMaxHomePathLength = 259;

// The directory for temporary files, with a trailing separator, created (0700) when
// missing: the Directories key Temp below the system's temporary directory (TempRoot
// 0), below the data directory (1), or taken as it stands (2 or any other value).
std::string TempFilePath();
// The user's temporary directory with a trailing separator; empty when there is none.
std::string SystemTempPath();
// A special folder by its Windows folder number (platform/UserFolders.h); empty
// when it is unknown or cannot be made.
std::string SpecialFolderPath(int folder, bool create);
// The application-data folder (created when missing) followed by "Quarn/Pelbo"
// (withProduct) or "Quarn", without a trailing separator; empty when unknown.
std::string AppDataPath(bool withProduct);
// The user's documents folder with a trailing separator ("/" when unknown).
std::string MyDocumentsPath();
// The program-files folder with a trailing separator; empty when unknown.
std::string ProgramFilesPath();
// Creates the directory and every missing parent, each with the mode (subject to the
// umask); true when the path names a directory afterwards (also for a path without a
// name part).
bool CreateDirectoryTree(const std::string& path, unsigned mode = 0777);
// A unique-looking file name in the data directory: "pelbo-<build>", the number as
// ".%08lx-", the local date and time as "yyyy-MMdd-HHmmss" and the suffix (".dmp"
// for crash reports). The date and time are left out when the name would not fit a
// 260-byte buffer.
std::string MakeStampedFileName(const char* suffix, uint64_t number);
