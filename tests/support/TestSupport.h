// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh private directory under the test temp root; removed at process exit.
std::string MakeTempDir(const std::string& tag = "t");

// Sets environment variables (an empty value unsets one) for the lifetime of the
// object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// GLib reads the XDG folders once per process, and GIO's desktop look-ups (the
// default programs) use GLib's: the object sets the environment variables given (as
// ScopedEnvironment does), then hands GLib the folders the environment names
// (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CONFIG_DIRS, XDG_DATA_DIRS, with GLib's
// defaults for unset ones); at the end GLib gets back the ones it had before. A test
// that moves these folders and asks the desktop in-process needs it, so that it
// neither reads nor writes the user's own.
class ScopedGlibFolders {
public:
    explicit ScopedGlibFolders(std::initializer_list<std::pair<const char*, std::string>> values = {});
    ~ScopedGlibFolders();
    ScopedGlibFolders(const ScopedGlibFolders&) = delete;
    ScopedGlibFolders& operator=(const ScopedGlibFolders&) = delete;

private:
    std::string m_configHome, m_dataHome;
    std::vector<std::string> m_configDirs, m_dataDirs;
    ScopedEnvironment m_env;
};

// Makes the code page the program's ANSI page for the lifetime of the object (a test
// of what a page does to the program's text). Caches built from the page are the
// test's to rebuild (ShippedLocales rebuilds the charsets and locales).
class ScopedAnsiCodePage {
public:
    explicit ScopedAnsiCodePage(unsigned codePage);
    ~ScopedAnsiCodePage();
    ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
    ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

private:
    unsigned m_previous;
};

// Files cannot grow past the given size for the lifetime of the object: a write
// beyond it fails with EFBIG (its signal is ignored meanwhile), as on a full disk,
// also for root. The limit and the signal's handling come back afterwards.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(uint64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    uint64_t m_soft;
    void (*m_handler)(int);
};

// Runs the body in a child process as the unprivileged user "nobody" when the tests
// run as root, so that file permissions apply as they do for a user. The body gets a
// fresh directory of its own (removed afterwards) and returns 0 for success or the
// number of the check that failed; the result is that number, or -1 when the child
// did not exit normally.
int RunAsUser(const std::function<int(const std::string& dir)>& body);

// Runs the work in a child process and kills it (SIGKILL) once it called ready(),
// after a further pause of the microseconds given: a kill at some moment of a write
// the work repeats. The work never returns; it ends the child with _exit(2) on a
// failure. Gives whether the child died by the kill.
bool KillWhileWorking(const std::function<void(const std::function<void()>& ready)>& work, unsigned pauseMicros);

// One to four random byte mutations of the bytes (a flipped bit, a byte replaced,
// up to eight bytes cut out, a byte put in), for mutation passes over stored files.
std::string Mutate(std::string bytes, std::mt19937& random);
// The rounds of a mutation pass: PELBO_FUZZ_ROUNDS when set (a longer pass under the
// sanitizers), else the fallback.
int MutationRounds(int fallback);

// The names of the temporaries of whole-file replacements in the folder
// (platform/FileReplace.h): none is left once a file's next open or save is done.
std::vector<std::string> ReplacementTemporaries(const std::string& folder);

// Whole-file helpers for fixtures.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// The text with every LF preceded by CR, as settings files and protocol lines end.
std::string Crlf(const std::string& text);

// A German process locale (decimal comma, 8-bit letters) for the lifetime of the
// object: the installed one, else one compiled with localedef (from the "locales"
// package) into a private folder named by LOCPATH. The locale and the environment
// that were in force come back afterwards.
class ScopedGermanLocale {
public:
    ScopedGermanLocale();
    ~ScopedGermanLocale();
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;
    // Whether the German locale is in force.
    bool Ok() const { return m_ok; }

private:
    std::string m_saved;
    ScopedEnvironment* m_env = nullptr;
    bool m_ok = false;
};

// The build tree (where PELBO.XRS lies) and the source tree.
std::string BuildDir();
std::string SourceDir();

// A loopback TCP port nobody listens on right now, for a server a test starts.
uint16_t FreeLoopbackPort();

// Runs a program found on PATH (an argument vector, no shell) and collects its standard
// output; status is its exit code, -1 when it could not run or was killed.
struct ProgramResult {
    int status = -1;
    std::string output;
};
ProgramResult RunProgram(const std::vector<std::string>& argv);

} // namespace testsupport

#include "base/StringTable.h"
#include "base/UiStrings.h"

#include <cstdint>
#include <map>
#include <vector>

namespace testsupport {

// Installs a fixed table of UI strings for the lifetime of the object.
class ScopedStrings : public Resources::StringProvider {
public:
    explicit ScopedStrings(std::map<uint32_t, std::string> strings)
        : m_strings(std::move(strings)), m_previous(Resources::SetStringProvider(this))
    {
    }
    ~ScopedStrings() override { Resources::SetStringProvider(m_previous); }
    std::string GetStringFrom(uint32_t id, bool) const override
    {
        auto it = m_strings.find(id);
        return it == m_strings.end() ? std::string() : it->second;
    }

private:
    std::map<uint32_t, std::string> m_strings;
    const Resources::StringProvider* m_previous;
};

// Installs the authored string table of the built PELBO.XRS for the lifetime of the
// object (base and UI language alike).
class ArchiveStrings : public Resources::StringProvider {
public:
    ArchiveStrings();
    ~ArchiveStrings() override { Resources::SetStringProvider(m_previous); }
    std::string GetStringFrom(uint32_t id, bool) const override { return m_table.Lookup(id); }
    const StringTable& Table() const { return m_table; }

private:
    std::vector<char> m_text;
    StringTable m_table;
    const Resources::StringProvider* m_previous;
};

} // namespace testsupport

namespace testsupport {

// Registered by the test mains: checks after each test that the test left the
// process as it found it (environment, working directory, umask, message-box hook).
// A test that changed one of them fails, naming what it left changed, and the state
// is put back so that the tests after it run as they would alone.
void InstallProcessStateGuard();

// A further piece of process-wide state the guard checks: read gives its value as a
// text, restore puts a value read earlier back.
void AddProcessStateCheck(const char* what, std::function<std::string()> read,
                          std::function<void(const std::string&)> restore);

} // namespace testsupport
