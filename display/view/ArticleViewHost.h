// What the message view and the plain viewer ask of the message pane that owns them,
// and of the article list pane beside it. The pane implements the first; the second
// is answered by the list pane's model (ListPaneNavigator) or, in tests, by a double.
#pragma once

#include "store/Document.h"

#include <cstdint>
#include <string>

class ArticleViewerBase;
class Pane;
class wxKeyEvent;

// The row value the list answers at its ends.
constexpr int32_t kNoArticleRow = 2147483647;

class ArticleViewHost {
public:
    virtual ~ArticleViewHost() = default;
    // The pane as a pane of its browse window (its folder kind, the window's undo list,
    // the window itself); null while the pane stands alone (tests).
    virtual Pane* GetHostPane() = 0;
    // The viewer shown now (plain or HTML).
    virtual ArticleViewerBase* GetCurrentViewer() = 0;
    // Composes and shows the view's message.
    virtual void ShowArticle(bool reformat, bool keepPosition, bool fetchImages) = 0;
    // The browse window's pane number that is current (0 folders, 1 list, 2 message).
    virtual int GetCurrentPaneIndex() = 0;
    // The browse window's current position as text (empty when it has none).
    virtual std::string GetPositionText() = 0;
    // Makes the article list pane current (pane id 10161).
    virtual void ActivateListPane() = 0;

    // The viewers' callbacks.
    virtual void OnViewerFocus() = 0;
    virtual void OnViewerDoubleClick() = 0;
    virtual void OnWheelButton(bool pageDown) = 0;
    virtual void OnViewerKeyDown(wxKeyEvent& event) = 0;
    virtual void OnViewerChar(wxKeyEvent& event) = 0;
};

// The article list pane's side of navigation: which row comes next, and whether a key
// names the row the list shows now.
class ArticleListNavigator {
public:
    virtual ~ArticleListNavigator() = default;
    // The row after (forward) or before the current row of the list; negative or
    // kNoArticleRow at the ends.
    virtual int32_t StepRow(bool forward) = 0;
    // The document key of a row of the list (an empty key for a row it does not have).
    virtual DocKey KeyOfRow(int32_t row) = 0;
    // The key names the list's current row.
    virtual bool IsCurrentRow(const DocKey& key) = 0;
    // The next unread row after the current one (skipping the rest of its thread when
    // skipThread is set; only rows with a stored body when bodyOnly is set), made the
    // list's current row; false when there is none.
    virtual bool FindNextUnread(bool skipThread, bool bodyOnly, DocKey& key) = 0;
    // The same inside the current thread.
    virtual bool FindNextUnreadInThread(DocKey& key) = 0;
};
