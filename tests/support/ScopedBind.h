// A handler bound to an event handler for the lifetime of the object. A test's
// handler that captures the test's locals must not outlive them: a window destroyed
// only later, or one that lives on, would call it with the locals gone.
#pragma once

#include <utility>
#include <wx/event.h>
#include <wx/weakref.h>

namespace testsupport {

template <class EventTag, class Functor>
class ScopedBind {
public:
    ScopedBind(wxEvtHandler* target, const EventTag& tag, Functor functor)
        : m_target(target), m_tag(tag), m_functor(std::move(functor))
    {
        target->Bind(m_tag, m_functor);
    }
    ~ScopedBind()
    {
        if (m_target)  // a destroyed window took its handlers with it
            m_target->Unbind(m_tag, m_functor);
    }
    ScopedBind(const ScopedBind&) = delete;
    ScopedBind& operator=(const ScopedBind&) = delete;

private:
    wxWeakRef<wxEvtHandler> m_target;
    EventTag m_tag;
    Functor m_functor;  // wx tells bound functors apart by their address: it stays put
};

} // namespace testsupport
