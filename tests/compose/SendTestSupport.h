// Shared pieces of the posting and sending tests: a composed message, the out-box row
// double that records what the tasks hand back, and a relay that cuts a connection
// at a chosen point.
#pragma once

#include "compose/send/SendTasks.h"
#include "content/Message.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sendtest {

// A message being composed: header lines "Name: value" separated by LF; format is
// the value of the formatter's options field (empty: none).
std::unique_ptr<Message> Compose(bool mail, const std::string& headers, const std::string& body,
                                 const std::string& format = std::string());

// An article or mail as the program reads it back once it is stored (the body line
// parser finding its parts): its readable text, and the names of its files as they
// would be saved.
struct ReadBack {
    std::string text;
    std::vector<std::string> fileNames;
};
ReadBack ReadBackMessage(const std::string& article);

// The text all scripts at once: Latin with an umlaut, a symbol outside every 8-bit
// page, Japanese and Greek.
inline const std::string kManyScripts = "Pr\u00FCfung \u263A \u65E5\u672C\u8A9E \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC";

// While it lives, every task reports to it: the outcomes in order, "<kind> <mail>".
class RecordedRows {
public:
    RecordedRows();
    ~RecordedRows();
    std::vector<std::string> Outcomes() const;
    int Alive() const { return m_alive.load(); }

private:
    class Row;
    SendingRowFactory m_previous;
    mutable std::mutex m_lock;
    std::vector<std::string> m_outcomes;
    std::atomic<int> m_alive{0};
};

// Relays loopback connections to a server; the first connection is cut (both ends
// closed) once the client has sent `bytesAfter` bytes after the line that starts with
// `trigger` for the n-th time. Later connections are relayed whole.
class CuttingRelay {
public:
    CuttingRelay(uint16_t target, std::string trigger, int n, size_t bytesAfter);
    ~CuttingRelay();
    uint16_t Port() const { return m_port; }
    bool HasCut() const { return m_cut.load(); }
    int Connections() const { return m_connections.load(); }
    // What the client sent on the connection that was cut, up to the cut.
    std::string CutConnectionText() const;

private:
    void Accept();
    void Relay(int client, bool cutThisOne);

    uint16_t m_target;
    std::string m_trigger;
    int m_n;
    size_t m_bytesAfter;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_relays;
    mutable std::mutex m_textLock;
    std::string m_cutText;
};

} // namespace sendtest
