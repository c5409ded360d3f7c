// Shared pieces of the store tests: a private data directory with the store's UI
// texts installed, and whole-file access that bypasses the code under test.
#pragma once

#include "base/CritSect.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

// The message texts of resources/strings/store-files.xsr.
std::map<uint32_t, std::string> StoreStrings();

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);
uint64_t FileSize(const std::string& path);
// Reads n bytes at the offset (zeros past the end).
std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t n);

// Whether another thread could take the lock at this moment.
bool LockIsFree(FCriticalSection& lock);

// Each test gets a fresh data directory (HomePath names files there) and the store's
// UI texts.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
    std::unique_ptr<testsupport::ScopedStrings> m_strings;
    testsupport::ScopedProgramPaths m_paths;
};

} // namespace storetest
