// The message list's column header: the sort arrow on the column of the folder's sort
// order (with a marker for the threaded default), a thread button in the size column
// and a views button in the subject column followed by the name of the message view in
// force. Clicks on labels sort; right clicks open the column's sort menu.
#pragma once

#include "ui/CommandIds.h"
#include "ui/lists/HeaderWin.h"

#include <cstdint>
#include <string>

class ArticleListPane;
class BitmapMiniButton;

class ArticleListHeaderWin : public HeaderWin {
public:
    static constexpr int kViewsCommand = 20372;
    static constexpr int kThreadCommand = 11594;
    static constexpr int kReapplyViewCommand = CM_MSGVIEWSELECT;
    static constexpr int32_t kDateDeletedCommand = 11730;

    ArticleListHeaderWin(ArticleListPane* pane, wxWindow* list);

    struct Arrow {
        int half; // the triangle's height
        int top;  // its top below the label's top
        int side; // its width
    };
    static Arrow ArrowMetrics(int height);

    void SetSortCode(int32_t code);
    int32_t GetSortCode() const { return m_sortCode; }
    void SetViewLabel(const std::string& text, bool filterActive);
    const std::string& GetViewLabel() const { return m_viewLabel; }
    // The column's least width (label, buttons, arrow) in the header's units.
    int GetColumnMinWidth(int column);

    // The order a left click on the column gives from the current one; the date column
    // of the Trash and Junk folders switches between date and deletion date.
    static int32_t ClickedOrder(int column, int32_t currentCode, bool trashOrJunk);
    // The speed menu a right click at x (from the column's left) opens.
    const char* MenuAt(int column, int x, bool trashOrJunk) const;
    // The pane's header handler: sorts, reapplies the view or opens a menu (at, in the
    // header's client coordinates).
    void HandleColumnClick(int column, int x, bool right, const wxPoint& at);
    // Takes the sort code and the view label from the pane and its view.
    void RefreshFromPane();

    BitmapMiniButton* GetViewsButton() const { return m_viewsButton; }
    BitmapMiniButton* GetThreadButton() const { return m_threadButton; }
    // Positions recorded while drawing, from the column's left edge.
    int GetSubjectLabelEnd() const { return m_subjectEnd; }
    int GetViewsStart() const { return m_viewsStart; }
    int GetThreadAreaEnd() const { return m_threadEnd; }

protected:
    void DrawLabel(wxDC& dc, int column, const wxRect& rect, int indent, const std::string& label) override;

private:
    void DrawArrow(wxDC& dc, int x, const wxRect& rect);
    void OnPrePaint(wxPaintEvent& event);

    ArticleListPane* m_pane;
    std::string m_viewLabel;
    int m_subjectEnd = 0;
    int m_viewsStart = 0;
    int m_threadEnd = 0;
    int32_t m_sortCode = -1;
    BitmapMiniButton* m_viewsButton;
    BitmapMiniButton* m_threadButton;
    wxSize m_viewsSize;
    wxSize m_threadSize;
};
