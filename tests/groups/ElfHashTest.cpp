// The group directory's buckets use the ELF hash of the System V ABI. The C
// library's own symbol hash table (.hash) was built with that function by the
// linker: every symbol must be reachable from the bucket of its name's hash. The
// fixture holds the .hash, .dynsym and .dynstr sections of an x86-64 libc.so.6.
#include "base/Hash.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint32_t Word(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);  // the fixture is little-endian, as this machine
    return v;
}

TEST(ElfHashTest, EverySymbolOfTheCLibraryIsFoundThroughItsHash)
{
    const std::string dir = testsupport::SourceDir() + "/tests/groups/fixtures/";
    const std::string hash = testsupport::ReadFileText(dir + "libc.hash");
    const std::string symbols = testsupport::ReadFileText(dir + "libc.dynsym");
    const std::string names = testsupport::ReadFileText(dir + "libc.dynstr");
    ASSERT_GE(hash.size(), 8u);
    const uint32_t buckets = Word(hash, 0);
    const uint32_t chains = Word(hash, 4);
    ASSERT_EQ(hash.size(), 8 + 4 * size_t(buckets + chains));
    ASSERT_EQ(symbols.size(), 24 * size_t(chains));  // Elf64_Sym
    ASSERT_GT(chains, 1000u);
    const auto bucket = [&](uint32_t i) { return Word(hash, 8 + 4 * size_t(i)); };
    const auto chain = [&](uint32_t i) { return Word(hash, 8 + 4 * size_t(buckets + i)); };
    int checked = 0;
    for (uint32_t i = 1; i < chains; ++i) {
        const uint32_t offset = Word(symbols, 24 * size_t(i));
        ASSERT_LT(offset, names.size());
        const char* name = names.c_str() + offset;
        bool found = false;
        for (uint32_t at = bucket(HashString(name) % buckets), steps = 0; at != 0 && steps < chains;
             at = chain(at), ++steps) {
            if (at == i) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << name;
        ++checked;
    }
    EXPECT_EQ(checked, int(chains) - 1);
}

} // namespace
