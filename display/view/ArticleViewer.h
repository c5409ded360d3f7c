// The plain-text viewer of the message pane: the editor control set up read-only over
// the view's text buffer. It adds what reading needs: a speed menu chosen by what lies
// under the pointer, copying and dragging of attachment picture lines as message
// sections, the wheel and the middle button as "read on" keys, and the forwarding of
// focus, keys and undo to the pane and the browse window.
#pragma once

#include "display/edit/BigEdit.h"
#include "display/view/ArticleViewerBase.h"

class ArticleViewHost;
class ArticleWinView;
class MoveUndoList;

// Which of the view's speed menus a right click shows: an attachment selection 0, a
// text selection 1, the caret in a URL 2, else by the pane's folder kind (1 Trash,
// 2 Junk, 0 any other): 3, 4 or 5.
int ChooseArticleSpeedMenu(bool attachmentSelection, bool textSelection, bool caretInUrl, int folderKind);

// The middle button as a "read on" key. Without a wheel the action runs when the button
// goes down; with a wheel it runs when the button comes up, unless the wheel turned
// while it was held (then the user was scrolling).
class WheelButtonState {
public:
    // Each answers whether the pane's action runs now.
    bool OnMiddleDown(bool enabled, bool hasWheel);
    bool OnMiddleUp(bool enabled, bool hasWheel);
    void OnWheel() { m_wheelUsed = true; }
    bool IsWheelUsed() const { return m_wheelUsed; }

private:
    bool m_wheelUsed = false;
};

class ArticleViewer : public BigEdit, public ArticleViewerBase {
public:
    ArticleViewer(wxWindow* parentPane, ArticleViewHost* pane, ArticleWinView* view, bool wrapToWindow);
    ~ArticleViewer() override;

    // Shows the buffer (not owned) with the current settings.
    void SetText(TextBuf* buffer);
    // Reads the display parameters again (after a parameter or fixed-font change).
    void ApplySettings();
    MsgSectionIndeces& GetSections() { return m_sections; }
    bool IsWheelUsed() const { return m_wheel.IsWheelUsed(); }

    // ---- ArticleViewerBase ----
    wxWindow* GetWindow() override { return this; }
    bool PageDown() override { return PageDownOrAtEnd(); }
    bool HasSelection() override { return BigEdit::HasSelection(); }
    std::unique_ptr<ITextBufStream> OpenSelectionStream() override { return BigEdit::OpenSelectionStream(); }
    bool IsAttachmentSelection() override { return SelectionIsPictureLines(); }
    void ScrollToSection(int32_t index) override;
    void GetSelection(int* caret, int* anchor) override;
    MsgSectionIndecesBase& GetSectionTable() override { return m_sections; }
    void Refresh() override { Relayout(); }
    void Refresh(bool eraseBackground, const wxRect* rect) override { BigEdit::Refresh(eraseBackground, rect); }

    // ---- BigEdit ----
    std::unique_ptr<wxMenu> GetSpeedMenu() override;
    wxDataObject* CreateDragData(int& allowedEffects) override;
    void Copy() override;
    void OnUpdateUndo(wxUpdateUIEvent& event) override;
    void OnUpdateRedo(wxUpdateUIEvent& event) override;
    void OnUndo(wxCommandEvent& event) override;
    void OnRedo(wxCommandEvent& event) override;
    void OnUpdateCopy(wxUpdateUIEvent& event);
    bool Undo();
    bool Redo();

    // The speed menu's index for the pointer now (tests).
    int SpeedMenuIndex();

    // The event handlers, callable with made-up events (tests).
    void HandleMiddleDown(wxMouseEvent& event) { ViewerMiddleDown(event); }
    void HandleMiddleUp(wxMouseEvent& event) { ViewerMiddleUp(event); }
    void HandleWheel(wxMouseEvent& event) { ViewerWheel(event); }
    void HandleLeftDouble(wxMouseEvent& event) { ViewerLeftDouble(event); }
    void HandleViewerKeyDown(wxKeyEvent& event) { ViewerKeyDown(event); }
    void HandleViewerChar(wxKeyEvent& event) { ViewerChar(event); }

private:
    MoveUndoList* UndoList();
    // The viewer's own handlers, bound in place of the editor's for the same events.
    void ViewerLeftDouble(wxMouseEvent& event);
    void ViewerMiddleDown(wxMouseEvent& event);
    void ViewerMiddleUp(wxMouseEvent& event);
    void ViewerWheel(wxMouseEvent& event);
    void ViewerFocus(wxFocusEvent& event);
    void ViewerKeyDown(wxKeyEvent& event);
    void ViewerChar(wxKeyEvent& event);
    void ViewerUpdateCopy(wxUpdateUIEvent& event) { OnUpdateCopy(event); }

    ArticleViewHost* m_pane;
    ArticleWinView* m_view;
    WheelButtonState m_wheel;
    MsgSectionIndeces m_sections;
};
