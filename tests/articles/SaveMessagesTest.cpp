// Saving a folder's messages into one file: the three formats, the field choices, the
// raw and decoded text, rows without a stored text, the file left alone when nothing
// was written, and the options panel's rules.
#include "articles/ui/SaveMessages.h"

#include "articles/ArticleList.h"
#include "base/AbsDate.h"
#include "settings/Params.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/controls/Panel.h"
#include "ui/resources/XmlHandlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <wx/checkbox.h>

namespace savemessagestest {

// Runs SaveMessagesToFile on messages received into a fixture folder and checks the file that
// comes out and the message boxes asked on the way. The options travel as global parameters, so
// SetUp keeps their old values and TearDown puts them back. A hook stands in for the file dialog
// and answers with the fixture's target and answerResult, while a ScriptedBoxes object answers the
// boxes and records their ids. Options, answers and the ScriptedBoxes therefore have to be in
// place before the save is called.
const ParamId kIntParams[] = {PRM_Article_SaveArticleFormat, PRM_Article_SaveArticleFields,
                              PRM_Article_SaveArticleAppend, PRM_Article_SaveArticleRaw};
// Options never sets PRM_Directories_Files; it is kept here too so that a value left by a save
// does not reach later tests.
const ParamId kTextParams[] = {PRM_Article_SaveArticleSeparator, PRM_Article_SaveArticleFieldList,
                               PRM_Directories_Files};

// The body line "From here on" begins like an mbox message start, so it shows whether a format
// quotes such lines.
const char kFirst[] = "From: Ann Example <ann@example.org>\r\n"
                      "To: bob@example.org\r\n"
                      "Subject: First\r\n"
                      "X-Mailer: test\r\n"
                      "Date: Tue, 01 Jun 2021 10:00:00 +0000\r\n"
                      "\r\n"
                      "Line one\r\n"
                      "From here on\r\n"
                      "last\r\n";
const char kSecond[] = "From: not an address\r\n"
                       "To: bob@example.org\r\n"
                       "Subject: Second\r\n"
                       "Date: Wed, 02 Jun 2021 10:00:00 +0000\r\n"
                       "\r\n"
                       "Body two\r\n";

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the CR LF ends as written. A file that cannot be opened gives an empty
    // string, so tests that care whether the file exists ask FileExists instead.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveMessagesTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_strings.reset();
        uitest::UseBuiltArchive();
        // Values are pushed in the order of the id arrays; TearDown pairs them again by index.
        for (ParamId id : kIntParams)
            m_ints.push_back(GetParamInt(id));
        for (ParamId id : kTextParams)
            m_texts.push_back(GetParamString(id));
        // The answer is filled before onRun is called, so a change onRun makes to target or
        // answerResult counts only for a later dialog. Both are read when the dialog runs, which
        // lets a test change them after SetUp.
        m_previousHook = SetFileDialogHook([this](const FileDialogRun& run) {
            ++dialogRuns;
            FileDialogAnswer answer;
            answer.result = answerResult;
            answer.path = target;
            if (onRun)
                onRun(run);
            return answer;
        });
        target = m_dir + "/saved.mbox";
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to be gone before the fixture is destroyed.
        SetFileDialogHook(m_previousHook);
        for (size_t i = 0; i < std::size(kIntParams); ++i)
            SetParamInt(kIntParams[i], m_ints[i]);
        for (size_t i = 0; i < std::size(kTextParams); ++i)
            SetParamString(kTextParams[i], m_texts[i]);
        MailFolderTest::TearDown();
    }

    // As the tests use them, format 0 is mbox, 1 puts the separator before each message and 2 puts
    // nothing between; field mode 0 writes no header, 1 the listed fields and 2 every field. The
    // separator is passed in its escaped form, a backslash and an n standing for the line end.
    void Options(int format, int fieldMode, bool raw, const std::string& fieldList = "",
                 const std::string& separator = "========\\n", bool append = false)
    {
        SetParamInt(PRM_Article_SaveArticleFormat, format);
        SetParamInt(PRM_Article_SaveArticleFields, fieldMode);
        SetParamBool(PRM_Article_SaveArticleRaw, raw);
        SetParamBool(PRM_Article_SaveArticleAppend, append);
        SetParamString(PRM_Article_SaveArticleFieldList, fieldList);
        SetParamString(PRM_Article_SaveArticleSeparator, separator);
    }
    // A set keeps no order: the rows' sequence in the braces has no effect on the file.
    BitSet Rows(std::initializer_list<int> rows)
    {
        BitSet set;
        for (int row : rows)
            set.Set(row);
        return set;
    }
    // The date goes through the local time bias, so the expected line follows the time zone of the
    // machine running the test.
    static std::string FromLine(const std::string& address, int32_t date)
    {
        return "From " + address + " " + AbsDate(time_t(date), AbsDate::LocalBias).FormatCTime() + "\r\n";
    }
    int32_t RowDate(int32_t row) { return List().GetRow(row, false).date; }

    std::string target;
    // With 5100 the save goes on to write target; the tests that must not write answer 5101.
    int answerResult = 5100;
    int dialogRuns = 0;
    std::function<void(const FileDialogRun&)> onRun;

private:
    std::vector<int32_t> m_ints;
    std::vector<std::string> m_texts;
    FileDialogHook m_previousHook;
};

TEST_F(SaveMessagesTest, WritesEachFormatAndFieldChoice)
{
    const int32_t first = Receive(kFirst);
    const int32_t second = Receive(kSecond);
    // The expected texts put the first message before the second, which relies on the rows
    // following each other in this order.
    ASSERT_EQ(second, first + 1);
    // Only mbox expects the ">" in front of "From here on", where the bare line would read as the
    // start of another message. The other formats expect body1Plain.
    const std::string body1 = "Line one\r\n>From here on\r\nlast\r\n";
    const std::string body1Plain = "Line one\r\nFrom here on\r\nlast\r\n";
    const std::string header1 = "From: Ann Example <ann@example.org>\r\nTo: bob@example.org\r\nSubject: First\r\n"
                                "X-Mailer: test\r\nDate: Tue, 01 Jun 2021 10:00:00 +0000\r\n";
    const std::string header2 =
        "From: not an address\r\nTo: bob@example.org\r\nSubject: Second\r\nDate: Wed, 02 Jun 2021 10:00:00 +0000\r\n";
    struct Case {
        const char* name;
        int format, fieldMode;
        bool raw;
        const char* fieldList;
        std::string expected;
    };
    // In each case a message ends with one extra CR LF, the last one included. The listed fields
    // "Subject,From" come out in that order although From stands first in the message.
    const Case cases[] = {
        {"mbox, every field", 0, 2, true, "",
         FromLine("ann@example.org", RowDate(first)) + header1 + "\r\n" + body1 + "\r\n" +
             FromLine("???@???", RowDate(second)) + header2 + "\r\nBody two\r\n\r\n"},
        {"separator, listed fields in the list's order", 1, 1, true, "Subject,From",
         "========\r\nSubject: First\r\nFrom: Ann Example <ann@example.org>\r\n\r\n" + body1Plain + "\r\n" +
             "========\r\nSubject: Second\r\nFrom: not an address\r\n\r\nBody two\r\n\r\n"},
        {"nothing between, no header", 2, 0, true, "", body1Plain + "\r\nBody two\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options(c.format, c.fieldMode, c.raw, c.fieldList);
        // A file left by the previous case would bring up the question about replacing it, and the
        // check for no boxes would fail.
        std::remove(target.c_str());
        testsupport::ScriptedBoxes boxes;
        SaveMessagesToFile(List(), Rows({first, second}), nullptr);
        EXPECT_EQ(ReadFile(target), c.expected);
        EXPECT_TRUE(boxes.AskedIds().empty());
    }
}

TEST_F(SaveMessagesTest, DecodedTextHoldsTheBody)
{
    const int32_t row = Receive(kFirst);
    // Field mode 0 leaves the header out, so finding the subject line in the decoded text would
    // mean it had leaked into the body.
    Options(2, 0, false);
    testsupport::ScriptedBoxes boxes;
    SaveMessagesToFile(List(), Rows({row}), nullptr);
    const std::string saved = ReadFile(target);
    EXPECT_NE(saved.find("Line one"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Subject: First"), std::string::npos) << saved;
}

TEST_F(SaveMessagesTest, SeparatorEscapes)
{
    EXPECT_EQ(UnescapeSaveSeparator("========\\n"), "========\r\n");
    EXPECT_EQ(UnescapeSaveSeparator("\\f\\t\\x\\\\end\\"), "\f\tx\\end\\");
    // The day is written with a leading zero, "01", where C's ctime would pad it with a space.
    EXPECT_EQ(FormatMboxFromLine("a", "b", AbsDate(1970, 1, 1, 0, 0, 0, 0)), "From a@b Thu Jan 01 00:00:00 1970\r\n");
}

TEST_F(SaveMessagesTest, HeaderOnlyRowsAreSkipped)
{
    const int32_t a = Receive(kFirst);
    const int32_t b = Receive(kSecond);
    const int32_t c = Receive(kFirst);
    MakeHeaderOnly(b);
    Options(2, 0, true);
    {
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11169, 5100);
        SaveMessagesToFile(List(), Rows({a, b, c}), nullptr);
        // One box reports the skipped row, and the rows on both sides of it are still saved.
        EXPECT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11169});
        EXPECT_EQ(ReadFile(target), "Line one\r\nFrom here on\r\nlast\r\n\r\nLine one\r\nFrom here on\r\nlast\r\n\r\n");
    }
    // Only header-only rows: nothing is written, and an existing file stays as it was,
    // replacing or appending.
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "replace");
        Options(2, 0, true, "", "", append);
        {
            std::ofstream(target, std::ios::binary) << "kept bytes\n";
        }
        testsupport::ScriptedBoxes boxes;
        // Both answers are prepared for both rounds, but appending does not ask 11285. When
        // replacing, that question comes first and its answer lets the save go on, so the kept
        // bytes show that the old file is not emptied before there is something to write.
        boxes.Answer(11168, 5100).Answer(11285, 5103);
        SaveMessagesToFile(List(), Rows({b}), nullptr);
        const std::vector<uint32_t> asked =
            append ? std::vector<uint32_t>{11168} : std::vector<uint32_t>{11285, 11168};
        EXPECT_EQ(boxes.AskedIds(), asked);
        EXPECT_EQ(ReadFile(target), "kept bytes\n");
    }
    // Nothing written to a new file: no file remains, nor a temporary one beside it.
    std::remove(target.c_str());
    {
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11168, 5100);
        // Sets append back to false, since the loop's last round left it on.
        Options(2, 0, true);
        SaveMessagesToFile(List(), Rows({b}), nullptr);
    }
    EXPECT_FALSE(testsupport::FileExists(target));
    // Any name containing the target's file name counts as a leftover.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find("saved.mbox"), std::string::npos) << entry.path();
}

TEST_F(SaveMessagesTest, AppendingAddsBehindTheFile)
{
    const int32_t row = Receive(kSecond);
    Options(2, 0, true, "", "", true);
    {
        std::ofstream(target, std::ios::binary) << "before\r\n";
    }
    testsupport::ScriptedBoxes boxes;
    SaveMessagesToFile(List(), Rows({row}), nullptr);
    // The message follows the old bytes directly, with no separator or blank line put between.
    EXPECT_EQ(ReadFile(target), "before\r\nBody two\r\n\r\n");
    EXPECT_TRUE(boxes.AskedIds().empty()) << "appending asks nothing about the existing file";
}

TEST_F(SaveMessagesTest, CancelledDialogWritesNothing)
{
    const int32_t row = Receive(kFirst);
    answerResult = 5101;
    testsupport::ScriptedBoxes boxes;
    SaveMessagesToFile(List(), Rows({row}), nullptr);
    // Shows that the dialog did come up, so the absent file is due to its answer and not to an
    // earlier return.
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_FALSE(testsupport::FileExists(target));
}

TEST_F(SaveMessagesTest, UnwritablePlaceIsReported)
{
    const int32_t row = Receive(kFirst);
    target = m_dir + "/no-such-folder/saved.mbox";
    Options(0, 2, true);
    testsupport::ScriptedBoxes boxes;
    boxes.Answer(11117, 5100);
    SaveMessagesToFile(List(), Rows({row}), nullptr);
    // Has to be an ASSERT, because the next lines index seen[0].
    ASSERT_EQ(boxes.AskedIds(), std::vector<uint32_t>{11117});
    EXPECT_NE(boxes.seen[0].text.find(target), std::string::npos);
    EXPECT_NE(boxes.seen[0].text.find("No such file"), std::string::npos) << boxes.seen[0].text;
}

TEST_F(SaveMessagesTest, PanelSnapsFormatAndFieldMode)
{
    Options(1, 1, false, "Subject", "--\\n");
    // Runs inside the dialog hook, while the options panel exists. A failing ASSERT leaves only
    // this lambda, and the count of dialogRuns at the end proves that the hook was reached.
    onRun = [](const FileDialogRun& run) {
        FPanel* panel = run.extraPanel;
        ASSERT_NE(panel, nullptr);
        FRadioBox* format = FRadioBox::Find(panel, SaveArticleDlg::ID_FORMAT);
        FRadioBox* fields = FRadioBox::Find(panel, SaveArticleDlg::ID_FIELDMODE);
        ASSERT_TRUE(format && fields);
        EXPECT_EQ(format->GetSelectedValue(), 1);
        EXPECT_EQ(fields->GetSelectedValue(), 1);
        EXPECT_TRUE(panel->FindControl(SaveArticleDlg::ID_SEPARATOR)->IsEnabled());
        EXPECT_TRUE(panel->FindControl(SaveArticleDlg::ID_FIELDLIST)->IsEnabled());
        // wxWidgets sends no event for a selection made by code, so the event a click would cause
        // is sent by hand to make the panel apply its rules.
        auto select = [panel](FRadioBox* box, int id, int value) {
            box->SelectValue(value);
            wxCommandEvent event(wxEVT_RADIOBOX, id);
            event.SetEventObject(box);
            box->GetEventHandler()->ProcessEvent(event);
            (void)panel;
        };
        // mbox: raw and every field.
        select(format, SaveArticleDlg::ID_FORMAT, 0);
        // The dialog opened with raw off and field mode 1, so both values here come from choosing
        // mbox.
        EXPECT_TRUE(panel->GetCheck(SaveArticleDlg::ID_RAW));
        EXPECT_EQ(fields->GetSelectedValue(), 2);
        EXPECT_FALSE(panel->FindControl(SaveArticleDlg::ID_SEPARATOR)->IsEnabled());
        EXPECT_FALSE(panel->FindControl(SaveArticleDlg::ID_FIELDLIST)->IsEnabled());
        // With raw checked another field mode snaps back to mbox with every field.
        select(format, SaveArticleDlg::ID_FORMAT, 2);
        // Raw is still checked from the mbox step, so choosing mode 0 moves the format from 2 to 0
        // and the fields back to 2.
        select(fields, SaveArticleDlg::ID_FIELDMODE, 0);
        EXPECT_EQ(format->GetSelectedValue(), 0);
        EXPECT_EQ(fields->GetSelectedValue(), 2);
        // Without raw the field mode stays as chosen.
        panel->SetCheck(SaveArticleDlg::ID_RAW, false);
        select(fields, SaveArticleDlg::ID_FIELDMODE, 1);
        EXPECT_EQ(fields->GetSelectedValue(), 1);
        EXPECT_TRUE(panel->FindControl(SaveArticleDlg::ID_FIELDLIST)->IsEnabled());
    };
    // The panel is all that matters here, so the dialog is answered without saving.
    answerResult = 5101;
    testsupport::ScriptedBoxes boxes;
    const int32_t row = Receive(kFirst);
    SaveMessagesToFile(List(), Rows({row}), nullptr);
    EXPECT_EQ(dialogRuns, 1);
}

// The file dialog as the user sees it, with its options below the files.
TEST_F(SaveMessagesTest, ScreenshotTheFileDialog)
{
    // Without the variable the test returns at once and counts as passed, not skipped.
    if (!getenv("PELBO_SCREENSHOT_DIR"))
        return;
    // The hook would answer in place of the real dialog; TearDown restores the one from before
    // SetUp.
    SetFileDialogHook(nullptr);
    SaveArticleDlg dialog(nullptr);
    uitest::ScreenshotFileDialog(dialog, "DLG_SAVEFILEASWIN95");
}

} // namespace savemessagestest
