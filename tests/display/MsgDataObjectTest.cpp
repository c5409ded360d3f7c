// A displayed message's attachments as data for other programs: which rows are offered
// how, the files and text a receiver gets (read from the clipboard by xclip), and what
// a stale row or a failed decoding gives.
#include "display/article/MsgDataObject.h"

#include "articles/ArticleList.h"
#include "content/Base64.h"
#include "content/Message.h"
#include "display/view/SectionData.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dnd/DragParams.h"
#include "ui/dnd/DropTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <wx/clipbrd.h>

namespace msgdataobjecttest {

// raw: the bytes are the base64 lines as they stand (a damaged encoding).
struct Part {
    std::string name, type, bytes;
    bool raw = false;
};

// Builds one multipart mail: a plain text body, then each part as an attachment. Subject and part
// names go into the headers unescaped, and the subject also forms the left half of the Message-ID,
// so it has to be one plain word.
std::string Mail(const std::string& subject, const std::vector<Part>& parts)
{
    std::string text = "From: Ann <ann@example.com>\r\nTo: me@example.com\r\nSubject: " + subject +
                       "\r\nMessage-ID: <" + subject + "@example.com>\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                       "--b1\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n";
    for (const Part& part : parts) {
        text += "--b1\r\nContent-Type: " + part.type + "; name=\"" + part.name +
                "\"\r\nContent-Disposition: attachment; filename=\"" + part.name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        const std::string coded = part.raw ? part.bytes : EncodeBase64(part.bytes);
        // The text is cut every 76 characters: the 5000 bytes of Binary() give 6668 characters of
        // base64, so 87 full lines and one of 56. Empty bytes give no line at all.
        for (size_t i = 0; i < coded.size(); i += 76)
            text += coded.substr(i, 76) + "\r\n";
    }
    return text + "--b1--\r\n";
}

std::string Binary()
{
    // Since 7 and 256 have no common factor, each run of 256 bytes holds every value once, zero
    // bytes and line ends among them. A decoder or writer that stops at a zero or changes line
    // ends therefore fails the comparison.
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += char(i * 7 % 256);
    return bytes;
}

class MsgDataObjectTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_temp = testsupport::MakeTempDir("msgdnd");
        // The data object writes its decoded files below TMPDIR, so the variable points to a
        // folder of this test alone before any object exists; the tests then recognise the files
        // by that prefix.
        m_env = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"TMPDIR", m_temp}});
    }
    void TearDown() override
    {
        // The clipboard owns the object handed to it, and clearing deletes that object. This comes
        // first, while the folder and the changed TMPDIR it was made under are still there.
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        m_env.reset();
        MailFolderTest::TearDown();
    }
    // The row of the attachment named so.
    static int32_t RowNamed(Article& article, const std::string& name)
    {
        // A row is an index into the message's whole part list, not a count of attachments, so the
        // tests look it up by name. The first match counts; -1 means none and must not reach
        // Rows().
        const AttachmentList& parts = article.GetMessage().GetParts();
        for (int32_t i = 0; i < parts.GetCount(); ++i)
            if (parts.GetAtConst(i).name == name)
                return i;
        return -1;
    }
    static BitSet Rows(std::initializer_list<int32_t> rows)
    {
        BitSet set;
        for (int32_t row : rows)
            set.Set(row);
        return set;
    }
    static std::vector<std::string> Files(const std::string& list)
    {
        // Render's "(none)" also passes through here, and the cases that offer nothing expect an
        // empty list from it.
        DropFileList files;
        files.Attach(list);
        return files.Names();
    }
    static std::string Render(const FDataObject& data, const wxDataFormat& format)
    {
        // A refused format becomes "(none)", which keeps it apart from a format that renders as
        // empty text.
        std::string bytes;
        return data.RenderFormat(format, bytes) ? bytes : "(none)";
    }

    std::string m_temp;
    std::unique_ptr<testsupport::ScopedEnvironment> m_env;
};

TEST_F(MsgDataObjectTest, StoredAttachmentsGoOutAsDecodedFilesAndTheFirstTextAsText)
{
    const std::string binary = Binary();
    const int32_t row = Receive(Mail("files", {{"data.bin", "application/octet-stream", binary},
                                               {"notes.txt", "text/plain", "first line\r\nsecond\r\n"},
                                               {"more.txt", "text/plain", "more"},
                                               {"../../x", "application/octet-stream", "up"},
                                               {"-rf", "application/octet-stream", "dash"}}));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    const int32_t bin = RowNamed(article, "data.bin"), notes = RowNamed(article, "notes.txt"),
                  more = RowNamed(article, "more.txt"), up = RowNamed(article, "../../x"),
                  dash = RowNamed(article, "-rf");
    ASSERT_TRUE(bin >= 0 && notes >= 0 && more >= 0 && up >= 0 && dash >= 0);
    const int32_t count = article.GetMessage().GetParts().GetCount();

    const DragParams& params = DragParams::Get();
    // The vectors are compared in order, so these also fix the sequence in which formats are
    // offered: the file list comes before the texts, which appear only when a text part is among
    // the rows.
    const std::vector<wxDataFormat> none, filesOnly = {params.fileList},
                                          filesAndText = {params.fileList, params.text, params.utf8Text};
    // names holds what the files must be called on disk. "../../x" keeps only its last piece and
    // gains an extension, giving "x.dat"; "-rf" becomes "_-rf.dat", which no longer looks like a
    // command line option.
    struct Case {
        const char* what;
        BitSet rows;
        std::vector<wxDataFormat> formats;
        std::vector<std::string> names, contents;
        std::string text;
    } cases[] = {
        {"a binary and two texts", Rows({bin, notes, more}), filesAndText,
         {"data.bin", "notes.txt", "more.txt"}, {binary, "first line\r\nsecond\r\n", "more"}, "first line\r\nsecond\r\n"},
        {"a binary", Rows({bin}), filesOnly, {"data.bin"}, {binary}, "(none)"},
        {"names that reach out of the folder", Rows({up, dash}), filesOnly, {"x.dat", "_-rf.dat"}, {"up", "dash"}, "(none)"},
        {"rows beyond the list", Rows({count, count + 3}), none, {}, {}, "(none)"},
    };
    for (const Case& c : cases) {
        MsgDataObject data(view.GetDocKey(), c.rows);
        EXPECT_EQ(c.formats, data.GetFormats()) << c.what;
        EXPECT_EQ(c.text, Render(data, params.text)) << c.what;
        const std::vector<std::string> files = Files(Render(data, params.fileList));
        // The loop below indexes names and contents by file, so a different count has to end the
        // test here.
        ASSERT_EQ(c.names.size(), files.size()) << c.what;
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(c.names[i], std::filesystem::path(files[i]).filename().string()) << c.what;
            EXPECT_EQ(0u, files[i].rfind(m_temp + "/pelbo-", 0)) << c.what << ": " << files[i];
            EXPECT_EQ(c.contents[i], testsupport::ReadFileText(files[i])) << c.what;
        }
    }
    // Nothing to offer: Copy of such a selection has no object.
    EXPECT_EQ(nullptr, MakeSectionData(view.GetDocKey(), Rows({count})));
}

TEST_F(MsgDataObjectTest, AnotherProgramReadsTheAttachmentsFromTheClipboard)
{
    const std::string binary = Binary();
    // The byte E9 is an accented e in Latin-1 but not valid UTF-8 by itself; the file and the text
    // offered to other programs treat it differently, as the last checks show.
    const int32_t row = Receive(Mail("clip", {{"data.bin", "application/octet-stream", binary},
                                              {"notes.txt", "text/plain", "caf\xE9 notes\r\n"}}));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    const BitSet rows = Rows({RowNamed(article, "data.bin"), RowNamed(article, "notes.txt")});
    wxDataObject* data = MakeSectionData(view.GetDocKey(), rows);
    ASSERT_NE(nullptr, data);
    ASSERT_TRUE(wxTheClipboard->Open());
    // SetData works only between Open and Close and takes ownership, so the test never deletes
    // data.
    ASSERT_TRUE(wxTheClipboard->SetData(data));
    wxTheClipboard->Close();

    // TARGETS is the X11 request for the list of offered formats. The newline in each search makes
    // the name end there, so a longer name with the same beginning isn't taken for it.
    const uitest::ClipboardRead targets = uitest::ReadClipboard("TARGETS");
    EXPECT_NE(std::string::npos, targets.bytes.find("text/uri-list\n")) << targets.bytes;
    EXPECT_NE(std::string::npos, targets.bytes.find("UTF8_STRING\n")) << targets.bytes;
    const uitest::ClipboardRead first = uitest::ReadClipboard("text/uri-list");
    // A second paste must return the same list as the first, so a receiver that asks twice is sent
    // to the same files.
    const uitest::ClipboardRead second = uitest::ReadClipboard("text/uri-list");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.bytes, second.bytes);
    const std::vector<std::string> files = Files(first.bytes);
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(binary, testsupport::ReadFileText(files[0]));
    // The file keeps the single byte of the mail, while the text read as UTF8_STRING has it
    // converted to the two bytes C3 A9.
    EXPECT_EQ("caf\xE9 notes\r\n", testsupport::ReadFileText(files[1]));
    const uitest::ClipboardRead text = uitest::ReadClipboard("UTF8_STRING");
    EXPECT_TRUE(text.ok);
    EXPECT_EQ("caf\xC3\xA9 notes\r\n", text.bytes);
}

TEST_F(MsgDataObjectTest, ASavedAttachmentIsAlsoItsFileAndAStaleOrBrokenRowGivesNoData)
{
    const std::string binary = Binary();
    // '!' and '*' lie outside the base64 alphabet, and the raw flag sends them unencoded, so this
    // part has a row but no decodable content.
    const int32_t row = Receive(Mail("saved", {{"data.bin", "application/octet-stream", binary},
                                               {"broken.bin", "application/octet-stream", "QUJD!!!!*****", true}}));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    const int32_t bin = RowNamed(article, "data.bin");
    const std::string saved = m_temp + "/saved.bin";
    ASSERT_TRUE(article.SavePart(bin, saved, false));
    const DragParams& params = DragParams::Get();
    {
        MsgDataObject data(view.GetDocKey(), Rows({bin}));
        const std::vector<std::string> files = Files(Render(data, params.fileList));
        ASSERT_EQ(2u, files.size()) << "the saved file, then the decoded copy";
        EXPECT_EQ(saved, files[0]);
        EXPECT_EQ(binary, testsupport::ReadFileText(files[1]));
    }
    // The message goes before the receiver asks: nothing to hand out.
    MsgDataObject stale(view.GetDocKey(), Rows({RowNamed(article, "broken.bin")}));
    // Made while the message still exists but not rendered, so it has no decoded copy from before
    // the deletion.
    MsgDataObject gone(view.GetDocKey(), Rows({bin}));
    // The broken part still promises a file list here; the failure shows only when the format is
    // rendered.
    ASSERT_EQ(std::vector<wxDataFormat>{params.fileList}, stale.GetFormats());
    EXPECT_EQ("(none)", Render(stale, params.fileList)) << "a decoding that fails offers no file";
    ASSERT_TRUE(article.Delete(true));
    uitest::Pump(10);
    const std::vector<std::string> left = Files(Render(gone, params.fileList));
    EXPECT_EQ(std::vector<std::string>{saved}, left) << "only the saved file is still there";
}

} // namespace msgdataobjecttest
