/*
 * Gives tests control over state that belongs to the whole process, and ways to run code or
 * programs in child processes. The scoped objects save a setting (locale, environment, file size
 * limit, code page, GLib folders), change it and put it back on destruction, so nested ones must
 * end in reverse order. ProcessStateGuard is the net beneath them: it records the state before
 * each test, then reports and undoes what the test left changed. Other source files add their own
 * state to it through AddProcessStateCheck. Temporary folders come from MakeTempDir, whose exit
 * handler deletes them.
 */
#include "tests/support/TestSupport.h"

#include "base/ModalHook.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <map>
#include <iterator>
#include <sys/stat.h>
#include <mutex>
#include <pwd.h>
#include <sys/wait.h>
#include <spawn.h>
#include <cerrno>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>
#include <climits>
#include <clocale>
#include <glib.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

// GLib's own test framework moves its cached XDG folders with this (exported, but
// declared in a header GLib does not install).
extern "C" void g_set_user_dirs(const gchar* first_dir_type, ...);

namespace testsupport {

// Tries the installed German locales first and compiles one into a temporary folder only if none
// can be set. m_ok says whether a German locale is in effect at the end.
ScopedGermanLocale::ScopedGermanLocale()
{
    // A null name only queries. The returned text may be overwritten by the next setlocale call,
    // so it is copied before the loop.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    m_saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) {
            m_ok = true;
            return;
        }
    std::string dir = MakeTempDir("locale");
    std::string target = dir + "/de_DE.UTF-8";
    pid_t child = fork();
    if (child == 0) {
        execl("/usr/bin/localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    // LOCPATH makes the C library look for compiled locales in this folder. The exit status of
    // localedef is not looked at: whether setlocale now succeeds decides.
    m_env = new ScopedEnvironment({{"LOCPATH", dir}});
    m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

ScopedGermanLocale::~ScopedGermanLocale()
{
    std::setlocale(LC_ALL, m_saved.c_str());
    delete m_env;
}

// Runs body in a forked child, as "nobody" when the caller is root, and returns the child's exit
// code. Only the low eight bits survive: 3 comes back as 3, but 256 as 0. A child ended by a
// signal gives -1, and one that could not change its user gives 255.
int RunAsUser(const std::function<int(const std::string& dir)>& body)
{
    std::string dir = MakeTempDir("user");
    struct passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (geteuid() == 0 && (!nobody || chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0))
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (nobody && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
            _exit(255);
        // _exit skips the inherited exit handlers. One of them would delete the temporary folders
        // the parent still uses.
        _exit(body(dir));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills a child in the middle of work, once it has called ready and pauseMicros have passed. The
// result is true only if SIGKILL ended it: work that never calls ready, or that returns before the
// kill (exit code 2), gives false.
bool KillWhileWorking(const std::function<void(const std::function<void()>& ready)>& work, unsigned pauseMicros)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(ready[0]);
        bool told = false;
        // Only the first successful call writes to the pipe, so work may call ready in a loop.
        work([&] {
            if (!told)
                told = write(ready[1], "r", 1) == 1;
        });
        _exit(2);
    }
    // The parent's copy of the write end must go, or the read below would wait forever for a child
    // that ends without calling ready.
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (started && pauseMicros)
        usleep(useconds_t(pauseMicros));
    // Even a child that has already ended keeps its process id until the waitpid below, so the
    // signal cannot hit another process.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Makes one to four random edits: a flipped bit, a replaced byte, a deletion of up to eight bytes
// or an inserted byte. It stops early when nothing is left. The same generator state gives the
// same result, so a failing input can be made again from its seed.
std::string Mutate(std::string bytes, std::mt19937& random)
{
    for (int n = 1 + int(random() % 4); n > 0 && !bytes.empty(); --n) {
        size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 1:
            bytes[at] = char(random());
            break;
        case 2:
            // erase stops at the end of the text: at position 9 of 10 bytes, a count of 8 removes
            // one.
            bytes.erase(at, 1 + random() % 8);
            break;
        default:
            bytes.insert(at, 1, char(random()));
            break;
        }
    }
    return bytes;
}

int MutationRounds(int fallback)
{
    // Unset, zero, negative or non-numeric values all give the fallback.
    const char* rounds = getenv("PELBO_FUZZ_ROUNDS");
    return rounds && atoi(rounds) > 0 ? atoi(rounds) : fallback;
}

std::vector<std::string> ReplacementTemporaries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list: with the error code the iterator starts
    // at its end instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (platform::IsReplacementTempName(name))
            names.push_back(name);
    }
    return names;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_soft = limit.rlim_cur;
    // By default this signal ends the process. When it is ignored, a write beyond the limit fails
    // with EFBIG, which the tested code can handle.
    m_handler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_soft);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Comes after the limit is lifted, so that no write in between can raise the signal with its
    // old handling.
    signal(SIGXFSZ, m_handler);
}

ScopedAnsiCodePage::ScopedAnsiCodePage(unsigned codePage)
    : m_previous(platform::CodePage::SetActiveForTest(codePage))
{
}

ScopedAnsiCodePage::~ScopedAnsiCodePage() { platform::CodePage::SetActiveForTest(m_previous); }

// An empty value unsets the variable. The saved state keeps "was unset" (nullopt) apart from "was
// empty". Names are kept as pointers and must outlive the object.
ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values)
{
    for (const auto& [name, value] : values) {
        const char* old = getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Backwards, so that a name listed twice ends with its first value: with A=1 and the entries
    // A=2, A=3, the saved values are 1 and 2, and undoing sets 2, then 1.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            setenv(it->first, it->second->c_str(), 1);
        else
            unsetenv(it->first);
    }
}

namespace {

// Copies a null-terminated array of C strings; a null array gives an empty list.
std::vector<std::string> StringList(const char* const* list)
{
    std::vector<std::string> strings;
    for (; list && *list; ++list)
        strings.emplace_back(*list);
    return strings;
}

std::string FolderFromEnvironment(const char* name, const std::string& fallback)
{
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

// Splits at colons and drops empty parts: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4
// to 6). The next start, 7, is past the size 6 and ends the loop.
std::vector<std::string> FoldersFromEnvironment(const char* name, const std::string& fallback)
{
    std::vector<std::string> folders;
    std::string list = FolderFromEnvironment(name, fallback);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

void SetGlibFolders(const std::string& configHome, const std::string& dataHome,
                    const std::vector<std::string>& configDirs, const std::vector<std::string>& dataDirs)
{
    // The arrays borrow the characters of the given strings and end with the null pointer that
    // GLib's folder lists need.
    auto pointers = [](const std::vector<std::string>& strings) {
        std::vector<const gchar*> list;
        for (const std::string& s : strings)
            list.push_back(s.c_str());
        list.push_back(nullptr);
        return list;
    };
    const std::vector<const gchar*> config = pointers(configDirs), data = pointers(dataDirs);
    // The arguments are untyped pairs of a name and either a string or an array, so each must have
    // the right kind. The closing null is cast because a bare one might not be passed as a
    // pointer.
    g_set_user_dirs("XDG_CONFIG_HOME", configHome.c_str(), "XDG_DATA_HOME", dataHome.c_str(), "XDG_CONFIG_DIRS",
                    config.data(), "XDG_DATA_DIRS", data.data(), static_cast<const gchar*>(nullptr));
}

} // namespace

// GLib's folders are read (the first time, from the environment as it was) before the
// variables change.
ScopedGlibFolders::ScopedGlibFolders(std::initializer_list<std::pair<const char*, std::string>> values)
    : m_configHome(g_get_user_config_dir()), m_dataHome(g_get_user_data_dir()),
      m_configDirs(StringList(g_get_system_config_dirs())), m_dataDirs(StringList(g_get_system_data_dirs())),
      m_env(values)
{
    // m_env has already changed the variables, so these lookups see the new values. The fallbacks
    // are the defaults of the XDG base directory specification.
    const std::string home = g_get_home_dir();
    SetGlibFolders(FolderFromEnvironment("XDG_CONFIG_HOME", home + "/.config"),
                   FolderFromEnvironment("XDG_DATA_HOME", home + "/.local/share"),
                   FoldersFromEnvironment("XDG_CONFIG_DIRS", "/etc/xdg"),
                   FoldersFromEnvironment("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"));
}

// Works from the saved copies, not from the environment, which m_env restores only after this
// body.
ScopedGlibFolders::~ScopedGlibFolders() { SetGlibFolders(m_configHome, m_dataHome, m_configDirs, m_dataDirs); }

// Existing carriage returns are not recognised: "a\r\n" becomes "a\r\r\n".
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string BuildDir() { return PELBO_BUILD_DIR; }
std::string SourceDir() { return PELBO_SOURCE_DIR; }

// Runs a program found through PATH and collects its standard output; its standard error stays
// that of the test. argv must hold at least the program's name. A program ended by a signal gives
// status -1.
ProgramResult RunProgram(const std::vector<std::string>& argv)
{
    ProgramResult result;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the write end, the read loop would never see the end of the output.
    close(pipefd[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        // Output is read to its end before the wait: a program that fills the pipe would otherwise
        // block, and waitpid with it.
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
            result.output.append(buf, size_t(n));
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipefd[0]);
    return result;
}

// Reads the string table from the built resource archive and installs this object as the string
// provider. A missing archive or entry, or an empty one, stops the whole test program.
ArchiveStrings::ArchiveStrings()
{
    const std::string path = std::string(PELBO_BUILD_DIR "/PELBO.XRS");
    wxFFileInputStream file(wxString::FromUTF8(path.c_str()));
    wxZipInputStream zip(file);
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()}) {
        if (entry->GetName() != "strings.xsr")
            continue;
        char buf[4096];
        while (zip.Read(buf, sizeof buf).LastRead() > 0)
            m_text.insert(m_text.end(), buf, buf + zip.LastRead());
        break;
    }
    if (m_text.empty()) {
        fprintf(stderr, "no strings.xsr in %s\n", path.c_str());
        abort();
    }
    // Parse gets no length, so the text needs a terminating zero. Adding it earlier would defeat
    // the check for empty text above.
    m_text.push_back(0);
    m_table.Parse(m_text.data());
    m_previous = Resources::SetStringProvider(this);
}

namespace {

std::map<std::string, std::string> Environment()
{
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        // Only the first equals sign separates: "A=b=c" gives the name A and the value "b=c".
        size_t equals = text.find('=');
        values[text.substr(0, equals)] = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    }
    return values;
}

std::string WorkingDirectory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

mode_t CurrentUmask()
{
    // The umask can only be read by setting another, so it is put back at once.
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// One piece of state as text: restore receives exactly what read returned before the test, and
// what names it in the failure message.
struct StateCheck {
    const char* what;
    std::function<std::string()> read;
    std::function<void(const std::string&)> restore;
};

// A static inside the function is built on first use. Checks are added by initialisers in other
// source files, which may run before this file's own.
std::vector<StateCheck>& StateChecks()
{
    static std::vector<StateCheck> checks;
    return checks;
}

// Each difference found at a test's end both fails that test and is undone, so that one careless
// test does not make the following ones fail.
class ProcessStateGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        m_environment = Environment();
        m_cwd = WorkingDirectory();
        m_umask = CurrentUmask();
        // The current hook is learnt only by replacing it, so it is taken out and put straight
        // back.
        m_boxHook = SetMessageBoxHook(nullptr);
        SetMessageBoxHook(m_boxHook);
        m_values.clear();
        for (const StateCheck& check : StateChecks())
            m_values.push_back(check.read());
    }

    // Listeners hear of a test's end before the printer does: a failure added here
    // still counts for the test that just ran.
    void OnTestEnd(const testing::TestInfo&) override
    {
        // A copy, so the changes made while looping do not disturb it. This pass finds added and
        // changed variables, the next one removed variables.
        auto now = Environment();
        for (const auto& [name, value] : now) {
            auto was = m_environment.find(name);
            if (was == m_environment.end()) {
                ADD_FAILURE() << "the test left the environment variable " << name << " set";
                unsetenv(name.c_str());
            } else if (was->second != value) {
                ADD_FAILURE() << "the test left the environment variable " << name << " changed";
                setenv(name.c_str(), was->second.c_str(), 1);
            }
        }
        for (const auto& [name, value] : m_environment) {
            if (!now.count(name)) {
                ADD_FAILURE() << "the test left the environment variable " << name << " unset";
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        if (WorkingDirectory() != m_cwd) {
            ADD_FAILURE() << "the test left the working directory at " << WorkingDirectory();
            if (chdir(m_cwd.c_str()) != 0)
                ADD_FAILURE() << "cannot go back to " << m_cwd;
        }
        if (CurrentUmask() != m_umask) {
            ADD_FAILURE() << "the test left the umask changed";
            umask(m_umask);
        }
        // Restores the saved hook and fetches the one the test left. Function objects cannot be
        // compared for equality, so only their presence and the type of their target are: a second
        // hook from the same lambda expression goes unnoticed.
        MessageBoxHook boxHook = SetMessageBoxHook(m_boxHook);
        if (bool(boxHook) != bool(m_boxHook) ||
            (boxHook && boxHook.target_type() != m_boxHook.target_type()))
            ADD_FAILURE() << "the test left another message-box hook installed";
        m_boxHook = nullptr;
        // Checks are only ever appended, so index i means the same check in both lists. One added
        // during the test has no saved value yet and is left out until the next test.
        for (size_t i = 0; i < StateChecks().size() && i < m_values.size(); ++i) {
            const StateCheck& check = StateChecks()[i];
            std::string now = check.read();
            if (now != m_values[i]) {
                ADD_FAILURE() << "the test left " << check.what << " changed: " << now;
                check.restore(m_values[i]);
            }
        }
    }

    std::map<std::string, std::string> m_environment;
    std::string m_cwd;
    mode_t m_umask = 0;
    MessageBoxHook m_boxHook;
    std::vector<std::string> m_values;
};

} // namespace

#ifdef __SANITIZE_ADDRESS__
// The programs the tests start (the program itself, helpers) read the leak list from a
// file named in LSAN_OPTIONS. Some run as another user: the copy they read lies in a
// folder everybody may enter, readable by all (it holds nothing private).
const bool g_childLeakList = [] {
    // This runs before main. MakeTempDir can be used so early because its mutex and list pointer
    // need no initialiser run first.
    std::string dir = MakeTempDir("lsan");
    std::string file = dir + "/lsan.supp";
    WriteFileText(file, ReadFileText(PELBO_SOURCE_DIR "/tools/sanitizers/lsan.supp"));
    // mkdtemp creates the folder for its owner alone, so other users must be let in explicitly.
    if (chmod(dir.c_str(), 0755) != 0 || chmod(file.c_str(), 0644) != 0)
        abort();
    const char* options = getenv("LSAN_OPTIONS");
    // Options already set are kept in front: "verbosity=1" becomes "verbosity=1:suppressions="
    // with the file's path and the last option after it.
    std::string value = std::string(options && *options ? std::string(options) + ":" : "") + "suppressions=" + file +
                        ":print_suppressions=0";  // children's stderr is checked by some tests
    setenv("LSAN_OPTIONS", value.c_str(), 1);
    return true;
}();
#endif

void AddProcessStateCheck(const char* what, std::function<std::string()> read,
                          std::function<void(const std::string&)> restore)
{
    // The pointer what is stored as it is, so it must stay valid as long as tests run; a string
    // literal does.
    StateChecks().push_back({what, std::move(read), std::move(restore)});
}

// The listener list takes ownership of the guard. Ends are reported in reverse order of appending,
// so a listener appended later can still tidy up before the guard compares.
void InstallProcessStateGuard() { testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateGuard); }

} // namespace testsupport

// The test programs themselves take the libraries' leaks and races from the lists in
// the repository (tools/sanitizers/), whoever starts them.
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" PELBO_SOURCE_DIR "/tools/sanitizers/lsan.supp:print_suppressions=0";
}
#endif
#ifdef __SANITIZE_THREAD__
// The sanitizer's runtime calls this by its exact C name, hence extern "C" and a place outside the
// namespace.
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" PELBO_SOURCE_DIR "/tools/sanitizers/tsan.supp:print_suppressions=0";
}
#endif

namespace testsupport {

// Binds to port 0, for which the system picks a free port, and reads the choice back with
// getsockname. The port is released again, not reserved, so the caller should bind it soon.
uint16_t FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    close(fd);
    return ntohs(sa.sin_port);
}

} // namespace testsupport
