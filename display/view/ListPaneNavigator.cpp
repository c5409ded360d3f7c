/*
 * Answers navigation questions by asking the pane's view afresh at each call, so a missing pane or
 * view yields "no row", an empty key or false. Two numberings meet here: rows as the view shows
 * them and positions in the article list. Steps are made in view rows and translated, because
 * KeyOfRow expects list positions.
 */
#include "display/view/ListPaneNavigator.h"

#include "articles/ArticleList.h"
#include "browser/list/ArticleListPane.h"
#include "browser/list/ArticleListWinView.h"

int32_t ListPaneNavigator::StepRow(bool forward)
{
    ArticleListWinView* view = m_listPane ? m_listPane->GetView() : nullptr;
    if (!view)
        return kNoArticleRow;
    const int current = view->GetCurrentRow();
    if (current < 0)
        return kNoArticleRow;
    const int next = forward ? current + 1 : current - 1;
    if (next < 0 || next >= view->GetRowCount())
        return kNoArticleRow;
    const int32_t position = view->PositionOfRow(next);
    return position < 0 ? kNoArticleRow : position;
}

DocKey ListPaneNavigator::KeyOfRow(int32_t row)
{
    ArticleListWinView* view = m_listPane ? m_listPane->GetView() : nullptr;
    ArticleList* list = view ? view->GetArticleList() : nullptr;
    if (!list || row < 0 || row >= list->GetRowCount())
        return DocKey();
    return list->GetPosition(row);
}

bool ListPaneNavigator::IsCurrentRow(const DocKey& key)
{
    ArticleListWinView* view = m_listPane ? m_listPane->GetView() : nullptr;
    if (!view)
        return false;
    const int32_t position = view->CurrentPosition();
    // Without the sign test, a view with no current row would yield an empty key and could match
    // an empty one.
    return position >= 0 && KeyOfRow(position) == key;
}

bool ListPaneNavigator::FindNextUnread(bool skipThread, bool bodyOnly, DocKey& key)
{
    ArticleListWinView* view = m_listPane ? m_listPane->GetView() : nullptr;
    if (!view)
        return false;
    int row = -1;
    int32_t position = -1;
    if (!view->FindNextUnread(false, skipThread, bodyOnly, false, row, position) || position < 0)
        return false;
    // The key is overwritten even when the result is false, so callers should use it only after
    // true.
    key = KeyOfRow(position);
    return !key.IsEmpty();
}

bool ListPaneNavigator::FindNextUnreadInThread(DocKey& key)
{
    ArticleListWinView* view = m_listPane ? m_listPane->GetView() : nullptr;
    if (!view)
        return false;
    int row = -1;
    if (!view->FindNextUnreadInThread(row) || row < 0)
        return false;
    // This search reports a view row, which must be translated first.
    key = KeyOfRow(view->PositionOfRow(row));
    return !key.IsEmpty();
}
