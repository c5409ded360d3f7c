// The two receivers of an HTTP/1.1 response after its status line, which the image
// download reads and judges itself. Both cut what arrives into lines with a
// LineOutFilter and never answer anything on the wire.
//
// HttpStream: the headers of an accepted response, then its body (by Content-Length,
// chunked, or up to the close of the connection) copied into a sink, of which at
// most `limit` bytes are written; bytes over the limit are read and dropped, so a
// long body is cut without an error.
//
// HttpRedirStream: the headers of a redirection, keeping the last "Location:".
//
// Counts are 64-bit and never negative: a Content-Length, a chunk size or a sum of
// chunk sizes that does not fit reads as "until the connection closes".
#pragma once

#include "content/LineOutFilter.h"
#include "tasks/net/WinSocket.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class HttpStream : public WinSockReceiver {
public:
    // Body bytes expected while no length is known: the body ends with the connection.
    static constexpr int64_t kUntilClose = INT64_MAX;

    enum ParseState {
        PS_HEADERS = 0,
        PS_BODY = 1,        // by length, or until the close
        PS_CHUNK_SIZE = 2,
        PS_CHUNK_DATA = 3,
        PS_CHUNK_END = 4,   // the line end after a chunk's data
        PS_TRAILER = 5,
    };

    // sink: not owned; limit: the most body bytes written to it per response.
    HttpStream(std::ostream* sink, int64_t limit);
    ~HttpStream() override;
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Before every request: forgets what the filter holds and every header seen.
    void Reset();
    // Takes the bytes at once; false once the response is complete.
    bool OnReceive(const char* data, size_t length) override;

    const std::string& GetContentType() const { return m_contentType; }
    int64_t GetStoredCount() const { return m_stored; }
    int64_t GetReceivedCount() const { return m_received; }
    int64_t GetExpectedCount() const { return m_expected; }
    bool IsKeepAlive() const { return m_keepAlive; }
    bool IsChunked() const { return m_chunked; }
    bool IsDone() const { return m_done; }
    int GetParseState() const { return m_parseState; }

private:
    class MyLineFilter : public LineOutFilter {
    public:
        explicit MyLineFilter(HttpStream* owner) : m_owner(owner) {}
        using LineOutFilter::Clear;
        using LineOutFilter::SetRaw;

    protected:
        void OnLine(char* text, int32_t length, bool endedInLf) override;
        int32_t OnRawData(const char* bytes, int32_t length) override;

    private:
        HttpStream* m_owner;
    };

    void OnLine(const char* text, int32_t length);
    int32_t OnRawData(const char* bytes, int32_t length);
    void OnHeaderLine(const char* text, int32_t length);
    void EndHeaders();

    std::ostream* m_sink;
    int64_t m_limit;
    MyLineFilter m_filter;
    int m_parseState = PS_HEADERS;
    bool m_chunked = false;
    int64_t m_expected = kUntilClose;
    int64_t m_received = 0;
    int64_t m_stored = 0;
    bool m_done = false;
    std::string m_contentType;
    bool m_keepAlive = true;
};

class HttpRedirStream : public WinSockReceiver, public LineOutFilter {
public:
    HttpRedirStream() = default;

    // Before every redirection response read.
    void Reset();
    bool OnReceive(const char* data, size_t length) override;

    const std::string& GetLocation() const { return m_location; }
    bool IsDone() const { return m_done; }

protected:
    void OnLine(char* text, int32_t length, bool endedInLf) override;

private:
    bool m_done = false;
    std::string m_location;
};

namespace httpstream {
// The value of a decimal (base 10) or hexadecimal (base 16) number at the start of
// the text after blanks and tabs, as strtoul reads it (no digit: 0), or -1 when it
// does not fit into a signed 64-bit count.
int64_t ReadCount(const char* text, size_t length, int base);
} // namespace httpstream
