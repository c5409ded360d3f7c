#include "ui/XmlRegistrar.h"

namespace {
// Registrars are statics of many source files: the head is constant-initialised so
// that it is valid whichever constructor runs first.
const XmlRegistrarBase* g_first = nullptr;
} // namespace

XmlRegistrarBase::XmlRegistrarBase(const wxString& className) : m_next(g_first), m_className(className)
{
    g_first = this;
}

const XmlRegistrarBase* XmlRegistrarBase::First() { return g_first; }

void XmlRegistrarBase::RegisterAllHandlers(wxXmlResource& resource)
{
    for (const XmlRegistrarBase* r = g_first; r; r = r->m_next)
        resource.AddHandler(r->CreateHandler());
}
