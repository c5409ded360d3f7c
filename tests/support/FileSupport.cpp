// The test helpers for temporary folders and whole files. They need no test
// framework: the benchmarks that start the test servers use them too.
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace testsupport {

namespace {
// Held while g_dirs is created and added to, so tests may call MakeTempDir from several threads.
std::mutex g_lock;
// Never deleted, so the list still exists when RemoveAll runs at exit.
std::vector<std::string>* g_dirs = nullptr;

void RemoveAll()
{
    if (!g_dirs)
        return;
    std::error_code ec;
    // With the error code, a folder that is already gone or cannot be removed throws nothing, and
    // the loop goes on.
    for (const auto& d : *g_dirs)
        std::filesystem::remove_all(d, ec);
}
} // namespace

std::string MakeTempDir(const std::string& tag)
{
    const char* root = getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/pelbo-" + tag + "-XXXXXX";
    // mkdtemp writes the final name over the six X's, so it needs a writable copy with a
    // terminating zero.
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

std::string ReadFileText(const std::string& path)
{
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace testsupport
