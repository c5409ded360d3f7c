// Change notices between objects that do not own each other: a publisher keeps a list
// of subscribers and tells them synchronously; while suspended it tells nobody.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T>
class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual void Notify(T* source, int code) = 0;
    // A notice that carries data (what changed); by default told as the code alone.
    virtual void NotifyWithData(T* source, int code, void* data)
    {
        (void)data;
        Notify(source, code);
    }
};

// T derives from Publisher<T>: the notice names the publishing object itself.
template <class T>
class Publisher {
public:
    virtual ~Publisher() = default;

    // A subscriber already listed is not listed again.
    void Subscribe(Subscriber<T>* subscriber)
    {
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
            m_subscribers.push_back(subscriber);
    }
    // Removes the first equal entry.
    void Unsubscribe(Subscriber<T>* subscriber)
    {
        auto at = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber);
        if (at != m_subscribers.end())
            m_subscribers.erase(at);
    }
    bool IsSubscribed(const Subscriber<T>* subscriber) const
    {
        return std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end();
    }
    size_t GetSubscriberCount() const { return m_subscribers.size(); }
    // A copy of the list, for a publisher that guards it with a lock of its own and
    // tells the subscribers after releasing that lock.
    std::vector<Subscriber<T>*> GetSubscribers() const { return m_subscribers; }

    void Suspend() { ++m_suspended; }
    bool IsSuspended() const { return m_suspended > 0; }
    void Resume()
    {
        if (m_suspended > 0)
            --m_suspended;
    }
    // Tells every subscriber, in the order they came, the code and the data; a
    // subscriber may unsubscribe while it is told.
    void Notify(int code, void* data = nullptr)
    {
        if (m_suspended > 0)
            return;
        std::vector<Subscriber<T>*> now = m_subscribers;
        for (Subscriber<T>* subscriber : now)
            if (IsSubscribed(subscriber))
                subscriber->NotifyWithData(static_cast<T*>(this), code, data);
    }

private:
    std::vector<Subscriber<T>*> m_subscribers;
    int m_suspended = 0;
};
