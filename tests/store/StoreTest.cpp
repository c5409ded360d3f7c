/*
 * Test fixture and file helpers for the store tests. SetUp puts the process-wide parameters, home
 * directory and large-file flag into a known state before each test, and the helpers then reach
 * the files directly through streams and POSIX calls.
 */
#include "tests/store/StoreTest.h"

#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace storetest {

// Takes the id from the digits that start a line and the text between its outermost quotes, so
// quotes inside the text survive.
std::map<uint32_t, std::string> StoreStrings()
{
    std::map<uint32_t, std::string> strings;
    std::ifstream in(testsupport::SourceDir() + "/resources/strings/store-files.xsr");
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find('"'), close = line.rfind('"');
        // One lone quote makes both searches return the same position, so such a line is skipped
        // too.
        if (open == std::string::npos || close <= open)
            continue;
        strings[uint32_t(std::stoul(line))] = line.substr(open + 1, close - open - 1);
    }
    return strings;
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint64_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t n)
{
    std::vector<uint8_t> bytes(n);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ssize_t got = pread(fd, bytes.data(), n, off_t(offset));
        (void)got;
        close(fd);
    }
    return bytes;
}

bool LockIsFree(FCriticalSection& lock)
{
    bool free = false;
    // Asked from a second thread, because a recursive lock would let its own holder in again.
    std::thread probe([&] {
        free = lock.TryEnter();
        if (free)
            lock.Leave();
    });
    probe.join();
    return free;
}

void StoreTest::SetUp()
{
    m_dir = testsupport::MakeTempDir("store");
    SetHomeDirectory(m_dir + "/");
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
    SetParamInt(PRM_Misc_DATFileExtendSmallBlocks, 1);
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    SetLargeFileSystem(true);
    m_strings = std::make_unique<testsupport::ScopedStrings>(StoreStrings());
}

void StoreTest::TearDown()
{
    m_strings.reset();
    // The flag outlives the fixture, so a test that cleared it must not affect later ones.
    SetLargeFileSystem(true);
}

} // namespace storetest
