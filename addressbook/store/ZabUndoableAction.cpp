#include "addressbook/store/ZabUndoableAction.h"

#include "addressbook/store/ZabMgr.h"
#include "settings/XmlNodeObj.h"

#include <libxml/tree.h>

ZabUndoableAction::ZabUndoableAction(int kind, xmlNodePtr contact, xmlNodePtr previous, ZabMgr* book)
    : m_kind(kind), m_contact(XmlCloneNode(contact)), m_previous(XmlCloneNode(previous)), m_book(book)
{
}

ZabUndoableAction::~ZabUndoableAction()
{
    // The copies are never handed over (the book takes copies of them), but a copy
    // that is linked somewhere belongs to that document all the same.
    if (m_contact && !m_contact->parent)
        xmlFreeNode(m_contact);
    if (m_previous && !m_previous->parent)
        xmlFreeNode(m_previous);
}

ZabMgr& ZabUndoableAction::Book() const { return m_book ? *m_book : *ZabMgr::Get(); }

void ZabUndoableAction::Delete(xmlNodePtr contact) const
{
    if (contact)
        Book().DeleteContact(XmlGetAttrString(contact, "id"));
}

void ZabUndoableAction::Add(xmlNodePtr contact) const
{
    if (!contact)
        return;
    ZabMgr& book = Book();
    book.AddContact(XmlCloneNode(contact));
    book.Save();
}

void ZabUndoableAction::Store(xmlNodePtr contact) const
{
    if (!contact)
        return;
    // The book copies what it is handed; a clone keeps this action's copy its own.
    xmlNodePtr copy = XmlCloneNode(contact);
    Book().UpdateContact(copy);
    xmlFreeNode(copy);
}

void ZabUndoableAction::Undo()
{
    switch (m_kind) {
    case Added:
        Delete(m_contact);
        break;
    case Changed:
        Store(m_previous);
        break;
    case Deleted:
        Add(m_contact);
        break;
    default:
        break;
    }
}

void ZabUndoableAction::Redo()
{
    switch (m_kind) {
    case Added:
        Add(m_contact);
        break;
    case Changed:
        Store(m_contact);
        break;
    case Deleted:
        Delete(m_contact);
        break;
    default:
        break;
    }
}
