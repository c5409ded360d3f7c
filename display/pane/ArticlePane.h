// The message pane of a browse window (pane id 10162, index 2): the message view of
// the list's current row, the plain and the HTML viewer (one shown at a time), the
// header strip above them and the advice line between strip and viewer. It answers
// the browse window's message commands while it is the current pane, the display
// commands the window routes to it, and the keys of its viewers.
#pragma once

#include "articles/ArticleRow.h"
#include "browser/framework/Pane.h"
#include "display/view/ArticlePaneHost.h"
#include "display/view/ArticleViewHost.h"
#include "ui/lists/HeaderWin.h"

#include <cstdint>
#include <memory>
#include <string>

class ArticleAdvisorWin;
class ArticleHeaderWin;
class ArticleViewer;
class ArticleWinView;
class HtmlArticleViewer;
class ListPaneNavigator;
class ParamsChangedEvent;

class ArticlePane : public Pane,
                    public MessagePaneRole,
                    public BrowseHeaderMsgHandler,
                    public ArticlePaneHost,
                    public ArticleViewHost {
public:
    static constexpr int kPaneId = 10162;

    ArticlePane(BrowseWinClient* client, Pane* listPane);
    ~ArticlePane() override;

    // ---- Pane ----
    bool GetFilterFolder(FolderId& folder) override;
    ArticleList* GetArticleListView() override;
    void SizeChild(int x, int y, int width, int height, int sizeFlags) override;
    void RefreshChild() override { FocusChild(); }
    void OnSingleKeyView(wxCommandEvent& event) override;
    void OnNextUnread(wxCommandEvent& event) override;
    void OnUpdateNextUnread(wxUpdateUIEvent& event) override { event.Enable(true); }
    void OnSkipFolder(wxCommandEvent& event) override;
    void OnUpdateSkipFolder(wxUpdateUIEvent& event) override { event.Enable(true); }
    void OnViewNextUnread(wxCommandEvent& event) override;
    void OnUpdateViewNextUnread(wxUpdateUIEvent& event) override { event.Enable(true); }
    void OnNextUnreadRestricted(wxCommandEvent& event) override;
    void OnUpdateNextUnreadRestricted(wxUpdateUIEvent& event) override { event.Enable(true); }
    void OnViewNextUnreadRestricted(wxCommandEvent& event) override;
    void OnUpdateViewNextUnreadRestricted(wxUpdateUIEvent& event) override { event.Enable(true); }
    void OnMarkRead(wxCommandEvent& event) override;
    void OnMarkAllRead(wxCommandEvent& event) override;
    void OnUpdateMarkRead(wxUpdateUIEvent& event) override;
    void OnUpdateMarkAllRead(wxUpdateUIEvent& event) override;
    void OnToggleRead(wxCommandEvent& event) override;
    void OnMarkUnread(wxCommandEvent& event) override;
    void OnMarkAllUnread(wxCommandEvent& event) override;
    void OnUpdateMarkUnread(wxUpdateUIEvent& event) override { OnUpdateMarkRead(event); }
    void OnUpdateMarkAllUnread(wxUpdateUIEvent& event) override;
    // The message index of the shown message; the section chosen is scrolled to.
    void OnMessageIndex(wxCommandEvent& event) override;
    void OnUpdateMessageIndex(wxUpdateUIEvent& event) override;
    // Explain Filters and Routing (the menu and the header strip's button) for the
    // shown message, when the strip offers the analysis.
    void OnExplainFilterAndRouting(wxCommandEvent& event) override;
    void OnUpdateExplain(wxUpdateUIEvent& event) override;
    // The commands of the shown message that the pane has none of its own for go to
    // the message list, which runs them for that message alone.
    bool PassOn(wxEvent& event) override;

    // ---- MessagePaneRole ----
    void ShowMessage(const DocKey& key, int32_t position, int option) override;
    std::string GetLinkText(int direction, int& paneIndex) override;
    void SetLinkPane(int index) override;
    void RefreshDisplay() override { RefreshHeader(); }
    bool GetDisplayCommandState(int id, bool& checked) override;
    void RunDisplayCommand(int id) override;
    bool GetMessageLocation(MessageLocation& location) override;

    // ---- HeaderMsgHandler: a click on the strip does nothing ----
    void OnColumnClick(wxMouseEvent& event, int column, int offset, bool right) override;

    // ---- ArticlePaneHost ----
    ArticleWinView& GetArticleView() override { return *m_view; }
    MsgSectionIndeces& GetPlainSections() override;
    void SetPlainText(TextBuf& text) override;
    HtmlSectionIndeces& GetHtmlSections() override;
    FHtmlWindow& GetHtmlWindow() override;
    int32_t GetHtmlScrollPosition() override;
    void SetHtmlScrollPosition(int32_t position) override;
    void ResetHtmlText() override;
    void SetEmptyHtmlPage() override;
    void RefreshCurrentViewer() override;
    bool CurrentViewerHasFocus() override;
    void SetHeaderRow(const FontSpec& bodyFont, const ArticleRow& row, bool htmlAvailable, bool showHtml) override;
    void UpdateViewerChoice() override;
    void UpdateAdvisor() override;
    bool IsPaneMaximized() override;
    bool IsCurrentPane() override;
    void PostHtmlTip() override;

    // ---- ArticleViewHost ----
    Pane* GetHostPane() override { return this; }
    ArticleViewerBase* GetCurrentViewer() override { return m_current; }
    void ShowArticle(bool reformat, bool keepPosition, bool fetchImages) override;
    int GetCurrentPaneIndex() override;
    std::string GetPositionText() override;
    void ActivateListPane() override;
    void OnViewerFocus() override;
    void OnViewerDoubleClick() override;
    void OnWheelButton(bool pageDown) override;
    void OnViewerKeyDown(wxKeyEvent& event) override;
    void OnViewerChar(wxKeyEvent& event) override;

    // ---- the pane's own operations ----
    void FocusChild();
    void ShowViewer();
    void ApplyHtmlSettings();
    void RefreshHeader();
    bool ShrinksSubjects();
    bool HasMessage() const;
    void FetchImages();
    void HideAdvisor();
    // The advice line's trust command: the sender joins the address book, and one who
    // was not there yet is asked whether to download the pictures now.
    void AdvisorAction();
    void ViewBody(bool skipOffline, bool fromDoubleClick, bool launch);
    bool LaunchSelection(bool inlineOnly, bool single);
    void StepMessage(bool forward);
    void GoNextUnread(bool viewBody, bool skipThread, bool ask, bool bodyOnly);
    void NextUnreadInThread(bool viewBody);
    void NoMoreUnread(bool ask, bool force, bool viewBody, bool bodyOnly);
    void MarkAndSkip(bool skip);
    // Opens the add-filter dialog for the shown message: kind 1 a kill filter, 0 a
    // watch filter (the message list's add-filter service).
    void NewFilter(int kind);
    // Export NZB File... for the shown message (the message list's export service).
    bool CanExportNzb();
    void ExportNzb();
    bool CanAddFilter();
    bool CanExplain();
    void ThreadOutline(int operation);
    void OnParamsChanged(ParamsChangedEvent& event);

    ArticleHeaderWin* GetHeaderWin() const { return m_headerWin; }
    ArticleAdvisorWin* GetAdvisorWin() const { return m_advisorWin; }
    ArticleViewer* GetPlainViewer() const { return m_plainViewer; }
    HtmlArticleViewer* GetHtmlViewer() const { return m_htmlViewer; }

protected:
    // A menu command or update that neither the viewers nor the pane handled is
    // passed on before it goes up to the browse window.
    bool TryAfter(wxEvent& event) override;

private:
    void SyncList();
    // Fills the view's sender fields from the address book.
    void ClassifySender();
    // A command that reached the pane goes to the shown viewer first.
    void ForwardToViewer(wxEvent& event);
    void BindCommands();

    Pane* m_listPane;
    std::unique_ptr<ListPaneNavigator> m_navigator;
    std::unique_ptr<ArticleWinView> m_view;
    ArticleHeaderWin* m_headerWin = nullptr;
    ArticleAdvisorWin* m_advisorWin = nullptr;
    ArticleViewer* m_plainViewer = nullptr;
    HtmlArticleViewer* m_htmlViewer = nullptr;
    bool m_forwarding = false;
    ArticleViewerBase* m_current = nullptr;
};
