/*
 * Builds full file names from a small set of directories and creates directories on demand. The
 * directories sit in one mutex-guarded state that the first access fills from the platform layer;
 * getters copy out of it through Join, and setters replace single fields of it. The temporary
 * directory also depends on two parameters, while the special-folder functions ask the platform
 * anew at each call. Directories are held ending in a slash, so building a name is plain
 * appending.
 */
#include "settings/ProgramPaths.h"

#include "base/Format.h"
#include "base/Path.h"
#include "platform/ModulePath.h"
#include "platform/UserFolders.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// home and shared start as copies of programDir and are independent afterwards: a later
// SetProgramFilePath changes programFile and programDir but leaves these two alone.
struct PathState {
    std::mutex mutex;
    bool initialised = false;
    std::string programFile;
    std::string programDir;
    std::string home;
    std::string shared;
};

PathState& State()
{
    // Allocated once and never deleted, so paths can still be asked for while static destructors
    // run.
    static PathState* state = new PathState;
    return *state;
}

// An empty directory stays empty; adding a slash would turn "unknown" into the root directory.
std::string WithSeparator(std::string_view directory)
{
    std::string result(directory);
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result;
}

// Callers hold the mutex.
void InitialiseLocked(PathState& state)
{
    if (state.initialised)
        return;
    state.initialised = true;
    state.programFile = platform::ProgramFile();
    state.programDir = WithSeparator(platform::ProgramDirectory());
    state.home = state.programDir;
    state.shared = state.programDir;
}

// The member pointer selects the field, and the result is copied while the mutex is held, so a
// concurrent setter cannot change it halfway. The mutex is not recursive: code that holds it must
// not call Join or the getters built on it.
std::string Join(std::string PathState::*directory, std::string_view name)
{
    PathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    InitialiseLocked(state);
    std::string result = state.*directory;
    result.append(name);
    return result;
}

void Assign(std::string PathState::*directory, std::string_view value)
{
    PathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Filling in the defaults first matters: otherwise the first later access would overwrite the
    // directory assigned here.
    InitialiseLocked(state);
    state.*directory = WithSeparator(value);
}

} // namespace

std::string HomePath(std::string_view name) { return Join(&PathState::home, name); }
std::string SharedPath(std::string_view name) { return Join(&PathState::shared, name); }
std::string ProgramDirPath(std::string_view name) { return Join(&PathState::programDir, name); }
std::string ProgramFilePath() { return Join(&PathState::programFile, {}); }

void SetHomeDirectory(std::string_view directory) { Assign(&PathState::home, directory); }
void SetSharedDirectory(std::string_view directory) { Assign(&PathState::shared, directory); }

void SetProgramFilePath(std::string_view path)
{
    PathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    InitialiseLocked(state);
    state.programFile.assign(path);
    size_t slash = state.programFile.find_last_of('/');
    // Keeps the slash: "/opt/p/pelbo" has its last slash at 6, so the first 7 characters,
    // "/opt/p/", become the directory. A bare file name gives an empty directory.
    state.programDir = slash == std::string::npos ? std::string() : state.programFile.substr(0, slash + 1);
}

std::string SystemTempPath()
{
    std::string directory = platform::UserTempDirectory();
    return directory.empty() ? directory : WithSeparator(directory);
}

std::string TempFilePath()
{
    std::string text = GetParamString(PRM_Directories_Temp);
    std::string path;
    switch (GetParamInt(PRM_Directories_TempRoot)) {
    case 0:
        path = SystemTempPath() + text;
        break;
    case 1:
        path = HomePath(text);
        break;
    default:
        path = text;
        break;
    }
    // Temporary files are private: a directory made for them is the user's alone.
    CreateDirectoryTree(path, 0700);
    return NormalizeDirectory(path.c_str());
}

std::string SpecialFolderPath(int folder, bool create) { return platform::SpecialFolderPath(folder, create); }

std::string AppDataPath(bool withProduct)
{
    std::string folder = ::SpecialFolderPath(platform::kFolderAppData, true);
    // Without this check an unknown folder would yield the relative path "Quarn".
    if (folder.empty())
        return folder;
    return WithSeparator(folder) + (withProduct ? "Quarn/Pelbo" : "Quarn");
}

std::string MyDocumentsPath()
{
    std::string folder = ::SpecialFolderPath(platform::kFolderDocuments, false);
    return folder.empty() ? std::string("/") : WithSeparator(folder);
}

std::string ProgramFilesPath()
{
    std::string folder = ::SpecialFolderPath(platform::kFolderProgramFiles, false);
    // The environment is consulted only while the folder is still empty, in this order; a variable
    // set to an empty text counts as missing.
    for (const char* name : {"ProgramFiles", "windir"}) {
        if (!folder.empty())
            break;
        if (const char* value = getenv(name))
            folder = value;
    }
    return folder.empty() ? folder : WithSeparator(folder);
}

bool CreateDirectoryTree(const std::string& path, unsigned mode)
{
    std::string directory = path;
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();
    size_t slash = directory.find_last_of("/\\");
    std::string name = slash == std::string::npos ? directory : directory.substr(slash + 1);
    if (name.empty() || Path::Exists(directory.c_str()) == 2)
        return true;
    // Parents come first: "a/b/c" recurses to "a/b" and then "a". A slash at position 0 ends the
    // recursion, as in "/tmp", because the root needs no making. Directories that exist already
    // keep their mode.
    if (slash != std::string::npos && slash > 0 && !CreateDirectoryTree(directory.substr(0, slash), mode))
        return false;
    uint32_t err = platform::MakeDirectory(directory, mode);
    // Another thread or process may create the directory after the check above; that counts as
    // success, but a plain file of that name does not.
    return err == 0 || (err == EEXIST && Path::Exists(directory.c_str()) == 2);
}

std::string MakeStampedFileName(const char* suffix, uint64_t number)
{
    constexpr size_t kBuffer = 260;
    std::string name = HomePath("pelbo-" PROGRAM_BUILD_TEXT) + Format(".%08" PRIx64 "-", number);
    time_t now = time(nullptr);
    struct tm local;
    char stamp[32];
    if (localtime_r(&now, &local) && strftime(stamp, sizeof stamp, "%Y-%m%d-%H%M%S", &local) &&
        name.size() + strlen(stamp) + 5 <= kBuffer)
        name += stamp;
    return name + suffix;
}
