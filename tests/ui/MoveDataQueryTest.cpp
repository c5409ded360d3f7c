#include "base/ModalHook.h"
#include "base/XError.h"
#include "settings/DataDirectory.h"
#include "settings/DataMove.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/settings/MoveDataQueryDlg.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace movedataquerytest {

namespace fs = std::filesystem;

// A program tree with its resource archive, whose settings and data lie in the program's Data directory, with
// one setting under it; the user answers the dialog through Answer.
class MoveDataQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The start-up reads the resource archive beside the program.
        fs::copy_file(testsupport::BuildDir() + "/PELBO.XRS", m_root + "/program/PELBO.XRS");
        Resources::Install();
        m_previousWriter = SetIniFileWriter(nullptr);
        InstallIniFileWriter();  // the settings are really saved
        testsupport::WriteFileText(m_root + "/program/Data/folders.dat", "x");
        m_tree.WriteIni("[Directories]\r\nAttachments=" + m_root + "/program/Data/att\r\n");
        m_tree.Start();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& r) {
            if (r.IsModalRun())
                return r.runDialog();  // the dialog runs: the test presses its buttons
            boxes.push_back(r);
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        SetIniFileWriter(m_previousWriter);
    }

    // While the next dialog runs modally: look at it, pick the choice, press the
    // button.
    void Answer(int choice, int button, std::function<void(MoveDataQueryDlg&)> look = nullptr)
    {
        wxTheApp->CallAfter([=, this] { Press(choice, button, look); });
    }

    static std::string Label(wxWindow& dialog, int id)
    {
        auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(id));
        return text ? WxToAnsi(text->GetLabel()) : std::string("(missing)");
    }

    testsupport::ProgramDataTree m_tree;
    const std::string& m_root = m_tree.root;
    std::vector<MessageBoxRequest> boxes;
    int shown = 0;

private:
    void Press(int choice, int button, std::function<void(MoveDataQueryDlg&)> look)
    {
        MoveDataQueryDlg* dialog = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = dynamic_cast<MoveDataQueryDlg*>(window))
                dialog = d;
        if (!dialog || !dialog->IsModal()) {
            wxTheApp->CallAfter([=, this] { Press(choice, button, look); });
            return;
        }
        ++shown;
        auto* moveButton = dynamic_cast<wxRadioButton*>(dialog->FindWindow(MoveDataQueryDlg::ID_MOVE));
        EXPECT_TRUE(moveButton && moveButton->GetValue());  // the move is proposed
        if (look)
            look(*dialog);
        if (auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(choice)))
            radio->SetValue(true);
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(dialog->FindWindow(button));
        dialog->GetEventHandler()->ProcessEvent(click);
    }

    MessageBoxHook m_previousHook;
    IniFileWriter* m_previousWriter = nullptr;
};

TEST_F(MoveDataQueryTest, MoveChosenMovesTheDataAndIsNotOfferedAgain)
{
    std::string source = DataMoveSource(), target = DataMoveTarget();
    Answer(MoveDataQueryDlg::ID_MOVE, wxID_OK, [&](MoveDataQueryDlg& dialog) {
        // Each path fitted to its control keeps its last component.
        std::string shownSource = Label(dialog, MoveDataQueryDlg::ID_SOURCE);
        std::string shownTarget = Label(dialog, MoveDataQueryDlg::ID_TARGET);
        EXPECT_TRUE(shownSource.ends_with("/Data")) << shownSource;
        EXPECT_TRUE(shownTarget.ends_with("/Pelbo")) << shownTarget;
        std::string explanation = Label(dialog, MoveDataQueryDlg::ID_EXPLANATION);
        std::replace(explanation.begin(), explanation.end(), '\n', ' ');  // wrapped to the dialog
        EXPECT_EQ(explanation, Label(dialog, MoveDataQueryDlg::ID_CURRENT_TEXT));
    });
    MoveDataQuery(true);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(fs::exists(target + "/folders.dat"));
    EXPECT_EQ(HomePath(), target + "/");
    EXPECT_EQ(GetParamString(PRM_Directories_Attachments), target + "/att");

    // The next start finds the settings in the application-data folder.
    m_tree.Start();
    EXPECT_FALSE(IsDataInProgramData());
    EXPECT_EQ(GetIniFilePath(), target + "/PELBO.INI");
    EXPECT_EQ(GetParamString(PRM_Directories_Attachments), target + "/att");
    EXPECT_FALSE(ShouldOfferDataMove(true));
}

TEST_F(MoveDataQueryTest, OtherAnswersMoveNothing)
{
    struct Case {
        int choice;
        int button;
        bool asksAgain;
    } cases[] = {
        {MoveDataQueryDlg::ID_LATER, wxID_OK, true},
        {MoveDataQueryDlg::ID_MOVE, wxID_CANCEL, true},
        {MoveDataQueryDlg::ID_NEVER, wxID_CANCEL, true},  // a cancelled dialog stores nothing
        {MoveDataQueryDlg::ID_NEVER, wxID_OK, false},
    };
    for (const Case& c : cases) {
        Answer(c.choice, c.button, [](MoveDataQueryDlg& dialog) {
            // On an older system the layout's own explanation stays.
            EXPECT_NE(Label(dialog, MoveDataQueryDlg::ID_EXPLANATION),
                      Label(dialog, MoveDataQueryDlg::ID_CURRENT_TEXT));
        });
        MoveDataQuery(false);
        EXPECT_TRUE(fs::exists(m_root + "/program/Data/folders.dat"));
        EXPECT_EQ(ShouldOfferDataMove(false), c.asksAgain) << c.choice << " " << c.button;
        EXPECT_TRUE(ShouldOfferDataMove(true));  // the other system kind's question stays
    }
    EXPECT_EQ(shown, 4);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MoveDataQueryTest, FailedMoveIsReportedAndChangesNothing)
{
    std::string source = DataMoveSource(), target = DataMoveTarget();
    Answer(MoveDataQueryDlg::ID_MOVE, wxID_OK, [&](MoveDataQueryDlg&) {
        // Something takes the target's place while the question is open.
        fs::create_directories(target + "/taken");
    });
    MoveDataQuery(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textId, 13764u);
    EXPECT_NE(boxes[0].text.find("(File exists)"), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(fs::exists(source + "/folders.dat"));
    EXPECT_EQ(HomePath(), source + "/");
    EXPECT_EQ(GetParamString(PRM_Directories_Attachments), source + "/att");
    fs::remove_all(target);
    EXPECT_TRUE(ShouldOfferDataMove(false));  // asked again at the next start
}

namespace {
class FailingWriter : public IniFileWriter {
public:
    void Write(IniFile&, const char*, const char*) override
    {
        throw XError(MakeXErrorCode(2, 1, 1), -1, "The settings file cannot be written.");
    }
};
} // namespace

TEST_F(MoveDataQueryTest, AnErrorOnTheWayIsShownAndTheStartGoesOn)
{
    FailingWriter failing;
    IniFileWriter* previous = SetIniFileWriter(&failing);
    Answer(MoveDataQueryDlg::ID_MOVE, wxID_OK);
    EXPECT_NO_THROW(MoveDataQuery(true));
    SetIniFileWriter(previous);
    // One box, naming the settings file and the cause; the settings stay changed.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(GetIniFilePath() + ":\nThe settings file cannot be written."), std::string::npos)
        << boxes[0].text;
    EXPECT_NE(boxes[0].style & wxICON_ERROR, 0);
}

} // namespace movedataquerytest
