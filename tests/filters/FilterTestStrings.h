// UI strings for the filter-language tests.
#pragma once

#include "base/UiStrings.h"
#include "filters/FilterLanguage.h"

#include <map>
#include <string>

namespace filtertest {

// UI strings with a UI language whose keywords differ from the base language's. The
// error formats name their id so that a test sees which error and which arguments
// came back.
class KeywordStrings : public Resources::StringProvider {
public:
    KeywordStrings(std::string uiAnd = "and", std::string uiOr = "or", std::string uiNot = "not")
        : m_ui{{11020, uiAnd}, {11021, uiOr}, {11022, uiNot}}, m_previous(Resources::SetStringProvider(this))
    {
        FILTScanStatics::Reload();
    }
    ~KeywordStrings() override
    {
        Resources::SetStringProvider(m_previous);
        FILTScanStatics::Reload();
    }
    std::string GetStringFrom(uint32_t id, bool base) const override
    {
        static const std::map<uint32_t, std::string> common = {
            {10003, "syntax"},       {11262, "E11262"},          {11263, "E11263 <%s> %d"}, {11265, "E11265 <%s>"},
            {11267, "E11267 <%s>"}, {11268, "E11268 <%s>"},      {11269, "E11269 <%s>"},
            {21536, "E21536 @%u"},  {21537, "E21537 @%u"},       {21538, "E21538 @%u"},
            {21539, "E21539 @%u"},  {21540, "E21540 @%u"},       {21541, "E21541 @%u <%s>"},
            {21542, "E21542"},
            {11020, "and"},          {11021, "or"},              {11022, "not"}};
        if (!base) {
            auto it = m_ui.find(id);
            if (it != m_ui.end())
                return it->second;
        }
        auto it = common.find(id);
        return it == common.end() ? std::string() : it->second;
    }

private:
    std::map<uint32_t, std::string> m_ui;
    const Resources::StringProvider* m_previous;
};

} // namespace filtertest
