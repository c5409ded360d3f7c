// Printing the selected messages of a folder: the printout the printing framework
// runs page by page, the print settings kept for the run of the program, and the
// print command of the message list and the message pane.
#pragma once

#include "base/BitSet.h"
#include "content/HeaderFieldChoice.h"
#include "display/print/PrintLayout.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/font.h>
#include <wx/print.h>

class ArticleList;
class ArticleRow;
class wxDC;
class wxWindow;

// The stored messages of a folder's rows, formatted as the print settings ask.
class ArticleListPrintSource : public PrintArticleSource {
public:
    // fieldMode: 0 no header block, 1 the fields of the list, 2 every field line.
    ArticleListPrintSource(ArticleList& list, const BitSet& rows, int fieldMode, bool raw,
                           const std::string& fieldList);
    void Rewind() override { m_next = 0; }
    // A row without a stored body gives its short header and the status text.
    bool Next(TextBuf& text, PrintArticleInfo& info) override;
    // The subjects of the rows met so far that had no body, in row order.
    std::vector<std::string> HeaderOnlySubjects() const;

private:
    void WriteShortHeader(int32_t row, const ArticleRow& record, TextBuf& text);

    ArticleList& m_list;
    std::vector<int32_t> m_rows;
    size_t m_next = 0;
    int m_fieldMode;
    bool m_raw;
    HeaderFieldChoice m_fields;
    std::map<int32_t, std::string> m_headerOnly;
};

// Draws on the device context of a printout in printer pixels, with the print font
// of each message locale made for the printer's resolution.
class DcPrintSurface : public PrintSurface {
public:
    explicit DcPrintSurface(wxPrintout& printout) : m_printout(printout) {}
    void SelectFont(uint32_t locale, int& lineHeight, int& averageWidth) override;
    void Extents(std::wstring_view run, std::vector<int>& widths) override;
    void DrawText(std::wstring_view run, int x, int y) override;
    void DrawClippedText(std::wstring_view run, int x, int y, const PrintRect& clip) override;

private:
    wxDC* Dc() const;

    wxPrintout& m_printout;
    wxFont m_font;
    uint32_t m_locale = 0xFFFFFFFF;
    wxDC* m_fontDc = nullptr;
};

class ArticlePrintout : public wxPrintout {
public:
    // The printer (not owned; may be null) gets the page range once it is known.
    ArticlePrintout(wxPrinterBase* printer, ArticleList& list, const BitSet& rows);

    bool OnBeginDocument(int startPage, int endPage) override;
    void OnBeginPrinting() override;
    void OnEndPrinting() override {}
    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

    // The pages counted when printing was prepared.
    int PageCount() const { return m_pageCount; }
    // The subjects of the rows printed by their header alone (no body stored).
    std::vector<std::string> HeaderOnlySubjects() const { return m_source.HeaderOnlySubjects(); }
    const ArticlePageLayout& Layout() const { return m_layout; }

private:
    void AskForAllPages();

    wxPrinterBase* m_printer;
    ArticleListPrintSource m_source;
    DcPrintSurface m_surface;
    ArticlePageLayout m_layout;
    int m_pageCount = 0;
};

// The printer settings of this run of the program (the library's defaults, no paper
// imposed, until a print dialog changes them).
wxPrintData& GetPrintStaticsData();

// The print command for the positions of the list: the print dialog over the main
// window, then the pages. A printer failure raises XError 11585; a cancel does nothing.
// Rows without a body print their short header, and the user is told which they were.
void PrintArticles(ArticleList& list, const BitSet& rows, wxWindow* owner);
// Tells the user that the messages of these subjects were printed without a body
// (nothing when there are none).
void TellHeaderOnlyPrinted(const std::vector<std::string>& subjects);
