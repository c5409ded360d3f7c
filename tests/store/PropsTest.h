// The fixture of the folder property tests: a private data directory, the authored
// UI strings, a fresh default record and the service doubles.
#pragma once

#include "store/GroupProps.h"
#include "tests/store/PropsDoubles.h"
#include "tests/store/StoreTest.h"

#include <memory>
#include <string>

namespace storetest {

class PropsTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the default record (no file is written).
    static void SetDefaults(const GroupPropsBase& record);
    static GroupPropsBase Defaults();

    std::unique_ptr<testsupport::ArchiveStrings> m_archive;
    FakeContent m_content;
};

// The stored bytes of a record as Write gives them.
std::string Stored(GroupPropsBase record);
// HMAC-SHA1 of the bytes with the key text and its zero byte (OpenSSL directly).
std::string Hmac(const std::string& bytes, const std::string& key);
// A record read from the bytes; `position` gets Read's result.
GroupPropsBase ReadStored(const std::string& bytes, bool isDefaults = false, std::streamoff* position = nullptr);

} // namespace storetest
