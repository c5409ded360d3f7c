// The user's personas, the contacts of the book that stand for the user, listed in
// the add, edit and delete dialog that the address-book window opens from its Tools
// menu. The dialog stays beside the window (not modal): its Add and Edit open the
// window's own contact editors, which the window counts and closes with the others.
#pragma once

#include "addressbook/windows/ZabContactListCtrl.h"

class XPathAddEditDeleteDialog;

// The persona contacts; new entries are personas, and editing goes to the editors of
// another list (the window's), which also answers whether an entry is being edited.
class PersonaContactListCtrl : public ZabContactListCtrl {
public:
    PersonaContactListCtrl(ZabMgr* book, ZabContactListCtrl* editors, wxWindow* parent);

    // A new persona ("persona" "true", "source" "user", created now) in a new editor.
    void OnNew() override;
    int EditNode(xmlNodePtr node) override;
    ContactGridDialog* FindEditor(const std::string& id) const override;

private:
    ZabContactListCtrl* m_editors;
};

// The dialog over the book's personas, titled "Personas" with help 13062, its
// editing done by the list given; shown, not modal. Hiding it saves its placement
// and the list's columns and sort.
XPathAddEditDeleteDialog* NewPersonasDialog(ZabMgr& book, ZabContactListCtrl* editors, wxWindow* parent);
