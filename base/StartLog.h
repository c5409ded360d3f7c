// The start log: the program's plain-text diagnostic log "pelbo.log" in the data
// directory, with "data.log" beside it for raw protocol bytes and marker lines. Off
// by default; any thread may write, one lock serialises everything.
//
// The log reaches the settings, the data directory and the product texts through an
// Environment that the application shell installs at start-up; until then nothing
// opens and every write is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace StartLog {

// The [Debugging] switches the log reads.
enum class Switch { FileLog, AppendLog, LogData, LogPasswords };

// Called on the UI thread only (when the log opens), never from writers.
class Environment {
public:
    virtual ~Environment() = default;
    // The path of a file in the data directory.
    virtual std::string FilePath(const char* name) const = 0;
    virtual bool IsOn(Switch which) const = 0;
    // The short version text that heads the START line.
    virtual std::string VersionText() const = 0;
};

// Installs the environment (not owned; it must outlive the log's use) and returns
// the previous one.
const Environment* SetEnvironment(const Environment* environment);

// Opens both files when FileLog is on (start-up).
void Open();
// Appends a line with the current tick count.
void Write(std::string_view text);
// Appends a line with the given tick count; after a pause of more than 60 seconds
// since the previous line the file is closed and reopened.
void WriteAt(uint32_t tick, std::string_view text);
// Closes and reopens the main file so that written lines reach the disk.
void Flush();
// Marker line in the data log: "\r\n[*** <tick> <text>]\r\n".
void WriteMarker(std::string_view text);

// A span of bytes that holds a secret (a password in a protocol command). The data
// log writes "<password>" in its place unless [Debugging] LogPasswords was on when
// the log opened.
struct Secret {
    size_t offset = 0;
    size_t length = 0;
};
// Raw bytes to the data log; bytes other than CR, LF and printable ASCII become '.'.
void WriteBytes(const char* data, size_t length, Secret secret = Secret());

bool IsOpen();
bool IsDataLogOpen();
// Closes both files with a STOP line when open; otherwise opens them whatever
// FileLog says.
void Toggle();
// Closes both files when open (shut-down).
void Close();

// The pieces of the file format.
std::string FormatTick(uint32_t tick);  // "65.432"
std::string FormatLine(uint32_t tick, uint32_t heapSize, uint32_t heapCount, std::string_view text);
std::string FormatMarker(uint32_t tick, std::string_view text);
std::string FormatStartText(const std::string& version);

} // namespace StartLog
