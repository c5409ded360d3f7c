// The print settings: margins in hundredths of an inch shown in inches or millimetres
// by the environment's measurement system, the text of a margin edit read back, and
// the page setup dialog under Xvfb (its enabling rules, OK storing, Cancel leaving the
// settings file as it was).
#include "display/print/PageSetup.h"

#include "base/UiStrings.h"
#include "settings/DataDirectory.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppCommands.h"
#include "store/IniSave.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/WxText.h"
#include "ui/resources/XmlHandlers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

namespace pagesetuptest {

using namespace pagesetup;

TEST(PageSetupMarginTest, MarginsShowAndStoreInEitherUnit)
{
    struct Case {
        int32_t stored;
        Units units;
        const char* shown;
    };
    for (const Case& c : {Case{75, kInches, "0.75"}, Case{75, kMillimetres, "19.05"}, Case{0, kInches, "0.00"},
                          Case{-20, kInches, "0.00"}, Case{250000, kInches, "100.00"},
                          Case{250000, kMillimetres, "1000.00"}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(MarginText(c.stored, c.units), c.shown);
    }
    // What the millimetre edit shows is stored back as it was.
    uint32_t value = 0;
    ASSERT_TRUE(ParseHundredths("19.05", value));
    EXPECT_EQ(StoredMargin(value, kMillimetres), 75);
}

TEST(PageSetupMarginTest, TypedMillimetresReadBackAsTyped)
{
    // Every whole and half millimetre a margin may have, stored in hundredths of an
    // inch and shown again; inches are stored as typed.
    for (uint32_t typed = 0; typed <= 300000; typed += 50) {
        const int32_t stored = StoredMargin(typed, kMillimetres);
        EXPECT_EQ(MarginText(stored, kMillimetres), FormatHundredths(std::min(typed, kMaxMillimetres)))
            << FormatHundredths(typed) << " mm stored as " << stored;
    }
    for (uint32_t typed = 0; typed <= 10000; typed += 7)
        EXPECT_EQ(MarginText(StoredMargin(typed, kInches), kInches), FormatHundredths(typed));
    // A value finer than the stored unit shows the stored value, and stays it.
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"25", "25.00"}, {"24.5", "24.50"}, {"10.3", "10.16"}, {"19.05", "19.05"}, {"12.7", "12.70"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        uint32_t value = 0;
        ASSERT_TRUE(ParseHundredths(c.typed, value));
        const int32_t stored = StoredMargin(value, kMillimetres);
        const std::string shown = MarginText(stored, kMillimetres);
        EXPECT_EQ(shown, c.shown);
        ASSERT_TRUE(ParseHundredths(shown, value));
        EXPECT_EQ(StoredMargin(value, kMillimetres), stored);
    }
}

TEST(PageSetupMarginTest, EditTextsAreReadAsHundredths)
{
    struct Case {
        const char* text;
        bool accepted;
        uint32_t value;
    };
    const Case cases[] = {
        {"1.5", true, 150},     {"1.256", true, 125}, {"0.75", true, 75},   {"2", true, 200},
        {".5", true, 50},       {"", true, 0},        {"abc", true, 0},     {"100.01", true, 10001},
        {"999999.99", true, 99999999},
        // A '-' or more than six digits before the point would leave the page.
        {"-5", false, 0},       {"1-2", false, 0},    {"99999999999", false, 0},
        {"1234567", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t value = 12345;
        EXPECT_EQ(ParseHundredths(c.text, value), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Locales compiled once into a private folder (the "locales" package's sources), so
// the tests need none installed.
const std::string& MeasurementLocales()
{
    static const std::string dir = [] {
        const std::string made = testsupport::MakeTempDir("measurement");
        for (const char* name : {"de_DE", "en_US"}) {
            const std::string target = made + "/" + name + ".UTF-8";
            const pid_t child = fork();
            if (child == 0) {
                execl("/usr/bin/localedef", "localedef", "-i", name, "-f", "UTF-8", target.c_str(), (char*)nullptr);
                _exit(127);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }
        return made;
    }();
    return dir;
}

TEST(PageSetupUnitsTest, TheMeasurementSystemOfTheEnvironmentChoosesTheUnits)
{
    const std::string before = setlocale(LC_ALL, nullptr);
    struct Case {
        const char* measurement;
        Units units;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", kMillimetres}, Case{"en_US.UTF-8", kInches}}) {
        SCOPED_TRACE(c.measurement);
        testsupport::ScopedEnvironment env(
            {{"LOCPATH", MeasurementLocales()}, {"LC_ALL", ""}, {"LANG", "C"}, {"LC_MEASUREMENT", c.measurement}});
        EXPECT_EQ(UserUnits(), c.units);
    }
    // The program's own locale is left alone.
    EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

class PageSetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("pagesetup");
        testsupport::WriteFileText(m_dir + "/PELBO.INI", testsupport::Crlf("[Profile]\nBuild=32.1218\n"
                                                                           "[Print]\nLeftMargin=100\n"));
        ResetParams();
        InstallIniFileWriter();
        // The data folder comes without reading the installed program's archive (a
        // test before may have installed its access); the build's archive serves.
        Resources::ArchiveAccess* archives = Resources::SetArchiveAccess(nullptr);
        InitProgramPaths(m_program, m_dir.c_str());
        Resources::SetArchiveAccess(archives);
        uitest::UseBuiltArchive();
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        ResetParams();
    }

    std::string IniText() const { return testsupport::ReadFileText(m_dir + "/PELBO.INI"); }

    // Opens the dialog as the page setup command does; the script runs inside its
    // modal loop and ends it. Returns how it ended.
    int Run(std::function<void(NewsPageSetupDlg&)> script)
    {
        SetMessageBoxHook([this, script](const MessageBoxRequest& request) {
            if (!request.IsModalRun()) {
                boxes.push_back(request);
                return int(ID_RESULT_OK);
            }
            auto* dialog = dynamic_cast<NewsPageSetupDlg*>(request.parent);
            EXPECT_NE(dialog, nullptr);
            EXPECT_EQ(request.dialogName, "DLG_PAGESETUP");
            EXPECT_EQ(request.helpId, 20241);
            dialog->CallAfter([dialog, script] {
                uitest::Screenshot(dialog, "DLG_PAGESETUP");
                script(*dialog);
                if (dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
            });
            return request.runDialog();
        });
        NewsPageSetupDlg dialog;
        SetMessageBoxHook(nullptr);
        return dialog.GetResult();
    }

    static wxTextCtrl* Edit(wxWindow* dialog, int id) { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id)); }
    static int FieldMode(wxWindow* dialog) { return FRadioBox::Find(dialog, 7727)->GetSelectedValue(); }

    std::vector<MessageBoxRequest> boxes;
    std::string m_dir;
    const std::string m_program = ProgramFilePath();
    testsupport::ScopedProgramPaths m_paths;
    testsupport::ScopedEnvironment m_units{
        {{"LOCPATH", MeasurementLocales()}, {"LC_ALL", ""}, {"LC_MEASUREMENT", "en_US.UTF-8"}}};
};

TEST_F(PageSetupDialogTest, RawSelectsEveryFieldAndDisablesTheFieldChoices)
{
    Run([](NewsPageSetupDlg& dialog) {
        EXPECT_EQ(Edit(&dialog, 7719)->GetValue(), "1.00");
        EXPECT_EQ(Edit(&dialog, 7720)->GetValue(), "0.75");
        EXPECT_EQ(WxToAnsi(dialog.FindWindow(7718)->GetLabel()), "Margins in inches:");
        // The defaults: the listed fields, the list editable.
        EXPECT_EQ(FieldMode(&dialog), 1);
        EXPECT_EQ(Edit(&dialog, 7731)->GetValue(), "To,Newsgroups,Subject,From,Date,Cc,Bcc");
        EXPECT_TRUE(dialog.FindWindow(7731)->IsEnabled());

        uitest::TickIn(&dialog, 7732, true);
        EXPECT_EQ(FieldMode(&dialog), 2);
        for (int id : {7727, 7731, 7733})
            EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;

        uitest::TickIn(&dialog, 7732, false);
        EXPECT_TRUE(dialog.FindWindow(7727)->IsEnabled());
        EXPECT_TRUE(dialog.FindWindow(7733)->IsEnabled());
        // Every field is still chosen: the list stays closed until the list is chosen.
        EXPECT_FALSE(dialog.FindWindow(7731)->IsEnabled());
        FRadioBox::Find(&dialog, 7727)->SelectValue(1);
        wxCommandEvent changed(wxEVT_RADIOBOX, 7727);
        changed.SetEventObject(dialog.FindWindow(7727));
        dialog.FindWindow(7727)->GetEventHandler()->ProcessEvent(changed);
        EXPECT_TRUE(dialog.FindWindow(7731)->IsEnabled());
    });
}

TEST_F(PageSetupDialogTest, OkStoresTheSettingsAndATooLargeMarginKeepsTheDialogOpen)
{
    const int result = Run([this](NewsPageSetupDlg& dialog) {
        Edit(&dialog, 7721)->SetValue("100.01");
        uitest::ClickIn(&dialog, wxID_OK);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].textId, 11153u);
        EXPECT_NE(boxes[0].text.find("100.00"), std::string::npos) << boxes[0].text;
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_TRUE(uitest::FocusIsIn(dialog.FindWindow(7721)));

        Edit(&dialog, 7721)->SetValue("-5");
        uitest::ClickIn(&dialog, wxID_OK);
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(dialog.IsModal());

        Edit(&dialog, 7719)->SetValue("1.5");
        Edit(&dialog, 7721)->SetValue("0.5");
        FRadioBox::Find(&dialog, 7723)->SelectValue(2);
        uitest::TickIn(&dialog, 7732, true);
        uitest::ClickIn(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    const std::string ini = IniText();
    for (const char* line : {"LeftMargin=150", "RightMargin=50", "PageBreaks=2", "Raw=1", "Fields=2"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST_F(PageSetupDialogTest, CancelLeavesTheSettingsFileAsItWas)
{
    const std::string before = IniText();
    const int result = Run([](NewsPageSetupDlg& dialog) {
        Edit(&dialog, 7719)->SetValue("3.25");
        uitest::TickIn(&dialog, 7732, true);
        uitest::ClickIn(&dialog, wxID_CANCEL);
    });
    EXPECT_NE(result, wxID_OK);
    EXPECT_EQ(IniText(), before);
}

TEST_F(PageSetupDialogTest, ThePageSetupCommandOpensTheDialog)
{
    // The printing module's global handler answers the command wherever it is sent.
    bool opened = false;
    SetMessageBoxHook([&opened](const MessageBoxRequest& request) {
        opened = opened || request.dialogName == "DLG_PAGESETUP";
        return int(ID_RESULT_CANCEL);
    });
    CreateGlobalCmdHandlers();
    wxCommandEvent command(wxEVT_MENU, CM_PAGESETUP);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(command));
    DestroyGlobalCmdHandlers();
    SetMessageBoxHook(nullptr);
    EXPECT_TRUE(opened);
}

} // namespace pagesetuptest
