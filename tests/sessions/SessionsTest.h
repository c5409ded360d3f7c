// Shared pieces of the server-list tests: a private data directory whose PELBO.INI
// the test writes before the parameters are loaded from it, the real merge-save, a
// UI road of the test's own for saves posted from other threads, and fresh master
// lists for every test.
#pragma once

#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace sessionstest {

class ServerListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes PELBO.INI ([Profile] Build=32.1218 and the lines, CR LF line ends) and
    // loads the parameters from it, as the start-up does.
    void StartWith(const std::string& lines);
    // Writes PELBO.INI as it is and loads the parameters from it.
    void StartWithFile(const std::string& text);
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
    std::string IniText() const { return testsupport::ReadFileText(PathOf("PELBO.INI")); }
    // The block "<tag>" … "</tag>" with its line ends as the file holds it; empty
    // when the file has none.
    std::string BlockOf(const std::string& text, const std::string& tag) const;
    // Executes the task messages posted to the UI road.
    void RunPostedMessages();

    std::string m_dir;
    std::string m_program;
    // The start-up makes the test folder the home directory.
    testsupport::ScopedProgramPaths m_paths;
};

// A fixture file of tests/sessions/ini.
std::string Fixture(const std::string& name);

} // namespace sessionstest
