// The open and save questions: the remembered state read in both forms, where a dialog
// opens and with which filter, what OK stores and Cancel does not, a refused choice
// opening the dialog again, the overwrite question, the real GTK dialog with a panel,
// and the program part of a command line.
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/utils.h>

namespace {

// Pairs of label and pattern. The dialogs count them from 1, so *.txt is 1 and *.* is 2, and 0
// stands for a custom filter outside this list.
const char kFilters[] = "Text|*.txt|All|*.*";
// A parameter of the program's real settings, so whoever changes it here has to put the old value
// back.
const ParamId kState = PRM_Article_ImportFileFolder;

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialogs take title, filters and question by number, so the tests supply these texts
        // themselves and do not depend on the installed ones.
        m_strings = std::make_unique<testsupport::ScopedStrings>(std::map<uint32_t, std::string>{
            {9001, "Save Messages"}, {9002, kFilters}, {11285, "%s already exists. Replace it?"}});
        m_saved = GetParamString(kState);
    }
    void TearDown() override
    {
        // The hook captures a ScriptedRuns that was local to the test body and is gone by now, so
        // it must not stay installed.
        SetFileDialogHook(nullptr);
        SetParamString(kState, m_saved);
        m_strings.reset();
    }
    std::unique_ptr<testsupport::ScopedStrings> m_strings;
    std::string m_saved;
};

// A hook that answers each run in turn and keeps what the runs showed.
struct ScriptedRuns {
    std::vector<FileDialogAnswer> answers;
    std::vector<FileDialogRun> seen;
    // The hook keeps a pointer to this object, which therefore has to stay in place for as long as
    // dialogs may run.
    void Install()
    {
        SetFileDialogHook([this](const FileDialogRun& run) {
            // Stored before the check, so the size is the number of the current run counted from
            // 1. Clearing seen makes the script start again at the first answer.
            seen.push_back(run);
            // Running out of answers means Cancel. This also ends a dialog that opens again after
            // each refused choice and would otherwise never return.
            if (seen.size() > answers.size())
                return FileDialogAnswer{};  // Cancel
            return answers[seen.size() - 1];
        });
    }
};

} // namespace

TEST(FileDialogState, BothFormsAreRead)
{
    const struct {
        const char* text;
        const char* folder;
        const char* pattern;
        // -1 when the text holds no usable number; the folder and the pattern are still kept, as
        // the row ending in "x" shows.
        int index;
    } cases[] = {
        {"/home/u/Mail|*.txt|2", "/home/u/Mail", "*.txt", 2},
        {"/home/u/Mail||3", "/home/u/Mail", "", 3},  // an empty pattern keeps its place
        {"/a|b/c|*.nzb|1", "/a|b/c", "*.nzb", 1},     // a folder holding '|'
        {"/home/u/Mail|*.txt", "/home/u/Mail", "*.txt", -1},
        {"/home/u/Mail|*.txt|x", "/home/u/Mail", "*.txt", -1},
        {"/home/u/Mail, *.txt, 2", "/home/u/Mail", "*.txt", 2},
        {"/my docs,,*.txt", "/my", "docs", -1},  // the old form splits at blanks too
        {"", "", "", -1},
    };
    for (const auto& c : cases) {
        // With '|' the last two parts are pattern and number and all before them is the folder, so
        // "/a|b/c|*.nzb|1" gives "/a|b/c". Text without '|' is the old form, cut at commas and
        // blanks.
        FileDialogState state = ParseFileDialogState(c.text);
        EXPECT_EQ(state.folder, c.folder) << c.text;
        EXPECT_EQ(state.pattern, c.pattern) << c.text;
        EXPECT_EQ(state.index, c.index) << c.text;
    }
}

TEST(FileDialogState, SetUpFromStateInitialPathAndFilters)
{
    const struct {
        const char* state;
        // When true, the filter is looked up by the remembered pattern and the number gives way:
        // "*.txt|2" becomes 1. When false, the number 2 stands.
        bool match;
        const char* initial;
        const char* folder;
        const char* fileName;
        // Filled when the wanted pattern is not in the list, as for *.nzb. The index is then 0.
        const char* custom;
        int index;
        // The toolkit counts from 0, so filter 1 becomes 0. The custom filter follows the two
        // listed ones and gets 2, and a number past the list, such as 3, falls back to 0.
        int wxIndex;
    } cases[] = {
        {"/home/u/Mail|*.txt|2", true, "", "/home/u/Mail", "", "", 1, 0},
        {"/home/u/Mail|*.txt|2", false, "", "/home/u/Mail", "", "", 2, 1},
        {"/home/u/Mail|*.nzb|1", true, "", "/home/u/Mail", "", "(*.nzb)|*.nzb", 0, 2},
        {"/home/u/Mail|*.nzb|1", true, "/tmp/in/Notes.TXT", "/tmp/in", "Notes.TXT", "", 1, 0},
        {"/home/u/Mail|*.txt|1", true, "report.nzb", "/home/u/Mail", "report.nzb", "(*.nzb)|*.nzb", 0, 2},
        {"/home/u/Mail||3", true, "", "/home/u/Mail", "", "", 3, 0},  // past the list: the first entry
        {"/home/u/Mail, *.txt, 2", false, "", "/home/u/Mail", "", "", 2, 1},
    };
    for (const auto& c : cases) {
        // An initial path outranks the state. Its folder replaces the remembered one if it has
        // any, and its extension picks the filter regardless of case: "Notes.TXT" finds *.txt
        // although *.nzb was remembered.
        FileDialogSetup setup = ComputeFileDialogSetup(kFilters, ParseFileDialogState(c.state), c.match, c.initial, 0);
        EXPECT_EQ(setup.folder, c.folder) << c.state << " " << c.initial;
        EXPECT_EQ(setup.fileName, c.fileName) << c.state << " " << c.initial;
        EXPECT_EQ(setup.customFilter, c.custom) << c.state << " " << c.initial;
        EXPECT_EQ(setup.filterIndex, c.index) << c.state << " " << c.initial;
        EXPECT_EQ(FileDialogWxIndex(kFilters, setup.filterIndex, !setup.customFilter.empty()), c.wxIndex) << c.state << " " << c.initial;
    }
    // Nothing remembered: the documents folder (kind 0), the first filter.
    FileDialogSetup none = ComputeFileDialogSetup(kFilters, FileDialogState(), true, "", 0);
    EXPECT_EQ(none.folder, MyDocumentsPath());
    EXPECT_EQ(none.filterIndex, 1);
    EXPECT_EQ(FileDialogWxIndex(kFilters, 0, false), 0);  // a remembered 0 without a custom filter
    // The custom filter goes last, so the listed ones keep their positions and their numbers.
    EXPECT_EQ(FileDialogWildcard(kFilters, "(*.nzb)|*.nzb"), "Text|*.txt|All|*.*|(*.nzb)|*.nzb");
}

TEST_F(FileDialogs, OkStoresTheStateCancelStoresNothing)
{
    // The pattern is not among the filters, so the dialog has to offer it as a custom one, with
    // index 0.
    SetParamString(kState, "/home/u/Mail|*.nzb|1");
    ScriptedRuns runs;
    runs.answers = {{wxID_OK, "/srv/news/out.nzb", 0, {}}};
    runs.Install();
    {
        FFileSaveDialog dialog(nullptr, nullptr, 9001, 0, 9002, kState, true, "", 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        ASSERT_EQ(runs.seen.size(), 1u);
        EXPECT_EQ(runs.seen[0].title, "Save Messages");
        EXPECT_EQ(runs.seen[0].wildcard, "Text|*.txt|All|*.*|(*.nzb)|*.nzb");
        EXPECT_EQ(runs.seen[0].folder, "/home/u/Mail");
        EXPECT_EQ(runs.seen[0].filterIndex, 0);
        EXPECT_FALSE(runs.seen[0].style & wxFD_OVERWRITE_PROMPT);
        EXPECT_EQ(dialog.GetChosenPath(), "/srv/news/out.nzb");
        EXPECT_EQ(dialog.GetHelpId(), 9001);
    }
    // The folder comes from the chosen path, and the custom pattern is stored with its index 0, so
    // the next dialog can offer it again.
    EXPECT_EQ(GetParamString(kState), "/srv/news|*.nzb|0");
    EXPECT_EQ(GetSavedFileDialogDirectory(kState), "/srv/news");

    runs.seen.clear();
    // The cancelled answer carries a path and a filter as well, so the unchanged parameter below
    // shows that neither was taken over.
    runs.answers = {{wxID_CANCEL, "/elsewhere/x.txt", 1, {}}};
    FFileOpenDialog open(nullptr, nullptr, 9001, 0, 9002, kState, false, "", 0);
    EXPECT_EQ(open.ShowModal(), wxID_CANCEL);
    // The caller passed style 0, so the open dialog adds this flag by itself.
    EXPECT_TRUE(runs.seen[0].style & wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(GetParamString(kState), "/srv/news|*.nzb|0");

    // No state parameter: nothing is read or written.
    runs.seen.clear();
    runs.answers = {{wxID_OK, "/elsewhere/x.txt", 2, {}}};
    FFileOpenDialog plain(nullptr, nullptr, 9001, 0, 9002, PRM_Null, false, "/tmp/start/a.txt", 0);
    EXPECT_EQ(plain.ShowModal(), wxID_OK);
    EXPECT_EQ(runs.seen[0].folder, "/tmp/start");
    EXPECT_EQ(runs.seen[0].fileName, "a.txt");
    EXPECT_EQ(plain.GetChosenFilterIndex(), 2);
    EXPECT_EQ(GetParamString(kState), "/srv/news|*.nzb|0");
}

TEST_F(FileDialogs, TheOverwriteQuestionKeepsTheDialogUntilYes)
{
    std::string dir = testsupport::MakeTempDir("filedlg");
    testsupport::WriteFileText(dir + "/old.txt", "keep");
    ScriptedRuns runs;
    // Both choices name the existing file but use different filters, so each new run can be
    // matched to the answer before it.
    runs.answers = {{wxID_OK, dir + "/old.txt", 1, {}}, {wxID_OK, dir + "/old.txt", 2, {}}};
    runs.Install();
    uitest::BoxRecorder no(ID_RESULT_NO);
    {
        FFileSaveDialog dialog(nullptr, nullptr, 9001, wxFD_OVERWRITE_PROMPT, 9002, kState, false, "", 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);  // No twice, then the user cancels
    }
    // Two choices refused with No, then the third run, for which the script has no answer and
    // cancels.
    ASSERT_EQ(runs.seen.size(), 3u);
    EXPECT_EQ(runs.seen[1].folder, dir);  // opened again on the chosen file and filter
    EXPECT_EQ(runs.seen[1].fileName, "old.txt");
    EXPECT_EQ(runs.seen[1].filterIndex, 1);
    EXPECT_EQ(runs.seen[2].filterIndex, 2);
    ASSERT_EQ(no.seen.size(), 2u);
    EXPECT_EQ(no.seen[0].textId, 11285u);
    // The full path is put in place of the %s of text 11285.
    EXPECT_EQ(no.seen[0].text, dir + "/old.txt already exists. Replace it?");
    EXPECT_EQ(no.seen[0].title, "Save Messages");
    EXPECT_TRUE(no.seen[0].style & wxYES_NO);
    EXPECT_EQ(GetParamString(kState), m_saved);

    runs.seen.clear();
    runs.answers = {{wxID_OK, dir + "/old.txt", 1, {}}};
    {
        // Created while the first recorder still exists; the newer one receives the question and
        // answers Yes.
        uitest::BoxRecorder yes(ID_RESULT_YES);
        FFileSaveDialog dialog(nullptr, nullptr, 9001, wxFD_OVERWRITE_PROMPT, 9002, kState, false, "", 0);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(yes.seen.size(), 1u);
    }
    // The pattern part is empty but keeps its place between the bars, so ParseFileDialogState
    // reads the 1 as the index and not as a pattern.
    EXPECT_EQ(GetParamString(kState), dir + "||1");

    // A new name, or no overwrite style: no question.
    runs.seen.clear();
    // One answer for each of the two dialogs below. The runs are not cleared between them, so the
    // second dialog gets the second answer.
    runs.answers = {{wxID_OK, dir + "/new.txt", 1, {}}, {wxID_OK, dir + "/old.txt", 1, {}}};
    uitest::BoxRecorder none(ID_RESULT_NO);
    FFileSaveDialog fresh(nullptr, nullptr, 9001, wxFD_OVERWRITE_PROMPT, 9002, PRM_Null, false, "", 0);
    EXPECT_EQ(fresh.ShowModal(), wxID_OK);
    FFileSaveDialog noPrompt(nullptr, nullptr, 9001, 0, 9002, PRM_Null, false, "", 0);
    EXPECT_EQ(noPrompt.ShowModal(), wxID_OK);
    EXPECT_TRUE(none.seen.empty());
    // The dialog only asks and returns a path; even a Yes leaves the file's content alone.
    EXPECT_EQ(testsupport::ReadFileText(dir + "/old.txt"), "keep");
}

// The real GTK dialog, its extra panel under the system's controls, cancelled (and a
// screenshot of it for tools/screenshots.sh).
TEST(AuthoredLayouts, TheToolkitFileDialogWithAnExtraPanel)
{
    // No fixture and no hook here, so the real dialog runs. The value is kept to show that
    // cancelling does not change it.
    std::string saved = GetParamString(kState);
    uitest::UseLayouts(R"(<object class="wxPanel" name="DLG_TESTFILEPANEL">
        <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
          <object class="sizeritem"><object class="wxCheckBox" name="9100"><label>Decode attachments</label></object></object>
        </object></object>)");
    FFileSaveDialog dialog(nullptr, "DLG_TESTFILEPANEL", 9001, wxFD_OVERWRITE_PROMPT, 9002, kState, true,
                           "/tmp/report.txt", 0);
    ASSERT_NE(dialog.GetExtraPanel(), nullptr);
    EXPECT_NE(dialog.GetExtraPanel()->FindControlOf<wxCheckBox>(9100), nullptr);
    bool ran = false;
    // ShowModal blocks, so the checks are queued first and run inside its event loop. Without the
    // EndModal at their end the test would wait for a user.
    dialog.CallAfter([&] {
        ran = true;
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_TRUE(dialog.GetExtraPanel()->IsShown());
        // The native chooser tells the toolkit no size of its own: the whole screen.
        if (const char* dir = getenv("PELBO_SCREENSHOT_DIR")) {
            // Gives the native dialog time to appear and draw before the screen is captured.
            uitest::Pump(300);
            wxString file = AnsiToWx(std::string(dir) + "/FILEDIALOG_WITH_PANEL.png");
            // Waits for the command, so its exit code can be checked and the picture is taken
            // before the dialog closes.
            EXPECT_EQ(wxExecute("import -window root \"" + file + "\"", wxEXEC_SYNC | wxEXEC_NODISABLE), 0);
        }
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Proves that the queued block ran; otherwise its checks could be missed without a failure.
    EXPECT_TRUE(ran);
    EXPECT_EQ(GetParamString(kState), saved);
    uitest::UseBuiltArchive();
}

TEST(CommandProgram, TheProgramPartOfACommandLine)
{
    const struct {
        const char* line;
        const char* program;
    } cases[] = {
        {"\"/opt/my editor/edit\" -p %1", "/opt/my editor/edit"},
        {"notepad.exe %1", "notepad.exe"},
        {"  \t/usr/bin/less\tfile", "/usr/bin/less"},
        {"\"/opt/unclosed -p", "/opt/unclosed -p"},
        {"vi", "vi"},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCommandProgram(c.line), c.program) << c.line;
}
