// What a user types into a server's host field: a name or address, optionally with
// the port after a colon ("news.example.com:563", "192.0.2.7:119", "[2001:db8::7]:119").
// The port goes into the server's custom-port setting; text that is no host is
// refused with a message before anything is stored, so that no task is started
// against a "host" that cannot be looked up.
#pragma once

#include <cstdint>
#include <string>

struct HostPortInput {
    std::string host;   // without brackets and port
    uint32_t port = 0;  // 0: none typed, the server keeps its usual port
    // 0 when the text is a host; else the UI string that says what is wrong, to be
    // formatted with the text as typed.
    uint32_t error = 0;
};

enum : uint32_t {
    IDS_HOSTPORT_NOT_A_HOST = 21371,
    IDS_HOSTPORT_BAD_PORT = 21372,
};

constexpr uint32_t kHighestPort = 65535;

// Splits the trimmed text. A bare IPv6 address (two colons or more, no brackets) is a
// host without a port; an empty text is an error of its own the caller reports.
HostPortInput SplitHostPort(const std::string& text);

// What the field shows again for a host and its port: "host:port", "[v6]:port", or
// the host alone without a port.
std::string JoinHostPort(const std::string& host, uint32_t port);
