// What the filter benchmarks share: the operator keywords in place of the string
// tables of the resource archive.
#pragma once

#include "base/UiStrings.h"
#include "filters/FilterLanguage.h"

#include <string>

namespace filterbench {

class Keywords : public Resources::StringProvider {
public:
    Keywords() : m_previous(Resources::SetStringProvider(this)) { FILTScanStatics::Reload(); }
    ~Keywords() override
    {
        Resources::SetStringProvider(m_previous);
        FILTScanStatics::Reload();
    }
    std::string GetStringFrom(uint32_t id, bool) const override
    {
        return id == 11020 ? "and" : id == 11021 ? "or" : id == 11022 ? "not" : "";
    }

private:
    const Resources::StringProvider* m_previous;
};

} // namespace filterbench
