// Files as the store uses them: a handle opened for reading and writing, positioned
// reads and writes, size, truncation and flushing, and the whole-file operations of
// a replacement (delete, hard link, atomic rename, sync). POSIX underneath.
//
// Paths are the program's ANSI text (converted by ToOsPath). Error codes are errno
// values, 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Opens for reading and writing, creating an empty file (mode 0600) when missing.
// Never truncates. Returns kInvalidFile and sets *error on failure.
FileHandle OpenFileAlways(const std::string& path, uint32_t* error);
void CloseFile(FileHandle file);
// Opens a file to write a copy of outside data into (and read back), never through a
// symbolic link at the path and never with execute permission: a new file (mode 0600;
// an existing entry is EEXIST) or, with replaceExisting, the file at the path emptied
// (made when missing). kInvalidFile with *error set on failure.
FileHandle OpenOutputFile(const std::string& path, bool replaceExisting, uint32_t* error);

// Reads up to n bytes at the offset; *done gets the bytes read (short at the end of
// the file). False with *error set when the call fails.
bool ReadFileAt(FileHandle file, uint64_t offset, void* buffer, size_t n, size_t* done, uint32_t* error);
// Writes all n bytes at the offset; *done gets the bytes written.
bool WriteFileAt(FileHandle file, uint64_t offset, const void* data, size_t n, size_t* done, uint32_t* error);
// The same at the file's current position, which moves past the bytes done.
bool ReadFileNext(FileHandle file, void* buffer, size_t n, size_t* done, uint32_t* error);
bool WriteFileNext(FileHandle file, const void* data, size_t n, size_t* done, uint32_t* error);
// Writes all of the text at the current position, going on after short writes and
// interruptions; false (errno set) when the call fails.
bool WriteAllNext(FileHandle file, std::string_view text);
// The path the handle was opened with (ANSI), for messages; empty when unknown.
std::string FilePathOf(FileHandle file);
bool GetFileSize(FileHandle file, uint64_t* size, uint32_t* error);
bool SetFileSize(FileHandle file, uint64_t size, uint32_t* error);
// Flushes the file's data to the disk.
bool FlushFile(FileHandle file, uint32_t* error);

// Each returns 0 or the error.
uint32_t DeleteFile(const std::string& path);                            // a missing file is no error
uint32_t ReplaceFile(const std::string& from, const std::string& to);   // atomic over an existing target
uint32_t LinkFile(const std::string& existing, const std::string& link); // a second name for the file
uint32_t MoveFile(const std::string& from, const std::string& to);     // a file or directory; never over an existing target
uint32_t SyncFileAt(const std::string& path);                            // flushes a closed file to the disk
uint32_t SyncDirectoryOf(const std::string& path);                      // makes renames in its folder durable
// 0 when a file could be created at the path (which must not exist), or the error
// that creating it would meet; nothing is left behind.
uint32_t ProbeCreateFile(const std::string& path);
// Removes the copies that a process killed while it replaced or linked a file across
// file systems left in the folder ("<target>.copy-XXXXXX"); call it at start-up,
// before anything writes there.
void RemoveStaleCopies(const std::string& folder);

} // namespace platform
