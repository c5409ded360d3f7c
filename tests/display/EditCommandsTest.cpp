// The editor's commands as the program carries them out: the real clipboard of the
// display, the paste questions driven as a user answers them, undo, URLs, find and
// the spelling dialog's walk over the text.
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "display/edit/BigEdit.h"
#include "display/edit/BigEditFindDlg.h"
#include "display/edit/EditCommands.h"
#include "display/edit/PasteDialogs.h"
#include "display/text/UrlScan.h"
#include "options/Colors.h"
#include "platform/CodePage.h"
#include "tests/support/SavedParams.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace editcommandstest {

// An editor that keeps the files the user chose to attach.
class AttachingEdit : public BigEdit {
public:
    using BigEdit::BigEdit;
    // The order is kept, so a test can tell which files went this way instead of into the text.
    void AttachFile(const std::string& path) override { attached.push_back(path); }
    std::vector<std::string> attached;
};

// The URL manager's side, recording what it was handed.
class RecordingUrls : public UrlActions {
public:
    // Holds its own copy of the text, so it can be checked after the command has returned.
    struct Call {
        std::string text;
        bool asMessageId;
        int action;
    };
    void UrlAction(const std::string& text, bool asMessageId, int action) override
    {
        calls.push_back({text, asMessageId, action});
    }
    bool FavoritesAvailable() const override { return true; }
    std::vector<Call> calls;
};

// Runs commands on a real editor while hooks stand in for the user. Each message box or modal
// dialog goes through Answer, which notes it in seen: a plain box gets OK, a dialog needs a
// function queued beforehand with Drive. A dialog without one fails the test, and so does a queued
// function that was never used. Beeps are counted and URL actions land in urls.
class EditCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        // The program's own handler carries the commands out.
        ASSERT_NE(GetEditCommandHandler(), nullptr);
        // The hooks capture this fixture, so TearDown has to put the previous ones back before it
        // goes away.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
        m_previousBeep = SetEditBeepHook([this] { ++beeps; });
        m_previousUrls = SetUrlActions(&urls);
    }
    void TearDown() override
    {
        // Destroying a top-level window is put off until the event loop runs. The pump lets that
        // happen while the hooks and the buffer are still in place.
        if (frame)
            frame->Destroy();
        uitest::Pump(20);
        SetMessageBoxHook(m_previousHook);
        SetEditBeepHook(m_previousBeep);
        SetUrlActions(m_previousUrls);
        // The text behind << is evaluated on failure alone, so begin() is never read from an empty
        // map.
        EXPECT_TRUE(drivers.empty()) << "a dialog the test expected was not shown: " << drivers.begin()->first;
    }

    // A control of the fixed font over the text.
    AttachingEdit* Make(const std::string& text, bool readOnly = false)
    {
        // Tests call Make in loops. The old editor points at the same buffer, so it must be gone
        // before the buffer is loaded again.
        if (frame) {
            frame->Destroy();
            uitest::Pump(10);
        }
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(600, 400));
        // The frame is the parent and deletes the editor with itself; the pointer kept here must
        // not be used after the next Make.
        edit = new AttachingEdit(frame, wxID_ANY, 0, readOnly, false, false, true, true, true, 0, 8, 0,
                                 FontSpec("Monospace", 0, 100), kEditorColourIds, ">", nullptr,
                                 PRM_Message_ScrollLock);
        buffer.Load(text);
        edit->SetBuffer(&buffer);
        frame->Show();
        // Waits for the first paint, so that commands act on an editor that has been laid out and
        // shown.
        EXPECT_TRUE(uitest::PumpUntil([this] { return edit->PaintCount() > 0; }));
        return edit;
    }

    // The next modal run of the layout shows its dialog, and the function acts on it
    // as the user would (it must end the dialog).
    void Drive(const std::string& layout, std::function<void(FDialog&)> act)
    {
        // Functions for one layout are used in the order they were queued, one for each time the
        // dialog is shown. Queue them before the command runs, because the command returns after
        // the dialog has closed.
        drivers[layout].push_back(std::move(act));
    }

    static void SetClipboardText(const wxString& text)
    {
        // The locker opens the clipboard and closes it at the end of the scope. It offers
        // operator! but no conversion to bool, hence the double negation.
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        // The clipboard takes ownership of the data object, so it isn't deleted here.
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(text)));
    }
    static void SetClipboardFiles(const std::vector<std::string>& paths)
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        auto* data = new wxFileDataObject;
        for (const std::string& path : paths)
            data->AddFile(wxString::FromUTF8(path));
        ASSERT_TRUE(wxTheClipboard->SetData(data));
    }
    static std::string ClipboardText()
    {
        wxClipboardLocker lock;
        wxTextDataObject data;
        // A clipboard that can't be opened and one without text give the same marker, which then
        // shows up in the failed comparison.
        if (!lock || !wxTheClipboard->GetData(data))
            return "(none)";
        return WxToAnsi(data.GetText());
    }

    std::vector<uint32_t> BoxIds() const
    {
        std::vector<uint32_t> ids;
        // Modal dialogs are left out, so an empty result means that no message box appeared, even
        // if dialogs were driven.
        for (const MessageBoxRequest& r : seen)
            if (!r.IsModalRun())
                ids.push_back(r.textId);
        return ids;
    }

    TextBuf buffer;
    wxFrame* frame = nullptr;
    AttachingEdit* edit = nullptr;
    RecordingUrls urls;
    int beeps = 0;
    std::vector<MessageBoxRequest> seen;
    // Keyed by layout name. A key exists while at least one function waits under it; Answer takes
    // the front without a check because of that, and TearDown reads an empty map as all used.
    std::map<std::string, std::vector<std::function<void(FDialog&)>>> drivers;

private:
    int Answer(const MessageBoxRequest& request)
    {
        seen.push_back(request);
        if (!request.IsModalRun())
            return ID_RESULT_OK;
        auto it = drivers.find(request.dialogName);
        // Cancelling without running the dialog keeps the test from hanging in a window that
        // nobody will close.
        if (it == drivers.end()) {
            ADD_FAILURE() << "dialog nobody expected: " << request.dialogName;
            return ID_RESULT_CANCEL;
        }
        // Taken out of the queue before the dialog runs, so a second dialog of the same layout
        // opened meanwhile finds the next function. The key goes with its last entry.
        std::function<void(FDialog&)> act = std::move(it->second.front());
        it->second.erase(it->second.begin());
        if (it->second.empty())
            drivers.erase(it);
        const std::string name = request.dialogName;
        // Must be queued before runDialog, which blocks until the dialog ends: the dialog's own
        // event loop is what delivers the call. Name and function are copied because the call
        // comes later.
        wxTheApp->CallAfter([name, act] { ActOn(name, act); });
        return request.runDialog();
    }
    static void ActOn(const std::string& name, std::function<void(FDialog&)> act)
    {
        // The name alone isn't enough: a dialog can exist before its modal loop has begun, and
        // ending it then would come too early.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<FDialog*>(window))
                if (dialog->GetLayoutName() == name && dialog->IsModal()) {
                    // Returns straight afterwards, since the function may have closed windows and
                    // changed the list being walked.
                    act(*dialog);
                    return;
                }
        // The dialog isn't up yet, so the search is queued again for a later turn of the event
        // loop.
        wxTheApp->CallAfter([name, act] { ActOn(name, act); });
    }

    MessageBoxHook m_previousHook;
    EditBeepHook m_previousBeep;
    UrlActions* m_previousUrls = nullptr;
};

// ---- the clipboard (also run under code page 1251) ----

using EditClipboardTest = EditCommandsTest;

TEST_F(EditClipboardTest, CopyThenPasteKeepsEveryByteTheCodePageHas)
{
    const platform::CodePage& page = platform::CodePage::Active();
    // When the variable is set, the run is meant for that code page. Without this check a run that
    // fell back to another page would pass while testing the wrong one.
    if (const char* wanted = getenv("PELBO_ACP")) {
        ASSERT_EQ(std::to_string(page.Number()), wanted);
    }
    std::string high;
    if (page.IsUtf8()) {
        // UTF-8 holds every character: Latin, Greek, Cyrillic, CJK and beyond the BMP.
        std::u16string wide;
        for (char16_t u = 0xA0; u < 0x250; ++u)
            wide += u;
        for (char16_t u = 0x391; u < 0x3CA; ++u)
            wide += u;
        for (char16_t u = 0x410; u < 0x450; ++u)
            wide += u;
        // The emoji lies beyond U+FFFF, so it takes two UTF-16 units and four bytes in UTF-8. It
        // would catch code that converts unit by unit.
        wide += u"\u65E5\u672C\u8A9E\U0001F600\u263A";
        high = page.FromUtf16(wide);
    } else {
        // Collects the upper bytes that survive the way to UTF-16 and back. Bytes the page leaves
        // undefined or maps to the replacement character can't be expected to come through the
        // clipboard.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string one(1, static_cast<char>(b));
            const std::u16string wide = page.ToUtf16(one);
            if (wide.size() == 1 && wide[0] != u'\uFFFD' && page.FromUtf16(wide) == one)
                high += one;
        }
    }
    // Guards against an almost empty sample, with which the comparisons below would prove nothing.
    ASSERT_GT(high.size(), 100u) << page.Number();
    Make("start\r\n" + high + "\r\n");
    // "start" and its CR LF take 7 bytes, so the second line begins at 7.
    edit->SelectRange(7, 7 + static_cast<int32_t>(high.size()));
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITCOPY));
    EXPECT_EQ(ClipboardText(), high);
    // Pasting over "start" puts the copied bytes on both lines, so damage on the way in shows up
    // beside the original.
    edit->SelectRange(0, 5);
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTE));
    EXPECT_EQ(buffer.Text(), high + "\r\n" + high + "\r\n");
}

TEST_F(EditClipboardTest, PasteOverASelectionIsUndoneAndRedoneInOneStep)
{
    Make("one two three\r\n");
    // The lone LF goes in as CR LF, so 6 bytes replace "two" and the caret ends at 4 + 6 = 10.
    SetClipboardText("ZZ\nYY");
    edit->SelectRange(4, 7);
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTE));
    EXPECT_EQ(buffer.Text(), "one ZZ\r\nYY three\r\n");
    int caret = 0, anchor = 0;
    // The caret comes first here, while SelectRange takes the anchor first.
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(caret, 10);
    EXPECT_EQ(anchor, 10);

    // A single undo takes out the pasted text, brings back "two" and selects it again from 4 to 7.
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITUNDO));
    EXPECT_EQ(buffer.Text(), "one two three\r\n");
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 4);
    EXPECT_EQ(caret, 7);
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITREDO));
    EXPECT_EQ(buffer.Text(), "one ZZ\r\nYY three\r\n");
    EXPECT_EQ(beeps, 0);
}

TEST_F(EditClipboardTest, PasteAsQuotePrefixesEveryPastedLine)
{
    testsupport::SavedParams params{PRM_Message_QuotePrefix};
    SetParamString(PRM_Message_QuotePrefix, "| ");
    Make("\r\n");
    // Mixes both kinds of line break and ends without one. The CR LF at the end of the result is
    // the one the buffer already held.
    SetClipboardText("first\nsecond\r\nthird");
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTEQUOTE));
    EXPECT_EQ(buffer.Text(), "| first\r\n| second\r\n| third\r\n");
}

TEST_F(EditClipboardTest, TheChosenPrefixIsKeptAndCancelChangesNothing)
{
    testsupport::SavedParams params{PRM_Message_CustomQuotePrefix};
    SetParamString(PRM_Message_CustomQuotePrefix, ">");
    Make("text\r\n");
    SetClipboardText("a\nb");
    std::string offered;
    Drive("DLG_PASTEASQUOTESPECIAL", [&](FDialog& dialog) {
        offered = dialog.GetControlText(PasteAsQuoteSpecialDlg::ID_PREFIX);
        dialog.SetControlText(PasteAsQuoteSpecialDlg::ID_PREFIX, "#: ");
        uitest::ClickIn(&dialog, wxID_OK);
    });
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTEQUOTESPECIAL));
    EXPECT_EQ(offered, ">");
    // The last pasted line has no break of its own, so the old text follows directly behind "b".
    EXPECT_EQ(buffer.Text(), "#: a\r\n#: btext\r\n");
    EXPECT_EQ(GetParamString(PRM_Message_CustomQuotePrefix), "#: ");

    // The next time it offers the last prefix; Cancel leaves everything as it was.
    const std::string before = buffer.Text();
    // A real selection shows that Cancel neither deletes it nor moves it.
    edit->SelectRange(1, 3);
    const size_t records = edit->GetUndoHistory().UndoCount();
    Drive("DLG_PASTEASQUOTESPECIAL", [&](FDialog& dialog) {
        offered = dialog.GetControlText(PasteAsQuoteSpecialDlg::ID_PREFIX);
        // Typed and then cancelled: it must reach neither the text nor the saved parameter.
        dialog.SetControlText(PasteAsQuoteSpecialDlg::ID_PREFIX, "never");
        uitest::ClickIn(&dialog, wxID_CANCEL);
    });
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTEQUOTESPECIAL));
    EXPECT_EQ(offered, "#: ");
    EXPECT_EQ(buffer.Text(), before);
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(caret, 3);
    EXPECT_EQ(edit->GetUndoHistory().UndoCount(), records);
    EXPECT_EQ(GetParamString(PRM_Message_CustomQuotePrefix), "#: ");
}

TEST_F(EditCommandsTest, TextMovedInsideTheControlLandsWhereDroppedAndComesBackInOneUndo)
{
    // The drop position counts in the text before the move. In the first case 4 bytes in front of
    // it go, so "one " lands at 14 - 4 = 10 and the caret behind it at 14. A source length of 0
    // marks a copy.
    const struct {
        int pos, sourceStart, sourceLength;
        const char* after;
        int caret;
    } cases[] = {
        {14, 0, 4, "two three one \r\n", 14},  // "one " moved behind "three "
        {0, 8, 6, "three one two \r\n", 6},    // "three " moved to the front
        {4, 4, 0, "one two two three \r\n", 8},  // a copy, nothing removed
    };
    for (const auto& c : cases) {
        Make("one two three \r\n");
        // For the copy the length is 0, so the four characters of "two " are taken from the source
        // start instead.
        const std::string moved = buffer.Text().substr(c.sourceStart, c.sourceLength ? c.sourceLength : 4);
        edit->InsertClipboardText(c.pos, c.sourceStart, c.sourceLength, moved, false, false, false);
        EXPECT_EQ(buffer.Text(), c.after) << c.pos;
        int caret = 0, anchor = 0;
        edit->GetSelection(caret, anchor);
        EXPECT_EQ(caret, c.caret) << c.pos;
        // A move is a removal and an insertion, yet one undo must reverse both.
        edit->UndoEdit();
        EXPECT_EQ(buffer.Text(), "one two three \r\n") << c.pos;
        edit->RedoEdit();
        EXPECT_EQ(buffer.Text(), c.after) << c.pos;
    }
    EXPECT_EQ(beeps, 0);
}

// ---- files from the clipboard ----

class EditFilesTest : public EditCommandsTest {
protected:
    void SetUp() override
    {
        EditCommandsTest::SetUp();
        dir = testsupport::MakeTempDir("paste");
    }
    std::string File(const std::string& name, const std::string& text)
    {
        testsupport::WriteFileText(dir + "/" + name, text);
        return dir + "/" + name;
    }
    // Answers the next file question with the button, noting the path shown and
    // whether No was offered.
    void AnswerFileQuestion(int button)
    {
        // The button is captured by value because the function runs long after this call has
        // returned.
        Drive("DLG_PASTEFILETEXTQUERY", [this, button](FDialog& dialog) {
            shownPaths.push_back(dialog.GetControlText(PasteFileTextQueryDlg::ID_PATH));
            wxWindow* no = dialog.FindWindow(wxID_NO);
            // A button that is missing, hidden or disabled counts as not offered.
            noOffered.push_back(no && no->IsShown() && no->IsEnabled());
            uitest::ClickIn(&dialog, button);
        });
    }

    std::string dir;
    std::vector<std::string> shownPaths;
    std::vector<bool> noOffered;
};

TEST_F(EditFilesTest, AFolderIsPassedOverAndALoneFileOfAnotherTypeIsAskedWithoutNo)
{
    Make("\r\n");
    std::filesystem::create_directory(dir + "/folder");
    // The folder and the missing path are passed over without a message, and the text file goes in
    // without a question. That leaves one question, for the picture; a second would find no queued
    // function and fail.
    SetClipboardFiles({dir + "/folder", dir + "/missing.txt", File("a.txt", "alpha\n"), File("p.png", "picture")});
    AnswerFileQuestion(wxID_OK);
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTE));
    EXPECT_EQ(buffer.Text(), "alpha\r\npicture\r\n");
    // Stops the test here if no question came, before the vectors are indexed.
    ASSERT_EQ(noOffered.size(), 1u);
    EXPECT_FALSE(noOffered[0]);
    EXPECT_TRUE(shownPaths[0].ends_with("p.png")) << shownPaths[0];
    // One record for all the files.
    ASSERT_EQ(edit->GetUndoHistory().UndoCount(), 1u);
    EXPECT_EQ(edit->GetUndoHistory().UndoTop().kind, 4);
    EXPECT_TRUE(BoxIds().empty());
}

TEST_F(EditFilesTest, EachAnswerOfTheQuestionAndNoOfferedForAllButTheLast)
{
    Make("\r\n");
    SetClipboardFiles({File("one.png", "ONE"), File("two.png", "TWO"), File("three.png", "THREE")});
    AnswerFileQuestion(wxID_OK);   // inserted as text
    AnswerFileQuestion(wxID_NO);   // left out
    AnswerFileQuestion(wxID_YES);  // attached instead
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTE));
    // No is offered while another file follows. On the last file leaving it out and cancelling
    // would come to the same.
    EXPECT_EQ(noOffered, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(buffer.Text(), "ONE\r\n");
    EXPECT_EQ(edit->attached, std::vector<std::string>{dir + "/three.png"});

    // Cancel stops: nothing of the later text file goes in, and nothing is recorded.
    buffer.Load("\r\n");
    // The text was replaced behind the editor's back, so the buffer is handed over again.
    edit->SetBuffer(&buffer);
    // Counted after the new text is set, so the later comparison holds whatever setting it does to
    // the history.
    const size_t records = edit->GetUndoHistory().UndoCount();
    SetClipboardFiles({File("four.png", "FOUR"), File("five.txt", "FIVE")});
    // Cancel on the first file ends the whole paste, so the text file after it is left out
    // although it needs no question.
    AnswerFileQuestion(wxID_CANCEL);
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITPASTE));
    EXPECT_EQ(buffer.Text(), "\r\n");
    EXPECT_EQ(edit->GetUndoHistory().UndoCount(), records);
}

TEST_F(EditFilesTest, AFileThatCannotBeOpenedStopsWithTheFilesBeforeItKeptAndUndoable)
{
    // A socket exists as a file but opens for nobody, root included.
    const std::string socketPath = dir + "/sock.txt";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because strcpy also writes the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the file in the folder.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    Make("keep\r\n");
    SetClipboardFiles({File("first.txt", "first\n"), socketPath, File("third.txt", "third\n")});
    try {
        edit->RunEditCommand(CM_EDITPASTE);
        // Reached when the command returns normally, which would mean the unreadable file was
        // passed over in silence.
        ADD_FAILURE() << "no error";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetMsgId(), 11286);
        EXPECT_NE(error.GetText().find("sock.txt"), std::string::npos) << error.GetText();
    }
    close(fd);
    // The first file stays in the text and the third is never tried. The caret stands behind
    // "first" and its CR LF, at 7.
    EXPECT_EQ(buffer.Text(), "first\r\nkeep\r\n");
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(caret, 7);
    // The record must have been written although the paste ended in an exception; without it the
    // first file couldn't be undone.
    edit->UndoEdit();
    EXPECT_EQ(buffer.Text(), "keep\r\n");
}

// ---- delete, ROT13, undo ----

TEST_F(EditCommandsTest, DeleteRemovesTheSelectionOrOneCharacterButNeverTheFinalLineBreak)
{
    // A refused delete must leave no undo record either, or the next undo would appear to do
    // nothing. Position 3 is the CR and 5 the end of the text.
    struct Case {
        const char* text;
        int anchor, caret;
        const char* after;
        size_t records;
    } cases[] = {
        {"abc\r\n", 1, 1, "ac\r\n", 1},
        {"abc\r\n", 0, 2, "c\r\n", 1},
        {"abc\r\n", 3, 3, "abc\r\n", 0},  // at the line break that ends the text
        {"abc\r\n", 5, 5, "abc\r\n", 0},  // at the very end
    };
    for (const Case& c : cases) {
        Make(c.text);
        edit->SelectRange(c.anchor, c.caret);
        ASSERT_TRUE(edit->RunEditCommand(CM_EDITDELETE));
        EXPECT_EQ(buffer.Text(), c.after) << c.text << " " << c.anchor << "-" << c.caret;
        EXPECT_EQ(edit->GetUndoHistory().UndoCount(), c.records) << c.anchor << "-" << c.caret;
    }
}

TEST_F(EditCommandsTest, CutCopiesThenDeletesAndUndoAndRedoBeepWhenThereIsNothing)
{
    Make("alpha beta\r\n");
    edit->RunEditCommand(CM_EDITUNDO);
    edit->RunEditCommand(CM_EDITREDO);
    // One beep for the undo and one for the redo, as the new editor has no history.
    EXPECT_EQ(beeps, 2);
    edit->SelectRange(0, 6);
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITCUT));
    EXPECT_EQ(ClipboardText(), "alpha ");
    EXPECT_EQ(buffer.Text(), "beta\r\n");
    EXPECT_EQ(edit->GetUndoHistory().UndoTop().kind, 1);
    edit->RunEditCommand(CM_EDITUNDO);
    EXPECT_EQ(buffer.Text(), "alpha beta\r\n");
    EXPECT_EQ(beeps, 2);

    // The menu items follow the history.
    wxUpdateUIEvent undo(CM_EDITUNDO), redo(CM_EDITREDO);
    edit->ProcessWindowEvent(undo);
    edit->ProcessWindowEvent(redo);
    EXPECT_FALSE(undo.GetEnabled());
    EXPECT_TRUE(redo.GetEnabled());
}

TEST_F(EditCommandsTest, Rot13TwiceRestoresAndWorksAndUndoesInAReadOnlyViewer)
{
    for (bool readOnly : {false, true}) {
        Make("Hello, World!\r\n", readOnly);
        edit->SelectRange(0, 12);
        ASSERT_TRUE(edit->RunEditCommand(CM_EDITROT13)) << readOnly;
        EXPECT_EQ(buffer.Text(), "Uryyb, Jbeyq!\r\n");
        int caret = 0, anchor = 0;
        edit->GetSelection(caret, anchor);
        EXPECT_EQ(anchor, 0);
        EXPECT_EQ(caret, 12);
        // Undo has to work in the viewer as well, since ROT13 is a change it allows.
        edit->UndoEdit();
        EXPECT_EQ(buffer.Text(), "Hello, World!\r\n") << readOnly;
        edit->RedoEdit();
        // The redo left the rotated text, and a second turn by 13 makes 26, the whole alphabet, so
        // the original returns.
        ASSERT_TRUE(edit->RunEditCommand(CM_EDITROT13));
        EXPECT_EQ(buffer.Text(), "Hello, World!\r\n") << readOnly;
        // The viewer changes nothing else.
        EXPECT_EQ(edit->RunEditCommand(CM_EDITDELETE), !readOnly);
    }
}

// ---- URL commands ----

TEST_F(EditCommandsTest, UrlCommandsFindTheUrlAtOrAfterTheCaret)
{
    const std::string text = "see below\r\nthen http://example.com/page here\r\n";
    // The first line takes 11 bytes and "then " another 5, so the URL starts at 16. It is 23 bytes
    // long and ends at 39.
    const int32_t urlStart = 16, urlEnd = 16 + 23;
    // The last two columns are the selection expected afterwards. A selection handed on as the URL
    // goes out as it stands, with the trailing blank of "see ", and stays selected.
    struct Case {
        int id;
        int anchor, caret;
        int action;
        bool asMessageId;
        std::string handed;
        int wantAnchor, wantCaret;
    } cases[] = {
        // Copy looks past a selection and selects the URL it finds on a later line.
        {CM_COPYURL, 0, 3, URLACTION_COPY, false, "http://example.com/page", urlStart, urlEnd},
        // Open moves a caret lying before the URL to its end.
        {CM_LAUNCHURL, 2, 2, URLACTION_OPEN, false, "http://example.com/page", urlEnd, urlEnd},
        // A caret inside the URL stays.
        {CM_ADDURLTOADRSBOOK, 20, 20, URLACTION_ADDRESSBOOK, false, "http://example.com/page", 20, 20},
        // A selection is the URL for every action but copy.
        {CM_JUMPTOMSG, 0, 4, URLACTION_OPEN, true, "see ", 0, 4},
        {CM_ADDTOFAVORITES, 11, 15, URLACTION_FAVORITES, false, "then", 11, 15},
    };
    for (const Case& c : cases) {
        Make(text);
        // The recorder belongs to the fixture and outlives each editor, so calls from the last
        // case are cleared.
        urls.calls.clear();
        edit->SelectRange(c.anchor, c.caret);
        ASSERT_TRUE(edit->RunEditCommand(c.id)) << c.id;
        ASSERT_EQ(urls.calls.size(), 1u) << c.id;
        EXPECT_EQ(urls.calls[0].text, c.handed) << c.id;
        EXPECT_EQ(urls.calls[0].action, c.action) << c.id;
        EXPECT_EQ(urls.calls[0].asMessageId, c.asMessageId) << c.id;
        int caret = 0, anchor = 0;
        edit->GetSelection(caret, anchor);
        EXPECT_EQ(anchor, c.wantAnchor) << c.id;
        EXPECT_EQ(caret, c.wantCaret) << c.id;
    }
    EXPECT_TRUE(BoxIds().empty());
}

TEST_F(EditCommandsTest, WithoutAUrlTheUserIsToldAndNothingIsHandedOn)
{
    Make("http://example.com/\r\nno address after the caret\r\n");
    // The URL line takes 21 bytes, so 22 lies on the second line. The search looks forward and
    // neither turns back nor wraps round to the URL above.
    edit->SelectRange(22, 22);
    ASSERT_TRUE(edit->RunEditCommand(CM_LAUNCHURL));
    EXPECT_EQ(BoxIds(), std::vector<uint32_t>{11114});
    EXPECT_TRUE(urls.calls.empty());

    // A selected "URL" is handed on cut to its first 1,000 bytes.
    std::string longText(1500, 'u');
    buffer.Load(longText);
    edit->SetBuffer(&buffer);
    edit->SelectRange(0, 1500);
    ASSERT_TRUE(edit->RunEditCommand(CM_LAUNCHURL));
    ASSERT_EQ(urls.calls.size(), 1u);
    EXPECT_EQ(urls.calls[0].text, std::string(1000, 'u'));
}

// ---- find ----

TEST_F(EditCommandsTest, FindIgnoresCaseRunsOnFromTheCaretAndDoesNotWrap)
{
    // The three hits start at 0, 8 and 16, each in another mix of case.
    Make("abc one ABC two aBc\r\n");
    EXPECT_TRUE(edit->FindFor(nullptr, true, "AbC"));
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 0);
    EXPECT_EQ(caret, 3);
    // Find next (F3) runs without the dialog from the caret for the last text.
    wxKeyEvent f3(wxEVT_KEY_DOWN);
    f3.m_keyCode = WXK_F3;
    // Passed straight to the handler, so the test doesn't depend on which window has the keyboard
    // focus.
    edit->HandleKeyDown(f3);
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 8);
    EXPECT_EQ(caret, 11);
    edit->HandleKeyDown(f3);
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 16);
    EXPECT_TRUE(BoxIds().empty());
    // No hit follows 16, and the search doesn't start over at 0. The message names the text as it
    // was searched for, not as it was last found.
    edit->HandleKeyDown(f3);
    ASSERT_EQ(BoxIds(), std::vector<uint32_t>{10447});
    EXPECT_NE(seen.back().text.find("AbC"), std::string::npos) << seen.back().text;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 16);  // the last hit stays selected
}

TEST_F(EditCommandsTest, FindDoesNothingWithoutTextOrWithoutASearch)
{
    // Neither shows a dialog (the hook would fail the test) nor a message.
    Make("\r\n");
    EXPECT_FALSE(edit->RunEditCommand(CM_EDITFIND));
    edit->FindCommand(true);
    // This time there is text, but the new editor has no earlier search to repeat.
    Make("words\r\n");
    EXPECT_FALSE(edit->RunEditCommand(CM_EDITFINDNEXT));
    edit->FindCommand(false);
    // Dialogs are noted here as well as message boxes, so an empty list rules out both.
    EXPECT_TRUE(seen.empty());
}

TEST_F(EditCommandsTest, TheFindDialogTakesAtMostAHundredCharactersAndSelectsTheHit)
{
    Make("some text with a needle in it\r\n");
    size_t typed = 0;
    Drive("DLG_FIND", [&](FDialog& dialog) {
        EXPECT_EQ(WxToAnsi(dialog.GetTitle()), Resources::GetString(BigEditFindDlg::kTitleId));
        auto* field = dialog.FindControlOf<wxTextCtrl>(FindDlg::ID_TEXT);
        ASSERT_NE(field, nullptr);
        field->SetFocus();
        // Entered in single steps, as typing would be, because the limit is tested on typed text.
        for (int i = 0; i < 101; ++i)
            field->WriteText("x");  // typed one by one: the last is refused
        typed = field->GetValue().length();
        field->SetValue("NEEDLE");
        // This button starts the search and ends the dialog. The upper-case text still finds
        // "needle", from 17 to 23.
        uitest::ClickIn(&dialog, FindDlg::ID_FROM_START);
    });
    ASSERT_TRUE(edit->RunEditCommand(CM_EDITFIND));
    EXPECT_EQ(typed, 100u);
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 17);
    EXPECT_EQ(caret, 23);
    EXPECT_EQ(edit->GetLastSearchText(), "NEEDLE");
}

// ---- the spelling dialog's target ----

// Walks the check as the spelling dialog does, replacing words from the table.
std::vector<std::string> WalkCheck(BigEdit& edit, const std::map<std::string, std::string>& replacements)
{
    std::vector<std::string> words;
    bool passedBreak = false;
    // The bound ends the walk after 100 steps, so a check that never reaches its end fails a
    // comparison and doesn't hang the run.
    for (int guard = 0; guard < 100; ++guard) {
        std::string word;
        // A step without a word adds nothing, and the walk still goes on.
        if (edit.GetCurrentWord(word)) {
            words.push_back(word);
            auto it = replacements.find(word);
            // The word's old length tells the editor how much to replace. An empty replacement
            // deletes the word.
            if (it != replacements.end())
                edit.ReplaceCheckWord(static_cast<int>(word.size()), it->second);
        }
        if (!edit.NextCheckWord(passedBreak))
            break;
    }
    return words;
}

TEST_F(EditCommandsTest, AWholeTextCheckReachesTheLastWordAfterALongerReplacement)
{
    testsupport::SavedParams params{PRM_Spelling_IgnoreQuotedLines, PRM_Spelling_IgnoreUrls};
    SetParamBool(PRM_Spelling_IgnoreQuotedLines, true);
    Make("teh cat\r\n> quoted line\r\nsat last\r\n");
    // The caret rests before "last": the saved view moves with the text.
    edit->SelectRange(28, 28);
    // False here means that the whole text is checked; a check of the selection alone answers
    // true.
    EXPECT_FALSE(edit->BeginCheck(true, true, ""));
    const TextPos end = edit->GetCheckEnd();
    const std::vector<std::string> words = WalkCheck(*edit, {{"teh", "thereafter"}});
    // The words of the quoted line are missing because the parameter set above leaves such lines
    // out.
    EXPECT_EQ(words, (std::vector<std::string>{"teh", "cat", "sat", "last"}));
    EXPECT_EQ(buffer.Text(), "thereafter cat\r\n> quoted line\r\nsat last\r\n");
    // "thereafter" is 7 bytes longer than "teh". If the end stayed put, the last word would fall
    // outside the checked range.
    EXPECT_EQ(edit->GetCheckEnd(), end + 7);
    edit->EndCheck("en", true);
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    // The caret was at 28, and 28 + 7 = 35 is again the place before "last".
    EXPECT_EQ(caret, 35);
    EXPECT_EQ(anchor, 35);
    EXPECT_EQ(edit->GetSpellText(), "en");
    EXPECT_FALSE(edit->IsSpellChecking());
    // One record per replacement.
    EXPECT_EQ(edit->GetUndoHistory().UndoTop().kind, 5);
    edit->UndoEdit();
    EXPECT_EQ(buffer.Text(), "teh cat\r\n> quoted line\r\nsat last\r\n");
}

TEST_F(EditCommandsTest, ACheckPassesOverTheSkipLinesAndDeletesAWordWithItsBlank)
{
    Make("Dear all,\r\nHello\r\nfirst bad word\r\n");
    edit->BeginCheck(true, true, "Dear all,\nHello");
    // The skip lines come with a bare LF yet match lines that end in CR LF. They take 11 and 7
    // bytes, so the check begins at 18.
    EXPECT_EQ(edit->GetCheckPos(), 18);
    std::vector<std::string> words = WalkCheck(*edit, {{"bad", ""}});
    EXPECT_EQ(words, (std::vector<std::string>{"first", "bad", "word"}));
    // One of the two blanks around the deleted word goes with it, so no double blank stays behind.
    EXPECT_EQ(buffer.Text(), "Dear all,\r\nHello\r\nfirst word\r\n");

    // Lines that differ stop the skipping at once.
    edit->BeginCheck(true, true, "Dear all,\nGoodbye");
    // The first line matched and stays skipped, so the check begins with the second, at 11.
    EXPECT_EQ(edit->GetCheckPos(), 11);
    edit->EndCheck("", false);

    // A selection alone is checked, skip lines or not, and the view comes back.
    edit->SelectRange(18, 23);
    EXPECT_TRUE(edit->BeginCheck(true, false, "Dear all,"));
    EXPECT_EQ(WalkCheck(*edit, {}), std::vector<std::string>{"first"});
    edit->EndCheck("", true);
    int caret = 0, anchor = 0;
    edit->GetSelection(caret, anchor);
    EXPECT_EQ(anchor, 18);
    EXPECT_EQ(caret, 23);
}

// ---- the texts ----

TEST_F(EditCommandsTest, TheCommandsTextsTakeTheirCallersArguments)
{
    // The letters are the conversions the text must contain, in order. A resource with one too
    // many or too few would no longer fit the arguments its caller passes, so an edited text is
    // caught here.
    const struct {
        uint32_t id;
        const char* conversions;
    } strings[] = {
        {10362, ""},   // the file dialog's title
        {10581, ""},   // its file types
        {10446, ""},   // the find dialog's title
        {10447, "s"},  // not found: the search text
        {11114, ""},   // no URL
        {11286, "s"},  // a file that cannot be read: its path
    };
    for (const auto& s : strings) {
        const std::string text = Resources::GetString(s.id);
        EXPECT_FALSE(text.empty()) << s.id;
        EXPECT_EQ(FormatConversions(text), s.conversions) << s.id << ": " << text;
    }
}

// ---- the dialogs' looks ----

TEST_F(EditCommandsTest, ScreenshotPasteDialogs)
{
    testsupport::SavedParams params{PRM_Message_CustomQuotePrefix};
    SetParamString(PRM_Message_CustomQuotePrefix, "> ");
    // RunModal goes through the same hook as a command's dialogs, so the function must be queued
    // before the dialog is run.
    Drive("DLG_PASTEASQUOTESPECIAL", [](FDialog& dialog) {
        uitest::Screenshot(&dialog, "DLG_PASTEASQUOTESPECIAL");
        uitest::ClickIn(&dialog, wxID_CANCEL);
    });
    PasteAsQuoteSpecialDlg prefix;
    EXPECT_EQ(prefix.RunModal(), ID_RESULT_CANCEL);

    // Long on purpose, to show how the dialog copes with a path wider than its field.
    const std::string path = "/home/user/Documents/a folder with a rather long name/another level/picture.png";
    std::string shown;
    Drive("DLG_PASTEFILETEXTQUERY", [&](FDialog& dialog) {
        shown = dialog.GetControlText(PasteFileTextQueryDlg::ID_PATH);
        uitest::Screenshot(&dialog, "DLG_PASTEFILETEXTQUERY");
        uitest::ClickIn(&dialog, wxID_NO);
    });
    // With true the No button can be used, which the queued function needs to end the dialog.
    PasteFileTextQueryDlg question(path, true);
    EXPECT_EQ(question.RunModal(), ID_RESULT_NO);
    // The end is checked and not the whole path, because the file name has to stay readable even
    // if the front is shortened.
    EXPECT_TRUE(shown.ends_with("picture.png")) << shown;
}

} // namespace editcommandstest
