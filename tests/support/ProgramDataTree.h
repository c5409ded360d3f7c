// A program installed in a fresh temporary tree with its settings in the program's
// "Data" subdirectory, as older installations kept them: <root>/program/pelbo with
// program/Data/PELBO.INI, the working directory <root>/cwd and the user's
// application data under <root>/xdgdata. The object restores the working directory,
// the program's directories and the parameters when it goes.
#pragma once

#include "settings/DataDirectory.h"
#include "settings/ParamTable.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace testsupport {

class ProgramDataTree {
public:
    ProgramDataTree()
    {
        char current[4096];
        if (getcwd(current, sizeof current))
            m_cwd = current;
        root = MakeTempDir("tree");
        std::filesystem::create_directories(root + "/program/Data");
        std::filesystem::create_directories(root + "/cwd");
        WriteIni("");
        if (chdir((root + "/cwd").c_str()) != 0)
            abort();
        m_env = std::make_unique<ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"XDG_DATA_HOME", root + "/xdgdata"}});
    }
    ~ProgramDataTree()
    {
        if (!m_cwd.empty() && chdir(m_cwd.c_str()) != 0)
            abort();
        ResetParams();
    }
    ProgramDataTree(const ProgramDataTree&) = delete;
    ProgramDataTree& operator=(const ProgramDataTree&) = delete;

    // The settings file: the [Profile] section of the current build, then the lines.
    void WriteIni(const std::string& lines)
    {
        WriteFileText(root + "/program/Data/PELBO.INI", "[Profile]\r\nBuild=32." PROGRAM_BUILD_TEXT "\r\n" + lines);
    }

    // The start-up's settings search from the program in the tree.
    void Start()
    {
        ResetParams();
        InitProgramPaths(root + "/program/pelbo", nullptr);
    }

    std::string root;

private:
    std::string m_cwd;
    ScopedProgramPaths m_paths;
    std::unique_ptr<ScopedEnvironment> m_env;
};

} // namespace testsupport
