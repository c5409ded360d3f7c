// The message index and saving one section: the rows' numbers, labels and types, what
// each button may do with a section, the proposed file names, and the dialog over a
// mail received as the mail check stores it, reached through the message list's
// command, saving sections byte for byte and deleting their files.
#include "display/article/MsgIndex.h"

#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/list/MessageListServices.h"
#include "display/article/Article.h"
#include "settings/Params.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listctrl.h>

#include <filesystem>

namespace msgindextest {
namespace {

// Fixes the constructor arguments that these tests don't vary. Tests that need a section replaced
// or already saved set external and path on the result.
Attachment Section(uint16_t kind, uint16_t level, const std::string& description, const std::string& name,
                   uint16_t disposition = DISP_ATTACHMENT, const std::string& type = "application/octet-stream")
{
    return Attachment(kind, 0, 0, 100, 0, 3, disposition, level, false, name, description, type, "");
}

TEST(MsgIndexRowsTest, EachRowGoesAtMostOneLevelDeeperThanTheOneBefore)
{
    // In the first case the outer count goes on after a nested row: 2, 2.1, 3. In the second the
    // jump from depth 0 to 2 counts as one level, and the next row of depth 2 stays beside it as
    // "2" instead of going below it as "1.1". The row at depth 0 is shown as "*".
    struct Case {
        std::vector<int> depths;
        std::vector<std::string> numbers;
        std::vector<int> levels;
    } cases[] = {
        {{0, 1, 1, 2, 1}, {"*", "1", "2", "2.1", "3"}, {0, 1, 1, 2, 1}},
        {{0, 2, 2}, {"*", "1", "2"}, {0, 1, 1}},
        {{0, 1, 2, 3, 1}, {"*", "1", "1.1", "1.1.1", "2"}, {0, 1, 2, 3, 1}},
        {{0}, {"*"}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<int> levels;
        EXPECT_EQ(MsgIndexNumbers(c.depths, &levels), c.numbers) << testing::PrintToString(c.depths);
        EXPECT_EQ(levels, c.levels) << testing::PrintToString(c.depths);
    }
}

class MsgIndexTextsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Labels are partly made of resource texts, so the strings are loaded from the build
        // folder before any label is asked for.
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
    }
};

TEST_F(MsgIndexTextsTest, LabelsNameTheKindTheDescriptionOrTheFile)
{
    const std::string message = Resources::GetString(10669);
    const std::string part = Resources::GetString(10670);
    ASSERT_FALSE(message.empty());
    ASSERT_FALSE(part.empty());
    // level is the row's level in the index, not the section's own: the multipart case has 1 in
    // the section but 2 here, and its six spaces follow the 2, three for each level. A description
    // goes before a file name, a file name is cut to its last piece, and with neither the
    // bracketed word depends on the disposition.
    struct Case {
        Attachment section;
        int level;
        std::string label;
    } cases[] = {
        {Section(PART_HEADER, 0, "", ""), 0, message},
        {Section(PART_HEADER, 1, "Inner note", ""), 1, "   " + message + ": Inner note"},
        {Section(PART_MULTIPART, 1, "", "", DISP_INLINE, "multipart/alternative"), 2, "      " + part},
        {Section(PART_DATA, 1, "Quarterly figures", "sheet.xls"), 1, "   Quarterly figures"},
        {Section(PART_DATA, 1, "", "reports/2026/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt"), 1,
         "   \xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt"},
        {Section(PART_DATA, 1, "", ""), 1, "   [" + Resources::GetString(10668) + "]"},
        {Section(PART_DATA, 1, "", "", DISP_INLINE), 1, "   [" + Resources::GetString(10666) + "]"},
        {Section(PART_TAIL, 0, "", "picture.png", DISP_INLINE), 0, "picture.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsgIndexLabel(c.section, c.level), c.label) << c.label;

    // A long description is cut at 400 bytes, never inside a character.
    std::string longText;
    // 300 characters of three bytes make 900. 133 of them fill 399 bytes and the next would end at
    // 402, so the cut falls at 399, one short of the limit.
    for (int i = 0; i < 300; ++i)
        longText += "\xE4\xB8\x96";  // three bytes each
    const std::string label = MsgIndexLabel(Section(PART_HEADER, 0, longText, ""), 0);
    // Skips the word for the message and the ": " behind it, as the limit covers the description
    // alone.
    const std::string cut = label.substr(message.size() + 2);
    EXPECT_EQ(cut.size(), 399u);
    EXPECT_EQ(cut, longText.substr(0, 399));
}

TEST_F(MsgIndexTextsTest, TypesAndEncodingsAsTheIndexShowsThem)
{
    EXPECT_EQ(MsgIndexTypeText(Section(PART_HEADER, 0, "", "", DISP_INLINE, "multipart/single")), "--");
    EXPECT_EQ(MsgIndexTypeText(Section(PART_HEADER, 0, "", "", DISP_INLINE, "Multipart/Single")), "--");
    EXPECT_EQ(MsgIndexTypeText(Section(PART_MULTIPART, 0, "", "", DISP_INLINE, "multipart/mixed")),
              "multipart/mixed");
    EXPECT_EQ(MsgIndexTypeText(Section(PART_DATA, 1, "", "a.txt", DISP_INLINE, "text/plain")), "text/plain");
    const std::pair<uint8_t, const char*> encodings[] = {{0, "7bit"}, {1, "8bit"}, {2, "quoted-printable"},
                                                         {3, "base64"}, {4, "uuencoded"}, {5, "uuencoded"},
                                                         {6, "--"},   {7, "--"},   {8, "yEnc"}};
    for (const auto& [code, name] : encodings)
        EXPECT_EQ(MsgIndexEncodingText(code), name) << int(code);
}

TEST_F(MsgIndexTextsTest, TheTextsTakeTheArgumentsTheirCallersGive)
{
    // FormatConversions returns the conversion letters a text contains. An edited text with
    // another letter would no longer fit the argument its caller passes, so 11128 must take one
    // string and 11129 one unsigned number; the texts below must hold none.
    EXPECT_EQ(FormatConversions(Resources::GetString(11128)), "s");
    EXPECT_EQ(FormatConversions(Resources::GetString(11129)), "u");
    for (uint32_t id : {10665u, 10666u, 10667u, 10668u, 10670u, 10671u, 11092u, 11093u, 10359u, 10583u}) {
        EXPECT_FALSE(Resources::GetString(id).empty()) << id;
        EXPECT_EQ(FormatConversions(Resources::GetString(id)), "") << id;
    }
}

TEST(MsgIndexActionsTest, WhatEachButtonMayDoWithASection)
{
    // Read by columns for PART_DATA: Save needs the data still in the message, Delete needs a
    // saved file, and Launch and Copy are content with either. The kind limits this further: a
    // multipart allows nothing even with a path, and a PART_MESSAGE can only be launched, and only
    // while it is not replaced.
    struct Case {
        uint16_t kind;
        bool replaced;
        const char* path;
        bool save, launch, remove, copy;
    } cases[] = {
        {PART_DATA, false, "", true, true, false, true},
        {PART_DATA, false, "/tmp/saved.bin", true, true, true, true},
        // Replaced by the saved note: only its file is left to open, copy or delete.
        {PART_DATA, true, "/tmp/saved.bin", false, true, true, true},
        {PART_DATA, true, "", false, false, false, false},
        {PART_TAIL, false, "", true, true, false, true},
        {PART_MESSAGE, false, "", false, true, false, false},
        {PART_MESSAGE, true, "", false, false, false, false},
        {PART_HEADER, false, "", false, false, false, false},
        {PART_MULTIPART, false, "/tmp/x", false, false, false, false},
    };
    for (const Case& c : cases) {
        Attachment section = Section(c.kind, 1, "", "a.bin");
        section.external = c.replaced;
        section.path = c.path;
        const std::string what = testing::PrintToString(std::make_tuple(c.kind, c.replaced, c.path));
        EXPECT_EQ(MsgIndexAllows(section, MsgIndexAction::kSave), c.save) << what;
        EXPECT_EQ(MsgIndexAllows(section, MsgIndexAction::kLaunch), c.launch) << what;
        EXPECT_EQ(MsgIndexAllows(section, MsgIndexAction::kDelete), c.remove) << what;
        EXPECT_EQ(MsgIndexAllows(section, MsgIndexAction::kCopy), c.copy) << what;
    }
}

TEST(MsgIndexActionsTest, TheDebuggingSwitchShowsTheEntriesTheListSkips)
{
    AttachmentList sections;
    sections.Append(Section(PART_HEADER, 0, "", ""));
    sections.Append(Section(PART_DATA, 1, "", "a.bin"));
    sections.Append(Section(PART_TAIL, 0, "", "image.png"));
    // tailCount says how many entries at the end of the list belong to the tail. With the switch
    // off the row count leaves them out, so 3 - 1 = 2; with it on all 3 count.
    sections.tailCount = 1;
    // The setting is shared with other tests, so its value is kept and put back at the end; the
    // checks between are EXPECT, which don't leave the test early.
    const int before = GetParamInt(PRM_Debugging_ShowImagesInIndex);
    SetParamInt(PRM_Debugging_ShowImagesInIndex, 0);
    EXPECT_EQ(MsgIndexRowCount(sections), 2);
    SetParamInt(PRM_Debugging_ShowImagesInIndex, 1);
    EXPECT_EQ(MsgIndexRowCount(sections), 3);
    SetParamInt(PRM_Debugging_ShowImagesInIndex, before);
}

TEST(SaveSectionNameTest, TheProposedNameSuitsTheVolume)
{
    // A path is cut to its last piece, then characters that don't suit the volume become '_':
    // "a:b?c.txt" gives "a_b_c.txt" on NTFS, while Cyrillic letters stay. When no name is left, as
    // with the path ending in '/', the proposal is "*.*".
    struct Case {
        const char* fileName;
        int kind;
        const char* proposed;
    } cases[] = {
        {"report.pdf", VOLUME_OTHER, "report.pdf"},
        {"/home/ann/Attachments/report.pdf", VOLUME_OTHER, "report.pdf"},
        {"a:b?c.txt", VOLUME_NTFS, "a_b_c.txt"},
        {"notes.t*t", VOLUME_VFAT, "notes.t_t"},
        {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", VOLUME_NTFS, "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt"},
        {"README", VOLUME_OTHER, "README"},
        {"", VOLUME_OTHER, "*.*"},
        {"/home/ann/", VOLUME_OTHER, "*.*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProposeSectionFileName(c.fileName, c.kind), c.proposed) << c.fileName;
}

// ---- the dialog over a stored mail ----------------------------------------------------

std::string AllBytes()
{
    std::string bytes;
    // 256 leaves a remainder of 1 when divided by 3, so each round shifts the values by one place
    // in base64's groups of three, and every byte value is met once in each place. The 768 bytes
    // encode to 1024 characters without padding.
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
    return bytes;
}

using mailfolder::Base64Lines;

// "Привет, мир" and "世界" in UTF-8, as a quoted-printable attachment (the line end
// before the boundary belongs to the boundary).
const char kGreeting[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80 "
                         "\xE4\xB8\x96\xE7\x95\x8C";
// Encoded, the text is 75 characters long, within the 76 that quoted-printable allows on a line,
// so it needs no soft line break.
const char kGreetingQp[] = "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82, =D0=BC=D0=B8=D1=80 =E4=B8=96=E7=95=8C\r\n";

// The dialog test counts on the order here: body, greeting.txt, data.bin. The closing boundary is
// joined directly to Base64Lines, which therefore has to end its last line with a line break.
std::string SectionsMail()
{
    return std::string("From: Ann <ann@example.com>\r\nTo: me@example.com\r\nSubject: Sections\r\n"
                       "Message-ID: <sections@example.com>\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                       "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe body.\r\n"
                       "--b1\r\nContent-Type: text/plain; charset=utf-8; name=\"greeting.txt\"\r\n"
                       "Content-Disposition: attachment; filename=\"greeting.txt\"\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\n\r\n") +
           kGreetingQp +
           "--b1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(AllBytes()) + "--b1--\r\n";
}

// Runs the index and the save dialog without a user. Two hooks answer in the user's place: a test
// sets savePath, removeText, boxAnswer and inDialog beforehand and afterwards reads what was asked
// from fileRuns, proposedRemove and questions.
class MsgIndexDialogTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_dir = testsupport::MakeTempDir("msgindex");
        m_saveState = GetParamString(PRM_Directories_SaveAttachments);
        m_confirm = GetParamInt(PRM_Confirm_DeleteAttachments);
        // The part before "||" is the folder the save dialog should propose, which the first
        // dialog test checks.
        SetParamString(PRM_Directories_SaveAttachments, m_dir + "||1");
        SetParamInt(PRM_Confirm_DeleteAttachments, 1);
        // The hooks capture this, so TearDown has to put the previous ones back before the fixture
        // is gone.
        m_previousFiles = SetFileDialogHook([this](const FileDialogRun& run) { return AnswerFileDialog(run); });
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) { return AnswerBox(request); });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousBoxes);
        SetFileDialogHook(m_previousFiles);
        SetParamString(PRM_Directories_SaveAttachments, m_saveState);
        SetParamInt(PRM_Confirm_DeleteAttachments, m_confirm);
        MailFolderTest::TearDown();
    }

    FileDialogAnswer AnswerFileDialog(const FileDialogRun& run)
    {
        // Recorded before any answer, so a cancelled dialog counts in fileRuns too.
        fileRuns.push_back(run);
        FileDialogAnswer answer;
        // An empty savePath plays the user who cancels: the answer goes back without a result or
        // path being set.
        if (savePath.empty())
            return answer;
        if (run.extraPanel) {
            // The state the dialog proposed has to be read before the test's own choice overwrites
            // it.
            proposedRemove.push_back(run.extraPanel->GetCheck(SaveSectionDlg::ID_REMOVE));
            run.extraPanel->SetCheck(SaveSectionDlg::ID_REMOVE, removeText);
        }
        answer.result = ID_RESULT_OK;
        answer.path = savePath;
        return answer;
    }

    int AnswerBox(const MessageBoxRequest& request)
    {
        // The same hook gets plain questions and the start of a dialog's modal loop. Only the
        // questions are recorded and answered with boxAnswer.
        if (!request.IsModalRun()) {
            questions.push_back(request.text);
            return boxAnswer;
        }
        auto* dialog = dynamic_cast<MsgIndexDlg*>(request.parent);
        // Any other dialog, or a test without a script, is cancelled at once; entering its modal
        // loop would leave the test waiting for a user.
        if (request.dialogName != "DLG_MSGINDEX" || !dialog || !inDialog)
            return ID_RESULT_CANCEL;
        return inDialog(*dialog, request);
    }

    // The index of the row's message through the message list's command.
    int RunFromList(int32_t row)
    {
        auto& choose = GetMessageListServices().chooseMessagePart;
        EXPECT_TRUE(bool(choose)) << "the display installs the message list's index";
        // -2 stands apart from the -1 that a message without an index gives.
        return choose ? choose(List(), row, nullptr) : -2;
    }

    static void Select(MsgIndexDlg& dialog, std::initializer_list<long> rows)
    {
        FListCtrl* list = dialog.GetList();
        // Selecting a row in a list with multiple selection adds to what is selected, so every row
        // is cleared first.
        for (long row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows)
            list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        dialog.UpdateDetails();
    }
    static bool Enabled(MsgIndexDlg& dialog, int id) { return dialog.FindControl(id)->IsEnabled(); }
    static long RowLabelled(MsgIndexDlg& dialog, const std::string& text)
    {
        FListCtrl* list = dialog.GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (list->GetCellText(row, 1).find(text) != std::string::npos)
                return row;
        return -1;
    }

    std::string m_dir;
    std::string m_saveState;
    int m_confirm = 1;
    FileDialogHook m_previousFiles;
    MessageBoxHook m_previousBoxes;
    std::vector<FileDialogRun> fileRuns;
    std::vector<bool> proposedRemove;
    std::string savePath;
    bool removeText = false;
    std::vector<std::string> questions;
    int boxAnswer = ID_RESULT_YES;
    // Called in place of the index's modal loop, and its return value is passed on as the result
    // of that loop. It may call request.runDialog() to enter the real one.
    std::function<int(MsgIndexDlg&, const MessageBoxRequest&)> inDialog;
};

TEST_F(MsgIndexDialogTest, SectionsSaveByteForByteAndTheirFilesGoAgain)
{
    const int32_t row = Receive(SectionsMail());
    ASSERT_GE(row, 0);
    bool ran = false;
    inDialog = [&](MsgIndexDlg& dialog, const MessageBoxRequest& request) {
        ran = true;
        EXPECT_EQ(request.helpId, MsgIndexDlg::kHelpId);
        EXPECT_EQ(dialog.GetControlText(MsgIndexDlg::ID_CAPTION), Resources::GetString(11093));
        EXPECT_EQ(dialog.GetControlText(MsgIndexDlg::ID_SUBJECT), "Sections");
        FListCtrl* list = dialog.GetList();
        EXPECT_EQ(list->GetCellText(0, 0), "*");
        const long greeting = RowLabelled(dialog, "greeting.txt");
        const long data = RowLabelled(dialog, "data.bin");
        EXPECT_GT(greeting, 0);
        EXPECT_GT(data, greeting);
        // An ASSERT can't stand in a function that returns a value, so bad row numbers leave by
        // this return before they are used to select rows.
        if (greeting <= 0 || data <= greeting)
            return int(ID_RESULT_CANCEL);
        EXPECT_EQ(list->GetCellText(data, 2), "application/octet-stream");
        EXPECT_EQ(list->GetCellText(data, 1).rfind("   ", 0), 0u) << "a part is indented one level";

        // One saveable row: Save; two rows: no Save, the others by any row.
        Select(dialog, {data});
        EXPECT_TRUE(Enabled(dialog, MsgIndexDlg::ID_SAVE));
        EXPECT_TRUE(Enabled(dialog, MsgIndexDlg::ID_LAUNCH));
        EXPECT_FALSE(Enabled(dialog, MsgIndexDlg::ID_DELETE));
        EXPECT_EQ(dialog.GetControlText(MsgIndexDlg::ID_ENCODING), "base64");
        EXPECT_EQ(dialog.GetControlText(MsgIndexDlg::ID_PATH), Resources::GetString(10665));
        // Row 0 is the message itself, which has no content to save or copy and no encoding to
        // show.
        Select(dialog, {0});
        EXPECT_FALSE(Enabled(dialog, MsgIndexDlg::ID_SAVE));
        EXPECT_FALSE(Enabled(dialog, MsgIndexDlg::ID_COPY));
        EXPECT_EQ(dialog.GetControlText(MsgIndexDlg::ID_ENCODING), "");

        // Saved byte for byte: the binary part and the text in other scripts.
        Select(dialog, {data});
        savePath = m_dir + "/data copy.bin";
        // Save gets its path through the file dialog hook, so savePath must be set first. The path
        // field and the Delete button then change without the row being selected again.
        dialog.Save();
        EXPECT_EQ(testsupport::ReadFileText(savePath), AllBytes());
        EXPECT_EQ(dialog.GetControlText(MsgIndexDlg::ID_PATH), savePath);
        EXPECT_TRUE(Enabled(dialog, MsgIndexDlg::ID_DELETE));
        Select(dialog, {greeting});
        savePath = m_dir + "/greeting.txt";
        dialog.Save();
        EXPECT_EQ(testsupport::ReadFileText(savePath), kGreeting);

        // Both files deleted after one question naming their count; "No" keeps them.
        Select(dialog, {greeting, data});
        EXPECT_FALSE(Enabled(dialog, MsgIndexDlg::ID_SAVE));
        EXPECT_TRUE(Enabled(dialog, MsgIndexDlg::ID_DELETE));
        boxAnswer = ID_RESULT_NO;
        dialog.Delete();
        EXPECT_TRUE(std::filesystem::exists(m_dir + "/data copy.bin"));
        boxAnswer = ID_RESULT_YES;
        // Asks a second time, which makes the two questions counted after the dialog; each stands
        // for both files.
        dialog.Delete();
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/data copy.bin"));
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/greeting.txt"));
        EXPECT_FALSE(Enabled(dialog, MsgIndexDlg::ID_DELETE));

        // Activating a row closes the index with that row.
        list->SelectAndShowItem(data);
        // Queued before the modal loop starts and run inside it, where it ends the loop in the
        // user's place. Capturing dialog by reference holds because this function is still waiting
        // in runDialog at that time.
        dialog.CallAfter([&dialog, list, data] {
            uitest::Screenshot(&dialog, "DLG_MSGINDEX");
            wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
            activated.SetEventObject(list);
            activated.m_itemIndex = data;
            list->GetEventHandler()->ProcessEvent(activated);
        });
        return request.runDialog();
    };
    const int chosen = RunFromList(row);
    ASSERT_TRUE(ran);
    EXPECT_GT(chosen, 0);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], FormatMsg(11129, 2u));
    // The proposed names: the folder of the setting and the section's own name.
    ASSERT_EQ(fileRuns.size(), 2u);
    EXPECT_EQ(fileRuns[0].folder, m_dir);
    EXPECT_EQ(fileRuns[0].fileName, "data.bin");
    EXPECT_EQ(fileRuns[0].title, Resources::GetString(10359));
    EXPECT_EQ(proposedRemove, (std::vector<bool>{false, false}));
}

TEST_F(MsgIndexDialogTest, ASectionSavedWithItsTextRemovedOpensOnlyFromItsFile)
{
    const int32_t row = Receive(SectionsMail());
    ArticleView view(List().GetPosition(row));
    Article* article = view.GetArticle();
    ASSERT_NE(article, nullptr);
    int32_t data = -1;
    const AttachmentList before = article->GetAttachments();
    for (int32_t i = 0; i < before.GetCount(); ++i)
        if (before.GetAtConst(i).name == "data.bin")
            data = i;
    ASSERT_GT(data, 0);

    savePath = m_dir + "/kept.bin";
    // Ticks the box in the save dialog, which makes SaveSection put a note into the stored message
    // in place of the data.
    removeText = true;
    ASSERT_TRUE(SaveSection(nullptr, *article, data, false));
    EXPECT_EQ(testsupport::ReadFileText(savePath), AllBytes());
    // The stored message keeps the note in place of the data, also when read again.
    ArticleView again(List().GetPosition(row));
    // The same index works on the newly opened message, as replacing the data leaves the section
    // in its place in the list.
    const Attachment section = again.GetArticle()->GetAttachments().GetAtConst(data);
    EXPECT_TRUE(section.external);
    EXPECT_EQ(section.path, savePath);
    EXPECT_FALSE(MsgIndexAllows(section, MsgIndexAction::kSave));
    EXPECT_TRUE(MsgIndexAllows(section, MsgIndexAction::kLaunch));
    EXPECT_TRUE(MsgIndexAllows(section, MsgIndexAction::kDelete));

    // A cancelled dialog saves nothing.
    savePath.clear();
    EXPECT_FALSE(SaveSection(nullptr, *article, 1, false));
    // The second run was cancelled but still recorded, which shows that the dialog was opened and
    // the false came from the cancel.
    EXPECT_EQ(fileRuns.size(), 2u);
}

TEST_F(MsgIndexDialogTest, AMessageWithoutItsBodyHasNoIndex)
{
    const int32_t row = Receive(SectionsMail());
    MakeHeaderOnly(row);
    bool ran = false;
    inDialog = [&](MsgIndexDlg&, const MessageBoxRequest&) {
        ran = true;
        return int(ID_RESULT_OK);
    };
    // The command answers -1 without starting a dialog; were the index opened, the script would
    // set ran.
    EXPECT_EQ(RunFromList(row), -1);
    EXPECT_FALSE(ran);
}

// The file dialog as the user sees it, with its options below the files.
TEST_F(MsgIndexDialogTest, ScreenshotTheFileDialog)
{
    if (!getenv("PELBO_SCREENSHOT_DIR"))
        return;
    // Without the hook the real dialog can show; TearDown installs the previous hook in any case.
    SetFileDialogHook(nullptr);
    SaveSectionDlg dialog(nullptr, m_dir + "/data.bin", true);
    uitest::ScreenshotFileDialog(dialog, "DLG_SAVEATTACHMENTWIN95");
}

} // namespace
} // namespace msgindextest
