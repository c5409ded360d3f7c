// Addresses of servers and of their connections as the task manager knows them.
#pragma once

#include <cstdint>
#include <string>

// Server kinds by number: the index into the server-kind table.
enum ServerKind : int {
    SK_NONE = 0,
    SK_NNTP = 1,
    SK_SMTP = 2,
    SK_POP = 3,
    SK_BG = 4,       // background pseudo-servers: local work scheduled like a connection
    SK_UPDATE = 5,   // HTTP: the update and alert server
    SK_IMAGES = 6,   // HTTP: image hosts
    SK_COUNT
};

// The kind's display name ("None", "NNTP" …; "?" for a number outside the table).
const char* ServerKindName(int kind);
// Kinds whose log lines are quiet (the HTTP kinds).
bool IsQuietServerKind(int kind);

// One configured server: its kind and its number within the kind; {0, 0} is the empty key.
struct ServerKey {
    int kind = SK_NONE;
    int number = 0;

    ServerKey() = default;
    ServerKey(int k, int id) : kind(k), number(id) {}

    int GetId() const { return number; }
    bool IsEmpty() const { return kind == SK_NONE; }
    // "%s %lu": the kind's display name and the number.
    std::string ToString() const;

    bool operator==(const ServerKey&) const = default;
    bool operator<(const ServerKey& other) const
    {
        return kind != other.kind ? kind < other.kind : number < other.number;
    }
};

// One connection: its server and the channel's object id.
struct ChannelKey {
    ServerKey server;
    uint32_t channel = 0;

    ChannelKey() = default;
    ChannelKey(const ServerKey& key, uint32_t id) : server(key), channel(id) {}

    bool IsEmpty() const { return server.IsEmpty(); }
    // "%.50s %lu": the server's text and the channel id.
    std::string ToString() const;

    bool operator==(const ChannelKey&) const = default;
};

// The two ids a request may carry to single out a part of a task's work; -1 for none.
struct IdPair {
    int32_t first = -1;
    int32_t second = -1;

    bool operator==(const IdPair&) const = default;
};

// What a task asks the scheduler for: a channel of a server.
struct ServerRequest {
    ServerKey server;
    IdPair pair;
};
