// The address book's lock as the data lock of a list over its document: held per
// thread and nested as taken, so that the list's reads take the book's lock before
// the list's own.
#pragma once

#include "addressbook/store/ZabMgr.h"
#include "dialogs/xmllist/XPathListCtrl.h"

#include <memory>
#include <vector>

class ZabListDataLock : public XPathListDataLock {
public:
    explicit ZabListDataLock(ZabMgr& book) : m_book(book) {}
    void EnterData() override { Held().push_back(std::make_unique<ZabMgr::Lock>(m_book)); }
    void LeaveData() override { Held().pop_back(); }

private:
    static std::vector<std::unique_ptr<ZabMgr::Lock>>& Held()
    {
        thread_local std::vector<std::unique_ptr<ZabMgr::Lock>> held;
        return held;
    }
    ZabMgr& m_book;
};
