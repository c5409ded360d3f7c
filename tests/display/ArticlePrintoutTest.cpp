// Printing the messages of a real mail folder: the e-mail corpus of Python's test
// suite and messages in other scripts, printed page by page into files that a PDF
// text extractor reads back. The toolkit's PostScript printer runs the printing
// framework's own page loop; a PDF page surface shows that every character of any
// script reaches the paper.
#include "display/print/ArticlePrintout.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "browser/list/MessageListServices.h"
#include "content/FontMgr.h"
#include "settings/Params.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/ScriptedBoxes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <dirent.h>
#include <regex>
#include <wx/dcgraph.h>
#include <wx/dcps.h>
#include <wx/graphics.h>

namespace articleprintouttest {

const char kCorpusDir[] = "/usr/lib/python3.11/test/test_email/data";

// Letter paper at 600 dots per inch.
constexpr int kPrintoutPpi = 600;
constexpr int kPrintoutWidth = 5100;
constexpr int kPrintoutHeight = 6600;

// The text of a PDF, page by page (form feeds between pages).
std::string PdfText(const std::string& pdf)
{
    const auto result = testsupport::RunProgram({"pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(result.status, 0) << "pdftotext (poppler-utils)";
    // The PostScript fonts show a hyphen as a minus sign.
    std::string text = result.output;
    for (size_t at = text.find("\xe2\x88\x92"); at != std::string::npos; at = text.find("\xe2\x88\x92", at))
        text.replace(at, 3, "-");
    return text;
}

std::vector<std::string> Pages(const std::string& text)
{
    std::vector<std::string> pages;
    size_t from = 0;
    for (size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', from)) {
        pages.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size() && text.find_first_not_of(" \n", from) != std::string::npos)
        pages.push_back(text.substr(from));
    return pages;
}

// Runs the printout as the toolkit's print operation does, onto PDF pages; the pages
// the framework asked for and got.
int PrintToPdf(ArticlePrintout& printout, const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72.0 / kPrintoutPpi, 72.0 / kPrintoutPpi);
    int printed = 0;
    {
        wxGCDC dc(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
        printout.SetDC(&dc);
        printout.SetPPIScreen(96, 96);
        printout.SetPPIPrinter(kPrintoutPpi, kPrintoutPpi);
        printout.SetPageSizePixels(kPrintoutWidth, kPrintoutHeight);
        printout.SetPaperRectPixels(wxRect(0, 0, kPrintoutWidth, kPrintoutHeight));
        printout.SetPageSizeMM(216, 279);
        printout.OnPreparePrinting();
        int minPage = 0, maxPage = 0, from = 0, to = 0;
        printout.GetPageInfo(&minPage, &maxPage, &from, &to);
        printout.OnBeginPrinting();
        EXPECT_TRUE(printout.OnBeginDocument(from, to));
        for (int page = from; page <= to && printout.HasPage(page); ++page) {
            EXPECT_TRUE(printout.OnPrintPage(page));
            cairo_show_page(cr);
            ++printed;
        }
        printout.OnEndDocument();
        printout.OnEndPrinting();
        printout.SetDC(nullptr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return printed;
}

class ArticlePrintoutTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_dir = testsupport::MakeTempDir("printout");
        for (ParamId id : {PRM_Print_PageBreaks, PRM_Print_Fields, PRM_Print_Raw})
            m_saved.emplace_back(id, GetParamInt(id));
    }
    void TearDown() override
    {
        for (const auto& [id, value] : m_saved)
            SetParamInt(id, value);
        MailFolderTest::TearDown();
    }

    // Stores the corpus messages; returns their subjects in row order.
    std::vector<std::string> ReceiveCorpus(int count)
    {
        std::vector<std::string> names;
        DIR* dir = opendir(kCorpusDir);
        EXPECT_NE(dir, nullptr) << kCorpusDir << " (libpython3.11-testsuite)";
        if (!dir)
            return {};
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("msg_", 0) == 0)
                names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        std::vector<std::string> subjects;
        const std::regex plainSubject("\nSubject: ([ -~]+)\n");
        for (const std::string& name : names) {
            if (int(subjects.size()) == count)
                break;
            const std::string text = testsupport::ReadFileText(std::string(kCorpusDir) + "/" + name);
            std::smatch match;
            // Messages with a plain one-line subject, so that the page shows it as written.
            if (!std::regex_search(text, match, plainSubject) || match[1].str().size() > 40)
                continue;
            Receive(text);
            subjects.push_back(match[1].str());
        }
        return subjects;
    }

    BitSet AllRows()
    {
        BitSet rows;
        for (int32_t row = 0; row < List().GetRowCount(); ++row)
            rows.Set(row);
        return rows;
    }

    std::string m_dir;
    std::vector<std::pair<ParamId, int32_t>> m_saved;
};

TEST_F(ArticlePrintoutTest, TheCorpusPrintsThroughThePostScriptPrinter)
{
    const std::vector<std::string> subjects = ReceiveCorpus(8);
    ASSERT_EQ(subjects.size(), 8u);
    SetParamInt(PRM_Print_PageBreaks, 1);
    const std::string ps = m_dir + "/corpus.ps";

    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(ps);
    wxPrintDialogData dialogData(data);
    dialogData.SetAllPages(true);
    wxPostScriptPrinter printer(&dialogData);
    ArticlePrintout printout(&printer, List(), AllRows());
    ASSERT_TRUE(printer.Print(nullptr, &printout, false));

    const auto result = testsupport::RunProgram({"ps2pdf", ps, m_dir + "/corpus.pdf"});
    ASSERT_EQ(result.status, 0) << "ps2pdf (ghostscript)";
    const std::vector<std::string> pages = Pages(PdfText(m_dir + "/corpus.pdf"));
    // One article a page at least; the framework printed every counted page.
    EXPECT_GE(printout.PageCount(), 8);
    EXPECT_EQ(int(pages.size()), printout.PageCount());
    ASSERT_FALSE(pages.empty());
    const std::string firstLine = pages[0].substr(0, pages[0].find('\n'));
    EXPECT_NE(firstLine.find(subjects[0]), std::string::npos) << firstLine;
    // "Page 1" at the top right: after the subject on the first line.
    EXPECT_GT(firstLine.find("Page 1"), firstLine.find(subjects[0])) << firstLine;
    size_t seen = 0;
    for (const std::string& page : pages) {
        EXPECT_NE(page.find("Page "), std::string::npos);
        if (seen < subjects.size() && page.find("========") != std::string::npos &&
            page.find(subjects[seen]) != std::string::npos)
            ++seen;
    }
    EXPECT_EQ(seen, subjects.size());
}

TEST_F(ArticlePrintoutTest, EveryCharacterOfOtherScriptsReachesThePage)
{
    const std::string cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80";
    const std::string greek = "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1";
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0";
    std::string body = cyrillic + "\r\n" + greek + "\r\n" + japanese + "\r\n";
    // A long paragraph of Cyrillic words, wrapped over several printed lines.
    std::string paragraph;
    for (int i = 0; i < 60; ++i)
        paragraph += "\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe" + std::to_string(i) + " ";
    body += paragraph + "\r\n";
    Receive("From: a@example.com\r\nTo: b@example.com\r\nSubject: =?UTF-8?B?0J/RgNC40LLQtdGC?=\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n" +
            body);
    Receive("From: c@example.com\r\nSubject: Latin-1 body\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=ISO-8859-1\r\n\r\nGr\xfc\xdf" "e aus K\xf6ln\r\n");

    ArticlePrintout printout(nullptr, List(), AllRows());
    const int printed = PrintToPdf(printout, m_dir + "/scripts.pdf");
    EXPECT_EQ(printed, printout.PageCount());
    const std::string text = PdfText(m_dir + "/scripts.pdf");
    for (const std::string& expected :
         {cyrillic, greek, japanese, std::string("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"),
          std::string("Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln"), std::string("Page 1")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // A point of the print font is a point on paper: the page number's words are about
    // as high as the font's size.
    const auto boxes = testsupport::RunProgram({"pdftotext", "-bbox", m_dir + "/scripts.pdf", "-"});
    std::smatch word;
    const std::regex pageWord(R"re(yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">Page<)re");
    ASSERT_TRUE(std::regex_search(boxes.output, word, pageWord)) << boxes.output.substr(0, 2000);
    const double height = std::stod(word[2].str()) - std::stod(word[1].str());
    const double points = GetLocaleFont(FK_Printer, 0, 0).size / 10.0;
    EXPECT_GT(height, points * 0.9) << points << " pt";
    EXPECT_LT(height, points * 1.6) << points << " pt";
    // Every word of the wrapped paragraph, none cut.
    for (int i = 0; i < 60; ++i) {
        const std::string word = "\xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe" + std::to_string(i);
        const bool whole = text.find(word + " ") != std::string::npos || text.find(word + "\n") != std::string::npos;
        EXPECT_TRUE(whole) << word;
    }
}

TEST_F(ArticlePrintoutTest, RowsWithoutAStoredBodyPrintTheirHeaderAndAreNamed)
{
    testsupport::ArchiveStrings strings;
    Receive("From: a@example.com\r\nSubject: Kept body\r\n\r\nfirst text\r\n");
    const int32_t stripped = Receive("From: Writer <w@example.com>\r\nSubject: Header only\r\n\r\nsecond text\r\n");
    MakeHeaderOnly(stripped);
    const int32_t alone = Receive("From: a@example.com\r\nSubject: Alone without body\r\n\r\nthird text\r\n");
    MakeHeaderOnly(alone);
    // With the header block turned off, too: a row without a body has nothing else.
    SetParamInt(PRM_Print_Fields, 0);
    {
        ArticlePrintout printout(nullptr, List(), AllRows());
        EXPECT_EQ(PrintToPdf(printout, m_dir + "/mixed.pdf"), 1);
        const std::string text = PdfText(m_dir + "/mixed.pdf");
        EXPECT_NE(text.find("first text"), std::string::npos) << text;
        for (const char* shown :
             {"Subject: Header only", "From: Writer <w@example.com>", "Subject: Alone without body"})
            EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
        EXPECT_EQ(text.find("second text"), std::string::npos) << text;
        EXPECT_EQ(text.find("Subject: Kept body"), std::string::npos) << text;
        // The page says of each why its body is missing.
        size_t said = 0;
        for (size_t at = text.find("has not been retrieved"); at != std::string::npos;
             at = text.find("has not been retrieved", at + 1))
            ++said;
        EXPECT_EQ(said, 2u) << text;
        EXPECT_EQ(printout.HeaderOnlySubjects(), (std::vector<std::string>{"Header only", "Alone without body"}));
    }
    // Only rows without a body: a page of their headers, never a blank one.
    BitSet one;
    one.Set(stripped);
    ArticlePrintout printout(nullptr, List(), one);
    EXPECT_EQ(PrintToPdf(printout, m_dir + "/headers.pdf"), 1);
    EXPECT_NE(PdfText(m_dir + "/headers.pdf").find("Subject: Header only"), std::string::npos);

    // The user hears which messages were printed by their header alone; the list is
    // cut after ten subjects.
    std::vector<std::string> subjects;
    for (int i = 1; i <= 12; ++i)
        subjects.push_back("Subject " + std::to_string(i));
    const struct {
        size_t count;
        bool told;
        const char* last;
        const char* absent;
    } cases[] = {{0, false, "", ""}, {1, true, "Subject 1", "Subject 2"}, {12, true, "and 2 more", "Subject 11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        testsupport::ScriptedBoxes boxes;
        boxes.Answer(11586, ID_RESULT_OK);
        TellHeaderOnlyPrinted(std::vector<std::string>(subjects.begin(), subjects.begin() + c.count));
        ASSERT_EQ(boxes.AskedIds(), c.told ? std::vector<uint32_t>{11586} : std::vector<uint32_t>{});
        if (!c.told)
            continue;
        const std::string& told = boxes.seen[0].text;
        EXPECT_NE(told.find("Only the headers of these messages were printed"), std::string::npos) << told;
        EXPECT_NE(told.find(std::string(c.last) + "\n\nRetrieve the bodies"), std::string::npos) << told;
        EXPECT_EQ(told.find(c.absent), std::string::npos) << told;
    }
    EXPECT_EQ(FormatConversions(Resources::GetString(11586)), "s");
    EXPECT_EQ(FormatConversions(Resources::GetString(11589)), "d");
}

TEST_F(ArticlePrintoutTest, ThePrintCommandOfTheListIsThePrintout)
{
    auto& print = GetMessageListServices().printMessages;
    ASSERT_TRUE(print);
    auto* target = print.target<void (*)(ArticleList&, const BitSet&, wxWindow*)>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, &PrintArticles);
    // No paper is imposed on the printer.
    EXPECT_EQ(GetPrintStaticsData().GetPaperId(), wxPAPER_NONE);
}

} // namespace articleprintouttest
