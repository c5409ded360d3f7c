/*
 * Drives a live BigEdit control inside a real frame and checks what its caret, text, layout and
 * drop handling do in answer to keys, typed characters, the mouse, the wheel and data objects. The
 * fixture puts a recording handler in the place of the process's edit command handler, then builds
 * the frame, the control and the buffer they share. That recorder changes no text, so drop tests
 * read the recorded arguments, while typing and undo tests read the buffer itself. A test calls
 * Make before the input helpers, which work on the control it built. Frames go before the earlier
 * handlers come back.
 */
#include "display/edit/BigEdit.h"
#include "display/edit/EditCommands.h"
#include "tests/display/EditTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "options/Colors.h"
#include "ui/CommandIds.h"

#include "tests/support/SavedParams.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/caret.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Carries out nothing; records what the control hands over.
class RecordingCommands : public EditCommandHandler {
public:
    // The arguments of one InsertData call, without the data object. A sourceLength of 0 means
    // that the handler has nothing to take out at the source, which is how a copy or a drop from
    // elsewhere shows.
    struct Insert {
        int32_t pos, sourceStart, sourceLength;
        bool quote, chosen, atEnd;
    };
    // Enabled for any id, so a command that a test finds disabled was refused before this handler
    // had a say.
    bool IsEnabled(BigEdit&, int) override { return true; }
    void Run(BigEdit&, int id, bool) override { ran.push_back(id); }
    bool InsertData(BigEdit&, TextPos pos, TextPos sourceStart, int32_t sourceLength, const DropData&, bool quote,
                    bool chosen, bool atEnd) override
    {
        // Reports success while the buffer stays as it was, so text positions and pixel columns
        // worked out at the start of a test still hold for its second and third drop.
        inserts.push_back({pos, sourceStart, sourceLength, quote, chosen, atEnd});
        return true;
    }
    // Counts the request and leaves the selected text in the buffer.
    void DeleteSelection(BigEdit&) override { ++deletes; }
    std::vector<int> ran;
    std::vector<Insert> inserts;
    int deletes = 0;
};

// A data object whose formats are present exactly when their member is not empty. It starts out as
// a text drop, so a test for files must clear the text as well as fill the list, and clearing the
// text alone leaves nothing to drop.
class FakeDrop : public DropData {
public:
    bool HasText() const override { return !text.empty(); }
    bool GetText(std::string& out) const override
    {
        out = text;
        return !text.empty();
    }
    bool HasFiles() const override { return !files.empty(); }
    bool GetFiles(std::vector<std::string>& out) const override
    {
        out = files;
        return !files.empty();
    }
    bool GetPrivate(std::string& out) const override
    {
        out = privateBytes;
        return !privateBytes.empty();
    }
    std::string text = "dropped";
    std::vector<std::string> files;
    std::string privateBytes;
};

class BigEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both setters replace a process-wide value and return the old one, which TearDown needs
        // to leave later tests unaffected. The menu runner starts empty; a test that reaches a
        // menu installs its own.
        m_previousHandler = SetEditCommandHandler(&commands);
        m_previousRunner = SetEditMenuRunner(nullptr);
        uitest::UseBuiltArchive();
    }
    void TearDown() override
    {
        // Destroying a top-level window is deferred to the event loop, so the pump below lets the
        // control go while the recorder and the buffer still exist. Putting the handlers back
        // first would let a late event reach the wrong one.
        if (frame)
            frame->Destroy();
        uitest::Pump(20);
        SetEditCommandHandler(m_previousHandler);
        SetEditMenuRunner(m_previousRunner);
        EndEditDrag();
    }

    // A control of 50 x 10 characters of the fixed font over the text (none: no buffer).
    BigEdit* Make(const char* text, bool readOnly = false)
    {
        // The pointer is overwritten without a look at its old value, so a test that calls this
        // twice must destroy the first frame and null the pointer. The control is a child of the
        // frame and goes with it.
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(600, 400));
        edit = new BigEdit(frame, wxID_ANY, 0, readOnly, false, false, true, true, true, 0, 8, 0,
                           FontSpec("Monospace", 0, 100), kEditorColourIds, ">", nullptr, PRM_Message_ScrollLock);
        // The buffer belongs to the fixture and outlives the frame. Loading replaces what it held,
        // and a last line without a line end gets one: "abc" reads back as "abc\r\n".
        if (text) {
            buffer.Load(text);
            edit->SetBuffer(&buffer);
        }
        frame->Show();
        // The first paint must have happened before a test counts paints or reads the visible
        // rows. The focus below is waited for as well, but its absence fails nothing here, since
        // the helpers hand their events straight to the control.
        EXPECT_TRUE(uitest::PumpUntil([this] { return edit->PaintCount() > 0; }));
        edit->SetFocus();
        uitest::PumpUntil([this] { return wxWindow::FindFocus() == edit; }, 1000);
        return edit;
    }

    // Calls the key handler directly and returns whether the control used the key: an event it
    // skips gives false.
    bool Key(int code, bool ctrl = false, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        edit->HandleKeyDown(event);
        return !event.GetSkipped();
    }
    void Char(wxChar ch)
    {
        wxKeyEvent event(wxEVT_CHAR);
        // Mirrors how a character event carries its value: 0xE9 travels as key code 233 and as the
        // Unicode value, while 0x4E00 has the key code WXK_NONE and is found in the Unicode value
        // alone.
        event.m_keyCode = ch < 256 ? int(ch) : int(WXK_NONE);
        event.m_uniChar = ch;
        edit->HandleChar(event);
    }
    // Goes through the control's event processing rather than one handler. The button state
    // matters for motion events, which count as dragging only while a button is down.
    void Mouse(wxEventType type, wxPoint point, bool leftDown)
    {
        wxMouseEvent event(type);
        event.m_x = point.x;
        event.m_y = point.y;
        event.SetLeftDown(leftDown);
        event.SetEventObject(edit);
        edit->ProcessWindowEvent(event);
    }
    std::string Lines(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        return text;
    }

    RecordingCommands commands;
    TextBuf buffer;
    wxFrame* frame = nullptr;
    BigEdit* edit = nullptr;

private:
    EditCommandHandler* m_previousHandler = nullptr;
    EditMenuRunner m_previousRunner;
};

TEST_F(BigEditTest, WithoutABufferOnlyTheBackgroundAndNothingRuns)
{
    Make(nullptr);
    EXPECT_GT(edit->PaintCount(), 0);
    EXPECT_EQ(0, edit->Model().rows.Count());
    EXPECT_FALSE(Key(WXK_PAGEDOWN));
    EXPECT_FALSE(Key(WXK_DELETE));
    Char('a');
    EXPECT_FALSE(edit->RunEditCommand(CM_EDITCUT));
    for (int id : {CM_EDITCUT, CM_EDITCOPY, CM_EDITPASTE, CM_EDITSELECTALL, CM_EDITUNDO, CM_LAUNCHURL}) {
        wxUpdateUIEvent update(id);
        update.SetEventObject(edit);
        edit->ProcessWindowEvent(update);
        EXPECT_FALSE(update.GetEnabled()) << id;
    }
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    edit->HandleMouseWheel(wheel);
    EXPECT_TRUE(commands.ran.empty());
    // Starts at 1 so that the expected 0 proves that GetSelection wrote the value.
    int caret = 1, anchor = 1;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(0, caret);
}

TEST_F(BigEditTest, WithoutAHandlerTheEditingCommandsAreDisabled)
{
    Make("text");
    // Removed after Make, so the control was built with a handler and has to look for it again at
    // each command. TearDown puts the earlier handler back in any case.
    SetEditCommandHandler(nullptr);
    for (int id : {CM_EDITCUT, CM_EDITPASTE, CM_EDITFIND, CM_EDITUNDO}) {
        wxUpdateUIEvent update(id);
        update.SetEventObject(edit);
        edit->ProcessWindowEvent(update);
        EXPECT_FALSE(update.GetEnabled()) << id;
    }
    // Selecting everything is the control's own work and needs no handler, so it stays enabled
    // here.
    wxUpdateUIEvent selectAll(CM_EDITSELECTALL);
    edit->ProcessWindowEvent(selectAll);
    EXPECT_TRUE(selectAll.GetEnabled());
    EXPECT_FALSE(edit->RunEditCommand(CM_EDITPASTE));
}

TEST_F(BigEditTest, PageUpAtTheTopAndScrollLock)
{
    testsupport::SavedParams guard({PRM_Message_ScrollLock});
    Make(Lines(100).c_str());
    edit->GoToPosition(0);
    // The caret is in the top row at column 5. There is no page above, so Page Up must take it to
    // the start of the text instead of leaving it in place.
    edit->SelectRange(5, 5);
    EXPECT_TRUE(Key(WXK_PAGEUP));
    int caret = -1, anchor = -1;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(0, caret);

    EXPECT_TRUE(Key(WXK_PAGEDOWN));
    const int rows = edit->Model().visibleRows;
    ASSERT_GT(rows, 2);
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(buffer.LineAt(caret).start, caret);
    EXPECT_EQ(std::string("line ") + std::to_string(rows - 1), std::string(buffer.LineText(buffer.LineAt(caret)), 5 + (rows - 1 > 9 ? 2 : 1)));

    // Scroll lock: Page Up at the top does nothing; Page Down moves the view alone.
    edit->GoToPosition(0);
    edit->SelectRange(5, 5);
    EXPECT_TRUE(Key(WXK_SCROLL));
    ASSERT_TRUE(edit->IsScrollLock());
    // Page Up still counts as used although nothing moves, so the key is not passed on.
    EXPECT_TRUE(Key(WXK_PAGEUP));
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(5, caret);
    EXPECT_EQ(0, edit->Model().topPos);
    EXPECT_TRUE(Key(WXK_PAGEDOWN));
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(5, caret);
    EXPECT_GT(edit->Model().topPos, 0);
    EXPECT_TRUE(Key(WXK_SCROLL));
    EXPECT_FALSE(edit->IsScrollLock());
}

TEST_F(BigEditTest, PublicOperationsAtTheEdges)
{
    Make((Lines(60) + edittest::PictureLine(0) + "\r\n" + edittest::PictureLine(1) + "tail").c_str());
    // Past the end: the top row holds the end position, and so does the caret.
    edit->GoToPosition(50000000);
    EXPECT_EQ(edit->Model().topRow, edit->Model().RowOf(buffer.EndPos()));
    int caret = -1, anchor = -1;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(buffer.EndPos(), caret);
    EXPECT_TRUE(edit->PageDownOrAtEnd());

    // Reading on with the space bar: a page at a time until the end shows.
    edit->GoToPosition(0);
    const int rows = edit->Model().visibleRows;
    // False means that there was more to show and the view moved on; true means that the end is
    // already visible. The top row moves by the visible rows less one.
    EXPECT_FALSE(edit->PageDownOrAtEnd());
    EXPECT_EQ("line " + std::to_string(rows - 1), std::string(edit->Model().rows.RowText(edit->Model().topRow)));
    int pages = 0;
    // The cap keeps a control that never reports the end from hanging the test; reaching it fails
    // the check below.
    while (!edit->PageDownOrAtEnd() && pages < 100)
        ++pages;
    EXPECT_LT(pages, 100);

    // Picture lines: both pictures (the blank line between counts for nothing), not
    // with the text line after them.
    const TextPos first = static_cast<int32_t>(Lines(60).size());
    // Lines(60) is 10 x 8 + 50 x 9 = 530 characters, so the first picture line starts at 530. The
    // 2 steps over the line end that follows it.
    const TextPos second = first + static_cast<int32_t>(edittest::PictureLine(0).size()) + 2;
    // Ends three characters into the second picture line: a line that is partly covered counts as
    // selected.
    edit->SelectRange(first, second + 3);
    EXPECT_TRUE(edit->SelectionIsPictureLines());
    edit->SelectRange(first, buffer.EndPos());
    EXPECT_FALSE(edit->SelectionIsPictureLines());
    edit->SelectRange(first - 2, second);  // from the empty end of the line before
    EXPECT_FALSE(edit->SelectionIsPictureLines());
}

TEST_F(BigEditTest, CtrlUpAndDownMoveByWords)
{
    Make("alpha beta gamma\r\ndelta");
    int caret = -1, anchor = -1;
    std::vector<int> byDown, byRight;
    for (int i = 0; i < 4; ++i) {
        Key(WXK_DOWN, true);
        edit->GetSelection(caret, anchor);
        byDown.push_back(caret);
    }
    edit->SelectRange(0, 0);
    for (int i = 0; i < 4; ++i) {
        Key(WXK_RIGHT, true);
        edit->GetSelection(caret, anchor);
        byRight.push_back(caret);
    }
    EXPECT_EQ(byRight, byDown);
    EXPECT_EQ(buffer.MoveWord(0, 1), byDown[0]);
    EXPECT_NE(0, byDown[0]);
    // The caret stands at the last place of the Ctrl+Right walk, which the comparison above found
    // equal to the last place of the Ctrl+Down walk, so one word back can be worked out from that.
    Key(WXK_UP, true);
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(buffer.MoveWord(byDown.back(), -1), caret);
    // Shift extends.
    edit->SelectRange(0, 0);
    Key(WXK_DOWN, true, true);
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(0, anchor);
    EXPECT_EQ(byDown[0], caret);
}

TEST_F(BigEditTest, TheWheelScrollsLinesAndWithCtrlAPage)
{
    Make(Lines(200).c_str());
    const int rows = edit->Model().visibleRows;
    auto topLine = [this] { return std::string(edit->Model().rows.RowText(edit->Model().topRow)); };
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // One full notch towards the user, at three lines a notch. With 20 visible rows the top line
    // goes from 0 to 3, then by a page of 19 to 22, stays at 22 after half a notch up, and is 19
    // after the second half.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    edit->HandleMouseWheel(wheel);
    EXPECT_EQ("line 3", topLine());
    wheel.SetControlDown(true);
    edit->HandleMouseWheel(wheel);
    EXPECT_EQ("line " + std::to_string(3 + rows - 1), topLine());
    // Half a notch waits for the other half.
    wheel.SetControlDown(false);
    wheel.m_wheelRotation = 60;
    edit->HandleMouseWheel(wheel);
    EXPECT_EQ("line " + std::to_string(3 + rows - 1), topLine());
    edit->HandleMouseWheel(wheel);
    EXPECT_EQ("line " + std::to_string(rows - 1), topLine());
}

TEST_F(BigEditTest, APointerHeldBelowKeepsSelectingToTheEnd)
{
    Make(Lines(40).c_str());
    const wxSize client = edit->GetClientSize();
    Mouse(wxEVT_LEFT_DOWN, wxPoint(1, 5), true);
    // No further motion event follows. Once the pointer is 30 pixels below the client area, the
    // control has to go on scrolling and selecting by itself while the event loop runs.
    Mouse(wxEVT_MOTION, wxPoint(10, client.y + 30), true);
    EXPECT_TRUE(edit->IsAutoScrolling());
    EXPECT_TRUE(uitest::PumpUntil([this] {
        int caret = 0, anchor = 0;
        edit->GetSelection(caret, anchor);
        return caret == buffer.EndPos();
    }));
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(0, anchor);
    // The scrolling must end by itself at the end of the text, with the button still down. The
    // release afterwards is there to give the mouse capture back.
    EXPECT_TRUE(uitest::PumpUntil([this] { return !edit->IsAutoScrolling(); }));
    Mouse(wxEVT_LEFT_UP, wxPoint(10, client.y + 30), false);
    EXPECT_FALSE(edit->HasCapture());
}

// A paint draws every row the window holds, at the top of the text and scrolled
// down alike: none stops halfway down the window.
TEST_F(BigEditTest, APaintDrawsEveryRowTheWindowHolds)
{
    Make(Lines(100).c_str());
    EditLayout& lay = edit->Model();
    ASSERT_GT(lay.visibleRows, 4);
    for (int scrolled : {0, 30}) {
        // Scrolls the layout directly, so the paint has to be asked for. From row 30 of 100 there
        // are still enough rows to fill the window, which makes the painted count comparable with
        // the visible one.
        if (scrolled > 0)
            lay.ScrollRowsDown(scrolled);
        ASSERT_EQ(int32_t(lay.rows.RowStart(lay.topRow)) > 0, scrolled > 0);
        const int paints = edit->PaintCount();
        edit->Refresh(false);
        ASSERT_TRUE(uitest::PumpUntil([&] { return edit->PaintCount() > paints; }));
        EXPECT_EQ(edit->PaintedRows(), lay.visibleRows) << scrolled;
    }
}

TEST_F(BigEditTest, TheColourTableChangeRepaintsWithoutLayingOut)
{
    // Locals are destroyed in reverse order, so this one must be declared before the guard: the
    // guard restores the parameter, then the colour table is read anew from it. The other way
    // round, the test's colour would stay in the table for later tests.
    struct ColoursReloaded {
        ~ColoursReloaded() { ResetColorMgr(); }
    } reload;  // after the parameter is put back
    testsupport::SavedParams guard({PRM_Colors_EditorBG});
    Make(Lines(20).c_str());
    // Lets outstanding layouts and paints finish, so that the counts taken next change only
    // through what the test does.
    uitest::Pump(50);
    const int layouts = edit->LayoutCount();
    const int paints = edit->PaintCount();
    SetParamString(PRM_Colors_EditorBG, "1,2,3,0");
    // The table must be renewed before the event is sent, because the control takes its colours
    // over while it handles the event.
    ResetColorMgr();
    ParamsChangedEvent changed;
    changed.SetChanged(PRM_Notify_Colors);
    edit->ProcessWindowEvent(changed);
    EXPECT_EQ(wxColour(1, 2, 3), edit->GetSlotColour(EDITCOLOUR_BACKGROUND));
    EXPECT_TRUE(uitest::PumpUntil([&] { return edit->PaintCount() > paints; }));
    EXPECT_EQ(layouts, edit->LayoutCount());
    // Another change is not the control's.
    SetParamString(PRM_Colors_EditorBG, "4,5,6,0");
    ResetColorMgr();
    ParamsChangedEvent other;
    other.SetChanged(PRM_Notify_Bookmarks);
    edit->ProcessWindowEvent(other);
    // The table holds 4,5,6 by now. The old colour shows that the control keeps its own copy and
    // renews it on a colour notice, not on a bookmark one.
    EXPECT_EQ(wxColour(1, 2, 3), edit->GetSlotColour(EDITCOLOUR_BACKGROUND));
}

TEST_F(BigEditTest, ReadOnlyControlsPassUndoUpdatesToTheParent)
{
    for (bool readOnly : {true, false}) {
        Make("text", readOnly);
        bool reached = false;
        // The frame sees the update only if the control lets it pass, so this flag tells who
        // answered. The frame is destroyed and pumped away inside the loop, before the flag it
        // refers to goes out of scope.
        frame->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent&) { reached = true; }, CM_EDITUNDO);
        wxUpdateUIEvent update(CM_EDITUNDO);
        update.SetEventObject(edit);
        edit->ProcessWindowEvent(update);
        EXPECT_EQ(readOnly, reached);
        frame->Destroy();
        frame = nullptr;
        uitest::Pump(20);
    }
}

TEST_F(BigEditTest, TypingChangesTheTextOfAnEditableControlOnly)
{
    {
        // Set before the control is made and kept until its frame is gone, so one code page covers
        // the whole life of the control.
        testsupport::ScopedAnsiCodePage windows(1252);
        Make("abc");
        Char('x');
        Char('y');
        Char(WXK_BACK);
        Char(0x00E9);  // in the code page
        // Not in it: the page's '?', and the keys after it are typed as ever.
        for (wxChar ch : {wxChar(0x041F), wxChar(0x4E00), wxChar(' '), wxChar(0x263A), wxChar(0x1F600)})
            Char(ch);
        Char(WXK_RETURN);
        Char('z');
        EXPECT_EQ("x\xE9?? ??\r\nzabc\r\n", buffer.Text());
        frame->Destroy();
        frame = nullptr;
        uitest::Pump(20);
    }
    {
        // Under UTF-8 every character is typed; Backspace takes a whole character.
        testsupport::ScopedAnsiCodePage utf8(65001);
        Make("abc");
        for (wxChar ch : {wxChar('x'), wxChar(0x00E9), wxChar(0x4E00), wxChar(0x1F600)})
            Char(ch);
        // The three characters after "x" take 2, 3 and 4 bytes, and two Backspaces then remove 4
        // and 3 of them. The literal is split before "abc" because those letters are hexadecimal
        // digits and would be read as part of the escape.
        EXPECT_EQ("x\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80" "abc\r\n", buffer.Text());
        Char(WXK_BACK);
        Char(WXK_BACK);
        EXPECT_EQ("x\xC3\xA9" "abc\r\n", buffer.Text());
        frame->Destroy();
        frame = nullptr;
        uitest::Pump(20);
    }
    buffer.Load("abc");
    Make("abc", true);
    Char('x');
    EXPECT_EQ("abc\r\n", buffer.Text());
}

TEST_F(BigEditTest, TheUndoHistoryAppliesItsRecordsToTheControl)
{
    Make("alpha beta\r\ngamma");
    const std::string original = buffer.Text();
    edit->SelectRange(6, 6);
    for (wxChar ch : {'n', 'e', 'w', ' '})
        Char(ch);
    Char(WXK_BACK);
    Char(WXK_BACK);
    edit->SelectRange(0, 5);  // "alpha" replaced by typing
    Char('Z');
    Char(WXK_RETURN);
    const std::string edited = buffer.Text();
    // Typing "new " at 6 and two Backspaces leave "ne" before "beta". "Z" then replaces "alpha",
    // and Return breaks the line right after it, so the space opens the second line.
    EXPECT_EQ("Z\r\n nebeta\r\ngamma\r\n", edited);
    UndoHistory& history = edit->GetUndoHistory();
    // Undoes until nothing is left, so the test does not depend on how many records the typing was
    // grouped into.
    while (history.Undo(*edit)) {
    }
    EXPECT_EQ(original, buffer.Text());
    int caret = -1, anchor = -1;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(6, caret);
    while (history.Redo(*edit)) {
    }
    EXPECT_EQ(edited, buffer.Text());
    // Typing after an undo starts a record of its own and drops what could be redone.
    ASSERT_TRUE(history.Undo(*edit));
    const std::string before = buffer.Text();
    Char('q');
    EXPECT_FALSE(history.CanRedo());
    // A single undo must take back just the "q": had it joined an earlier record, the text would
    // go back further than the state saved above.
    ASSERT_TRUE(history.Undo(*edit));
    EXPECT_EQ(before, buffer.Text());
}

// Every kind of record the control keeps or is handed goes back and forth on the text.
TEST_F(BigEditTest, EachKindOfRecordUndoesAndRedoesOnTheText)
{
    const std::string original = "alpha beta gamma\r\ndelta\r\n";
    // Each edit leaves the text changed and one record in the history, made either by the control
    // or by hand as a command would. The loop then needs a single undo and a single redo.
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string edited;
    } cases[] = {
        {"kind 0: the selection replaced", [&] {
             edit->SelectRange(6, 10);
             edit->ReplaceSelection("BETA\r\nTWO");
         },
         "alpha BETA\r\nTWO gamma\r\ndelta\r\n"},
        {"kind 1: deleted text", [&] {
             // Takes 6 characters from position 5, " beta ", and keeps them in a buffer. The
             // record holds that buffer, as undo has no other source for the lost text.
             Ptr<TextBuf> removed;
             buffer.Delete(5, 6, &removed);
             edit->GetUndoHistory().Record(1, 5, 5, 5, removed, 5, 0);
             edit->SelectRange(5, 5);
         },
         "alphagamma\r\ndelta\r\n"},
        {"kind 3: ROT13 of a range", [&] {
             // No text is kept: ROT13 is its own inverse, so running it over the same 16
             // characters again serves for undo and redo alike.
             edit->GetUndoHistory().Record(3, 16, 0, 0, Ptr<TextBuf>(), 0, 16);
             buffer.Rot13(0, 16);
         },
         "nycun orgn tnzzn\r\ndelta\r\n"},
        {"kind 4: a file's text inserted", [&] {
             // The insertion returns its end position. The text has 11 characters, so the end is
             // 17 and the recorded length 17 - 6 = 11.
             const TextPos end = buffer.InsertString(6, "file\r\ntext ");
             edit->GetUndoHistory().Record(4, 6, 6, 6, Ptr<TextBuf>(), 6, end - 6);
         },
         "alpha file\r\ntext beta gamma\r\ndelta\r\n"},
        {"kind 5: a word replaced by a longer one after the edit point", [&] {
             // The 5 characters of "gamma" are kept and 6 are recorded as the new length. Undo has
             // to remove 6 and put 5 back, so mixing up the two lengths would leave a stray "s" or
             // eat the line end.
             Ptr<TextBuf> removed;
             buffer.Delete(11, 5, &removed);
             buffer.InsertString(11, "gammas");
             edit->GetUndoHistory().Record(5, 0, 0, 11, removed, 11, 6);
         },
         "alpha beta gammas\r\ndelta\r\n"},
        {"kind 6: typing over a selection", [&] {
             // The first character replaces the selection and the second joins the same record, so
             // one undo has to bring "alpha" back.
             edit->SelectRange(0, 5);
             Char('A');
             Char('b');
         },
         "Ab beta gamma\r\ndelta\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh control for each case starts with an empty history, so the single undo and redo
        // below can meet no record of the case before.
        if (frame) {
            frame->Destroy();
            frame = nullptr;
            uitest::Pump(10);
        }
        Make(original.c_str());
        c.edit();
        ASSERT_EQ(c.edited, buffer.Text()) << c.what;
        UndoHistory& history = edit->GetUndoHistory();
        ASSERT_TRUE(history.Undo(*edit)) << c.what;
        EXPECT_EQ(original, buffer.Text()) << c.what;
        ASSERT_TRUE(history.Redo(*edit)) << c.what;
        EXPECT_EQ(c.edited, buffer.Text()) << c.what;
        EXPECT_FALSE(history.CanRedo()) << c.what;
    }
}

// ---- drops ----

TEST_F(BigEditTest, DropsOfTheControlsOwnText)
{
    Make("alpha beta gamma");
    const EditLayout& lay = edit->Model();
    // The left edge of a column in the first row, moved one pixel into the character. With a
    // margin of 4 and characters 8 wide, column 7 gives x = 4 + 56 + 1 = 61.
    auto pointAt = [&](int column) { return wxPoint(lay.leftMargin + lay.avgCharWidth * column + 1, 2); };
    FakeDrop data;
    data.privateBytes = EditDragBytes(BeginEditDrag(edit, 6, 4));  // "beta"

    // Goes in as the effects the source allows and comes back as the one chosen, so it has to be
    // filled again before each call.
    int effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_TRUE(edit->OnEnter(data, DRAGKEY_LBUTTON, pointAt(7), effect));
    // The first row lies in the drop target's top scroll band, whose wait starts.
    EXPECT_EQ(DROPEFFECT_MOVE | DROPEFFECT_SCROLL, effect);
    EXPECT_TRUE(edit->IsDropMarkShown());
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_TRUE(edit->OnDrop(data, DRAGKEY_LBUTTON, pointAt(7), effect));
    EXPECT_TRUE(commands.inserts.empty());  // onto itself: the caret moves, nothing else
    int caret = -1, anchor = -1;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(7, caret);
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    EXPECT_FALSE(edit->IsDropMarkShown());

    // Elsewhere: a move inside the control, done by the target; the source is told
    // "copy" so that it deletes nothing.
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    edit->OnEnter(data, DRAGKEY_LBUTTON, pointAt(14), effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_TRUE(edit->OnDrop(data, DRAGKEY_LBUTTON, pointAt(14), effect));
    ASSERT_EQ(1u, commands.inserts.size());
    EXPECT_EQ(14, commands.inserts[0].pos);
    EXPECT_EQ(6, commands.inserts[0].sourceStart);
    EXPECT_EQ(4, commands.inserts[0].sourceLength);
    EXPECT_EQ(DROPEFFECT_COPY, effect);

    // With Ctrl a copy: nothing is removed.
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // The recorder left the text alone, so column 14 is still the same place. Ctrl turns the move
    // into a copy, which shows as a source length of 0.
    edit->OnDrop(data, DRAGKEY_LBUTTON | DRAGKEY_CONTROL, pointAt(14), effect);
    ASSERT_EQ(2u, commands.inserts.size());
    EXPECT_EQ(0, commands.inserts[1].sourceLength);
    EXPECT_TRUE(commands.inserts[1].chosen);
}

TEST_F(BigEditTest, DropsFromOutsideByKeys)
{
    Make("alpha beta gamma");
    const EditLayout& lay = edit->Model();
    const wxPoint at(lay.leftMargin + lay.avgCharWidth * 3 + 1, 2);
    struct Case {
        const char* what;
        bool files;
        int keys;
        bool quote, chosen;
        int effect;
    } cases[] = {
        {"text moves", false, DRAGKEY_LBUTTON, false, false, DROPEFFECT_MOVE},
        {"Shift quotes", false, DRAGKEY_LBUTTON | DRAGKEY_SHIFT, true, false, DROPEFFECT_MOVE},
        {"Shift+Ctrl asks for the prefix (and copies)", false, DRAGKEY_LBUTTON | DRAGKEY_SHIFT | DRAGKEY_CONTROL, true,
         true, DROPEFFECT_COPY},
        {"files always copy", true, DRAGKEY_LBUTTON, false, false, DROPEFFECT_COPY},
    };
    for (const Case& c : cases) {
        FakeDrop data;
        if (c.files) {
            // The fake holds text by default; without this the case would offer both formats.
            data.text.clear();
            data.files = {"/tmp/a.txt"};
        }
        commands.inserts.clear();
        int effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        ASSERT_TRUE(edit->OnEnter(data, c.keys, at, effect)) << c.what;
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_TRUE(edit->OnDrop(data, c.keys, at, effect)) << c.what;
        ASSERT_EQ(1u, commands.inserts.size()) << c.what;
        EXPECT_EQ(3, commands.inserts[0].pos) << c.what;
        EXPECT_EQ(0, commands.inserts[0].sourceLength) << c.what;
        EXPECT_EQ(c.quote, commands.inserts[0].quote) << c.what;
        EXPECT_EQ(c.chosen, commands.inserts[0].chosen) << c.what;
        EXPECT_EQ(c.effect, effect) << c.what;
    }
    // Below the text: at its end.
    FakeDrop data;
    commands.inserts.clear();
    int effect = DROPEFFECT_COPY;
    // The text is a single row, so y = 200 lies far below it and the drop goes to the end,
    // whatever the x.
    edit->OnEnter(data, DRAGKEY_LBUTTON, wxPoint(10, 200), effect);
    edit->OnDrop(data, DRAGKEY_LBUTTON, wxPoint(10, 200), effect);
    ASSERT_EQ(1u, commands.inserts.size());
    EXPECT_EQ(buffer.EndPos(), commands.inserts[0].pos);
    EXPECT_TRUE(commands.inserts[0].atEnd);
    // Neither text nor files: refused.
    FakeDrop nothing;
    nothing.text.clear();
    effect = DROPEFFECT_COPY;
    EXPECT_FALSE(edit->OnEnter(nothing, DRAGKEY_LBUTTON, at, effect));
}

TEST_F(BigEditTest, ARightDropFromAReadOnlySourceOffersCopiesOnly)
{
    Make("alpha beta gamma");
    std::map<int, bool> enabled;
    // Stands in for showing the menu: it notes the state of each entry, then picks one by sending
    // its command to the control, as a click would.
    SetEditMenuRunner([&](BigEdit& target, wxMenu& menu, wxPoint) {
        for (int id = CM_DROPMOVE; id <= CM_DROPCOPYQUOTESPECIAL; ++id)
            if (wxMenuItem* item = menu.FindItem(id))
                enabled[id] = item->IsEnabled();
        wxCommandEvent pick(wxEVT_MENU, CM_DROPCOPYQUOTE);
        target.ProcessWindowEvent(pick);
    });
    FakeDrop data;
    int effect = DROPEFFECT_COPY;
    const wxPoint at(30, 2);
    edit->OnEnter(data, DRAGKEY_RBUTTON, at, effect);
    effect = DROPEFFECT_COPY;
    EXPECT_TRUE(edit->OnDrop(data, DRAGKEY_RBUTTON, at, effect));
    // The size is checked before the entries are looked up, because the map's operator[] adds a
    // missing id as false and a lost entry would then pass for a disabled one.
    ASSERT_EQ(8u, enabled.size()) << "the drop menu holds the eight entries";
    EXPECT_FALSE(enabled[CM_DROPMOVE]);
    EXPECT_FALSE(enabled[CM_DROPMOVEQUOTE]);
    EXPECT_FALSE(enabled[CM_DROPMOVEQUOTESPECIAL]);
    EXPECT_TRUE(enabled[CM_DROPCOPY]);
    EXPECT_TRUE(enabled[CM_DROPCOPYQUOTESPECIAL]);
    EXPECT_FALSE(enabled[CM_DROPTOOWNER]);  // files only
    EXPECT_TRUE(enabled[CM_DROPCANCEL]);
    ASSERT_EQ(1u, commands.inserts.size());
    EXPECT_TRUE(commands.inserts[0].quote);
    EXPECT_EQ(DROPEFFECT_COPY, effect);
}

TEST_F(BigEditTest, AForgedDragRecordRemovesNothing)
{
    Make("alpha beta gamma");
    const uint32_t serial = BeginEditDrag(edit, 6, 4);
    std::string twelve(12, '\0');  // a handle, start -8 and a huge length
    // Bytes 4 to 7 read, low byte first, as FFFFFFF8, which is -8 when signed. Bytes 8 to 11 read
    // as 7F000000, or 2130706432.
    twelve[4] = '\xF8', twelve[5] = twelve[6] = twelve[7] = '\xFF';
    twelve[11] = '\x7F';
    const std::string forged[] = {EditDragBytes(serial + 1), EditDragBytes(0), twelve, std::string("\x01", 1)};
    for (const std::string& bytes : forged) {
        FakeDrop data;
        data.privateBytes = bytes;
        commands.inserts.clear();
        int effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        edit->OnEnter(data, DRAGKEY_LBUTTON, wxPoint(30, 2), effect);
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        edit->OnDrop(data, DRAGKEY_LBUTTON, wxPoint(30, 2), effect);
        // The text itself is still inserted. An unknown record only loses its claim to a source
        // range in this control, so the drop is treated as one from outside.
        ASSERT_EQ(1u, commands.inserts.size());
        EXPECT_EQ(0, commands.inserts[0].sourceLength);
        EXPECT_EQ(DROPEFFECT_MOVE, effect);  // from elsewhere: the other side deletes its own
    }
    // A record of another control is not this one's.
    EndEditDrag();
    FakeDrop data;
    // This record is live and its range would fit the text, but it was begun without a control, so
    // the owner is the one thing that can rule it out.
    data.privateBytes = EditDragBytes(BeginEditDrag(nullptr, 6, 4));
    commands.inserts.clear();
    int effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    edit->OnDrop(data, DRAGKEY_LBUTTON, wxPoint(30, 2), effect);
    ASSERT_EQ(1u, commands.inserts.size());
    EXPECT_EQ(0, commands.inserts[0].sourceLength);
}

TEST_F(BigEditTest, ADragOutCarriesTheSerialAndAMoveDeletesTheSelection)
{
    Make("alpha beta gamma");
    edit->SelectRange(6, 10);
    std::string seen;
    int allowedSeen = 0;
    // Takes the place of the system's drag loop and reads the data as a target would: size first,
    // then the bytes, then the record they name. The record has to be looked up in here, while the
    // drag is still running.
    DragRunner previous = SetDragRunner([&](wxWindow*, wxDataObject& data, int allowed) {
        allowedSeen = allowed;
        wxDataFormat format(kPrivateDragFormat);
        std::string bytes(data.GetDataSize(format), '\0');
        data.GetDataHere(format, bytes.data());
        EditDragRecord record;
        if (FindEditDrag(bytes, edit, record))
            seen = std::to_string(int32_t(record.start)) + "+" + std::to_string(record.length);
        // The answer of a target that took the text as a move. The control must then delete its
        // selection, which reaches the handler as one DeleteSelection call.
        return int(DROPEFFECT_MOVE);
    });
    edit->StartDrag();
    SetDragRunner(previous);
    EXPECT_EQ("6+4", seen);
    EXPECT_EQ(DROPEFFECT_COPY | DROPEFFECT_MOVE, allowedSeen);
    EXPECT_EQ(1, commands.deletes);
    // The record ends with the drag.
    EditDragRecord record;
    EXPECT_FALSE(FindEditDrag(EditDragBytes(1), edit, record));
}

TEST_F(BigEditTest, Screenshot)
{
    const std::string text = "From the editor: wrapped rows, quoted text and links.\r\n"
                             "> A quoted line from an earlier message.\r\n"
                             "See https://example.org/page for more.\r\n" +
                             edittest::TitleLine("Attachment: notes.txt") + "\tIndented after a tab.\r\nThe end.";
    Make(text.c_str());
    edit->SelectRange(5, 15);
    // Gives the selection and the layout time to reach the screen before the picture is taken. The
    // test itself checks no more than that a paint took place.
    uitest::Pump(100);
    uitest::Screenshot(frame, "BigEdit");
    EXPECT_GT(edit->PaintCount(), 0);
}

} // namespace
