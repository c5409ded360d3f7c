// Shared input handling of the fuzz targets that read what a server sends: inputs
// cut into lines, and a reply's status lines followed by its data phase as received.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Calls `f` with each line of the text, without its '\n'; a last line without one
// counts too.
template <class F>
void FuzzForEachLine(std::string_view text, F&& f)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        f(text.substr(at, end - at));
        at = end + 1;
    }
}

// A server's reply as the targets take it from an input: the first byte picks where
// the status lines end, the second the size of the blocks the data phase is received
// in; the rest is the status lines, then the data as on the wire.
class FuzzReply {
public:
    // False for an input too short to hold the two bytes.
    bool Split(const uint8_t* data, size_t size)
    {
        if (size < 2)
            return false;
        const size_t split = 2 + size_t(data[0]) * (size - 2) / 256;
        m_block = size_t(data[1]) + 1;
        m_status.assign(reinterpret_cast<const char*>(data) + 2, split - 2);
        m_wire = std::string_view(reinterpret_cast<const char*>(data) + split, size - split);
        return true;
    }

    const std::string& Status() const { return m_status; }

    // Reply lines reach a machine as C strings: a NUL ends each.
    template <class F>
    void ForEachStatusLine(F&& f) const
    {
        FuzzForEachLine(m_status, [&](std::string_view line) { f(std::string(line.substr(0, line.find('\0')))); });
    }

    // The data phase, received by the stream block by block until it takes no more.
    template <class Stream>
    void Feed(Stream& stream) const
    {
        std::string_view left = m_wire;
        while (!left.empty()) {
            const size_t n = std::min(m_block, left.size());
            if (!stream.OnReceive(left.data(), n))
                break;
            left.remove_prefix(n);
        }
    }

private:
    std::string m_status;
    std::string_view m_wire;
    size_t m_block = 1;
};
