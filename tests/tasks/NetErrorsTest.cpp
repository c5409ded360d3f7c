// Socket error texts and codes, addresses and service ports.
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "tasks/net/InetAddress.h"
#include "tasks/net/WinSockErrors.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <vector>

namespace {

// Runs the error table with known texts, covering the text, the fatal flag and the exception built
// from them.
TEST(NetErrors, TextsFatalFlagsAndCodesFromTheTable)
{
    // Replaces the strings by number for the life of this object, so the expected texts do not
    // depend on the real wording.
    testsupport::ScopedStrings strings({{10747, "No error"},
                                        {10750, "Permission denied"},
                                        {10754, "Would block"},
                                        {10773, "Reset"},
                                        {10780, "Refused"},
                                        {10794, "Host not found"},
                                        {10797, "No address"},
                                        {10799, "Unknown"},
                                        {11337, "%s (%d)"},
                                        {11833, "Protocol"}});
    // Whether a code is fatal and whether its number is appended are separate properties: 10013 is
    // fatal without the number, 10035 is fatal with it. Codes missing from the table, negative
    // ones included, are fatal and get the unknown text with their number.
    struct Case {
        int code;
        const char* text;
        bool fatal;
    } cases[] = {
        {0, "No error", false},
        {10013, "Permission denied", true},        // fatal, without the code
        {10035, "Would block (10035)", true},      // first of a counted range, with the code
        {10054, "Reset", false},
        {10061, "Refused", false},
        {11001, "Host not found", false},
        {11004, "No address", false},
        {20000, "Protocol (20000)", true},
        {20001, "Protocol", false},                // 20001 and 20002 share one text
        {20002, "Protocol", false},
        {10000, "Unknown (10000)", true},          // between rows
        {12345, "Unknown (12345)", true},
        {-1, "Unknown (-1)", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WinSockErrorText(c.code), c.text) << c.code;
        EXPECT_EQ(IsFatalWinSockError(c.code), c.fatal) << c.code;
    }

    // Code 0 means no error, so the call returns normally and callers can pass on a result without
    // testing it first.
    EXPECT_NO_THROW(ThrowWinSockError(0));
    try {
        ThrowWinSockError(10061);
        // Reached only when nothing was thrown; without it a missing exception would go unnoticed.
        FAIL() << "no exception";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11337);
        // The exception carries the bare text of the socket error, while its message number names
        // the surrounding message.
        EXPECT_EQ(e.GetText(), "Refused");
        EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.207.01054]");
    }
}

TEST(NetErrors, EveryCodeOfTheTableHasAnAuthoredText)
{
    // Uses the real strings here, in contrast to the test above, to find table rows whose string
    // number has no text.
    testsupport::ArchiveStrings strings;
    // The codes outside the long run are listed singly, and 10035 to 10071 are added by the loop.
    // 99999 is in no row and stands for the unknown text.
    std::vector<int> codes = {0, 10004, 10009, 10013, 10014, 10022, 10024, 10091, 10092, 10093,
                              11001, 11002, 11003, 11004, 20000, 20001, 20002, 99999};
    for (int code = 10035; code <= 10071; ++code)
        codes.push_back(code);
    for (int code : codes) {
        std::string text = WinSockErrorText(code);
        // An id without text would leave nothing or only the appended code.
        EXPECT_FALSE(text.empty() || text.rfind(" (", 0) == 0) << code;
    }
    // Compares by string number rather than by wording, so the texts can be edited without
    // breaking the test, while a row that points to the wrong string still fails.
    EXPECT_EQ(WinSockErrorText(10061), Resources::GetString(10780));  // connection refused
    EXPECT_EQ(WinSockErrorText(10035), Resources::GetString(10754) + " (10035)");
    EXPECT_EQ(WinSockErrorText(77777), Resources::GetString(10799) + " (77777)");
    EXPECT_EQ(FormatMsg(11294, "timer"), "The network layer could not be started (timer)");
}

TEST(NetErrors, SystemCodesMapToTheSocketNumbers)
{
    // Two system codes may share one socket number, as ECONNRESET and EPIPE both give 10054. EIO
    // stands for the codes without a counterpart, which come back unchanged.
    struct Case {
        int error;
        int code;
    } errnos[] = {{0, 0},           {EAGAIN, 10035},      {EINPROGRESS, 10036}, {ECONNREFUSED, 10061},
                  {ECONNRESET, 10054}, {EPIPE, 10054},     {ETIMEDOUT, 10060},   {EHOSTUNREACH, 10065},
                  {ENETUNREACH, 10051}, {EADDRINUSE, 10048}, {EACCES, 10013},     {EMFILE, 10024},
                  {EIO, EIO}};
    for (const Case& c : errnos)
        EXPECT_EQ(WinSockErrorFromErrno(c.error), c.code) << c.error;
    // Name lookups have a number space of their own, the EAI codes of getaddrinfo, so they go
    // through a separate function even though the results are socket numbers too.
    Case lookups[] = {{0, 0}, {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_MEMORY, 10055}};
    for (const Case& c : lookups)
        EXPECT_EQ(WinSockErrorFromLookup(c.error), c.code) << c.error;
}

TEST(NetAddresses, ParsingAndServicePorts)
{
    // Leading blanks and an opening bracket are skipped, and an IPv4 address may do without the
    // closing one. Short and hexadecimal forms are accepted: in "127.1" the last part fills the
    // remaining three bytes, giving 127.0.0.1. The unspecified and broadcast addresses are refused
    // although they are well formed.
    struct Case {
        const char* text;
        const char* parsed;  // null: refused
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"}, {" \t[10.1.2.3", "10.1.2.3"}, {"127.1", "127.0.0.1"},
        {"0x7f.1", "127.0.0.1"},    {"0.0.0.0", nullptr},          {"255.255.255.255", nullptr},
        {"news.example", nullptr},  {"1.2.3.4.5", nullptr},        {"", nullptr},
        {"::1", "::1"},             {"[::1]", "::1"},              {" [FE80::0:1]", "fe80::1"},
        {"::", nullptr},            {"[::1]x", nullptr},           {"1::2::3", nullptr},
    };
    for (const Case& c : cases) {
        InetAddress address;
        // A refused text must also leave the address empty, so a caller cannot go on with a
        // half-parsed value.
        EXPECT_EQ(address.Parse(c.text), c.parsed != nullptr) << c.text;
        if (c.parsed)
            EXPECT_EQ(address.ToString(), c.parsed) << c.text;
        else
            EXPECT_TRUE(address.IsEmpty()) << c.text;
    }

    struct Service {
        const char* name;
        uint16_t port;
    } services[] = {{"nntp", 119}, {"nntps", 563}, {"pop3", 110},  {"pop3s", 995}, {"smtp", 25},
                    {"submission", 587}, {"smtps", 465}, {"http", 80}, {"https", 443}};
    for (const Service& s : services) {
        // The port is looked up in two ways, by name and protocol and in the built-in list, and
        // both must agree for each service.
        InetPort system, builtIn;
        EXPECT_TRUE(LookupServicePort(s.name, "tcp", system)) << s.name;
        EXPECT_EQ(system.GetHostOrder(), s.port) << s.name;
        EXPECT_TRUE(BuiltInServicePort(s.name, builtIn)) << s.name;
        EXPECT_EQ(builtIn, system) << s.name;
    }
    // Filled with 1234 beforehand to show that a failed lookup leaves the caller's port alone, so
    // a default can be set before the call.
    InetPort unknown = InetPort::FromHost(1234);
    EXPECT_FALSE(LookupServicePort("no-such-service", "tcp", unknown));
    EXPECT_FALSE(LookupServicePort("", "tcp", unknown));
    EXPECT_FALSE(BuiltInServicePort("gopher", unknown));
    EXPECT_EQ(unknown.GetHostOrder(), 1234);
}

} // namespace
