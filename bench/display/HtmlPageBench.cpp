// The HTML page's heavy paths: a 5 MB plain body through the plain-text filter (every
// fourth line quoted, a URL every tenth line, tabs), a 1 MB page set into the HTML
// window (run under xvfb-run: it needs a display), the text of that page, and the
// message viewer's page text for searching and a find over it. Beside the filter, the
// floor: the same bytes through a loop that only escapes them; beside the page, the
// toolkit's own HTML window setting the same page.
#include "display/html/FHtmlWindow.h"
#include "display/html/HtmlFmtFilters.h"
#include "display/pane/HtmlArticleViewer.h"

#include <wx/frame.h>

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace bigeditbench {
// The toolkit started once for the program (BigEditBench.cpp); false without a display.
bool StartGui();
} // namespace bigeditbench

namespace htmlpagebench {

std::string PlainBody(size_t bytes)
{
    std::string text;
    text.reserve(bytes + 128);
    for (int line = 0; text.size() < bytes; ++line) {
        if (line % 4 == 0)
            text += "> ";
        text += "The quick brown fox\tjumps over the lazy dog, and <then> some & more";
        if (line % 10 == 0)
            text += " see http://www.example.org/path/" + std::to_string(line) + ".html";
        text += "\r\n";
    }
    return text;
}

std::string HtmlPage(size_t bytes)
{
    std::string page = "<html><head><title>t</title><style>p{}</style></head><body>";
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p>Paragraph " + std::to_string(i) +
                " with <b>bold</b>, <a href=\"http://example.org/\">a link</a> &amp; an entity &eacute;.</p>\n"
                "<table><tr><td>cell</td><td>other cell</td></tr></table>\n";
    page += "</body></html>";
    return page;
}

void PlainFilter5MB(benchmark::State& state)
{
    const std::string body = PlainBody(5 << 20);
    for (auto _ : state) {
        std::ostringstream out;
        {
            HtmlPlainFmtFilter filter(out, true, ">", "#0000aa", true);
            filter.WriteAndFlush(body.data(), std::streamsize(body.size()));
        }
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(PlainFilter5MB)->Unit(benchmark::kMillisecond);

// The floor: one pass that escapes the same bytes, nothing else.
void PlainFilter5MBFloor(benchmark::State& state)
{
    const std::string body = PlainBody(5 << 20);
    for (auto _ : state) {
        std::string out;
        out.reserve(body.size() * 2);
        for (char c : body) {
            switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '\t': out += "<t>"; break;
            case '\n': out += "<br>\r\n"; break;
            default: out += c;
            }
        }
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(PlainFilter5MBFloor)->Unit(benchmark::kMillisecond);

void HtmlToText1MB(benchmark::State& state)
{
    const std::string page = HtmlPage(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToText(page.data(), page.size(), 0).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(HtmlToText1MB)->Unit(benchmark::kMillisecond);

void SetPage1MB(benchmark::State& state)
{
    if (!bigeditbench::StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    const wxString page = wxString::FromUTF8(HtmlPage(1 << 20));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(800, 600));
    auto* window = new FHtmlWindow;
    window->Create(frame, wxID_ANY);
    frame->Show();
    for (auto _ : state)
        window->SetPageWithLocale(page, 0, FHtmlWindow::kFontModeNormal);
    frame->Destroy();
}
BENCHMARK(SetPage1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the page: the toolkit's window with none of the program's tags, fonts
// or handlers.
void SetPage1MBToolkitFloor(benchmark::State& state)
{
    if (!bigeditbench::StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    const wxString page = wxString::FromUTF8(HtmlPage(1 << 20));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(800, 600));
    auto* window = new wxHtmlWindow(frame, wxID_ANY);
    frame->Show();
    for (auto _ : state)
        window->SetPage(page);
    frame->Destroy();
}
BENCHMARK(SetPage1MBToolkitFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The message viewer's search text of a 1 MB page, built once per page.
void ViewerExtractText1MB(benchmark::State& state)
{
    if (!bigeditbench::StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(800, 600));
    auto* viewer = new HtmlArticleViewer(frame, nullptr, nullptr);
    frame->Show();
    viewer->SetPageWithLocale(wxString::FromUTF8(HtmlPage(1 << 20)), 0, FHtmlWindow::kFontModeNormal);
    for (auto _ : state) {
        viewer->ResetText();
        viewer->ExtractText();
        benchmark::DoNotOptimize(viewer->GetPageText().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(viewer->GetPageText().size()));
    frame->Destroy();
}
BENCHMARK(ViewerExtractText1MB)->Unit(benchmark::kMillisecond);

// A find from the top of that page for a paragraph near its end: the search, the
// match's selection and the scroll to it.
void ViewerFindNearTheEnd1MB(benchmark::State& state)
{
    if (!bigeditbench::StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(800, 600));
    auto* viewer = new HtmlArticleViewer(frame, nullptr, nullptr);
    frame->Show();
    const std::string page = HtmlPage(1 << 20);
    viewer->SetPageWithLocale(wxString::FromUTF8(page), 0, FHtmlWindow::kFontModeNormal);
    viewer->ExtractText();
    // The last paragraph's number, in capitals (a word cell keeps the blank after it).
    const size_t last = page.rfind("<p>Paragraph ");
    const std::string number = page.substr(last + 13, page.find(' ', last + 13) - last - 13);
    const std::string wanted = "PARAGRAPH " + number;
    for (auto _ : state) {
        if (!viewer->FindFor(nullptr, true, wanted)) {
            state.SkipWithError("not found");
            break;
        }
    }
    frame->Destroy();
}
BENCHMARK(ViewerFindNearTheEnd1MB)->Unit(benchmark::kMillisecond);

} // namespace htmlpagebench
