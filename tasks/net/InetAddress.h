// IPv4 addresses, ports, host entries and service ports as the socket layer and the
// server sessions pass them around.
#pragma once

#include <cstdint>
#include <string>

// An IPv4 address in network byte order.
class InetAddress {
public:
    InetAddress() = default;
    explicit InetAddress(uint32_t networkOrder) : m_addr(networkOrder) {}

    // Skips leading blanks, tabs and '['; accepts the classic dotted forms ("1.2.3.4",
    // "127.1", hexadecimal and octal parts) except the broadcast and the zero address.
    // False (and the value unchanged) for anything else.
    bool Parse(const char* text);
    // "a.b.c.d".
    std::string ToString() const;

    uint32_t GetNetworkOrder() const { return m_addr; }
    bool IsEmpty() const { return m_addr == 0; }
    bool operator==(const InetAddress&) const = default;

private:
    uint32_t m_addr = 0;
};

// A TCP or UDP port in network byte order.
class InetPort {
public:
    InetPort() = default;
    static InetPort FromHost(uint16_t port);
    static InetPort FromNetwork(uint16_t port)
    {
        InetPort p;
        p.m_port = port;
        return p;
    }
    uint16_t GetHostOrder() const;
    uint16_t GetNetworkOrder() const { return m_port; }
    bool operator==(const InetPort&) const = default;

private:
    uint16_t m_port = 0;
};

// What a name or address look-up found: the host's name and its first address.
struct HostEntry {
    std::string name;
    InetAddress address;
};

// A local or peer socket address.
struct SocketAddress {
    InetAddress address;
    InetPort port;
};

// The port of a service name ("nntp", "pop3s" …) over a protocol ("tcp") from the
// system's services database, or for the services the program speaks from its own
// table when the database lacks them. False when the name is unknown.
bool LookupServicePort(const char* name, const char* protocol, InetPort& port);
// The program's own table: nntp 119, nntps 563, pop3 110, pop3s 995, smtp 25,
// submission 587, smtps 465, http 80, https 443 (all over TCP).
bool BuiltInServicePort(const char* name, InetPort& port);
