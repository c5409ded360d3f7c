/*
 * Keeps the one dial-up backend the process uses, answering as a system without dial-up until
 * another is installed. A null shared pointer stands for the built-in backend, so look-ups work
 * before any set-up. Each look-up reads the pointer afresh, but a swap does not wait for callers
 * still holding the former backend's reference, so a replaced backend must outlive them.
 */
#include "platform/DialUp.h"

#include "platform/CodePage.h"

#include <atomic>

namespace platform {

// The limits count bytes: a 20-letter ASCII domain keeps its first 15, and a two-byte character
// straddling that limit goes whole, leaving 14.
void DialUpParams::Clip()
{
    entry = AnsiTruncate(entry, kEntryMax);
    phoneNumber = AnsiTruncate(phoneNumber, kPhoneNumberMax);
    callbackNumber = AnsiTruncate(callbackNumber, kCallbackNumberMax);
    userName = AnsiTruncate(userName, kUserNameMax);
    password = AnsiTruncate(password, kPasswordMax);
    domain = AnsiTruncate(domain, kDomainMax);
}

namespace dialup {

// Linux has no dial-up service: nothing is available, so the manager answers every
// request with "go ahead" and never calls the rest.
class UnavailableDialUp : public DialUpBackend {
public:
    bool IsAvailable() override { return false; }
    bool KeepsCredentialsPerEntry() override { return false; }
    int EnumConnections(std::vector<DialUpConnection>& connections) override
    {
        connections.clear();
        return kDialUpMissing;
    }
    int EnumEntries(std::vector<std::string>& entries) override
    {
        entries.clear();
        return kDialUpMissing;
    }
    int Dial(const DialUpParams&, DialUpNotifier, uint64_t& handle) override
    {
        handle = 0;
        return kDialUpMissing;
    }
    int HangUp(uint64_t) override { return kDialUpMissing; }
    bool GetErrorText(int, std::string&) override { return false; }
    int GetEntryParams(DialUpParams&, bool& hasPassword) override
    {
        hasPassword = false;
        return kDialUpMissing;
    }
    int SetEntryParams(const DialUpParams&, bool) override { return kDialUpMissing; }
    int EntryDialog(const std::string&) override { return kDialUpMissing; }
    std::vector<DialerWindow> ListWindows() override { return {}; }
    void MinimiseWindow(uint64_t) override {}
};

UnavailableDialUp g_unavailable;
std::atomic<DialUpBackend*> g_backend{nullptr};

} // namespace dialup

DialUpBackend& GetDialUpBackend()
{
    DialUpBackend* backend = dialup::g_backend.load();
    return backend ? *backend : dialup::g_unavailable;
}

// The result is never null, even on the first call, so a caller can hand it back later to restore
// what was there.
DialUpBackend* SetDialUpBackend(DialUpBackend* backend)
{
    DialUpBackend* previous = dialup::g_backend.exchange(backend);
    return previous ? previous : &dialup::g_unavailable;
}

} // namespace platform
