// The directories every file of the program is named from: the data (home)
// directory, the shared directory and the program's own directory. Each is held with
// a trailing separator; a file name is appended unchanged.
//
// Until the start-up settles them, all three are the program's directory.
#pragma once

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
