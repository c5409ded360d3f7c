// The master server lists of the three kinds as the settings hold them: loaded from
// their blocks (or from the single-server settings of older versions), fixed up, and
// saved back. Only the server managers (ServerMgrs.cpp) use them, under their locks.
#pragma once

#include "sessions/ServerLists.h"
#include "tasks/ServerKey.h"

namespace servermgrs {

class MasterNewsServers : public NewsServers {
public:
    static constexpr int kKind = SK_NNTP;
    // Reads the blocks (or the settings of older versions) and fixes the list up;
    // true when the result must be saved.
    bool LoadFromSettings();
    void Save();

private:
    bool MigrateOldServer();
    bool FixChannels();
};

class MasterSmtpServers : public SmtpServers {
public:
    static constexpr int kKind = SK_SMTP;
    // Reads the blocks (or the settings of older versions) and fixes the list up;
    // true when the result must be saved.
    bool LoadFromSettings();
    void Save();

private:
    bool MigrateOldServer();
    bool FixUp();
};

class MasterPopServers : public PopServers {
public:
    static constexpr int kKind = SK_POP;
    // Reads the blocks (or the settings of older versions) and fixes the list up;
    // true when the result must be saved.
    bool LoadFromSettings();
    void Save();

private:
    bool MigrateOldServer();
    bool FixUp();
};

} // namespace servermgrs
