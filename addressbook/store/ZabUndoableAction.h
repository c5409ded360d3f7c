// An address-book change that the user can take back: one made while messages were
// moved, undone with the move, or an entry deleted in the address-book window, undone
// from the Edit menu. A contact added (kind 0), changed (1) or deleted (2). The action
// keeps private copies of the contact, so undoing it twice, or after the book changed,
// does no harm: a contact that no longer exists, or a copy without an "id", makes the
// step change nothing.
#pragma once

#include "articles/views/UndoableAction.h"

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class ZabMgr;

class ZabUndoableAction : public IUndoableAction {
public:
    enum Kind { Added = 0, Changed = 1, Deleted = 2 };

    // contact: the added contact, the changed contact as it is now, or the deleted
    // contact as it should come back; previous: the changed contact as it was (kind 1
    // only). Both are copied; null stays null. book: the manager the steps work on,
    // null for the program's (taken up again from its file when that changed).
    ZabUndoableAction(int kind, xmlNodePtr contact, xmlNodePtr previous, ZabMgr* book = nullptr);
    ~ZabUndoableAction() override;
    ZabUndoableAction(const ZabUndoableAction&) = delete;
    ZabUndoableAction& operator=(const ZabUndoableAction&) = delete;

    // Added: the contact deleted again. Changed: the earlier copy stored back over the
    // contact of its id. Deleted: a new copy added (new id and dates) and the book saved.
    void Undo() override;
    // The change made again.
    void Redo() override;

    int GetKind() const { return m_kind; }

private:
    ZabMgr& Book() const;
    void Delete(xmlNodePtr contact) const;
    void Add(xmlNodePtr contact) const;
    void Store(xmlNodePtr contact) const;

    int m_kind;
    xmlNodePtr m_contact;
    xmlNodePtr m_previous;
    ZabMgr* m_book;
};
