// Helpers shared by the tests.
#pragma once

#include <string>

namespace testsupport {

// A fresh private directory under the test temp root; removed at process exit.
std::string MakeTempDir(const std::string& tag = "t");

// The build tree (where PELBO.XRS lies) and the source tree.
std::string BuildDir();
std::string SourceDir();

} // namespace testsupport

#include "base/UiStrings.h"

#include <cstdint>
#include <map>

namespace testsupport {

// Installs a fixed table of UI strings for the lifetime of the object.
class ScopedStrings : public Resources::StringProvider {
public:
    explicit ScopedStrings(std::map<uint32_t, std::string> strings)
        : m_strings(std::move(strings)), m_previous(Resources::SetStringProvider(this))
    {
    }
    ~ScopedStrings() override { Resources::SetStringProvider(m_previous); }
    std::string GetStringFrom(uint32_t id, bool) const override
    {
        auto it = m_strings.find(id);
        return it == m_strings.end() ? std::string() : it->second;
    }

private:
    std::map<uint32_t, std::string> m_strings;
    const Resources::StringProvider* m_previous;
};

} // namespace testsupport
