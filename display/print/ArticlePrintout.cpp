#include "display/print/ArticlePrintout.h"

#include "articles/ArticleList.h"
#include "articles/ArticleRow.h"
#include "articles/data/ArticleListData.h"
#include "base/Format.h"
#include "base/XError.h"
#include "browser/list/MessageListServices.h"
#include "content/FontMgr.h"
#include "content/Message.h"
#include "content/MessageText.h"
#include "content/MimeMapRef.h"
#include "display/text/TextBufStream.h"
#include "display/view/ArticlePaneHost.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/frame/MainWin.h"

#include <algorithm>
#include <sstream>

#include <wx/dc.h>

namespace articleprintout {

constexpr XErrorCode kPrinterError = MakeXErrorCode(2, 23, 1074);

// wxPrintout's pages start at 1.
constexpr int kFirstPage = 1;

// The notice after printing rows without a body: their subjects, the first ones
// listed, the rest counted.
constexpr uint32_t kHeaderOnlyPrinted = 11586;
constexpr uint32_t kMoreSubjects = 11589;
constexpr size_t kListedSubjects = 10;

wxWindow* MainWindow()
{
    auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp);
    return app ? app->GetMainWin() : nullptr;
}

} // namespace articleprintout

// ---- the articles -----------------------------------------------------------------------

ArticleListPrintSource::ArticleListPrintSource(ArticleList& list, const BitSet& rows, int fieldMode, bool raw,
                                               const std::string& fieldList)
    : m_list(list), m_fieldMode(fieldMode), m_raw(raw)
{
    BitSetIterator it(rows);
    for (int row = it.Next(); row != BitSetIterator::End; row = it.Next())
        m_rows.push_back(row);
    if (m_fieldMode == 1)
        m_fields.Parse(fieldList);
}

bool ArticleListPrintSource::Next(TextBuf& text, PrintArticleInfo& info)
{
    while (m_next < m_rows.size()) {
        const int32_t row = m_rows[m_next++];
        std::unique_ptr<Message> message;
        ArticleRow record;
        uint8_t rowLocale = 0;
        {
            ArticleListLock lock(m_list);
            if (row >= m_list.GetRowCount())
                continue;
            record = m_list.GetRow(row, true);
            info.threadEnd = m_list.IsThreadEnd(row);
            message = m_list.GetMessage(row);
            rowLocale = m_list.GetData() ? m_list.GetData()->GetLocale(row) : 0;
        }
        const char* subject = record.header ? record.header->GetSubject() : nullptr;
        const std::u16string wideSubject = RowTextToWide(subject ? subject : "", record.locale);
        info.subject = Utf16ToChars(wideSubject);
        if (!message || !message->IsStored()) {
            // A row whose body is not in the store prints what the message pane shows
            // of it: the header its index line holds and why the body is missing.
            // The printout is never blank, and the user hears which rows they were.
            WriteShortHeader(row, record, text);
            info.locale = record.locale;
            m_headerOnly.emplace(row, platform::Utf16ToAnsi(wideSubject));
            return true;
        }
        RenderOptions options;
        options.raw = m_raw;
        options.plainSeparators = true;
        options.headerMode = m_fieldMode;
        options.headerFormatter = m_fieldMode == 1 ? &m_fields : nullptr;
        uint32_t locale = rowLocale;
        text.Clear();
        {
            OTextBufStream out(text);
            message->DecodePart(options, out, locale);
            out.flush();
        }
        text.EnsureFinalNewline();
        info.locale = locale;
        return true;
    }
    return false;
}

void ArticleListPrintSource::WriteShortHeader(int32_t row, const ArticleRow& record, TextBuf& text)
{
    std::ostringstream out;
    for (const auto& [name, value] : ShortHeaderFields(record))
        out << name << ": " << value << "\r\n";
    out << "\r\n";
    WriteStatusText(out, record.GetBodyState(), &m_list, row);
    const std::string written = out.str();
    text.Clear();
    text.AppendText(written.data(), int32_t(written.size()));
    text.EnsureFinalNewline();
}

std::vector<std::string> ArticleListPrintSource::HeaderOnlySubjects() const
{
    std::vector<std::string> subjects;
    for (const auto& [row, subject] : m_headerOnly)
        subjects.push_back(subject);
    return subjects;
}

// ---- the device ---------------------------------------------------------------------------

wxDC* DcPrintSurface::Dc() const { return m_printout.GetDC(); }

void DcPrintSurface::SelectFont(uint32_t locale, int& lineHeight, int& averageWidth)
{
    wxDC* dc = Dc();
    if (!dc) {
        lineHeight = 1;
        averageWidth = 1;
        return;
    }
    if (locale != m_locale || dc != m_fontDc || !m_font.IsOk()) {
        GetLocaleFont(FK_Printer, locale, 0).CreateFont(m_font);
        // A point is a point on paper. Printer device contexts differ in the
        // resolution they size fonts for, so the font is measured on this one and
        // scaled until its height is what its size asks at the printer's resolution
        // (a line of the common faces is about 1.16 em high).
        int ppiX = 0, ppiY = 0;
        m_printout.GetPPIPrinter(&ppiX, &ppiY);
        dc->SetFont(m_font);
        const int measured = dc->GetFontMetrics().height;
        const double points = m_font.GetFractionalPointSize();
        const double wanted = points * ppiY / 72.0 * 1.16;
        if (measured > 0 && ppiY > 0 && points > 0) {
            const double ratio = wanted / measured;
            if (ratio > 1.25 || ratio < 0.8)
                m_font.SetFractionalPointSize(points * ratio);
        }
        m_locale = locale;
        m_fontDc = dc;
    }
    dc->SetFont(m_font);
    dc->SetTextForeground(*wxBLACK);
    const wxFontMetrics metrics = dc->GetFontMetrics();
    lineHeight = metrics.height + metrics.externalLeading;
    averageWidth = metrics.averageWidth;
}

void DcPrintSurface::Extents(std::wstring_view run, std::vector<int>& widths)
{
    widths.assign(run.size(), 0);
    wxDC* dc = Dc();
    if (!dc || run.empty())
        return;
    wxArrayInt partial;
    dc->GetPartialTextExtents(wxString(run.data(), run.size()), partial);
    for (size_t i = 0; i < run.size(); ++i)
        widths[i] = i < partial.size() ? partial[i] : (i > 0 ? widths[i - 1] : 0);
}

void DcPrintSurface::DrawText(std::wstring_view run, int x, int y)
{
    if (wxDC* dc = Dc())
        dc->DrawText(wxString(run.data(), run.size()), x, y);
}

void DcPrintSurface::DrawClippedText(std::wstring_view run, int x, int y, const PrintRect& clip)
{
    // The characters that fit whole into the clip: printer device contexts differ in
    // how they keep a clipping region across pages, text cut by hand is the same on all.
    wxDC* dc = Dc();
    if (!dc || clip.width <= 0 || clip.height <= 0 || y < clip.y)
        return;
    std::vector<int> widths;
    Extents(run, widths);
    size_t fit = 0;
    while (fit < widths.size() && x + widths[fit] <= clip.Right())
        ++fit;
    if (fit > 0 && x >= clip.x)
        dc->DrawText(wxString(run.data(), fit), x, y);
}

// ---- the printout ------------------------------------------------------------------------

ArticlePrintout::ArticlePrintout(wxPrinterBase* printer, ArticleList& list, const BitSet& rows)
    : wxPrintout(wxString::FromUTF8(list.GetFolderName())),
      m_printer(printer),
      m_source(list, rows, GetParamInt(PRM_Print_Fields), GetParamInt(PRM_Print_Raw) != 0,
               GetParamString(PRM_Print_FieldList)),
      m_surface(*this),
      m_layout(m_source, m_surface, GetParamInt(PRM_Print_PageBreaks), GetParamInt(PRM_Article_TabSpacing))
{
}

void ArticlePrintout::OnPreparePrinting()
{
    int ppiX = 0, ppiY = 0, w = 0, h = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    GetPageSizePixels(&w, &h);
    const int margins[4] = {GetParamInt(PRM_Print_LeftMargin), GetParamInt(PRM_Print_TopMargin),
                            GetParamInt(PRM_Print_RightMargin), GetParamInt(PRM_Print_BottomMargin)};
    m_layout.SetBody(ArticlePageLayout::BodyFromMargins(ppiX, ppiY, w, h, margins));
    // The toolkit's print operation wants the number of pages before the first one:
    // every article is laid out once without drawing to count them.
    m_pageCount = m_layout.CountPages();
    AskForAllPages();
}

void ArticlePrintout::AskForAllPages()
{
    // A run of every page prints the pages counted (the framework reads the range of
    // its dialog data before printing begins).
    if (m_printer && m_printer->GetPrintDialogData().GetAllPages()) {
        m_printer->GetPrintDialogData().SetFromPage(articleprintout::kFirstPage);
        m_printer->GetPrintDialogData().SetToPage(std::max(articleprintout::kFirstPage, m_pageCount));
    }
}

void ArticlePrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    const int last = std::max(articleprintout::kFirstPage, m_pageCount);
    *minPage = articleprintout::kFirstPage;
    *maxPage = last;
    *pageFrom = articleprintout::kFirstPage;
    *pageTo = last;
}

void ArticlePrintout::OnBeginPrinting() { AskForAllPages(); }

bool ArticlePrintout::OnBeginDocument(int startPage, int endPage)
{
    if (!wxPrintout::OnBeginDocument(startPage, endPage))
        return false;
    // From the first row again, the pages before the first one asked for laid out
    // without drawing so that it begins at the right article and line.
    m_layout.Begin();
    for (int page = articleprintout::kFirstPage; page < startPage && m_layout.HasPage(); ++page)
        m_layout.LayoutPage(page, false);
    return true;
}

bool ArticlePrintout::HasPage(int page) { return page >= articleprintout::kFirstPage && page <= m_pageCount; }

bool ArticlePrintout::OnPrintPage(int page)
{
    if (!HasPage(page))
        return false;
    return m_layout.PrintPage(page);
}

// ---- the command ------------------------------------------------------------------------

wxPrintData& GetPrintStaticsData()
{
    static wxPrintData* data = [] {
        auto* made = new wxPrintData;
        // No paper of the library's table: the printer's own default paper is used.
        made->SetPaperId(wxPAPER_NONE);
        return made;
    }();
    return *data;
}

void PrintArticles(ArticleList& list, const BitSet& rows, wxWindow* owner)
{
    wxPrintDialogData dialogData(GetPrintStaticsData());
    dialogData.SetAllPages(true);
    wxPrinter printer(&dialogData);
    ArticlePrintout printout(&printer, list, rows);
    wxWindow* parent = articleprintout::MainWindow();
    if (printer.Print(parent ? parent : owner, &printout, true)) {
        GetPrintStaticsData() = printer.GetPrintDialogData().GetPrintData();
        TellHeaderOnlyPrinted(printout.HeaderOnlySubjects());
        return;
    }
    if (wxPrinter::GetLastError() == wxPRINTER_ERROR)
        throw XError(articleprintout::kPrinterError, 11585);
}

void TellHeaderOnlyPrinted(const std::vector<std::string>& subjects)
{
    using namespace articleprintout;
    if (subjects.empty())
        return;
    std::string list;
    for (size_t i = 0; i < subjects.size() && i < kListedSubjects; ++i)
        list += (i ? "\n" : "") + subjects[i];
    if (subjects.size() > kListedSubjects)
        list += "\n" + FormatMsg(kMoreSubjects, int(subjects.size() - kListedSubjects));
    MessageBoxMsg(MainWindow(), wxOK | wxICON_INFORMATION, 0, kHeaderOnlyPrinted, list.c_str());
}

namespace articleprintout {

// The message list's and the message pane's print command.
const bool g_registered = (GetMessageListServices().printMessages = &PrintArticles, true);

} // namespace articleprintout
