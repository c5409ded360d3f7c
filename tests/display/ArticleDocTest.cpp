// The message document over a real folder: mails received as the mail check receives
// them (stored whole with their part tables), then opened through the document index.
#include "display/article/Article.h"

#include "articles/Article.h"
#include "base/XError.h"
#include "content/Message.h"
#include "settings/Params.h"
#include "shell/app/AppEvents.h"
#include "store/GroupProps.h"
#include "tests/articles/RecordingRetrieval.h"
#include "tests/articles/SortFixture.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/RecordingSpawner.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <thread>

namespace articledoctest {
namespace {

using sortfixture::HintLog;

// A small picture in the given format, as a sender's program would attach it.
std::string PictureBytes(wxBitmapType type, wxImageHandler* handler)
{
    // wxImage takes ownership of a handler given to AddHandler. When the format already has one,
    // the new handler is not passed on and has to be deleted here, or it would leak.
    if (!wxImage::FindHandler(type))
        wxImage::AddHandler(handler);
    else
        delete handler;
    wxImage image(5, 3);
    // The largest products are 40 * 4 = 160 and 80 * 2 = 160, so the casts to unsigned char lose
    // nothing. The 15 pixels all differ in colour.
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y)
            image.SetRGB(x, y, (unsigned char)(40 * x), (unsigned char)(80 * y), 200);
    // A GIF holds a palette.
    if (type == wxBITMAP_TYPE_GIF) {
        wxImage quantized;
        // The image has 15 different colours, so 16 palette entries are enough for it. Without
        // this step the GIF handler would have no palette to write.
        EXPECT_TRUE(wxQuantize::Quantize(image, quantized, 16));
        image = quantized;
    }
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type)) << int(type);
    // CopyTo fills memory that is already there, so the string gets its full length first. '\0' is
    // just filler that the copy overwrites.
    std::string bytes(size_t(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A picture as it is attached: file name, content type and the encoded file. The tests compare
// saved or opened files with these bytes.
struct Picture {
    const char* name;
    const char* type;
    std::string bytes;
};

// Encodes the pictures once, on the first call, and returns the same list afterwards. The bytes
// put into a mail are therefore the very ones a saved file is compared with. The order matters,
// since callers pick by index: 0 is the PNG, 1 the JPEG, 2 the GIF.
const std::vector<Picture>& Pictures()
{
    static const std::vector<Picture> pictures = {
        {"one.png", "image/png", PictureBytes(wxBITMAP_TYPE_PNG, new wxPNGHandler)},
        {"two.jpg", "image/jpeg", PictureBytes(wxBITMAP_TYPE_JPEG, new wxJPEGHandler)},
        {"three.gif", "image/gif", PictureBytes(wxBITMAP_TYPE_GIF, new wxGIFHandler)},
    };
    return pictures;
}

using mailfolder::Base64Lines;

// A mail with a text part and pictures [first, end) as attachments (all three by
// default).
std::string PictureMail(const std::string& subject, size_t first = 0, size_t end = 3)
{
    // The subject also becomes the left side of the Message-ID, so it should be a single plain
    // word, and a different one for each mail in a folder. The text part comes first and is there
    // even when the picture range is empty.
    std::string text = "From: Ann <ann@example.com>\r\nTo: me@example.com\r\nSubject: " + subject +
                       "\r\nMessage-ID: <" + subject + "@example.com>\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                       "--b1\r\nContent-Type: text/plain\r\n\r\nThree pictures.\r\n";
    // The range is half open: first = 1 and end = 2 attach just the JPEG. A boundary has to start
    // a line, so the encoded text of one picture must end with a line break before the next
    // "--b1".
    for (size_t i = first; i < end; ++i) {
        const Picture& picture = Pictures()[i];
        text += std::string("--b1\r\nContent-Type: ") + picture.type + "; name=\"" + picture.name +
                "\"\r\nContent-Disposition: attachment; filename=\"" + picture.name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(picture.bytes);
    }
    return text + "--b1--\r\n";
}

// A mail without MIME headers or attachments, for rows where the attachment commands should find
// nothing to do.
std::string PlainMail(const std::string& subject)
{
    return "From: bob@example.com\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
           "@example.com>\r\n\r\nJust text.\r\n";
}

// What the views of an article hear.
class NoticeLog : public ArticleView {
public:
    using ArticleView::ArticleView;
    // Keeps the notices in the order they arrive, so a test can compare the whole sequence and
    // also notice one too many.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override { seen.push_back({hint, value, data}); }
    struct Seen {
        int32_t hint, value;
        intptr_t data;
        // Lets EXPECT_EQ compare whole vectors of notices instead of field by field.
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
};

// Adds two replaced globals to the mail folder: the command that opens attachment folders and the
// retrieval that fetches bodies. Both are remembered in SetUp and put back in TearDown, so other
// tests find their own values.
class ArticleDocTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_openFolders = GetParamString(PRM_Attachment_OpenFoldersCmd);
        // "%1" stands for the folder and is quoted, so a path with spaces still belongs to one
        // argument. The folder test relies on exactly this command.
        SetParamString(PRM_Attachment_OpenFoldersCmd, "xdg-open \"%1\"");
        m_previousRetrieval = SetBodyRetrieval(&m_retrieval);
    }
    void TearDown() override
    {
        // m_retrieval is a member of the fixture, so the global pointer to it must be replaced
        // before the fixture is destroyed. The base class is torn down last, as it was set up
        // first.
        SetBodyRetrieval(m_previousRetrieval);
        SetParamString(PRM_Attachment_OpenFoldersCmd, m_openFolders);
        MailFolderTest::TearDown();
    }

    // The part that holds the attachment of that name (a saved part names its file).
    static int32_t PartNamed(Article& article, const std::string& name)
    {
        // Compares just the last component of the part's file name. "one.png" therefore matches
        // before the part is saved and also afterwards, when the name may be a full path such as
        // "/tmp/x/one.png". The first match wins, and -1 means there is none.
        const AttachmentList& parts = article.GetMessage().GetParts();
        for (int32_t i = 0; i < parts.GetTotal(); ++i)
            if (parts.GetAtConst(i).IsDataPart() &&
                std::filesystem::path(parts.GetAtConst(i).GetFileName()).filename() == name)
                return i;
        return -1;
    }

    // Records the retrievals a test starts, so their rows and task type can be checked.
    articlestest::RecordingRetrieval m_retrieval;
    BodyRetrieval* m_previousRetrieval = nullptr;
    std::string m_openFolders;
};

TEST_F(ArticleDocTest, FollowsItsRowThroughNoticesRenumberingAndDeletion)
{
    Receive(PlainMail("zero"));
    Receive(PlainMail("one"));
    const int32_t row = Receive(PictureMail("pictures"));
    // The rest of the test counts on this start: "zero" in row 0, "one" in row 1 and the
    // document's mail in row 2.
    ASSERT_EQ(row, 2);
    NoticeLog view(List().GetPosition(row));
    Article* article = view.GetArticle();
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->GetRowNumber(), 2);
    ASSERT_TRUE(article->GetMessage().IsStored());
    EXPECT_GE(PartNamed(*article, "three.gif"), 0);
    // The address shows whether the message was read again, because a reload puts another Message
    // object in place. After that the old pointer may dangle, so it is compared but not
    // dereferenced.
    const Message* loaded = &article->GetMessage();

    // Another row's notice changes nothing; this row's re-keys, and only a change of
    // its stored data reads the message again.
    List().NotifyRow(0, ALC_Status);
    EXPECT_TRUE(view.seen.empty());
    EXPECT_EQ(&article->GetMessage(), loaded);
    List().NotifyRow(2, ALC_State);
    // The view hears the kind of change and the row number. The message object stays, as ALC_State
    // is not a change of the stored data.
    EXPECT_EQ(view.seen, (std::vector<NoticeLog::Seen>{{ALH_Row, ALC_State, 2}}));
    EXPECT_EQ(&article->GetMessage(), loaded);
    List().NotifyRow(2, ALC_Status);
    // ALC_Status does count as a change of the stored data, so here the object must be a different
    // one.
    EXPECT_NE(&article->GetMessage(), loaded);
    EXPECT_TRUE(article->GetMessage().IsStored());
    // The whole list changed: read again, and the views hear it.
    loaded = &article->GetMessage();
    view.seen.clear();
    List().NotifyAll();
    EXPECT_NE(&article->GetMessage(), loaded);
    EXPECT_EQ(view.seen, (std::vector<NoticeLog::Seen>{{ALH_All, 0, 0}}));

    // A row before it goes: the document moves with its message and tells nobody.
    view.seen.clear();
    {
        // The list is locked while its rows are deleted. The inner block releases the lock before
        // the checks below go back to the document and the list.
        ArticleListLock lock(List());
        ASSERT_TRUE(List().GetData()->DeleteRows(testsupport::BitSetOf({0}), true));
    }
    // With row 0 gone, the document's row 2 becomes row 1. Element 6 of the view's document key
    // carries the row number and has to move with it.
    EXPECT_EQ(article->GetRowNumber(), 1);
    EXPECT_EQ(view.GetDocKey()[6], 1u);
    EXPECT_TRUE(view.seen.empty());
    // Asks the list itself, to prove that row 1 is still the same mail and not merely a matching
    // number.
    EXPECT_EQ(List().GetRow(1, true).header->GetSubject(), std::string("pictures"));

    // Its own row goes: row -1, an empty message, one renumbering notice.
    EXPECT_TRUE(article->Delete(true));
    // From here on -1 stands for "no row". The document object outlives its row, so the calls
    // below must cope with that: no parts, no valid row, an empty selection.
    EXPECT_EQ(article->GetRowNumber(), -1);
    EXPECT_TRUE(article->IsClosing());
    EXPECT_FALSE(article->GetMessage().IsStored());
    EXPECT_EQ(article->GetPartCount(), 0);
    EXPECT_FALSE(article->IsRowValid());
    EXPECT_TRUE(article->GetRowSelection().IsEmpty());
    ASSERT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(view.seen[0].hint, ALH_Renumbered);

    // A later notice for row 0 does not make it another message.
    List().NotifyRow(0, ALC_Status);
    // Row 0 now holds "one". If the document answered this notice, it would turn into that mail
    // while the view still shows the deleted one.
    EXPECT_EQ(article->GetRowNumber(), -1);
    EXPECT_FALSE(article->GetMessage().IsStored());
    EXPECT_EQ(view.seen.size(), 1u);
}

// Rows without any stored record (as an NZB file's rows are) have no store block:
// each still has a document of its own.
TEST_F(ArticleDocTest, RowsWithoutAStoreBlockAreDocumentsOfTheirOwn)
{
    Receive(PlainMail("a"));
    Receive(PlainMail("b"));
    {
        ArticleListLock lock(List());
        for (int32_t row : {0, 1}) {
            ArticleRec record;
            ASSERT_TRUE(List().GetData()->ReadRecord(row, record));
            // Both rows get store block 0. If documents were told apart by the store block alone,
            // the second view would be given the first view's document.
            record.SetStoreBlock(0);
            record.SetStatus(0);
            List().GetData()->WriteRecord(row, record);
        }
    }
    ArticleView first(List().GetPosition(0));
    ArticleView second(List().GetPosition(1));
    ASSERT_NE(first.GetArticle(), nullptr);
    ASSERT_NE(second.GetArticle(), nullptr);
    // Two objects and two row numbers: the rows are told apart by their position, as nothing else
    // in the store block could do it.
    EXPECT_NE(first.GetArticle(), second.GetArticle());
    EXPECT_EQ(first.GetArticle()->GetRowNumber(), 0);
    EXPECT_EQ(second.GetArticle()->GetRowNumber(), 1);
}

TEST_F(ArticleDocTest, TheHeaderListsFollowShowAllAndTheKindOfMessage)
{
    ArticleStatics& statics = ArticleStatics::Get();
    struct Case {
        // showAll and mail are what goes into Select; mode and empty are what should come out. In
        // this table mode 2 goes with all fields and mode 1 with the base fields.
        bool showAll, mail;
        int mode;
        bool empty;
    } cases[] = {
        {true, false, 2, true},   // news, all fields: empty by default, so every field
        {true, true, 2, true},    // mail, all fields
        {false, true, 1, false},  // mail, base fields: "!To,!Subject,!From,!Date,Cc,Bcc"
        {false, false, 1, true},  // news, base fields: empty, yet the list's own mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showAll << c.mail);
        int mode = 0;
        // Select returns the chosen list and writes its mode through the last argument. Mode
        // starts at 0, which no case expects, so a mode that was not written would show.
        EXPECT_EQ(statics.Select(c.showAll, c.mail, mode).IsEmpty(), c.empty);
        EXPECT_EQ(mode, c.mode);
    }
    int mode = 0;
    // Headers of attached messages have lists of their own. The base list has entries, while the
    // list for all fields is empty.
    EXPECT_FALSE(statics.SelectAttached(false, mode).IsEmpty());
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(statics.SelectAttached(true, mode).IsEmpty());
    EXPECT_EQ(mode, 2);

    // The display text shows what the chosen list says.
    const int32_t row = Receive(PictureMail("fields"));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    // Formats the document into a string, failing the test if FormatText refuses. The flag chooses
    // between the base fields and all fields.
    auto text = [&](bool showAll) {
        std::ostringstream out;
        uint32_t locale = 0;
        EXPECT_TRUE(article.FormatText(showAll, false, out, locale));
        return out.str();
    };
    const std::string base = text(false);
    EXPECT_NE(base.find("Subject: fields"), std::string::npos) << base;
    // PictureMail writes no Date header, so this line can come only from the "!Date" entry of the
    // base list.
    EXPECT_NE(base.find("Date:"), std::string::npos) << "a '!' field shows even when missing";
    // The mail does have a Message-ID, but the base list does not name it. The same field must
    // appear below, where all fields are shown.
    EXPECT_EQ(base.find("Message-ID:"), std::string::npos) << base;
    EXPECT_NE(base.find("Three pictures."), std::string::npos);
    const std::string all = text(true);
    EXPECT_NE(all.find("Message-ID: <fields@example.com>"), std::string::npos) << all;
    EXPECT_NE(all.find("MIME-Version: 1.0"), std::string::npos);
}

// The HTML page formatter gets the lists the display text would use, and the message
// while no worker can change it.
TEST_F(ArticleDocTest, TheHtmlFormatterGetsTheChosenListsUnderTheMessageLock)
{
    // Stands in for the page formatter and notes what FormatMessage is given, and whether the
    // message lock is held during the call.
    class Recorder : public ArticleHtmlFormatter {
    public:
        bool FormatMessage(Article& article, Message& message, int headerMode, HeaderFieldChoice& headers,
                           int attachedMode, HeaderFieldChoice& attached) override
        {
            // The attempt is made on another thread, because a lock that its owner may enter again
            // would let the calling thread in and prove nothing. If the attempt succeeds, the lock
            // is given back at once.
            std::thread other([&] {
                if (article.GetMessageLock().TryEnter()) {
                    article.GetMessageLock().Leave();
                    lockedAgainstWorkers = false;
                } else {
                    lockedAgainstWorkers = true;
                }
            });
            // Waiting here means the flag is written before the test reads it, so a plain bool is
            // enough.
            other.join();
            stored = message.IsStored();
            modes = {headerMode, attachedMode};
            // Addresses are kept, so the test can tell that the formatter gets the shared lists
            // themselves and not copies with the same content.
            lists = {&headers, &attached};
            return true;
        }
        bool lockedAgainstWorkers = false;
        bool stored = false;
        std::pair<int, int> modes;
        std::pair<HeaderFieldChoice*, HeaderFieldChoice*> lists;
    };
    const int32_t row = Receive(PictureMail("html"));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    for (bool showAll : {false, true}) {
        SCOPED_TRACE(showAll);
        Recorder recorder;
        EXPECT_TRUE(article.FormatHtml(recorder, showAll));
        EXPECT_TRUE(recorder.lockedAgainstWorkers);
        EXPECT_TRUE(recorder.stored);
        int mode = 0, attachedMode = 0;
        // The second argument is true because the row is a mail. The expected values come from the
        // same two selections the document has to make.
        HeaderFieldChoice* headers = &ArticleStatics::Get().Select(showAll, true, mode);
        HeaderFieldChoice* attached = &ArticleStatics::Get().SelectAttached(showAll, attachedMode);
        EXPECT_EQ(recorder.modes, std::make_pair(mode, attachedMode));
        EXPECT_EQ(recorder.lists, std::make_pair(headers, attached));
    }
}

TEST_F(ArticleDocTest, PartsAreViewableOnlyInsideTheMessageAndNotAsAttachments)
{
    const int32_t row = Receive(PictureMail("view"));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    const int32_t count = article.GetPartCount();
    int32_t textPart = -1;
    // Looks for the first data part that is not a real attachment, which in this mail is the text.
    // The loop ends as soon as textPart is set.
    for (int32_t i = 0; i < count && textPart < 0; ++i)
        if (article.GetMessage().GetParts().GetAtConst(i).IsDataPart() &&
            !article.GetMessage().GetParts().GetAtConst(i).IsRealAttachment())
            textPart = i;
    ASSERT_GE(textPart, 0);
    EXPECT_TRUE(article.IsPartViewable(textPart));
    EXPECT_FALSE(article.IsPartViewable(PartNamed(article, "one.png")));
    // -1 and count lie just outside the valid range 0 to count - 1, so both ends are tested.
    EXPECT_FALSE(article.IsPartViewable(-1));
    EXPECT_FALSE(article.IsPartViewable(count));
    // Starts as true, so the check below shows that IsHtml clears the flag even when it returns
    // false.
    bool isHtml = true;
    EXPECT_FALSE(article.IsHtml(isHtml));
    EXPECT_FALSE(isHtml);
    EXPECT_FALSE(article.HasHtmlBody());
}

TEST_F(ArticleDocTest, SavedPartsAreByteEqualAndAKeptMessageKeepsItsFiles)
{
    const int32_t row = Receive(PictureMail("save"));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    // Listens to the list and not to the document, since saving a part must be announced to
    // everyone who shows the row.
    HintLog listLog(ArticleList::MakeKey(kFolder), false, false);
    const std::string dir = testsupport::MakeTempDir("articlesave");
    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        const int32_t part = PartNamed(article, picture.name);
        ASSERT_GE(part, 0);
        const std::string path = dir + "/" + picture.name;
        ASSERT_TRUE(article.SavePart(part, path, false));
        EXPECT_EQ(testsupport::ReadFileText(path), picture.bytes);
    }
    // One notice for each saved part, all for the same row and the same kind of change.
    EXPECT_EQ(listLog.seen.size(), Pictures().size());
    for (const auto& seen : listLog.seen)
        EXPECT_EQ(seen, (HintLog::Seen{ALH_Row, ALC_Attachments, row}));
    listLog.seen.clear();
    // A part number outside the range is refused, and the list hears nothing of it.
    EXPECT_FALSE(article.SavePart(-1, dir + "/none", false));
    EXPECT_FALSE(article.SavePart(article.GetPartCount(), dir + "/none", false));
    EXPECT_TRUE(listLog.seen.empty());

    // Kept: the whole message keeps its files; a range of it does not.
    article.ToggleKept();
    // ToggleKept flips the state, so the test makes sure the row really is kept before it relies
    // on that.
    ASSERT_TRUE(article.GetRow(false).kept);
    EXPECT_FALSE(article.DeleteAttachments(0, kArticleAllParts));
    for (const Picture& picture : Pictures())
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + picture.name)) << picture.name;
    const int32_t png = PartNamed(article, "one.png");
    // The range is half open: png to png + 1 names one part. Its file goes although the message is
    // kept, and two.jpg stays.
    EXPECT_TRUE(article.DeleteAttachments(png, png + 1));
    EXPECT_FALSE(std::filesystem::exists(dir + "/one.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/two.jpg"));
    // Not kept: the whole message goes.
    article.ToggleKept();
    ASSERT_FALSE(article.GetRow(false).kept);
    // The first file is already gone by now. Deleting the whole range still succeeds and removes
    // the other two.
    EXPECT_TRUE(article.DeleteAttachments(0, kArticleAllParts));
    EXPECT_FALSE(std::filesystem::exists(dir + "/two.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/three.gif"));
    std::filesystem::remove_all(dir);
}

TEST_F(ArticleDocTest, TheAttachmentFolderReachesItsProgramAsOneArgument)
{
    const int32_t row = Receive(PictureMail("folder"));
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();
    const std::string base = testsupport::MakeTempDir("articlefolder");
    // The name holds an apostrophe, double quotes, spaces, a semicolon and a $(...) that a shell
    // would run. It ends in a slash, so a file name can be appended directly, and the command is
    // expected to carry that slash too.
    const std::string dir = base + "/it's \"here\" $(touch gotcha); x/";
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    ASSERT_TRUE(article.SavePart(PartNamed(article, "two.jpg"), dir + "two.jpg", false));

    testsupport::RecordingSpawner spawner;
    article.OpenAttachmentFolder(0, kArticleAllParts);
    ASSERT_EQ(spawner.Commands().size(), 1u);
    // Two elements, the program and the unchanged path. If the quotes or spaces in the path were
    // parsed, it would come apart into more arguments.
    EXPECT_EQ(spawner.Commands()[0], (platform::CommandArgs{"xdg-open", dir}));

    // A program that cannot start: the folder error with the launcher's text.
    testsupport::ScopedStrings strings({{11138, "The program could not be started:\n%s"}});
    spawner.SetResult(ENOENT);
    try {
        article.OpenAttachmentFolder(0, kArticleAllParts);
        ADD_FAILURE() << "no error";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetCode(), XErrorCode(0x23C827F));
        // The error brings finished text instead of the number of a message, and -1 says so.
        EXPECT_EQ(error.GetMsgId(), -1);
        EXPECT_NE(error.GetText().find("could not be started"), std::string::npos) << error.GetText();
        EXPECT_NE(error.GetText().find("gotcha"), std::string::npos) << "the command is named";
    }

    // Nothing saved in the range: the folder's attachment directory.
    spawner.SetResult(0);
    // one.png was not saved, unlike two.jpg, so this range has no file whose folder could be
    // opened.
    const int32_t png = PartNamed(article, "one.png");
    article.OpenAttachmentFolder(png, png + 1);
    // The failed start was recorded as well, so this command is the third and has index 2.
    ASSERT_EQ(spawner.Commands().size(), 3u);
    GroupPropsBase props;
    List().GetGroupProps(props, true);
    std::string folderDir;
    props.GetAttachmentDir(folderDir, false, true, false);
    EXPECT_EQ(spawner.Commands()[2], (platform::CommandArgs{"xdg-open", folderDir}));
    std::filesystem::remove_all(base);
}

TEST_F(ArticleDocTest, RowCommandsActOnTheDocumentsRowOnly)
{
    Receive(PlainMail("other"));
    const int32_t row = Receive(PlainMail("this"));
    // Only a row without its body can be marked for retrieval or retrieved.
    MakeHeaderOnly(row);
    ArticleView view(List().GetPosition(row));
    Article& article = *view.GetArticle();

    // The toggles return the state before the call: false means the row has just been marked, true
    // that the mark was just removed.
    EXPECT_FALSE(article.ToggleMarked()) << "it has just marked the row";
    EXPECT_TRUE(List().GetRow(row, false).retrievalMarked);
    EXPECT_FALSE(List().GetRow(0, false).retrievalMarked);
    EXPECT_TRUE(article.ToggleMarked());
    EXPECT_FALSE(List().GetRow(row, false).retrievalMarked);

    EXPECT_FALSE(article.ToggleWatched(false)) << "watched afterwards";
    // In the row's mark, 1 means watched, 2 ignored and 0 neither.
    EXPECT_EQ(List().GetRow(row, false).mark, 1);
    EXPECT_TRUE(article.ToggleWatched(false));
    EXPECT_EQ(List().GetRow(row, false).mark, 0);
    EXPECT_FALSE(article.ToggleIgnored(true)) << "not ignored before";
    EXPECT_EQ(List().GetRow(row, false).mark, 2);
    EXPECT_TRUE(article.ToggleIgnored(true));
    // Row 0 must have kept its mark through all of these toggles.
    EXPECT_EQ(List().GetRow(0, false).mark, 0);

    article.SetRead(true);
    EXPECT_FALSE(List().GetRow(row, false).unread);
    EXPECT_TRUE(List().GetRow(0, false).unread);
    article.SetRead(false);
    EXPECT_TRUE(List().GetRow(row, false).unread);

    EXPECT_TRUE(article.RetrieveBody(true, false));
    ASSERT_EQ(m_retrieval.started.size(), 1u);
    // The rows of the retrieval are a set, and this document's row must be its sole member.
    EXPECT_EQ(testsupport::Members(m_retrieval.started[0].rows), std::vector<int>{row});
    EXPECT_EQ(m_retrieval.started[0].taskType, 2);

    // A row beyond the end of the list: nothing happens.
    DocKey beyond = List().GetPosition(row);
    beyond[3] = kRowPositionTag | 40;
    beyond[6] = 40;
    ArticleView lost(beyond);
    // A document is still made for such a key. It has no valid row, so its commands do nothing and
    // its message is empty.
    ASSERT_NE(lost.GetArticle(), nullptr);
    EXPECT_FALSE(lost.GetArticle()->IsRowValid());
    EXPECT_FALSE(lost.GetArticle()->RetrieveBody(false, false));
    EXPECT_EQ(m_retrieval.started.size(), 1u);
    EXPECT_FALSE(lost.GetArticle()->GetMessage().IsStored());
}

// The application's view-binary event (a body fetched to be opened or saved) reaches
// the row's document through the handler registered at start-up.
TEST_F(ArticleDocTest, TheViewBinaryEventOpensOrSavesTheRowsAttachments)
{
    // The setter returns the handler it replaces. Setting null and putting the handler back at
    // once is how the test gets hold of it.
    ViewBinaryHandler handler = SetViewBinaryHandler(nullptr);
    SetViewBinaryHandler(handler);
    ASSERT_TRUE(handler);
    const int32_t plain = Receive(PlainMail("nothing"));
    const int32_t row = Receive(PictureMail("open", 1, 2));  // a JPEG, a type opened without asking

    testsupport::RecordingSpawner spawner;
    // The first argument chooses the action: 2 opens the attachments, and 1, further down, saves
    // them.
    handler(2, List().GetPosition(plain));
    EXPECT_TRUE(spawner.Commands().empty()) << "nothing to open";
    handler(2, List().GetPosition(row));
    ASSERT_EQ(spawner.Commands().size(), 1u);
    // The file to open is the last argument of the command. Its content is checked and the file is
    // then removed, as opening had written it to disk.
    const std::string opened = spawner.Commands()[0].back();
    EXPECT_EQ(testsupport::ReadFileText(opened), Pictures()[1].bytes) << opened;
    EXPECT_FALSE(List().GetRow(row, false).unread) << "an opened message is read";
    std::filesystem::remove(opened);

    // Saving runs under the program's progress window.
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    GroupPropsBase props;
    List().GetGroupProps(props, true);
    std::string folderDir;
    props.GetAttachmentDir(folderDir, false, true, false);
    handler(1, List().GetPosition(row));
    // The directory ends with its separator, so the name is appended directly.
    EXPECT_EQ(testsupport::ReadFileText(folderDir + "two.jpg"), Pictures()[1].bytes);
    // Only the file saved here goes: the folder's attachment directory may be the
    // user's home directory.
    std::filesystem::remove(folderDir + "two.jpg");
}

// The list's attachment commands reach stored messages through the document.
TEST_F(ArticleDocTest, TheListsAttachmentCommandsOpenTheRealDocument)
{
    ASSERT_NE(GetArticleOpener(), nullptr);
    const int32_t row = Receive(PictureMail("list"));
    const std::string dir = testsupport::MakeTempDir("articlelist");
    {
        // The block ends the view before the list's command runs, so the test itself no longer
        // holds the document open. The path of the saved file has to be found from what the list
        // has stored.
        ArticleView view(List().GetPosition(row));
        Article& article = *view.GetArticle();
        ASSERT_TRUE(article.SavePart(PartNamed(article, "one.png"), dir + "/one.png", false));
    }
    ASSERT_TRUE(std::filesystem::exists(dir + "/one.png"));
    List().DeleteSavedFiles(testsupport::BitSetOf({row}));
    EXPECT_FALSE(std::filesystem::exists(dir + "/one.png"));

    testsupport::RecordingSpawner spawner;
    EXPECT_TRUE(List().OpenAttachmentFolder(row));
    EXPECT_EQ(spawner.Commands().size(), 1u);
    // There is no such row, so the call reports failure.
    EXPECT_FALSE(List().OpenAttachmentFolder(row + 5));

    // Launching from the list opens the stored message's attachment (a JPEG, a type
    // opened without asking) and marks the message read.
    const int32_t jpeg = Receive(PictureMail("launch", 1, 2));
    ASSERT_TRUE(List().LaunchAttachments(testsupport::BitSetOf({jpeg}), false, false));
    // One command came from opening the folder and one from this launch. The refused call for row
    // + 5 added none.
    ASSERT_EQ(spawner.Commands().size(), 2u);
    const std::string opened = spawner.Commands()[1].back();
    EXPECT_EQ(testsupport::ReadFileText(opened), Pictures()[1].bytes);
    EXPECT_FALSE(List().GetRow(jpeg, false).unread);
    std::filesystem::remove(opened);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace articledoctest
