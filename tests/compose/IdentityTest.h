// Shared pieces of the persona and signature tests: a private data directory whose
// PELBO.INI the test writes before the parameters are loaded from it, the real
// merge-save, the change notices of every commit, and fresh master lists (personas,
// signatures, servers) for every test.
#pragma once

#include "settings/Params.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace identitytest {

class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes PELBO.INI as it is and loads the parameters from it, as the start-up does.
    void StartWithFile(const std::string& text);
    // The lines with CR LF line ends after "[Profile]", "Build=32.1218".
    void StartWith(const std::string& lines);
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
    std::string IniText() const { return testsupport::ReadFileText(PathOf("PELBO.INI")); }
    // A fixture of tests/compose/fixtures/identity with "@DIR@" made the test folder.
    std::string Fixture(const std::string& name) const;

    // What each commit told its listeners; onChange runs inside each notice.
    std::vector<ParamsChangedEvent> changes;
    std::function<void()> onChange;

    std::string m_dir;
    std::string m_program;
    testsupport::ScopedProgramPaths m_paths;
    testsupport::ArchiveStrings m_strings;
};

// LF line ends made CR LF.
using testsupport::Crlf;
// The file's modification time in nanoseconds; -1 when it is missing.
int64_t ModifiedAt(const std::string& path);

} // namespace identitytest
