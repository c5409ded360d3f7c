/*
 * Shows a message as plain text in the big editor and adapts the editor to its place in the
 * message pane. Input events come to the viewer first; it consults the pane and passes on to the
 * editor what the pane leaves. Copying, dragging and the speed menu depend on whether the
 * selection covers picture lines, which stand for message sections handled by the view, or
 * ordinary text, which the editor handles. Both the pane and the view may be null, and the methods
 * then fall back to the editor or do nothing.
 */
#include "display/view/ArticleViewer.h"

#include "articles/views/MoveUndoList.h"
#include "articles/views/ProgramUndoList.h"
#include "browser/framework/Pane.h"
#include "browser/list/MessageListServices.h"
#include "display/view/ArticleViewHost.h"
#include "display/article/AttachmentIconBox.h"
#include "display/edit/EditCommands.h"
#include "display/view/ArticleWinView.h"
#include "display/view/SectionData.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"

#include <wx/dataobj.h>
#include <wx/menu.h>

#include <algorithm>

namespace articleviewer {

// Without a view the font is a default FontSpec.
FontSpec BodyFont(ArticleWinView* view)
{
    FontSpec font;
    if (view)
        view->GetBodyFont(font);
    return font;
}

// A wheel is taken to be there unless the list's services say otherwise.
bool HasWheelMouse()
{
    const auto& hasWheel = GetMessageListServices().hasWheelMouse;
    return !hasWheel || hasWheel();
}

// Copy and link.
constexpr int kSectionDragEffects = 5;

} // namespace articleviewer

using namespace articleviewer;

// The order of the tests is the precedence: with text selected and the caret in a URL, the
// selection menu wins. Folder kinds 1 and 2 matter only when nothing is selected and the caret is
// outside a URL. SpeedMenuIndex uses the result as an index into kArticleSpeedMenuNames, so the
// values and that table must keep the same order.
int ChooseArticleSpeedMenu(bool attachmentSelection, bool textSelection, bool caretInUrl, int folderKind)
{
    if (attachmentSelection)
        return SPEED_ArticleIcon;
    if (textSelection)
        return SPEED_ArticleSel;
    if (caretInUrl)
        return SPEED_ArticleUrl;
    if (folderKind == 1)
        return SPEED_TrashMsg;
    if (folderKind == 2)
        return SPEED_JunkMsg;
    return SPEED_Article;
}

// Without a wheel the press itself pages. With one, the decision waits for the release, since the
// wheel may be turned while the button is held. The conditions exclude each other, so one click
// never pages twice.
bool WheelButtonState::OnMiddleDown(bool enabled, bool hasWheel)
{
    m_wheelUsed = false;
    return enabled && !hasWheel;
}

// Pages only if the wheel was not turned since the press.
bool WheelButtonState::OnMiddleUp(bool enabled, bool hasWheel)
{
    const bool run = enabled && hasWheel && !m_wheelUsed;
    m_wheelUsed = false;
    return run;
}

ArticleViewer::ArticleViewer(wxWindow* parentPane, ArticleViewHost* pane, ArticleWinView* view, bool wrapToWindow)
    : BigEdit(parentPane, wxID_ANY, 0, true, wrapToWindow, GetParamBool(PRM_Article_ShowDividers),
              GetParamBool(PRM_URL_Highlight), GetParamBool(PRM_URL_Underline),
              GetParamBool(PRM_Article_URLHandCursorPlain), 0, GetParamInt(PRM_Article_TabSpacing),
              GetParamInt(PRM_Article_Margins), BodyFont(view), kViewerColourIds,
              GetParamString(PRM_Article_QuotedTextMarkers), nullptr, PRM_Article_ScrollLock),
      m_pane(pane), m_view(view)
{
    // The editor's own handlers of these events run from the viewer's, when at all.
    BigEdit* edit = this;
    // Unbind finds a handler only by the same method and object it was bound with, hence the
    // BigEdit pointer. A handler left bound would run a second time whenever the viewer's own
    // handler leaves the event skipped.
    Unbind(wxEVT_LEFT_DCLICK, &ArticleViewer::OnLeftDouble, edit);
    Unbind(wxEVT_MOUSEWHEEL, &ArticleViewer::OnMouseWheel, edit);
    Unbind(wxEVT_SET_FOCUS, &ArticleViewer::OnSetFocus, edit);
    Unbind(wxEVT_KEY_DOWN, &ArticleViewer::OnKeyDown, edit);
    Unbind(wxEVT_CHAR, &ArticleViewer::OnChar, edit);
    Unbind(wxEVT_UPDATE_UI, &ArticleViewer::OnUpdateCommand, edit, CM_EDITCOPY);
    Bind(wxEVT_LEFT_DCLICK, &ArticleViewer::ViewerLeftDouble, this);
    Bind(wxEVT_MOUSEWHEEL, &ArticleViewer::ViewerWheel, this);
    Bind(wxEVT_SET_FOCUS, &ArticleViewer::ViewerFocus, this);
    Bind(wxEVT_KEY_DOWN, &ArticleViewer::ViewerKeyDown, this);
    Bind(wxEVT_CHAR, &ArticleViewer::ViewerChar, this);
    Bind(wxEVT_UPDATE_UI, &ArticleViewer::ViewerUpdateCopy, this, CM_EDITCOPY);
    Bind(wxEVT_MIDDLE_DOWN, &ArticleViewer::ViewerMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &ArticleViewer::ViewerMiddleUp, this);
    if (m_view)
        SetPictures(&m_view->GetPictures());
}

ArticleViewer::~ArticleViewer() = default;

// The parameters are read again with each text, so changed settings take effect with the next
// message.
void ArticleViewer::SetText(TextBuf* buffer)
{
    SetBuffer(buffer);
    ApplySettings();
}

// Passes the same parameters as the constructor does; a setting added to one belongs in the other
// too.
void ArticleViewer::ApplySettings()
{
    Configure(0, GetParamInt(PRM_Article_TabSpacing), GetParamInt(PRM_Article_Margins),
              GetParamBool(PRM_Article_ShowDividers), GetParamBool(PRM_URL_Highlight), GetParamBool(PRM_URL_Underline),
              GetParamBool(PRM_Article_URLHandCursorPlain), BodyFont(m_view),
              GetParamString(PRM_Article_QuotedTextMarkers));
}

// The positions in m_sections must belong to the text now in the buffer, or the jump lands in the
// wrong place.
void ArticleViewer::ScrollToSection(int32_t index)
{
    GoToPosition(m_sections.GetPosition(index));
}

// Either pointer may be null when the caller needs only the other end.
void ArticleViewer::GetSelection(int* caret, int* anchor)
{
    int c = 0, a = 0;
    BigEdit::GetSelection(c, a);
    if (caret)
        *caret = c;
    if (anchor)
        *anchor = a;
}

// ---- speed menu, copy, drag ----

int ArticleViewer::SpeedMenuIndex()
{
    Pane* pane = m_pane ? m_pane->GetHostPane() : nullptr;
    // Picture lines are tested first and rule out a text selection, so the two flags are never
    // both true. Without a host pane the folder kind is 0, which leads to the ordinary menu.
    const bool attachments = SelectionIsPictureLines();
    return ChooseArticleSpeedMenu(attachments, !attachments && BigEdit::HasSelection(), IsCaretInUrl(),
                                  pane ? pane->GetFolderKind() : 0);
}

std::unique_ptr<wxMenu> ArticleViewer::GetSpeedMenu()
{
    // The editor owns and destroys the menu it shows, so it gets its own copy; the
    // view's cache serves the HTML viewer.
    return std::unique_ptr<wxMenu>(Resources::LoadMenu(kArticleSpeedMenuNames[SpeedMenuIndex()]));
}

// Selected picture lines are dragged as the sections they stand for, anything else as text by the
// editor.
wxDataObject* ArticleViewer::CreateDragData(int& allowedEffects)
{
    if (!m_view || !SelectionIsPictureLines())
        return BigEdit::CreateDragData(allowedEffects);
    int caret = 0, anchor = 0;
    GetSelection(&caret, &anchor);
    wxDataObject* data = m_view->CreateSectionData(caret, anchor);
    // When the view makes no data object, the caller gets null and its effects stay as they were.
    if (data)
        allowedEffects = kSectionDragEffects;
    return data;
}

// Makes the same split as CreateDragData: sections through the view, text through the editor.
void ArticleViewer::Copy()
{
    if (!m_view || !SelectionIsPictureLines()) {
        BigEdit::Copy();
        return;
    }
    int caret = 0, anchor = 0;
    GetSelection(&caret, &anchor);
    m_view->CopySections(caret, anchor);
}

void ArticleViewer::OnUpdateCopy(wxUpdateUIEvent& event)
{
    // Text goes through the editor's command handler, sections through their data
    // object: without the one that does the work the command stays disabled.
    bool enabled = false;
    // Without a buffer, or with nothing selected, the command stays disabled.
    if (GetBuffer()) {
        if (SelectionIsPictureLines()) {
            enabled = m_view && HasSectionDataMaker();
        } else if (BigEdit::HasSelection()) {
            EditCommandHandler* handler = GetEditCommandHandler();
            enabled = handler && handler->IsEnabled(*this, CM_EDITCOPY);
        }
    }
    event.Enable(enabled);
}

// ---- undo: the browse window's list, and the program's ----

MoveUndoList* ArticleViewer::UndoList()
{
    // Null while the pane stands alone or is missing; the callers below then do nothing or disable
    // their command.
    Pane* pane = m_pane ? m_pane->GetHostPane() : nullptr;
    return pane ? pane->GetUndoList() : nullptr;
}

// OnUpdateUndo asks CanUndoNewest about the same list, so a change here needs its match there.
bool ArticleViewer::Undo()
{
    MoveUndoList* list = UndoList();
    return list && UndoNewest(*list);
}

bool ArticleViewer::Redo()
{
    MoveUndoList* list = UndoList();
    return list && list->Redo();
}

void ArticleViewer::OnUndo(wxCommandEvent&)
{
    Undo();
}

void ArticleViewer::OnRedo(wxCommandEvent&)
{
    Redo();
}

void ArticleViewer::OnUpdateUndo(wxUpdateUIEvent& event)
{
    MoveUndoList* list = UndoList();
    event.Enable(list && CanUndoNewest(*list));
}

void ArticleViewer::OnUpdateRedo(wxUpdateUIEvent& event)
{
    MoveUndoList* list = UndoList();
    event.Enable(list && list->CanRedo());
}

// ---- mouse, focus, keys ----

void ArticleViewer::ViewerLeftDouble(wxMouseEvent& event)
{
    // When double clicks are set to open the index, the word is not even tried. Otherwise the pane
    // hears of the click only if DoubleClickWord returns false.
    if (!GetParamBool(PRM_Article_DblClkOpensIndex) && DoubleClickWord(event.ShiftDown()))
        return;
    if (m_pane)
        m_pane->OnViewerDoubleClick();
}

void ArticleViewer::ViewerMiddleDown(wxMouseEvent&)
{
    if (m_wheel.OnMiddleDown(GetParamBool(PRM_Browser_EnableWheelButton), HasWheelMouse()) && m_pane)
        m_pane->OnWheelButton(GetParamBool(PRM_Browser_WheelButtonPagesDown));
}

void ArticleViewer::ViewerMiddleUp(wxMouseEvent&)
{
    if (m_wheel.OnMiddleUp(GetParamBool(PRM_Browser_EnableWheelButton), HasWheelMouse()) && m_pane)
        m_pane->OnWheelButton(GetParamBool(PRM_Browser_WheelButtonPagesDown));
}

void ArticleViewer::ViewerWheel(wxMouseEvent& event)
{
    // Noted before Shift is looked at, so that any turn with the middle button down keeps its
    // release from paging.
    m_wheel.OnWheel();
    // A turn with Shift held never scrolls the text.
    if (!event.ShiftDown()) {
        OnMouseWheel(event);
        return;
    }
    // Shift with the wheel turned toward the user goes back to the message list.
    if (event.GetWheelRotation() < 0 && m_pane)
        m_pane->ActivateListPane();
}

void ArticleViewer::ViewerFocus(wxFocusEvent& event)
{
    if (m_pane)
        m_pane->OnViewerFocus();
    // The editor's handler is no longer bound, so it has to be called here, with or without a
    // pane.
    OnSetFocus(event);
}

void ArticleViewer::ViewerKeyDown(wxKeyEvent& event)
{
    // The pane skips the keys it leaves to the editor.
    event.Skip(false);
    // The skip flag carries the pane's answer: cleared beforehand, it is set afterwards only if
    // the pane leaves the key alone. Without a pane it is set here, so each key goes to the
    // editor.
    if (m_pane)
        m_pane->OnViewerKeyDown(event);
    else
        event.Skip();
    if (event.GetSkipped()) {
        // Cleared again so that the editor's handler decides afresh whether the event goes
        // further. In wxWidgets a key-down event that is not skipped produces no character event.
        event.Skip(false);
        OnKeyDown(event);
    }
}

// Uses the skip flag as ViewerKeyDown does, with the pane first and the editor second.
void ArticleViewer::ViewerChar(wxKeyEvent& event)
{
    event.Skip(false);
    if (m_pane)
        m_pane->OnViewerChar(event);
    else
        event.Skip();
    if (event.GetSkipped()) {
        event.Skip(false);
        OnChar(event);
    }
}
