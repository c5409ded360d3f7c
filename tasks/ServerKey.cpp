/*
 * Turns server and channel keys into log text, taking a kind's name and quiet flag from one table
 * indexed by the kind number.
 */
#include "tasks/ServerKey.h"

#include "base/Format.h"

namespace {
struct KindRow {
    const char* name;
    bool quiet;  // HTTP log flag: lines of these servers never raise error notices
};
const KindRow kKinds[SK_COUNT] = {
    {"None", false}, {"NNTP", false}, {"SMTP", false}, {"POP", false},
    {"BG", false},   {"HTTP", true},  {"HTTP", true},
};
} // namespace

const char* ServerKindName(int kind) { return kind >= 0 && kind < SK_COUNT ? kKinds[kind].name : "?"; }

bool IsQuietServerKind(int kind) { return kind >= 0 && kind < SK_COUNT && kKinds[kind].quiet; }

// The cast prints a negative number as its unsigned 32-bit value: -1 becomes 4294967295.
std::string ServerKey::ToString() const { return Format("%s %lu", ServerKindName(kind), (unsigned long)(uint32_t)number); }

std::string ChannelKey::ToString() const
{
    return Format("%.50s %lu", server.ToString().c_str(), (unsigned long)channel);
}
