// The questions of saving and opening attachments as windows: which controls show,
// what typing and the buttons change, and what OK hands back.
#include "content/PartDialogs.h"
#include "base/ModalHook.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace partdialogstest {

class PartDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_dir = testsupport::MakeTempDir("partdialogs");
    }

    static int Mode(wxWindow& dialog, int id)
    {
        FRadioBox* box = FRadioBox::Find(&dialog, id);
        return box ? box->GetSelectedValue() : -1;
    }
    static void Choose(wxWindow& dialog, int id, int value)
    {
        FRadioBox* box = FRadioBox::Find(&dialog, id);
        ASSERT_NE(box, nullptr);
        box->SelectValue(value);
        wxCommandEvent event(wxEVT_RADIOBOX, id);
        event.SetEventObject(box);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static void Click(wxWindow& dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog.FindWindow(id));
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    static bool Shown(wxWindow& dialog, int id)
    {
        wxWindow* window = dialog.FindWindow(id);
        return window && window->IsShown();
    }
    static bool Enabled(wxWindow& dialog, int id)
    {
        wxWindow* window = dialog.FindWindow(id);
        return window && window->IsEnabled();
    }
    static std::string Label(wxWindow& dialog, int id)
    {
        auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(id));
        return text ? WxToAnsi(text->GetLabel()) : std::string("(missing)");
    }

    std::string m_dir;
};

// Typing a path chooses "this name" and turns off "the same for the rest"; Restore
// puts the existing path back; OK with another mode hands back the mode and whether
// to ask again.
TEST_F(PartDialogsTest, TheDuplicateNameDialogFollowsTheTypedPath)
{
    const std::string existing = m_dir + "/a.bin";
    DupNameErrorDlg dialog(nullptr, existing, true, ATTDUP_NUMBER, true);
    EXPECT_EQ(Mode(dialog, DupNameErrorDlg::ID_MODE), ATTDUP_NUMBER);
    EXPECT_TRUE(Shown(dialog, DupNameErrorDlg::ID_NO_MORE_QUESTIONS));
    EXPECT_TRUE(Enabled(dialog, DupNameErrorDlg::ID_NO_MORE_QUESTIONS));
    EXPECT_EQ(dialog.GetControlText(DupNameErrorDlg::ID_PATH), existing);

    dialog.FindControlOf<wxTextCtrl>(DupNameErrorDlg::ID_PATH)->SetValue(AnsiToWx(m_dir + "/typed.bin"));
    EXPECT_EQ(Mode(dialog, DupNameErrorDlg::ID_MODE), ATTDUP_TYPED_PATH);
    EXPECT_FALSE(Enabled(dialog, DupNameErrorDlg::ID_NO_MORE_QUESTIONS));
    Click(dialog, DupNameErrorDlg::ID_RESTORE);
    EXPECT_EQ(dialog.GetControlText(DupNameErrorDlg::ID_PATH), existing);

    Choose(dialog, DupNameErrorDlg::ID_MODE, ATTDUP_OVERWRITE);
    EXPECT_TRUE(Enabled(dialog, DupNameErrorDlg::ID_NO_MORE_QUESTIONS));
    dialog.SetCheck(DupNameErrorDlg::ID_NO_MORE_QUESTIONS, true);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetMode(), ATTDUP_OVERWRITE);
    EXPECT_FALSE(dialog.GetAsk());

    DupNameErrorDlg single(nullptr, existing, false, ATTDUP_NUMBER, true);
    EXPECT_FALSE(Shown(single, DupNameErrorDlg::ID_NO_MORE_QUESTIONS));
}

// "This name": a new file is made at once; an existing one needs Yes to the
// replace question, and No keeps the dialog open; a file that cannot be made is
// reported and keeps it open too.
TEST_F(PartDialogsTest, ATypedPathIsMadeOrReplacedOnlyWithConsent)
{
    const std::string existing = m_dir + "/a.bin";
    testsupport::WriteFileText(existing, "old");
    DupNameErrorDlg dialog(nullptr, existing, false, ATTDUP_NUMBER, true);
    testsupport::ScriptedBoxes boxes;

    boxes.Answer(11115, ID_RESULT_NO);
    Choose(dialog, DupNameErrorDlg::ID_MODE, ATTDUP_TYPED_PATH);
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    boxes.Answer(11115, ID_RESULT_YES);
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetTypedPath(), existing);
    EXPECT_EQ(testsupport::ReadFileText(existing), "old");  // replaced only by the save

    const std::string fresh = m_dir + "/new.bin";
    dialog.SetControlText(DupNameErrorDlg::ID_PATH, fresh);
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_TRUE(std::filesystem::exists(fresh));

    boxes.Answer(11116, ID_RESULT_OK);
    dialog.SetControlText(DupNameErrorDlg::ID_PATH, m_dir + "/missing/x.bin");
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{11115, 11115, 11116}));
}

TEST_F(PartDialogsTest, TheDecodeErrorDialogHandsBackItsChoice)
{
    const std::string faults = "bytes 1 to 3000 are missing (part 1); bytes 876001 to 879000 are missing (part 293)";
    DecodeErrorDlg dialog(nullptr, m_dir + "/bad.bin", faults, true, ATTERR_KEEP_AND_REPLACE, true);
    // What was wrong shows under the file's name, whole (wrapped, not cut).
    std::string shown = dialog.GetControlText(DecodeErrorDlg::ID_FAULTS);
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    EXPECT_EQ(shown, faults);
    EXPECT_TRUE(Shown(dialog, DecodeErrorDlg::ID_FAULTS));
    EXPECT_EQ(Mode(dialog, DecodeErrorDlg::ID_MODE), ATTERR_KEEP_AND_REPLACE);
    EXPECT_TRUE(Shown(dialog, DecodeErrorDlg::ID_NO_MORE_QUESTIONS));
    Choose(dialog, DecodeErrorDlg::ID_MODE, ATTERR_DELETE);
    dialog.SetCheck(DecodeErrorDlg::ID_NO_MORE_QUESTIONS, true);
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetMode(), ATTERR_DELETE);
    EXPECT_FALSE(dialog.GetAsk());

    DecodeErrorDlg single(nullptr, m_dir + "/bad.bin", faults, false, ATTERR_KEEP, true);
    EXPECT_FALSE(Shown(single, DecodeErrorDlg::ID_NO_MORE_QUESTIONS));
}

// The type and the name fill the texts' formats; without a name its line goes, and
// Cancel shows only when several parts are opened.
TEST_F(PartDialogsTest, TheNoProgramDialogNamesTheTypeAndTheFile)
{
    AttachNoAppDlg named(nullptr, "application/x-thing", "thing.zzz", true);
    EXPECT_NE(Label(named, AttachNoAppDlg::ID_TYPE_TEXT).find("application/x-thing"), std::string::npos);
    EXPECT_EQ(Label(named, AttachNoAppDlg::ID_TYPE_TEXT).find("%s"), std::string::npos);
    EXPECT_NE(Label(named, AttachNoAppDlg::ID_NAME_TEXT).find("thing.zzz"), std::string::npos);
    EXPECT_TRUE(Shown(named, wxID_CANCEL));

    AttachNoAppDlg unnamed(nullptr, "application/x-thing", "", false);
    EXPECT_FALSE(Shown(unnamed, AttachNoAppDlg::ID_NAME_TEXT));
    EXPECT_FALSE(Shown(unnamed, wxID_CANCEL));
    EXPECT_TRUE(unnamed.GetApplication().empty());
}

TEST_F(PartDialogsTest, ScreenshotOfTheWindows)
{
    const std::string path = "/home/user/Downloads/holiday pictures/beach.jpg";
    DupNameErrorDlg duplicate(nullptr, path, true, ATTDUP_NUMBER, true);
    DecodeErrorDlg decode(nullptr, path, "bytes 6001 to 12000 are missing (part 2)", true, ATTERR_KEEP, true);
    AttachNoAppDlg noApp(nullptr, "application/x-thing", "thing.zzz", true);
    for (auto [dialog, name] : {std::pair<FDialog*, const char*>{&duplicate, "DLG_DUPNAMEERROR"},
                                {&decode, "DLG_DECODEERROR"},
                                {&noApp, "DLG_ATTACHNOAPP"}}) {
        dialog->Show();
        uitest::Pump();
        uitest::Screenshot(dialog, name);
        dialog->Hide();
    }
}

} // namespace partdialogstest
