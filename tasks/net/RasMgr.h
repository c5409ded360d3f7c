// Dial-up: a session asks for a connection to the outside before it looks a host up.
// The dial-up manager (tasks/dialup/RasMgrX.h) answers at once or later through the
// handler: 0 a progress text, 1 or 2 online, 4 a failure worth a retry, 5 dialling was
// cancelled, any other code a final failure. Until a dial-up manager is installed the
// computer counts as online at once.
#pragma once

#include <string>

class ServerProps;

class RasEventHandler {
public:
    virtual ~RasEventHandler() = default;
    virtual void OnRasEvent(int code, const std::string& text) = 0;
};

class RasService {
public:
    enum { RAS_PROGRESS = 0, RAS_ONLINE = 1, RAS_CONNECTED = 2, RAS_RETRY = 4, RAS_CANCELLED = 5, RAS_PENDING = -1 };
    virtual ~RasService() = default;
    // Makes sure a connection exists for the server: answers a code and text at once,
    // or RAS_PENDING and later reaches the handler (on the background thread).
    virtual int EnsureConnection(RasEventHandler* handler, const ServerProps& server, std::string& text) = 0;
    // The handler goes away: no more events for it.
    virtual void Forget(RasEventHandler* handler) { (void)handler; }
    // Sockets came or went: busy while any is open (a dial-up connection is in use),
    // idle when the last one closed.
    virtual void NotifySocketActivity(bool busy) { (void)busy; }
};

// The installed service (never null: the default answers online at once).
RasService* GetRasService();
// Installs a service (not owned; null restores the default) and returns the previous.
RasService* SetRasService(RasService* service);
