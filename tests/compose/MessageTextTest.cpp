// The readable text of stored messages, with the collaborators the program registers:
// the body line parser that finds the parts, the display's directive lines and the
// composition's quoting writer. The HTML side is a double until the display's page
// filter exists. Most messages are the Python test suite's sample mails.
#include "content/MessageText.h"

#include "content/BodyStreams.h"
#include "content/HeaderFieldChoice.h"
#include "content/LineOutFilter.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "display/text/DirectiveLines.h"
#include "sessions/BodyLineProcessor.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace messagetexttest {

// The trailing slash belongs to the value, because SampleMail puts the bare file name straight
// behind it.
const char kSampleMailDir[] = "/usr/lib/python3.11/test/test_email/data/";

// A sample mail with CR LF line ends, as a server delivers it.
std::string SampleMail(const std::string& name)
{
    // Binary mode hands over the bytes as they are on disk, so the loop below alone decides what
    // the line ends look like.
    std::ifstream in(std::string(kSampleMailDir) + name, std::ios::binary);
    // This is an EXPECT because the function returns a string, and ASSERT macros need a void
    // function. With a missing file the text stays empty, so the test goes on and fails later on
    // content as well; the message here names the cause.
    EXPECT_TRUE(in.good()) << name << " is missing: the package libpython3.11-testsuite brings it";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string crlf;
    for (char c : text) {
        // A CR is added only where the output does not already end in one: "a\nb" becomes
        // "a\r\nb", while "a\r\nb" passes unchanged. The empty check comes first because back() on
        // an empty string is undefined, which matters for a file that starts with a line feed.
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r'))
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The display's HTML side: the page filter keeps every line, the conversion drops the
// markup. It remembers the last page it converted.
class HtmlDouble : public HtmlTextServices {
public:
    class PageFilter : public LineOutFilter {
    public:
        explicit PageFilter(std::ostream& page) : m_page(page) {}
        // The sync has to happen in this destructor. Once it has finished, the object is no longer
        // a PageFilter, and a line handed out by the base class would not reach OnLine below.
        ~PageFilter() override { pubsync(); }

    protected:
        void OnLine(char* text, int32_t length, bool) override { m_page.write(text, length); }

    private:
        // Borrowed, not owned: the stream must outlive the filter, since even the destructor may
        // still write to it.
        std::ostream& m_page;
    };
    std::unique_ptr<LineOutFilter> NewPageFilter(std::ostream& page) override
    {
        return std::make_unique<PageFilter>(page);
    }
    // A one-pass strip with a single flag, enough for the small pages used here: "<p>Hello
    // <b>page</b></p>\r\n</div>" gives "Hello page\r\n". Entities are not decoded and the
    // character map is ignored, so expected texts should stay plain ASCII.
    std::string PageToText(const char* page, size_t length, MimeMapRef&) override
    {
        // The page is kept as it came in, before the markup goes, so that a test can check what
        // the renderer added to it.
        lastPage.assign(page, length);
        std::string text;
        bool inTag = false;
        for (size_t i = 0; i < length; ++i) {
            // The angle brackets themselves are dropped in either state. A '<' without its '>'
            // swallows the rest of the page.
            if (page[i] == '<')
                inTag = true;
            else if (page[i] == '>')
                inTag = false;
            else if (!inTag)
                text += page[i];
        }
        return text;
    }
    // Overwritten by each conversion. A check on it has to come after the message it is about,
    // with no other HTML page converted in between.
    std::string lastPage;
};

// Records the calls of LoadImageParts in order. The bytes are copied out during the call, so
// nothing here depends on how long the stream lives, and a null stream is kept apart from an empty
// one by hasStream.
class Images : public ImagePartStore {
public:
    void AddImage(int32_t index, std::istream* data, int64_t size) override
    {
        std::string bytes;
        if (data)
            bytes.assign(std::istreambuf_iterator<char>(*data), std::istreambuf_iterator<char>());
        received.push_back({index, data != nullptr, size, bytes});
    }
    struct Image {
        int32_t index;
        bool hasStream;
        int64_t size;
        std::string bytes;
    };
    std::vector<Image> received;
};

class MessageTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Setting null first returns the factory that was registered before, which TearDown puts
        // back. Reading it after InstallBodyLineParser would save the test's own parser instead.
        m_previousParser = SetBodyParserFactory(nullptr);
        InstallBodyLineParser();
        m_previousHtml = SetHtmlTextServices(&m_html);
        m_dir = testsupport::MakeTempDir("messagetext");
        m_file = std::make_unique<BlkFile>(m_dir + "/MSGS.DAT", 512, true);
        // Saved because HasHtmlPartLooksWhereTheDisplayWould changes this setting, which lives
        // outside the fixture.
        m_htmlMode = GetParamInt(PRM_Article_HTMLDisplayMode);
    }
    void TearDown() override
    {
        SetParamInt(PRM_Article_HTMLDisplayMode, m_htmlMode);
        // The messages were built with a raw pointer to the block file, so they go before the file
        // does.
        m_messages.clear();
        m_file.reset();
        // The registered pointer refers to a member of this fixture and must be replaced before
        // the fixture is destroyed.
        SetHtmlTextServices(m_previousHtml);
        SetBodyParserFactory(m_previousParser);
    }

    // Stored as the article lists store a retrieved message; its parts are found by
    // the body line parser.
    Message& Store(const std::string& article)
    {
        // The stored record starts with a line holding "1", and the article follows it unchanged.
        const std::string bytes = "1\n" + article;
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        // The writer's first block is the address under which the message finds its bytes again,
        // so the message can be built only after the commit. Holding messages by unique_ptr keeps
        // earlier references valid when the vector grows; some tests use two messages at once.
        m_messages.push_back(
            std::make_unique<Message>(nullptr, m_file.get(), true, false, writer.GetFirstBlock(), 0, false));
        return *m_messages.back();
    }
    // Renders into a string. A refused decode is recorded as a failure, but whatever was written
    // is still returned, so the caller's own checks can show it. The locale that DecodePart
    // reports is dropped.
    static std::string Render(Message& message, const RenderOptions& options)
    {
        std::ostringstream out;
        uint32_t locale = 0;
        EXPECT_TRUE(message.DecodePart(options, out, locale));
        return out.str();
    }
    // Default options mean plain separators; tests of the display text turn plainSeparators off
    // themselves.
    static std::string Plain(Message& message)
    {
        RenderOptions options;
        return Render(message, options);
    }
    // The part list in brief, for messages when a test fails.
    static std::string Parts(Message& message)
    {
        std::string list;
        for (const Attachment& part : message.GetParts().Records())
            list += std::to_string(part.kind) + " L" + std::to_string(part.level) + " " + part.contentType + "; ";
        return list;
    }
    // Returns the index of the first record with this type. Header records are passed over, so
    // that one carrying the same type is not taken for the part itself. When nothing matches, the
    // failure message lists the parts that were found.
    int32_t FindPart(Message& message, const std::string& type)
    {
        const AttachmentList& parts = message.GetParts();
        for (int32_t i = 0; i < parts.GetCount(); ++i)
            if (parts.GetAtConst(i).kind != PART_HEADER && parts.GetAtConst(i).contentType == type)
                return i;
        ADD_FAILURE() << "no " << type << " part in " << Parts(message);
        return -1;
    }

    testsupport::ArchiveStrings m_strings;
    HtmlDouble m_html;
    HtmlTextServices* m_previousHtml = nullptr;
    BodyParserFactory m_previousParser = nullptr;
    std::string m_dir;
    std::unique_ptr<BlkFile> m_file;
    // Declared after m_file, so that by the reverse order of destruction the messages still go
    // first if TearDown did not clear them.
    std::vector<std::unique_ptr<Message>> m_messages;
    int32_t m_htmlMode = 0;
};

// The order of the children is the point: with the page first, the image counts as belonging to it
// and gets no attachment description. The counterpart below starts with plain text, and there both
// children are shown.
const char kRelatedHtmlFirstMail[] =
    "From: a@example.com\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
    "--R\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<p>Hello <b>page</b></p>\r\n"
    "--R\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <i1>\r\n\r\n"
    "R0lGODdhAQABAIAAAP///////ywAAAAAAQABAAACAkQBADs=\r\n--R--\r\n";
const char kRelatedPlainFirstMail[] =
    "From: a@example.com\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
    "--R\r\nContent-Type: text/plain\r\n\r\nplain first\r\n"
    "--R\r\nContent-Type: text/plain\r\n\r\nplain second\r\n--R--\r\n";
// Two empty lines stand before the delimiter line "-- ". Cutting the signature has to take them
// along, while the uncut quote must keep them.
const char kSignatureMail[] =
    "From: a@example.com\r\nSubject: sig\r\n\r\n"
    "Dear all,\r\nthe report is out.\r\n\r\n\r\n-- \r\nJo Smith\r\n";
// The body has a line framed by the control bytes 4 and 5, as a sender could write it. The letter
// after \x04 must not be a hexadecimal digit, or the compiler would read it as part of the escape.
const char kForgedDirectiveMail[] =
    "From: a@example.com\r\nSubject: forged\r\n\r\n"
    "before\r\n\x04TarvoKelmingOsterbayA\x05\r\nafter\r\n";

} // namespace messagetexttest

using namespace messagetexttest;

// Each row lists strings that must appear and strings that must not. Searching for pieces instead
// of comparing whole texts leaves the rest of the sample mails out of the expectation.
TEST_F(MessageTextTest, PlainRenderingShowsTheChosenPartsWithPlainSeparators)
{
    struct Case {
        const char* name;
        std::string article;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {"alternative: the plain text", SampleMail("msg_15.txt"), {"Some removed test."}, {"Some removed text", "<HTML>"}},
        {"an attachment is a description between rules", SampleMail("msg_07.txt"),
         {"Hi there,\r\n\r\nThis is the dingus fish.\r\n", "--------\r\nAttachment\r\ndingusfish.gif\r\n"},
         {"R0lGODdh"}},
        {"related with its HTML page first: the page alone", kRelatedHtmlFirstMail, {"Hello page\r\n"},
         {"Attachment", "R0lGOD"}},
        {"related with plain text first: every child", kRelatedPlainFirstMail,
         {"plain first\r\n--------\r\nplain second\r\n"}, {}},
        {"a further message part gets its own separator", SampleMail("msg_06.txt"),
         {"--------\r\nFurther part of the message\r\n--------\r\n"}, {}},
    };
    for (const Case& c : cases) {
        Message& message = Store(c.article);
        const std::string text = Plain(message);
        for (const std::string& s : c.shown)
            EXPECT_NE(text.find(s), std::string::npos) << c.name << ": missing \"" << s << "\" in\n"
                                                       << text << "\nparts: " << Parts(message);
        for (const std::string& s : c.hidden)
            EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": \"" << s << "\" shown in\n" << text;
    }
    // The HTML page went through the page filter and was closed for the conversion.
    EXPECT_EQ(m_html.lastPage, "<p>Hello <b>page</b></p>\r\n</div>");
}

// Offsets count bytes of the rendered output, one entry per part record, including the records
// that write nothing.
TEST_F(MessageTextTest, OffsetsMarkWhereEachPartBegan)
{
    Message& message = Store(SampleMail("msg_15.txt"));
    std::vector<int64_t> offsets;
    RenderOptions options;
    options.offsets = &offsets;
    const std::string text = Render(message, options);
    const int32_t plain = FindPart(message, "text/plain");
    const int32_t html = FindPart(message, "text/html");
    const int32_t image = FindPart(message, "image/gif");
    // An ASSERT, because the lines below index the vector with record numbers.
    ASSERT_EQ(offsets.size(), size_t(message.GetParts().GetCount()));
    // 18 is the length of "Some removed test.", so exactly that piece is compared at the recorded
    // position.
    EXPECT_EQ(text.compare(size_t(offsets[size_t(plain)]), 18, "Some removed test."), 0) << text;
    // The skipped HTML alternative keeps the offset recorded when it was passed over:
    // where the plain text ended, and the image's description begins.
    EXPECT_EQ(offsets[size_t(html)], offsets[size_t(plain)] + int64_t(std::string("Some removed test. \r\n").size()))
        << text;
    // A part that is passed over writes nothing, so the next one starts at the same offset. Here
    // both lie 21 bytes after the plain text: 18 characters, a space and the line break.
    EXPECT_EQ(offsets[size_t(html)], offsets[size_t(image)]);
    EXPECT_EQ(text.compare(size_t(offsets[size_t(image)]), 20, "--------\r\nAttachment"), 0) << text;

    // Raw: every part's offset moves with the header that is left out.
    offsets.clear();
    // The offsets pointer is still set in the options, so this run fills the cleared vector anew.
    options.raw = true;
    const std::string source = Render(message, options);
    EXPECT_EQ(source.compare(size_t(offsets[size_t(plain)]), 18, "Some removed test."), 0) << source;
}

TEST_F(MessageTextTest, HeaderBlocksInTheirModes)
{
    Message& message = Store(SampleMail("msg_07.txt"));
    RenderOptions options;
    options.headerMode = MessageTextRenderer::kFieldLines;
    std::string text = Render(message, options);
    // rfind with position 0 can match at the start only, which makes this a test for a prefix.
    EXPECT_EQ(text.rfind("MIME-Version: 1.0\r\nFrom: Barry <barry@digicool.com>\r\n", 0), 0) << text;
    EXPECT_NE(text.find("Subject: Here is your dingus fish\r\n"), std::string::npos);

    // Through a field list: only its fields, in its order, then the text.
    HeaderFieldChoice list("!Cc,Subject,From");
    // The formatter is passed as a raw pointer, so the list has to live until the rendering is
    // done.
    options.headerMode = MessageTextRenderer::kFormatterHeader;
    options.headerFormatter = &list;
    text = Render(message, options);
    // The order follows the list and not the mail, where From comes before Subject. The entry
    // marked with "!" is expected even with nothing after its colon.
    EXPECT_EQ(text.rfind("Cc: \r\nSubject: Here is your dingus fish\r\nFrom: Barry <barry@digicool.com>\r\n"
                         "--------\r\nHi there,",
                         0),
              0)
        << text;

    // An empty list shows every field.
    HeaderFieldChoice none("");
    options.headerFormatter = &none;
    text = Render(message, options);
    EXPECT_EQ(text.rfind("MIME-Version: 1.0\r\nFrom: Barry", 0), 0) << text;
    // This field is not in the list used above, so finding it shows that the empty list really
    // lifts the restriction.
    EXPECT_NE(text.find("Content-Type: multipart/mixed"), std::string::npos) << text;
}

TEST_F(MessageTextTest, ASavedPartIsNamedByItsPath)
{
    Message& message = Store(SampleMail("msg_07.txt"));
    const int32_t image = FindPart(message, "image/gif");
    // GetAt gives access to the message's own record, so the rendering below sees the change. The
    // test creates no such file; the description comes from the record.
    message.GetParts().GetAt(image).SetSaved("/home/jo/dingusfish.gif", 1234, 1);
    const std::string text = Plain(message);
    EXPECT_NE(text.find("--------\r\nAttachment\r\nSaved as /home/jo/dingusfish.gif\r\n"), std::string::npos) << text;
}

TEST_F(MessageTextTest, DisplayTextCarriesOnlyTheRenderersOwnDirectives)
{
    Message& message = Store(std::string(kForgedDirectiveMail));
    RenderOptions options;
    options.plainSeparators = false;
    std::string text = Render(message, options);
    // The two control bytes become one space each, so the line keeps its length and its words but
    // no longer starts like a directive.
    EXPECT_NE(text.find("before\r\n TarvoKelmingOsterbayA \r\nafter\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x04'), std::string::npos);

    // With plain separators (search, saving) the bytes stay as they are.
    text = Plain(message);
    EXPECT_NE(text.find("\x04TarvoKelmingOsterbayA\x05"), std::string::npos);

    // The separators of display text are the display's directive lines.
    Message& attached = Store(SampleMail("msg_07.txt"));
    text = Render(attached, options);
    std::istringstream lines(text);
    std::string line;
    int directives = 0;
    // getline leaves the CR at the end of the line, which does not disturb a check of how the line
    // starts.
    while (std::getline(lines, line))
        if (IsDirectiveLineStart(line.c_str(), int32_t(line.size())))
            ++directives;
    EXPECT_EQ(directives, 1) << text;  // the reference to the image
    EXPECT_EQ(text.find("--------"), std::string::npos) << text;
}

TEST_F(MessageTextTest, HasHtmlPartLooksWhereTheDisplayWould)
{
    // The two answers differ on purpose. In the first row an HTML part is found, but the display
    // would choose the plain text, so the result is false while found is true.
    struct Case {
        const char* name;
        std::string article;
        int htmlMode;
        bool result;
        bool found;
    } cases[] = {
        {"alternative, plain preferred", SampleMail("msg_15.txt"), 0, false, true},
        {"alternative, HTML preferred", SampleMail("msg_15.txt"), 1, true, true},
        {"a single HTML part", SampleMail("msg_40.txt"), 0, true, true},
        {"related with its page first", kRelatedHtmlFirstMail, 0, true, true},
        {"text and an image", SampleMail("msg_07.txt"), 1, false, false},
    };
    for (const Case& c : cases) {
        SetParamInt(PRM_Article_HTMLDisplayMode, c.htmlMode);
        Message& message = Store(c.article);
        // Starts as the opposite of the expected value, so a call that leaves its output parameter
        // untouched fails the check.
        bool found = !c.found;
        EXPECT_EQ(message.HasHtmlPart(found), c.result) << c.name << "; parts: " << Parts(message);
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST_F(MessageTextTest, QuoteTextCutsBeforeTheSignatureAndQuotes)
{
    Message& message = Store(std::string(kSignatureMail));
    std::ostringstream quoted;
    // The two flags are tested together, both on here and both off below: once with the cut and
    // the quote marks, once with the body as it is.
    message.QuoteText(0, true, true, quoted);
    // The empty lines before the delimiter are gone too, so no lone ">" trails the quote.
    EXPECT_EQ(quoted.str(), ">Dear all,\r\n>the report is out.\r\n");

    std::ostringstream whole;
    message.QuoteText(0, false, false, whole);
    EXPECT_EQ(whole.str(), "Dear all,\r\nthe report is out.\r\n\r\n\r\n-- \r\nJo Smith\r\n");

    // Without a delimiter line only the final line break goes.
    Message& plain = Store(SampleMail("msg_01.txt"));
    std::ostringstream text;
    plain.QuoteText(0, true, true, text);
    // Empty lines get a mark of their own. "-Me" is not a delimiter line, so it stays.
    EXPECT_EQ(text.str(), ">\r\n>Hi,\r\n>\r\n>Do you like this message?\r\n>\r\n>-Me\r\n");
}

TEST_F(MessageTextTest, AttachmentNamesRowsAndImages)
{
    Message& message = Store(SampleMail("msg_22.txt"));
    EXPECT_EQ(message.GetAttachmentNames(), "wibble.JPG, wibble2.JPG") << Parts(message);

    Message& fish = Store(SampleMail("msg_07.txt"));
    const int32_t image = FindPart(fish, "image/gif");
    EXPECT_EQ(fish.GetAttachmentNames(), "dingusfish.gif") << Parts(fish);

    const wxIcon* icon = nullptr;
    std::string description, name, size, status;
    Attachment& part = fish.GetParts().GetAt(image);
    part.DescribeForList(icon, description, name, size, status);
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(name, "dingusfish.gif");
    // Only the presence of a size text is checked, which leaves its format and unit open.
    EXPECT_FALSE(size.empty());
    // A copy, so the flag set next does not touch the message's own record.
    Attachment detached = part;
    detached.SetExternal(true);
    detached.DescribeForList(icon, description, name, size, status);
    EXPECT_EQ(name, "Detached: dingusfish.gif");

    // The stored image decoded; an external part whose file is gone hands nothing;
    // an index past the records ends the run.
    Images images;
    uint32_t locale = 0;
    fish.GetParts().Append(detached);
    fish.GetParts().GetAt(fish.GetParts().GetTotal() - 1).SetSaved(m_dir + "/gone.gif", 10, 1);
    const int32_t missing = fish.GetParts().GetTotal() - 1;
    // The index 99 lies past the records and stops the run, so the valid image index after it is
    // not served again. That is why two calls are expected for four indexes.
    fish.GetParts().LoadImageParts(m_file.get(), locale, images, {image, missing, 99, image}, nullptr);
    ASSERT_EQ(images.received.size(), 2u);
    EXPECT_EQ(images.received[0].index, image);
    EXPECT_EQ(images.received[0].bytes.substr(0, 6), "GIF87a");
    // The reported size is that of the decoded bytes, not of the base64 text in the store.
    EXPECT_EQ(images.received[0].size, int64_t(images.received[0].bytes.size()));
    EXPECT_EQ(images.received[1].index, missing);
    EXPECT_FALSE(images.received[1].hasStream);
    EXPECT_EQ(images.received[1].size, 0);

    bool stop = true;
    images.received.clear();
    // The stop flag is already set before the call, so not even the first image is handed over.
    fish.GetParts().LoadImageParts(m_file.get(), locale, images, {image}, &stop);
    EXPECT_TRUE(images.received.empty());
}
