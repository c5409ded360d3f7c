/*
 * Shows a text buffer in a scrolling wx window and carries out edits on it. The layout object
 * m_lay holds the buffer, the display rows, the caret, the anchor and the scroll position; the
 * window's methods change that state and then repaint. Many of them do so inside an
 * EditRedrawScope, which copies the visible rows on entry and on exit invalidates only what
 * differs, then brings scroll bars, caret and mouse cursor up to date. The first paint gives the
 * layout its size and sets m_layoutValid, and until then a scope repaints nothing. Menu commands
 * go through RunEditCommand to a shared command handler, while undo records come back through
 * ApplyEdit.
 */
#include "display/edit/BigEdit.h"

#include "display/edit/EditCommands.h"
#include "display/edit/EditRedrawScope.h"
#include "display/text/TextBufStream.h"
#include "options/Colors.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/dnd/DataObject.h"

#include <wx/caret.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/pen.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

// Colour ids in the order of the EDITCOLOUR_ slots, which LoadColours uses as the index. A new
// slot needs an entry at the same place in both tables. Id 67 stands in both, so viewer and editor
// share that colour.
const int kViewerColourIds[EDITCOLOUR_SLOTS] = {61, 62, 63, 64, 65, 66, 67, 68, 69};
const int kEditorColourIds[EDITCOLOUR_SLOTS] = {71, 72, 73, 74, 75, 76, 67, 77, 78};

namespace bigedit {

// The commands of the control's table that the command handler carries out.
const int kHandledCommands[] = {CM_EDITCUT, CM_EDITCOPY, CM_EDITPASTE, CM_EDITPASTEQUOTE, CM_EDITPASTEQUOTESPECIAL,
                                CM_EDITDELETE, CM_EDITROT13, CM_FILEIMPORT, CM_EDITFIND, CM_EDITFINDNEXT,
                                CM_LAUNCHURL, CM_ADDTOFAVORITES, CM_COPYURL, CM_JUMPTOMSG, CM_ADDURLTOADRSBOOK};

// The ids of the control's two timers.
constexpr int kDragTimerId = 1;
constexpr int kAutoScrollTimerId = 2;

// The selection as text (a URL also as a file list), with the drag record.
wxDataObject* DefaultDragData(const std::string& text, bool isUrl, const std::string& privateBytes)
{
    FDataObject* data = isUrl ? static_cast<FDataObject*>(new UrlDataObject(text, text, text))
                              : new TextDataObject(text);
    data->SetPrivateData(privateBytes.data(), privateBytes.size());
    return data;
}

// Returned by reference so that SetEditDragDataFactory can replace the stored factory. As a local
// static it is built on first use, whatever the order in which other statics are initialized.
EditDragDataFactory& DragDataFactory()
{
    static EditDragDataFactory factory = DefaultDragData;
    return factory;
}

int KeyStateOf(const wxMouseEvent& event)
{
    return (event.LeftIsDown() ? DRAGKEY_LBUTTON : 0) | (event.RightIsDown() ? DRAGKEY_RBUTTON : 0) |
           (event.ShiftDown() ? DRAGKEY_SHIFT : 0) | (event.ControlDown() ? DRAGKEY_CONTROL : 0);
}

EditMenuRunner& MenuRunner()
{
    static EditMenuRunner runner;
    return runner;
}

} // namespace bigedit

EditMenuRunner SetEditMenuRunner(EditMenuRunner runner)
{
    // The old runner is moved out, so the slot must be assigned again before anyone uses it.
    // Handing the old one back lets a caller put it in place again later.
    EditMenuRunner previous = std::move(bigedit::MenuRunner());
    bigedit::MenuRunner() = std::move(runner);
    return previous;
}

EditDragDataFactory SetEditDragDataFactory(EditDragDataFactory factory)
{
    EditDragDataFactory previous = std::move(bigedit::DragDataFactory());
    // An empty factory brings back the default. CreateDragData calls the stored factory without
    // testing it, so the slot must not be left empty.
    bigedit::DragDataFactory() = factory ? std::move(factory) : EditDragDataFactory(bigedit::DefaultDragData);
    return previous;
}

// Takes the state that the destructor compares with. The rows are copied as whole objects, because
// an edit inside the scope may rebuild or discard the layout's own rows. Declare the scope before
// the first change, or that change is missed.
EditRedrawScope::EditRedrawScope(BigEdit& edit)
    : m_edit(edit),
      m_changed(edit.m_lay.rows.IsChanged()),
      m_oldTopRow(edit.m_lay.topRow),
      m_oldVisible(edit.m_lay.visibleRows),
      m_oldHScroll(edit.m_lay.hScroll),
      m_oldCaret(edit.m_lay.caretPoint),
      m_oldAnchor(edit.m_lay.anchorPoint),
      m_oldCaretPos(edit.m_lay.caret)
{
    // Only the rows on screen are compared, so only they are kept.
    const DisplayRowList& rows = edit.m_lay.rows;
    std::vector<DisplayRowPtr> copy;
    // Copy k is layout row m_oldTopRow + k, so the copies are indexed by screen line. With top row
    // 10 and 20 visible rows, rows 10 to 30 are kept, fewer if the list ends earlier.
    for (int32_t i = m_oldTopRow; i < rows.Count() && i < m_oldTopRow + m_oldVisible + 1; ++i)
        copy.push_back(std::make_unique<DisplayRow>(*rows.Row(i)));
    m_oldRows.Append(std::move(copy));
    // Cleared here so that a set flag at the end means a change made within the scope.
    edit.m_lay.rows.ResetChanged();
}

// Finds what has to be repainted by comparing screen lines, not buffer rows, then paints it at
// once. A sideways scroll dirties the whole client area, a row change only the lines that differ,
// and a caret or anchor change only the part where the selection differs.
EditRedrawScope::~EditRedrawScope()
{
    EditLayout& lay = m_edit.m_lay;
    // Before the first paint there is nothing on the screen to correct; OnPaint will lay out and
    // draw.
    if (!m_edit.m_layoutValid)
        return;
    const wxSize client = m_edit.GetClientSize();
    wxRegion dirty;
    if (lay.hScroll != m_oldHScroll) {
        dirty.Union(wxRect(0, 0, client.x, client.y));
    } else if (lay.rows.IsChanged() || lay.topRow != m_oldTopRow) {
        const bool links = lay.options.highlightUrls || lay.options.underlineUrls;
        // The larger count covers lines that existed only before or only after, for example when
        // the text became shorter and old rows must be wiped.
        const int rowsToCompare = std::max(m_oldVisible, lay.visibleRows);
        bool firstDifference = true;
        for (int k = 0; k < rowsToCompare; ++k) {
            const int32_t j = lay.topRow + k;
            const bool haveOld = k < m_oldRows.Count();
            const bool haveNew = j < lay.rows.Count() && k < lay.visibleRows;
            if (!haveOld && !haveNew)
                break;
            // A result of 2 means the line needs no painting, 1 allows painting from the first
            // differing character, and 0 repaints the whole line. A line present on one side only
            // gets 0.
            const int same = haveOld && haveNew ? lay.rows.CompareRows(j, m_oldRows, k, links) : 0;
            if (same == 2)
                continue;
            const wxRect row(0, k * lay.lineHeight, client.x, lay.lineHeight);
            // Only the first differing line gets the narrower rectangle; later ones are painted at
            // full width.
            if (same == 1 && firstDifference) {
                const char* a = lay.rows.RowText(j);
                const char* b = m_oldRows.RowText(k);
                int32_t common = 0;
                const int32_t n = std::min(lay.rows.RowLength(j), m_oldRows.RowLength(k));
                while (common < n && a[common] == b[common])
                    ++common;
                // Typing changes the row from the old caret on: its x is known
                // without measuring the row again.
                const int caretColumn = m_oldCaret.row == m_oldTopRow + k
                                            ? static_cast<int>(m_oldCaretPos - m_oldRows.RowStart(k))
                                            : -1;
                // The saved caret x serves only if the caret stood within the unchanged beginning.
                // Typing at the end of "hello" gives caret column 5 and 5 common characters, so
                // the saved x is used. Backspace there leaves 4 in common, the caret column lies
                // beyond them, and the width of 4 characters is measured instead.
                const int width = caretColumn >= 0 && caretColumn <= common ? m_oldCaret.x
                                                                            : lay.RowTextWidth(j, common);
                const int x = std::max(0, width + lay.TextOriginX());
                dirty.Union(wxRect(x, row.y, std::max(0, client.x - x), row.height));
            } else {
                dirty.Union(row);
            }
            firstDifference = false;
        }
    }
    lay.rows.ResetChanged();
    if (m_oldCaret != lay.caretPoint || m_oldAnchor != lay.anchorPoint) {
        // The selection before and after, with the old rows' positions on the screen.
        wxRegion before, after;
        std::swap(lay.topRow, m_oldTopRow);
        for (const wxRect& r : lay.SelectionRegion(m_oldCaret, m_oldAnchor))
            before.Union(r);
        std::swap(lay.topRow, m_oldTopRow);
        for (const wxRect& r : lay.SelectionRegion(lay.caretPoint, lay.anchorPoint))
            after.Union(r);
        // The exclusive or keeps what was selected before or after but not both. Extending a long
        // selection by one character thus dirties that character's area and not the whole
        // selection.
        before.Xor(after);
        if (!before.IsEmpty())
            dirty.Union(before);
    }
    if (!dirty.IsEmpty()) {
        // The region is reduced to its bounding box, so lines between two dirty ones are painted
        // too. Update paints right away, before the caret is placed below.
        m_edit.RefreshRect(dirty.GetBox(), false);
        m_edit.Update();
    }
    m_edit.UpdateScrollBars();
    m_edit.PlaceCaret();
    // The text under a resting mouse may have changed without any mouse event, so the cursor shape
    // is worked out again from the current mouse position.
    m_edit.UpdateCursorAt(m_edit.ScreenToClient(wxGetMousePosition()));
}

// ---- construction ----

BigEdit::BigEdit(wxWindow* parent, wxWindowID id, long style, bool readOnly, bool wrapToWindow, bool showDividers,
                 bool highlightUrls, bool underlineUrls, bool urlHandCursor, int wrapColumn, int tabColumns,
                 int marginChars, const FontSpec& font, const int* colourIds, const std::string& quoteMarkers,
                 const char* spellText, ParamId scrollLockParam)
    : m_readOnly(readOnly),
      m_fontSpec(font),
      m_colourIds(colourIds),
      m_scrollLockParam(scrollLockParam),
      m_spellText(spellText ? spellText : ""),
      m_measureBitmap(1, 1),
      m_measure(m_measureDc),
      m_lay(&m_measure),
      m_dragTimer(this, bigedit::kDragTimerId),
      m_autoScroll(this, bigedit::kAutoScrollTimerId)
{
    EditOptions& o = m_lay.options;
    o.wrapToWindow = wrapToWindow;
    o.showDividers = showDividers;
    o.highlightUrls = highlightUrls;
    o.underlineUrls = underlineUrls;
    o.urlHandCursor = urlHandCursor;
    o.wrapColumn = wrapColumn;
    o.tabColumns = tabColumns;
    o.marginChars = marginChars;
    o.quoteMarkers = quoteMarkers;
    o.hideQuotedMarker = GetParamString(PRM_Article_HideQuotedMarker);
    m_scrollLock = GetParamBool(scrollLockParam);
    // Overwrite mode is for editors only; a read-only control ignores the stored setting.
    m_overwrite = !readOnly && GetParamBool(PRM_Message_Overwrite);
    // The desktop's drag settings, with the customary values where it has none.
    const int doubleClick = GetSystemMetricOr(wxSYS_DCLICK_MSEC, 200);
    m_dragDelay = 200;
    // The right button waits for the double-click time as well: with 500 ms for a double click the
    // delay is 700 ms, with the fallback of 200 it is 400.
    m_rightDragDelay = doubleClick + m_dragDelay;
    m_dragMinDist = GetSystemMetricOr(wxSYS_DRAG_X, 2);
    m_dragDropMenu.reset(Resources::LoadMenu("SPEEDMENU_DRAGDROP"));
    // A memory DC can measure text only while a bitmap is selected into it; a single pixel is
    // enough. This must come before ApplyFont, which measures.
    m_measureDc.SelectObject(m_measureBitmap);

    // The window itself is created only here, after the options are stored. wxWANTS_CHARS makes
    // Tab, Enter and the arrow keys reach the control instead of serving dialog navigation.
    Create(parent, id, wxDefaultPosition, wxDefaultSize, style | wxWANTS_CHARS | wxVSCROLL | wxHSCROLL);
    // Set before ApplyFont, which passes frameWidth on to SetMetrics.
    m_lay.frameWidth = GetFrameBorderX(this);
    LoadColours();
    // The system no longer erases the background, so PaintRows has to fill the area around and
    // below the text itself, or old pixels would stay.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(m_colours[EDITCOLOUR_BACKGROUND]);
    // A range of 101 with a thumb of 1 gives positions 0 to 100, the percentages UpdateScrollBars
    // computes.
    SetScrollbar(wxVERTICAL, 0, 1, 101);
    SetScrollbar(wxHORIZONTAL, 0, 1, 101);
    SetCaret(new wxCaret(this, 1, 1));
    GetCaret()->Show();
    SetCursor(wxCursor(wxCURSOR_IBEAM));
    // Brings the layout to its empty state; a buffer is supplied later through the same method.
    SetBuffer(nullptr);
    ApplyFont();

    Bind(wxEVT_PAINT, &BigEdit::OnPaint, this);
    Bind(wxEVT_SIZE, &BigEdit::OnSize, this);
    Bind(wxEVT_KEY_DOWN, &BigEdit::OnKeyDown, this);
    Bind(wxEVT_CHAR, &BigEdit::OnChar, this);
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                      wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                      wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &BigEdit::OnScrollWin, this);
    Bind(wxEVT_LEFT_DOWN, &BigEdit::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &BigEdit::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &BigEdit::OnLeftDouble, this);
    Bind(wxEVT_RIGHT_DOWN, &BigEdit::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &BigEdit::OnRightUp, this);
    Bind(wxEVT_MOTION, &BigEdit::OnMouseMove, this);
    Bind(wxEVT_SET_FOCUS, &BigEdit::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &BigEdit::OnKillFocus, this);
    Bind(wxEVT_MOUSEWHEEL, &BigEdit::OnMouseWheel, this);
    Bind(wxEVT_CONTEXT_MENU, &BigEdit::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &BigEdit::OnCaptureLost, this);
    // Both timers send the same event type to this window, and the id alone leads each to its
    // handler.
    Bind(wxEVT_TIMER, &BigEdit::OnDragTimer, this, bigedit::kDragTimerId);
    Bind(wxEVT_TIMER, &BigEdit::OnAutoScroll, this, bigedit::kAutoScrollTimerId);
    Bind(PELBO_EVT_PARAMS_CHANGED, &BigEdit::OnParamsChanged, this);
    Bind(wxEVT_MENU, &BigEdit::OnUndo, this, CM_EDITUNDO);
    Bind(wxEVT_MENU, &BigEdit::OnRedo, this, CM_EDITREDO);
    Bind(wxEVT_UPDATE_UI, &BigEdit::OnUpdateUndo, this, CM_EDITUNDO);
    Bind(wxEVT_UPDATE_UI, &BigEdit::OnUpdateRedo, this, CM_EDITREDO);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, CM_EDITSELECTALL);
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& e) { e.Enable(m_lay.buffer && !m_lay.buffer->IsEmpty()); }, CM_EDITSELECTALL);
    // Each id in the table gets both a menu and an update handler, so adding a command there is
    // enough to route it to the command handler.
    for (int id : bigedit::kHandledCommands) {
        Bind(wxEVT_MENU, &BigEdit::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &BigEdit::OnUpdateCommand, this, id);
    }
    // Binds the whole id range, so the ids from CM_DROPMOVE to CM_DROPCOPYQUOTESPECIAL must stay
    // consecutive and free of unrelated commands.
    Bind(wxEVT_MENU, &BigEdit::OnDropMenu, this, CM_DROPMOVE, CM_DROPCOPYQUOTESPECIAL);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(IsDropEntryEnabled(e.GetId())); }, CM_DROPMOVE,
         CM_DROPCOPYQUOTESPECIAL);

    // A read-only control registers no target and so takes no drops.
    if (!m_readOnly)
        m_dropTarget = RegisterDropTarget(this, this);
}

BigEdit::~BigEdit()
{
    // Goes first, so that no drop can reach a control that is being taken down.
    m_dropTarget.reset();
    // The true argument tells the spelling hook that the control is going away; NotifySpelling
    // passes false for ordinary changes.
    if (const auto& notify = GetEditSpellingHooks().notify)
        notify(this, true);
    m_dragTimer.Stop();
    m_autoScroll.Stop();
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
}

// Without an id table each slot becomes black. The background brush is made again here because
// PaintRows fills with the brush, not with the colour slot; the window's own background colour is
// left to the caller.
void BigEdit::LoadColours()
{
    for (int i = 0; i < EDITCOLOUR_SLOTS; ++i)
        m_colours[i] = m_colourIds ? GetColor(m_colourIds[i]) : *wxBLACK;
    m_background = wxBrush(m_colours[EDITCOLOUR_BACKGROUND], wxBRUSHSTYLE_SOLID);
}

// Creates the font and derives from it the row height, the average character width and the caret
// size. It then lays out again, but only if a first paint has already happened.
void BigEdit::ApplyFont()
{
    m_fontSpec.CreateFont(m_font);
    if (!m_font.IsOk())
        m_font = *wxNORMAL_FONT;
    m_measureDc.SetFont(m_font);
    int average = 8, height = 16, leading = 0;
    GetFontMetrics(m_measureDc, &m_font, &average, &height, &leading, nullptr, nullptr, nullptr, nullptr);
    int lineHeight = height + leading;
    m_linkFont.reset();
    if (m_lay.options.underlineUrls) {
        m_linkFont = std::make_unique<wxFont>(m_font);
        m_linkFont->SetUnderlined(true);
        int linkHeight = 0, linkLeading = 0;
        GetFontMetrics(m_measureDc, m_linkFont.get(), nullptr, &linkHeight, &linkLeading, nullptr, nullptr, nullptr,
                       nullptr);
        // Rows all have one height, so it must suit both fonts: text 16 high and links 18 high,
        // each with no leading, give rows of 18.
        lineHeight = std::max(lineHeight, linkHeight + linkLeading);
        leading = std::max(leading, linkLeading);
        // The text font goes back into the measuring DC, since the layout measures rows through
        // it.
        m_measureDc.SetFont(m_font);
    }
    m_lay.SetMetrics(lineHeight, average, leading, m_lay.frameWidth);
    m_lay.SetHScroll(m_lay.hScroll);
    // A quarter of the average character width, but at least 2 pixels: a width of 8 gives 2, and
    // 16 gives 4.
    m_caretWidth = std::max(2, m_lay.avgCharWidth / 4);
    if (wxCaret* caret = GetCaret()) {
        // Hide and Show are counted by wxCaret, so the two calls must stay paired around the
        // resize.
        caret->Hide();
        caret->SetSize(m_caretWidth, m_lay.lineHeight);
        caret->Show();
    }
    m_lay.UpdatePoints();
    if (m_layoutValid && m_lay.buffer) {
        LayoutFromTop();
        Refresh(false);
    }
    UpdateScrollBars();
}

// ---- public operations ----

void BigEdit::SetBuffer(TextBuf* buffer)
{
    // Positions and rows belong to one particular buffer, so caret, anchor, top position, scroll
    // offset and rows are all reset along with it. Keeping any of them could leave a position
    // beyond the end of a shorter text.
    m_lay.buffer = buffer;
    m_lay.anchor = m_lay.caret = 0;
    m_lay.topPos = 0;
    m_lay.caretPoint = m_lay.anchorPoint = RowPoint{};
    m_lay.hScroll = 0;
    m_lay.rows.Clear();
    // A control not yet painted gets its layout from the first OnPaint.
    if (IsShown() && m_layoutValid) {
        LayoutFromTop();
        UpdateScrollBars();
        Refresh(false);
    }
}

// Null is allowed: PaintRows then leaves the area of a 'C' block blank.
void BigEdit::SetPictures(AttachmentPictures* pictures)
{
    m_lay.pictures = pictures;
    Relayout();
}

// Gives the caret first and the anchor second, the reverse of the parameter order of SelectRange.
// Both are 0 without a buffer.
void BigEdit::GetSelection(int& caret, int& anchor) const
{
    caret = m_lay.buffer ? static_cast<int>(m_lay.caret) : 0;
    anchor = m_lay.buffer ? static_cast<int>(m_lay.anchor) : 0;
}

// The positions are stored as given, without clamping, so the caller must pass positions that lie
// in the buffer. The anchor may lie after the caret.
void BigEdit::SelectRange(TextPos anchor, TextPos caret)
{
    if (!m_lay.buffer)
        return;
    EditRedrawScope scope(*this);
    m_lay.anchor = anchor;
    m_lay.caret = caret;
    // The row points must match the new positions before the layout is asked to bring the caret
    // into view.
    m_lay.UpdatePoints();
    m_lay.EnsureCaretVisible();
}

// With both URL options off no text counts as a URL here. The range is half-open: a URL at 10 with
// length 5 contains carets 10 to 14, while 15, just behind it, is outside.
bool BigEdit::IsCaretInUrl() const
{
    if (!m_lay.buffer || !(m_lay.options.highlightUrls || m_lay.options.underlineUrls))
        return false;
    TextPos start;
    int32_t length = 0;
    return m_lay.buffer->FindUrl(m_lay.caret, start, length, false) && start <= m_lay.caret &&
           m_lay.caret < start + length;
}

// True when the lines the selection touches are 'C' directive lines. Whole lines are tested, so a
// selection of a few characters counts for its entire line, and a bare caret for the line it
// stands in.
bool BigEdit::SelectionIsPictureLines() const
{
    TextBuf* buffer = m_lay.buffer;
    if (!buffer)
        return false;
    TextLine line = buffer->LineAt(m_lay.SelectionStart());
    const TextLine last = buffer->LineAt(m_lay.SelectionEnd());
    bool firstLine = true;
    for (;;) {
        if (line.length == 0) {
            // Empty lines are accepted between and after picture lines, but not as the first line,
            // so a selection of nothing but empty lines does not qualify.
            if (firstLine)
                return false;
        } else {
            const char* text = buffer->LineText(line);
            if (!IsDirectiveLineStart(text, line.length) || DirectiveKind(text, line.length) != 'C')
                return false;
        }
        firstLine = false;
        // Stops once the line holding the selection's end has been tested, or when the buffer has
        // no further line.
        if (line.start >= last.start || line.start == TextPos::EndOfText)
            return true;
        line = buffer->NextLine(line);
        if (line.start == TextPos::PastEnd || line.start == TextPos::EndOfText)
            return true;
    }
}

// Returns true when there is nothing further to show, without scrolling, and false after moving
// down a page. A missing buffer counts as being at the end.
bool BigEdit::PageDownOrAtEnd()
{
    if (!m_lay.buffer || m_lay.IsEndRow(m_lay.LastVisibleRow()))
        return true;
    EditRedrawScope scope(*this);
    // One row of the old page stays visible: 20 visible rows scroll by 19. A window of one row
    // still moves by 1.
    m_lay.ScrollRowsDown(std::max(1, m_lay.visibleRows - 1));
    return false;
}

// Makes the position the top of the layout and collapses the selection onto it. Values outside the
// text are clamped, so -5 goes to 0. The whole window is repainted instead of using a redraw
// scope, as hardly any line would match.
void BigEdit::GoToPosition(int pos)
{
    if (!m_lay.buffer)
        return;
    const TextPos target = std::clamp<int32_t>(pos, 0, m_lay.buffer->EndPos());
    m_lay.topPos = target;
    m_lay.anchor = m_lay.caret = target;
    LayoutFromTop();
    UpdateScrollBars();
    Refresh(false);
}

void BigEdit::Relayout()
{
    if (!m_lay.buffer)
        return;
    LayoutFromTop();
    UpdateScrollBars();
    Refresh(false);
}

// Null when there is no buffer or nothing is selected, so callers must test the result.
std::unique_ptr<ITextBufStream> BigEdit::OpenSelectionStream() const
{
    if (!m_lay.buffer || !HasSelection())
        return nullptr;
    return std::make_unique<ITextBufStream>(*m_lay.buffer, m_lay.SelectionStart(), m_lay.SelectionEnd());
}

// Deletes the selection, if there is one, inserts the text at its start and records both as a
// single undo step. An empty text therefore works as a plain delete, and an empty selection as a
// plain insert.
void BigEdit::ReplaceSelection(const std::string& text)
{
    if (m_readOnly || !m_lay.buffer)
        return;
    EditRedrawScope scope(*this);
    // Taken before the buffer changes, so that undo can restore the selection as it was, including
    // its direction.
    const TextPos caret = m_lay.caret, anchor = m_lay.anchor;
    const TextPos start = m_lay.SelectionStart();
    Ptr<TextBuf> removed;
    if (HasSelection())
        m_lay.buffer->Delete(start, m_lay.SelectionEnd() - start, &removed);
    const TextPos end = m_lay.buffer->InsertText(start, text.data(), static_cast<int32_t>(text.size()));
    // Replacing 10 to 14 with "ab" deletes 4 characters and ends at 12. The record then holds the
    // removed text for position 10 and the 2 inserted characters at 10. The count comes from the
    // end that InsertText returned, not from the size of the argument. With nothing selected,
    // removed stays as initialized.
    m_undo.Record(0, caret, anchor, start, removed, start, end - start);
    m_lay.anchor = m_lay.caret = end;
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
    NotifySpelling();
}

void BigEdit::SetWrapToWindow(bool on)
{
    // An unchanged setting must not cost a full layout and repaint.
    if (m_lay.options.wrapToWindow == on)
        return;
    m_lay.options.wrapToWindow = on;
    Relayout();
}

void BigEdit::Configure(int wrapColumn, int tabColumns, int marginChars, bool showDividers, bool highlightUrls,
                        bool underlineUrls, bool urlHandCursor, const FontSpec& font, const std::string& quoteMarkers)
{
    EditOptions& o = m_lay.options;
    o.wrapColumn = wrapColumn;
    o.tabColumns = tabColumns;
    o.marginChars = marginChars;
    o.showDividers = showDividers;
    o.highlightUrls = highlightUrls;
    o.underlineUrls = underlineUrls;
    o.urlHandCursor = urlHandCursor;
    o.quoteMarkers = quoteMarkers;
    m_fontSpec = font;
    // The size is given to the layout twice. ApplyFont may lay out by itself and needs the new
    // options in effect; afterwards the number of rows that fit has to be worked out again from
    // the new line height.
    m_lay.SetClientSize(GetClientSize().x, GetClientSize().y);
    ApplyFont();
    m_lay.SetClientSize(GetClientSize().x, GetClientSize().y);
    if (m_layoutValid && m_lay.buffer) {
        LayoutFromTop();
        Refresh(false);
    }
}

// Carries out one undo or redo record: deletes count characters at back, inserts text at at, and
// sets caret and anchor from the record. The deleted text comes out through removed, from which
// the caller can form the opposite step. It records nothing in m_undo itself.
void BigEdit::ApplyEdit(const UndoRecord& record, Ptr<TextBuf>& removed)
{
    TextBuf* buffer = m_lay.buffer;
    if (!buffer)
        return;
    EditRedrawScope scope(*this);
    // Rot13 is its own inverse, so the same range is simply converted once more and no text needs
    // to be kept.
    if (record.kind == 3) {
        buffer->Rot13(record.at, record.count);
    } else {
        if (record.count > 0)
            buffer->Delete(record.back, record.count, &removed);
        if (record.text) {
            // The insert position refers to the text before the deletion. If the deletion lies in
            // front of it, it moves back by the deleted count: back 5, count 3 and at 12 insert at
            // 9.
            TextPos at = record.at;
            if (record.back < record.at)
                at -= record.count;
            buffer->InsertBuf(at, *record.text);
        }
    }
    // Set before the layout runs, so that caret and anchor already refer to the changed text.
    m_lay.caret = record.selectionA;
    m_lay.anchor = record.selectionB;
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
    NotifySpelling();
}

// Returns false, having done nothing, without a buffer, without a handler or when the handler
// reports the command disabled. The test is made here again because a command can also be run from
// code, with no menu update before it.
bool BigEdit::RunEditCommand(int id, bool shift)
{
    EditCommandHandler* handler = GetEditCommandHandler();
    if (!m_lay.buffer || !handler || !handler->IsEnabled(*this, id))
        return false;
    handler->Run(*this, id, shift);
    return true;
}

// ---- the virtual operations ----

std::unique_ptr<wxMenu> BigEdit::GetSpeedMenu()
{
    // Null means no menu of its own; a derived control can supply one.
    return nullptr;
}

// Needs a buffer, since it is used without a test. A read-only source offers copying only, because
// a move would have to delete the dragged text.
wxDataObject* BigEdit::CreateDragData(int& allowedEffects)
{
    allowedEffects = m_readOnly ? DROPEFFECT_COPY : DROPEFFECT_COPY | DROPEFFECT_MOVE;
    const TextPos start = m_lay.SelectionStart();
    const int32_t length = m_lay.SelectionEnd() - start;
    bool isUrl = false;
    if (m_lay.options.highlightUrls || m_lay.options.underlineUrls) {
        TextPos urlStart;
        int32_t urlLength = 0;
        // The selection is offered as a URL only if it matches one exactly. For a URL at 100 with
        // length 20, selecting 100 to 120 qualifies and 100 to 119 does not.
        isUrl = m_lay.buffer->FindUrl(start, urlStart, urlLength, false) && urlStart == start && urlLength == length;
    }
    // The serial ties the drag to this control and range; it travels along as the data object's
    // private bytes.
    const uint32_t serial = BeginEditDrag(this, start, length);
    return bigedit::DragDataFactory()(m_lay.buffer->CopyToGlobal(start, length), isUrl, EditDragBytes(serial));
}

void BigEdit::Copy()
{
    RunEditCommand(CM_EDITCOPY);
}

void BigEdit::OnUndo(wxCommandEvent& event)
{
    // Skipping passes the command on, so that a parent window can answer undo while a read-only
    // control has the focus. The redo handler and both update handlers do the same.
    if (m_readOnly) {
        event.Skip();
        return;
    }
    RunEditCommand(CM_EDITUNDO);
}

void BigEdit::OnRedo(wxCommandEvent& event)
{
    if (m_readOnly) {
        event.Skip();
        return;
    }
    RunEditCommand(CM_EDITREDO);
}

void BigEdit::OnUpdateUndo(wxUpdateUIEvent& event)
{
    if (m_readOnly) {
        event.Skip();
        return;
    }
    EditCommandHandler* handler = GetEditCommandHandler();
    // Besides the handler's consent there must be a step to undo, so the entry is grey on an empty
    // history.
    event.Enable(m_lay.buffer && handler && handler->IsEnabled(*this, CM_EDITUNDO) && m_undo.CanUndo());
}

void BigEdit::OnUpdateRedo(wxUpdateUIEvent& event)
{
    if (m_readOnly) {
        event.Skip();
        return;
    }
    EditCommandHandler* handler = GetEditCommandHandler();
    event.Enable(m_lay.buffer && handler && handler->IsEnabled(*this, CM_EDITREDO) && m_undo.CanRedo());
}

// False reports that the drop was not taken, which leaves it to the ordinary text handling.
bool BigEdit::DropOnOwner(const DropData&)
{
    return false;
}

void BigEdit::AttachFile(const std::string&) {}

void BigEdit::OnCommand(wxCommandEvent& event)
{
    // Copying goes through Copy, so a derived class that replaces it also changes what the menu
    // command does.
    if (event.GetId() == CM_EDITCOPY) {
        Copy();
        return;
    }
    RunEditCommand(event.GetId(), wxGetKeyState(WXK_SHIFT));
}

void BigEdit::OnUpdateCommand(wxUpdateUIEvent& event)
{
    EditCommandHandler* handler = GetEditCommandHandler();
    event.Enable(m_lay.buffer && handler && handler->IsEnabled(*this, event.GetId()));
}

// ---- layout, scroll bars, caret ----

void BigEdit::LayoutFromTop()
{
    ++m_layoutCount;
    m_lay.LayoutFromTop();
}

void BigEdit::UpdateScrollBars()
{
    // Both bars work in percent. The vertical one shows where the top row starts in the buffer,
    // but 100 once the end row is at the top. The horizontal one relates the offset to the widest
    // row: offset 200 of width 800 gives 25. Without a buffer both stand at 0.
    int v = 0, h = 0;
    if (m_lay.buffer) {
        v = m_lay.buffer->PercentAt(m_lay.rows.Count() > 0 ? m_lay.rows.RowStart(m_lay.topRow) : m_lay.topPos);
        if (m_lay.rows.Count() > 0 && m_lay.IsEndRow(m_lay.topRow))
            v = 100;
        const int w = m_lay.maxRowWidth;
        h = m_lay.hScroll <= 0 ? 0 : m_lay.hScroll >= w ? 100 : m_lay.hScroll * 100 / std::max(1, w);
    }
    // Set only on a real change, which spares the scroll bar a needless redraw.
    if (GetScrollPos(wxVERTICAL) != v)
        SetScrollPos(wxVERTICAL, v);
    if (GetScrollPos(wxHORIZONTAL) != h)
        SetScrollPos(wxHORIZONTAL, h);
}

// Does nothing without the focus. The caret point's x counts from the start of the row's text, so
// the text origin, which takes in margin and sideways scroll, is added to get a window coordinate.
void BigEdit::PlaceCaret()
{
    wxCaret* caret = GetCaret();
    if (!caret || !m_focused)
        return;
    caret->Move(m_lay.caretPoint.x + m_lay.TextOriginX(), m_lay.CaretTop());
}

void BigEdit::SetHScroll(int x)
{
    // False means the offset stayed as it was, and then nothing needs to be repainted.
    if (!m_lay.SetHScroll(x))
        return;
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
    Update();
}

// Moves the caret and repaints by itself just the area where the selection changed. It does not
// scroll, unlike MoveTo, which brings the caret into view but repaints nothing and so belongs
// inside an EditRedrawScope.
void BigEdit::MoveCaretRepaint(TextPos pos, bool extend)
{
    const RowPoint oldCaret = m_lay.caretPoint, oldAnchor = m_lay.anchorPoint;
    if (!m_lay.MoveCaret(pos, extend))
        return;
    wxRegion before, after;
    for (const wxRect& r : m_lay.SelectionRegion(oldCaret, oldAnchor))
        before.Union(r);
    for (const wxRect& r : m_lay.SelectionRegion(m_lay.caretPoint, m_lay.anchorPoint))
        after.Union(r);
    before.Xor(after);
    if (!before.IsEmpty())
        RefreshRect(before.GetBox(), false);
    PlaceCaret();
    NotifySpelling();
}

void BigEdit::MoveTo(TextPos pos, bool extend)
{
    m_lay.MoveCaret(pos, extend);
    m_lay.EnsureCaretVisible();
}

// For when the selection keeps its range but changes its look: PaintRows draws it according to the
// focus, so a focus change has to repaint it.
void BigEdit::RefreshSelection()
{
    wxRegion region;
    for (const wxRect& r : m_lay.SelectionRegion(m_lay.caretPoint, m_lay.anchorPoint))
        region.Union(r);
    if (!region.IsEmpty())
        RefreshRect(region.GetBox(), false);
}

void BigEdit::NotifySpelling()
{
    if (const auto& notify = GetEditSpellingHooks().notify)
        notify(this, false);
}

void BigEdit::UpdateCursorAt(wxPoint point)
{
    // The shape is left alone while a selection is being drawn with the mouse or a drag may be
    // about to start.
    if (m_mouseSelecting || m_dragPending)
        return;
    wxStockCursor shape = wxCURSOR_IBEAM;
    const EditOptions& o = m_lay.options;
    if ((o.highlightUrls || o.underlineUrls) && m_lay.rows.Count() > 0 && point.y >= 0 &&
        GetClientRect().Contains(point)) {
        const int32_t row = std::min<int32_t>(point.y / std::max(1, m_lay.lineHeight) + m_lay.topRow,
                                              m_lay.LastVisibleRow());
        shape = m_lay.rows.CursorAt(row, point.x + m_lay.hScroll - m_lay.leftMargin, true, o.urlHandCursor,
                                    m_lay.tabPixels, this, m_font);
    }
    SetCursor(wxCursor(shape));
}

// ---- size, scrolling, colours ----

void BigEdit::OnSize(wxSizeEvent& event)
{
    event.Skip();
    const wxSize size = GetClientSize();
    const int oldRows = m_lay.visibleRows, oldWrap = m_lay.wrapWidth;
    const bool relayout = m_lay.SetClientSize(size.x, size.y);
    // If neither the number of visible rows nor the wrap width changed, the existing rows still
    // fit and no layout is done.
    if (oldRows == m_lay.visibleRows && oldWrap == m_lay.wrapWidth)
        return;
    if (m_lay.buffer && m_layoutValid && relayout)
        LayoutFromTop();
    m_lay.SetHScroll(m_lay.hScroll);
    UpdateScrollBars();
    Refresh(false);
}

void BigEdit::OnScrollWin(wxScrollWinEvent& event)
{
    if (!m_lay.buffer)
        return;
    // A partial wheel step left over from earlier must not add to wheel movement that follows a
    // scroll by the bar.
    m_wheelRemainder = 0;
    const wxEventType type = event.GetEventType();
    if (event.GetOrientation() == wxVERTICAL) {
        EditRedrawScope scope(*this);
        // A page keeps one row of the previous page in view and is never less than one row.
        const int page = std::max(1, m_lay.visibleRows - 1);
        if (type == wxEVT_SCROLLWIN_LINEUP)
            m_lay.ScrollRowsUp(1);
        else if (type == wxEVT_SCROLLWIN_LINEDOWN)
            m_lay.ScrollRowsDown(1);
        else if (type == wxEVT_SCROLLWIN_PAGEUP)
            m_lay.ScrollRowsUp(page);
        else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
            m_lay.ScrollRowsDown(page);
        else if (type == wxEVT_SCROLLWIN_THUMBTRACK && event.GetPosition() != GetScrollPos(wxVERTICAL))
            m_lay.ScrollToThumb(event.GetPosition());
        return;
    }
    // Sideways, a line step is one average character and a page a quarter of the widest row. The
    // thumb is a percentage and reverses the sum in UpdateScrollBars: 25 of width 800 gives offset
    // 200.
    const int avg = m_lay.avgCharWidth, quarter = m_lay.maxRowWidth / 4;
    if (type == wxEVT_SCROLLWIN_LINEUP)
        SetHScroll(m_lay.hScroll - avg);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        SetHScroll(m_lay.hScroll + avg);
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        SetHScroll(m_lay.hScroll - quarter);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        SetHScroll(m_lay.hScroll + quarter);
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK)
        SetHScroll(event.GetPosition() * std::max(1, m_lay.maxRowWidth) / 100);
}

void BigEdit::OnParamsChanged(ParamsChangedEvent& event)
{
    event.Skip();
    if (!event.IsChanged(PRM_Notify_Colors))
        return;
    LoadColours();
    SetBackgroundColour(m_colours[EDITCOLOUR_BACKGROUND]);
    // Colours do not affect the size of rows, so a repaint without a new layout is enough.
    if (m_layoutValid && m_lay.buffer)
        Refresh(false);
}

// ---- painting ----

void BigEdit::OnPaint(wxPaintEvent&)
{
    // A wxPaintDC must exist in each paint handler, even if nothing is drawn, or the area stays
    // invalid and paint events keep coming.
    wxPaintDC dc(this);
    ++m_paintCount;
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    const wxRect box = GetUpdateRegion().GetBox();
    if (!m_layoutValid) {
        // The layout waits for the first paint because the client size set during construction is
        // often not yet the final one. From here on, scopes and size events work on real rows.
        m_layoutValid = true;
        const wxSize size = GetClientSize();
        m_lay.SetClientSize(size.x, size.y);
        if (m_lay.buffer)
            LayoutFromTop();
        UpdateScrollBars();
        PlaceCaret();
    }
    PaintRows(dc, box);
}

// Walks down from the top row, painting blocks as a whole and text rows segment by segment, then
// fills what is left. Rows outside box are not drawn but still advance y, so later rows keep their
// places.
void BigEdit::PaintRows(wxDC& dc, const wxRect& box)
{
    EditLayout& lay = m_lay;
    const wxSize client = GetClientSize();
    const int lh = lay.lineHeight;
    const int origin = lay.TextOriginX();
    const bool links = lay.options.highlightUrls || lay.options.underlineUrls;
    const auto& isChecking = GetEditSpellingHooks().isChecking;
    // The selection shows only with the focus, or while the hook reports a running spelling check
    // on this control, when the focus may be elsewhere.
    const bool showSelection = (m_focused || (isChecking && isChecking(this))) && lay.HasSelection();
    const RowAndColumnAnswer selStart = lay.rows.RowAndColumn(lay.SelectionStart());
    const RowAndColumnAnswer selEnd = lay.rows.RowAndColumn(lay.SelectionEnd());

    int32_t row = lay.topRow;
    // A top row inside a block is traced back to the block's first row, where its drawing data is.
    // With line height 16, top row 12 and a block starting at 10, painting starts at y -32 and the
    // limit grows by 2 rows.
    while (row > 0 && lay.rows.RowKind(row) == DisplayRow::kBlockFurther)
        --row;
    int y = static_cast<int>(row - lay.topRow) * lh;
    // A window's worth of rows, plus those of a block that begins above the top row
    // (it is painted from its start): fixed before the loop, as the rows painted
    // already count what the loop has passed.
    const int limit = lay.visibleRows + static_cast<int>(lay.topRow - row);
    int painted = 0;
    bool atEnd = false;
    while (lay.buffer && row < lay.rows.Count() && painted < limit) {
        if (lay.IsEndRow(row)) {
            atEnd = true;
            break;
        }
        const int kind = lay.rows.RowKind(row);
        const int span = kind == DisplayRow::kBlockFirst ? std::max(1, lay.rows.BlockRows(row)) : 1;
        const wxRect rowRect(0, y, client.x, span * lh);
        if (kind == DisplayRow::kBlockFirst && rowRect.Intersects(box)) {
            // A block is selected as a whole or not at all, depending on whether the selection
            // covers its first position.
            const TextRange range = lay.rows.RowRange(row);
            const bool selected = showSelection && lay.SelectionStart() <= range.start &&
                                  lay.SelectionEnd() > range.start;
            FillRectBrush(dc, rowRect, m_background);
            const char letter = lay.RowDirectiveKind(row);
            const char* text = lay.rows.RowText(row);
            const int32_t length = lay.rows.RowLength(row);
            if (letter == 'A') {
                if (lay.options.showDividers) {
                    dc.SetPen(wxPen(m_colours[EDITCOLOUR_TEXT], 1));
                    dc.DrawLine(origin, y + lh / 2, client.x - lay.leftMargin, y + lh / 2);
                }
            } else if (letter == 'B') {
                // A title too wide for the window gets its right edge one pixel outside, so the
                // frame looks cut off there. For client width 500 and margin 10, a row width of
                // 480 puts the edge at 501, and 400 puts it at 490.
                const int right = lay.rows.RowWidth(row) + 2 * lay.leftMargin >= client.x ? client.x + 1
                                                                                           : client.x - lay.leftMargin;
                dc.SetPen(wxPen(m_colours[EDITCOLOUR_TEXT], 1));
                dc.SetBrush(m_background);
                // The frame spans two rows less a quarter row above and below: at line height 16
                // it runs from y + 4 for 24 pixels.
                dc.DrawRectangle(origin, y + lh / 4, std::max(0, right - origin), 2 * lh - lh / 2);
                std::string title;
                GetSectionTitle(text, length, title);
                dc.SetTextForeground(m_colours[selected ? EDITCOLOUR_TEXT_SELECTED : EDITCOLOUR_TEXT]);
                dc.SetTextBackground(m_colours[selected ? EDITCOLOUR_BACKGROUND_SELECTED : EDITCOLOUR_BACKGROUND]);
                dc.DrawText(AnsiToWx(title), origin + 2 * lay.frameWidth, y + lh / 2);
            } else if (letter == 'C') {
                if (lay.pictures) {
                    dc.SetBrush(selected ? wxBrush(m_colours[EDITCOLOUR_BACKGROUND_SELECTED]) : m_background);
                    dc.SetTextForeground(m_colours[selected ? EDITCOLOUR_TEXT_SELECTED : EDITCOLOUR_TEXT]);
                    dc.SetTextBackground(
                        m_colours[selected ? EDITCOLOUR_BACKGROUND_SELECTED : EDITCOLOUR_BACKGROUND]);
                    DrawAttachmentLine(text, length, *lay.pictures, dc, origin, y);
                }
            } else if (letter == 'D') {
                dc.SetTextForeground(m_colours[EDITCOLOUR_HIDDEN_QUOTE]);
                dc.SetTextBackground(m_colours[EDITCOLOUR_BACKGROUND]);
                dc.DrawText(AnsiToWx(lay.options.hideQuotedMarker), origin, y);
            }
        } else if (kind == DisplayRow::kTextRow && rowRect.Intersects(box)) {
            const int32_t length = lay.rows.RowLength(row);
            int32_t from = 0, to = 0;
            // The selected columns of this row. A selection from row 3 column 5 to row 5 column 2
            // covers row 3 from 5 on, all of row 4, and columns 0 to 2 of row 5. kAfterLast means
            // that it goes on below the rows laid out.
            if (showSelection && selStart.row <= row && (selEnd.row >= row || selEnd.row == DisplayRowList::kAfterLast)) {
                from = selStart.row == row ? selStart.column : 0;
                to = selEnd.row == row ? std::min(selEnd.column, length) : length;
                if (selStart.row < 0)
                    from = 0;
            }
            std::string text;
            bool quoted = false;
            int rowKind = 0;
            const RowSegments* segments = nullptr;
            lay.rows.GetRow(row, links, text, quoted, rowKind, &segments);
            int x = origin;
            int32_t at = 0;
            // A row without segments is drawn as one plain piece; an empty row skips the loop and
            // only gets its background.
            const int count = segments && segments->Count() > 0 ? segments->Count() : 1;
            for (int s = 0; s < count && at < length; ++s) {
                const int32_t segLength = segments && segments->Count() > 0 ? (*segments)[s].length : length;
                const bool url = segments && segments->Count() > 0 && (*segments)[s].isUrl == 1;
                const int32_t end = std::min(length, at + segLength);
                dc.SetFont(url && m_linkFont ? *m_linkFont : m_font);
                // A highlighted URL takes its colour before a quotation does. A URL that is merely
                // underlined keeps the quoted or plain colour and differs only in its font.
                const int plainSlot = url && lay.options.highlightUrls ? EDITCOLOUR_URL
                                      : quoted                        ? EDITCOLOUR_QUOTED
                                                                      : EDITCOLOUR_TEXT;
                const int selectedSlot = url && lay.options.highlightUrls ? EDITCOLOUR_URL_SELECTED
                                         : quoted                        ? EDITCOLOUR_QUOTED_SELECTED
                                                                         : EDITCOLOUR_TEXT_SELECTED;
                // The segment in up to three parts: before, inside and after the selection.
                const int32_t c1 = std::clamp(from, at, end);
                // Clamping to c1 keeps the cuts in ascending order. Segment 10 to 20 with
                // selection 14 to 16 is cut at 10, 14, 16 and 20; with selection 0 to 5 both inner
                // cuts fall on 10, so the segment is drawn whole as the last part.
                const int32_t c2 = std::clamp(to, c1, end);
                const int32_t cuts[4] = {at, c1, c2, end};
                for (int part = 0; part < 3; ++part) {
                    const int32_t a = cuts[part], b = cuts[part + 1];
                    if (b <= a)
                        continue;
                    const bool inside = part == 1;
                    dc.SetTextForeground(m_colours[inside ? selectedSlot : plainSlot]);
                    dc.SetTextBackground(m_colours[inside ? EDITCOLOUR_BACKGROUND_SELECTED : EDITCOLOUR_BACKGROUND]);
                    // Tab stops are counted from the row's origin, not from this part's x, so
                    // cutting the row into parts does not shift the text.
                    x += DrawTabbedText(dc, wxPoint(x, y), text.data() + a, b - a, lay.tabPixels, origin);
                }
                at = end;
            }
            dc.SetFont(m_font);
            if (origin > 0)
                FillRectBrush(dc, wxRect(0, y, origin, lh), m_background);
            if (x < client.x)
                FillRectBrush(dc, wxRect(std::max(x, 0), y, client.x - std::max(x, 0), lh), m_background);
            if (lay.externalLeading > 0)
                FillRectBrush(dc, wxRect(0, y + lh - lay.externalLeading, client.x, lay.externalLeading),
                              m_background);
        }
        // A block counts with its full span in rows, height and limit, so its further rows are
        // passed over rather than visited.
        painted += kind == DisplayRow::kBlockFirst ? span : 1;
        y += kind == DisplayRow::kBlockFirst ? span * lh : 0;
        row += kind == DisplayRow::kBlockFirst ? span : 1;
        if (kind != DisplayRow::kBlockFirst)
            y += lh;
    }
    m_paintedRows = painted;
    if (y < client.y)
        FillRectBrush(dc, wxRect(0, std::max(y, 0), client.x, client.y - std::max(y, 0)), m_background);
    // Shown only when the walk reached the end row with space left. At line height 16 the mark is
    // 2 pixels high, and it is three average characters wide.
    if (atEnd && y < client.y) {
        // The end mark stays at the margin when the text is scrolled sideways.
        FillRectColour(dc, wxRect(lay.leftMargin, y + lh / 4, lay.avgCharWidth * 3, std::max(1, lh * 2 / 16)),
                       m_colours[EDITCOLOUR_TEXT]);
    }
    // Drawn last, so that neither text nor background fills cover the drop mark.
    if (m_indicatorShown)
        FillRectColour(dc, DropMarkRect(m_indicatorPoint), m_colours[EDITCOLOUR_TEXT]);
}
