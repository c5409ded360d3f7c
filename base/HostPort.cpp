#include "base/HostPort.h"

#include "base/StringUtil.h"

#include <algorithm>

namespace hostport {

// A host name's characters: ASCII letters, digits, '-', '.', '_' and any byte of a
// multi-byte character (a name in another script is looked up as the user wrote it).
bool IsNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c >= 0x80;
}

bool IsV6Char(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

bool IsName(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsNameChar(c); }) &&
           text.find_first_not_of(".") != std::string::npos;
}

bool IsV6(const std::string& text)
{
    return std::count(text.begin(), text.end(), ':') >= 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return IsV6Char(c); });
}

// Digits only, 1 to 65535; leading zeros are allowed as people type them.
bool ParsePort(const std::string& text, uint32_t& port)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    uint64_t value = std::stoull(text);
    if (value == 0 || value > kHighestPort)
        return false;
    port = uint32_t(value);
    return true;
}

HostPortInput Refused(uint32_t error)
{
    HostPortInput out;
    out.error = error;
    return out;
}

} // namespace hostport

HostPortInput SplitHostPort(const std::string& typed)
{
    using namespace hostport;
    const std::string text = Trim(typed);
    HostPortInput out;
    if (text.empty())
        return out;
    std::string host = text;
    std::string port;
    bool hasPort = false;
    if (text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos)
            return Refused(IDS_HOSTPORT_NOT_A_HOST);
        host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!IsV6(host))
            return Refused(IDS_HOSTPORT_NOT_A_HOST);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return Refused(IDS_HOSTPORT_NOT_A_HOST);
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        size_t colons = std::count(text.begin(), text.end(), ':');
        if (colons >= 2) {
            // An IPv6 address without brackets has no room for a port.
            if (!IsV6(text))
                return Refused(IDS_HOSTPORT_NOT_A_HOST);
        } else if (colons == 1) {
            size_t colon = text.find(':');
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
            // "nntp://host" is a link, not a host with a port.
            if (!IsName(host) || port.find('/') != std::string::npos)
                return Refused(IDS_HOSTPORT_NOT_A_HOST);
        } else if (!IsName(text)) {
            return Refused(IDS_HOSTPORT_NOT_A_HOST);
        }
    }
    if (hasPort && !ParsePort(port, out.port))
        return Refused(IDS_HOSTPORT_BAD_PORT);
    out.host = host;
    return out;
}

std::string JoinHostPort(const std::string& host, uint32_t port)
{
    if (port == 0)
        return host;
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
