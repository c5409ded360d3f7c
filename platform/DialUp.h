// Dial-up networking: the operations the program's dial-up manager needs of the
// system (phone-book entries, dialling with progress notices, hanging up, stored
// credentials, the system's entry dialog and the dialer's windows), one call each.
// Linux has no dial-up service of this shape, so the program's backend says it is
// unavailable and sessions go online at once; the manager's rules stay whole behind
// this interface, and tests drive them with a backend of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Results of the operations: 0 success, otherwise an error code whose text
// DialUpBackend::GetErrorText gives; kDialUpMissing when the backend lacks the
// operation altogether.
constexpr int kDialUpMissing = -1;

// The connection state a dial reports when the line stands.
constexpr uint32_t kDialUpConnected = 0x2000;

// What a dial needs, as the system keeps it for an entry. Each text is at most its
// limit in bytes, cut on a character boundary (DialUpParams::Clip).
struct DialUpParams {
    enum : size_t {
        kEntryMax = 256,
        kPhoneNumberMax = 128,
        kCallbackNumberMax = 128,
        kUserNameMax = 256,
        kPasswordMax = 256,
        kDomainMax = 15
    };
    std::string entry;
    std::string phoneNumber;
    std::string callbackNumber;
    std::string userName;
    std::string password;
    std::string domain;

    // Every field cut to its limit.
    void Clip();
    bool operator==(const DialUpParams&) const = default;
};

// An active dial-up connection.
struct DialUpConnection {
    uint64_t handle = 0;
    std::string entry;
};

// A top-level window of the system's dialer.
struct DialerWindow {
    uint64_t id = 0;
    std::string title;
};

// Progress of a dial: the connection's handle, its state and an error code (0 none).
// Called on a thread of the backend's; it must only hand the notice on.
using DialUpNotifier = std::function<void(uint64_t handle, uint32_t state, int error)>;

class DialUpBackend {
public:
    virtual ~DialUpBackend() = default;

    // Dial-up can be used at all: every operation below but the optional ones works.
    virtual bool IsAvailable() = 0;
    // User name and password belong to each entry and are kept by the system (it can
    // create and edit entries).
    virtual bool KeepsCredentialsPerEntry() = 0;

    virtual int EnumConnections(std::vector<DialUpConnection>& connections) = 0;
    virtual int EnumEntries(std::vector<std::string>& entries) = 0;
    // Starts dialling; the outcome arrives through the notifier. The handle is set
    // once the connection exists, also when the call then fails.
    virtual int Dial(const DialUpParams& params, DialUpNotifier notifier, uint64_t& handle) = 0;
    virtual int HangUp(uint64_t handle) = 0;
    // The system's text of an error code; false when it has none.
    virtual bool GetErrorText(int code, std::string& text) = 0;

    // Optional: the entry's stored parameters (params.entry names it); hasPassword
    // tells whether the system holds a password for it.
    virtual int GetEntryParams(DialUpParams& params, bool& hasPassword) = 0;
    // Optional: stores the parameters for params.entry; removePassword forgets the
    // password instead of storing it.
    virtual int SetEntryParams(const DialUpParams& params, bool removePassword) = 0;
    // Optional: the system's entry dialog, for a new entry (empty name) or to edit one.
    virtual int EntryDialog(const std::string& entry) = 0;

    // The dialer's windows, and minimising one of them.
    virtual std::vector<DialerWindow> ListWindows() = 0;
    virtual void MinimiseWindow(uint64_t id) = 0;
};

// The system's backend (here: none available). Never null.
DialUpBackend& GetDialUpBackend();
// Installs a backend (not owned; null restores the system's) and returns the previous.
DialUpBackend* SetDialUpBackend(DialUpBackend* backend);

} // namespace platform
