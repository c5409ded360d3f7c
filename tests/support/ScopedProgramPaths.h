// Puts the program's directories (program file, home, shared) back as they were
// when the object was made: they are process-wide, and a test that settles them
// must not leave them to the tests after it.
#pragma once

#include "settings/ProgramPaths.h"

#include <string>

namespace testsupport {

class ScopedProgramPaths {
public:
    ScopedProgramPaths() : m_program(ProgramFilePath()), m_home(HomePath()), m_shared(SharedPath()) {}
    ~ScopedProgramPaths()
    {
        SetProgramFilePath(m_program);
        SetHomeDirectory(m_home);
        SetSharedDirectory(m_shared);
    }
    ScopedProgramPaths(const ScopedProgramPaths&) = delete;
    ScopedProgramPaths& operator=(const ScopedProgramPaths&) = delete;

private:
    const std::string m_program, m_home, m_shared;
};

} // namespace testsupport
