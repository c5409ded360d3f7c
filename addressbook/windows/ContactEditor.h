// The contact editor as the rest of the program reaches it: the address book's
// windows register the editor; until they do, asking for it answers that no editor is
// available and nothing changes.
#pragma once

#include <functional>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ContactMetaData;
class ZabMgr;
class wxWindow;

// What an edit ended with: 5100 OK (the contact and the metadata copy hold the
// changes), 5101 cancelled, or no editor to run.
enum { ContactEditorUnavailable = -1 };

// Edits the contact modally over the parent, with the given copy of the book's
// metadata; the caller stores the metadata on OK. The element is the caller's and
// stays so: a detached copy taken under the book's lock, which the caller frees (the
// editor works on a copy of its own and stores through the book). isNew: a contact
// not yet in the book (added on OK); otherwise OK updates the stored one by its id.
// Callers never hold the book's lock across the run.
using ContactEditorRunner =
    std::function<int(wxWindow* parent, ZabMgr& book, xmlNodePtr contact, ContactMetaData& metadata, bool isNew)>;

// Installs the editor (empty: none) and returns the previous one.
ContactEditorRunner SetContactEditorRunner(ContactEditorRunner runner);

// Runs the installed editor; ContactEditorUnavailable without one.
int RunContactEditor(wxWindow* parent, ZabMgr& book, xmlNodePtr contact, ContactMetaData& metadata,
                     bool isNew = false);
