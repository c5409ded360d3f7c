/*
 * Builds a linked list of registrars while their constructors run, and later turns it into
 * handlers for a resource. The list holds plain pointers to the registrars, which must therefore
 * outlive its use. The style helpers teach a handler the names it accepts in layout files.
 */
#include "ui/XmlRegistrar.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace {
// Registrars are statics of many source files: the head is constant-initialised so
// that it is valid whichever constructor runs first.
const XmlRegistrarBase* g_first = nullptr;
} // namespace

// The old head goes into m_next before the body replaces it: constructing A, then B gives B, A,
// null.
XmlRegistrarBase::XmlRegistrarBase(const wxString& className) : m_next(g_first), m_className(className)
{
    g_first = this;
}

const XmlRegistrarBase* XmlRegistrarBase::First() { return g_first; }

void XmlRegistrarBase::RegisterAllHandlers(wxXmlResource& resource)
{
    // The resource takes ownership of what it is given, so each call creates new handlers.
    for (const XmlRegistrarBase* r = g_first; r; r = r->m_next)
        resource.AddHandler(r->CreateHandler());
}

void FXmlResourceHandler::AddTextStyles()
{
    XRC_ADD_STYLE(wxTE_PROCESS_ENTER);
    XRC_ADD_STYLE(wxTE_PROCESS_TAB);
    XRC_ADD_STYLE(wxTE_MULTILINE);
    XRC_ADD_STYLE(wxTE_PASSWORD);
    XRC_ADD_STYLE(wxTE_READONLY);
    XRC_ADD_STYLE(wxHSCROLL);
    XRC_ADD_STYLE(wxTE_RICH);
    XRC_ADD_STYLE(wxTE_RICH2);
    XRC_ADD_STYLE(wxTE_AUTO_URL);
    XRC_ADD_STYLE(wxTE_NOHIDESEL);
    XRC_ADD_STYLE(wxTE_LEFT);
    XRC_ADD_STYLE(wxTE_CENTRE);
    XRC_ADD_STYLE(wxTE_RIGHT);
    XRC_ADD_STYLE(wxTE_DONTWRAP);
    AddStyle("wxTE_LINEWRAP", wxTE_CHARWRAP);  // wrapping at any character
    XRC_ADD_STYLE(wxTE_WORDWRAP);
}

void FXmlResourceHandler::AddListBoxStyles()
{
    XRC_ADD_STYLE(wxLB_SINGLE);
    XRC_ADD_STYLE(wxLB_MULTIPLE);
    XRC_ADD_STYLE(wxLB_EXTENDED);
    XRC_ADD_STYLE(wxLB_HSCROLL);
    XRC_ADD_STYLE(wxLB_ALWAYS_SB);
    XRC_ADD_STYLE(wxLB_NEEDED_SB);
    XRC_ADD_STYLE(wxLB_SORT);
}
