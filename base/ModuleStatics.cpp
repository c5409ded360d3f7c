/*
 * Keeps the registered singletons in a linked list without locking.
 */
#include "base/ModuleStatics.h"

namespace {
GMSBase* g_first = nullptr;
}

void GMSBase::Register()
{
    // A singleton recreated after Destroy registers again; relinking the head would make it its
    // own successor.
    if (m_registered)
        return;
    m_registered = true;
    m_next = g_first;
    g_first = this;
}

GMSBase* GMSBase::First() { return g_first; }
