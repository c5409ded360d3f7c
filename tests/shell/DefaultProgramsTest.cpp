#include "base/ModalHook.h"
#include "platform/DesktopEntries.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/SingleInstance.h"
#include "shell/integration/DefPgmQueryDlg.h"
#include "shell/integration/DefaultPrograms.h"
#include "store/IniSave.h"
#include "tests/support/ProgramDataTree.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RegKey.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <wx/timer.h>

namespace {

using testsupport::FileExists;
using testsupport::ReadFileText;
using testsupport::WriteFileText;

// Who holds each type, what was set and which entries were written, instead of the
// desktop.
class RecordingAssociations : public DefPgmAssociations {
public:
    std::string QueryDefault(const std::string& mimeType, int& status) override
    {
        status = failing ? 4 : 0;
        return failing ? std::string() : holders[mimeType];
    }
    int SetDefault(const std::string& desktopId, const std::string& mimeType) override
    {
        defaultsSet.push_back(mimeType);
        holders[mimeType] = desktopId;
        return 0;
    }
    void WriteEntry(const std::string& desktopId, const std::string& bytes) override { entries[desktopId] = bytes; }

    std::map<std::string, std::string> holders;
    std::vector<std::string> defaultsSet;
    std::map<std::string, std::string> entries;
    bool failing = false;
};

// A program installed in a tree of its own, the registry store and the desktop's
// folders in it too; the associations recorded.
class DefaultProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallIniFileWriter();
        // The program's archive beside it, as an installation has it.
        std::filesystem::copy_file(testsupport::BuildDir() + "/PELBO.XRS", tree.root + "/program/PELBO.XRS");
        m_env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"XDG_CONFIG_HOME", tree.root + "/xdgconfig"},
                                                                       {"XDG_DATA_DIRS", tree.root + "/sysdata"},
                                                                       {"XDG_CONFIG_DIRS", tree.root + "/sysconfig"}});
        tree.Start();
        uitest::UseBuiltArchive();
        m_previous = SetDefPgmAssociations(&desktop);
        m_previousRunner = SetDefPgmQueryRunner(nullptr);
    }
    void TearDown() override
    {
        SetDefPgmQueryRunner(m_previousRunner);
        SetDefPgmAssociations(m_previous);
        m_glib.reset();
    }

    // The desktop's own defaults, asked in-process in the tree's folders.
    void UseTheDesktop()
    {
        SetDefPgmAssociations(nullptr);
        m_glib = std::make_unique<testsupport::ScopedGlibFolders>();
    }

    RegKey& Paths()
    {
        m_paths.Close();
        m_paths.CreateUnderRoot(RegKey::Root::CurrentUser, kDefPgmPathsKey);
        return m_paths;
    }

    testsupport::ProgramDataTree tree;
    RecordingAssociations desktop;

private:
    std::unique_ptr<testsupport::ScopedEnvironment> m_env;
    std::unique_ptr<testsupport::ScopedGlibFolders> m_glib;
    DefPgmAssociations* m_previous = nullptr;
    DefPgmQueryRunner m_previousRunner;
    RegKey m_paths;
};

const char* const kMailto = "x-scheme-handler/mailto";

// The mailto: item through the whole check, each other item quiet (nobody holds it,
// not wanted): the parameter before, who holds mailto:, ForceDefault and the answer
// to the question; then whether it was asked, the parameter after, whether the
// program took the link, whether its entry was written and whether this data
// directory's paths were registered for it.
TEST_F(DefaultProgramsTest, TheCheckDecidesByParameterStateForceAndAnswer)
{
    enum Answer { OK, OK_CLEARED, CANCEL };
    struct Case {
        int param, state;
        bool force;
        Answer answer;
        bool asked;
        int paramAfter;
        bool taken, entry, paths;
    } cases[] = {
        // Nobody holds it: an undecided item becomes wanted without a question.
        {-1, 0, false, OK, false, 1, true, true, true},
        {0, 0, false, OK, false, 0, false, false, true},
        {1, 0, false, OK, false, 1, true, true, true},
        {-1, 0, true, OK, false, 1, true, true, true},
        // Another program holds it: only a wanted item asks.
        {-1, 1, false, OK, false, -1, false, false, true},
        {0, 1, false, OK, false, 0, false, false, true},
        {1, 1, false, OK, true, 1, true, true, true},
        {1, 1, false, OK_CLEARED, true, 0, false, false, true},
        {1, 1, false, CANCEL, true, 0, false, false, true},
        {1, 1, true, CANCEL, false, 1, true, true, true},
        // Another data directory holds it: unwanted, its paths stay and its entry
        // keeps its program.
        {1, 2, false, OK, true, 1, true, true, true},
        {1, 2, false, CANCEL, true, 0, false, true, false},
        {0, 2, false, OK, false, 0, false, true, false},
        {-1, 2, false, OK, false, -1, false, true, false},
        // This data directory holds it: wanted from now on, nothing to take.
        {-1, 3, false, OK, false, 1, false, true, true},
        {0, 3, false, OK, false, 1, false, true, true},
        {1, 3, true, OK, false, 1, false, true, true},
    };
    const std::string elsewhere = tree.root + "/elsewhere/PELBO.INI";
    const std::string otherProgram = tree.root + "/elsewhere/pelbo";
    std::filesystem::create_directories(tree.root + "/elsewhere");
    WriteFileText(otherProgram, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.param << ", state " << c.state << ", force " << c.force
                                        << ", answer " << c.answer);
        tree.WriteIni("[Defaults]\r\nMailtoURL=" + std::to_string(c.param) +
                      "\r\nNewsURL=0\r\nNntpURL=0\r\nNZBFile=0\r\nMailStartMenu=0\r\nForceDefault=" +
                      std::to_string(int(c.force)) + "\r\n");
        tree.Start();
        platform::registry::DeleteKey(RegKey::Root::CurrentUser, kDefPgmPathsKey);
        desktop = RecordingAssociations();
        desktop.holders[kMailto] = c.state == 0 ? "" : c.state == 1 ? "other.desktop" : "pelbo-mailto.desktop";
        if (c.state >= 2) {
            Paths().SetString("MailtoUrlIniFile", c.state == 3 ? GetIniFilePath() : elsewhere);
            Paths().SetString("MailtoUrlExeFile", otherProgram);
        }
        bool asked = false;
        SetDefPgmQueryRunner([&](const DefPgmStates& states) {
            asked = true;
            EXPECT_EQ(states[2], c.state);
            std::array<bool, kDefPgmItemCount> boxes{};
            for (size_t i = 0; i < kDefPgmItemCount; ++i)
                boxes[i] = GetDefPgmItem(i).IsWanted();
            boxes[2] = c.answer != OK_CLEARED;
            ApplyDefPgmQueryAnswer(states, c.answer == CANCEL ? ID_RESULT_CANCEL : ID_RESULT_OK, boxes, c.force);
        });
        CheckDefaultPrograms(true);

        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(GetParamInt(PRM_Defaults_MailtoURL), c.paramAfter);
        EXPECT_EQ(desktop.defaultsSet == std::vector<std::string>{kMailto}, c.taken);
        ASSERT_EQ(desktop.entries.count("pelbo-mailto.desktop"), size_t(c.entry));
        const std::string ini = Paths().GetStringValue("MailtoUrlIniFile");
        EXPECT_EQ(ini == GetIniFilePath(), c.paths) << ini;
        if (c.entry) {
            // The entry names the program registered with the data directory it serves.
            const std::string program = c.paths ? ProgramFilePath() : otherProgram;
            EXPECT_NE(desktop.entries["pelbo-mailto.desktop"].find(
                          "Exec=" + platform::DesktopExecArgument(program) + " -home:MailtoUrlIniFile -url:%u\n"),
                      std::string::npos)
                << desktop.entries["pelbo-mailto.desktop"];
        }
        // The start-up always records this installation.
        EXPECT_EQ(Paths().GetStringValue("IniFile"), GetIniFilePath());
        EXPECT_EQ(Paths().GetStringValue("ExeFile"), ProgramFilePath());
        // The news client has no box: it follows what the desktop says (nothing here).
        EXPECT_EQ(GetParamInt(PRM_Defaults_NewsStartMenu), 0);
    }
}

TEST_F(DefaultProgramsTest, AFailedQuestionCountsAsNobodyAndEntriesAreWrittenWhole)
{
    tree.WriteIni("[Defaults]\r\nMailtoURL=0\r\nNewsURL=-1\r\nNntpURL=0\r\nNZBFile=-1\r\n");
    tree.Start();
    desktop.failing = true;
    CheckDefaultPrograms(true);
    // Nobody holds news: and .nzb files: both become wanted and taken.
    EXPECT_EQ(GetParamInt(PRM_Defaults_NewsURL), 1);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NZBFile), 1);
    EXPECT_EQ(desktop.defaultsSet, (std::vector<std::string>{"x-scheme-handler/news", "application/x-nzb"}));
    const std::string program = platform::DesktopExecArgument(ProgramFilePath());
    EXPECT_EQ(desktop.entries["pelbo-news.desktop"],
              "[Desktop Entry]\nType=Application\nName=Usenet article or newsgroup\nNoDisplay=true\n"
              "MimeType=x-scheme-handler/news;\nExec=" + program + " -home:NewsUrlIniFile -url:%u\n");
    EXPECT_EQ(desktop.entries["pelbo-nzb.desktop"],
              "[Desktop Entry]\nType=Application\nName=NZB file\nNoDisplay=true\n"
              "MimeType=application/x-nzb;\nExec=" + program + " -home:NzbIniFile -url:nzbfile:%f\n");
    EXPECT_EQ(desktop.entries.count("pelbo-mailto.desktop"), 0u);
}

TEST(DesktopExecArgument, QuotesEscapesAndDoublesPercent)
{
    struct {
        const char* word;
        const char* value;
    } cases[] = {
        // Without reserved characters the word stays bare.
        {"/usr/bin/pelbo", "/usr/bin/pelbo"},
        {"/100%/x", "/100%%/x"},
        {"/a b/pelbo", R"("/a b/pelbo")"},
        // Quote, backquote, dollar and backslash escaped inside the quotes; then
        // every backslash doubled as the key's own escape; '%' doubled.
        {"/a\"b", R"("/a\\"b")"},
        {"/a`b$c", R"("/a\\`b\\$c")"},
        {"/a\\b", R"("/a\\\\b")"},
        {"/100% x", R"("/100%% x")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DesktopExecArgument(c.word), c.value) << c.word;
}

TEST_F(DefaultProgramsTest, TheHomeSwitchFallsBackToOlderValuesAndUsablePaths)
{
    const std::string mail = tree.root + "/mail/";
    const std::string news = tree.root + "/news/PELBO.INI";
    const std::string ini = tree.root + "/ini/";
    for (const std::string& file : {mail + "PELBO.INI", news, ini + "PELBO.INI"}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        WriteFileText(file, "");
    }
    Paths().SetString("IniFile", ini);
    Paths().SetString("ExeFile", "/opt/pelbo-ini/pelbo");
    Paths().SetString("MailIniFile", mail);
    Paths().SetString("MailExeFile", "/opt/pelbo-mail/pelbo");
    Paths().SetString("NntpUrlIniFile", tree.root + "/gone/");
    Paths().SetString("NntpUrlExeFile", "/opt/pelbo-nntp/pelbo");
    Paths().SetString("NzbIniFile", news);
    Paths().SetString("NzbExeFile", "/opt/pelbo-nzb/pelbo");
    struct {
        const char* name;
        std::string ini, exe;
    } cases[] = {
        // Empty: its older name, then IniFile.
        {"MailtoUrlIniFile", mail, "/opt/pelbo-mail/pelbo"},
        // Its older one empty too: IniFile, and the program of that older name (none).
        {"NewsUrlIniFile", ini, ""},
        // Set but naming nothing usable: IniFile; the program stays the value's own.
        {"NntpUrlIniFile", ini, "/opt/pelbo-nntp/pelbo"},
        {"NzbIniFile", news, "/opt/pelbo-nzb/pelbo"},
        {"", ini, "/opt/pelbo-ini/pelbo"},
        {"SomethingElse", ini, "/opt/pelbo-ini/pelbo"},
    };
    for (const auto& c : cases) {
        std::string exe, found;
        ReadIniPathFromRegistry(c.name, exe, found);
        EXPECT_EQ(found, c.ini) << c.name;
        EXPECT_EQ(exe, c.exe) << c.name;
    }
    // Nothing usable at all: nothing, and no program either.
    std::filesystem::remove(ini + "PELBO.INI");
    std::string exe, found;
    ReadIniPathFromRegistry("NewsUrlIniFile", exe, found);
    EXPECT_EQ(found, "");
    EXPECT_EQ(exe, "");
    EXPECT_FALSE(IsUsableIniPath(""));
    EXPECT_TRUE(IsUsableIniPath(news));
    EXPECT_FALSE(IsUsableIniPath(ini));
}

TEST_F(DefaultProgramsTest, ClientCommandsReinstallHideAndShow)
{
    EXPECT_EQ(FindClientItem("mail"), 0);
    EXPECT_EQ(FindClientItem("NEWS"), 1);
    EXPECT_EQ(FindClientItem("Fax"), -1);
    tree.WriteIni("[Defaults]\r\nMailtoURL=0\r\nNewsURL=0\r\nNntpURL=0\r\nNZBFile=0\r\nMailStartMenu=0\r\n");
    tree.Start();
    // Reinstalling the news client wants it and its two link types, nothing else.
    RunClientCommand(0, 1);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NewsStartMenu), 1);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NewsURL), 1);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NntpURL), 1);
    EXPECT_EQ(GetParamInt(PRM_Defaults_MailtoURL), 0);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NZBFile), 0);
    EXPECT_EQ(GetParamInt(PRM_Defaults_MailStartMenu), 0);
    EXPECT_EQ(desktop.defaultsSet, (std::vector<std::string>{"x-scheme-handler/news", "x-scheme-handler/nntp"}));
    EXPECT_NE(desktop.entries["pelbo-newsclient.desktop"].find("Categories=Network;News;\n"), std::string::npos);

    // Hiding the mail client's icons: not wanted, and its menu entry hidden.
    RunClientCommand(1, 0);
    EXPECT_EQ(GetParamInt(PRM_Defaults_MailStartMenu), 0);
    EXPECT_NE(desktop.entries["pelbo-mail.desktop"].find("NoDisplay=true\n"), std::string::npos);
    EXPECT_FALSE(GetDefPgmClient(0).GetIconsVisible());
    RunClientCommand(2, 0);
    EXPECT_NE(desktop.entries["pelbo-mail.desktop"].find("NoDisplay=false\n"), std::string::npos);
    EXPECT_TRUE(GetDefPgmClient(0).GetIconsVisible());
    // An item that does not exist does nothing.
    desktop.entries.clear();
    RunClientCommand(2, 2);
    RunClientCommand(2, -1);
    EXPECT_TRUE(desktop.entries.empty());

    // The hand-over of a second start reaches the same operations.
    InstallDefaultPrograms();
    ProcessHandedOverUrl(instance::kDefaultProgramOp, (0u << 16) | 1u);
    EXPECT_NE(desktop.entries["pelbo-mail.desktop"].find("NoDisplay=true\n"), std::string::npos);
    EXPECT_EQ(::FindClientItem(std::string("Mail")), 0);
    UninstallDefaultPrograms();
    EXPECT_EQ(::FindClientItem(std::string("Mail")), -1);
}

// The question's window: the boxes start from the parameters; a cleared box and OK
// make it unwanted; the last box stops the questions.
TEST_F(DefaultProgramsTest, TheQuestionDialogTransfersItsBoxes)
{
    tree.WriteIni("[Defaults]\r\nMailtoURL=1\r\nNewsURL=1\r\nNntpURL=0\r\nNZBFile=1\r\n");
    tree.Start();
    DefPgmStates states = {0, 0, 1, 2, 0, 1};
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        EXPECT_EQ(request.dialogName, "DLG_DEFPGMQUERY");
        EXPECT_EQ(request.helpId, 20966);
        auto* dialog = dynamic_cast<DefPgmQueryDlg*>(request.parent);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(ID_RESULT_CANCEL);
        EXPECT_TRUE(dialog->GetCheck(9196));
        EXPECT_FALSE(dialog->GetCheck(9198));
        dialog->Show();
        uitest::Screenshot(dialog, "DLG_DEFPGMQUERY");
        dialog->Hide();
        dialog->SetCheck(9196, false);
        dialog->SetCheck(DefPgmQueryDlg::ID_FORCE, true);
        return int(ID_RESULT_OK);
    });
    {
        DefPgmQueryDlg dialog(nullptr, states);
        EXPECT_EQ(dialog.RunModal(), ID_RESULT_OK);
    }
    SetMessageBoxHook(previous);
    EXPECT_EQ(GetParamInt(PRM_Defaults_MailtoURL), 0);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NewsURL), 1);
    EXPECT_EQ(GetParamInt(PRM_Defaults_NZBFile), 1);
    EXPECT_TRUE(GetParamBool(PRM_Defaults_ForceDefault));
}

// ---- the real desktop tools

// Runs a program with the test's environment; its exit status.
int RunTool(const std::vector<std::string>& command) { return testsupport::RunProgram(command).status; }

TEST_F(DefaultProgramsTest, TheDesktopOpensMailLinksWithThisProgramAfterTheCheck)
{
    for (const char* program : {"xdg-mime", "xdg-open", "update-desktop-database"})
        ASSERT_TRUE(platform::IsProgramOnPath(program)) << program << " is missing (Debian package xdg-utils)";
    ASSERT_TRUE(platform::IsProgramOnPath("desktop-file-validate")) << "Debian package desktop-file-utils";
    ASSERT_TRUE(platform::IsProgramOnPath("gio")) << "Debian package libglib2.0-bin";
    UseTheDesktop();
    const std::string data = tree.root + "/xdgdata";
    // No desktop session: the generic ways of xdg-utils; nothing of the system's.
    testsupport::ScopedEnvironment session({{"XDG_CURRENT_DESKTOP", ""}, {"DESKTOP_SESSION", ""}, {"KDE_FULL_SESSION", ""}});
    // Another mail program holds mailto: links.
    std::filesystem::create_directories(data + "/applications");
    WriteFileText(data + "/applications/other-mail.desktop",
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=x-scheme-handler/mailto;\n");
    ASSERT_EQ(RunTool({"xdg-mime", "default", "other-mail.desktop", kMailto}), 0);

    // The program records its arguments.
    const std::string recorded = tree.root + "/arguments";
    auto installRecorder = [&](const std::string& folder) {
        std::filesystem::create_directories(folder);
        WriteFileText(folder + "/pelbo", "#!/bin/sh\nfor w in \"$@\"; do printf '%s\\n' \"$w\"; done > '" + recorded +
                                             ".part' && mv '" + recorded + ".part' '" + recorded + "'\n");
        std::filesystem::permissions(folder + "/pelbo", std::filesystem::perms::owner_all);
        SetProgramFilePath(folder + "/pelbo");
    };
    tree.WriteIni("[Defaults]\r\nMailtoURL=1\r\nNewsURL=0\r\nNntpURL=0\r\nNZBFile=0\r\nMailStartMenu=1\r\n");
    tree.Start();
    installRecorder(tree.root + "/bin");

    DefPgmStates asked{};
    bool question = false;
    SetDefPgmQueryRunner([&](const DefPgmStates& states) {
        question = true;
        asked = states;
        ApplyDefPgmQueryAnswer(states, ID_RESULT_OK, {true, false, true, false, false, false}, false);
    });
    CheckDefaultPrograms(true);
    EXPECT_TRUE(question);
    EXPECT_EQ(asked[2], DefPgmOther);
    int status = -1;
    EXPECT_EQ(platform::QueryDesktopDefault(kMailto, &status), "pelbo-mailto.desktop");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(GetDefPgmItem(2).GetState(), DefPgmOurs);
    // The desktop's own tools read what the program wrote.
    EXPECT_EQ(testsupport::RunProgram({"xdg-mime", "query", "default", kMailto}).output, "pelbo-mailto.desktop\n");

    // Every entry written is valid.
    auto validate = [&] {
        int entries = 0;
        for (const auto& file : std::filesystem::directory_iterator(data + "/applications")) {
            const std::string name = file.path().filename().string();
            if (name.rfind("pelbo-", 0) != 0 || file.path().extension() != ".desktop")
                continue;
            ++entries;
            EXPECT_EQ(RunTool({"desktop-file-validate", file.path().string()}), 0) << name << "\n"
                                                                                  << ReadFileText(file.path());
        }
        return entries;
    };
    EXPECT_EQ(validate(), 2);  // the mail client and mailto:

    // A path with a blank, a quote and a dollar: the entries follow at the next
    // registration, and a desktop opens the link with exactly the program's two
    // switches (GLib's launcher, as a desktop session runs it: the generic one takes
    // the first blank-separated word of Exec as the program).
    installRecorder(tree.root + "/a b\"c$d");
    RunClientCommand(0, 0);
    EXPECT_EQ(validate(), 2);
    testsupport::ScopedEnvironment gnome({{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    ASSERT_EQ(RunTool({"xdg-open", "mailto:a@b"}), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FileExists(recorded) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFileText(recorded), "-home:MailtoUrlIniFile\n-url:mailto:a@b\n");
}

// Helper programs that take seconds (each sleeps 5 s) first on the PATH: the check
// asks and sets the desktop's defaults in-process and waits for none of them, so the
// window's event loop keeps answering while it runs, and the defaults are set. What
// the check still does on the window's thread is writing its files (a few
// milliseconds each, more on a busy disk): far below one helper's run.
TEST_F(DefaultProgramsTest, TheWindowKeepsAnsweringDuringTheCheckWhileHelperProgramsAreSlow)
{
    UseTheDesktop();
    const std::string slow = tree.root + "/slow";
    std::filesystem::create_directories(slow);
    for (const char* program : {"xdg-mime", "update-desktop-database", "xdg-open", "gio", "xdg-settings"}) {
        WriteFileText(slow + "/" + program, "#!/bin/sh\nsleep 5\n");
        std::filesystem::permissions(slow + "/" + program, std::filesystem::perms::owner_all);
    }
    testsupport::ScopedEnvironment path({{"PATH", slow + ":" + getenv("PATH")}});
    // The program the entries start is there (the desktop passes over entries whose
    // program is missing).
    WriteFileText(tree.root + "/program/pelbo", "#!/bin/sh\n");
    std::filesystem::permissions(tree.root + "/program/pelbo", std::filesystem::perms::owner_all);
    tree.WriteIni("[Defaults]\r\nMailtoURL=1\r\nNewsURL=-1\r\nNntpURL=-1\r\nNZBFile=-1\r\nMailStartMenu=1\r\n");
    tree.Start();

    // The window's thread: a timer notes the longest time between two of its ticks,
    // the check runs between two of them.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    bool checked = false;
    int ticksBefore = 0;
    timer.Start(20);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ticks >= 3; }));
    wxTheApp->CallAfter([&] {
        ticksBefore = ticks;
        CheckDefaultPrograms(true);
        checked = true;
    });
    EXPECT_TRUE(uitest::PumpUntil([&] { return checked && ticks >= ticksBefore + 3; }, 60000));
    timer.Stop();
    const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    std::cout << "[ the longest wait of the window's loop: " << longestMs << " ms ]" << std::endl;
    EXPECT_LT(longestMs, 1000);

    // Nobody held the link types and the file type: all taken.
    const std::pair<const char*, const char*> taken[] = {{kMailto, "pelbo-mailto.desktop"},
                                                         {"x-scheme-handler/news", "pelbo-news.desktop"},
                                                         {"x-scheme-handler/nntp", "pelbo-nntp.desktop"},
                                                         {"application/x-nzb", "pelbo-nzb.desktop"}};
    for (const auto& [type, id] : taken) {
        int status = -1;
        EXPECT_EQ(platform::QueryDesktopDefault(type, &status), id) << type;
    }
}

// A '%' in the program's path is doubled in the entry, which stays valid.
TEST_F(DefaultProgramsTest, APercentInTheProgramPathKeepsTheEntryValid)
{
    ASSERT_TRUE(platform::IsProgramOnPath("desktop-file-validate")) << "Debian package desktop-file-utils";
    UseTheDesktop();
    tree.WriteIni("[Defaults]\r\nMailtoURL=0\r\nNewsURL=0\r\nNntpURL=0\r\nNZBFile=0\r\nMailStartMenu=0\r\n");
    tree.Start();
    SetProgramFilePath(tree.root + "/100% \"$x\\/pelbo");
    RunClientCommand(0, 0);
    const std::string entry = tree.root + "/xdgdata/applications/pelbo-mailto.desktop";
    ASSERT_TRUE(FileExists(entry));
    EXPECT_NE(ReadFileText(entry).find("Exec=\"" + tree.root + "/100%% \\\\\"\\\\$x\\\\\\\\/pelbo\" -home:MailtoUrlIniFile"),
              std::string::npos)
        << ReadFileText(entry);
    EXPECT_EQ(RunTool({"desktop-file-validate", entry}), 0) << ReadFileText(entry);
}

} // namespace
