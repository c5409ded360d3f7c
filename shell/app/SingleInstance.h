// One instance of the program per data directory. Starts are serialised by the
// start-up mutex; the running instance holds a lock file in the data directory and
// records itself in "mutex.tmp". A second start hands its request over through the
// instance's socket in the data directory ("QuarnPelbo:UrlMessage": a hand-over
// file's number, or 10 with a default-program operation) and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <string>

namespace instance {

constexpr size_t kNameSize = 260;        // the name field of mutex.tmp, NUL included
constexpr size_t kMutexFileSize = 264;   // name, then the process id
constexpr unsigned kMaxUrlFiles = 9;     // url1.tmp … url9.tmp
constexpr uint32_t kDefaultProgramOp = 10;
constexpr uint32_t kBringForward = 0;    // no file: only bring the window forward
constexpr size_t kMaxHandOverLine = 999;
constexpr uint32_t kStartupWaitMs = 10000;

} // namespace instance

// "QuarnPelbo$" and the path with every '\' and '/' as '$', cut to 259 characters.
std::string BuildInstanceName(const std::string& mutexFilePath);

std::string MutexFilePath();
std::string UrlFilePath(unsigned n);
// The lock file and the socket of the running instance, in the data directory.
std::string InstanceLockPath();
std::string InstanceSocketPath();

// The 264 bytes of mutex.tmp.
std::string EncodeMutexRecord(const std::string& name, uint32_t processId);
// The process id of a record of at least 264 bytes.
std::optional<uint32_t> DecodeMutexRecordPid(const std::string& bytes);

// Waits up to 10 s for the start-up mutex; false only on time-out (a mutex that cannot
// be made counts as acquired).
bool AcquireStartupMutex();
// Safe to call twice.
void ReleaseStartupMutex();
bool HoldsStartupMutex();

// The second-instance test: true when another instance works on this data directory
// (mutex.tmp names a live process and the directory's lock is held).
bool IsAnotherInstanceRunning();

// Creates the first free url<n>.tmp (O_EXCL, 0600) with the text; its number, or 0
// when all nine exist or the write failed.
unsigned WriteHandOverFile(const std::string& text);
// The first line of url<n>.tmp (at most 999 characters, up to a line feed); the file
// is deleted whether or not it could be read.
std::string TakeHandOverFile(unsigned n);

// What the second instance sends: without a default-program switch, "come forward"
// and then the url's hand-over file (when a url was given); with one, only its
// operation, and that only for a known client item (item >= 0). False when the running
// instance could not be reached or the url could not be handed over.
bool HandOverToRunningInstance(const std::string* url, bool defaultProgramSwitch, int item, int op);

// A start that gives its request to another process (the running instance, another
// installation) or only runs a default-program operation ends before its main window,
// which the toolkit reports as a failed start: the status it ends with is set here
// (0 when done, 1 when the request was lost). None for every other start.
void SetHandOverExitStatus(int status);
std::optional<int> GetHandOverExitStatus();

// The running instance's side: the writer of mutex.tmp, the lock and the socket.
// receiver gets each hand-over (wParam, lParam) on the socket's thread.
using HandOverReceiver = std::function<void(uint32_t wParam, uint32_t lParam)>;
// Takes the data directory's lock, starts the socket, writes mutex.tmp and releases
// the start-up mutex; once per process. False when the lock could not be taken.
bool WriteMutexFile(HandOverReceiver receiver);
// Exit: when the instance lock is held, deletes mutex.tmp, stops the socket and
// drops the lock; then releases the start-up mutex.
void ReleaseInstance();

// The services a hand-over reaches (registered by the subsystems that own them): a
// URL to open, and a default-program operation on a client item.
void SetUrlOpener(std::function<void(const std::string&)> opener);
void SetDefaultProgramOperation(std::function<void(int item, int op)> operation);
void SetBringForward(std::function<void()> bringForward);
// Opens a URL through the registered opener (the URL manager); named in the start
// log when there is none.
void OpenHandedOverUrl(const std::string& url);
// Opens a URL through the registered opener; false (nothing done) when there is none.
bool OpenUrlWithManager(const std::string& url);
// The URL of this start's command line, once start-up is through: opened by the URL
// manager as the user's own request; without a manager, as a hand-over.
void OpenCommandLineUrl(const std::string& url);

// The installation registered for a data directory (its settings file and its
// program), looked up by the default-program registration; none without it.
struct InstallationPaths {
    std::string iniFile;
    std::string programFile;
};
void SetInstallationLookup(std::function<InstallationPaths(const std::string& home)> lookup);
InstallationPaths LookUpInstallation(const std::string& home);
// The default-program client item of a name (-1 when none or without the registration).
void SetClientItemLookup(std::function<int(const std::string& name)> lookup);
int FindClientItem(const std::string& name);
// A hand-over on the UI thread: 0 brings the window forward; 1–9 opens the first line
// of that file; 10 runs the operation (low 16 bits) on the item (high 16 bits; only
// items 0 and 1 exist).
void ProcessHandedOverUrl(uint32_t n, uint32_t value);

// Whether to start the program registered for the home instead of this one: not with
// "chain", not when none is registered, not when it is this program (ignoring case),
// and only when it exists.
bool ShouldChain(bool chainSwitch, const std::string& registeredProgram, const std::string& ownProgram,
                 bool registeredExists);
// The argument vector that starts the other installation: its program, "-chain", then
// this process's arguments after the program name.
std::vector<std::string> ChainArguments(const std::string& registeredProgram, const std::vector<std::string>& args);
