// What a user types into a server's host field: a name, an IPv4 address or an IPv6
// address (bare, or in brackets to carry a port), with or without a port, and what is
// refused with which message.
#include "base/HostPort.h"

#include <gtest/gtest.h>

TEST(HostPort, TypedHostsSplitIntoHostAndPortOrAreRefused)
{
    struct Case {
        const char* typed;
        const char* host;
        uint32_t port;
        uint32_t error;
    } cases[] = {
        {"news.example.com", "news.example.com", 0, 0},
        {"  news.example.com  ", "news.example.com", 0, 0},
        {"news.example.com:563", "news.example.com", 563, 0},
        {"127.0.0.1:11119", "127.0.0.1", 11119, 0},
        {"127.0.0.1", "127.0.0.1", 0, 0},
        {"localhost:1", "localhost", 1, 0},
        {"my_host:065535", "my_host", 65535, 0},
        {"[::1]:119", "::1", 119, 0},
        {"[2001:db8::7]:563", "2001:db8::7", 563, 0},
        {"[2001:db8::7]", "2001:db8::7", 0, 0},
        {"2001:db8::7", "2001:db8::7", 0, 0},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", 0, 0},
        {"n\xc3\xa4ws.example", "n\xc3\xa4ws.example", 0, 0},  // a name in another script stays whole
        {"", "", 0, 0},                                        // the caller's own message
        // Ports out of range or not numbers.
        {"news.example.com:0", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"news.example.com:65536", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"news.example.com:99999999999", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"news.example.com:nntp", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"news.example.com:", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"news.example.com: 119", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"news.example.com:-1", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"[::1]:0", "", 0, IDS_HOSTPORT_BAD_PORT},
        {"[::1]:", "", 0, IDS_HOSTPORT_BAD_PORT},
        // No host name.
        {"news example com", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"news.example.com :119", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {":119", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"nntp://news.example.com", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"user@news.example.com", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"...", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"[::1", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"[news.example.com]:119", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"[::1]119", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"2001:db8::7:119x", "", 0, IDS_HOSTPORT_NOT_A_HOST},
        {"host:1:2", "", 0, IDS_HOSTPORT_NOT_A_HOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HostPortInput input = SplitHostPort(c.typed);
        EXPECT_EQ(input.error, c.error);
        EXPECT_EQ(input.host, c.host);
        EXPECT_EQ(input.port, c.port);
        if (c.error == 0 && *c.host) {
            EXPECT_EQ(SplitHostPort(JoinHostPort(input.host, input.port)).host, input.host) << "shown again";
        }
    }
    EXPECT_EQ(JoinHostPort("::1", 119), "[::1]:119");
    EXPECT_EQ(JoinHostPort("news.example.com", 563), "news.example.com:563");
    EXPECT_EQ(JoinHostPort("news.example.com", 0), "news.example.com");
}
