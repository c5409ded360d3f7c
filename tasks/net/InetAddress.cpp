#include "tasks/net/InetAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

bool InetAddress::Parse(const char* text)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t' || *text == '[')
        ++text;
    in_addr_t addr = inet_addr(text);
    if (addr == INADDR_NONE || addr == 0)
        return false;
    m_addr = addr;
    return true;
}

std::string InetAddress::ToString() const
{
    char text[INET_ADDRSTRLEN];
    in_addr addr{};
    addr.s_addr = m_addr;
    return inet_ntop(AF_INET, &addr, text, sizeof text) ? std::string(text) : std::string();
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
    if (getservbyname_r(name, protocol, &entry, buffer, sizeof buffer, &found) == 0 && found) {
        port = InetPort::FromNetwork(uint16_t(found->s_port));
        return true;
    }
    return (!protocol || strcmp(protocol, "tcp") == 0) && BuiltInServicePort(name, port);
}

bool BuiltInServicePort(const char* name, InetPort& port)
{
    for (const inetaddr::Service& service : inetaddr::kServices) {
        if (name && strcmp(service.name, name) == 0) {
            port = InetPort::FromHost(service.port);
            return true;
        }
    }
    return false;
}
