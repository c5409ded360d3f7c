// The charsets and message locales of a first start, for the tests of the folders from
// `content` up: the code files the program ships, the built string table and no stored
// locale, so the program creates its own. Everything is put back when the object goes:
// the stored locales, the spelling list parameter, the registry and the directories.
#pragma once

#include "base/Format.h"
#include "content/CharsetMgr.h"
#include "content/FontMgr.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>

namespace testsupport {

class ShippedLocales {
public:
    // With a code page, that page is the ANSI page while the object lives.
    explicit ShippedLocales(unsigned codePage = 0) : m_installed(GetParamString(PRM_Spelling_Installed))
    {
        if (codePage)
            m_page = std::make_unique<ScopedAnsiCodePage>(codePage);
        ClearLocales();
        SetSharedDirectory(SourceDir() + "/resources/shared/");
        ResetCharsetMgrForTest();
        ResetFontMgrForTest();
        TheFontMgr();  // loaded as at the program's start, which installs its locales
    }
    ~ShippedLocales()
    {
        ClearLocales();
        SetParamString(PRM_Spelling_Installed, m_installed);
        ResetFontMgrForTest();
        ResetCharsetMgrForTest();
        m_page.reset();
    }
    ShippedLocales(const ShippedLocales&) = delete;
    ShippedLocales& operator=(const ShippedLocales&) = delete;

private:
    static void ClearLocales()
    {
        for (int n = 1; n <= 40; ++n)
            GetParamsStatics().Ini().ClearSection(Format("Language%d", n));
    }

    std::unique_ptr<ScopedAnsiCodePage> m_page;
    ScopedProgramPaths m_paths;
    ArchiveStrings m_strings;
    const std::string m_installed;
};

} // namespace testsupport
