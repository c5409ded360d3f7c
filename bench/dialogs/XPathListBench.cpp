// An XPath list over 10,000 contacts: sorting by a name template column (with no
// selection, and with every row selected, which the sort keeps), and one paint of
// the 40 rows a window shows, five columns each. Run under Xvfb.
#include "bench/ui/BenchGui.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XPathObj.h"
#include "settings/XmlDoc.h"
#include "ui/lists/ListBrowser.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <libxml/tree.h>
#include <random>
#include <string>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/imaglist.h>

namespace xpathlistbench {

// The toolkit's GUI application (a console one opens no display).
class BenchApp : public wxApp {
public:
    // The base class's OnInit, which parses the command line, is deliberately not called.
    bool OnInit() override { return true; }
};

} // namespace xpathlistbench

// Stands outside the namespace because the macro defines global functions. It makes BenchApp the
// class the toolkit creates, and defines no main.
wxIMPLEMENT_APP_NO_MAIN(xpathlistbench::BenchApp);

namespace xpathlistbench {

using benchgui::GuiStarted;
using benchgui::Pump;

constexpr int kContacts = 10000;

// GuiStarted is a base, not a member, so its constructor has run before the body below creates any
// window.
struct BenchList : GuiStarted {
    BenchList()
    {
        document.CreateNew("addressbook");
        // A fixed seed gives the same contacts on every run. With 10,000 draws from 100,000
        // numbers, about 500 pairs share a name, so the sort meets equal keys too.
        std::mt19937 random(7);
        for (int i = 0; i < kContacts; ++i) {
            xmlNodePtr contact = xmlNewChild(document.GetNode(), nullptr, BAD_CAST "contact", nullptr);
            const std::string n = std::to_string(random() % 100000);
            // BAD_CAST is a bare cast and .c_str() binds tighter, so the pointer is cast, not the
            // string. The temporary lives until the call returns, and libxml2 copies the text.
            xmlNewTextChild(contact, nullptr, BAD_CAST "fn", BAD_CAST("Person " + n).c_str());
            xmlNewTextChild(contact, nullptr, BAD_CAST "email", BAD_CAST("p" + n + "@example.org").c_str());
            xmlNewTextChild(contact, nullptr, BAD_CAST "org", BAD_CAST("Org " + std::to_string(i % 97)).c_str());
            xmlNewTextChild(contact, nullptr, BAD_CAST "tel", BAD_CAST("+1 555 " + n).c_str());
        }
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(700, 800));
        // The frame is the parent and deletes the list with itself. The list keeps to the document
        // by pointer, so the document has to outlive the frame.
        list = new XPathListCtrl("contact", &document, "contact",
                                 {{"Name", "=%fn% <%email%>"},
                                  {"E-mail", "email"},
                                  {"Organisation", "org"},
                                  {"Telephone", "tel"},
                                  {"Full name", "fn"}},
                                 frame, wxID_ANY);
        list->SetSize(frame->GetClientSize());
        frame->Show();
        Pump(100);
    }
    ~BenchList()
    {
        // The list goes before the document its rows point into.
        frame->Destroy();
        // Destroy only queues a top-level window for deletion. Pumping lets that happen here,
        // while the document, a member destroyed after this body, still exists.
        Pump(20);
    }
    // Fisher-Yates on the result's nodes in place. The seed is the same on each call, so the same
    // swaps are applied to whatever order the last sort left.
    void Shuffle()
    {
        XPathObj* result = list->GetResult();
        std::mt19937 random(11);
        // Needs at least one node, as the index is unsigned. For 10,000 nodes i runs from 9,999
        // down to 1, and the i + 1 lets a node stay where it is.
        for (unsigned i = result->GetCount() - 1; i > 0; --i)
            std::swap(result->GetNodeAt(i), result->GetNodeAt(unsigned(random() % (i + 1))));
    }
    XmlDocNodeObj document;
    wxFrame* frame;
    XPathListCtrl* list;
};

void BM_SortByNameTemplate(benchmark::State& state)
{
    BenchList bench;
    const bool selectAll = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.Shuffle();
        // Selected after the shuffle and with the clock stopped, so only the sort is timed.
        if (selectAll)
            bench.list->SelectAllRows();
        state.ResumeTiming();
        // Column 0 is the one with the template of name and address.
        bench.list->SortByColumn(0, true);
    }
    // A sort that lost part of the selection did less work, so its time is reported as an error.
    if (selectAll && bench.list->GetSelectedCount() != kContacts)
        state.SkipWithError("the selection was not kept");
}
BENCHMARK(BM_SortByNameTemplate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintFortyRows(benchmark::State& state)
{
    BenchList bench;
    const int height = bench.list->GetListWindow()->GetRowHeight();
    wxBitmap bitmap(700, 40 * height, 24);
    // Painting goes to a bitmap of exactly 40 rows, so no window needs repainting in the loop.
    wxMemoryDC dc(bitmap);
    for (auto _ : state)
        bench.list->PaintRowsTo(dc, 5000, 40);
}
BENCHMARK(BM_PaintFortyRows)->Unit(benchmark::kMillisecond);

// The floor: the same 200 cell texts, already made, each drawn clipped to its cell on
// the row's background, and each row's icon, as bare toolkit calls.
void BM_PaintFortyRowsFloor(benchmark::State& state)
{
    BenchList bench;
    const int height = bench.list->GetListWindow()->GetRowHeight();
    const int columns = bench.list->GetColumnCount();
    std::vector<wxString> texts;
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < columns; ++column)
            texts.push_back(bench.list->OnGetItemText(5000 + row, column));
    wxBitmap bitmap(700, 40 * height, 24);
    wxMemoryDC dc(bitmap);
    // The bare context does not have the list's font, and another font would change the cost of
    // the text.
    dc.SetFont(bench.list->GetFont());
    for (auto _ : state) {
        size_t i = 0;
        for (int row = 0; row < 40; ++row) {
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(0, row * height, 700, height);
            bench.list->GetSmallImages()->Draw(7, dc, 4, row * height + 1, wxIMAGELIST_DRAW_TRANSPARENT);
            for (int column = 0; column < columns; ++column) {
                // The clipper lifts its clip at the end of each cell; clips left in place would
                // intersect and cut off the next one. Five columns of 140 fill the 700 pixels.
                wxDCClipper clip(dc, wxRect(column * 140, row * height, 140, height));
                dc.DrawText(texts[i++], column * 140 + 2, row * height + 2);
            }
        }
    }
}
BENCHMARK(BM_PaintFortyRowsFloor)->Unit(benchmark::kMillisecond);

// Five characters typed into the contact browser's search box over 10,000 contacts:
// each re-queries the book and refreshes the list (time per keystroke).
void BM_ContactSearchKeystroke(benchmark::State& state)
{
    GuiStarted gui;
    XmlDocNodeObj book;
    book.CreateNew("addressbook");
    std::mt19937 random(3);
    for (int i = 0; i < kContacts; ++i) {
        xmlNodePtr contact = xmlNewChild(book.GetNode(), nullptr, BAD_CAST "contact", nullptr);
        const std::string n = std::to_string(random() % 100000);
        xmlSetProp(contact, BAD_CAST "id", BAD_CAST std::to_string(i).c_str());
        xmlNewTextChild(contact, nullptr, BAD_CAST "fn", BAD_CAST("Person " + n).c_str());
        xmlNewTextChild(contact, nullptr, BAD_CAST "email", BAD_CAST("p" + n + "@example.org").c_str());
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(700, 800));
    auto* browser = new ContactBrowser(&book, nullptr, "//*/contact", frame, wxID_ANY, wxDefaultPosition,
                                       frame->GetClientSize(), 0, 6, 1);
    frame->Show();
    Pump(100);
    const char* typed = "perso";
    for (auto _ : state) {
        state.PauseTiming();
        // ChangeValue sends no text event, so emptying the box starts no query. AppendText does
        // send one, so the loop below queries for "p", "pe" and so on up to "perso".
        browser->GetSearchBox()->ChangeValue("");
        state.ResumeTiming();
        for (const char* c = typed; *c; ++c)
            browser->GetSearchBox()->AppendText(wxString(*c));
    }
    // The inverted rate is time divided by keystrokes: 10 rounds in 2 seconds are 50 keystrokes,
    // shown as 0.04.
    state.counters["seconds_per_keystroke"] =
        benchmark::Counter(double(state.iterations()) * 5, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The browser points into the book, so the frame is destroyed and pumped away before the book
    // leaves scope.
    frame->Destroy();
    Pump(20);
}
BENCHMARK(BM_ContactSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace xpathlistbench
