/*
 * Converts addresses and ports between text, the program's value types and the socket structures.
 * IPv4 addresses and ports are held in network byte order, so they move in and out of sockaddr
 * fields unchanged; only FromHost and GetHostOrder swap. Service names are looked up in the
 * system's database first and then in a built-in table.
 */
#include "tasks/net/InetAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

InetAddress InetAddress::FromV6(const uint8_t bytes[16])
{
    InetAddress address;
    address.m_v6 = true;
    memcpy(address.m_bytes, bytes, sizeof address.m_bytes);
    return address;
}

// The object changes only on success. The all-zero address is refused in both families.
bool InetAddress::Parse(const char* text)
{
    if (!text)
        return false;
    // The opening bracket goes here and the closing one below: "[::1]" becomes "::1]", then "::1".
    while (*text == ' ' || *text == '\t' || *text == '[')
        ++text;
    if (strchr(text, ':')) {
        // An IPv6 literal, bracketed or not; nothing may follow the bracket.
        std::string literal(text);
        size_t close = literal.find(']');
        if (close != std::string::npos) {
            if (close + 1 != literal.size())
                return false;
            literal.erase(close);
        }
        in6_addr addr{};
        if (inet_pton(AF_INET6, literal.c_str(), &addr) != 1 || IN6_IS_ADDR_UNSPECIFIED(&addr))
            return false;
        *this = FromV6(addr.s6_addr);
        return true;
    }
    in_addr_t addr = inet_addr(text);
    if (addr == INADDR_NONE || addr == 0)
        return false;
    *this = InetAddress(addr);
    return true;
}

std::string InetAddress::ToString() const
{
    char text[INET6_ADDRSTRLEN];
    if (m_v6) {
        in6_addr addr{};
        memcpy(addr.s6_addr, m_bytes, sizeof m_bytes);
        return inet_ntop(AF_INET6, &addr, text, sizeof text) ? std::string(text) : std::string();
    }
    in_addr addr{};
    addr.s_addr = m_addr;
    return inet_ntop(AF_INET, &addr, text, sizeof text) ? std::string(text) : std::string();
}

// Returns the size of the structure filled in, which depends on the family; socket calls need it
// beside the pointer.
unsigned ToSockAddr(const InetAddress& address, InetPort port, sockaddr_storage& out)
{
    // Clears the fields not set below, such as the IPv6 scope and flow information.
    memset(&out, 0, sizeof out);
    if (address.IsV6()) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&out);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = port.GetNetworkOrder();
        memcpy(sa->sin6_addr.s6_addr, address.GetV6Bytes(), 16);
        return sizeof *sa;
    }
    auto* sa = reinterpret_cast<sockaddr_in*>(&out);
    sa->sin_family = AF_INET;
    sa->sin_port = port.GetNetworkOrder();
    sa->sin_addr.s_addr = address.GetNetworkOrder();
    return sizeof *sa;
}

// The port is dropped, and any other family gives a default address. The memory must hold the full
// structure its family names.
InetAddress FromSockAddr(const void* sockAddr)
{
    const auto* sa = static_cast<const sockaddr*>(sockAddr);
    if (sa->sa_family == AF_INET)
        return InetAddress(static_cast<const sockaddr_in*>(sockAddr)->sin_addr.s_addr);
    if (sa->sa_family == AF_INET6)
        return InetAddress::FromV6(static_cast<const sockaddr_in6*>(sockAddr)->sin6_addr.s6_addr);
    return InetAddress();
}

InetPort InetPort::FromHost(uint16_t port) { return FromNetwork(htons(port)); }

uint16_t InetPort::GetHostOrder() const { return ntohs(m_port); }

namespace inetaddr {
// The services of the program's protocols, for systems whose services database is
// missing or lacks an entry.
struct Service {
    const char* name;
    uint16_t port;
};
constexpr Service kServices[] = {
    {"nntp", 119}, {"nntps", 563},      {"pop3", 110},  {"pop3s", 995}, {"smtp", 25},
    {"submission", 587}, {"smtps", 465}, {"http", 80}, {"https", 443},
};
} // namespace inetaddr

bool LookupServicePort(const char* name, const char* protocol, InetPort& port)
{
    if (!name || !*name)
        return false;
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // A missing entry can return 0 with found left null, so both are tested.
    if (getservbyname_r(name, protocol, &entry, buffer, sizeof buffer, &found) == 0 && found) {
        port = InetPort::FromNetwork(uint16_t(found->s_port));
        return true;
    }
    // The table answers only for tcp or a null protocol: "http" with "udp" fails here.
    return (!protocol || strcmp(protocol, "tcp") == 0) && BuiltInServicePort(name, port);
}

bool BuiltInServicePort(const char* name, InetPort& port)
{
    for (const inetaddr::Service& service : inetaddr::kServices) {
        if (name && strcmp(service.name, name) == 0) {
            // The table is in host order: 119 (0x0077) is stored as 0x7700 on a little-endian
            // machine.
            port = InetPort::FromHost(service.port);
            return true;
        }
    }
    return false;
}
