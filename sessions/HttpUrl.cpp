/*
 * Takes URL text apart into scheme, authority, path, query and fragment, and builds from these
 * parts either a checked request URL or the target of a relative reference. Parse and ResolveUrl
 * both begin with Split, which accepts any text; Parse then refuses what it cannot use, while
 * ResolveUrl mixes the parts of base and reference and writes them out with Join. The parsed path
 * and query stay unencoded until a request target is made from them. GetPort and the target
 * methods need a Parse that returned true.
 */
#include "sessions/HttpUrl.h"

#include "base/StringUtil.h"
#include "tasks/StateMachine.h"

#include <cstring>

namespace httpurl {

bool IsSchemeChar(char c, bool first)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

// The length of the scheme with its colon at the start of the text, or 0.
size_t SchemeLength(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSchemeChar(text[i], i == 0))
        ++i;
    return i > 0 && i < text.size() && text[i] == ':' ? i + 1 : 0;
}

// RFC 3986's remove_dot_segments.
std::string RemoveDotSegments(std::string_view in)
{
    std::string out;
    // Each pass shortens the input, so the loop ends. For "/a/b/../c" the output grows to "/a/b",
    // the "/../" step cuts it to "/a" and leaves "/c", and the result is "/a/c".
    while (!in.empty()) {
        if (in.substr(0, 3) == "../")
            in.remove_prefix(3);
        else if (in.substr(0, 2) == "./")
            in.remove_prefix(2);
        else if (in.substr(0, 3) == "/./")
            in.remove_prefix(2);
        else if (in == "/.")
            in = "/";
        else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // The last output segment goes together with its slash. With nothing left to cut the
            // output just stays empty, so "/../x" gives "/x" and cannot climb above the root.
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 because a leading slash belongs to the segment; from 0 it
            // would find that slash and consume nothing.
            size_t next = in.find('/', 1);
            if (next == std::string_view::npos)
                next = in.size();
            out.append(in.substr(0, next));
            in.remove_prefix(next);
        }
    }
    return out;
}

// The flags tell an empty part from an absent one: "a?" has an empty query and "a" has none, which
// matters both to Join and to the choice of query in ResolveUrl.
struct Reference {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

Reference Split(std::string_view text)
{
    Reference r;
    size_t n = SchemeLength(text);
    if (n) {
        r.scheme = std::string(text.substr(0, n - 1));
        text.remove_prefix(n);
    }
    size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        r.hasFragment = true;
        r.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    size_t question = text.find('?');
    if (question != std::string_view::npos) {
        r.hasQuery = true;
        r.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.substr(0, 2) == "//") {
        r.hasAuthority = true;
        text.remove_prefix(2);
        size_t slash = text.find('/');
        if (slash == std::string_view::npos)
            slash = text.size();
        r.authority = std::string(text.substr(0, slash));
        text.remove_prefix(slash);
    }
    r.path = std::string(text);
    return r;
}

std::string Join(const Reference& r)
{
    std::string out;
    if (!r.scheme.empty())
        out += r.scheme + ":";
    if (r.hasAuthority)
        out += "//" + r.authority;
    out += r.path;
    if (r.hasQuery)
        out += "?" + r.query;
    if (r.hasFragment)
        out += "#" + r.fragment;
    return out;
}

} // namespace httpurl

using namespace httpurl;

// The fields are reset first, but a refusal further down can leave some of them filled, so they
// count only after true.
bool HttpUrl::Parse(std::string_view url)
{
    *this = HttpUrl();
    if (HoldsLineBreak(std::string(url)))
        return false;
    Reference r = Split(url);
    if (r.scheme.empty() || !r.hasAuthority)
        return false;
    scheme = ToLower(r.scheme);
    std::string_view authority = r.authority;
    // Everything up to the last '@' is dropped, so "a@b@host" leaves "host".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    size_t portColon = std::string_view::npos;
    // The colons inside a bracketed literal are no port separator. In "[::1]:8080" the bracket
    // closes at 4, so the host is "[::1]" and the port starts after the colon at 5.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = std::string(authority.substr(0, close + 1));
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return false;
            portColon = close + 1;
        }
    } else {
        portColon = authority.find(':');
        host = std::string(authority.substr(0, portColon));
    }
    if (portColon != std::string_view::npos) {
        // "host:" passes with an empty port, which GetPort treats like a missing one.
        port = std::string(authority.substr(portColon + 1));
        if (port.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    if (host.empty() || host.find_first_of(" \t") != std::string::npos)
        return false;
    path = r.path;
    hasQuery = r.hasQuery;
    query = r.query;
    return true;
}

int HttpUrl::GetPort() const
{
    if (port.empty())
        return IsHttps() ? 443 : 80;
    // The length is tested before the conversion, so that std::stoi cannot throw for a number too
    // large for int. "65536" passes this test and fails the range check.
    if (port.size() > 5)
        return -1;
    int n = std::stoi(port);
    return n >= 1 && n <= 65535 ? n : -1;
}

std::string HttpUrl::RequestTarget() const
{
    std::string target = PercentEncodeUnsafe(path.empty() ? std::string_view("/") : std::string_view(path));
    if (hasQuery)
        target += "?" + PercentEncodeUnsafe(query);
    return target;
}

std::string HttpUrl::AbsoluteTarget() const
{
    std::string target = scheme + "://" + host;
    if (!port.empty())
        target += ":" + port;
    return target + RequestTarget();
}

std::string PercentEncodeUnsafe(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Without the unsigned type, bytes from 0x80 on would be negative where char is signed and
        // would index outside kHex.
        unsigned char c = static_cast<unsigned char>(ch);
        // '%' itself passes, so an existing "%20" is not encoded twice; the bytes C3 A9 become
        // "%C3%A9".
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string ResolveUrl(std::string_view base, std::string_view reference)
{
    Reference r = Split(reference);
    if (!r.scheme.empty())
        return std::string(reference);
    Reference b = Split(base);
    Reference t;
    t.scheme = b.scheme;
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = RemoveDotSegments(r.path);
        t.hasQuery = r.hasQuery;
        t.query = r.query;
        return Join(t);
    }
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    if (r.path.empty()) {
        t.path = b.path;
        t.hasQuery = r.hasQuery || b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
    } else {
        if (r.path.front() == '/') {
            t.path = RemoveDotSegments(r.path);
        } else {
            std::string merged;
            if (b.hasAuthority && b.path.empty()) {
                merged = "/" + r.path;
            } else {
                // The base path is kept up to its last slash: "/a/b" and "c" merge to "/a/c".
                size_t slash = b.path.rfind('/');
                merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
            }
            t.path = RemoveDotSegments(merged);
        }
        // Once the reference has a path, the base's query no longer applies.
        t.hasQuery = r.hasQuery;
        t.query = r.query;
    }
    return Join(t);
}
