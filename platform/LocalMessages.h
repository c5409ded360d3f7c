// Messages between instances of the program on one machine: pairs of 32-bit words
// over a Unix-domain socket. The socket lies in the directory it serves (the data
// directory, 0700) and is made 0600; a connection from another user is refused by
// its peer credentials before anything of it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct LocalMessage {
    uint32_t wParam = 0;
    uint32_t lParam = 0;
};

// The listening end. Messages are delivered on the server's own thread, in the
// order they arrived; a connection is read until its peer closes it (or stays silent
// for two seconds).
class LocalMessageServer {
public:
    using Receiver = std::function<void(const LocalMessage&)>;
    // Called on the server's thread when a connection was refused (its peer's uid).
    using RefusalReport = std::function<void(uint32_t uid)>;

    LocalMessageServer();
    ~LocalMessageServer();
    LocalMessageServer(const LocalMessageServer&) = delete;
    LocalMessageServer& operator=(const LocalMessageServer&) = delete;

    // Replaces a socket file left at the path (the caller holds the lock that makes
    // the path its own). False with errno when the socket cannot be made.
    bool Start(const std::string& path, Receiver receiver, RefusalReport refused = nullptr);
    // Ends the thread and removes the socket file; safe to call twice.
    void Stop();
    bool IsRunning() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Connects to the socket and sends the messages in order. False when no server
// listens there or the messages could not all be written.
bool SendLocalMessages(const std::string& path, const std::vector<LocalMessage>& messages);

} // namespace platform
