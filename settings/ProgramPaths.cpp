#include "settings/ProgramPaths.h"

#include "platform/ModulePath.h"

#include <mutex>

namespace {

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
    static PathState* state = new PathState;
    return *state;
}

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
    state.programDir = slash == std::string::npos ? std::string() : state.programFile.substr(0, slash + 1);
}
