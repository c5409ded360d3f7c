// The message pane of a browse window (pane id 10162, index 2): the header strip and
// the advice line over the message of the message list's current row.
#pragma once

#include "articles/ArticleRow.h"
#include "browser/framework/Pane.h"
#include "ui/lists/HeaderWin.h"

#include <cstdint>
#include <string>

class ArticleAdvisorWin;
class ArticleHeaderWin;

class ArticlePane : public Pane, public MessagePaneRole, public BrowseHeaderMsgHandler {
public:
    static constexpr int kPaneId = 10162;

    ArticlePane(BrowseWinClient* client, Pane* listPane);
    ~ArticlePane() override;

    // Pane
    bool GetFilterFolder(FolderId& folder) override;
    ArticleList* GetArticleListView() override;
    void SizeChild(int x, int y, int width, int height, int sizeFlags) override;

    // MessagePaneRole
    void ShowMessage(const DocKey& key, int32_t position, int option) override;
    void RefreshDisplay() override;
    bool GetMessageLocation(MessageLocation& location) override;

    // HeaderMsgHandler: a click on the strip does nothing.
    void OnColumnClick(wxMouseEvent& event, int column, int offset, bool right) override;

    // Whether the strip may shorten a subject: the browse window's choice and the
    // folder's.
    bool ShrinksSubjects();
    // A message is shown.
    bool HasMessage() const { return m_row.GetBodyState() != ARS_NoRow; }
    const ArticleRow& GetRow() const { return m_row; }
    void RefreshHeader();

    ArticleHeaderWin* GetHeaderWin() const { return m_headerWin; }
    ArticleAdvisorWin* GetAdvisorWin() const { return m_advisorWin; }
    wxWindow* GetBodyWindow() const { return m_body; }

private:
    Pane* m_listPane;
    ArticleHeaderWin* m_headerWin = nullptr;
    ArticleAdvisorWin* m_advisorWin = nullptr;
    wxWindow* m_body = nullptr;
    DocKey m_key;
    ArticleRow m_row;
};
