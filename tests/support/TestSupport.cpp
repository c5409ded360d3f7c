#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {
std::mutex g_lock;
std::vector<std::string>* g_dirs = nullptr;

void RemoveAll()
{
    if (!g_dirs)
        return;
    std::error_code ec;
    for (const auto& d : *g_dirs)
        std::filesystem::remove_all(d, ec);
}
} // namespace

std::string MakeTempDir(const std::string& tag)
{
    const char* root = getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/pelbo-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        abort();
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_dirs) {
        g_dirs = new std::vector<std::string>;
        atexit(RemoveAll);
    }
    g_dirs->push_back(buf.data());
    return buf.data();
}

std::string BuildDir() { return PELBO_BUILD_DIR; }
std::string SourceDir() { return PELBO_SOURCE_DIR; }

} // namespace testsupport
