// The program's own multi-line text control over a TextBuf: the plain message viewer
// (read-only) and the body editor of the composition window (editable) are this
// control. It never copies the whole text: EditLayout keeps only the rows around the
// window, so texts of any size open at once. The control paints those rows, turns
// keys, mouse, wheel and drops into caret moves, selections, scrolling and edits,
// drags its selection out, and is the editor the undo history applies its records to.
// The editing commands of its table are carried out through EditCommandHandler.
#pragma once

#include "content/FontMgr.h"
#include "display/edit/EditLayout.h"
#include "display/edit/SpellTarget.h"
#include "display/edit/UndoHistory.h"
#include "settings/Params.h"
#include "ui/DragDrop.h"

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BigEdit;
class DropData;
class FindMonitor;
class ParamsChangedEvent;
class wxDataObject;
class wxMenu;

// The nine colour slots of the control.
enum EditColourSlot {
    EDITCOLOUR_BACKGROUND = 0,
    EDITCOLOUR_BACKGROUND_SELECTED = 1,
    EDITCOLOUR_TEXT = 2,
    EDITCOLOUR_TEXT_SELECTED = 3,
    EDITCOLOUR_QUOTED = 4,
    EDITCOLOUR_QUOTED_SELECTED = 5,
    EDITCOLOUR_HIDDEN_QUOTE = 6,
    EDITCOLOUR_URL = 7,
    EDITCOLOUR_URL_SELECTED = 8,
    EDITCOLOUR_SLOTS = 9,
};
// The colour ids of the viewer and of the composition editor.
extern const int kViewerColourIds[EDITCOLOUR_SLOTS];
extern const int kEditorColourIds[EDITCOLOUR_SLOTS];

// Makes the data of a drag out of an editor: the selected text (isUrl: the selection
// is exactly one URL) and the private record's bytes. The default offers the text and
// the private record together.
using EditDragDataFactory =
    std::function<wxDataObject*(const std::string& text, bool isUrl, const std::string& privateBytes)>;
EditDragDataFactory SetEditDragDataFactory(EditDragDataFactory factory);

// Shows a menu of the control at a client point and runs the chosen command. None
// installed: the speed menu goes through the main window, the drop menu pops up over
// the control. Tests install one that picks an entry.
using EditMenuRunner = std::function<void(BigEdit& edit, wxMenu& menu, wxPoint point)>;
EditMenuRunner SetEditMenuRunner(EditMenuRunner runner);

class BigEdit : public wxWindow, public DropTargetHandler, public UndoEditor, public SpellTarget {
public:
    BigEdit(wxWindow* parent, wxWindowID id, long style, bool readOnly, bool wrapToWindow, bool showDividers,
            bool highlightUrls, bool underlineUrls, bool urlHandCursor, int wrapColumn, int tabColumns,
            int marginChars, const FontSpec& font, const int* colourIds, const std::string& quoteMarkers,
            const char* spellText, ParamId scrollLockParam);
    ~BigEdit() override;

    // Attaches a buffer (or none): caret, anchor and top to the start of the text.
    void SetBuffer(TextBuf* buffer);
    TextBuf* GetBuffer() const { return m_lay.buffer; }
    // The pictures of kind-C directive lines (none: they draw nothing); not owned.
    void SetPictures(AttachmentPictures* pictures);

    bool HasSelection() const { return m_lay.HasSelection(); }
    void GetSelection(int& caret, int& anchor) const;
    // Anchor and caret (a selection); kept in view.
    void SelectRange(TextPos anchor, TextPos caret);
    bool IsCaretInUrl() const;
    bool SelectionIsPictureLines() const;
    bool PageDownOrAtEnd();
    void GoToPosition(int pos);
    void Relayout();
    std::unique_ptr<class ITextBufStream> OpenSelectionStream() const;
    void ReplaceSelection(const std::string& text);
    void GetUndoKinds(int& undoKind, int& redoKind) const { m_undo.GetKinds(undoKind, redoKind); }
    UndoHistory& GetUndoHistory() { return m_undo; }
    std::string GetSpellText() const { return m_spellText; }
    void SetSpellText(const std::string& text) { m_spellText = text; }
    void SetWrapToWindow(bool on);
    void Configure(int wrapColumn, int tabColumns, int marginChars, bool showDividers, bool highlightUrls,
                   bool underlineUrls, bool urlHandCursor, const FontSpec& font, const std::string& quoteMarkers);
    bool IsReadOnly() const { return m_readOnly; }
    bool IsOverwrite() const { return m_overwrite; }
    bool IsScrollLock() const { return m_scrollLock; }
    const wxColour& GetSlotColour(int slot) const { return m_colours[slot]; }
    // The font the text is drawn in (Configure's, made a toolkit font).
    const wxFont& GetTextFont() const { return m_font; }

    // The model (tests and the commands read and move the caret through it).
    EditLayout& Model() { return m_lay; }
    const EditLayout& Model() const { return m_lay; }

    // The undo history's application of a record.
    void ApplyEdit(const UndoRecord& record, Ptr<TextBuf>& removed) override;

    // Runs a command of the table through the installed handler; false when none runs
    // it (no handler, or disabled).
    bool RunEditCommand(int id, bool shift = false);

    // The editing commands (BigEditCommands.cpp). Those that change the text do
    // nothing in a read-only control or without a buffer.
    // The selection's plain text to the clipboard.
    void CopySelection();
    void Cut();
    // The selection, or the character after the caret; never the final line break.
    void DeleteSelection();
    // The clipboard's text (or files) over the selection; quote: each line gets the
    // quote prefix, chosenPrefix: the user picks it first.
    void Paste(bool quote, bool chosenPrefix);
    // Also in read-only controls: the viewer's reader decodes a rotated joke.
    void Rot13Selection();
    // Asks for a file and inserts its text over the selection.
    void ImportFile();
    // One step back or forward; a beep when there is none.
    void UndoEdit();
    void RedoEdit();
    // Inserts dragged or pasted data at pos after removing [sourceStart,
    // sourceStart + sourceLength): text first, else files (asking about those that
    // are not text). False when the data offers neither or cannot be read.
    bool InsertData(TextPos pos, TextPos sourceStart, int32_t sourceLength, const DropData& data, bool quote,
                    bool chosenPrefix, bool atEnd);
    void InsertClipboardText(TextPos pos, TextPos sourceStart, int32_t sourceLength, const std::string& text,
                             bool quote, bool chosenPrefix, bool atEnd);
    // Inserts the text of each existing file; a file that cannot be read raises
    // XError after the files before it went in (and can be undone).
    void InsertFiles(TextPos pos, TextPos sourceStart, int32_t sourceLength, const std::vector<std::string>& paths,
                     bool quote, bool chosenPrefix, bool atEnd, bool askForType);
    // The prefix of an insertion; false when the user cancelled the prefix question.
    bool QuotePrefixFor(bool quote, bool chosenPrefix, std::string& prefix);
    // Brings the control's window forward and gives the control the focus.
    void ActivateControl();
    // The URL at the selection or after the caret goes to the URL manager (action:
    // UrlActionKind); copy selects it first.
    void UrlCommand(bool asMessageId, int action);
    // Hands the range's text (at most kMaxUrlBytes) to the URL manager.
    void HandUrlOn(TextPos start, int32_t length, bool asMessageId, int action);
    static constexpr int32_t kMaxUrlBytes = 1000;
    // Find (withDialog) or find the last text again.
    void FindCommand(bool withDialog);
    // Searches forward, ignoring case, from the start or the caret; selects a hit, says
    // when there is none. True when found.
    bool FindFor(FindMonitor* monitor, bool fromStart, const std::string& text);
    const std::string& GetLastSearchText() const { return m_lastSearchText; }
    bool IsSpellChecking() const { return m_spellChecking; }
    TextPos GetCheckPos() const { return m_checkPos; }
    TextPos GetCheckEnd() const { return m_checkEnd; }

    // The spelling dialog's target.
    wxRect GetAvoidRect() override;
    bool BeginCheck(bool saveState, bool wholeText, const std::string& skipLines) override;
    bool GetCurrentWord(std::string& word) override;
    bool NextCheckWord(bool& passedBreak) override;
    void ShowCheckWord(int length) override;
    void ReplaceCheckWord(int length, const std::string& replacement) override;
    void EndCheck(const std::string& languageKey, bool restore) override;
    void OnCheckFinished() override {}

    // What derived controls replace.
    virtual std::unique_ptr<wxMenu> GetSpeedMenu();
    virtual wxDataObject* CreateDragData(int& allowedEffects);
    virtual void Copy();
    virtual void OnUndo(wxCommandEvent& event);
    virtual void OnRedo(wxCommandEvent& event);
    virtual void OnUpdateUndo(wxUpdateUIEvent& event);
    virtual void OnUpdateRedo(wxUpdateUIEvent& event);
    virtual bool DropOnOwner(const DropData& data);
    virtual void AttachFile(const std::string& path);

    // Drops.
    bool OnEnter(const DropData& data, int keyState, wxPoint point, int& effect) override;
    void OnOver(int keyState, wxPoint point, int& effect) override;
    void OnLeave() override;
    bool OnDrop(const DropData& data, int keyState, wxPoint point, int& effect) override;
    // Whether the drop menu's entry is enabled in the current drop.
    bool IsDropEntryEnabled(int id) const;
    bool IsDropMarkShown() const { return m_indicatorShown; }

    // The key handlers, callable with made-up events (tests).
    void HandleKeyDown(wxKeyEvent& event) { OnKeyDown(event); }
    void HandleChar(wxKeyEvent& event) { OnChar(event); }
    void HandleMouseWheel(wxMouseEvent& event) { OnMouseWheel(event); }
    // Counts layouts from the top and paints (tests check a repaint did not lay out).
    int LayoutCount() const { return m_layoutCount; }
    int PaintCount() const { return m_paintCount; }
    // The rows the last paint drew, from the first one it began at (tests).
    int PaintedRows() const { return m_paintedRows; }
    bool IsAutoScrolling() const { return m_autoScroll.IsRunning(); }
    // Starts the drag of the selection now (the pointer moved or the delay passed).
    void StartDrag();

protected:
    // Handlers a derived control rebinds to run before or instead of these.
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDouble(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    // Selects the word at the caret, or opens the URL there (URLs shown and
    // double-click launching on); true when it opened a URL.
    bool DoubleClickWord(bool shift);

private:
    friend class EditRedrawScope;

    void ApplyFont();
    void LoadColours();
    void LayoutFromTop();
    void UpdateScrollBars();
    void PlaceCaret();
    void UpdateCursorAt(wxPoint point);
    void MoveCaretRepaint(TextPos pos, bool extend);
    void MoveTo(TextPos pos, bool extend);
    void SetHScroll(int x);
    void RefreshSelection();
    void NotifySpelling();
    void ShowSpeedMenu(wxPoint point);
    void CancelPendingDrag();
    void StopSelecting();
    void SelectAll();

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void MouseDown(wxMouseEvent& event, bool left);
    void MouseUp(wxMouseEvent& event, bool left);
    void OnMouseMove(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnDragTimer(wxTimerEvent& event);
    void OnAutoScroll(wxTimerEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnDropMenu(wxCommandEvent& event);

    void DropAction(bool copy, bool quote, bool chosenPrefix);
    void RestoreDropView();
    void ShowDropMark(bool show, RowPoint point);
    wxRect DropMarkRect(RowPoint point) const;
    void PaintRows(wxDC& dc, const wxRect& box);

    // Configuration.
    bool m_readOnly;
    FontSpec m_fontSpec;
    const int* m_colourIds;
    ParamId m_scrollLockParam;
    std::string m_spellText;
    wxColour m_colours[EDITCOLOUR_SLOTS];
    wxBrush m_background;
    wxFont m_font;
    std::unique_ptr<wxFont> m_linkFont;
    int m_caretWidth = 2;

    // Measuring: a memory context holding the text font.
    wxBitmap m_measureBitmap;
    wxMemoryDC m_measureDc;
    DcEditMeasure m_measure;
    EditLayout m_lay;
    bool m_layoutValid = false;

    bool m_focused = false;
    bool m_overwrite = false;
    bool m_scrollLock = false;
    int m_wheelRemainder = 0;

    // Mouse.
    bool m_mouseSelecting = false;
    bool m_dragPending = false;
    bool m_dragWithLeft = false;
    wxPoint m_dragStartPoint;
    wxTimer m_dragTimer;
    int m_dragDelay = 200;
    int m_rightDragDelay = 400;
    int m_dragMinDist = 2;
    bool m_rightSelectedMenu = false;
    // Auto-scroll while selecting outside the window: the step and the fixed point.
    wxTimer m_autoScroll;
    int m_autoDx = 0;
    int m_autoDy = 0;
    wxPoint m_autoPoint;

    // Drops.
    std::unique_ptr<DropTargetRegistration> m_dropTarget;
    bool m_dropFiles = false;
    bool m_indicatorShown = false;
    RowPoint m_indicatorPoint;
    bool m_dropWithRight = false;
    TextPos m_savedTopPos = 0;
    int m_savedHScroll = 0;
    bool m_dropMoveAllowed = false;
    bool m_dropCopyAllowed = false;
    bool m_dropHasFiles = false;
    bool m_dropFromSelf = false;
    const DropData* m_dropData = nullptr;
    TextPos m_dropPos = 0;
    TextPos m_dropSourceStart = 0;
    int32_t m_dropSourceLength = 0;
    bool m_dropDone = false;
    bool m_dropCopyChosen = false;
    std::unique_ptr<wxMenu> m_dragDropMenu;

    std::string m_lastSearchText;

    // The spelling check: the next word and the end of the checked range, the view to
    // return to, and whether the next NextWord starts on a word.
    TextPos m_checkPos = 0;
    TextPos m_checkEnd = 0;
    TextPos m_spellSavedCaret = 0;
    TextPos m_spellSavedAnchor = 0;
    TextPos m_spellSavedTop = 0;
    int m_spellSavedHScroll = 0;
    bool m_selectionOnly = false;
    bool m_spellChecking = false;
    bool m_atWordStart = false;

    UndoHistory m_undo;
    int m_layoutCount = 0;
    int m_paintCount = 0;
    int m_paintedRows = 0;
};
