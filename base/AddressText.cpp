#include "base/AddressText.h"

#include "base/Address.h"
#include "base/Format.h"
#include "base/StringUtil.h"

#include <cstring>

bool IsAddressWordChar(char c)
{
    if (static_cast<signed char>(c) < 27)
        return false;
    return !strchr("()<>,;:\\\"[] ", c);
}

std::string FindAddressInText(const std::string& text, std::string* displayName, std::string* localPart,
                              std::string* domain)
{
    size_t at = text.find('@');
    if (at == std::string::npos)
        return std::string();
    size_t start = at;
    if (at > 0) {
        start = at - 1;
        while (start > 0 && IsAddressWordChar(text[start]))
            --start;
        if (!IsAddressWordChar(text[start]))
            ++start;
    }
    size_t end = at + 1;
    while (end < text.size() && IsAddressWordChar(text[end]))
        ++end;

    size_t angle = text.find('<', 1);
    if (displayName && angle != std::string::npos)
        *displayName = Trim(std::string_view(text).substr(0, text.find('<')));
    if (localPart)
        localPart->assign(text, start, at - start);
    if (domain)
        domain->assign(text, at + 1, end - at - 1);
    return text.substr(start, end - start);
}

std::string ExtractAddress(const std::string& text, std::string* displayName, std::string* localPart,
                           std::string* domain, std::string* route)
{
    CopyAddressHandler handler;
    // Only the parts of the last address reported before any syntax error count.
    ADRSParser().Parse(text.c_str(), &handler);
    std::string name = handler.GetDisplayName();
    std::string local = handler.GetLocalPart();
    std::string host = handler.GetDomain();
    if (route)
        *route = handler.GetRoute();

    std::string result;
    if (!local.empty()) {
        result = host.empty() ? local : local + "@" + host;
    } else if (host.empty()) {
        result = FindAddressInText(text, &name, &local, &host);
        // No '@' word but a display name: a single word is taken as a host name.
        if (result.empty() && !name.empty() && domain) {
            bool word = true;
            for (char c : name)
                word = word && IsAddressWordChar(c);
            if (word) {
                host = name;
                name.clear();
            }
        }
    }
    if (displayName)
        *displayName = name;
    if (localPart)
        *localPart = local;
    if (domain)
        *domain = host;
    return result;
}

bool IsDomainAddress(const std::string& text)
{
    std::string name, local, domain;
    ExtractAddress(text, &name, &local, &domain);
    return local.empty() && !domain.empty() && name.empty();
}

bool IsValidEmailAddress(const std::string& text)
{
    std::string name, local, host;
    ExtractAddress(text, &name, &local, &host);
    return !local.empty() && !host.empty() && name.empty();
}

bool IsAddressList(const std::string& text)
{
    CopyAddressHandler handler;
    return ADRSParser().Parse(text.c_str(), &handler) && !handler.GetLocalPart().empty();
}

bool ParseServerSpec(const std::string& text, std::string* first, std::string* second, uint32_t* port, bool* apop)
{
    size_t last = text.rfind(':');
    if (apop && last != std::string::npos && StrNICmp(text.c_str() + last + 1, "apop", 4) == 0)
        *apop = true;
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    if (first)
        *first = text.substr(0, colon);
    uint32_t number = 110;
    size_t separator = colon;
    size_t next = text.find(':', colon + 1);
    if (next != std::string::npos) {
        uint32_t value = 0;
        for (size_t i = colon + 1; i < next && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + uint32_t(text[i] - '0');
        if (value != 0) {
            number = value;
            separator = next;
        }
    }
    if (port)
        *port = number;
    if (second) {
        size_t begin = separator + 1;
        size_t end = text.find(':', begin);
        if (end == std::string::npos)
            end = text.find('\r', begin);
        *second = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return true;
}
