// A news server on loopback written for the body retrieval tests: one group whose
// articles the test gives by number and Message-ID, replies the test puts in place
// of the normal one for a given command, and articles whose sending stops halfway
// until the test lets it go on (or the client drops the connection). Every line it
// receives is journalled; the overview (XOVER) is made from the articles' headers.
#pragma once

#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/SocketTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace nntppeer {

class ScriptedNntpPeer {
public:
    explicit ScriptedNntpPeer(std::string group = "alt.binaries.test")
        : m_group(std::move(group)), m_server([this](int index, int fd) { Serve(index, fd); })
    {
    }
    ~ScriptedNntpPeer() { m_released = true; }
    ScriptedNntpPeer(const ScriptedNntpPeer&) = delete;
    ScriptedNntpPeer& operator=(const ScriptedNntpPeer&) = delete;

    uint16_t Port() const { return m_server.Port(); }
    int Connections() const { return m_server.Connections(); }

    // An article of the group: header and body with LF or CR LF line ends (sent with
    // CR LF, dot-stuffed). Number 0: reachable only by its Message-ID.
    void Add(uint64_t number, const std::string& msgId, const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (number != 0)
            m_byNumber[number] = msgId;
        m_byId[msgId] = text;
    }
    // The exact command gets this reply (status line and any text, CR LF ends, as
    // given) instead of the normal one.
    void Reply(const std::string& command, const std::string& reply)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_replies[command] = reply;
    }
    // The same, for the first time the command comes only.
    void ReplyOnce(const std::string& command, const std::string& reply)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_replies[command] = reply;
        m_once.push_back(command);
    }
    // The first time the command comes, the server closes the connection instead of
    // answering (nothing after it is read).
    void CloseOn(const std::string& command)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closeOn.push_back(command);
    }
    // Replies go out in pieces of this many bytes with a pause between them.
    void Trickle(size_t bytes, int pauseMs)
    {
        m_trickleBytes = bytes;
        m_tricklePauseMs = pauseMs;
    }
    // What the client had sent and the server not yet read while an article was held
    // (the commands it sent ahead of the held reply's end).
    std::string SentWhileHolding() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sentWhileHolding;
    }
    // The whole command lines among them that begin with the verb: a client may send
    // its next commands behind a reply that has begun (pipelining), and those wait
    // unread, out of the journal, until the held article goes on.
    std::vector<std::string> CommandsWaitingBehindHold(const std::string& verb) const
    {
        const std::string sent = SentWhileHolding();
        std::vector<std::string> out;
        for (size_t at = 0, end; (end = sent.find("\r\n", at)) != std::string::npos; at = end + 2)
            if (sent.compare(at, verb.size(), verb) == 0)
                out.push_back(sent.substr(at, end - at));
        return out;
    }
    // The article asked for with this command is sent only up to its header's end
    // and bodyBytes more of the wire text; the rest follows once Release is called.
    // The connection is watched meanwhile.
    void Hold(const std::string& command, size_t bodyBytes = 0)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_holds[command] = bodyBytes;
    }
    void Release() { m_released = true; }
    // The server stops: the connections are cut where they stand (a held article
    // halfway) and new ones refused, until Restart.
    void Stop() { m_server.Stop(); }
    void Restart() { m_server.Restart(); }
    // Some article is waiting to be released.
    bool IsHolding() const { return m_holding.load() > 0; }
    // Called with every command before it is answered, on the connection's thread and
    // outside the peer's lock: a test may wait there to order replies across connections.
    void OnCommand(std::function<void(const std::string& command)> hook)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_onCommand = std::move(hook);
    }

    // From here on the journal lists only what comes later.
    void Mark() { m_mark = m_server.Lines().size(); }
    // {connection, command} for every command received since the mark, in order.
    std::vector<std::pair<int, std::string>> Journal() const
    {
        std::vector<std::pair<int, std::string>> out;
        std::vector<std::string> lines = m_server.Lines();
        for (size_t i = m_mark; i < lines.size(); ++i) {
            size_t colon = lines[i].find(": ");
            out.emplace_back(std::stoi(lines[i].substr(0, colon)), lines[i].substr(colon + 2));
        }
        return out;
    }
    // Every command received since the mark, in order, without the connection numbers.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (auto& entry : Journal())
            out.push_back(std::move(entry.second));
        return out;
    }
    bool WasAsked(const std::string& command) const
    {
        std::vector<std::string> all = Commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }
    // The commands that begin with the verb.
    std::vector<std::string> Commands(const std::string& verb) const
    {
        std::vector<std::string> out;
        for (const std::string& line : Commands())
            if (line.compare(0, verb.size(), verb) == 0)
                out.push_back(line);
        return out;
    }

    // The text as it goes on the wire: CR LF line ends and leading dots doubled.
    static std::string Wire(const std::string& text)
    {
        std::string out;
        bool lineStart = true;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (lineStart && c == '.')
                out += '.';
            if (c == '\n') {
                if (out.empty() || out.back() != '\r')
                    out += '\r';
                out += '\n';
                lineStart = true;
                continue;
            }
            out += c;
            lineStart = false;
        }
        if (!lineStart)
            out += "\r\n";
        return out;
    }

private:
    // The value of a header field of the article's text ("" when it has none).
    static std::string Field(const std::string& text, const std::string& name)
    {
        size_t at = 0;
        while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
                size_t value = line.find_first_not_of(' ', name.size() + 1);
                return value == std::string::npos ? std::string() : line.substr(value);
            }
            at = end + 1;
        }
        return std::string();
    }
    // One overview line: number, subject, from, date, id, references, bytes, lines, Xref.
    std::string OverviewLine(uint64_t number, const std::string& msgId, const std::string& text) const
    {
        // The body begins after the header's first empty line.
        size_t at = 0;
        while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
            at = text.find('\n', at);
            at = at == std::string::npos ? text.size() : at + 1;
        }
        at = std::min(text.find('\n', at), text.size());
        size_t lines = at < text.size() ? size_t(std::count(text.begin() + at + 1, text.end(), '\n')) : 0;
        return std::to_string(number) + "\t" + Field(text, "Subject") + "\t" + Field(text, "From") + "\t" +
               Field(text, "Date") + "\t" + msgId + "\t" + Field(text, "References") + "\t" +
               std::to_string(text.size()) + "\t" + std::to_string(lines) + "\tXref: scripted " + m_group + ":" +
               std::to_string(number) + "\r\n";
    }

    void Serve(int index, int fd)
    {
        sockettest::WriteText(fd, "200 scripted news\r\n");
        std::string line;
        bool selected = false;
        while (m_server.ReadLine(index, fd, line)) {
            std::function<void(const std::string&)> hook;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                hook = m_onCommand;
            }
            if (hook)
                hook(line);
            std::string reply, held;
            uint64_t from = 0, to = 0;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (auto close = std::find(m_closeOn.begin(), m_closeOn.end(), line); close != m_closeOn.end()) {
                    m_closeOn.erase(close);
                    return;
                }
                auto scripted = m_replies.find(line);
                if (scripted != m_replies.end()) {
                    reply = scripted->second;
                    if (auto once = std::find(m_once.begin(), m_once.end(), line); once != m_once.end()) {
                        m_once.erase(once);
                        m_replies.erase(scripted);
                    }
                } else if (line == "MODE READER") {
                    reply = "200 reader\r\n";
                } else if (line == "QUIT") {
                    sockettest::WriteText(fd, "205 bye\r\n");
                    return;
                } else if (line == "GROUP " + m_group) {
                    selected = true;
                    uint64_t low = m_byNumber.empty() ? 0 : m_byNumber.begin()->first;
                    uint64_t high = m_byNumber.empty() ? 0 : m_byNumber.rbegin()->first;
                    reply = "211 " + std::to_string(m_byNumber.size()) + " " + std::to_string(low) + " " +
                            std::to_string(high) + " " + m_group + "\r\n";
                } else if (line.rfind("GROUP ", 0) == 0) {
                    reply = "411 no such group\r\n";
                } else if (std::sscanf(line.c_str(), "XOVER %" SCNu64 "-%" SCNu64, &from, &to) == 2) {
                    reply = selected ? "224 overview\r\n" : "412 no group selected\r\n";
                    for (auto it = m_byNumber.lower_bound(from); selected && it != m_byNumber.end() && it->first <= to;
                         ++it)
                        reply += OverviewLine(it->first, it->second, m_byId[it->second]);
                    if (selected)
                        reply += ".\r\n";
                } else if (line.rfind("ARTICLE <", 0) == 0) {
                    auto it = m_byId.find(line.substr(8));
                    reply = it == m_byId.end() ? "430 no such article\r\n"
                                               : "220 0 " + it->first + "\r\n" + Wire(it->second) + ".\r\n";
                } else if (line.rfind("ARTICLE ", 0) == 0) {
                    auto it = m_byNumber.find(std::strtoull(line.c_str() + 8, nullptr, 10));
                    if (!selected)
                        reply = "412 no group selected\r\n";
                    else if (it == m_byNumber.end() || !m_byId.count(it->second))
                        reply = "423 no such article number\r\n";
                    else
                        reply = "220 " + std::to_string(it->first) + " " + it->second + "\r\n" +
                                Wire(m_byId[it->second]) + ".\r\n";
                } else {
                    reply = "500 what?\r\n";
                }
                if (auto hold = m_holds.find(line); hold != m_holds.end()) {
                    size_t body = reply.find("\r\n\r\n");
                    if (body != std::string::npos) {
                        size_t cut = std::min(body + 4 + hold->second, reply.size() - 1);
                        held = reply.substr(cut);
                        reply.resize(cut);
                    }
                }
            }
            if (size_t piece = m_trickleBytes.load(); piece > 0) {
                for (size_t at = 0; at < reply.size(); at += piece) {
                    if (!sockettest::WriteText(fd, reply.substr(at, piece)))
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_tricklePauseMs.load()));
                }
            } else {
                sockettest::WriteText(fd, reply);
            }
            if (!held.empty()) {
                if (!WaitForRelease(fd))
                    return;
                sockettest::WriteText(fd, held);
            }
        }
    }
    // False when the client closed the connection first (or Stop cut it).
    bool WaitForRelease(int fd)
    {
        ++m_holding;
        bool released = false;
        for (;;) {
            // The connection is looked at before the release: a cut followed at once
            // by a release is still a cut.
            pollfd p{fd, POLLIN, 0};
            const bool readable = poll(&p, 1, 20) == 1;
            if (readable) {
                // Cut by Stop: what the client had sent behind waits unread for ever.
                if (p.revents & (POLLHUP | POLLERR))
                    break;
                char bytes[512];
                ssize_t n = recv(fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> guard(m_lock);
                m_sentWhileHolding.assign(bytes, size_t(n));
            }
            if ((released = m_released.load()))
                break;
            // Bytes waiting keep the descriptor readable: no busy loop over them.
            if (readable)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        --m_holding;
        return released;
    }

    std::string m_group;
    mutable std::mutex m_lock;
    std::map<uint64_t, std::string> m_byNumber;
    std::map<std::string, std::string> m_byId;
    std::map<std::string, std::string> m_replies;
    std::map<std::string, size_t> m_holds;
    std::function<void(const std::string&)> m_onCommand;
    std::vector<std::string> m_once, m_closeOn;
    std::string m_sentWhileHolding;
    std::atomic<size_t> m_trickleBytes{0};
    std::atomic<int> m_tricklePauseMs{0};
    std::atomic<size_t> m_mark{0};
    std::atomic<bool> m_released{false};
    std::atomic<int> m_holding{0};
    channeltest::ScriptServer m_server;
};

} // namespace nntppeer
