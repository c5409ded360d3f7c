// How a change made on another thread reaches the views of a document: the message
// carries the document's key and runs Document::NotifyByKey on the UI thread.
#pragma once

#include "store/Document.h"
#include "tasks/TaskMsg.h"

#include <cstdint>

class DocViewTaskMsg : public TaskMsg {
public:
    // Every view of the document (view id 0) or the one view with that id.
    DocViewTaskMsg(const DocKey& key, int32_t viewId, int32_t hint, int32_t value, intptr_t data)
        : m_key(key), m_viewId(viewId), m_hint(hint), m_value(value), m_data(data)
    {
    }
    // The given view of its document.
    DocViewTaskMsg(const View& view, int32_t hint, int32_t value, intptr_t data)
        : DocViewTaskMsg(view.GetDocKey(), view.GetId(), hint, value, data)
    {
    }

    void Execute(TaskMgr* mgr) override;

private:
    DocKey m_key;
    int32_t m_viewId;
    int32_t m_hint;
    int32_t m_value;
    intptr_t m_data;
};
