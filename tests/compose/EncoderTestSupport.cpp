/*
 * Runs a Python script over given input in a separate process: both are written to a new temporary
 * directory, and a failed start or a nonzero exit is recorded as a test failure.
 */
#include "tests/compose/EncoderTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace encodertest {

std::string RunPython(const std::string& script, const std::string& input)
{
    const std::string dir = testsupport::MakeTempDir("encoders");
    testsupport::WriteFileText(dir + "/script.py", script);
    testsupport::WriteFileText(dir + "/input", input);
    const std::string command = "python3 '" + dir + "/script.py' '" + dir + "/input'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "python3 could not be started";
        return {};
    }
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // pclose waits for the script to end, so its exit status is known only here.
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 failed: " << script;
    return out;
}

} // namespace encodertest
