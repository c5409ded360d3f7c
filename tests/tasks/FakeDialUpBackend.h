// A dial-up backend for tests: every operation of the system's side, with the
// entries, connections, stored credentials and dialer windows the test gives it, and a
// journal of what the manager asked. A dial keeps its notifier, which the test fires
// as the system would from its own thread.
#pragma once

#include "platform/DialUp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dialuptest {

class FakeDialUpBackend : public platform::DialUpBackend {
public:
    struct Stored {
        platform::DialUpParams params;
        bool hasPassword = false;
    };

    bool IsAvailable() override { return available; }
    bool KeepsCredentialsPerEntry() override { return perEntry; }
    int EnumConnections(std::vector<platform::DialUpConnection>& out) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        // Copied under the lock, so the caller's list stays as it was when a later HangUp removes
        // a connection.
        out = connections;
        return 0;
    }
    int EnumEntries(std::vector<std::string>& out) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        out = entries;
        return 0;
    }
    int Dial(const platform::DialUpParams& params, platform::DialUpNotifier notify, uint64_t& handle) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        dials.push_back(params);
        // Handles count up from 101. A failed dial leaves the caller's handle as it was and uses
        // up no number, unless handleOnFailure is set; the dial is journaled and its notifier kept
        // either way.
        if (dialError == 0 || handleOnFailure)
            handle = ++lastHandle;
        notifier = std::move(notify);
        return dialError;
    }
    int HangUp(uint64_t handle) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        hangUps.push_back(handle);
        // Drops the connection, so that the next EnumConnections no longer reports it. An unknown
        // handle is still journaled and also returns 0.
        for (auto it = connections.begin(); it != connections.end(); ++it)
            if (it->handle == handle) {
                connections.erase(it);
                break;
            }
        return 0;
    }
    bool GetErrorText(int code, std::string& text) override
    {
        auto it = errorTexts.find(code);
        // For an unknown code the caller's text is left untouched.
        if (it == errorTexts.end())
            return false;
        text = it->second;
        return true;
    }
    int GetEntryParams(platform::DialUpParams& params, bool& hasPassword) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        if (!hasEntryParams)
            return platform::kDialUpMissing;
        // The entry name passed in is the key; on success the whole record is overwritten with the
        // stored one. On either error the params and hasPassword keep the values they came with.
        auto it = stored.find(params.entry);
        if (it == stored.end())
            return entryParamsError;
        params = it->second.params;
        hasPassword = it->second.hasPassword;
        return 0;
    }
    int SetEntryParams(const platform::DialUpParams& params, bool removePassword) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        if (!hasEntryParams)
            return platform::kDialUpMissing;
        // Journaled as it was passed, password included, even when the stored copy loses it below.
        // Calls turned away by hasEntryParams do not appear.
        sets.push_back({params, removePassword});
        Stored& entry = stored[params.entry];
        entry.params = params;
        // Follows the flag alone: an empty password stored without removePassword still counts as
        // present.
        entry.hasPassword = !removePassword;
        if (removePassword)
            entry.params.password.clear();
        return 0;
    }
    int EntryDialog(const std::string& entry) override
    {
        entryDialogs.push_back(entry);
        // An empty name asks for a new entry, and only then does the list grow, provided the
        // dialog succeeds and newEntry is set. Editing a named entry changes nothing here.
        if (entryDialogResult == 0 && entry.empty() && !newEntry.empty())
            entries.push_back(newEntry);
        return entryDialogResult;
    }
    std::vector<platform::DialerWindow> ListWindows() override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        // Counts each look, also when there are no windows, so a test can tell whether the manager
        // is still looking.
        ++windowLooks;
        return windows;
    }
    void MinimiseWindow(uint64_t id) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        minimised.push_back(id);
    }

    // The system reports on the last dial (from the test's thread).
    void Fire(uint32_t state, int error = 0)
    {
        // The notifier is copied and called with the lock released, because it may lead back into
        // HangUp or another operation that takes the lock. A Dial must have come first, since that
        // is where the notifier comes from.
        platform::DialUpNotifier notify;
        {
            std::lock_guard<std::mutex> hold(*m_lock);
            notify = notifier;
        }
        notify(lastHandle, state, error);
    }
    std::vector<uint64_t> Minimised()
    {
        // Returns a copy made under the lock, so a test can poll it while the manager works on
        // another thread.
        std::lock_guard<std::mutex> hold(*m_lock);
        return minimised;
    }
    int WindowLooks()
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        return windowLooks;
    }

    bool available = true;
    bool perEntry = false;
    bool hasEntryParams = true;
    int entryParamsError = 623;  // the entry is not in the phone book
    // Result of each following Dial; anything but 0 makes it fail.
    int dialError = 0;
    bool handleOnFailure = false;
    int entryDialogResult = 0;
    std::string newEntry;  // what a successful new-entry dialog adds
    std::vector<platform::DialUpConnection> connections;
    std::vector<std::string> entries;
    std::map<std::string, Stored> stored;
    std::map<int, std::string> errorTexts;
    std::vector<platform::DialerWindow> windows;

    std::vector<platform::DialUpParams> dials;
    std::vector<uint64_t> hangUps;
    std::vector<std::pair<platform::DialUpParams, bool>> sets;
    std::vector<std::string> entryDialogs;
    uint64_t lastHandle = 100;

private:
    // Shared, so that a fresh backend can be assigned over a used one.
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    platform::DialUpNotifier notifier;
    std::vector<uint64_t> minimised;
    int windowLooks = 0;
};

} // namespace dialuptest
