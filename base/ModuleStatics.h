// Module singletons: one object per process, created on first use.
//
// The objects are never destroyed. Whatever a manager must save or close at exit
// (files, threads, settings) is an explicit step of the shut-down sequence, run on the
// UI thread while every other part of the program still exists; static destructors
// would run in an order nobody controls, after threads and windows are gone.
//
// Get takes no lock: the first Get must happen on the UI thread during start-up,
// before a second thread can reach the singleton.
#pragma once

class GMSBase {
public:
    // Links the singleton at the head of the process-wide list (newest first).
    void Register();
    // Releases the held object (used only by tests that need a fresh instance).
    virtual void Destroy() = 0;

    GMSBase* Next() const { return m_next; }
    static GMSBase* First();

protected:
    GMSBase() = default;
    ~GMSBase() = default;

private:
    GMSBase* m_next = nullptr;
    bool m_registered = false;
};

template <class T>
class GModuleStatics : public GMSBase {
public:
    constexpr GModuleStatics() = default;

    T* Get()
    {
        if (!m_object) {
            m_object = new T();
            Register();
        }
        return m_object;
    }
    T* operator->() { return Get(); }
    bool Exists() const { return m_object != nullptr; }

    void Destroy() override
    {
        delete m_object;
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
};
