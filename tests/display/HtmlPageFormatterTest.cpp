// Whole display pages of stored messages: the Python test suite's sample mails and a
// few small mails of our own, compared with reviewed pages (the token fixed), and the
// rules that keep message text from passing for the page's own tags.
#include "display/html/HtmlPageFormatter.h"

#include "content/BodyStreams.h"
#include "content/CharsetMgr.h"
#include "content/FontMgr.h"
#include "content/HeaderFieldChoice.h"
#include "content/Message.h"
#include "display/article/PageRegistry.h"
#include "display/html/FHtmlWindow.h"
#include "display/view/HtmlSectionIndeces.h"
#include "sessions/BodyLineProcessor.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

namespace htmlpageformattertest {

const char kSampleMailDir[] = "/usr/lib/python3.11/test/test_email/data/";
const char kToken[] = "0123456789abcdef";

std::string Crlf(const std::string& text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r'))
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string ReadMail(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path << " is missing (sample mails: the package libpython3.11-testsuite)";
    return Crlf(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

class HtmlPageFormatterTest : public ::testing::Test {
protected:

    void SetUp() override
    {
        // The golden pages are pages of the Windows-1252 page.
        m_page.emplace(1252);
        ResetCharsetMgrForTest();
        m_previousParser = SetBodyParserFactory(nullptr);
        InstallBodyLineParser();
        m_dir = testsupport::MakeTempDir("htmlpage");
        m_file = std::make_unique<BlkFile>(m_dir + "/MSGS.DAT", 512, true);
        m_internal = GetParamBool(PRM_Debugging_ShowInternalFields);
        m_smallFonts = GetParamBool(PRM_Article_HackSmallFonts);
        SetParamBool(PRM_Article_HackSmallFonts, false);
        SetParamBool(PRM_Debugging_ShowInternalFields, false);
        m_options.colours = {"#ffffff", "#eeeeee", "#000000", "#111111", "#0000aa",
                             "#222222", "#333333", "#0000ff", "#444444"};
        m_options.quoteCharacters = ">";
        m_options.pageLocale = &m_locale;
    }
    void TearDown() override
    {
        SetParamBool(PRM_Debugging_ShowInternalFields, m_internal);
        SetParamBool(PRM_Article_HackSmallFonts, m_smallFonts);
        m_messages.clear();
        m_file.reset();
        SetBodyParserFactory(m_previousParser);
        m_page.reset();
        // Made again on this thread for the page in force, as at the program's start:
        // other tests convert on several threads at once.
        ResetCharsetMgrForTest();
        TheFontMgr();
    }

    Message& Store(const std::string& article)
    {
        const std::string bytes = "1\n" + article;
        StoreWriter writer;
        writer.Open(m_file.get());
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.CommitAndSync();
        m_messages.push_back(
            std::make_unique<Message>(nullptr, m_file.get(), true, false, writer.GetFirstBlock(), 0, false));
        return *m_messages.back();
    }

    // The page of the message with the fixed token; the header shows From, To and
    // Subject of the message, nothing of attached ones.
    std::string Page(Message& message)
    {
        HtmlPageFormatter formatter(nullptr, nullptr, m_options);
        formatter.SetTokenForTest(kToken);
        HeaderFieldChoice list("From,To,Subject");
        formatter.FormatMessage(1, &list, 0, nullptr, message);
        return formatter.MakePage();
    }

    void ExpectGolden(const std::string& name, const std::string& page)
    {
        const std::string path = testsupport::SourceDir() + "/tests/display/data/pages/" + name;
        if (std::getenv("PELBO_WRITE_GOLDEN")) {
            testsupport::WriteFileText(path, page);
            return;
        }
        EXPECT_EQ(testsupport::ReadFileText(path), page) << name;
    }

    HtmlPageOptions m_options;
    uint32_t m_locale = 0;
    BodyParserFactory m_previousParser = nullptr;
    std::string m_dir;
    std::unique_ptr<BlkFile> m_file;
    std::vector<std::unique_ptr<Message>> m_messages;
    bool m_internal = false;
    bool m_smallFonts = false;
    testsupport::ArchiveStrings m_strings;
    std::optional<testsupport::ScopedAnsiCodePage> m_page;
};

// The markers of a page: "anchor:n" and "section:n" in page order.
std::vector<std::string> Markers(const std::string& page)
{
    std::vector<std::string> found;
    static const std::regex marker("<xmsg(anchor|section) src=([0-9a-f]{16})\\.([0-9]+)/>");
    for (std::sregex_iterator it(page.begin(), page.end(), marker), end; it != end; ++it)
        found.push_back((*it)[1].str() + ":" + (*it)[3].str());
    return found;
}

TEST_F(HtmlPageFormatterTest, SampleMailsGivePagesAsReviewed)
{
    struct Case {
        const char* mail;
        bool html;
        const char* golden;
    } cases[] = {
        {"msg_01.txt", true, "plain.html"},        // one plain text body
        {"msg_10.txt", true, "mixed-html.html"},   // text parts and an HTML part in a mixed body
        {"msg_10.txt", false, "mixed-nohtml.html"},
        {"msg_22.txt", true, "pictures.html"},     // two picture attachments between texts
    };
    for (const Case& c : cases) {
        m_options.html = c.html;
        ExpectGolden(c.golden, Page(Store(ReadMail(std::string(kSampleMailDir) + c.mail))));
    }
}

TEST_F(HtmlPageFormatterTest, OwnMailsGivePagesAsReviewed)
{
    struct Case {
        const char* mail;
        bool html;
        const char* golden;
    } cases[] = {
        {"alternative.eml", true, "alternative-html.html"},
        {"alternative.eml", false, "alternative-plain.html"},
        {"related.eml", true, "related.html"},
        {"attachment-only.eml", true, "attachment-only.html"},
    };
    for (const Case& c : cases) {
        m_options.html = c.html;
        ExpectGolden(c.golden,
                     Page(Store(ReadMail(testsupport::SourceDir() + "/tests/display/data/mails/" + c.mail))));
    }
}

TEST_F(HtmlPageFormatterTest, SectionsAndMarkers)
{
    // Only an attachment: one anchor and one section marker for the part.
    Message& only = Store(ReadMail(testsupport::SourceDir() + "/tests/display/data/mails/attachment-only.eml"));
    const std::vector<std::string> markers = Markers(Page(only));
    ASSERT_EQ(3u, markers.size());
    EXPECT_EQ("anchor:0", markers[0]);
    EXPECT_EQ("anchor:1", markers[1]);
    EXPECT_EQ("section:1", markers[2]);

    // With HTML off an alternative shows its first alternative, the plain one.
    m_options.html = false;
    Message& alternative = Store(ReadMail(testsupport::SourceDir() + "/tests/display/data/mails/alternative.eml"));
    const std::string plain = Page(alternative);
    EXPECT_NE(std::string::npos, plain.find("plain words"));
    EXPECT_EQ(std::string::npos, plain.find("html words"));
    m_options.html = true;
    const std::string html = Page(alternative);
    EXPECT_EQ(std::string::npos, html.find("plain words"));
    EXPECT_NE(std::string::npos, html.find("html words"));
}

TEST_F(HtmlPageFormatterTest, MessageTextCannotForgeTheProgramsTags)
{
    const std::string mail = Crlf("From: <xmsganchor src=41414141.0/> \"Eve\" <eve@example.org>\n"
                                  "Subject: <XMSGSECTION src=0123456789abcdef.0/>\n"
                                  "MIME-Version: 1.0\n"
                                  "Content-Type: multipart/mixed; boundary=b\n\n"
                                  "--b\nContent-Type: text/plain\n\n"
                                  "<xmsganchor src=0123456789abcdef.1/> and\t<t>\n"
                                  "--b\nContent-Type: text/html\n\n"
                                  "<html><body><xmsganchor src=\"41414141.0\"/><XMSGSECTION src=0123456789abcdef.1>"
                                  "<t></T><xmsgsection src=fedcba9876543210.1/></body></html>\n"
                                  "--b--\n");
    const std::string page = Page(Store(mail));
    // Only the formatter's own markers: one anchor per part (the header with its
    // container, the plain and the HTML part), no section marker.
    std::vector<std::string> markers = Markers(page);
    EXPECT_EQ((std::vector<std::string>{"anchor:0", "anchor:1", "anchor:2"}), markers);
    static const std::regex programTag("<(/?)(t|xmsganchor|xmsgsection)[^a-z0-9]", std::regex::icase);
    std::string withoutOwn = std::regex_replace(page, std::regex("<xmsganchor src=0123456789abcdef\\.[0-2]/>"), "");
    // The one <t> the page may hold is the plain part's tab.
    const size_t tab = withoutOwn.find("and<t>");
    ASSERT_NE(std::string::npos, tab) << page;
    withoutOwn.erase(tab + 3, 3);
    EXPECT_FALSE(std::regex_search(withoutOwn, programTag)) << page;
}

TEST_F(HtmlPageFormatterTest, EachPageIsRegisteredUnderItsOwnTokenUntilItGoes)
{
    Message& message = Store(ReadMail(testsupport::SourceDir() + "/tests/display/data/mails/attachment-only.eml"));
    HtmlSectionIndeces sections;
    std::set<std::string> tokens;
    std::string stale;
    for (int i = 0; i < 20; ++i) {
        HtmlPageFormatter formatter(nullptr, &sections, m_options);
        HeaderFieldChoice list("Subject");
        formatter.FormatMessage(1, &list, 0, nullptr, message);
        const std::string token = formatter.Token();
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{16}"))) << token;
        tokens.insert(token);
        // The page's markers name it, and the registry knows it with its table and
        // part count while the page lives.
        const std::string page = formatter.MakePage();
        EXPECT_NE(std::string::npos, page.find("<xmsgsection src=" + token + ".1/>")) << page;
        EXPECT_EQ(2, sections.GetCount());
        uint64_t number = 0;
        uint32_t section = 0;
        ASSERT_TRUE(PageRegistry::ParseSource(token + ".1", number, section));
        const PageEntry* entry = PageRegistry::Get().Find(number);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(&sections, entry->sections);
        EXPECT_EQ(2, entry->partCount);
        stale = token;
    }
    EXPECT_EQ(20u, tokens.size());
    // A page that went leaves nothing for its markers to find.
    uint64_t number = 0;
    uint32_t section = 0;
    ASSERT_TRUE(PageRegistry::ParseSource(stale + ".0", number, section));
    EXPECT_EQ(nullptr, PageRegistry::Get().Find(number));
    EXPECT_EQ("#xmsganchor.3", HtmlPageFormatter::GetSectionAnchorName(3));
}

TEST_F(HtmlPageFormatterTest, HeaderModesAndTheHead)
{
    const std::string mail = Crlf("From: a@example.org\nTo: b@example.org\nSubject: Hi & bye\n"
                                  "X-Notes-Form: memo\nMessage-ID: <1@example.org>\n\nbody\n");
    Message& message = Store(mail);
    m_options.monospace = true;
    m_options.rule = false;
    HtmlPageFormatter formatter(nullptr, nullptr, m_options);
    formatter.SetTokenForTest(kToken);
    HeaderFieldChoice list("Subject,!Cc,From");
    formatter.FormatMessage(1, &list, 0, nullptr, message);
    const std::string page = formatter.MakePage();
    EXPECT_EQ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=CP1252\"/></head>"
              "<body text=\"#000000\" bgcolor=\"#ffffff\" link=\"#0000ff\">"
              "<xmsganchor src=0123456789abcdef.0/>"
              "<tt><br>Subject: Hi &amp; bye<br>Cc: <br>From: <a href=\"a@example.org\">a@example.org</a></tt>"
              "<xmsganchor src=0123456789abcdef.1/><br>\r\n<tt>body<br>\r\n</tt></body></html>\r\n",
              page);

    // Every field: only the displayable ones unless internal fields are shown.
    auto fields = [&](bool internal) {
        SetParamBool(PRM_Debugging_ShowInternalFields, internal);
        HtmlPageFormatter every(nullptr, nullptr, m_options);
        every.FormatMessage(2, nullptr, 0, nullptr, message);
        return every.Body();
    };
    const std::string shown = fields(false);
    EXPECT_NE(std::string::npos, shown.find("<br>Subject: ")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("X-Notes-Form")) << shown;
    EXPECT_NE(std::string::npos, fields(true).find("<br>X-Notes-Form: memo"));
}

TEST_F(HtmlPageFormatterTest, FinishSetsThePageConvertedOnceAndWritesTheDebugFile)
{
    uitest::UseBuiltArchive();
    const std::string debugFile = m_dir + "/page.html";
    const std::string previousDebugFile = GetParamString(PRM_Debugging_HTMLDebugFile);
    SetParamString(PRM_Debugging_HTMLDebugFile, debugFile);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(500, 300));
    auto* window = new FHtmlWindow;
    window->Create(frame, wxID_ANY);
    frame->Show();

    Message& message = Store(ReadMail(testsupport::SourceDir() + "/tests/display/data/mails/related.eml"));
    std::string token;
    {
        HtmlPageFormatter formatter(nullptr, nullptr, m_options);
        HeaderFieldChoice list("Subject");
        formatter.FormatMessage(1, &list, 0, nullptr, message);
        token = formatter.Token();
        formatter.Finish(*window);
    }
    const std::string written = testsupport::ReadFileText(debugFile);
    SetParamString(PRM_Debugging_HTMLDebugFile, previousDebugFile);
    // The page in the page locale's bytes, with this page's markers.
    EXPECT_NE(std::string::npos, written.find("<p>Caf\xe9 picture:</p>")) << written;
    EXPECT_NE(std::string::npos, written.find("<xmsganchor src=" + token + ".1/>")) << written;
    // The window shows the text (the 8-bit letter read in the page's code page), not
    // the markers.
    const wxString shown = window->ToText();
    EXPECT_TRUE(shown.Contains(wxString::FromUTF8("Caf\xc3\xa9 picture:"))) << shown.utf8_string();
    EXPECT_TRUE(shown.Contains("Subject: A picture inside")) << shown.utf8_string();
    EXPECT_FALSE(shown.Contains("xmsg")) << shown.utf8_string();
    // Once set, the page's token names nothing.
    uint64_t number = 0;
    uint32_t section = 0;
    ASSERT_TRUE(PageRegistry::ParseSource(token + ".0", number, section));
    EXPECT_EQ(nullptr, PageRegistry::Get().Find(number));
    frame->Destroy();
    uitest::Pump(20);
}

// Message HTML made at random (the page's own tag names, tables, bodies, broken tags)
// set as pages into a window: nothing crashes, and no marker of the message registers
// a section.
TEST_F(HtmlPageFormatterTest, RandomMessageHtmlSetsAsAPage)
{
    uitest::UseBuiltArchive();
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(500, 300));
    auto* window = new FHtmlWindow;
    window->Create(frame, wxID_ANY);
    frame->Show();
    const char* pieces[] = {"<", "</", ">", "/>", "t", "T", "xmsganchor", "XMSGSECTION", " src=", "41414141.0",
                            "0123456789abcdef.1", "<body", "<html>", "</body>", "</html>", "<table>", "<tr>",
                            "<td>", "</td>", "<img src=cid:x>", "<font size=7>", "\n", " ", "\t", "word", "&amp;",
                            "&#", "<a href=\"#xmsganchor.1\">", "</a>", "<p>"};
    std::mt19937 random(1215);
    HtmlSectionIndeces sections;
    for (int round = 0; round < 25; ++round) {
        std::string html;
        const int count = int(random() % 300);
        for (int i = 0; i < count; ++i)
            html += pieces[random() % std::size(pieces)];
        Message& message = Store(Crlf("From: a@example.org\nMIME-Version: 1.0\nContent-Type: text/html\n\n" + html +
                                      "\n"));
        HtmlPageFormatter formatter(nullptr, &sections, m_options);
        formatter.FormatMessage(2, nullptr, 0, nullptr, message);
        formatter.Finish(*window);
        for (int32_t i = 0; i < sections.GetCount(); ++i)
            EXPECT_EQ(nullptr, sections.GetCell(i)) << html;
    }
    frame->Destroy();
    uitest::Pump(20);
}

} // namespace htmlpageformattertest
