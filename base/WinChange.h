// Listeners to changes of the system's settings and colours. Every listener links
// itself into one process-wide list when it is constructed; listeners are static
// objects that live for the whole run. The main window forwards the toolkit's
// system events through the two broadcasts, on the UI thread.
#pragma once

#include <cstdint>

class WinChange {
public:
    WinChange();
    WinChange(const WinChange&) = delete;
    WinChange& operator=(const WinChange&) = delete;

    // `section` names the changed settings, or is null when unknown.
    virtual void OnSettingChange(const char* section);
    virtual void OnSysColourChange();
    virtual void OnHook2(int32_t value);
    virtual void OnHook3();
    virtual void OnHook4();
    virtual void OnHook5(int32_t value);

    WinChange* Next() const { return m_next; }
    static WinChange* First();

protected:
    ~WinChange() = default;

private:
    WinChange* m_next;
};

// Tell every listener, the most recently constructed first.
void BroadcastSettingChange(const char* section);
void BroadcastSysColourChange();
