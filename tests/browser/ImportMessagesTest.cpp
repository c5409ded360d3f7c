// Importing mbox files into a mail folder: separators, headers and bodies as stored,
// messages without a date, forged program fields, X-Folder names from the file that
// must not make folders, a file formail wrote, and an import saved as an mbox file
// and imported again.
#include "browser/ImportMessages.h"

#include "articles/ArticleList.h"
#include "articles/ui/SaveMessages.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tests/browser/DeskFixture.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>


namespace importmessagestest {

// Runs imports from text held in memory into the mail folder the base fixture provides, and reads
// the results back through its message list. Settings and special folder 2 are adjusted around
// each test, so a test only needs Import, Stored and List.
class ImportMessagesTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        // The strings set up by the base fixture are let go before the built archive takes over;
        // the progress window test depends on the archive's texts.
        m_strings.reset();
        uitest::UseBuiltArchive();
        // Both blocks must be read before they are blanked below, or TearDown would have nothing
        // to put back.
        m_oldTree = GetIniXmlBlock("FolderTree");
        m_oldDesks = GetIniXmlBlock("Desks");
        SetIniXmlBlock("FolderTree", "");
        SetIniXmlBlock("Desks", "");
        browsertest::DestroyDeskMgr();
        m_inboxRole = GetFolderMgr()->GetSpecialFolder(2);
        GetFolderMgr()->SetSpecialFolder(2, kFolder);
    }
    void TearDown() override
    {
        // The desk manager goes first, so whatever might be written to these blocks while it is
        // destroyed is overwritten by the restored values.
        browsertest::DestroyDeskMgr();
        // A block that had no value in SetUp is written back as an empty string.
        SetIniXmlBlock("FolderTree", m_oldTree ? *m_oldTree : std::string());
        SetIniXmlBlock("Desks", m_oldDesks ? *m_oldDesks : std::string());
        MailFolderTest::TearDown();
    }

    // Feeds the text through a string stream and returns the number of messages ImportMboxStream
    // reports. In IMPORT_FOLDER mode a folder left at zero becomes kFolder; a folder set by the
    // caller is kept.
    uint32_t Import(const std::string& text, ImportSettings settings = {})
    {
        if (settings.mode == IMPORT_FOLDER && !settings.folder)
            settings.folder = kFolder;
        std::istringstream file(text);
        return ImportMboxStream(file, text.size(), settings, nullptr);
    }
    // Writes the message of a row to a string, with the CRLF line ends the tests look for. A row
    // without a message fails the expectation before WriteTo is reached, and the result is then an
    // empty string.
    std::string Stored(int32_t row)
    {
        std::unique_ptr<Message> message = List().GetMessage(row);
        std::ostringstream out;
        EXPECT_TRUE(message && message->WriteTo(true, false, 2, nullptr, out, message->GetLocaleId()));
        return out.str();
    }
    // Counts by visiting each folder, so a test can compare the number before and after an import.
    size_t FolderCount()
    {
        size_t count = 0;
        GetFolderMgr()->ForEachFolder([&count](FolderId) { ++count; });
        return count;
    }

private:
    std::optional<std::string> m_oldTree, m_oldDesks;
    FolderId m_inboxRole = 0;
};

// Separators in the classic mbox form, with the day padded to two places. Each has its own sender
// and time, so a date taken from a separator shows which one it came from.
const char kSep1[] = "From ann@example.org Tue Jun  1 10:00:00 2021\n";
const char kSep2[] = "From bob@example.org Wed Jun  2 11:30:00 2021\n";
const char kSep3[] = "From cid@example.org Thu Jun  3 12:45:00 2021\n";

TEST_F(ImportMessagesTest, ThreeMessagesAsStored)
{
    const std::string longLine(2500, 'x');
    // Five lines here start with "From " and a space, but only the three separators may split the
    // file. The second message has no Date field, and its body ends in two empty lines. The third
    // mixes a CRLF line end with a lone CR inside a line.
    const std::string file = std::string("preamble that is no message\n\n") + kSep1 +
                             "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: one\n"
                             "Date: Tue, 01 Jun 2021 10:00:00 +0000\n\nbody one\n"
                             "From the start (no date here)\nFrom x@y Tue Jun  1 10:00:00 2021 @\n\n" +
                             kSep2 + "From: Bob <bob@example.org>\nTo: ann@example.org\nSubject: two\n\n" + longLine +
                             "\n\n\n" + kSep3 +
                             "From: Cid <cid@example.org>\nTo: ann@example.org\nSubject: three\n"
                             "Date: Thu, 03 Jun 2021 12:45:00 +0000\n\nlast\r\nline with a CR\r inside\n";
    // A fatal check, because the rows read below exist only if the split was right.
    ASSERT_EQ(Import(file), 3u);
    ASSERT_EQ(List().GetRowCount(), 3);

    const std::string one = Stored(0);
    EXPECT_NE(one.find("Subject: one"), std::string::npos) << one;
    EXPECT_NE(one.find("body one\r\nFrom the start (no date here)\r\nFrom x@y Tue Jun  1 10:00:00 2021 @"),
              std::string::npos)
        << "a separator ending in an address word is a body line";
    EXPECT_EQ(one.find("preamble"), std::string::npos);
    // The tail compared is eight characters: "2021 @" is six, and CR and LF make two. An empty
    // line left over would shift it and fail the test.
    EXPECT_EQ(one.substr(one.size() - 8), "2021 @\r\n") << "the empty line before the next separator is dropped";

    const std::string two = Stored(1);
    EXPECT_NE(two.find(longLine), std::string::npos) << "a long line is kept whole";
    // After the long line the file has its own line end and two empty lines. One empty line is
    // dropped, so two CRLF pairs must remain.
    EXPECT_NE(two.find(longLine + "\r\n\r\n"), std::string::npos) << "only the last empty line goes";
    const ArticleRow dateless = List().GetRow(1, false);
    EXPECT_TRUE(dateless.outgoing) << "a message without a date is one of the user's";
    // With no Date field the time comes from the separator, kSep2, whose 11:30:00 on 2 June has no
    // zone and is read as local time.
    EXPECT_EQ(dateless.date, AbsDate(2021, 6, 2, 11, 30, 0, AbsDate::LocalBias).ToTimeT());

    const std::string three = Stored(2);
    // The CRLF already in the file must not become CR CR LF, and the lone CR must not end the
    // line.
    EXPECT_NE(three.find("last\r\nline with a CR\r inside"), std::string::npos) << three;
    EXPECT_FALSE(List().GetRow(2, false).outgoing);
}

TEST_F(ImportMessagesTest, ForgedProgramFieldsAreDropped)
{
    // The forged field is folded over two lines, so dropping it must take its continuation too.
    // The same name appears once more in the body, where it is plain text.
    const std::string file = std::string(kSep1) +
                             "From: Ann <ann@example.org>\nX-Pelbo-Received: forged\n  continued\n"
                             "X-LogDate: 1\nTo: bob@example.org\nSubject: forged\n"
                             "Date: Tue, 01 Jun 2021 10:00:00 +0000\n\nX-Pelbo-Received: in the body stays\n";
    ASSERT_EQ(Import(file), 1u);
    const std::string stored = Stored(0);
    // The search uses the end of the value and the continuation, because the field name also
    // stands in the body and the word "forged" also in the subject.
    EXPECT_EQ(stored.find("forged\r\n  continued"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("X-LogDate"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Subject: forged"), std::string::npos);
    EXPECT_NE(stored.find("X-Pelbo-Received: in the body stays"), std::string::npos);
}

TEST_F(ImportMessagesTest, FolderNamesFromTheFileMakeNothingUnsafe)
{
    EXPECT_TRUE(IsImportFolderPathSafe({"Lists", "Work"}));
    // A parent and a current directory name, a comma, a leading space and a control character:
    // each one alone must make the whole path refused, although "Lists" before it is acceptable.
    const char* refused[] = {"..", "a,b", " x", ".", "tab\there"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsImportFolderPathSafe({"Lists", name}));
        // Counted anew on each pass, since the import of the pass before has added a message to
        // the list.
        const size_t before = FolderCount();
        const int32_t rows = List().GetRowCount();
        ImportSettings settings;
        settings.mode = IMPORT_FOLDER;
        // Creating folders is switched on, so that a folder not being made is due to its name and
        // not to the option.
        settings.createFolders = true;
        // X-Folder stands directly below the separator, with a slash between the parts, as in
        // "Lists/..". The rest is an ordinary message that must still be imported.
        const std::string file = std::string(kSep1) + "X-Folder: Lists/" + name +
                                 "\nFrom: a@b\nTo: c@d\nSubject: s\nDate: Tue, 01 Jun 2021 10:00:00 +0000\n\nx\n";
        ASSERT_EQ(Import(file, settings), 1u);
        // An equal count also means that the acceptable first part, "Lists", was not made on its
        // own.
        EXPECT_EQ(FolderCount(), before) << "no folder was made";
        EXPECT_EQ(List().GetRowCount(), rows + 1) << "the message went to the chosen folder";
        // Rows count from zero, so the old row count is the index of the row just added.
        EXPECT_EQ(Stored(rows).find("X-Folder"), std::string::npos) << "the first-line X-Folder is not stored";
    }
}

// An mbox file as formail writes it, one message piped through it at a time: its own
// separator line (the sender and the time it ran), "From " lines of the body quoted,
// an empty line after each message.
TEST_F(ImportMessagesTest, AFileFormailWroteImportsAsItsMessages)
{
    const std::string path = testsupport::MakeTempDir("formail") + "/box";
    // The first message has a body line that formail must quote, the second has no Date, and the
    // third carries an encoded subject and raw UTF-8 bytes in the body.
    const std::string messages[] = {
        "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: first\n"
        "Date: Tue, 01 Jun 2021 10:00:00 +0000\n\nFrom the start of a line\nplain text\n",
        "From: Bob <bob@example.org>\nTo: ann@example.org\nSubject: no date\n\nwritten here\n",
        "From: Cid <cid@example.org>\nTo: ann@example.org\nSubject: =?utf-8?q?=D0=BF=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=\n"
        "Date: Thu, 03 Jun 2021 12:45:00 +0000\nMIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xE4\xB8\x96\xE7\x95\x8C\n",
    };
    for (const std::string& message : messages) {
        // Each message gets a formail process of its own, and ">>" appends its output, so the
        // three runs build one mbox file.
        FILE* formail = popen(("formail >> '" + path + "'").c_str(), "w");
        ASSERT_NE(formail, nullptr) << "formail (package procmail)";
        fwrite(message.data(), 1, message.size(), formail);
        // Closing the pipe waits for the process, so its output is in the file before the next run
        // starts. popen succeeds once a shell starts, so a missing formail shows up only in this
        // exit status.
        ASSERT_EQ(pclose(formail), 0) << "formail (package procmail) did not run";
    }
    const std::string file = testsupport::ReadFileText(path);
    // These two checks are on formail's own output: if it did not write a separator and quote the
    // body line, the checks on the import would prove nothing.
    ASSERT_EQ(file.rfind("From ann@example.org ", 0), 0u) << file;
    ASSERT_NE(file.find("\n>From the start of a line\n"), std::string::npos) << file;

    ASSERT_EQ(Import(file), 3u);
    ASSERT_EQ(List().GetRowCount(), 3);
    const std::string first = Stored(0);
    EXPECT_NE(first.find("Subject: first\r\n"), std::string::npos) << first;
    // The import leaves the quoting mark in place; the body is stored as it stands in the file.
    EXPECT_NE(first.find("\r\n\r\n>From the start of a line\r\nplain text"), std::string::npos) << first;
    EXPECT_EQ(first.find("From ann@example.org "), std::string::npos) << "the separator is no part of it";
    // "plain text" with CR and LF is twelve characters, so nothing may follow that line.
    EXPECT_EQ(first.substr(first.size() - 12), "plain text\r\n") << "the empty line formail adds is dropped";
    EXPECT_FALSE(List().GetRow(0, false).outgoing);
    // Without a Date the message is one the user wrote, dated when formail ran.
    const ArticleRow dateless = List().GetRow(1, false);
    EXPECT_TRUE(dateless.outgoing);
    // The exact time formail ran is unknown here, so the date is only checked against a lower
    // bound.
    EXPECT_GT(dateless.date, AbsDate(2024, 1, 1, 0, 0, 0, AbsDate::LocalBias).ToTimeT());
    EXPECT_NE(Stored(1).find("written here"), std::string::npos);
    const std::string third = Stored(2);
    EXPECT_NE(third.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xE4\xB8\x96\xE7\x95\x8C\r\n"),
              std::string::npos)
        << third;
}

// Imported, saved as an mbox file (raw, every field) and imported again: the same
// messages, stored byte for byte as the first time, in the same rows' order.
TEST_F(ImportMessagesTest, ASavedImportImportsAgainToTheSameRows)
{
    // One body line starts with a bare "From ", the other is already quoted, so the save below
    // meets both cases.
    const std::string file = std::string(kSep1) +
                             "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: one\n"
                             "Date: Tue, 01 Jun 2021 10:00:00 +0000\n\nFrom the start\n>From quoted\n\n" +
                             kSep3 +
                             "From: Cid <cid@example.org>\nTo: ann@example.org\nSubject: =?utf-8?q?=E4=B8=96?=\n"
                             "Date: Thu, 03 Jun 2021 12:45:00 +0000\nContent-Type: text/plain; charset=utf-8\n\n"
                             "\xE4\xB8\x96\xE7\x95\x8C\n";
    ASSERT_EQ(Import(file), 2u);
    ASSERT_EQ(List().GetRowCount(), 2);

    const std::string saved = testsupport::MakeTempDir("roundtrip") + "/saved.mbox";
    // The save options are shared parameters, so their values are kept here and put back after the
    // save.
    const int format = GetParamInt(PRM_Article_SaveArticleFormat);
    const int fields = GetParamInt(PRM_Article_SaveArticleFields);
    const bool raw = GetParamBool(PRM_Article_SaveArticleRaw);
    const bool append = GetParamBool(PRM_Article_SaveArticleAppend);
    SetParamInt(PRM_Article_SaveArticleFormat, 0);
    SetParamInt(PRM_Article_SaveArticleFields, 2);
    SetParamBool(PRM_Article_SaveArticleRaw, true);
    // With appending off, the file holds just the messages of this save.
    SetParamBool(PRM_Article_SaveArticleAppend, false);
    // Answers the file dialog with the path, so the save runs without a user. The hook refers to
    // the local path string and must be replaced before the test ends.
    FileDialogHook previous = SetFileDialogHook([&saved](const FileDialogRun&) {
        FileDialogAnswer answer;
        answer.result = ID_RESULT_OK;
        answer.path = saved;
        return answer;
    });
    BitSet rows;
    rows.Set(0);
    rows.Set(1);
    SaveMessagesToFile(List(), rows, nullptr);
    SetFileDialogHook(previous);
    SetParamInt(PRM_Article_SaveArticleFormat, format);
    SetParamInt(PRM_Article_SaveArticleFields, fields);
    SetParamBool(PRM_Article_SaveArticleRaw, raw);
    SetParamBool(PRM_Article_SaveArticleAppend, append);

    const std::string written = testsupport::ReadFileText(saved);
    // The bare line gains one mark, while the line already quoted keeps its single mark and does
    // not become ">>From".
    EXPECT_NE(written.find("\r\n>From the start\r\n>From quoted\r\n"), std::string::npos) << written;
    ASSERT_EQ(Import(written), 2u);
    ASSERT_EQ(List().GetRowCount(), 4);
    // The second import lands after the first, so row 0 is compared with row 2 and row 1 with row
    // 3.
    for (int32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const ArticleRow before = List().GetRow(row, false), after = List().GetRow(row + 2, false);
        EXPECT_EQ(after.header->GetSubject(), before.header->GetSubject());
        EXPECT_EQ(after.date, before.date);
        EXPECT_EQ(after.outgoing, before.outgoing);
        std::string again = Stored(row + 2);
        // The body's "From " line comes back quoted, as the mbox form writes it.
        const size_t quoted = again.find(">From the start");
        // Only the mark the save added is removed; the one on ">From quoted" was there from the
        // start. The second message has no such line and is compared unchanged.
        if (quoted != std::string::npos)
            again.erase(quoted, 1);
        EXPECT_EQ(again, Stored(row));
    }
}

TEST_F(ImportMessagesTest, NoSeparatorImportsNothing)
{
    // The second line starts like a separator but has no date, so no message ever begins and the
    // text is passed over.
    EXPECT_EQ(Import("just text\nFrom nobody\n"), 0u);
    EXPECT_EQ(List().GetRowCount(), 0);
}

// The file dialog as the user sees it, with its options below the files.
TEST_F(ImportMessagesTest, ScreenshotTheFileDialog)
{
    // Without this variable the test ends at once and passes, as it exists only to make a picture.
    if (!getenv("PELBO_SCREENSHOT_DIR"))
        return;
    // Any hook is taken away first, since it would answer in place of the dialog that is to be
    // shown.
    SetFileDialogHook(nullptr);
    ImportDlg dialog(nullptr);
    uitest::ScreenshotFileDialog(dialog, "DLG_IMPORTMESSAGESWIN95");
}

// The window of a run, as it shows while a message is filed: the window the imports
// share, with the message import's title and texts.
TEST_F(ImportMessagesTest, TheProgressWindowShowsTheImportsTexts)
{
    // No import runs here; the texts and the position are set by hand to look like the middle of a
    // run.
    ProgressDlg progress(nullptr, "DLG_IMPORTINGMESSAGES", 20240, 0, true, std::string());
    progress.SetTitle(AnsiToWx(Resources::GetString(10421)));
    progress.SetControlText(7790, Format(progress.GetStringResource(7793).c_str(), 12u));
    progress.SetControlText(7791, "Re: the minutes of Tuesday's meeting");
    progress.SetRange(1000);
    // 400 of 1000 puts the bar at 40 percent.
    progress.SetPosition(400);
    progress.Show();
    EXPECT_EQ(progress.GetTitle(), "Import Messages") << "the strings of the built archive";
    // The text must hold exactly one unsigned conversion, matching the single 12u passed to Format
    // above.
    EXPECT_EQ(FormatConversions(progress.GetStringResource(7793)), "u");
    EXPECT_FALSE(progress.GetStringResource(7792).empty());
    uitest::Screenshot(&progress, "DLG_IMPORTINGMESSAGES-mbox");
    progress.Hide();
}

} // namespace importmessagestest
