/*
 * Checks what a message box request holds by the time it reaches the installed hook: title, text,
 * style, help id and parent. No box opens here, because a recording or scripted hook takes each
 * request and returns the answer, and the tests then read back what it collected. Dialogs run
 * through RunModal pass the same hook, marked as modal runs and matched by layout name instead of
 * message id. The hook is shared by the whole program, so a test must not leave its own behind.
 */
#include "base/XError.h"
#include "platform/CodePage.h"
#include "settings/ParamValues.h"
#include "ui/MessageDialog.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

TEST(MessageDialog, TitleFromTheParentWindowElseTheProgram)
{
    InstallMessageDialogHooks();  // the real dialog and the window-label titles
    std::vector<MessageBoxRequest> seen;
    MessageBoxHook real = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return int(ID_RESULT_OK);
    });
    // SetMessageBoxHook returns the hook it replaces, so a non-empty result shows that the install
    // call above really put one in.
    ASSERT_TRUE(real);
    SetAppTitleHook([] { return std::string("App"); });
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Caf\xC3\xA9 window"));
    wxFrame* untitled = new wxFrame(nullptr, wxID_ANY, wxString());
    // A control's label is a name the program keeps for itself, never a box's title.
    wxWindow* control = new wxWindow(frame, wxID_ANY);
    control->SetLabel("ContactListCtrl");
    const struct {
        wxWindow* parent;
        const char* title;
        std::string expected;
    } cases[] = {
        {frame, nullptr, platform::Utf8ToAnsi("Caf\xC3\xA9 window")},  // the title, in the ANSI code page
        {nullptr, nullptr, "App"},
        {frame, "Given", "Given"},
        {control, nullptr, "App"},
        {untitled, nullptr, "App"},
    };
    // A null title asks for a derived one. The third row shows that a given title wins even when
    // the parent has a title of its own.
    for (const auto& c : cases) {
        seen.clear();
        MessageBoxFmt(c.parent, wxOK, c.title, "%s", "text");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, c.expected) << (c.parent ? WxToAnsi(c.parent->GetLabel()) : "no parent");
    }
    // The confirmations of the settings ask the same way.
    seen.clear();
    AskConfirm("Delete?", control);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "App");
    untitled->Destroy();
    // Destroying the frame takes its child control with it, so control needs no call of its own.
    frame->Destroy();
    SetAppTitleHook(nullptr);
    // The recorder captures the local seen by reference and must not outlive this test.
    SetMessageBoxHook(nullptr);
}

#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest-spi.h>

TEST(MessageDialog, ScriptedAnswersByMessageIdAndUnscriptedQuestionsFail)
{
    testsupport::ScopedStrings strings({{13001, "Delete %s?"}, {13002, "Really?"}, {13003, "Notice"}});
    {
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(13001, ID_RESULT_YES).Answer(13003, ID_RESULT_OK);
        // The id finds "Delete %s?", the argument turns it into "Delete news?", and the script
        // picks its answer by the id, not by the text.
        EXPECT_EQ(MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, 13001, "news"), ID_RESULT_YES);
        EXPECT_EQ(MessageBoxMsgHelp(nullptr, wxOK, 20551, 0, 13003), ID_RESULT_OK);
        EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{13001, 13003}));
        EXPECT_EQ(boxes.seen[0].text, "Delete news?");
        EXPECT_EQ(boxes.seen[1].helpId, 20551);
        // A question nobody scripted fails the test that asked it, naming its id, and
        // gets the safe answer.
        int answer = 0;
        // The macro passes only if exactly one non-fatal failure with this text is raised. The
        // assignment sits inside it so that the returned answer can be checked afterwards.
        EXPECT_NONFATAL_FAILURE(answer = MessageBoxMsg(nullptr, wxYES_NO, 0, 13002), "message 13002");
        EXPECT_EQ(answer, ID_RESULT_NO);
    }
    // The hook before the script is back.
    EXPECT_FALSE(SetMessageBoxHook(nullptr));
}

TEST(MessageDialog, StylesAreMappedByMeaning)
{
    // Only the first pair is rewritten: 272 is 0x10 | 0x100, a lone Cancel with an exclamation
    // mark. The other rows must arrive unchanged.
    struct Case {
        long given, shown;
    } cases[] = {
        {wxCANCEL | wxICON_EXCLAMATION, wxOK | wxICON_ERROR},  // "an error notice" (272)
        {wxOK | wxCANCEL | wxICON_QUESTION, wxOK | wxCANCEL | wxICON_QUESTION},
        {wxYES_NO | wxCANCEL, wxYES_NO | wxCANCEL},
        {wxOK | wxICON_EXCLAMATION, wxOK | wxICON_EXCLAMATION},
    };
    uitest::BoxRecorder boxes;
    for (const auto& c : cases) {
        MessageBoxFmt(nullptr, c.given, "T", "%s", "text");
        EXPECT_EQ(boxes.seen.back().style, c.shown) << c.given;
    }
}

TEST(MessageDialog, ModalRunsPassTheHookByLayoutName)
{
    uitest::UseLayouts(R"(<object class="wxDialog" name="DLG_HOOKED"><title>Hooked</title>
        <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
        <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label></object></object>
        </object></object>)");
    testsupport::ScriptedBoxes boxes;
    boxes.AnswerDialog("DLG_HOOKED", wxID_OK);
    FDialog dialog(nullptr, "DLG_HOOKED", 4711);
    EXPECT_EQ(dialog.RunModal(), wxID_OK);  // answered without being shown
    EXPECT_FALSE(dialog.IsShown());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_TRUE(boxes.seen[0].IsModalRun());
    EXPECT_EQ(boxes.seen[0].helpId, 4711);
    EXPECT_EQ(boxes.seen[0].parent, &dialog);
    // The run is recorded in seen, but it has no message id to list.
    EXPECT_TRUE(boxes.AskedIds().empty());
}
