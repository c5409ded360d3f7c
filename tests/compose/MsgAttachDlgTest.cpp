// The attachments of a message being composed (under Xvfb): which controls each row
// allows, the file sizes the records take, removing and moving rows, drops and pastes
// of file lists, forwarded messages, the properties round trip, and the composition
// window's commands and drops that hand the list over and take it back.
#include "compose/window/MsgAttachDlg.h"
#include "compose/window/MsgWinSupport.h"
#include "content/EncodingControls.h"
#include "content/LocaleControls.h"
#include "store/OutgoingFormat.h"
#include "tests/compose/MsgWinFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dnd/DataObject.h"
#include "ui/dnd/DragParams.h"
#include "ui/dnd/DropTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <wx/clipbrd.h>
#include <wx/listbox.h>

namespace msgattachdlgtest {

using namespace msgwin;
using msgwintest::MsgWinTest;
using Dlg = MsgAttachDlg;

// Sets the three fields that the row state is tested with; the others keep their defaults. The
// record has no file behind it, so it suits checks that look at the record alone.
Attachment Part(uint16_t kind, uint16_t disposition, const char* type)
{
    Attachment part;
    part.kind = kind;
    part.disposition = disposition;
    part.contentType = type;
    return part;
}

TEST(AttachRowStateTest, TheEncodingTheDispositionAndTheKindDecideWhatIsEditable)
{
    struct Case {
        const char* what;
        Attachment part;
        // As the rows show, 0 stands for MIME, 1 for uuencode and 2 for yEnc.
        int encoding;
        AttachRowState expected;  // hasRow, isFile, editable, charset, named
    };
    // Three rules can be read from the rows. A row is editable with MIME unless its disposition is
    // DISP_COMPOSED_TEXT. The charset is offered for inline text in MIME. The name belongs to the
    // attachment disposition in any of the formats, which is why the uuencoded row is named though
    // not editable. The expected values are filled by position, so a new member in AttachRowState
    // must keep the order given above.
    const Case cases[] = {
        {"MIME file attachment", Part(PART_DATA, DISP_ATTACHMENT, "image/png"), 0, {true, true, true, false, true}},
        {"MIME inline text", Part(PART_DATA, DISP_INLINE, "text/plain"), 0, {true, true, true, true, false}},
        {"MIME inline picture", Part(PART_DATA, DISP_INLINE, "image/png"), 0, {true, true, true, false, false}},
        {"MIME text attachment", Part(PART_DATA, DISP_ATTACHMENT, "text/plain"), 0, {true, true, true, false, true}},
        {"inline text of the body", Part(PART_DATA, DISP_COMPOSED_TEXT, "text/plain"), 0,
         {true, true, false, false, false}},
        {"uuencoded attachment", Part(PART_DATA, DISP_ATTACHMENT, "text/plain"), 1, {true, true, false, false, true}},
        {"yEnc default", Part(PART_DATA, DISP_COMPOSED_TEXT, "image/png"), 2, {true, true, false, false, false}},
        {"forwarded message", Part(PART_MESSAGE, DISP_INLINE, "message/rfc822"), 0,
         {true, false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeAttachRowState(&c.part, c.encoding), c.expected) << c.what;
    // No row: nothing but the file labels.
    EXPECT_EQ(ComputeAttachRowState(nullptr, 0), (AttachRowState{false, true, false, false, false}));
}

TEST(AttachFileSizeTest, OnlyRegularFilesBelowFourGibibytesHaveASize)
{
    const std::string dir = testsupport::MakeTempDir("attachsize");
    // The text is 12 characters long, which is the size expected below for the file and for the
    // link to it.
    testsupport::WriteFileText(dir + "/small.txt", "twelve bytes");
    testsupport::WriteFileText(dir + "/empty", "");
    std::filesystem::create_directory(dir + "/folder");
    std::filesystem::create_directory_symlink(dir + "/folder", dir + "/folder-link");
    std::filesystem::create_symlink(dir + "/small.txt", dir + "/file-link");
    // Sparse files: the size is what counts, not the blocks.
    for (const auto& [name, size] : {std::pair<const char*, off_t>{"just-below", off_t(0xFFFFFFFF)},
                                     std::pair<const char*, off_t>{"four-gib", off_t(0x100000000)}}) {
        // ftruncate sets the length without writing data, so these files take next to no space on
        // a file system that supports holes. The ASSERTs stop the test if that fails, since the
        // size checks would then mean nothing.
        const int fd = ::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    // The two functions are asked separately because they can disagree. "four-gib" is a regular
    // file, yet its size of 0x100000000 is one more than 32 bits can hold and gives -1. An empty
    // file has the valid size 0, so -1 and not 0 marks a size that cannot be used. Links are
    // followed: one to a file counts as the file, one to a folder as the folder.
    struct Case {
        const char* name;
        int64_t size;
        bool regular;
    } cases[] = {
        {"small.txt", 12, true},          {"empty", 0, true},        {"file-link", 12, true},
        {"just-below", 0xFFFFFFFF, true}, {"four-gib", -1, true},    {"folder", -1, false},
        {"folder-link", -1, false},       {"missing", -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileSize32(dir + "/" + c.name), c.size) << c.name;
        EXPECT_EQ(IsRegularFile(dir + "/" + c.name), c.regular) << c.name;
    }
}

// A forwarded message's subject, author and date by its locator.
class AttachedMessages : public AttachedMessageServices {
public:
    // The position becomes part of the locator, so a test picks its message by number: 3 gives
    // "msg:3" with the subject "Minutes", while 7 gives "msg:7" with an empty subject. The article
    // list is ignored, so tests can pass null for it.
    std::string GetLocator(ArticleList*, uint32_t position) override { return "msg:" + std::to_string(position); }
    bool Exists(const std::string&) override { return true; }
    int64_t GetArticleLength(const std::string&) override { return 100; }
    std::string GetSubject(const std::string& locator) override { return locator == "msg:7" ? "" : "Minutes"; }
    std::string GetAuthor(const std::string&) override { return "Ann <ann@example.com>"; }
    std::string GetDate(const std::string&) override { return "Tue, 15 Dec 2026 10:00:00 +0000"; }
    std::unique_ptr<std::istream> OpenArticle(const std::string&) override { return nullptr; }
};

// The composition's side of the dialog: the properties give another format and locale.
class RecordingProxy : public MsgWinClientProxy {
public:
    // Overwrites both values with what the test has prepared, as if the user had confirmed the
    // properties. Left at its defaults, the proxy sets the format and the locale to 0, whatever
    // they were before.
    void EditProperties(int32_t& binaryEncoding, uint32_t& locale) override
    {
        ++calls;
        binaryEncoding = encoding;
        locale = newLocale;
    }
    int calls = 0;
    int32_t encoding = 0;
    uint32_t newLocale = 0;
};

// The fixture for tests that drive the dialog directly, without its modal loop. It supplies three
// small files, a folder and a link to that folder, answers for the file dialog, and file lists as
// a drop would bring them. What it registers globally is put back in TearDown.
class MsgAttachDlgTest : public MsgWinTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown, so its window and settings exist
        // as long as this class needs them.
        MsgWinTest::SetUp();
        dir = testsupport::MakeTempDir("attach");
        // Each file holds its own name as its content; the extension is what the expected types go
        // by.
        for (const char* name : {"a.txt", "b.png", "c.jpg"})
            testsupport::WriteFileText(dir + "/" + name, name);
        std::filesystem::create_directory(dir + "/folder");
        std::filesystem::create_directory_symlink(dir + "/folder", dir + "/folder-link");
        m_previousMessages = SetAttachedMessageServices(&messages);
        // The attachments tip is its own business.
        SetParamString(PRM_Misc_DisabledTips, "20780,12515");
    }
    void TearDown() override
    {
        // The clipboard outlives the test. A file list left on it would enable Paste in the next
        // test, which expects the button to be disabled at first.
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        // Without a call of ChooseFiles no earlier hook was saved, and restoring would install the
        // empty default value.
        if (m_fileHookSet)
            SetFileDialogHook(m_previousFiles);
        SetAttachedMessageServices(m_previousMessages);
        MsgWinTest::TearDown();
    }

    // A list with the text part and one file attachment per name.
    AttachmentList ListOf(std::initializer_list<const char*> names, int encoding = 0)
    {
        // A list made this way already holds the text part as entry 0. The files therefore start
        // at entry 1, and row n of the dialog is entry n + 1 of the list.
        AttachmentList list(true);
        for (const char* name : names)
            list.Append(Attachment::AttachmentField(dir + "/" + name, encoding, DISP_ATTACHMENT, 0));
        return list;
    }
    static std::vector<std::string> Rows(Dlg& dialog)
    {
        std::vector<std::string> rows;
        // If the control is missing, the result is an empty list and not a crash; a test that
        // expects rows then fails on the comparison.
        auto* box = dialog.FindControlOf<wxListBox>(Dlg::ID_LIST);
        for (unsigned i = 0; box && i < box->GetCount(); ++i)
            rows.push_back(WxToAnsi(box->GetString(i)));
        return rows;
    }
    static std::vector<std::string> Names(const AttachmentList& list)
    {
        std::vector<std::string> names;
        // Starts at 1 to leave out the text part. The path member is the name under which the file
        // is sent, without its folder; the full source path is in the name member.
        for (int32_t i = 1; i < list.GetCount(); ++i)
            names.push_back(list.GetAtConst(i).path);
        return names;
    }
    static bool On(Dlg& dialog, int id)
    {
        // A missing control counts as disabled. A check for false therefore does not prove that
        // the control exists.
        wxWindow* control = dialog.FindControl(id);
        return control && control->IsEnabled();
    }
    // The file dialog answers with these paths (an empty list cancels).
    void ChooseFiles(std::vector<std::string> paths)
    {
        // The paths are captured by value because the hook runs after this function has returned.
        // Each run is recorded before it is answered, so that a test can look at the title and the
        // style.
        FileDialogHook previous = SetFileDialogHook([this, paths](const FileDialogRun& run) {
            fileDialogs.push_back(run);
            FileDialogAnswer answer;
            answer.result = paths.empty() ? wxID_CANCEL : wxID_OK;
            answer.paths = paths;
            return answer;
        });
        // Only the first call saves the earlier hook. On a second call the returned hook is the
        // one set by this function, and keeping it would make TearDown restore the test's own
        // answer.
        if (!m_fileHookSet)
            m_previousFiles = previous;
        m_fileHookSet = true;
    }
    // A drag offering the file list, its bytes arrived as at a drop.
    static OfferedData DroppedFiles(const std::vector<std::string>& paths)
    {
        // The paths are written as a list of URIs with a CR LF after each one, the last included,
        // in the way a uri-list is laid out. The format is announced first and then given its
        // bytes.
        OfferedData data;
        std::string list;
        for (const std::string& path : paths)
            list += FileUriOfPath(path) + "\r\n";
        data.AddFormat(DragParams::Get().fileList);
        data.SetBytes(DragParams::Get().fileList, list);
        return data;
    }

    std::string dir;
    // Registered by address in SetUp, so it has to be a member that lives until TearDown has put
    // the earlier services back.
    AttachedMessages messages;
    std::vector<FileDialogRun> fileDialogs;

private:
    AttachedMessageServices* m_previousMessages = nullptr;
    FileDialogHook m_previousFiles;
    // Tells whether m_previousFiles holds a real earlier value, which may itself be an empty hook.
    bool m_fileHookSet = false;
};

TEST_F(MsgAttachDlgTest, WithoutAttachmentsOnlyAddingAndThePropertiesAreUsable)
{
    AttachmentList list(true);
    // The dialog works on the caller's list directly. Changes show in it at once, without OK, and
    // that is what the tests below rely on when they look at the list after a single step.
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    EXPECT_TRUE(Rows(dialog).empty());
    for (int id : {Dlg::ID_ADD, Dlg::ID_PROPERTIES})
        EXPECT_TRUE(On(dialog, id)) << id;
    for (int id : {Dlg::ID_REMOVE, Dlg::ID_UP, Dlg::ID_DOWN, Dlg::ID_OPEN, Dlg::ID_COPY, Dlg::ID_DESCRIPTION,
                   Dlg::ID_TYPE, Dlg::ID_NAME, Dlg::ID_DISPOSITION, Dlg::ID_LOCALE, Dlg::ID_PASTE})
        EXPECT_FALSE(On(dialog, id)) << id;
    // Paste follows the clipboard: a file list there enables it.
    {
        // The locker closes the clipboard at the end of this block. It has to be released before
        // UpdatePasteButton and Paste, which need the clipboard themselves.
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        // The clipboard takes ownership of the object, so it is not deleted here.
        ASSERT_TRUE(wxTheClipboard->SetData(new DropFilesDataObject(dir + "/a.txt")));
    }
    dialog.UpdatePasteButton();
    EXPECT_TRUE(On(dialog, Dlg::ID_PASTE));
    dialog.Paste();
    EXPECT_EQ(Names(list), std::vector<std::string>{"a.txt"});
    // The row shows the name and the type found for the file, here from the extension.
    EXPECT_EQ(Rows(dialog), std::vector<std::string>{"a.txt (text/plain)"});
    // Text on the clipboard is no file list.
    {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject("/etc/hostname"));
    }
    dialog.UpdatePasteButton();
    EXPECT_FALSE(On(dialog, Dlg::ID_PASTE));
}

TEST_F(MsgAttachDlgTest, RemovingAndMovingKeepTheRowsAndTheListInStep)
{
    AttachmentList list = ListOf({"a.txt", "b.png", "c.jpg"});
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a.txt (text/plain)", "b.png (image/png)",
                                                       "c.jpg (image/jpeg)"}));
    // The first row cannot move up.
    EXPECT_EQ(dialog.GetCurrentRow(), 0);
    // The buttons follow the position of the row: the first row offers Down alone, the middle one
    // offers both, and the last one offers Up alone.
    EXPECT_FALSE(On(dialog, Dlg::ID_UP));
    EXPECT_TRUE(On(dialog, Dlg::ID_DOWN));
    // Called directly, without the disabled button in the way, so the limit has to hold in Move
    // itself.
    dialog.Move(-1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.txt", "b.png", "c.jpg"}));
    // Down swaps rows and entries; the moved row stays current, now the middle one.
    dialog.Move(1);
    // From a, b, c with row 0 current, one step down gives b, a, c. In the list these are entries
    // 1 to 3; the text part at 0 takes no part in the move.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.png", "a.txt", "c.jpg"}));
    EXPECT_EQ(Rows(dialog)[1], "a.txt (text/plain)");
    EXPECT_EQ(dialog.GetCurrentRow(), 1);
    EXPECT_TRUE(On(dialog, Dlg::ID_UP));
    // The source field still belongs to a.txt, so the fields followed the moved entry and did not
    // stay with the row number.
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE), dir + "/a.txt");
    // Removing the last row selects the new last one.
    dialog.SelectRow(2);
    EXPECT_FALSE(On(dialog, Dlg::ID_DOWN));
    dialog.Remove();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.png", "a.txt"}));
    EXPECT_EQ(dialog.GetCurrentRow(), 1);
    // The dialog's own row number and the selection of the list box are separate values, and both
    // must have moved.
    EXPECT_EQ(dialog.FindControlOf<wxListBox>(Dlg::ID_LIST)->GetSelection(), 1);
    // With two rows left, these two calls empty the list.
    dialog.Remove();
    dialog.Remove();
    EXPECT_TRUE(Rows(dialog).empty());
    EXPECT_EQ(list.GetCount(), 1);  // the text part stays
    EXPECT_FALSE(On(dialog, Dlg::ID_REMOVE));
}

TEST_F(MsgAttachDlgTest, EditsAreStoredWhenTheRowChangesAndOnOk)
{
    AttachmentList list = ListOf({"a.txt", "b.png"});
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    // The texts stay in the controls for now. It is the change of row below that writes them to
    // the entry being left.
    dialog.SetControlText(Dlg::ID_DESCRIPTION, "The agenda");
    dialog.SetControlText(Dlg::ID_NAME, "agenda.txt");
    dialog.SelectRow(1);
    // Row 0 is entry 1 of the list, after the text part.
    EXPECT_EQ(list.GetAt(1).description, "The agenda");
    EXPECT_EQ(list.GetAt(1).path, "agenda.txt");
    EXPECT_EQ(list.GetAt(1).name, dir + "/a.txt");  // the source stays
    EXPECT_EQ(Rows(dialog)[0], "agenda.txt (text/plain)");
    // The second file has no description, so an empty field shows that the first row's text did
    // not carry over.
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_DESCRIPTION), "");

    // The inline disposition takes the name away and, for text, offers the charset.
    dialog.SelectRow(0);
    auto* disposition = dialog.FindControlOf<DispositionComboBox>(Dlg::ID_DISPOSITION);
    ASSERT_NE(disposition, nullptr);
    // The test makes the selection in code and then calls Store and RefreshControls itself, so
    // that the check does not depend on an event being sent.
    disposition->SelectEnum(DISP_INLINE);
    dialog.Store();
    dialog.RefreshControls();
    EXPECT_EQ(list.GetAt(1).disposition, DISP_INLINE);
    EXPECT_FALSE(On(dialog, Dlg::ID_NAME));
    EXPECT_TRUE(On(dialog, Dlg::ID_LOCALE));
    // The two edits take up to 1000 characters; OK stores what they hold.
    auto* description = dialog.FindControlOf<wxTextCtrl>(Dlg::ID_DESCRIPTION);
    // Fills the field exactly to the limit. The "e" written at its end is one character too many
    // and has to be refused, so OK stores 1000 times "d" and nothing else.
    description->SetValue(wxString('d', Dlg::kMaxEditLength));
    description->SetInsertionPointEnd();
    description->WriteText("e");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(list.GetAt(1).description, std::string(Dlg::kMaxEditLength, 'd'));
}

TEST_F(MsgAttachDlgTest, UuencodeAndYencOfferTwoDispositionsAndNoTypeOrDescription)
{
    for (int encoding : {1, 2}) {
        AttachmentList list = ListOf({"a.txt"}, encoding);
        // Inline is passed as the default disposition on purpose, because these formats do not
        // offer it. The file added below shows what is used in its place.
        Dlg dialog(m_frame, nullptr, list, nullptr, encoding, DISP_INLINE, 0);
        auto* disposition = dialog.FindControlOf<DispositionComboBox>(Dlg::ID_DISPOSITION);
        ASSERT_NE(disposition, nullptr);
        ASSERT_EQ(disposition->GetCount(), 2u) << encoding;
        // The item data carries the disposition value itself, so the check does not depend on the
        // text or its language.
        EXPECT_EQ(int(disposition->GetItemDataAt(0)), DISP_ATTACHMENT);
        EXPECT_EQ(int(disposition->GetItemDataAt(1)), DISP_COMPOSED_TEXT);
        EXPECT_FALSE(On(dialog, Dlg::ID_DESCRIPTION)) << encoding;
        EXPECT_FALSE(On(dialog, Dlg::ID_TYPE)) << encoding;
        // The name stays editable although the type and the description do not: the file is an
        // attachment, and in these formats that is enough.
        EXPECT_TRUE(On(dialog, Dlg::ID_NAME)) << encoding;
        // A file added here with the inline default becomes an attachment.
        ASSERT_TRUE(dialog.AddPath(dir + "/b.png"));
        // Entry 2 is the added file: the text part is 0 and a.txt is 1.
        EXPECT_EQ(list.GetAt(2).disposition, DISP_ATTACHMENT) << encoding;
    }
    // MIME offers all three, in table order.
    AttachmentList list = ListOf({"a.txt"});
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_INLINE, 0);
    auto* disposition = dialog.FindControlOf<DispositionComboBox>(Dlg::ID_DISPOSITION);
    ASSERT_EQ(disposition->GetCount(), 3u);
    EXPECT_EQ(disposition->GetItemText(0), "Attachment");
    EXPECT_EQ(disposition->GetItemText(1), "Inline");
    EXPECT_EQ(disposition->GetItemText(2), "Default");
    ASSERT_TRUE(dialog.AddPath(dir + "/b.png"));
    // The same inline default that was replaced above is kept here, since MIME offers it.
    EXPECT_EQ(list.GetAt(2).disposition, DISP_INLINE);
}

TEST_F(MsgAttachDlgTest, AForwardedMessageShowsItsThreePartsAndCannotBeCopied)
{
    AttachmentList list = ListOf({"a.txt"});
    // The position chooses the answers of the message double: 3 has a subject, 7 has none and
    // shows the replacement text in its row.
    list.Append(Attachment::AttachedMessage(nullptr, 3));
    list.Append(Attachment::AttachedMessage(nullptr, 7));
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a.txt (text/plain)", "Minutes (message/rfc822)",
                                                       "[No subject] (message/rfc822)"}));
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE_LABEL), "File:");
    EXPECT_TRUE(On(dialog, Dlg::ID_COPY));
    // The second source line is used by messages. For a file it is hidden, and not merely empty.
    EXPECT_FALSE(dialog.FindControl(Dlg::ID_SOURCE2)->IsShown());
    dialog.SelectRow(1);
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE_LABEL), "Message:");
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE), "Minutes");
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE2), "Ann <ann@example.com>");
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE3), "Tue, 15 Dec 2026 10:00:00 +0000");
    EXPECT_TRUE(dialog.FindControl(Dlg::ID_SOURCE2)->IsShown());
    EXPECT_FALSE(On(dialog, Dlg::ID_COPY));
    // Copy refuses by itself too, so a call that does not come from the button has no effect
    // either.
    EXPECT_FALSE(dialog.Copy());
    // Selecting a file again gives the file labels back.
    dialog.SelectRow(0);
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE_LABEL), "File:");
    EXPECT_EQ(dialog.GetControlText(Dlg::ID_SOURCE2), "");
}

TEST_F(MsgAttachDlgTest, DropsAndPastesAddOnlyExistingRegularFiles)
{
    AttachmentList list(true);
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    // The handler is called directly with prepared data, in the order a real drag would use:
    // enter, over, drop.
    DropTargetHandler& drop = dialog.GetDropHandler();
    // Starts as a move, so that each expected result differs from the value passed in and an
    // effect left untouched is noticed.
    int effect = DROPEFFECT_MOVE;
    // Text is refused at once.
    OfferedData text;
    text.AddFormat(DragParams::Get().text);
    text.SetBytes(DragParams::Get().text, dir + "/a.txt");
    EXPECT_FALSE(drop.OnEnter(text, 0, wxPoint(5, 5), effect));
    EXPECT_EQ(effect, DROPEFFECT_NONE);

    // Five paths, of which two are existing regular files. The folder, the link to it and the
    // missing file are skipped one by one without ending the run, and the two files keep their
    // order.
    const OfferedData files = DroppedFiles({dir + "/folder", dir + "/b.png", dir + "/folder-link",
                                            dir + "/missing.txt", dir + "/a.txt"});
    ASSERT_TRUE(drop.OnEnter(files, 0, wxPoint(5, 5), effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    effect = DROPEFFECT_MOVE;
    // Shift commonly asks for a move, but attaching leaves the source where it is, so the effect
    // must stay a copy.
    drop.OnOver(DRAGKEY_SHIFT, wxPoint(6, 6), effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_TRUE(drop.OnDrop(files, 0, wxPoint(6, 6), effect));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.png", "a.txt"}));
    EXPECT_EQ(dialog.GetCurrentRow(), 1);  // the last added
    // A folder alone adds nothing; what was typed for the current row stays.
    dialog.SetControlText(Dlg::ID_DESCRIPTION, "typed before the drop");
    // The result is left unchecked here; what counts is that the list stays at 3 entries, the text
    // part and two files.
    drop.OnDrop(DroppedFiles({dir + "/folder"}), 0, wxPoint(6, 6), effect);
    EXPECT_EQ(list.GetCount(), 3);
    // Adding a file makes the new row current, so the text typed for a.txt has to be stored first.
    // It is found in entry 2, which is row 1.
    ASSERT_TRUE(drop.OnDrop(DroppedFiles({dir + "/c.jpg"}), 0, wxPoint(6, 6), effect));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.png", "a.txt", "c.jpg"}));
    EXPECT_EQ(list.GetAt(2).description, "typed before the drop");

    // Copy puts the current file on the clipboard; a paste in another list takes it.
    dialog.SelectRow(0);
    // Row 0 is b.png since the drop above. The paste into the second dialog goes over the real
    // clipboard, so both the writing and the reading side are tested.
    ASSERT_TRUE(dialog.Copy());
    AttachmentList other(true);
    Dlg second(m_frame, nullptr, other, nullptr, 0, DISP_ATTACHMENT, 0);
    second.UpdatePasteButton();
    EXPECT_TRUE(On(second, Dlg::ID_PASTE));
    second.Paste();
    ASSERT_EQ(other.GetCount(), 2);
    // The full source path has to survive the way through the clipboard; the bare file name would
    // not be enough to open the file.
    EXPECT_EQ(other.GetAt(1).name, dir + "/b.png");
}

TEST_F(MsgAttachDlgTest, AddUsesTheFileDialogAndKeepsWhatWasTyped)
{
    AttachmentList list = ListOf({"a.txt"});
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    dialog.SetControlText(Dlg::ID_DESCRIPTION, "typed before adding");
    ChooseFiles({dir + "/b.png", dir + "/c.jpg"});
    dialog.Add();
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].title, "Attach Files");
    // Without this style the dialog would let the user pick a single file, and the answer with two
    // paths would not match it.
    EXPECT_NE(fileDialogs[0].style & wxFD_MULTIPLE, 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.txt", "b.png", "c.jpg"}));
    EXPECT_EQ(list.GetAt(1).description, "typed before adding");
    // The last added file becomes current, as after a drop.
    EXPECT_EQ(dialog.GetCurrentRow(), 2);
    // The dialog remembers the folder for the next time.
    EXPECT_EQ(ParseFileDialogState(GetParamString(PRM_Directories_Attachments)).folder, dir);
    // Cancelled: nothing changes.
    ChooseFiles({});
    dialog.Add();
    // Still the text part and three files.
    EXPECT_EQ(list.GetCount(), 4);
    // The quick command without the dialog appends the same way.
    AttachmentList quick(true);
    ChooseFiles({dir + "/c.jpg"});
    // The return value tells whether files were added: true here, false below for a cancelled
    // dialog. The format is 1, uuencode, so the inline default turns into an attachment, just as
    // in the dialog.
    EXPECT_TRUE(AttachFiles(m_frame, quick, 1, DISP_INLINE, 0));
    ASSERT_EQ(quick.GetCount(), 2);
    EXPECT_EQ(quick.GetAt(1).disposition, DISP_ATTACHMENT);
    ChooseFiles({});
    EXPECT_FALSE(AttachFiles(m_frame, quick, 1, DISP_INLINE, 0));
}

TEST_F(MsgAttachDlgTest, PropertiesChangeTheFormatTheDialogWorksWith)
{
    AttachmentList list = ListOf({"a.txt"});
    RecordingProxy proxy;
    // The properties will answer with uuencode, while the dialog starts with MIME.
    proxy.encoding = 1;
    Dlg dialog(m_frame, &proxy, list, nullptr, 0, DISP_INLINE, 0);
    EXPECT_TRUE(On(dialog, Dlg::ID_DESCRIPTION));
    dialog.SetControlText(Dlg::ID_DESCRIPTION, "kept");
    // The description has to be stored before the format changes. Afterwards its field is
    // disabled, but the text typed under MIME is still in the entry.
    dialog.Properties();
    EXPECT_EQ(proxy.calls, 1);
    EXPECT_EQ(dialog.GetBinaryEncoding(), 1);
    EXPECT_FALSE(On(dialog, Dlg::ID_DESCRIPTION));
    // The choice of dispositions is built again for the new format, so the inline item is gone.
    EXPECT_EQ(dialog.FindControlOf<DispositionComboBox>(Dlg::ID_DISPOSITION)->GetCount(), 2u);
    EXPECT_EQ(list.GetAt(1).description, "kept");
    // New files follow the new format: no inline parts in uuencode.
    ASSERT_TRUE(dialog.AddPath(dir + "/b.png"));
    EXPECT_EQ(list.GetAt(2).disposition, DISP_ATTACHMENT);
}

// ---- the composition window ---------------------------------------------------------

class MsgWinAttachTest : public MsgAttachDlgTest {
protected:
    // The attachments dialog, when it runs, gets these files added and ends with the
    // answer.
    void AnswerAttachDialog(std::vector<std::string> paths, int result)
    {
        // The hook answers in place of the modal loop, while the dialog object already exists. It
        // can therefore work on the dialog as a user would and then name the result. The paths and
        // the result are captured by value, since the hook runs after this function has returned.
        SetMessageBoxHook([this, paths, result](const MessageBoxRequest& request) {
            // Each box is noted before it is sorted out, so a test can check which ones came and
            // in what order.
            boxes.push_back(uint32_t(request.MessageId()));
            // Other boxes, such as the tip, get the fixture's general answer.
            if (request.dialogName != "DLG_MSGATTACH")
                return answer;
            // The request names the dialog but does not bring the object, so it is looked for
            // among the open top-level windows.
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<Dlg*>(window)) {
                    dialog->AddPaths(paths);
                    // For OK the controls are stored first, as the button would do. For another
                    // result the condition stops before the transfer, and nothing more is written.
                    return result == wxID_OK && dialog->TransferDataFromWindow() ? int(wxID_OK) : result;
                }
            // Reached when no such dialog is open. Cancel leaves the composition unchanged.
            return int(ID_RESULT_CANCEL);
        });
    }
    static std::string Summary(MsgWin* window)
    {
        return window->GetMsgClient()->GetControlText(IDC_ATTACH_SUMMARY);
    }
    // Reads the list that belongs to the window's message, not the one the dialog works on. The
    // difference between the two is what the tests of OK and Cancel look at.
    static const AttachmentList& PartsOf(MsgWin* window) { return window->GetView()->GetMessage()->GetParts(); }
};

TEST_F(MsgWinAttachTest, TheListCommandAndButtonsTakeTheDialogsListOnOkOnly)
{
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Subject", "Files"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // Kept for comparison, so the test does not depend on the wording for a message without
    // attachments.
    const std::string none = Summary(window);
    EXPECT_FALSE(client->IsModified());
    for (int id : {CM_MANAGEATTACHMENTS, CM_ADDATTACHMENT})
        EXPECT_TRUE(MenuState(client, id).first) << id;
    EXPECT_TRUE(Enabled(client, IDC_ATTACH));

    // A file is added in the dialog and then the dialog is cancelled. The message keeps its single
    // entry, so the dialog must have worked on a list of its own, apart from the message.
    AnswerAttachDialog({dir + "/a.txt"}, ID_RESULT_CANCEL);
    EXPECT_TRUE(Command(client, CM_MANAGEATTACHMENTS));
    // One box is expected, not two, because the fixture has put the attachments tip 12515 on the
    // list of disabled tips.
    EXPECT_EQ(boxes, std::vector<uint32_t>{uint32_t(Dlg::kHelpId)});
    EXPECT_EQ(PartsOf(window).GetCount(), 1);
    EXPECT_EQ(Summary(window), none);
    EXPECT_FALSE(client->IsModified());

    // The folder in the middle is skipped, and the file after it is still taken.
    AnswerAttachDialog({dir + "/a.txt", dir + "/folder", dir + "/b.png"}, wxID_OK);
    uitest::ClickIn(client, IDC_ATTACH);
    EXPECT_EQ(Names(PartsOf(window)), (std::vector<std::string>{"a.txt", "b.png"}));
    EXPECT_EQ(Summary(window), "a.txt, b.png");
    EXPECT_TRUE(client->IsModified());

    // The tip comes first while it is wanted.
    SetParamString(PRM_Misc_DisabledTips, "20780");
    // Removes the numbers noted above, so the comparison below sees this one call.
    boxes.clear();
    AnswerAttachDialog({}, ID_RESULT_CANCEL);
    client->CmAttachment();
    // The order counts: first the tip, then the dialog.
    EXPECT_EQ(boxes, (std::vector<uint32_t>{12515, uint32_t(Dlg::kHelpId)}));
}

TEST_F(MsgWinAttachTest, AddingFilesAndDroppingThemAppendWithTheMessagesFormat)
{
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}});
    ASSERT_NE(window, nullptr);
    MsgWinClient* client = window->GetMsgClient();
    // Sets uuencode and an inline default on the composition itself. The files added below become
    // attachments, which shows that this format is handed on and that the rule against inline
    // parts holds here too.
    client->GetFormat().binaryEncoding = 1;
    client->GetFormat().attachmentDisposition = DISP_INLINE;
    ChooseFiles({dir + "/c.jpg", dir + "/a.txt"});
    EXPECT_TRUE(Command(client, CM_ADDATTACHMENT));
    // The files stay in the order in which the file dialog returned them, not sorted by name.
    EXPECT_EQ(Names(PartsOf(window)), (std::vector<std::string>{"c.jpg", "a.txt"}));
    EXPECT_EQ(PartsOf(window).GetAtConst(1).disposition, DISP_ATTACHMENT);
    EXPECT_EQ(Summary(window), "c.jpg, a.txt");
    EXPECT_TRUE(client->IsModified());
    // Clears the modified state, so that the check after the cancelled dialog can tell whether it
    // was set again.
    client->MarkSaved();
    ChooseFiles({});
    client->AddAttachments();
    EXPECT_EQ(PartsOf(window).GetCount(), 3);
    EXPECT_FALSE(client->IsModified());

    // Drops: text is refused; of a folder and a file only the file is taken.
    int effect = 0;
    OfferedData text;
    text.AddFormat(DragParams::Get().text);
    // The text format is announced without any bytes; the refusal needs no more than the format.
    EXPECT_FALSE(client->OnEnter(text, 0, wxPoint(1, 1), effect));
    const OfferedData files = DroppedFiles({dir + "/folder", dir + "/b.png"});
    ASSERT_TRUE(client->OnEnter(files, 0, wxPoint(1, 1), effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_TRUE(client->OnDrop(files, 0, wxPoint(1, 1), effect));
    // The dropped file goes to the end of the list, after the files added by the command.
    EXPECT_EQ(Names(PartsOf(window)), (std::vector<std::string>{"c.jpg", "a.txt", "b.png"}));
    // A link to a folder is no file either.
    client->OnDrop(DroppedFiles({dir + "/folder-link"}), 0, wxPoint(0, 0), effect);
    // The text part and three files, as before this drop.
    EXPECT_EQ(PartsOf(window).GetCount(), 4);
    EXPECT_EQ(Summary(window), "c.jpg, a.txt, b.png");
}

TEST_F(MsgWinAttachTest, Screenshots)
{
    AttachmentList list = ListOf({"a.txt", "b.png"});
    list.Append(Attachment::AttachedMessage(nullptr, 3));
    Dlg dialog(m_frame, nullptr, list, nullptr, 0, DISP_ATTACHMENT, 0);
    dialog.SelectRow(0);
    dialog.SetControlText(Dlg::ID_DESCRIPTION, "The agenda for Friday");
    // Queued before the dialog runs, because ShowModal does not return until the dialog ends. The
    // modal loop then carries out the function, which takes the picture and closes the dialog;
    // without EndModal the test would hang. Capturing the dialog by reference is fine, since it
    // outlives its own loop.
    dialog.CallAfter([&dialog] {
        // Gives the controls time to be laid out and painted before the picture is taken.
        uitest::Pump(100);
        uitest::Screenshot(&dialog, "DLG_MSGATTACH");
        dialog.EndModal(wxID_CANCEL);
    });
    // The qualified name calls the version in wxDialog directly and goes past any override, so the
    // real modal loop runs and no message box hook answers in its place.
    dialog.wxDialog::ShowModal();
    MsgWin* window = OpenNew(true, {{"To", "ann@example.com"}, {"Subject", "The agenda"}});
    ASSERT_NE(window, nullptr);
    // Adds the files to the window without the file dialog, so no answer has to be prepared.
    window->GetMsgClient()->AddAttachmentFile(dir + "/a.txt");
    window->GetMsgClient()->AddAttachmentFile(dir + "/b.png");
    uitest::Pump(200);
    uitest::Screenshot(m_frame, "DLG_MSGWINMAIL_ATTACHED");
}

} // namespace msgattachdlgtest
