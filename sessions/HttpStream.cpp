#include "sessions/HttpStream.h"

#include "base/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace httpstream {

constexpr const char* kDefaultContentType = "application/octet-stream";

// A handed-over line keeps its line end: one of at most two bytes holds nothing else.
bool IsEmptyLine(int32_t length) { return length <= 2; }

int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

int64_t ReadCount(const char* text, size_t length, int base)
{
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    int64_t value = 0;
    for (; i < length; ++i) {
        int d = DigitValue(text[i], base);
        if (d < 0)
            break;
        if (value > (INT64_MAX - d) / base)
            return -1;
        value = value * base + d;
    }
    return value;
}

// The header's name (with its colon) and value of a line split at its first blank;
// false for a line without a blank.
bool SplitHeader(const char* text, int32_t length, std::string_view& name, std::string& value)
{
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', size_t(length)));
    if (!blank)
        return false;
    name = std::string_view(text, size_t(blank - text));
    value = Trim(std::string_view(blank + 1, size_t(text + length - blank - 1)));
    return true;
}

// The text without its line end (CR LF or a lone LF).
size_t WithoutLineEnd(const char* text, size_t length)
{
    if (length > 0 && text[length - 1] == '\n') {
        --length;
        if (length > 0 && text[length - 1] == '\r')
            --length;
    }
    return length;
}

} // namespace httpstream

using namespace httpstream;

// ---- HttpStream

void HttpStream::MyLineFilter::OnLine(char* text, int32_t length, bool) { m_owner->OnLine(text, length); }

int32_t HttpStream::MyLineFilter::OnRawData(const char* bytes, int32_t length) { return m_owner->OnRawData(bytes, length); }

HttpStream::HttpStream(std::ostream* sink, int64_t limit) : m_sink(sink), m_limit(std::max<int64_t>(limit, 0)), m_filter(this)
{
    Reset();
}

HttpStream::~HttpStream() = default;

void HttpStream::Reset()
{
    m_filter.Clear();
    m_parseState = PS_HEADERS;
    m_chunked = false;
    m_expected = kUntilClose;
    m_received = 0;
    m_stored = 0;
    m_done = false;
    m_contentType = kDefaultContentType;
    m_keepAlive = true;
}

bool HttpStream::OnReceive(const char* data, size_t length)
{
    if (m_done)
        return false;
    m_filter.WriteAndFlush(data, std::streamsize(length));
    return !m_done;
}

void HttpStream::OnLine(const char* text, int32_t length)
{
    // What follows a complete response is none of its business.
    if (m_done)
        return;
    switch (m_parseState) {
    case PS_HEADERS:
        if (IsEmptyLine(length))
            EndHeaders();
        else
            OnHeaderLine(text, length);
        break;
    case PS_CHUNK_SIZE: {
        int64_t size = ReadCount(text, size_t(length), 16);
        if (size == 0) {
            m_parseState = PS_TRAILER;
            break;
        }
        // A size or a sum that no count holds: the body runs until the close.
        if (size < 0 || m_expected == kUntilClose || size >= kUntilClose - m_expected)
            m_expected = kUntilClose;
        else
            m_expected += size;
        m_parseState = PS_CHUNK_DATA;
        m_filter.SetRaw(true);
        break;
    }
    case PS_CHUNK_END:
        m_parseState = PS_CHUNK_SIZE;
        break;
    case PS_TRAILER:
        if (IsEmptyLine(length))
            m_done = true;
        break;
    default:
        break;
    }
}

void HttpStream::OnHeaderLine(const char* text, int32_t length)
{
    std::string_view name;
    std::string value;
    if (!SplitHeader(text, length, name, value))
        return;
    if (EqualsAsciiNoCase(name, "Content-Length:")) {
        int64_t n = ReadCount(value.data(), value.size(), 10);
        m_expected = n < 0 ? kUntilClose : n;
    } else if (EqualsAsciiNoCase(name, "Transfer-Encoding:")) {
        if (EqualsAsciiNoCase(value, "chunked"))
            m_chunked = true;
    } else if (EqualsAsciiNoCase(name, "Content-Type:")) {
        m_contentType = value;
    } else if (EqualsAsciiNoCase(name, "Connection:")) {
        if (EqualsAsciiNoCase(value, "close"))
            m_keepAlive = false;
    }
}

void HttpStream::EndHeaders()
{
    if (m_chunked) {
        m_parseState = PS_CHUNK_SIZE;
        m_expected = 0;
    } else if (m_expected != 0) {
        m_parseState = PS_BODY;
        m_filter.SetRaw(true);
    } else {
        m_done = true;
    }
}

int32_t HttpStream::OnRawData(const char* bytes, int32_t length)
{
    if (m_parseState != PS_BODY && m_parseState != PS_CHUNK_DATA)
        return 0;
    // expected ≥ received always, so take is never negative.
    int64_t take = std::min<int64_t>(length, m_expected - m_received);
    if (take > 0) {
        int64_t write = std::min<int64_t>(take, m_limit - m_stored);
        if (write > 0) {
            m_sink->write(bytes, std::streamsize(write));
            m_stored += write;
        }
        m_received += take;
    }
    if (m_received == m_expected) {
        if (m_parseState == PS_CHUNK_DATA) {
            m_filter.SetRaw(false);
            m_parseState = PS_CHUNK_END;
        } else {
            // Bytes past the body go back to line cutting, which the done
            // response ignores: the filter never holds raw bytes no one takes.
            m_filter.SetRaw(false);
            m_done = true;
        }
    }
    return int32_t(std::max<int64_t>(take, 0));
}

// ---- HttpRedirStream

void HttpRedirStream::Reset()
{
    Clear();
    m_done = false;
    m_location.clear();
}

bool HttpRedirStream::OnReceive(const char* data, size_t length)
{
    if (m_done)
        return false;
    WriteAndFlush(data, std::streamsize(length));
    return !m_done;
}

void HttpRedirStream::OnLine(char* text, int32_t length, bool)
{
    if (m_done)
        return;
    if (IsEmptyLine(length)) {
        m_done = true;
        return;
    }
    // The name must be followed by a blank: "Location:http://…" is no header here.
    constexpr size_t kName = 9;
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', size_t(length)));
    if (blank != text + kName || !EqualsAsciiNoCase(std::string_view(text, kName), "Location:"))
        return;
    size_t end = WithoutLineEnd(text, size_t(length));
    size_t i = kName;
    while (i < end && text[i] == ' ')
        ++i;
    m_location.assign(text + i, end - i);
}
