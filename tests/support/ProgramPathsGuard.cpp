// Part of every test program of the folders that use the settings: the program's
// directories are process-wide state that a test which sets them must put back.
#include "settings/ProgramPaths.h"
#include "tests/support/TestSupport.h"

namespace {

const bool g_programPathsChecked = [] {
    testsupport::AddProcessStateCheck(
        "the program's directories (program file, home, shared)",
        [] { return ProgramFilePath() + "\n" + HomePath() + "\n" + SharedPath(); },
        [](const std::string& saved) {
            size_t first = saved.find('\n'), second = saved.find('\n', first + 1);
            SetProgramFilePath(saved.substr(0, first));
            SetHomeDirectory(saved.substr(first + 1, second - first - 1));
            SetSharedDirectory(saved.substr(second + 1));
        });
    return true;
}();

} // namespace
