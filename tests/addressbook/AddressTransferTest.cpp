// Import and export as the user meets them, under Xvfb: the import's file dialog with
// its merge box and its Keep Setting button, the file that cannot be read, the
// progress window's Cancel, the messages of a wrong file, the start-up offer of
// pbdimport.xml and the export's file and its error.
#include "addressbook/windows/AddressTransfer.h"

#include "addressbook/store/AddressImport.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "tests/support/ScriptedBoxes.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"

#include <gtest/gtest.h>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/timer.h>
#include <wx/utils.h>

using namespace bookwindows;

namespace {

// Runs the import and export commands against an empty book, with a hook in place of the file
// dialog. The hook records each run and takes its result from the test's answer function. The
// current book, the hook and the two address settings are shared with other tests, so SetUp saves
// them and TearDown restores them.
class AddressTransferTest : public BookFixture {
protected:
    void SetUp() override
    {
        LoadBook("");
        m_previousBook = SetZabMgr(&book);
        m_replace = GetParamBool(PRM_Address_ImportReplace);
        m_folder = GetParamString(PRM_Directories_AddressBook);
        m_previousDialogs = SetFileDialogHook([this](const FileDialogRun& run) {
            runs.push_back(run);
            // A test that sets no answer function gets a default FileDialogAnswer, and the run is
            // recorded all the same.
            return answer ? answer(run) : FileDialogAnswer();
        });
        m_dir = testsupport::MakeTempDir("transfer");
    }
    void TearDown() override
    {
        // The hook captures this and must not outlive the fixture.
        SetFileDialogHook(m_previousDialogs);
        SetParamBool(PRM_Address_ImportReplace, m_replace);
        SetParamString(PRM_Directories_AddressBook, m_folder);
        SetZabMgr(m_previousBook);
    }
    // Returns the full path, so a call can stand directly where a file name is expected.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        testsupport::WriteFileText(path, text);
        return path;
    }
    // The dialog's answer: OK on the path.
    static FileDialogAnswer Chosen(const std::string& path)
    {
        FileDialogAnswer chosen;
        chosen.result = ID_RESULT_OK;
        chosen.path = path;
        return chosen;
    }
    size_t ContactCount()
    {
        ZabMgr::Lock lock(book);
        return SelectNodes(book.GetRoot(), "//*/contact").size();
    }

    std::vector<FileDialogRun> runs;
    // Called at the moment the dialog would be on screen, so it can check and click the extra
    // panel before it gives the result.
    std::function<FileDialogAnswer(const FileDialogRun&)> answer;
    std::string m_dir;

private:
    ZabMgrInterface* m_previousBook = nullptr;
    bool m_replace = false;
    std::string m_folder;
    FileDialogHook m_previousDialogs;
};

TEST_F(AddressTransferTest, TheChosenFileIsImportedWithTheMergeBoxAsTicked)
{
    const std::string path = Write("people.csv", "Name,E-Mail Address\nPat,pat@example.com\nSam,sam@example.com\n");
    SetParamBool(PRM_Address_ImportReplace, false);
    // The box has to start as the setting says, here unticked. It is then ticked as a user would
    // do it, and the setting must follow once the dialog is answered with OK.
    answer = [&](const FileDialogRun& run) {
        EXPECT_NE(run.extraPanel, nullptr);
        if (run.extraPanel) {
            EXPECT_FALSE(run.extraPanel->GetCheck(ImportAdrsDlg::ID_REPLACE));
            uitest::TickIn(run.extraPanel, ImportAdrsDlg::ID_REPLACE, true);
        }
        return Chosen(path);
    };
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(0, ID_RESULT_OK);
    ImportAddresses(nullptr);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "Import Addresses");
    EXPECT_NE(runs[0].wildcard.find("*.csv"), std::string::npos);
    EXPECT_EQ(ContactCount(), 2u);
    EXPECT_TRUE(GetParamBool(PRM_Address_ImportReplace));
    // The folder is remembered for the next import.
    EXPECT_EQ(GetParamString(PRM_Directories_AddressBook).rfind(m_dir + "|", 0), 0u);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].style & wxICON_INFORMATION, wxICON_INFORMATION);
    const std::string& summary = boxes.seen[0].text;
    EXPECT_NE(summary.find(path), std::string::npos) << summary;
    EXPECT_NE(summary.find("added: 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("merged: 0"), std::string::npos) << summary;
}

TEST_F(AddressTransferTest, KeepSettingStoresTheBoxAndImportsNothing)
{
    SetParamBool(PRM_Address_ImportReplace, true);
    answer = [&](const FileDialogRun& run) {
        FileDialogAnswer kept;
        // Without a panel the checks below would dereference null, so the default answer is
        // returned and the unchanged setting fails the test.
        if (!run.extraPanel)
            return kept;
        EXPECT_TRUE(run.extraPanel->GetCheck(ImportAdrsDlg::ID_REPLACE));
        uitest::TickIn(run.extraPanel, ImportAdrsDlg::ID_REPLACE, false);
        uitest::ClickIn(run.extraPanel, ImportAdrsDlg::ID_KEEP_SETTING);
        kept.result = ImportAdrsDlg::ID_KEEP_SETTING;
        // A file that could be imported is named on purpose: the count of 0 then shows that the
        // button held the import back, and not a missing file.
        kept.path = Write("people.csv", "Name\nPat\n");
        return kept;
    };
    ImportAddresses(nullptr);
    EXPECT_FALSE(GetParamBool(PRM_Address_ImportReplace));
    EXPECT_EQ(ContactCount(), 0u);
}

TEST_F(AddressTransferTest, AFileThatCannotBeReadRaisesTheError)
{
    const std::string path = m_dir + "/gone.csv";
    answer = [&](const FileDialogRun&) { return Chosen(path); };
    // Caught by hand and not with EXPECT_THROW, because the code, the message id and the path in
    // the text are checked too.
    try {
        ImportAddresses(nullptr);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), 0x026F138Au);
        EXPECT_EQ(e.GetMsgId(), 11286);
        EXPECT_NE(e.GetText().find(path), std::string::npos) << e.GetText();
    }
    // A folder is no file either.
    answer = [&](const FileDialogRun&) { return Chosen(m_dir); };
    EXPECT_THROW(ImportAddresses(nullptr), XError);
}

TEST_F(AddressTransferTest, OnlyCsvAndXmlFilesAreImported)
{
    testsupport::ScriptedBoxes boxes;
    // Answers for three boxes are laid down first: 13734 comes for a wrong extension, 13526 for an
    // unnamed column, and 0 is the summary.
    boxes.Answer(13734, ID_RESULT_OK).Answer(13526, ID_RESULT_OK).Answer(0, ID_RESULT_OK);
    ImportAddressFile(Write("people.txt", "Name\nPat\n"), false);
    ImportAddressFile(Write("people.csv", "Name,,Email\nPat,,p@example.com\n"), false);
    // The extension counts in any case; a CSV file that ends in its header says nothing.
    ImportAddressFile(Write("header.CSV", "Name,Email"), false);
    // Three files but two boxes: header.CSV passed the extension check in capitals and then ended
    // without a message.
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{13734, 13526}));
    EXPECT_EQ(boxes.seen[0].title, "Import Addresses");
    EXPECT_EQ(boxes.seen[0].helpId, 13733);
    EXPECT_EQ(boxes.seen[1].helpId, 13525);
    EXPECT_EQ(ContactCount(), 0u);
    // An XML file that does not load shows the summary with nothing counted.
    ImportAddressFile(Write("broken.XML", "<addressbook><contact>"), false);
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_NE(boxes.seen[2].text.find("added: 0"), std::string::npos) << boxes.seen[2].text;
}

TEST_F(AddressTransferTest, TheProgressWindowsCancelStopsAnXmlImport)
{
    // Five contacts, so that a cancel after the first leaves a clear difference between 1 and 5.
    std::string contacts;
    for (int i = 0; i < 5; ++i)
        contacts += "<contact><fn>c" + std::to_string(i) + "</fn><email>c" + std::to_string(i) +
                    "@example.org</email></contact>";
    const std::string path = Write("book.xml", "<?xml version=\"1.0\"?><addressbook>" + contacts + "</addressbook>");
    // The click comes as the window first lets events run: after the first contact.
    wxTheApp->CallAfter([] {
        // The import creates its progress window itself and hands out no pointer, so the window is
        // looked for by type among the top-level ones.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* progress = dynamic_cast<ProgressDlg*>(window)) {
                EXPECT_TRUE(progress->IsProgressShown());
                EXPECT_EQ(progress->GetRange(), 5u);
                uitest::ClickIn(progress, wxID_CANCEL);
            }
    });
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(0, ID_RESULT_OK);
    ImportAddressFile(path, false);
    // The contact imported before the click stays in the book, is counted in the summary and is
    // saved to the file.
    EXPECT_EQ(ContactCount(), 1u);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].text.find("added: 1"), std::string::npos) << boxes.seen[0].text;
    EXPECT_NE(xmltest::ReadFile(book.GetFileName()).find("c0@example.org"), std::string::npos);
    // The progress window must be gone when the import returns, also after a cancel.
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<ProgressDlg*>(window), nullptr);
}

TEST_F(AddressTransferTest, PbdimportIsOfferedOncePerNewerFile)
{
    const std::string path = HomePath("pbdimport.xml");
    testsupport::ScriptedBoxes boxes;
    AutoImportAddresses();  // no file: nothing asked, nothing stamped
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(XmlHasAttrNamed(book.GetRoot(), "autoimport"));

    xmltest::WriteFile(path, "<?xml version=\"1.0\"?><addressbook><contact><fn>Pat</fn>"
                             "<email>pat@example.com</email></contact></addressbook>");
    // Yes to the offer leads to a normal import, which ends in the summary box with id 0.
    boxes.Answer(13457, ID_RESULT_YES).Answer(0, ID_RESULT_OK);
    AutoImportAddresses();
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{13457, 0}));
    // Both bits are tested together: the box offers Yes and No, and No must be the default button.
    EXPECT_EQ(boxes.seen[0].style & (wxYES_NO | wxNO_DEFAULT), long(wxYES_NO | wxNO_DEFAULT));
    EXPECT_EQ(ContactCount(), 1u);
    // The offer leaves an autoimport attribute on the root of the book, in memory and in the saved
    // file, so it outlasts the session.
    EXPECT_TRUE(XmlHasAttrNamed(book.GetRoot(), "autoimport"));
    EXPECT_NE(xmltest::ReadFile(book.GetFileName()).find("autoimport="), std::string::npos);

    // The same file again: not offered.
    AutoImportAddresses();
    EXPECT_EQ(boxes.seen.size(), 2u);

    // A newer one is offered; No imports nothing but the offer is remembered.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // Five seconds ahead of the clock makes the file newer than the last offer even when the whole
    // test runs within one second. Both the access and the modification time are set.
    times[0].tv_sec += 5;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    boxes.Answer(13457, ID_RESULT_NO);
    AutoImportAddresses();
    // The list holds the boxes since the start of the test, so only its third entry is new. No
    // summary follows it, because No imports nothing.
    EXPECT_EQ(boxes.AskedIds(), (std::vector<uint32_t>{13457, 0, 13457}));
    EXPECT_EQ(ContactCount(), 1u);
}

TEST_F(AddressTransferTest, TheExportWritesTheChosenFile)
{
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(0, ID_RESULT_OK);
    // Gives the book a contact to export; the answer for id 0 closes this import's summary.
    ImportAddressFile(Write("people.csv", "Name,Email\nPat,pat@example.com\n"), false);
    const std::string path = m_dir + "/export.xml";
    answer = [&](const FileDialogRun& run) {
        EXPECT_EQ(run.title, "Export Address Book");
        // The dialog itself has to ask before an existing file is replaced.
        EXPECT_TRUE(run.style & wxFD_OVERWRITE_PROMPT);
        return Chosen(path);
    };
    ExportAddressBook(nullptr);
    const std::string text = xmltest::ReadFile(path);
    EXPECT_NE(text.find("pat@example.com"), std::string::npos);

    // A folder that is not there: the reason is told, nothing is left behind.
    const std::string unwritable = m_dir + "/missing/export.xml";
    // The folder in this path does not exist, so writing fails with ENOENT and box 11117 must name
    // both the path and the system's reason.
    answer = [&](const FileDialogRun&) { return Chosen(unwritable); };
    boxes.Answer(11117, ID_RESULT_OK);
    ExportAddressBook(nullptr);
    ASSERT_EQ(boxes.AskedIds().back(), 11117u);
    const std::string& told = boxes.seen.back().text;
    EXPECT_NE(told.find(unwritable), std::string::npos) << told;
    EXPECT_NE(told.find(strerror(ENOENT)), std::string::npos) << told;
}

// The limit counts characters of the given code page, not bytes, and a text shorter than the limit
// comes back whole.
TEST(AddressTransfer, TheSummaryIsCutBetweenCharacters)
{
    EXPECT_EQ(CutToCharacters("abcdef", 4), "abcd");
    EXPECT_EQ(CutToCharacters("ab", 4), "ab");
    const platform::CodePage* utf8 = platform::CodePage::ForNumber(65001);
    ASSERT_NE(utf8, nullptr);
    // Three characters are kept, of 1, 2 and 3 bytes, so the result has 6 bytes. The literal is
    // split before b because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(CutToCharacters("a\xC3\xA9\xE2\x82\xAC" "b", 3, utf8), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(CutToCharacters("\xF0\x9F\x98\x80x", 1, utf8), "\xF0\x9F\x98\x80");
    const platform::CodePage* japanese = platform::CodePage::ForNumber(932);
    ASSERT_NE(japanese, nullptr);
    // Each of the first two characters takes two bytes in this code page, so a limit of 1 keeps
    // two bytes.
    EXPECT_EQ(CutToCharacters("\x82\xA0\x82\xA2x", 1, japanese), "\x82\xA0");
    const platform::CodePage* western = platform::CodePage::ForNumber(1252);
    EXPECT_EQ(CutToCharacters("\xE9\xE8\xEA", 2, western), "\xE9\xE8");
}

// The import's file dialog as the user sees it, with the merge box below the files.
TEST_F(AddressTransferTest, Screenshot)
{
    // Without the variable the test passes at once; it is there to produce a picture and needs a
    // folder to put it in.
    if (!getenv("PELBO_SCREENSHOT_DIR"))
        return;
    // Takes the fixture's hook out so that the real dialog opens. TearDown still restores the hook
    // that SetUp saved.
    SetFileDialogHook(nullptr);
    ImportAdrsDlg dialog(nullptr);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The native chooser tells the toolkit no size of its own: the whole screen.
        const wxString file = AnsiToWx(std::string(getenv("PELBO_SCREENSHOT_DIR")) + "/DLG_IMPORTADDRESSESWIN95.png");
        // Waiting for the command keeps the dialog open until the picture is taken. The second
        // flag keeps the program's windows enabled meanwhile, so they are not drawn as disabled.
        EXPECT_EQ(wxExecute("import -window root \"" + file + "\"", wxEXEC_SYNC | wxEXEC_NODISABLE), 0);
        dialog.EndModal(wxID_CANCEL);
    });
    // Started before ShowModal, which blocks: the timer fires inside the dialog's own event loop,
    // 1.5 seconds later, when the window has had time to draw. Its handler then ends the dialog,
    // without which the test would wait for a user.
    timer.StartOnce(1500);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}

} // namespace
