/*
 * Holds one program-wide callback that runs the contact editor and forwards each request to it;
 * with an empty callback or a null contact the request ends in ContactEditorUnavailable.
 */
#include "addressbook/windows/ContactEditor.h"

#include <utility>

namespace contacteditor {
ContactEditorRunner& Runner()
{
    // Built on first use, so even a registration during static initialisation finds it ready.
    static ContactEditorRunner runner;
    return runner;
}
} // namespace contacteditor

ContactEditorRunner SetContactEditorRunner(ContactEditorRunner runner)
{
    return std::exchange(contacteditor::Runner(), std::move(runner));
}

int RunContactEditor(wxWindow* parent, ZabMgr& book, xmlNodePtr contact, ContactMetaData& metadata, bool isNew)
{
    const ContactEditorRunner& runner = contacteditor::Runner();
    if (!runner || !contact)
        return ContactEditorUnavailable;
    return runner(parent, book, contact, metadata, isNew);
}
