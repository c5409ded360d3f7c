/*
 * Splits a structured header value into its main value and its name/value pairs in one forward
 * scan, then builds a second list from the pairs whose names contain a '*'. The constructor does
 * all the work, and the joining runs last because it reads the finished pairs. The raw pairs stay
 * untouched, so "filename*0" can still be looked up under that literal name. Look-ups search the
 * joined list before the raw one, which is how the extended form wins over the plain one.
 */
#include "content/HeaderParams.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "content/MimeMapRef.h"
#include "platform/CodePage.h"

#include <map>

namespace headerparams {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// %XX escapes to bytes; a '%' not followed by two hexadecimal digits stays as it is.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int high = 0, low = 0;
        // Both digits must lie inside the text, so a "%4" at its very end is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() &&
            (high = platform::HexDigitValue(text[i + 1])) >= 0 && (low = platform::HexDigitValue(text[i + 2])) >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One section of an extended parameter: "name*" (section -1), "name*N" or "name*N*".
struct Section {
    std::string value;
    bool encoded = false;
};

struct Extended {
    std::string name;                // as first written
    // Keyed by section number, so the sections may stand in any order in the header.
    std::map<long, Section> sections;
};

} // namespace headerparams

void HeaderParams::JoinExtended()
{
    using headerparams::Extended;
    using headerparams::Section;
    std::vector<Extended> found;
    for (const auto& [name, value] : m_params) {
        size_t star = name.find('*');
        if (star == std::string::npos || star == 0)
            continue;
        std::string_view rest = std::string_view(name).substr(star + 1);
        Section section;
        long number = -1;
        if (rest.empty()) {
            section.encoded = true;
        } else {
            // "filename*12*" leaves "12*": two digits, section 12, escaped. "filename*01" is
            // refused for its leading zero. The limit of three digits also keeps strtol far from
            // overflow.
            size_t digits = 0;
            while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
                ++digits;
            // "name*N" or "name*N*" only; a leading zero is allowed for section 0 alone.
            if (digits == 0 || digits > 3 || (digits > 1 && rest[0] == '0') ||
                !(rest.size() == digits || (rest.size() == digits + 1 && rest[digits] == '*')))
                continue;
            number = strtol(std::string(rest.substr(0, digits)).c_str(), nullptr, 10);
            section.encoded = rest.size() == digits + 1;
        }
        std::string_view base = std::string_view(name).substr(0, star);
        Extended* entry = nullptr;
        // At most one entry can match, because a name is added only after this search has failed.
        for (Extended& e : found)
            if (EqualsAsciiNoCase(e.name, base))
                entry = &e;
        if (!entry) {
            found.push_back(Extended{std::string(base), {}});
            entry = &found.back();
        }
        section.value = value;
        entry->sections.emplace(number, std::move(section));  // a repeated section keeps the first
    }
    for (const Extended& e : found) {
        std::string bytes, charset;
        auto leading = [&](const Section& s) {
            // charset'language'text: the charset and language stand in the first section only.
            if (!s.encoded)
                return s.value;
            // For utf-8'en'%E2%82%AC the quotes are at 5 and 8: the charset is the first five
            // bytes and unescaping starts at 9. Without two quotes the whole value is unescaped
            // and the charset stays empty, so no charset decoding follows.
            size_t first = s.value.find('\'');
            size_t second = first == std::string::npos ? first : s.value.find('\'', first + 1);
            if (second == std::string::npos)
                return headerparams::Unescape(s.value);
            charset = s.value.substr(0, first);
            return headerparams::Unescape(std::string_view(s.value).substr(second + 1));
        };
        auto single = e.sections.find(-1);
        // The unnumbered form wins; numbered sections of the same name are then ignored.
        if (single != e.sections.end()) {
            bytes = leading(single->second);
        } else {
            for (long n = 0; n < long(kMaxSections); ++n) {
                auto at = e.sections.find(n);
                // The first gap ends the value: of sections 0, 1 and 3 only 0 and 1 are joined.
                if (at == e.sections.end())
                    break;
                if (n == 0)
                    bytes = leading(at->second);
                else
                    bytes += at->second.encoded ? headerparams::Unescape(at->second.value) : at->second.value;
            }
            if (e.sections.find(0) == e.sections.end())
                continue;  // sections without a first one name nothing
        }
        // Decoding waits until all sections are joined, because a multi-byte character may be
        // split between two of them.
        std::string value = charset.empty() ? bytes : DecodeCharsetText(bytes, charset);
        // An escaped line break or NUL must not split or cut the value downstream.
        for (char& c : value)
            if (c == '\r' || c == '\n' || c == 0)
                c = ' ';
        m_extended.emplace_back(e.name, std::move(value));
    }
}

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
            break;
        const size_t nameStart = p;
        while (p < n && !IsBlank(text[p]) && text[p] != '=')
            ++p;
        if (p == nameStart)
            break;  // "=value" without a name ends the parameters
        std::string name(text.substr(nameStart, p - nameStart));
        while (p < n && (IsBlank(text[p]) || text[p] == '='))
            ++p;
        // A name with nothing after it, as in "text/plain; format", is not recorded.
        if (p >= n)
            break;
        std::string value;
        if (text[p] == '"') {
            ++p;
            while (p < n && text[p] != '"') {
                // A backslash makes the next character literal, so \" does not close the string. A
                // lone backslash at the end of the text is kept as itself. Without a closing quote
                // the value runs to the end.
                if (text[p] == '\\' && p + 1 < n)
                    ++p;
                value += text[p++];
            }
            if (p < n)
                ++p;
        } else {
            // In "name=; x=1" the scan stops at once and an empty value is stored, so Has answers
            // true for it.
            const size_t valueStart = p;
            while (p < n && !IsBlank(text[p]) && text[p] != ';')
                ++p;
            value.assign(text.substr(valueStart, p - valueStart));
        }
        m_params.emplace_back(std::move(name), std::move(value));
    }
    JoinExtended();
}

const std::pair<std::string, std::string>* HeaderParams::Find(std::string_view name) const
{
    for (const auto& param : m_extended)
        if (EqualsAsciiNoCase(param.first, name))
            return &param;
    for (const auto& param : m_params)
        if (EqualsAsciiNoCase(param.first, name))
            return &param;
    return nullptr;
}

bool HeaderParams::Has(std::string_view name) const { return Find(name) != nullptr; }

std::string HeaderParams::Get(std::string_view name) const
{
    // An empty result can mean an absent or an empty parameter; Has tells them apart.
    const auto* param = Find(name);
    return param ? param->second : std::string();
}
