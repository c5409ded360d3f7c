#include "content/HeaderParams.h"

#include "base/Format.h"
#include "base/StringUtil.h"

namespace headerparams {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace headerparams

HeaderParams::HeaderParams(std::string_view text)
{
    using headerparams::IsBlank;
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && !IsBlank(text[p]) && text[p] != ';')
        ++p;
    m_value.assign(text.substr(0, p));
    for (;;) {
        while (p < n && (IsBlank(text[p]) || text[p] == ';'))
            ++p;
        if (p >= n)
            return;
        const size_t nameStart = p;
        while (p < n && !IsBlank(text[p]) && text[p] != '=')
            ++p;
        if (p == nameStart)
            return;  // "=value" without a name ends the parameters
        std::string name(text.substr(nameStart, p - nameStart));
        while (p < n && (IsBlank(text[p]) || text[p] == '='))
            ++p;
        if (p >= n)
            return;
        std::string value;
        if (text[p] == '"') {
            ++p;
            while (p < n && text[p] != '"') {
                if (text[p] == '\\' && p + 1 < n)
                    ++p;
                value += text[p++];
            }
            if (p < n)
                ++p;
        } else {
            const size_t valueStart = p;
            while (p < n && !IsBlank(text[p]) && text[p] != ';')
                ++p;
            value.assign(text.substr(valueStart, p - valueStart));
        }
        m_params.emplace_back(std::move(name), std::move(value));
    }
}

const std::pair<std::string, std::string>* HeaderParams::Find(std::string_view name) const
{
    for (const auto& param : m_params)
        if (EqualsAsciiNoCase(param.first, name))
            return &param;
    return nullptr;
}

bool HeaderParams::Has(std::string_view name) const { return Find(name) != nullptr; }

std::string HeaderParams::Get(std::string_view name) const
{
    const auto* param = Find(name);
    return param ? param->second : std::string();
}
