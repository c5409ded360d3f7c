// The parts of an http or https URL that a request needs, and the resolution of a
// redirection's Location against the URL that was asked for. URLs come from message
// HTML, so nothing here trusts them: a URL holding CR, LF or NUL is refused, and
// blanks, control bytes and bytes beyond ASCII in the path and query are
// percent-encoded before they reach a request line.
#pragma once

#include <string>
#include <string_view>

struct HttpUrl {
    std::string scheme;  // lower case
    std::string host;    // as written; an IPv6 literal keeps its brackets
    std::string port;    // digits, or empty
    std::string path;    // as written, may be empty
    std::string query;
    bool hasQuery = false;

    // An absolute URL of the form scheme://[user@]host[:port][/path][?query][#fragment];
    // false for anything else (no host, a port that is no number, CR, LF or NUL).
    bool Parse(std::string_view url);
    bool IsHttps() const { return scheme == "https"; }
    // Only these two are fetched.
    bool IsHttpOrHttps() const { return scheme == "http" || scheme == "https"; }
    // The port to connect to: the URL's, else 443 or 80; -1 for one out of range.
    int GetPort() const;
    // The path ("/" when empty) and "?" query, percent-encoded where needed.
    std::string RequestTarget() const;
    // scheme://host[:port] and the request target: what a proxy is asked for.
    std::string AbsoluteTarget() const;
};

// Blanks, control bytes and bytes from 0x7F on as %XX; everything else as it is.
std::string PercentEncodeUnsafe(std::string_view text);

// The target of a reference found at base (RFC 3986 resolution with its dot
// segments); an absolute reference stands as it is.
std::string ResolveUrl(std::string_view base, std::string_view reference);
