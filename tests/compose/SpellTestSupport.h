// The spelling tests' ground: a data directory and a shared directory of their own,
// the [Lexicons] and [Languages] sections as a test writes them, the spelling
// parameters put back afterwards, and the spelling directory loaded afresh.
#pragma once

#include "compose/spell/SpellDir.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace spelltest {

inline std::string Fixture(const std::string& name)
{
    return testsupport::SourceDir() + "/tests/platform/fixtures/spell/" + name;
}

// A [Lexicons] line over the small fixture dictionary.
inline std::string TinyLine(const std::string& name, const std::string& user, uint32_t mask = 0, uint32_t values = 0)
{
    char flags[40];
    std::snprintf(flags, sizeof flags, "%x,%x", mask, values);
    return name + ",1," + flags + "," + user + "," + Fixture("tiny.dic");
}

class SpellFixture : public testing::Test {
protected:
    void SetUp() override
    {
        for (int id = PRM_Spelling_AlwaysSuggest; id <= PRM_Spelling_DoUpdateQuery; ++id)
            if (id != PRM_Spelling_Installed)
                m_saved[ParamId(id)] = GetParamInt(ParamId(id));
        home = testsupport::MakeTempDir("spellhome");
        shared = testsupport::MakeTempDir("spellshared");
        SetHomeDirectory(home);
        SetSharedDirectory(shared);
        ClearSections();
        SpellDir::Reset();
    }
    void TearDown() override
    {
        SpellDir::Reset();
        ClearSections();
        for (const auto& [id, value] : m_saved)
            SetParamInt(id, value);
    }
    static void ClearSections()
    {
        GetParamsStatics().Ini().ClearSection("Lexicons");
        GetParamsStatics().Ini().ClearSection("Languages");
    }
    static void Lexicon(const std::string& code, const std::string& line) { SetIniString("Lexicons", code, line); }

    std::string home, shared;

private:
    testsupport::ScopedProgramPaths m_paths;
    std::map<ParamId, int32_t> m_saved;
};

} // namespace spelltest
