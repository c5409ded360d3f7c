// IPv4 and IPv6 addresses, ports, host entries and service ports as the socket layer and the
// server sessions pass them around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sockaddr_storage;

// An IPv4 or IPv6 address; an IPv4 address is kept in network byte order.
class InetAddress {
public:
    InetAddress() = default;
    explicit InetAddress(uint32_t networkOrder) : m_addr(networkOrder) {}
    // An IPv6 address from its 16 bytes.
    static InetAddress FromV6(const uint8_t bytes[16]);

    // Skips leading blanks, tabs and '['; accepts the classic dotted forms ("1.2.3.4",
    // "127.1", hexadecimal and octal parts) except the broadcast and the zero address,
    // and an IPv6 address ("::1", also "[::1]") except the unspecified one. False (and
    // the value unchanged) for anything else.
    bool Parse(const char* text);
    // "a.b.c.d", or the IPv6 text form.
    std::string ToString() const;

    bool IsV6() const { return m_v6; }
    // The IPv4 address; 0 for an IPv6 one.
    uint32_t GetNetworkOrder() const { return m_v6 ? 0 : m_addr; }
    const uint8_t* GetV6Bytes() const { return m_bytes; }
    bool IsEmpty() const { return !m_v6 && m_addr == 0; }
    bool operator==(const InetAddress&) const = default;

private:
    uint32_t m_addr = 0;
    bool m_v6 = false;
    uint8_t m_bytes[16] = {};
};

class InetPort;
// The system's socket address of an address and port; returns its length.
unsigned ToSockAddr(const InetAddress& address, InetPort port, sockaddr_storage& out);
// The address of a system socket address (IPv4 or IPv6); empty for another family.
InetAddress FromSockAddr(const void* sockAddr);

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

// What a name or address look-up found: the host's name, its first address, and
// every address in the order the resolver gave them (a connect tries each in turn).
struct HostEntry {
    std::string name;
    InetAddress address;
    std::vector<InetAddress> addresses;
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
