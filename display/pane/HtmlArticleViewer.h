// The message pane's viewer for messages shown as HTML: the program's HTML window
// showing the page the page formatter built, with the viewer interface the pane and
// the message view use for both viewers. On top of the HTML window it filters what
// the page may load, keeps the reading position when the window is resized, pages
// through the message with the space bar and the wheel button, and finds text.
#pragma once

#include "display/html/FHtmlWindow.h"
#include "display/pane/HtmlUrlRule.h"
#include "display/text/TextBuf.h"
#include "display/view/ArticleViewer.h"
#include "display/view/ArticleViewerBase.h"
#include "display/view/HtmlSectionIndeces.h"
#include "ui/find/FindDlg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ArticleViewHost;
class ArticleWinView;
class HtmlArticleViewer;

// The find dialog over the page of an HTML viewer.
class HtmlBodyFindDlg : public FindDlg {
public:
    static constexpr uint32_t kTitle = 10446;
    HtmlBodyFindDlg(HtmlArticleViewer* viewer, const std::string& initialText);

protected:
    bool DoFind(bool fromStart, const std::string& text) override;

private:
    HtmlArticleViewer* m_viewer;
};

class HtmlArticleViewer : public FHtmlWindow, public ArticleViewerBase {
public:
    static constexpr uint32_t kNotFound = 10447;
    static constexpr uint32_t kNoUrl = 11114;
    static constexpr uint32_t kRot13PlainOnly = 13632;
    static constexpr int kScrollUnit = 16;

    // Shows a speed menu (by its index among the view's six) at a point of the viewer
    // and runs the chosen command before it returns. Tests put their own in place of
    // the main window's pop-up; the previous one is returned.
    using MenuRunner = std::function<void(HtmlArticleViewer& viewer, wxMenu& menu, int index, wxPoint point)>;
    static MenuRunner SetMenuRunner(MenuRunner runner);

    HtmlArticleViewer(wxWindow* parentPane, ArticleViewHost* pane, ArticleWinView* view);
    ~HtmlArticleViewer() override;

    void SetHorizontalBorder(int pixels);
    int GetHorizontalBorder() const { return m_horizontalBorder; }
    void SetHandCursor(bool on) { m_handCursor = on; }
    bool GetHandCursor() const { return m_handCursor; }
    // Forgets the text extracted from the page shown before.
    void ResetText();
    // The empty page the viewer holds while the message is shown as plain text.
    void ClearPage();
    HtmlSectionIndeces& GetSections() { return m_sections; }

    // The page's text for searching: every terminal cell's text in page order, each
    // cell's run in the text kept, once per page.
    void ExtractText();
    const std::string& GetPageText() const { return m_pageText; }
    bool IsTextExtracted() const { return m_textExtracted; }
    // Find (with the dialog) or find next (without); nothing when there is nothing to
    // search or, for find next, no earlier text.
    void Find(bool withDialog);
    // Searches from the start or after the selection, without regard to case; a miss
    // says so in a box unless the search was cancelled.
    bool FindFor(FindMonitor* monitor, bool fromStart, const std::string& text);
    const std::string& GetLastSearchText() const { return m_lastSearchText; }
    // Selects the characters [start, start + length) of the page text; false when
    // either end lies outside the text.
    bool SelectTextRange(int32_t start, int32_t length);
    void ScrollToSelection();
    // The selected text (empty without a selection).
    std::string GetSelectedText();
    // A point of the page (unscrolled) lies on the selected part of a cell.
    bool IsInSelection(const wxPoint& point);
    // Opens (0), adds to the favourites (1), copies (2) or adds to the address book (3)
    // the link under the pointer, the selected text, or the first link from the
    // selection or the top of the window on; copying selects that link first.
    void UrlCommand(bool asMessageId, int action);

    // The speed menu for a right click at a point of the window: it notes what lies
    // under the pointer (a section's icon, a link) for the menu's commands.
    int ChooseSpeedMenu(const wxPoint& clientPoint, bool wasSelecting);
    // Shows that menu; what was noted under the pointer is forgotten afterwards, also
    // when the command fails.
    void ShowSpeedMenu(int index, const wxPoint& clientPoint);
    const std::string& GetLinkUnderPointer() const { return m_linkUnderPointer; }
    int32_t GetSectionUnderPointer() const { return m_sectionUnderPointer; }

    // ---- ArticleViewerBase ----
    wxWindow* GetWindow() override { return this; }
    bool PageDown() override;
    bool HasSelection() override;
    std::unique_ptr<ITextBufStream> OpenSelectionStream() override;
    bool IsAttachmentSelection() override;
    void ScrollToSection(int32_t index) override;
    void GetSelection(int* caret, int* anchor) override;
    MsgSectionIndecesBase& GetSectionTable() override { return m_sections; }
    void Refresh() override;
    void Refresh(bool eraseBackground, const wxRect* rect) override { FHtmlWindow::Refresh(eraseBackground, rect); }

    // ---- the HTML window ----
    void OnSetTitle(const wxString&) override {}
    bool OnCellClicked(wxHtmlCell*, wxCoord, wxCoord, const wxMouseEvent&) override { return true; }
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override;
    wxCursor GetHTMLCursor(HTMLCursor type) const override;

    // The handlers, callable with made-up events (tests).
    void HandleSize(wxSizeEvent& event) { OnViewerSize(event); }
    void HandleKeyDown(wxKeyEvent& event) { OnViewerKeyDown(event); }
    void HandleChar(wxKeyEvent& event) { OnViewerChar(event); }
    void HandleLeftDouble(wxMouseEvent& event) { OnViewerLeftDouble(event); }
    void HandleMiddleDown(wxMouseEvent& event) { OnViewerMiddleDown(event); }
    void HandleMiddleUp(wxMouseEvent& event) { OnViewerMiddleUp(event); }
    void HandleWheel(wxMouseEvent& event) { OnViewerWheel(event); }
    void HandleRightDown(wxMouseEvent& event) { OnViewerRightDown(event); }
    void HandleRightUp(wxMouseEvent& event) { OnViewerRightUp(event); }
    void HandleContextMenu(wxContextMenuEvent& event) { OnViewerContextMenu(event); }

private:
    struct TextRun {
        int32_t start;
        int32_t end;
        const wxHtmlCell* cell;
    };
    const TextRun* RunAt(int32_t offset) const;
    const TextRun* RunOf(const wxHtmlCell* cell) const;
    // The characters of the page text between two byte offsets.
    int32_t CharsOf(int32_t from, int32_t to) const;
    // The width the cell draws its first characters in.
    int PrefixWidth(const wxHtmlCell* cell, int32_t chars);
    void OnViewerSize(wxSizeEvent& event);
    void OnViewerKeyDown(wxKeyEvent& event);
    void OnViewerChar(wxKeyEvent& event);
    void OnViewerLeftDown(wxMouseEvent& event);
    void OnViewerLeftDouble(wxMouseEvent& event);
    void OnViewerMiddleDown(wxMouseEvent& event);
    void OnViewerMiddleUp(wxMouseEvent& event);
    void OnViewerWheel(wxMouseEvent& event);
    void OnViewerRightDown(wxMouseEvent& event);
    void OnViewerRightUp(wxMouseEvent& event);
    void OnViewerContextMenu(wxContextMenuEvent& event);
    int FolderSpeedMenu();
    const wxHtmlCell* FindLinkCell(const wxHtmlCell* from);
    void SelectLinkRun(const wxHtmlCell* found);
    void OnViewerFocus(wxFocusEvent& event);
    void OnViewerFocusLost(wxFocusEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnUpdateFind(wxUpdateUIEvent& event);
    void OnUpdateFindNext(wxUpdateUIEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnUpdateCopy(wxUpdateUIEvent& event);
    void OnSelectAll(wxCommandEvent& event);

    ArticleViewHost* m_pane;
    ArticleWinView* m_view;
    int32_t m_sectionUnderPointer = -1;
    std::string m_linkUnderPointer;
    const wxHtmlCell* m_cellUnderPointer = nullptr;
    // The right button went down on the viewer and has not come up yet: the toolkit's
    // context-menu event of that press is left to the release.
    bool m_rightPressed = false;
    bool m_handCursor = true;
    int m_horizontalBorder = 0;
    HtmlSectionIndeces m_sections;
    bool m_textExtracted = false;
    std::string m_pageText;
    std::vector<TextRun> m_cellMap;
    std::string m_lastSearchText;
    int32_t m_matchEnd = -1;
    WheelButtonState m_wheel;
};
