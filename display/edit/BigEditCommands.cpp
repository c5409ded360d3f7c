// The editing commands of the editor control: clipboard, quoting, inserting text and
// files, ROT13, undo and redo, URL commands, find and the spelling dialog's target.
// The control's command table reaches them through the handler installed at the end.
#include "display/edit/BigEdit.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/XError.h"
#include "content/EncodingMgr.h"
#include "content/MimeTypes.h"
#include "display/edit/BigEditFindDlg.h"
#include "display/edit/EditCommands.h"
#include "display/edit/EditRedrawScope.h"
#include "display/edit/PasteDialogs.h"
#include "display/text/UrlScan.h"
#include "platform/CodePage.h"
#include "platform/OsPath.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "ui/CommandIds.h"
#include "ui/DragDrop.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"
#include "ui/dialogs/FileDialog.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace bigeditcommands {

// Raised when a file to insert cannot be opened.
constexpr XErrorCode kFileOpenErrorCode = 0x20E8A81;
constexpr uint32_t kFileOpenErrorMsg = 11286;
constexpr uint32_t kNoUrlMsg = 11114;
constexpr uint32_t kImportTitle = 10362;
constexpr uint32_t kImportFilter = 10581;
constexpr uint32_t kNotFoundMsg = 10447;
// Room for one word handed to the spelling dialog.
constexpr unsigned kWordBufferSize = 256;

// Both callers open the clipboard with a locker first. Either text format will do, since
// wxTextDataObject reads both.
bool ClipboardHasText()
{
    return wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
}

// What the clipboard offers, read at once so that no question asked while inserting
// runs with the clipboard open. Text comes before files.
class ClipboardData : public DropData {
public:
    // When the clipboard cannot be opened, all flags stay false, so InsertData finds neither text
    // nor files and a paste changes nothing.
    ClipboardData()
    {
        wxClipboardLocker lock;
        if (!lock)
            return;
        if (ClipboardHasText()) {
            // Set before the read: text that is offered but cannot be read makes GetText fail, and
            // InsertData then stops instead of trying files.
            m_hasText = true;
            wxTextDataObject data;
            m_textRead = wxTheClipboard->GetData(data);
            if (m_textRead)
                m_text = WxToAnsi(data.GetText());
        } else if (wxTheClipboard->IsSupported(wxDF_FILENAME)) {
            wxFileDataObject data;
            m_filesRead = wxTheClipboard->GetData(data);
            if (m_filesRead)
                for (const wxString& name : data.GetFilenames())
                    m_files.push_back(platform::Utf8ToAnsi(name.utf8_string()));
            // A failed read still counts as files on offer, so that GetFiles reports the failure.
            // A list that was read but is empty counts as no files.
            m_hasFiles = !m_files.empty() || !m_filesRead;
        }
    }
    bool HasText() const override { return m_hasText; }
    bool GetText(std::string& text) const override
    {
        text = m_text;
        return m_textRead;
    }
    bool HasFiles() const override { return m_hasFiles; }
    bool GetFiles(std::vector<std::string>& paths) const override
    {
        paths = m_files;
        return m_filesRead && !m_files.empty();
    }
    bool GetPrivate(std::string&) const override { return false; }

private:
    bool m_hasText = false;
    bool m_textRead = false;
    std::string m_text;
    bool m_hasFiles = false;
    bool m_filesRead = false;
    std::vector<std::string> m_files;
};

bool ClipboardOffersData()
{
    // The locker closes the clipboard again on return, so asking whether a paste is possible does
    // not keep it open.
    wxClipboardLocker lock;
    return !!lock && (ClipboardHasText() || wxTheClipboard->IsSupported(wxDF_FILENAME));
}

// Moves a position that lay at or after a changed place by the change in length.
void Shift(TextPos& pos, TextPos threshold, int32_t delta)
{
    // With threshold 45 and delta 3, position 100 becomes 103, while 42, which lies before the
    // changed place, stays.
    if (pos >= threshold)
        pos += delta;
}

} // namespace bigeditcommands

// ---- clipboard, delete, ROT13 ----

void BigEdit::CopySelection()
{
    if (!m_lay.buffer || !HasSelection())
        return;
    const TextPos start = m_lay.SelectionStart();
    m_lay.buffer->CopyToClipboard(start, m_lay.SelectionEnd() - start);
}

void BigEdit::Cut()
{
    // The selection test matters here: without it DeleteSelection would take the character after
    // the caret.
    if (m_readOnly || !m_lay.buffer || !HasSelection())
        return;
    // Copy is virtual, so a derived control decides what a cut puts on the clipboard.
    Copy();
    DeleteSelection();
}

void BigEdit::DeleteSelection()
{
    TextBuf* buffer = m_lay.buffer;
    if (m_readOnly || !buffer)
        return;
    EditRedrawScope scope(*this);
    // Taken before the text changes, because the undo record needs the caret and anchor as they
    // were before the edit.
    const TextPos caret = m_lay.caret, anchor = m_lay.anchor;
    const TextPos start = m_lay.SelectionStart();
    // With caret 10 and anchor 4 this removes 6 characters from position 4. Without a selection it
    // is the one character after the caret.
    const int32_t count = HasSelection() ? m_lay.SelectionEnd() - start : 1;
    const int32_t before = buffer->GetLength();
    Ptr<TextBuf> removed;
    // The deleted text is handed back in removed, which goes into the undo record.
    buffer->Delete(start, count, &removed);
    // The final line break stays, so a delete at the very end removes nothing.
    if (buffer->GetLength() != before)
        m_undo.Record(1, caret, anchor, start, removed, start, 0);
    // The rows are laid out only after the text and caret are final. EnsureCaretVisible works on
    // those rows, so it has to come after the layout.
    m_lay.anchor = m_lay.caret = start;
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
    NotifySpelling();
}

void BigEdit::Rot13Selection()
{
    TextBuf* buffer = m_lay.buffer;
    if (!buffer || !HasSelection())
        return;
    EditRedrawScope scope(*this);
    const TextPos start = m_lay.SelectionStart();
    const int32_t count = m_lay.SelectionEnd() - start;
    // No removed text is kept: ROT13 is its own inverse and leaves the length alone, so the range
    // is enough to undo it. Caret and anchor stay valid for the same reason, and the selection
    // remains.
    m_undo.Record(3, m_lay.caret, m_lay.anchor, start, Ptr<TextBuf>(), start, count);
    buffer->Rot13(start, count);
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
    NotifySpelling();
}

// ---- undo and redo ----

void BigEdit::UndoEdit()
{
    // The history calls back into ApplyEdit of this control. Without a buffer there is neither a
    // step nor a beep.
    if (m_lay.buffer && !m_undo.Undo(*this))
        EditBeep();
}

void BigEdit::RedoEdit()
{
    if (m_lay.buffer && !m_undo.Redo(*this))
        EditBeep();
}

// ---- paste, insert ----

void BigEdit::ActivateControl()
{
    // Data can be dropped while another program is in front, so the window is raised before a
    // question about that data is asked.
    PelboMainWinX* main = PelboMainWinX::Get();
    if (main && !main->IsActive())
        main->Raise();
    if (GetParent())
        GetParent()->SetFocus();
    SetFocus();
}

// Leaves the prefix empty for a plain insertion, and chosenPrefix then has no effect. Otherwise
// the prefix comes from the dialog or from the settings. Only a cancelled dialog gives false, and
// callers must then leave the text as it is.
bool BigEdit::QuotePrefixFor(bool quote, bool chosenPrefix, std::string& prefix)
{
    prefix.clear();
    if (!quote)
        return true;
    if (chosenPrefix) {
        ActivateControl();
        PasteAsQuoteSpecialDlg dialog;
        if (dialog.RunModal() != ID_RESULT_OK)
            return false;
        prefix = dialog.GetPrefix();
        return true;
    }
    prefix = GetParamString(PRM_Message_QuotePrefix);
    return true;
}

void BigEdit::Paste(bool quote, bool chosenPrefix)
{
    if (m_readOnly || !m_lay.buffer)
        return;
    bigeditcommands::ClipboardData data;
    // The place of insertion is also the start of the text to remove. A selection from 5 to 9
    // gives pos 5, sourceStart 5 and length 4, and without a selection the length is 0 and nothing
    // is removed.
    const TextPos start = m_lay.SelectionStart();
    InsertData(start, start, m_lay.SelectionEnd() - start, data, quote, chosenPrefix, false);
}

// The result tells whether the data could be read, not whether the text changed: it is also true
// when the user cancels the prefix question inside the insertion.
bool BigEdit::InsertData(TextPos pos, TextPos sourceStart, int32_t sourceLength, const DropData& data, bool quote,
                         bool chosenPrefix, bool atEnd)
{
    if (m_readOnly || !m_lay.buffer)
        return false;
    if (data.HasText()) {
        std::string text;
        if (!data.GetText(text))
            return false;
        InsertClipboardText(pos, sourceStart, sourceLength, text, quote, chosenPrefix, atEnd);
        return true;
    }
    if (data.HasFiles()) {
        std::vector<std::string> paths;
        if (!data.GetFiles(paths))
            return false;
        // Pasted and dropped files are asked about by type, unlike the one the user picks in
        // ImportFile.
        InsertFiles(pos, sourceStart, sourceLength, paths, quote, chosenPrefix, atEnd, true);
        return true;
    }
    return false;
}

void BigEdit::InsertClipboardText(TextPos pos, TextPos sourceStart, int32_t sourceLength, const std::string& text,
                                  bool quote, bool chosenPrefix, bool atEnd)
{
    TextBuf* buffer = m_lay.buffer;
    if (m_readOnly || !buffer)
        return;
    std::string prefix;
    // Asked before anything is deleted, so that cancelling leaves the text, the selection and the
    // undo history untouched.
    if (!QuotePrefixFor(quote, chosenPrefix, prefix))
        return;
    EditRedrawScope scope(*this);
    const TextPos caret = m_lay.caret, anchor = m_lay.anchor;
    Ptr<TextBuf> removed;
    // pos keeps the place as it was before the edit, for the undo record; at is the same place
    // after the removal.
    TextPos at = pos;
    if (sourceLength > 0) {
        // The shrinkage is measured, not taken from sourceLength, because the buffer keeps its
        // final line break and may delete less than asked.
        const int32_t before = buffer->GetLength();
        buffer->Delete(sourceStart, sourceLength, &removed);
        // Removing text in front of the target moves the target back. Moving 4 characters from
        // position 10 to position 30 makes the text 4 shorter, so they go in at 26. A source at or
        // behind the target needs no correction.
        if (sourceStart < pos)
            at -= before - buffer->GetLength();
    }
    const TextPos end = buffer->InsertFromGlobal(at, text, prefix.c_str(), atEnd);
    // The history takes both places as they were before the edit.
    if (removed || end > at)
        m_undo.Record(0, caret, anchor, sourceStart, removed, pos, end - at);
    m_lay.anchor = m_lay.caret = end;
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
    NotifySpelling();
}

// Inserts the files one after another at a moving position and records them as a single undo step.
// The text to be replaced is removed only when the first file has been opened, so a run in which
// no file goes in leaves the text and history as they were.
void BigEdit::InsertFiles(TextPos pos, TextPos sourceStart, int32_t sourceLength,
                          const std::vector<std::string>& paths, bool quote, bool chosenPrefix, bool atEnd,
                          bool askForType)
{
    TextBuf* buffer = m_lay.buffer;
    if (m_readOnly || !buffer)
        return;
    std::string prefix;
    if (!QuotePrefixFor(quote, chosenPrefix, prefix))
        return;
    BusyCursor busy;
    EditRedrawScope scope(*this);
    const TextPos caret = m_lay.caret, anchor = m_lay.anchor;
    Ptr<TextBuf> removed;
    // at moves on behind each inserted file, while firstAt stays where the first one began. Their
    // difference is the length for the undo record.
    TextPos at = pos, firstAt = pos;
    int inserted = 0;
    std::string failedPath;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // Missing paths and folders are passed over without a word.
        if (Path::Exists(path.c_str()) != 1)
            continue;
        // Files of main type 0 go in without a question, as do all files when askForType is off.
        if (askForType && EncodingMgr::MimeMainTypeIndex(GetMimeTypeForFile(path)) != 0) {
            ActivateControl();
            // The second argument tells the dialog whether more files follow this one.
            PasteFileTextQueryDlg question(path, i + 1 < paths.size());
            const int answer = question.RunModal();
            // Yes attaches the file instead of inserting it, No passes over it, and OK inserts it
            // as text. Any other answer ends the loop, and files already inserted stay and are
            // recorded below.
            if (answer == ID_RESULT_YES) {
                AttachFile(path);
                continue;
            }
            if (answer == ID_RESULT_NO)
                continue;
            if (answer != ID_RESULT_OK)
                break;
        }
        // Opened before the selection is removed, so that an unreadable first file does not cost
        // the user the selected text.
        std::ifstream in(platform::ToOsPath(path), std::ios::binary);
        if (!in) {
            // Only remembered here. Throwing at once would skip the undo record and the caret
            // update for the files that already went in.
            failedPath = path;
            break;
        }
        // inserted counts only files that went into the text, so attached or skipped ones before
        // it do not trigger the removal. The removal must happen once, before the first insertion.
        if (inserted == 0) {
            if (sourceLength > 0) {
                const int32_t before = buffer->GetLength();
                buffer->Delete(sourceStart, sourceLength, &removed);
                if (sourceStart < pos)
                    at -= before - buffer->GetLength();
            }
            firstAt = at;
        }
        // Each call returns the end of what it inserted: a file of 20 characters put in at 100
        // makes the next one start at 120. atEnd can only apply to the first file, as the later
        // ones follow it.
        at = buffer->InsertFromStream(at, in, prefix.c_str(), inserted == 0 && atEnd);
        ++inserted;
        // A question about the next file lets the window repaint: its rows must
        // match the text.
        LayoutFromTop();
    }
    if (inserted > 0) {
        // One record covers the removal and all the files, so a single undo takes everything back.
        // sourceStart and pos are the places before the edit, as in InsertClipboardText.
        m_undo.Record(4, caret, anchor, sourceStart, removed, pos, at - firstAt);
        m_lay.anchor = m_lay.caret = at;
        LayoutFromTop();
        m_lay.EnsureCaretVisible();
        NotifySpelling();
    }
    // Raised last, when text, history, caret and rows agree again. Callers must expect the
    // exception although part of the files may have been inserted.
    if (!failedPath.empty())
        throw XError(bigeditcommands::kFileOpenErrorCode, bigeditcommands::kFileOpenErrorMsg,
                     FormatMsg(bigeditcommands::kFileOpenErrorMsg, failedPath.c_str()));
}

void BigEdit::ImportFile()
{
    if (m_readOnly || !m_lay.buffer)
        return;
    FFileOpenDialog dialog(PelboMainWinX::Get(), nullptr, bigeditcommands::kImportTitle, 0,
                           bigeditcommands::kImportFilter, PRM_Directories_InsertText, false, std::string(), 0);
    if (dialog.ShowModal() != ID_RESULT_OK)
        return;
    const TextPos start = m_lay.SelectionStart();
    // The chosen file replaces the selection, without a quote prefix and without the question
    // about its type.
    InsertFiles(start, start, m_lay.SelectionEnd() - start, {dialog.GetChosenPath()}, false, false, false, false);
}

// ---- URL commands ----

void BigEdit::UrlCommand(bool asMessageId, int action)
{
    TextBuf* buffer = m_lay.buffer;
    if (!buffer)
        return;
    TextPos start = 0;
    int32_t length = 0;
    // A selection is passed on as it stands, without a check that it is a URL. Copying instead
    // searches for a URL even when there is a selection.
    if (HasSelection() && action != URLACTION_COPY) {
        start = m_lay.SelectionStart();
        length = m_lay.SelectionEnd() - start;
    } else {
        bool found = false;
        {
            // The inner block ends the busy cursor before the message box below can appear.
            BusyCursor busy;
            // A caret scrolled out of sight does not count: the search starts at the
            // window's first line then.
            const int32_t row = m_lay.RowOf(m_lay.caret);
            // With topRow 40 and 25 visible rows, a caret in rows 40 to 64 counts as shown.
            const bool caretShown = row >= m_lay.topRow && row < m_lay.topRow + m_lay.visibleRows;
            found = buffer->FindUrl(caretShown ? m_lay.caret : m_lay.topPos, start, length, false);
        }
        if (!found) {
            MessageBoxMsg(PelboMainWinX::Get(), wxOK, 0, bigeditcommands::kNoUrlMsg);
            return;
        }
        if (action == URLACTION_COPY) {
            // This leaves the caret behind the URL, with the anchor at its start.
            SelectRange(start, start + length);
        } else if (m_lay.caret < start || m_lay.caret > start + length) {
            // Reached only when the caret lies outside the URL; one inside it or at either end
            // stays put. The text has not changed, so updating the points is enough and no new
            // layout is needed.
            EditRedrawScope scope(*this);
            m_lay.anchor = m_lay.caret = start + length;
            m_lay.UpdatePoints();
            m_lay.EnsureCaretVisible();
        }
    }
    HandUrlOn(start, length, asMessageId, action);
}

void BigEdit::HandUrlOn(TextPos start, int32_t length, bool asMessageId, int action)
{
    if (!m_lay.buffer)
        return;
    NotifySpelling();
    // A selection of 3000 characters is cut to the first 1000, and a negative length gives an
    // empty text.
    std::string text(static_cast<size_t>(std::clamp<int32_t>(length, 0, kMaxUrlBytes)), '\0');
    TextPos at = start;
    // Shrinks the text to what was really read; a negative result counts as nothing read.
    text.resize(static_cast<size_t>(std::max<int32_t>(0, m_lay.buffer->Read(text.data(), text.size(), at))));
    HandUrlToManager(this, text, asMessageId, action);
}

// ---- find ----

void BigEdit::FindCommand(bool withDialog)
{
    if (!m_lay.buffer || m_lay.buffer->IsEmpty())
        return;
    // Finding again needs an earlier search text. FindFor stores it, and IsEnabled tests the same
    // condition.
    if (!withDialog && m_lastSearchText.empty())
        return;
    BigEditFindDlg dialog(this, m_lastSearchText);
    dialog.FindAgain(withDialog);
}

bool BigEdit::FindFor(FindMonitor* monitor, bool fromStart, const std::string& text)
{
    // Stored before the search, so a search that failed or was cancelled can be repeated too.
    m_lastSearchText = text;
    TextBuf* buffer = m_lay.buffer;
    if (!buffer)
        return false;
    TextPos found = 0;
    int32_t length = 0;
    // Without fromStart the search begins at the caret. A hit at 50 of length 4 leaves the caret
    // at 54, so searching again goes on from there and does not find the same place.
    const bool hit =
        buffer->FindText(fromStart ? buffer->StartPos() : m_lay.caret, text.c_str(), monitor, found, length);
    // A cancelled search ends quietly: no message, and the selection stays as it was.
    if (monitor && monitor->IsCancelled())
        return hit;
    if (!hit) {
        MessageBoxMsg(nullptr, wxOK, BigEditFindDlg::kTitleId, bigeditcommands::kNotFoundMsg, text.c_str());
        return false;
    }
    SelectRange(found, found + length);
    NotifySpelling();
    return true;
}

// ---- the spelling dialog's target ----

wxRect BigEdit::GetAvoidRect()
{
    // The area, in screen coordinates, starts one line above the control and is six lines high.
    // With lines of 16 pixels it reaches from 16 above the top edge to 80 below it, which includes
    // the third row, where ShowCheckWord puts the word.
    const wxPoint origin = ClientToScreen(wxPoint(0, -m_lay.lineHeight));
    return wxRect(origin.x, origin.y, GetClientSize().x, 6 * m_lay.lineHeight);
}

// Sets the range from m_checkPos to m_checkEnd that the word methods below work through, so it has
// to run before them. Returns true when only the selection is checked.
bool BigEdit::BeginCheck(bool saveState, bool wholeText, const std::string& skipLines)
{
    m_spellChecking = true;
    m_atWordStart = false;
    // EndCheck returns to this view. A call without saveState keeps the one saved earlier, so a
    // check can be started anew without losing it.
    if (saveState) {
        m_spellSavedCaret = m_lay.caret;
        m_spellSavedAnchor = m_lay.anchor;
        m_spellSavedTop = m_lay.topPos;
        m_spellSavedHScroll = m_lay.hScroll;
    }
    TextBuf* buffer = m_lay.buffer;
    if (!buffer) {
        // The empty range makes GetCurrentWord and NextCheckWord return false at once.
        m_checkPos = m_checkEnd = 0;
        m_selectionOnly = false;
        return false;
    }
    if (wholeText) {
        m_checkPos = buffer->StartPos();
        m_checkEnd = buffer->EndPos();
        m_selectionOnly = false;
    } else {
        m_selectionOnly = HasSelection();
        if (m_selectionOnly) {
            m_checkPos = m_lay.SelectionStart();
            m_checkEnd = m_lay.SelectionEnd();
        } else {
            // Without a selection, saveState also decides the start: the beginning of the text
            // when it is set, else the caret.
            m_checkPos = saveState ? buffer->StartPos() : m_lay.caret;
            m_checkEnd = buffer->EndPos();
        }
    }
    // Known lines are passed over only when the check begins at the start of the text, not for a
    // selection or a start at the caret.
    if (wholeText || (!m_selectionOnly && saveState)) {
        // Lines the text starts with that the caller knows need no check (a
        // signature, a greeting): passed over while they match exactly.
        TextLine line = buffer->LineFrom(buffer->StartPos());
        size_t from = 0;
        // For skipLines "Hi\n\nBob" the text's first lines are compared with "Hi", an empty line
        // and "Bob". The first difference ends the loop, but lines matched before it stay skipped.
        // A final line break in skipLines does not ask for a further empty line.
        while (from < skipLines.size() && line.start.IsValid()) {
            size_t to = skipLines.find('\n', from);
            if (to == std::string::npos)
                to = skipLines.size();
            const size_t n = to - from;
            if (static_cast<size_t>(line.length) != n ||
                std::memcmp(buffer->LineText(line), skipLines.data() + from, n) != 0)
                break;
            line = buffer->NextLine(line);
            from = to + 1;
        }
        // When every line of the text was passed over, the check starts at the end and finds no
        // word.
        m_checkPos = line.start.IsValid() ? line.start : buffer->EndPos();
    }
    // Moves the start on to where checking may begin. The setting for quoted lines is ignored for
    // a selection, so selected quotes are checked too; NextCheckWord follows the same rule.
    m_checkPos = buffer->FindSpellStart(m_checkPos,
                                        !m_selectionOnly && GetParamBool(PRM_Spelling_IgnoreQuotedLines),
                                        GetParamBool(PRM_Spelling_IgnoreUrls), m_lay.options.quoteMarkers.c_str());
    return m_selectionOnly;
}

// Reads the word at m_checkPos without moving on, so repeated calls give the same word.
bool BigEdit::GetCurrentWord(std::string& word)
{
    word.clear();
    if (!m_lay.buffer || m_checkPos >= m_checkEnd)
        return false;
    char buffer[bigeditcommands::kWordBufferSize] = {};
    if (!m_lay.buffer->GetWord(m_checkPos, buffer, sizeof buffer, GetParamBool(PRM_Spelling_IgnorePunctuaton)))
        return false;
    word = buffer;
    return true;
}

// Moves m_checkPos to the next word. The search itself is not given m_checkEnd, so it can stop on
// a word beyond the range; GetCurrentWord then returns false.
bool BigEdit::NextCheckWord(bool& passedBreak)
{
    passedBreak = false;
    if (!m_lay.buffer || m_checkPos >= m_checkEnd)
        return false;
    TextPos pos = m_checkPos;
    const bool found = m_lay.buffer->NextWord(
        pos, !m_selectionOnly && GetParamBool(PRM_Spelling_IgnoreQuotedLines), m_lay.options.quoteMarkers.c_str(),
        passedBreak, GetParamBool(PRM_Spelling_IgnorePunctuaton), GetParamBool(PRM_Spelling_IgnoreUrls),
        m_atWordStart);
    // The mark holds for one step only. ReplaceCheckWord sets it after deleting a word, when
    // m_checkPos already stands on the next word, which would otherwise be passed over.
    m_atWordStart = false;
    m_checkPos = pos;
    return found;
}

void BigEdit::ShowCheckWord(int length)
{
    if (!m_lay.buffer)
        return;
    EditRedrawScope scope(*this);
    m_lay.anchor = m_checkPos;
    m_lay.caret = m_checkPos + length;
    // The word shows on the third row, with two rows of context above it.
    m_lay.topPos = m_lay.caret;
    LayoutFromTop();
    m_lay.ScrollRowsUp(2);
    m_lay.UpdatePoints();
    m_lay.EnsureCaretVisible();
}

// Replaces the word at m_checkPos, or deletes it when the replacement is empty, and then moves the
// saved view and the end of the range along with the text.
void BigEdit::ReplaceCheckWord(int length, const std::string& replacement)
{
    TextBuf* buffer = m_lay.buffer;
    if (!buffer)
        return;
    EditRedrawScope scope(*this);
    const TextPos caret = m_lay.caret, anchor = m_lay.anchor;
    const TextPos wordAt = m_checkPos;
    Ptr<TextBuf> removed;
    int32_t delta = 0;
    if (replacement.empty()) {
        TextPos start = wordAt;
        bool blankAdded = false;
        // DeleteWord may begin elsewhere than the word and may leave a blank in its place, so the
        // record uses the start it reports and an inserted length of 1 or 0.
        const int32_t count = buffer->DeleteWord(wordAt, start, &removed, blankAdded);
        delta = -count;
        m_undo.Record(5, caret, anchor, start, removed, start, blankAdded ? 1 : 0);
        // The next word now begins where the deleted one did (after the blank that
        // stood between the words around it).
        m_checkPos = start + (blankAdded ? 1 : 0);
        m_atWordStart = true;
    } else {
        const int32_t before = buffer->GetLength();
        buffer->Delete(wordAt, length, &removed);
        const int32_t n = static_cast<int32_t>(replacement.size());
        buffer->InsertText(wordAt, replacement.data(), n);
        // Replacing 5 characters by 8 gives a delta of 3. m_checkPos stays at the start of the
        // replacement, and with m_atWordStart off the next step goes past it.
        delta = buffer->GetLength() - before;
        m_undo.Record(5, caret, anchor, wordAt, removed, wordAt, n);
        m_atWordStart = false;
    }
    // The old end of the word: positions from there on move, those before it stay. For a word of
    // length 5 at 40 the threshold is 45.
    const TextPos threshold = wordAt + length;
    bigeditcommands::Shift(m_spellSavedCaret, threshold, delta);
    bigeditcommands::Shift(m_spellSavedAnchor, threshold, delta);
    bigeditcommands::Shift(m_spellSavedTop, threshold, delta);
    // The end has to move as well, or a longer replacement would push the last words out of the
    // checked range and a shorter one would let in words behind it.
    bigeditcommands::Shift(m_checkEnd, threshold, delta);
    // The shown word is gone: the caret rests after its replacement.
    m_lay.anchor = m_lay.caret = std::min<TextPos>(wordAt + static_cast<int32_t>(replacement.size()), buffer->EndPos());
    LayoutFromTop();
    m_lay.EnsureCaretVisible();
}

void BigEdit::EndCheck(const std::string& languageKey, bool restore)
{
    m_spellChecking = false;
    // The language key is kept even when the view is not restored.
    m_spellText = languageKey;
    if (!restore || !m_lay.buffer)
        return;
    // The text may have become shorter during the check, so saved positions are limited to its
    // present end.
    const TextPos end = m_lay.buffer->EndPos();
    m_lay.caret = std::min(m_spellSavedCaret, end);
    m_lay.anchor = std::min(m_spellSavedAnchor, end);
    m_lay.topPos = std::min(m_spellSavedTop, end);
    m_lay.SetHScroll(m_spellSavedHScroll);
    // The layout starts from the restored top position, and the scroll bars and caret are set from
    // its rows. The caret is not scrolled into view here, so the window shows the place it showed
    // before the check.
    LayoutFromTop();
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
}

// ---- the command table's handler ----

namespace bigeditcommands {

// Holds no state of its own: one object serves every editor, and each call names the control it is
// for. A new command needs a case in both IsEnabled and Run, since ids without one are disabled
// and do nothing.
class StandardEditCommands : public EditCommandHandler {
public:
    bool IsEnabled(BigEdit& edit, int id) override
    {
        TextBuf* buffer = edit.GetBuffer();
        if (!buffer)
            return false;
        const bool editable = !edit.IsReadOnly();
        const bool text = !buffer->IsEmpty();
        switch (id) {
        case CM_EDITUNDO:
        case CM_EDITREDO:
            // Enabled for the keys, which beep when there is nothing to take back;
            // the menu items ask the history (OnUpdateUndo, OnUpdateRedo).
            return editable;
        case CM_EDITCUT:
            return editable && edit.HasSelection();
        case CM_EDITCOPY:
        // Allowed in read-only controls too, unlike cutting.
        case CM_EDITROT13:
            return edit.HasSelection();
        case CM_EDITPASTE:
        case CM_EDITPASTEQUOTE:
        case CM_EDITPASTEQUOTESPECIAL:
            return editable && ClipboardOffersData();
        // Needs no selection, because DeleteSelection then takes the character after the caret.
        case CM_EDITDELETE:
        case CM_FILEIMPORT:
            return editable;
        case CM_EDITFIND:
            return text;
        case CM_EDITFINDNEXT:
            return text && !edit.GetLastSearchText().empty();
        case CM_ADDTOFAVORITES: {
            UrlActions* actions = GetUrlActions();
            return text && actions && actions->FavoritesAvailable();
        }
        case CM_LAUNCHURL:
        case CM_COPYURL:
        case CM_JUMPTOMSG:
        case CM_ADDURLTOADRSBOOK:
            return text;
        default:
            return false;
        }
    }

    // Does not ask IsEnabled again. The control's methods test for a missing buffer, and those
    // that edit also for read-only, themselves.
    void Run(BigEdit& edit, int id, bool shift) override
    {
        switch (id) {
        case CM_EDITUNDO:
            edit.UndoEdit();
            break;
        case CM_EDITREDO:
            edit.RedoEdit();
            break;
        case CM_EDITCUT:
            edit.Cut();
            break;
        case CM_EDITCOPY:
            edit.CopySelection();
            break;
        case CM_EDITROT13:
            edit.Rot13Selection();
            break;
        case CM_EDITPASTE:
            edit.Paste(false, false);
            break;
        case CM_EDITPASTEQUOTE:
            edit.Paste(true, false);
            break;
        case CM_EDITPASTEQUOTESPECIAL:
            edit.Paste(true, true);
            break;
        case CM_EDITDELETE:
            edit.DeleteSelection();
            break;
        case CM_FILEIMPORT:
            edit.ImportFile();
            break;
        case CM_EDITFIND:
            edit.FindCommand(true);
            break;
        case CM_EDITFINDNEXT:
            edit.FindCommand(false);
            break;
        case CM_LAUNCHURL:
            // Holding Shift passes the text on as a message id instead of a URL; the jump command
            // below does so in every case.
            edit.UrlCommand(shift, URLACTION_OPEN);
            break;
        case CM_JUMPTOMSG:
            edit.UrlCommand(true, URLACTION_OPEN);
            break;
        case CM_ADDTOFAVORITES:
            edit.UrlCommand(false, URLACTION_FAVORITES);
            break;
        case CM_COPYURL:
            edit.UrlCommand(false, URLACTION_COPY);
            break;
        case CM_ADDURLTOADRSBOOK:
            edit.UrlCommand(false, URLACTION_ADDRESSBOOK);
            break;
        default:
            break;
        }
    }

    bool InsertData(BigEdit& edit, TextPos pos, TextPos sourceStart, int32_t sourceLength, const DropData& data,
                    bool quote, bool chosenPrefix, bool atEnd) override
    {
        return edit.InsertData(pos, sourceStart, sourceLength, data, quote, chosenPrefix, atEnd);
    }

    void DeleteSelection(BigEdit& edit) override { edit.DeleteSelection(); }
};

// Defined ahead of g_registration, because objects of one source file are constructed in order of
// definition and the handler must exist before it is installed.
StandardEditCommands g_standardCommands;

// Every editor of the program carries out its commands here from the start.
struct Registration {
    Registration() { SetEditCommandHandler(&g_standardCommands); }
} g_registration;

} // namespace bigeditcommands
