// The message view's navigation over the browse window's article list pane: the rows
// before and after the list's current row, the next unread one, and whether a message
// is the one the list shows.
#pragma once

#include "display/view/ArticleViewHost.h"

class ArticleListPane;

class ListPaneNavigator : public ArticleListNavigator {
public:
    // listPane: the browse window's article list pane (not owned; may be null).
    explicit ListPaneNavigator(ArticleListPane* listPane) : m_listPane(listPane) {}

    int32_t StepRow(bool forward) override;
    DocKey KeyOfRow(int32_t row) override;
    bool IsCurrentRow(const DocKey& key) override;
    bool FindNextUnread(bool skipThread, bool bodyOnly, DocKey& key) override;
    bool FindNextUnreadInThread(DocKey& key) override;

private:
    ArticleListPane* m_listPane;
};
