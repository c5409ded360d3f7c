// Test set-up for the charset registry: a private home directory (CODERROR.TXT goes
// there) and a chosen shared directory, with the registry rebuilt for each test and
// the process's directories put back afterwards.
#pragma once

#include "content/CharsetMgr.h"
#include "settings/ProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <string>

class CharsetEnv : public ::testing::Test {
protected:
    // The tests of the charset layer state their ANSI page: most check the 8-bit model
    // (a locale's text in its own page), under Windows-1252; UTF-8 ones say so.
    explicit CharsetEnv(unsigned codePage = 1252) : m_page(codePage) {}

    // The code files the program ships.
    static std::string ShippedShared() { return testsupport::SourceDir() + "/resources/shared/"; }

    void SetUp() override
    {
        m_savedHome = HomePath();
        m_savedShared = SharedPath();
        m_home = testsupport::MakeTempDir("charset-home") + "/";
        SetHomeDirectory(m_home);
        UseShared(ShippedShared());
    }
    void TearDown() override
    {
        ResetCharsetMgrForTest();
        SetHomeDirectory(m_savedHome);
        SetSharedDirectory(m_savedShared);
    }
    // Points the registry at another shared directory; it is rebuilt on next use.
    void UseShared(const std::string& dir)
    {
        SetSharedDirectory(dir);
        ResetCharsetMgrForTest();
    }
    std::string MakeShared(const std::string& tag) { return testsupport::MakeTempDir(tag) + "/"; }
    std::string ErrorLog() const
    {
        std::string path = m_home + "CODERROR.TXT";
        return testsupport::FileExists(path) ? testsupport::ReadFileText(path) : std::string();
    }
    Charset* ByName(const char* name) { return GetCharsetMgr().FindByName(name, false); }

    testsupport::ScopedAnsiCodePage m_page;
    std::string m_home, m_savedHome, m_savedShared;
};

// glibc iconv as the oracle: false when it rejects the input.
inline bool Iconv(const char* from, const char* to, const std::string& in, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return false;
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    std::string buffer(in.size() * 8 + 64, '\0');
    char* op = buffer.data();
    size_t ol = buffer.size();
    bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
    iconv_close(cd);
    buffer.resize(buffer.size() - ol);
    out = buffer;
    return ok;
}
