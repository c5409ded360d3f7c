// What a web server sends after its status line: headers, then a body by length,
// chunked or up to the close, received in blocks whose size the first input byte
// picks; both receivers read it, and each line of it is also taken as a URL and as a
// redirection's target. Counts must never turn negative or pass the limit.
#include "sessions/HttpStream.h"
#include "sessions/HttpUrl.h"

#include "fuzz/FuzzInput.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t block = size_t(data[0] % 64) + 1;
    std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    constexpr int64_t kLimit = 1000;
    std::ostringstream sink;
    HttpStream stream(&sink, kLimit);
    HttpRedirStream redir;
    bool more = true, moreRedir = true;
    for (size_t at = 0; at < wire.size(); at += block) {
        size_t n = std::min(block, wire.size() - at);
        if (more)
            more = stream.OnReceive(wire.data() + at, n);
        if (moreRedir)
            moreRedir = redir.OnReceive(wire.data() + at, n);
    }
    if (stream.GetReceivedCount() < 0 || stream.GetStoredCount() < 0 || stream.GetStoredCount() > kLimit ||
        stream.GetStoredCount() > stream.GetReceivedCount() || sink.str().size() != size_t(stream.GetStoredCount()) ||
        stream.GetReceivedCount() > stream.GetExpectedCount())
        __builtin_trap();
    // A line feed always ends a line; a lone CR inside a value is the value's (the
    // download refuses such a target before it asks for it).
    if (redir.GetLocation().find('\n') != std::string::npos)
        __builtin_trap();
    FuzzForEachLine(wire, [&](std::string_view line) {
        HttpUrl url;
        if (url.Parse(line)) {
            std::string target = url.RequestTarget();
            if (target.find_first_of(" \r\n\t") != std::string::npos || url.host.empty())
                __builtin_trap();
        }
        ResolveUrl("http://a.example/b/c?d", line);
    });
    return 0;
}
